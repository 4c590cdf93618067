/*
 * Tests the purchase list: the wrapping of a message into pieces by pixel width, and the coloured,
 * grouped lines that Add builds newest first. It also covers the rules for when purchases are
 * shown or logged by sale kind and user role, and the item model that mirrors the list and signals
 * its inserted rows.
 */
#include "auction/session/purchaselist.h"
#include "auction/session/purchaselog.h"
#include "auction/session/salelistchain.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

class TestPurchaseList : public QObject
{
    Q_OBJECT
private slots:
    void wrapping_data();
    void wrapping();
    void separatorsAndVisibility();
    void modelFollowsTheList();
};

void TestPurchaseList::wrapping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("pieces");

    // 667 px hold 100 characters: the piece ends at the first blank or comma after the 100th.
    const QString a100 = QString(100, 'a');
    // The piece ends at the first blank after the 100th character, and the blank stays at the end
    // of the first piece.
    QTest::newRow("break after the 100th character") << a100 + "bb cc" << 667 << QStringList{a100 + "bb ", "cc"};
    // Here the only blank is the 100th character itself, so the text stays in one piece.
    QTest::newRow("a blank at the 100th does not break") << QString(99, 'a') + " bcd" << 667
                                                          << QStringList{QString(99, 'a') + " bcd"};
    QTest::newRow("a comma at the 101st breaks") << a100 + ",x" << 667 << QStringList{a100 + ",", "x"};
    const QString line200 = QString(100, 'k') + " " + QString(99, 'm') + ",z";
    QTest::newRow("200 characters") << line200 << 667
                                    << QStringList{QString(100, 'k') + " ", QString(99, 'm') + ",z"};
    // At 13 px each piece breaks at the next blank, keeping the blank.
    QTest::newRow("narrow list") << "ab cd ef" << 13 << QStringList{"ab ", "cd ", "ef"};
}

void TestPurchaseList::wrapping()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QStringList, pieces);
    QCOMPARE(WrapPurchaseText(text, width), pieces);
    // Joining the pieces gives the input back, so wrapping never drops or adds characters.
    QCOMPARE(pieces.join(QString()), text);
}

void TestPurchaseList::separatorsAndVisibility()
{
    PurchaseList list;
    // With the last argument false, a purchase gets no lines, while separators and banners show
    // regardless.
    list.Add("fyrst", PurchaseNew, 13, true);
    list.Add("Skilji", PurchaseSeparator, 667, false); // separators show in a mackerel sale too
    list.Add(QString(), PurchaseBanner, 667, false);
    list.Add("ab cd", PurchaseChanged, 13, false);     // a purchase does not
    list.Add("ab cd", 7, 13, true);                    // an unknown event in black
    // Each message's lines share its group, numbered in the order added; the hidden purchase
    // got none.
    const QList<PurchaseListLine> expected{
        {"ab ", PurchaseColour::Black, 4},   {"cd", PurchaseColour::Black, 4},
        {"", PurchaseColour::Maroon, 3},     {"* * *  NÝGGJUR SØLULISTI  * * *", PurchaseColour::Maroon, 3},
        {"", PurchaseColour::Maroon, 3},     {"", PurchaseColour::Black, 2},
        {"Skilji", PurchaseColour::Black, 2}, {"", PurchaseColour::Black, 2},
        {"fyrst", PurchaseColour::Green, 1},
    };
    // Newest first. A separator and a banner each get a blank line above and below, and unknown
    // event 7 is black.
    QCOMPARE(list.Lines(), expected);

    SaleData d;
    // Without a telephone sale, purchases show for a buyer.
    QVERIFY(PurchasesVisible(d, UserRole::Buyer));
    d.TLFSale = std::make_unique<TSale>();
    d.TLFSale->MackerelSale = true;
    QVERIFY(!PurchasesVisible(d, UserRole::Buyer));
    QVERIFY(PurchasesVisible(d, UserRole::Accounting));
    QVERIFY(!PurchaseLogAllowed(d, UserRole::Accounting));
    QVERIFY(PurchaseLogAllowed(d, UserRole::AuctionHolder));
}

void TestPurchaseList::modelFollowsTheList()
{
    PurchaseListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.Add("ab cd", PurchaseNew, 13, true);
    // A hidden purchase adds no rows, so rowsInserted does not fire.
    model.Add("hidden", PurchaseNew, 13, false); // no rows, no signal
    model.Add(QString(), PurchaseBanner, 667, false);
    QCOMPARE(inserted.size(), 2);
    // Two rows from "ab cd" and three from the banner; newest on top puts the banner at rows 0 to
    // 2, in group 2.
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.index(1, 0).data().toString(), salelisttexts::NewSaleListBanner);
    QCOMPARE(model.index(1, 0).data(PurchaseListModel::ColourRole).toInt(), int(PurchaseColour::Maroon));
    QCOMPARE(model.index(3, 0).data().toString(), QStringLiteral("ab "));
    QCOMPARE(model.index(3, 0).data(PurchaseListModel::GroupRole).toInt(), 1);
    QCOMPARE(model.index(0, 0).data(PurchaseListModel::GroupRole).toInt(), 2);
    // Clear leaves no rows.
    model.Clear();
    QCOMPARE(model.rowCount(), 0);
}

QTEST_GUILESS_MAIN(TestPurchaseList)
#include "tst_purchaselist.moc"
