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
    static TTLFLandingRec read(RecordReader &r);
    void write(RecordWriter &w) const;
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
    static TTLFSaleLineRec read(RecordReader &r);
    void write(RecordWriter &w) const;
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
    static TTLFPurchaseRec read(RecordReader &r);
    void write(RecordWriter &w) const;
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
    static TStikkDetailsRec read(RecordReader &r);
    void write(RecordWriter &w) const;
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
    static TTLFPurchaseUpdate read(RecordReader &r);
    void write(RecordWriter &w) const;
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
    static TFloorPurchaseHead read(RecordReader &r);
    void write(RecordWriter &w) const;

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
    static TSaleListSort read(RecordReader &r);
    void write(RecordWriter &w) const;
};
