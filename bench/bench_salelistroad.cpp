// The sale lists against the stand-in auction server on loopback, on a busy day (5,000 telephone
// lines in 1,000 landings, 2,000 partis) and a day twice as large:
//  - the download road: the sort order (368) sent -> the day's sale data built, split into the
//    client's own work (its packet handlers on the user-interface thread) and the rest (waiting
//    for the server and the wire), beside decoding the same frames alone;
//  - one telephone purchase (334) handled, for a buyer and for the auction holder, with the
//    day's purchase log growing;
//  - the tick road (346 written by the server -> the main window's price label showing it),
//    a tick every 3 ms, then while purchases stream in at 20 a second, beside the same road on
//    a small day.
//
//   bench_salelistroad [ticks]     (default 1000)
//   bench_salelistroad --ticks-only [ticks]     the tick road alone, for a profiler
//
// Under callgrind (--instr-atstart=no --separate-threads=yes) the tick roads are instrumented
// alone and dumped apart, each day's quiet run and then the busy day's streaming run: the
// user-interface thread's instructions per purchase are the streaming dump's less the quiet
// one's, over the purchases, whatever the load on the machine.
#include "auction/client/bidmoorapp.h"
#include "auction/client/cliMain.h"
#include "auction/session/livesession.h"
#include "auction/session/roadsession.h"
#include "standins/auction_server/auctionserver.h"
#include "standins/auction_server/wirelayouts.h"
#include "support/benchloop.h"
#include "support/benchtiming.h"
#include "support/fixtures.h"
#include "support/saleday.h"
#include "support/standinday.h"
#include "support/testdoubles.h"
#include "support/tickedround.h"
#include "support/ui/scriptedlogin.h"

#include "shared/apppaths.h"
#include "shared/Pelmor_conversions.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#define CALLGRIND_DUMP_STATS_AT(name)
#define RUNNING_ON_VALGRIND 0
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

using benchtiming::Percentiles;
using benchtiming::percentiles;
using benchtiming::runUntil;
using benchtiming::threadCpuMs;

