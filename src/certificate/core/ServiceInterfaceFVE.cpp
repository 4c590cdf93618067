/*
 * Binds the inspection's SOAP service to the generic SoapServiceProxy: one shared Binding supplies
 * the namespace, the SOAPAction pattern, the default addresses and the service and port names, and
 * each ordinary operation is a single invoke with named string parameters. The streaming download
 * of the validation answers does not use invoke. It posts the same envelope itself on a local
 * event loop and writes the answer piece by piece into a seekable sink. Stalls, the deadline, the
 * byte cap, write failures and handler exceptions are recorded during the loop and raised only
 * after it ends.
 */
#include "ServiceInterfaceFVE.h"

#include <QEventLoop>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace {

const SoapServiceProxy::Binding &binding()
{
    // Built on the first call and shared by every proxy; C++ runs the initialisation of a
    // function-local static once, even when several threads reach it.
    static const SoapServiceProxy::Binding b = [] {
        SoapServiceProxy::Binding x;
        x.info = FVEServiceInterface::registration();
        x.defaultSoapAddress = FVEServiceInterface::defaultAddress(false);
        x.defaultWsdlAddress = FVEServiceInterface::defaultAddress(true);
        x.serviceName = QStringLiteral("FVEServiceInterfaceservice");
        x.portName = QStringLiteral("FVEServiceInterfacePort");
        return x;
    }();
    return b;
}

// Every parameter of this service is a string: the name is taken as Latin-1 and the value is
// wrapped in a QVariant, as SoapParam holds it.
SoapParam str(const char *name, const QString &value)
{
    return {QString::fromLatin1(name), QVariant(value)};
}

} // namespace

const SoapInterfaceInfo &FVEServiceInterface::registration()
{
    // The second text is the SOAPAction pattern: %operationName% stands for the method, so
    // soapAction("hello") gives the namespace followed by "#hello".
    static const SoapInterfaceInfo info{QStringLiteral("urn:ServiceInterface-FVEServiceInterface"),
                                        QStringLiteral("urn:ServiceInterface-FVEServiceInterface#%operationName%")};
    return info;
}

QString FVEServiceInterface::defaultAddress(bool useWsdl)
{
    return useWsdl ? QStringLiteral("http://127.0.0.1/fvewebservice/webservice.exe/wsdl/FVEServiceInterface")
                   : QStringLiteral("http://127.0.0.1/fvewebservice/webservice.exe/soap/FVEServiceInterface");
}

FVEServiceInterface::FVEServiceInterface(bool useWsdl, const QString &addr, SoapClient *client)
    : SoapServiceProxy(binding(), useWsdl, addr, client)
{
}

QString FVEServiceInterface::hello() { return invoke(QStringLiteral("hello")); }

QString FVEServiceInterface::UploadLanding(const QString &UserKey, const QString &XMLText)
{
    return invoke(QStringLiteral("UploadLanding"), {str("UserKey", UserKey), str("XMLText", XMLText)});
}

QString FVEServiceInterface::UploadLedgrin(const QString &UserKey, const QString &XMLText)
{
    return invoke(QStringLiteral("UploadLedgrin"), {str("UserKey", UserKey), str("XMLText", XMLText)});
}

QString FVEServiceInterface::DownloadLedgrinValidation(const QString &UserKey, const QString &SentDateFrom,
                                                       const QString &SentDateTo)
{
    // Unlike the other calls, this one passes MaxValidationAnswerBytes (24 << 20 bytes) as the
    // answer bound, because a period's answers with their pictures run far larger.
    return invoke(QStringLiteral("DownloadLedgrinValidation"),
                  {str("UserKey", UserKey), str("SentDateFrom", SentDateFrom), str("SentDateTo", SentDateTo)},
                  MaxValidationAnswerBytes);
}

