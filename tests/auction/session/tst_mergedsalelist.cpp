/*
 * Tests the merged sale list, which gathers one day's telephone sale (TLF landings, lines and
 * purchases) and floor sale (GOLV lines) into blocks of articles. The helpers build single
 * records, and fillDay builds a fixed day from them. Each test builds a list from SaleData with
 * BuildMergedSaleList and usually orders it with SortLists. It then reads the list back through
 * dump, the quantity figures, the buyer sums or the stop-price object. Several tests change or
 * drop the SaleData lists after the build, because lots whose line is gone must then read as null.
 * Sort records, sale captions and container text are checked on their own.
 */
#include "auction/session/mergedsalelist.h"
#include "shared/Pelmor_errors.h"
#include "support/saleday.h"

#include <QtTest>

namespace {

// The species and group numbers in these trailing comments match speciesName and groupOf below and
// the sort records in addGroupsAndSorts.
const QString kCod = QStringLiteral("Toskur");       // species 3, group 1
const QString kHaddock = QStringLiteral("Hýsa");     // species 4, group 1
const QString kPlaice = QStringLiteral("Reyðsprolla"); // species 8, group 2

QString speciesName(int fishId)
{
    // Any id other than 3 or 4 falls through to plaice, so the tests use only these three species
    // ids.
    return fishId == 3 ? kCod : fishId == 4 ? kHaddock : kPlaice;
}

int groupOf(int fishId)
{
    // Only species 8 is in group 2; every other id, unknown ones included, lands in group 1.
    return fishId == 8 ? 2 : 1;
}

// The place name is derived from the place id, e.g. 3 gives "Staður 3", which is the text the
// place dumps in boughtSpeciesAndPlaces expect.
TLandingImage landing(qint32 id, qint32 sortNo, qint32 placeId, bool cancelled = false)
{
    TTLFLandingRec r;
    r.Id = id;
    r.SortNo = sortNo;
    r.Cancelled = cancelled;
    r.PlaceId = placeId;
    r.PlaceName = QStringLiteral("Staður %1").arg(placeId);
    return TLandingImage::of(r);
}

// The name and group come from the species id through the helpers above, so callers pass only the
// id.
TSaleLineImage line(qint32 id, qint32 landingId, qint32 fishId, bool main, double qty, double minPrice = 0,
                    bool sampled = false)
{
    TTLFSaleLineRec r;
    r.Id = id;
    r.FishId = fishId;
    r.FishName = speciesName(fishId);
    r.FishGroupId = groupOf(fishId);
    r.MainSpecies = main;
    r.MinPrice = minPrice;
    r.Sampled = sampled;
    r.Qty = qty;
    r.LandingId = landingId;
    // LineNo is the last digit of the id, e.g. 21 gives 1, so lines of different landings can
    // share a line number.
    r.LineNo = id % 10;
    return TSaleLineImage::of(r);
}

// The second argument ties the purchase to a sale line; purchase ids are numbered apart from line
// ids.
TPurchaseImage purchase(qint32 id, qint32 lineId, qint32 buyerNo, double qty, double price)
{
    TTLFPurchaseRec r;
    r.LineId = lineId;
    r.Id = id;
    r.BuyerNo = buyerNo;
    r.Qty = qty;
    r.Price = price;
    return TPurchaseImage::of(r);
}

// With the defaults, buyer 0 and price 0, the floor lot counts as unsold, as parti 2 in fillDay
// and the "floor lots still unsold" stop-price row show.
TSaleLineGOLV floorLine(qint32 partiId, qint32 fishId, double qty, qint32 buyerNo = 0, double price = 0,
                        quint16 placeId = 1)
{
    TSaleLineGOLV l;
    l.PartiId = partiId;
    l.FishId = fishId;
    l.FishName = speciesName(fishId);
    l.FishGroupId = groupOf(fishId);
    l.Qty = qty;
    l.BuyerNo = buyerNo;
    l.Price = price;
    l.PlaceId = placeId;
    l.PlaceName = QStringLiteral("Staður %1").arg(placeId);
    return l;
}

// Group 2 gets order 1 and group 1 gets order 2, so sorting visibly swaps the two group blocks;
// the species orders are 5 for cod, 1 for haddock and 3 for plaice. Going by the lookups in
// sortOrderLookups, each record reads as group id, group order, species id, species order, with
// zeros in the half it does not use.
void addGroupsAndSorts(SaleData &data)
{
    data.FishGroups = std::make_unique<TFishGroupList>();
    data.FishGroups->Add(TFishGroup{1, QStringLiteral("Botnfiskur")});
    data.FishGroups->Add(TFishGroup{2, QStringLiteral("Flatfiskur")});
    data.SaleListSorts.Add({1, 2, 0, 0});
    data.SaleListSorts.Add({2, 1, 0, 0});
    data.SaleListSorts.Add({0, 0, 3, 5});
    data.SaleListSorts.Add({0, 0, 4, 1});
    data.SaleListSorts.Add({0, 0, 8, 3});
}

// A day with both sales:
//   landing 1 (place 1): 11 main cod 1000 kg (buyer 7: 500 at 12), 12 haddock 500 (buyer 7: 100 at 11),
//                        13 plaice 200
//   landing 2 (place 2): 21 main cod 800, 22 haddock 300 (buyer 9: 300 at 9)
//   landing 3 (place 3, cancelled): 31 main cod 200 (buyer 7: 200 at 5), 32 haddock 100
//   floor: parti 1 haddock 400 kg (buyer 7 at 10, place 1), parti 2 plaice 100 kg unsold (place 3)
void fillDay(SaleData &data)
{
    // Block names come from FishGroups, and group and species orders come from SaleListSorts.
    addGroupsAndSorts(data);
    data.TLFLandings = std::make_unique<TTLFLandingList>();
    TTLFLandingList &l = *data.TLFLandings;
    l.AddLanding(landing(1, 1, 1));
    l.AddLanding(landing(2, 2, 2));
    l.AddLanding(landing(3, 3, 3, true));
    l.AddLine(line(11, 1, 3, true, 1000));
    l.AddLine(line(12, 1, 4, false, 500));
    l.AddLine(line(13, 1, 8, false, 200));
    l.AddLine(line(21, 2, 3, true, 800));
    l.AddLine(line(22, 2, 4, false, 300));
    l.AddLine(line(31, 3, 3, true, 200));
    l.AddLine(line(32, 3, 4, false, 100));
    l.AddPurchase(purchase(1, 11, 7, 500, 12));
    l.AddPurchase(purchase(2, 12, 7, 100, 11));
    l.AddPurchase(purchase(3, 22, 9, 300, 9));
    l.AddPurchase(purchase(4, 31, 7, 200, 5));
    data.GOLVLines = std::make_unique<TSaleLineGOLVList>();
    // The floor haddock lot is sold in full: 400 kg to buyer 7 at 10 gives 4000 kr, at place 1.
    // The plaice lot has buyer 0 and stays unsold, at place 3.
    data.GOLVLines->Add(floorLine(1, 4, 400, 7, 10, 1));
    data.GOLVLines->Add(floorLine(2, 8, 100, 0, 0, 3));
}

// "<kind> <name>: <species>[t<line id> g<parti id>] ..." per block, blocks joined by " | ".
QString dump(const TMergedSaleList &list)
{
    // The loops walk blocks, then articles, then telephone lots before floor lots, so the text
    // keeps the order of each lot list.
    QStringList blocks;
    for (int b = 0; b < list.Count(); ++b) {
        const TArticleList &block = list.Items(b);
        QStringList articles;
        for (int a = 0; a < block.Count(); ++a) {
            const TArticle &article = block.Items(a);
            QStringList lots;
            for (int i = 0; i < article.TLFLots.Count(); ++i)
                lots << (article.TLFLots.Items(i) ? QStringLiteral("t%1").arg(article.TLFLots.Items(i)->Id()) : "gone");
            for (int i = 0; i < article.GOLVLots.Count(); ++i)
                lots << (article.GOLVLots.Items(i) ? QStringLiteral("g%1").arg(article.GOLVLots.Items(i)->PartiId) : "gone");
            articles << QStringLiteral("%1[%2]").arg(article.Name, lots.join(' '));
        }
        // The kind prints as its number: in the expected dumps 0 is the main-species block, 1 a
        // group block and 2 a cancelled-landing block.
        blocks << QStringLiteral("%1 %2: %3").arg(int(block.Kind)).arg(block.Name, articles.join(' '));
    }
    return blocks.join(QStringLiteral(" | "));
}

TMergedSaleList sorted(const SaleData &data)
{
    // An unsorted list is in order of appearance; SortLists then orders blocks and articles by the
    // orders from the sort records.
    TMergedSaleList list = BuildMergedSaleList(data);
    list.SortLists();
    return list;
}

// Describes one telephone line of a stop-price row: its minimum price, its quantity and the part
// sold, which becomes one purchase when it is above 0.
struct Lot
{
    double minPrice;
    double qty;
    double sold;
};

} // namespace

