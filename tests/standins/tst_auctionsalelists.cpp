// The stand-in server's sale-list events: purchases, single records and a new sale list reach the
// logged-in clients and show in the next download; a round's winner buys the lot's lines, and the
// market stand-in serves that purchase with the day's sale data.
#include "standins/auction_server/auctionserver.h"
#include "standins/market_service/marketservice.h"
#include "auction/net/salerecords.h"
#include "support/qlxlogin.h"
#include "tst_auctionclient.h"

#include <QDomDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Loads the demo scenario for one test. A scenario that fails to load stops the whole test program
// through qFatal with the loader's message, so callers use the result without checking.
AuctionScenario loadDemo()
{
    QString error;
    auto s = AuctionScenario::load(fixtures::demoScenarioPath(), &error);
    if (!s)
        qFatal("demo scenario: %s", qPrintable(error));
    return *s;
}

// Runs the handshake in the order the server takes it: the opcode 1 negotiation answer, then 211
// (whose Count switches the client's compression), then the 202 build check with Count 1, then 201
// with the login payload. The chain stops at the first answer that times out. The login counts
// only when the 201 answer's Count is non-zero, because a refused login answers with Count 0.
bool logIn(ScriptedClient &c, quint16 port, const QString &user, const QString &password)
{
    ScriptedClient::Packet p;
    if (!c.connectTo(port))
        return false;
    c.negotiate();
    return c.next(1, &p) && c.ask(211, &p) && c.ask(202, &p, 1) &&
        c.ask(201, &p, 0, 0, 0, loginPayload(user, password)) && p.header.Count != 0;
}

// Reads the purchase update from the start of an opcode 334 payload. Calling it twice on one
// packet decodes the same bytes again.
TTLFPurchaseUpdate purchaseOf(const ScriptedClient::Packet &p)
{
    RecordReader r(p.payload);
    return TTLFPurchaseUpdate::read(r);
}

// Builds the JSON that a telephone purchase is sent with. The buyer's name follows the number, so
// buyer 102 is called "Keypari 102". The fixed Note lets a test see the text come back over the
// wire.
QJsonObject purchase(qint32 id, qint32 lineId, qint32 buyer, double qty, double price)
{
    return {{"Id", id}, {"LineId", lineId}, {"BuyerNo", buyer}, {"BuyerName", QStringLiteral("Keypari %1").arg(buyer)},
            {"Qty", qty}, {"Price", price}, {"BasePrice", 0}, {"Note", "royndarkeyp"}};
}

} // namespace

// Each slot builds its own server from the demo scenario on a free port, so no purchase, sale list
// or round carries over from one test to the next.
class AuctionSaleListsTest : public QObject
{
    Q_OBJECT
private slots:
    void telephonePurchasesAndRecords();
    void floorPurchaseAndNewSaleList();
    void roundWinnerBuysTheLine();
    void mainSpeciesRoundEndsInAPurchaseTheMarketServes();
    void roundThatNamesNoLineBuysNothing();
};

namespace {

// Activates the lot as the holder's dialog does, lets the buyer join and decides the round.
bool runRound(AuctionServer &server, ScriptedClient &holder, ScriptedClient &buyer, int buyerId, const QJsonObject &lot)
{
    // Each step waits until the buyer has seen the one before it. The lot must reach the buyer
    // (342) before the holder starts the round (345). The zeroed 135-byte 72 then joins the buyer,
    // and decideRound is called only once the server reports the buyer bidding, so the round has a
    // bidder when it is decided. The callers set a long tick interval, so the round ends here
    // through decideRound and not through the clock. Returns true once the buyer sees 348.
    holder.send(342, 0, 0, 0, encodeRecord(Rec::Lot, lot));
    if (!buyer.next(342))
        return false;
    holder.send(345);
    if (!buyer.next(345))
        return false;
    buyer.send(72, 0, 0, 0, QByteArray(135, '\0'));
    if (!ScriptedClient::spin([&] { return server.isBidding(buyerId); }, 5000))
        return false;
    server.decideRound();
    return buyer.next(348);
}

// Splits a step-18 answer of opcode 113 into fixed 104-byte records, one per Count. With Count 2
// the records are bytes 0 to 103 and 104 to 207.
QList<QJsonObject> dayPurchases(const ScriptedClient::Packet &p)
{
    QList<QJsonObject> out;
    for (int i = 0; i < p.header.Count; ++i)
        out.append(decodeRecord(Rec::DayPurchase, p.payload.mid(i * 104, 104)));
    return out;
}

} // namespace

