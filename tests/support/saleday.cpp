/*
 * Generates synthetic auction sale days for tests and turns them into the program's in-memory sale
 * data. makeSaleDay draws a telephone sale and a floor sale from a seeded generator and writes
 * them as serialized record payloads. loadSaleDay parses those payloads into SaleData and derives
 * the floor sale lines itself, while downloadOf stores the same payloads as steps of a
 * SaleListDownload. SaleDayBuilder instead collects chosen records one call at a time, and build()
 * assembles SaleData directly, leaving the floor lines to BuildFloorSaleLines.
 */
#include "saleday.h"

#include <QHash>
#include <QRandomGenerator>

namespace {

template <class Rec>
void append(SalePayload &payload, const Rec &record)
{
    // Each record is serialized into a writer of the fixed Rec::Size and appended. count is kept
    // beside the bytes because the readers take the record count separately.
    RecordWriter w(Rec::Size);
    record.write(w);
    payload.bytes.append(w.data());
    ++payload.count;
}

template <class Rec>
QByteArray image(const Rec &record)
{
    RecordWriter w(Rec::Size);
    record.write(w);
    return w.data();
}

// Species ids run 1..kSpecies, buyers 1..kBuyers and places 1..kPlaces. The builder's fish names
// and groups use the same helpers.
constexpr int kSpecies = 20;
constexpr int kGroups = 5;
constexpr int kPlaces = 6;
constexpr int kBuyers = 50;

int groupOf(int fishId)
{
    // Species spread over groups by remainder: fish 5 goes to group 1, fish 7 to group 3, fish 1
    // to group 2.
    return fishId % kGroups + 1;
}

QString fishName(int fishId)
{
    return QStringLiteral("Fiskur %1").arg(fishId);
}

QString placeName(int placeId)
{
    return QStringLiteral("Staður %1").arg(placeId);
}

QString buyerName(int buyerNo)
{
    return QStringLiteral("Keypari %1").arg(buyerNo);
}

} // namespace

