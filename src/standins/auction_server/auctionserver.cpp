#include "auctionserver.h"
#include "daypurchases.h"
#include "lotlines.h"

#include "auction/net/auctionroles.h"
#include "auction/net/bidrecords.h"
#include "auction/net/buyerkeyrequests.h"
#include "shared/cp1252.h"
#include "shared/safefile.h"
#include "auction/net/loginpassword.h"
#include "auction/net/qlxtypes.h"
#include "auction/net/salerecords.h"
#include "shared/xmlguard.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <QXmlStreamReader>
#include <cmath>
#include <limits>

namespace {

// Whether the client has shut its end of the connection, whatever it sent before that is still
// to be read.
// How far the client's end of the connection is: open; done sending (it shut its sending side,
// and may still read, or may have closed altogether: the two look alike until something is sent
// to it); or gone (reset by the client, or the socket ended here).
enum class PeerEnd { Open, DoneSending, Gone };

PeerEnd peerEnd(const QTcpSocket *socket)
{
    const qintptr fd = socket ? socket->socketDescriptor() : -1;
    if (fd < 0)
        return PeerEnd::Gone;
    pollfd p{int(fd), POLLRDHUP, 0};
    if (::poll(&p, 1, 0) != 1)
        return PeerEnd::Open;
    if ((p.revents & (POLLHUP | POLLERR)) != 0)
        return PeerEnd::Gone;
    return (p.revents & POLLRDHUP) != 0 ? PeerEnd::DoneSending : PeerEnd::Open;
}

constexpr int kRoleBuyer = roleValue(UserRole::Buyer);
constexpr int kRoleHolder = roleValue(UserRole::AuctionHolder);
constexpr int kRoleAccounting = roleValue(UserRole::Accounting);

bool listHas(const QString &commaList, qint32 number)
{
    for (const QString &part : commaList.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        if (part.trimmed().toInt(&ok) == number && ok)
            return true;
    }
    return false;
}

// XML text for the price report: every character above 127 as a reference, so the payload
// reads the same whatever code page the reader assumes.
QString xmlAttr(const QString &text)
{
    QString out;
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        default:
            if (c.unicode() > 127 || c.unicode() < 32)
                out += QStringLiteral("&#%1;").arg(c.unicode());
            else
                out += c;
        }
    }
    return out;
}

QString xmlNumber(double v) { return QString::number(v, 'f', 2); }

QString xmlDateTime(double wire)
{
    return wire == 0 ? QString() : dateTimeOfWire(wire).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// The days that a price-response request asks for: the whole days of its "datefrom" and
// "dateto" attributes. False when the request does not name both as dates.
bool requestedDays(const QByteArray &payload, QDate *from, QDate *to)
{
    xmlguard::BoundedReader guarded(payload, xmlguard::DefaultBounds); // counted before the parser reads
    QXmlStreamReader &xml = guarded.xml();
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("parameter"))
            return false;
        const auto day = [&](const char *name) {
            return QDate::fromString(xml.attributes().value(QLatin1String(name)).toString().trimmed().left(10),
                                     QStringLiteral("yyyy-MM-dd"));
        };
        *from = day("datefrom");
        *to = day("dateto");
        return from->isValid() && to->isValid();
    }
    return false;
}
} // namespace

struct AuctionServer::Session
{
    int id = 0;
    QPointer<QTcpSocket> socket;
    QlxFrameCollector collector{MaxClientFrameBody};
    bool negotiated = false;
    bool refused = false;
    bool cutOff = false;     // past the unsent cap: nothing more is read or written, it is being closed
    bool compression = true; // the client starts compressing until the answer to 211
    int userIndex = -1;      // into the scenario's users
    bool bidding = false;
    double loggedIn = 0;
    // The last packets received, each with its number among the packets of its opcode.
    struct Kept
    {
        Packet packet;
        int occurrence = 0;
    };
    QList<Kept> received;
    qsizetype receivedBytes = 0;       // of the kept packets, headers and payloads
    QHash<quint16, int> receivedCount; // by opcode, since the connection began
    qsizetype unfinished = 0;          // bytes of the frame on its way in, as last counted
    bool backlog = false;              // frames collected are left for its next turn
    bool turnPosted = false;           // its next turn waits in the event queue
    bool gone = false;                 // its connection has ended: what it sent last is being handled
    qint64 held = 0;                   // its unsent bytes (Qt's and the system's) when last written to
    qint64 largestUnread = 0;          // the largest frame written since it last held less than the cap
    int withdrawn = 0;                 // requests it sent before it went, not answered
    QTimer frameDeadline;              // runs while a frame is unfinished
};

AuctionServer::AuctionServer(AuctionScenario scenario, QObject *parent)
    : QObject(parent), m_scenario(std::move(scenario))
{
    m_tickMs = qMax(1, m_scenario.tickIntervalMs);
    m_currentLot = m_scenario.currentLot;
    m_ticker.setInterval(m_tickMs);
    connect(&m_ticker, &QTimer::timeout, this, &AuctionServer::tick);
    m_clock.start();
    m_complaintSweep.setInterval(250);
    connect(&m_complaintSweep, &QTimer::timeout, this, &AuctionServer::sweepComplaints);
    for (const QString &line : std::as_const(m_scenario.receivedMessages))
        m_messageChars += line.size();
    trimMessages(); // a scenario's history is held to the same bounds
    for (int at = 0; at < m_scenario.lots.size(); ++at)
        indexLot(at);
    while (m_scenario.lots.size() > LotsKept)
        dropOldestLot();
    // Made now, not at the first lot of the day, which the holder waits for.
    if (m_scenario.telephoneSale)
        saleIndex();
}

AuctionServer::~AuctionServer()
{
    for (Session *s : std::as_const(m_sessions)) {
        if (s->socket) {
            s->socket->disconnect(this);
            s->socket->abort();
            delete s->socket;
        }
        delete s;
    }
}

bool AuctionServer::start(quint16 port, QString *error)
{
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &AuctionServer::onNewConnection);
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        if (error)
            *error = m_server->errorString();
        return false;
    }
    log(QStringLiteral("listening on 127.0.0.1:%1").arg(m_server->serverPort()));
    return true;
}

quint16 AuctionServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

void AuctionServer::log(const QString &line)
{
    if (m_log.size() >= LogLinesKept)
        m_log.removeFirst();
    m_log.append(line);
    emit logLine(line);
}

// A client that sends garbage, or one request without end, would otherwise write a line for
// each: tens of megabytes of log in seconds. Per client and kind, the first is logged; those that
// follow within a second are only counted, and the count is logged when the second is over. One
// client's flood so never hides another client's complaint. An entry lives only while its second
// runs or its count waits, so clients that come and go leave nothing behind. The line is made
// only when it is logged: a flood's complaints cost a look-up each.
void AuctionServer::complain(int clientId, std::string_view kind, const std::function<QString()> &line)
{
    const qint64 now = m_clock.elapsed();
    const auto [at, fresh] = m_complaints.try_emplace({clientId, kind});
    Complaints &c = at->second;
    if (!fresh && now < c.quietUntil) {
        ++c.leftOut;
        return;
    }
    if (c.leftOut > 0)
        logLeftOut(clientId, kind, &c);
    log(line());
    c.quietUntil = now + 1000;
    if (!m_complaintSweep.isActive())
        m_complaintSweep.start();
}

void AuctionServer::logLeftOut(int clientId, std::string_view kind, Complaints *c)
{
    const QString count = QStringLiteral("%1 more like \"%2\" left out")
                              .arg(QString::number(c->leftOut), QString::fromUtf8(kind.data(), qsizetype(kind.size())));
    log(clientId > 0 ? QStringLiteral("client %1: %2").arg(QString::number(clientId), count) : count);
    c->leftOut = 0;
}

void AuctionServer::sweepComplaints()
{
    const qint64 now = m_clock.elapsed();
    for (auto it = m_complaints.begin(); it != m_complaints.end();) {
        Complaints &c = it->second;
        if (now < c.quietUntil) {
            ++it;
        } else if (c.leftOut > 0) {
            logLeftOut(it->first.first, it->first.second, &c);
            c.quietUntil = now + 1000;
            ++it;
        } else {
            it = m_complaints.erase(it);
        }
    }
    if (m_complaints.empty())
        m_complaintSweep.stop();
}

AuctionServer::Session *AuctionServer::session(int clientId) const
{
    return m_sessionById.value(clientId);
}

QList<int> AuctionServer::clients() const
{
    QList<int> ids;
    for (const Session *s : m_sessions)
        ids.append(s->id);
    return ids;
}

namespace {
bool spinUntil(const std::function<bool()> &pred, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}
} // namespace

bool AuctionServer::waitForClients(int count, int timeoutMs)
{
    return spinUntil([&] { return m_sessions.size() >= count; }, timeoutMs);
}

int AuctionServer::userNoOf(int clientId) const
{
    const Session *s = session(clientId);
    return s && s->userIndex >= 0 ? m_scenario.users.at(s->userIndex).userNo() : -1;
}

int AuctionServer::roleOf(int clientId) const
{
    const Session *s = session(clientId);
    return s && s->userIndex >= 0 ? m_scenario.users.at(s->userIndex).role() : -1;
}

bool AuctionServer::compressionOf(int clientId) const
{
    const Session *s = session(clientId);
    return s && s->compression;
}

bool AuctionServer::isBidding(int clientId) const
{
    const Session *s = session(clientId);
    return s && s->bidding;
}

qint64 AuctionServer::unsentBytes(int clientId) const
{
    const Session *s = session(clientId);
    return s ? heldFor(s) : 0;
}

qint64 AuctionServer::unsentBytesInAll() const
{
    qint64 all = 0;
    for (const Session *s : std::as_const(m_sessions))
        all += heldFor(s);
    return all;
}

// Qt's buffer and, below it, what the system has taken but the client has not acknowledged.
qint64 AuctionServer::heldFor(const Session *s) const
{
    if (!s->socket || !s->socket->isOpen())
        return 0;
    int queued = 0;
    const qintptr fd = s->socket->socketDescriptor();
    if (fd < 0 || ::ioctl(int(fd), SIOCOUTQ, &queued) != 0)
        queued = 0;
    return s->socket->bytesToWrite() + qMax(0, queued);
}

QList<AuctionServer::Packet> AuctionServer::received(int clientId) const
{
    QList<Packet> out;
    if (const Session *s = session(clientId)) {
        out.reserve(s->received.size());
        for (const Session::Kept &k : s->received)
            out.append(k.packet);
    }
    return out;
}

