// The stand-in server's sale-list events: purchases, single records and a new sale list reach the
// logged-in clients and show in the next download; a round's winner buys the lot's line.
#include "standins/auction_server/auctionserver.h"
#include "auction/net/salerecords.h"
#include "support/qlxlogin.h"
#include "tst_auctionclient.h"

#include <QtTest>

namespace {

AuctionScenario loadDemo()
{
    QString error;
    auto s = AuctionScenario::load(fixtures::demoScenarioPath(), &error);
    if (!s)
        qFatal("demo scenario: %s", qPrintable(error));
    return *s;
}

bool logIn(ScriptedClient &c, quint16 port, const QString &user, const QString &password)
{
    ScriptedClient::Packet p;
    if (!c.connectTo(port))
        return false;
    c.negotiate();
    return c.next(1, &p) && c.ask(211, &p) && c.ask(202, &p, 1) &&
        c.ask(201, &p, 0, 0, 0, loginPayload(user, password)) && p.header.Count != 0;
}

TTLFPurchaseUpdate purchaseOf(const ScriptedClient::Packet &p)
{
    RecordReader r(p.payload);
    return TTLFPurchaseUpdate::read(r);
}

QJsonObject purchase(qint32 id, qint32 lineId, qint32 buyer, double qty, double price)
{
    return {{"Id", id}, {"LineId", lineId}, {"BuyerNo", buyer}, {"BuyerName", QStringLiteral("Keypari %1").arg(buyer)},
            {"Qty", qty}, {"Price", price}, {"BasePrice", 0}, {"Note", "royndarkeyp"}};
}

} // namespace

class AuctionSaleListsTest : public QObject
{
    Q_OBJECT
private slots:
    void telephonePurchasesAndRecords();
    void floorPurchaseAndNewSaleList();
    void roundWinnerBuysTheLine();
};

void AuctionSaleListsTest::telephonePurchasesAndRecords()
{
    AuctionServer server(loadDemo());
    QVERIFY(server.start(0));
    ScriptedClient c;
    QVERIFY(logIn(c, server.port(), "102", "keyp102"));
    ScriptedClient::Packet p;
    QVERIFY(c.ask(112, &p, 0, 16));
    const int before = p.header.Count;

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
    QVERIFY(!server.sendTelephonePurchase(0, purchase(6001, 1002, 103, 250, 15.5)));
    QVERIFY(c.ask(112, &p, 0, 16));
    QCOMPARE(int(p.header.Count), before);

    // A single record: the line 1002 goes.
    QVERIFY(c.ask(112, &p, 0, 15));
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
    const qint32 partiId = server.scenario().floorSale->partis.first().value("PartiId").toInt();

    server.sendFloorPurchase(true, 103, QStringLiteral("Rógvi Joensen"), 12.5, QString::number(partiId));
    ScriptedClient::Packet p;
    QVERIFY(c.next(329, &p));
    QCOMPARE(p.header.Count, quint16(1));
    RecordReader head(p.payload);
    QCOMPARE(TFloorPurchaseHead::read(head).BuyerNo, 103);
    QCOMPARE(TFloorPurchaseHead::partiList(p.payload), QString::number(partiId));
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
    server.setTickInterval(60000);
    ScriptedClient holder, buyer;
    QVERIFY(logIn(holder, server.port(), "1", "uppbod"));
    QVERIFY(logIn(buyer, server.port(), "101", "keyp101"));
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

QTEST_GUILESS_MAIN(AuctionSaleListsTest)
#include "tst_auctionsalelists.moc"
