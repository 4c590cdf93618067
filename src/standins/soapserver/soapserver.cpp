#include "soapserver.h"
#include "platform/soapxml.h"
#include "shared/xmlguard.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cstdio>
#include <sys/ioctl.h>
#include <sys/resource.h>

using namespace soapxml;

namespace {

// Only checked while the blank line ending the header has not been found, so a header that grows
// past 64 KiB is answered 431.
constexpr qsizetype kMaxHeader = 64 * 1024;

// What a kept request takes, near enough: its texts and the body.
qint64 sizeOf(const SoapServerRequest &r)
{
    // Byte arrays count a byte per element and QString texts two; for example a 100-byte body and
    // 10 characters of texts give 100 + 20 = 120.
    qint64 size = r.body.size() + r.soapAction.size() + r.contentType.size();
    qint64 chars = r.httpMethod.size() + r.path.size() + r.method.size() + r.nameSpace.size();
    for (const SoapArg &a : r.args)
        chars += a.name.size() + a.type.size() + a.text.size();
    return size + chars * qint64(sizeof(QChar));
}

} // namespace

QString SoapServerRequest::arg(const QString &name) const
{
    // The first argument of that name wins; an absent name gives the same empty string as an empty
    // argument.
    for (const SoapArg &a : args)
        if (a.name == name)
            return a.text;
    return {};
}

bool soapFailureModeFromText(const QString &text, SoapFailureMode *mode)
{
    // "none" is accepted so that a scenario entry can switch a method's failure off again.
    static const QHash<QString, SoapFailureMode> modes = {
        {QStringLiteral("none"), SoapFailureMode::None},       {QStringLiteral("empty"), SoapFailureMode::Empty},
        {QStringLiteral("fault"), SoapFailureMode::Fault},     {QStringLiteral("http500"), SoapFailureMode::Http500},
        {QStringLiteral("malformed"), SoapFailureMode::Malformed}, {QStringLiteral("delay"), SoapFailureMode::Delay}};
    const auto it = modes.constFind(text.trimmed().toLower());
    // Matching is after trimming and lowering, so " Delay " gives Delay; on unknown text *mode is
    // left untouched.
    if (it == modes.constEnd())
        return false;
    *mode = it.value();
    return true;
}

SoapHttpServer::SoapHttpServer(const QString &path, const QString &nameSpace, QObject *parent)
    : QObject(parent), m_server(new QTcpServer(this)), m_paths{path}, m_nameSpace(nameSpace)
{
    // Within the files the process may open, with room left for its own.
    rlimit files{};
    // For example a soft limit of 1024 files gives 1024 - 64 = 960, bounded to 256; a limit of 100
    // gives 36; a limit of 64 or less gives 1. An unreadable or unlimited limit leaves
    // MaxConnections.
    m_maxConnections = MaxConnections;
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        m_maxConnections = int(qBound<rlim_t>(1, files.rlim_cur > FilesKept ? files.rlim_cur - FilesKept : 1,
                                              rlim_t(MaxConnections)));
    // Each timeout resumes accepting once; the disconnect handler below may resume it sooner.
    m_resumeAccepting.setSingleShot(true);
    connect(&m_resumeAccepting, &QTimer::timeout, m_server, &QTcpServer::resumeAccepting);
    // No file left for a new connection: the connection waits in the listen queue, and the server
    // would be told of it again at once, for ever. Accepting rests until a connection ends or a
    // moment has passed; the clients already in are served meanwhile.
    connect(m_server, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        // Paused so the same waiting connection does not raise the error again on every turn of
        // the event loop.
        m_server->pauseAccepting();
        // Not restarted while running, so the rest ends AcceptRestMs after the first error of a
        // burst, not the last.
        if (!m_resumeAccepting.isActive())
            m_resumeAccepting.start(AcceptRestMs);
        // One message per run of failures; the flag is cleared when a connection is next taken.
        if (!m_acceptFailing)
            std::fprintf(stderr, "a connection could not be taken (%s); taking none for a moment\n",
                         qPrintable(m_server->errorString()));
        m_acceptFailing = true;
    });
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        m_acceptFailing = false;
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            // A refused socket never enters m_open or m_buffers and gets no readyRead handler; it
            // is deleted only after the close that writeHttp starts.
            if (m_open.size() >= m_maxConnections && !makeRoom()) {
                writeHttp(socket, 503, "Service Unavailable", "text/plain",
                          "the service has " + QByteArray::number(m_open.size()) + " connections; try again later\n");
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                continue;
            }
            m_open.append(socket);
            // The entry's presence means the request is still on its way in; onReadyRead and the
            // deadline timer both test it.
            m_buffers.insert(socket, {});
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            // The socket is the timer's context, so the timer is dropped with the socket; it
            // answers only an unfinished request, and forgetting first makes later bytes be
            // skipped.
            QTimer::singleShot(m_requestDeadlineMs, socket, [this, socket] {
                if (!m_buffers.contains(socket))
                    return;
                forget(socket);
                writeHttp(socket, 408, "Request Timeout", "text/plain", "the request did not come whole in time\n");
            });
            // forget returns at once when the request was already answered, so this runs the same
            // for every connection that ends.
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                forget(socket);
                m_open.removeOne(socket);
                socket->deleteLater();
                // Its file is free: a connection that could not be taken may be now.
                if (m_server->isListening()) {
                    m_resumeAccepting.stop();
                    m_server->resumeAccepting();
                }
            });
        }
    });
}

