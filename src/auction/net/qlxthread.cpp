#include "qlxthread.h"

#include "qlxtypes.h"
#include "sockerrors.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>

void TThreadQueue::Push(std::unique_ptr<TQPacket> packet)
{
    QMutexLocker lock(&m_lock);
    m_items.push_back(std::move(packet));
}

std::unique_ptr<TQPacket> TThreadQueue::Pop()
{
    QMutexLocker lock(&m_lock);
    if (m_items.empty())
        return nullptr;
    std::unique_ptr<TQPacket> p = std::move(m_items.front());
    m_items.pop_front();
    return p;
}

int TThreadQueue::Count() const
{
    QMutexLocker lock(&m_lock);
    return int(m_items.size());
}

void TThreadQueue::Clear()
{
    QMutexLocker lock(&m_lock);
    m_items.clear();
}

void TThreadQueue::DetachInfo(const TThreadInfo *info)
{
    QMutexLocker lock(&m_lock);
    for (auto &p : m_items)
        if (p->Info == info)
            p->Info = nullptr;
}

bool TReceiveQueue::isTick(const TQPacket &p)
{
    return p.Header.Opcode == tcSETNewPrice && p.Header.SendMode != 2;
}

bool TReceiveQueue::Push(std::unique_ptr<TQPacket> packet)
{
    QMutexLocker lock(&m_lock);
    if (isTick(*packet) && !m_items.empty() && isTick(*m_items.back())) {
        // The waiting tick is the newest packet queued, so nothing queued after it is overtaken.
        m_bytes += sizeOf(*packet) - sizeOf(*m_items.back());
        m_items.back() = std::move(packet);
        return false; // its wake-up is already on its way
    }
    m_bytes += sizeOf(*packet);
    m_items.push_back(std::move(packet));
    if (m_wakePosted)
        return false;
    m_wakePosted = true;
    return true;
}

bool TReceiveQueue::ReaderMustWait(int *droppedTicks)
{
    QMutexLocker lock(&m_lock);
    *droppedTicks = dropSupersededLocked();
    m_readerWaiting = fullLocked();
    return m_readerWaiting;
}

int TReceiveQueue::DropSupersededTicks()
{
    QMutexLocker lock(&m_lock);
    return dropSupersededLocked();
}

int TReceiveQueue::dropSupersededLocked()
{
    if (!fullLocked())
        return 0;
    // Every tick but the newest is superseded. The newest stays where it is: a round result
    // queued after an older tick must still come after that tick's price.
    int dropped = 0;
    auto newest = std::find_if(m_items.rbegin(), m_items.rend(), [](const auto &p) { return isTick(*p); });
    if (newest != m_items.rend()) {
        const TQPacket *keep = newest->get();
        const auto end = std::remove_if(m_items.begin(), m_items.end(), [&](const std::unique_ptr<TQPacket> &p) {
            if (p.get() == keep || !isTick(*p))
                return false;
            m_bytes -= sizeOf(*p);
            ++dropped;
            return true;
        });
        m_items.erase(end, m_items.end());
        m_dropped += dropped;
    }
    return dropped;
}

std::unique_ptr<TQPacket> TReceiveQueue::TakeNext(bool *more, bool *resumeReader)
{
    QMutexLocker lock(&m_lock);
    *resumeReader = false;
    std::unique_ptr<TQPacket> p;
    if (!m_items.empty()) {
        p = std::move(m_items.front());
        m_items.pop_front();
        m_bytes -= sizeOf(*p);
    }
    *more = !m_items.empty();
    m_wakePosted = *more;
    if (m_readerWaiting && int(m_items.size()) <= m_maxPackets / 2 && m_bytes <= m_maxBytes / 2) {
        m_readerWaiting = false;
        *resumeReader = true;
    }
    return p;
}

void TReceiveQueue::WakeDropped()
{
    QMutexLocker lock(&m_lock);
    m_wakePosted = false;
}

bool TReceiveQueue::ClaimWake()
{
    QMutexLocker lock(&m_lock);
    if (m_items.empty() || m_wakePosted)
        return false;
    m_wakePosted = true;
    return true;
}

int TReceiveQueue::Count() const
{
    QMutexLocker lock(&m_lock);
    return int(m_items.size());
}

qint64 TReceiveQueue::Bytes() const
{
    QMutexLocker lock(&m_lock);
    return m_bytes;
}

qint64 TReceiveQueue::DroppedTicks() const
{
    QMutexLocker lock(&m_lock);
    return m_dropped;
}

void TReceiveQueue::SetLimits(int maxPackets, qint64 maxBytes)
{
    QMutexLocker lock(&m_lock);
    m_maxPackets = std::max(1, maxPackets);
    m_maxBytes = std::max<qint64>(1, maxBytes);
}