bool AuctionServer::waitForPacket(int clientId, quint16 opcode, int timeoutMs, Packet *out, int occurrence)
{
    auto find = [&]() -> bool {
        const Session *s = session(clientId);
        if (!s || s->receivedCount.value(opcode) <= occurrence)
            return false;
        // Counted from the start of the connection, so packets that left the record do not shift
        // the count of those that came later.
        for (const Session::Kept &k : s->received) {
            if (k.packet.header.Opcode == opcode && k.occurrence == occurrence) {
                if (out)
                    *out = k.packet;
                break;
            }
        }
        return true;
    };
    return spinUntil(find, timeoutMs);
}

// --- connections -------------------------------------------------------------------------

void AuctionServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        if (m_sessions.size() >= MaxClients) {
            complain(0, "too many clients", [&] {
                return QStringLiteral("a connection from port %1 refused: %2 clients are connected already")
                    .arg(QString::number(socket->peerPort()), QString::number(MaxClients));
            });
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // The system would let a client that does not read hold megabytes of its memory (it grows
        // a socket's buffer as it likes); a fixed one keeps what it holds for each within sight.
        const int sendBuffer = SystemSendBuffer;
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        auto *s = new Session;
        s->id = m_nextClientId++;
        s->socket = socket;
        const int id = s->id;
        s->collector.setLogger([this, id](const QString &line) {
            complain(id, "frame dropped", [&] { return QStringLiteral("client %1: %2").arg(QString::number(id), line); });
        });
        s->frameDeadline.setSingleShot(true);
        connect(&s->frameDeadline, &QTimer::timeout, this, [this, id] {
            if (Session *s = session(id); s && !s->cutOff)
                cutOffUnfinished(s, QStringLiteral("a frame of %1 bytes not ended within %2 ms")
                                        .arg(QString::number(s->unfinished), QString::number(m_frameDeadlineMs)));
        });
        m_sessions.append(s);
        m_sessionById.insert(s->id, s);
        socket->setReadBufferSize(ReadChunkBytes);
        connect(socket, &QTcpSocket::readyRead, this, [this, id] {
            if (Session *s = session(id))
                onReadyRead(s);
        });
        // Queued: a write or flush that finds the client gone ends its socket at once, and the
        // session must outlive the loop over the sessions that made that write.
        connect(socket, &QTcpSocket::disconnected, this, [this, id] {
            Session *s = session(id);
            if (!s)
                return;
            // What it sent before it went changes the auction still, in the order it came; what it
            // asked to be told goes with it, unanswered: a client that sends a flood of requests
            // and closes would otherwise have every answer built for nobody, all at once.
            if (!s->cutOff && s->socket && (s->backlog || (s->socket->isOpen() && s->socket->bytesAvailable() > 0))) {
                s->gone = true;
                serve(s, true);
                s = session(id);
                if (!s)
                    return;
            }
            if (s->withdrawn > 0)
                log(QStringLiteral("client %1 went: %2 requests it sent are not answered").arg(id).arg(s->withdrawn));
            const bool wasBidding = s->bidding;
            m_sessions.removeOne(s);
            m_sessionById.remove(id);
            m_receivedBytes -= s->receivedBytes;
            m_unfinishedBytes -= s->unfinished;
            m_heldInAll -= s->held;
            if (s->socket)
                s->socket->deleteLater();
            log(QStringLiteral("client %1 disconnected").arg(id));
            if (wasBidding) {
                s->bidding = false;
                closeTraces(id);
                sendToAll(tcSETNEWSTATE_ME2, 0, 0, 0, auctionUserImage(s));
            }
            // The others' on-line lists learn how many clients the user has left, maybe none.
            if (s->userIndex >= 0)
                sendToAll(tcClientConnect, 0, 0, 0, userImage(s),
                          [](const Session *o) { return o->userIndex >= 0; });
            delete s;
            emit clientDisconnected(id);
        }, Qt::QueuedConnection);
        log(QStringLiteral("client %1 connected from port %2").arg(id).arg(socket->peerPort()));
        emit clientConnected(id);
    }
}

void AuctionServer::closeClient(int clientId)
{
    if (Session *s = session(clientId); s && s->socket)
        s->socket->disconnectFromHost();
}

void AuctionServer::dropSession(int clientId)
{
    if (Session *s = session(clientId); s && s->socket)
        s->socket->abort(); // its unsent bytes go at once; the session goes with the socket's end
}

void AuctionServer::onReadyRead(Session *s)
{
    if (s->cutOff) {
        s->socket->skip(s->socket->bytesAvailable());
        return;
    }
    if (!s->turnPosted)
        serve(s);
}

// A client's turn: what it sent is handled for TurnNs at most, and what is left waits for its next
// turn, posted behind the other clients' (its bytes wait in the system meanwhile). A client with
// many frames, or with requests whose answers cost, so delays the others by a turn at most.
void AuctionServer::serve(Session *s, bool wholly)
{
    const int id = s->id;
    // A client whose connection is reset is gone, though Qt learns it only once it has read all
    // that came before: what is left of it is handled at once, as when its socket ends. One that
    // is only done sending may still read (it shut its sending side when it had asked all it
    // meant to). Qt ends the socket when it reads to the end of what the client sent, and what
    // is left unanswered then is lost: so what has been taken of it is answered on this turn,
    // each answer flushed as it is made (what is still in the system comes in the next turns, a
    // chunk each); and one that has in fact closed altogether answers the first of them with a
    // reset, and is gone from the next frame on.
    const PeerEnd end = s->gone ? PeerEnd::Gone : peerEnd(s->socket);
    const bool doneSending = end == PeerEnd::DoneSending;
    if (!s->gone && end != PeerEnd::Open) {
        s->gone = end == PeerEnd::Gone;
        wholly = true;
    }
    if ((!s->backlog || wholly) && s->socket->isOpen())
        s->collector.append(s->socket->readAll());
    QElapsedTimer turn;
    turn.start();
    QByteArray body;
    bool frameEnded = false;
    s->backlog = false;
    // A handler may close this very client; look it up again after every frame.
    while ((s = session(id)) && !s->cutOff) {
        if (!wholly && frameEnded && turn.nsecsElapsed() > TurnNs) {
            s->backlog = true;
            break;
        }
        if (!s->collector.next(&body))
            break;
        frameEnded = true;
        handleFrame(s, body);
        if (doneSending && (s = session(id)) && !s->gone && !s->cutOff) {
            if (s->socket->isOpen())
                s->socket->flush();
            if (peerEnd(s->socket) == PeerEnd::Gone) {
                s->gone = true;
                wholly = true;
            }
        }
    }
    if (!s || s->cutOff)
        return;
    holdUnfinished(s, frameEnded);
    if (!wholly && (s->backlog || s->socket->bytesAvailable() > 0)) {
        s->turnPosted = true;
        QTimer::singleShot(0, this, [this, id] {
            if (Session *s = session(id); s && !s->cutOff) {
                s->turnPosted = false;
                serve(s);
            }
        });
    }
}

void AuctionServer::handleFrame(Session *s, const QByteArray &body)
{
    TQlxHeader h;
    QByteArray payload;
    if (!QlxParseFrame(body, &h, &payload)) {
        complain(s->id, "frame shorter than a header",
                 [&] { return QStringLiteral("client %1: frame of %2 bytes is shorter than a header, dropped").arg(s->id).arg(body.size()); });
        return;
    }
    if (!s->negotiated) {
        record(s, h, payload);
        emit packetReceived(s->id, h.Opcode);
        if (s->refused)
            return;
        if (h.Opcode != tcBASE_NEGOTIATE) {
            complain(s->id, "opcode before the negotiation",
                     [&] { return QStringLiteral("client %1: opcode %2 before the negotiation, dropped").arg(s->id).arg(h.Opcode); });
            return;
        }
        const TQlxVersion theirs = TQlxVersion::fromBytes(payload);
        // The negotiation and the version record travel uncompressed, whatever comes later.
        auto writeRaw = [&](const TQlxHeader &hh, const QByteArray &p) { write(s, QlxBuildFrame(hh, p)); };
        if (payload.size() >= TQlxVersion::Size && theirs.Version == QlxProtocolVersion) {
            s->negotiated = true;
            writeRaw(MakeHeader(tcBASE_NEGOTIATE, 0, 0, QlxNegotiateAccepted), {});
            if (m_scenario.sendVersionRecord) {
                TQlxVersion mine;
                InitQlxVersion(mine);
                writeRaw(MakeHeader(tcBASE_VERSION, 0, 0, 0), mine.toBytes());
            }
            log(QStringLiteral("client %1: negotiated, client type %2").arg(s->id).arg(h.N1));
        } else {
            s->refused = true;
            writeRaw(MakeHeader(tcBASE_NEGOTIATE, 0, 0, QlxNegotiateVersionMismatch), {});
            complain(s->id, "version refused",
                     [&] { return QStringLiteral("client %1: version 0x%2 refused").arg(s->id).arg(theirs.Version, 4, 16, QLatin1Char('0')); });
        }
        return;
    }
    if (s->compression) {
        bool ok = true;
        payload = QlxDecompress(payload, &ok, MaxClientFrameBody);
        if (!ok) {
            complain(s->id, "broken compressed payload",
                     [&] { return QStringLiteral("client %1: opcode %2 with a broken compressed payload, dropped").arg(s->id).arg(h.Opcode); });
            return;
        }
    }
    record(s, h, payload);
    emit packetReceived(s->id, h.Opcode);
    if (h.Opcode == m_silentFrom && !m_silent) {
        m_silent = true;
        log(QStringLiteral("client %1: opcode %2, silent from now on").arg(s->id).arg(h.Opcode));
    }
    if (m_silent)
        return;
    handlePacket(s, h, payload);
}

namespace {
qsizetype keptSize(const QByteArray &payload) { return TQlxHeader::Size + payload.size(); }
} // namespace