// At the bound, the connection open longest that has sent nothing yet gives its place to the new
// one: idle connections held open do not shut the service to the clients that call it. What a
// caller sent may still wait in Qt's buffer or the system's, not yet read (a crowd of connections
// met on the same turn): that caller is not idle.
bool SoapHttpServer::makeRoom()
{
    // Counts bytes in Qt's buffer and, through FIONREAD, in the system's; either makes the socket
    // not idle.
    const auto unread = [](QTcpSocket *socket) {
        int queued = 0;
        const qintptr fd = socket->socketDescriptor();
        return socket->bytesAvailable() > 0 || (fd >= 0 && ::ioctl(int(fd), FIONREAD, &queued) == 0 && queued > 0);
    };
    // m_open is in arrival order, so the first match is the one open longest; answered connections
    // have no entry in m_buffers and are passed over.
    for (QTcpSocket *open : std::as_const(m_open)) {
        const auto in = m_buffers.constFind(open);
        if (in == m_buffers.constEnd() || !in->bytes.isEmpty() || in->headSize > 0 || unread(open))
            continue;
        // The loop returns right after changing m_open, so it never goes on over the altered list.
        m_open.removeOne(open);
        forget(open);
        open->abort();
        ++m_idleClosed;
        return true;
    }
    return false;
}

SoapHttpServer::~SoapHttpServer() = default;

void SoapHttpServer::addPath(const QString &path)
{
    // A duplicate is ignored, and the first path, used by url(), never changes.
    if (!m_paths.contains(path))
        m_paths.append(path);
}

bool SoapHttpServer::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 SoapHttpServer::port() const
{
    return m_server->serverPort();
}

QString SoapHttpServer::url() const
{
    // m_paths is never empty: the constructor puts the service's path first and addPath only
    // appends.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(QString::number(port()), m_paths.constFirst());
}

QString SoapHttpServer::errorString() const
{
    return m_server->errorString();
}

void SoapHttpServer::clearRequests()
{
    // The byte count is reset with the list so that it keeps matching m_requests.
    m_requests.clear();
    m_requestBytes = 0;
}

qint64 SoapHttpServer::requestBytesHeld() const
{
    // Unfinished requests count their raw buffered bytes; once a header is read, only the body
    // remains in them.
    qint64 held = m_requestBytes;
    for (const Incoming &in : m_buffers)
        held += in.bytes.size();
    return held;
}

void SoapHttpServer::forget(QTcpSocket *socket)
{
    // Giving back the claim keeps m_claimed equal to the sum of the claims of the entries left.
    const auto it = m_buffers.constFind(socket);
    if (it == m_buffers.constEnd())
        return;
    m_claimed -= it->claim;
    m_buffers.erase(it);
}

bool SoapHttpServer::claim(QTcpSocket *socket, Incoming &in, qint64 bytes)
{
    // Claims only grow: after the header, claim is headSize + length, and later reads ask for
    // headSize + bytes, which is no more, so they pass here.
    if (bytes <= in.claim)
        return true;
    // Others' claims plus the new figure; for example 30 MiB held by others and 3 MiB wanted gives
    // 33 MiB, over 32 MiB, so the request is refused.
    if (m_claimed - in.claim + bytes > UnfinishedBytesInAll) {
        forget(socket);
        writeHttp(socket, 503, "Service Unavailable", "text/plain",
                  "requests on their way in hold " + QByteArray::number(UnfinishedBytesInAll)
                      + " bytes already; try again later\n");
        return false;
    }
    m_claimed += bytes - in.claim;
    in.claim = bytes;
    return true;
}

