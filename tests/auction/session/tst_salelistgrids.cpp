// The user's own business of the day: the six aggregations of the sale data, the grids made from
// them with their number formats and empty messages, and the on-line list's caption and order.
#include "auction/session/salelistgrids.h"

#include "support/saleday.h"

#include <QtTest>

namespace {

// The buyer whose business these tests inspect; buyer 9 buys one other line and 99 buys nothing.
constexpr qint32 Buyer = 7;

// SoldTLFLines lists lines only for a user whose role is Seller.
TOUser user(qint32 userNo, UserRole role)
{
    TOUser u;
    u.UserNo = userNo;
    u.setRole(role);
    return u;
}

// QList::value gives an empty list for a row index past the end.
QStringList row(const GridContent &g, int r) { return g.rows.value(r); }

// Buyer 7 buys 100 kg at 10 and 100 kg at 20 of species 1 (two landings), 100 kg of a sampled
// line of species 2 (60 % species 3 and 40 % species 4) and 50 kg of a cancelled landing.
SaleDayBuilder boughtDay()
{
    // This day has no floor sale, so it serves the telephone grids only.
    SaleDayBuilder b;
    b.floor = false;
    b.landing(1, QStringLiteral("Nakkur"));
    b.line(11, 1, 1, 500);
    b.line(12, 1, 2, 100).Sampled = true;
    b.detail(12, 3, 60, 1);
    b.detail(12, 4, 40, 3);
    b.landing(2, QStringLiteral("Tindur"));
    b.line(21, 2, 1, 500);
    b.landing(3, QStringLiteral("Kvívík")).Cancelled = true;
    b.line(31, 3, 1, 50);
    b.purchase(11, Buyer, 100, 10);
    b.purchase(21, Buyer, 100, 20);
    b.purchase(12, Buyer, 100, 12, 10);
    b.purchase(31, Buyer, 50, 30);
    b.purchase(21, 9, 100, 25); // another buyer's
    return b;
}

} // namespace

class SaleListGrids : public QObject
{
    Q_OBJECT
private slots:
    void boughtTelephoneTotals_data()
    {
        QTest::addColumn<bool>("showStikk");
        QTest::addColumn<QList<QStringList>>("rows");
        // Sample as one species: species 1 is 100 * 10 + 100 * 20 = 3000 over 200 kg, 15,00 a kg;
        // species 2 is 1200 over 100 kg; 4200 over 300 kg gives 14,00. The cancelled landing's 50
        // kg and buyer 9's purchase count nowhere.
        QTest::newRow("sample as its own species") << true << QList<QStringList>{
            {"Keypt á søluni", "Kg", "Kr", "Tils kr"},
            {"Fiskur 1", "200", "15,00", "3.000"},
            {"Fiskur 2", "100", "12,00", "1.200"},
            {"", "300", "14,00", "4.200"}};
        // 60 kg at 10 + 1 and 40 kg at 10 + 3.
        QTest::newRow("sample split into its details") << false << QList<QStringList>{
            {"Keypt á søluni", "Kg", "Kr", "Tils kr"},
            {"Fiskur 1", "200", "15,00", "3.000"},
            {"Fiskur 3", "60", "11,00", "660"},
            {"Fiskur 4", "40", "13,00", "520"},
            {"", "300", "13,93", "4.180"}};
    }
    void boughtTelephoneTotals()
    {
        QFETCH(bool, showStikk);
        QFETCH(QList<QStringList>, rows);
        const auto data = boughtDay().build();
        const auto totals = BoughtTLFTotals(*data, Buyer, showStikk);
        QVERIFY(totals);
        const GridContent g = BoughtTLFGrid(*totals);
        QCOMPARE(g.rows, rows);
        // The first column is 150 wide, and message stays false because there are purchases to
        // show.
        QCOMPARE(g.widths.value(0), 150);
        QVERIFY(!g.message);
    }

    void boughtTelephoneLines()
    {
        const auto data = boughtDay().build();
        const auto purchases = BoughtTLFPurchases(*data, Buyer);
        QVERIFY(purchases);
        // The cancelled landing's purchase is left out; by caption and species as text.
        QCOMPARE(BoughtLinesTLFGrid(*purchases, false).rows, (QList<QStringList>{
            {"Seljari", "Avr.dagur", "Fiskaslag", "Kg", "Kr", "Tils"},
            {"Nakkur - VN", "30.12", "Fiskur 1", "100", "10,00", "1.000"},
            {"Nakkur - VN", "30.12", "Fiskur 2", "100", "12,00", "1.200"},
            {"Tindur - VN", "30.12", "Fiskur 1", "100", "20,00", "2.000"},
            {"", "", "", "", "", ""}}));
        // With the second argument true, the landing-date column is left empty.
        QCOMPARE(BoughtLinesTLFGrid(*purchases, true).rows.at(1).at(1), QString());
    }

