#pragma once
// The fisheries inspection's SOAP web service as a local stand-in: hello, certificate request
// uploads (kept by request id with the time they came) and the inspection's answers for a period.
#include "standins/soapserver/soapserver.h"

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
    // The paths of the settings file's default addresses, served as well.
    static const QStringList SettingsPaths;
    static const QString NameSpace;   // "urn:ServiceInterface-FVEServiceInterface"

    struct KeptRequest
    {
        QString id;
        QDateTime time;   // when the request was accepted: its registration time in every answer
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
    //   "documentYear", "firstDocumentNumber": confirmed requests get the document numbers
    //       "year-number", numbered per year from firstDocumentNumber (default 1) in the order they
    //       are first answered; the year is documentYear or else the year the request was accepted
    //       (2013 with numbers around 1467 gives both inspection logos),
    //   "rawAnswer": the text of every answer download, as given (the period is still checked),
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
    QString documentNumber(const KeptRequest &request);

    QHash<QString, KeptRequest> m_kept;
    QHash<QString, QString> m_documentNumbers;   // request id -> "year-number"
    QHash<int, int> m_nextDocumentNumbers;       // year -> the next number
    QHash<QString, int> m_pictureIds;            // request id -> its pictures' place (ids 2n+1, 2n+2)
    std::function<QDateTime()> m_now;
    QByteArray m_signatureJpeg;
    QByteArray m_stampJpeg;
};
