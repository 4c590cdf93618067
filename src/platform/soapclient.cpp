/*
 * Makes SOAP 1.1 RPC calls over Qt's network stack. Typed parameters become an encoded envelope.
 * call() posts it and waits in a nested event loop, held by an idle timer, an overall deadline and
 * a size cap on the answer. Each failure is turned into an ESoapError of its own kind, and the
 * response body is read down to its return value or its fault. The proxy for each request is
 * chosen from the environment variables through EnvironmentProxyFactory and environmentProxyFor.
 * SoapServiceProxy binds interface info to a client, creating and owning one when none is given.
 */
#include "soapclient.h"
#include "soapxml.h"

#include "shared/xmlguard.h"

#include <QDebug>
#include <QEventLoop>
#include <QHostAddress>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>
#include <exception>

namespace {

using namespace soapxml;

// Converts milliseconds to seconds in the shortest text that reads back the same, e.g. 1500 gives
// "1.5" and 30000 gives "30".
QString secondsText(int ms)
{
    return QString::number(ms / 1000.0, 'g', QLocale::FloatingPointShortest);
}

// NaN and the infinities take their XSD spellings; any other value is written in the shortest text
// that reads back to the same double.
QString doubleText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// Type name and text of one parameter value; an unsupported type is the caller's mistake.
std::pair<QString, QString> xsdValue(const SoapParam &p)
{
    const QVariant &v = p.value;
    // The match is on the exact type id, so a QVariant holding a qint64, a float or a QDate is not
    // Int, Double or QDateTime and ends in the Usage error below.
    switch (v.typeId()) {
    case QMetaType::QString:
        return {QStringLiteral("xsd:string"), v.toString()};
    case QMetaType::Int:
        return {QStringLiteral("xsd:int"), QString::number(v.toInt())};
    case QMetaType::Double:
        return {QStringLiteral("xsd:double"), doubleText(v.toDouble())};
    case QMetaType::Bool:
        return {QStringLiteral("xsd:boolean"), v.toBool() ? QStringLiteral("true") : QStringLiteral("false")};
    case QMetaType::QDateTime:
        return {QStringLiteral("xsd:dateTime"), soapDateTimeText(v.toDateTime())};
    default:
        throw ESoapError(ESoapError::Usage,
                         QStringLiteral("parameter %1 has a type SOAP calls do not carry (%2)")
                             .arg(p.name, QString::fromLatin1(v.typeName() ? v.typeName() : "none")));
    }
}

// The lower-case name is read first and the upper-case one only as a fallback when it is given;
// trimming makes a value of only spaces count as unset.
QByteArray environmentValue(const char *lower, const char *upper)
{
    QByteArray value = qgetenv(lower).trimmed();
    if (value.isEmpty() && upper)
        value = qgetenv(upper).trimmed();
    return value;
}

// One entry of no_proxy against the host (and port) of a call.
bool noProxyEntryMatches(QString entry, const QString &host, int port)
{
    // The entry is lowered here; the host comes already lowered and without a trailing dot from
    // environmentProxyFor.
    entry = entry.trimmed().toLower();
    if (entry.isEmpty())
        return false;
    if (entry == QLatin1String("*"))
        return true;
    QHostAddress hostAddress;
    const bool hostIsAddress = hostAddress.setAddress(host);
    if (entry.contains(QLatin1Char('/'))) {
        const auto subnet = QHostAddress::parseSubnet(entry);
        return hostIsAddress && subnet.first.protocol() != QAbstractSocket::UnknownNetworkLayerProtocol &&
               hostAddress.isInSubnet(subnet);
    }
    // "[::1]:8080", "name:8080": a port in the entry must match too.
    if (entry.startsWith(QLatin1Char('['))) {
        // The text after ']' may carry a port, e.g. "[::1]:8080" against port 8080 leaves "::1" to
        // compare; an entry without a port matches any port.
        const int close = entry.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        const QString rest = entry.mid(close + 1);
        if (rest.startsWith(QLatin1Char(':')) && rest.mid(1).toInt() != port)
            return false;
        entry = entry.mid(1, close - 1);
    } else if (entry.count(QLatin1Char(':')) == 1) {
        const int colon = entry.indexOf(QLatin1Char(':'));
        if (entry.mid(colon + 1).toInt() != port)
            return false;
        entry = entry.left(colon);
    }
    QHostAddress entryAddress;
    // An address entry is compared as an address, so a host given by name never matches it.
    if (entryAddress.setAddress(entry))
        return hostIsAddress && entryAddress.isEqual(hostAddress);
    // "*.example.org" and ".example.org" both become "example.org", which then matches that host
    // and any name under it such as "api.example.org", but not "badexample.org", because the dot
    // is required.
    if (entry.startsWith(QLatin1String("*.")))
        entry = entry.mid(1);
    if (entry.startsWith(QLatin1Char('.')))
        entry = entry.mid(1);
    return host == entry || host.endsWith(QLatin1Char('.') + entry);
}

// Gives each request the one proxy environmentProxyFor picks for its URL, so the environment is
// read again for every call.
class EnvironmentProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        return {environmentProxyFor(query.url())};
    }
};

