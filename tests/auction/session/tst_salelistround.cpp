// Starting a bid round from the sale-list trees without a window: what each node opens (lot text,
// quantities, the sold-out question, the quota lines, the stop price), the interval price in the
// dialog's fields, the hint lines of each node type and the colour the popup menu expands by.
#include "auction/session/newround.h"
#include "auction/session/salelisthints.h"
#include "auction/session/salelisttreemodel.h"

#include "support/saleday.h"

#include <QtTest>

namespace {

// Species 3 in two landings of 12000 kg (8000 kg of the first sold), sampled species 2, species 4
// sold out on the telephone and on the floor, species 6 on the floor only (one parti of two
// landing lines), species 1 as the main species.
SaleDayBuilder roundDay(bool mackerel)
{
    // mackerel turns the whole day into a mackerel sale, which changes lot texts to tons, makes
    // articles offer quota lines and shortens the hints.
    SaleDayBuilder b;
    b.mackerel = mackerel;
    b.landing(1, QStringLiteral("Nakkur"), 1, QStringLiteral("Tórshavn"));
    b.line(11, 1, 1, 1000, true, 10);
    b.line(12, 1, 2, 500).Sampled = true;
    b.detail(12, 3, 60, 1);
    // The two 12000 kg lines of species 3 carry remarks A and B, which the mackerel lot texts and
    // quota cells show, and prices 5 and 7.
    b.line(14, 1, 3, 12000, false, 5).LineRemark = QStringLiteral("A");
    b.line(15, 1, 4, 400);
    // FishingStart 0 makes landing 2's main-line hint show the not-available text for the fishing
    // start.
    b.landing(2, QStringLiteral("Tindur"), 2, QStringLiteral("Klaksvík")).FishingStart = 0;
    b.line(21, 2, 1, 800, true, 12);
    b.line(22, 2, 2, 200);
    b.line(24, 2, 3, 12000, false, 7).LineRemark = QStringLiteral("B");
    b.purchase(14, 7, 8000, 9);
    b.purchase(15, 7, 400, 3);
    b.avr(71, 1, 600, QStringLiteral("Bátur A"), 1);
    b.avr(72, 1, 601, QStringLiteral("Bátur B"), 1);
    b.parti(1, 1, {{71, 4, 150}}, 7, 10);
    b.parti(2, 2, {{72, 6, 250}});
    // Parti 3 has two landing lines and so has sub-lines; parti 2 has one line and no buyer.
    b.parti(3, 3, {{71, 6, 100}, {72, 6, 50}}, 8, 11);
    return b;
}

// Builds the data, merges it into one sorted list and rebuilds both tree models on that list, so
// every key and ref used in a case refers to the same list.
struct Day
{
    std::unique_ptr<SaleData> data;
    std::unique_ptr<TMergedSaleList> list;
    SaleTreeModel main{SaleTree::MainSpecies};
    SaleTreeModel sale{SaleTree::SaleList};
    bool mackerel = false;

    explicit Day(bool mackerelSale = false) : mackerel(mackerelSale)
    {
        data = roundDay(mackerel).build();
        list = std::make_unique<TMergedSaleList>(BuildMergedSaleList(*data));
        // Sorting comes before the models rebuild, so both trees are built from the sorted order.
        list->SortLists();
        main.Rebuild(list.get(), mackerel);
        sale.Rebuild(list.get(), mackerel);
    }
    // The node of the key in the main-species tree ("m...") or the sale-list tree.
    QModelIndex node(const QString &key) const
    {
        // Keys starting with m address the main-species tree and all others the sale-list tree; an
        // unknown key gives an invalid index and a warning.
        const SaleTreeModel &model = key.startsWith(QLatin1Char('m')) ? main : sale;
        const QModelIndex index = model.IndexOfKey(key);
        if (!index.isValid())
            qWarning("no node %s", qPrintable(key));
        return index;
    }
    SaleNodeRef ref(const QString &key) const
    {
        // The index's own model issued it, so Ref reads the node from the right tree.
        return static_cast<const SaleTreeModel *>(node(key).model())->Ref(node(key));
    }
    NewRoundStart start(const QString &key) const
    {
        // Main-species nodes go to mainSpeciesRoundStart, which takes no mackerel flag; sale-list
        // nodes go to saleListRoundStart with it.
        return key.startsWith(QLatin1Char('m')) ? mainSpeciesRoundStart(*list, ref(key))
                                                : saleListRoundStart(*list, ref(key), mackerel);
    }
};

} // namespace

