#pragma once
// The chat between buyers and the auction holder (opcode 209). A buyer writes in the frame of the
// send-message dialog; the auction holder's frame sits in the main window, shows the lines that
// arrive newest on top and blinks its lamp until he clicks it.
#include <QDialog>
#include <QWidget>

class AuctionSession;
class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QTimer;

class TfrmTextMessage : public QWidget
{
    Q_OBJECT
public:
    static const QString Placeholder;

    // The role at creation decides: the holder sees the lamp, everybody else the input.
    explicit TfrmTextMessage(AuctionSession *session, QWidget *parent = nullptr);

    // A received line at the top of the memo, cut as the server's message window cuts a long one;
    // the memo keeps the newest lines within that window's total. The lamp starts blinking.
    void ShowChatLine(const QString &text);

    QPlainTextEdit *memo() const { return m_memo; }
    QLineEdit *input() const { return m_input; }
    QFrame *lamp() const { return m_lamp; }
    QFrame *titlePanel() const { return m_title; }
    bool showsPlaceholder() const { return m_showsPlaceholder; }
    bool blinking() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showPlaceholder();
    void send();
    void blink();
    void stopBlinking();
    void paintLamp(bool red);
    void insertLine(const QString &line);

    AuctionSession *m_session;
    QFrame *m_title;
    QFrame *m_lamp;
    QLineEdit *m_input;
    QPlainTextEdit *m_memo;
    QTimer *m_blinkTimer;
    bool m_showsPlaceholder = false;
    bool m_red = false;
};

// "Send textboð til uppboðssøluhaldara": a chat frame in a dialog of its own, for buyers.
class TdfrmSendTextMessage : public QDialog
{
    Q_OBJECT
public:
    explicit TdfrmSendTextMessage(AuctionSession *session, QWidget *parent = nullptr);
    TfrmTextMessage *frame() const { return m_frame; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    TfrmTextMessage *m_frame;
};