SaleDay makeSaleDay(const SaleDaySize &size, quint32 seed)
{
    // Every random draw comes from rng in a fixed order, so the same seed and size give the same
    // day. Adding or moving a draw changes every value drawn after it.
    QRandomGenerator rng(seed);
    SaleDay day;

    TSale tlf;
    tlf.SaleId = 12;
    tlf.SaleDate = 45292;   // 2024-01-01
    tlf.SaleTime = 0.25;    // 06:00
    day.tlfSale = image(tlf);
    TSale golv = tlf;
    // The floor sale header is a copy of the telephone one that differs only in SaleId.
    golv.SaleId = 13;
    day.golvSale = image(golv);

    for (int g = 1; g <= kGroups; ++g) {
        append(day.fishGroups, TFishGroup{g, QStringLiteral("Bólkur %1").arg(g)});
        // Group order runs against the ids, so sorting visibly reorders.
        append(day.sorts, TSaleListSort{g, kGroups - g, 0, 0});
    }
    for (int f = 1; f <= kSpecies; ++f) {
        append(day.sorts, TSaleListSort{0, 0, f, kSpecies - f});
        append(day.fishNames, TFishName{f, fishName(f), groupOf(f)});
    }

    // The telephone sale.
    int purchaseId = 1;
    int detailId = 1;
    for (int k = 0; k < size.landings; ++k) {
        TTLFLandingRec landing;
        // Landing ids start at 1000. Every 97th landing (k = 96, 193, ...) is cancelled, and
        // fields such as SortNo, SellerNo and PlaceId cycle with k.
        landing.Id = 1000 + k;
        landing.LandingTime = 45291.5;
        landing.FishingStart = 45280 + k % 7;
        landing.FishingEnd = 45290;
        landing.MainRemark = QStringLiteral("Landing %1").arg(k);
        landing.SortNo = k % 50;
        landing.Cancelled = k % 97 == 96;
        landing.LandingPlace = QStringLiteral("Havn %1").arg(k % 9);
        landing.CatchMethod = QStringLiteral("Lína");
        landing.SellerNo = 500 + k % 80;
        landing.VesselName = QStringLiteral("Skip %1 ").arg(k);
        landing.VesselCode = QStringLiteral(" VN %1").arg(k % 100);
        landing.PlaceId = 1 + k % kPlaces;
        landing.PlaceName = placeName(landing.PlaceId);
        landing.SortGroup = k % 4;
        append(day.landings, landing);

        for (int j = 0; j < size.linesPerLanding; ++j) {
            TTLFSaleLineRec line;
            // Line ids are 100000 + 10k + j, which stay unique only while linesPerLanding is at
            // most 10.
            line.Id = 100000 + 10 * k + j;
            line.FishId = 1 + int(rng.bounded(kSpecies));
            line.FishName = fishName(line.FishId);
            line.FishGroupId = groupOf(line.FishId);
            line.MainSpecies = j < 2;
            // MinPrice is 0 on lines j = 0, 3, 6, ... and 10..39 on the others.
            line.MinPrice = j % 3 == 0 ? 0 : 10 + int(rng.bounded(30));
            line.LineRemark = QString();
            line.Sampled = (10 * k + j) % 11 == 0;
            line.Qty = 100 * (1 + int(rng.bounded(50)));
            line.LandingId = landing.Id;
            line.LineNo = j + 1;
            append(day.lines, line);

            // Each line gets 0 to 2 purchases, each taking half of what is left. A Qty of 400
            // gives 200 and then 100, so the purchases never exceed the line.
            const int purchases = int(rng.bounded(3));
            double left = line.Qty;
            for (int p = 0; p < purchases && left > 0; ++p) {
                TTLFPurchaseRec purchase;
                purchase.LineId = line.Id;
                purchase.Id = purchaseId++;
                purchase.BuyerNo = 1 + int(rng.bounded(kBuyers));
                purchase.BuyerName = buyerName(purchase.BuyerNo);
                purchase.Qty = left / 2;
                purchase.Price = 12 + int(rng.bounded(20));
                purchase.BasePrice = purchase.Price - 2;
                left -= purchase.Qty;
                append(day.purchases, purchase);
            }
            if (line.Sampled) {
                // A sampled line gets three details for the species that follow the line's own,
                // wrapping within 1..kSpecies (fish 20 gives 1, 2, 3). Each detail takes a third
                // of the quantity.
                for (int d = 0; d < 3; ++d) {
                    TStikkDetailsRec detail;
                    detail.Id = detailId++;
                    detail.LineId = line.Id;
                    detail.FishId = 1 + (line.FishId + d) % kSpecies;
                    detail.FishName = fishName(detail.FishId);
                    detail.Qty = line.Qty / 3;
                    detail.Percent = 100.0 / 3;
                    detail.PriceAdd = d;
                    append(day.details, detail);
                }
            }
        }
    }

    // The floor sale.
    for (int b = 1; b <= kBuyers; ++b)
        append(day.buyers, TBuyer{b, buyerName(b)});
    for (int p = 1; p <= kPlaces; ++p)
        append(day.salePlaces, TPlaceName{quint16(p), placeName(p)});
    for (int i = 1; i <= 3; ++i) {
        append(day.ilots, TIlot{i, QStringLiteral("Kar %1").arg(i)});
        append(day.ports, TPortName{i, QStringLiteral("Havn %1").arg(i)});
        append(day.catchMethods, TCatchMethod{i, QStringLiteral("Veiðuháttur %1").arg(i)});
    }
    // There is one avr per five partis, and at least one so that the modulo below never divides by
    // zero. For example, 12 partis give 2 avrs.
    const int avrCount = qMax(1, size.partis / 5);
    for (int a = 0; a < avrCount; ++a) {
        TAvr avr;
        avr.AvrId = 7000 + a;
        avr.SellerNo = 600 + a % 40;
        avr.PlaceId = quint16(1 + a % kPlaces);
        avr.PortId = 1 + a % 3;
        avr.VesselName = QStringLiteral("Bátur %1").arg(a);
        avr.VesselCode = QStringLiteral("B %1").arg(a);
        avr.LandingDate = 45291;
        avr.FishingStart = 45288;
        avr.FishingEnd = 45290;
        avr.CatchMethodId = 1 + a % 3;
        append(day.avrs, avr);
    }
    for (int p = 0; p < size.partis; ++p) {
        TParti parti;
        parti.PartiId = 1 + p;
        parti.PartiLineNo = size.partis - p; // arrives in reverse line order
        parti.PartiText = p % 4 == 0 ? QStringLiteral("Partí (%1 kar)").arg(1 + p % 5) : QString();
        // Even partis get a buyer and a price. Odd ones stay unsold with BuyerNo 0 and Price 0,
        // and draw nothing from rng.
        parti.BuyerNo = p % 2 == 0 ? 1 + int(rng.bounded(kBuyers)) : 0;
        parti.IlotCount = 1 + p % 5;
        parti.Price = parti.BuyerNo > 0 ? 8 + int(rng.bounded(20)) : 0;
        parti.IlotId = 1 + p % 3;
        append(day.partis, parti);
        // Odd partis get two avr lines, pointing at consecutive avrs modulo avrCount.
        const int lines = 1 + p % 2;
        for (int l = 0; l < lines; ++l) {
            TAvrLine line;
            line.AvrId = 7000 + (p + l) % avrCount;
            line.FishId = 1 + int(rng.bounded(kSpecies));
            line.Qty = 50 * (1 + int(rng.bounded(20)));
            line.PartiId = parti.PartiId;
            line.LineText = QStringLiteral("Linja %1").arg(l);
            append(day.avrLines, line);
        }
    }
    return day;
}