void AuctionServer::record(Session *s, const TQlxHeader &h, const QByteArray &payload)
{
    auto count = s->receivedCount.find(h.Opcode);
    if (count == s->receivedCount.end()) {
        if (s->receivedCount.size() >= OpcodesCounted) {
            complain(s->id, "opcode past those counted",
                     [&] { return QStringLiteral("client %1: opcode %2 is past the %3 kinds counted for a client, not recorded")
                         .arg(QString::number(s->id), QString::number(h.Opcode), QString::number(OpcodesCounted)); });
            return;
        }
        count = s->receivedCount.insert(h.Opcode, 0);
    }
    const int occurrence = (*count)++;
    if (!m_keepReceived)
        return;
    while (!s->received.isEmpty()
           && (s->received.size() >= ReceivedKept || s->receivedBytes + keptSize(payload) > ReceivedBytesKept))
        dropOldestKept(s);
    // Kept at its size: a decompressed payload may have been given room for twice as much.
    QByteArray kept = payload;
    if (kept.capacity() > kept.size())
        kept.squeeze();
    s->received.append({{h, kept}, occurrence});
    s->receivedBytes += keptSize(kept);
    m_receivedBytes += keptSize(kept);
    while (m_receivedBytes > ReceivedBytesKeptInAll) {
        Session *most = s;
        for (Session *o : std::as_const(m_sessions))
            if (o->receivedBytes > most->receivedBytes)
                most = o;
        dropOldestKept(most);
    }
}

void AuctionServer::dropOldestKept(Session *s)
{
    const qsizetype size = keptSize(s->received.constFirst().packet.payload);
    s->receivedBytes -= size;
    m_receivedBytes -= size;
    s->received.removeFirst();
}

// The frame a client has begun and not ended is held for it, within the bounds in the header: a
// connection that stops in the middle of a frame, or many that each begin a large one, would
// otherwise keep a megabyte each for as long as they stay.
void AuctionServer::holdUnfinished(Session *s, bool frameEnded)
{
    const qsizetype now = s->collector.pendingSize();
    m_unfinishedBytes += now - s->unfinished;
    s->unfinished = now;
    if (now == 0)
        s->frameDeadline.stop();
    else if (frameEnded || !s->frameDeadline.isActive())
        s->frameDeadline.start(m_frameDeadlineMs);
    while (m_unfinishedBytes > UnfinishedFrameBytesInAll) {
        Session *most = s;
        for (Session *o : std::as_const(m_sessions))
            if (o->unfinished > most->unfinished)
                most = o;
        cutOffUnfinished(most, QStringLiteral("unfinished frames of all clients past %1 bytes, this one's the largest (%2 bytes)")
                                   .arg(QString::number(UnfinishedFrameBytesInAll), QString::number(most->unfinished)));
    }
}

void AuctionServer::cutOffUnfinished(Session *s, const QString &why)
{
    m_unfinishedBytes -= s->unfinished;
    s->unfinished = 0;
    s->collector.clear();
    s->frameDeadline.stop();
    s->cutOff = true;
    log(QStringLiteral("client %1: %2; disconnected").arg(QString::number(s->id), why));
    // Not here: the caller may be walking the sessions.
    QMetaObject::invokeMethod(this, [this, id = s->id] { dropSession(id); }, Qt::QueuedConnection);
}

// --- sending -------------------------------------------------------------------------------

// Every byte for a client goes through here. A client that sends requests and never reads the
// answers would make the server hold all of them: once what it has not taken is past the cap, it
// is disconnected and what it held is freed.
void AuctionServer::write(Session *s, const QByteArray &bytes)
{
    if (!s || s->cutOff || s->gone || !s->socket || !s->socket->isOpen())
        return;
    QTcpSocket *socket = s->socket;
    if (socket->bytesToWrite() > MaxClientUnsent) {
        socket->flush(); // what the system takes now is not held in Qt's buffer
        if (!socket->isOpen())
            return;
    }
    // One answer may be larger than the cap (a long day's price report): the client is given the
    // time to read the largest it was sent before it counts as one that does not read.
    const qint64 before = heldFor(s);
    if (before <= MaxClientUnsent)
        s->largestUnread = 0;
    if (before > MaxClientUnsent + s->largestUnread) {
        cutOffReader(s, QStringLiteral("does not read what it is sent: %1 bytes unsent").arg(before));
        return;
    }
    s->largestUnread = qMax(s->largestUnread, qint64(bytes.size()));
    socket->write(bytes);
    // All clients together: what each was last seen to hold, this one now. Past the bound, every
    // client is looked at again (the others may have read meanwhile), and the one that holds most
    // goes until they are within it.
    const qint64 held = heldFor(s);
    m_heldInAll += held - s->held;
    s->held = held;
    if (m_heldInAll <= MaxUnsentInAll)
        return;
    m_heldInAll = 0;
    for (Session *o : std::as_const(m_sessions)) {
        o->held = o->cutOff ? 0 : heldFor(o);
        m_heldInAll += o->held;
    }
    while (m_heldInAll > MaxUnsentInAll) {
        Session *most = nullptr;
        for (Session *o : std::as_const(m_sessions))
            if (!o->cutOff && (!most || o->held > most->held))
                most = o;
        if (!most || most->held == 0)
            break;
        cutOffReader(most, QStringLiteral("holds the most of what all clients leave unread (%1 bytes of %2)")
                               .arg(QString::number(most->held), QString::number(m_heldInAll)));
    }
}

void AuctionServer::cutOffReader(Session *s, const QString &why)
{
    s->cutOff = true;
    m_heldInAll -= s->held;
    s->held = 0;
    log(QStringLiteral("client %1 %2; disconnected").arg(QString::number(s->id), why));
    // Not here: the caller may be walking the sessions.
    QMetaObject::invokeMethod(this, [this, id = s->id] { dropSession(id); }, Qt::QueuedConnection);
}

void AuctionServer::sendHeader(Session *s, const TQlxHeader &h, const QByteArray &payload)
{
    if (!s || s->cutOff)
        return;
    write(s, QlxBuildFrame(h, s->compression ? QlxCompress(payload) : payload));
}

void AuctionServer::send(Session *s, quint16 opcode, quint16 count, qint32 n1, qint32 n2,
                         const QByteArray &payload)
{
    sendHeader(s, MakeHeader(opcode, count, n1, n2), payload);
}

void AuctionServer::sendToAll(quint16 opcode, quint16 count, qint32 n1, qint32 n2,
                              const QByteArray &payload, const std::function<bool(const Session *)> &to)
{
    sendToAll(MakeHeader(opcode, count, n1, n2), payload, to);
}

void AuctionServer::sendToAll(const TQlxHeader &h, const QByteArray &payload,
                              const std::function<bool(const Session *)> &to)
{
    // Built once for all: with many clients, a frame built for each would cost a compression and
    // an escaping per client.
    QByteArray frames[2]; // plain, compressed
    for (Session *s : std::as_const(m_sessions)) {
        if (!s->negotiated || s->cutOff || (to && !to(s)))
            continue;
        QByteArray &frame = frames[s->compression ? 1 : 0];
        if (frame.isEmpty())
            frame = QlxBuildFrame(h, s->compression ? QlxCompress(payload) : payload);
        write(s, frame);
    }
}

void AuctionServer::sendPacket(int clientId, const TQlxHeader &header, const QByteArray &payload)
{
    sendHeader(session(clientId), header, payload);
}

void AuctionServer::sendRepeated(int clientId, const TQlxHeader &header, const QByteArray &payload,
                                 qint32 seqNo)
{
    TQlxHeader h = header;
    h.SendMode = 2;
    h.SeqNo = seqNo;
    sendPacket(clientId, h, payload);
    sendPacket(clientId, h, payload);
}

void AuctionServer::sendRaw(int clientId, const QByteArray &bytes)
{
    write(session(clientId), bytes);
}

void AuctionServer::sendSplit(int clientId, const QByteArray &bytes, int pieceSize)
{
    if (!session(clientId) || pieceSize <= 0)
        return;
    int delay = 0;
    for (qsizetype at = 0; at < bytes.size(); at += pieceSize) {
        const QByteArray piece = bytes.mid(at, pieceSize);
        QTimer::singleShot(delay, this, [this, clientId, piece] {
            Session *s = session(clientId);
            write(s, piece);
            if (s && s->socket && s->socket->isOpen())
                s->socket->flush();
        });
        delay += 10;
    }
}

// --- records -------------------------------------------------------------------------------

QList<QJsonObject> AuctionServer::onlineUsers() const
{
    QList<QJsonObject> out;
    QList<int> seen;
    for (const Session *s : m_sessions) {
        if (s->userIndex < 0 || seen.contains(s->userIndex))
            continue;
        seen.append(s->userIndex);
        out.append(decodeRecord(Rec::User, userImage(s)));
    }
    return out;
}

QByteArray AuctionServer::userImage(const Session *s) const
{
    const ScenarioUser &u = m_scenario.users.at(s->userIndex);
    QJsonObject r = u.record;
    int clients = 0;
    bool bidding = false;
    double loggedIn = s->loggedIn;
    for (const Session *o : m_sessions) {
        if (o->userIndex != s->userIndex)
            continue;
        ++clients;
        bidding = bidding || o->bidding;
        if (o->loggedIn > 0 && o->loggedIn < loggedIn)
            loggedIn = o->loggedIn;
    }
    r.insert(QStringLiteral("OnLine"), clients > 0);
    r.insert(QStringLiteral("Clients"), clients);
    r.insert(QStringLiteral("LoggedIn"), loggedIn);
    r.insert(QStringLiteral("BidState"), int(bidStateValue(bidding ? BidState::Bidding : BidState::NotBidding)));
    if (!r.contains(QStringLiteral("LineNo")))
        r.insert(QStringLiteral("LineNo"), -1);
    return encodeRecord(Rec::User, r);
}

QByteArray AuctionServer::auctionUserImage(const Session *s) const
{
    QJsonObject r;
    r.insert(QStringLiteral("ClientId"), s->id);
    if (s->userIndex >= 0) {
        const ScenarioUser &u = m_scenario.users.at(s->userIndex);
        r.insert(QStringLiteral("UserName"), QStringLiteral("(%1) %2").arg(QString::number(u.userNo()), u.name()));
    }
    r.insert(QStringLiteral("Bidding"), s->bidding);
    return encodeRecord(Rec::AuctionUser, r);
}

int AuctionServer::lotIndex(qint32 recId) const
{
    const auto it = m_lotPlace.constFind(recId);
    return it == m_lotPlace.constEnd() ? -1 : int(*it - m_lotsDropped);
}

// Of two lots with one RecId, the later is the one found.
void AuctionServer::indexLot(int at)
{
    const qint32 recId = m_scenario.lots.at(at).value(QStringLiteral("RecId")).toInt();
    m_lotPlace.insert(recId, m_lotsDropped + at);
    m_highestRecId = qMax(m_highestRecId, recId);
}

void AuctionServer::dropOldestLot()
{
    const qint32 recId = m_scenario.lots.constFirst().value(QStringLiteral("RecId")).toInt();
    if (m_lotPlace.value(recId, -1) == m_lotsDropped) {
        m_lotPlace.remove(recId);
        m_traces.remove(recId);
        m_lotLines.remove(recId);
    }
    m_scenario.lots.removeFirst();
    ++m_lotsDropped;
}