// Registers Lot with Qt's metatype system so that QList<Lot> can be a QTest data column.
Q_DECLARE_METATYPE(Lot)

class MergedSaleListTest : public QObject
{
    Q_OBJECT
private slots:
    // The server's order arrives as whole 16-byte records, replacing the previous order; the
    // first record naming a group or species counts.
    void sortOrderLookups()
    {
        // Three 16-byte records. The second repeats group 1 and species 3 with other orders, to
        // show that the first record wins.
        const QList<TSaleListSort> records{{1, 7, 3, 2}, {1, 9, 3, 4}, {2, 5, 4, 6}};
        const QByteArray payload = writeRecords(records);
        TSaleListSortList sorts;
        // This record is dropped by the next Load, which shows that a load replaces the list
        // instead of adding to it.
        sorts.Add({9, 9, 9, 9});
        // 40 bytes hold two whole records plus 8 stray bytes. The partial third record is ignored,
        // so Count is 2 and group 2 has no order yet.
        sorts.Load(payload.left(40), 3);
        QCOMPARE(sorts.Count(), 2);
        QCOMPARE(sorts.GroupOrder(1), 7);
        QCOMPARE(sorts.SpeciesOrder(3), 2);
        // -1 is the answer for an id that no record names.
        QCOMPARE(sorts.GroupOrder(9), -1);
        QCOMPARE(sorts.GroupOrder(2), -1);
        // With the full payload, group 2 and species 4 are found, and species 5 still gives -1.
        sorts.Load(payload, 3);
        QCOMPARE(sorts.Count(), 3);
        QCOMPARE(sorts.GroupOrder(2), 5);
        QCOMPARE(sorts.SpeciesOrder(4), 6);
        QCOMPARE(sorts.SpeciesOrder(5), -1);
    }

