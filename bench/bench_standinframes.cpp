// What the stand-in auction server holds for many connections that each begin a large frame and
// never end it: the process's resident memory before, while the frames are held, and after the
// connections have closed, with the number of connections the server still had when the last
// frame had gone out. The clients are plain non-blocking sockets in the same process, so what
// grows is the server's.
//
//   bench_standinframes [connections] [kilobytes a frame]     (default 1000 and 1000)
#include "standins/auction_server/auctionserver.h"

#include "support/fixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

void turn(int ms = 0)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
}

struct Connection
{
    int fd = -1;
    QByteArray out; // what is still to be written
    qsizetype at = 0;
};

int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Writes what the socket takes now; false once the connection is gone or everything is written.
bool pump(Connection &c)
{
    if (c.fd < 0 || c.at >= c.out.size())
        return false;
    const ssize_t n = ::send(c.fd, c.out.constData() + c.at, size_t(c.out.size() - c.at), MSG_NOSIGNAL);
    if (n > 0)
        c.at += n;
    else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN && errno != EINPROGRESS)
        c.at = c.out.size(); // the server closed it
    return c.at < c.out.size();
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
    std::vector<Connection> cs;
    cs.reserve(size_t(connections));
    for (int i = 0; i < connections; ++i) {
        Connection c;
        c.fd = connectTo(server.port());
        c.out = begun; // shared, not copied
        cs.push_back(c);
        if (i % 50 == 49)
            turn(5); // let the server take them in before the listen queue fills
    }
    for (bool busy = true; busy && clock.elapsed() < 600000;) {
        busy = false;
        for (Connection &c : cs)
            busy = pump(c) || busy;
        turn(1);
    }
    for (int i = 0; i < 50; ++i)
        turn(5); // what is on its way is read
    const double held = residentMiB();
    const qsizetype stillConnected = server.clients().size();
    for (Connection &c : cs)
        if (c.fd >= 0)
            ::close(c.fd);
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
