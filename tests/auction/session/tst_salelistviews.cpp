// The sale-list frame's three views as models over small scenario days: the structure, each node
// type's texts, colours and marks, the counts of the page captions, and what a node shows once an
// update removed its line.
#include "auction/session/salelisttreemodel.h"
#include "shared/Pelmor_errors.h"

#include "support/saleday.h"

#include <QAbstractItemModelTester>
#include <QtTest>

namespace {

// Every node, depth first: two blanks per level, then the texts of its columns up to the last
// non-empty one, joined by "|"; a floor line's seller after "~", and "*" for a remark mark.
QStringList dump(const SaleTreeModel &model, const QModelIndex &parent = {}, int level = 0)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex index = model.index(r, 0, parent);
        const SaleNodeCells cells = model.Cells(index);
        QStringList texts = cells.texts;
        // Only trailing empty columns are cut, so an empty column between filled ones stays, as in
        // "*1|150|selt||28-12|31-12".
        while (!texts.isEmpty() && texts.last().isEmpty())
            texts.removeLast();
        // A separator node prints "2x-" instead of its texts, and the remark star goes after the
        // indent and before the first column.
        QString line = QString(level * 2, QLatin1Char(' ')) + (cells.star ? QStringLiteral("*") : QString())
                       + (cells.separator ? QStringLiteral("2x-") : texts.join(QLatin1Char('|')));
        // A floor line with one seller shows him after "~"; a parti with two sellers shows none
        // and lists them as child rows instead.
        if (!cells.second.isEmpty())
            line += QStringLiteral("~") + cells.second;
        out << line;
        // Recursing right after each row puts a node's whole subtree directly under it, before its
        // next sibling.
        out << dump(model, index, level + 1);
    }
    return out;
}

// Two sale places for one species, two catch methods at one floor place, a sampled line with
// details, a parti of two landing lines, a cancelled landing, and a landing with two main lines.
SaleDayBuilder scenarioDay()
{
    SaleDayBuilder b;
    b.landing(1, QStringLiteral("Nakkur"), 1, QStringLiteral("Tórshavn"));
    b.line(11, 1, 1, 1000, true, 10);
    b.line(12, 1, 2, 500).Sampled = true;
    b.detail(12, 3, 60, 1).Qty = 300;
    b.detail(12, 4, 40, 2).Qty = 200;
    b.line(13, 1, 5, 300).LineRemark = QStringLiteral("Gott");
    b.landing(2, QStringLiteral("Tindur"), 2, QStringLiteral("Klaksvík"));
    b.line(21, 2, 1, 800, true, 12);
    b.line(22, 2, 2, 200);
    b.landing(3, QStringLiteral("Kvívík"), 1, QStringLiteral("Tórshavn")).Cancelled = true;
    b.line(31, 3, 1, 400, true, 8);
    b.line(32, 3, 2, 100);
    b.landing(4, QStringLiteral("Gøta"), 1, QStringLiteral("Tórshavn"));
    b.line(41, 4, 1, 100, true, 5);
    b.line(42, 4, 6, 100, true, 5);
    b.purchase(11, 7, 1000, 9);
    b.purchase(21, 7, 300, 13);
    b.purchase(12, 7, 500, 20, 18);
    b.purchase(41, 8, 100, 6);
    b.purchase(42, 8, 100, 5);
    b.avr(71, 1, 600, QStringLiteral("Bátur A"), 1);
    b.avr(72, 1, 601, QStringLiteral("Bátur B"), 2);
    b.avr(73, 2, 602, QStringLiteral("Bátur C"), 1);
    // The LineText set on parti 1's single item is what draws the "*" before "1" in the floor
    // rows.
    b.parti(1, 1, {{71, 2, 150}}, 7, 10).Items.first().LineText = QStringLiteral("Stór");
    b.parti(2, 2, {{72, 2, 250}});
    b.parti(3, 3, {{71, 2, 100}, {73, 2, 50}});
    return b;
}

