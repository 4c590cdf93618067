#include "auction/net/qlxprotocol.h"

#include "auction/net/bidmoorutils.h"
#include "shared/cp1252.h"
#include "support/fixtures.h"
#include "auction/net/qlxtypes.h"
#include "auction/net/sockerrors.h"
#include "support/testdoubles.h"

#include <QEventLoop>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using fixtures::waitFor;

namespace {

// A stand-in for the auction server, on the test's own thread: it records the client's packets,
// answers the negotiation as told, and sends whatever a test asks.
class FakeServer : public QObject
{
public:
    FakeServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            client = server.nextPendingConnection();
            connect(client, &QTcpSocket::readyRead, this, [this] { read(); });
            connect(client, &QTcpSocket::disconnected, this, [this] { closedByClient = true; });
        });
    }

    QString port() const { return QString::number(server.serverPort()); }

    void send(const TQlxHeader &h, const QByteArray &payload = QByteArray())
    {
        client->write(QlxBuildFrame(h, payload));
    }
    void sendRaw(const QByteArray &bytes) { client->write(bytes); }

    QList<TQPacket> received;
    QTcpServer server;
    QPointer<QTcpSocket> client;
    bool closedByClient = false;
    bool answerNegotiation = true;
    qint32 negotiationAnswer = QlxNegotiateAccepted;

private:
    void read()
    {
        collector.append(client->readAll());
        QByteArray body;
        while (collector.next(&body)) {
            TQPacket p;
            QVERIFY(QlxParseFrame(body, &p.Header, &p.Data));
            received << p;
            if (p.Header.Opcode == tcBASE_NEGOTIATE && answerNegotiation)
                send(MakeHeader(tcBASE_NEGOTIATE, 0, 0, negotiationAnswer));
        }
    }
    QlxFrameCollector collector;
};

// A server that writes a prepared stream as fast as the client takes it, from a thread of its own
// with blocking writes, so the stream keeps coming while the test's thread does not look at its
// events. It answers the negotiation first, or (floodFirst) only after the stream; with
// closeAfter it ends the session once the stream is written.
class FloodServer
{
public:
    FloodServer(QByteArray stream, bool floodFirst = false, bool closeAfter = false)
        : m_stream(std::move(stream)), m_floodFirst(floodFirst), m_closeAfter(closeAfter)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 && ::listen(m_listener, 1) == 0
            && ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
            m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~FloodServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_client >= 0)
            ::shutdown(m_client, SHUT_RDWR);
        m_thread.join();
        if (m_client >= 0)
            ::close(m_client);
        ::close(m_listener);
    }
    QString port() const { return QString::number(m_port); }
    bool allWritten() const { return m_written; }

private:
    void run()
    {
        m_client = ::accept(m_listener, nullptr, nullptr);
        if (m_client < 0)
            return;
        // The negotiation frame ends at the first terminator.
        char c = 0;
        while (::recv(m_client, &c, 1, 0) == 1 && c != QlxFrameTerminator) {
        }
        const QByteArray answer = QlxBuildFrame(MakeHeader(tcBASE_NEGOTIATE, 0, 0, QlxNegotiateAccepted), {});
        if (!m_floodFirst)
            write(answer);
        write(m_stream);
        if (m_floodFirst)
            write(answer);
        if (m_closeAfter)
            ::shutdown(m_client, SHUT_WR);
        m_written = true;
    }
    void write(const QByteArray &bytes)
    {
        for (qsizetype at = 0; at < bytes.size();) {
            const ssize_t n = ::send(m_client, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            at += n;
        }
    }
    QByteArray m_stream;
    bool m_floodFirst;
    bool m_closeAfter;
    int m_listener = -1;
    std::atomic<int> m_client{-1}; // set by the server's thread, shut down by the test's
    quint16 m_port = 0;
    std::atomic<bool> m_written{false};
    std::thread m_thread;
};

QByteArray tickFrame(double price)
{
    RecordWriter w(8);
    w.f64(price);
    return QlxBuildFrame(MakeHeader(tcSETNewPrice, 0, 0, 0), w.data());
}

struct Event
{
    int code;
    QString msg;
    int number;
};

// A connection wired to record what it hands on.
struct Client
{
    explicit Client(const QString &port)
    {
        conn = new TQlxConnection;
        conn->SetHost(QStringLiteral("127.0.0.1"));
        conn->SetPort(port);
        conn->SetClientType(2);
        conn->SetOnData([this](const TThreadInfo *, const TQlxHeader &h, const QByteArray &d) {
            headers << h;
            payloads << d;
        });
        conn->SetOnEvent([this](TQlxConnection *sender, int code, const QString &msg, int number) {
            QCOMPARE(sender, conn);
            events << Event{code, msg, number};
        });
    }
    ~Client() { delete conn; }

    QList<int> codes() const
    {
        QList<int> out;
        for (const Event &e : events)
            out << e.code;
        return out;
    }
    QList<qint32> n1s() const
    {
        QList<qint32> out;
        for (const TQlxHeader &h : headers)
            if (h.Opcode != tcBASE_NEGOTIATE)
                out << h.N1;
        return out;
    }
    bool connect(FakeServer &server)
    {
        conn->SetActive(true);
        return waitFor([&] { return conn->Active() && server.client; });
    }

