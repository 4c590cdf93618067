#pragma once
// The floor sale ("Gólv") as the server sends it: partis with their landing lines, landings and the
// lookup lists, and the lines the client builds from them.
#include "recordlist.h"

#include <QList>
#include <QString>
#include <vector>

// A landing line of a parti; opcode 102 step 6.
struct TAvrLine
{
    static constexpr int Size = 71;

    qint32 AvrId = 0;
    qint32 FishId = 0;      // only lines with a positive FishId count in the parti's sums
    double Qty = 0;         // kg
    qint32 PartiId = 0;
    QString LineText;       // string[50]

    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TAvrLine::AvrId);
        io.field(&TAvrLine::FishId);
        io.field(&TAvrLine::Qty);
        io.field(&TAvrLine::PartiId);
        io.text(&TAvrLine::LineText, 50);
    }
    static TAvrLine read(RecordReader &r) { return readFields<TAvrLine>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
};

// One lot of the floor sale, owning its landing lines; opcode 102 step 4.
struct TParti
{
    static constexpr int Size = 79;

    qint32 PartiId = 0;
    qint32 PartiLineNo = 0;
    QString PartiText;      // string[50]; empty: the species name stands in
    qint32 BuyerNo = 0;     // 0 or less: unsold
    qint32 IlotCount = 0;
    double Price = 0;       // per kg
    qint32 IlotId = 0;

    QList<TAvrLine> Items;  // not on the wire

    double QtySum() const;
    double RatedSum() const;

    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TParti::PartiId);
        io.field(&TParti::PartiLineNo);
        io.text(&TParti::PartiText, 50);
        io.field(&TParti::BuyerNo);
        io.field(&TParti::IlotCount);
        io.field(&TParti::Price);
        io.field(&TParti::IlotId);
    }
    static TParti read(RecordReader &r) { return readFields<TParti>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
};

// A landing of the floor sale; opcode 102 step 7.
struct TAvr
{
    static constexpr int Size = 105;

    qint32 AvrId = 0;
    qint32 SellerNo = 0;
    quint16 PlaceId = 0;
    qint32 PortId = 0;
    QString VesselName;     // string[51]
    QString VesselCode;     // string[10]
    double LandingDate = 0;
    double FishingStart = 0;
    double FishingEnd = 0;  // 0 when not known
    qint32 CatchMethodId = 0;

    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TAvr::AvrId);
        io.field(&TAvr::SellerNo);
        io.field(&TAvr::PlaceId);
        io.field(&TAvr::PortId);
        io.text(&TAvr::VesselName, 51);
        io.text(&TAvr::VesselCode, 10);
        io.field(&TAvr::LandingDate);
        io.field(&TAvr::FishingStart);
        io.field(&TAvr::FishingEnd);
        io.field(&TAvr::CatchMethodId);
    }
    static TAvr read(RecordReader &r) { return readFields<TAvr>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
};

// Lookup records of the floor-sale download.
struct TBuyer
{
    static constexpr int Size = 56;  // step 5
    qint32 BuyerNo = 0;
    QString BuyerName;      // string[51]
    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TBuyer::BuyerNo);
        io.text(&TBuyer::BuyerName, 51);
    }
    static TBuyer read(RecordReader &r) { return readFields<TBuyer>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
};

struct TCatchMethod
{
    static constexpr int Size = 56;  // step 8
    qint32 CatchMethodId = 0;
    QString CatchMethodName;
    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TCatchMethod::CatchMethodId);
        io.text(&TCatchMethod::CatchMethodName, 51);
    }
    static TCatchMethod read(RecordReader &r) { return readFields<TCatchMethod>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
};

struct TIlot
{
    static constexpr int Size = 56;  // step 9: a container kind
    qint32 IlotId = 0;
    QString IlotName;
    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TIlot::IlotId);
        io.text(&TIlot::IlotName, 51);
    }
    static TIlot read(RecordReader &r) { return readFields<TIlot>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
};

struct TPlaceName
{
    static constexpr int Size = 54;  // step 10: a sale place
    quint16 PlaceId = 0xFFFF;        // -1 as a Word until read
    QString PlaceName;
    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TPlaceName::PlaceId);
        io.text(&TPlaceName::PlaceName, 51);
    }
    static TPlaceName read(RecordReader &r) { return readFields<TPlaceName>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
};

