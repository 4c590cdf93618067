#pragma once
// The server's own description of every record it sends or reads, as a table of fields per
// record. Scenario files name record fields exactly as the wire does, so one table turns a JSON
// object into the packed image and back; the server never needs a class per record.
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <vector>

enum class WireType { I32, U16, U8, F64, Bool, Str, Skip };

struct WireField
{
    QString name;
    WireType type;
    int width = 0; // Str: the maximum characters; Skip: the bytes
};

enum class Rec {
    User,            // TOUser, 252
    Sale,            // TSale, 22
    Credit,          // TOBuyerCredit, 398
    DayPurchase,     // TDayPurchase, 104
    BuyerSellerNos,  // TKeypariNrSkipaNr, 205
    BuyerKey,        // TBuyerKey, 788
    BuyerLock,       // TBuyerLock, 259
    Lot,             // TLotInfo, 384
    AuctionUser,     // TAuctionUser, 110
    IntervalPrice,   // TIntervallPrice, 41
    SaleListSort,    // TSaleListSort, 16
    Landing,         // telephone landing, 293
    SaleLine,        // telephone sale line, 154
    Purchase,        // telephone purchase, 88
    Detail,          // sample detail, 88
    PurchaseUpdate,  // opcode 334, 188
    Parti,           // 79
    FloorBuyer,      // TBuyer, 56
    LandingLine,     // TAvrLine, 71
    FloorLanding,    // TAvr, 105
    Container,       // TIlot, 56
    SalePlace,       // TPlaceName, 54
    ContainerRate,   // TOilotRateGOLV, 16
    FishGroup,       // 59
    FishName,        // 60
    Port,            // TPortName, 56
    CatchMethod,     // 56
    BidRequest,      // 135
    RoundResult,     // 118
    KeyCheck,        // 260
    KeyChange,       // 516
};

struct WireLayout
{
    QString name;
    int size = 0; // the declared size; the fields must add up to it
    std::vector<WireField> fields;

    int fieldsSize() const;
    bool has(const QString &field) const;
};

const WireLayout &wireLayout(Rec rec);
// Every layout, for checks that the fields add up to the declared sizes.
std::vector<Rec> allRecs();

// Date-times on the wire are days since 1899-12-30 with the time of day as fraction. In a
// scenario they may be written as that number, as "yyyy-mm-dd", "yyyy-mm-ddThh:mm[:ss]",
// "today" or "today hh:mm" (the server's local day).
double wireDateTime(const QJsonValue &value, bool *ok = nullptr);
double wireDateTimeOf(const QDateTime &dt);
QDateTime dateTimeOfWire(double wire);

// The image of a record from a JSON object with field names as on the wire. Missing fields are
// zero; a field the record does not have, or a value of the wrong kind, is an error (so a typo in
// a scenario file is reported, not silently sent as zero).
QByteArray encodeRecord(Rec rec, const QJsonObject &values, QString *error = nullptr);
// The fields of one image (missing bytes read as zero).
QJsonObject decodeRecord(Rec rec, const QByteArray &image);
// Images of a list of objects, back to back.
QByteArray encodeRecords(Rec rec, const QList<QJsonObject> &values);
