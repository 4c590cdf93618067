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

    static TAvrLine read(RecordReader &r);
    void write(RecordWriter &w) const;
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

    static TParti read(RecordReader &r);
    void write(RecordWriter &w) const;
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

    static TAvr read(RecordReader &r);
    void write(RecordWriter &w) const;
};

// Lookup records of the floor-sale download.
struct TBuyer
{
    static constexpr int Size = 56;  // step 5
    qint32 BuyerNo = 0;
    QString BuyerName;      // string[51]
    static TBuyer read(RecordReader &r);
    void write(RecordWriter &w) const;
};

struct TCatchMethod
{
    static constexpr int Size = 56;  // step 8
    qint32 CatchMethodId = 0;
    QString CatchMethodName;
    static TCatchMethod read(RecordReader &r);
    void write(RecordWriter &w) const;
};

struct TIlot
{
    static constexpr int Size = 56;  // step 9: a container kind
    qint32 IlotId = 0;
    QString IlotName;
    static TIlot read(RecordReader &r);
    void write(RecordWriter &w) const;
};

struct TPlaceName
{
    static constexpr int Size = 54;  // step 10: a sale place
    quint16 PlaceId = 0xFFFF;        // -1 as a Word until read
    QString PlaceName;
    static TPlaceName read(RecordReader &r);
    void write(RecordWriter &w) const;
};

struct TFishName
{
    static constexpr int Size = 60;  // step 11: a species
    qint32 FishId = 0;
    QString FishName;
    qint32 FishGroupId = 0;
    static TFishName read(RecordReader &r);
    void write(RecordWriter &w) const;
};

struct TPortName
{
    static constexpr int Size = 56;  // step 12
    qint32 PortId = 0;
    QString PortName;
    static TPortName read(RecordReader &r);
    void write(RecordWriter &w) const;
};

struct TFishGroup
{
    static constexpr int Size = 59;  // step 20, also in the telephone-sale download
    qint32 FishGroupId = 0;
    QString FishGroupName;           // string[54]
    static TFishGroup read(RecordReader &r);
    void write(RecordWriter &w) const;
};

// The price of one container of a kind at a sale place; step 13.
struct TOilotRateGOLV
{
    static constexpr int Size = 16;
    qint32 RatePlaceId = 0;
    qint32 RateIlotId = 0;
    double Rate = 0;
    static TOilotRateGOLV read(RecordReader &r);
    void write(RecordWriter &w) const;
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