    void buildsTheThreeKindsInOrder()
    {
        SaleData data;
        fillDay(data);
        TMergedSaleList list = BuildMergedSaleList(data);
        // Built in order of appearance; the plaice block is created by the telephone line first.
        QCOMPARE(dump(list), QStringLiteral("0 Høvuðsfiskasløg: Toskur[t11 t21] | 1 Botnfiskur: Hýsa[t12 t22 g1] | "
                                            "1 Flatfiskur: Reyðsprolla[t13 g2] | 2 Botnfiskur: Toskur[t31]"));
        list.SortLists();
        // Flatfiskur (order 1) before Botnfiskur (2); the two Botnfiskur blocks keep their order.
        QCOMPARE(dump(list), QStringLiteral("0 Høvuðsfiskasløg: Toskur[t11 t21] | 1 Flatfiskur: Reyðsprolla[t13 g2] | "
                                            "1 Botnfiskur: Hýsa[t12 t22 g1] | 2 Botnfiskur: Toskur[t31]"));
        // The main-species block has no group, so both its group id and its order stay -1.
        QCOMPARE(list.Items(0).FishGroupId, -1);
        QCOMPARE(list.Items(0).Order, -1);
        QCOMPARE(list.Items(1).FishGroupId, 2);
        QCOMPARE(list.Items(1).Order, 1);
        // Haddock takes species order 1 from its record.
        QCOMPARE(list.Items(2).Items(0).Order, 1);
        // Cod's order 5 comes from its species record.
        QCOMPARE(list.Items(0).Items(0).Order, 5);
        QCOMPARE(list.Items(0).Items(0).FishId, 3);
    }