void SoapHttpServer::keep(SoapServerRequest request)
{
    // This lambda shadows the member forget; it drops the body and argument texts but keeps the
    // call, headers and bodySize.
    const auto forget = [](SoapServerRequest &r) {
        r.body = QByteArray();
        for (SoapArg &a : r.args)
            a.text = QString();
    };
    // A request that alone passes the budget is stored stripped from the start.
    if (sizeOf(request) > RequestBytesKept)
        forget(request);
    // At most RequestsKept entries; the oldest goes whole to make space.
    if (m_requests.size() >= RequestsKept) {
        m_requestBytes -= sizeOf(m_requests.constFirst());
        m_requests.removeFirst();
    }
    m_requestBytes += sizeOf(request);
    m_requests.append(std::move(request));
    // Past the budget the oldest give up their texts first, and then their calls.
    for (qsizetype i = 0; m_requestBytes > RequestBytesKept && i + 1 < m_requests.size(); ++i) {
        SoapServerRequest &r = m_requests[i];
        m_requestBytes -= sizeOf(r);
        forget(r);
        m_requestBytes += sizeOf(r);
    }
    // If stripped texts were not enough, the oldest calls go whole, but at least the newest stays.
    while (m_requestBytes > RequestBytesKept && m_requests.size() > 1) {
        m_requestBytes -= sizeOf(m_requests.constFirst());
        m_requests.removeFirst();
    }
}

void SoapHttpServer::setFailure(const QString &method, const SoapFailure &failure)
{
    // Removing the entry lets a "*" entry apply to that method again.
    if (failure.mode == SoapFailureMode::None)
        m_failures.remove(method);
    else
        m_failures.insert(method, failure);
}

bool SoapHttpServer::loadFailures(const QJsonValue &value, QString *error)
{
    // An absent or null "failures" switches nothing on and succeeds.
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isObject()) {
        *error = QStringLiteral("\"failures\" must be an object of method names");
        return false;
    }
    const QJsonObject all = value.toObject();
    for (auto it = all.begin(); it != all.end(); ++it) {
        // A non-object entry reads as an empty object: its mode "" is unknown and the load fails
        // with that method's name.
        const QJsonObject o = it.value().toObject();
        SoapFailure f;
        if (!soapFailureModeFromText(o.value(QStringLiteral("mode")).toString(), &f.mode)) {
            *error = QStringLiteral("unknown failure mode for %1: \"%2\"")
                         .arg(it.key(), o.value(QStringLiteral("mode")).toString());
            return false;
        }
        // A missing delayMs gives 0.
        f.delayMs = o.value(QStringLiteral("delayMs")).toInt();
        f.text = o.value(QStringLiteral("text")).toString();
        // Entries before a failing one stay set in the server.
        setFailure(it.key(), f);
    }
    return true;
}

QByteArray SoapHttpServer::responseEnvelope(const QString &nameSpace, const QString &method, const QString &returnText)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeNamespace(envelopeNs, QStringLiteral("SOAP-ENV"));
    w.writeNamespace(xsdNs, QStringLiteral("xsd"));
    w.writeNamespace(xsiNs, QStringLiteral("xsi"));
    w.writeStartElement(envelopeNs, QStringLiteral("Envelope"));
    w.writeStartElement(envelopeNs, QStringLiteral("Body"));
    w.writeNamespace(nameSpace, QStringLiteral("NS1"));
    w.writeStartElement(nameSpace, method + QStringLiteral("Response"));
    w.writeStartElement(QStringLiteral("return"));
    w.writeAttribute(xsiNs, QStringLiteral("type"), QStringLiteral("xsd:string"));
    // The return element carries no namespace of its own; only the Response element is in the
    // service's namespace.
    writeText(w, returnText);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QByteArray SoapHttpServer::faultEnvelope(const QString &code, const QString &text)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeNamespace(envelopeNs, QStringLiteral("SOAP-ENV"));
    w.writeStartElement(envelopeNs, QStringLiteral("Envelope"));
    w.writeStartElement(envelopeNs, QStringLiteral("Body"));
    w.writeStartElement(envelopeNs, QStringLiteral("Fault"));
    // faultcode and faultstring are unqualified children of Fault, as SOAP 1.1 lays them out.
    w.writeTextElement(QStringLiteral("faultcode"), code);
    w.writeStartElement(QStringLiteral("faultstring"));
    writeText(w, text);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

