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
    // The first step of the telephone-sale download carries its header.
    const QList<TSale> sales = readRecords<TSale>(m_main.SaleListStep(tcGETSaleListTLF2, 0), 1);
    if (sales.isEmpty())
        return nullptr;
    m_sale = sales.first();
    return &m_sale;
}

void TCliMainClockHost::WriteLog(const QString &text) { m_main.WriteLog(text); }

void TCliMainClockHost::AppendMessageLog(const QString &text) { m_main.AppendMessageLog(text); }

void TCliMainClockHost::ActivatePing()
{
    if (auto *ping = m_main.findChild<QAction *>(QStringLiteral("acActivatePing")); ping && !ping->isChecked())
        ping->trigger();
}
