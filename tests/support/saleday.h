#pragma once
// A made-up sale day as the server sends it: the telephone sale (landings, lines, purchases,
// sample details, fish groups) and the floor sale (partis with landing lines, landings, buyers and
// the lookups), as wire payloads. The same size and seed always give the same bytes.
#include "auction/session/saledata.h"
#include "auction/session/salelistdownload.h"

#include <QByteArray>

struct SaleDaySize
{
    int landings = 10;
    int linesPerLanding = 5;
    int partis = 20;

    // A day a test can reason about.
    static SaleDaySize small() { return {10, 5, 20}; }
    // A busy day: 5,000 telephone lines in 1,000 landings and 2,000 partis.
    static SaleDaySize large() { return {1000, 5, 2000}; }
    SaleDaySize times(int factor) const { return {landings * factor, linesPerLanding, partis * factor}; }
};

// Records back to back and how many there are (the header's Count).
struct SalePayload
{
    QByteArray bytes;
    int count = 0;
};

struct SaleDay
{
    QByteArray tlfSale;   // TSale
    QByteArray golvSale;  // TSale
    SalePayload sorts;    // TSaleListSort
    SalePayload landings; // TTLFLandingRec
    SalePayload fishGroups;
    SalePayload lines;    // TTLFSaleLineRec
    SalePayload purchases;
    SalePayload details;
    SalePayload partis;
    SalePayload buyers;
    SalePayload avrLines;
    SalePayload avrs;
    SalePayload ilots;
    SalePayload salePlaces;
    SalePayload fishNames;
    SalePayload ports;
    SalePayload catchMethods;
};

// Species 1..20 in fish groups 1..5 (species % 5 + 1); sale places 1..6; buyers 1..50.
// Landing k has Id 1000 + k; its line j (from 0) has Id 100000 + 10 k + j, LineNo j + 1, and its
// first two lines are main species; every 97th landing is cancelled; every 11th line is sampled
// and has three sample details. Parti p has PartiId 1 + p and one or two landing lines.
SaleDay makeSaleDay(const SaleDaySize &size, quint32 seed = 1);

// Every step of both downloads as a client stores the answers, ready for BuildSaleData.
SaleListDownload downloadOf(const SaleDay &day);

// Fills the sale data as the downloads do. The floor lines are the plain form of each parti (one
// line per parti, from its first landing line), enough for the merged list and its sums.
void loadSaleDay(const SaleDay &day, SaleData &data);

// A small day built record by record, for tables of what the views show: each call appends one
// record with the fields a test names and plain defaults for the rest; build() fills sale data as
// a finished download does (the floor lines through BuildFloorSaleLines).
class SaleDayBuilder
{
public:
    // Landing: vessel "<vessel>", code "VN", sale place, fish group of its lines is the species'.
    TTLFLandingRec &landing(qint32 id, const QString &vessel, qint32 placeId = 1, const QString &placeName = QStringLiteral("Tórshavn"));
    TTLFSaleLineRec &line(qint32 id, qint32 landingId, qint32 fishId, double qty, bool mainSpecies = false,
                          double minPrice = 0);
    TTLFPurchaseRec &purchase(qint32 lineId, qint32 buyerNo, double qty, double price, double basePrice = 0);
    TStikkDetailsRec &detail(qint32 lineId, qint32 fishId, double percent, double priceAdd = 0);
    // A floor landing (sale place, seller, catch method by id) and a parti of landing lines
    // (avrId, fishId, qty).
    TAvr &avr(qint32 avrId, quint16 placeId, qint32 sellerNo, const QString &vessel, qint32 catchMethodId = 1);
    struct AvrLine { qint32 avrId; qint32 fishId; double qty; };
    TParti &parti(qint32 partiId, qint32 lineNo, const QList<AvrLine> &lines, qint32 buyerNo = 0, double price = 0);

    bool telephone = true;  // there is a telephone sale
    bool floor = true;      // there is a floor sale
    bool mackerel = false;

    std::unique_ptr<SaleData> build() const;

    // Species 1..9 "Fiskur n", in group 1 (1..4) or 2 (5..9); sale places 1 "Tórshavn", 2
    // "Klaksvík", 3 "Tvøroyri"; catch methods 1 "Lína", 2 "Trol".
    static QString fishName(qint32 fishId) { return QStringLiteral("Fiskur %1").arg(fishId); }
    static qint32 groupOf(qint32 fishId) { return fishId < 5 ? 1 : 2; }

private:
    QList<TTLFLandingRec> m_landings;
    QList<TTLFSaleLineRec> m_lines;
    QList<TTLFPurchaseRec> m_purchases;
    QList<TStikkDetailsRec> m_details;
    QList<TAvr> m_avrs;
    QList<TParti> m_partis;
    int m_nextPurchase = 1;
    int m_nextDetail = 1;
};
