#pragma once
// The socket thread of a Qlx connection. A worker object living on its own QThread owns the TCP
// socket: it connects, sends the negotiation frame, cuts the received stream into packets and
// writes the packets queued for it. It meets the user-interface thread only in two
// mutex-guarded queues and in events posted to the connection object (one per packet).
#include "qlxpacket.h"

#include <QEvent>
#include <QMutex>
#include <QObject>
#include <QString>
#include <deque>
#include <memory>

class QTcpSocket;
class QThread;
class TClientThread;

// Events posted by the socket thread to the connection object.
enum QlxEventType : int {
    WM_QLX_PACKET = 0x36DC,      // a packet was pushed onto the receive queue
    WM_QLX_SOCKETERROR = 0x36DD, // a socket error, with its Windows Sockets number
    WM_QLX_NEGOTIATED = 0x36E0,  // the server answered the negotiation
};

// Results of the negotiation as the socket thread reports them.
enum : int { QlxNegotiationAccepted = 1, QlxNegotiationMismatch = 10, QlxNegotiationOther = 11 };

class QlxSocketErrorEvent : public QEvent
{
public:
    explicit QlxSocketErrorEvent(int code) : QEvent(QEvent::Type(WM_QLX_SOCKETERROR)), Code(code) {}
    int Code;
};

class QlxNegotiatedEvent : public QEvent
{
public:
    QlxNegotiatedEvent(int kind, int result) : QEvent(QEvent::Type(WM_QLX_NEGOTIATED)), Kind(kind), Result(result) {}
    int Kind;
    int Result;
};

// First in, first out, each operation under the queue's own lock only.
class TThreadQueue
{
public:
    void Push(std::unique_ptr<TQPacket> packet);
    // The oldest packet, or null when empty.
    std::unique_ptr<TQPacket> Pop();
    int Count() const;
    void Clear();
    // Forgets a thread record that is about to be freed, in the packets still waiting.
    void DetachInfo(const TThreadInfo *info);

private:
    mutable QMutex m_lock;
    std::deque<std::unique_ptr<TQPacket>> m_items;
};

// What a socket thread and its connection share. The connection creates it and frees it once
// the thread has ended, so it outlives every use the thread makes of it.
class TThreadInfo
{
public:
    TThreadInfo(QObject *uiWindow, TThreadQueue *recvQueue) : UIWindow(uiWindow), RecvQueue(recvQueue) {}

    TClientThread *Thread = nullptr;
    TThreadQueue SendQueue;            // owned: packets waiting to be written
    QObject *UIWindow;                 // receives the thread's events
    TThreadQueue *RecvQueue;           // the connection's, not owned
    int Kind = 2;                      // the TCP thread
    int ClientType = 1;
    TQlxVersion VersionRecord;         // this side's, filled by the thread before it connects
};

// The TCP client thread. Create it, connect to Thread()'s finished signal, then Start(); Stop() and WakeToSend() may be called from
// any thread. The object itself is deleted by its owner once its QThread has finished.
class TClientThread : public QObject
{
    Q_OBJECT
public:
    TClientThread(const QString &host, TThreadInfo *info, const QString &port);
    ~TClientThread() override;

    void Start();
    // Writes everything queued, closes the session and ends the thread.
    void Stop();
    // Writes everything queued (nothing when the queue is empty).
    void WakeToSend();
    // Joins the thread; true when it has ended.
    bool Wait(int timeoutMs = -1);
    QThread *Thread() const { return m_thread; }

    QString Host() const { return m_host; }
    QString Port() const { return m_port; }

    // Error log of the thread in the program folder.
    static constexpr const char *LogFile = "TClientThread.log";

private:
    void Execute();
    void Connected();
    void ReadAvailable();
    void SocketError();
    void SessionClosed();
    void FlushSendQueue();
    void StopNow();
    void Finish();
    void WritePacket(const TQPacket &packet);
    void QueuePacket(std::unique_ptr<TQPacket> packet);
    void PostSocketError(int code);

    QString m_host;
    QString m_port;
    TThreadInfo *m_info;
    QThread *m_thread;
    QTcpSocket *m_socket = nullptr; // lives and dies on the socket thread
    QlxFrameCollector m_pending;
    bool m_connected = false;
    bool m_finished = false;
};