    void nothingBoughtShowsTheMessage()
    {
        const auto data = boughtDay().build();
        // A buyer with no purchases still gets a totals object; its grid is a single message cell,
        // 300 wide.
        const GridContent g = BoughtTLFGrid(*BoughtTLFTotals(*data, 99, true));
        QVERIFY(g.message);
        QCOMPARE(g.rows, (QList<QStringList>{{"Tú hevur onki keypt enn á hesari søluni"}}));
        QCOMPARE(g.widths, QList<int>({300}));
        // The lines grid keeps its header row and one empty last row.
        QCOMPARE(BoughtLinesTLFGrid(*BoughtTLFPurchases(*data, 99), false).rows.size(), 2);
    }

    void withoutTelephoneSaleNothing()
    {
        SaleDayBuilder b;
        b.telephone = false;
        const auto data = b.build();
        // Without a telephone sale, both telephone results are null and the seller's list is
        // empty.
        QVERIFY(!BoughtTLFTotals(*data, Buyer, true));
        QVERIFY(!BoughtTLFPurchases(*data, Buyer));
        QVERIFY(SoldTLFLines(*data, user(501, UserRole::Seller)).isEmpty());
    }

    // The seller of the cancelled landing (501 + 2) still sees its line.
    void soldTelephoneLines()
    {
        const auto data = boughtDay().build();
        const qint32 seller = 503; // landing 3, cancelled
        // Landing 3's 50 kg line, sold whole at 30: 50 * 30 = 1500 with 0 left; the last row sums
        // the line but leaves the remaining quantity blank.
        QCOMPARE(SoldTLFGrid(SoldTLFLines(*data, user(seller, UserRole::Seller))).rows, (QList<QStringList>{
            {"Selt á søluni", "Ásettur MP", "Fingin MP", "Status MP", "Nøgd fráb.", "Nøgd seld", "Nøgd eftir", "Tils. kr."},
            {"4. Fiskur 1", "0,00", "30,00", "30,00", "50", "50", "0", "1.500"},
            {"", "0,00", "30,00", "30,00", "50", "50", "", "1.500"}}));
        // The two lines of landing 1.
        QCOMPARE(SoldTLFLines(*data, user(501, UserRole::Seller)).size(), 2);
        // Only a seller sells.
        QVERIFY(SoldTLFLines(*data, user(seller, UserRole::Buyer)).isEmpty());
    }

    void soldNothingLeavesPricesOfTheLastRowEmpty()
    {
        SaleDayBuilder b;
        b.floor = false;
        b.landing(1, QStringLiteral("Nakkur"));
        // The last argument shows in the grid's set-price column as 10,00, and nothing is bought
        // of the 400 kg.
        b.line(11, 1, 1, 400, false, 10);
        const auto data = b.build();
        const GridContent g = SoldTLFGrid(SoldTLFLines(*data, user(501, UserRole::Seller)));
        QCOMPARE(row(g, 1), QStringList({"1. Fiskur 1", "10,00", "0,00", "0,00", "400", "0", "400", "0"}));
        // With nothing sold, the last row keeps the set price and quantities but leaves the got
        // price, status and sum empty.
        QCOMPARE(row(g, 2), QStringList({"", "10,00", "", "", "400", "", "400", ""}));
        // An empty line list gives only the message row.
        QCOMPARE(SoldTLFGrid({}).rows, (QList<QStringList>{{"Tú eigur onki at selja á hesari søluni"}}));
    }

    void floorGrids()
    {
        SaleDayBuilder b;
        b.telephone = false;
        b.avr(71, 1, 600, QStringLiteral("Bátur A"));
        b.avr(72, 1, 601, QStringLiteral("Bátur B"));
        b.avr(73, 2, 602, QStringLiteral("Bátur C"));
        b.avr(74, 1, 603, QString());
        b.parti(1, 1, {{71, 2, 100}}, Buyer, 10);
        b.parti(2, 2, {{71, 2, 100}}, Buyer, 20);
        b.parti(3, 3, {{74, 1, 0.4}}, Buyer, 5);
        b.parti(4, 4, {{71, 1, 50}, {72, 1, 30}}, 9, 8); // sub-lines of sellers 600 and 601
        b.parti(5, 5, {{73, 2, 70}}, Buyer, 9);           // another sale place
        const auto data = b.build();
        // At place 1, buyer 7 has species 2 at 100 * 10 + 100 * 20 = 3000 over 200 kg, 15,00;
        // species 1 is 0.4 kg at 5, which gives 2 and shows 0 kg; the total is 3002 over 200.4 kg,
        // 14,98, with kg rounded to 200.
        QCOMPARE(BoughtGOLVGrid(BoughtGOLVTotals(*data, Buyer, 1)).rows, (QList<QStringList>{
            {"Keypt á søluni", "Kg", "Kr", "Tils kr"},
            {"Fiskur 1", "0", "5,00", "2"},
            {"Fiskur 2", "200", "15,00", "3.000"},
            {"", "200", "14,98", "3.002"}}));
        // Named sellers first, then the line without a vessel name; 0.4 kg shows nothing here.
        QCOMPARE(BoughtLinesGOLVGrid(BoughtGOLVLines(*data, Buyer, 1)).rows, (QList<QStringList>{
            {"Seljari", "Fiskaslag", "Kg", "Kr", "Tils"},
            {"Bátur A - B", "Fiskur 2", "100", "10,00", "1.000"},
            {"Bátur A - B", "Fiskur 2", "100", "20,00", "2.000"},
            {" - B", "Fiskur 1", "", "5,00", "2"},
            {"", "", "", "", ""}}));
        // Seller 601 owns landing 72, so only parti 4's 30 kg sub-line at 8 counts: 30 * 8 = 240.
        QCOMPARE(SoldGOLVGrid(SoldGOLVTotals(*data, 601, 1)).rows, (QList<QStringList>{
            {"Selt á søluni", "Kg", "M.prísur", "Tils kr"},
            {"Fiskur 1", "30", "8,00", "240"},
            {"", "30", "8,00", "240"}}));
        QCOMPARE(BoughtGOLVGrid(BoughtGOLVTotals(*data, 99, 1)).rows.at(0).at(0),
                 QStringLiteral("Tú hevur onki keypt enn á hesari søluni"));
        QCOMPARE(SoldGOLVGrid(SoldGOLVTotals(*data, 99, 1)).rows.at(0).at(0),
                 QStringLiteral("Tú eigur onki at selja á hesari søluni"));
    }

