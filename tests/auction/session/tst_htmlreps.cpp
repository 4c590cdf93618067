// The HTML pages of a user's own purchases and sales (telephone and floor) and of his purchases
// grouped by sale place: the worked rows and totals, the empty pages, the divisions that are not
// made, the shading, and names from the server coming out escaped.
#include "auction/session/htmlrepbought.h"
#include "auction/session/htmlrepsales.h"
#include "auction/session/mergedsalelist.h"

#include "shared/Pelmor_errors.h"

#include <QtTest>

namespace {

// Buyer 7 made every purchase in fillDay except buyer 9's floor line. Seller 512 is the seller of
// every landing and floor line built here.
const qint32 Buyer = 7;
const qint32 Seller = 512;

TDateTime day(int d, int h = 0) { return QDateTimeToDateTime(QDate(2024, 3, d), QTime(h, 0)); }

// A telephone landing whose SortNo equals its id and whose VesselCode is "VA <id>", so pages
// caption it "vessel - VA <id>". The date the line pages show, 04.03, matches FishingEnd's day 4,
// not LandingTime's day 1.
TLandingImage landing(qint32 id, qint32 placeId, const QString &placeName, const QString &vessel, bool cancelled = false)
{
    TTLFLandingRec r;
    r.Id = id;
    r.SortNo = id;
    r.Cancelled = cancelled;
    r.PlaceId = placeId;
    r.PlaceName = placeName;
    r.VesselName = vessel;
    r.VesselCode = QStringLiteral("VA %1").arg(id);
    r.SellerNo = Seller;
    r.FishingEnd = day(4);
    r.LandingTime = day(1, 6);
    return TLandingImage::of(r);
}

TSaleLineImage line(qint32 id, qint32 landingId, qint32 fishId, const QString &name, double qty, double minPrice = 0,
                    bool sampled = false)
{
    TTLFSaleLineRec r;
    r.Id = id;
    r.FishId = fishId;
    r.FishName = name;
    r.FishGroupId = 1;
    r.MainSpecies = true;
    r.MinPrice = minPrice;
    r.Sampled = sampled;
    r.Qty = qty;
    r.LandingId = landingId;
    r.LineNo = id % 10;
    return TSaleLineImage::of(r);
}

TPurchaseImage purchase(qint32 id, qint32 lineId, qint32 buyerNo, double qty, double price, double basePrice = 0)
{
    TTLFPurchaseRec r;
    r.LineId = lineId;
    r.Id = id;
    r.BuyerNo = buyerNo;
    r.Qty = qty;
    r.Price = price;
    r.BasePrice = basePrice;
    return TPurchaseImage::of(r);
}

TDetailImage detail(qint32 id, qint32 lineId, qint32 fishId, const QString &name, double percent, double priceAdd)
{
    TStikkDetailsRec r;
    r.Id = id;
    r.LineId = lineId;
    r.FishId = fishId;
    r.FishName = name;
    r.Percent = percent;
    r.PriceAdd = priceAdd;
    return TDetailImage::of(r);
}

// A floor line whose PartiId follows lineNo and whose place is named "Staður <place>". VesselCode
// "TG 1" is set only when a vessel is named. LandingDate day 3 shows as 03-03.
TSaleLineGOLV floorLine(qint32 lineNo, qint32 fishId, const QString &name, double qty, qint32 buyerNo, double price,
                        quint16 placeId, const QString &vessel)
{
    TSaleLineGOLV l;
    l.LineNo = lineNo;
    l.PartiId = lineNo;
    l.FishId = fishId;
    l.FishName = name;
    l.FishGroupId = 1;
    l.Qty = qty;
    l.BuyerNo = buyerNo;
    l.Price = price;
    l.PlaceId = placeId;
    l.PlaceName = QStringLiteral("Staður %1").arg(placeId);
    l.VesselName = vessel;
    l.VesselCode = vessel.isEmpty() ? QString() : QStringLiteral("TG 1");
    l.SellerNo = Seller;
    l.LandingDate = day(3);
    return l;
}

// The telephone sale 12 and the floor sale 123:
//   landing 1 at Toftir (place 1): line 11 cod, two purchases of the buyer, 100 kg at 10 and at
//     20; line 12 haddock sampled (60 % cod +1 kr, 40 % haddock +2 kr), 100 kg at 15 (base 14)
//   landing 2 at "<Vágur>" (place 2), vessel "<b>Bátur</b>": line 21 cod 50 kg at 30
//   landing 3 at Toftir, cancelled: line 31 cod, 10 kg at 99 (counted nowhere but the sold lines)
//   floor at place 1: a haddock line of 200 kg at 8, a plaice line with sub-lines "Kassar (12)"
//   of 40 kg at 5, and a line of another buyer
void fillDay(SaleData &data)
{
    data.TLFSale = std::make_unique<TSale>();
    data.TLFSale->SaleId = 12;
    data.GOLVSale = std::make_unique<TSale>();
    data.GOLVSale->SaleId = 123;
    data.FishGroups = std::make_unique<TFishGroupList>();
    data.FishGroups->Add(TFishGroup{1, QStringLiteral("Botnfiskur")});
    data.SalePlaces = std::make_unique<TPlaceNameList>();
    TPlaceName toftir;
    toftir.PlaceId = 1;
    toftir.PlaceName = QStringLiteral("Toftir");
    data.SalePlaces->Add(toftir);
    data.TLFLandings = std::make_unique<TTLFLandingList>();
    TTLFLandingList &l = *data.TLFLandings;
    l.AddLanding(landing(1, 1, QStringLiteral("Toftir"), QStringLiteral("Nólsoyar Páll")));
    l.AddLanding(landing(2, 2, QStringLiteral("<Vágur>"), QStringLiteral("<b>Bátur</b>")));
    l.AddLanding(landing(3, 1, QStringLiteral("Toftir"), QStringLiteral("Aftur"), true));
    l.AddLine(line(11, 1, 3, QStringLiteral("Toskur"), 500, 9));
    l.AddLine(line(12, 1, 4, QStringLiteral("Hýsa"), 100, 12, true));
    l.AddLine(line(21, 2, 3, QStringLiteral("Toskur"), 50, 25));
    l.AddLine(line(31, 3, 3, QStringLiteral("Toskur"), 10, 50));
    l.AddPurchase(purchase(1, 11, Buyer, 100, 10));
    l.AddPurchase(purchase(2, 11, Buyer, 100, 20));
    l.AddPurchase(purchase(3, 12, Buyer, 100, 15, 14));
    l.AddPurchase(purchase(4, 21, Buyer, 50, 30));
    l.AddPurchase(purchase(5, 31, Buyer, 10, 99));
    l.AddDetail(detail(1, 12, 3, QStringLiteral("Toskur"), 60, 1));
    l.AddDetail(detail(2, 12, 4, QStringLiteral("Hýsa"), 40, 2));
    data.GOLVLines = std::make_unique<TSaleLineGOLVList>();
    data.GOLVLines->Add(floorLine(1, 4, QStringLiteral("Hýsa"), 200, Buyer, 8, 1, QStringLiteral("Sjúrðarberg")));
    // The box line has no vessel, so the buyer's pages caption it from its Text. Its one sub-line,
    // of no buyer, carries the seller's vessel "Smábátur".
    TSaleLineGOLV boxes = floorLine(2, 8, QStringLiteral("Reyðsprolla"), 40, Buyer, 5, 1, QString());
    boxes.Text = QStringLiteral("Kassar (12)");
    boxes.SubLines.push_back(floorLine(3, 8, QStringLiteral("Reyðsprolla"), 40, 0, 0, 1, QStringLiteral("Smábátur")));
    data.GOLVLines->Add(boxes);
    // Buyer 9's 70 kg stays out of the buyer's pages but is part of the seller's 270 kg of
    // haddock.
    data.GOLVLines->Add(floorLine(4, 4, QStringLiteral("Hýsa"), 70, 9, 8, 1, QStringLiteral("Annar")));
}

// A user of any number and role. telephoneSales gives the seller's number once with the buyer role
// and once with the seller role.
TOUser user(qint32 userNo, UserRole role)
{
    TOUser u;
    u.UserNo = userNo;
    u.setRole(role);
    return u;
}

// The name holds "<" and ">", so the pages can be checked for &lt; and &gt;.
TOUser buyer()
{
    TOUser u;
    u.UserNo = Buyer;
    u.Name1 = QStringLiteral("Jóan <við Á>");
    u.Role = int(UserRole::Buyer);
    return u;
}

// Header of a report on one sale for buyer 7, dated 5 March at 10:00.
SalesReportHeader header(qint32 saleId)
{
    return SalesReportHeader{saleId, Buyer, QStringLiteral("Jóan <við Á>"), day(5, 10)};
}

// Returns the text after the first occurrence of from, up to the next to. Returns empty when
// either is missing.
QString between(const QString &text, const QString &from, const QString &to)
{
    const qsizetype a = text.indexOf(from);
    if (a < 0)
        return QString();
    const qsizetype b = text.indexOf(to, a + from.size());
    return b < 0 ? QString() : text.mid(a + from.size(), b - a - from.size());
}

// The data rows of a page ("<tr>" + cells + "</tr>"), header rows ("<tr bgcolor...") left out.
QStringList rowsOf(const QString &html)
{
    // The lazy match ends each row at its own </tr>. Upper-case <TR> rows do not match, and since
    // "." does not cross line breaks neither does a row that spans one.
    QStringList rows;
    static const QRegularExpression row(QStringLiteral("<tr(?: class=\"alternateColor\")?>(.*?)</tr>"));
    for (auto it = row.globalMatch(html); it.hasNext();)
        rows << it.next().captured(0);
    return rows;
}

} // namespace

