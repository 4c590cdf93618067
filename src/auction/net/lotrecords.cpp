#include "lotrecords.h"

// TLotInfo --------------------------------------------------------------------------------------

static_assert(recordWidth({4, shortStringWidth(100), 8, 8, 8, 8, shortStringWidth(100), 1, 1, 1,
                           shortStringWidth(100), 8, 1, 8, 8, 8, 1, 8})
              == TLotInfo::Size);

TLotInfo TLotInfo::read(RecordReader &r)
{
    TLotInfo l;
    l.RecId = r.i32();
    l.LotText = r.shortString(100);
    l.PriceBegin = r.f64();
    l.PriceEnd = r.f64();
    l.IntervallDown = r.f64();
    l.IntervallUp = r.f64();
    l.Winner = r.shortString(100);
    l.ResultByte = r.u8();
    l.Sampled = r.boolean();
    l.Sold = r.boolean();
    l.Ships = r.shortString(100);
    l.StopPrice = r.f64();
    l.MainSpecies = r.boolean();
    l.Activated = r.f64();
    l.ResultTime = r.f64();
    l.Quantity = r.f64();
    l.FirstBuyerStops = r.boolean();
    l.RemainingQty = r.f64();
    return l;
}

void TLotInfo::write(RecordWriter &w) const
{
    w.i32(RecId);
    w.shortString(LotText, 100);
    w.f64(PriceBegin);
    w.f64(PriceEnd);
    w.f64(IntervallDown);
    w.f64(IntervallUp);
    w.shortString(Winner, 100);
    w.u8(ResultByte);
    w.boolean(Sampled);
    w.boolean(Sold);
    w.shortString(Ships, 100);
    w.f64(StopPrice);
    w.boolean(MainSpecies);
    w.f64(Activated);
    w.f64(ResultTime);
    w.f64(Quantity);
    w.boolean(FirstBuyerStops);
    w.f64(RemainingQty);
}

// TAuctionUser ----------------------------------------------------------------------------------

static_assert(recordWidth({4, 4, shortStringWidth(100), 1}) == TAuctionUser::Size);

TAuctionUser TAuctionUser::read(RecordReader &r)
{
    TAuctionUser u;
    u.ClientId = r.i32();
    r.skip(4);
    u.UserName = r.shortString(100);
    u.Bidding = r.boolean();
    return u;
}

void TAuctionUser::write(RecordWriter &w) const
{
    w.i32(ClientId);
    w.skip(4);
    w.shortString(UserName, 100);
    w.boolean(Bidding);
}

// TIntervallPrice -------------------------------------------------------------------------------

static_assert(recordWidth({4, 8, 1, 8, 8, 1, 1, 8, 1, 1}) == TIntervallPrice::Size);

TIntervallPrice TIntervallPrice::read(RecordReader &r)
{
    TIntervallPrice p;
    p.Key = r.i32();
    p.PriceBegin = r.f64();
    p.NoPriceBegin = r.boolean();
    p.IntervallDown = r.f64();
    p.IntervallUp = r.f64();
    p.NoIntervallDown = r.boolean();
    p.NoIntervallUp = r.boolean();
    p.SamplePriceBegin = r.f64();
    p.NoSamplePriceBegin = r.boolean();
    p.FirstBuyerStops = r.boolean();
    return p;
}

void TIntervallPrice::write(RecordWriter &w) const
{
    w.i32(Key);
    w.f64(PriceBegin);
    w.boolean(NoPriceBegin);
    w.f64(IntervallDown);
    w.f64(IntervallUp);
    w.boolean(NoIntervallDown);
    w.boolean(NoIntervallUp);
    w.f64(SamplePriceBegin);
    w.boolean(NoSamplePriceBegin);
    w.boolean(FirstBuyerStops);
}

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
