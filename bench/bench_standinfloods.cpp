// How long a normal client waits for its answer while hostile clients flood the stand-ins: the
// auction server pinged (116) every 20 ms by a client of its own while others send every opcode
// there is, activate new lots without end, log in by the thousand and never read, flood frames
// before the negotiation, or ask for answers they never read; and the market service's hello
// calls while one client sends a large header and then its body a byte at a time. Each flood
// prints the normal client's worst and median wait, the server's CPU time and its resident
// memory. The servers run on threads of their own, as they would in processes of their own; the
// flooders are plain non-blocking sockets on the main thread; the normal client has its own
// thread. Everything goes to 127.0.0.1 and every flood is bounded in bytes and in time.
//
// Besides, on a sale day of 20,000 telephone lines: how long the auction holder waits for a lot's
// activation (the server ties it to its sale lines) and how long the server takes to decide a won
// round (the winner buys every line of the lot, the figures follow), for a main-species lot and an
// article's lot; and clients that ask for the day's lines and go before they are answered.
//
//   bench_standinfloods [flood ...]   (opcodes lots logins prenegotiation nonreaders askers bigday soap;
//                                      all by default)
#include "standins/auction_server/auctionserver.h"
#include "standins/market_service/marketservice.h"

#include "platform/soapclient.h"
#include "shared/peakmemory.h"
#include "support/fixtures.h"
#include "support/rawclients.h"
#include "support/standinday.h"

#include "auction/net/bidrecords.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <poll.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using rawclients::Connection;

double residentMiB()
{
    return double(peakmemory::statusKb("VmRSS:")) / 1024.0;
}

double threadCpuS()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A server object living on a thread of its own.
template <class Server>
class OnThread
{
public:
    explicit OnThread(std::function<Server *()> make)
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(&m_context, [&] { m_server = make(); }, Qt::BlockingQueuedConnection);
    }
    ~OnThread()
    {
        QMetaObject::invokeMethod(&m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    Server *operator->() const { return m_server; }
    Server *get() const { return m_server; }
    template <class F>
    auto run(F f)
    {
        decltype(f()) out{};
        QMetaObject::invokeMethod(&m_context, [&] { out = f(); }, Qt::BlockingQueuedConnection);
        return out;
    }
    double cpuS() { return run([] { return threadCpuS(); }); }

private:
    QThread m_thread;
    QObject m_context;
    Server *m_server = nullptr;
};

int blockingConnect(quint16 port)
{
    const int fd = rawclients::connectTo(port);
    if (fd < 0)
        return -1;
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, 5000);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    for (qsizetype at = 0; at < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        at += n;
    }
    return true;
}

// Waits in a thread of its own, answer by answer: the normal client.
class Waiter
{
public:
    std::vector<double> waits; // ms
    int unanswered = 0;