// Lets QList<TOKeypMe> serve as a data column in telephoneTotalsWithoutKg_data.
Q_DECLARE_METATYPE(TOKeypMe)

class TestHtmlReps : public QObject
{
    Q_OBJECT
private slots:
    void runsForRoles()
    {
        const QList<UserRole> roles{UserRole::Guest, UserRole::Buyer, UserRole::AuctionHolder, UserRole::Seller,
                                    UserRole::Accounting};
        const auto who = [&](SalesReport r) {
            QList<int> out;
            for (UserRole role : roles)
                if (SalesReportRunsFor(r, role))
                    out << int(role);
            return out;
        };
        // who() collects int(role) for each role the report runs for, so these lists hold enum
        // values rather than positions in roles. With no role, nothing runs.
        QCOMPARE(who(SalesReport::KeyptTLF), (QList<int>{0, 1, 3}));
        QCOMPARE(who(SalesReport::SeltTLF), (QList<int>{0, 1, 3}));
        QCOMPARE(who(SalesReport::KeyptGOLV), QList<int>{1});
        QCOMPARE(who(SalesReport::SeltGOLV), QList<int>{3});
        QVERIFY(!SalesReportRunsFor(SalesReport::KeyptTLF, std::nullopt));
        QCOMPARE(SalesReportFile(SalesReport::KeyptGOLV), QStringLiteral("htmlRep3.html"));
        QCOMPARE(SalesReportCaption(SalesReport::SeltGOLV, "Sjúrður", 123), QStringLiteral("Sjúrður selt á sølu: 123"));
    }

