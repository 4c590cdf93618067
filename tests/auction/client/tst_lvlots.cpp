/*
 * Tests LotListView, the tree of lots. The lots live in a file-level unique_ptr, as a session
 * keeps them, and loadLots refills it from records written out of TLotInfo values. cleanup drops
 * the list and restores the screen format, so no test sees another's lots or number format.
 * LotOfRow always resolves a row against the list it is handed. It gives null when that list is
 * gone or no longer holds the row's id.
 */
#include "shared/Pelmor_screenformat.h"
#include "auction/net/lotrecords.h"
#include "auction/client/lvlots.h"

#include <QtTest>

namespace {
// Each lot gets the same begin price 1234.5 and steps 0.5 / 0.25, so every row shows "1.234,50"
// and "0,50 / 0,25" in the default format. Only the id, text and sale fields vary.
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

QStringList rowTexts(const QTreeWidgetItem *row)
{
    QStringList out;
    for (int c = 0; c < row->columnCount(); ++c)
        out << row->text(c);
    return out;
}

// The lot list as a session keeps it.
std::unique_ptr<TLotInfoList> Lots;

// LoadLots replaces whatever Lots held with a list read from the written records, and the count
// passed is the number of lots given.
void loadLots(const QList<TLotInfo> &lots) { LoadLots(Lots, writeRecords(lots), lots.size()); }
}

class LotListViewTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        Lots.reset();
        // intervallText switches to an English format, so the format is reset here.
        ScreenFormat::reset();
    }

    void viewIsNamedAndReadOnly()
    {
        LotListView view;
        QCOMPARE(view.objectName(), QStringLiteral("lvLots"));
        QCOMPARE(view.columnCount(), 5);
        QCOMPARE(view.headerItem()->text(LotListView::ColFish), QStringLiteral("Fiskur"));
        QCOMPARE(view.headerItem()->text(LotListView::ColPriceEnd), QStringLiteral("Endaligur prísur"));
        QCOMPARE(view.headerItem()->text(LotListView::ColWinner), QStringLiteral("Keypari"));
        QCOMPARE(view.editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(view.selectionBehavior(), QAbstractItemView::SelectRows);
    }

    void fillPutsLatestOnTop()
    {
        // Lots 1, 2 and 3 are loaded in that order and the view shows them newest first. Row 0 is
        // Upsi, row 1 is Hýsa (the only sold one), and row 2 is Toskur.
        loadLots({lot(1, QStringLiteral("Toskur")), lot(2, QStringLiteral("Hýsa"), true, 19.25, QStringLiteral("(12) Keypari")),
                  lot(3, QStringLiteral("Upsi"))});
        LotListView view;
        view.FillLotList(Lots.get());
        QCOMPARE(view.topLevelItemCount(), 3);
        QCOMPARE(rowTexts(view.topLevelItem(0)),
                 (QStringList{"Upsi", "1.234,50", "0,50 / 0,25", "", ""}));  // unsold: no final price
        QCOMPARE(rowTexts(view.topLevelItem(1)),
                 (QStringList{"Hýsa", "1.234,50", "0,50 / 0,25", "19,25", "(12) Keypari"}));
        QCOMPARE(view.topLevelItem(2)->text(LotListView::ColFish), QStringLiteral("Toskur"));

        // A null list leaves the view empty.
        view.FillLotList(nullptr);
        QCOMPARE(view.topLevelItemCount(), 0);
    }

    void updateChangesFirstRowOfTheId()
    {
        LotListView view;
        view.AddLotRow(lot(5, QStringLiteral("old")));
        view.AddLotRow(lot(6, QStringLiteral("other")));
        view.AddLotRow(lot(5, QStringLiteral("again")));
        auto *stray = new QTreeWidgetItem(QStringList{QStringLiteral("no lot")});
        // The stray row at index 0 has no lot behind it. That puts the first row with id 5 at
        // index 1 and the second at index 3.
        view.insertTopLevelItem(0, stray);

        const TLotInfo sold = lot(5, QStringLiteral("again"), true, 20, QStringLiteral("W"));
        // Only the first row with id 5 takes the sale: index 1 gets "20,00" and "W", index 3 keeps
        // an empty price, and the stray row is untouched.
        view.UpdateLotRow(&sold);
        QCOMPARE(view.topLevelItem(1)->text(LotListView::ColPriceEnd), QStringLiteral("20,00"));
        QCOMPARE(view.topLevelItem(1)->text(LotListView::ColWinner), QStringLiteral("W"));
        QCOMPARE(view.topLevelItem(3)->text(LotListView::ColPriceEnd), QString());
        QCOMPARE(rowTexts(stray), QStringList{QStringLiteral("no lot")});

        // A lot without a row, and no lot at all, change nothing.
        const TLotInfo unknown = lot(99, QStringLiteral("x"), true, 1, QStringLiteral("nobody"));
        view.UpdateLotRow(&unknown);
        view.UpdateLotRow(nullptr);
        for (int i = 0; i < view.topLevelItemCount(); ++i)
            QVERIFY(view.topLevelItem(i)->text(LotListView::ColWinner) != QStringLiteral("nobody"));
    }

    void rowsNeverLeadToFreedLots()
    {
        loadLots({lot(1, QStringLiteral("first")), lot(2, QStringLiteral("second"))});
        LotListView view;
        view.FillLotList(Lots.get());
        QTreeWidgetItem *rowOf2 = view.topLevelItem(0);
        QTreeWidgetItem *rowOf1 = view.topLevelItem(1);
        QCOMPARE(LotListView::LotOfRow(rowOf2, Lots.get())->LotText, QStringLiteral("second"));

        // A new lot list frees the old lots; the rows still stand until the view is refilled.
        loadLots({lot(2, QStringLiteral("second, as sent again"))});
        // The new list no longer has id 1, so its row resolves to nothing. The row of id 2
        // resolves to the lot as sent again, and RecIdOfRow still reads 1 from the old row.
        QVERIFY(!LotListView::LotOfRow(rowOf1, Lots.get()));
        QCOMPARE(LotListView::LotOfRow(rowOf2, Lots.get())->LotText, QStringLiteral("second, as sent again"));
        QCOMPARE(LotListView::RecIdOfRow(rowOf1), 1);
        // With no list at all, even a row whose id was present resolves to null.
        Lots.reset();
        QVERIFY(!LotListView::LotOfRow(rowOf2, Lots.get()));
    }

    void intervallText()
    {
        TLotInfo l;
        l.IntervallDown = 1234.5;
        l.IntervallUp = 0.05;
        // Both numbers get two decimals in the default format: 1234.5 becomes "1.234,50" with a
        // dot for thousands, and 0.05 becomes "0,05".
        QCOMPARE(LotListView::IntervallText(l), QStringLiteral("1.234,50 / 0,05"));
        // The numbers follow the screen format, not a fixed one.
        ScreenFormat english;
        english.decimalSeparator = QLatin1Char('.');
        english.thousandSeparator = QLatin1Char(',');
        ScreenFormat::setCurrent(english);
        QCOMPARE(LotListView::IntervallText(l), QStringLiteral("1,234.50 / 0.05"));
    }
};

QTEST_MAIN(LotListViewTest)
#include "tst_lvlots.moc"