    void mergedListEdgeDays()
    {
        {
            // Blocks are built from floor lots alone here. Within Botnfiskur, Hýsa (species order
            // 1) sorts before Toskur (order 5), though it was added after.
            SaleData data; // floor only
            addGroupsAndSorts(data);
            data.GOLVLines = std::make_unique<TSaleLineGOLVList>();
            data.GOLVLines->Add(floorLine(1, 8, 10));
            data.GOLVLines->Add(floorLine(2, 3, 20));
            data.GOLVLines->Add(floorLine(3, 4, 30));
            QCOMPARE(dump(sorted(data)), QStringLiteral("1 Flatfiskur: Reyðsprolla[g1] | 1 Botnfiskur: Hýsa[g3] Toskur[g2]"));
        }
        {
            // Without sort records both articles have order -1, and the built order Toskur, Hýsa
            // is kept after sorting.
            SaleData data; // main lines only, no sort records and no group names
            data.TLFLandings = std::make_unique<TTLFLandingList>();
            data.TLFLandings->AddLanding(landing(1, 1, 1));
            data.TLFLandings->AddLine(line(11, 1, 3, true, 10));
            data.TLFLandings->AddLine(line(12, 1, 4, true, 10));
            const TMergedSaleList list = sorted(data);
            QCOMPARE(dump(list), QStringLiteral("0 Høvuðsfiskasløg: Toskur[t11] Hýsa[t12]"));
        }
        {
            // Group 2 has no FishGroups entry and no record, so the block has an empty name and
            // order -1.
            SaleData data; // a group without a name or a sort record
            data.TLFLandings = std::make_unique<TTLFLandingList>();
            data.TLFLandings->AddLanding(landing(1, 1, 1));
            data.TLFLandings->AddLine(line(11, 1, 8, false, 10));
            const TMergedSaleList list = sorted(data);
            QCOMPARE(list.Count(), 1);
            QCOMPARE(list.Items(0).Name, QString());
            QCOMPARE(list.Items(0).Order, -1);
            QCOMPARE(list.Items(0).Items(0).Order, -1);
        }
        // A SaleData with no lists at all gives an empty list rather than failing.
        QCOMPARE(BuildMergedSaleList(SaleData()).Count(), 0);
    }

    void cancellingALandingMovesItsMainLines()
    {
        SaleData data;
        fillDay(data);
        QVERIFY(ApplyLandingUpdate(*data.TLFLandings, 2, 0, landing(2, 2, 2, true)));
        QCOMPARE(dump(sorted(data)), QStringLiteral("0 Høvuðsfiskasløg: Toskur[t11] | 1 Flatfiskur: Reyðsprolla[t13 g2] | "
                                                    "1 Botnfiskur: Hýsa[t12 g1] | 2 Botnfiskur: Toskur[t21 t31]"));
    }

    void figures()
    {
        SaleData data;
        fillDay(data);
        const TMergedSaleList list = sorted(data);
        const TArticle &cod = list.Items(0).Items(0);
        // Each lot list's caption names its sale.
        QCOMPARE(cod.TLFLots.Caption(), QStringLiteral("Telefon"));
        QCOMPARE(cod.GOLVLots.Caption(), QStringLiteral("Gólv"));
        QCOMPARE(cod.TLFLots.Total, 1800.0);
        QCOMPARE(cod.TLFLots.Qty(), 1800.0);
        QCOMPARE(cod.TLFLots.Remaining(), 1300.0);
        QCOMPARE(cod.TLFLots.Sold(), 500.0);
        const TArticle &haddock = list.Items(2).Items(0);
        QCOMPARE(haddock.GOLVLots.Total, 400.0);
        QCOMPARE(haddock.GOLVLots.Remaining(), 0.0);
        QCOMPARE(haddock.GOLVLots.Sold(), 400.0);
        // The article sums both lists: quantity 500 + 300 + 400 = 1200, sold 100 + 300 + 400 =
        // 800, and 400 remains.
        QCOMPARE(haddock.Qty(), 1200.0);
        QCOMPARE(haddock.Remaining(), 400.0);
        QCOMPARE(haddock.Sold(), 800.0);
        const TArticleList &flat = list.Items(1);
        QCOMPARE(flat.Qty(), 300.0);
        QCOMPARE(flat.Remaining(), 300.0);
        QCOMPARE(flat.Sold(), 0.0);
        // The lines of a cancelled landing count in the total only.
        const TArticle &cancelledCod = list.Items(3).Items(0);
        QCOMPARE(cancelledCod.TLFLots.Total, 200.0);
        QCOMPARE(cancelledCod.TLFLots.Qty(), 0.0);
        QCOMPARE(cancelledCod.TLFLots.Remaining(), 0.0);
    }

