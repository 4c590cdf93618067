/*
 * Repairs confirmed certificates that lack the inspection's signature or stamp picture by asking
 * the inspection again for the answers of their period. The tab's button calls
 * RepairAuthorityPictures, which finds the span of sent dates of the certificates lacking a
 * picture, checks the user key, asks for confirmation and downloads the answers behind a wait box.
 * It hands the text to ApplyAuthorityPictureRepair, which stores the wanted pictures in one
 * signatures batch, then sets their ids on the certificates and saves them in one store batch. Any
 * error from the walk is raised only after that save; refusals and the count are shown last.
 */
#include "repairtool.h"

#include "fveexchange.h"
#include "ledgrinservices.h"
#include "waitboxes.h"

#include "certificate/core/SignatureUser.h"
#include "certificate/core/certcontext.h"
#include "certificate/core/certenums.h"
#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_dialogs.h"
#include "shared/xmlguard.h"

#include <QDomDocument>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Caption of every error box the tool shows: both the refused pictures and any exception from the
// button.
const QString ErrorCaption = QString::fromUtf8("Feilboð");

} // namespace

int ApplyAuthorityPictureRepair(CertContext &context, const QString &answerText, bool *hasAnswers, QStringList *refused)
{
    // Cleared first, so every early return below reports that no answer was there.
    if (hasAnswers)
        *hasAnswers = false;
    // A blank answer is not parsed at all and changes nothing.
    if (answerText.trimmed().isEmpty())
        return 0;
    // The tree of a period's answers is some tens of megabytes: given back when it goes.
    const xmlguard::ReleaseFreedMemoryAtEnd release;
    QDomDocument doc;
    xmlguard::Failure failure;
    if (!xmlguard::setContent(doc, answerText, xmlguard::documents::InspectionAnswers, &failure))
        throw CertError(InspectionAnswerNotReadText(failure));
    const QDomElement root = doc.documentElement();
    // A root without children is treated like no answer: nothing is repaired and *hasAnswers stays
    // false.
    if (root.isNull() || !root.hasChildNodes())
        return 0;
    if (hasAnswers)
        *hasAnswers = true;
    // A repair waits here until every picture has been stored, so no certificate is saved pointing
    // at a picture that is not yet in the signatures.
    struct Repair
    {
        TGenericSertificate *certificate;
        int signatureId, stampId;
    };
    std::vector<Repair> repairs;
    // The pictures are saved before any certificate refers to them; an answer that cannot be read
    // ends the walk, those before it repaired all the same.
    std::exception_ptr walkError;
    // The walk's exception is caught into walkError rather than thrown, so the repairs gathered
    // before the failing answer are still written by the store batch below.
    context.signatures().Batch([&] {
        walkError = storedfile::errorOf([&] {
            for (QDomElement r = root.firstChildElement(QStringLiteral("response")); !r.isNull(); r = r.nextSiblingElement()) {
                // Our own certificates first: what the answers of others say is not read. The answer
                // is for the confirmed certificates of its id, never for an open or waiting copy
                // of it that a copied file may hold.
                const QString requestId = r.attribute(QStringLiteral("requestid"));
                // Several confirmed certificates may share one request id; the same answer then
                // repairs each of them.
                QList<TGenericSertificate *> named;
                for (TGenericSertificate *c : context.Certificates())
                    if (c->Id == requestId && c->Status == csConfirmed)
                        named << c;
                // An unknown status text raises here, which ends the walk.
                if (named.isEmpty() || StrToCertStatus(r.attribute(QStringLiteral("status"))) != csConfirmed)
                    continue;
                const AnswerPictures answered = ReadAnswerPictures(r, false);
                for (TGenericSertificate *c : named) {
                    // Only what the certificate lacks is taken.
                    AnswerPictures wanted = answered;
                    if (c->ValidationSignatureImageId > 0)
                        wanted.signatureId = 0;
                    if (c->ValidationStampId > 0)
                        wanted.stampId = 0;
                    // A certificate that already has both pictures is left untouched and not
                    // counted.
                    if (wanted.signatureId == 0 && wanted.stampId == 0)
                        continue;
                    // A picture past the decoder's bounds is not stored: the certificate stays as it is.
                    if (const QString tooLarge = AnswerPicturesTooLargeText(wanted); !tooLarge.isEmpty()) {
                        qWarning("Ledgrin: the pictures of %s are not repaired: a picture is past the bounds (%s)",
                                 qPrintable(requestId), qPrintable(tooLarge));
                        if (refused)
                            *refused << QString::fromUtf8("Undirskrift og stempil til veiðuváttan nummar %1 vórðu "
                                                          "ikki goymd.\r\n%2")
                                            .arg(QString::number(c->Number), tooLarge);
                        // Only this certificate is skipped; the others named by the same answer
                        // are still repaired.
                        continue;
                    }
                    const int signatureId = wanted.signatureId, stampId = wanted.stampId;
                    const QDomElement &signature = wanted.signature, &stamp = wanted.stamp;
                    if (signatureId != 0)
                        context.signatures().StoreSignature(signature);
                    if (stampId != 0)
                        context.signatures().StoreSignature(stamp);
                    // The certificate pointer is kept until the store batch below, so the
                    // certificate list must not change in between.
                    repairs.push_back({c, signatureId, stampId});
                }
            }
        });
    });
    int count = 0;
    // The ids are written only now, after the signatures batch has ended.
    context.store().Batch([&] {
        for (const Repair &r : repairs) {
            if (r.signatureId != 0)
                r.certificate->ValidationSignatureImageId = r.signatureId;
            if (r.stampId != 0)
                r.certificate->ValidationStampId = r.stampId;
            // Saved even when only one of the two ids changed; the count is of certificates, not
            // of pictures.
            context.store().UpdateCertificate(r.certificate);
            ++count;
        }
    });
    // Raised only after the repairs before the failure are saved, so those stay saved.
    if (walkError)
        std::rethrow_exception(walkError);
    return count;
}