    void cellPaintingRule_data()
    {
        QTest::addColumn<int>("rowIndex");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<bool>("left");
        // The header row is fixed and left-aligned; in a body row only column 0 is fixed, column 2
        // is left-aligned text and column 3 a right-aligned number; the last row is fixed but
        // right-aligned in a number column.
        QTest::newRow("header") << 0 << 3 << true << true;
        QTest::newRow("fixed column") << 1 << 0 << true << true;
        QTest::newRow("text column") << 1 << 2 << false << true;
        QTest::newRow("number") << 1 << 3 << false << false;
        QTest::newRow("last row") << 2 << 3 << true << false;
    }
    void cellPaintingRule()
    {
        QFETCH(int, rowIndex);
        QFETCH(int, column);
        QFETCH(bool, fixed);
        QFETCH(bool, left);
        // The telephone lines grid: header, one purchase, last row; columns 0 to 2 hold text.
        const GridContent g = BoughtLinesTLFGrid({BoughtPurchaseRow{}}, false);
        QCOMPARE(g.fixedCell(rowIndex, column), fixed);
        QCOMPARE(g.leftAligned(rowIndex, column), left);
    }

    void onlineList()
    {
        TOUserList users;
        auto add = [&](const char *name, int role, int clients, bool online = true) {
            TOUser u;
            u.Name1 = QString::fromUtf8(name);
            u.Role = role;
            u.Clients = clients;
            u.OnLine = online;
            // LoggedIn grows with the client count, so each user's login time differs.
            u.LoggedIn = 45292.5 + clients;
            users.Add(u);
        };
        add("Ørvur", 3, 10);
        add("Anna", 1, 9);
        add("Bjarni", 2, 1);
        add("Dánjal", 4, 2, false);
        const OnlineList list = BuildOnlineList(&users);
        // 3 of the 4 users are on line; 20 is their clients 10 + 9 + 1, without the off-line
        // user's 2.
        QCOMPARE(list.caption(), QStringLiteral("On-line (3/20)"));
        // Rows come sorted by name, so Anna is first although added second; role 1 shows K, role 2
        // shows A with image 17, role 3 shows S.
        QCOMPARE(list.rows.at(0).texts, QStringList({"Anna", "K", "10-01-2024 12:00:00", "9"}));
        QCOMPARE(list.rows.at(1).texts.at(1), QStringLiteral("A"));
        QCOMPARE(list.rows.at(1).Image, 17);
        QCOMPARE(list.rows.at(2).texts.at(1), QStringLiteral("S"));
        // The client counts compare as text: "10" before "9" ascending, "9" first descending.
        const OnlineRow &ten = list.rows.at(2), &nine = list.rows.at(0);
        QCOMPARE(CompareOnlineRows(ten, nine, 3, true), -1);
        QCOMPARE(CompareOnlineRows(ten, nine, 3, false), 1);
        QCOMPARE(CompareOnlineRows(nine, nine, 3, true), 0);
        QVERIFY(CompareOnlineRows(nine, ten, 0, true) < 0); // "Anna" before "Ørvur"
    }

    void onlineCaptionCountsClients()
    {
        TOUserList users;
        for (int clients : {2, 1, 1}) {
            TOUser u;
            u.OnLine = true;
            u.Clients = clients;
            users.Add(u);
        }
        // Clients 2 + 1 + 1 = 4 over 3 on-line users; a null list is accepted and counts 0/0.
        QCOMPARE(BuildOnlineList(&users).caption(), QStringLiteral("On-line (3/4)"));
        QCOMPARE(BuildOnlineList(nullptr).caption(), QStringLiteral("On-line (0/0)"));
    }
};

QTEST_GUILESS_MAIN(SaleListGrids)
#include "tst_salelistgrids.moc"