    TQlxConnection *conn;
    QList<TQlxHeader> headers;
    QList<QByteArray> payloads;
    QList<Event> events;
};

QString readLog(const ProgramFolder &folder, const QString &name)
{
    return cp1252::decode(fixtures::readAll(folder.file(name)));
}

} // namespace

class QlxProtocolTest : public QObject
{
    Q_OBJECT
private slots:
    void negotiation_data()
    {
        QTest::addColumn<qint32>("answer");
        QTest::addColumn<int>("event");
        QTest::addColumn<QString>("msg");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("active");
        QTest::newRow("accepted") << qint32(40) << int(evSessionConnected) << QString() << 0 << true;
        QTest::newRow("versions differ") << qint32(43) << int(evVersionMismatch)
                                         << QStringLiteral("Qlx Net versions do not match") << 9981 << false;
        QTest::newRow("anything else") << qint32(0) << int(evUnknownError)
                                       << QStringLiteral("Unknown net error occured. Possibly net version conflict")
                                       << 9980 << false;
    }
    void negotiation()
    {
        QFETCH(qint32, answer);
        QFETCH(int, event);
        QFETCH(QString, msg);
        QFETCH(int, number);
        QFETCH(bool, active);
        ProgramFolder folder;
        FakeServer server;
        server.negotiationAnswer = answer;
        Client c(server.port());
        c.conn->SetActive(true);
        QVERIFY(waitFor([&] { return !c.events.isEmpty(); }));
        QCOMPARE(c.events[0].code, event);
        QCOMPARE(c.events[0].msg, msg);
        QCOMPARE(c.events[0].number, number);
        QCOMPARE(c.conn->Active(), active);

        // The client's first frame: opcode 1, its client type, the version record, uncompressed
        // although compression is on.
        QVERIFY(!server.received.isEmpty());
        const TQPacket &first = server.received[0];
        QCOMPARE(first.Header.Opcode, quint16(tcBASE_NEGOTIATE));
        QCOMPARE(first.Header.N1, 2);
        QCOMPARE(first.Header.DataLen, 134);
        TQlxVersion ours;
        InitQlxVersion(ours);
        QCOMPARE(first.Data, ours.toBytes());

        // The answer itself is handed on like any packet, once active.
        if (active)
            QVERIFY(waitFor([&] { return !c.headers.isEmpty(); }));
        else
            QTest::qWait(50);
        QCOMPARE(c.headers.size(), active ? 1 : 0);
        if (active)
            QCOMPARE(c.headers[0].N2, answer);
    }

    void refusedConnectShowsTheErrorThenCloses()
    {
        ProgramFolder folder;
        QString port;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = QString::number(probe.serverPort());
        }
        ScopedPrompter prompter;
        prompter->allowUnexpected(); // the error box is checked below
        Client c(port);
        QList<int> order;
        c.conn->SetOnEvent([&](TQlxConnection *, int code, const QString &, int) { order << code; });
        c.conn->SetActive(true);
        QVERIFY(waitFor([&] { return order.contains(evSessionClosed); }));
        QCOMPARE(prompter->seen.size(), 1);
        QCOMPARE(prompter->seen[0].kind, PromptKind::Plain);
        QCOMPARE(prompter->seen[0].text, QStringLiteral("10061: Connection refused."));
        QCOMPARE(order, QList<int>{evSessionClosed});
        QVERIFY(!c.conn->HasThread());
        QVERIFY(!c.conn->SendPacket(MakeHeader(5, 0, 0, 0), QByteArray()));

