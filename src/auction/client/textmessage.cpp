#include "textmessage.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

TfrmTextMessage::TfrmTextMessage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmTextMessage"));
    auto *title = new QLabel(QStringLiteral("Tekstboð til uppboðssøluhaldara"), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("memChat"));
    m_memo->setReadOnly(true);
    m_memo->setStyleSheet(QStringLiteral("color: green; font-weight: bold;"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(title);
    layout->addWidget(m_memo);
}

void TfrmTextMessage::ShowChatLine(const QString &text)
{
    QTextCursor c(m_memo->document());
    c.movePosition(QTextCursor::Start);
    c.insertText(text + QLatin1Char('\n'));
}