bool AuctionServer::keyMatches(qint32 userNo, const QString &key) const
{
    for (const QJsonObject &k : m_scenario.buyerKeys)
        if (listHas(k.value(QStringLiteral("KeyBuyers")).toString(), userNo) && k.value(QStringLiteral("Key")).toString() == key)
            return true;
    return false;
}

// --- requests ------------------------------------------------------------------------------

namespace {

// What a client sends that changes the auction for the others (a round, a key, a message, a
// setting), as against what only asks to be told something.
bool changesTheAuction(quint16 op)
{
    switch (op) {
    case tcUpdateSettingsXML:
    case tcActivateNewLot:
    case tcActivateNewBidRound:
    case tcPauseResumePriceCount:
    case tcResetRound:
    case tcNEWBIDRound:
    case tcUpdateBuyerKey:
    case tcPostBuyerKey:
    case tcDeleteBuyerKey:
    case tcLockBuyerKey:
    case tcCHANGEPASSWORD:
    case tcMsgFromCli:
    case tcMsgToClient:
    case tcCancelLanding:
    case tcCHANGEINIVAL:
        return true;
    default:
        return false;
    }
}

} // namespace

void AuctionServer::handlePacket(Session *s, const TQlxHeader &h, const QByteArray &payload)
{
    const quint16 op = h.Opcode;
    const bool loggedIn = s->userIndex >= 0;
    const int role = loggedIn ? m_scenario.users.at(s->userIndex).role() : -1;
    const int userNo = loggedIn ? m_scenario.users.at(s->userIndex).userNo() : -1;
    auto text = [](const QString &t) { return cp1252::encode(t); };
    auto list = [&](quint16 opcode, Rec rec, const QList<QJsonObject> &items, qint32 n1 = 0) {
        send(s, opcode, quint16(qMin<qsizetype>(items.size(), 0xFFFF)), n1, 0, encodeRecords(rec, items));
    };

    if (s->gone && !changesTheAuction(op)) {
        ++s->withdrawn;
        return;
    }
    switch (op) {
    case tcUSECOMPRESSION: {
        const bool on = m_scenario.compression;
        send(s, tcUSECOMPRESSION, on ? 1 : 0);
        s->compression = on;
        return;
    }
    case tcNEGOTIATE:
        send(s, tcNEGOTIATE, m_scenario.requiredBuild > 0 ? quint16(m_scenario.requiredBuild) : h.Count, 0, 0,
             text(m_scenario.downloadUrl));
        return;
    case tcAUTHENTICATE:
        handleLogin(s, h, payload);
        return;
    case tcPING:
        send(s, tcPING, h.Count, h.N1, h.N2);
        return;
    default:
        break;
    }
    if (!loggedIn) {
        complain(s->id, "opcode before the login", [&] { return QStringLiteral("client %1: opcode %2 before the login, ignored").arg(s->id).arg(op); });
        return;
    }

    switch (op) {
    case tcGETCreditWarning:
        send(s, tcGETCreditWarning, 0, 0, 0, text(m_scenario.creditWarning));
        break;
    case tcGETTERMS:
        send(s, tcGETTERMS, 0, 0, 0, text(m_scenario.terms));
        break;
    case tcTELEPHONE_LINES: {
        QList<QJsonObject> lines;
        for (const ScenarioUser &u : std::as_const(m_scenario.users)) {
            QJsonObject r = u.record;
            bool bidding = false;
            for (const Session *o : std::as_const(m_sessions))
                if (o->userIndex >= 0 && m_scenario.users.at(o->userIndex).userNo() == u.userNo() && o->bidding)
                    bidding = true;
            r.insert(QStringLiteral("BidState"), int(bidStateValue(bidding ? BidState::Bidding : BidState::NotBidding)));
            if (!r.contains(QStringLiteral("LineNo")))
                r.insert(QStringLiteral("LineNo"), -1);
            lines.append(r);
        }
        list(tcTELEPHONE_LINES, Rec::User, lines);
        break;
    }
    case tcGetMyCredit: {
        for (const QJsonObject &c : std::as_const(m_scenario.credits)) {
            const int buyer = c.value(QStringLiteral("BuyerNo")).toInt();
            if ((buyer >= 1 && buyer == h.Count) || (buyer < 1 && listHas(c.value(QStringLiteral("BuyerNoList")).toString(), h.Count))) {
                send(s, tcGetMyCredit, 1, 0, 0, encodeRecord(Rec::Credit, c));
                return;
            }
        }
        send(s, tcGetMyCredit, 0);
        break;
    }
    case tcAdminCreditList:
        list(tcAdminCreditList, Rec::Credit, m_scenario.credits);
        break;
    case tcGetLotInfoList:
        send(s, tcGetLotInfoList, 0, qint32(m_scenario.lots.size()), m_currentLot, encodeRecords(Rec::Lot, m_scenario.lots));
        break;
    case tcGetBiddingStates: {
        QByteArray images;
        int n = 0;
        for (const Session *o : std::as_const(m_sessions))
            if (o->userIndex >= 0 && m_scenario.users.at(o->userIndex).role() == kRoleBuyer) {
                images += auctionUserImage(o);
                ++n;
            }
        send(s, tcGetBiddingStates, quint16(n), 0, 0, images);
        break;
    }
    case tcGetIntervallPrices:
        list(tcGetIntervallPrices, Rec::IntervalPrice, m_scenario.intervalPrices);
        break;
    case tcGetBuyerKeys:
        list(tcGetBuyerKeys, Rec::BuyerKey, m_scenario.buyerKeys);
        break;
    case tcGetBuyerKeyLock:
        list(tcGetBuyerKeyLock, Rec::BuyerLock, m_scenario.buyerLocks);
        break;
    case tcGetKeyparaSeljara:
        list(tcGetKeyparaSeljara, Rec::BuyerSellerNos, m_scenario.buyerSellerNos);
        break;
    case tcGETCreditList:
        if (h.N1 == 19) {
            const double day = m_scenario.creditListDate > 0 ? m_scenario.creditListDate
                                                             : wireDateTimeOf(QDateTime::currentDateTime());
            send(s, tcGETCreditList, 0, 19, 0, text(QString::number(qint64(std::floor(day)))));
        } else if (h.N1 == 18) {
            list(tcGETCreditList, Rec::DayPurchase, m_scenario.dayPurchases, 18);
        } else {
            complain(s->id, "credit list of no kind", [&] { return QStringLiteral("client %1: credit list with N1 %2, ignored").arg(s->id).arg(h.N1); });
        }
        break;
    case tcGETONLINE_USRS:
        list(tcGETONLINE_USRS, Rec::User, onlineUsers());
        break;
    case tcGetSaleListSortorder:
        list(tcGetSaleListSortorder, Rec::SaleListSort, m_scenario.sortOrder);
        break;
    case tcGetHelpURL:
        send(s, tcGetHelpURL, 0, 0, 0, text(m_scenario.helpUrl));
        break;
    case tcGetTLFActivePageIndex:
        send(s, tcGetTLFActivePageIndex, 0, 0, 0, text(QString::number(m_scenario.pageIndex)));
        break;
    case tcUpdateSettingsXML:
        if (h.Count == 1) {
            // Only the auction holder sets the price counter.
            if (role != kRoleHolder) {
                complain(s->id, "setting changed by another than the auction holder",
                         [&] { return QStringLiteral("client %1: setting %2 not changed, only the auction holder changes settings").arg(s->id).arg(h.N1); });
                break;
            }
            m_scenario.settings.insert(h.N1, cp1252::decode(payload));
            send(s, tcUpdateSettingsXML, 1, h.N1, 0, text(m_scenario.settingsSavedText));
        } else {
            send(s, tcUpdateSettingsXML, 0, h.N1, 0, text(m_scenario.settings.value(h.N1)));
        }
        break;
    case tcGETSaleListTLF2:
        handleTelephoneStep(s, h.N1);
        break;
    case tcGETSaleListGOLV2:
        handleFloorStep(s, h.N1);
        break;
    case tcSETNEWSTATE_ME2:
        handleBid(s, payload);
        break;
    case tcActivateNewLot:
        if (role == kRoleHolder)
            handleNewLot(s, payload);
        else
            complain(s->id, "lot activated by another than the auction holder",
                     [&] { return QStringLiteral("client %1: only the auction holder activates lots").arg(s->id); });
        break;
    case tcActivateNewBidRound:
        if (role == kRoleHolder)
            handleStartRound();
        break;
    case tcPauseResumePriceCount:
        if (role == kRoleHolder && m_running) {
            m_paused = h.Count == 0;
            if (m_paused)
                m_ticker.stop();
            else
                m_ticker.start(m_tickMs);
            sendToAll(tcPauseResumePriceCount, h.Count, 0, 0, {});
        }
        break;
    case tcResetRound:
        if (role == kRoleHolder) {
            const bool wasRunning = m_running;
            m_ticker.stop();
            m_running = false;
            m_paused = false;
            sendToAll(tcResetRound, 0, 0, 0, {});
            // The clients ignore the echo: only a round result clears their running counter and
            // the suppressed winner window, so a reset round ends with a result without a winner.
            if (wasRunning)
                endRound(-1, true);
            else
                clearBidding();
        }
        break;
    case tcNEWBIDRound:
        complain(s->id, "new bid round asked for", [&] { return QStringLiteral("client %1 asks for a new bid round").arg(s->id); });
        break;
    case tcChkBuyerKey:
    case tcInternetBiddingAllowed: {
        RecordReader r(payload);
        const TBuyerKeyCheck check = TBuyerKeyCheck::read(r);
        send(s, op, r.ok() && check.UserNumber == userNo && keyMatches(userNo, check.KeyText) ? 1 : 0);
        break;
    }
    case tcUpdateBuyerKey: {
        RecordReader r(payload);
        const TBuyerKeyChange change = TBuyerKeyChange::read(r);
        int done = 0;
        if (r.ok() && change.UserNumber == userNo && !change.NewKey.trimmed().isEmpty()) {
            for (QJsonObject &k : m_scenario.buyerKeys)
                if (listHas(k.value(QStringLiteral("KeyBuyers")).toString(), userNo)
                    && k.value(QStringLiteral("Key")).toString() == change.CurrentKey) {
                    k.insert(QStringLiteral("Key"), change.NewKey);
                    done = 1;
                    break;
                }
        }
        send(s, tcUpdateBuyerKey, quint16(done));
        break;
    }
    case tcPostBuyerKey: {
        if (role != kRoleHolder && role != kRoleAccounting)
            break;
        QJsonObject key = decodeRecord(Rec::BuyerKey, payload);
        int at = -1;
        qint32 id = key.value(QStringLiteral("KeyId")).toInt();
        for (int i = 0; i < m_scenario.buyerKeys.size(); ++i)
            if (m_scenario.buyerKeys.at(i).value(QStringLiteral("KeyId")).toInt() == id)
                at = i;
        if (id == -1 || at < 0) {
            if (id == -1) {
                id = 0;
                for (const QJsonObject &k : std::as_const(m_scenario.buyerKeys))
                    id = qMax(id, k.value(QStringLiteral("KeyId")).toInt());
                ++id;
                key.insert(QStringLiteral("KeyId"), id);
            }
            m_scenario.buyerKeys.append(key);
        } else {
            m_scenario.buyerKeys[at] = key;
        }
        const QByteArray image = encodeRecord(Rec::BuyerKey, key);
        send(s, tcPostBuyerKey, 1, 0, 0, image);
        sendToAll(tcAdminUpdateBuyerKey, 1, id, 0, image, [this](const Session *o) {
            return o->userIndex >= 0 && m_scenario.users.at(o->userIndex).role() == kRoleBuyer;
        });
        break;
    }
    case tcDeleteBuyerKey: {
        if (role != kRoleHolder && role != kRoleAccounting)
            break;
        for (int i = 0; i < m_scenario.buyerKeys.size(); ++i)
            if (m_scenario.buyerKeys.at(i).value(QStringLiteral("KeyId")).toInt() == h.N1) {
                const QByteArray image = encodeRecord(Rec::BuyerKey, m_scenario.buyerKeys.takeAt(i));
                send(s, tcDeleteBuyerKey, 1, h.N1);
                sendToAll(tcAdminUpdateBuyerKey, 0, h.N1, 0, image, [this](const Session *o) {
                    return o->userIndex >= 0 && m_scenario.users.at(o->userIndex).role() == kRoleBuyer;
                });
                return;
            }
        send(s, tcDeleteBuyerKey, 0, h.N1);
        break;
    }
    case tcLockBuyerKey: {
        if (role != kRoleHolder && role != kRoleAccounting)
            break;
        bool present = false;
        for (int i = m_scenario.buyerLocks.size() - 1; i >= 0; --i)
            if (m_scenario.buyerLocks.at(i).value(QStringLiteral("LockId")).toInt() == h.N1) {
                present = true;
                if (h.Count != 0)
                    m_scenario.buyerLocks.removeAt(i);
            }
        if (h.Count == 0 && !present)
            m_scenario.buyerLocks.append(QJsonObject{{QStringLiteral("LockId"), h.N1}});
        sendToAll(tcLockBuyerKey, h.Count, h.N1, 0, {}, [this](const Session *o) {
            const int r = o->userIndex >= 0 ? m_scenario.users.at(o->userIndex).role() : -1;
            return r == kRoleHolder || r == kRoleAccounting;
        });
        break;
    }
    case tcCHANGEPASSWORD: {
        const std::optional<QString> pw = DecodePassword(cp1252::decode(payload));
        const bool ok = h.Count == userNo && h.N1 == role && pw && pw->size() <= 20 && !m_refuseNextPasswordChange;
        m_refuseNextPasswordChange = false;
        if (ok)
            m_scenario.users[s->userIndex].password = *pw;
        send(s, tcCHANGEPASSWORD, 0, ok ? 1 : 0);
        break;
    }
    case tcMsgFromCli: {
        const ScenarioUser &sender = m_scenario.users.at(s->userIndex);
        const QString message = cp1252::decode(payload).trimmed();
        if (message.size() > MaxMessageChars) {
            complain(s->id, "message too long",
                     [&] { return QStringLiteral("client %1: a message of %2 characters is no chat line (at most %3), dropped")
                         .arg(QString::number(s->id), QString::number(message.size()), QString::number(MaxMessageChars)); });
            break;
        }
        keepMessage(AuctionScenario::messageLine(true, wireDateTimeOf(QDateTime::currentDateTime()),
                                                 QStringLiteral("(%1) %2").arg(QString::number(sender.userNo()), sender.name()),
                                                 message));
        sendToAll(tcMsgFromCli, 0, 0, 0, payload, [this](const Session *o) {
            return o->userIndex >= 0 && m_scenario.users.at(o->userIndex).role() == kRoleHolder;
        });
        break;
    }
    case tcMsgToClient:
        sendToAll(tcMsgToClient, h.Count, h.N1, 0, payload, [this, &h](const Session *o) {
            return o->userIndex >= 0 && m_scenario.users.at(o->userIndex).userNo() == h.Count
                && m_scenario.users.at(o->userIndex).role() == h.N1;
        });
        break;
    case tcCancelLanding:
        if (role == kRoleHolder)
            sendLandingCancel(h.Count, h.N1);
        break;
    case tcCHANGEINIVAL: {
        const QString setting = cp1252::decode(payload).trimmed().toLower();
        if (role != kRoleHolder)
            break;
        if (setting == QStringLiteral("usecompression=no") || setting == QStringLiteral("usecompression=yes")) {
            m_scenario.compression = setting.endsWith(QStringLiteral("yes"));
            log(QStringLiteral("compression is now %1; every client is disconnected").arg(m_scenario.compression ? "on" : "off"));
            QTimer::singleShot(0, this, [this] {
                for (const int id : clients())
                    closeClient(id);
            });
        } else {
            complain(s->id, "unknown setting", [&] { return QStringLiteral("client %1: unknown setting \"%2\"").arg(QString::number(s->id), setting); });
        }
        break;
    }
    case tcGetStats:
        if (h.Count == 3) {
            for (const QString &line : std::as_const(m_scenario.receivedMessages))
                send(s, tcGetStats, 3, 0, 0, text(line));
            send(s, tcGetStats, 3, 1, 0);
        }
        break;
    case tcGETStateReport: {
        // The rounds activated on the days asked for; a request without readable days gets them all.
        QDate from, to;
        const bool byDay = requestedDays(payload, &from, &to);
        if (!byDay)
            complain(s->id, "price response without days",
                     [&] { return QStringLiteral("client %1: price response without a readable datefrom and dateto, every round sent").arg(s->id); });
        // The newest rounds first, each lot's part made on its own, until the next would pass what
        // the client takes in one packet: a day of many rounds and joins is a report of the latest
        // of them, not one the client drops (nor hundreds of megabytes built for it).
        const QByteArray head = "<?xml version=\"1.0\"?>\r\n<pricereport>\r\n", tail = "</pricereport>\r\n";
        QList<QByteArray> parts; // newest first
        qsizetype size = head.size() + tail.size();
        int left = 0;
        for (qsizetype at = m_scenario.lots.size() - 1; at >= 0; --at) {
            const QJsonObject &l = m_scenario.lots.at(at);
            if (byDay) {
                const double activated = wireDateTime(l.value(QStringLiteral("Activated")));
                const QDate day = activated == 0 ? QDate() : dateTimeOfWire(activated).date();
                if (!day.isValid() || day < from || day > to)
                    continue;
            }
            if (left > 0) {
                ++left;
                continue;
            }
            QString part = QStringLiteral("<lot recid=\"%1\" text=\"%2\" pricebegin=\"%3\" intervalldown=\"%4\" intervallup=\"%5\""
                               " pricefinally=\"%6\" buyername=\"%7\" inserted=\"%8\" updated=\"%9\">\r\n")
                               .arg(QString::number(l.value(QStringLiteral("RecId")).toInt()), xmlAttr(l.value(QStringLiteral("LotText")).toString()),
                                    xmlNumber(l.value(QStringLiteral("PriceBegin")).toDouble()),
                                    xmlNumber(l.value(QStringLiteral("IntervallDown")).toDouble()),
                                    xmlNumber(l.value(QStringLiteral("IntervallUp")).toDouble()),
                                    xmlNumber(l.value(QStringLiteral("PriceEnd")).toDouble()),
                                    xmlAttr(l.value(QStringLiteral("Winner")).toString()),
                                    xmlDateTime(wireDateTime(l.value(QStringLiteral("Activated")))),
                                    xmlDateTime(wireDateTime(l.value(QStringLiteral("ResultTime")))));
            for (const BidTrace &t : m_traces.value(l.value(QStringLiteral("RecId")).toInt()))
                part += QStringLiteral("  <state buyerid=\"%1\" buyername=\"%2\" price_begin=\"%3\" price_end=\"%4\""
                            " ntuser=\"%5\" computername=\"%6\"/>\r\n")
                            .arg(QString::number(t.buyerId), xmlAttr(t.buyerName), xmlNumber(t.priceBegin), xmlNumber(t.open ? m_price : t.priceEnd),
                                 xmlAttr(t.ntUser), xmlAttr(t.computerName));
            part += QStringLiteral("</lot>\r\n");
            QByteArray bytes = part.toLatin1();
            if (size + bytes.size() > m_priceReportCap) {
                left = 1;
                continue;
            }
            size += bytes.size();
            parts.append(std::move(bytes));
        }
        if (left > 0)
            log(QStringLiteral("client %1: the price report holds the latest %2 rounds; %3 earlier ones would pass %4 bytes")
                    .arg(QString::number(s->id), QString::number(parts.size()), QString::number(left),
                         QString::number(m_priceReportCap)));
        QByteArray xml;
        xml.reserve(size);
        xml += head;
        for (qsizetype i = parts.size() - 1; i >= 0; --i) {
            xml += parts.at(i);
            parts[i] = QByteArray();
        }
        xml += tail;
        send(s, tcGETStateReport, 0, 0, 0, xml);
        break;
    }
    default:
        complain(s->id, "opcode without an answer", [&] { return QStringLiteral("client %1: opcode %2 has no answer here").arg(s->id).arg(op); });
        break;
    }
}

