#pragma once
// The one object through which Bidmoor talks to the auction server. It lives on the user-interface
// thread, starts and stops the socket thread, negotiates the protocol version through it, hands
// each received packet to one handler after undoing the compression, drops repeated packets,
// checks the server's version packet, queues outgoing packets and reports connection events.
//
// Dispatch is re-entrant: a handler may run a nested event loop (a modal dialog) in which the
// next packets are dispatched before it returns.
#include "qlxpacket.h"
#include "qlxthread.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

// Connection events.
enum {
    evSessionConnected = 10,
    evSessionClosed = 11,
    evBGException = 12,
    evDataSent = 13,
    evError = 14,
    evLineTooLong = 15,
    evSocksError = 16,
    evPingTimeout = 17,
    evPacketTimeout = 18,
    evVersionMismatch = 20,
    evUnknownError = 21,
};

// Raised by the setters: a host or port changed on an active connection, an illegal client type.
class QlxConnectionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TQlxConnection : public QObject
{
    Q_OBJECT
public:
    using DataHandler = std::function<void(const TThreadInfo *info, const TQlxHeader &header, const QByteArray &data)>;
    using EventHandler = std::function<void(TQlxConnection *sender, int code, const QString &msg, int number)>;
    using SocketErrorHandler = std::function<void(TQlxConnection *sender, const QString &text, int code)>;

    // Client type 1, compression on, inactive, no thread.
    explicit TQlxConnection(QObject *owner = nullptr);
    // Stops a running socket thread, lets it write what is queued, and joins it.
    ~TQlxConnection() override;

    void SetHost(const QString &host);
    void SetPort(const QString &port);
    void SetClientType(int clientType);
    QString Host() const { return m_host; }
    QString Port() const { return m_port; }
    int ClientType() const { return m_clientType; }

    // True starts the socket thread (Active becomes true when the server accepts the version);
    // false stops a running thread, also while it is still negotiating.
    void SetActive(bool active);
    bool Active() const { return m_active; }
    // Ends the connection from this side (as SetActive(false)), waits up to waitMs for the socket
    // thread to end, and then hands on at once every packet it had received: nothing that reached
    // the program stays unhandled behind the closed connection.
    void CloseHandingOn(int waitMs);

    bool UseCompression() const { return m_useCompression; }
    void SetUseCompression(bool on) { m_useCompression = on; }

    void SetOnData(DataHandler handler) { m_onData = std::move(handler); }
    void SetOnEvent(EventHandler handler) { m_onEvent = std::move(handler); }
    void SetOnSocketError(SocketErrorHandler handler) { m_onSocketError = std::move(handler); }

    // Queues a packet for the socket thread (compressed when compression is on). Without a
    // running thread, or once SetActive(false) has stopped it, the packet is dropped with a log
    // line and the result is false.
    bool SendPacket(const TQlxHeader &header, const QByteArray &data);

    // Whether a socket thread is running (connecting, negotiating or connected).
    bool HasThread() const { return m_info != nullptr; }
    // Received packets not yet handed on.
    int PendingPackets() const { return m_recvQueue.Count(); }
    // The receive queue's cap (TReceiveQueue); set before SetActive(true).
    void SetReceiveLimits(int maxPackets, qint64 maxBytes) { m_recvQueue.SetLimits(maxPackets, maxBytes); }

protected:
    bool event(QEvent *e) override;

private:
    void DispatchInBound();
    void HandleNegotiated(int kind, int result);
    void HandleSocketError(int code);
    void ClientThreadTerminate(TClientThread *thread);
    void FireEvent(int code, const QString &msg, int number);
    void StopThread();

    QString m_host;
    QString m_port;
    int m_clientType = 1;
    bool m_active = false;
    bool m_useCompression = true;
    DataHandler m_onData;
    EventHandler m_onEvent;
    SocketErrorHandler m_onSocketError;
    TReceiveQueue m_recvQueue;
    TThreadInfo *m_info = nullptr; // the running TCP thread's record, owned
    ErrorLogLimiter m_dispatchLog;
    TQlxHeader m_lastHeader;       // of the last SendMode 2 packet
    bool m_destroying = false;
    bool m_stopping = false;       // the running thread was asked to stop (SetActive(false))
    bool m_negotiated = false;     // the running thread's negotiation result has been handled
};
