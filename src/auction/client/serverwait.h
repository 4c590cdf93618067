#pragma once
// "Bíða...": the program waits for the server and nothing else is on screen (the main window
// shows only after the login). Says so, with the server's address and a moving bar, and lets the
// user end the program. It is modeless and never runs a loop of its own: the session hides it
// when the answer comes.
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

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void endProgram();

    std::function<void()> m_endProgram;
    QLabel *m_label;
    bool m_ended = false;
};