bool SoapHttpServer::parseRequestBody(SoapServerRequest &request, QString *error)
{
    xmlguard::BoundedReader guarded(request.body, xmlguard::DefaultBounds); // counted before the parser reads
    QXmlStreamReader &r = guarded.xml();
    // The element enterBody leaves the reader on is taken as the call: its name is the method, its
    // children the arguments.
    if (!enterBody(r)) {
        *error = r.hasError() ? r.errorString() : QStringLiteral("no call in a SOAP envelope");
        return false;
    }
    request.method = r.name().toString();
    request.nameSpace = r.namespaceUri().toString();
    request.args.clear();
    while (nextChildElement(r)) {
        SoapArg a;
        a.name = r.name().toString();
        a.type = r.attributes().value(xsiNs, QStringLiteral("type")).toString();
        // IncludeChildElements lets an argument holding nested elements give its text instead of a
        // reader error.
        a.text = r.readElementText(QXmlStreamReader::IncludeChildElements);
        request.args.append(a);
    }
    // Read to the end so that a malformed remainder after the arguments still fails the parse.
    while (!r.atEnd())
        r.readNext();
    if (r.hasError()) {
        *error = r.errorString();
        return false;
    }
    return true;
}

void SoapHttpServer::writeHttp(QTcpSocket *socket, int status, const QByteArray &reason, const QByteArray &contentType,
                               const QByteArray &body)
{
    // Every reply closes the connection: Connection: close here, and disconnectFromHost waits for
    // the written bytes to go out first.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head + body);
    socket->disconnectFromHost();
}

void SoapHttpServer::onReadyRead(QTcpSocket *socket)
{
    if (!m_buffers.contains(socket)) {
        // Already answered (or refused): whatever still comes is read and dropped, so that it does
        // not pile up in the socket's buffer.
        socket->skip(socket->bytesAvailable());
        return;
    }
    // When claim or readHead returns false, the entry has been erased and in no longer refers to
    // anything, hence the immediate returns.
    Incoming &in = m_buffers[socket];
    in.bytes += socket->readAll();
    // Before the header ends headSize is 0, so the claim is the bytes held; after it, headSize +
    // bytes, comparable with headSize + length.
    if (!claim(socket, in, in.headSize + in.bytes.size()))
        return;
    if (in.headSize == 0) {
        // Looked for from where the last look stopped, less what may be the terminator's beginning:
        // a header that comes a byte at a time is searched once, not once a byte.
        const qsizetype headEnd = in.bytes.indexOf("\r\n\r\n", in.searched);
        if (headEnd < 0) {
            // Keeps the last three bytes in view; for example 10 bytes ending "\r\n\r" give
            // searched = 7, so a terminator starting at 7 is found next time.
            in.searched = qMax<qsizetype>(0, in.bytes.size() - 3);
            if (in.bytes.size() > kMaxHeader) {
                forget(socket);
                writeHttp(socket, 431, "Request Header Fields Too Large", "text/plain", "header too large\n");
            }
            return;
        }
        if (!readHead(socket, in, in.bytes.left(headEnd)))
            return;
        // Read once: only the body is held from now on, whatever pieces it comes in.
        in.headSize = headEnd + 4;
        in.bytes.remove(0, in.headSize);
        // The claim grows to the whole declared length now, so a body too large for the budget is
        // refused before it arrives.
        if (!claim(socket, in, in.headSize + in.length))
            return;
    }
    if (in.bytes.size() < in.length)
        return;   // the rest of the body is still on its way
    SoapServerRequest request = std::move(in.request);
    // Bytes past the declared length are dropped.
    request.body = in.bytes.left(in.length);
    request.bodySize = request.body.size();
    request.time = QDateTime::currentDateTime();
    // Forgotten before answering, so the deadline timer and later reads treat it as answered; in
    // is not touched after this.
    forget(socket);
    answer(socket, std::move(request));
}