    // Lines removed after the build are passed over, never reached.
    void removedLinesAreSkipped()
    {
        SaleData data;
        fillDay(data);
        const TMergedSaleList list = sorted(data);
        QVERIFY(ApplySaleLineUpdate(*data.TLFLandings, 0, 11, std::nullopt));
        const TArticle &cod = list.Items(0).Items(0);
        QCOMPARE(cod.TLFLots.Count(), 2);
        QCOMPARE(cod.TLFLots.Items(0), nullptr);
        QCOMPARE(cod.TLFLots.Qty(), 800.0);
        QCOMPARE(list.SumBought(-1, -1, true, sstTelephone, 7), 300.0);
        // Dropping both lists makes every lot null: the sums give 0, there are no sale places, and
        // all 8 lots of the dump print as gone.
        data.TLFLandings.reset();
        data.GOLVLines.reset();
        QCOMPARE(list.SumBought(-1, -1, true, sstBoth, 7), 0.0);
        QCOMPARE(list.AllSalePlaces().Count(), 0);
        QCOMPARE(dump(list).count("gone"), 8);
    }

    void sumBought_data()
    {
        QTest::addColumn<int>("fishId");
        QTest::addColumn<int>("placeId");
        QTest::addColumn<bool>("byQuantity");
        QTest::addColumn<int>("saleType");
        QTest::addColumn<int>("buyerNo");
        QTest::addColumn<double>("expected");
        QTest::newRow("all of buyer 7, cancelled landings included") << -1 << -1 << true << 2 << 7 << 1200.0;
        // In kr: 500·12 + 100·11 + 200·5 + 400·10 = 6000 + 1100 + 1000 + 4000 = 12100.
        QTest::newRow("all of buyer 7 in kr") << -1 << -1 << false << 2 << 7 << 12100.0;
        QTest::newRow("telephone only") << -1 << -1 << true << 0 << 7 << 800.0;
        QTest::newRow("floor only") << -1 << -1 << false << 1 << 7 << 4000.0;
        // Haddock for buyer 7 is 100 by telephone plus 400 on the floor.
        QTest::newRow("one species") << 4 << -1 << true << 2 << 7 << 500.0;
        QTest::newRow("one sale place") << -1 << 3 << true << 2 << 7 << 200.0;
        // Haddock at place 1 in kr: 1100 by telephone plus 4000 on the floor.
        QTest::newRow("species and place") << 4 << 1 << false << 2 << 7 << 5100.0;
        QTest::newRow("another buyer") << -1 << 2 << false << 2 << 9 << 2700.0;
        QTest::newRow("a buyer who bought nothing") << -1 << -1 << true << 2 << 8 << 0.0;
    }
    void sumBought()
    {
        QFETCH(int, fishId);
        QFETCH(int, placeId);
        QFETCH(bool, byQuantity);
        QFETCH(int, saleType);
        QFETCH(int, buyerNo);
        QFETCH(double, expected);
        SaleData data;
        fillDay(data);
        const TMergedSaleList list = sorted(data);
        QCOMPARE(list.SumBought(fishId, placeId, byQuantity, saleType, buyerNo), expected);
        // The single-key sums must agree with the full sum whenever the other key is the wildcard
        // -1.
        if (placeId == -1)
            QCOMPARE(list.SumBoughtBySpecies(fishId, byQuantity, saleType, buyerNo), expected);
        if (fishId == -1)
            QCOMPARE(list.SumBoughtBySalePlace(placeId, byQuantity, saleType, buyerNo), expected);
    }