    // Two purchases of one species of 100 kg at 10 kr and 20 kr are one row of 200 kg at 15,00;
    // a sampled line counts under its details' species when asked; cancelled landings not at all.
    void telephonePurchases()
    {
        SaleData data;
        fillDay(data);
        // true keeps a sampled line under its own species. Cod is 100 + 100 + 50 = 250 kg for
        // 1,000 + 2,000 + 1,500 = 4,500; the cancelled landing's 10 kg is left out.
        const auto whole = BoughtTLFTotals(data, Buyer, true);
        QVERIFY(whole);
        QCOMPARE(whole->size(), 2);
        QCOMPARE(whole->at(0).FishId, 3);
        QCOMPARE(whole->at(0).Qty, 250.0);
        QCOMPARE(whole->at(0).Amount, 4500.0);
        QCOMPARE(whole->at(1).Qty, 100.0);
        const auto split = BoughtTLFTotals(data, Buyer, false);
        QCOMPARE(split->at(0).Qty, 250.0 + 60.0);
        QCOMPARE(split->at(0).Amount, 4500.0 + 60 * 15.0);
        QCOMPARE(split->at(1).Qty, 40.0);
        QCOMPARE(split->at(1).Amount, 40 * 16.0);

        // One cod total of 200 kg for 3,000, so the totals row's price is 3,000 / 200 = 15,00 with
        // a decimal comma and the amount is 3.000 with a thousands dot.
        QList<TOKeypMe> cod{TOKeypMe{3, QStringLiteral("Toskur"), 200, 15, 3000}};
        const auto purchases = BoughtTLFPurchases(data, Buyer);
        QVERIFY(purchases);
        QCOMPARE(purchases->size(), 4); // the cancelled landing's purchase is not listed
        const QString page = KeyptTLFPage(header(12), cod, *purchases, false);
        QCOMPARE(between(page, "<title>", "</title>"), QStringLiteral("Fyribyls keyp á sølu:12"));
        QVERIFY(page.contains("Fyribyls keyp á sølu: 12 <br> 7 Jóan &lt;við Á&gt;</font>"));
        QVERIFY(page.contains("<tr><td>3</td><td>Toskur</td><td align = right>200</td><td align = right>15,00</td>"
                              "<td align = right>3.000</td></tr><TR> <td><b>Tils.</b></td><td></td>"
                              "<td align = right><b>200</b></td><td align = right> <b>15,00</b></td>"
                              "<td align = right><b>3.000</b></td></TR></table></font>"
                              "<p align=\"center\"><b>Linjur</b></p><br>"));
        // The lines, by landing caption: markup in a vessel's name is text.
        const QString lines = page.mid(page.indexOf("Linjur"));
        QVERIFY(lines.contains("<tr><td>&lt;b&gt;Bátur&lt;/b&gt; - VA 2</td><td align = right>04.03</td><td>Toskur</td>"
                               "<td align = right>50</td><td align = right>30,00</td><td align = right>1.500</td></tr>"));
        // The vessel caption starting with "<" sorts ahead of "Nólsoyar Páll".
        QVERIFY(lines.indexOf("Bátur") < lines.indexOf("Nólsoyar Páll"));
        QVERIFY(page.startsWith("<html>\r\n<head>\r\n<title>"));
        QVERIFY(page.endsWith("</body>\r\n\r\n</html>\r\n"));
        // In a mackerel sale the landing day is left out.
        const QString mackerel = KeyptTLFPage(header(12), cod, *purchases, true);
        QVERIFY(mackerel.contains("<td>Nólsoyar Páll - VA 1</td><td align = right>&nbsp;</td>"));
    }