bool SoapHttpServer::readHead(QTcpSocket *socket, Incoming &in, const QByteArray &head)
{
    // Lines end at '\n' and are trimmed, so "\r\n" and a bare "\n" both work; missing words of the
    // request line give empty method or path.
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    SoapServerRequest &request = in.request;
    request.httpMethod = QString::fromLatin1(first.value(0));
    request.path = QString::fromLatin1(first.value(1));
    // -1 means no Content-Length and -2 an unreadable or negative one; both are answered 411, and
    // a later Content-Length line overrides an earlier one.
    qint64 length = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            length = value.toLongLong(&ok);
            if (!ok || length < 0)
                length = -2;
        } else if (name == "soapaction") {
            request.soapAction = value;
            // For example "\"urn:x#hello\"" becomes urn:x#hello; a value with a quote at one end
            // only is kept as it is.
            if (request.soapAction.size() >= 2 && request.soapAction.startsWith('"') && request.soapAction.endsWith('"'))
                request.soapAction = request.soapAction.mid(1, request.soapAction.size() - 2);
        } else if (name == "content-type") {
            request.contentType = value;
        }
    }
    // Checked in this order: method, then length, then size, so a GET with a huge length is
    // answered 405.
    if (request.httpMethod != QLatin1String("POST")) {
        forget(socket);
        writeHttp(socket, 405, "Method Not Allowed", "text/plain", "only POST\n");
        return false;
    }
    if (length < 0) {
        forget(socket);
        writeHttp(socket, 411, "Length Required", "text/plain", "a Content-Length is needed\n");
        return false;
    }
    if (length > MaxBodyBytes) {
        // Refused on the header alone: the body is never buffered.
        forget(socket);
        writeHttp(socket, 413, "Payload Too Large", "text/plain",
                  "a request body may hold up to " + QByteArray::number(MaxBodyBytes) + " bytes\n");
        return false;
    }
    in.length = length;
    return true;
}

void SoapHttpServer::answer(QTcpSocket *socket, SoapServerRequest request)
{
    // The path must match exactly, so one with a query string is answered 404; it is still kept
    // and signalled, its body unparsed.
    if (!m_paths.contains(request.path)) {
        keep(request);
        emit requestReceived(request);
        writeHttp(socket, 404, "Not Found", "text/plain", "no service at " + request.path.toUtf8() + "\n");
        return;
    }
    QString why;
    // The request is kept and signalled whether or not it parsed, before any failure mode applies.
    const bool parsed = parseRequestBody(request, &why);
    keep(request);
    emit requestReceived(request);
    if (!parsed) {
        writeHttp(socket, 500, "Internal Server Error", "text/xml; charset=\"utf-8\"",
                  faultEnvelope(QStringLiteral("SOAP-ENV:Client"), QStringLiteral("Bad request: %1").arg(why)));
        return;
    }

    // The method's own entry wins, then "*", then a default SoapFailure whose mode is None.
    const SoapFailure failure = m_failures.value(request.method, m_failures.value(QStringLiteral("*")));
    if (failure.mode == SoapFailureMode::Delay) {
        // Answer later, without blocking other clients; the client may have given up meanwhile.
        QPointer<QTcpSocket> guard(socket);
        // The request is copied into the timer; the late answer goes through respond with no
        // failure, so the namespace and action checks still apply.
        QTimer::singleShot(failure.delayMs, this, [this, guard, request] {
            if (guard && guard->state() == QAbstractSocket::ConnectedState)
                respond(guard, request, SoapFailure());
        });
        return;
    }
    respond(socket, request, failure);
}

