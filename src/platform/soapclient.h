#pragma once
// SOAP 1.1 client, remote-procedure style with SOAP encoding, over QNetworkAccessManager.
// Calls are synchronous for the caller: a local event loop runs until the answer, an error, the
// transfer time-out or the call's total deadline, and it excludes user input so no second operation can start from the keyboard
// or mouse while one waits. Everything that goes wrong is raised as one ESoapError.
#include "shared/Pelmor_errors.h"
#include "shared/xmlguard.h"

#include <QDateTime>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class SoapClient;

// Everything that makes a call fail: transport, HTTP status, time-out, SOAP fault, unreadable answer.
// One of the application's errors, so the handlers that show errors show these too.
class ESoapError : public EAppError
{
public:
    enum Kind { Transport, HttpStatus, Timeout, Fault, Malformed, Usage, TooLarge };
    ESoapError(Kind kind, const QString &message, int httpStatus = 0, const QString &faultCode = {});
    Kind kind() const { return m_kind; }
    int httpStatus() const { return m_httpStatus; }
    QString faultCode() const { return m_faultCode; }
private:
    Kind m_kind;
    int m_httpStatus;
    QString m_faultCode;
};

// One parameter of a call. The QVariant's type gives the xsd type: QString -> xsd:string,
// int -> xsd:int, double -> xsd:double, bool -> xsd:boolean, QDateTime -> xsd:dateTime written
// "yyyy-mm-ddThh:nn:ss" (local, no zone: a day is a day).
struct SoapParam
{
    QString name;
    QVariant value;
};

// Namespace and SOAPAction pattern under which an interface is registered; "%operationName%" in the
// pattern is replaced by the method's name.
struct SoapInterfaceInfo
{
    QString nameSpace;
    QString soapActionPattern;
    QString soapAction(const QString &method) const;
};

// Handlers the downloads hook onto a client: before each request is posted (the receive time-out is
// set there) and while the answer arrives (received and total bytes; total 0 while unknown).
using SoapBeforePost = std::function<void(SoapClient &client)>;
using SoapReceivingData = std::function<void(qint64 received, qint64 total)>;

class SoapClient : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultTimeoutMs = 30000;
    // A service that sends a byte now and then never trips the transfer time-out, and one that
    // sends without end would fill the memory: every call has a total deadline and an answer cap.
    static constexpr int DefaultDeadlineMs = 120000;
    // The envelope is read whole: its bytes, the reader's buffer of the answer's text (up to four
    // bytes a character) and the text returned. 24 MB (the largest any method takes) keeps that
    // under 256 MB.
    static constexpr qint64 DefaultMaxAnswerBytes = 24LL * 1024 * 1024;

    explicit SoapClient(QObject *parent = nullptr);
    ~SoapClient() override;

    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url) { m_url = url; }

    // The transfer time-out: the call fails when no byte has moved for this long (milliseconds).
    int timeoutMs() const { return m_timeoutMs; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    // The whole call, from the post to the last byte of the answer, ends by this time (milliseconds);
    // a transfer time-out set longer than it stretches it to that time-out.
    int deadlineMs() const { return m_deadlineMs; }
    void setDeadlineMs(int ms) { m_deadlineMs = ms; }
    // An answer announced or growing larger than this (bytes) ends the call.
    qint64 maxAnswerBytes() const { return m_maxAnswerBytes; }
    void setMaxAnswerBytes(qint64 bytes) { m_maxAnswerBytes = bytes; }

    void setBeforePost(SoapBeforePost handler) { m_beforePost = std::move(handler); }
    void setReceivingData(SoapReceivingData handler) { m_receivingData = std::move(handler); }

    // Posts the call and waits for its answer; returns the text of the answer's return element.
    // maxAnswerBytes, when above 0, lowers the answer cap for this call (a method whose answers
    // are small is not let to send as much as the largest).
    QString call(const SoapInterfaceInfo &iface, const QString &method, const QList<SoapParam> &params,
                 qint64 maxAnswerBytes = 0);

    // The request envelope (UTF-8) and the reading of an answer envelope, apart for tests and servers.
    static QByteArray buildRequest(const QString &nameSpace, const QString &method, const QList<SoapParam> &params);
    // Returns the return element's text; raises ESoapError (Fault or Malformed, also for an answer
    // that declares a document type, so no entity of a service is ever expanded, and for an
    // envelope past EnvelopeBounds, which no reading of it could afford).
    static QString parseResponse(const QByteArray &body, const QString &where);
    // What an answer's HTTP outcome says, raised as ESoapError: Transport for no status or a good
    // status whose body broke off, Fault for a SOAP fault (status 500; its own text says more than
    // the status), HttpStatus for any other status that is not a success. Nothing for a success.
    // body: the answer, for a fault's text; null where it is not at hand.
    static void raiseForOutcome(int status, const QString &reason, bool transportError, const QString &errorText,
                                const QString &where, const QByteArray *body);
    // An envelope holds a handful of elements (the answer document travels as one text in it); a
    // fault's detail may hold some more.
    static constexpr xmlguard::Bounds EnvelopeBounds{32, 10000, 64};

signals:
    void downloadProgress(qint64 received, qint64 total);

private:
    QNetworkAccessManager *m_manager;
    QUrl m_url;
    int m_timeoutMs = DefaultTimeoutMs;
    int m_deadlineMs = DefaultDeadlineMs;
    qint64 m_maxAnswerBytes = DefaultMaxAnswerBytes;
    SoapBeforePost m_beforePost;
    SoapReceivingData m_receivingData;
};