    void sumSaleTypes()
    {
        QCOMPARE(SumSaleTypeName(0), QStringLiteral("Telefon"));
        QCOMPARE(SumSaleTypeName(1), QStringLiteral("Gólv"));
        QCOMPARE(SumSaleTypeName(2), QStringLiteral("Samlað"));
        SaleData data;
        fillDay(data);
        const TMergedSaleList list = sorted(data);
        // 3 is past the last type and -1 is below the first, so both are out of range.
        for (int bad : {3, -1}) {
            try {
                SumSaleTypeName(bad);
                QFAIL("no error for a bad type");
            } catch (const EAppError &e) {
                QCOMPARE(e.message(), QStringLiteral("Invalid SumSaleType: %1").arg(bad));
            }
            // SumBought throws for a bad type, while the bought-species and bought-place lists
            // just come back empty.
            QVERIFY_THROWS_EXCEPTION(EAppError, list.SumBought(-1, -1, true, bad, 7));
            QCOMPARE(list.BoughtSpecies(7, bad).Count(), 0);
            QCOMPARE(list.BoughtSalePlaces(7, bad).Count(), 0);
        }
    }

    void boughtSpeciesAndPlaces()
    {
        SaleData data;
        fillDay(data);
        // Adds a sampled plaice line to landing 1, bought whole by buyer 9, to show the Sampled
        // flag.
        data.TLFLandings->AddLine(line(14, 1, 8, false, 50, 0, true));
        data.TLFLandings->AddPurchase(purchase(5, 14, 9, 50, 1));
        const TMergedSaleList list = sorted(data);
        const auto species = [&](int buyer, int type) {
            QStringList out;
            const TFiskaslagList l = list.BoughtSpecies(buyer, type);
            for (int i = 0; i < l.Count(); ++i)
                out << QStringLiteral("%1 %2%3").arg(l.Items(i).Id).arg(l.Items(i).Name, l.Items(i).Sampled ? "*" : "");
            return out.join(", ");
        };
        const auto places = [](const TSolostadList &l) {
            QStringList out;
            for (int i = 0; i < l.Count(); ++i)
                out << QStringLiteral("%1 %2").arg(l.Items(i).Id).arg(l.Items(i).Name);
            return out.join(", ");
        };
        QCOMPARE(species(7, 2), QStringLiteral("3 Toskur, 4 Hýsa"));
        QCOMPARE(species(7, 1), QStringLiteral("4 Hýsa"));
        // Plaice comes before haddock because the Flatfiskur block sorts first. Cod is absent
        // because buyer 9 bought none.
        QCOMPARE(species(9, 0), QStringLiteral("8 Reyðsprolla*, 4 Hýsa"));
        QCOMPARE(species(8, 2), QString());
        QCOMPARE(list.BoughtSpecies(9, 0).Find(8)->Sampled, true);
        QCOMPARE(list.BoughtSpecies(9, 0).Find(3), nullptr);
        QCOMPARE(places(list.BoughtSalePlaces(7, 2)), QStringLiteral("1 Staður 1, 3 Staður 3"));
        // Buyer 9 bought nothing on the floor, so the list is empty.
        QCOMPARE(places(list.BoughtSalePlaces(9, 1)), QString());
        TSolostadList all = list.AllSalePlaces();
        QCOMPARE(places(all), QStringLiteral("1 Staður 1, 2 Staður 2, 3 Staður 3"));
        TSolostadList reversed;
        reversed.Add({3, "c"});
        reversed.Add({1, "a"});
        reversed.Add({2, "b"});
        // Sort orders the places by id.
        reversed.Sort();
        QCOMPARE(places(reversed), QStringLiteral("1 a, 2 b, 3 c"));
        QCOMPARE(reversed.Find(2)->Name, QStringLiteral("b"));
    }