void SoapHttpServer::respond(QTcpSocket *socket, const SoapServerRequest &request, const SoapFailure &failure)
{
    // These modes answer before the namespace and action are checked, so they apply even to calls
    // that would otherwise be refused.
    switch (failure.mode) {
    case SoapFailureMode::Fault:
        writeHttp(socket, 500, "Internal Server Error", "text/xml; charset=\"utf-8\"",
                  faultEnvelope(QStringLiteral("SOAP-ENV:Server"),
                                failure.text.isEmpty() ? QStringLiteral("Service failure in %1").arg(request.method) : failure.text));
        return;
    case SoapFailureMode::Http500:
        writeHttp(socket, 500, "Internal Server Error", "text/html", "<html><body>Internal Server Error</body></html>");
        return;
    case SoapFailureMode::Malformed:
        writeHttp(socket, 200, "OK", "text/xml; charset=\"utf-8\"",
                  "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body><unclosed>");
        return;
    case SoapFailureMode::Empty:
        writeHttp(socket, 200, "OK", "text/xml; charset=\"utf-8\"", responseEnvelope(m_nameSpace, request.method, QString()));
        return;
    default:
        break;
    }

    // For example, with namespace "urn:serviceInterface-IServiceInterface" a call to hello needs
    // SOAPAction "urn:serviceInterface-IServiceInterface#hello".
    if (request.nameSpace != m_nameSpace) {
        writeHttp(socket, 500, "Internal Server Error", "text/xml; charset=\"utf-8\"",
                  faultEnvelope(QStringLiteral("SOAP-ENV:Client"),
                                QStringLiteral("Unknown namespace \"%1\" for %2").arg(request.nameSpace, request.method)));
        return;
    }
    // The action must name the call in the body, as the interface registers it: namespace "#" method.
    const QByteArray action = (m_nameSpace + QLatin1Char('#') + request.method).toUtf8();
    if (request.soapAction != action) {
        writeHttp(socket, 500, "Internal Server Error", "text/xml; charset=\"utf-8\"",
                  faultEnvelope(QStringLiteral("SOAP-ENV:Client"),
                                QStringLiteral("SOAPAction \"%1\" does not match the call %2 (expected \"%3\")")
                                    .arg(QString::fromUtf8(request.soapAction), request.method, QString::fromUtf8(action))));
        return;
    }
    try {
        // With no handler the answer's return text is empty.
        const QString result = m_handler ? m_handler(request) : QString();
        writeHttp(socket, 200, "OK", "text/xml; charset=\"utf-8\"", responseEnvelope(m_nameSpace, request.method, result));
    } catch (const SoapFaultAnswer &fault) {
        writeHttp(socket, 500, "Internal Server Error", "text/xml; charset=\"utf-8\"",
                  faultEnvelope(fault.code.isEmpty() ? QStringLiteral("SOAP-ENV:Server") : fault.code, fault.text));
    }
}

bool readJsonScenario(const QString &path, QJsonObject *scenario, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read scenario %1: %2").arg(path, f.errorString());
        return false;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    // Valid JSON that is not an object, such as an array, is refused too.
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = QStringLiteral("scenario %1 is not a JSON object: %2 at offset %3")
                     .arg(path, pe.errorString(), QString::number(pe.offset));
        return false;
    }
    *scenario = doc.object();
    return true;
}

SoapStandin::SoapStandin(const QString &path, const QString &nameSpace, QObject *parent)
    : QObject(parent), m_server(path, nameSpace)
{
    // handle is virtual; the lambda calls it only when a request arrives, after the derived class
    // is fully built.
    m_server.setHandler([this](const SoapServerRequest &r) { return handle(r); });
}

bool SoapStandin::loadScenario(const QJsonObject &scenario, QString *error)
{
    // Cleared first so that no failure from an earlier scenario survives; on error m_scenario
    // keeps the old scenario while failures may be partly loaded.
    m_server.clearFailures();
    if (!m_server.loadFailures(scenario.value(QStringLiteral("failures")), error))
        return false;
    m_scenario = scenario;
    return true;
}

bool SoapStandin::loadScenarioFile(const QString &path, QString *error)
{
    QJsonObject scenario;
    // loadScenario runs only if the file was read as an object.
    return readJsonScenario(path, &scenario, error) && loadScenario(scenario, error);
}

int runSoapStandin(SoapStandin &standin, const QList<QCommandLineOption> &extra,
                   const std::function<void(const QCommandLineParser &)> &apply)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("scenario"), QStringLiteral("Scenario file (JSON)."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: a free one)."), QStringLiteral("n"),
                      QStringLiteral("0")});
    parser.addOptions(extra);
    // process ends the program itself on --help or an unknown option.
    parser.process(*QCoreApplication::instance());
    if (apply)
        apply(parser);
    bool ok = false;
    // The default is "0"; text or a negative number fails toUInt, and 65536 or more fails the
    // range check, both ending with code 2.
    const uint port = parser.value(QStringLiteral("port")).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fprintf(stderr, "bad --port: %s\n", qPrintable(parser.value(QStringLiteral("port"))));
        return 2;
    }
    QString error;
    const QString scenario = parser.value(QStringLiteral("scenario"));
    if (!scenario.isEmpty() && !standin.loadScenarioFile(scenario, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    if (!standin.listen(quint16(port))) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u: %s\n", port, qPrintable(standin.server().errorString()));
        return 1;
    }
    // Flushed so that a process reading a piped stdout sees the port before the event loop starts.
    std::printf("listening on 127.0.0.1:%u\n", unsigned(standin.port()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}
