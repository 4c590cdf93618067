/*
 * Describes the fixed binary layout of each record kind, and converts records between JSON objects
 * and their byte images. buildLayouts fills a table once, keyed by Rec, with each record's name,
 * total size and ordered fields; layouts caches that table in a function-local static.
 * encodeRecord walks a layout's fields and writes each value from the JSON object through
 * RecordWriter, and decodeRecord reads the same sequence back through RecordReader. Dates and
 * times travel as doubles: whole days since kEpoch, plus the fraction of a day as the time.
 * wireDateTime also accepts ISO text and the words today or today H:MM.
 */
#include "wirelayouts.h"

#include "auction/net/qlxrecordio.h"

#include <QDateTime>
#include <QHash>
#include <QJsonValue>
#include <QRegularExpression>
#include <cmath>

namespace {
using T = WireType;

// One-line shorthands that each build a single field. A string's width counts its characters, and
// a skip's width counts bytes.
WireField i32(const char *n) { return {QString::fromLatin1(n), T::I32}; }
WireField u16(const char *n) { return {QString::fromLatin1(n), T::U16}; }
WireField u8(const char *n) { return {QString::fromLatin1(n), T::U8}; }
WireField f64(const char *n) { return {QString::fromLatin1(n), T::F64}; }
WireField boolean(const char *n) { return {QString::fromLatin1(n), T::Bool}; }
WireField str(const char *n, int chars) { return {QString::fromLatin1(n), T::Str, chars}; }
WireField skip(int bytes) { return {QString(), T::Skip, bytes}; }

QHash<int, WireLayout> buildLayouts()
{
    QHash<int, WireLayout> m;
    // The size is the record's declared byte length and is taken as given. For example, TSale is 4
    // + 8 + 8 + 1 + 1 = 22 bytes, which equals the sum of its fields as fieldsSize computes it.
    auto add = [&](Rec r, const char *name, int size, std::vector<WireField> fields) {
        m.insert(int(r), WireLayout{QString::fromLatin1(name), size, std::move(fields)});
    };
    add(Rec::User, "TOUser", 252,
        {i32("UserNo"), str("Name1", 51), str("Name2", 155), i32("Role"), boolean("LineActive"),
         u8("BidState"), i32("LineNo"), skip(1), f64("KgThisYear"), f64("KrThisYear"),
         boolean("OnLine"), f64("LoggedIn"), i32("Clients")});
    add(Rec::Sale, "TSale", 22,
        {i32("SaleId"), f64("SaleDate"), f64("SaleTime"), boolean("MackerelSale"), boolean("NoFees")});
    add(Rec::Credit, "TOBuyerCredit", 398,
        {i32("CreditId"), i32("BuyerNo"), f64("StartBalance"), f64("Guarantee"), f64("CreditValue3"),
         f64("ContainerRate"), boolean("CreditActive"), str("BuyerNoList", 250), str("CreditName", 103),
         skip(1), boolean("CreditLimited")});
    add(Rec::DayPurchase, "TDayPurchase", 104,
        {i32("BuyerNo"), str("BuyerName", 51), i32("SaleId"), i32("SaleKind"), f64("Kg"), f64("Amount"),
         f64("ContainerCost"), f64("OwnVesselAmount"), f64("OwnVesselKg")});
    add(Rec::BuyerSellerNos, "TKeypariNrSkipaNr", 205, {i32("KeypariNr"), str("SkipaNr", 200)});
    add(Rec::BuyerKey, "TBuyerKey", 788,
        {i32("KeyId"), str("Title", 255), str("KeyBuyers", 255), str("Key", 255), skip(16)});
    add(Rec::BuyerLock, "TBuyerLock", 259, {i32("LockId"), skip(255)});
    add(Rec::Lot, "TLotInfo", 384,
        {i32("RecId"), str("LotText", 100), f64("PriceBegin"), f64("PriceEnd"), f64("IntervallDown"),
         f64("IntervallUp"), str("Winner", 100), u8("ResultByte"), boolean("Sampled"), boolean("Sold"),
         str("Ships", 100), f64("StopPrice"), boolean("MainSpecies"), f64("Activated"), f64("ResultTime"),
         f64("Quantity"), boolean("FirstBuyerStops"), f64("RemainingQty")});
    add(Rec::AuctionUser, "TAuctionUser", 110,
        {i32("ClientId"), skip(4), str("UserName", 100), boolean("Bidding")});
    add(Rec::IntervalPrice, "TIntervallPrice", 41,
        {i32("Key"), f64("PriceBegin"), boolean("NoPriceBegin"), f64("IntervallDown"), f64("IntervallUp"),
         boolean("NoIntervallDown"), boolean("NoIntervallUp"), f64("SamplePriceBegin"),
         boolean("NoSamplePriceBegin"), boolean("FirstBuyerStops")});
    add(Rec::SaleListSort, "TSaleListSort", 16,
        {i32("FishGroupId"), i32("GroupOrder"), i32("FishId"), i32("SpeciesOrder")});
    add(Rec::Landing, "TTLFLanding", 293,
        {i32("Id"), f64("LandingTime"), f64("FishingStart"), f64("FishingEnd"), str("MainRemark", 51),
         i32("SortNo"), boolean("Cancelled"), skip(8), str("LandingPlace", 51), str("CatchMethod", 51),
         i32("SellerNo"), str("VesselName", 51), str("VesselCode", 10), i32("PlaceId"),
         str("PlaceName", 20), i32("SortGroup")});
    add(Rec::SaleLine, "TTLFSaleLine", 154,
        {i32("Id"), skip(12), i32("FishId"), str("FishName", 51), i32("FishGroupId"),
         boolean("MainSpecies"), f64("MinPrice"), str("LineRemark", 51), boolean("Sampled"), f64("Qty"),
         i32("LandingId"), i32("LineNo")});
    add(Rec::Purchase, "TTLFPurchase", 88,
        {i32("LineId"), i32("Id"), i32("BuyerNo"), str("BuyerName", 51), f64("Qty"), f64("Price"),
         f64("BasePrice")});
    add(Rec::Detail, "TStikkDetails", 88,
        {i32("Id"), i32("LineId"), i32("FishId"), str("FishName", 51), f64("Qty"), f64("Percent"),
         f64("PriceAdd")});
    add(Rec::PurchaseUpdate, "TTLFPurchaseUpdate", 188,
        {i32("Id"), i32("LineId"), i32("BuyerNo"), str("BuyerName", 100), f64("Qty"), f64("Price"),
         f64("BasePrice"), str("Note", 50)});
    add(Rec::Parti, "TParti", 79,
        {i32("PartiId"), i32("PartiLineNo"), str("PartiText", 50), i32("BuyerNo"), i32("IlotCount"),
         f64("Price"), i32("IlotId")});
    add(Rec::FloorBuyer, "TBuyer", 56, {i32("BuyerNo"), str("BuyerName", 51)});
    add(Rec::LandingLine, "TAvrLine", 71,
        {i32("AvrId"), i32("FishId"), f64("Qty"), i32("PartiId"), str("LineText", 50)});
    add(Rec::FloorLanding, "TAvr", 105,
        {i32("AvrId"), i32("SellerNo"), u16("PlaceId"), i32("PortId"), str("VesselName", 51),
         str("VesselCode", 10), f64("LandingDate"), f64("FishingStart"), f64("FishingEnd"),
         i32("CatchMethodId")});
    add(Rec::Container, "TIlot", 56, {i32("IlotId"), str("IlotName", 51)});
    add(Rec::SalePlace, "TPlaceName", 54, {u16("PlaceId"), str("PlaceName", 51)});
    add(Rec::ContainerRate, "TOilotRateGOLV", 16, {i32("RatePlaceId"), i32("RateIlotId"), f64("Rate")});
    add(Rec::FishGroup, "TFishGroup", 59, {i32("FishGroupId"), str("FishGroupName", 54)});
    add(Rec::FishName, "TFishName", 60, {i32("FishId"), str("FishName", 51), i32("FishGroupId")});
    add(Rec::Port, "TPortName", 56, {i32("PortId"), str("PortName", 51)});
    add(Rec::CatchMethod, "TCatchMethod", 56, {i32("CatchMethodId"), str("CatchMethodName", 51)});
    add(Rec::BidRequest, "TBidRequest", 135,
        {i32("ClientId"), f64("Price"), i32("LotId"), str("ComputerName", 50), str("WindowsUser", 50),
         str("LocalIP", 16)});
    add(Rec::RoundResult, "TRoundResult", 118,
        {i32("WinnerClientId"), str("WinnerText", 100), f64("Price"), i32("LotId"), u8("ResultByte")});
    add(Rec::KeyCheck, "TBuyerKeyCheck", 260, {i32("UserNumber"), str("KeyText", 255)});
    add(Rec::KeyChange, "TBuyerKeyChange", 516,
        {i32("UserNumber"), str("CurrentKey", 255), str("NewKey", 255)});
    return m;
}

const QHash<int, WireLayout> &layouts()
{
    // The table is built on the first call and shared by every later call. Nothing changes it
    // afterwards.
    static const QHash<int, WireLayout> m = buildLayouts();
    return m;
}

int fieldBytes(const WireField &f)
{
    switch (f.type) {
    case T::I32: return 4;
    case T::U16: return 2;
    case T::U8:
    case T::Bool: return 1;
    case T::F64: return 8;
    // A string takes one byte more than its width, so str("Name1", 51) occupies 52 bytes.
    case T::Str: return f.width + 1;
    case T::Skip: return f.width;
    }
    return 0;
}

const QDate kEpoch(1899, 12, 30);
}