void FVEServiceInterface::DownloadLedgrinValidationTo(QIODevice &sink, const QString &UserKey,
                                                      const QString &SentDateFrom, const QString &SentDateTo,
                                                      const SoapReceivingData &receiving)
{
    const QString method = QStringLiteral("DownloadLedgrinValidation");
    // This path posts to a fixed URL and cannot take the endpoint from a WSDL, so a WSDL-bound
    // proxy is refused as a usage error before any request is made.
    if (usesWsdl())
        throw ESoapError(ESoapError::Usage, QStringLiteral("%1: bind the service by its URL").arg(method));
    const SoapClient &c = client();
    const QUrl url = c.url();
    if (!url.isValid() || url.isEmpty())
        throw ESoapError(ESoapError::Usage, QString::fromUtf8("eingin adressa er sett fyri %1").arg(method));
    const QString where = url.toDisplayString();
    const qint64 cap = MaxValidationDownloadBytes;
    const int timeoutMs = c.timeoutMs();
    // The longest of the three is used. For example, a client deadline of 60 000 ms and a time-out
    // of 30 000 ms still give 900 000 ms, since a long period may take minutes to arrive while
    // bytes keep flowing.
    const int deadlineMs = std::max({c.deadlineMs(), timeoutMs, ValidationDownloadDeadlineMs});

    // The manager is local to this call, and its proxy is the one environmentProxyFor picks for
    // this URL.
    QNetworkAccessManager manager;
    manager.setProxy(environmentProxyFor(url));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml; charset=\"utf-8\""));
    // The SOAPAction value is sent in double quotes, as SOAP 1.1 writes it.
    request.setRawHeader("SOAPAction", '"' + registration().soapAction(method).toUtf8() + '"');
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    const QByteArray body = SoapClient::buildRequest(
        registration().nameSpace, method,
        {str("UserKey", UserKey), str("SentDateFrom", SentDateFrom), str("SentDateTo", SentDateTo)});

    QEventLoop loop;
    QTimer stall, deadline;
    stall.setSingleShot(true);
    deadline.setSingleShot(true);
    // Each flag is set by stop() to record why the transfer ended. They are tested after the loop
    // in a fixed order, so the first cause set in that order decides the error raised.
    bool timedOut = false, pastDeadline = false, tooLarge = false, unwritten = false;
    qint64 written = 0;
    std::exception_ptr handlerError;
    // The QPointer becomes null if the reply object is destroyed, so the handlers test it before
    // use.
    QPointer<QNetworkReply> reply = manager.post(request, body);
    // Records the cause and aborts the reply. An aborted reply emits finished, which quits the
    // loop.
    const auto stop = [&](bool &why) {
        why = true;
        if (reply)
            reply->abort();
    };
    // Each piece goes to the file as it comes; only a piece is ever in memory.
    const auto take = [&] {
        // Once the cap or a write failure has stopped the transfer, later readyRead signals and
        // the final take() after the loop write nothing more.
        if (!reply || tooLarge || unwritten)
            return;
        const QByteArray piece = reply->readAll();
        // The cap is tested before writing, so the sink never holds more than cap bytes. For
        // example, with 95.9 MB written and a 96 MB cap, a piece of 200 KB stops the transfer and
        // is dropped.
        if (written + piece.size() > cap)
            return stop(tooLarge);
        if (sink.write(piece) != piece.size())
            return stop(unwritten);
        written += piece.size();
    };
    QObject::connect(&stall, &QTimer::timeout, &loop, [&] { stop(timedOut); });
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { stop(pastDeadline); });
    // Upload and download progress both restart the single-shot stall timer, so timeoutMs bounds
    // the silence between pieces; the deadline timer bounds the whole call.
    QObject::connect(reply, &QNetworkReply::uploadProgress, &loop, [&](qint64, qint64) { stall.start(timeoutMs); });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, take);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        // A declared length above the cap ends the transfer before the body is read. total is -1
        // when the length is unknown, which is why the handler is given it clamped to 0.
        if (tooLarge || total > cap)
            return stop(tooLarge);
        stall.start(timeoutMs);
        if (receiving && !handlerError) {
            try {
                receiving(received, std::max<qint64>(total, 0));
            } catch (...) {
                // Raised again below: an exception must not cross the event loop.
                handlerError = std::current_exception();
                if (reply)
                    reply->abort();
            }
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    stall.start(timeoutMs);
    deadline.start(deadlineMs);
    // A reply that has already finished will not emit finished again, so the loop runs only while
    // the reply is still running; user input is held back meanwhile.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    stall.stop();
    deadline.stop();
    // Writes whatever arrived after the last readyRead, before the reply is read for its status
    // and released.
    take();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    reply->deleteLater();

    // A handler's exception comes before every other outcome, since the abort it caused would
    // otherwise show as a network error.
    if (handlerError)
        std::rethrow_exception(handlerError);
    if (tooLarge)
        throw ESoapError(ESoapError::TooLarge,
                         QString::fromUtf8("svarið frá %1 (%2) er størri enn %3 bytes. Vel eitt styttri tíðarskeið, "
                                           "so verður svarið minni.")
                             .arg(where, method, QString::number(cap)));
    if (unwritten)
        throw ESoapError(ESoapError::Transport, QString::fromUtf8("svarið frá %1 (%2) kundi ikki skrivast í fílu: %3")
                                                    .arg(where, method, sink.errorString()));
    if (timedOut)
        throw ESoapError(ESoapError::Timeout, QString::fromUtf8("einki svar eftir %1 sekund frá %2 (%3)")
                                                  .arg(QString::number(timeoutMs / 1000.0), where, method));
    if (pastDeadline)
        throw ESoapError(ESoapError::Timeout, QString::fromUtf8("einki heilt svar innan %1 sekund frá %2 (%3)")
                                                  .arg(QString::number(deadlineMs / 1000.0), where, method));
    // A fault's text is read from the file only where an answer of that size is read at all.
    QByteArray answer;
    // The sink is read back only for a 500, the status of a SOAP fault, and only when the answer
    // is no larger than an ordinary answer may be; a failed seek leaves the fault text unread.
    const bool answerAtHand = status == 500 && written <= SoapClient::DefaultMaxAnswerBytes && sink.seek(0);
    if (answerAtHand)
        answer = sink.read(written);
    // Raises for an HTTP or network failure. When it raises nothing, the sink is rewound so the
    // caller reads the envelope from its start.
    SoapClient::raiseForOutcome(status, reason, error != QNetworkReply::NoError, errorText, where, answerAtHand ? &answer : nullptr);
    if (!sink.seek(0))
        throw ESoapError(ESoapError::Transport, QString::fromUtf8("svarið frá %1 (%2) kundi ikki lesast aftur: %3")
                                                    .arg(where, method, sink.errorString()));
}

// The new proxy belongs to the caller; the client pointer is passed on as given.
std::unique_ptr<FVEServiceInterface> GetFVEServiceInterface(bool UseWSDL, const QString &Addr, SoapClient *HTTPRIO)
{
    return std::make_unique<FVEServiceInterface>(UseWSDL, Addr, HTTPRIO);
}
