// The bidding's two models: the lot list (rows hold ids and the values shown) and the grid of
// bidders, with the pure functions that say what a cell shows.
#include "auction/session/biddersmodel.h"
#include "auction/session/lotlistmodel.h"
#include "shared/Pelmor_screenformat.h"

#include <QAbstractItemModelTester>
#include <QtTest>

// Registering both types lets QTest::addColumn and QFETCH carry BidderColour and TLotInfo values
// as test data in the data-driven tests below.
Q_DECLARE_METATYPE(BidderColour)
Q_DECLARE_METATYPE(TLotInfo)

namespace {
// Every lot has begin price 1234.5 and steps 0.5 down and 0.25 up, so in the default screen format
// each expected row shares the cells "1.234,50" and "0,50 / 0,25"; only the id, text and sale
// fields vary.
TLotInfo lot(int id, const QString &text, bool sold = false, double priceEnd = 0, const QString &winner = {})
{
    TLotInfo l;
    l.RecId = id;
    l.LotText = text;
    l.PriceBegin = 1234.5;
    l.IntervallDown = 0.5;
    l.IntervallUp = 0.25;
    l.Sold = sold;
    l.PriceEnd = priceEnd;
    l.Winner = winner;
    return l;
}

// The list is returned as a unique_ptr so a test can replace it, free the lots a model was filled
// from, and check what the model's rows still lead to.
std::unique_ptr<TLotInfoList> listOf(const QList<TLotInfo> &lots)
{
    auto list = std::make_unique<TLotInfoList>();
    for (const TLotInfo &l : lots)
        list->Add(l);
    return list;
}

// Reads each column through index().data(), so it checks the model's display path and not CellText
// alone.
QStringList rowTexts(const LotListModel &model, int row)
{
    QStringList out;
    for (int c = 0; c < model.columnCount(); ++c)
        out << model.index(row, c).data().toString();
    return out;
}
} // namespace

class TestBiddingStateModels : public QObject
{
    Q_OBJECT
private slots:
    // The screen format is process-wide and intervallText changes it; resetting after every test
    // keeps the other tests on the default format, with a comma for decimals and a dot for
    // thousands.
    void cleanup() { ScreenFormat::reset(); }

    void lotCells_data()
    {
        QTest::addColumn<TLotInfo>("lot");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("unsold: no final price")
            << lot(1, QStringLiteral("Upsi")) << QStringList{"Upsi", "1.234,50", "0,50 / 0,25", "", ""};
        QTest::newRow("sold") << lot(2, QStringLiteral("Hýsa"), true, 19.25, QStringLiteral("(12) Keypari"))
                              << QStringList{"Hýsa", "1.234,50", "0,50 / 0,25", "19,25", "(12) Keypari"};
        // Sold is false here although PriceEnd is 8, and the price cell stays empty while the
        // winner text still shows, so the price cell follows Sold and not a nonzero PriceEnd.
        QTest::newRow("no winner keeps the price out")
            << lot(3, QStringLiteral("Toskur"), false, 8, QStringLiteral("Ongin keypari"))
            << QStringList{"Toskur", "1.234,50", "0,50 / 0,25", "", "Ongin keypari"};
    }
    void lotCells()
    {
        QFETCH(TLotInfo, lot);
        QFETCH(QStringList, texts);
        // ColumnCount must equal the five texts in each data row, or texts.at(c) would run past
        // the list.
        for (int c = 0; c < LotListModel::ColumnCount; ++c)
            QCOMPARE(LotListModel::CellText(lot, c), texts.at(c));
    }

    void lotHeadersAndFill()
    {
        LotListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The model has five columns whether or not it holds any rows.
        QCOMPARE(model.columnCount(), 5);
        QCOMPARE(model.headerData(LotListModel::ColFish, Qt::Horizontal).toString(), QStringLiteral("Fiskur"));
        QCOMPARE(model.headerData(LotListModel::ColPriceEnd, Qt::Horizontal).toString(), QStringLiteral("Endaligur prísur"));
        QCOMPARE(model.headerData(LotListModel::ColWinner, Qt::Horizontal).toString(), QStringLiteral("Keypari"));
        // The lots go in with ids 1, 2, 3 in that order, and the checks below show the model lists
        // them in reverse: row 0 is "Upsi" with id 3.
        auto lots = listOf({lot(1, QStringLiteral("Toskur")), lot(2, QStringLiteral("Hýsa")), lot(3, QStringLiteral("Upsi"))});
        model.FillLotList(lots.get());
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(rowTexts(model, 0).first(), QStringLiteral("Upsi"));
        QCOMPARE(rowTexts(model, 2).first(), QStringLiteral("Toskur"));
        // RecIdRole is read from the winner column, so the row's id is served from a column other
        // than the first.
        QCOMPARE(model.index(0, LotListModel::ColWinner).data(LotListModel::RecIdRole).toInt(), 3);
        // Filling with nullptr empties the model.
        model.FillLotList(nullptr);
        QCOMPARE(model.rowCount(), 0);
    }