// Always throws a Malformed error naming where the answer came from and what is wrong with it.
[[noreturn]] void malformed(const QString &where, const QString &why)
{
    throw ESoapError(ESoapError::Malformed, QString::fromUtf8("óskilligt svar frá %1: %2").arg(where, why));
}

} // namespace

ESoapError::ESoapError(Kind kind, const QString &message, int httpStatus, const QString &faultCode)
    : EAppError(message), m_kind(kind), m_httpStatus(httpStatus), m_faultCode(faultCode)
{
}

// Every occurrence of %operationName% is replaced; the pattern is copied first because replace()
// changes the string in place.
QString SoapInterfaceInfo::soapAction(const QString &method) const
{
    QString action = soapActionPattern;
    return action.replace(QLatin1String("%operationName%"), method);
}

// No zone or offset is written; the clock fields are those of the value in its own time spec.
QString soapDateTimeText(const QDateTime &value)
{
    return value.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}

QDateTime soapDateTimeFromText(const QString &text)
{
    // Read without a time zone: in local time a valid text that falls into a clock change's gap
    // (02:30 on a spring night, or midnight where the clock jumps then) would be no date at all.
    const QString t = text.trimmed();
    // Only the forms "yyyy-MM-dd" (10 characters) and "yyyy-MM-ddThh:mm:ss" (19) are accepted;
    // fractional seconds or a zone suffix such as "Z" give an invalid QDateTime.
    if (t.size() != 10 && (t.size() != 19 || t.at(10) != QLatin1Char('T')))
        return {};
    const QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    // A date alone is taken as midnight.
    const QTime time = t.size() == 10 ? QTime(0, 0) : QTime::fromString(t.mid(11), QStringLiteral("HH:mm:ss"));
    if (!d.isValid() || !time.isValid())
        return {};
    return QDateTime(d, time, Qt::UTC);
}

QNetworkProxy environmentProxyFor(const QUrl &url)
{
    // A trailing dot is dropped so that "host." is matched against no_proxy entries as "host".
    QString host = url.host().toLower();
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    // With no port in the URL the scheme's default is used, for entries that name a port.
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    // Loopback is always reached directly, as the desktop platforms' own HTTP stacks do.
    QHostAddress address;
    // Only a literal loopback address is caught here; the name "localhost" is no address, so it
    // goes through no_proxy like any other name.
    if (address.setAddress(host) && address.isLoopback())
        return QNetworkProxy::NoProxy;
    const QByteArray noProxy = environmentValue("no_proxy", "NO_PROXY");
    // Entries are separated by commas, whitespace or both.
    for (const QString &entry : QString::fromLocal8Bit(noProxy).split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts))
        if (noProxyEntryMatches(entry, host, port))
            return QNetworkProxy::NoProxy;

    // http_proxy only in lower case for http: HTTP_PROXY can be set by a request's "Proxy" header
    // in a CGI environment, so HTTP clients leave it alone.
    QByteArray value = url.scheme() == QLatin1String("https") ? environmentValue("https_proxy", "HTTPS_PROXY")
                                                              : environmentValue("http_proxy", nullptr);
    // all_proxy is the fallback for both http and https.
    if (value.isEmpty())
        value = environmentValue("all_proxy", "ALL_PROXY");
    if (value.isEmpty())
        return QNetworkProxy::NoProxy;
    QString text = QString::fromLocal8Bit(value);
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("http://"));
    const QUrl proxyUrl(text);
    if (!proxyUrl.isValid() || proxyUrl.host().isEmpty()) {
        qWarning().noquote() << QStringLiteral("The proxy setting %1 is no address; calls go direct").arg(QString::fromLocal8Bit(value));
        return QNetworkProxy::NoProxy;
    }
    const QString scheme = proxyUrl.scheme().toLower();
    // Any scheme starting with "socks" (socks4, socks5, socks5h) is treated as SOCKS5, anything
    // else as an HTTP proxy; port 1080 is used when the proxy URL gives none, for HTTP proxies
    // too.
    const bool socks = scheme.startsWith(QLatin1String("socks"));
    return QNetworkProxy(socks ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy, proxyUrl.host(),
                         quint16(proxyUrl.port(1080)), proxyUrl.userName(), proxyUrl.password());
}

