#pragma once
// The serving side of our SOAP 1.1 calls: a small HTTP/1.1 server on loopback that reads
// remote-procedure requests and writes answers or faults. The stand-in services are built on it,
// and it can be told to fail in each way a real service fails (empty answer, SOAP fault, HTTP 500,
// an unreadable answer, an answer later than the client waits).
#include <QByteArray>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QString>
#include <QStringList>
#include <functional>

class QJsonValue;
class QTcpServer;
class QTcpSocket;

struct SoapArg
{
    QString name;
    QString type;   // the xsi:type as written, for example "xsd:int"
    QString text;
};

// One request as it arrived.
struct SoapServerRequest
{
    QDateTime time;
    QString httpMethod;
    QString path;
    QByteArray soapAction;   // header value without its quotes
    QByteArray contentType;
    QByteArray body;         // empty once the record no longer holds it (see SoapHttpServer::requests)
    qint64 bodySize = 0;     // as it arrived
    QString method;          // local name of the request element
    QString nameSpace;       // its namespace
    QList<SoapArg> args;     // in the order they came; their texts go with the body
    QString arg(const QString &name) const;
};

// Thrown by a handler to answer with a SOAP fault.
struct SoapFaultAnswer
{
    QString code;
    QString text;
};

enum class SoapFailureMode { None, Empty, Fault, Http500, Malformed, Delay };

struct SoapFailure
{
    SoapFailureMode mode = SoapFailureMode::None;
    int delayMs = 0;         // Delay: the answer comes this much later
    QString text;            // Fault: the fault string (a default when empty)
};

// "none", "empty", "fault", "http500", "malformed", "delay"; an unknown text gives false.
bool soapFailureModeFromText(const QString &text, SoapFailureMode *mode);

class SoapHttpServer : public QObject
{
    Q_OBJECT
public:
    // Returns the text of the answer's return element, or throws SoapFaultAnswer.
    using Handler = std::function<QString(const SoapServerRequest &)>;

    // Request bodies above this are refused with HTTP 413 before they are read in.
    static constexpr qint64 MaxBodyBytes = 8ll * 1024 * 1024;
    // A request not whole this long after its connection came is answered 408 and what it sent
    // is freed: a client that trickles a body, or stops short of its end, holds nothing for long.
    static constexpr int DefaultRequestDeadlineMs = 60000;
    void setRequestDeadlineMs(int ms) { m_requestDeadlineMs = ms; }
    // Requests on their way in claim, all together, at most this: each the bytes it has sent and,
    // once its header is read, its whole declared length. A request whose claim would pass it is
    // answered 503 and closed at once; those already admitted go on.
    static constexpr qint64 UnfinishedBytesInAll = 32ll * 1024 * 1024;

    // Connections open at once: at most this, and never more than the files the process may open
    // less FilesKept. At the bound a new connection takes the place of the one open longest that
    // has sent nothing; when every one is sending, the new one is answered 503 and closed.
    static constexpr int MaxConnections = 256;
    static constexpr unsigned FilesKept = 64;
    // When the system has no file for a new connection, accepting rests this long (or until a
    // connection ends) instead of being told of the waiting connection again at once.
    static constexpr int AcceptRestMs = 100;
    int maxConnections() const { return m_maxConnections; }
    int openConnections() const { return int(m_open.size()); }
    // Idle connections closed to make room for new ones.
    int idleClosed() const { return m_idleClosed; }

    SoapHttpServer(const QString &path, const QString &nameSpace, QObject *parent = nullptr);
    ~SoapHttpServer() override;

    // Further paths the same service answers at (the programs' settings may name another path than
    // the interface's own default).
    void addPath(const QString &path);
    QStringList paths() const { return m_paths; }

    bool listen(quint16 port = 0);   // 127.0.0.1 only; 0 picks a free port
    quint16 port() const;
    QString url() const;             // http://127.0.0.1:PORT + the first path
    QString errorString() const;

    void setHandler(Handler handler) { m_handler = std::move(handler); }

    // A failure for one method, or for every method when method is "*" (a method's own wins).
    void setFailure(const QString &method, const SoapFailure &failure);
    void clearFailures() { m_failures.clear(); }
    // Reads {"hello": {"mode": "empty"}, "*": {"mode": "delay", "delayMs": 5000}, ...}; false and a
    // message on a bad entry.
    bool loadFailures(const QJsonValue &value, QString *error);

