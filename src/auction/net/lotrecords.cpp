#include "lotrecords.h"

std::unique_ptr<TLotInfoList> Lots;
std::unique_ptr<TAuctionUserList> AuctionUsers;
std::unique_ptr<TIntervallPriceList> IntervallPrices;
int SessionClientId = -1;

// Lists -----------------------------------------------------------------------------------------

TLotInfo *TLotInfoList::FindById(int id) const
{
    return findLast([id](const TLotInfo &l) { return l.RecId == id; });
}

TAuctionUser *TAuctionUserList::FindByClientId(int clientId) const
{
    return findFirst([clientId](const TAuctionUser &u) { return u.ClientId == clientId; });
}

int TAuctionUserList::BiddingCount() const
{
    int n = 0;
    for (int i = 0; i < Count(); ++i)
        if (Items(i).Bidding)
            ++n;
    return n;
}

TIntervallPrice *TIntervallPriceList::FindByKey(int key) const
{
    return findFirst([key](const TIntervallPrice &p) { return p.Key == key; });
}

void LoadLots(const QByteArray &payload, qint64 count) { replaceRecordList(Lots, payload, count); }

void LoadAuctionUsers(const QByteArray &payload, qint64 count)
{
    replaceRecordList(AuctionUsers, payload, count);
}

void LoadIntervallPrices(const QByteArray &payload, qint64 count)
{
    replaceRecordList(IntervallPrices, payload, count);
}
