#pragma once
// Ledgrin's exchange with the fisheries inspection: sending certificate requests and downloading
// the inspection's answers for a period.
#include "platform/soapclient.h"
#include "shared/Pelmor_datetime.h"
#include "shared/xmlguard.h"

#include <QString>

class CertContext;
class CertStore;
class TAdvSertificate;
class TSimpleSertificate;
class TGenericSertificate;
class QWidget;
class QIODevice;

// Sends the advanced and then the simple certificate (either may be null) after the user key
// check, validation, connection test and the user's questions. Each accepted certificate becomes
// waiting with the sent date now and is saved at once, so a later refusal or failure cannot leave
// it open to be sent twice. True when at least one request was accepted.
bool SendCertificatesToFVE(CertContext &context, TSimpleSertificate *simple, TAdvSertificate *advanced,
                           QWidget *parent = nullptr);

// The request text for a stored certificate: its element as stored, the exporter's and the
// importer's picture appended as CDATA sections, the root element renamed "certrequest" and the
// ISO-8859-1 declaration in front. Raises CertError when data.xml does not hold the certificate.
QString AddSignatureImages(CertContext &context, const TGenericSertificate *certificate);

// Uploads one request; the error text, empty when the service accepted it. Shows nothing.
QString UploadCertificateRequest(CertContext &context, const QString &userKey, const QString &requestText);

// Downloads the inspection's answers for requests sent from one day to another (the dates as given,
// as "yyyy-mm-ddThh:nn:ss") and returns the answer text. Errors of the call pass to the caller.
QString DownloadCertificateAnswers(CertContext &context, const QString &userKey, TDateTime from, TDateTime to,
                                   SoapReceivingData receiving = {}, SoapBeforePost beforePost = {});

// The same answers written into sink as they come (the SOAP envelope), for InspectionAnswerReader:
// a period's answers are far larger than the text above may be. On return sink stands at its
// start. Errors of the call pass to the caller.
void DownloadCertificateAnswersTo(QIODevice &sink, CertContext &context, const QString &userKey, TDateTime from,
                                  TDateTime to, SoapReceivingData receiving = {}, SoapBeforePost beforePost = {});

// What the user is told of an answer of the inspection that was not read: past its bounds (too
// deep, too large) or with a document type, though it may be well-formed; or not XML.
QString InspectionAnswerNotReadText(const xmlguard::Failure &failure);
