#include "salerecords.h"

#include "shared/cp1252.h"

TTLFLandingRec TTLFLandingRec::read(RecordReader &r)
{
    TTLFLandingRec x;
    x.Id = r.i32();
    x.LandingTime = r.f64();
    x.FishingStart = r.f64();
    x.FishingEnd = r.f64();
    x.MainRemark = r.shortString(51);
    x.SortNo = r.i32();
    x.Cancelled = r.boolean();
    r.skip(8);
    x.LandingPlace = r.shortString(51);
    x.CatchMethod = r.shortString(51);
    x.SellerNo = r.i32();
    x.VesselName = r.shortString(51);
    x.VesselCode = r.shortString(10);
    x.PlaceId = r.i32();
    x.PlaceName = r.shortString(20);
    x.SortGroup = r.i32();
    return x;
}

void TTLFLandingRec::write(RecordWriter &w) const
{
    w.i32(Id);
    w.f64(LandingTime);
    w.f64(FishingStart);
    w.f64(FishingEnd);
    w.shortString(MainRemark, 51);
    w.i32(SortNo);
    w.boolean(Cancelled);
    w.skip(8);
    w.shortString(LandingPlace, 51);
    w.shortString(CatchMethod, 51);
    w.i32(SellerNo);
    w.shortString(VesselName, 51);
    w.shortString(VesselCode, 10);
    w.i32(PlaceId);
    w.shortString(PlaceName, 20);
    w.i32(SortGroup);
}

TTLFSaleLineRec TTLFSaleLineRec::read(RecordReader &r)
{
    TTLFSaleLineRec x;
    x.Id = r.i32();
    r.skip(12);
    x.FishId = r.i32();
    x.FishName = r.shortString(51);
    x.FishGroupId = r.i32();
    x.MainSpecies = r.boolean();
    x.MinPrice = r.f64();
    x.LineRemark = r.shortString(51);
    x.Sampled = r.boolean();
    x.Qty = r.f64();
    x.LandingId = r.i32();
    // The record ends with LineNo at 150..153; nothing follows it within the 154 bytes.
    x.LineNo = r.i32();
    return x;
}

void TTLFSaleLineRec::write(RecordWriter &w) const
{
    w.i32(Id);
    w.skip(12);
    w.i32(FishId);
    w.shortString(FishName, 51);
    w.i32(FishGroupId);
    w.boolean(MainSpecies);
    w.f64(MinPrice);
    w.shortString(LineRemark, 51);
    w.boolean(Sampled);
    w.f64(Qty);
    w.i32(LandingId);
    w.i32(LineNo);
}

TTLFPurchaseRec TTLFPurchaseRec::read(RecordReader &r)
{
    TTLFPurchaseRec x;
    x.LineId = r.i32();
    x.Id = r.i32();
    x.BuyerNo = r.i32();
    x.BuyerName = r.shortString(51);
    x.Qty = r.f64();
    x.Price = r.f64();
    x.BasePrice = r.f64();
    return x;
}

void TTLFPurchaseRec::write(RecordWriter &w) const
{
    w.i32(LineId);
    w.i32(Id);
    w.i32(BuyerNo);
    w.shortString(BuyerName, 51);
    w.f64(Qty);
    w.f64(Price);
    w.f64(BasePrice);
}

TStikkDetailsRec TStikkDetailsRec::read(RecordReader &r)
{
    TStikkDetailsRec x;
    x.Id = r.i32();
    x.LineId = r.i32();
    x.FishId = r.i32();
    x.FishName = r.shortString(51);
    x.Qty = r.f64();
    x.Percent = r.f64();
    x.PriceAdd = r.f64();
    return x;
}

void TStikkDetailsRec::write(RecordWriter &w) const
{
    w.i32(Id);
    w.i32(LineId);
    w.i32(FishId);
    w.shortString(FishName, 51);
    w.f64(Qty);
    w.f64(Percent);
    w.f64(PriceAdd);
}

TTLFPurchaseUpdate TTLFPurchaseUpdate::read(RecordReader &r)
{
    TTLFPurchaseUpdate x;
    x.Id = r.i32();
    x.LineId = r.i32();
    x.BuyerNo = r.i32();
    x.BuyerName = r.shortString(100);
    x.Qty = r.f64();
    x.Price = r.f64();
    x.BasePrice = r.f64();
    x.Note = r.shortString(50);
    return x;
}

void TTLFPurchaseUpdate::write(RecordWriter &w) const
{
    w.i32(Id);
    w.i32(LineId);
    w.i32(BuyerNo);
    w.shortString(BuyerName, 100);
    w.f64(Qty);
    w.f64(Price);
    w.f64(BasePrice);
    w.shortString(Note, 50);
}

TFloorPurchaseHead TFloorPurchaseHead::read(RecordReader &r)
{
    TFloorPurchaseHead x;
    x.BuyerNo = r.i32();
    x.BuyerName = r.shortString(100);
    x.Price = r.f64();
    x.ListLength = r.i32();
    return x;
}

void TFloorPurchaseHead::write(RecordWriter &w) const
{
    w.i32(BuyerNo);
    w.shortString(BuyerName, 100);
    w.f64(Price);
    w.i32(ListLength);
}

QByteArray TFloorPurchaseHead::payload(qint32 buyerNo, const QString &buyerName, double price,
                                       const QString &partiList)
{
    const QByteArray list = cp1252::encode(partiList);
    TFloorPurchaseHead head;
    head.BuyerNo = buyerNo;
    head.BuyerName = buyerName;
    head.Price = price;
    head.ListLength = qint32(list.size());
    RecordWriter w(Size);
    head.write(w);
    return w.data() + list;
}

QString TFloorPurchaseHead::partiList(const QByteArray &payload)
{
    RecordReader r(payload);
    const TFloorPurchaseHead head = read(r);
    const qsizetype available = qMax<qsizetype>(0, payload.size() - Size);
    const qsizetype n = qBound<qsizetype>(0, qsizetype(head.ListLength), available);
    if (n == 0)
        return QString();
    return cp1252::decode(payload.constData() + Size, int(n));
}

TSaleListSort TSaleListSort::read(RecordReader &r)
{
    TSaleListSort x;
    x.FishGroupId = r.i32();
    x.GroupOrder = r.i32();
    x.FishId = r.i32();
    x.SpeciesOrder = r.i32();
    return x;
}

void TSaleListSort::write(RecordWriter &w) const
{
    w.i32(FishGroupId);
    w.i32(GroupOrder);
    w.i32(FishId);
    w.i32(SpeciesOrder);
}
