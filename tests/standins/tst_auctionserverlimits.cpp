// The stand-in auction server against a client that sends without end: what it holds stays bounded.
#include "standins/auction_server/auctionserver.h"
#include "tst_auctionclient.h"

#include <QDir>
#include <QtTest>

namespace {

AuctionScenario demo()
{
    QString error;
    auto s = AuctionScenario::load(QDir::cleanPath(QString::fromLocal8Bit(qgetenv("TESTDATA_DIR"))
                                                   + QStringLiteral("/../../resources/standins/auction-demo.json")),
                                   &error);
    if (!s)
        qFatal("demo scenario: %s", qPrintable(error));
    return *s;
}

} // namespace

class AuctionServerLimits : public QObject
{
    Q_OBJECT
private slots:
    void unterminatedFrameIsCutOff()
    {
        AuctionServer server(demo());
        QVERIFY(server.start(0));
        ScriptedClient c;
        QVERIFY(c.connectTo(server.port()));
        c.negotiate();
        QVERIFY(c.next(1));

        // More than a client frame may hold, without a terminator, then the next frame.
        const QByteArray endless(AuctionServer::MaxClientFrameBody + 1000, 'a');
        for (qsizetype at = 0; at < endless.size(); at += 64 * 1024)
            c.socket.write(endless.mid(at, 64 * 1024));
        c.socket.write(QByteArray(1, QlxFrameTerminator));
        QVERIFY(c.ask(116, nullptr, 0, 42)); // the ping after it is answered
        const int id = server.clients().first();
        QVERIFY(server.waitForPacket(id, 116));
        QVERIFY(server.logLines().join(QLatin1Char('\n')).contains(
            QStringLiteral("frame exceeds %1 bytes").arg(AuctionServer::MaxClientFrameBody)));
        QCOMPARE(server.received(id).size(), 2); // the negotiation and the ping, nothing of the rest

        // A payload that would decompress beyond the cap is refused as well.
        const QByteArray bomb = QByteArray::fromHex("de") + char(0xFE) + 'x';
        c.socket.write(QlxBuildFrame(MakeHeader(116, 0, 43, 0), bomb.repeated(5000)));
        QVERIFY(c.ask(116, nullptr, 0, 44));
        QVERIFY(server.waitForPacket(id, 116, 5000, nullptr, 1));
        QCOMPARE(server.received(id).size(), 3);
        QVERIFY(server.logLines().join(QLatin1Char('\n')).contains(QStringLiteral("broken compressed payload")));
    }

    void recordOfReceivedPacketsIsBounded()
    {
        AuctionServer server(demo());
        QVERIFY(server.start(0));
        ScriptedClient c;
        QVERIFY(c.connectTo(server.port()));
        c.negotiate();
        QVERIFY(c.next(1));
        const int id = server.clients().first();
        const int total = AuctionServer::ReceivedKept + 500;
        for (int i = 0; i < total; ++i)
            c.send(116, 0, i);
        AuctionServer::Packet p;
        QVERIFY(server.waitForPacket(id, 116, 10000, &p, total - 1));
        QCOMPARE(p.header.N1, total - 1);
        const QList<AuctionServer::Packet> kept = server.received(id);
        QCOMPARE(kept.size(), AuctionServer::ReceivedKept);
        QCOMPARE(kept.last().header.N1, total - 1);
        QCOMPARE(kept.first().header.N1, total - AuctionServer::ReceivedKept);

        // An early packet that has left the record still counts as received.
        QVERIFY(server.waitForPacket(id, 116, 100, nullptr, 3));
        QVERIFY(server.waitForPacket(id, 1, 100));

        // A wait that starts before the packet is sent sees it, although older ones drop out
        // of the record meanwhile.
        QTimer::singleShot(50, &c, [&] {
            for (int i = 0; i < 10; ++i)
                c.send(116, 0, total + i);
        });
        QVERIFY(server.waitForPacket(id, 116, 5000, &p, total + 9));
        QCOMPARE(p.header.N1, total + 9);
        QVERIFY(!server.waitForPacket(id, 116, 50, nullptr, total + 10));
    }
};

QTEST_GUILESS_MAIN(AuctionServerLimits)
#include "tst_auctionserverlimits.moc"
