#pragma once
// The wait box, the message for the inspection and the progress box. The wait and progress boxes
// stay on top of the main window while the user-interface thread is busy; each is held by a guard
// that removes it (and gives the cursor back) on every way out of the work, an exception included.
#include <QDialog>
#include <QPointer>

class QLabel;
class QPlainTextEdit;
class QProgressBar;

class TdfrmWait : public QDialog
{
    Q_OBJECT
public:
    explicit TdfrmWait(QWidget *parent = nullptr);
    ~TdfrmWait() override;
    void setText(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void restoreCursor();
    QLabel *m_label;
    bool m_cursorSet = false;
};

// Holds the one wait box for the length of a piece of work. A guard made while another holds the
// box only changes its text; the outermost guard frees it.
class WaitBoxGuard
{
public:
    explicit WaitBoxGuard(const QString &text, QWidget *parent = nullptr);
    ~WaitBoxGuard();
    WaitBoxGuard(const WaitBoxGuard &) = delete;
    WaitBoxGuard &operator=(const WaitBoxGuard &) = delete;
    static TdfrmWait *current();

private:
    bool m_owner = false;
};

class TdfrmMessageToFVE : public QDialog
{
    Q_OBJECT
public:
    explicit TdfrmMessageToFVE(QWidget *parent = nullptr);
    QString message() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPlainTextEdit *m_memo;
};

// The message dialog lives until a send succeeds: after a cancel or a failed send the next send
// shows it again with the text typed before.
class MessageToFVEKeeper
{
public:
    // Shows the dialog modally; true with the text on OK.
    static bool ask(QString *message, QWidget *parent = nullptr);
    static void sendSucceeded();
    static TdfrmMessageToFVE *current();
};

class TdfrmProgress : public QDialog
{
    Q_OBJECT
public:
    explicit TdfrmProgress(QWidget *parent = nullptr);
    void setAction(const QString &text);
    // What has come in of how much; while the total is unknown (0) nothing changes.
    void setReceived(qint64 received, qint64 total);

private:
    QLabel *m_action;
    QLabel *m_bytes;
    QLabel *m_percent;
    QProgressBar *m_bar;
};

// Whole percent of received out of total, 0 to 100, computed in 64 bits: "received * 100" in
// 32 bits overflows above 21 MB and showed negative percentages.
int ProgressPercent(qint64 received, qint64 total);

class ProgressBoxGuard
{
public:
    explicit ProgressBoxGuard(const QString &action, QWidget *parent = nullptr);
    ~ProgressBoxGuard();
    ProgressBoxGuard(const ProgressBoxGuard &) = delete;
    ProgressBoxGuard &operator=(const ProgressBoxGuard &) = delete;
    // The receive handler of a web-service call: shows the box and the figures, lets it repaint.
    void onReceiving(qint64 received, qint64 total);
    static TdfrmProgress *current();

private:
    bool m_owner = false;
};

// Lets pending paints and timers through while the work holds the thread; mouse and keyboard
// input waits, so nothing can be started twice from behind a box.
void PumpEventsWithoutInput();