    // The requests answered, oldest first, the last RequestsKept. Their bodies and argument texts
    // are kept, the latest first, while all of it stays within RequestBytesKept; an older request,
    // or one larger than that on its own, keeps only its call. So a request's body is not held
    // once it is answered, and a run of large posts leaves the server as it found it.
    static constexpr int RequestsKept = 1000;
    static constexpr qint64 RequestBytesKept = 1024 * 1024;
    QList<SoapServerRequest> requests() const { return m_requests; }
    void clearRequests();
    // Bytes of requests the server holds: those on their way in and those it keeps.
    qint64 requestBytesHeld() const;
    // What the requests on their way in claim together (see UnfinishedBytesInAll).
    qint64 unfinishedBytesClaimed() const { return m_claimed; }

    static QByteArray responseEnvelope(const QString &nameSpace, const QString &method, const QString &returnText);
    static QByteArray faultEnvelope(const QString &code, const QString &text);
    // Fills method, nameSpace and args from body; false with a reason when it is no SOAP call.
    static bool parseRequestBody(SoapServerRequest &request, QString *error);

signals:
    void requestReceived(const SoapServerRequest &request);

private:
    struct Incoming
    {
        QByteArray bytes;          // the header until it has ended, then the body alone
        qint64 claim = 0;
        qsizetype searched = 0;    // where the look for the header's end goes on from
        qsizetype headSize = 0;    // of the header with its blank line, once it has ended
        qint64 length = 0;         // the body's, as the header declares it
        SoapServerRequest request; // what the header says
    };
    void onReadyRead(QTcpSocket *socket);
    // Reads the request's header into in; false, with the request answered and forgotten, when
    // it cannot be served.
    bool readHead(QTcpSocket *socket, Incoming &in, const QByteArray &head);
    // Sets the claim of a request on its way in; false, with the request answered 503 and
    // forgotten, when all claims together would pass UnfinishedBytesInAll.
    bool claim(QTcpSocket *socket, Incoming &in, qint64 bytes);
    void forget(QTcpSocket *socket);
    bool makeRoom();
    void keep(SoapServerRequest request);
    void answer(QTcpSocket *socket, SoapServerRequest request);
    void respond(QTcpSocket *socket, const SoapServerRequest &request, const SoapFailure &failure);
    static void writeHttp(QTcpSocket *socket, int status, const QByteArray &reason, const QByteArray &contentType,
                          const QByteArray &body);

    QTcpServer *m_server;
    QStringList m_paths;
    QString m_nameSpace;
    Handler m_handler;
    QHash<QString, SoapFailure> m_failures;
    QList<SoapServerRequest> m_requests;
    qint64 m_requestBytes = 0;   // of m_requests
    QHash<QTcpSocket *, Incoming> m_buffers;   // requests on their way in
    qint64 m_claimed = 0;                       // their claims together
    int m_requestDeadlineMs = DefaultRequestDeadlineMs;
    QList<QTcpSocket *> m_open;   // in the order they came
    int m_maxConnections = MaxConnections;
    int m_idleClosed = 0;
    QTimer m_resumeAccepting;
    bool m_acceptFailing = false;
};

// Reads a scenario file that holds one JSON object; false with a message naming the file otherwise.
bool readJsonScenario(const QString &path, QJsonObject *scenario, QString *error);

// A stand-in service: a server at its path and namespace answering from a JSON scenario through
// handle(). The scenario's "failures" entry switches failures on (see SoapHttpServer::loadFailures).
class SoapStandin : public QObject
{
    Q_OBJECT
public:
    SoapStandin(const QString &path, const QString &nameSpace, QObject *parent = nullptr);
    void addPath(const QString &path) { m_server.addPath(path); }

    bool loadScenario(const QJsonObject &scenario, QString *error);
    bool loadScenarioFile(const QString &path, QString *error);

    bool listen(quint16 port = 0) { return m_server.listen(port); }
    quint16 port() const { return m_server.port(); }
    QString url() const { return m_server.url(); }

    // Failures on demand and every request received.
    SoapHttpServer &server() { return m_server; }
    QList<SoapServerRequest> requests() const { return m_server.requests(); }

protected:
    // Returns the answer text or throws SoapFaultAnswer.
    virtual QString handle(const SoapServerRequest &request) = 0;
    const QJsonObject &scenario() const { return m_scenario; }

private:
    SoapHttpServer m_server;
    QJsonObject m_scenario;
};

// The command line of a stand-in program: --scenario FILE --port N (0: a free port). Loads the
// scenario, listens, prints "listening on 127.0.0.1:PORT" and serves until the program is ended;
// a bad scenario or port ends it at once with a message. Needs the QCoreApplication made.
// A stand-in's own options go in extra; apply reads them once the command line is parsed.
int runSoapStandin(SoapStandin &standin, const QList<QCommandLineOption> &extra = {},
                   const std::function<void(const QCommandLineParser &)> &apply = {});
