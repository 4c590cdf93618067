#pragma once
// The fisheries inspection's SOAP web service as a local stand-in: hello, certificate request
// uploads (kept by request id with the time they came) and the inspection's answers for a period.
#include "platform/soapserver.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <functional>

class InspectionService : public SoapStandin
{
    Q_OBJECT
public:
    static const QString Path;        // "/fvewebservice/webservice.exe/soap/FVEServiceInterface"
    static const QString NameSpace;   // "urn:ServiceInterface-FVEServiceInterface"

    struct KeptRequest
    {
        QString id;
        QDateTime time;
        QString xml;
    };

    explicit InspectionService(QObject *parent = nullptr);

    // Its scenario (JSON object, given to loadScenario or loadScenarioFile):
    //   "hello": text of the hello answer,
    //   "userKeys": ["..."]: keys the service accepts,
    //   "refuse": {"request id": "reason"}: uploads refused with that text,
    //   "answer": "confirmed" (default) or "rejected" (or any status text) for every kept request,
    //   "answers": {"request id": "status"}: per request,
    //   "authority": {"name", "address", "phone", "email", "signedby", "signature"},
    //   "rejectedby", "rejectmessage": the texts of a rejection,
    //   "failures": as for the market stand-in.

    QList<KeptRequest> keptRequests() const;

    // Tests fix "now" (the time a request is kept and the registration time).
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    // The base64 JPEG pictures the confirmed answers carry.
    QByteArray signatureJpeg() const { return m_signatureJpeg; }
    QByteArray stampJpeg() const { return m_stampJpeg; }

private:
    QString handle(const SoapServerRequest &request) override;
    QString upload(const SoapServerRequest &request);
    QString answers(const QDate &from, const QDate &to);
    bool keyValid(const QString &key) const;

    QHash<QString, KeptRequest> m_kept;
    QHash<QString, int> m_documentNumbers;
    std::function<QDateTime()> m_now;
    QByteArray m_signatureJpeg;
    QByteArray m_stampJpeg;
};