// The access manager is a QObject child of the client and is deleted with it.
SoapClient::SoapClient(QObject *parent) : QObject(parent), m_manager(new QNetworkAccessManager(this))
{
    // The proxy comes from the environment, read at each call, without the desktop's proxy
    // libraries (which may go looking for a proxy on the network by themselves).
    m_manager->setProxyFactory(new EnvironmentProxyFactory);
}

SoapClient::~SoapClient() = default;

// The namespaces are declared on Envelope, encodingStyle on Body and NS1 on the method element.
// Each parameter becomes an unqualified child element with an xsi:type, in the order given; a
// parameter of an unsupported type throws from here before any request is sent.
QByteArray SoapClient::buildRequest(const QString &nameSpace, const QString &method, const QList<SoapParam> &params)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeNamespace(envelopeNs, QStringLiteral("SOAP-ENV"));
    w.writeNamespace(xsdNs, QStringLiteral("xsd"));
    w.writeNamespace(xsiNs, QStringLiteral("xsi"));
    w.writeNamespace(encodingNs, QStringLiteral("SOAP-ENC"));
    w.writeStartElement(envelopeNs, QStringLiteral("Envelope"));
    w.writeStartElement(envelopeNs, QStringLiteral("Body"));
    w.writeAttribute(envelopeNs, QStringLiteral("encodingStyle"), encodingNs);
    w.writeNamespace(nameSpace, QStringLiteral("NS1"));
    w.writeStartElement(nameSpace, method);
    for (const SoapParam &p : params) {
        const auto [type, text] = xsdValue(p);
        w.writeStartElement(p.name);
        w.writeAttribute(xsiNs, QStringLiteral("type"), type);
        writeText(w, text);
        w.writeEndElement();
    }
    // Closes the method element, Body and Envelope, in that order.
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QString SoapClient::parseResponse(const QByteArray &body, const QString &where)
{
    // An empty or blank body is Malformed; the guard then measures the packet against
    // EnvelopeBounds before any parsing.
    if (body.trimmed().isEmpty())
        malformed(where, QString::fromUtf8("svarið er tómt"));
    int line = 0;
    if (const QString why = xmlguard::refusal(body, EnvelopeBounds, &line); !why.isEmpty())
        malformed(where, QString::fromUtf8("%1 (linja %2)").arg(why).arg(line));
    QXmlStreamReader r(body);
    // What is wrong and where, for the user; the parser's own words go to the log.
    const auto notWellFormed = [&] {
        qWarning().noquote() << QStringLiteral("%1: the answer is not well-formed XML (line %2, column %3): %4")
                                    .arg(where, QString::number(r.lineNumber()), QString::number(r.columnNumber()), r.errorString());
        return QString::fromUtf8("%1 (linja %2, teknur %3)")
            .arg(xmlguard::readerErrorText(r), QString::number(r.lineNumber()), QString::number(r.columnNumber()));
    };
    // enterBody failing with a reader error means the XML is broken; failing without one means no
    // SOAP envelope with a body was found.
    if (!enterBody(r))
        malformed(where, r.hasError() ? notWellFormed() : QString::fromUtf8("eingin SOAP envelope við body"));

    // A Fault in the envelope namespace is thrown as a Fault with status 0. The faultstring is its
    // text; when it is empty the faultcode stands in, e.g. code "SOAP-ENV:Server" alone gives that
    // text.
    if (r.namespaceUri() == envelopeNs && r.name() == QLatin1String("Fault")) {
        QString code, text;
        // Text nested inside faultcode and faultstring is included; any other child is skipped.
        while (nextChildElement(r)) {
            if (r.name() == QLatin1String("faultcode"))
                code = r.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            else if (r.name() == QLatin1String("faultstring"))
                text = r.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            else
                r.skipCurrentElement();
        }
        if (r.hasError())
            malformed(where, notWellFormed());
        if (text.isEmpty())
            text = code.isEmpty() ? QString::fromUtf8("SOAP fault uttan boð") : code;
        throw ESoapError(ESoapError::Fault, text, 0, code);
    }

    // The response element holds the return value as its first child element.
    if (!nextChildElement(r))
        malformed(where, r.hasError() ? notWellFormed() : QString::fromUtf8("svarið hevur einki úrslit"));
    // The return element must hold only text: a child element in it raises a reader error, caught
    // below as Malformed. An empty element gives an empty result.
    const QString result = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    // The rest is read to the end so that a document which breaks after the result is still
    // refused.
    while (!r.atEnd())
        r.readNext();
    if (r.hasError())
        malformed(where, notWellFormed());
    return result;
}

