/*
 * Provides the chat frame between buyers and the auction holder, plus a dialog that wraps it for
 * buyers. The role read at construction decides the layout: the holder gets the blinking lamp, and
 * everyone else gets the input line, with the memo below in both cases. The input holds a grey
 * placeholder until it gets the focus. Pressing Enter passes the text to the session's
 * sendChatLine, and only a line that call returns is put at the top of the memo. Incoming lines
 * arrive through ShowChatLine, which starts a 500 ms timer that toggles the lamp until the lamp is
 * clicked.
 */
#include "textmessage.h"

#include "msgfromsrv.h"

#include "auction/session/auctionsession.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

const QString TfrmTextMessage::Placeholder =
    QStringLiteral("<skriva boðini til uppboðssøluhaldaran her, og trýst á enter>");

namespace {
// Only the Text role is changed, so grey for the placeholder and black for typed text leave the
// rest of the edit's palette as it is.
void setTextColor(QLineEdit *edit, const QColor &color)
{
    QPalette p = edit->palette();
    p.setColor(QPalette::Text, color);
    edit->setPalette(p);
}
} // namespace

// session may be null: the role check is then false, the input is shown, and send() never sends.
TfrmTextMessage::TfrmTextMessage(AuctionSession *session, QWidget *parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("frmTextMessage"));
    m_title = new QFrame(this);
    m_title->setObjectName(QStringLiteral("panTitle"));
    // The title takes the focus when the dialog opens, so the placeholder stays until a click.
    m_title->setFocusPolicy(Qt::StrongFocus);
    auto *title = new QLabel(QStringLiteral("Tekstboð til uppboðssøluhaldara"), m_title);
    title->setObjectName(QStringLiteral("lblTitle"));
    m_lamp = new QFrame(m_title);
    m_lamp->setObjectName(QStringLiteral("shpNewMsg"));
    m_lamp->setFixedSize(14, 14);
    m_lamp->setCursor(Qt::PointingHandCursor);
    // A QFrame has no clicked signal, so eventFilter catches the press on the lamp instead.
    m_lamp->installEventFilter(this);
    paintLamp(false);
    auto *titleLayout = new QHBoxLayout(m_title);
    titleLayout->setContentsMargins(2, 2, 2, 2);
    titleLayout->addWidget(title);
    titleLayout->addStretch();
    titleLayout->addWidget(m_lamp);

    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("edtSendTextToAcHolder"));
    m_input->installEventFilter(this);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("memChat"));
    m_memo->setReadOnly(true);
    m_memo->setStyleSheet(QStringLiteral("color: green; font-weight: bold;"));
    m_blinkTimer = new QTimer(this);
    m_blinkTimer->setObjectName(QStringLiteral("timBlink"));
    // Each timeout flips the colour, so one red-and-back cycle takes a second.
    m_blinkTimer->setInterval(500);
    connect(m_blinkTimer, &QTimer::timeout, this, &TfrmTextMessage::blink);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_title);
    layout->addWidget(m_input);
    layout->addWidget(m_memo, 1);

    // The role is read once here; a later change of role does not swap the lamp and the input.
    const bool holder = m_session && m_session->Role() == UserRole::AuctionHolder;
    m_lamp->setVisible(holder);
    m_input->setVisible(!holder);
    showPlaceholder();
}

bool TfrmTextMessage::blinking() const { return m_blinkTimer->isActive(); }

// The placeholder is real text in the edit, so m_showsPlaceholder is what tells it apart from a
// user who typed the same words.
void TfrmTextMessage::showPlaceholder()
{
    m_showsPlaceholder = true;
    m_input->setText(Placeholder);
    setTextColor(m_input, Qt::gray);
}

bool TfrmTextMessage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_lamp && event->type() == QEvent::MouseButtonPress) {
        stopBlinking();
        return true;
    }
    if (watched == m_input) {
        switch (event->type()) {
        case QEvent::FocusIn:
            // The edit is cleared only on the first focus after the placeholder was shown; typed
            // text survives later focus changes.
            if (m_showsPlaceholder) {
                m_showsPlaceholder = false;
                m_input->clear();
                setTextColor(m_input, Qt::black);
            }
            break;
        case QEvent::FocusOut:
            // Leaving the edit with some text kept leaves that text black and in place.
            if (m_input->text().isEmpty())
                showPlaceholder();
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                send();
                return true; // swallowed: no default button of the dialog reacts
            }
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmTextMessage::send()
{
    const QString text = m_input->text();
    if (m_showsPlaceholder || text.isEmpty())
        return;
    // With no session, or when sendChatLine yields nothing, the typed text stays in the input so
    // the user can try again.
    const std::optional<QString> line = m_session ? m_session->settings().sendChatLine(text) : std::nullopt;
    if (!line)
        return;
    // Shown to the sender at once, before any answer.
    insertLine(*line);
    m_input->clear();
}

void TfrmTextMessage::insertLine(const QString &line)
{
    // The cursor goes to the start so the newest line ends up on top; the appended newline
    // separates it from the line below.
    QTextCursor c(m_memo->document());
    c.movePosition(QTextCursor::Start);
    c.insertText(line + QLatin1Char('\n'));
    // The holder's frame gets every buyer's chat all day: it keeps the newest, as the server's
    // message window does.
    TformMsgFromSrv::KeepNewest(m_memo->document());
}

void TfrmTextMessage::ShowChatLine(const QString &text)
{
    // The whole line is in Messages.log already.
    insertLine(TformMsgFromSrv::ShownText(text));
    // A running timer is restarted, and m_red keeps its current value.
    m_blinkTimer->start();
}

void TfrmTextMessage::blink()
{
    m_red = !m_red;
    paintLamp(m_red);
}

void TfrmTextMessage::stopBlinking()
{
    m_blinkTimer->stop();
    // Resetting m_red makes the next blink start with red.
    m_red = false;
    paintLamp(false);
}

void TfrmTextMessage::paintLamp(bool red)
{
    // When unlit, the lamp takes the application's button colour.
    const QColor face = red ? QColor(Qt::red) : QApplication::palette().color(QPalette::Button);
    m_lamp->setProperty("lampRed", red);
    // The object-name selector limits the style to the lamp; a radius of 7 on a 14×14 frame draws
    // a circle.
    m_lamp->setStyleSheet(QStringLiteral("QFrame#shpNewMsg { background: %1; border: 1px solid black; border-radius: 7px; }")
                              .arg(face.name()));
}

TdfrmSendTextMessage::TdfrmSendTextMessage(AuctionSession *session, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dfrmSendTextMessage"));
    setWindowTitle(QStringLiteral("Send textboð til uppboðssøluhaldara"));
    m_frame = new TfrmTextMessage(session, this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_frame);
    resize(460, 260);
}

void TdfrmSendTextMessage::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The title panel is focused after the base showEvent so that the input does not take the
    // focus and drop the placeholder.
    m_frame->titlePanel()->setFocus();
}
