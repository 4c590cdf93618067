// The main window's side of the server's packets: what the session's handlers show (the
// server-message window, the chat frame, the progress panel) and how the clock follows the
// session's lists.
#include "cliMain.h"

#include "auctionclock.h"

#include "msgfromsrv.h"
#include "textmessage.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>

namespace {

// A clock that offers OwnBidStateChanged repaints its lamps and bid button when the telephone
// line changes the own state; one without it repaints on its own bidding-state packets (72).
template <class Clock>
void ownBidStateChanged(Clock &clock)
{
    if constexpr (requires { clock.OwnBidStateChanged(); })
        clock.OwnBidStateChanged();
}

} // namespace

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

void TdfrmCliMain::showTelephoneLineUsers()
{
    // The bidding-state lists and the grid of bidders are rebuilt from the session's list.
    QList<TOUser> users;
    if (const TOUserList *lines = m_session->TelephoneLineUsers())
        for (int i = 0; i < lines->Count(); ++i)
            users.append(lines->Items(i));
    m_clock->SetTelephoneLineUsers(users);
}

void TdfrmCliMain::HandleBidStateChanged()
{
    ownBidStateChanged(*m_clock);
}

void TdfrmCliMain::RefreshCredit() {}
