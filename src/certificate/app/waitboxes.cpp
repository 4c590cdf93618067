/*
 * Implements the wait box, the message dialog for the inspection and the download progress box,
 * each kept as one shared instance behind a guarded pointer. WaitBoxGuard and ProgressBoxGuard
 * create their box only when none exists and own it then, so nested guards reuse it and only the
 * creating guard deletes it. MessageToFVEKeeper keeps its dialog, with its typed text, across asks
 * until sendSucceeded deletes it. The wait box pushes a wait cursor when first shown and pops it
 * on close or deletion, and while work holds the thread events are pumped without user input so
 * the boxes repaint.
 */
#include "waitboxes.h"

#include "modalrunner.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Guarded pointers turn null when their dialog is deleted, so a guard or keeper can tell whether a
// box still exists.
QPointer<TdfrmWait> g_wait;
QPointer<TdfrmMessageToFVE> g_message;
QPointer<TdfrmProgress> g_progress;

void centre(QWidget *w)
{
    // Sizes the widget to its layout first, so the rectangle used for centring is the real one;
    // without a primary screen the position is kept.
    w->adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        w->move(screen->availableGeometry().center() - w->rect().center());
}

QFont boldFont(int pointSize = 0)
{
    QFont f = QApplication::font();
    f.setBold(true);
    // A size of 0 or less keeps the application font's size.
    if (pointSize > 0)
        f.setPointSize(pointSize);
    return f;
}

} // namespace

void PumpEventsWithoutInput()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// ---- wait box

TdfrmWait::TdfrmWait(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("dfrmWait"));
    setWindowTitle(QString::fromUtf8("Bíða..."));
    setModal(false);
    m_label = new QLabel(QString::fromUtf8("Umbøn til veiðuváttan verður send til FVE, vinarliga bíða..."), this);
    m_label->setObjectName(QStringLiteral("Label2"));
    // Plain text, so a caller's text is never read as rich text.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(boldFont(16));
    m_label->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->setContentsMargins(24, 24, 24, 24);
    setMinimumWidth(480);
}

// Deleting the box without a close event still pops the cursor pushed in showEvent.
TdfrmWait::~TdfrmWait()
{
    restoreCursor();
}

void TdfrmWait::setText(const QString &text)
{
    m_label->setText(text);
}

void TdfrmWait::showEvent(QShowEvent *event)
{
    // The override-cursor stack remembers the cursor in force; popping it gives that cursor back.
    if (!m_cursorSet) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_cursorSet = true;
    }
    QDialog::showEvent(event);
}

void TdfrmWait::closeEvent(QCloseEvent *event)
{
    restoreCursor();
    QDialog::closeEvent(event);
}

void TdfrmWait::restoreCursor()
{
    // Popping only when a push was made keeps the cursor stack of other callers intact; the flag
    // also stops a second pop after close and then deletion.
    if (m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
}

WaitBoxGuard::WaitBoxGuard(const QString &text, QWidget *parent)
{
    // Only the guard that creates the box owns it; an inner guard just changes the text of the box
    // already shown.
    if (!g_wait) {
        g_wait = new TdfrmWait(parent);
        m_owner = true;
    }
    g_wait->setText(text);
    centre(g_wait);
    g_wait->show();
    g_wait->raise();
    // Lets the box paint before the work blocks the thread.
    PumpEventsWithoutInput();
}

WaitBoxGuard::~WaitBoxGuard()
{
    // The guarded pointer may already be null if the box was deleted elsewhere.
    if (m_owner && g_wait)
        delete g_wait.data();
}

TdfrmWait *WaitBoxGuard::current()
{
    // Null when no guard holds a box.
    return g_wait;
}

// ---- message to the inspection

TdfrmMessageToFVE::TdfrmMessageToFVE(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dfrmMessageToFVE"));
    setWindowTitle(QStringLiteral("Tekstboð til FVE"));
    auto *label = new QLabel(QString::fromUtf8("Skriva møgulliga eini tekstboð ið FVE móttekur saman við umbønini"), this);
    label->setFont(boldFont());
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("memMessage"));
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("&Angra"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_memo);
    layout->addWidget(buttons);
    resize(480, 260);
}

