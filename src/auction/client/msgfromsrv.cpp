#include "msgfromsrv.h"

#include "shared/clock.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

TformMsgFromSrv::TformMsgFromSrv(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formMsgFromSrv"));
    setWindowTitle(QStringLiteral("Boð frá uppboðssøluhaldara"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("memMsg"));
    m_memo->setReadOnly(true);
    auto *close = new QPushButton(QStringLiteral("&Lat aftur"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_memo);
    layout->addWidget(close, 0, Qt::AlignRight);
    move(10, 40);
    resize(420, 300);
}

void TformMsgFromSrv::ShowServerMessage(const QString &text)
{
    QTextCursor c(m_memo->document());
    c.movePosition(QTextCursor::Start);
    c.insertText(Clock::now().toString(QStringLiteral("dd-MM-yyyy HH:mm:ss")) + QLatin1Char('\n') + text
                 + QLatin1Char('\n'));
    show();
    raise();
}