    void updateChangesFirstRowOfTheId()
    {
        LotListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // AddLotRow appends, so id 5 sits at rows 0 and 2, and the update below must pick only one
        // of them.
        model.AddLotRow(lot(5, QStringLiteral("old")));
        model.AddLotRow(lot(6, QStringLiteral("other")));
        model.AddLotRow(lot(5, QStringLiteral("again")));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        const TLotInfo sold = lot(5, QStringLiteral("again"), true, 20, QStringLiteral("W"));
        model.UpdateLotRow(&sold);
        // Row 0, the first row holding id 5, takes all of the new values; the later row with the
        // same id keeps its empty final price.
        QCOMPARE(rowTexts(model, 0), (QStringList{"again", "1.234,50", "0,50 / 0,25", "20,00", "W"}));
        QCOMPARE(model.index(2, LotListModel::ColPriceEnd).data().toString(), QString());
        // One update emits exactly one dataChanged.
        QCOMPARE(changed.size(), 1);

        // A lot without a row, and no lot at all, change nothing.
        const TLotInfo unknown = lot(99, QStringLiteral("x"), true, 1, QStringLiteral("nobody"));
        model.UpdateLotRow(&unknown);
        model.UpdateLotRow(nullptr);
        // The count is still 1, because neither the unknown id 99 nor a null lot emits anything.
        QCOMPARE(changed.size(), 1);
    }

    void rowsNeverLeadToFreedLots()
    {
        auto lots = listOf({lot(1, QStringLiteral("first")), lot(2, QStringLiteral("second"))});
        LotListModel model;
        model.FillLotList(lots.get());
        // Fill reversed the order, so row 0 holds id 2 and row 1 holds id 1.
        QCOMPARE(model.LotOfRow(0, lots.get())->LotText, QStringLiteral("second"));

        // A new lot list frees the old lots; the rows still stand until the model is refilled.
        lots = listOf({lot(2, QStringLiteral("second, as sent again"))});
        // LotOfRow looks up the row's stored id in the list it is passed; id 1 is not in the new
        // list, so the answer is null and not the freed lot.
        QVERIFY(!model.LotOfRow(1, lots.get()));
        QCOMPARE(model.LotOfRow(0, lots.get())->LotText, QStringLiteral("second, as sent again"));
        // The row keeps its id after the list is replaced, and a row past the end answers -1.
        QCOMPARE(model.RecIdOfRow(1), 1);
        QCOMPARE(model.RecIdOfRow(2), -1);
        // A null list, or a row beyond the rows, gives a null lot.
        QVERIFY(!model.LotOfRow(0, nullptr));
        QVERIFY(!model.LotOfRow(5, lots.get()));
    }

    void intervallText()
    {
        TLotInfo l;
        l.IntervallDown = 1234.5;
        l.IntervallUp = 0.05;
        // Both numbers get two decimals and a thousands separator: 1234.5 becomes "1.234,50" and
        // 0.05 becomes "0,05".
        QCOMPARE(LotListModel::IntervallText(l), QStringLiteral("1.234,50 / 0,05"));
        // The numbers follow the screen format, not a fixed one.
        ScreenFormat english;
        english.decimalSeparator = QLatin1Char('.');
        english.thousandSeparator = QLatin1Char(',');
        ScreenFormat::setCurrent(english);
        // After setCurrent the same lot is formatted with the English separators, with no refill
        // or reset of the model.
        QCOMPARE(LotListModel::IntervallText(l), QStringLiteral("1,234.50 / 0.05"));
    }