// Keeps the day's data alive alongside the merged list built from it, so a test can still change
// the data under a live model.
struct Built
{
    std::unique_ptr<SaleData> data;
    std::unique_ptr<TMergedSaleList> list;
};

Built build(const SaleDayBuilder &b)
{
    Built out;
    out.data = b.build();
    // The list is sorted before any model sees it; the test that builds its own list after a
    // removal repeats this order.
    out.list = std::make_unique<TMergedSaleList>(BuildMergedSaleList(*out.data));
    out.list->SortLists();
    return out;
}

// On a missing key it warns with the key and returns the invalid index, so the check that fails
// next can be traced to its key.
QModelIndex at(const SaleTreeModel &model, const char *key)
{
    const QModelIndex index = model.IndexOfKey(QLatin1String(key));
    if (!index.isValid())
        qWarning("no node %s", key);
    return index;
}

} // namespace

class SaleListViews : public QObject
{
    Q_OBJECT
private slots:
    void mainSpeciesTree()
    {
        const Built day = build(scenarioDay());
        SaleTreeModel model(SaleTree::MainSpecies);
        // The tester checks the model's index and row rules while Rebuild resets it, and reports
        // any breach as a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.Rebuild(day.list.get(), false);
        QCOMPARE(dump(model), QStringList({
            "Fiskur 1|1.900|500",
            "  Nakkur - VN|1.000|selt|10,00|9,00|-1,00",
            "  Tindur - VN|800|500|12,00|13,00|1,00",
            "  Gøta - VN|100|selt|5,00|6,00|1,00|0,50",
            "Fiskur 6|100|selt",
            "  Gøta - VN|100|selt|5,00|5,00|0,00|0,50",
        }));
        QCOMPARE(model.LineCount(), 4);
    }

    void saleListTree()
    {
        const Built day = build(scenarioDay());
        SaleTreeModel model(SaleTree::SaleList);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.Rebuild(day.list.get(), false);
        QCOMPARE(dump(model), QStringList({
            "Botnfiskur|1.250|600",
            "  Fiskur 2|1.250|600",
            "    Telefon|700|200",
            "      Tórshavn|500|selt",
            "        Nakkur - VN|500|selt|0,00|20-12|30-12|Lína|Havn",
            "          Fiskur 3|300|60%|1,00",
            "          Fiskur 4|200|40%|2,00",
            "      Klaksvík|200|200",
            "        Tindur - VN|200|200|0,00|20-12|30-12|Lína|Havn",
            "    Gólv|550|400",
            "      Tórshavn|400|250",
            "        Lína|150|selt",
            "          *1|150|selt||28-12|31-12~Bátur A",
            "        Trol|250|250",
            "          2|250|250||28-12|31-12~Bátur B",
            "      Klaksvík|150|150",
            "        Lína|150|150",
            "          3|150|150||28-12|31-12",
            "            Bátur A|100|100",
            "            Bátur C|50|50",
            "2x-",
            "Flatfiskur|300|300",
            "  Fiskur 5|300|300",
            "    Telefon|300|300",
            "      Tórshavn|300|300",
            "        *Nakkur - VN|300|300|0,00|20-12|30-12|Lína|Havn",
            "2x-",
        }));
        // Telephone lines 12, 22, 13 and the three floor lines.
        QCOMPARE(model.LineCount(), 6);
    }

    void cancelledList()
    {
        const Built day = build(scenarioDay());
        SaleTreeModel model(SaleTree::Cancelled);
        model.Rebuild(day.list.get(), false);
        QCOMPARE(dump(model), QStringList({"Kvívík - VN|Fiskur 1|400|8,00|0,00|-8,00"}));
        QCOMPARE(model.LineCount(), 1);
        // Bold grey, as the cancelled landings are drawn.
        QVERIFY(model.Cells(model.index(0, 0)).bold);
        QCOMPARE(int(model.Cells(model.index(0, 0)).shade), int(SoldShade::Grey));
    }

