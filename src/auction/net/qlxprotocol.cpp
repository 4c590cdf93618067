#include "qlxprotocol.h"

#include "bidmoorutils.h"
#include "shared/prompt.h"
#include "sockerrors.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>

namespace {

// The error logs of the connection, in the program folder.
const QString kDispatchLog = QStringLiteral("DispatchInBound.log");
const QString kEventLog = QStringLiteral("xEvent.log");
const QString kNegotiationLog = QStringLiteral("handleINFO.log");
const QString kTerminateLog = QStringLiteral("ClientThreadTerminate.log");
const QString kSendLog = QStringLiteral("SendPacket.log");
const QString kSocketErrorLog = QStringLiteral("SocketError.log");

QString messageOf(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

} // namespace

TQlxConnection::TQlxConnection(QObject *owner) : QObject(owner), m_dispatchLog(kDispatchLog) {}

TQlxConnection::~TQlxConnection()
{
    m_destroying = true;
    if (!m_info)
        return;
    // Always joined: the thread reads the record and posts to this object, so neither may go
    // before it has ended. Stopping writes what is still queued first.
    TThreadInfo *info = m_info;
    m_info = nullptr;
    if (TClientThread *thread = info->Thread) {
        thread->Thread()->disconnect(this);
        thread->Stop();
        thread->Wait();
        delete thread;
    }
    delete info;
}

void TQlxConnection::SetHost(const QString &host)
{
    if (m_active)
        throw QlxConnectionError("Cannot change host on active connection.");
    m_host = host;
}

void TQlxConnection::SetPort(const QString &port)
{
    if (m_active)
        throw QlxConnectionError("Cannot change port on active connection.");
    m_port = port;
}

void TQlxConnection::SetClientType(int clientType)
{
    if (clientType < 1 || clientType > 6)
        throw QlxConnectionError("Illegal qlxClient type");
    m_clientType = clientType;
}

void TQlxConnection::SetActive(bool active)
{
    if (!active) {
        // Also while negotiating (Active still false): the thread must not live on unasked.
        StopThread();
        m_active = false;
        return;
    }
    if (m_active || m_info)
        return; // already active, or a thread is on its way
    auto info = std::make_unique<TThreadInfo>(this, &m_recvQueue);
    info->ClientType = m_clientType;
    auto *thread = new TClientThread(m_host, info.get(), m_port);
    info->Thread = thread;
    m_info = info.release();
    m_stopping = false;
    m_negotiated = false;
    connect(thread->Thread(), &QThread::finished, this, [this, thread] { ClientThreadTerminate(thread); },
            Qt::QueuedConnection);
    thread->Start();
}

void TQlxConnection::CloseHandingOn(int waitMs)
{
    TClientThread *client = m_info ? m_info->Thread : nullptr;
    SetActive(false);
    bool ended = true;
    if (client && !client->Thread()->wait(QDeadlineTimer(waitMs))) {
        ended = false;
        AppendErrorLog(kDispatchLog, QStringLiteral("socket thread still running after %1 ms; closing").arg(waitMs), 1);
        // Its end is not reported later either: the caller has moved on, and the destructor
        // still stops and joins it.
        client->Thread()->disconnect(this);
    }
    // A handler may end this object: nothing of it is touched once it is gone.
    const QPointer<TQlxConnection> self(this);
    while (self && m_recvQueue.Count() > 0)
        DispatchInBound();
    // The close is reported now, in its place among what the caller does next, not whenever
    // the queued report of the thread's end comes round (that one then finds nothing to do).
    if (self && ended && client)
        ClientThreadTerminate(client);
}

void TQlxConnection::StopThread()
{
    if (m_info && m_info->Thread) {
        m_info->Thread->Stop();
        m_stopping = true;
    }
}

bool TQlxConnection::SendPacket(const TQlxHeader &header, const QByteArray &data)
{
    if (!m_info || !m_info->Thread || m_stopping) {
        // A thread that was asked to stop may already have written its last packet.
        AppendErrorLog(kSendLog,
                       QStringLiteral("packet %1 dropped: %2")
                           .arg(header.Opcode)
                           .arg(m_info && m_stopping ? QStringLiteral("connection closing") : QStringLiteral("no connection")),
                       1);
        return false;
    }
    auto packet = std::make_unique<TQPacket>();
    packet->Header = header;
    packet->Data = m_useCompression ? QlxCompress(data) : data;
    packet->Header.DataLen = qint32(packet->Data.size());
    m_info->SendQueue.Push(std::move(packet));
    m_info->Thread->WakeToSend();
    return true;
}

bool TQlxConnection::event(QEvent *e)
{
    switch (int(e->type())) {
    case WM_QLX_PACKET:
        if (m_active && !m_destroying)
            DispatchInBound();
        else
            m_recvQueue.WakeDropped(); // the packets wait; HandleNegotiated wakes them
        return true;
    case WM_QLX_SOCKETERROR:
        HandleSocketError(static_cast<QlxSocketErrorEvent *>(e)->Code);
        return true;
    case WM_QLX_NEGOTIATED: {
        auto *n = static_cast<QlxNegotiatedEvent *>(e);
        HandleNegotiated(n->Kind, n->Result);
        return true;
    }
    default:
        return QObject::event(e);
    }
}

void TQlxConnection::DispatchInBound()
{
    bool more = false;
    bool resumeReader = false;
    std::unique_ptr<TQPacket> packet = m_recvQueue.TakeNext(&more, &resumeReader);
    // One packet per event. The next event is posted before this packet is handled, so that an
    // exception cannot stop the draining, and so that a nested event loop inside the handler (a
    // modal dialog) sees a fresh post and dispatches the packets behind this one.
    if (more)
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_QLX_PACKET)));
    if (resumeReader && m_info && m_info->Thread)
        m_info->Thread->ResumeReading();
    if (!packet)
        return;

    int step = 3;
    try {
        const TQlxHeader header = packet->Header;
        // A version packet is never handed on, but it still takes part in the repeat check below.
        bool handOn = true;
        if (header.Opcode == tcBASE_VERSION) {
            handOn = false;
            // Only the version number is compared, and it leads the record: a record that is cut
            // short, or that came compressed (its first two bytes stay as they are), still says
            // which version the server speaks. Only a payload too short to hold it is dropped.
            if (packet->Data.size() < 2) {
                m_dispatchLog.write(QStringLiteral("version packet too short"),
                                    QStringLiteral("version packet of %1 bytes dropped: too short for a version number")
                                        .arg(packet->Data.size()),
                                    step);
            } else {
                const TQlxVersion theirs = TQlxVersion::fromBytes(packet->Data);
                if (theirs.Version != QlxProtocolVersion) {
                    AppendErrorLog(kDispatchLog,
                                   QStringLiteral("server speaks version 0x%1; closing").arg(theirs.Version, 4, 16, QLatin1Char('0')),
                                   step);
                    SetActive(false);
                    return;
                }
            }
        }
        step = 4;
        if (header.SendMode == 2) {
            if (header.SeqNo == m_lastHeader.SeqNo)
                return; // a repeat
            m_lastHeader = header;
        }
        if (!handOn)
            return;
        step = 5;
        if (!m_onData)
            return;
        QByteArray data = packet->Data;
        if (m_useCompression) {
            bool ok = false;
            data = QlxDecompress(packet->Data, &ok);
            if (!ok) {
                m_dispatchLog.write(QStringLiteral("payload does not decompress"),
                                    QStringLiteral("packet %1 dropped: its payload of %2 bytes does not decompress")
                                        .arg(header.Opcode).arg(packet->Data.size()),
                                    step);
                return;
            }
        }
        step = 6;
        // The handler may run a nested loop and even destroy this object; nothing of ours is
        // touched after it returns.
        const DataHandler handler = m_onData;
        try {
            handler(packet->Info, header, data);
        } catch (...) {
            // Not through m_dispatchLog: this object may be gone by now.
            AppendErrorLog(kDispatchLog,
                           QStringLiteral("packet %1: handler raised: %2").arg(header.Opcode).arg(messageOf(std::current_exception())),
                           step);
        }
    } catch (...) {
        AppendErrorLog(kDispatchLog, messageOf(std::current_exception()), step);
    }
}