QString SoapClient::call(const SoapInterfaceInfo &iface, const QString &method, const QList<SoapParam> &params,
                         qint64 maxAnswerBytes)
{
    // A per-call cap of zero or less means the client's own; otherwise the smaller one wins, e.g.
    // 1 MB per call against 16 MB gives 1 MB.
    const qint64 cap = maxAnswerBytes > 0 ? std::min(maxAnswerBytes, m_maxAnswerBytes) : m_maxAnswerBytes;
    const QByteArray body = buildRequest(iface.nameSpace, method, params);
    // The hook runs after the request is built and before the URL is checked, so it can still set
    // the URL; a bad parameter is reported before a missing address.
    if (m_beforePost)
        m_beforePost(*this);
    if (!m_url.isValid() || m_url.isEmpty())
        throw ESoapError(ESoapError::Usage, QString::fromUtf8("eingin adressa er sett fyri %1").arg(method));
    const QString where = m_url.toDisplayString();

    QNetworkRequest request(m_url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml; charset=\"utf-8\""));
    // The SOAPAction value is sent in double quotes; HTTP/2 is turned off and the cache is never
    // used.
    request.setRawHeader("SOAPAction", '"' + iface.soapAction(method).toUtf8() + '"');
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

    // timer is an idle timeout restarted at each upload or download progress; deadline bounds the
    // whole call.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QTimer deadline;
    deadline.setSingleShot(true);
    bool timedOut = false, pastDeadline = false, tooLarge = false;
    std::exception_ptr handlerError;
    // A QPointer, so the handlers see null instead of a dangling reply if it is destroyed.
    QPointer<QNetworkReply> reply = m_manager->post(request, body);
    // The deadline is never shorter than the idle timeout, e.g. a deadline of 10000 with a timeout
    // of 30000 becomes 30000.
    const int deadlineMs = std::max(m_deadlineMs, m_timeoutMs);

    connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        if (reply)
            reply->abort();
    });
    connect(&deadline, &QTimer::timeout, &loop, [&] {
        pastDeadline = true;
        if (reply)
            reply->abort();
    });
    connect(reply, &QNetworkReply::uploadProgress, &loop, [&](qint64, qint64) {
        timer.start(m_timeoutMs);
    });
    connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        if (tooLarge)
            return;
        // Either the bytes received or an announced total past the cap aborts; an unknown total is
        // -1 and never trips it, and tooLarge stops further aborts.
        if (received > cap || total > cap) {
            tooLarge = true;
            if (reply)
                reply->abort();
            return;
        }
        timer.start(m_timeoutMs);
        // An unknown total is reported as 0 to listeners.
        const qint64 known = total < 0 ? 0 : total;
        emit downloadProgress(received, known);
        if (m_receivingData && !handlerError) {
            try {
                m_receivingData(received, known);
            } catch (...) {
                // Raised again below: an exception must not cross the event loop.
                handlerError = std::current_exception();
                if (reply)
                    reply->abort();
            }
        }
    });
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(m_timeoutMs);
    deadline.start(deadlineMs);
    // A reply that has already finished is not waited on.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();
    deadline.stop();

    // An aborted reply may be closed, and then no body is read.
    const QByteArray answer = reply->isOpen() ? reply->readAll() : QByteArray();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    reply->deleteLater();

    // The handler's own exception is raised first, so an abort it caused is not reported as a
    // transport failure. The others follow in order: size, idle timeout, deadline, HTTP outcome,
    // then the body.
    if (handlerError)
        std::rethrow_exception(handlerError);
    if (tooLarge)
        throw ESoapError(ESoapError::TooLarge, QString::fromUtf8("svarið frá %1 (%2) er størri enn %3 bytes")
                                                   .arg(where, method, QString::number(cap)));
    if (timedOut)
        throw ESoapError(ESoapError::Timeout,
                         QString::fromUtf8("einki svar eftir %1 sekund frá %2 (%3)").arg(secondsText(m_timeoutMs), where, method));
    if (pastDeadline)
        throw ESoapError(ESoapError::Timeout, QString::fromUtf8("einki heilt svar innan %1 sekund frá %2 (%3)")
                                                  .arg(secondsText(deadlineMs), where, method));
    raiseForOutcome(status, reason, error != QNetworkReply::NoError, errorText, where, &answer);
    return parseResponse(answer, where);
}

