#pragma once
// Wire images of the telephone sale (landings, sale lines, purchases, sample details), the
// telephone purchase update of opcode 334, the head of a floor purchase (opcode 329) and the
// sale-list sort order (opcode 368). Each is read and written field by field at its offset;
// bytes the client never reads are written as zeros.
#include "qlxrecordio.h"

#include <QString>

// A landing of the telephone sale, 293 bytes (opcode 112 step 14, opcode 335 Count 14).
struct TTLFLandingRec
{
    qint32 Id = 0;
    double LandingTime = 0;
    double FishingStart = 0;
    double FishingEnd = 0;
    QString MainRemark;   // 51
    qint32 SortNo = 0;
    bool Cancelled = false;
    QString LandingPlace; // 51
    QString CatchMethod;  // 51
    qint32 SellerNo = 0;
    QString VesselName;   // 51
    QString VesselCode;   // 10
    qint32 PlaceId = 0;
    QString PlaceName;    // 20
    qint32 SortGroup = 0;

    static constexpr int Size = 293;
    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TTLFLandingRec::Id);
        io.field(&TTLFLandingRec::LandingTime);
        io.field(&TTLFLandingRec::FishingStart);
        io.field(&TTLFLandingRec::FishingEnd);
        io.text(&TTLFLandingRec::MainRemark, 51);
        io.field(&TTLFLandingRec::SortNo);
        io.field(&TTLFLandingRec::Cancelled);
        io.skip(8);
        io.text(&TTLFLandingRec::LandingPlace, 51);
        io.text(&TTLFLandingRec::CatchMethod, 51);
        io.field(&TTLFLandingRec::SellerNo);
        io.text(&TTLFLandingRec::VesselName, 51);
        io.text(&TTLFLandingRec::VesselCode, 10);
        io.field(&TTLFLandingRec::PlaceId);
        io.text(&TTLFLandingRec::PlaceName, 20);
        io.field(&TTLFLandingRec::SortGroup);
    }
    static TTLFLandingRec read(RecordReader &r) { return readFields<TTLFLandingRec>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
};

// A sale line of the telephone sale, 154 bytes (opcode 112 step 15, opcode 335 Count 15).
struct TTLFSaleLineRec
{
    qint32 Id = 0;
    qint32 FishId = 0;
    QString FishName;   // 51
    qint32 FishGroupId = 0;
    bool MainSpecies = false;
    double MinPrice = 0;
    QString LineRemark; // 51
    bool Sampled = false;
    double Qty = 0;
    qint32 LandingId = 0;
    qint32 LineNo = 0;

    static constexpr int Size = 154;
    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TTLFSaleLineRec::Id);
        io.skip(12);
        io.field(&TTLFSaleLineRec::FishId);
        io.text(&TTLFSaleLineRec::FishName, 51);
        io.field(&TTLFSaleLineRec::FishGroupId);
        io.field(&TTLFSaleLineRec::MainSpecies);
        io.field(&TTLFSaleLineRec::MinPrice);
        io.text(&TTLFSaleLineRec::LineRemark, 51);
        io.field(&TTLFSaleLineRec::Sampled);
        io.field(&TTLFSaleLineRec::Qty);
        io.field(&TTLFSaleLineRec::LandingId);
        io.field(&TTLFSaleLineRec::LineNo);
    }
    static TTLFSaleLineRec read(RecordReader &r) { return readFields<TTLFSaleLineRec>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
};

// A purchase of a telephone sale line, 88 bytes (opcode 112 step 16, opcode 335 Count 16).
struct TTLFPurchaseRec
{
    qint32 LineId = 0;
    qint32 Id = 0;
    qint32 BuyerNo = 0;
    QString BuyerName; // 51
    double Qty = 0;
    double Price = 0;
    double BasePrice = 0;