    void start(std::function<bool()> once)
    {
        m_thread = std::thread([this, once] {
            while (!m_stop) {
                const auto t0 = Clock::now();
                if (!once())
                    ++unanswered;
                waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    ~Waiter() { stop(); }
    double worst() const { return waits.empty() ? 0 : *std::max_element(waits.begin(), waits.end()); }
    double median() const
    {
        if (waits.empty())
            return 0;
        std::vector<double> w = waits;
        std::nth_element(w.begin(), w.begin() + w.size() / 2, w.end());
        return w[w.size() / 2];
    }

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

// The normal auction client: negotiated, its pings answered one at a time (10 s at most each).
class Pinger
{
public:
    bool open(quint16 port)
    {
        m_fd = blockingConnect(port);
        TQlxVersion v;
        InitQlxVersion(v);
        return m_fd >= 0 && writeAll(m_fd, QlxBuildFrame(MakeHeader(tcBASE_NEGOTIATE, 0, 2, 0), v.toBytes()))
            && awaitOpcode(tcBASE_NEGOTIATE, -1);
    }
    ~Pinger()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ping()
    {
        ++m_n;
        return writeAll(m_fd, QlxBuildFrame(MakeHeader(tcPING, 0, m_n, 0), {})) && awaitOpcode(tcPING, m_n);
    }
    bool send(const QByteArray &bytes) { return writeAll(m_fd, bytes); }
    // The next frame with the opcode (and N1, unless n1 is negative); false after 10 s.
    bool awaitOpcode(quint16 opcode, qint32 n1, int timeoutS = 10)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(timeoutS);
        for (;;) {
            QByteArray body;
            while (m_collector.next(&body)) {
                TQlxHeader h;
                QByteArray payload;
                if (QlxParseFrame(body, &h, &payload) && h.Opcode == opcode && (n1 < 0 || h.N1 == n1))
                    return true;
            }
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
            pollfd p{m_fd, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, left) <= 0)
                return false;
            char buf[65536];
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0)
                return false;
            m_collector.append(buf, n);
        }
    }

private:
    int m_fd = -1;
    qint32 m_n = 0;
    QlxFrameCollector m_collector;
};

// Pumps the connections until all is written (or 120 s have gone), then gives what is on its way
// a moment more.
void pumpAll(std::vector<Connection> &cs)
{
    QElapsedTimer t;
    t.start();
    for (bool busy = true; busy && t.elapsed() < 120000;) {
        busy = false;
        for (Connection &c : cs)
            busy = rawclients::pump(c) || busy;
        QThread::msleep(1);
    }
    const qint64 settle = t.elapsed() + 1000;
    while (t.elapsed() < settle) {
        for (Connection &c : cs)
            rawclients::pump(c);
        QThread::msleep(5);
    }
}

std::vector<Connection> connections(quint16 port, int count, const QByteArray &bytes, bool reads)
{
    return rawclients::open(port, count, bytes, reads, [] { QThread::msleep(5); });
}

using rawclients::frame;
using rawclients::login;

void report(const char *flood, const Waiter &w, double cpu, double wall, double before, double during, double after)
{
    std::printf("%-16s normal client: worst %8.1f ms, median %6.1f ms, %d unanswered (of %zu); server CPU %6.1f s in %6.1f s;"
                " resident %6.1f -> %6.1f -> %6.1f MiB\n",
                flood, w.worst(), w.median(), w.unanswered, w.waits.size(), cpu, wall, before, during, after);
    std::fflush(stdout);
}

AuctionScenario demoScenario()
{
    QString error;
    auto scenario = AuctionScenario::load(fixtures::demoScenarioPath(), &error);
    if (!scenario)
        qFatal("scenario: %s", qPrintable(error));
    return *scenario;
}

// The auction server on the scenario, as the program runs it (nothing kept for tests).
std::function<AuctionServer *()> serverOf(const AuctionScenario &scenario)
{
    return [&scenario] {
        auto *s = new AuctionServer(scenario);
        s->setKeepReceived(false);
        QString error;
        if (!s->start(0, &error))
            qFatal("server: %s", qPrintable(error));
        return s;
    };
}

void auctionFlood(const char *name, const std::function<std::vector<Connection>(quint16)> &make,
                  const AuctionScenario &scenario = demoScenario())
{
    OnThread<AuctionServer> server(serverOf(scenario));
    const quint16 port = server->port();
    Pinger pinger;
    if (!pinger.open(port))
        qFatal("the normal client did not get in");
    const double before = residentMiB();
    const double cpu0 = server.cpuS();
    QElapsedTimer wall;
    wall.start();
    Waiter w;
    w.start([&] { return pinger.ping(); });
    std::vector<Connection> cs = make(port);
    pumpAll(cs);
    // The system holds much of a flood for the server: it is over when the server idles.
    for (int i = 0; i < 240; ++i) {
        const double busy = server.cpuS();
        QThread::msleep(500);
        if (server.cpuS() - busy < 0.05)
            break;
    }
    const double during = residentMiB();
    w.stop();
    const double cpu = server.cpuS() - cpu0;
    const double seconds = wall.elapsed() / 1000.0;
    rawclients::closeAll(cs);
    for (int i = 0; i < 300 && server.run([&] { return server->clients().size(); }) > 1; ++i)
        QThread::msleep(10);
    report(name, w, cpu, seconds, before, during, residentMiB());
}


// The holder's activation and the server's decision of a won round on a day of 20,000 lines.
void bigDay()
{
    const AuctionScenario day = standinday::withSaleDay(demoScenario(), SaleDaySize{4000, 5, 100});
    OnThread<AuctionServer> server(serverOf(day));
    const quint16 port = server->port();
    Pinger holder, buyer;
    if (!holder.open(port) || !buyer.open(port))
        qFatal("the clients did not get in");
    const auto in = [](Pinger &c, const char *user, const char *password) {
        const QByteArray bytes = login(QString::fromLatin1(user), QString::fromLatin1(password));
        return c.send(bytes.mid(rawclients::negotiation().size())) && c.awaitOpcode(tcAUTHENTICATE, -1);
    };
    if (!in(holder, "1", "uppbod") || !in(buyer, "101", "keyp101"))
        qFatal("the logins were refused");
    const int buyerId = server.run([&] { return server->clients().last(); });
    std::printf("A sale day of 20,000 telephone lines (target under 50 ms each):\n");
    for (const bool mainSpecies : {true, false}) {
        TLotInfo lot;
        lot.RecId = -1;
        lot.LotText = QStringLiteral("Fiskur %1").arg(mainSpecies ? 3 : 4);
        lot.PriceBegin = 20;
        lot.IntervallDown = 1;
        lot.MainSpecies = mainSpecies;
        RecordWriter w(TLotInfo::Size);
        lot.write(w);
        const double cpu0 = server.cpuS();
        const auto t0 = Clock::now();
        if (!holder.send(rawclients::compressed(tcActivateNewLot, w.data())) || !holder.awaitOpcode(tcActivateNewLot, -1, 600))
            qFatal("the lot was not activated");
        const double activation = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        const double activationCpu = (server.cpuS() - cpu0) * 1000;
        const int lines = server.run([&] { return int(server->linesOfLotId(server->currentLotId()).size()); });
        buyer.send(rawclients::compressed(tcSETNEWSTATE_ME2, QByteArray(TBidRequest::Size, '\0')));
        if (!server.run([&] { return server->waitForPacket(buyerId, tcSETNEWSTATE_ME2, 10000, nullptr, mainSpecies ? 0 : 1); }))
            qFatal("the bid did not come");
        double decidedCpu = 0;
        const double decided = server.run([&] {
            QElapsedTimer t;
            t.start();
            const double from = threadCpuS();
            server->decideRound(buyerId);
            decidedCpu = (threadCpuS() - from) * 1000;
            return double(t.nsecsElapsed()) / 1e6;
        });
        std::printf("  %-16s %5d lines: activation (sent -> the holder has it) %6.1f ms, server CPU %6.1f ms; won round "
                    "decided, every line bought %6.1f ms, CPU %6.1f ms\n",
                    mainSpecies ? "main-species lot" : "article's lot", lines, activation, activationCpu, decided,
                    decidedCpu);
        std::fflush(stdout);
    }
}

void soapFlood()
{
    OnThread<MarketService> market([] {
        auto *m = new MarketService;
        if (!m->listen(0))
            qFatal("market service did not listen");
        return m;
    });
    const quint16 port = market->port();
    const QByteArray body = SoapClient::buildRequest(MarketService::NameSpace, QStringLiteral("hello"), {});
    const QByteArray call = "POST " + MarketService::Path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                            "SOAPAction: \"urn:serviceInterface-IServiceInterface#hello\"\r\nContent-Length: "
                            + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    const auto callOnce = [&] {
        const int fd = blockingConnect(port);
        bool ok = fd >= 0 && writeAll(fd, call);
        QByteArray answer;
        char buf[4096];
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        for (ssize_t n = 1; ok && n > 0;) {
            pollfd p{fd, POLLIN, 0};
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
            if (left <= 0 || ::poll(&p, 1, left) <= 0)
                ok = false;
            else if ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
                answer.append(buf, n);
        }
        if (fd >= 0)
            ::close(fd);
        return ok && answer.startsWith("HTTP/1.1 200");
    };
    const auto measure = [&](const char *name, bool trickle) {
        std::atomic<bool> stop{false};
        std::thread trickler;
        if (trickle)
            trickler = std::thread([&] {
                QByteArray head = "POST " + MarketService::Path.toUtf8() + " HTTP/1.1\r\nContent-Length: 1000000\r\n";
                for (int i = 0; head.size() < 62 * 1024; ++i)
                    head += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(40, 'f') + "\r\n";
                const int fd = blockingConnect(port);
                if (fd < 0 || !writeAll(fd, head + "\r\n"))
                    return;
                while (!stop && writeAll(fd, "x"))
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                ::close(fd);
            });
        const double cpu0 = market.cpuS();
        const double before = residentMiB();
        QElapsedTimer wall;
        wall.start();
        Waiter w;
        w.start(callOnce);
        std::this_thread::sleep_for(std::chrono::seconds(5));
        w.stop();
        stop = true;
        if (trickler.joinable())
            trickler.join();
        const double cpu = market.cpuS() - cpu0;
        report(name, w, cpu, wall.elapsed() / 1000.0, before, residentMiB(), residentMiB());
        std::printf("%-16s %zu hello calls in 5 s\n", "", w.waits.size());
    };
    measure("soap quiet", false);
    measure("soap trickle", true);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList floods = app.arguments().mid(1);
    if (floods.isEmpty())
        floods = {QStringLiteral("opcodes"), QStringLiteral("lots"), QStringLiteral("logins"),
                  QStringLiteral("prenegotiation"), QStringLiteral("nonreaders"), QStringLiteral("askers"),
                  QStringLiteral("bigday"), QStringLiteral("soap")};
    for (const QString &flood : std::as_const(floods)) {
        if (flood == QLatin1String("opcodes")) {
            // 400 connections, each every opcode once without a negotiation (1.5 MB each).
            QByteArray all;
            for (int op = 0; op < 65536; ++op)
                if (op != tcBASE_NEGOTIATE)
                    all += frame(quint16(op));
            auctionFlood("opcodes", [&](quint16 port) { return connections(port, 400, all, false); });
        } else if (flood == QLatin1String("lots")) {
            // The auction holder activates 20,000 new lots, reading what it is sent.
            const QByteArray one = rawclients::newLot(QStringLiteral("Toskur"), 20, 0.25);
            QByteArray all = login(QStringLiteral("1"), QStringLiteral("uppbod"));
            for (int i = 0; i < 20000; ++i)
                all += one;
            auctionFlood("lots", [&](quint16 port) { return connections(port, 1, all, true); });
        } else if (flood == QLatin1String("logins")) {
            // 2000 clients log in (each login is told to all the others) and never read.
            const QByteArray in = login(QStringLiteral("101"), QStringLiteral("keyp101"));
            auctionFlood("logins", [&](quint16 port) { return connections(port, 2000, in, false); });
        } else if (flood == QLatin1String("prenegotiation")) {
            // 50 clients each send 100,000 pings without a negotiation.
            const QByteArray all = frame(tcPING).repeated(100000);
            auctionFlood("prenegotiation", [&](quint16 port) { return connections(port, 50, all, false); });
        } else if (flood == QLatin1String("nonreaders")) {
            // 150 logged-in clients ask for the lots and the sale lines 2000 times and never read.
            QByteArray all = login(QStringLiteral("101"), QStringLiteral("keyp101"));
            for (int i = 0; i < 1000; ++i)
                all += frame(tcGetLotInfoList) + frame(tcGETSaleListTLF2, 0, 15);
            auctionFlood("nonreaders", [&](quint16 port) { return connections(port, 150, all, false); });
        } else if (flood == QLatin1String("askers")) {
            // 499 clients each ask for the day's 20,000 sale lines (16 KiB of requests) and close
            // at once, on a day that has them.
            QByteArray asks = login(QStringLiteral("101"), QStringLiteral("keyp101"));
            while (asks.size() < 16 * 1024)
                asks += frame(tcGETSaleListTLF2, 0, 15);
            auctionFlood("askers", [&](quint16 port) {
                for (int i = 0; i < 499; ++i)
                    if (const int fd = blockingConnect(port); fd >= 0) {
                        writeAll(fd, asks);
                        ::close(fd);
                    }
                return std::vector<Connection>{};
            }, standinday::withSaleDay(demoScenario(), SaleDaySize{4000, 5, 100}));
        } else if (flood == QLatin1String("bigday")) {
            bigDay();
        } else if (flood == QLatin1String("soap")) {
            soapFlood();
        } else {
            std::fprintf(stderr, "bench_standinfloods: unknown flood %s\n", qPrintable(flood));
            return 2;
        }
    }
    return 0;
}