namespace {

template <class L>
std::unique_ptr<L> listOf(const SalePayload &payload)
{
    auto list = std::make_unique<L>();
    list->AddFromPayload(payload.bytes, payload.count);
    return list;
}

} // namespace

void loadSaleDay(const SaleDay &day, SaleData &data)
{
    // The telephone payloads are added in the same order as downloadOf's steps: landings (14),
    // fish groups (20), lines (15), purchases (16), details (17).
    RecordReader tlf(day.tlfSale);
    data.TLFSale = std::make_unique<TSale>(TSale::read(tlf));
    data.SaleListSorts.Load(day.sorts.bytes, day.sorts.count);
    data.TLFLandings = std::make_unique<TTLFLandingList>();
    data.TLFLandings->AddLandings(day.landings.bytes, day.landings.count);
    data.FishGroups = listOf<TFishGroupList>(day.fishGroups);
    data.TLFLandings->AddLines(day.lines.bytes, day.lines.count);
    data.TLFLandings->AddPurchases(day.purchases.bytes, day.purchases.count);
    data.TLFLandings->AddDetails(day.details.bytes, day.details.count);

    RecordReader golv(day.golvSale);
    data.GOLVSale = std::make_unique<TSale>(TSale::read(golv));
    data.Partis = listOf<TPartiList>(day.partis);
    data.Buyers = listOf<TBuyerList>(day.buyers);
    // Maps each PartiId to its position in the list; if a PartiId repeats, the later one wins. Avr
    // lines whose parti is not found are dropped.
    QHash<qint32, int> partiIndex;
    for (int i = 0; i < data.Partis->Count(); ++i)
        partiIndex.insert(data.Partis->Items(i).PartiId, i);
    for (const TAvrLine &line : readRecords<TAvrLine>(day.avrLines.bytes, day.avrLines.count))
        if (const auto it = partiIndex.constFind(line.PartiId); it != partiIndex.constEnd())
            data.Partis->Items(*it).Items.append(line);
    data.Avrs = listOf<TAvrList>(day.avrs);
    data.Ilots = listOf<TIlotList>(day.ilots);
    data.SalePlaces = listOf<TPlaceNameList>(day.salePlaces);
    data.FishNames = listOf<TFishNameList>(day.fishNames);
    data.Ports = listOf<TPortNameList>(day.ports);
    data.CatchMethods = listOf<TCatchMethodList>(day.catchMethods);

    QHash<qint32, int> avrIndex;
    for (int i = 0; i < data.Avrs->Count(); ++i)
        avrIndex.insert(data.Avrs->Items(i).AvrId, i);
    QHash<qint32, int> fishIndex;
    for (int i = 0; i < data.FishNames->Count(); ++i)
        fishIndex.insert(data.FishNames->Items(i).FishId, i);
    QHash<int, QString> placeNames;
    for (int i = 0; i < data.SalePlaces->Count(); ++i)
        placeNames.insert(data.SalePlaces->Items(i).PlaceId, data.SalePlaces->Items(i).PlaceName);

    data.GOLVLines = std::make_unique<TSaleLineGOLVList>();
    // One floor line is built per parti with at least one avr line. Fish, avr and place details
    // come from the first avr line, and the quantity comes from QtySum over all of them. If the
    // fish or avr is not found, those fields keep their defaults.
    for (int i = 0; i < data.Partis->Count(); ++i) {
        const TParti &parti = data.Partis->Items(i);
        if (parti.Items.isEmpty())
            continue;
        const TAvrLine &first = parti.Items.first();
        TSaleLineGOLV line;
        line.PartiId = parti.PartiId;
        line.PartiLineNo = parti.PartiLineNo;
        line.BuyerNo = parti.BuyerNo;
        line.BuyerName = data.FindBuyerName(parti.BuyerNo);
        line.Price = parti.Price;
        line.IlotId = parti.IlotId;
        line.IlotCount = parti.IlotCount;
        line.FishId = first.FishId;
        line.Qty = parti.QtySum();
        line.LineText = first.LineText;
        if (const auto f = fishIndex.constFind(first.FishId); f != fishIndex.constEnd()) {
            line.FishName = data.FishNames->Items(*f).FishName;
            line.FishGroupId = data.FishNames->Items(*f).FishGroupId;
        }
        // A parti without its own text is shown under its fish name, which is empty when the fish
        // was not found.
        line.Text = parti.PartiText.isEmpty() ? line.FishName : parti.PartiText;
        if (const auto a = avrIndex.constFind(first.AvrId); a != avrIndex.constEnd()) {
            const TAvr &avr = data.Avrs->Items(*a);
            line.PlaceId = avr.PlaceId;
            line.PlaceName = placeNames.value(avr.PlaceId);
            line.SellerNo = avr.SellerNo;
            line.VesselName = avr.VesselName;
            line.VesselCode = avr.VesselCode;
            line.LandingDate = avr.LandingDate;
            line.FishingStart = avr.FishingStart;
            line.FishingEnd = avr.FishingEnd;
        }
        data.GOLVLines->Add(std::move(line));
    }
    // Partis arrive in reverse line order, so this sort is what puts the lines in sale order.
    data.GOLVLines->SortByPartiLineNo();
}