    static constexpr int Size = 88;
    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TTLFPurchaseRec::LineId);
        io.field(&TTLFPurchaseRec::Id);
        io.field(&TTLFPurchaseRec::BuyerNo);
        io.text(&TTLFPurchaseRec::BuyerName, 51);
        io.field(&TTLFPurchaseRec::Qty);
        io.field(&TTLFPurchaseRec::Price);
        io.field(&TTLFPurchaseRec::BasePrice);
    }
    static TTLFPurchaseRec read(RecordReader &r) { return readFields<TTLFPurchaseRec>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
};

// The share of one species in a sampled line, 88 bytes (opcode 112 step 17, opcode 335 Count 17).
struct TStikkDetailsRec
{
    qint32 Id = 0;
    qint32 LineId = 0;
    qint32 FishId = 0;
    QString FishName; // 51
    double Qty = 0;
    double Percent = 0;
    double PriceAdd = 0;

    static constexpr int Size = 88;
    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TStikkDetailsRec::Id);
        io.field(&TStikkDetailsRec::LineId);
        io.field(&TStikkDetailsRec::FishId);
        io.text(&TStikkDetailsRec::FishName, 51);
        io.field(&TStikkDetailsRec::Qty);
        io.field(&TStikkDetailsRec::Percent);
        io.field(&TStikkDetailsRec::PriceAdd);
    }
    static TStikkDetailsRec read(RecordReader &r) { return readFields<TStikkDetailsRec>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
};

// A telephone purchase added, changed or deleted, 188 bytes: the payload of opcode 334.
struct TTLFPurchaseUpdate
{
    qint32 Id = 0;
    qint32 LineId = 0;
    qint32 BuyerNo = 0;
    QString BuyerName; // 100
    double Qty = 0;
    double Price = 0;
    double BasePrice = 0;
    QString Note;      // 50

    static constexpr int Size = 188;
    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TTLFPurchaseUpdate::Id);
        io.field(&TTLFPurchaseUpdate::LineId);
        io.field(&TTLFPurchaseUpdate::BuyerNo);
        io.text(&TTLFPurchaseUpdate::BuyerName, 100);
        io.field(&TTLFPurchaseUpdate::Qty);
        io.field(&TTLFPurchaseUpdate::Price);
        io.field(&TTLFPurchaseUpdate::BasePrice);
        io.text(&TTLFPurchaseUpdate::Note, 50);
    }
    static TTLFPurchaseUpdate read(RecordReader &r) { return readFields<TTLFPurchaseUpdate>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
};

// The 117-byte head of a floor purchase (opcode 329); ListLength characters of comma-separated
// parti numbers follow it in the payload.
struct TFloorPurchaseHead
{
    qint32 BuyerNo = 0;
    QString BuyerName; // 100
    double Price = 0;
    qint32 ListLength = 0;

    static constexpr int Size = 117;
    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TFloorPurchaseHead::BuyerNo);
        io.text(&TFloorPurchaseHead::BuyerName, 100);
        io.field(&TFloorPurchaseHead::Price);
        io.field(&TFloorPurchaseHead::ListLength);
    }
    static TFloorPurchaseHead read(RecordReader &r) { return readFields<TFloorPurchaseHead>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }

    // The whole payload: the head with ListLength set from the list, then the list itself.
    static QByteArray payload(qint32 buyerNo, const QString &buyerName, double price,
                              const QString &partiList);
    // The parti list after the head: at most ListLength characters, fewer when the payload is
    // shorter, never a negative count.
    static QString partiList(const QByteArray &payload);
};

// The server's position of a fish group and of a species within it, 16 bytes (opcode 368).
struct TSaleListSort
{
    qint32 FishGroupId = 0;
    qint32 GroupOrder = 0;
    qint32 FishId = 0;
    qint32 SpeciesOrder = 0;

    static constexpr int Size = 16;
    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TSaleListSort::FishGroupId);
        io.field(&TSaleListSort::GroupOrder);
        io.field(&TSaleListSort::FishId);
        io.field(&TSaleListSort::SpeciesOrder);
    }
    static TSaleListSort read(RecordReader &r) { return readFields<TSaleListSort>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
};