void AuctionServer::handleLogin(Session *s, const TQlxHeader &h, const QByteArray &payload)
{
    const QString text = cp1252::decode(payload);
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    bool numberOk = false;
    const qint32 userNo = slash > 0 ? text.left(slash).trimmed().toInt(&numberOk) : 0;
    const std::optional<QString> password = slash > 0 ? DecodePassword(text.mid(slash + 1)) : std::nullopt;
    const bool seller = h.N2 == 1;
    const ScenarioUser *user = numberOk ? m_scenario.findUser(userNo, seller) : nullptr;
    if (!user || !password || *password != user->password) {
        complain(s->id, "login refused",
                 [&] { return QStringLiteral("client %1: login of \"%2\" as %3 refused (%4)")
                     .arg(QString::number(s->id), slash > 0 ? text.left(slash) : text.left(20),
                          seller ? QStringLiteral("seller") : QStringLiteral("buyer"),
                          !user ? QStringLiteral("no such user") : !password ? QStringLiteral("malformed password") : QStringLiteral("wrong password")); });
        send(s, tcAUTHENTICATE, 0);
        return;
    }
    s->userIndex = int(user - m_scenario.users.constData());
    s->loggedIn = wireDateTimeOf(QDateTime::currentDateTime());
    log(QStringLiteral("client %1: user %2 logged in, role %3").arg(s->id).arg(userNo).arg(user->role()));
    const QByteArray image = userImage(s);
    send(s, tcAUTHENTICATE, 1, 0, 0, image);
    send(s, tcSetClientGuid, 0, s->id, 0);
    sendToAll(tcClientConnect, 0, 0, 0, image, [s](const Session *o) { return o != s && o->userIndex >= 0; });
}