    void bidderCells_data()
    {
        QTest::addColumn<bool>("sale");
        QTest::addColumn<bool>("mackerel");
        QTest::addColumn<bool>("holder");
        QTest::addColumn<int>("bidding");
        QTest::addColumn<bool>("lot");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("painted");
        QTest::addColumn<QString>("text");
        QTest::addColumn<BidderColour>("colour");
        QTest::addColumn<bool>("lamp");
        // The rows below show that every mackerel case is white, every other painted case is lime,
        // and only a shown, non-blank name lights the lamp.
        const auto none = BidderColour::None, white = BidderColour::White, lime = BidderColour::Lime;
        const QString n = QStringLiteral("(101) Keypari");
        QTest::newRow("no sale header: nothing") << false << false << false << 1 << true << 0 << 0 << n << false << "" << none << false;
        QTest::newRow("a bidder with his lamp") << true << false << false << 1 << true << 0 << 1 << n << true << n << lime << true;
        QTest::newRow("no lot: no names") << true << false << false << 1 << false << 0 << 0 << n << true << "" << lime << false;
        QTest::newRow("blank name: no lamp") << true << false << false << 1 << true << 0 << 0 << "  " << true << "" << lime << false;
        QTest::newRow("mackerel, one bidder") << true << true << false << 1 << true << 0 << 0 << n << true
                                              << "1 keypari við" << white << false;
        // With three bidding the summary shows even with no lot, while a single bidder shows "1
        // keypari við" and nobody bidding shows nothing.
        QTest::newRow("mackerel, several") << true << true << false << 3 << false << 0 << 0 << "" << true
                                           << "Fleiri keyparar við" << white << false;
        QTest::newRow("mackerel, nobody") << true << true << false << 0 << true << 0 << 0 << "" << true << "" << white << false;
        QTest::newRow("mackerel, other cells empty") << true << true << false << 3 << true << 0 << 1 << n << true << ""
                                                     << white << false;
        // The holder skips the summary and sees the names with lamps, here at row 1, column 0.
        QTest::newRow("mackerel, the holder sees names") << true << true << true << 3 << true << 1 << 0 << n << true << n
                                                         << white << true;
    }
    void bidderCells()
    {
        QFETCH(bool, sale);
        QFETCH(bool, mackerel);
        QFETCH(bool, holder);
        QFETCH(int, bidding);
        QFETCH(bool, lot);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, name);
        QFETCH(bool, painted);
        QFETCH(QString, text);
        QFETCH(BidderColour, colour);
        QFETCH(bool, lamp);
        // Brace initialisation follows the field order sale, mackerel, holder, bidding count, lot.
        const BidderGridContext context{sale, mackerel, holder, bidding, lot};
        const BidderCell cell = BidderCellFor(context, row, column, name);
        QCOMPARE(cell.Painted, painted);
        QCOMPARE(cell.Text, text);
        QCOMPARE(cell.Colour, colour);
        QCOMPARE(cell.Lamp, lamp);
        // Bold is expected to equal Painted in every row, so no separate column is kept for it.
        QCOMPARE(cell.Bold, painted);
    }

    void biddersGridHoldsIds()
    {
        TAuctionDataStore store;
        store.AuctionUsers = std::make_unique<TAuctionUserList>();
        for (int id : {11, 12, 13})
            store.AuctionUsers->Add(TAuctionUser{id, QStringLiteral("K%1").arg(id), true});
        BidderGridContext context{true, false, false, 3, true};
        // The lambda captures context by reference, so the model's callback returns the current
        // value of the local and not a copy made at construction.
        BiddersModel model(store.data(), [&] { return context; });
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The three ids fill a two-column grid row by row: 11 and 12 on row 0, and 13 at row 1,
        // column 0, which gives two rows.
        model.Fill(true, {11, 12, 13});
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), 2);
        QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("K13"));
        QVERIFY(model.index(1, 0).data(BiddersModel::LampRole).toBool());
        // The name is looked up again: a new list without the bidder leaves the cell empty.
        store.AuctionUsers = std::make_unique<TAuctionUserList>();
        store.AuctionUsers->Add(TAuctionUser{11, QStringLiteral("K11 nýtt"), true});
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("K11 nýtt"));
        // The cell still holds id 12, but no name is found in the new list, so the text is empty
        // while ClientIdRole still gives 12.
        QCOMPARE(model.index(0, 1).data().toString(), QString());
        QCOMPARE(model.index(0, 1).data(BiddersModel::ClientIdRole).toInt(), 12);
        // A smaller grid keeps only the cells inside it.
        model.Resize(2, 1);
        QCOMPARE(model.rowCount(), 1);
        model.Resize(2, 3);
        QCOMPARE(model.index(1, 0).data(BiddersModel::ClientIdRole).toInt(), -1);
        QCOMPARE(model.index(0, 1).data(BiddersModel::ClientIdRole).toInt(), 12);
        // Fill rebuilds the grid from the ids given, one id in one column and one row here.
        model.Fill(false, {11});
        QCOMPARE(model.columnCount(), 1);
        QCOMPARE(model.rowCount(), 1);
        model.Clear();
        // Clear drops the ids but still answers index(0, 0), with -1 for an empty cell.
        QCOMPARE(model.index(0, 0).data(BiddersModel::ClientIdRole).toInt(), -1);
    }
};

QTEST_MAIN(TestBiddingStateModels)
#include "tst_biddingstatemodels.moc"
