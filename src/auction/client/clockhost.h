#pragma once
// The main window as the bidding sees it: the connection, the user, the telephone sale's header,
// the logs and the ping.
#include "auction/session/biddingstate.h"

class TdfrmCliMain;

class TCliMainClockHost : public BiddingHost
{
public:
    explicit TCliMainClockHost(TdfrmCliMain &main) : m_main(main) {}

    bool SendPacket(const TQlxHeader &header, const QByteArray &payload) override;
    TOUser *User() override;
    const TSale *SaleHeader() override;
    void WriteLog(const QString &text) override;
    void AppendMessageLog(const QString &text) override;
    void ActivatePing() override;

private:
    TdfrmCliMain &m_main;
    TSale m_sale;
};