namespace {
using SteadyClock = std::chrono::steady_clock;

double msBetween(SteadyClock::time_point a, SteadyClock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The demo's users and start-up with the generated day as the day's sale lists.
AuctionScenario busyScenario(const SaleDaySize &size)
{
    QString error;
    auto s = AuctionScenario::load(demoAuctionScenario(), &error);
    if (!s)
        qFatal("scenario: %s", qPrintable(error));
    s->terms.clear(); // no terms window for the buyer's main window
    return standinday::withSaleDay(*s, size);
}

// The stand-in server on a thread of its own, as in a process of its own.
class ServerThread
{
public:
    explicit ServerThread(const AuctionScenario &scenario)
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QString error;
        bool started = false;
        QMetaObject::invokeMethod(&m_context, [&] {
            m_server = new AuctionServer(scenario);
            started = m_server->start(0, &error);
        }, Qt::BlockingQueuedConnection);
        if (!started)
            qFatal("server: %s", qPrintable(error));
    }
    ~ServerThread()
    {
        QMetaObject::invokeMethod(&m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    AuctionServer *server() const { return m_server; }
    // Runs f on the server's thread, not waiting for it.
    template <class F>
    void post(F f)
    {
        QMetaObject::invokeMethod(m_server, std::move(f), Qt::QueuedConnection);
    }

private:
    QThread m_thread;
    QObject m_context;
    AuctionServer *m_server = nullptr;
};

// A session whose packet handling is timed, packet by packet.
struct TimedSession : LiveSession
{
    TimedSession(quint16 port, const QString &user, const QString &password) : LiveSession(port, user, password)
    {
        connection->SetOnData([this](const TThreadInfo *, const TQlxHeader &h, const QByteArray &d) {
            const auto wall = SteadyClock::now();
            const double cpu = threadCpuMs();
            session.HandleServerPacket(h, d);
            if (onHandled)
                onHandled(h, d, msBetween(wall, SteadyClock::now()), threadCpuMs() - cpu);
        });
        session.setSender([this](const TQlxHeader &h, const QByteArray &d) {
            if (onSend)
                onSend(h);
            return connection && connection->SendPacket(h, d);
        });
    }
    std::function<void(const TQlxHeader &, const QByteArray &, double wallMs, double cpuMs)> onHandled;
    std::function<void(const TQlxHeader &)> onSend;
};

bool isSaleListAnswer(int opcode)
{
    return opcode == tcGetSaleListSortorder || opcode == tcGETSaleListTLF2 || opcode == tcGETSaleListGOLV2;
}

struct RoadFigures
{
    double totalMs = 0, ownCpuMs = 0, ownWallMs = 0, decodeMs = 0;
};

// One size of day, in a process of its own: the best of five downloads after the first.
RoadFigures measureRoad(const SaleDaySize &size)
{
    ProgramFolder folder;
    ScopedPrompter prompter;
    prompter->allowUnexpected();
    ServerThread server(busyScenario(size));
    TimedSession client(server.server()->port(), QStringLiteral("101"), QStringLiteral("keyp101"));
    QSignalSpy downloaded(&client.session.saleLists(), &SessionSaleLists::saleListsDownloaded);
    if (!client.logIn() || !fixtures::waitFor([&] { return !downloaded.isEmpty(); }, 120000))
        qFatal("the first download did not finish");

    RoadFigures best{1e18, 1e18, 1e18, 1e18};
    for (int round = 0; round < 5; ++round) {
        SteadyClock::time_point sent;
        bool sending = false;
        double ownCpu = 0, ownWall = 0;
        QList<QByteArray> frames;
        client.onSend = [&](const TQlxHeader &h) {
            if (h.Opcode == tcGetSaleListSortorder) {
                sent = SteadyClock::now();
                sending = true;
            }
        };
        client.onHandled = [&](const TQlxHeader &h, const QByteArray &d, double wall, double cpu) {
            if (!sending || !isSaleListAnswer(h.Opcode))
                return;
            ownWall += wall;
            ownCpu += cpu;
            frames.append(QlxBuildFrame(h, QlxCompress(d)));
        };
        const int before = int(downloaded.size());
        server.post([s = server.server()] { s->replaceSaleDay(s->scenario().telephoneSale, s->scenario().floorSale); });
        if (!fixtures::waitFor([&] { return downloaded.size() > before; }, 120000))
            qFatal("a download did not finish");
        const double total = msBetween(sent, SteadyClock::now());
        // The same frames, decoded alone: cut from the stream, unescaped, parsed, expanded.
        QByteArray stream;
        for (const QByteArray &f : std::as_const(frames))
            stream += f;
        const double decode = benchtiming::bestMs(3, [&] {
            QlxFrameCollector collector;
            collector.append(stream);
            QByteArray body, payload;
            TQlxHeader h;
            while (collector.next(&body))
                if (QlxParseFrame(body, &h, &payload))
                    QlxDecompress(payload);
        });
        best.totalMs = std::min(best.totalMs, total);
        best.ownCpuMs = std::min(best.ownCpuMs, ownCpu);
        best.ownWallMs = std::min(best.ownWallMs, ownWall);
        best.decodeMs = std::min(best.decodeMs, decode);
        client.onSend = nullptr;
        client.onHandled = nullptr;
    }
    return best;
}

RoadFigures measureRoadApart(int factor)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--road"), QString::number(factor)});
    child.waitForFinished(-1);
    const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
    RoadFigures f;
    if (parts.size() == 4) {
        f.totalMs = parts[0].toDouble();
        f.ownCpuMs = parts[1].toDouble();
        f.ownWallMs = parts[2].toDouble();
        f.decodeMs = parts[3].toDouble();
    } else {
        std::printf("the measuring process for factor %d failed\n", factor);
    }
    return f;
}

void printPercentiles(const char *what, const Percentiles &p, const char *unit)
{
    std::printf("%-44s n=%-5zu p50 %8.3f %s  p99 %8.3f %s  max %8.3f %s\n", what, p.n, p.p50, unit, p.p99, unit,
                p.max, unit);
}

// The purchase the server makes k-th: a new purchase on one of the day's lines.
QJsonObject purchaseNo(const AuctionScenario &scenario, int k, qint32 buyerNo)
{
    const QList<QJsonObject> &lines = scenario.telephoneSale->lines;
    const QJsonObject &line = lines.at((k * 37) % lines.size());
    return {{"Id", 900000 + k}, {"LineId", line.value("Id")}, {"BuyerNo", buyerNo},
            {"BuyerName", QStringLiteral("Keypari %1").arg(buyerNo)}, {"Qty", 10 + k % 50}, {"Price", 12.5},
            {"BasePrice", 0}, {"Note", ""}};
}

// One 334 handled, for the buyer and for the holder side by side, purchase after purchase.
void measurePurchases(const AuctionScenario &scenario, int count)
{
    ProgramFolder folder;
    ScopedPrompter prompter;
    prompter->allowUnexpected();
    ServerThread server(scenario);
    QTemporaryDir buyerFolder, holderFolder;
    AppPaths::setProgramFolder(buyerFolder.path()); // each client's purchase log on its own machine
    TimedSession buyer(server.server()->port(), QStringLiteral("101"), QStringLiteral("keyp101"));
    AppPaths::setProgramFolder(holderFolder.path());
    TimedSession holder(server.server()->port(), QStringLiteral("1"), QStringLiteral("uppbod"));
    AppPaths::setProgramFolder(folder.path());
    for (TimedSession *c : {&buyer, &holder})
        if (!c->logInAndDownload(120000))
            qFatal("a client did not get its sale lists");
    std::vector<double> buyerMs, holderMs;
    int handled = 0;
    buyer.onHandled = [&](const TQlxHeader &h, const QByteArray &, double wall, double) {
        if (h.Opcode == tcUpdateSaleTLF2) {
            buyerMs.push_back(wall);
            ++handled;
        }
    };
    holder.onHandled = [&](const TQlxHeader &h, const QByteArray &, double wall, double) {
        if (h.Opcode == tcUpdateSaleTLF2) {
            holderMs.push_back(wall);
            ++handled;
        }
    };
    for (int k = 0; k < count; ++k) {
        // Every 4th purchase is the buyer's own (his list marks it, his credit follows it).
        const QJsonObject p = purchaseNo(scenario, k, k % 4 == 0 ? 101 : 102);
        server.post([s = server.server(), p] { s->sendTelephonePurchase(1, p); });
        if (!fixtures::waitFor([&] { return handled >= 2 * (k + 1); }, 10000))
            qFatal("purchase %d was not handled", k);
    }
    std::printf("One telephone purchase (334) handled on the busy day, %d purchases, the day's log growing to "
                "as many items (target p99 under 5 ms):\n", count);
    printPercentiles("  buyer", percentiles(buyerMs), "ms");
    printPercentiles("  auction holder", percentiles(holderMs), "ms");
    buyer.onHandled = nullptr;
    holder.onHandled = nullptr;
}

struct TickFigures
{
    Percentiles quiet, streaming;
    int purchases = 0;
    // What the purchases cost the user-interface thread, processor time per purchase: the
    // streaming run's less the quiet run's (the same ticks), spread over the purchases.
    double uiCpuPerPurchaseMs = 0;
};

// The tick road in the buyer's main window, then (when asked) while the server makes 20
// purchases a second.
TickFigures measureTicks(const AuctionScenario &scenario, int ticks, bool withPurchases)
{
    ProgramFolder folder;
    ScopedPrompter prompter;
    prompter->allowUnexpected();
    ScopedExit exitSeam;
    ScopedDesktop desktop;
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
    ScriptedLogin login;
    login.entries << LoginProvider::Entry{QStringLiteral("101"), QStringLiteral("keyp101"), false};
    LoginProvider::setCurrent(&login);
    auto resetLogin = qScopeGuard([] { LoginProvider::setCurrent(nullptr); });
    ServerThread server(scenario);
    fixtures::writeAll(folder.file(QStringLiteral("Bidmoor.ini")),
                       QStringLiteral("Server=127.0.0.1\r\nPort=%1\r\n").arg(server.server()->port()).toLatin1());
    BidmoorProgram program(false, folder.path());
    TdfrmCliMain &main = program.window();
    if (!fixtures::waitFor([&] { return main.Session()->saleLists().downloaded() && main.isVisible(); }, 120000))
        qFatal("the main window did not get its sale lists");
    auto *label = main.findChild<QLabel *>(QStringLiteral("lblCurrPrice"));
    if (!label)
        qFatal("no price label");

    QEventLoop loop;
    // The holder's client starts a round and the server's own clock ticks every 3 ms, so the
    // purchases fall between the ticks; each price is timed from the moment the server sends it.
    TickedRound round(server.server());
    std::vector<double> *samples = nullptr;
    // Connected after the clock: the label shows the price when this runs.
    QObject::connect(&main.Session()->Bidding(), &BiddingState::priceChanged, &loop, [&] {
        SteadyClock::time_point sent;
        if (samples && round.takeSent(label->text(), &sent)) {
            samples->push_back(msBetween(sent, SteadyClock::now()) * 1000);
            loop.quit();
        }
    });
    std::atomic<int> purchases{0};
    // The purchase stream, on the server's thread.
    QTimer *stream = nullptr;
    QMetaObject::invokeMethod(server.server(), [&] {
        stream = new QTimer;
        QObject::connect(stream, &QTimer::timeout, server.server(), [&] {
            const int k = purchases++;
            server.server()->sendTelephonePurchase(1, purchaseNo(server.server()->scenario(), k, k % 4 == 0 ? 101 : 102));
        });
    }, Qt::BlockingQueuedConnection);
    auto stopStream = qScopeGuard([&] {
        QMetaObject::invokeMethod(server.server(), [&] { delete stream; }, Qt::BlockingQueuedConnection);
    });
    // The same ticks without purchases first, as the measure of this machine's tick road today.
    std::vector<double> quiet, streaming;
    // Under callgrind everything runs some fifty times slower.
    const int tickWaitMs = RUNNING_ON_VALGRIND ? 1800000 : 5000;
    auto measure = [&](std::vector<double> &out, size_t count) {
        samples = &out;
        while (out.size() < count) {
            round.drain();
            const size_t before = out.size();
            if (!runUntil(loop, [&] { return out.size() > before; }, out.empty() ? 24 * tickWaitMs : tickWaitMs))
                qFatal("tick %zu never shown", before);
        }
        samples = nullptr;
    };
    if (!round.start(3))
        qFatal("the auction holder did not get in");
    // The lot's activation (the server ties it to its sale lines, the window shows the lot) comes
    // before the first tick, outside both runs: the quiet run is the ticks alone, so the streaming
    // run less the quiet one is what the purchases cost.
    std::vector<double> warmUp;
    measure(warmUp, 10);
    CALLGRIND_START_INSTRUMENTATION;
    CALLGRIND_DUMP_STATS_AT("start");
    const double quietFrom = threadCpuMs();
    measure(quiet, size_t(ticks));
    const double quietCpu = threadCpuMs() - quietFrom;
    CALLGRIND_DUMP_STATS_AT("quiet ticks");
    double perPurchase = 0;
    if (withPurchases) {
        QMetaObject::invokeMethod(server.server(), [&] { stream->start(50); }, Qt::BlockingQueuedConnection);
        const double streamFrom = threadCpuMs();
        measure(streaming, size_t(ticks));
        const double streamCpu = threadCpuMs() - streamFrom;
        CALLGRIND_DUMP_STATS_AT("streaming ticks");
        perPurchase = purchases > 0 ? (streamCpu - quietCpu) / purchases : 0;
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    return {percentiles(quiet), percentiles(streaming), int(purchases), perPurchase};
}

// The busy day's tick road beside the same road on a small day, so that what the day holds is
// the one difference between them.
void measureTickRoads(const AuctionScenario &busyDay, int ticks)
{
    const TickFigures small = measureTicks(busyScenario(SaleDaySize::small()), ticks, false);
    const TickFigures busy = measureTicks(busyDay, ticks, true);
    std::printf("Tick road (346 written -> the main window's label), a tick every 3 ms, on the busy day and while "
                "purchases stream in at 20 a second (%d purchases during the run; target p99 under 1 ms):\n",
                busy.purchases);
    printPercentiles("  tick road, no purchases", busy.quiet, "us");
    printPercentiles("  tick road, 20 purchases a second", busy.streaming, "us");
    printPercentiles("  the same on a small day, no purchases", small.quiet, "us");
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("  busy day / small day, p50: %.2f (the same cost whatever the day holds: near 1)\n",
                ratio(busy.quiet.p50, small.quiet.p50));
    std::printf("  while purchases stream: p99 %.0f us (target under 2000), p50 / small day's p50 %.2f (target at "
                "most 1.3)\n",
                busy.streaming.p99, ratio(busy.streaming.p50, small.quiet.p50));
    std::printf("  a purchase's cost to the user-interface thread: %.3f ms processor time (streaming run less the "
                "quiet run, per purchase)\n",
                busy.uiCpuPerPurchaseMs);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const SaleDaySize busy = SaleDaySize::large();
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QStringLiteral("--road")) {
        const RoadFigures f = measureRoad(busy.times(args[2].toInt()));
        std::printf("%.3f %.3f %.3f %.3f\n", f.totalMs, f.ownCpuMs, f.ownWallMs, f.decodeMs);
        return 0;
    }
    if (args.size() >= 2 && args[1] == QStringLiteral("--ticks-only")) {
        measureTickRoads(busyScenario(busy), args.size() > 2 ? std::max(200, args[2].toInt()) : 1000);
        return 0;
    }
    const int ticks = argc > 1 ? std::max(200, std::atoi(argv[1])) : 1000;

    const RoadFigures a = measureRoadApart(1);
    const RoadFigures b = measureRoadApart(2);
    std::printf("Download road: 368 sent -> sale data built (best of 5 downloads, each size in a fresh process)\n");
    std::printf("%-52s %12s %12s %8s\n", "", "busy day ms", "twice ms", "ratio");
    const auto row = [](const char *what, double x, double y) {
        std::printf("%-52s %12.2f %12.2f %8.2f\n", what, x, y, x > 0 ? y / x : 0.0);
    };
    row("368 sent -> built (wall)", a.totalMs, b.totalMs);
    row("  own work: handlers, processor time (target < 250)", a.ownCpuMs, b.ownCpuMs);
    row("  own work: handlers, wall", a.ownWallMs, b.ownWallMs);
    row("  the rest: server and wire (wall)", a.totalMs - a.ownWallMs, b.totalMs - b.ownWallMs);
    row("decoding the same frames alone, processor time", a.decodeMs, b.decodeMs);
    std::printf("busy day: %d telephone lines in %d landings, %d partis (twice: linear means a ratio near 2, "
                "target at most 2.2)\n\n",
                busy.landings * busy.linesPerLanding, busy.landings, busy.partis);

    const AuctionScenario scenario = busyScenario(busy);
    measurePurchases(scenario, 1000);
    std::printf("\n");
    measureTickRoads(scenario, ticks);
    return 0;
}
