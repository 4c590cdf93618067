// The main window's side of the server's packets: what the session's handlers show (the
// server-message window, the chat frame, the progress panel) and the ping the bidding starts.
#include "cliMain.h"

#include "msgfromsrv.h"
#include "textmessage.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>

void TdfrmCliMain::showServerMessage(const QString &text)
{
    ensureMessageWindow();
    m_msgFromSrv->ShowServerMessage(text);
}

void TdfrmCliMain::showChatLine(const QString &text)
{
    if (m_chatFrame)
        m_chatFrame->ShowChatLine(text);
}

void TdfrmCliMain::progressStarted(int maximum, const QString &title)
{
    m_progressWait->setRange(0, maximum);
    m_progressWait->setValue(0);
    m_lblProgressTitle->setText(title);
    m_panWaitProgress->show();
}

void TdfrmCliMain::progressStepped(int position)
{
    m_progressWait->setValue(qBound(m_progressWait->minimum(), position, m_progressWait->maximum()));
}

void TdfrmCliMain::progressFinished()
{
    m_progressWait->setValue(m_progressWait->maximum());
    m_panWaitProgress->hide();
}

void TdfrmCliMain::RefreshCredit() {}

void TdfrmCliMain::activatePing()
{
    if (auto *ping = findChild<QAction *>(QStringLiteral("acActivatePing")); ping && !ping->isChecked())
        ping->trigger();
}