#include "auction/session/salelistbuild.h"

// Returns a reference into m_landings so a test can adjust the record. Use it before the next
// landing() call, since a later append may move the stored records.
TTLFLandingRec &SaleDayBuilder::landing(qint32 id, const QString &vessel, qint32 placeId, const QString &placeName)
{
    TTLFLandingRec r;
    r.Id = id;
    r.VesselName = vessel;
    r.VesselCode = QStringLiteral("VN");
    r.PlaceId = placeId;
    r.PlaceName = placeName;
    r.SellerNo = 500 + id;
    r.CatchMethod = QStringLiteral("Lína");
    r.LandingPlace = QStringLiteral("Havn");
    r.FishingStart = 45280; // 19-12-2023
    r.FishingEnd = 45290;   // 29-12-2023
    // SortNo follows the order of the calls, starting at 0.
    r.SortNo = int(m_landings.size());
    m_landings.append(r);
    return m_landings.last();
}

TTLFSaleLineRec &SaleDayBuilder::line(qint32 id, qint32 landingId, qint32 fishId, double qty, bool mainSpecies,
                                      double minPrice)
{
    TTLFSaleLineRec r;
    r.Id = id;
    r.LandingId = landingId;
    r.FishId = fishId;
    r.FishName = fishName(fishId);
    r.FishGroupId = groupOf(fishId);
    r.Qty = qty;
    r.MainSpecies = mainSpecies;
    r.MinPrice = minPrice;
    // LineNo counts every line added to the builder, not the lines per landing, starting at 1.
    r.LineNo = int(m_lines.size()) + 1;
    m_lines.append(r);
    return m_lines.last();
}

