#pragma once
// "Bíða...": the program waits for the server and nothing else is on screen (the main window
// shows only after the login). Says so, with the server's address and a moving bar, and lets the
// user end the program. It is modeless and never runs a loop of its own: the session hides it
// when the answer comes. While another modal window blocks it (a box over a failed start, the
// server's countdown), that window is what the user sees: the wait hides, and shows again when
// it is unblocked, as long as it is still wanted.
#include <QDialog>
#include <functional>

class QLabel;

class TformServerWait : public QDialog
{
    Q_OBJECT
public:
    // endProgram is called once, on "&Enda forritið" (or Escape).
    explicit TformServerWait(std::function<void()> endProgram, QWidget *parent = nullptr);

    // The text with the server's address ("host:port").
    void SetServer(const QString &address);
    // Whether the program waits for the server: shown then, unless another modal window blocks it.
    void SetWanted(bool wanted);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void endProgram();

    std::function<void()> m_endProgram;
    void follow();

    QLabel *m_label;
    bool m_ended = false;
    bool m_wanted = false;
    bool m_blocked = false;
};