void AuctionServer::handleTelephoneStep(Session *s, int step)
{
    if (!m_scenario.telephoneSale) {
        send(s, tcGETSaleListTLF2, 0, step);
        return;
    }
    const TelephoneSale &t = *m_scenario.telephoneSale;
    auto list = [&](Rec rec, const QList<QJsonObject> &items) {
        send(s, tcGETSaleListTLF2, quint16(items.size()), step, 0, encodeRecords(rec, items));
    };
    switch (step) {
    case 0: send(s, tcGETSaleListTLF2, 1, 0, 0, encodeRecord(Rec::Sale, t.sale)); break;
    case 14: list(Rec::Landing, t.landings); break;
    case 20: list(Rec::FishGroup, t.fishGroups); break;
    case 15: list(Rec::SaleLine, t.lines); break;
    case 16: list(Rec::Purchase, t.purchases); break;
    case 17: list(Rec::Detail, t.details); break;
    default:
        complain(s->id, "unknown list step", [&] { return QStringLiteral("client %1: telephone list step %2 is unknown").arg(s->id).arg(step); });
        send(s, tcGETSaleListTLF2, 0, step);
    }
}

void AuctionServer::handleFloorStep(Session *s, int step)
{
    if (!m_scenario.floorSale) {
        send(s, tcGETSaleListGOLV2, 0, step);
        return;
    }
    const FloorSale &f = *m_scenario.floorSale;
    auto list = [&](Rec rec, const QList<QJsonObject> &items) {
        send(s, tcGETSaleListGOLV2, quint16(items.size()), step, 0, encodeRecords(rec, items));
    };
    switch (step) {
    case 0: send(s, tcGETSaleListGOLV2, 1, 0, 0, encodeRecord(Rec::Sale, f.sale)); break;
    case 4: list(Rec::Parti, f.partis); break;
    case 5: list(Rec::FloorBuyer, f.buyers); break;
    case 6: list(Rec::LandingLine, f.landingLines); break;
    case 7: list(Rec::FloorLanding, f.landings); break;
    case 9: list(Rec::Container, f.containers); break;
    case 10: list(Rec::SalePlace, f.places); break;
    case 13: list(Rec::ContainerRate, f.containerRates); break;
    case 20: list(Rec::FishGroup, f.fishGroups); break;
    case 11: list(Rec::FishName, f.fishNames); break;
    case 12: list(Rec::Port, f.ports); break;
    case 8: list(Rec::CatchMethod, f.catchMethods); break;
    default:
        complain(s->id, "unknown list step", [&] { return QStringLiteral("client %1: floor list step %2 is unknown").arg(s->id).arg(step); });
        send(s, tcGETSaleListGOLV2, 0, step);
    }
}

// --- the bid round -------------------------------------------------------------------------

void AuctionServer::setTickInterval(int ms)
{
    m_tickMs = qMax(1, ms);
    m_ticker.setInterval(m_tickMs);
}

void AuctionServer::handleNewLot(Session *s, const QByteArray &payload)
{
    if (payload.size() < wireLayout(Rec::Lot).size) {
        complain(s->id, "short lot record",
                 [&] { return QStringLiteral("client %1: lot record of %2 bytes is too short, dropped").arg(s->id).arg(payload.size()); });
        return;
    }
    QJsonObject lot = decodeRecord(Rec::Lot, payload);
    qint32 id = lot.value(QStringLiteral("RecId")).toInt();
    if (id == -1 && m_highestRecId == std::numeric_limits<qint32>::max()) {
        complain(s->id, "no lot number left",
                 [&] { return QStringLiteral("client %1: a new lot, but a lot has the highest RecId already; dropped").arg(s->id); });
        return;
    }
    if (id == -1)
        id = m_highestRecId + 1;
    lot.insert(QStringLiteral("RecId"), id);
    int at = lotIndex(id);
    if (at < 0) {
        m_scenario.lots.append(lot);
        indexLot(int(m_scenario.lots.size() - 1));
        while (m_scenario.lots.size() > LotsKept)
            dropOldestLot();
        at = lotIndex(id);
    }
    lot.insert(QStringLiteral("Activated"), wireDateTimeOf(QDateTime::currentDateTime()));
    lot.insert(QStringLiteral("PriceEnd"), 0);
    lot.insert(QStringLiteral("Winner"), QString());
    lot.insert(QStringLiteral("Sold"), false);
    lot.insert(QStringLiteral("ResultByte"), 0);
    lot.insert(QStringLiteral("ResultTime"), 0);
    m_scenario.lots[at] = lot;
    m_ticker.stop();
    m_running = false;
    m_paused = false;
    clearBidding(); // whoever still bid leaves the previous round at its last price
    m_currentLot = id;
    m_price = lot.value(QStringLiteral("PriceBegin")).toDouble();
    // The round is tied to its sale lines now, while their unsold kg are what the dialog showed.
    QString lines = QStringLiteral("no telephone sale");
    m_lotLines.remove(id);
    if (m_scenario.telephoneSale) {
        const LotLines tie = linesOfLot(*m_scenario.telephoneSale, saleIndex(), lot);
        m_lotLines.insert(id, tie.lineIds);
        QStringList ids;
        for (const qint32 lineId : tie.lineIds)
            ids.append(QString::number(lineId));
        lines = tie.lineIds.isEmpty() ? QStringLiteral("no sale line: %1").arg(tie.reason)
                                      : QStringLiteral("sale line %1 (%2)").arg(ids.join(QStringLiteral(", ")), tie.reason);
    }
    log(QStringLiteral("lot %1 activated: %2; %3").arg(QString::number(id), lot.value(QStringLiteral("LotText")).toString(), lines));
    sendToAll(tcActivateNewLot, 0, 0, 0, encodeRecord(Rec::Lot, lot));
}

void AuctionServer::handleStartRound()
{
    const int at = lotIndex(m_currentLot);
    if (at < 0) {
        complain(0, "round without a lot", [&] { return QStringLiteral("start of a round without an activated lot, ignored"); });
        return;
    }
    m_price = m_scenario.lots.at(at).value(QStringLiteral("PriceBegin")).toDouble();
    m_running = true;
    m_paused = false;
    sendToAll(tcActivateNewBidRound, 0, 0, 0, {});
    sendPrice();
    m_ticker.start(m_tickMs);
}

// The clock runs down while nobody bids and up while several do; the last one left in the
// bidding, or the first one in when the lot says so, wins at the price then shown.
void AuctionServer::tick()
{
    if (!m_running || m_paused)
        return;
    const int at = lotIndex(m_currentLot);
    if (at < 0) {
        endRound(-1, true);
        return;
    }
    const QJsonObject &lot = m_scenario.lots.at(at);
    QList<int> bidders;
    for (const Session *o : std::as_const(m_sessions))
        if (o->bidding)
            bidders.append(o->id);
    if (bidders.size() == 1) {
        endRound(bidders.first(), true);
        return;
    }
    const double stop = lot.value(QStringLiteral("StopPrice")).toDouble();
    if (bidders.size() >= 2)
        m_price += lot.value(QStringLiteral("IntervallUp")).toDouble();
    else
        m_price -= lot.value(QStringLiteral("IntervallDown")).toDouble();
    bool atBottom = m_price <= 0;
    if (bidders.isEmpty() && stop > 0 && m_price <= stop) {
        m_price = stop;
        atBottom = true;
    }
    if (m_price < 0)
        m_price = 0;
    sendPrice();
    if (bidders.isEmpty() && atBottom)
        endRound(-1, true);
}

void AuctionServer::sendPrice()
{
    RecordWriter w(8);
    w.f64(m_price);
    emit priceSending(m_price);
    sendToAll(tcSETNewPrice, 0, 0, 0, w.data());
    // On the wire now, as a market's clock sends a price the moment it is made: left to the event
    // loop, it would wait behind whatever this thread does next (a purchase's bookkeeping), and
    // every clock would show it late by as much. A client that a flush finds gone ends later
    // (its disconnection is queued), so the walk over the sessions stays whole.
    for (Session *s : std::as_const(m_sessions))
        if (s->negotiated && !s->cutOff && s->socket && s->socket->isOpen())
            s->socket->flush();
}

void AuctionServer::decideRound(int winnerClientId)
{
    if (lotIndex(m_currentLot) < 0) {
        log(QStringLiteral("no lot to decide"));
        return;
    }
    if (winnerClientId == -1) {
        QList<int> bidders;
        for (const Session *o : std::as_const(m_sessions))
            if (o->bidding)
                bidders.append(o->id);
        if (bidders.size() == 1)
            winnerClientId = bidders.first();
    }
    endRound(winnerClientId, true);
}

