#include "qlxthread.h"

#include "bidmoorutils.h"
#include "sockerrors.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QThread>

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

TClientThread::TClientThread(const QString &host, TThreadInfo *info, const QString &port)
    : m_host(host), m_port(port), m_info(info), m_thread(new QThread)
{
    m_thread->setObjectName(QStringLiteral("Qlx socket"));
    m_pending.setLogger([](const QString &line) { AppendErrorLog(QString::fromLatin1(LogFile), line, 20); });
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
    int step = 1;
    try {
        char buffer[4096];
        for (;;) {
            const qint64 n = m_socket->read(buffer, sizeof buffer);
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
                    AppendErrorLog(QString::fromLatin1(LogFile),
                                   QStringLiteral("frame of %1 bytes dropped: shorter than a header").arg(body.size()),
                                   step);
                    continue;
                }
                packet->Info = m_info;
                if (packet->Header.Opcode == tcBASE_NEGOTIATE) {
                    step = 4;
                    const qint32 answer = packet->Header.N2;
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
    m_info->RecvQueue->Push(std::move(packet));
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
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    m_thread->quit();
}
