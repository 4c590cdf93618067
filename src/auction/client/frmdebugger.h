#pragma once
// The debugger window: one memo that collects every program log line of the run.
#include <QDialog>

class QPlainTextEdit;

class TfrmDebugger : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDebugger(QWidget *parent = nullptr);
    void addLine(const QString &line);
    QPlainTextEdit *memo() const { return m_memo; }

private:
    QPlainTextEdit *m_memo;
};