void TQlxConnection::HandleNegotiated(int kind, int result)
{
    int step = 1;
    try {
        if (kind != 2)
            return;
        step = 2;
        if (m_negotiated) {
            // One negotiation per session: a second result would start the login over.
            AppendErrorLog(kNegotiationLog, QStringLiteral("negotiation result %1 after the negotiation: ignored").arg(result),
                           step);
            return;
        }
        m_negotiated = true;
        switch (result) {
        case QlxNegotiationAccepted:
            // An answer that was already on its way when SetActive(false) stopped the thread
            // must not make a closing connection active again.
            if (m_stopping)
                return;
            m_active = true;
            // Packets that came before the answer wait in the queue; start draining them.
            if (m_recvQueue.ClaimWake())
                QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_QLX_PACKET)));
            step = 3;
            FireEvent(evSessionConnected, QString(), 0);
            break;
        case QlxNegotiationMismatch:
            step = 4;
            FireEvent(evVersionMismatch, QStringLiteral("Qlx Net versions do not match"), 9981);
            break;
        case QlxNegotiationOther:
            step = 5;
            FireEvent(evUnknownError, QStringLiteral("Unknown net error occured. Possibly net version conflict"), 9980);
            break;
        default:
            break;
        }
    } catch (...) {
        AppendErrorLog(kNegotiationLog, messageOf(std::current_exception()), step);
    }
}

void TQlxConnection::HandleSocketError(int code)
{
    const QString text = SocketErrorText(code);
    try {
        if (m_onSocketError) {
            m_onSocketError(this, text, code);
            return;
        }
        PromptRequest request;
        request.kind = PromptKind::Plain;
        request.caption = QCoreApplication::applicationName();
        request.text = text;
        request.buttons = mbOK;
        Prompter::current().show(request);
    } catch (...) {
        AppendErrorLog(kSocketErrorLog, messageOf(std::current_exception()), 1);
    }
}

void TQlxConnection::ClientThreadTerminate(TClientThread *thread)
{
    int step = 1;
    try {
        if (!m_info || m_info->Thread != thread)
            return;
        step = 2;
        TThreadInfo *info = m_info;
        m_info = nullptr;
        thread->Wait();
        delete thread;
        step = 3;
        // Packets still waiting are handed on later without the record they came from.
        m_recvQueue.DetachInfo(info);
        // Queued after the thread had ended, before this handler ran: they are lost, say so.
        if (const int unsent = info->SendQueue.Count())
            AppendErrorLog(kSendLog, QStringLiteral("%1 packet(s) never sent: the connection had ended").arg(unsent), 2);
        delete info;
        step = 4;
        FireEvent(evSessionClosed, QString(), 0);
    } catch (...) {
        AppendErrorLog(kTerminateLog, messageOf(std::current_exception()), step);
    }
}

void TQlxConnection::FireEvent(int code, const QString &msg, int number)
{
    if (!m_onEvent)
        return;
    try {
        const EventHandler handler = m_onEvent;
        handler(this, code, msg, number);
    } catch (...) {
        AppendErrorLog(kEventLog, messageOf(std::current_exception()), code);
    }
}