void SoapClient::raiseForOutcome(int status, const QString &reason, bool transportError, const QString &errorText,
                                 const QString &where, const QByteArray *body)
{
    // No status, or a good status whose body broke off: the transport failed, not the service.
    if (status == 0 || (transportError && status >= 200 && status <= 299))
        throw ESoapError(ESoapError::Transport, QString::fromUtf8("ikki ber til at fáa samband við %1: %2").arg(where, errorText));
    // Only a clean 2xx returns; every other status goes on to become an error.
    if (status >= 200 && status <= 299 && !transportError)
        return;
    // A SOAP 1.1 fault comes with status 500; its own text says more than the status.
    if (status == 500 && body && body->contains("Fault")) {
        try {
            parseResponse(*body, where);
        } catch (const ESoapError &e) {
            if (e.kind() == ESoapError::Fault)
                throw ESoapError(ESoapError::Fault, e.message(), status, e.faultCode());
        }
    }
    throw ESoapError(ESoapError::HttpStatus,
                     QString::fromUtf8("HTTP støða %1%2 frá %3")
                         .arg(QString::number(status), reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason), where),
                     status);
}

SoapServiceProxy::SoapServiceProxy(const Binding &binding, bool useWsdl, const QString &addr, SoapClient *client)
    : m_info(binding.info), m_owned(client ? nullptr : new SoapClient), m_client(client ? client : m_owned.get()),
      m_useWsdl(useWsdl)
{
    // An explicit address wins; otherwise the binding's default for the chosen mode. In WSDL mode
    // the client's URL is left unset.
    const QString address = !addr.isEmpty() ? addr : useWsdl ? binding.defaultWsdlAddress : binding.defaultSoapAddress;
    if (useWsdl) {
        m_wsdlLocation = address;
        m_serviceName = binding.serviceName;
        m_portName = binding.portName;
    } else {
        m_client->setUrl(QUrl(address));
    }
}

SoapServiceProxy::~SoapServiceProxy() = default;

QString SoapServiceProxy::invoke(const QString &method, const QList<SoapParam> &params, qint64 maxAnswerBytes)
{
    // Every caller binds by URL; reading a service description is not something these programs do.
    if (m_useWsdl)
        throw ESoapError(ESoapError::Usage,
                         QStringLiteral("%1: the service is bound through its description (%2), which is not supported; "
                                        "bind it by its URL")
                             .arg(method, m_wsdlLocation));
    // Calls go through the bound client with the interface info given at construction.
    return m_client->call(m_info, method, params, maxAnswerBytes);
}
