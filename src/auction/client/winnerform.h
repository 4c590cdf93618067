#pragma once
// "Hægsta boð": the winner window. Created on first use and kept for the run. It is opened
// without a nested event loop (window-modal over the main window), so the round result that
// opened it has finished all its work before the user sees it, and a result that arrives while it
// is open refills it. Whoever must act when it closes connects to finished().
#include <QDialog>
#include <QTimer>

class QLabel;
class QPushButton;

class TformHagstaBod : public QDialog
{
    Q_OBJECT
public:
    explicit TformHagstaBod(QWidget *parent = nullptr);

    // Texts of the window; hides the closing label and stops any countdown.
    void Fill(const QString &winner, const QString &extraInfo, const QString &price);
    // Closes the window after ms, counting down once a second in lblCloseing.
    void StartCountdown(int ms);
    int RemainingMs() const { return m_remainingMs; }
    bool CountdownRunning() const { return m_timer.isActive(); }

    // One step of the countdown (the timer's tick, once a second).
    void CountdownTick();

    // Shows the window (window-modal, no nested loop); an open window is only raised.
    void ShowResult();

    QLabel *lblwinner() const { return m_winner; }
    QLabel *lblExtrainfo() const { return m_extra; }
    QLabel *lblPrice() const { return m_price; }
    QLabel *lblCloseing() const { return m_closing; }

private:

    QLabel *m_winner;
    QLabel *m_extra;
    QLabel *m_price;
    QLabel *m_closing;
    QPushButton *m_ok;
    QTimer m_timer;
    int m_remainingMs = 0;
};