struct TFishName
{
    static constexpr int Size = 60;  // step 11: a species
    qint32 FishId = 0;
    QString FishName;
    qint32 FishGroupId = 0;
    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TFishName::FishId);
        io.text(&TFishName::FishName, 51);
        io.field(&TFishName::FishGroupId);
    }
    static TFishName read(RecordReader &r) { return readFields<TFishName>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
};

struct TPortName
{
    static constexpr int Size = 56;  // step 12
    qint32 PortId = 0;
    QString PortName;
    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TPortName::PortId);
        io.text(&TPortName::PortName, 51);
    }
    static TPortName read(RecordReader &r) { return readFields<TPortName>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
};

struct TFishGroup
{
    static constexpr int Size = 59;  // step 20, also in the telephone-sale download
    qint32 FishGroupId = 0;
    QString FishGroupName;           // string[54]
    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TFishGroup::FishGroupId);
        io.text(&TFishGroup::FishGroupName, 54);
    }
    static TFishGroup read(RecordReader &r) { return readFields<TFishGroup>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
};

// The price of one container of a kind at a sale place; step 13.
struct TOilotRateGOLV
{
    static constexpr int Size = 16;
    qint32 RatePlaceId = 0;
    qint32 RateIlotId = 0;
    double Rate = 0;
    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TOilotRateGOLV::RatePlaceId);
        io.field(&TOilotRateGOLV::RateIlotId);
        io.field(&TOilotRateGOLV::Rate);
    }
    static TOilotRateGOLV read(RecordReader &r) { return readFields<TOilotRateGOLV>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
};

using TPartiList = RecordList<TParti>;
using TAvrList = RecordList<TAvr>;
using TBuyerList = RecordList<TBuyer>;
using TCatchMethodList = RecordList<TCatchMethod>;
using TIlotList = RecordList<TIlot>;
using TPlaceNameList = RecordList<TPlaceName>;
using TFishNameList = RecordList<TFishName>;
using TPortNameList = RecordList<TPortName>;
using TFishGroupList = RecordList<TFishGroup>;
using TOilotRateGOLVList = RecordList<TOilotRateGOLV>;

// One line of the floor sale as the client shows it; built in memory, never on the wire.
struct TSaleLineGOLV
{
    // Takes the next running line number: 1 for the first line since the program started.
    TSaleLineGOLV();

    qint32 LineNo;
    qint32 ParentLineNo = 0;    // the parti line's LineNo for a sub-line
    QString Text;
    double Qty = 0;
    qint32 SellerNo = -1;
    QString VesselName;
    QString VesselCode;
    qint32 FishId = -1;
    double FishingStart = 0;
    double FishingEnd = 0;
    double LandingDate = 0;
    QString CatchMethodName;
    qint32 PortId = 0;
    QString PortName;
    QString LineText;
    qint32 PartiId = 0;
    qint32 PartiLineNo = 0;
    qint32 BuyerNo = -1;
    QString BuyerName;
    double Price = 0;
    quint16 PlaceId = 0;
    QString PlaceName;
    qint32 IlotId = 0;
    qint32 IlotCount = 0;
    QString IlotName;
    QString FishName;
    qint32 FishGroupId = -1;    // -1 when the species is unknown
    std::vector<TSaleLineGOLV> SubLines;

    bool HasSubLines() const { return !SubLines.empty(); }
    double EarliestAvrDate() const;
    double EarliestVBDate() const;
    double UnsoldQty() const { return BuyerNo <= 0 ? Qty : 0; }
    double SoldQty() const { return BuyerNo > 0 ? Qty : 0; }
};

// A catch method and its quantity, while the dominant catch method of a parti line is found.
struct TCalcSum
{
    QString CatchMethodName;
    double Qty = 0;
};

// A row of the bought-by-me view: the purchases of one species.
struct TOKeypMe
{
    qint32 FishId = 0;
    QString Name;
    double Qty = 0;     // kg
    double Price = 0;   // kr per kg
    double Amount = 0;  // kr
};

// A row of the sold-by-me view: one telephone sale line of the seller.
struct TOSaleMe
{
    qint32 FishId = 0;
    QString Name;
    double MinPrice = 0;
    double AvgPrice = 0;
    double PriceStatus = 0;  // AvgPrice - MinPrice
    double Offered = 0;      // kg
    double SoldQty = 0;      // kg
    double Remaining = 0;    // kg
    double Amount = 0;       // kr
    qint32 LineNo = 0;
};