int RepairAuthorityPictures(CertContext &context, QWidget *parent)
{
    TDateTime earliest = QDateToDateTime(QDate(2525, 1, 1));
    TDateTime latest = 0;
    bool any = false;
    // A certificate counts as lacking when it is confirmed and either id is 0; the range of sent
    // dates asked for spans all of them.
    for (const TGenericSertificate *c : context.Certificates()) {
        if (c->Status != csConfirmed || (c->ValidationSignatureImageId != 0 && c->ValidationStampId != 0))
            continue;
        any = true;
        earliest = std::min(earliest, c->SentDate);
        latest = std::max(latest, c->SentDate);
    }
    if (!any) {
        ShowInfoDialog(QString::fromUtf8("Tú hevur ongar veiðuváttanir ið mangla undirskrift og stempil"));
        return 0;
    }
    // The confirmation is asked only after the user key check passes; either refusal returns 0
    // without downloading.
    if (!CheckFVEUserKey(context, parent) || !Confirm(QString::fromUtf8("Vil tú veruliga innlesa stempil og undirskrift?")))
        return 0;
    int count = 0;
    bool hasAnswers = false;
    QStringList refused;
    {
        WaitBoxGuard wait(QString::fromUtf8("Undirskrift og stempil verða innlisin, vinarliga bíða..."), parent);
        const int timeout = context.Settings().GetFveTimeout();
        const QString answer = DownloadCertificateAnswers(context, context.Settings().GetFveUserKey().trimmed(), earliest,
                                                          latest, {}, [timeout](SoapClient &client) {
                                                              // A timeout of 0 or less leaves the client's own
                                                              // timeout in force.
                                                              if (timeout > 0)
                                                                  client.setTimeoutMs(timeout);
                                                          });
        count = ApplyAuthorityPictureRepair(context, answer, &hasAnswers, &refused);
    }
    if (!refused.isEmpty())
        ShowErrorDialog(refused.join(QStringLiteral("\r\n\r\n")), ErrorCaption);
    // With no answer elements nothing is said about a count, not even 0.
    if (hasAnswers)
        ShowInfoDialog(QString::number(count) + QString::fromUtf8(" veiðuváttanir blivu dagførdar við undirskrift og stempil"));
    return count;
}

QWidget *AddToolsTab(CertContext &context, QTabWidget *tabs)
{
    // Made without a parent; addTab below gives the page to the tab widget.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsTools"));
    auto *memo = new QPlainTextEdit(page);
    memo->setObjectName(QStringLiteral("memTools"));
    memo->setReadOnly(true);
    memo->setPlainText(QString::fromUtf8("Veiðiváttanir góðkendar í build 1 og 2 mangla undirskrift og stempil \n"
                                         "frá FVE.\n"
                                         "\n"
                                         "Við at trýsta á knøttin niðanfyri, kannar skipanin, um tú hevur nakra \n"
                                         "góðkenda veiðuváttan liggjandi, ið mangar undirskrift og stempil.\n"
                                         "\n"
                                         "Finnur skipanin váttan ið mangla undirskrift og stempil, verða tær \n"
                                         "dagførdar við undirskrift og stempli."));
    auto *check = new QPushButton(QStringLiteral("Kanna"), page);
    check->setObjectName(QStringLiteral("btnCheckSignatures"));
    // Keeps the button from becoming the dialog's default, so Enter in the settings window does
    // not start the repair.
    check->setAutoDefault(false);
    auto *layout = new QVBoxLayout(page);
    // The text stretches to take the page's spare height; the button keeps its size at the left.
    layout->addWidget(memo, 1);
    layout->addWidget(check, 0, Qt::AlignLeft);
    tabs->addTab(page, QString::fromUtf8("Amboð"));
    // The context is captured by reference and must outlive the page; the page as receiver ends
    // the connection when the page goes.
    QObject::connect(check, &QPushButton::clicked, page, [&context, page] {
        try {
            // The top-level window is the parent, so the boxes sit over the whole settings window
            // rather than the page.
            RepairAuthorityPictures(context, page->window());
        } catch (const EAbort &) {
        } catch (const std::exception &e) {
            // An abort is dropped without a box; any other standard exception is shown with its
            // own text.
            ShowErrorDialog(QString::fromUtf8(e.what()), ErrorCaption);
        }
    });
    return page;
}