    void saleCaption_data()
    {
        QTest::addColumn<bool>("tlf");
        QTest::addColumn<bool>("golv");
        QTest::addColumn<bool>("mackerel");
        QTest::addColumn<bool>("noFees");
        QTest::addColumn<QString>("expected");
        // With both lists present the caption shows the telephone sale's time and both sale
        // numbers joined by " && ".
        QTest::newRow("both sales") << true << true << false << false << "01-01-2024 13:30 (12 && 13) ";
        QTest::newRow("telephone only") << true << false << false << false << "01-01-2024 13:30 (12) ";
        QTest::newRow("floor only: the floor's time") << false << true << false << false << "02-01-2024 06:00 (13) ";
        // With neither list the caption is empty, whatever the flags say.
        QTest::newRow("no sale list") << false << false << true << false << "";
        // When both flags are set only the mackerel suffix appears.
        QTest::newRow("mackerel sale") << true << true << true << true << "01-01-2024 13:30 (12 && 13) - makrel søla";
        QTest::newRow("without fees") << true << false << false << true
                                      << "01-01-2024 13:30 (12) - søla uttan LMS og KMS gjøld";
    }
    void saleCaption()
    {
        QFETCH(bool, tlf);
        QFETCH(bool, golv);
        QFETCH(bool, mackerel);
        QFETCH(bool, noFees);
        QFETCH(QString, expected);
        SaleData data;
        // Both sale records always exist here, so the presence of the lists alone picks the
        // caption.
        data.TLFSale = std::make_unique<TSale>(TSale{12, 45292.9, 0.5625, mackerel, noFees});
        data.GOLVSale = std::make_unique<TSale>(TSale{13, 45293, 1.25, false, false});
        if (tlf)
            data.TLFLandings = std::make_unique<TTLFLandingList>();
        if (golv)
            data.GOLVLines = std::make_unique<TSaleLineGOLVList>();
        QCOMPARE(SaleCaption(data), expected);
    }

