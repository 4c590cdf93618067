#include "floorsale.h"

#include <QDate>
#include <algorithm>

namespace {
constexpr int Name51 = shortStringWidth(51);
}

// TAvrLine --------------------------------------------------------------------------------------

static_assert(recordWidth({4, 4, 8, 4, shortStringWidth(50)}) == TAvrLine::Size);

TAvrLine TAvrLine::read(RecordReader &r)
{
    TAvrLine l;
    l.AvrId = r.i32();
    l.FishId = r.i32();
    l.Qty = r.f64();
    l.PartiId = r.i32();
    l.LineText = r.shortString(50);
    return l;
}

void TAvrLine::write(RecordWriter &w) const
{
    w.i32(AvrId);
    w.i32(FishId);
    w.f64(Qty);
    w.i32(PartiId);
    w.shortString(LineText, 50);
}

// TParti ----------------------------------------------------------------------------------------

static_assert(recordWidth({4, 4, shortStringWidth(50), 4, 4, 8, 4}) == TParti::Size);

double TParti::QtySum() const
{
    double sum = 0;
    for (const TAvrLine &line : Items)
        if (line.FishId > 0)
            sum += line.Qty;
    return sum;
}

double TParti::RatedSum() const
{
    double sum = 0;
    for (const TAvrLine &line : Items)
        if (line.FishId > 0)
            sum += line.Qty * Price;
    return sum;
}

TParti TParti::read(RecordReader &r)
{
    TParti p;
    p.PartiId = r.i32();
    p.PartiLineNo = r.i32();
    p.PartiText = r.shortString(50);
    p.BuyerNo = r.i32();
    p.IlotCount = r.i32();
    p.Price = r.f64();
    p.IlotId = r.i32();
    return p;
}

void TParti::write(RecordWriter &w) const
{
    w.i32(PartiId);
    w.i32(PartiLineNo);
    w.shortString(PartiText, 50);
    w.i32(BuyerNo);
    w.i32(IlotCount);
    w.f64(Price);
    w.i32(IlotId);
}

// TAvr ------------------------------------------------------------------------------------------

static_assert(recordWidth({4, 4, 2, 4, Name51, shortStringWidth(10), 8, 8, 8, 4}) == TAvr::Size);

TAvr TAvr::read(RecordReader &r)
{
    TAvr a;
    a.AvrId = r.i32();
    a.SellerNo = r.i32();
    a.PlaceId = r.u16();
    a.PortId = r.i32();
    a.VesselName = r.shortString(51);
    a.VesselCode = r.shortString(10);
    a.LandingDate = r.f64();
    a.FishingStart = r.f64();
    a.FishingEnd = r.f64();
    a.CatchMethodId = r.i32();
    return a;
}

void TAvr::write(RecordWriter &w) const
{
    w.i32(AvrId);
    w.i32(SellerNo);
    w.u16(PlaceId);
    w.i32(PortId);
    w.shortString(VesselName, 51);
    w.shortString(VesselCode, 10);
    w.f64(LandingDate);
    w.f64(FishingStart);
    w.f64(FishingEnd);
    w.i32(CatchMethodId);
}

// Lookups ---------------------------------------------------------------------------------------
// Four of them share one layout: an Integer id and a string[51] name.

static_assert(recordWidth({4, Name51}) == TBuyer::Size);
static_assert(recordWidth({4, Name51}) == TCatchMethod::Size);
static_assert(recordWidth({4, Name51}) == TIlot::Size);
static_assert(recordWidth({4, Name51}) == TPortName::Size);
static_assert(recordWidth({2, Name51}) == TPlaceName::Size);
static_assert(recordWidth({4, Name51, 4}) == TFishName::Size);
static_assert(recordWidth({4, shortStringWidth(54)}) == TFishGroup::Size);
static_assert(recordWidth({4, 4, 8}) == TOilotRateGOLV::Size);

namespace {
template <class T>
T readIdName(RecordReader &r, qint32 T::*id, QString T::*name)
{
    T t;
    t.*id = r.i32();
    t.*name = r.shortString(51);
    return t;
}

void writeIdName(RecordWriter &w, qint32 id, const QString &name)
{
    w.i32(id);
    w.shortString(name, 51);
}
}

TBuyer TBuyer::read(RecordReader &r) { return readIdName(r, &TBuyer::BuyerNo, &TBuyer::BuyerName); }
void TBuyer::write(RecordWriter &w) const { writeIdName(w, BuyerNo, BuyerName); }

TCatchMethod TCatchMethod::read(RecordReader &r)
{
    return readIdName(r, &TCatchMethod::CatchMethodId, &TCatchMethod::CatchMethodName);
}
void TCatchMethod::write(RecordWriter &w) const { writeIdName(w, CatchMethodId, CatchMethodName); }

TIlot TIlot::read(RecordReader &r) { return readIdName(r, &TIlot::IlotId, &TIlot::IlotName); }
void TIlot::write(RecordWriter &w) const { writeIdName(w, IlotId, IlotName); }

TPortName TPortName::read(RecordReader &r) { return readIdName(r, &TPortName::PortId, &TPortName::PortName); }
void TPortName::write(RecordWriter &w) const { writeIdName(w, PortId, PortName); }

TPlaceName TPlaceName::read(RecordReader &r)
{
    TPlaceName p;
    p.PlaceId = r.u16();
    p.PlaceName = r.shortString(51);
    return p;
}

void TPlaceName::write(RecordWriter &w) const
{
    w.u16(PlaceId);
    w.shortString(PlaceName, 51);
}

TFishName TFishName::read(RecordReader &r)
{
    TFishName f = readIdName(r, &TFishName::FishId, &TFishName::FishName);
    f.FishGroupId = r.i32();
    return f;
}

void TFishName::write(RecordWriter &w) const
{
    writeIdName(w, FishId, FishName);
    w.i32(FishGroupId);
}

TFishGroup TFishGroup::read(RecordReader &r)
{
    TFishGroup g;
    g.FishGroupId = r.i32();
    g.FishGroupName = r.shortString(54);
    return g;
}

void TFishGroup::write(RecordWriter &w) const
{
    w.i32(FishGroupId);
    w.shortString(FishGroupName, 54);
}

TOilotRateGOLV TOilotRateGOLV::read(RecordReader &r)
{
    TOilotRateGOLV t;
    t.RatePlaceId = r.i32();
    t.RateIlotId = r.i32();
    t.Rate = r.f64();
    return t;
}

void TOilotRateGOLV::write(RecordWriter &w) const
{
    w.i32(RatePlaceId);
    w.i32(RateIlotId);
    w.f64(Rate);
}

// TSaleLineGOLV ---------------------------------------------------------------------------------

namespace {
int lastLineNo = 0;

double farFuture()
{
    static const double days = double(QDate(1899, 12, 30).daysTo(QDate(2525, 1, 1)));
    return days;
}
}

TSaleLineGOLV::TSaleLineGOLV() : LineNo(++lastLineNo) {}

double TSaleLineGOLV::EarliestAvrDate() const
{
    if (SubLines.empty())
        return LandingDate;
    double earliest = farFuture();
    for (const TSaleLineGOLV &sub : SubLines)
        earliest = std::min(earliest, sub.LandingDate);
    return earliest;
}

double TSaleLineGOLV::EarliestVBDate() const
{
    if (SubLines.empty())
        return FishingStart;
    double earliest = farFuture();
    for (const TSaleLineGOLV &sub : SubLines)
        earliest = std::min(earliest, sub.FishingStart);
    return earliest;
}
