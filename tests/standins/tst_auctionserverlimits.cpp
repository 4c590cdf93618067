// The stand-in auction server against a client that sends without end: what it holds stays bounded.
#include "standins/auction_server/auctionserver.h"
#include "standins/auction_server/wirelayouts.h"
#include "auction/net/bidrecords.h"
#include "shared/peakmemory.h"
#include "support/qlxlogin.h"
#include "support/rawclients.h"
#include "support/standinday.h"
#include "tst_auctionclient.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QXmlStreamReader>
#include <QtTest>
#include <arpa/inet.h>
#include <limits>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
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

// A client logged in: negotiation, compression, build check and the login accepted.
bool loggedIn(ScriptedClient &c, const QString &user, const QString &password)
{
    ScriptedClient::Packet p;
    c.negotiate();
    return c.next(1) && c.ask(211, nullptr) && c.ask(202, nullptr)
        && c.ask(201, &p, 0, 0, 0, loginPayload(user, password)) && p.header.Count != 0;
}

using rawclients::frame;

std::vector<rawclients::Connection> rawConnections(quint16 port, int count, const QByteArray &bytes)
{
    return rawclients::open(port, count, bytes, false, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
}

// Writes all the connections' bytes while the server (in this thread) takes them; between rounds
// the steady client asks for a ping, which must be answered. False when not all was written by the
// deadline.
bool pumpAll(std::vector<rawclients::Connection> &cs, ScriptedClient &steady, int deadlineMs)
{
    QElapsedTimer t;
    t.start();
    int pings = 0;
    for (bool busy = true; busy;) {
        if (t.elapsed() > deadlineMs)
            return false;
        busy = false;
        for (rawclients::Connection &c : cs)
            busy = rawclients::pump(c) || busy;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (pings < 1000 && (pings == 0 || steady.next(116, nullptr, 0))) {
            steady.send(116, 0, pings++);
        }
    }
    return steady.next(116, nullptr, 30000);
}

// The bytes the system holds in the send queues of the server's end of each connection on the
// port (what it has taken from the server and the client has not acknowledged), read from the
// system's own table of sockets rather than from the server.
qint64 systemQueuedOnPort(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    qint64 queued = 0;
    const QList<QByteArray> rows = table.readAll().split('\n');
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QList<QByteArray> f = rows.at(i).simplified().split(' ');
        if (f.size() < 5)
            continue;
        bool ok = false;
        const QList<QByteArray> local = f.at(1).split(':');
        if (local.size() != 2 || local.at(1).toUInt(&ok, 16) != port || !ok || f.at(3) == "0A") // 0A: listening
            continue;
        queued += f.at(4).split(':').value(0).toLongLong(&ok, 16);
    }
    return queued;
}