    void colours_data()
    {
        QTest::addColumn<int>("tree");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("shade");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        const int main = int(SaleTree::MainSpecies), list = int(SaleTree::SaleList);
        const int red = int(SoldShade::Red), blue = int(SoldShade::Blue), lime = int(SoldShade::Lime),
                  plain = int(SoldShade::Plain);
        // Keys are paths of ids from the root, such as "b1/a2/t/p1/l12/d1"; a species or block
        // node is bold and takes blue while part of it is still unsold.
        QTest::newRow("species partly sold: blue, bold") << main << "m1" << blue << true << false;
        QTest::newRow("species sold out: red") << main << "m6" << red << true << false;
        QTest::newRow("main line sold out below minimum: red") << main << "m1/l11" << red << false << false;
        QTest::newRow("main line partly sold: blue") << main << "m1/l21" << blue << false << false;
        QTest::newRow("two main lines sold out at minimum: lime") << main << "m1/l41" << lime << false << false;
        QTest::newRow("its sister line: lime by the landing") << main << "m6/l42" << lime << false << false;
        QTest::newRow("block partly sold: blue, bold") << list << "b1" << blue << true << false;
        QTest::newRow("telephone lots: italic") << list << "b1/a2/t" << blue << false << true;
        QTest::newRow("place sold out: red") << list << "b1/a2/t/p1" << red << false << false;
        QTest::newRow("line sold out: red") << list << "b1/a2/t/p1/l12" << red << false << false;
        QTest::newRow("detail of a sold-out line: red") << list << "b1/a2/t/p1/l12/d1" << red << false << false;
        QTest::newRow("nothing sold: plain") << list << "b1/a2/t/p2/l22" << plain << false << false;
        QTest::newRow("floor lots: italic, blue") << list << "b1/a2/g" << blue << false << true;
        QTest::newRow("floor catch method sold out: red") << list << "b1/a2/g/p1/cLína" << red << false << false;
        QTest::newRow("floor line sold: red") << list << "b1/a2/g/p1/cLína/f1" << red << false << false;
        QTest::newRow("floor line unsold: plain") << list << "b1/a2/g/p1/cTrol/f2" << plain << false << false;
        // s0 is the first sub-line of parti 3, the parti with two sellers.
        QTest::newRow("floor sub-line unsold: plain") << list << "b1/a2/g/p2/cLína/f3/s0" << plain << false << false;
    }
    void colours()
    {
        QFETCH(int, tree);
        QFETCH(QString, key);
        QFETCH(int, shade);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        const Built day = build(scenarioDay());
        SaleTreeModel model{SaleTree(tree)};
        model.Rebuild(day.list.get(), false);
        const QModelIndex index = model.IndexOfKey(key);
        QVERIFY2(index.isValid(), qPrintable(key));
        const SaleNodeCells cells = model.Cells(index);
        QCOMPARE(int(cells.shade), shade);
        QCOMPARE(cells.bold, bold);
        QCOMPARE(cells.italic, italic);
        // The shade is also given by data() under ShadeRole, and must match what Cells reports.
        QCOMPARE(model.data(index, SaleTreeModel::ShadeRole).toInt(), shade);
    }

    void sampledMainLineMarked()
    {
        SaleDayBuilder b;
        b.landing(1, QStringLiteral("Nakkur"));
        // Only the main-species view is checked here: the sampled line carries the mark and its
        // detail is a child row.
        b.line(11, 1, 1, 100, true).Sampled = true;
        b.detail(11, 2, 100).Qty = 100;
        const Built day = build(b);
        SaleTreeModel model(SaleTree::MainSpecies);
        model.Rebuild(day.list.get(), false);
        QVERIFY(model.Cells(at(model, "m1/l11")).sampled);
        // A detail that takes the whole 100 kg of its line shows 100%.
        QCOMPARE(model.Cells(at(model, "m1/l11/d1")).texts.mid(0, 3), QStringList({"Fiskur 2", "100", "100%"}));
    }