QString TdfrmMessageToFVE::message() const
{
    return m_memo->toPlainText();
}

// Focus is given after the base show, so typing goes straight into the text field.
void TdfrmMessageToFVE::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_memo->setFocus();
}

bool MessageToFVEKeeper::ask(QString *message, QWidget *parent)
{
    // Created once and reused, so a cancelled or failed send shows the text typed before.
    if (!g_message)
        g_message = new TdfrmMessageToFVE(parent);
    if (RunModal(*g_message) != QDialog::Accepted)
        return false;
    if (message)
        *message = g_message->message();
    return true;
}

void MessageToFVEKeeper::sendSucceeded()
{
    // The next ask then makes a new, empty dialog; deleting a null pointer does nothing.
    delete g_message.data();
}

TdfrmMessageToFVE *MessageToFVEKeeper::current()
{
    return g_message;
}

// ---- progress box

int ProgressPercent(qint64 received, qint64 total)
{
    // A total or received count of 0 or less gives 0. Example: 30,000,000 of 60,000,000 bytes
    // gives 3,000,000,000 / 60,000,000 = 50.
    if (total <= 0 || received <= 0)
        return 0;
    // Received at or beyond the total gives 100, never more.
    if (received >= total)
        return 100;
    return int(received * 100 / total);
}

TdfrmProgress::TdfrmProgress(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("dfrmProgress"));
    setWindowTitle(QString::fromUtf8("Bíða"));
    setModal(false);
    auto *picture = new QLabel(this);
    picture->setPixmap(QApplication::style()->standardIcon(QStyle::SP_ArrowDown).pixmap(32, 32));
    m_action = new QLabel(this);
    m_action->setObjectName(QStringLiteral("Label1"));
    m_action->setTextFormat(Qt::PlainText);
    m_bytes = new QLabel(this);
    m_bytes->setObjectName(QStringLiteral("Label2"));
    m_percent = new QLabel(QStringLiteral("Progress"), this);
    m_percent->setObjectName(QStringLiteral("lblProgress"));
    m_percent->setFont(boldFont());
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    // The range matches ProgressPercent's 0 to 100.
    m_bar->setRange(0, 100);
    auto *texts = new QVBoxLayout;
    texts->addWidget(m_action);
    texts->addWidget(m_bytes);
    texts->addWidget(m_percent);
    auto *top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_bar);
    setMinimumWidth(400);
}

void TdfrmProgress::setAction(const QString &text)
{
    m_action->setText(text);
}

void TdfrmProgress::setReceived(qint64 received, qint64 total)
{
    // Without a total there is nothing to measure against: the bar and its texts stay as they are
    // rather than claim 0 % of 0 bytes.
    if (total <= 0)
        return;
    const int percent = ProgressPercent(received, total);
    m_bar->setValue(percent);
    m_bytes->setText(QStringLiteral("Downloaded %1 of %2 bytes").arg(received).arg(total));
    m_percent->setText(QStringLiteral("%1%").arg(percent));
}

ProgressBoxGuard::ProgressBoxGuard(const QString &action, QWidget *parent)
{
    // The box is made but not shown; it appears on the first received data.
    if (!g_progress) {
        g_progress = new TdfrmProgress(parent);
        m_owner = true;
    }
    g_progress->setAction(action);
}

ProgressBoxGuard::~ProgressBoxGuard()
{
    if (m_owner && g_progress)
        delete g_progress.data();
}

void ProgressBoxGuard::onReceiving(qint64 received, qint64 total)
{
    // Nothing happens once the box is gone.
    if (!g_progress)
        return;
    // Centred only on first showing, so a box the user has moved stays where it is.
    if (!g_progress->isVisible()) {
        centre(g_progress);
        g_progress->show();
    }
    g_progress->raise();
    g_progress->setReceived(received, total);
    // Called from the web-service call's receive handler, this lets the new figures paint while
    // the download keeps the thread.
    PumpEventsWithoutInput();
}

TdfrmProgress *ProgressBoxGuard::current()
{
    return g_progress;
}
