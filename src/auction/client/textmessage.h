#pragma once
// The chat frame: the auction holder's list of chat lines from buyers (newest on top).
#include <QWidget>

class QPlainTextEdit;

class TfrmTextMessage : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmTextMessage(QWidget *parent = nullptr);
    void ShowChatLine(const QString &text);
    QPlainTextEdit *memo() const { return m_memo; }

private:
    QPlainTextEdit *m_memo;
};
