#pragma once
// The records of the price clock: lots (bid rounds), auction users (bidders) and interval prices.
#include "recordlist.h"

#include <QString>
#include <memory>

// One bid round.
struct TLotInfo
{
    static constexpr int Size = 384;

    qint32 RecId = -1;          // -1 in a lot sent to be activated
    QString LotText;            // string[100]
    double PriceBegin = 0;
    double PriceEnd = 0;        // 0 until the round has a result
    double IntervallDown = 0;
    double IntervallUp = 0;
    QString Winner;             // string[100]
    quint8 ResultByte = 0;      // the last byte of the round result
    bool Sampled = false;
    bool Sold = false;
    QString Ships;              // string[100], one vessel per CR LF line
    double StopPrice = 0;       // 0: none; the server stops its counter there, the client never reads it
    bool MainSpecies = false;
    double Activated = 0;       // days since 1899-12-30, set by the server
    double ResultTime = 0;      // set locally when the result arrives
    double Quantity = 0;        // kg
    bool FirstBuyerStops = false;
    double RemainingQty = 0;    // kg

    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TLotInfo::RecId);
        io.text(&TLotInfo::LotText, 100);
        io.field(&TLotInfo::PriceBegin);
        io.field(&TLotInfo::PriceEnd);
        io.field(&TLotInfo::IntervallDown);
        io.field(&TLotInfo::IntervallUp);
        io.text(&TLotInfo::Winner, 100);
        io.field(&TLotInfo::ResultByte);
        io.field(&TLotInfo::Sampled);
        io.field(&TLotInfo::Sold);
        io.text(&TLotInfo::Ships, 100);
        io.unreadNumber(&TLotInfo::StopPrice);
        io.field(&TLotInfo::MainSpecies);
        io.field(&TLotInfo::Activated);
        io.unreadNumber(&TLotInfo::ResultTime);
        io.field(&TLotInfo::Quantity);
        io.field(&TLotInfo::FirstBuyerStops);
        io.field(&TLotInfo::RemainingQty);
    }
    static TLotInfo read(RecordReader &r) { return readFields<TLotInfo>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
};

// One client taking part in the bidding.
struct TAuctionUser
{
    static constexpr int Size = 110;

    qint32 ClientId = 0;
    // 4 bytes at 4 are not read and are sent as zeros.
    QString UserName;           // string[100]
    bool Bidding = false;

    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TAuctionUser::ClientId);
        io.skip(4);
        io.text(&TAuctionUser::UserName, 100);
        io.field(&TAuctionUser::Bidding);
    }
    static TAuctionUser read(RecordReader &r) { return readFields<TAuctionUser>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
};

// Default start price and steps for one kind of fish.
struct TIntervallPrice
{
    static constexpr int Size = 41;

    qint32 Key = 0;
    double PriceBegin = 0;
    bool NoPriceBegin = false;
    double IntervallDown = 0;
    double IntervallUp = 0;
    bool NoIntervallDown = false;
    bool NoIntervallUp = false;
    double SamplePriceBegin = 0;
    bool NoSamplePriceBegin = false;
    bool FirstBuyerStops = false;

    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TIntervallPrice::Key);
        io.field(&TIntervallPrice::PriceBegin);
        io.field(&TIntervallPrice::NoPriceBegin);
        io.field(&TIntervallPrice::IntervallDown);
        io.field(&TIntervallPrice::IntervallUp);
        io.field(&TIntervallPrice::NoIntervallDown);
        io.field(&TIntervallPrice::NoIntervallUp);
        io.field(&TIntervallPrice::SamplePriceBegin);
        io.field(&TIntervallPrice::NoSamplePriceBegin);
        io.field(&TIntervallPrice::FirstBuyerStops);
    }
    static TIntervallPrice read(RecordReader &r) { return readFields<TIntervallPrice>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
};

class TLotInfoList : public RecordList<TLotInfo>
{
public:
    // The latest of several lots with one id wins.
    TLotInfo *FindById(int id) const;
};

class TAuctionUserList : public RecordList<TAuctionUser>
{
public:
    TAuctionUser *FindByClientId(int clientId) const;
    int BiddingCount() const;
};

class TIntervallPriceList : public RecordList<TIntervallPrice>
{
public:
    TIntervallPrice *FindByKey(int key) const;
};

// Replace the list by the whole records of a payload (at most count): opcode 343 counts lots in
// N1, opcodes 354 and 341 count in Count. Nothing before the first list packet of its kind.
void LoadLots(std::unique_ptr<TLotInfoList> &lots, const QByteArray &payload, qint64 count);
void LoadAuctionUsers(std::unique_ptr<TAuctionUserList> &users, const QByteArray &payload, qint64 count);
void LoadIntervallPrices(std::unique_ptr<TIntervallPriceList> &prices, const QByteArray &payload, qint64 count);
