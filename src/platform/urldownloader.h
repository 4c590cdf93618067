#pragma once
// A GET of one address into a file, with progress and an outcome that tells what came: the HTTP
// status, a network error, the bytes written and the announced length. A download that stalls or
// grows past its cap is ended (a server that never stops would otherwise fill the disk, one that
// stops sending would keep the caller waiting for ever). Whether the file is a usable program is
// judged apart, by the checks below, before anything is put in place.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

class UrlDownloader : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultStallMs = 30000;
    static constexpr qint64 DefaultMaxBytes = 200LL * 1024 * 1024;
    // The whole download must come within DeadlineGraceMs plus the time its size takes at this
    // rate: a server that drips a byte now and then, just inside the stall time, ends too.
    static constexpr qint64 DefaultMinBytesPerSecond = 16 * 1024;
    static constexpr int DefaultDeadlineGraceMs = 60000;

    struct Outcome
    {
        int httpStatus = 0;
        bool networkError = false;
        QString errorText;
        qint64 bytesWritten = 0;
        qint64 contentLength = -1; // -1 when the server named none
        bool writeFailed = false;
        bool stalled = false;  // no byte came for the stall time
        bool tooLarge = false; // announced or received more than the cap
        bool timedOut = false; // not whole by the overall deadline
        bool cancelled = false; // ended by cancel()
    };

    explicit UrlDownloader(QObject *parent = nullptr);
    ~UrlDownloader() override;

    // The download fails when no byte comes for this long (milliseconds).
    void setStallMs(int ms) { m_stallMs = ms; }
    int stallMs() const { return m_stallMs; }
    // The download fails as soon as more than this many bytes are announced or have come.
    void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }
    qint64 maxBytes() const { return m_maxBytes; }
    // The overall deadline: graceMs plus the announced length (or, while none is announced, the
    // cap) at bytesPerSecond.
    void setMinBytesPerSecond(qint64 bytesPerSecond) { m_minRate = qMax<qint64>(1, bytesPerSecond); }
    void setDeadlineGraceMs(int graceMs) { m_graceMs = graceMs; }
    // The milliseconds a download of that many bytes may take in all.
    qint64 deadlineMsFor(qint64 bytes) const;

    // Starts the GET; the file is created (replacing one of that name) and filled as data comes.
    void start(const QUrl &url, const QString &fileName);
    // Starts and waits, letting the event loop run, until finished; returns the outcome.
    Outcome run(const QUrl &url, const QString &fileName);
    bool isRunning() const { return m_reply != nullptr; }
    // Ends a running download; its outcome says cancelled.
    void cancel();

signals:
    void progress(qint64 received, qint64 total); // total 0 while unknown
    void finished(const UrlDownloader::Outcome &outcome);

private:
    void onReadyRead();
    void onFinished();
    void onMetaData();
    void fail(bool Outcome::*flag, const QString &text);

    QNetworkAccessManager *m_manager;
    QNetworkReply *m_reply = nullptr;
    QFile *m_file = nullptr;
    QTimer *m_stallTimer;
    QTimer *m_deadline;
    QElapsedTimer m_clock; // since the start
    qint64 m_deadlineMs = 0; // the overall deadline in force, from the start
    Outcome m_outcome;
    int m_stallMs = DefaultStallMs;
    qint64 m_maxBytes = DefaultMaxBytes;
    qint64 m_minRate = DefaultMinBytesPerSecond;
    int m_graceMs = DefaultDeadlineGraceMs;
};

// The checks a downloaded program passes before it may replace the running one. Each returns why
// the file fails, empty when it passes.
namespace downloadcheck {

// The ELF header's program and section header tables, and every segment and section with data,
// lie inside the file: a file cut short anywhere past its first bytes fails here.
QString elfTablesInside(const QString &fileName);
// The file, made executable, runs with the version switch, ends with code 0 within the time and
// prints the version line of programName: any program ends with 0 when it ignores the switch.
// It runs in an empty folder of its own, with nothing on standard input; of what it prints only
// the first line is kept (a few KB at most), and a program that goes on printing is ended. Once it
// has ended, whatever it answered, every process it started is ended too, also one that left its
// process group or session: the check's own process is their subreaper, and the caller is for the
// check's time, for what a program leaves that stops or kills the check's process (which is then
// refused). The check's process and the program end with the caller. While it waits, the event
// loop runs, so the caller's window stays live, and no wait after it lasts past a short deadline;
// cancelled, when given, is asked as it waits and ends the check when it gives true, as does an
// event loop that is ended from outside (the program ends).
QString runsWithVersionSwitch(const QString &fileName, const QString &programName, int timeoutMs = 10000,
                              const std::function<bool()> &cancelled = {});

} // namespace downloadcheck