QByteArray lotRecord(const QString &text, bool mainSpecies)
{
    return encodeRecord(Rec::Lot, QJsonObject{{QStringLiteral("RecId"), -1},
                                              {QStringLiteral("LotText"), text},
                                              {QStringLiteral("PriceBegin"), 20.0},
                                              {QStringLiteral("IntervallDown"), 1.0},
                                              {QStringLiteral("IntervallUp"), 1.0},
                                              {QStringLiteral("MainSpecies"), mainSpecies}});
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

    // A round runs while a client is gone without a word (a reset): the price tick that finds it
    // gone ends its session, and every other client gets every tick, the reset and the result.
    void roundGoesOnWhenAClientIsGone()
    {
        AuctionServer server(demo());
        QVERIFY(server.start(0));
        ScriptedClient holder;
        QVERIFY(holder.connectTo(server.port()));
        QVERIFY(loggedIn(holder, QStringLiteral("1"), QStringLiteral("uppbod")));
        std::vector<std::unique_ptr<ScriptedClient>> others;
        const auto connectOther = [&](const char *user, const char *password) {
            others.push_back(std::make_unique<ScriptedClient>());
            return others.back()->connectTo(server.port())
                && loggedIn(*others.back(), QString::fromLatin1(user), QString::fromLatin1(password));
        };
        QVERIFY(connectOther("101", "keyp101"));
        QVERIFY(connectOther("102", "keyp102"));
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
        QVERIFY(server.waitForClients(4));
        const int gone = server.clients().last();
        QVERIFY(server.waitForPacket(gone, 1));
        QVERIFY(connectOther("103", "keyp103"));
        QVERIFY(connectOther("101", "keyp101"));

        RecordWriter lot(384);
        lot.i32(-1);
        lot.shortString(QStringLiteral("Hýsa"), 100);
        lot.f64(1000.0); // PriceBegin: far more ticks than the test waits for
        lot.f64(0);
        lot.f64(1.0);    // IntervallDown
        lot.f64(1.0);
        server.setTickInterval(10);
        holder.send(342, 0, 0, 0, lot.data());
        QVERIFY(holder.next(342));
        holder.send(345);
        const auto ticksSeen = [](const ScriptedClient &c) {
            return std::count_if(c.packets.begin(), c.packets.end(),
                                 [](const ScriptedClient::Packet &p) { return p.header.Opcode == 346; });
        };
        QTRY_VERIFY(ticksSeen(holder) >= 5);

        // Its unread answers make the close a reset.
        const linger reset{1, 0};
        QCOMPARE(::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
        ::close(fd);
        fd = -1;
        QTRY_VERIFY(!server.clients().contains(gone));
        const auto ticksAtGone = ticksSeen(holder);
        QTRY_VERIFY(ticksSeen(holder) >= ticksAtGone + 5);
        holder.send(351);
        QVERIFY(holder.next(348));
        QVERIFY(!server.roundRunning());

        const auto road = [](const ScriptedClient &c) {
            QList<double> prices;
            QList<quint16> after; // what came after the first tick, the ticks left out
            for (const ScriptedClient::Packet &p : c.packets) {
                if (p.header.Opcode == 346)
                    prices.append(RecordReader(p.payload).f64());
                else if (!prices.isEmpty() && (p.header.Opcode == 351 || p.header.Opcode == 348))
                    after.append(p.header.Opcode);
            }
            return std::pair{prices, after};
        };
        const auto [holderPrices, holderAfter] = road(holder);
        QCOMPARE(holderAfter, (QList<quint16>{351, 348}));
        for (qsizetype i = 0; i < holderPrices.size(); ++i)
            QCOMPARE(holderPrices.at(i), 1000.0 - double(i)); // every tick, none twice
        for (const auto &c : others) {
            QVERIFY(c->next(348));
            const auto [prices, after] = road(*c);
            QCOMPARE(prices, holderPrices);
            QCOMPARE(after, (QList<quint16>{351, 348}));
        }
    }

    // Buyers who toggle bidding without end leave a bounded record of who joined the round: the
    // price response holds the lot's latest joins, no more.
    void joinsOfARoundAreBounded()
    {
        AuctionServer server(demo());
        QVERIFY(server.start(0));
        ScriptedClient holder;
        QVERIFY(holder.connectTo(server.port()));
        QVERIFY(loggedIn(holder, QStringLiteral("1"), QStringLiteral("uppbod")));
        std::vector<std::unique_ptr<ScriptedClient>> buyers;
        for (const char *user : {"101", "102", "103"}) {
            buyers.push_back(std::make_unique<ScriptedClient>());
            QVERIFY(buyers.back()->connectTo(server.port()));
            QVERIFY(loggedIn(*buyers.back(), QString::fromLatin1(user), QStringLiteral("keyp") + QLatin1String(user)));
        }
        RecordWriter lot(384);
        lot.i32(-1);
        lot.shortString(QStringLiteral("Toskur"), 100);
        lot.f64(20.0);
        lot.f64(0);
        lot.f64(1.0);
        lot.f64(1.0);
        holder.send(342, 0, 0, 0, lot.data());
        QVERIFY(holder.next(342));

        const int toggles = 800; // 400 joins each, 1200 in all
        for (int i = 0; i < toggles; ++i)
            for (const auto &b : buyers)
                b->send(72, 0, 0, 0, QByteArray(135, '\0'));
        for (const int id : server.clients())
            if (id != server.clients().first())
                QVERIFY(server.waitForPacket(id, 72, 20000, nullptr, toggles - 1));

        ScriptedClient::Packet p;
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        QVERIFY(holder.ask(216, &p, 0, 0, 0,
                           QStringLiteral("<parameter datefrom=\"%1T00:00:00\" dateto=\"%1T00:00:00\" />")
                               .arg(today)
                               .toLatin1()));
        QXmlStreamReader xml(p.payload);
        int states = 0;
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("state"))
                ++states;
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(states, 1000);
    }

    // Every client's refused login is in the log at once: one client's complaints never hide
    // another's, and a client's own flood is still counted.
    void complaintsAreCountedPerClient()
    {
        AuctionServer server(demo());
        QVERIFY(server.start(0));
        ScriptedClient flood;
        QVERIFY(negotiated(flood, server.port()));
        flood.socket.write(QByteArray("abc\x79").repeated(300));
        QTRY_VERIFY(!server.logLines().filter(QStringLiteral("is shorter than a header")).isEmpty());

        constexpr int clients = 8;
        std::vector<std::unique_ptr<ScriptedClient>> cs;
        for (int i = 0; i < clients; ++i) {
            cs.push_back(std::make_unique<ScriptedClient>());
            QVERIFY(negotiated(*cs.back(), server.port()));
            cs.back()->send(201, 0, 0, 0, loginPayload(QStringLiteral("101"), QStringLiteral("wrong")));
        }
        for (int i = 0; i < clients; ++i) {
            ScriptedClient::Packet p;
            QVERIFY(cs[i]->next(201, &p));
            QCOMPARE(p.header.Count, quint16(0));
        }
        const QStringList refused = server.logLines().filter(QStringLiteral("login of \"101\" as buyer refused"));
        QCOMPARE(refused.size(), clients);
        const int floodId = server.clients().first();
        QTRY_VERIFY_WITH_TIMEOUT(!server.logLines()
                                      .filter(QRegularExpression(QStringLiteral("^client %1: \\d+ more like \"frame shorter "
                                                                                "than a header\" left out$")
                                                                     .arg(floodId)))
                                      .isEmpty(),
                                 5000);
    }

    // What a client sent stands in the log as it came, markers and all.
    void clientTextsAreLoggedAsTheyCame()
    {
        AuctionServer server(demo());
        QVERIFY(server.start(0));
        ScriptedClient c;
        QVERIFY(negotiated(c, server.port()));
        ScriptedClient::Packet p;
        QVERIFY(c.ask(201, &p, 0, 0, 0, loginPayload(QStringLiteral("%1%2"), QStringLiteral("x"))));
        QCOMPARE(p.header.Count, quint16(0));
        QCOMPARE(server.logLines().filter(QStringLiteral("login of")),
                 QStringList{QStringLiteral("client ") + QString::number(server.clients().first())
                             + QStringLiteral(": login of \"%1%2\" as buyer refused (no such user)")});
    }

    // Many clients each send chat lines: the history keeps the latest within its count and its
    // characters, and a message far beyond a chat line is neither kept nor passed on.
    void chatHistoryIsBounded_data()
    {
        QTest::addColumn<int>("lineChars");
        QTest::addColumn<int>("each");
        QTest::newRow("many short lines: the count bounds")
            << 40 << int(AuctionServer::MessagesKept / 4);
        QTest::newRow("long lines: the characters bound")
            << int(AuctionServer::MaxMessageChars) << int(2 * AuctionServer::MessageCharsKept / AuctionServer::MaxMessageChars);
    }
    void chatHistoryIsBounded()
    {
        QFETCH(int, lineChars);
        QFETCH(int, each);
        AuctionServer server(demo());
        QVERIFY(server.start(0));
        ScriptedClient holder;
        QVERIFY(holder.connectTo(server.port()));
        QVERIFY(loggedIn(holder, QStringLiteral("1"), QStringLiteral("uppbod")));
        constexpr int clients = 8;
        std::vector<std::unique_ptr<ScriptedClient>> buyers;
        for (int i = 0; i < clients; ++i) {
            buyers.push_back(std::make_unique<ScriptedClient>());
            QVERIFY(buyers.back()->connectTo(server.port()));
            QVERIFY(loggedIn(*buyers.back(), QStringLiteral("102"), QStringLiteral("keyp102")));
        }
        const QByteArray tooLong(int(AuctionServer::MaxMessageChars) + 1, 'x');
        for (int n = 0; n < each; ++n)
            for (int i = 0; i < clients; ++i) {
                const QByteArray tag = QByteArray::number(i * each + n).rightJustified(8, '0');
                buyers[i]->send(209, 0, 0, 0, tag + QByteArray(lineChars - tag.size(), 'm'));
                if (n % 16 == 0)
                    buyers[i]->send(209, 0, 0, 0, tooLong);
            }
        // Each client's lines come in its order; how the clients' lines interleave is the server's.
        const int sent = each + (each + 15) / 16;
        for (const int id : server.clients().mid(1))
            QVERIFY(server.waitForPacket(id, 209, 30000, nullptr, sent - 1));
        const QStringList &kept = server.scenario().receivedMessages;
        QVERIFY(!kept.isEmpty());
        bool lastOfAClient = false;
        for (int i = 0; i < clients; ++i)
            lastOfAClient = lastOfAClient || kept.last().contains(QString::number(i * each + each - 1).rightJustified(8, QLatin1Char('0')));
        QVERIFY2(lastOfAClient, qPrintable(kept.last().left(80)));
        qsizetype chars = 0;
        for (const QString &line : kept) {
            chars += line.size();
            QVERIFY(!line.contains(QLatin1String(tooLong)));
        }
        QVERIFY2(kept.size() <= AuctionServer::MessagesKept, qPrintable(QString::number(kept.size())));
        QVERIFY2(chars <= AuctionServer::MessageCharsKept, qPrintable(QString::number(chars)));
        QVERIFY(kept.size() >= qMin<qsizetype>(AuctionServer::MessagesKept, AuctionServer::MessageCharsKept / (lineChars + 64)));
        QVERIFY(!server.logLines().filter(QStringLiteral("is no chat line")).isEmpty());
        // The holder was passed every chat line and no message beyond one.
        holder.send(116, 0, 1);
        QVERIFY(holder.next(116, nullptr, 30000));
        const auto relayed = std::count_if(holder.packets.begin(), holder.packets.end(),
                                           [](const ScriptedClient::Packet &p) { return p.header.Opcode == 209; });
        QCOMPARE(relayed, qsizetype(clients) * each);
        // The history as a client asks for it: what is kept, then the end.
        ScriptedClient::Packet p;
        holder.send(210, 3);
        int lines = 0;
        while (holder.next(210, &p) && p.header.N1 == 0)
            ++lines;
        QCOMPARE(p.header.N1, 1);
        QCOMPARE(lines, kept.size());
    }

    // Many connections without a login send large pings: the packets kept for received() stay
    // within the bound for all of them together, every ping still counts as received, and a
    // server that keeps nothing keeps nothing.
    void keptPacketsAreBoundedInAll_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::newRow("kept for a test") << true;
        QTest::newRow("kept for nobody") << false;
    }
    void keptPacketsAreBoundedInAll()
    {
        QFETCH(bool, keep);
        AuctionServer server(demo());
        server.setKeepReceived(keep);
        QVERIFY(server.start(0));
        constexpr int clients = 50;
        constexpr int pings = 4;
        const QByteArray payload(1000 * 1000, 'p'); // a few bytes on the wire
        std::vector<std::unique_ptr<ScriptedClient>> cs;
        for (int i = 0; i < clients; ++i) {
            cs.push_back(std::make_unique<ScriptedClient>());
            QVERIFY(negotiated(*cs.back(), server.port()));
            for (int n = 0; n < pings; ++n)
                cs.back()->send(116, 0, n, 0, payload);
        }
        qsizetype most = 0;
        for (const int id : server.clients()) {
            QVERIFY(server.waitForPacket(id, 116, 30000, nullptr, pings - 1));
            most = qMax(most, server.receivedBytesKept());
        }
        QVERIFY2(most <= AuctionServer::ReceivedBytesKeptInAll, qPrintable(QString::number(most)));
        qsizetype bytes = 0;
        for (const int id : server.clients())
            for (const AuctionServer::Packet &p : server.received(id))
                bytes += TQlxHeader::Size + p.payload.size();
        QCOMPARE(bytes, server.receivedBytesKept());
        if (keep)
            QVERIFY(bytes > AuctionServer::ReceivedBytesKeptInAll / 2);
        else
            QCOMPARE(bytes, 0);
        for (const auto &c : cs)
            QVERIFY(c->next(116, nullptr, 30000)); // answered all the same
        cs.clear();
        QTRY_COMPARE(server.clients().size(), 0);
        QCOMPARE(server.receivedBytesKept(), 0);
    }

    // Many connections each begin a frame near the cap and do not end it: all of them together hold
    // at most the bound (those with the largest frames are disconnected), a frame not ended by its
    // deadline ends its connection, and clients whose frames end are served all along.
    // Many connections each send every opcode there is, before any negotiation: each counts only
    // so many kinds, so what the server holds for them stays small, and it answers a steady client.
    void everyOpcodeFromManyClients()
    {
        AuctionServer server(demo());
        server.setKeepReceived(false); // as the program runs it
        QVERIFY(server.start(0));
        ScriptedClient steady;
        QVERIFY(negotiated(steady, server.port()));
        QByteArray every;
        for (int op = 0; op < 65536; ++op)
            if (op != 1)
                every += frame(quint16(op));
        every += frame(0); // once more, so the last frame is one that counts
        constexpr int clients = 16;
        const peakmemory::Meter meter;
        std::vector<rawclients::Connection> cs = rawConnections(server.port(), clients, every);
        QVERIFY(pumpAll(cs, steady, 120000));
        QTRY_COMPARE_WITH_TIMEOUT(server.clients().size(), clients + 1, 10000);
        for (const int id : server.clients().mid(1))
            QVERIFY(server.waitForPacket(id, 0, 120000, nullptr, 1));
        // Each count is a few bytes, so the kinds past the bound would hold a megabyte or more
        // for every client.
        QVERIFY2(meter.below(8), qPrintable(QStringLiteral("%1 MB").arg(meter.growthMb())));
        QVERIFY(!server.logLines().filter(QStringLiteral("is past the %1 kinds counted").arg(AuctionServer::OpcodesCounted)).isEmpty());
        QVERIFY(!server.waitForPacket(server.clients().at(1), 65535, 0));
        rawclients::closeAll(cs);
        QTRY_COMPARE_WITH_TIMEOUT(server.clients().size(), 1, 10000);
    }

    // The auction holder activates new lots without end: the server keeps the last LotsKept, each
    // new lot takes the next RecId however many went, a lot sent again with its RecId is changed
    // in place, and when the highest RecId there is has been given, a new lot is refused.
    void newLotsAreBounded()
    {
        AuctionScenario scenario = demo();
        qint32 highest = 0;
        for (const QJsonObject &l : std::as_const(scenario.lots))
            highest = qMax(highest, l.value(QStringLiteral("RecId")).toInt());
        AuctionServer server(scenario);
        QVERIFY(server.start(0));
        ScriptedClient holder;
        QVERIFY(holder.connectTo(server.port()));
        QVERIFY(loggedIn(holder, QStringLiteral("1"), QStringLiteral("uppbod")));
        const int holderId = server.clients().first();
        const auto lot = [](qint32 recId, const QString &text) {
            return encodeRecord(Rec::Lot, QJsonObject{{QStringLiteral("RecId"), recId}, {QStringLiteral("LotText"), text},
                                                      {QStringLiteral("PriceBegin"), 20}});
        };
        const int added = AuctionServer::LotsKept + 300;
        for (int i = 0; i < added; ++i)
            holder.send(342, 0, 0, 0, lot(-1, QStringLiteral("Toskur %1").arg(i)));
        QVERIFY(server.waitForPacket(holderId, 342, 60000, nullptr, added - 1));
        const auto lots = [&] {
            ScriptedClient::Packet p;
            if (!holder.ask(343, &p))
                return QList<QJsonObject>();
            QList<QJsonObject> out;
            const int size = wireLayout(Rec::Lot).size;
            for (qsizetype at = 0; at + size <= p.payload.size(); at += size)
                out.append(decodeRecord(Rec::Lot, p.payload.mid(at, size)));
            return out;
        };
        QList<QJsonObject> held = lots();
        QCOMPARE(held.size(), AuctionServer::LotsKept);
        QCOMPARE(held.first().value(QStringLiteral("RecId")).toInt(), highest + added - AuctionServer::LotsKept + 1);
        QCOMPARE(held.last().value(QStringLiteral("RecId")).toInt(), highest + added);
        QCOMPARE(held.last().value(QStringLiteral("LotText")).toString(), QStringLiteral("Toskur %1").arg(added - 1));

        // Sent again with its RecId: changed where it is.
        const qint32 middle = highest + added - 10;
        holder.send(342, 0, 0, 0, lot(middle, QStringLiteral("Hýsa")));
        QVERIFY(server.waitForPacket(holderId, 342, 5000, nullptr, added));
        held = lots();
        QCOMPARE(held.size(), AuctionServer::LotsKept);
        QCOMPARE(held.at(AuctionServer::LotsKept - 11).value(QStringLiteral("LotText")).toString(), QStringLiteral("Hýsa"));

        // The highest RecId there is, then a new lot: no RecId is left for it.
        holder.send(342, 0, 0, 0, lot(std::numeric_limits<qint32>::max(), QStringLiteral("Upsi")));
        holder.send(342, 0, 0, 0, lot(-1, QStringLiteral("Longa")));
        QVERIFY(server.waitForPacket(holderId, 342, 5000, nullptr, added + 2));
        held = lots();
        QCOMPARE(held.last().value(QStringLiteral("RecId")).toInt(), std::numeric_limits<qint32>::max());
        QCOMPARE(held.last().value(QStringLiteral("LotText")).toString(), QStringLiteral("Upsi"));
        QVERIFY(!server.logLines().filter(QStringLiteral("a lot has the highest RecId already")).isEmpty());
    }

    // Floods from many connections at once while a steady client pings throughout: what the
    // server holds stays within its bounds, the steady client is answered, and once the flooders
    // have gone nothing of theirs is held.
    void floodsAreBounded_data()
    {
        QTest::addColumn<int>("clients");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<quint16>("lastOpcode"); // of each client's frames, and its number
        QTest::addColumn<int>("lastOccurrence");
        QTest::addColumn<int>("limitMb");
        const QByteArray in = rawclients::login(QStringLiteral("101"), QStringLiteral("keyp101"));
        QByteArray asks = in;
        for (int i = 0; i < 200; ++i)
            asks += frame(343) + frame(112, 0, 15); // no payload: the same compressed
        QTest::newRow("logins never read, each told to all") << 2000 << in << quint16(201) << 0 << 64;
        QTest::newRow("frames before the negotiation")
            << 50 << frame(116).repeated(20000) << quint16(116) << 19999 << 64;
        QTest::newRow("answers never read") << 150 << asks << quint16(112) << 199 << 64;
    }
    void floodsAreBounded()
    {
        QFETCH(int, clients);
        QFETCH(QByteArray, bytes);
        QFETCH(quint16, lastOpcode);
        QFETCH(int, lastOccurrence);
        QFETCH(int, limitMb);
        AuctionServer server(demo());
        server.setKeepReceived(false); // as the program runs it
        QVERIFY(server.start(0));
        ScriptedClient steady;
        QVERIFY(negotiated(steady, server.port()));
        const peakmemory::Meter meter;
        std::vector<rawclients::Connection> cs = rawConnections(server.port(), clients, bytes);
        QVERIFY(pumpAll(cs, steady, 120000));
        // Much of it waits in the system: the flood is over when the server has handled each
        // client's last frame, or has disconnected it.
        const auto handled = [&] {
            const QList<int> ids = server.clients().mid(1);
            return std::all_of(ids.begin(), ids.end(), [&](int id) {
                return server.waitForPacket(id, lastOpcode, 0, nullptr, lastOccurrence);
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(handled(), 120000);
        QVERIFY(steady.ask(116, nullptr, 0, -2)); // answered all along
        QVERIFY2(meter.below(limitMb), qPrintable(QStringLiteral("%1 MB").arg(meter.growthMb())));
        for (const int id : server.clients())
            QVERIFY2(server.unsentBytes(id) <= AuctionServer::MaxClientUnsent + 64 * 1024,
                     qPrintable(QString::number(server.unsentBytes(id))));
        rawclients::closeAll(cs);
        QTRY_COMPARE_WITH_TIMEOUT(server.clients().size(), 1, 30000);
        ScriptedClient::Packet p;
        QVERIFY(steady.ask(116, &p, 0, -1));
        QCOMPARE(p.header.N1, -1);
        QCOMPARE(server.unfinishedFrameBytes(), 0);
    }


    // A sale day of 20,000 telephone lines: the holder's lot is tied to its lines when it is
    // activated and the winner buys them when the round is won, while the others wait no longer
    // than for a small day (a lot's lines and a line's purchases are found by index, not by a
    // walk of the day for each line).
    void bigDayRoundIsWonAtOnce_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("mainSpecies");
        QTest::newRow("a main-species lot: one line") << QStringLiteral("Fiskur 3") << true;
        QTest::newRow("an article's lot: every unsold line of the species") << QStringLiteral("Fiskur 3") << false;
    }
    void bigDayRoundIsWonAtOnce()
    {
        QFETCH(QString, text);
        QFETCH(bool, mainSpecies);
        AuctionServer server(standinday::withSaleDay(demo(), SaleDaySize{4000, 5, 100}));
        server.setKeepReceived(false);
        QVERIFY(server.start(0));
        QCOMPARE(server.scenario().telephoneSale->lines.size(), 20000);
        ScriptedClient holder, buyer, steady;
        QVERIFY(holder.connectTo(server.port()) && loggedIn(holder, QStringLiteral("1"), QStringLiteral("uppbod")));
        QVERIFY(buyer.connectTo(server.port()) && loggedIn(buyer, QStringLiteral("101"), QStringLiteral("keyp101")));
        QVERIFY(negotiated(steady, server.port()));
        const int buyerId = server.clients().at(1);

        holder.send(tcActivateNewLot, 0, 0, 0, lotRecord(text, mainSpecies));
        QVERIFY(holder.next(tcActivateNewLot));
        QVERIFY(steady.ask(116, nullptr, 0, 1)); // answered right after, not seconds later
        const QList<qint32> lines = server.linesOfLotId(server.currentLotId());
        QVERIFY(!lines.isEmpty());
        QVERIFY(mainSpecies ? lines.size() == 1 : lines.size() > 500);

        buyer.send(tcSETNEWSTATE_ME2, 0, 0, 0, QByteArray(TBidRequest::Size, '\0'));
        QVERIFY(server.waitForPacket(buyerId, tcSETNEWSTATE_ME2));
        server.decideRound(buyerId);
        const auto bought = [&] {
            return std::count_if(buyer.packets.begin(), buyer.packets.end(),
                                 [](const ScriptedClient::Packet &p) { return p.header.Opcode == tcUpdateSaleTLF2; });
        };
        QVERIFY(buyer.next(tcWONBid2));
        QTRY_COMPARE_WITH_TIMEOUT(bought(), qsizetype(lines.size()), 20000);
        QVERIFY(buyer.next(tcCreditListRefrsh));
        QVERIFY(steady.ask(116, nullptr, 0, 2));
        // The figures follow every line bought.
        double kg = 0;
        const int saleId = server.scenario().telephoneSale->sale.value(QStringLiteral("SaleId")).toInt();
        for (const QJsonObject &d : server.scenario().dayPurchases)
            if (d.value(QStringLiteral("BuyerNo")).toInt() == 101 && d.value(QStringLiteral("SaleKind")).toInt() == 0
                && d.value(QStringLiteral("SaleId")).toInt() == saleId)
                kg += d.value(QStringLiteral("Kg")).toDouble() + d.value(QStringLiteral("OwnVesselKg")).toDouble();
        double expected = 0;
        for (const QJsonObject &p : server.scenario().telephoneSale->purchases)
            if (p.value(QStringLiteral("BuyerNo")).toInt() == 101)
                expected += p.value(QStringLiteral("Qty")).toDouble();
        QVERIFY(expected > 0);
        QVERIFY2(qAbs(kg - expected) < 1e-6 * expected, qPrintable(QStringLiteral("%1 / %2").arg(kg).arg(expected)));
    }

    // Clients that send a flood of requests and close before the answers come: nothing is built
    // for them, so a steady client is answered at once and the server holds nothing of theirs.
    // A client that has said all it has to say shuts its sending side and still reads: it is not
    // gone, and what it asked for is answered, however soon after the requests the shutdown came.
    void halfClosedClientIsAnswered_data()
    {
        QTest::addColumn<int>("requests");
        QTest::newRow("one ping") << 1;
        QTest::newRow("the day's sale lines between pings, many times") << 40;
    }
    void halfClosedClientIsAnswered()
    {
        QFETCH(int, requests);
        AuctionServer server(standinday::withSaleDay(demo(), SaleDaySize{40, 5, 10}));
        server.setKeepReceived(false);
        QVERIFY(server.start(0));
        ScriptedClient c;
        QVERIFY(c.connectTo(server.port()) && loggedIn(c, QStringLiteral("101"), QStringLiteral("keyp101")));
        for (int i = 0; i < requests; ++i) {
            c.send(tcPING, 0, i);
            if (i + 1 < requests)
                c.send(tcGETSaleListTLF2, 0, 15);
        }
        QVERIFY(c.socket.waitForBytesWritten(5000) || c.socket.bytesToWrite() == 0);
        QCOMPARE(::shutdown(int(c.socket.socketDescriptor()), SHUT_WR), 0);
        for (int i = 0; i < requests; ++i) {
            ScriptedClient::Packet p;
            QVERIFY2(c.next(tcPING, &p, 10000), qPrintable(QStringLiteral("ping %1 of %2 unanswered").arg(i + 1).arg(requests)));
            QCOMPARE(p.header.N1, i);
        }
        const auto lists = std::count_if(c.packets.begin(), c.packets.end(), [](const ScriptedClient::Packet &p) {
            return p.header.Opcode == tcGETSaleListTLF2;
        });
        QVERIFY(lists >= requests - 1);
    }

    void requestsOfGoneClientsAreNotAnswered()
    {
        AuctionServer server(standinday::withSaleDay(demo(), SaleDaySize{4000, 5, 100}));
        server.setKeepReceived(false);
        QVERIFY(server.start(0));
        ScriptedClient steady;
        QVERIFY(negotiated(steady, server.port()));
        constexpr int clients = 40;
        QByteArray asks = rawclients::login(QStringLiteral("101"), QStringLiteral("keyp101"));
        // Each asks for the day's 20,000 sale lines, some megabytes an answer.
        while (asks.size() < 16 * 1024)
            asks += frame(tcGETSaleListTLF2, 0, 15);
        std::vector<int> fds;
        const auto closeFds = qScopeGuard([&] {
            for (const int fd : fds)
                if (fd >= 0)
                    ::close(fd);
        });
        for (int i = 0; i < clients; ++i)
            fds.push_back(rawclients::connectTo(server.port()));
        QTRY_COMPARE(server.clients().size(), clients + 1);
        const peakmemory::Meter meter;
        // All written and closed before the server has had a turn at any of it.
        for (int &fd : fds) {
            pollfd p{fd, POLLOUT, 0};
            QCOMPARE(::poll(&p, 1, 5000), 1);
            QCOMPARE(::send(fd, asks.constData(), size_t(asks.size()), MSG_NOSIGNAL), ssize_t(asks.size()));
            ::close(fd);
            fd = -1;
        }
        QVERIFY(steady.ask(116, nullptr, 0, 1));
        QTRY_COMPARE_WITH_TIMEOUT(server.clients().size(), 1, 10000);
        QVERIFY(steady.ask(116, nullptr, 0, 2));
        QVERIFY2(meter.below(64), qPrintable(QStringLiteral("%1 MB").arg(meter.growthMb())));
        QVERIFY(!server.logLines().filter(QRegularExpression(QStringLiteral("went: \\d+ requests it sent are not answered"))).isEmpty());
    }

    // Holders that read nothing get every buyer's chat: what the server leaves unsent for all of
    // them together, its own buffers and the system's queues for their sockets, stays within the
    // bound; the ones that hold the most go.
    void unsentBytesAreBoundedWithTheSystemsBuffers()
    {
        AuctionServer server(demo());
        server.setKeepReceived(false);
        QVERIFY(server.start(0));
        ScriptedClient sender;
        QVERIFY(sender.connectTo(server.port()) && loggedIn(sender, QStringLiteral("102"), QStringLiteral("keyp102")));
        constexpr int holders = 60;
        std::vector<rawclients::Connection> cs =
            rawConnections(server.port(), holders, rawclients::login(QStringLiteral("1"), QStringLiteral("uppbod")));
        const auto closeAll = qScopeGuard([&] { rawclients::closeAll(cs); });
        QTRY_COMPARE(server.clients().size(), holders + 1);
        QVERIFY(fixtures::waitFor([&] {
            for (rawclients::Connection &c : cs)
                rawclients::pump(c);
            QCoreApplication::processEvents();
            const QList<int> ids = server.clients().mid(1);
            return std::all_of(ids.begin(), ids.end(), [&](int id) { return server.waitForPacket(id, tcAUTHENTICATE, 0); });
        }, 20000));
        // Lines that do not compress, 6 MB in all, each to every holder.
        QRandomGenerator rng(7);
        qint64 most = 0;
        for (int n = 0; n < 400; ++n) {
            QByteArray line(15000, 'a');
            for (char &ch : line)
                ch = char('a' + rng.bounded(26));
            sender.send(tcMsgFromCli, 0, 0, 0, line);
            QVERIFY(server.waitForPacket(server.clients().first(), tcMsgFromCli, 20000, nullptr, n));
            QCoreApplication::processEvents();
            most = qMax(most, systemQueuedOnPort(server.port()));
        }
        QVERIFY(sender.ask(116, nullptr, 0, 1));
        const qint64 queued = systemQueuedOnPort(server.port());
        QVERIFY(queued >= 0);
        // The bound, and a chat frame for each holder at most that the last write added.
        const qint64 bound = AuctionServer::MaxUnsentInAll + holders * 16 * 1024;
        QVERIFY2(most <= bound, qPrintable(QStringLiteral("the system held %1 bytes for the holders").arg(most)));
        QVERIFY2(server.unsentBytesInAll() <= bound, qPrintable(QString::number(server.unsentBytesInAll())));
        QVERIFY(server.clients().size() < holders + 1); // some of them went
        QVERIFY(!server.logLines().filter(QStringLiteral("holds the most of what all clients leave unread")).isEmpty());
    }

    // Holders that read nothing fill what all clients may leave unsent while a buyer downloads the
    // big day's sale lines, megabytes an answer, and reads them: the non-readers go, the reader
    // is never taken for one.
    void readerOfBigAnswersIsNotCutAmongNonReaders()
    {
        AuctionServer server(standinday::withSaleDay(demo(), SaleDaySize{4000, 5, 100}));
        server.setKeepReceived(false);
        QVERIFY(server.start(0));
        ScriptedClient sender, reader;
        QVERIFY(sender.connectTo(server.port()) && loggedIn(sender, QStringLiteral("102"), QStringLiteral("keyp102")));
        QVERIFY(reader.connectTo(server.port()) && loggedIn(reader, QStringLiteral("101"), QStringLiteral("keyp101")));
        const int readerId = server.clients().at(1);
        constexpr int holders = 30;
        std::vector<rawclients::Connection> cs =
            rawConnections(server.port(), holders, rawclients::login(QStringLiteral("1"), QStringLiteral("uppbod")));
        const auto closeAll = qScopeGuard([&] { rawclients::closeAll(cs); });
        QTRY_COMPARE(server.clients().size(), holders + 2);
        QVERIFY(fixtures::waitFor([&] {
            for (rawclients::Connection &c : cs)
                rawclients::pump(c);
            QCoreApplication::processEvents();
            const QList<int> ids = server.clients().mid(2);
            return std::all_of(ids.begin(), ids.end(), [&](int id) { return server.waitForPacket(id, tcAUTHENTICATE, 0); });
        }, 20000));
        QRandomGenerator rng(7);
        int lists = 0;
        for (int n = 0; n < 200 && server.clients().contains(readerId); ++n) {
            QByteArray line(15000, 'a');
            for (char &ch : line)
                ch = char('a' + rng.bounded(26));
            sender.send(tcMsgFromCli, 0, 0, 0, line);
            if (n % 10 == 0) {
                reader.send(tcGETSaleListTLF2, 0, 15);
                ++lists;
            }
            QVERIFY(server.waitForPacket(server.clients().first(), tcMsgFromCli, 20000, nullptr, n));
            QCoreApplication::processEvents();
        }
        QVERIFY2(server.clients().contains(readerId), qPrintable(server.logLines().filter(QStringLiteral("client 2")).join('\n')));
        QVERIFY(server.clients().size() < holders + 2); // some of the non-readers went
        QVERIFY(reader.ask(116, nullptr, 0, 1));
    }


    // One answer larger than the unsent cap (a long day's price report) is no sign of a client that
    // does not read: the next packet to it does not cut it off. One that then takes nothing is cut
    // off once it holds the cap and that answer besides.
    void largeAnswerIsReadBeforeTheCapCounts()
    {
        AuctionServer server(demo());
        QVERIFY(server.start(0));
        ScriptedClient c;
        QVERIFY(c.connectTo(server.port()) && loggedIn(c, QStringLiteral("1"), QStringLiteral("uppbod")));
        const int id = server.clients().first();
        QRandomGenerator rng(3);
        QByteArray large(int(AuctionServer::MaxClientUnsent + 1024 * 1024), '\0');
        for (char &ch : large)
            ch = char(rng.bounded(256));
        server.sendPacket(id, MakeHeader(tcGETStateReport, 0, 0, 0), large);
        server.sendPacket(id, MakeHeader(tcPING, 0, 7, 0));
        ScriptedClient::Packet p;
        QVERIFY(c.next(tcGETStateReport, &p, 20000));
        QCOMPARE(p.payload.size(), large.size());
        QVERIFY(c.next(tcPING, &p, 20000));
        QCOMPARE(p.header.N1, 7);
        QVERIFY(server.clients().contains(id));

        // From here on it takes nothing: not even into its socket's own buffer, which would
        // otherwise take whatever the system hands it while events run. The server sees that only
        // as it writes, and how much the system's buffers absorb first varies: it is sent to until
        // it is cut off.
        QObject::disconnect(&c.socket, &QTcpSocket::readyRead, &c, nullptr);
        c.socket.setReadBufferSize(1);
        for (int i = 0; i < 32 && server.clients().contains(id); ++i) {
            server.sendPacket(id, MakeHeader(tcGETStateReport, 0, 0, 0), large);
            QTest::qWait(20);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!server.clients().contains(id), 15000);
        QVERIFY(!server.logLines().filter(QStringLiteral("does not read what it is sent")).isEmpty());
    }

    // A day of many rounds with many joins: the price report is one packet a client can take, the
    // latest rounds whole, the earliest left out.
    void priceReportFitsWhatTheClientTakes()
    {
        AuctionServer server(demo());
        server.setKeepReceived(false);
        QVERIFY(server.start(0));
        server.setPriceReportCap(64 * 1024);
        ScriptedClient holder;
        QVERIFY(holder.connectTo(server.port()) && loggedIn(holder, QStringLiteral("1"), QStringLiteral("uppbod")));
        std::vector<std::unique_ptr<ScriptedClient>> buyers;
        for (const char *user : {"101", "102", "103"}) {
            buyers.push_back(std::make_unique<ScriptedClient>());
            QVERIFY(buyers.back()->connectTo(server.port()));
            QVERIFY(loggedIn(*buyers.back(), QString::fromLatin1(user), QStringLiteral("keyp") + QLatin1String(user)));
        }
        // Escaped names make each join long: some 40 KB a round.
        TBidRequest bid;
        bid.ComputerName = QString(50, QLatin1Char('&'));
        bid.WindowsUser = QString(50, QLatin1Char('<'));
        RecordWriter w(TBidRequest::Size);
        bid.write(w);
        constexpr int rounds = 12;
        for (int r = 0; r < rounds; ++r) {
            holder.send(tcActivateNewLot, 0, 0, 0, lotRecord(QStringLiteral("Umfar %1").arg(r), false));
            QVERIFY(holder.next(tcActivateNewLot));
            for (int i = 0; i < 60; ++i)
                for (const auto &b : buyers)
                    b->send(tcSETNEWSTATE_ME2, 0, 0, 0, w.data());
            for (const int id : server.clients().mid(1))
                QVERIFY(server.waitForPacket(id, tcSETNEWSTATE_ME2, 20000, nullptr, (r + 1) * 60 - 1));
        }
        ScriptedClient::Packet p;
        QVERIFY(holder.ask(tcGETStateReport, &p));
        QVERIFY2(p.payload.size() <= 64 * 1024, qPrintable(QString::number(p.payload.size())));
        QXmlStreamReader xml(p.payload);
        QStringList lots;
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("lot"))
                lots.append(xml.attributes().value(QLatin1String("text")).toString());
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QVERIFY(lots.size() > 0 && lots.size() < rounds);
        QCOMPARE(lots.last(), QStringLiteral("Umfar %1").arg(rounds - 1));
        QCOMPARE(lots.first(), QStringLiteral("Umfar %1").arg(rounds - lots.size())); // the latest, in order
        QVERIFY(!server.logLines().filter(QStringLiteral("the price report holds the latest")).isEmpty());
        static_assert(AuctionServer::MaxPriceReportBytes < QlxMaxPayloadSize);
    }

    void unfinishedFramesAreBoundedInAllAndInTime()
    {
        AuctionServer server(demo());
        server.setFrameDeadlineMs(1500);
        QVERIFY(server.start(0));
        ScriptedClient steady;
        QVERIFY(negotiated(steady, server.port()));
        const int steadyId = server.clients().first();
        constexpr int clients = 60;
        const QByteArray begun(AuctionServer::MaxClientFrameBody - 4096, 'f');
        std::vector<std::unique_ptr<ScriptedClient>> cs;
        qsizetype most = 0;
        for (int i = 0; i < clients; ++i) {
            cs.push_back(std::make_unique<ScriptedClient>());
            QVERIFY(negotiated(*cs.back(), server.port()));
            cs.back()->socket.write(begun.left(begun.size() - i * 1024)); // no terminator
            most = qMax(most, server.unfinishedFrameBytes());
        }
        const auto heldInAll = [&] {
            most = qMax(most, server.unfinishedFrameBytes());
            return server.unfinishedFrameBytes();
        };
        // The bound: every connection's bytes arrive, and the total never passes it.
        QTRY_VERIFY_WITH_TIMEOUT(heldInAll() > AuctionServer::UnfinishedFrameBytesInAll - begun.size()
                                     && server.logLines().filter(QStringLiteral("unfinished frames of all clients")).size()
                                            >= clients - int(AuctionServer::UnfinishedFrameBytesInAll / begun.size()),
                                 20000);
        QVERIFY2(most <= AuctionServer::UnfinishedFrameBytesInAll, qPrintable(QString::number(most)));
        QVERIFY(server.clients().size() <= 1 + int(AuctionServer::UnfinishedFrameBytesInAll / begun.size()) + 1);
        // The deadline: the others go too, while the steady client's pings are answered.
        for (int n = 0; !(server.clients().size() == 1 && server.unfinishedFrameBytes() == 0); ++n) {
            QVERIFY2(n < 400, "unfinished frames still held long after their deadline");
            ScriptedClient::Packet p;
            QVERIFY(steady.ask(116, &p, 0, n));
            QCOMPARE(p.header.N1, n);
            QTest::qWait(25);
        }
        QCOMPARE(server.clients(), QList<int>{steadyId});
        QVERIFY(!server.logLines().filter(QStringLiteral("not ended within 1500 ms")).isEmpty());
    }

    // Garbage or one bad request without end from several clients: each complaint is in the log,
    // itself or in a count of those left out, and the log holds a line a second of them at most
    // for each client.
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
            QStringLiteral("^client \\d+: (\\d+) more like \"%1\" left out$").arg(QRegularExpression::escape(kind)));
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
        QVERIFY2(lines <= clients * (2 + clock.elapsed() / 1000), qPrintable(QString::number(lines)));
    }
};

QTEST_GUILESS_MAIN(AuctionServerLimits)
#include "tst_auctionserverlimits.moc"