    // Nothing bought: header rows and a totals row of the empty kg, "0" as price and the empty
    // amount. Totals with an amount but no kg divide nothing either.
    void telephoneTotalsWithoutKg_data()
    {
        QTest::addColumn<QList<TOKeypMe>>("totals");
        QTest::addColumn<QString>("totalsRow");
        QTest::newRow("nothing bought") << QList<TOKeypMe>{}
                                        << "<TR> <td><b>Tils.</b></td><td></td><td align = right><b></b></td>"
                                           "<td align = right><b>0</b></td><td align = right><b></b></td></TR>";
        // Kg of 50 and -50 sum to 0, so no price is divided out and 0 shows, while the amount 100
        // - 60 = 40 still shows. A kg sum of 0 shows as an empty cell.
        QTest::newRow("an amount on no kg")
            << QList<TOKeypMe>{TOKeypMe{3, "Toskur", 50, 2, 100}, TOKeypMe{4, "Hýsa", -50, 2, -60}}
            << "<TR> <td><b>Tils.</b></td><td></td><td align = right><b></b></td>"
               "<td align = right><b>0</b></td><td align = right><b>40</b></td></TR>";
    }
    void telephoneTotalsWithoutKg()
    {
        QFETCH(QList<TOKeypMe>, totals);
        QFETCH(QString, totalsRow);
        const QString page = KeyptTLFPage(header(12), totals, {}, false);
        QVERIFY2(page.contains(totalsRow), qPrintable(page));
        // A division by zero kg must never reach the page as inf or nan.
        QVERIFY(!page.contains("inf") && !page.contains("nan"));
    }