void AuctionSaleListsTest::telephonePurchasesAndRecords()
{
    AuctionServer server(loadDemo());
    QVERIFY(server.start(0));
    ScriptedClient c;
    QVERIFY(logIn(c, server.port(), "102", "keyp102"));
    ScriptedClient::Packet p;
    // Step 16 of the telephone download is the purchases list. Its Count before any event is the
    // baseline that the later counts are measured against.
    QVERIFY(c.ask(112, &p, 0, 16));
    const int before = p.header.Count;

    // The mode travels as N1 of the 334 broadcast. The checks below show what each mode does: mode
    // 1 adds purchase 6001, and mode 2 replaces the record with the same Id, since the count grows
    // by one only and the kept record holds buyer 103 and quantity 250. Mode 0 removes the
    // purchase.
    QVERIFY(server.sendTelephonePurchase(1, purchase(6001, 1002, 102, 300, 15.25)));
    QVERIFY(c.next(334, &p));
    QCOMPARE(p.header.N1, 1);
    QCOMPARE(purchaseOf(p).Id, 6001);
    QCOMPARE(purchaseOf(p).Note, QStringLiteral("royndarkeyp"));
    QVERIFY(server.sendTelephonePurchase(2, purchase(6001, 1002, 103, 250, 15.5)));
    QVERIFY(c.next(334, &p));
    QCOMPARE(p.header.N1, 2);
    QVERIFY(c.ask(112, &p, 0, 16));
    QCOMPARE(int(p.header.Count), before + 1);
    // The new purchase comes last, so it starts after the earlier records: with before at 3 it
    // begins at 3 times TTLFPurchaseRec::Size.
    const QByteArray last = p.payload.mid(before * TTLFPurchaseRec::Size);
    RecordReader r(last);
    const TTLFPurchaseRec kept = TTLFPurchaseRec::read(r);
    QCOMPARE(kept.BuyerNo, 103);
    QCOMPARE(kept.Qty, 250.0);

    QVERIFY(server.sendTelephonePurchase(0, purchase(6001, 1002, 103, 250, 15.5)));
    QVERIFY(c.next(334, &p));
    QCOMPARE(p.header.N1, 0);
    // What the day does not hold is not sent.
    QVERIFY(!server.sendTelephonePurchase(1, purchase(6002, 99999, 102, 1, 1)));
    // Purchase 6001 was removed by the mode-0 call above, so removing it again finds nothing and
    // returns false.
    QVERIFY(!server.sendTelephonePurchase(0, purchase(6001, 1002, 103, 250, 15.5)));
    QVERIFY(c.ask(112, &p, 0, 16));
    QCOMPARE(int(p.header.Count), before);

    // A single record: the line 1002 goes.
    QVERIFY(c.ask(112, &p, 0, 15));
    // Step 15 lists the sale lines. The 335 packet carries the record's step as Count and the line
    // id as N2, and the line is gone from the next download.
    const int lines = p.header.Count;
    server.sendRecordUpdate(15, 0, 1002);
    QVERIFY(c.next(335, &p));
    QCOMPARE(p.header.Count, quint16(15));
    QCOMPARE(p.header.N2, 1002);
    QVERIFY(c.ask(112, &p, 0, 15));
    QCOMPARE(int(p.header.Count), lines - 1);
}

void AuctionSaleListsTest::floorPurchaseAndNewSaleList()
{
    AuctionServer server(loadDemo());
    QVERIFY(server.start(0));
    ScriptedClient c;
    QVERIFY(logIn(c, server.port(), "101", "keyp101"));
    QVERIFY(server.scenario().floorSale && !server.scenario().floorSale->partis.isEmpty());
    // Takes the first parti of the demo's floor sale, so that the floor purchase names a parti the
    // server holds.
    const qint32 partiId = server.scenario().floorSale->partis.first().value("PartiId").toInt();

    // The parti list goes as text of ids. The 329 broadcast carries the head record with the list
    // after it, and partiList reads the list back.
    server.sendFloorPurchase(true, 103, QStringLiteral("Rógvi Joensen"), 12.5, QString::number(partiId));
    ScriptedClient::Packet p;
    QVERIFY(c.next(329, &p));
    QCOMPARE(p.header.Count, quint16(1));
    RecordReader head(p.payload);
    QCOMPARE(TFloorPurchaseHead::read(head).BuyerNo, 103);
    QCOMPARE(TFloorPurchaseHead::partiList(p.payload), QString::number(partiId));
    // Offset 59 (4 + 4 + 51) of the first record of floor step 4 now holds buyer number 103, which
    // the floor purchase set.
    QVERIFY(c.ask(102, &p, 0, 4));
    RecordReader parti(p.payload);
    parti.skip(4 + 4 + 51);
    QCOMPARE(parti.i32(), 103);

    // A new sale list: the day now has no telephone sale.
    server.replaceSaleDay(std::nullopt, server.scenario().floorSale);
    QVERIFY(c.next(328, &p));
    QVERIFY(c.ask(112, &p, 0, 0));
    QVERIFY(p.payload.isEmpty());
    QVERIFY(c.ask(102, &p, 0, 0));
    QCOMPARE(p.payload.size(), 22);
}

