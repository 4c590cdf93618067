#pragma once
// The auction lists the bidding works on (lots, bidders, interval prices) and the client id the
// server gave this connection. Each session owns one set, so several sessions can live in one
// process (a test runs a holder and a buyer side by side).
#include "auction/net/lotrecords.h"

#include <memory>

struct TAuctionData
{
    std::unique_ptr<TLotInfoList> &Lots;
    std::unique_ptr<TAuctionUserList> &AuctionUsers;
    std::unique_ptr<TIntervallPriceList> &IntervallPrices;
    int &ClientId;
};

struct TAuctionDataStore
{
    std::unique_ptr<TLotInfoList> Lots;
    std::unique_ptr<TAuctionUserList> AuctionUsers;
    std::unique_ptr<TIntervallPriceList> IntervallPrices;
    int ClientId = -1;
    TAuctionData data() { return {Lots, AuctionUsers, IntervallPrices, ClientId}; }
};