        // With a handler set, the handler gets the text instead of the box.
        Client d(port);
        QStringList texts;
        d.conn->SetOnSocketError([&](TQlxConnection *, const QString &text, int code) {
            texts << text;
            QCOMPARE(code, 10061);
        });
        d.conn->SetActive(true);
        QVERIFY(waitFor([&] { return d.codes().contains(evSessionClosed); }));
        QCOMPARE(texts, QStringList{QStringLiteral("10061: Connection refused.")});
        QCOMPARE(prompter->seen.size(), 1);
    }

    void unusablePortIsReportedThenCloses_data()
    {
        QTest::addColumn<QString>("port");
        QTest::newRow("empty") << QString();
        QTest::newRow("letters") << QStringLiteral("abc");
        QTest::newRow("zero") << QStringLiteral("0");
        QTest::newRow("too large") << QStringLiteral("65536");
    }
    void unusablePortIsReportedThenCloses()
    {
        QFETCH(QString, port);
        ProgramFolder folder;
        ScopedPrompter prompter;
        prompter->allowUnexpected(); // the error box is checked below
        Client c(port);
        c.conn->SetActive(true);
        QVERIFY(waitFor([&] { return c.codes().contains(evSessionClosed); }));
        QCOMPARE(c.codes(), QList<int>{evSessionClosed});
        QCOMPARE(prompter->seen.size(), 1);
        QCOMPARE(prompter->seen[0].text, QStringLiteral("10022: Invalid argument."));
        QVERIFY(!c.conn->HasThread());
        QVERIFY(readLog(folder, QString::fromLatin1(TClientThread::LogFile)).contains(QStringLiteral("invalid port")));
    }

    void serverCloseEndsQuietly()
    {
        ProgramFolder folder;
        ScopedPrompter prompter;
        FakeServer server;
        Client c(server.port());
        QVERIFY(c.connect(server));
        server.send(MakeHeader(71, 0, 1, 0));
        server.client->disconnectFromHost();
        QVERIFY(waitFor([&] { return c.codes().contains(evSessionClosed); }));
        QCOMPARE(c.codes(), (QList<int>{evSessionConnected, evSessionClosed}));
        QVERIFY(prompter->seen.isEmpty());
        QVERIFY(!c.conn->HasThread());
        // What arrived before the close is still handed on.
        QVERIFY(waitFor([&] { return c.n1s() == QList<qint32>{1}; }));
        QVERIFY(!c.conn->SendPacket(MakeHeader(5, 0, 0, 0), QByteArray()));
        QVERIFY(readLog(folder, QStringLiteral("SendPacket.log")).contains(QStringLiteral(" ix: ")));
        QVERIFY(!QFile::exists(folder.file(QString::fromLatin1(TClientThread::LogFile))));
    }

    void sendAfterTheServerClosedIsLogged()
    {
        // The thread has ended but its end has not been handled yet: the packet cannot go out,
        // and the log must say so.
        ProgramFolder folder;
        FakeServer server;
        Client c(server.port());
        const TThreadInfo *info = nullptr;
        c.conn->SetOnData([&](const TThreadInfo *i, const TQlxHeader &, const QByteArray &) { info = i; });
        QVERIFY(c.connect(server));
        QVERIFY(waitFor([&] { return info != nullptr; })); // the negotiation answer
        server.client->disconnectFromHost();
        // The socket thread sees the close and ends; this thread does not look at its events.
        QDeadlineTimer deadline(5000);
        while (!info->Thread->Thread()->isFinished() && !deadline.hasExpired())
            QThread::msleep(5);
        QVERIFY(info->Thread->Thread()->isFinished());
        c.conn->SendPacket(MakeHeader(76, 0, 0, 0), QByteArray());
        QVERIFY(waitFor([&] { return c.codes().contains(evSessionClosed); }));
        QVERIFY(readLog(folder, QStringLiteral("SendPacket.log")).contains(QStringLiteral("1 packet(s) never sent")));
    }

    void versionPackets()
    {
        ProgramFolder folder;
        FakeServer server;
        Client c(server.port());
        QVERIFY(c.connect(server));
        TQlxVersion v;
        InitQlxVersion(v);
        c.conn->SetUseCompression(false);
        server.send(MakeHeader(tcBASE_VERSION, 0, 0, 0), v.toBytes());
        server.send(MakeHeader(tcBASE_VERSION, 0, 0, 0), v.toBytes().left(100)); // short, but ours: dropped
        server.send(MakeHeader(tcBASE_VERSION, 0, 0, 0), v.toBytes().left(1)); // no version number: dropped
        server.send(MakeHeader(72, 0, 1, 0));
        QVERIFY(waitFor([&] { return c.n1s() == QList<qint32>{1}; }));
        QVERIFY2(c.conn->HasThread(), qPrintable(readLog(folder, QString::fromLatin1(TClientThread::LogFile)) + QString::number(c.codes().size())));
        QVERIFY(readLog(folder, QStringLiteral("DispatchInBound.log")).contains(QStringLiteral("too short for a version number")));

        v.Version = 0x0223;
        server.send(MakeHeader(tcBASE_VERSION, 0, 0, 0), v.toBytes());
        QVERIFY(waitFor([&] { return c.codes().contains(evSessionClosed); }));
        QCOMPARE(c.n1s(), QList<qint32>{1});
        QVERIFY(waitFor([&] { return server.closedByClient; }));
    }

    void versionPacketCutShortOrCompressed_data()
    {
        QTest::addColumn<bool>("compressed");
        QTest::addColumn<int>("length");
        QTest::newRow("compressed, other version") << true << int(TQlxVersion::Size);
        QTest::newRow("cut short, other version") << false << 40;
        QTest::newRow("only the number, other version") << false << 2;
    }
    void versionPacketCutShortOrCompressed()
    {
        // A server with compression on sends its record compressed, far shorter than 134 bytes;
        // its version must still be compared and a different one must end the connection.
        QFETCH(bool, compressed);
        QFETCH(int, length);
        ProgramFolder folder;
        FakeServer server;
        Client c(server.port());
        c.conn->SetUseCompression(compressed);
        QVERIFY(c.connect(server));
        TQlxVersion v;
        InitQlxVersion(v);
        v.Version = 0x0223;
        const QByteArray record = v.toBytes().left(length);
        const QByteArray payload = compressed ? QlxCompress(record) : record;
        QVERIFY(payload.size() < TQlxVersion::Size);
        server.send(MakeHeader(tcBASE_VERSION, 0, 0, 0), payload);
        QVERIFY(waitFor([&] { return c.codes().contains(evSessionClosed); }));
        QVERIFY(waitFor([&] { return server.closedByClient; }));
        QVERIFY(c.n1s().isEmpty());
    }

    void repeatedPackets_data()
    {
        QTest::addColumn<QList<int>>("sendModes");
        QTest::addColumn<QList<int>>("seqNos");
        QTest::addColumn<QList<qint32>>("delivered");
        QTest::newRow("first SendMode 2 with SeqNo 0 is a repeat")
            << QList<int>{2, 2} << QList<int>{0, 1} << QList<qint32>{1};
        QTest::newRow("repeat dropped") << QList<int>{2, 2, 2} << QList<int>{5, 5, 6} << QList<qint32>{0, 2};
        QTest::newRow("SendMode 0 between does not reset")
            << QList<int>{2, 0, 2} << QList<int>{5, 5, 5} << QList<qint32>{0, 1};
        QTest::newRow("SendMode 0 never dropped") << QList<int>{0, 0} << QList<int>{0, 0} << QList<qint32>{0, 1};
        QTest::newRow("back to an older number") << QList<int>{2, 2, 2} << QList<int>{5, 6, 5} << QList<qint32>{0, 1, 2};
    }
    void repeatedPackets()
    {
        QFETCH(QList<int>, sendModes);
        QFETCH(QList<int>, seqNos);
        QFETCH(QList<qint32>, delivered);
        ProgramFolder folder;
        FakeServer server;
        Client c(server.port());
        QVERIFY(c.connect(server));
        for (int i = 0; i < sendModes.size(); ++i) {
            TQlxHeader h = MakeHeader(113, 0, i, 0);
            h.SendMode = quint16(sendModes[i]);
            h.SeqNo = seqNos[i];
            server.send(h);
        }
        server.send(MakeHeader(999, 0, -1, 0)); // end marker
        QVERIFY(waitFor([&] { return c.n1s().contains(-1); }));
        QCOMPARE(c.n1s(), delivered + QList<qint32>{-1});
    }

    void versionPacketCountsForTheRepeatCheck()
    {
        // The server's own version packet is not handed on, but a SendMode 2 copy of it still
        // becomes the last header a repeat is judged by.
        ProgramFolder folder;
        FakeServer server;
        Client c(server.port());
        c.conn->SetUseCompression(false);
        QVERIFY(c.connect(server));
        TQlxVersion v;
        InitQlxVersion(v);
        TQlxHeader version = MakeHeader(tcBASE_VERSION, 0, 0, 0);
        version.SendMode = 2;
        version.SeqNo = 8;
        server.send(version, v.toBytes());
        TQlxHeader same = MakeHeader(113, 0, 1, 0);
        same.SendMode = 2;
        same.SeqNo = 8;
        server.send(same);
        TQlxHeader next = same;
        next.N1 = 2;
        next.SeqNo = 9;
        server.send(next);
        QVERIFY(waitFor([&] { return c.n1s().contains(2); }));
        QCOMPARE(c.n1s(), QList<qint32>{2});
        QVERIFY(c.conn->HasThread());
    }

    void compression_data()
    {
        QTest::addColumn<bool>("on");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void compression()
    {
        QFETCH(bool, on);
        ProgramFolder folder;
        FakeServer server;
        Client c(server.port());
        c.conn->SetUseCompression(on);
        QVERIFY(c.connect(server));
        const QByteArray plain = QByteArray(300, char(0xDE)) + QByteArray("\x02\x79 end", 6) + QByteArray(40, '\0');

        server.send(MakeHeader(112, 1, 1, 0), on ? QlxCompress(plain) : plain);
        QVERIFY(waitFor([&] { return c.n1s().size() == 1; }));
        QCOMPARE(c.payloads.last(), plain);

        QVERIFY(c.conn->SendPacket(MakeHeader(201, 0, 7, 0), plain));
        QVERIFY(waitFor([&] { return server.received.size() == 2; }));
        const TQPacket &sent = server.received[1];
        QCOMPARE(sent.Header.Opcode, quint16(201));
        QCOMPARE(sent.Header.N1, 7);
        QCOMPARE(sent.Header.DataLen, qint32(sent.Data.size()));
        QCOMPARE(sent.Data, on ? QlxCompress(plain) : plain);

        // A payload ending inside a marker is dropped with a log line; the next still comes.
        server.send(MakeHeader(112, 1, 2, 0), QByteArray("ab\xde", 3));
        server.send(MakeHeader(112, 1, 3, 0), QByteArray("ab"));
        QVERIFY(waitFor([&] { return c.n1s().contains(3); }));
        QCOMPARE(c.n1s(), on ? (QList<qint32>{1, 3}) : (QList<qint32>{1, 2, 3}));
        if (on)
            QVERIFY(readLog(folder, QStringLiteral("DispatchInBound.log")).contains(QStringLiteral("does not decompress")));
    }

    void framingOnTheWire()
    {
        ProgramFolder folder;
        FakeServer server;
        Client c(server.port());
        QVERIFY(c.connect(server));
        c.conn->SetUseCompression(false);

        // Two frames in one write, a frame under 22 bytes between them.
        server.sendRaw(QlxBuildFrame(MakeHeader(121, 2, 1, 121), QByteArray("\x79\x02", 2))
                       + QlxEscape(QByteArray(10, 'x'))
                       + QlxBuildFrame(MakeHeader(122, 0, 2, 0), QByteArray("two")));
        QVERIFY(waitFor([&] { return c.n1s().size() == 2; }));
        QCOMPARE(c.n1s(), (QList<qint32>{1, 2}));
        QCOMPARE(c.payloads[1], QByteArray("\x79\x02", 2));
        QVERIFY(readLog(folder, QString::fromLatin1(TClientThread::LogFile)).contains(QStringLiteral("shorter than a header")));

        // One frame byte by byte.
        const QByteArray frame = QlxBuildFrame(MakeHeader(123, 0, 3, 0), QByteArray(50, 'z'));
        for (char b : frame) {
            server.sendRaw(QByteArray(1, b));
            server.client->flush();
            QTest::qWait(1);
        }
        QVERIFY(waitFor([&] { return c.n1s().size() == 3; }));
        QCOMPARE(c.payloads.last(), QByteArray(50, 'z'));
        QTest::qWait(30);
        QCOMPARE(c.n1s().size(), 3);
    }

    void packetsBeforeTheAnswerWait()
    {
        ProgramFolder folder;
        FakeServer server;
        server.answerNegotiation = false;
        Client c(server.port());
        QList<qint32> seen;
        c.conn->SetOnData([&](const TThreadInfo *, const TQlxHeader &h, const QByteArray &) {
            seen << h.N1;
            if (h.N1 == 2)
                throw std::runtime_error("handler broke");
        });
        c.conn->SetActive(true);
        QVERIFY(waitFor([&] { return !server.received.isEmpty(); }));
        server.send(MakeHeader(71, 0, 1, 0), QByteArray("\xde", 1)); // does not decompress: dropped
        server.send(MakeHeader(71, 0, 2, 0));
        server.send(MakeHeader(71, 0, 3, 0));
        QVERIFY(waitFor([&] { return c.conn->PendingPackets() == 3; }));
        QVERIFY(seen.isEmpty());
        // Their own wake-ups came while inactive; one more event must drain all of them, even
        // though the first is dropped and the second one's handler throws.
        server.send(MakeHeader(tcBASE_NEGOTIATE, 0, 0, QlxNegotiateAccepted));
        QVERIFY(waitFor([&] { return seen.size() == 3; }));
        QCOMPARE(seen, (QList<qint32>{2, 3, 0}));
        QCOMPARE(c.codes(), QList<int>{evSessionConnected});
    }

    void nestedLoopInsideAHandler()
    {
        ProgramFolder folder;
        FakeServer server;
        Client c(server.port());
        QVERIFY(c.connect(server));
        QStringList trace;
        c.conn->SetOnData([&](const TThreadInfo *info, const TQlxHeader &h, const QByteArray &) {
            QVERIFY(info != nullptr);
            trace << QStringLiteral("in %1").arg(h.N1);
            if (h.N1 == 1) {
                // A modal dialog: the packets behind this one are dispatched inside it.
                QEventLoop loop;
                QTimer::singleShot(5000, &loop, &QEventLoop::quit);
                QTimer poll;
                QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                    if (trace.contains(QStringLiteral("out 4")))
                        loop.quit();
                });
                poll.start(5);
                loop.exec();
            }
            trace << QStringLiteral("out %1").arg(h.N1);
        });
        for (int i = 1; i <= 4; ++i)
            server.send(MakeHeader(71, 0, i, 0));
        QVERIFY(waitFor([&] { return trace.contains(QStringLiteral("out 1")); }));
        QCOMPARE(trace, (QStringList{QStringLiteral("in 1"), QStringLiteral("in 2"), QStringLiteral("out 2"),
                                     QStringLiteral("in 3"), QStringLiteral("out 3"), QStringLiteral("in 4"),
                                     QStringLiteral("out 4"), QStringLiteral("out 1")}));
    }

    void throwingHandlerKeepsTheQueueDraining()
    {
        ProgramFolder folder;
        FakeServer server;
        Client c(server.port());
        QVERIFY(c.connect(server));
        QList<qint32> seen;
        c.conn->SetOnData([&](const TThreadInfo *, const TQlxHeader &h, const QByteArray &) {
            seen << h.N1;
            if (h.N1 == 1)
                throw std::runtime_error("handler broke");
        });
        c.conn->SetOnEvent([](TQlxConnection *, int, const QString &, int) { throw std::runtime_error("event broke"); });
        // All in one write, so they sit in the queue together when the first one throws.
        server.sendRaw(QlxBuildFrame(MakeHeader(71, 0, 1, 0), QByteArray())
                       + QlxBuildFrame(MakeHeader(71, 0, 2, 0), QByteArray())
                       + QlxBuildFrame(MakeHeader(71, 0, 3, 0), QByteArray()));
        QVERIFY(waitFor([&] { return seen.size() == 3; }));
        QCOMPARE(seen, (QList<qint32>{1, 2, 3}));
        QVERIFY(readLog(folder, QStringLiteral("DispatchInBound.log")).contains(QStringLiteral("handler broke ix: ")));

        server.client->disconnectFromHost();
        QVERIFY(waitFor([&] { return !c.conn->HasThread(); }));
        QVERIFY(readLog(folder, QStringLiteral("xEvent.log")).contains(QStringLiteral("event broke ix: 11")));
    }

    void destroyingWhileConnectedFlushesAndJoins()
    {
        ProgramFolder folder;
        FakeServer server;
        auto *c = new Client(server.port());
        c->conn->SetUseCompression(false);
        QVERIFY(c->connect(server));
        for (int i = 0; i < 50; ++i)
            QVERIFY(c->conn->SendPacket(MakeHeader(72, 0, i, 0), QByteArray(1000, char('a' + i % 26))));
        bool eventAfter = false;
        c->conn->SetOnEvent([&](TQlxConnection *, int, const QString &, int) { eventAfter = true; });
        delete c; // returns only once the thread has written the queue, closed and ended
        QVERIFY(waitFor([&] { return server.closedByClient; }));
        QCOMPARE(server.received.size(), 51);
        QCOMPARE(server.received.last().Header.N1, 49);
        QCOMPARE(server.received.last().Data, QByteArray(1000, char('a' + 49 % 26)));
        QTest::qWait(20);
        QVERIFY(!eventAfter);
    }

    void destroyingWhileConnecting()
    {
        ProgramFolder folder;
        FakeServer server;
        server.answerNegotiation = false;
        auto *c = new Client(server.port());
        c->conn->SetActive(true);
        delete c;
        QTcpServer silent; // a listener that never accepts: the connect stays pending
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        silent.pauseAccepting();
        auto *d = new Client(QString::number(silent.serverPort()));
        d->conn->SetActive(true);
        QTest::qWait(5);
        delete d;
    }

    void setActiveFalseWhileNegotiating()
    {
        ProgramFolder folder;
        FakeServer server;
        server.answerNegotiation = false;
        Client c(server.port());
        c.conn->SetActive(true);
        QVERIFY(waitFor([&] { return !server.received.isEmpty(); }));
        QVERIFY(!c.conn->Active());
        QVERIFY(c.conn->SendPacket(MakeHeader(211, 0, 9, 0), QByteArray("q")));
        c.conn->SetActive(false);
        QVERIFY(waitFor([&] { return c.codes() == QList<int>{evSessionClosed}; }));
        QVERIFY(!c.conn->HasThread());
        QVERIFY(waitFor([&] { return server.closedByClient; }));
        QCOMPARE(server.received.size(), 2); // the packet queued before the stop went out first
        QCOMPARE(server.received[1].Header.N1, 9);
        QVERIFY(!c.conn->SendPacket(MakeHeader(5, 0, 0, 0), QByteArray()));
        QVERIFY(readLog(folder, QStringLiteral("SendPacket.log")).contains(QStringLiteral("packet 5 dropped: no connection")));
    }

    void setActiveFalseWithTheAcceptanceOnItsWay()
    {
        // The server's acceptance has reached the socket thread but not yet the connection when
        // the connection is switched off: it must stay off, and nothing more may be queued.
        ProgramFolder folder;
        FakeServer server;
        server.answerNegotiation = false;
        Client c(server.port());
        c.conn->SetActive(true);
        QVERIFY(waitFor([&] { return !server.received.isEmpty(); }));
        server.send(MakeHeader(tcBASE_NEGOTIATE, 0, 0, QlxNegotiateAccepted));
        server.client->flush();
        // The socket thread receives it, posts its result and queues it; this thread does not look.
        QDeadlineTimer deadline(5000);
        while (c.conn->PendingPackets() == 0 && !deadline.hasExpired())
            QThread::msleep(5);
        QCOMPARE(c.conn->PendingPackets(), 1);
        c.conn->SetActive(false);
        QVERIFY(!c.conn->SendPacket(MakeHeader(211, 0, 0, 0), QByteArray()));
        QVERIFY(waitFor([&] { return c.codes().contains(evSessionClosed); }));
        QTest::qWait(20);
        QCOMPARE(c.codes(), QList<int>{evSessionClosed});
        QVERIFY(!c.conn->Active());
        QVERIFY(c.headers.isEmpty());
        QVERIFY(readLog(folder, QStringLiteral("SendPacket.log")).contains(QStringLiteral("packet 211 dropped: connection closing")));
        QCOMPARE(server.received.size(), 1);
    }

    void floodOfTicks_data()
    {
        QTest::addColumn<int>("ticks");       // price ticks sent
        QTest::addColumn<int>("otherEvery");  // another packet after every n ticks
        QTest::addColumn<int>("maxPackets");  // the receive queue's cap
        QTest::addColumn<int>("maxPending");  // the most packets ever waiting
        QTest::addColumn<QString>("logged");  // in the socket thread's log
        QTest::addColumn<bool>("closeAfter"); // the server closes once it has sent everything
        // At the default cap the ticks merge and the queue stays at about one tick per other packet.
        QTest::newRow("ticks with a few other packets")
            << 200000 << 5000 << int(TReceiveQueue::DefaultMaxPackets) << 90 << QString() << false;
        // Too many other packets for the cap: superseded ticks go, then the reader waits.
        QTest::newRow("other packets past the cap")
            << 6000 << 1 << 100 << 100 + 4096 / 20 << QStringLiteral("reading paused") << false;
        // What the socket holds when the server closes is still handed on. The close may be seen
        // while the reader waits, once the socket's own buffer has taken the rest of the stream
        // (how much of it the system's buffers held before is the system's affair): then up to
        // that buffer's worth of other packets comes past the cap, each with at most the newest
        // tick of its read. Superseded ticks taken in whole would be about twice as many.
        const qint64 atClose = TClientThread::SocketReadBuffer + 4096;
        const qint64 pair = tickFrame(1).size() + QlxBuildFrame(MakeHeader(tcWONBid2, 0, 1, 0), {}).size();
        QTest::newRow("past the cap, then the server closes")
            << 6000 << 1 << 100 << int(100 + atClose / pair + atClose / 4096 + 1) << QStringLiteral("reading paused")
            << true;
        // A flood the socket's buffer holds whole, closed while the queue is full: the close is seen
        // at once and the rest is taken past the cap, but its superseded ticks still give way.
        QTest::newRow("a short flood past the cap, closed")
            << 1500 << 1 << 100 << 1500 + 100 << QStringLiteral("reading paused") << true;
    }
    void floodOfTicks()
    {
        QFETCH(int, ticks);
        QFETCH(int, otherEvery);
        QFETCH(int, maxPackets);
        QFETCH(int, maxPending);
        QFETCH(QString, logged);
        QFETCH(bool, closeAfter);
        ProgramFolder folder;
        QByteArray stream;
        QList<qint32> others;
        for (int i = 1; i <= ticks; ++i) {
            stream += tickFrame(i);
            if (i % otherEvery == 0) {
                // Alternately a round result and a new lot, which the clock must see in order.
                stream += QlxBuildFrame(MakeHeader(i % 2 ? tcWONBid2 : tcActivateNewLot, 0, i, 0), {});
                others << i;
            }
        }
        stream += tickFrame(ticks + 0.5);
        stream += QlxBuildFrame(MakeHeader(71, 0, -1, 0), {}); // end marker
        others << -1;

        FloodServer server(stream, false, closeAfter);
        Client c(server.port());
        c.conn->SetUseCompression(false);
        c.conn->SetReceiveLimits(maxPackets, TReceiveQueue::DefaultMaxBytes);
        QList<double> prices;
        QList<qint32> seenOthers;
        c.conn->SetOnData([&](const TThreadInfo *, const TQlxHeader &h, const QByteArray &d) {
            if (h.Opcode == tcSETNewPrice) {
                RecordReader r(d);
                prices << r.f64();
            } else if (h.Opcode != tcBASE_NEGOTIATE) {
                seenOthers << h.N1;
            }
        });
        c.conn->SetActive(true);
        QVERIFY(waitFor([&] { return c.conn->Active(); }));
        // This thread looks at no events while the stream comes: the queue alone takes it.
        int pending = 0;
        QDeadlineTimer deadline(20000);
        int stable = 0;
        while (!deadline.hasExpired() && stable < 50) {
            const int now = c.conn->PendingPackets();
            stable = server.allWritten() && now == pending ? stable + 1 : 0;
            pending = std::max(pending, now);
            QThread::msleep(2);
        }
        QVERIFY2(pending <= maxPending, qPrintable(QStringLiteral("%1 packets waited").arg(pending)));

        QVERIFY(waitFor([&] { return seenOthers.contains(-1); }, 30000));
        QCOMPARE(seenOthers, others);            // every other packet, in order
        QCOMPARE(prices.last(), ticks + 0.5);    // and the newest price
        QVERIFY(prices.size() < ticks / 2);
        QVERIFY(std::is_sorted(prices.begin(), prices.end()));
        if (closeAfter)
            QVERIFY(waitFor([&] { return c.codes().contains(evSessionClosed); }));
        else
            QVERIFY(c.conn->HasThread());
        const QString log = readLog(folder, QString::fromLatin1(TClientThread::LogFile));
        if (!logged.isEmpty()) {
            QVERIFY2(log.contains(logged), qPrintable(log));
            QVERIFY(log.contains(QStringLiteral("superseded price tick(s) dropped")));
            QVERIFY(log.size() < 4000);
        }
    }

    void floodBeforeTheAnswerCloses()
    {
        // Nothing takes packets before the server has accepted us: a server that sends more than
        // the queue holds before its answer is cut off rather than waited for without end.
        ProgramFolder folder;
        QByteArray stream;
        for (int i = 0; i < 2000; ++i)
            stream += QlxBuildFrame(MakeHeader(71, 0, i, 0), {});
        FloodServer server(stream, true);
        Client c(server.port());
        c.conn->SetReceiveLimits(100, TReceiveQueue::DefaultMaxBytes);
        c.conn->SetActive(true);
        QVERIFY(waitFor([&] { return c.codes().contains(evSessionClosed); }, 10000));
        QVERIFY(!c.conn->Active());
        QVERIFY(readLog(folder, QString::fromLatin1(TClientThread::LogFile))
                    .contains(QStringLiteral("before the server accepted the negotiation; closing")));
    }

    void negotiationAnswerMidSessionIsIgnored_data()
    {
        QTest::addColumn<qint32>("answer");
        QTest::newRow("accepted again") << qint32(QlxNegotiateAccepted);
        QTest::newRow("versions differ") << qint32(QlxNegotiateVersionMismatch);
        QTest::newRow("anything else") << qint32(7);
    }
    void negotiationAnswerMidSessionIsIgnored()
    {
        ProgramFolder folder;
        FakeServer server;
        Client c(server.port());
        QVERIFY(c.connect(server));
        QFETCH(qint32, answer);
        server.send(MakeHeader(71, 0, 1, 0));
        server.send(MakeHeader(tcBASE_NEGOTIATE, 0, 0, answer));
        server.send(MakeHeader(71, 0, 2, 0));
        QVERIFY(waitFor([&] { return c.n1s().contains(2); }));
        QTest::qWait(20);
        QCOMPARE(c.n1s(), (QList<qint32>{1, 2}));
        QCOMPARE(c.headers.size(), 3); // the first answer, handed on at the start, and the two
        QCOMPARE(c.codes(), QList<int>{evSessionConnected});
        QVERIFY(c.conn->Active());
        QVERIFY(readLog(folder, QString::fromLatin1(TClientThread::LogFile))
                    .contains(QStringLiteral("negotiation answer %1 after the negotiation had finished: ignored").arg(answer)));
    }

    void droppedFramesGiveASmallLog()
    {
        ProgramFolder folder;
        FakeServer server;
        Client c(server.port());
        QVERIFY(c.connect(server));
        c.conn->SetUseCompression(false);
        // A mebibyte of terminators: a million empty frames, each too short for a header.
        server.sendRaw(QByteArray(1 << 20, QlxFrameTerminator));
        server.send(MakeHeader(71, 0, 1, 0));
        QVERIFY(waitFor([&] { return c.n1s().contains(1); }, 60000)); // a million frames: slow under a sanitizer
        server.client->disconnectFromHost();
        QVERIFY(waitFor([&] { return c.codes().contains(evSessionClosed); }));
        const QString log = readLog(folder, QString::fromLatin1(TClientThread::LogFile));
        QVERIFY2(log.size() < 2000, qPrintable(QString::number(log.size())));
        QVERIFY(log.contains(QStringLiteral("frame of 0 bytes dropped: shorter than a header")));
        QVERIFY2(log.contains(QStringLiteral("frame shorter than a header: %1 more").arg((1 << 20) - 5)), qPrintable(log));
    }

    void setters()
    {
        TQlxConnection conn;
        QCOMPARE(conn.ClientType(), 1);
        QVERIFY(conn.UseCompression());
        QVERIFY(!conn.Active());
        QVERIFY_THROWS_EXCEPTION(QlxConnectionError, conn.SetClientType(0));
        QVERIFY_THROWS_EXCEPTION(QlxConnectionError, conn.SetClientType(7));
        conn.SetClientType(6);
        QCOMPARE(conn.ClientType(), 6);
        try {
            conn.SetClientType(0);
        } catch (const QlxConnectionError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Illegal qlxClient type"));
        }

        ProgramFolder folder;
        FakeServer server;
        Client c(server.port());
        QVERIFY(c.connect(server));
        try {
            c.conn->SetHost(QStringLiteral("elsewhere"));
            QFAIL("no exception");
        } catch (const QlxConnectionError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Cannot change host on active connection."));
        }
        QVERIFY_THROWS_EXCEPTION(QlxConnectionError, c.conn->SetPort(QStringLiteral("1")));
        QCOMPARE(c.conn->Host(), QStringLiteral("127.0.0.1"));
    }

    void sendWithoutThreadIsRefused()
    {
        ProgramFolder folder;
        TQlxConnection conn;
        QVERIFY(!conn.SendPacket(MakeHeader(201, 0, 0, 0), QByteArray("x")));
        QVERIFY(readLog(folder, QStringLiteral("SendPacket.log")).contains(QStringLiteral("packet 201 dropped")));
    }

    void socketErrorTexts()
    {
        QCOMPARE(SocketErrorText(10061), QStringLiteral("10061: Connection refused."));
        QCOMPARE(SocketErrorText(11004), QStringLiteral("11004: Valid name, no data record of requested type."));
        QCOMPARE(SocketErrorText(12345), QStringLiteral("unknown or OS dependent Socket error (12345)"));
        QCOMPARE(SocketErrorText(SocketErrorCode(QAbstractSocket::HostNotFoundError)), QStringLiteral("11001: Host not found."));
    }
};

QTEST_GUILESS_MAIN(QlxProtocolTest)
#include "tst_qlxprotocol.moc"