int WireLayout::fieldsSize() const
{
    int n = 0;
    for (const WireField &f : fields)
        n += fieldBytes(f);
    return n;
}

// Skip fields are never matched, so no JSON key can fill a skipped area.
bool WireLayout::has(const QString &field) const
{
    for (const WireField &f : fields)
        if (f.type != T::Skip && f.name == field)
            return true;
    return false;
}

const WireLayout &wireLayout(Rec rec)
{
    // rec is expected to be one of the kinds that buildLayouts adds.
    return *layouts().find(int(rec));
}

std::vector<Rec> allRecs()
{
    std::vector<Rec> out;
    // Lists every integer value from Rec::User through Rec::KeyChange, in order.
    for (int i = int(Rec::User); i <= int(Rec::KeyChange); ++i)
        out.push_back(Rec(i));
    return out;
}

double wireDateTimeOf(const QDateTime &dt)
{
    // Whole days since kEpoch plus the time of day as a fraction of 86400000 ms. For example,
    // 18:00 on the day after kEpoch gives 1.75.
    const qint64 days = kEpoch.daysTo(dt.date());
    return double(days) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

QDateTime dateTimeOfWire(double wire)
{
    // floor is used rather than truncation, so a value before kEpoch still reads its fraction
    // forward in time: -0.25 gives the day before kEpoch at 18:00.
    const qint64 days = qint64(std::floor(wire));
    // The fraction is rounded to whole milliseconds. addMSecs then lets a rounded 86400000 ms roll
    // over into the next day.
    const int ms = int(std::llround((wire - double(days)) * 86400000.0));
    return QDateTime(kEpoch.addDays(days), QTime(0, 0)).addMSecs(ms);
}

double wireDateTime(const QJsonValue &value, bool *ok)
{
    if (ok)
        *ok = true;
    // A number passes through unchanged. A null or missing value gives 0, and ok stays true.
    if (value.isDouble())
        return value.toDouble();
    if (value.isNull() || value.isUndefined())
        return 0;
    const QString text = value.toString().trimmed();
    // today on its own means midnight of the current local day. today followed by H:MM means that
    // time today. An invalid time such as 25:00 falls through to the ISO parsing, which fails as
    // well.
    static const QRegularExpression today(QStringLiteral("^today(?:\\s+(\\d{1,2}):(\\d{2}))?$"));
    const QRegularExpressionMatch m = today.match(text);
    if (m.hasMatch()) {
        QTime t(0, 0);
        if (m.capturedLength(1))
            t = QTime(m.captured(1).toInt(), m.captured(2).toInt());
        if (t.isValid())
            return wireDateTimeOf(QDateTime(QDate::currentDate(), t));
    }
    // A full ISO date and time is tried first, then a bare ISO date taken at midnight. Anything
    // else gives 0 and sets ok to false.
    QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(text, Qt::ISODate);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    if (dt.isValid())
        return wireDateTimeOf(dt);
    if (ok)
        *ok = false;
    return 0;
}

QByteArray encodeRecord(Rec rec, const QJsonObject &values, QString *error)
{
    const WireLayout &layout = wireLayout(rec);
    // Only the first failure is kept, prefixed with the layout's name, and an error the caller
    // already set is left alone. Encoding carries on and still returns the whole record.
    auto fail = [&](const QString &why) {
        if (error && error->isEmpty())
            *error = layout.name + QStringLiteral(": ") + why;
    };
    // A key that the layout lacks is reported and never written.
    for (auto it = values.begin(); it != values.end(); ++it)
        if (!layout.has(it.key()))
            fail(QStringLiteral("no field \"%1\"").arg(it.key()));

    RecordWriter w(layout.size);
    for (const WireField &f : layout.fields) {
        const QJsonValue v = f.type == T::Skip ? QJsonValue() : values.value(f.name);
        // A missing or null value is written as 0, false or an empty string, depending on the
        // field.
        const bool absent = v.isUndefined() || v.isNull();
        auto number = [&]() -> double {
            if (absent)
                return 0;
            if (v.isBool())
                return v.toBool() ? 1 : 0;
            if (!v.isDouble())
                fail(QStringLiteral("field \"%1\" is not a number").arg(f.name));
            return v.toDouble();
        };
        switch (f.type) {
        // The value is rounded to the nearest integer, halves away from zero, and then cast to the
        // field's width, so 2.5 becomes 3.
        case T::I32: w.i32(qint32(std::llround(number()))); break;
        case T::U16: w.u16(quint16(std::llround(number()))); break;
        case T::U8: w.u8(quint8(std::llround(number()))); break;
        case T::Bool:
            if (!absent && !v.isBool() && !v.isDouble())
                fail(QStringLiteral("field \"%1\" is not a boolean").arg(f.name));
            w.boolean(v.isBool() ? v.toBool() : v.toDouble() != 0);
            break;
        case T::F64: {
            bool ok = true;
            // Only F64 fields accept date text, which wireDateTime converts. A text that is not a
            // date is written as 0.
            const double d = v.isString() ? wireDateTime(v, &ok) : number();
            if (!ok)
                fail(QStringLiteral("field \"%1\" is neither a number nor a date").arg(f.name));
            w.f64(d);
            break;
        }
        case T::Str:
            if (!absent && !v.isString())
                fail(QStringLiteral("field \"%1\" is not a text").arg(f.name));
            w.shortString(v.toString(), f.width);
            break;
        case T::Skip: w.skip(f.width); break;
        }
    }
    return w.data();
}

QJsonObject decodeRecord(Rec rec, const QByteArray &image)
{
    const WireLayout &layout = wireLayout(rec);
    // The reader is limited to the layout's size, so bytes of the image past the record are
    // ignored.
    RecordReader r(image.constData(), int(qMin<qsizetype>(image.size(), layout.size)));
    QJsonObject out;
    // Every field, Skip included, is walked in order so that later fields keep their offsets. Skip
    // fields add no key to the result.
    for (const WireField &f : layout.fields) {
        switch (f.type) {
        case T::I32: out.insert(f.name, r.i32()); break;
        case T::U16: out.insert(f.name, int(r.u16())); break;
        case T::U8: out.insert(f.name, int(r.u8())); break;
        case T::Bool: out.insert(f.name, r.boolean()); break;
        case T::F64: out.insert(f.name, r.f64()); break;
        case T::Str: out.insert(f.name, r.shortString(f.width)); break;
        case T::Skip: r.skip(f.width); break;
        }
    }
    return out;
}

QByteArray encodeRecords(Rec rec, const QList<QJsonObject> &values)
{
    // Records are concatenated back to back, with no separator and no count. Encoding errors are
    // not reported here, because encodeRecord is called without an error pointer.
    QByteArray out;
    for (const QJsonObject &v : values)
        out += encodeRecord(rec, v);
    return out;
}