    void containerText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no parentheses") << "Hýsa 3 kassar" << "Hýsa 3 kassar";
        // The text between the first "(" and the next ")" follows "KAR: ".
        QTest::newRow("between the first pair") << "Partí (4 kar) (x)" << "KAR: 4 kar";
        // A ")" before the "(" leaves nothing between them, so only the prefix remains.
        QTest::newRow("closing before opening") << "a) b (c" << "KAR: ";
        // Without a ")" the text comes back unchanged.
        QTest::newRow("only an opening") << "a (b" << "a (b";
        QTest::newRow("empty") << "" << "";
    }
    void containerText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(ContainerText(text), expected);
    }

    void stopPriceOfAnArticle_data()
    {
        QTest::addColumn<QList<Lot>>("lots");
        QTest::addColumn<bool>("floorUnsold");
        QTest::addColumn<double>("expected");
        // The line with minimum 100 is sold out (50 of 50), so it is passed over; the lower of the
        // open minimums 310 and 290 wins.
        QTest::newRow("the lowest minimum of the open lines")
            << QList<Lot>{{100, 50, 50}, {310, 100, 0}, {290, 100, 20}} << false << 290.0;
        QTest::newRow("an open line without a minimum") << QList<Lot>{{310, 100, 0}, {0, 100, 0}} << false << 0.0;
        QTest::newRow("a sold-out line without a minimum is passed")
            << QList<Lot>{{0, 100, 100}, {310, 100, 0}} << false << 310.0;
        QTest::newRow("floor lots still unsold") << QList<Lot>{{310, 100, 0}} << true << 0.0;
        QTest::newRow("telephone sold out") << QList<Lot>{{310, 100, 100}} << false << 0.0;
        QTest::newRow("no minimum above 0") << QList<Lot>{{-5, 100, 0}} << false << 0.0;
    }
    void stopPriceOfAnArticle()
    {
        QFETCH(QList<Lot>, lots);
        QFETCH(bool, floorUnsold);
        QFETCH(double, expected);
        SaleData data;
        data.TLFLandings = std::make_unique<TTLFLandingList>();
        data.GOLVLines = std::make_unique<TSaleLineGOLVList>();
        data.TLFLandings->AddLanding(landing(1, 1, 1));
        // The article is built by hand for species 3, and its lots are added below rather than by
        // BuildMergedSaleList.
        TArticle article(&data, 0, 3, kCod);
        int id = 10;
        for (const Lot &lot : lots) {
            ++id;
            const TTLFSaleLine *l = data.TLFLandings->AddLine(line(id, 1, 3, true, lot.qty, lot.minPrice));
            // The purchase reuses the line id. At price 1 only the sold quantity matters.
            if (lot.sold > 0)
                data.TLFLandings->AddPurchase(purchase(id, id, 7, lot.sold, 1));
            article.TLFLots.Add(*l);
        }
        // The first floor lot is always sold, so only the optional second lot leaves floor stock
        // unsold.
        article.GOLVLots.Add(data.GOLVLines->Add(floorLine(1, 3, 40, 7, 1)));
        if (floorUnsold)
            article.GOLVLots.Add(data.GOLVLines->Add(floorLine(2, 3, 40)));
        TStopPriceObj stop(data);
        stop.Article = article;
        QCOMPARE(stop.GetStopPrice(), expected);
        // Reset must clear both the article and the line, so a later price is not taken from
        // either.
        stop.Reset();
        QVERIFY(!stop.Article);
        QCOMPARE(stop.Line, quint64(0));
    }

    void stopPriceOfALine()
    {
        SaleData data;
        TStopPriceObj stop(data);
        // With no lists and no line set, the stop price is 0.
        QCOMPARE(stop.GetStopPrice(), 0.0);
        data.TLFLandings = std::make_unique<TTLFLandingList>();
        data.TLFLandings->AddLanding(landing(1, 1, 1));
        // SetLine takes the line just added, and its minimum of 250 becomes the stop price.
        stop.SetLine(data.TLFLandings->AddLine(line(11, 1, 3, true, 100, 250)));
        QCOMPARE(stop.GetStopPrice(), 250.0);
        stop.SetLine(data.TLFLandings->AddLine(line(12, 1, 3, true, 100, 250, true)));
        QCOMPARE(stop.GetStopPrice(), 0.0); // sampled
        stop.SetLine(data.TLFLandings->FindLine(11));
        QVERIFY(ApplySaleLineUpdate(*data.TLFLandings, 0, 11, std::nullopt));
        QCOMPARE(stop.CurrentLine(), nullptr);
        QCOMPARE(stop.GetStopPrice(), 0.0);
    }

    // On a generated day every valid line is in exactly one article, and the sums over all
    // buyers are every purchase.
    void generatedDay()
    {
        SaleData data;
        loadSaleDay(makeSaleDay(SaleDaySize::small()), data);
        const TMergedSaleList list = sorted(data);
        QSet<quint64> seen;
        int telephoneLots = 0, floorLots = 0;
        for (int b = 0; b < list.Count(); ++b) {
            // After SortLists the blocks must come out in non-decreasing Order.
            if (b > 0)
                QVERIFY(list.Items(b - 1).Order <= list.Items(b).Order);
            for (int a = 0; a < list.Items(b).Count(); ++a) {
                const TArticle &article = list.Items(b).Items(a);
                for (int i = 0; i < article.TLFLots.Count(); ++i) {
                    // No telephone key may appear in two lots, across all articles.
                    QVERIFY(!seen.contains(article.TLFLots.Keys(i)));
                    seen.insert(article.TLFLots.Keys(i));
                    QCOMPARE(article.TLFLots.Items(i)->FishId(), article.FishId);
                }
                telephoneLots += article.TLFLots.Count();
                floorLots += article.GOLVLots.Count();
            }
        }
        int inSomeKind = 0;
        double bought = 0;
        for (const auto &l : data.TLFLandings->Landings())
            for (const auto &ln : l->Lines()) {
                // A line is placed when it is a main line or its landing is open; non-main lines
                // of cancelled landings belong to no article.
                inSomeKind += ln->MainSpecies() || !l->Cancelled();
                bought += ln->SoldQty();
            }
        QCOMPARE(telephoneLots, inSomeKind);
        QCOMPARE(floorLots, data.GOLVLines->Count());
        double summed = 0;
        // The sum over buyers 1 to 50 equals all sold quantity only if every buyer number of the
        // generated day lies in that range.
        for (int buyer = 1; buyer <= 50; ++buyer)
            summed += list.SumBought(-1, -1, true, sstTelephone, buyer);
        QCOMPARE(summed, bought);
    }
};

// QTEST_GUILESS_MAIN provides main without a GUI application. The moc include below is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(MergedSaleListTest)
#include "tst_mergedsalelist.moc"