    // A mackerel sale: nothing in the columns "V.byr." to "A.stað", which are 0 wide.
    void mackerelColumnsEmpty()
    {
        SaleDayBuilder b = scenarioDay();
        b.mackerel = true;
        const Built day = build(b);
        SaleTreeModel model(SaleTree::SaleList);
        // The second argument to Rebuild is true to match b.mackerel; the telephone line then
        // fills only its first four columns and leaves four empty.
        model.Rebuild(day.list.get(), true);
        QCOMPARE(model.Cells(at(model, "b1/a2/t/p2/l22")).texts,
                 QStringList({"Tindur - VN", "200", "200", "0,00", "", "", "", ""}));
        // Columns 4 to 7 have no width in a mackerel sale, while column 5 keeps 75 otherwise and
        // the first column stays 225 either way.
        for (int c = 4; c < 8; ++c)
            QCOMPARE(SaleListColumnWidth(c, true), 0);
        QCOMPARE(SaleListColumnWidth(5, false), 75);
        QCOMPARE(SaleListColumnWidth(0, true), 225);
    }

    void landingTimeShownWithTheDay()
    {
        SaleDayBuilder b;
        // With a time part in LandingTime, column 5 shows the hour before the day; the other
        // tests' landings show the day alone.
        b.landing(1, QStringLiteral("Nakkur")).LandingTime = 45000.75;
        b.line(11, 1, 2, 100);
        const Built day = build(b);
        SaleTreeModel model(SaleTree::SaleList);
        model.Rebuild(day.list.get(), false);
        QCOMPARE(model.Cells(at(model, "b1/a2/t/p1/l11")).texts.at(5), QStringLiteral("18:00 30-12"));
    }

    void mainSpeciesOnlyGiveAnEmptySaleList()
    {
        SaleDayBuilder b;
        // With the floor sale off and only a main line on the day, nothing goes into the sale
        // list, so it has no rows and counts no lines.
        b.floor = false;
        b.landing(1, QStringLiteral("Nakkur"));
        b.line(11, 1, 1, 100, true);
        const Built day = build(b);
        SaleTreeModel model(SaleTree::SaleList);
        model.Rebuild(day.list.get(), false);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.LineCount(), 0);
    }

    void unknownBlockKindRaises()
    {
        const Built day = build(scenarioDay());
        // day is const, but the list is reached through its pointer, so its first block can still
        // be given Kind 7.
        day.list->Items(0).Kind = 7;
        SaleTreeModel model(SaleTree::SaleList);
        // Rebuild throws EAppError on that block and leaves no rows behind, so a failed rebuild
        // shows an empty tree.
        QVERIFY_THROWS_EXCEPTION(EAppError, model.Rebuild(day.list.get(), false));
        QCOMPARE(model.rowCount(), 0);
    }

    // A removed line leaves its node empty (nothing of the freed object is read) until the views
    // are rebuilt; after the rebuild the node is gone and the count is right.
    void removedLineShowsNothingUntilRebuilt()
    {
        const Built day = build(scenarioDay());
        SaleTreeModel model(SaleTree::SaleList);
        model.Rebuild(day.list.get(), false);
        const QModelIndex line = at(model, "b1/a2/t/p1/l12");
        const QModelIndex detail = at(model, "b1/a2/t/p1/l12/d1");
        day.data->TLFLandings->RemoveLine(day.data->TLFLandings->FindLine(12));
        QVERIFY(model.Cells(line).gone);
        QVERIFY(model.Cells(detail).gone);
        QVERIFY(model.Cells(at(model, "b1/a2/t/p1")).gone);
        QCOMPARE(model.data(line).toString(), QString());

        const auto list = std::make_unique<TMergedSaleList>(BuildMergedSaleList(*day.data));
        list->SortLists();
        model.Rebuild(list.get(), false);
        QVERIFY(!model.IndexOfKey(QStringLiteral("b1/a2/t/p1")).isValid());
        QCOMPARE(model.LineCount(), 5);
        QCOMPARE(model.Cells(at(model, "b1/a2/t")).texts.mid(0, 3), QStringList({"Telefon", "200", "200"}));
    }
};

QTEST_GUILESS_MAIN(SaleListViews)
#include "tst_salelistviews.moc"
