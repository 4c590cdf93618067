#pragma once
// The debugger window: one memo that collects every program log line of the run.
#include <QDialog>
#include <QStringList>

class QPlainTextEdit;

class TfrmDebugger : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDebugger(QWidget *parent = nullptr);
    void addLine(const QString &line);
    QPlainTextEdit *memo() const { return m_memo; }
    // The memo keeps the newest lines of the run, at most this many.
    static constexpr int MaxLines = 20000;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPlainTextEdit *m_memo;
    // Lines logged while the window is hidden: every packet is logged here, price ticks too, and a
    // hidden memo would lay out each line on the user-interface thread for nobody to read.
    QStringList m_pending;
};