// The proxy for a call to url, from the environment as other HTTP clients on the system read it:
// https_proxy (or HTTPS_PROXY) for https, http_proxy for http, all_proxy as the fallback; hosts named
// in no_proxy (a list of names, domain suffixes, addresses or address/prefix ranges, "*" for all)
// and loopback addresses are reached directly. NoProxy when no proxy applies.
QNetworkProxy environmentProxyFor(const QUrl &url);

// xsd:dateTime text of a date-time, "yyyy-mm-ddThh:nn:ss".
QString soapDateTimeText(const QDateTime &value);
// Reads "yyyy-mm-dd" or "yyyy-mm-ddThh:nn:ss" as a date-time without time zone (UTC); an invalid
// QDateTime for anything else.
QDateTime soapDateTimeFromText(const QString &text);

// What the interfaces of the services share: a bound client (owned, or the caller's and left to it),
// the interface's registration, and the address form. Every method of an interface is one invoke().
class SoapServiceProxy
{
public:
    virtual ~SoapServiceProxy();
    SoapServiceProxy(const SoapServiceProxy &) = delete;
    SoapServiceProxy &operator=(const SoapServiceProxy &) = delete;

    SoapClient &client() const { return *m_client; }
    bool ownsClient() const { return m_owned != nullptr; }
    QUrl url() const { return m_client->url(); }
    bool usesWsdl() const { return m_useWsdl; }
    QString wsdlLocation() const { return m_wsdlLocation; }
    QString serviceName() const { return m_serviceName; }
    QString portName() const { return m_portName; }
    const SoapInterfaceInfo &interfaceInfo() const { return m_info; }

    struct Binding
    {
        SoapInterfaceInfo info;
        QString defaultSoapAddress;
        QString defaultWsdlAddress;
        QString serviceName;
        QString portName;
    };
protected:
    // Addr empty gives the binding's default; client null makes one that this proxy owns.
    SoapServiceProxy(const Binding &binding, bool useWsdl, const QString &addr, SoapClient *client);
    QString invoke(const QString &method, const QList<SoapParam> &params = {}, qint64 maxAnswerBytes = 0);

private:
    SoapInterfaceInfo m_info;
    std::unique_ptr<SoapClient> m_owned;
    SoapClient *m_client;
    bool m_useWsdl;
    QString m_wsdlLocation;
    QString m_serviceName;
    QString m_portName;
};