void AuctionSaleListsTest::roundWinnerBuysTheLine()
{
    AuctionServer server(loadDemo());
    QVERIFY(server.start(0));
    // A 60-second tick keeps the clock from moving the price or ending the round, so decideRound
    // ends the round at the start price.
    server.setTickInterval(60000);
    ScriptedClient holder, buyer;
    QVERIFY(logIn(holder, server.port(), "1", "uppbod"));
    QVERIFY(logIn(buyer, server.port(), "101", "keyp101"));
    // The second connection is the buyer's. The test relies on clients() keeping the order in
    // which the clients logged in.
    const int buyerId = server.clients().at(1);

    const QByteArray lot = encodeRecord(Rec::Lot, {{"RecId", -1}, {"LotText", "Hýsa (Sjúrðarberg - KG 690)"},
                                                   {"PriceBegin", 20.0}, {"IntervallDown", 0.5},
                                                   {"Quantity", 800}});
    holder.send(342, 0, 0, 0, lot);
    ScriptedClient::Packet p;
    QVERIFY(buyer.next(342, &p));
    holder.send(345);
    QVERIFY(buyer.next(345));
    buyer.send(72, 0, 0, 0, QByteArray(135, '\0'));
    QVERIFY(ScriptedClient::spin([&] { return server.isBidding(buyerId); }, 5000));
    server.decideRound();
    QVERIFY(buyer.next(348));
    QVERIFY(buyer.next(334, &p));
    QCOMPARE(p.header.N1, 1);
    const TTLFPurchaseUpdate bought = purchaseOf(p);
    QCOMPARE(bought.LineId, 1002);
    QCOMPARE(bought.BuyerNo, 101);
    QCOMPARE(bought.Qty, 800.0);
    QCOMPARE(bought.Price, 20.0);
}