TTLFPurchaseRec &SaleDayBuilder::purchase(qint32 lineId, qint32 buyerNo, double qty, double price, double basePrice)
{
    TTLFPurchaseRec r;
    r.LineId = lineId;
    // Purchase and detail ids come from the builder's own counters, in the order of the calls.
    r.Id = m_nextPurchase++;
    r.BuyerNo = buyerNo;
    r.BuyerName = QStringLiteral("Keypari %1").arg(buyerNo);
    r.Qty = qty;
    r.Price = price;
    r.BasePrice = basePrice;
    m_purchases.append(r);
    return m_purchases.last();
}

TStikkDetailsRec &SaleDayBuilder::detail(qint32 lineId, qint32 fishId, double percent, double priceAdd)
{
    TStikkDetailsRec r;
    r.Id = m_nextDetail++;
    r.LineId = lineId;
    r.FishId = fishId;
    r.FishName = fishName(fishId);
    r.Percent = percent;
    r.PriceAdd = priceAdd;
    m_details.append(r);
    return m_details.last();
}

TAvr &SaleDayBuilder::avr(qint32 avrId, quint16 placeId, qint32 sellerNo, const QString &vessel, qint32 catchMethodId)
{
    TAvr r;
    r.AvrId = avrId;
    r.PlaceId = placeId;
    r.SellerNo = sellerNo;
    r.VesselName = vessel;
    r.VesselCode = QStringLiteral("B");
    r.CatchMethodId = catchMethodId;
    r.LandingDate = 45291;
    r.FishingStart = 45288;
    r.FishingEnd = 45290;
    m_avrs.append(r);
    return m_avrs.last();
}

// Each AvrLine becomes a TAvrLine tied to partiId, in the order given.
TParti &SaleDayBuilder::parti(qint32 partiId, qint32 lineNo, const QList<AvrLine> &lines, qint32 buyerNo, double price)
{
    TParti r;
    r.PartiId = partiId;
    r.PartiLineNo = lineNo;
    r.BuyerNo = buyerNo;
    r.Price = price;
    for (const AvrLine &l : lines) {
        TAvrLine a;
        a.AvrId = l.avrId;
        a.FishId = l.fishId;
        a.Qty = l.qty;
        a.PartiId = partiId;
        r.Items.append(a);
    }
    m_partis.append(r);
    return m_partis.last();
}

