/*
 * Adapts the main window to what the price clock needs. Each method forwards to the window; a
 * packet goes out only while a connection exists and no ending is under way, and the ping is
 * switched on through the window's acActivatePing action.
 */
#include "clockhost.h"

#include "cliMain.h"
#include "auction/net/qlxprotocol.h"

#include <QAction>

bool TCliMainClockHost::SendPacket(const TQlxHeader &header, const QByteArray &payload)
{
    TQlxConnection *connection = m_main.Connection();
    return connection && !m_main.Ending() && connection->SendPacket(header, payload);
}

TOUser *TCliMainClockHost::User() { return m_main.User(); }

const TSale *TCliMainClockHost::SaleHeader()
{
    return m_main.Session()->TelephoneSale();
}

void TCliMainClockHost::WriteLog(const QString &text) { m_main.WriteLog(text); }

void TCliMainClockHost::AppendMessageLog(const QString &text) { m_main.AppendMessageLog(text); }

void TCliMainClockHost::ActivatePing()
{
    // The action is found by its object name and triggered only when unchecked, so a running ping
    // is not switched off.
    if (auto *ping = m_main.findChild<QAction *>(QStringLiteral("acActivatePing")); ping && !ping->isChecked())
        ping->trigger();
}