class SaleListRound : public QObject
{
    Q_OBJECT
private slots:
    void enterOnNode_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("mackerel");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("soldOut");
        QTest::addColumn<QString>("lotText");
        QTest::addColumn<bool>("sampled");
        QTest::addColumn<bool>("mainSpecies");
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("remaining");
        QTest::addColumn<double>("stopPrice");

        // Kinds are kept as int so they can sit in a data column.
        const int lot = int(NewRoundStart::Kind::Lot);
        const int nothing = int(NewRoundStart::Kind::Nothing);
        QTest::newRow("main species: its first line") << "m1" << false << lot << false << "Fiskur 1 (høvuðsfiskaslag)"
                                                      << false << true << 1000.0 << 1000.0 << 0.0;
        QTest::newRow("main line: species and vessel") << "m1/l21" << false << lot << false
                                                       << "Fiskur 1 Tindur (høvuðsfiskaslag)" << false << true << 800.0
                                                       << 800.0 << 0.0;
        // Species 3 has two lines of 12000 kg less the 8000 kg sold: 24000 - 8000 = 16000, both as
        // quantity and as remaining; its stop price is 5.
        QTest::newRow("article: what is left of it") << "b1/a3" << false << lot << false << "Fiskur 3" << false << false
                                                     << 16000.0 << 16000.0 << 5.0;
        QTest::newRow("telephone lot node: its article") << "b1/a3/t" << false << lot << false << "Fiskur 3" << false
                                                         << false << 16000.0 << 16000.0 << 5.0;
        // A sale place opens with no quantity but keeps the article's stop price.
        QTest::newRow("sale place: no quantity") << "b1/a3/t/p2" << false << lot << false << "Fiskur 3" << false
                                                 << false << 0.0 << 0.0 << 5.0;
        // A single line opens with its full 12000 kg as quantity and 12000 - 8000 = 4000
        // remaining.
        QTest::newRow("telephone line: species and landing")
            << "b1/a3/t/p1/l14" << false << lot << false << "Fiskur 3 (Nakkur - VN)" << false << false << 12000.0
            << 4000.0 << 5.0;
        // In a mackerel sale the text names the line's remark and its tons, 12000 kg as 12 tons,
        // and adds the tons left only when part of it is sold.
        QTest::newRow("mackerel line, partly sold: the tons left")
            << "b1/a3/t/p1/l14" << true << lot << false << "Fiskur 3, linja A. 12 tons (4 tons eftir)" << false
            << false << 12000.0 << 4000.0 << 5.0;
        QTest::newRow("mackerel line, all left: no suffix") << "b1/a3/t/p2/l24" << true << lot << false
                                                            << "Fiskur 3, linja B. 12 tons" << false << false << 12000.0
                                                            << 12000.0 << 7.0;
        // A sold-out node still opens a lot but is flagged SoldOut; the article has nothing left,
        // so both quantities are 0.
        QTest::newRow("sold-out article asks") << "b1/a4" << false << lot << true << "Fiskur 4" << false << false << 0.0
                                               << 0.0 << 0.0;
        QTest::newRow("sold-out line asks") << "b1/a4/t/p1/l15" << false << lot << true << "Fiskur 4 (Nakkur - VN)"
                                            << false << false << 400.0 << 0.0 << 0.0;
        // Floor lines and sample details open nothing; for these rows the test stops after the
        // kind check.
        QTest::newRow("floor line: nothing") << "b2/a6/g/p1/cLína/f2" << false << nothing << false << "" << false
                                             << false << 0.0 << 0.0 << 0.0;
        QTest::newRow("sample detail: nothing") << "b1/a2/t/p1/l12/d1" << false << nothing << false << "" << false
                                                << false << 0.0 << 0.0 << 0.0;
    }

    void enterOnNode()
    {
        QFETCH(QString, key);
        QFETCH(bool, mackerel);
        QFETCH(int, kind);
        QFETCH(bool, soldOut);
        QFETCH(QString, lotText);
        QFETCH(bool, sampled);
        QFETCH(bool, mainSpecies);
        QFETCH(double, qty);
        QFETCH(double, remaining);
        QFETCH(double, stopPrice);

        const Day day(mackerel);
        const NewRoundStart start = day.start(key);
        QCOMPARE(int(start.kind), kind);
        if (kind == int(NewRoundStart::Kind::Nothing))
            return;
        QCOMPARE(start.SoldOut, soldOut);
        QCOMPARE(start.Opening.LotText, lotText);
        QCOMPARE(start.Opening.Sampled, sampled);
        QCOMPARE(start.Opening.MainSpecies, mainSpecies);
        QCOMPARE(start.Opening.Quantity, qty);
        QCOMPARE(start.Opening.RemainingQty, remaining);
        QCOMPARE(newRoundStopPrice(*day.list, start), stopPrice);
    }

    // A sampled article is offered by vessels, from any of its nodes down to its sale places.
    void sampledArticleOffersItsVessels()
    {
        const Day day;
        // The article node, its telephone node and its first sale place all give the same Sampled
        // start.
        for (const char *key : {"b1/a2", "b1/a2/t", "b1/a2/t/p1"}) {
            const NewRoundStart start = day.start(QLatin1String(key));
            QCOMPARE(int(start.kind), int(NewRoundStart::Kind::Sampled));
            QCOMPARE(start.Opening.LotText, QStringLiteral("Fiskur 2"));
            QVERIFY(start.Opening.Sampled);
            QVERIFY(start.Opening.ShowShips);
            QVERIFY(start.Opening.Article.has_value());
            // The opening carries the article as a key, which findArticle resolves against the
            // list.
            const TArticle *article = findArticle(*day.list, *start.Opening.Article);
            QVERIFY(article);
            QCOMPARE(article->FishId, 2);
            QCOMPARE(start.FishId, 2);
        }
    }

    // In a mackerel sale an article offers its unsold lines; the checked ones make the lot.
    void mackerelArticleGoesThroughTheQuotaLines()
    {
        const Day day(true);
        NewRoundStart start = day.start(QStringLiteral("b1/a3"));
        QCOMPARE(int(start.kind), int(NewRoundStart::Kind::Quota));
        QCOMPARE(start.QuotaLines.size(), 2);
        QCOMPARE(start.QuotaLines.at(0).Cells, (QStringList{"Fiskur 3", "12.000", "5,00", "A"}));
        QCOMPARE(start.QuotaLines.at(1).Cells, (QStringList{"Fiskur 3", "12.000", "7,00", "B"}));

        NewRoundStart both = start;
        // With true the checked lines make the lot: 12 + 12 = 24 tons, 4000 + 12000 = 16000 left,
        // and remarks A and B in the text.
        takeQuotaLines(both, start.QuotaLines, true);
        QCOMPARE(int(both.kind), int(NewRoundStart::Kind::Lot));
        QCOMPARE(both.Opening.LotText, QStringLiteral("Fiskur 3, linja A,B. 24 tons"));
        QCOMPARE(both.Opening.Quantity, 24000.0);
        QCOMPARE(both.Opening.RemainingQty, 16000.0);
        QCOMPARE(newRoundStopPrice(*day.list, both), 5.0);

        NewRoundStart cancelled = start;
        // With false the choice is dropped even though a line is passed: the text falls back to
        // the species and both quantities to 0.
        takeQuotaLines(cancelled, {start.QuotaLines.at(1)}, false);
        QCOMPARE(cancelled.Opening.LotText, QStringLiteral("Fiskur 3"));
        QCOMPARE(cancelled.Opening.Quantity, 0.0);
        QCOMPARE(cancelled.Opening.RemainingQty, 0.0);
    }

    // The article is found again by its key after a rebuild; gone, it gives no stop price.
    void stopPriceFollowsTheListAfterARebuild()
    {
        Day day;
        const NewRoundStart start = day.start(QStringLiteral("b1/a3"));
        // Both models are rebuilt on the new list before the move frees the old one, so neither is
        // left pointing at a freed list.
        auto rebuilt = std::make_unique<TMergedSaleList>(BuildMergedSaleList(*day.data));
        rebuilt->SortLists();
        day.main.Rebuild(rebuilt.get(), false);
        day.sale.Rebuild(rebuilt.get(), false);
        day.list = std::move(rebuilt);
        // The start holds an article key rather than a pointer, so the stop price is found again
        // in the new list.
        QCOMPARE(newRoundStopPrice(*day.list, start), 5.0);
        NewRoundStart gone = start;
        // A key whose species the list lacks gives a stop price of 0.
        gone.StopArticle->FishId = 99;
        QCOMPARE(newRoundStopPrice(*day.list, gone), 0.0);
    }

    void intervallPriceFillsTheFields_data()
    {
        QTest::addColumn<bool>("sampled");
        QTest::addColumn<bool>("noPrice");
        QTest::addColumn<bool>("noSteps");
        QTest::addColumn<bool>("firstBuyerDefault");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("down");
        QTest::addColumn<QString>("up");
        QTest::addColumn<bool>("firstBuyerStops");

        // Prices print with two comma decimals (25 as 25,00, 0.5 as 0,50), and a sampled opening
        // takes the sample price 18,50.
        QTest::newRow("plain lot") << false << false << false << true << "25,00" << "0,50" << "0,25" << true;
        QTest::newRow("sampled lot: the sample price") << true << false << false << true << "18,50" << "0,50" << "0,25"
                                                       << true;
        // The No... flags empty the fields they cover, while FirstBuyerStops still follows the
        // price record.
        QTest::newRow("price and steps missing") << false << true << true << true << "" << "" << "" << true;
        // With firstBuyerDefault false, FirstBuyerStops stays off even though the price record
        // sets it.
        QTest::newRow("sampled vessels: no first-buyer default") << true << false << false << false << "18,50"
                                                                 << "0,50" << "0,25" << false;
    }

    void intervallPriceFillsTheFields()
    {
        QFETCH(bool, sampled);
        QFETCH(bool, noPrice);
        QFETCH(bool, noSteps);
        QFETCH(bool, firstBuyerDefault);
        QFETCH(QString, price);
        QFETCH(QString, down);
        QFETCH(QString, up);
        QFETCH(bool, firstBuyerStops);

        TIntervallPrice p;
        p.Key = 3;
        p.PriceBegin = 25;
        p.SamplePriceBegin = 18.5;
        p.NoPriceBegin = noPrice;
        p.NoSamplePriceBegin = noPrice;
        p.IntervallDown = 0.5;
        p.IntervallUp = 0.25;
        p.NoIntervallDown = noSteps;
        p.NoIntervallUp = noSteps;
        p.FirstBuyerStops = true;
        NewRoundOpening opening;
        opening.Sampled = sampled;
        fillFromIntervallPrice(opening, &p, firstBuyerDefault);
        QCOMPARE(opening.Price, price);
        QCOMPARE(opening.IntervallDown, down);
        QCOMPARE(opening.IntervallUp, up);
        QCOMPARE(opening.FirstBuyerStops, firstBuyerStops);

        NewRoundOpening without;
        // Without a price record the fields stay empty and FirstBuyerStops stays false.
        fillFromIntervallPrice(without, nullptr, true);
        QVERIFY(without.Price.isEmpty() && !without.FirstBuyerStops);
    }

    void hintLines_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("mackerel");
        QTest::addColumn<QStringList>("lines");

        // A main line shows vessel and code, catch method, fishing start and end, landing date and
        // place, and the two remarks, both empty here.
        QTest::newRow("main line") << "m1/l11" << false
                                   << QStringList{"Nakkur - VN", "Veiðuháttur: Lína", "Veiðubyrjan: 20-12-2023",
                                                  "Veiðuendi: 30-12-2023", "Avreiðingardagur: 30-12-2023 00:00",
                                                  "Avreiðingarstaður: Havn", "Høvuðsviðmerking: ", "Linjuviðmerking: "};
        QTest::newRow("main line, no fishing start") << "m1/l21" << false
                                                     << QStringList{"Tindur - VN", "Veiðuháttur: Lína",
                                                                    "Veiðubyrjan: DAGUR IKKI TØKUR",
                                                                    "Veiðuendi: 30-12-2023",
                                                                    "Avreiðingardagur: 30-12-2023 00:00",
                                                                    "Avreiðingarstaður: Havn", "Høvuðsviðmerking: ",
                                                                    "Linjuviðmerking: "};
        // A telephone line leaves out the fishing start, landing date and place, and adds the sale
        // sum once something is sold: 8000 kg at 9 = 72.000,00 kr.
        QTest::newRow("telephone line, sold in part")
            << "b1/a3/t/p1/l14" << false
            << QStringList{"Nakkur - VN", "Veiðuháttur: Lína", "Veiðuendi: 30-12-2023", "Høvuðsviðmerking: ",
                           "Linjuviðmerking: A", "Selt fyri: 72.000,00 kr. (9,00 kr./kg.)"};
        // In a mackerel sale the vessel, catch method and fishing end lines are left out too.
        QTest::newRow("telephone line in a mackerel sale")
            << "b1/a3/t/p1/l14" << true
            << QStringList{"Høvuðsviðmerking: ", "Linjuviðmerking: A", "Selt fyri: 72.000,00 kr. (9,00 kr./kg.)"};
        QTest::newRow("telephone line, nothing sold") << "b1/a3/t/p2/l24" << false
                                                      << QStringList{"Tindur - VN", "Veiðuháttur: Lína",
                                                                     "Veiðuendi: 30-12-2023", "Høvuðsviðmerking: ",
                                                                     "Linjuviðmerking: B"};
        // Articles and sample details give no hints.
        QTest::newRow("article: none") << "b1/a3" << false << QStringList();
        QTest::newRow("sample detail: none") << "b1/a2/t/p1/l12/d1" << false << QStringList();
    }

    void hintLines()
    {
        QFETCH(QString, key);
        QFETCH(bool, mackerel);
        QFETCH(QStringList, lines);
        const Day day(mackerel);
        // The same key gives different lines with and without mackerel, so the flag is passed on
        // its own.
        QCOMPARE(SaleNodeHintLines(*day.list, day.ref(key), mackerel), lines);
    }

    // Floor lines: a parti of several landings by its sale place and buyer, a single landing line
    // by its vessel; an unsold parti and a line without vessel show none.
    void floorHintLines()
    {
        const Day day;
        // Finds parti 2 (one landing line) and parti 3 (two) among the built floor lines and edits
        // them in place; each edit shows in the next SaleNodeHintLines call, since the list
        // reaches these very lines.
        TSaleLineGOLV *single = nullptr;
        TSaleLineGOLV *parti = nullptr;
        for (int i = 0; i < day.data->GOLVLines->Count(); ++i) {
            TSaleLineGOLV &line = day.data->GOLVLines->Items(i);
            if (line.PartiId == 2)
                single = &line;
            if (line.PartiId == 3)
                parti = &line;
        }
        QVERIFY(single && parti && parti->HasSubLines() && !single->HasSubLines());
        // An 80-character remark shows only its first 51 characters in the hint.
        single->LineText = QString(80, QLatin1Char('x'));
        single->PortName = QStringLiteral("Vágur");
        single->LandingDate = 45291.5; // 31-12-2023 12:00
        // FishingEnd 0 gives the not-available text in place of the date.
        single->FishingEnd = 0;
        SaleNodeRef ref;
        ref.kind = SaleNodeKind::FloorLine;
        ref.floorLineNo = single->LineNo;
        QCOMPARE(SaleNodeHintLines(*day.list, ref, false),
                 (QStringList{"Bátur B - B", "Veiðuendi: DAGUR IKKI TØKUR", "Avreiðingardagur: 31-12-2023 12:00",
                              "Avreiðingarstaður: Vágur", "Viðmerking: " + QString(51, QLatin1Char('x'))}));
        single->BuyerNo = 9;
        single->BuyerName = QStringLiteral("Keypari 9");
        single->Price = 1234.5;
        // With a buyer and a price, two lines follow the first five: buyer number and name, then
        // the price with dot thousands and kr.
        QCOMPARE(SaleNodeHintLines(*day.list, ref, false).mid(5),
                 (QStringList{"Keypari: 9 - Keypari 9", "Prísur: 1.234,50 kr."}));
        single->VesselName.clear();
        // A line without a vessel name gives no hints at all.
        QCOMPARE(SaleNodeHintLines(*day.list, ref, false), QStringList());

        ref.floorLineNo = parti->LineNo;
        parti->SubLines.front().BuyerNo = 8;
        parti->SubLines.front().BuyerName = QStringLiteral("Keypari 8");
        parti->SubLines.front().Price = 11;
        // K12, the part in brackets, appears after KAR next to the parti's sale place.
        parti->Text = QStringLiteral("Parti (K12)");
        const QStringList partiLines = SaleNodeHintLines(*day.list, ref, false);
        // Unlike a single line, the price here shows without kr.
        QCOMPARE(partiLines, (QStringList{parti->PlaceName + ", KAR: K12", "Keypari: 8 - Keypari 8", "Prísur: 11,00"}));
        parti->BuyerNo = 0;
        // Once the parti's BuyerNo is 0 its hints vanish, whatever its sub-line holds.
        QCOMPARE(SaleNodeHintLines(*day.list, ref, false), QStringList());

        ref.kind = SaleNodeKind::FloorSubLine;
        ref.subLine = 0;
        // A sub-line's hint starts with its own vessel name and code.
        QCOMPARE(SaleNodeHintLines(*day.list, ref, false).first(), parti->SubLines.front().VesselName + " - "
                                                                        + parti->SubLines.front().VesselCode);
    }

    void expandColour_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("colour"); // -1: no object, never expanded or collapsed

        // Blue marks part sold, Black nothing sold and Red sold out; a sale place takes its colour
        // from its first line, while nodes below the places give Red whatever is sold.
        QTest::newRow("separator") << "x1" << -1;
        QTest::newRow("block, partly sold") << "b1" << int(ExpandColour::Blue);
        QTest::newRow("article, partly sold") << "b1/a3" << int(ExpandColour::Blue);
        QTest::newRow("article, nothing sold") << "b1/a2" << int(ExpandColour::Black);
        QTest::newRow("article, sold out") << "b1/a4" << int(ExpandColour::Red);
        QTest::newRow("floor lots, one parti sold") << "b2/a6/g" << int(ExpandColour::Blue);
        QTest::newRow("sale place by its first line, partly sold") << "b1/a3/t/p1" << int(ExpandColour::Blue);
        QTest::newRow("sale place by its first line, nothing sold") << "b1/a3/t/p2" << int(ExpandColour::Black);
        QTest::newRow("telephone line: red below the places") << "b1/a3/t/p2/l24" << int(ExpandColour::Red);
        QTest::newRow("floor catch method") << "b2/a6/g/p1/cLína" << int(ExpandColour::Red);
        QTest::newRow("floor line") << "b2/a6/g/p1/cLína/f3" << int(ExpandColour::Red);
    }

    void expandColour()
    {
        QFETCH(QString, key);
        QFETCH(int, colour);
        const Day day;
        const QModelIndex index = day.node(key);
        QVERIFY(index.isValid());
        const std::optional<ExpandColour> got =
            SaleNodeExpandColour(*day.list, day.ref(key), index.data(SaleTreeModel::LevelRole).toInt());
        QCOMPARE(got ? int(*got) : -1, colour);
    }
};

QTEST_GUILESS_MAIN(SaleListRound)
#include "tst_salelistround.moc"
