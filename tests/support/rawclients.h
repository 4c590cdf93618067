#pragma once
// Plain non-blocking loopback connections for floods: hundreds in one process, each writing bytes
// shared with the others rather than copied, and reading and dropping what it is sent or leaving
// it unread. What they cost the process is small, so what grows is the server's. With them, the
// auction client's frames as bytes to send, for clients that do not wait for answers. Header only:
// the programs that use it link the wire layer.
#include "auction/net/lotrecords.h"
#include "auction/net/qlxpacket.h"
#include "auction/net/qlxtypes.h"
#include "support/qlxlogin.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace rawclients {

struct Connection
{
    int fd = -1;
    QByteArray out;     // what is to be written, from at on
    qsizetype at = 0;
    bool reads = false; // whether it takes what it is sent
    qint64 received = 0;
};

inline int connectTo(quint16 port)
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

// Writes what the socket takes now (and reads what came, for one that reads); true while there is
// more to write. A connection the server closed counts as written.
inline bool pump(Connection &c)
{
    if (c.fd < 0)
        return false;
    if (c.reads) {
        char sink[16384];
        for (ssize_t n; (n = ::recv(c.fd, sink, sizeof sink, 0)) > 0;)
            c.received += n;
    }
    if (c.at >= c.out.size())
        return false;
    const ssize_t n = ::send(c.fd, c.out.constData() + c.at, size_t(c.out.size() - c.at), MSG_NOSIGNAL);
    if (n > 0)
        c.at += n;
    else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN && errno != EINPROGRESS)
        c.at = c.out.size();
    return c.at < c.out.size();
}

// count connections that each write bytes; every 50, meanwhile() gives the server a moment to take
// them in before the listen queue fills.
inline std::vector<Connection> open(quint16 port, int count, const QByteArray &bytes, bool reads,
                                    const std::function<void()> &meanwhile)
{
    std::vector<Connection> cs;
    cs.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        cs.push_back(Connection{connectTo(port), bytes, 0, reads, 0});
        if (i % 50 == 49)
            meanwhile();
    }
    return cs;
}

inline void closeAll(std::vector<Connection> &cs)
{
    for (Connection &c : cs)
        if (c.fd >= 0) {
            ::close(c.fd);
            c.fd = -1;
        }
}

inline QByteArray frame(quint16 opcode, quint16 count = 0, qint32 n1 = 0, qint32 n2 = 0, const QByteArray &payload = {})
{
    return QlxBuildFrame(MakeHeader(opcode, count, n1, n2), payload);
}

inline QByteArray negotiation()
{
    TQlxVersion v;
    InitQlxVersion(v);
    return frame(tcBASE_NEGOTIATE, 0, 2, 0, v.toBytes());
}

// Negotiated and logged in. A client compresses until it has the answer to 211, which these do
// not ask for, so what follows is compressed (see compressed).
inline QByteArray login(const QString &user, const QString &password)
{
    return negotiation() + frame(tcAUTHENTICATE, 0, 0, 0, QlxCompress(loginPayload(user, password)));
}

inline QByteArray compressed(quint16 opcode, const QByteArray &payload = {})
{
    return frame(opcode, 0, 0, 0, QlxCompress(payload));
}

// A new lot (RecId -1) for the auction holder to activate, compressed.
inline QByteArray newLot(const QString &text, double priceBegin, double intervallDown)
{
    TLotInfo lot;
    lot.RecId = -1;
    lot.LotText = text;
    lot.PriceBegin = priceBegin;
    lot.IntervallDown = intervallDown;
    RecordWriter w(TLotInfo::Size);
    lot.write(w);
    return compressed(tcActivateNewLot, w.data());
}

} // namespace rawclients
