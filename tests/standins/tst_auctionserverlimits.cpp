// The stand-in auction server against a client that sends without end: what it holds stays bounded.
#include "standins/auction_server/auctionserver.h"
#include "support/qlxlogin.h"
#include "tst_auctionclient.h"

#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>
#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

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

// A client past the negotiation.
bool negotiated(ScriptedClient &c, quint16 port)
{
    if (!c.connectTo(port))
        return false;
    c.negotiate();
    return c.next(1);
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
        QVERIFY(negotiated(c, server.port()));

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
        QVERIFY(negotiated(c, server.port()));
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

    void recordOfLargePayloadsIsBounded()
    {
        AuctionServer server(demo());
        QVERIFY(server.start(0));
        ScriptedClient c;
        QVERIFY(negotiated(c, server.port()));
        const int id = server.clients().first();

        // Payloads near the frame cap, without runs or the run marker (so compressed as they are).
        QByteArray payload(AuctionServer::MaxClientFrameBody - 64, 'a');
        for (qsizetype i = 1; i < payload.size(); i += 2)
            payload[i] = 'b';
        const int total = int(3 * AuctionServer::ReceivedBytesKept / payload.size()) + 1;
        for (int i = 0; i < total; ++i)
            c.send(116, 0, i, 0, payload);
        AuctionServer::Packet p;
        QVERIFY(server.waitForPacket(id, 116, 30000, &p, total - 1));
        QCOMPARE(p.payload, payload); // the latest is kept whole

        const QList<AuctionServer::Packet> kept = server.received(id);
        qsizetype bytes = 0;
        for (const AuctionServer::Packet &k : kept)
            bytes += TQlxHeader::Size + k.payload.size();
        QVERIFY2(bytes <= AuctionServer::ReceivedBytesKept, qPrintable(QString::number(bytes)));
        QCOMPARE(kept.last().header.N1, total - 1);
        QVERIFY(server.waitForPacket(id, 116, 100, nullptr, 0)); // the first still counts as received
    }

    // A client that asks and never reads what it is answered: what waits for it stays under the
    // cap, and once it is past the cap the client is disconnected with a log line. A client that
    // reads is served all along.
    void clientThatDoesNotReadIsDisconnected_data()
    {
        QTest::addColumn<bool>("logIn");
        QTest::addColumn<quint16>("opcode");
        QTest::addColumn<QList<qint32>>("n1s");
        QTest::newRow("ping flood before the login") << false << quint16(116) << QList<qint32>{0};
        QTest::newRow("a buyer's floor-sale lists")
            << true << quint16(102) << QList<qint32>{0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 20};
    }

    void clientThatDoesNotReadIsDisconnected()
    {
        QFETCH(bool, logIn);
        QFETCH(quint16, opcode);
        QFETCH(QList<qint32>, n1s);
        AuctionServer server(demo());
        QVERIFY(server.start(0));
        ScriptedClient reader;
        QVERIFY(negotiated(reader, server.port()));

        ScriptedClient c;
        QVERIFY(negotiated(c, server.port()));
        if (logIn) {
            QVERIFY(c.ask(211, nullptr));
            ScriptedClient::Packet p;
            QVERIFY(c.ask(201, &p, 0, 0, 0, loginPayload(QStringLiteral("101"), QStringLiteral("keyp101"))));
            QVERIFY(p.header.Count != 0);
        }
        const int id = server.clients().last();
        // From here on the client takes nothing off its socket.
        QObject::disconnect(&c.socket, &QTcpSocket::readyRead, &c, nullptr);
        c.socket.setReadBufferSize(1);
        c.socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);

        QByteArray burst;
        while (burst.size() < 256 * 1024)
            for (const qint32 n1 : n1s)
                burst += QlxBuildFrame(MakeHeader(opcode, 0, n1, 0), {});
        // Far more answers than the sockets' buffers between the two hold, if it is never cut off.
        const qint64 enough = 16 * AuctionServer::MaxClientUnsent;
        qint64 sent = 0;
        qint64 most = 0;
        while (server.clients().contains(id) && c.socket.state() == QAbstractSocket::ConnectedState && sent < enough) {
            c.socket.write(burst);
            sent += burst.size();
            QVERIFY(fixtures::waitFor([&] { return c.socket.bytesToWrite() == 0 || !server.clients().contains(id); },
                                      30000));
            most = qMax(most, server.unsentBytes(id));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!server.clients().contains(id), 15000);
        // The cap and one answer more at most (the demo's lists are a few kilobytes each).
        QVERIFY2(most <= AuctionServer::MaxClientUnsent + 64 * 1024, qPrintable(QString::number(most)));
        QVERIFY(!server.logLines().filter(QStringLiteral("client %1 does not read what it is sent").arg(id)).isEmpty());

        ScriptedClient::Packet p;
        QVERIFY(reader.ask(116, &p, 0, 77));
        QCOMPARE(p.header.N1, 77);
        QCOMPARE(server.clients().size(), 1);
    }

    // A client gone without a word (a reset) between two turns of the server: the price that finds
    // it gone reaches every other client once, and the gone client's session ends.
    void broadcastFindsAClientGone()
    {
        AuctionServer server(demo());
        QVERIFY(server.start(0));
        std::vector<std::unique_ptr<ScriptedClient>> others;
        const auto connectOther = [&] {
            others.push_back(std::make_unique<ScriptedClient>());
            return negotiated(*others.back(), server.port());
        };
        QVERIFY(connectOther());
        // Between the others, a plain socket that reads nothing.
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        const auto closeFd = qScopeGuard([&] {
            if (fd >= 0)
                ::close(fd);
        });
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(server.port());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to), 0);
        TQlxVersion v;
        InitQlxVersion(v);
        const QByteArray hello = QlxBuildFrame(MakeHeader(1, 0, 2, 0), v.toBytes());
        QCOMPARE(::send(fd, hello.constData(), size_t(hello.size()), 0), ssize_t(hello.size()));
        QVERIFY(server.waitForClients(2));
        const int gone = server.clients().last();
        QVERIFY(server.waitForPacket(gone, 1));
        QVERIFY(connectOther());
        QVERIFY(connectOther());

        // Its unread answer makes the close a reset.
        char byte = 0;
        QTRY_VERIFY(::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 1);
        const linger reset{1, 0};
        QCOMPARE(::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
        ::close(fd);
        fd = -1;

        RecordWriter w(8);
        w.f64(12.5);
        server.broadcast(MakeHeader(346, 0, 0, 0), w.data());
        server.broadcast(MakeHeader(346, 0, 0, 0), w.data());
        QTRY_COMPARE(server.clients().size(), 3);
        QVERIFY(!server.clients().contains(gone));
        for (const int id : server.clients())
            server.sendPacket(id, MakeHeader(299, 0, 0, 0));
        for (const auto &c : others) {
            QVERIFY(c->next(299));
            // Each price once, before what came after them.
            const auto prices = std::count_if(c->packets.begin(), c->packets.end(),
                                              [](const ScriptedClient::Packet &p) { return p.header.Opcode == 346; });
            QCOMPARE(prices, 2);
        }
    }

    // Garbage or one bad request without end from several clients: each complaint is in the log,
    // itself or in a count of those left out, and the log holds a line a second of them at most.
    void repeatedComplaintsAreCounted_data()
    {
        QTest::addColumn<bool>("negotiate");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("complaint");
        QTest::addColumn<QString>("kind");
        QTest::newRow("opcodes before the negotiation")
            << false << QlxBuildFrame(MakeHeader(116, 0, 0, 0), {}) << "before the negotiation, dropped"
            << "opcode before the negotiation";
        QTest::newRow("frames shorter than a header")
            << false << QByteArray("abc\x79") << "is shorter than a header, dropped" << "frame shorter than a header";
        QTest::newRow("requests before the login")
            << true << QlxBuildFrame(MakeHeader(113, 0, 18, 0), {}) << "before the login, ignored"
            << "opcode before the login";
    }

    void repeatedComplaintsAreCounted()
    {
        QFETCH(bool, negotiate);
        QFETCH(QByteArray, frame);
        QFETCH(QString, complaint);
        QFETCH(QString, kind);
        AuctionServer server(demo());
        QVERIFY(server.start(0));
        QElapsedTimer clock;
        clock.start();
        constexpr int clients = 4;
        constexpr int each = 500;
        std::vector<std::unique_ptr<ScriptedClient>> cs;
        for (int i = 0; i < clients; ++i) {
            cs.push_back(std::make_unique<ScriptedClient>());
            QVERIFY(negotiate ? negotiated(*cs.back(), server.port()) : cs.back()->connectTo(server.port()));
            cs.back()->socket.write(frame.repeated(each));
        }
        const QRegularExpression counted(
            QStringLiteral("^(\\d+) more like \"%1\" left out$").arg(QRegularExpression::escape(kind)));
        int lines = 0;
        const auto tally = [&] {
            int complaints = 0;
            lines = 0;
            for (const QString &line : server.logLines()) {
                const QRegularExpressionMatch m = counted.match(line);
                if (line.contains(complaint) || m.hasMatch()) {
                    complaints += m.hasMatch() ? m.captured(1).toInt() : 1;
                    ++lines;
                }
            }
            return complaints;
        };
        QTRY_COMPARE_WITH_TIMEOUT(tally(), clients * each, 20000);
        QVERIFY2(lines <= 2 + clock.elapsed() / 1000, qPrintable(QString::number(lines)));
    }
};

QTEST_GUILESS_MAIN(AuctionServerLimits)
#include "tst_auctionserverlimits.moc"