void AuctionServer::endRound(int winnerClientId, bool announce)
{
    m_ticker.stop();
    m_running = false;
    m_paused = false;
    const int at = lotIndex(m_currentLot);
    const Session *winner = session(winnerClientId);
    TRoundResult result;
    result.LotId = m_currentLot;
    result.Price = m_price;
    if (winner && winner->userIndex >= 0) {
        const ScenarioUser &u = m_scenario.users.at(winner->userIndex);
        result.WinnerClientId = winner->id;
        result.WinnerText = QStringLiteral("(%1) %2").arg(QString::number(u.userNo()), u.name());
        result.ResultByte = 1;
    } else {
        result.WinnerClientId = -1;
        result.WinnerText = QStringLiteral("Ongin keypari");
    }
    if (at >= 0) {
        QJsonObject &lot = m_scenario.lots[at];
        lot.insert(QStringLiteral("Winner"), result.WinnerText);
        lot.insert(QStringLiteral("PriceEnd"), result.Price);
        lot.insert(QStringLiteral("Sold"), result.WinnerClientId != -1);
        lot.insert(QStringLiteral("ResultByte"), int(result.ResultByte));
        lot.insert(QStringLiteral("ResultTime"), wireDateTimeOf(QDateTime::currentDateTime()));
    }
    log(QStringLiteral("round of lot %1 decided: %2 at %3")
            .arg(QString::number(m_currentLot), result.WinnerText, QString::number(m_price)));
    if (announce) {
        RecordWriter w(TRoundResult::Size);
        result.write(w);
        sendToAll(tcWONBid2, 0, 0, 0, w.data());
        // On its way now: the purchases that follow must not hold the result back.
        for (Session *o : std::as_const(m_sessions))
            if (!o->cutOff && o->socket && o->socket->isOpen())
                o->socket->flush();
    }
    // The purchase follows the result, so a client has the result before the purchase line.
    if (winner && winner->userIndex >= 0 && at >= 0) {
        const ScenarioUser &u = m_scenario.users.at(winner->userIndex);
        buyLotLines(m_currentLot, u.name(), u.userNo(), result.Price);
    }
    clearBidding();
}

void AuctionServer::handleBid(Session *s, const QByteArray &payload)
{
    const ScenarioUser &user = m_scenario.users.at(s->userIndex);
    if (user.role() != kRoleBuyer) {
        complain(s->id, "bid by another than a buyer", [&] { return QStringLiteral("client %1: only buyers bid").arg(s->id); });
        return;
    }
    if (lotIndex(m_currentLot) < 0) {
        complain(s->id, "bid without a lot", [&] { return QStringLiteral("client %1: a bid without an activated lot, ignored").arg(s->id); });
        return;
    }
    RecordReader r(payload);
    const TBidRequest request = TBidRequest::read(r);
    s->bidding = !s->bidding;
    if (s->bidding) {
        BidTrace t;
        t.clientId = s->id;
        t.buyerId = user.userNo();
        t.buyerName = user.name();
        t.ntUser = request.WindowsUser;
        t.computerName = request.ComputerName;
        t.priceBegin = m_price;
        // A buyer may toggle bidding without end; the report needs the round's recent joins, so
        // the oldest trace of the lot makes room once the lot holds TracesKeptPerLot.
        QList<BidTrace> &traces = m_traces[m_currentLot];
        if (traces.size() >= TracesKeptPerLot)
            traces.removeFirst();
        traces.append(t);
    } else {
        closeTraces(s->id);
    }
    sendToAll(tcSETNEWSTATE_ME2, 0, 0, 0, auctionUserImage(s));
    const QJsonObject &lot = m_scenario.lots.at(lotIndex(m_currentLot));
    if (m_running && s->bidding && lot.value(QStringLiteral("FirstBuyerStops")).toBool())
        endRound(s->id, true);
}

void AuctionServer::closeTraces(int clientId)
{
    for (BidTrace &t : m_traces[m_currentLot])
        if (t.open && t.clientId == clientId) {
            t.open = false;
            t.priceEnd = m_price;
        }
}

void AuctionServer::clearBidding()
{
    for (Session *o : std::as_const(m_sessions))
        if (o->bidding) {
            o->bidding = false;
            closeTraces(o->id);
            sendToAll(tcSETNEWSTATE_ME2, 0, 0, 0, auctionUserImage(o));
        }
}

// --- sale-list events ----------------------------------------------------------------------

namespace {

int indexWithId(const QList<QJsonObject> &items, const char *key, qint32 id)
{
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).value(QLatin1String(key)).toInt() == id)
            return i;
    return -1;
}

} // namespace

bool AuctionServer::sendTelephonePurchase(int action, const QJsonObject &update)
{
    if (!m_scenario.telephoneSale) {
        log(QStringLiteral("telephone purchase: there is no telephone sale"));
        return false;
    }
    qint32 previousBuyer = 0;
    QString previousName;
    if (!applyTelephonePurchase(action, update, &saleIndex(), &previousBuyer, &previousName))
        return false;
    const qint32 buyer = update.value(QStringLiteral("BuyerNo")).toInt();
    if (previousBuyer != 0 && previousBuyer != buyer)
        refreshDayPurchase(previousBuyer, previousName, saleIndex());
    refreshDayPurchase(buyer, update.value(QStringLiteral("BuyerName")).toString(), saleIndex());
    writeDayFile();
    return true;
}

bool AuctionServer::applyTelephonePurchase(int action, const QJsonObject &update, SaleIndex *index,
                                           qint32 *previousBuyer, QString *previousName)
{
    TelephoneSale &t = *m_scenario.telephoneSale;
    const qint32 id = update.value(QStringLiteral("Id")).toInt();
    const qint32 lineId = update.value(QStringLiteral("LineId")).toInt();
    QJsonObject purchase{{QStringLiteral("LineId"), lineId},
                         {QStringLiteral("Id"), id},
                         {QStringLiteral("BuyerNo"), update.value(QStringLiteral("BuyerNo"))},
                         {QStringLiteral("BuyerName"), update.value(QStringLiteral("BuyerName")).toString().left(51)},
                         {QStringLiteral("Qty"), update.value(QStringLiteral("Qty"))},
                         {QStringLiteral("Price"), update.value(QStringLiteral("Price"))},
                         {QStringLiteral("BasePrice"), update.value(QStringLiteral("BasePrice"))}};
    const qsizetype at = index->purchaseAt.value(id, -1);
    *previousBuyer = at >= 0 ? t.purchases.at(at).value(QStringLiteral("BuyerNo")).toInt() : 0;
    *previousName = at >= 0 ? t.purchases.at(at).value(QStringLiteral("BuyerName")).toString() : QString();
    switch (action) {
    case 1:
        if (!index->lineAt.contains(lineId)) {
            log(QStringLiteral("telephone purchase: no sale line %1").arg(lineId));
            return false;
        }
        t.purchases.append(purchase);
        index->appended(t);
        break;
    case 2:
        if (at < 0)
            return false;
        purchase.insert(QStringLiteral("LineId"), t.purchases.at(at).value(QStringLiteral("LineId")));
        t.purchases[at] = purchase;
        saleChanged();
        break;
    case 0:
        if (at < 0)
            return false;
        t.purchases.removeAt(at);
        saleChanged();
        break;
    default:
        return false;
    }
    log(QStringLiteral("telephone purchase %1: action %2").arg(id).arg(action));
    sendToAll(tcUpdateSaleTLF2, 0, action, 0, encodeRecord(Rec::PurchaseUpdate, update),
              [](const Session *s) { return s->userIndex >= 0; });
    return true;
}

void AuctionServer::sendFloorPurchase(bool setBuyer, qint32 buyerNo, const QString &buyerName, double price,
                                      const QString &partiList)
{
    if (m_scenario.floorSale) {
        FloorSale &f = *m_scenario.floorSale;
        for (const QString &entry : partiList.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const int at = indexWithId(f.partis, "PartiId", entry.trimmed().toInt(&ok));
            if (!ok || at < 0)
                continue;
            f.partis[at].insert(QStringLiteral("BuyerNo"), setBuyer ? buyerNo : 0);
            f.partis[at].insert(QStringLiteral("Price"), price);
        }
        if (setBuyer && indexWithId(f.buyers, "BuyerNo", buyerNo) < 0)
            f.buyers.append(QJsonObject{{QStringLiteral("BuyerNo"), buyerNo}, {QStringLiteral("BuyerName"), buyerName.left(51)}});
    }
    log(QStringLiteral("floor purchase of %1: buyer %2").arg(partiList, QString::number(setBuyer ? buyerNo : 0)));
    sendToAll(tcUpdateSaleGOLV, setBuyer ? 1 : 0, 0, 0,
              TFloorPurchaseHead::payload(setBuyer ? buyerNo : 0, buyerName, price, partiList),
              [](const Session *s) { return s->userIndex >= 0; });
}

void AuctionServer::sendCreditUpdate(int action, const QJsonObject &credit)
{
    const int id = credit.value(QStringLiteral("CreditId")).toInt();
    const int at = indexWithId(m_scenario.credits, "CreditId", id);
    if (action == 0 && at >= 0)
        m_scenario.credits.removeAt(at);
    else if (action == 1 || (action == 2 && at < 0))
        m_scenario.credits.append(credit);
    else if (action == 2)
        m_scenario.credits[at] = credit;
    const int buyerNo = credit.value(QStringLiteral("BuyerNo")).toInt();
    const QString buyers = credit.value(QStringLiteral("BuyerNoList")).toString();
    log(QStringLiteral("credit %1 changed (action %2)").arg(id).arg(action));
    sendToAll(tcUpdateCredit, 0, action, 0, encodeRecord(Rec::Credit, credit), [&](const Session *s) {
        if (s->userIndex < 0)
            return false;
        const ScenarioUser &u = m_scenario.users.at(s->userIndex);
        if (u.role() == kRoleHolder || u.role() == kRoleAccounting)
            return true;
        return u.role() == kRoleBuyer && (buyerNo >= 1 ? buyerNo == u.userNo() : listHas(buyers, u.userNo()));
    });
}

void AuctionServer::sendBuyerKeyChange(int count, qint32 n1, const QJsonObject &key)
{
    sendToAll(tcAdminUpdateBuyerKey, quint16(count), n1, 0, encodeRecord(Rec::BuyerKey, key), [this](const Session *s) {
        return s->userIndex >= 0 && m_scenario.users.at(s->userIndex).role() == kRoleBuyer;
    });
}

void AuctionServer::addBuyerNearHisLimit()
{
    const QString name = QStringLiteral("Tróndur í Nesi");
    ScenarioUser user;
    user.record = QJsonObject{{QStringLiteral("UserNo"), 105}, {QStringLiteral("Role"), kRoleBuyer}, {QStringLiteral("Name1"), name},
                              {QStringLiteral("Name2"), QStringLiteral("Keypari nær markinum")}, {QStringLiteral("LineNo"), -1}};
    user.password = QStringLiteral("keyp105");
    m_scenario.users.append(user);
    m_scenario.credits.append(QJsonObject{{QStringLiteral("CreditId"), 105}, {QStringLiteral("BuyerNo"), 105}, {QStringLiteral("StartBalance"), 20000},
                                          {QStringLiteral("Guarantee"), 0}, {QStringLiteral("ContainerRate"), 0.5},
                                          {QStringLiteral("CreditActive"), true}, {QStringLiteral("CreditName"), name},
                                          {QStringLiteral("CreditLimited"), true}});
    m_scenario.dayPurchases.append(QJsonObject{{QStringLiteral("BuyerNo"), 105}, {QStringLiteral("BuyerName"), name}, {QStringLiteral("SaleId"), 40},
                                               {QStringLiteral("SaleKind"), 0}, {QStringLiteral("Kg"), 1400}, {QStringLiteral("Amount"), 18000}});
    m_scenario.buyerKeys.append(QJsonObject{{QStringLiteral("KeyId"), 105}, {QStringLiteral("Title"), name}, {QStringLiteral("KeyBuyers"), QStringLiteral("105")},
                                            {QStringLiteral("Key"), QStringLiteral("nesi")}});
}