void TReceiveQueue::DetachInfo(const TThreadInfo *info)
{
    QMutexLocker lock(&m_lock);
    for (auto &p : m_items)
        if (p->Info == info)
            p->Info = nullptr;
}

TClientThread::TClientThread(const QString &host, TThreadInfo *info, const QString &port)
    : m_host(host), m_port(port), m_info(info), m_thread(new QThread), m_log(QString::fromLatin1(LogFile))
{
    m_thread->setObjectName(QStringLiteral("Qlx socket"));
    // Called on the socket thread only, as m_log's other users are.
    m_pending.setLogger([this](const QString &line) { m_log.write(line, line, 20); });
}

TClientThread::~TClientThread()
{
    if (m_thread->isRunning()) {
        Stop();
        m_thread->wait();
    }
    delete m_thread;
}

void TClientThread::Start()
{
    QThread *owner = QThread::currentThread();
    moveToThread(m_thread);
    connect(m_thread, &QThread::started, this, &TClientThread::Execute, Qt::DirectConnection);
    // The last thing on the socket thread: the socket dies where it lived, and this object goes
    // back to its owner's thread so the owner can delete it cleanly.
    connect(m_thread, &QThread::finished, this, [this, owner] {
        delete m_socket;
        m_socket = nullptr;
        moveToThread(owner);
    }, Qt::DirectConnection);
    m_thread->start();
}

void TClientThread::Stop()
{
    QMetaObject::invokeMethod(this, &TClientThread::StopNow, Qt::QueuedConnection);
}

void TClientThread::WakeToSend()
{
    QMetaObject::invokeMethod(this, &TClientThread::FlushSendQueue, Qt::QueuedConnection);
}

void TClientThread::ResumeReading()
{
    QMetaObject::invokeMethod(this, &TClientThread::ReadAvailable, Qt::QueuedConnection);
}

bool TClientThread::Wait(int timeoutMs)
{
    return m_thread->wait(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs));
}

void TClientThread::Execute()
{
    int step = 1;
    try {
        InitQlxVersion(m_info->VersionRecord);
        m_info->Kind = 2;
        step = 2;
        m_socket = new QTcpSocket;
        // Bounded, so that while the receive queue is full the server waits in TCP.
        m_socket->setReadBufferSize(SocketReadBuffer);
        connect(m_socket, &QTcpSocket::connected, this, &TClientThread::Connected);
        connect(m_socket, &QTcpSocket::readyRead, this, &TClientThread::ReadAvailable);
        connect(m_socket, &QTcpSocket::disconnected, this, &TClientThread::SessionClosed);
        connect(m_socket, &QTcpSocket::errorOccurred, this, &TClientThread::SocketError);
        step = 3;
        bool ok = false;
        const uint port = m_port.trimmed().toUInt(&ok);
        if (!ok || port == 0 || port > 65535) {
            // Said plainly rather than ending without a word: the user typed the port.
            AppendErrorLog(QString::fromLatin1(LogFile), QStringLiteral("invalid port \"%1\"").arg(m_port), step);
            PostSocketError(10022);
            Finish();
            return;
        }
        step = 4;
        m_socket->connectToHost(m_host.trimmed(), quint16(port));
    } catch (const std::exception &e) {
        AppendErrorLog(QString::fromLatin1(LogFile), QString::fromUtf8(e.what()), step);
        Finish();
    }
}

void TClientThread::Connected()
{
    m_connected = true;
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_pending.clear();
    // The negotiation goes first and bypasses the queue; it is never compressed.
    const TQlxHeader header = MakeHeader(tcBASE_NEGOTIATE, 0, m_info->ClientType, 0);
    m_socket->write(QlxBuildFrame(header, m_info->VersionRecord.toBytes()));
    // Anything queued while connecting follows it.
    FlushSendQueue();
}

void TClientThread::ReadAvailable()
{
    ReadFromSocket(false);
}

