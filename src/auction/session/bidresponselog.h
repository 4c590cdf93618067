#pragma once
// The bid-response log: with "Logga boð" on, every press of the bid key is written to
// BidResponseLog/yyyymmddcli.xml in the program folder, one file per day, so a disputed bid can
// be checked afterwards.
//
// A busy buyer presses the key some ten thousand times a day, so a press never rewrites the day's
// file: its element is written in place of the root's end tag, which follows it again, and the
// file stays a whole XML document after every press. The day's file is read once a run, token by
// token (no tree), to check that it is one of ours and where its end tag stands.
#include "shared/xmlguard.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

struct BidResponseEntry
{
    int ClientId = -1;
    double Price = 0;
    int LotId = 0;
    QString LotText;
    double PriceBegin = 0;
    QString PriceCaption; // lblCurrPrice as shown
    int BidState = 2;     // before the server's answer
    QDateTime At;
};

class TBidResponseLog
{
public:
    // A press takes some 400 bytes, so 16 MB hold some 40,000 presses, several times the busiest
    // day. The file is read as a stream, so what a read holds is the bytes; a press that would
    // carry the file past the cap is refused, so every file written is one that is read back.
    static constexpr qint64 ReadCap = qint64(16) << 20;
    // Counted as the read goes: no node can take less than one byte, so the node bound only keeps
    // a hostile file's work within what its bytes already bound.
    static constexpr xmlguard::Bounds Bounds{8, ReadCap, 16};

    // The eight texts of an entry, in the order of its elements.
    static QStringList Texts(const BidResponseEntry &entry);
    // The sum of the code page 1252 byte values of the texts run together, the last character left
    // out.
    static qint64 Checksum(const QStringList &texts);
    // "isBidding", "lostConnection", "notBidding" or "?".
    static QString BidStateText(int state);
    // The day's file.
    static QString FileFor(const QDate &day);

    // Writes one "resp" element into the day's file. False with the reason in *error when the file
    // cannot be read or written; a file that is not such a log, or that another program changed
    // into one that is not, is left as it is. A failed write leaves the file as it was.
    // The bytes reach the disk at Sync, not at each press: a burst of presses is synced once.
    bool Append(const BidResponseEntry &entry, QString *error);
    // Gets what was written to the disk; false with the reason when the system cannot.
    bool Sync(QString *error);

private:
    bool open(const QString &path, QString *error);

    QString m_path;   // the day's file checked in this run; empty while none is
    qint64 m_end = 0; // where the root's end tag starts
    qint64 m_size = 0;
    QByteArray m_tail; // the end tag and the blanks after it
    quint64 m_device = 0, m_inode = 0; // the file as it was left, so a replaced one is read again
};

// The log of a session: presses are written on a thread of their own in the order they come, so
// the user-interface thread (the clock, the bids) never waits on the disk, and synced once a burst
// of them is written. A failure is told on the thread that owns the writer.
class BidResponseWriter : public QObject
{
    Q_OBJECT
public:
    explicit BidResponseWriter(QObject *parent = nullptr);
    // Every press handed over is written before the writer goes.
    ~BidResponseWriter() override;

    void Append(const BidResponseEntry &entry);
    // Returns when every press handed over so far is written and synced (or failed).
    void WaitWritten();

signals:
    void failed(const QString &reason);

private:
    void tell(const QString &why); // from the log's thread
    void syncIfQueued();           // on the log's thread
    QThread m_thread;
    QObject *m_worker; // lives on m_thread
    TBidResponseLog m_log; // used on m_thread only
    bool m_syncQueued = false; // on m_thread: a sync waits behind the presses queued
};
