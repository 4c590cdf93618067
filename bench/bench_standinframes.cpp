// What the stand-in auction server holds for many connections that each begin a large frame and
// never end it: the process's resident memory before, while the frames are held, and after the
// connections have closed, with the number of connections the server still had when the last
// frame had gone out. The clients are plain non-blocking sockets in the same process, so what
// grows is the server's.
//
//   bench_standinframes [connections] [kilobytes a frame]     (default 1000 and 1000)
#include "standins/auction_server/auctionserver.h"

#include "shared/peakmemory.h"
#include "support/fixtures.h"
#include "support/rawclients.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdio>
#include <vector>

namespace {

double residentMiB()
{
    return double(peakmemory::statusKb("VmRSS:")) / 1024.0;
}

void turn(int ms = 0)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int connections = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    const int kilobytes = argc > 2 ? QByteArray(argv[2]).toInt() : 1000;
    QString error;
    auto scenario = AuctionScenario::load(fixtures::demoScenarioPath(), &error);
    if (!scenario) {
        std::fprintf(stderr, "bench_standinframes: %s\n", qPrintable(error));
        return 1;
    }
    AuctionServer server(std::move(*scenario));
    if (!server.start(0, &error)) {
        std::fprintf(stderr, "bench_standinframes: %s\n", qPrintable(error));
        return 1;
    }
    TQlxVersion v;
    InitQlxVersion(v);
    // The negotiation, then a frame begun and never ended: plain bytes, no terminator.
    const QByteArray hello = QlxBuildFrame(MakeHeader(1, 0, 2, 0), v.toBytes());
    const QByteArray begun = hello + QByteArray(qsizetype(kilobytes) * 1000, 'f');

    turn();
    const double before = residentMiB();
    QElapsedTimer clock;
    clock.start();
    std::vector<rawclients::Connection> cs;
    cs.reserve(size_t(connections));
    for (int i = 0; i < connections; ++i) {
        rawclients::Connection c;
        c.fd = rawclients::connectTo(server.port());
        c.out = begun; // shared, not copied
        cs.push_back(c);
        if (i % 50 == 49)
            turn(5); // let the server take them in before the listen queue fills
    }
    for (bool busy = true; busy && clock.elapsed() < 600000;) {
        busy = false;
        for (rawclients::Connection &c : cs)
            busy = rawclients::pump(c) || busy;
        turn(1);
    }
    for (int i = 0; i < 50; ++i)
        turn(5); // what is on its way is read
    const double held = residentMiB();
    const qsizetype stillConnected = server.clients().size();
    rawclients::closeAll(cs);
    for (int i = 0; i < 200 && !server.clients().isEmpty(); ++i)
        turn(10);
    turn(50);
    const double after = residentMiB();
    std::printf("%d connections, each a frame of %d KB begun and never ended (%.1f s)\n", connections, kilobytes,
                clock.elapsed() / 1000.0);
    std::printf("  resident before              %8.1f MiB\n", before);
    std::printf("  resident with the frames     %8.1f MiB  (+%.1f MiB; %lld connections still open)\n", held,
                held - before, qlonglong(stillConnected));
    std::printf("  resident after they closed   %8.1f MiB  (+%.1f MiB)\n", after, after - before);
    return 0;
}