void TClientThread::ReadFromSocket(bool whateverTheQueue)
{
    if (m_finished || !m_socket)
        return;
    int step = 1;
    try {
        char buffer[4096];
        for (;;) {
            int dropped = 0;
            // At the end of a session the reader takes what the socket still holds without
            // waiting, but superseded ticks still give way past the cap: only the newest price
            // matters, and the queue must not swell by a socket buffer's worth of them.
            bool full = false;
            if (whateverTheQueue)
                dropped = m_info->RecvQueue->DropSupersededTicks();
            else
                full = m_info->RecvQueue->ReaderMustWait(&dropped);
            if (dropped > 0)
                m_log.write(QStringLiteral("superseded price ticks dropped"),
                            QStringLiteral("receive queue full: %1 superseded price tick(s) dropped").arg(dropped), step);
            if (full) {
                if (!m_accepted) {
                    // Nothing empties the queue before the server has accepted us, so waiting
                    // would hang for good; a server that floods us before its answer is refused.
                    m_log.write(QStringLiteral("receive queue full before the negotiation"),
                                QStringLiteral("receive queue full (%1 packets) before the server accepted the "
                                               "negotiation; closing")
                                    .arg(m_info->RecvQueue->Count()),
                                step);
                    StopNow();
                    return;
                }
                if (!m_waitingForQueue)
                    m_log.write(QStringLiteral("receive queue full"),
                                QStringLiteral("receive queue full (%1 packets, %2 bytes): reading paused")
                                    .arg(m_info->RecvQueue->Count())
                                    .arg(m_info->RecvQueue->Bytes()),
                                step);
                m_waitingForQueue = true;
                return; // ResumeReading() goes on once the connection has taken enough
            }
            m_waitingForQueue = false;
            const qint64 n = m_socket->read(buffer, sizeof buffer);
            if (n < 0 && m_socket->state() != QAbstractSocket::ConnectedState)
                break; // closed, and everything it held has been read
            if (n < 0)
                throw std::runtime_error("read from socket failed");
            if (n == 0)
                break;
            step = 2;
            m_pending.append(buffer, n);
            QByteArray body;
            while (m_pending.next(&body)) {
                step = 3;
                auto packet = std::make_unique<TQPacket>();
                if (!QlxParseFrame(body, &packet->Header, &packet->Data)) {
                    m_log.write(QStringLiteral("frame shorter than a header"),
                                QStringLiteral("frame of %1 bytes dropped: shorter than a header").arg(body.size()),
                                step);
                    continue;
                }
                packet->Info = m_info;
                if (packet->Header.Opcode == tcBASE_NEGOTIATE) {
                    step = 4;
                    const qint32 answer = packet->Header.N2;
                    if (m_negotiated) {
                        // The negotiation happens once per session; another answer would make the
                        // connection start over (a second login) in the middle of a session.
                        m_log.write(QStringLiteral("negotiation answer after the negotiation"),
                                    QStringLiteral("negotiation answer %1 after the negotiation had finished: ignored")
                                        .arg(answer),
                                    step);
                        continue;
                    }
                    m_negotiated = true;
                    m_accepted = answer == QlxNegotiateAccepted;
                    const int result = answer == QlxNegotiateAccepted ? QlxNegotiationAccepted
                        : answer == QlxNegotiateVersionMismatch       ? QlxNegotiationMismatch
                                                                      : QlxNegotiationOther;
                    QCoreApplication::postEvent(m_info->UIWindow, new QlxNegotiatedEvent(m_info->Kind, result));
                }
                step = 5;
                QueuePacket(std::move(packet));
            }
        }
    } catch (const std::exception &e) {
        AppendErrorLog(QString::fromLatin1(LogFile), QString::fromUtf8(e.what()), step);
        StopNow();
    }
}

void TClientThread::QueuePacket(std::unique_ptr<TQPacket> packet)
{
    if (m_info->RecvQueue->Push(std::move(packet)))
        QCoreApplication::postEvent(m_info->UIWindow, new QEvent(QEvent::Type(WM_QLX_PACKET)));
}

void TClientThread::SocketError()
{
    const QAbstractSocket::SocketError error = m_socket->error();
    // The server closing the session is the normal end of a run, not an error to show.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    PostSocketError(SocketErrorCode(error));
    if (!m_connected)
        Finish(); // the connect failed: nothing more to do here
}

void TClientThread::PostSocketError(int code)
{
    QCoreApplication::postEvent(m_info->UIWindow, new QlxSocketErrorEvent(code));
}

void TClientThread::SessionClosed()
{
    // What the socket still holds arrived before the close and is handed on like the rest; it is
    // at most the socket's bounded buffer, so the queue's cap may give way for it.
    ReadFromSocket(true);
    Finish();
}

void TClientThread::FlushSendQueue()
{
    if (!m_connected || m_finished || !m_socket)
        return; // written once the session is up
    while (std::unique_ptr<TQPacket> packet = m_info->SendQueue.Pop())
        WritePacket(*packet);
}

void TClientThread::WritePacket(const TQPacket &packet)
{
    m_socket->write(QlxBuildFrame(packet.Header, packet.Data));
}

void TClientThread::StopNow()
{
    if (m_finished)
        return;
    FlushSendQueue();
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
        // Closing from our side: no further socket events, but what was queued still goes out.
        m_socket->disconnect(this);
        m_socket->disconnectFromHost();
        if (m_socket->state() != QAbstractSocket::UnconnectedState)
            m_socket->waitForDisconnected(3000);
    }
    Finish();
}

void TClientThread::Finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_connected = false;
    m_log.flush();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    m_thread->quit();
}