std::unique_ptr<SaleData> SaleDayBuilder::build() const
{
    auto data = std::make_unique<SaleData>();
    // The sort entries, fish groups and the sale header are always filled. The telephone part is
    // filled only when telephone is set, and the floor part only when floor is set.
    for (int g = 1; g <= 2; ++g)
        data->SaleListSorts.Add(TSaleListSort{g, g, 0, 0});
    for (int f = 1; f <= 9; ++f)
        data->SaleListSorts.Add(TSaleListSort{0, 0, f, f});
    data->FishGroups = std::make_unique<TFishGroupList>();
    data->FishGroups->Add(TFishGroup{1, QStringLiteral("Botnfiskur")});
    data->FishGroups->Add(TFishGroup{2, QStringLiteral("Flatfiskur")});
    TSale sale;
    sale.SaleId = 12;
    sale.SaleDate = 45292;
    sale.SaleTime = 0.25;
    sale.MackerelSale = mackerel;
    data->TLFSale = std::make_unique<TSale>(sale);
    if (telephone) {
        data->TLFLandings = std::make_unique<TTLFLandingList>();
        for (const auto &r : m_landings)
            data->TLFLandings->AddLanding(TLandingImage::of(r));
        for (const auto &r : m_lines)
            data->TLFLandings->AddLine(TSaleLineImage::of(r));
        for (const auto &r : m_purchases)
            data->TLFLandings->AddPurchase(TPurchaseImage::of(r));
        for (const auto &r : m_details)
            data->TLFLandings->AddDetail(TDetailImage::of(r));
    }
    if (floor) {
        // The floor sale reuses the telephone header with SaleId 13 and MackerelSale cleared,
        // whatever mackerel is.
        sale.SaleId = 13;
        sale.MackerelSale = false;
        data->GOLVSale = std::make_unique<TSale>(sale);
        data->Partis = std::make_unique<TPartiList>();
        for (const auto &p : m_partis)
            data->Partis->Add(p);
        data->Avrs = std::make_unique<TAvrList>();
        for (const auto &a : m_avrs)
            data->Avrs->Add(a);
        // Buyers, Ilots and Ports stay empty. BuildFloorSaleLines runs once every floor list has
        // been filled.
        data->Buyers = std::make_unique<TBuyerList>();
        data->SalePlaces = std::make_unique<TPlaceNameList>();
        data->SalePlaces->Add(TPlaceName{1, QStringLiteral("Tórshavn")});
        data->SalePlaces->Add(TPlaceName{2, QStringLiteral("Klaksvík")});
        data->SalePlaces->Add(TPlaceName{3, QStringLiteral("Tvøroyri")});
        data->FishNames = std::make_unique<TFishNameList>();
        for (int f = 1; f <= 9; ++f)
            data->FishNames->Add(TFishName{f, fishName(f), groupOf(f)});
        data->CatchMethods = std::make_unique<TCatchMethodList>();
        data->CatchMethods->Add(TCatchMethod{1, QStringLiteral("Lína")});
        data->CatchMethods->Add(TCatchMethod{2, QStringLiteral("Trol")});
        data->Ilots = std::make_unique<TIlotList>();
        data->Ports = std::make_unique<TPortNameList>();
        BuildFloorSaleLines(*data);
    }
    return data;
}

SaleListDownload downloadOf(const SaleDay &day)
{
    // The budget passed to every store is 2^40.
    constexpr qint64 budget = qint64(1) << 40;
    const int T = tcGETSaleListTLF2, F = tcGETSaleListGOLV2;
    SaleListDownload dl;
    dl.store(T, 0, 1, day.tlfSale, budget);
    dl.store(T, 14, day.landings.count, day.landings.bytes, budget);
    dl.store(T, 20, day.fishGroups.count, day.fishGroups.bytes, budget);
    dl.store(T, 15, day.lines.count, day.lines.bytes, budget);
    dl.store(T, 16, day.purchases.count, day.purchases.bytes, budget);
    dl.store(T, 17, day.details.count, day.details.bytes, budget);
    dl.store(F, 0, 1, day.golvSale, budget);
    // Floor steps are stored in this list's order, not in order of their numbers: fish groups (20)
    // come between 10 and 11, and catch methods (8) come last. The fish group payload is stored
    // under both T and F.
    const std::pair<int, const SalePayload *> steps[] = {
        {4, &day.partis}, {5, &day.buyers},      {6, &day.avrLines},   {7, &day.avrs},
        {9, &day.ilots},  {10, &day.salePlaces}, {20, &day.fishGroups}, {11, &day.fishNames},
        {12, &day.ports}, {8, &day.catchMethods},
    };
    for (const auto &[step, p] : steps)
        dl.store(F, step, p->count, p->bytes, budget);
    return dl;
}