void AuctionServer::setSaleFlags(bool mackerel, bool noFees)
{
    if (!m_scenario.telephoneSale)
        return;
    m_scenario.telephoneSale->sale.insert(QStringLiteral("MackerelSale"), mackerel);
    m_scenario.telephoneSale->sale.insert(QStringLiteral("NoFees"), noFees);
}

void AuctionServer::sendRecordUpdate(int kind, int action, qint32 id, const QJsonObject &record)
{
    Rec rec = Rec::Landing;
    QList<QJsonObject> *items = nullptr;
    TelephoneSale *t = m_scenario.telephoneSale ? &*m_scenario.telephoneSale : nullptr;
    switch (kind) {
    case 14: rec = Rec::Landing; items = t ? &t->landings : nullptr; break;
    case 15: rec = Rec::SaleLine; items = t ? &t->lines : nullptr; break;
    case 16: rec = Rec::Purchase; items = t ? &t->purchases : nullptr; break;
    case 17: rec = Rec::Detail; items = t ? &t->details : nullptr; break;
    default:
        log(QStringLiteral("record update: unknown kind %1").arg(kind));
        return;
    }
    if (items) {
        const qint32 key = action == 0 ? id : record.value(QStringLiteral("Id")).toInt();
        const int at = indexWithId(*items, "Id", key);
        if (action == 0 && at >= 0)
            items->removeAt(at);
        else if (action == 1)
            items->append(record);
        else if (action == 2 && at >= 0)
            (*items)[at] = record;
        saleChanged();
    }
    sendToAll(tcModifySaleTLF, quint16(kind), action, id, action == 0 ? QByteArray() : encodeRecord(rec, record),
              [](const Session *s) { return s->userIndex >= 0; });
    writeDayFile();
}

void AuctionServer::sendLandingCancel(quint16 count, qint32 landingId)
{
    if (m_scenario.telephoneSale)
        for (QJsonObject &l : m_scenario.telephoneSale->landings)
            if (l.value(QStringLiteral("Id")).toInt() == landingId)
                l.insert(QStringLiteral("Cancelled"), count == 1);
    saleChanged();
    sendToAll(tcCancelLanding, count, landingId, 0, {});
    writeDayFile(); // a cancelled landing's purchases are no purchases of the day
}

void AuctionServer::replaceSaleDay(std::optional<TelephoneSale> telephone, std::optional<FloorSale> floor)
{
    m_scenario.telephoneSale = std::move(telephone);
    m_scenario.floorSale = std::move(floor);
    saleChanged();
    if (m_scenario.telephoneSale)
        saleIndex();
    m_lotLines.clear();
    log(QStringLiteral("a new sale list"));
    sendToAll(tcNEWSaleGOLV, 0, 0, 0, {}, [](const Session *s) { return s->userIndex >= 0; });
    writeDayFile();
}

// The round's winner buys the sale lines the lot was tied to when it was activated, at the price
// the round ended on: a purchase (334) per line, then the figures that follow them, worked out once
// for all the lines (an article's round on a big day buys hundreds), and the day file written once.
void AuctionServer::buyLotLines(qint32 lotId, const QString &winnerName, qint32 winnerNo, double price)
{
    const int at = lotIndex(lotId);
    if (!m_scenario.telephoneSale || at < 0)
        return;
    SaleIndex &index = saleIndex();
    const QList<qint32> lineIds = m_lotLines.value(lotId);
    const QList<LineShare> shares = sharesOfLot(index, lineIds, m_scenario.lots.at(at));
    if (shares.isEmpty()) {
        log(QStringLiteral("lot %1: no purchase, %2").arg(lotId).arg(lineIds.isEmpty() ? QStringLiteral("the lot has no sale line")
                                                                            : QStringLiteral("its sale lines are sold out")));
        return;
    }
    bool bought = false;
    for (const LineShare &share : shares) {
        const TelephoneSale &t = *m_scenario.telephoneSale;
        const qsizetype line = index.lineAt.value(share.lineId, -1);
        // A sampled line is bought at a base price; the sample details add their own to it.
        const bool sampled = line >= 0 && t.lines.at(line).value(QStringLiteral("Sampled")).toBool();
        qint32 previousBuyer = 0;
        QString previousName;
        bought |= applyTelephonePurchase(1, QJsonObject{{QStringLiteral("Id"), index.highestPurchaseId + 1},
                                                        {QStringLiteral("LineId"), share.lineId},
                                                        {QStringLiteral("BuyerNo"), winnerNo},
                                                        {QStringLiteral("BuyerName"), winnerName},
                                                        {QStringLiteral("Qty"), share.qty},
                                                        {QStringLiteral("Price"), price},
                                                        {QStringLiteral("BasePrice"), sampled ? price : 0.0},
                                                        {QStringLiteral("Note"), QString()}},
                                         &index, &previousBuyer, &previousName);
    }
    if (!bought)
        return;
    refreshDayPurchase(winnerNo, winnerName, index);
    writeDayFile();
}

SaleIndex &AuctionServer::saleIndex()
{
    if (!m_saleIndex)
        m_saleIndex.emplace(*m_scenario.telephoneSale);
    return *m_saleIndex;
}

void AuctionServer::refreshDayPurchase(qint32 buyerNo, const QString &buyerName, const SaleIndex &index)
{
    if (buyerNo <= 0 || !m_scenario.telephoneSale)
        return;
    const TelephoneSale &t = *m_scenario.telephoneSale;
    const qint32 saleId = t.sale.value(QStringLiteral("SaleId")).toInt();
    QString ownVessels;
    for (const QJsonObject &b : std::as_const(m_scenario.buyerSellerNos))
        if (b.value(QStringLiteral("KeypariNr")).toInt() == buyerNo) {
            ownVessels = b.value(QStringLiteral("SkipaNr")).toString();
            break;
        }
    double kg = 0, amount = 0, ownKg = 0, ownAmount = 0;
    for (const qsizetype at : index.purchasesOfBuyer.value(buyerNo)) {
        const QJsonObject &p = t.purchases.at(at);
        const qint32 lineId = p.value(QStringLiteral("LineId")).toInt();
        const qsizetype line = index.lineAt.value(lineId, -1);
        const qsizetype landing = line < 0 ? -1 : index.landingAt.value(t.lines.at(line).value(QStringLiteral("LandingId")).toInt(), -1);
        if (landing < 0 || t.landings.at(landing).value(QStringLiteral("Cancelled")).toBool())
            continue;
        const bool own = listHas(ownVessels, t.landings.at(landing).value(QStringLiteral("SellerNo")).toInt());
        const double qty = p.value(QStringLiteral("Qty")).toDouble();
        double lineKg = 0, lineAmount = 0;
        bool byDetails = false;
        if (t.lines.at(line).value(QStringLiteral("Sampled")).toBool()) {
            for (const qsizetype detail : index.detailsOfLine.value(lineId)) {
                const QJsonObject &d = t.details.at(detail);
                byDetails = true;
                const double share = d.value(QStringLiteral("Percent")).toDouble() / 100 * qty;
                lineKg += share;
                lineAmount += share * (p.value(QStringLiteral("BasePrice")).toDouble() + d.value(QStringLiteral("PriceAdd")).toDouble());
            }
        }
        if (!byDetails) {
            lineKg = qty;
            lineAmount = qty * p.value(QStringLiteral("Price")).toDouble();
        }
        if (!std::isfinite(lineKg) || !std::isfinite(lineAmount))
            continue;
        (own ? ownKg : kg) += lineKg;
        (own ? ownAmount : amount) += lineAmount;
    }
    m_scenario.dayPurchases.removeIf([&](const QJsonObject &d) {
        return d.value(QStringLiteral("BuyerNo")).toInt() == buyerNo && d.value(QStringLiteral("SaleId")).toInt() == saleId
            && d.value(QStringLiteral("SaleKind")).toInt() == 0;
    });
    if (kg > 0 || ownKg > 0)
        m_scenario.dayPurchases.append(QJsonObject{{QStringLiteral("BuyerNo"), buyerNo},
                                                   {QStringLiteral("BuyerName"), buyerName.left(51)},
                                                   {QStringLiteral("SaleId"), saleId},
                                                   {QStringLiteral("SaleKind"), 0},
                                                   {QStringLiteral("Kg"), kg},
                                                   {QStringLiteral("Amount"), amount},
                                                   {QStringLiteral("OwnVesselKg"), ownKg},
                                                   {QStringLiteral("OwnVesselAmount"), ownAmount}});
    sendToAll(tcCreditListRefrsh, 0, 0, 0, {}, [](const Session *s) { return s->userIndex >= 0; });
}

void AuctionServer::keepMessage(const QString &line)
{
    m_scenario.receivedMessages.append(line);
    m_messageChars += line.size();
    trimMessages();
}

// The oldest lines go first; the latest is kept whatever its size (a message is capped on arrival).
void AuctionServer::trimMessages()
{
    QStringList &lines = m_scenario.receivedMessages;
    qsizetype drop = 0;
    while (lines.size() - drop > 1 && (lines.size() - drop > MessagesKept || m_messageChars > MessageCharsKept))
        m_messageChars -= lines.at(drop++).size();
    lines.remove(0, drop);
}

bool AuctionServer::setDayFile(const QString &path)
{
    m_dayFile = path;
    return writeDayFile();
}

bool AuctionServer::writeDayFile()
{
    if (m_dayFile.isEmpty())
        return false;
    // Written whole under a temporary name and renamed, so the market never reads half a day.
    // The bytes are checked on the disk before the rename: a full disk keeps the last whole day.
    QString why;
    if (safefile::save(m_dayFile, dayPurchasesJson(m_scenario), &why, false))
        return true;
    log(QStringLiteral("the day's purchases could not be written: %1").arg(why));
    return false;
}
