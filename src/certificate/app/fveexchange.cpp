/*
 * Builds the fisheries inspection's certificate requests, sends them and downloads the
 * inspection's answers. SendCertificatesToFVE runs every check and question before anything is
 * sent. It then passes each certificate through AddSignatureImages, which turns the stored element
 * into request text, and through UploadCertificateRequest, which posts it. An accepted certificate
 * is marked waiting and saved before the next one goes. Service errors reach the user as text
 * through errorText, either caught here or returned by UploadCertificateRequest. The two download
 * functions differ only in returning the answer as one text or writing it into a sink.
 */
#include "fveexchange.h"

#include "ledgrinservices.h"
#include "waitboxes.h"

#include "certificate/core/CertTypes.h"
#include "certificate/core/ServiceInterfaceFVE.h"
#include "certificate/core/certcontext.h"
#include "certificate/core/certvalidation.h"
#include "certificate/core/fveanswers.h"
#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_dialogs.h"
#include "shared/Pelmor_errors.h"
#include "shared/latin1xml.h"
#include "shared/systemreason.h"

#include <vector>

namespace {

const QString ErrorCaption = QString::fromUtf8("Feilboð");

QString errorText(const std::exception &e)
{
    return systemreason::inText(QString::fromUtf8(e.what()));
}

// Appends the picture element to the part of the request; the picture's stored base64 text goes
// in as a CDATA section node, so no text of the certificate is ever read as markup.
void appendPicture(QDomDocument &doc, QDomElement part, TSignatureUserList &pictures)
{
    // The picture is found by the guid in the part's signatureimageid child. When that child is
    // empty or missing, or no picture has the guid, the signatureimage element is still appended,
    // with no content.
    const QString guid = part.firstChildElement(QStringLiteral("signatureimageid")).text();
    QDomElement image = doc.createElement(QStringLiteral("signatureimage"));
    image.setAttribute(QStringLiteral("extension"), QStringLiteral("jpg"));
    image.setAttribute(QStringLiteral("encoding"), QStringLiteral("Convert.FromBase64String"));
    if (const TSignatureUser *picture = guid.isEmpty() ? nullptr : pictures.FindByGuid(guid))
        image.appendChild(doc.createCDATASection(picture->Base64Text));
    part.appendChild(image);
}

} // namespace

QString AddSignatureImages(CertContext &context, const TGenericSertificate *certificate)
{
    CertificateNode node = context.store().FindCertificateNode(certificate->Id, certificate->Occurrence);
    if (node.isNull())
        throw CertError(QString::fromUtf8("Veiðuváttanin %1 er ikki í %2").arg(certificate->Id, context.store().path()));
    // A missing exportedby or importerdec part is created empty, so both picture elements always
    // get a parent and every request carries both.
    QDomElement exported = node.element.firstChildElement(QStringLiteral("exportedby"));
    if (exported.isNull())
        exported = node.element.appendChild(node.document.createElement(QStringLiteral("exportedby"))).toElement();
    QDomElement importer = node.element.firstChildElement(QStringLiteral("importerdec"));
    if (importer.isNull())
        importer = node.element.appendChild(node.document.createElement(QStringLiteral("importerdec"))).toElement();
    appendPicture(node.document, exported, context.UserSignatures());
    appendPicture(node.document, importer, context.ImporterSignatures());
    // Only the root is renamed: the user's own texts travel as typed.
    node.element.setTagName(QStringLiteral("certrequest"));
    return QString::fromLatin1(latin1xml::Declaration) + node.xmlText();
}

QString UploadCertificateRequest(CertContext &context, const QString &userKey, const QString &requestText)
{
    try {
        // An empty answer from UploadLedgrin means the request was accepted. Any other answer is
        // the service's reason and gets the English prefix.
        const QString answer =
            GetFVEServiceInterface(false, context.Settings().GetFveUrl())->UploadLedgrin(userKey, requestText);
        if (!answer.isEmpty())
            return QStringLiteral("Unable to upload ledgrin request, reason:\r\n") + answer;
    } catch (const std::exception &e) {
        // Exceptions become text here, so a caller only ever needs to check the returned string.
        return errorText(e);
    }
    return {};
}