    void telephoneSales()
    {
        SaleData data;
        fillDay(data);
        // Under the buyer role no sold lines come back, even for the seller's own number.
        QVERIFY(SoldTLFLines(data, user(Seller, UserRole::Buyer)).isEmpty());
        const QList<TOSaleMe> sold = SoldTLFLines(data, user(Seller, UserRole::Seller));
        QCOMPARE(sold.size(), 4); // the cancelled landing's line too
        QCOMPARE(sold.at(0).Name, QStringLiteral("1. Toskur"));
        const QString page = SeltTLFPage(header(12), sold);
        QCOMPARE(between(page, "<title>", "</title>"), QStringLiteral("Fyribyls søla á sølu:12"));
        QVERIFY(page.contains("<tr><td>1. Toskur</td><td align = right>9,00</td><td align = right>15,00</td>"
                              "<td align = right>6,00</td><td align = right>500</td><td align = right>200</td>"
                              "<td align = right>300</td><td align = right>3.000</td></tr>"));
        // O 660, S 360, A 3000 + 1500 + 1500 + 990, M 4500 + 1200 + 1250 + 500.
        QVERIFY(page.contains("<TR> <td><b></b></td><td align = right><b>11,29</b></td><td align = right><b>19,42</b></td>"
                              "<td align = right><b>8,13</b></td><td align = right><b>660</b></td>"
                              "<td align = right><b>360</b></td><td align = right><b>300</b></td>"
                              "<td align = right><b>6.990</b></td></TR>"));
        QVERIFY(page.endsWith("</html>\r\n\r\n"));
        // Nothing sold: the averages stay empty.
        const QString none = SeltTLFPage(header(12), {TOSaleMe{3, "Toskur", 9, 0, 0, 100, 0, 100, 0, 1}});
        QVERIFY(none.contains("<TR> <td><b></b></td><td align = right><b>9,00</b></td><td align = right><b></b></td>"
                              "<td align = right><b></b></td>"));
    }