// The holder's round from a main-species line: its lot text is the species, the vessel and
// " (høvuðsfiskaslag)", which no line's text reads. The winner buys the line, the day's figures
// follow, and the market serves the purchase in the buyer's sale data of the day.
void AuctionSaleListsTest::mainSpeciesRoundEndsInAPurchaseTheMarketServes()
{
    // The temporary folder holds the day file that the server writes its purchases to and that the
    // market reads later. The file is set before start.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString dayFile = folder.filePath("auction-day.json");
    AuctionServer server(loadDemo());
    QVERIFY(server.setDayFile(dayFile));
    QVERIFY(server.start(0));
    server.setTickInterval(60000);
    // The third client takes no part in the round. It shows that the purchase broadcast reaches
    // every logged-in client and not only the winner.
    ScriptedClient holder, buyer, other;
    QVERIFY(logIn(holder, server.port(), "1", "uppbod"));
    QVERIFY(logIn(buyer, server.port(), "101", "keyp101"));
    QVERIFY(logIn(other, server.port(), "102", "keyp102"));
    const int buyerId = server.clients().at(1);

    QVERIFY(runRound(server, holder, buyer, buyerId,
                     {{"RecId", -1}, {"LotText", QStringLiteral("Upsi Norðborg (høvuðsfiskaslag)")}, {"PriceBegin", 11.5},
                      {"IntervallDown", 0.25}, {"MainSpecies", true}, {"Quantity", 8800}, {"RemainingQty", 8800}}));
    const qint32 lotId = server.currentLotId();
    QCOMPARE(server.linesOfLotId(lotId), QList<qint32>{1004});
    QVERIFY(server.logLines().filter(QStringLiteral("sale line 1004")).size() == 1);
    ScriptedClient::Packet p;
    for (ScriptedClient *c : {&buyer, &other, &holder}) {
        QVERIFY(c->next(334, &p));
        QCOMPARE(p.header.N1, 1);
        const TTLFPurchaseUpdate bought = purchaseOf(p);
        QCOMPARE(bought.LineId, 1004);
        QCOMPARE(bought.BuyerNo, 101);
        QCOMPARE(bought.Qty, 8800.0);
        QCOMPARE(bought.Price, 11.5);
        // The figures follow: every client fetches the day purchases anew.
        QVERIFY(c->next(114));
    }
    // Step 18 of opcode 113 gives the day's purchases. Buyer 101's entry for sale 41 adds the
    // round to the demo's earlier 2000 kg at 19.5: 2000 + 8800 = 10800 kg, and 39000 + 101200 =
    // 140200 in amount.
    QVERIFY(buyer.ask(113, &p, 0, 18));
    bool found = false;
    for (const QJsonObject &d : dayPurchases(p))
        if (d.value("BuyerNo").toInt() == 101 && d.value("SaleId").toInt() == 41) {
            found = true;
            QCOMPARE(d.value("Kg").toDouble(), 2000.0 + 8800.0);
            QCOMPARE(d.value("Amount").toDouble(), 2000 * 19.5 + 8800 * 11.5);
        }
    QVERIFY(found);
    // The next download holds the purchase too.
    QVERIFY(buyer.ask(112, &p, 0, 16));
    // The demo's day holds three purchases, as the test of a round that buys nothing shows, so
    // four means the round added exactly one.
    QCOMPARE(int(p.header.Count), 4);

    MarketService market;
    QString error;
    QVERIFY2(market.loadScenarioFile(QDir::cleanPath(fixtures::demoScenarioPath() + "/../market-demo.json"), &error),
             qPrintable(error));
    market.setAuctionDayFile(dayFile);
    const QDate today = QDate::currentDate();
    QDomDocument doc;
    QVERIFY(doc.setContent(market.saleDataDocument(101, today, today)));
    QStringList rows;
    // Only rows of sale 41 are kept. Each row becomes line id, species id, vessel id, weight,
    // price and the first ten characters of saledate, joined by '|', so that the dates compare
    // without their time part.
    for (QDomElement row = doc.documentElement().firstChildElement("row"); !row.isNull(); row = row.nextSiblingElement("row"))
        if (row.firstChildElement("saleid").text() == "41") // the auction's sale, not the market's canned days
            rows << QStringList{row.firstChildElement("catchlineid").text(), row.firstChildElement("fishid").text(),
                            row.firstChildElement("shipid").text(), row.firstChildElement("weight").text(),
                            row.firstChildElement("price").text(), row.firstChildElement("saledate").text().left(10)}
                    .join('|');
    const QString day = today.toString("yyyy-MM-dd");
    // The earlier purchase of the day (Toskur from Sjúrðarberg) and the round's (Upsi from Norðborg),
    // with the market's ids of species and vessel.
    QCOMPARE(rows, QStringList({"1001|1|102|2000|19.5|" + day, "1004|3|101|8800|11.5|" + day}));
    // Another buyer's purchases are not his.
    QVERIFY(market.saleDataDocument(103, today, today).contains("<row>"));
    QVERIFY(!market.saleDataDocument(103, today, today).contains("<catchlineid>1004<"));

    // A damaged day file leaves the market's own rows and is logged, not served.
    fixtures::writeAll(dayFile, "{\"purchases\": [");
    // The expected warning must be registered before the call that logs it. It names the day file
    // and the reason the file was refused.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("market-service: .*auction-day.json: not a day of purchases"));
    QVERIFY(!market.saleDataDocument(101, today, today).contains("<catchlineid>1004<"));
}

void AuctionSaleListsTest::roundThatNamesNoLineBuysNothing()
{
    AuctionServer server(loadDemo());
    QVERIFY(server.start(0));
    server.setTickInterval(60000);
    ScriptedClient holder, buyer;
    QVERIFY(logIn(holder, server.port(), "1", "uppbod"));
    QVERIFY(logIn(buyer, server.port(), "101", "keyp101"));
    QVERIFY(runRound(server, holder, buyer, server.clients().at(1),
                     {{"RecId", -1}, {"LotText", "Onkur fiskur"}, {"PriceBegin", 10.0}, {"IntervallDown", 0.5},
                      {"Quantity", 777}, {"RemainingQty", 777}}));
    // A lot text that names no line resolves to no line, so the round ends without a purchase.
    QVERIFY(server.linesOfLotId(server.currentLotId()).isEmpty());
    // A short 300 ms wait is enough here, because no purchase is expected and the default wait
    // would only slow the test.
    QVERIFY(!buyer.next(334, nullptr, 300));
    QVERIFY(server.logLines().filter(QRegularExpression("lot \\d+: no purchase")).size() == 1);
    ScriptedClient::Packet p;
    QVERIFY(buyer.ask(112, &p, 0, 16));
    // The download still holds only the demo's three purchases.
    QCOMPARE(int(p.header.Count), 3);
}

// Runs the slots with a QCoreApplication: the sockets need an event loop but no GUI.
QTEST_GUILESS_MAIN(AuctionSaleListsTest)
#include "tst_auctionsalelists.moc"