bool SendCertificatesToFVE(CertContext &context, TSimpleSertificate *simple, TAdvSertificate *advanced, QWidget *parent)
{
    // Each check returns false before anything is sent: the user key, then the advanced and then
    // the simple validation, then the connection test.
    if (!CheckFVEUserKey(context, parent))
        return false;
    if (advanced) {
        const QString error = ValidateAdvanced(advanced);
        if (!error.isEmpty()) {
            ShowErrorDialog(error, ErrorCaption);
            return false;
        }
    }
    if (simple) {
        const QString error = ValidateSimple(simple);
        if (!error.isEmpty()) {
            ShowErrorDialog(error, ErrorCaption);
            return false;
        }
    }
    if (!TestFVEConnection(context).isEmpty())
        return false;

    // The advanced certificate goes first and null ones are left out. With both null, the user is
    // still asked the final question, nothing is sent, anyAccepted stays false and the result is
    // false.
    std::vector<TGenericSertificate *> order;
    if (advanced)
        order.push_back(advanced);
    if (simple)
        order.push_back(simple);
    for (TGenericSertificate *c : order) {
        // Any certificate whose exporter picture guid matches no user signature needs its own yes.
        // One no stops the whole send.
        if (!context.UserSignatures().FindByGuid(c->ExporterSignatureImageId)
            && !Confirm(QString::fromUtf8("Veiðiváttan ið tú sendir til FVE, hevur onga undirskrift, vandi er fyri at "
                                          "hon verður avvíst. \r\nVil tú senda allíkavæl?")))
            return false;
    }
    if (!Confirm(QString::fromUtf8("Vil tú veruliga senda veiðuváttanina til FVE?\r\nLegg tilmerkis, at aftaná at "
                                   "umbønin er send til FVE, er ikki møgulleiki at gera broytingar í henni!")))
        return false;

    bool anyAccepted = false;
    {
        // The wait box lives only in this block, so it is gone before the closing info dialog is
        // shown.
        WaitBoxGuard wait(QString::fromUtf8("Umbøn til veiðuváttan verður send til FVE, vinarliga bíða..."), parent);
        const QString userKey = context.Settings().GetFveUserKey().trimmed();
        for (TGenericSertificate *c : order) {
            QString error;
            try {
                // AddSignatureImages throws when the store lacks the certificate, while the upload
                // returns its error. Both end in the same dialog, and the loop goes on with the
                // next certificate.
                error = UploadCertificateRequest(context, userKey, AddSignatureImages(context, c));
            } catch (const std::exception &e) {
                error = errorText(e);
            }
            if (!error.isEmpty()) {
                ShowErrorDialog(error, ErrorCaption);
                continue;
            }
            anyAccepted = true;
            // Saved right away: the service holds this request now, whatever happens to the next.
            c->Status = csWaiting;
            c->SentDate = NowDateTime();
            // A failed save is only reported. The request already counts as accepted, so the
            // result can be true even though the stored status is still the old one.
            try {
                context.store().UpdateCertificate(c);
            } catch (const std::exception &e) {
                ShowErrorDialog(QString::fromUtf8("Umbønin er móttikin, men nýggja støðan kundi ikki goymast: %1")
                                    .arg(errorText(e)),
                                ErrorCaption);
            }
        }
    }
    if (!anyAccepted)
        return false;
    ShowInfoDialog(QString::fromUtf8("Umbøn til veiðuváttan er nú send til FVE. \r\nVeiðuváttanin er nú í yvirlitinum, "
                                     "ið bíða eftir góðtøku."));
    return true;
}

QString DownloadCertificateAnswers(CertContext &context, const QString &userKey, TDateTime from, TDateTime to,
                                   SoapReceivingData receiving, SoapBeforePost beforePost)
{
    // The client exists only for this call. Both hooks are installed on it only when given.
    SoapClient client;
    if (beforePost)
        client.setBeforePost(std::move(beforePost));
    if (receiving)
        client.setReceivingData(std::move(receiving));
    return GetFVEServiceInterface(false, context.Settings().GetFveUrl(), &client)
        ->DownloadLedgrinValidation(userKey, XmlDateTime(from), XmlDateTime(to));
}

void DownloadCertificateAnswersTo(QIODevice &sink, CertContext &context, const QString &userKey, TDateTime from,
                                  TDateTime to, SoapReceivingData receiving, SoapBeforePost beforePost)
{
    SoapClient client;
    // Here beforePost runs once on the client before the call instead of being installed, and
    // receiving goes straight to DownloadLedgrinValidationTo.
    if (beforePost)
        beforePost(client);
    GetFVEServiceInterface(false, context.Settings().GetFveUrl(), &client)
        ->DownloadLedgrinValidationTo(sink, userKey, XmlDateTime(from), XmlDateTime(to), receiving);
}

QString InspectionAnswerNotReadText(const xmlguard::Failure &failure)
{
    return InspectionAnswerNotReadText(failure.refused, failure.message, failure.line);
}
