#pragma once
// "Boð frá uppboðssøluhaldara": messages from the auction holder and the server, newest on top.
// Modeless when a message arrives; kept for the run.
#include <QDialog>

class QPlainTextEdit;

class TformMsgFromSrv : public QDialog
{
    Q_OBJECT
public:
    explicit TformMsgFromSrv(QWidget *parent = nullptr);
    void ShowServerMessage(const QString &text);

private:
    QPlainTextEdit *m_memo;
};
