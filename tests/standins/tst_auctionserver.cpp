#include "standins/auction_server/auctionserver.h"
#include "shared/cp1252.h"
#include "auction/net/loginpassword.h"
#include "auction/net/qlxrecordio.h"
#include "support/qlxlogin.h"
#include "tst_auctionclient.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {
// The same loader as in the sale-list tests: a scenario that fails to load ends the test program
// through qFatal.
AuctionScenario loadDemo()
{
    QString error;
    auto s = AuctionScenario::load(fixtures::demoScenarioPath(), &error);
    if (!s)
        qFatal("demo scenario: %s", qPrintable(error));
    return *s;
}
} // namespace

class AuctionServerTest : public QObject
{
    Q_OBJECT
private:
    // Checks that an answer holds `count` whole records of `size` bytes.
    static bool holds(const ScriptedClient::Packet &p, int count, int size)
    {
        // The payload must be exactly count times size bytes, with the product taken in qsizetype.
        // Three 398-byte credits must come to 1194 bytes, and any other size logs the opcode and
        // the figures.
        if (p.payload.size() != qsizetype(count) * size) {
            qWarning("opcode %d: %lld bytes for %d records of %d", p.header.Opcode,
                     qlonglong(p.payload.size()), count, size);
            return false;
        }
        return true;
    }

