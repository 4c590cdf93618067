#pragma once
// "Boð frá servara": counts a number of seconds down and then ends the program. Shown when the
// server closes the connection (there is no reconnect) and when it announces a shutdown.
#include <QDialog>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTimer;

class TformShutdownTim : public QDialog
{
    Q_OBJECT
public:
    // endProgram is called once, on the tick after the last second or on "&Shut down".
    explicit TformShutdownTim(std::function<void()> endProgram, QWidget *parent = nullptr);

    // Shows text and counts seconds down, modally. A window that is already counting is
    // refilled and restarted, not opened a second time.
    void StartCountdown(const QString &text, int seconds);

    int seconds() const { return m_seconds; }
    int count() const { return m_count; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void tick();
    void shutDown();

    std::function<void()> m_endProgram;
    QPlainTextEdit *m_memo;
    QProgressBar *m_bar;
    QLabel *m_status;
    QTimer *m_timer;
    int m_seconds = 0;
    int m_count = 0;
    bool m_ended = false;
};
