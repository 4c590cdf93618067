#pragma once
// The socket thread of a Qlx connection. A worker object living on its own QThread owns the TCP
// socket: it connects, sends the negotiation frame, cuts the received stream into packets and
// writes the packets queued for it. It meets the user-interface thread only in two
// mutex-guarded queues and in events posted to the connection object (one packet per event).
#include "bidmoorutils.h"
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

// The connection's receive queue: filled by the socket thread, emptied one packet per posted
// event on the user-interface thread, each operation under the queue's own lock only.
//
// A server can send far faster than the clock can show. Of the price ticks only the newest
// matters, so a tick that arrives when the newest packet still waiting is also a tick replaces
// that tick in its place: a tick never overtakes a packet that arrived before it (a round
// result, a new lot), and every other packet keeps its place and is never dropped. Ticks sent
// as repeatable packets (SendMode 2) take part in the connection's repeat check and are left
// alone.
//
// The queue is bounded: past its cap the ticks that a later tick in the queue supersedes are
// dropped, and when it is still full the socket thread stops reading until the queue has drained
// to half, so the server waits in TCP instead of our memory growing.
//
// Wake-ups: at most one posted event is outstanding; whoever takes a packet and leaves more
// behind posts the next one, so a flood cannot fill the event queue with wake-ups either.
class TReceiveQueue
{
public:
    static constexpr int DefaultMaxPackets = 20000;
    static constexpr qint64 DefaultMaxBytes = 32 * 1024 * 1024;

    // Socket thread. True when the caller must post a wake-up event.
    bool Push(std::unique_ptr<TQPacket> packet);
    // Socket thread, before each read: true when the queue is full; the reader then waits to be
    // resumed. *droppedTicks: superseded ticks dropped to make room.
    bool ReaderMustWait(int *droppedTicks);
    // Socket thread, when it reads whatever the queue holds (the session's end): drops the
    // superseded ticks when the queue is past its cap, and returns how many.
    int DropSupersededTicks();

    // User-interface thread, one call per wake-up event: the oldest packet, or null. *more: packets
    // remain and the caller must post the next wake-up; *resumeReader: the reader waited and the
    // queue has drained enough for it to go on.
    std::unique_ptr<TQPacket> TakeNext(bool *more, bool *resumeReader);
    // A wake-up event that is not going to take a packet (the connection is not dispatching).
    void WakeDropped();
    // True when packets wait and no wake-up is outstanding: the caller must post one.
    bool ClaimWake();

    int Count() const;
    qint64 Bytes() const;
    // Ticks dropped past the cap, since construction.
    qint64 DroppedTicks() const;
    void SetLimits(int maxPackets, qint64 maxBytes);
    // Forgets a thread record that is about to be freed, in the packets still waiting.
    void DetachInfo(const TThreadInfo *info);

private:
    static bool isTick(const TQPacket &p);
    int dropSupersededLocked();
    static qint64 sizeOf(const TQPacket &p) { return TQlxHeader::Size + p.Data.size(); }
    bool fullLocked() const { return int(m_items.size()) >= m_maxPackets || m_bytes >= m_maxBytes; }

    mutable QMutex m_lock;
    std::deque<std::unique_ptr<TQPacket>> m_items;
    qint64 m_bytes = 0;
    int m_maxPackets = DefaultMaxPackets;
    qint64 m_maxBytes = DefaultMaxBytes;
    bool m_wakePosted = false;
    bool m_readerWaiting = false;
    qint64 m_dropped = 0;
};

// What a socket thread and its connection share. The connection creates it and frees it once
// the thread has ended, so it outlives every use the thread makes of it.
class TThreadInfo
{
public:
    TThreadInfo(QObject *uiWindow, TReceiveQueue *recvQueue) : UIWindow(uiWindow), RecvQueue(recvQueue) {}

    TClientThread *Thread = nullptr;
    TThreadQueue SendQueue;            // owned: packets waiting to be written
    QObject *UIWindow;                 // receives the thread's events
    TReceiveQueue *RecvQueue;          // the connection's, not owned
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
    // Goes on reading after the receive queue was full.
    void ResumeReading();
    // Joins the thread; true when it has ended.
    bool Wait(int timeoutMs = -1);
    QThread *Thread() const { return m_thread; }

    QString Host() const { return m_host; }
    QString Port() const { return m_port; }

    // Error log of the thread in the program folder.
    static constexpr const char *LogFile = "TClientThread.log";
    // What the socket itself buffers while the receive queue is full.
    static constexpr qint64 SocketReadBuffer = 256 * 1024;

private:
    void Execute();
    void Connected();
    void ReadAvailable();
    void ReadFromSocket(bool whateverTheQueue);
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
    ErrorLogLimiter m_log;
    bool m_connected = false;
    bool m_finished = false;
    bool m_negotiated = false;      // the server's answer to the negotiation has arrived
    bool m_accepted = false;        // ... and it accepted our version
    bool m_waitingForQueue = false; // reading stopped: the receive queue is full
};
