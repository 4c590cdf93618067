/*
 * Shows a PromptRequest as a modal QMessageBox. The buttons are taken from the request's bit set
 * in kButtons order, and each is paired with its ModalResult; the answer is the result paired with
 * the clicked button. One event filter, owned by the box, makes Enter press whichever button has
 * the focus. InstallWidgetPrompter registers one static instance with Prompter::setCurrent, so
 * later prompts go through show.
 */
#include "WidgetPrompter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <utility>

namespace {

// A focused button answers Enter, as it does on the boxes users know, whether or not the box has
// a default button: the buttons are not auto-default (only the chosen one is the default), so
// Enter on another would otherwise press the default or, without one, nothing.
class EnterPressesFocusedButton : public QObject
{
public:
    using QObject::QObject;

protected:
    // Only plain Return or Enter on the focused button is consumed. Keypad Enter counts too,
    // because the keypad modifier is masked out; every other event passes on.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || !button->hasFocus() || mods != Qt::NoModifier
            || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter))
            return false;
        button->click();
        return true;
    }
};

// One row per button: the request bit, the answer it gives, the box role that places it, and its
// object name.
struct ButtonInfo
{
    MsgDlgButton button;
    ModalResult result;
    QMessageBox::ButtonRole role;
    const char *name;
};

// In the order the boxes show them.
const ButtonInfo kButtons[] = {
    {mbYes, mrYes, QMessageBox::YesRole, "Yes"},
    {mbNo, mrNo, QMessageBox::NoRole, "No"},
    {mbOK, mrOk, QMessageBox::AcceptRole, "OK"},
    {mbCancel, mrCancel, QMessageBox::RejectRole, "Cancel"},
    {mbAbort, mrAbort, QMessageBox::RejectRole, "Abort"},
    {mbRetry, mrRetry, QMessageBox::AcceptRole, "Retry"},
    {mbIgnore, mrIgnore, QMessageBox::AcceptRole, "Ignore"},
    {mbAll, mrAll, QMessageBox::AcceptRole, "All"},
    {mbNoToAll, mrNoToAll, QMessageBox::NoRole, "NoToAll"},
    {mbYesToAll, mrYesToAll, QMessageBox::YesRole, "YesToAll"},
    {mbHelp, mrNone, QMessageBox::HelpRole, "Help"},
};

// Custom and Plain prompts show no icon.
QMessageBox::Icon iconOf(PromptKind kind)
{
    switch (kind) {
    case PromptKind::Warning: return QMessageBox::Warning;
    case PromptKind::Error: return QMessageBox::Critical;
    case PromptKind::Information: return QMessageBox::Information;
    case PromptKind::Confirmation: return QMessageBox::Question;
    case PromptKind::Custom:
    case PromptKind::Plain: break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

// The "&" marks the letter that Alt presses; a value not listed gives an empty caption.
QString WidgetPrompter::buttonCaption(MsgDlgButton button)
{
    switch (button) {
    case mbYes: return QStringLiteral("&Ja");
    case mbNo: return QStringLiteral("&Nei");
    case mbOK: return QStringLiteral("OK");
    case mbCancel: return QStringLiteral("&Angra");
    case mbAbort: return QStringLiteral("&Abort");
    case mbRetry: return QStringLiteral("&Royn aftur");
    case mbIgnore: return QStringLiteral("&Gloym tað");
    case mbAll: return QStringLiteral("&All");
    case mbNoToAll: return QStringLiteral("N&ei til alt");
    case mbYesToAll: return QStringLiteral("Ja &til alt");
    case mbHelp: return QStringLiteral("&Help");
    }
    return QString();
}

ModalResult WidgetPrompter::show(const PromptRequest &request)
{
    // Parented to the active window, which may be none.
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(request.caption);
    box.setText(request.text);
    box.setIcon(iconOf(request.kind));
    // Plain text, so any markup in the prompt shows as written.
    box.setTextFormat(Qt::PlainText);

    unsigned buttons = request.buttons;
    // A request with no buttons still gets an OK button to close the box with.
    if (buttons == 0)
        buttons = mbOK;
    auto *enter = new EnterPressesFocusedButton(&box);
    QList<std::pair<QAbstractButton *, ModalResult>> made;
    QPushButton *defaultButton = nullptr;
    QAbstractButton *cancel = nullptr, *no = nullptr, *ok = nullptr;
    for (const ButtonInfo &info : kButtons) {
        if (!(buttons & info.button))
            continue;
        QPushButton *b = box.addButton(buttonCaption(info.button), info.role);
        b->setObjectName(QLatin1String(info.name));
        b->setAutoDefault(false); // only the chosen button is the default
        b->installEventFilter(enter);
        made.append({b, info.result});
        // Help maps to mrNone, so it is never the default. Every other result appears once in
        // kButtons, so at most one button matches.
        if (info.result == request.defaultResult && info.result != mrNone)
            defaultButton = b;
        if (info.button == mbCancel)
            cancel = b;
        else if (info.button == mbNo)
            no = b;
        else if (info.button == mbOK)
            ok = b;
    }
    if (defaultButton) {
        defaultButton->setAutoDefault(true);
        box.setDefaultButton(defaultButton);
        defaultButton->setFocus();
    }
    box.setEscapeButton(cancel ? cancel : no ? no : ok);

    box.exec();
    // A close that clicked none of our buttons finds no pair and falls through to mrCancel.
    QAbstractButton *clicked = box.clickedButton();
    for (const auto &[button, result] : std::as_const(made))
        if (button == clicked)
            return result;
    return mrCancel;
}

void InstallWidgetPrompter()
{
    // Static, so it outlives every prompt; calling this again registers the same instance.
    static WidgetPrompter prompter;
    Prompter::setCurrent(&prompter);
}
