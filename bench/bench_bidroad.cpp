// The two roads that decide whether a buyer's bid counts: the bid road (the space key event in the
// client to the 72 frame read by the server) and the tick road (a 346 sent by the server's round clock to
// the client's price label showing it, ticking as fast as it goes and every 3 ms), each measured many times
// against the stand-in auction server on loopback, beside a raw loopback TCP round trip measured
// in the same run.
//
//   bench_bidroad [repetitions]     (default 2000)
#include "auction/client/bidroadclient.h"

#include "support/benchloop.h"
#include "support/benchtiming.h"
#include "support/fixtures.h"
#include "support/tickedround.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

double micros(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::micro>(b - a).count();
}

using Figures = benchtiming::Percentiles;
using benchtiming::percentiles;
using benchtiming::runUntil;

void print(const char *road, size_t n, const Figures &f)
{
    std::printf("%-28s n=%-6zu p50 %8.1f us   p99 %8.1f us   max %8.1f us\n", road, n, f.p50, f.p99, f.max);
}

// One byte there and back between two threads over loopback with plain sockets. Sampled between
// the road samples, so both see the machine in the same state (a loaded machine with busy cores
// wakes a thread faster than an idle one).
class RawEcho
{
public:
    bool start()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
            || ::listen(m_listener, 1) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            return false;
        m_echo = std::thread([this] {
            const int s = ::accept(m_listener, nullptr, nullptr);
            int one = 1;
            ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            char b;
            while (::recv(s, &b, 1, 0) == 1)
                if (::send(s, &b, 1, 0) != 1)
                    break;
            ::close(s);
        });
        m_client = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(m_client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return ::connect(m_client, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    }
    void sample()
    {
        char b = 'x';
        const auto t0 = Clock::now();
        if (::send(m_client, &b, 1, 0) == 1 && ::recv(m_client, &b, 1, 0) == 1)
            samples.push_back(micros(t0, Clock::now()));
    }
    ~RawEcho()
    {
        if (m_client >= 0)
            ::close(m_client);
        if (m_echo.joinable())
            m_echo.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    std::vector<double> samples;

private:
    int m_listener = -1;
    int m_client = -1;
    std::thread m_echo;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int reps = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 2000;
    ProgramFolder folder; // the connection's error logs, if any, go there
    RecordingSounds silent;
    SoundPlayer::setCurrent(&silent);

    RawEcho raw;
    if (!raw.start()) {
        std::perror("raw loopback");
        return 1;
    }

    QString error;
    auto scenario = AuctionScenario::load(demoAuctionScenario(), &error);
    if (!scenario) {
        std::fprintf(stderr, "scenario: %s\n", qPrintable(error));
        return 1;
    }
    // The server runs on a thread of its own, as it would in a process of its own: the client's
    // painting must not delay the server's reading, nor the reverse.
    QThread serverThread;
    QObject serverContext;
    serverContext.moveToThread(&serverThread);
    serverThread.start();
    AuctionServer *server = nullptr;
    bool started = false;
    QMetaObject::invokeMethod(&serverContext, [&] {
        server = new AuctionServer(*scenario);
        started = server->start(0, &error);
    }, Qt::BlockingQueuedConnection);
    if (!started) {
        std::fprintf(stderr, "server: %s\n", qPrintable(error));
        return 1;
    }
    auto stopServer = qScopeGuard([&] {
        QMetaObject::invokeMethod(&serverContext, [&] { delete server; }, Qt::BlockingQueuedConnection);
        serverThread.quit();
        serverThread.wait();
    });
    RoadClient buyer(server->port());
    if (!buyer.logIn(QStringLiteral("101"), QStringLiteral("keyp101"))
        || !fixtures::waitFor([&] { return buyer.clock()->State().CurrentLot() != nullptr; })) {
        std::fprintf(stderr, "the buyer did not get in\n");
        return 1;
    }
    const int buyerId = buyer.store.ClientId;
    QWidget *focus = buyer.window->button;
    focus->setFocus();
    QEventLoop loop;

    // The bid road: each press is timed to the moment the server has read the 72 frame; the
    // next press waits for the answer, as the buyer's own lamp would.
    std::vector<double> bids;
    Clock::time_point pressed;
    std::atomic<Clock::rep> read{0};
    std::atomic<int> framesRead{0};
    // Stamped on the server's thread the moment it has read the frame.
    QObject::connect(server, &AuctionServer::packetReceived, server, [&](int clientId, quint16 opcode) {
        if (clientId == buyerId && opcode == tcSETNEWSTATE_ME2) {
            read = Clock::now().time_since_epoch().count();
            ++framesRead;
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        }
    }, Qt::DirectConnection);
    buyer.afterPacket = [&](const TQlxHeader &h) {
        if (h.Opcode == tcSETNEWSTATE_ME2 || h.Opcode == tcSETNewPrice)
            loop.quit();
    };
    for (int i = 0; i < reps; ++i) {
        raw.sample();
        const int state = buyer.user.BidState;
        const int before = framesRead;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        pressed = Clock::now();
        QApplication::sendEvent(focus, &press);
        QApplication::sendEvent(focus, &release);
        if (!runUntil(loop, [&] { return framesRead > before; })) {
            std::fprintf(stderr, "bid %d: the server read no 72\n", i);
            return 1;
        }
        bids.push_back(micros(pressed, Clock::time_point(Clock::duration(read.load()))));
        if (!runUntil(loop, [&] { return buyer.user.BidState != state; })) {
            std::fprintf(stderr, "bid %d: no answer\n", i);
            return 1;
        }
    }

    // The tick road: the holder's client starts a round and the server's own clock ticks, each
    // price timed from the moment the server sends it until the label shows it.
    std::vector<double> ticks;
    std::vector<double> spacedTicks;
    std::vector<double> *samples = &ticks;
    TickedRound round(server);
    buyer.afterPacket = [&](const TQlxHeader &h) {
        Clock::time_point sent;
        if (h.Opcode == tcSETNewPrice && round.takeSent(buyer.priceLabel()->text(), &sent)) {
            samples->push_back(micros(sent, Clock::now()));
            loop.quit();
        }
    };
    // As fast as the clock goes, then a tick every 3 ms as the busy-day benchmark has them: after a
    // pause the threads on the road have gone to sleep and are woken, which costs a road more.
    const auto tickRoad = [&](std::vector<double> &out) {
        samples = &out;
        while (out.size() < size_t(reps)) {
            raw.sample();
            round.drain();
            const size_t before = out.size();
            if (!runUntil(loop, [&] { return out.size() > before; })) {
                std::fprintf(stderr, "tick %zu: never shown\n", before);
                return false;
            }
        }
        return true;
    };
    if (!round.start(1) || !tickRoad(ticks))
        return 1;
    round.setTickInterval(3);
    if (!tickRoad(spacedTicks))
        return 1;
    SoundPlayer::setCurrent(nullptr);

    const Figures r = percentiles(raw.samples), b = percentiles(bids), t = percentiles(ticks);
    std::printf("Bid road against the stand-in auction server on loopback, %d repetitions\n", reps);
    print("raw loopback TCP round trip", raw.samples.size(), r);
    print("bid road (space -> 72 read)", bids.size(), b);
    print("tick road (346 -> label)", ticks.size(), t);
    print("  a tick every 3 ms", spacedTicks.size(), percentiles(spacedTicks));
    auto verdict = [&](const char *road, const Figures &f) {
        std::printf("%-28s p50 = %.1f x raw round trip (target <= 3), p99 %s 1 ms\n", road,
                    r.p50 > 0 ? f.p50 / r.p50 : 0.0, f.p99 < 1000 ? "under" : "NOT under");
    };
    verdict("bid road", b);
    verdict("tick road", t);
    return 0;
}
