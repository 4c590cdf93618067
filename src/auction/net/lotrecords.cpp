/*
 * Holds the lookups over the price-clock lists, and loaders that replace a whole list from a
 * payload by passing the list and the count straight to replaceRecordList.
 */
#include "lotrecords.h"


// Lists -----------------------------------------------------------------------------------------

TLotInfo *TLotInfoList::FindById(int id) const
{
    // Searches with findLast rather than findFirst; returns null when no lot has the id.
    return findLast([id](const TLotInfo &l) { return l.RecId == id; });
}

TAuctionUser *TAuctionUserList::FindByClientId(int clientId) const
{
    // Returns the first user with the id, or null when there is none.
    return findFirst([clientId](const TAuctionUser &u) { return u.ClientId == clientId; });
}

int TAuctionUserList::BiddingCount() const
{
    // Counts the users whose Bidding flag is set; an empty list gives 0.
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

void LoadLots(std::unique_ptr<TLotInfoList> &lots, const QByteArray &payload, qint64 count)
{
    replaceRecordList(lots, payload, count);
}

void LoadAuctionUsers(std::unique_ptr<TAuctionUserList> &users, const QByteArray &payload, qint64 count)
{
    replaceRecordList(users, payload, count);
}

void LoadIntervallPrices(std::unique_ptr<TIntervallPriceList> &prices, const QByteArray &payload, qint64 count)
{
    replaceRecordList(prices, payload, count);
}