    // Negotiation, compression, build check and login.
    static void logIn(ScriptedClient &c, const QString &user, const QString &pw, bool seller,
                      ScriptedClient::Packet *userAnswer, bool compression = true)
    {
        // Checks each step in turn: the negotiation answer has N2 40, the version record carries
        // QlxProtocolVersion, and the 211 answer's Count sets the client's compression. The 202
        // build check echoes its Count, and 201 carries the seller flag as N2. The 201 answer goes
        // to userAnswer unchecked, so each caller decides whether the login should have succeeded.
        // A failing QVERIFY here returns from this helper only.
        ScriptedClient::Packet p;
        c.negotiate();
        QVERIFY(c.next(1, &p));
        QCOMPARE(p.header.N2, 40);
        QVERIFY(c.next(7, &p));
        QCOMPARE(TQlxVersion::fromBytes(p.payload).Version, QlxProtocolVersion);
        QVERIFY(c.ask(211, &p));
        QCOMPARE(p.header.Count, quint16(compression ? 1 : 0));
        QCOMPARE(c.compression, compression);
        QVERIFY(c.ask(202, &p, 4321));
        QCOMPARE(p.header.Count, quint16(4321)); // any build is accepted in the demo
        QVERIFY(c.ask(201, userAnswer, 0, 0, seller ? 1 : 0, loginPayload(user, pw)));
    }

private slots:
    void startupConversation_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("seller");
        QTest::addColumn<int>("role");
        // Role numbers 0 to 4 follow the rows. Only the seller row logs in with the seller flag.
        QTest::newRow("guest") << "200" << "gestur" << false << 0;
        QTest::newRow("buyer") << "101" << "keyp101" << false << 1;
        QTest::newRow("auction holder") << "1" << "uppbod" << false << 2;
        QTest::newRow("seller") << "512" << "selj512" << true << 3;
        QTest::newRow("accounting") << "900" << "bokhald" << false << 4;
    }
    void startupConversation()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, seller);
        QFETCH(int, role);
        AuctionServer server(loadDemo());
        QVERIFY(server.start(0));
        ScriptedClient c;
        QVERIFY(c.connectTo(server.port()));
        ScriptedClient::Packet p;
        logIn(c, user, password, seller, &p);
        QVERIFY(p.header.Count != 0);
        // The user record is 252 bytes and starts with the user number. The role sits as an int at
        // offset 212.
        QVERIFY(holds(p, 1, 252));
        RecordReader ur(p.payload);
        QCOMPARE(ur.i32(), user.toInt());
        QCOMPARE(qFromLittleEndian<qint32>(p.payload.constData() + 212), role);
        // The 347 packet gives the client its connection id, the same id the server lists in
        // clients().
        QVERIFY(c.next(347, &p));
        QCOMPARE(p.header.N1, server.clients().first());

        QVERIFY(c.ask(215, &p));
        QVERIFY(!p.payload.isEmpty());
        QVERIFY(c.ask(214, &p));
        QVERIFY(cp1252::decode(p.payload).contains(QStringLiteral("Treytir")));

        // The 101 answer lists every scenario user, one 252-byte record each.
        QVERIFY(c.ask(101, &p));
        QCOMPARE(int(p.header.Count), server.scenario().users.size());
        QVERIFY(holds(p, p.header.Count, 252));
        // Guest and buyer ask 336 with their own user number as Count, and the buyer gets its one
        // 398-byte credit. Holder and accounting ask 331 for all three credits.
        if (role == 0 || role == 1) {
            QVERIFY(c.ask(336, &p, quint16(user.toInt())));
            QVERIFY(holds(p, p.header.Count, 398));
            QCOMPARE(int(p.header.Count), role == 1 ? 1 : 0); // the guest has no credit
        } else if (role == 2 || role == 4) {
            QVERIFY(c.ask(331, &p));
            QCOMPARE(p.header.Count, quint16(3));
            QVERIFY(holds(p, 3, 398));
        }
        // The demo holds three lots of 384 bytes each.
        QVERIFY(c.ask(343, &p));
        QCOMPARE(p.header.N1, 3);
        QCOMPARE(p.header.N2, 3);
        QVERIFY(holds(p, 3, 384));
        // Only a buyer counts as on-line in 354. A buyer's own login therefore makes one 110-byte
        // record, and the other roles see none.
        QVERIFY(c.ask(354, &p));
        QCOMPARE(int(p.header.Count), role == 1 ? 1 : 0); // buyers on-line: this one alone
        QVERIFY(holds(p, p.header.Count, 110));
        // Lists that only the holder and accounting ask for in this test: four 41-byte records,
        // three 788-byte buyer keys and one 259-byte lock.
        if (role == 2 || role == 4) {
            QVERIFY(c.ask(341, &p));
            QCOMPARE(p.header.Count, quint16(4));
            QVERIFY(holds(p, 4, 41));
            QVERIFY(c.ask(358, &p));
            QCOMPARE(p.header.Count, quint16(3));
            QVERIFY(holds(p, 3, 788));
            QVERIFY(c.ask(366, &p));
            QCOMPARE(p.header.Count, quint16(1));
            QVERIFY(holds(p, 1, 259));
        }
        QVERIFY(c.ask(337, &p));
        QCOMPARE(p.header.Count, quint16(2));
        QVERIFY(holds(p, 2, 205));
        // Step 19 of 113 answers today's day number as text, counted in days since 1899-12-30; on
        // 2025-12-09 it reads 46000.
        QVERIFY(c.ask(113, &p, 0, 19));
        QCOMPARE(p.header.N1, 19);
        bool isDay = false;
        const int day = cp1252::decode(p.payload).trimmed().toInt(&isDay);
        QVERIFY(isDay);
        QCOMPARE(day, int(QDate(1899, 12, 30).daysTo(QDate::currentDate())));
        QVERIFY(c.ask(113, &p, 0, 18));
        QCOMPARE(p.header.N1, 18);
        QCOMPARE(p.header.Count, quint16(2));
        QVERIFY(holds(p, 2, 104));
        // 71 returns the caller's own user record. With this single connection, the record counts
        // one client and on-line.
        QVERIFY(c.ask(71, &p));
        QCOMPARE(p.header.Count, quint16(1));
        QVERIFY(holds(p, 1, 252));
        QCOMPARE(qFromLittleEndian<qint32>(p.payload.constData() + 248), 1); // Clients
        QCOMPARE(int(p.payload.at(239)), 1);                                  // OnLine

        // 368 answers 16-byte records and 205 answers a URL on the loopback address. 353 with N1 5
        // answers the stored value 30; the compression test writes to the same keyed store.
        QVERIFY(c.ask(368, &p));
        QVERIFY(p.header.Count > 0);
        QVERIFY(holds(p, p.header.Count, 16));
        QVERIFY(c.ask(205, &p));
        QVERIFY(p.payload.startsWith("http://127.0.0.1"));
        QVERIFY(c.ask(338, &p));
        QCOMPARE(p.payload, QByteArray("0"));
        QVERIFY(c.ask(353, &p, 0, 5));
        QCOMPARE(p.header.N1, 5);
        QCOMPARE(p.payload, QByteArray("30"));

        // The telephone-sale download, step by step.
        const QList<QPair<int, int>> telephone = {{0, 22}, {14, 293}, {20, 59}, {15, 154}, {16, 88}, {17, 88}};
        for (const auto &[step, size] : telephone) {
            QVERIFY(c.ask(112, &p, 0, step));
            QCOMPARE(p.header.N1, step);
            QVERIFY2(p.header.Count > 0, qPrintable(QString::number(step)));
            QVERIFY(holds(p, p.header.Count, size));
        }
        // The floor download is checked the same way, in the order listed.
        const QList<QPair<int, int>> floor = {{0, 22}, {4, 79}, {5, 56}, {6, 71}, {7, 105}, {9, 56},
                                              {10, 54}, {13, 16}, {20, 59}, {11, 60}, {12, 56}, {8, 56}};
        for (const auto &[step, size] : floor) {
            QVERIFY(c.ask(102, &p, 0, step));
            QCOMPARE(p.header.N1, step);
            QVERIFY2(p.header.Count > 0, qPrintable(QString::number(step)));
            QVERIFY(holds(p, p.header.Count, size));
        }
        // Step 4 is asked again to check how many records it holds.
        QVERIFY(c.ask(102, &p, 0, 4));
        QVERIFY(p.header.Count >= 30); // a few dozen floor lines
    }

    void loginIsChecked_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("seller");
        // Each row fails at 201: with a wrong password, an unknown number, or a seller flag that
        // does not match the user's role.
        QTest::newRow("wrong password") << "101" << "keyp102" << false;
        QTest::newRow("unknown user") << "4711" << "keyp101" << false;
        QTest::newRow("buyer logging in as seller") << "101" << "keyp101" << true;
        QTest::newRow("seller logging in as buyer") << "512" << "selj512" << false;
    }
    void loginIsChecked()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, seller);
        AuctionServer server(loadDemo());
        QVERIFY(server.start(0));
        ScriptedClient c;
        QVERIFY(c.connectTo(server.port()));
        ScriptedClient::Packet p;
        logIn(c, user, password, seller, &p);
        // A refused login answers Count 0 with no payload.
        QCOMPARE(p.header.Count, quint16(0));
        QVERIFY(p.payload.isEmpty());
        // Nothing past the login is answered before a login succeeds.
        c.send(101);
        // The wait is kept to 300 ms because no answer is expected.
        QVERIFY(!c.next(101, nullptr, 300));
        // A second try with the right password is accepted on the same connection.
        QVERIFY(c.ask(201, &p, 0, 0, 0, loginPayload(QStringLiteral("101"), QStringLiteral("keyp101"))));
        QCOMPARE(p.header.Count, quint16(1));
    }

    void negotiation_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("answer");
        // Version answer 40 accepts the client's version, and any other version gets 43.
        QTest::newRow("same version") << int(QlxProtocolVersion) << 40;
        QTest::newRow("other version") << 0x0221 << 43;
    }
    void negotiation()
    {
        QFETCH(int, version);
        QFETCH(int, answer);
        AuctionServer server(loadDemo());
        QVERIFY(server.start(0));
        ScriptedClient c;
        QVERIFY(c.connectTo(server.port()));
        c.negotiate(quint16(version));
        ScriptedClient::Packet p;
        QVERIFY(c.next(1, &p));
        QCOMPARE(p.header.N2, answer);
        QVERIFY(p.payload.isEmpty());
        // The server keeps what it received. The first packet's N1 is the 2 that negotiate puts
        // into its header.
        QVERIFY(server.waitForPacket(server.clients().first(), 1));
        QCOMPARE(server.received(server.clients().first()).first().header.N1, 2); // client type
        c.send(211);
        // After 40 the 211 request is answered; after 43 it gets no answer within 300 ms.
        QCOMPARE(c.next(211, nullptr, answer == 40 ? 5000 : 300), answer == 40);
        // The connection stays open after a refusal; the server never speaks again.
        QCOMPARE(c.socket.state(), QAbstractSocket::ConnectedState);
    }

    void compressionFollowsTheScenario()
    {
        AuctionScenario scenario = loadDemo();
        // Compression off in the scenario makes the 211 answer Count 0, which turns the client's
        // compression off too. The 215 text then travels exactly as it was set.
        scenario.compression = false;
        scenario.creditWarning = QStringLiteral("aaaaaaaaaa");
        AuctionServer server(scenario);
        QVERIFY(server.start(0));
        ScriptedClient c;
        QVERIFY(c.connectTo(server.port()));
        ScriptedClient::Packet p;
        logIn(c, QStringLiteral("101"), QStringLiteral("keyp101"), false, &p, false);
        QCOMPARE(p.header.Count, quint16(1));
        QVERIFY(!server.compressionOf(server.clients().first()));
        QVERIFY(c.ask(215, &p));
        QCOMPARE(c.rawPayloads.last(), QByteArray("aaaaaaaaaa")); // as it travelled: plain

        // With compression on, the request payload arrives compressed and is read back whole.
        AuctionServer on(loadDemo());
        QVERIFY(on.start(0));
        ScriptedClient d;
        QVERIFY(d.connectTo(on.port()));
        logIn(d, QStringLiteral("1"), QStringLiteral("uppbod"), false, &p);
        // On 353, Count 1 stores the payload under key 6 and Count 0 reads it back. The value is
        // sent compressed, so reading it back whole shows that the server decompressed the
        // request. The answer's raw bytes equal QlxCompress of the value.
        const QByteArray value("0000000000000000000000000.5");
        QVERIFY(d.ask(353, &p, 1, 6, 0, value));
        QCOMPARE(p.header.Count, quint16(1));
        QVERIFY(d.ask(353, &p, 0, 6));
        QCOMPARE(p.payload, value);
        QCOMPARE(d.rawPayloads.last(), QlxCompress(value));
    }

    void injection()
    {
        AuctionServer server(loadDemo());
        QVERIFY(server.start(0));
        ScriptedClient c;
        QVERIFY(c.connectTo(server.port()));
        ScriptedClient::Packet p;
        logIn(c, QStringLiteral("101"), QStringLiteral("keyp101"), false, &p);
        const int id = server.clients().first();

        // sendRepeated delivers two 208 packets with the cp1252 text. The first has SendMode 2 and
        // the second has SeqNo 77.
        server.sendRepeated(id, MakeHeader(208, 0, 0, 0), cp1252::encode(QStringLiteral("Boð frá servara")), 77);
        ScriptedClient::Packet first, second;
        QVERIFY(c.next(208, &first));
        QVERIFY(c.next(208, &second));
        QCOMPARE(first.header.SendMode, quint16(2));
        QCOMPARE(second.header.SeqNo, 77);
        QCOMPARE(cp1252::decode(second.payload), QStringLiteral("Boð frá servara"));

        // A frame in pieces of three bytes arrives as one packet.
        const QByteArray frame = QlxBuildFrame(MakeHeader(207, 5, 0, 0), QlxCompress("Lukkar"));
        // The client's collector joins the 3-byte pieces into one frame before parsing, and the
        // compressed payload comes out as plain text.
        server.sendSplit(id, frame, 3);
        QVERIFY(c.next(207, &p));
        QCOMPARE(p.header.Count, quint16(5));
        QCOMPARE(p.payload, QByteArray("Lukkar"));

        // sendRaw writes the frame as given, and opcode 299 reaches the client like any other
        // opcode.
        server.sendRaw(id, QlxBuildFrame(MakeHeader(299, 0, 0, 0), {}));
        QVERIFY(c.next(299));

        // A price broadcast is on the wire when the call returns, not once the server's thread
        // gets back to its event loop (which this thread does not run while it waits here).
        RecordWriter price(8);
        price.f64(12.25);
        server.broadcast(MakeHeader(346, 0, 0, 0), price.data());
        // Reads the socket directly until one more packet has been parsed or five seconds have
        // passed. waitForReadyRead runs the readyRead handler that fills packets.
        const qsizetype before = c.packets.size();
        QDeadlineTimer deadline(5000);
        while (c.packets.size() == before && c.socket.waitForReadyRead(int(deadline.remainingTime()))) {
        }
        QCOMPARE(c.packets.size(), before + 1);
        QCOMPARE(c.packets.last().header.Opcode, quint16(346));
        QCOMPARE(c.packets.last().payload, price.data());

        // Closing the client's connection also drops it from the server's list.
        server.closeClient(id);
        QVERIFY(ScriptedClient::spin([&] { return c.socket.state() == QAbstractSocket::UnconnectedState; }, 5000));
        QVERIFY(ScriptedClient::spin([&] { return server.clients().isEmpty(); }, 5000));
    }

    void bidRound()
    {
        AuctionServer server(loadDemo());
        QVERIFY(server.start(0));
        ScriptedClient holder, a, b;
        ScriptedClient::Packet p;
        // The holder connects first and the buyers after it, so clients().first() is the holder
        // later in the test.
        for (auto [client, user, pw] : {std::tuple{&holder, "1", "uppbod"}, std::tuple{&a, "101", "keyp101"},
                                        std::tuple{&b, "102", "keyp102"}}) {
            QVERIFY(client->connectTo(server.port()));
            logIn(*client, QString::fromLatin1(user), QString::fromLatin1(pw), false, &p);
            QCOMPARE(p.header.Count, quint16(1));
        }
        int idA = -1, idB = -1;
        // Each buyer's 347 gives its connection id, which tells the bidders apart in the 72
        // updates.
        QVERIFY(a.next(347, &p));
        idA = p.header.N1;
        QVERIFY(b.next(347, &p));
        idB = p.header.N1;
        QVERIFY(idA != idB);

        // A lot with RecId -1 comes back to everybody under its new id.
        RecordWriter lot(384);
        lot.i32(-1);
        lot.shortString(QStringLiteral("Toskur (Norðborg - TN 320)"), 100);
        lot.f64(20.0);  // PriceBegin
        lot.f64(0);     // PriceEnd
        lot.f64(0.5);   // IntervallDown
        lot.f64(0.25);  // IntervallUp
        holder.send(342, 0, 0, 0, lot.data());
        for (ScriptedClient *cl : {&holder, &a, &b}) {
            QVERIFY(cl->next(342, &p));
            QVERIFY(holds(p, 1, 384));
            QCOMPARE(qFromLittleEndian<qint32>(p.payload.constData()), 4);
        }
        QCOMPARE(server.currentLotId(), 4);

        // The clock stands still while both join, so neither is alone in the bidding at a tick.
        server.setTickInterval(60000);
        // Starting the round sends every client the 345 and then a 346 carrying the 8-byte price,
        // first at PriceBegin 20.0.
        holder.send(345);
        for (ScriptedClient *cl : {&holder, &a, &b}) {
            QVERIFY(cl->next(345));
            QVERIFY(cl->next(346, &p));
            QVERIFY(holds(p, 1, 8));
            QCOMPARE(RecordReader(p.payload).f64(), 20.0);
        }
        // A 72 with a zeroed 135-byte body joins the bidding. The spin waits until the server has
        // the first buyer bidding before the second one joins.
        a.send(72, 0, 0, 0, QByteArray(135, '\0'));
        QVERIFY(ScriptedClient::spin([&] { return server.isBidding(idA); }, 5000));
        b.send(72, 0, 0, 0, QByteArray(135, '\0'));
        QVERIFY(ScriptedClient::spin([&] { return server.isBidding(idB); }, 5000));
        // With both buyers in, a 40 ms tick starts moving the price.
        server.setTickInterval(40);
        // Every client gets one 110-byte update for each joining buyer, in joining order. Each
        // update starts with the buyer's connection id and has byte 109 set to 1.
        for (ScriptedClient *cl : {&holder, &a, &b}) {
            QVERIFY(cl->next(72, &p));
            QVERIFY(holds(p, 1, 110));
            QCOMPARE(qFromLittleEndian<qint32>(p.payload.constData()), idA);
            QCOMPARE(int(p.payload.at(109)), 1);
            QVERIFY(cl->next(72, &p));
            QCOMPARE(qFromLittleEndian<qint32>(p.payload.constData()), idB);
        }
        // While both bid the price climbs.
        double before = 0;
        // Two successive 346 prices seen by A; the second one is higher while both buyers bid.
        QVERIFY(a.next(346, &p));
        before = RecordReader(p.payload).f64();
        QVERIFY(a.next(346, &p));
        QVERIFY(RecordReader(p.payload).f64() > before);

        // B leaves; A is the last one in and wins at the price shown.
        b.send(72, 0, 0, 0, QByteArray(135, '\0'));
        for (ScriptedClient *cl : {&holder, &a, &b}) {
            // The 118-byte result holds the winner's connection id, the name as a short string of
            // 100, the price and lot id 4.
            QVERIFY(cl->next(348, &p, 5000));
            QVERIFY(holds(p, 1, 118));
            QCOMPARE(qFromLittleEndian<qint32>(p.payload.constData()), idA);
            RecordReader r(p.payload);
            r.skip(4);
            QCOMPARE(r.shortString(100), QStringLiteral("(101) Jóan við Á"));
            QVERIFY(r.f64() > 20.0);
            QCOMPARE(r.i32(), 4);
        }
        QVERIFY(!server.roundRunning());
        QVERIFY(!server.isBidding(idA));

        // The holder asks for the next round; a round nobody joins runs down to the stop price.
        holder.send(76);
        QVERIFY(server.waitForPacket(server.clients().first(), 76));
        // The second lot has RecId -1 and the text, then PriceBegin 10. It skips PriceEnd, then
        // sets IntervallDown 1.0 and IntervallUp 0.5, and seek moves to offset 342 for StopPrice
        // 8. With nobody joining, the round ends at the stop price, and the result names winner
        // -1.
        RecordWriter lot2(384);
        lot2.i32(-1);
        lot2.shortString(QStringLiteral("Upsi"), 100);
        lot2.f64(10.0);
        lot2.skip(8);
        lot2.f64(1.0);
        lot2.f64(0.5);
        lot2.seek(342);
        lot2.f64(8.0); // StopPrice
        holder.send(342, 0, 0, 0, lot2.data());
        QVERIFY(a.next(342, &p));
        holder.send(345);
        QVERIFY(a.next(348, &p, 5000));
        // The result starts with the winner id, then 101 bytes of name (a short string of 100),
        // then the price.
        RecordReader r(p.payload);
        QCOMPARE(r.i32(), -1);
        r.skip(101);
        QCOMPARE(r.f64(), 8.0);

        // The tests decide a round themselves when they need to.
        server.setTickInterval(60000);
        // Moving B's cursor to the end skips every packet already received, so next(342) waits for
        // this round's lot and not an earlier one.
        b.cursor = int(b.packets.size());
        holder.send(342, 0, 0, 0, lot.data());
        QVERIFY(b.next(342, &p));
        holder.send(345);
        QVERIFY(b.next(345));
        b.send(72, 0, 0, 0, QByteArray(135, '\0'));
        QVERIFY(server.waitForPacket(idB, 72, 5000, nullptr, 2));
        QVERIFY(ScriptedClient::spin([&] { return server.isBidding(idB); }, 5000));
        // B is the only bidder, so decideRound ends the round with B as the winner.
        server.decideRound();
        QVERIFY(b.next(348, &p));
        QCOMPARE(qFromLittleEndian<qint32>(p.payload.constData()), idB);

        // The price response tells who joined and left each round, at which prices.
        const auto priceRequest = [](const QDate &from, const QDate &to) {
            return QStringLiteral("<parameter datefrom=\"%1T00:00:00\" dateto=\"%2T00:00:00\" />")
                .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate))
                .toLatin1();
        };
        // Rounds of other days are not in the answer; the demo's rounds were all activated today.
        const QDate today = QDate::currentDate();
        // The three days before today hold no rounds, so the answer has no lot element.
        QVERIFY(holder.ask(216, &p, 0, 0, 0, priceRequest(today.addDays(-3), today.addDays(-1))));
        QVERIFY(!p.payload.contains("<lot "));
        QVERIFY(holder.ask(216, &p, 0, 0, 0, priceRequest(today, today)));
        // Rounds are the elements under the document element; bidders' states lie inside them.
        QXmlStreamReader xml(p.payload);
        QXmlStreamAttributes round;
        QStringList states;
        bool inRound4 = false;
        // Walks every start element. A lot element decides whether the following state elements
        // belong to round 4 (recid "4"), and that round's states are collected as buyer id @
        // starting price. Round 4 is the first lot; the later rounds got new ids.
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("lot")) {
                inRound4 = xml.attributes().value(QLatin1String("recid")) == QLatin1String("4");
                if (inRound4)
                    round = xml.attributes();
            } else if (xml.name() == QLatin1String("state") && inRound4) {
                states << xml.attributes().value(QLatin1String("buyerid")).toString() + QLatin1Char('@')
                        + xml.attributes().value(QLatin1String("price_begin")).toString();
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        // Both buyers joined at the start price, so both states show 20.00. The buyer ids here are
        // user numbers, not connection ids.
        QCOMPARE(round.value(QLatin1String("buyername")).toString(), QStringLiteral("(101) Jóan við Á"));
        QCOMPARE(round.value(QLatin1String("pricebegin")).toString(), QStringLiteral("20.00"));
        QCOMPARE(states, QStringList({QStringLiteral("101@20.00"), QStringLiteral("102@20.00")}));
    }

    void keysLocksAndPassword()
    {
        AuctionServer server(loadDemo());
        QVERIFY(server.start(0));
        ScriptedClient buyer, holder;
        ScriptedClient::Packet p;
        QVERIFY(buyer.connectTo(server.port()));
        logIn(buyer, QStringLiteral("101"), QStringLiteral("keyp101"), false, &p);
        QVERIFY(holder.connectTo(server.port()));
        logIn(holder, QStringLiteral("1"), QStringLiteral("uppbod"), false, &p);

        // A key check record is 260 bytes: the user number, then the key as a short string of 255,
        // which takes 256 bytes.
        auto check = [](qint32 user, const QString &key) {
            RecordWriter w(260);
            w.i32(user);
            w.shortString(key, 255);
            return w.data();
        };
        // 364 and 359 answer Count 1 when the key is the user's own and Count 0 when it belongs to
        // another buyer.
        QVERIFY(buyer.ask(364, &p, 0, 0, 0, check(101, QStringLiteral("eidi-2026"))));
        QCOMPARE(p.header.Count, quint16(1));
        QVERIFY(buyer.ask(359, &p, 0, 0, 0, check(101, QStringLiteral("nordur"))));
        QCOMPARE(p.header.Count, quint16(0)); // another buyer's key

        // The change record is 516 bytes: the user, the old key and the new key. After it the new
        // key checks as valid.
        RecordWriter change(516);
        change.i32(101);
        change.shortString(QStringLiteral("eidi-2026"), 255);
        change.shortString(QStringLiteral("nýggjur"), 255);
        QVERIFY(buyer.ask(360, &p, 0, 0, 0, change.data()));
        QCOMPARE(p.header.Count, quint16(1));
        QVERIFY(buyer.ask(359, &p, 0, 0, 0, check(101, QStringLiteral("nýggjur"))));
        QCOMPARE(p.header.Count, quint16(1));

        // The holder locks a credit; both administrators' answers carry it.
        QVERIFY(holder.ask(367, &p, 0, 2));
        QCOMPARE(p.header.N1, 2);
        QVERIFY(holder.ask(366, &p));
        QCOMPARE(p.header.Count, quint16(2));
        QVERIFY(holder.ask(367, &p, 1, 2));
        QVERIFY(holder.ask(366, &p));
        QCOMPARE(p.header.Count, quint16(1));

        // A new key gets an id and reaches the buyers as an administrator's change.
        RecordWriter key(788);
        key.i32(-1);
        key.shortString(QStringLiteral("Nýggjur keypari"), 255);
        key.shortString(QStringLiteral("105"), 255);
        key.shortString(QStringLiteral("lykil"), 255);
        QVERIFY(holder.ask(361, &p, 0, 0, 0, key.data()));
        QVERIFY(holds(p, 1, 788));
        QCOMPARE(qFromLittleEndian<qint32>(p.payload.constData()), 4);
        QVERIFY(buyer.next(363, &p));
        // The same 362 request for key 4 answers Count 1 the first time and 0 the second time.
        QVERIFY(holder.ask(362, &p, 0, 4));
        QCOMPARE(p.header.Count, quint16(1));
        QVERIFY(holder.ask(362, &p, 0, 4));
        QCOMPARE(p.header.Count, quint16(0));

        // A chat line reaches the auction holder and the received-messages report.
        buyer.send(209, 0, 0, 0, cp1252::encode(QStringLiteral("Nær byrjar toskurin?")));
        QVERIFY(holder.next(209, &p));
        QCOMPARE(cp1252::decode(p.payload), QStringLiteral("Nær byrjar toskurin?"));
        // 210 with Count 3 answers in several packets, each with Count 3. The loop keeps the text
        // of the latest N1 0 packet and stops at the first N1 1.
        holder.send(210, 3);
        QString last;
        do {
            QVERIFY(holder.next(210, &p));
            QCOMPARE(p.header.Count, quint16(3));
            if (p.header.N1 == 0)
                last = cp1252::decode(p.payload);
        } while (p.header.N1 != 1);
        // The kept line is a 1, then a dd-MM-yyyy hh:mm:ss stamp in characters 1 to 19, then two
        // more characters, and from character 22 the sender's name, '>' and the text.
        QCOMPARE(last.left(1), QStringLiteral("1"));
        QVERIFY(QDateTime::fromString(last.mid(1, 19), QStringLiteral("dd-MM-yyyy hh:mm:ss")).isValid());
        QCOMPARE(last.mid(22), QStringLiteral("(101) Jóan við Á>Nær byrjar toskurin?"));

        // A password change takes effect for the next login.
        QVERIFY(buyer.ask(77, &p, 101, 1, 0, cp1252::encode(EncodePassword(QStringLiteral("nýtt"), 20))));
        QCOMPARE(p.header.N1, 1);
        ScriptedClient again;
        QVERIFY(again.connectTo(server.port()));
        logIn(again, QStringLiteral("101"), QStringLiteral("nýtt"), false, &p);
        QCOMPARE(p.header.Count, quint16(1));

        // The holder's on-line list follows the buyer's clients: two, one, none.
        const auto onlineUpdate = [&](int clients, int online) {
            ScriptedClient::Packet u;
            QVERIFY(holder.next(204, &u));
            QVERIFY(holds(u, 1, 252));
            QCOMPARE(qFromLittleEndian<qint32>(u.payload.constData()), 101);
            QCOMPARE(qFromLittleEndian<qint32>(u.payload.constData() + 248), clients);
            QCOMPARE(int(u.payload.at(239)), online);
        };
        onlineUpdate(2, 1);
        again.socket.disconnectFromHost();
        onlineUpdate(1, 1);
        buyer.socket.disconnectFromHost();
        onlineUpdate(0, 0);
    }
};

QTEST_GUILESS_MAIN(AuctionServerTest)
#include "tst_auctionserver.moc"