    void floorPages()
    {
        SaleData data;
        fillDay(data);
        // Place 1 and buyer 7 only: haddock 200 kg at 8 = 1,600 and plaice 40 kg at 5 = 200.
        const QList<FloorTotal> totals = BoughtGOLVTotals(data, Buyer, 1);
        QCOMPARE(totals.size(), 2);
        QCOMPARE(totals.at(0).Qty, 200.0);
        QCOMPARE(totals.at(0).Amount, 1600.0);
        const QList<TSaleLineGOLV> lines = BoughtGOLVLines(data, Buyer, 1);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0).VesselName, QStringLiteral("Sjúrðarberg"));
        const QString page = KeyptGOLVPage(header(123), QStringLiteral("Toftir"), totals, lines);
        QCOMPARE(between(page, "<title>", "</title>"), QStringLiteral("Keyp á sølu:123 (Toftir)"));
        QVERIFY(page.contains("<tr><td>4</td><td>Hýsa</td><td align = right>200</td><td align = right>8,00</td>"
                              "<td align = right>1.600</td></tr>"));
        // 240 kg for 1,800 gives the average 7,50.
        QVERIFY(page.contains("<TR> <td><b>Tils.</b></td><td></td><td align = right><b>240</b></td>"
                              "<td align = right> <b>7,50</b></td><td align = right><b>1.800</b></td></TR>"));
        // The box line is captioned by its Text, since it has no vessel.
        QVERIFY(page.contains("<tr><td>Kassar (12)</td><td>Reyðsprolla</td><td align = right>40</td>"
                              "<td align = right>5,00</td><td align = right>200</td></tr>"));
        QVERIFY(page.endsWith("</html>\r\n\r\n"));
        // A species total of no kg shows "0" as its price.
        QVERIFY(KeyptGOLVPage(header(123), QStringLiteral("Toftir"), {FloorTotal{4, "Hýsa", 0, 0}}, {})
                    .contains("<td align = right>0</td><td align = right>0</td></tr>"));
        // Without a place every tag is empty.
        const QString empty = KeyptGOLVPage(header(123), std::nullopt, totals, lines);
        QVERIFY(empty.startsWith("<html>\r\n<head>\r\n<title></title>"));
        QVERIFY(!empty.contains("<table"));

        // The seller's floor sales count a sub-line of his within another's parti line.
        const QList<FloorTotal> sold = SoldGOLVTotals(data, Seller, 1);
        QCOMPARE(sold.size(), 2);
        // The seller sold buyer 9's 70 kg too: 200 + 70 = 270.
        QCOMPARE(sold.at(0).Qty, 270.0);
        // 40, not 80: the box line and its sub-line of the same 40 kg are not both added.
        QCOMPARE(sold.at(1).Qty, 40.0);
        const QString soldPage = SeltGOLVPage(header(123), QStringLiteral("<Toftir>"), sold);
        // The place name is escaped in the title as it is in the pages' cells.
        QCOMPARE(between(soldPage, "<title>", "</title>"), QStringLiteral("Selt á sølu:123 (&lt;Toftir&gt;)"));
        QVERIFY(soldPage.contains("M.Prísur"));
        QVERIFY(!soldPage.contains("Linjur"));
        QVERIFY(soldPage.endsWith("</html>\r\n\r\n\r\n"));
    }

    // Two places: 1 + 2 x 3 + 3 columns; each species' totals are the sums over the places.
    void placeTable()
    {
        SaleData data;
        fillDay(data);
        TMergedSaleList list = BuildMergedSaleList(data);
        list.SortLists();
        const TOUser user = buyer();
        THTMLRepBoughtGroupedByPlace rep(&list, &user, sstBoth);
        const QString table = rep.PlaceTable();
        // One caption cell, then three columns for each place, named from the merged list and
        // escaped, then an empty three-column cell over the totals.
        QVERIFY(table.startsWith("<table class=\"tableStyle1 fontStyle1\"><tr>  <td><b>Samlað</b></td>"
                                 "<td colspan=\"3\" width=\"150px\" align=\"center\"><b>Toftir</b></td>"
                                 "<td colspan=\"3\" width=\"150px\" align=\"center\"><b>&lt;Vágur&gt;</b></td>"
                                 "  <td colspan=\"3\" width=\"150px\" align=\"center\">&nbsp;</td></tr>"));
        // Two places plus the totals.
        QCOMPARE(table.count(THTMLRepBoughtGroupedByPlace::HeaderTriple()), 3);
        const QStringList rows = rowsOf(table);
        // header, caption, cod, haddock, plaice, totals
        QCOMPARE(rows.size(), 6);
        // Cod: 210 kg for 3990 at Toftir (the cancelled landing's purchase counts, as in every sum
        // of the merged list), 50 for 1500 at Vágur; 260 for 5490 in all.
        QCOMPARE(rows.at(2), QStringLiteral(
            "<tr><td><b>Toskur</b></td>"
            "<td align = \"right\" class=\"tdBorderLeft\">210</td><td align = \"right\" >19,00</td><td align = \"right\" >3.990</td>"
            "<td align = \"right\" class=\"tdBorderLeft\">50</td><td align = \"right\" >30,00</td><td align = \"right\" >1.500</td>"
            "<td align = \"right\" class=\"tdBorderLeft\">260</td><td align = \"right\" >21,12</td>"
            "<td align = \"right\" class=\"tdBorderRight\">5.490</td></tr>"));
        // Shading: the second species row is shaded, the third is not; haddock not bought at
        // Vágur shows empty cells.
        QVERIFY(rows.at(3).startsWith("<tr class=\"alternateColor\"><td><b>Hýsa</b></td>"));
        QVERIFY(rows.at(3).contains("<td class=\"tdBorderLeft\">&nbsp;</td><td >&nbsp;</td><td >&nbsp;</td>"));
        QVERIFY(rows.at(4).startsWith("<tr><td><b>Reyðsprolla</b></td>"));
        // Totals: Toftir 210 + 100 + 200 + 40 kg, Vágur 50 kg, 600 in all.
        QVERIFY(rows.at(5).startsWith("<tr>  <td class=\"tdBorderTop\"><b>Tils.</b></td>"
                                      "<td align = \"right\" class=\"tdBorderTop\"><b>550</b></td>"));
        QVERIFY(rows.at(5).contains("<td align = \"right\" class=\"tdBorderTop\"><b>600</b></td>"));

        // "Telefon": the floor purchases are in neither table, nor their species.
        THTMLRepBoughtGroupedByPlace phone(&list, &user, sstTelephone);
        const QString phoneTable = phone.PlaceTable();
        QVERIFY(!phoneTable.contains("Reyðsprolla"));
        QVERIFY(phoneTable.contains("<td><b>Telefon</b></td>"));
        // The telephone lines table also leaves out the floor line of vessel Sjúrðarberg.
        QVERIFY(!phone.LinesTable().contains("Sjúrðarberg"));
    }

    void linesTable()
    {
        SaleData data;
        fillDay(data);
        TMergedSaleList list = BuildMergedSaleList(data);
        list.SortLists();
        const TOUser user = buyer();
        THTMLRepBoughtGroupedByPlace rep(&list, &user, sstFloor);
        const QString table = rep.LinesTable();
        const QStringList rows = rowsOf(table);
        QCOMPARE(rows.size(), 4); // header, two floor lines, totals
        // Sorted by seller: the box line ("KAR: 12") before "Sjúrðarberg".
        QCOMPARE(rows.at(1), QStringLiteral("<tr>  <td>KAR: 12 - </td>  <td>03-03</td>  <td>Reyðsprolla</td>  <td>Toftir</td>"
                                            "<td align = \"right\" >40</td><td align = \"right\" >5,00</td>"
                                            "<td align = \"right\" >200</td></tr>"));
        // Rows alternate: the second data row is shaded.
        QVERIFY(rows.at(2).startsWith("<tr class=\"alternateColor\">  <td>Sjúrðarberg - TG 1</td>"));
        // The totals row: 240 kg, 1,800 / 240 = 7,50 and 1.800, under four empty caption cells.
        QCOMPARE(rows.at(3), QStringLiteral(
            "<tr>  <td class=\"tdBorderTop\">&nbsp;</td>  <td class=\"tdBorderTop\">&nbsp;</td>  <td class=\"tdBorderTop\">"
            "&nbsp;</td>  <td class=\"tdBorderTop\">&nbsp;</td><td align = \"right\" class=\"tdBorderTop\"><b>240</b></td>"
            "<td align = \"right\" class=\"tdBorderTop\"><b>7,50</b></td><td align = \"right\" class=\"tdBorderTop\">"
            "<b>1.800</b></td></tr>"));
        // The telephone lines: landing day and time, escaped vessel and place.
        THTMLRepBoughtGroupedByPlace all(&list, &user, sstBoth);
        const QString both = all.LinesTable();
        // The vessel's markup and the place name are escaped, and the date is day and month joined
        // by a dash.
        QVERIFY(both.contains("<td>&lt;b&gt;Bátur&lt;/b&gt; - VA 2</td>  <td>04-03</td>  <td>Toskur</td>  <td>&lt;Vágur&gt;</td>"));
    }

    // Without purchases the tables hold their header rows and a totals row of "&nbsp;" cells.
    void noPurchases()
    {
        SaleData data;
        fillDay(data);
        TMergedSaleList list = BuildMergedSaleList(data);
        TOUser nobody = buyer();
        // 4711 matches no purchase in fillDay.
        nobody.UserNo = 4711;
        // With the last argument true the page carries a style header and two tables separated by
        // <br/>.
        const QString page = BuildGroupedByPlacePage(&list, &nobody, 0, false, true);
        QVERIFY(page.startsWith("<html><head><style type=\"text/css\">  .BodyMargin0 {"));
        QVERIFY(page.contains("</style></head><body class=\"BodyMargin0\"><table class=\"tableStyle1 fontStyle1\">"));
        QVERIFY(page.contains("</table><br/><table class=\"tableStyle1 fontStyle1\">"));
        QVERIFY(page.endsWith("</table></body></html>"));
        // With no places the place table's totals row is the caption plus three total cells: 1 + 0
        // × 3 + 3 columns.
        QVERIFY(page.contains("<tr>  <td class=\"tdBorderTop\"><b>Tils.</b></td><td class=\"tdBorderTop\">&nbsp;</td>"
                              "<td class=\"tdBorderTop\">&nbsp;</td><td class=\"tdBorderTop\">&nbsp;</td></tr>"));
        QVERIFY(page.contains("<td class=\"tdBorderTop\">&nbsp;</td><td class=\"tdBorderTop\">&nbsp;</td>"
                              "<td class=\"tdBorderTop\">&nbsp;</td></tr></table></body>"));
    }

    void pageChoices()
    {
        SaleData data;
        fillDay(data);
        TMergedSaleList list = BuildMergedSaleList(data);
        const TOUser user = buyer();
        // A null list or a null user gives an empty page.
        QVERIFY(BuildGroupedByPlacePage(nullptr, &user, 0, false, false).isEmpty());
        QVERIFY(BuildGroupedByPlacePage(&list, nullptr, 0, false, false).isEmpty());
        const QString places = BuildGroupedByPlacePage(&list, &user, 0, false, false);
        // The fourth argument picks the lines table, with its Seljari column, instead of the place
        // table.
        const QString lines = BuildGroupedByPlacePage(&list, &user, 0, true, false);
        QVERIFY(places.contains("colspan") && !places.contains("Seljari"));
        QVERIFY(lines.contains("Seljari") && !lines.contains("colspan"));
        // Indices 0 to 2 map to both, telephone and floor. Index 3 throws EAppError, and so does
        // building a report on no list.
        QCOMPARE(SaleTypeOfItem(0), quint8(sstBoth));
        QCOMPARE(SaleTypeOfItem(1), quint8(sstTelephone));
        QCOMPARE(SaleTypeOfItem(2), quint8(sstFloor));
        QVERIFY_THROWS_EXCEPTION(EAppError, SaleTypeOfItem(3));
        QVERIFY_THROWS_EXCEPTION(EAppError, THTMLRepBoughtGroupedByPlace(nullptr, &user, sstBoth));
    }
};

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestHtmlReps)
#include "tst_htmlreps.moc"
