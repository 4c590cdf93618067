#include "certoperations.h"

#include "copyshare.h"
#include "fveexchange.h"
#include "frmmain.h"
#include "ledgrinapp.h"
#include "ledgrinservices.h"
#include "modalrunner.h"
#include "waitboxes.h"

#include "certificate/core/CertTypes.h"
#include "certificate/core/SignatureUser.h"
#include "certificate/core/certcontext.h"
#include "certificate/core/certelement.h"
#include "certificate/core/certenums.h"
#include "certificate/core/certfiles.h"
#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_dialogs.h"

#include <QAction>
#include <QDomDocument>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

QString childText(const QDomElement &parent, const char *name)
{
    return parent.firstChildElement(QString::fromLatin1(name)).text();
}

int pictureId(const QDomElement &picture, const QString &requestId)
{
    bool ok = false;
    const int id = picture.attribute(QStringLiteral("id")).trimmed().toInt(&ok);
    if (!ok)
        throw CertError(QStringLiteral("The answer for %1 has a %2 whose id \"%3\" is not an integer")
                            .arg(requestId, picture.tagName(), picture.attribute(QStringLiteral("id"))));
    return id;
}

// The certificate's inspection and rejection data, which a copy must not carry.
void clearInspectionData(TGenericSertificate &c)
{
    c.ValidationNo.clear();
    c.ValidationName.clear();
    c.ValidationAddress.clear();
    c.ValidationTel.clear();
    c.ValidationEmail.clear();
    c.ValidationEmployee.clear();
    c.ValidationSign.clear();
    c.ValidationSignDate = 0;
    c.ConfirmDate = 0;
    c.ValidationSignatureImageId = -1;
    c.ValidationStampId = -1;
    c.RejectedBy.clear();
    c.RejectedMsg.clear();
}

QStringList visibleIds(TdfrmMain &window, CertList list)
{
    QStringList ids;
    CertListModel *model = window.listModel(list);
    for (int row = 0; row < model->rowCount(); ++row)
        ids << model->certificateId(row);
    return ids;
}

void deleteSelected(TdfrmMain &window, CertContext &context)
{
    TGenericSertificate *c = window.SelectedCertificate(true);
    if (!c)
        return;
    if (!Confirm(QStringLiteral("Vil tú veruliga veiðuváttan nummar %1?").arg(c->Number)))
        return;
    if (context.store().DeleteCertificate(c))
        context.Certificates().Remove(c);
    window.RefreshAllLists();
}

void copySelected(TdfrmMain &window, CertContext &context)
{
    TGenericSertificate *c = window.SelectedCertificate(true);
    if (!c)
        return;
    if (!Confirm(QString::fromUtf8("Vil tú avrita veiðuváttan nummar %1 til nýggja veiðuváttan?").arg(c->Number)))
        return;
    int number = 0;
    {
        WaitBoxGuard wait(QString::fromUtf8("Veiðuváttan verður avrita, vinarliga bíða..."), &window);
        number = CopyToNewCertificate(context, c);
        window.RefreshAllLists();
    }
    ShowInfoDialog(QString::fromUtf8("Veiðuváttanin er avrita, og liggur undir opnar veiðiváttanir. Nýggja nummarið er: ") +
                   QString::number(number));
}

void copyShareOfSelected(TdfrmMain &window, CertContext &context)
{
    TGenericSertificate *c = window.SelectedCertificate(true);
    if (!c)
        return;
    TdfrmSelectFishToCopy dialog(*c, context.Certificates(), &window);
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    int number = 0;
    {
        WaitBoxGuard wait(QString::fromUtf8("Veiðiváttan verður avrita, vinarliga bíða..."), &window);
        number = CopyShare(context, *c, dialog.factor(), dialog.newRemark(),
                           dialog.intoNew() ? QString() : dialog.targetId());
        window.RefreshAllLists();
    }
    if (dialog.intoNew())
        ShowInfoDialog(QString::fromUtf8("Veiðiváttanin er nú avrita. Nýggja nummarið er: ") + QString::number(number));
    else
        ShowInfoDialog(QString::fromUtf8("Veiðiváttanin er nú avrita í valdu veiðiváttan"));
}

void sendSelected(TdfrmMain &window, CertContext &context)
{
    TGenericSertificate *c = window.SelectedCertificate(true);
    if (!c)
        return;
    QString message;
    if (!MessageToFVEKeeper::ask(&message, &window))
        return;
    c->Message = message;
    context.store().UpdateCertificate(c);
    const bool sent = SendCertificatesToFVE(context, dynamic_cast<TSimpleSertificate *>(c),
                                            dynamic_cast<TAdvSertificate *>(c), &window);
    if (sent) {
        MessageToFVEKeeper::sendSucceeded();
        window.RefreshAllLists();
    }
}

void fetchAnswers(TdfrmMain &window, CertContext &context)
{
    if (!CheckFVEUserKey(context, &window))
        return;
    const QStringList waiting = visibleIds(window, CertList::Waiting);
    if (waiting.isEmpty()) {
        ShowInfoDialog(QString::fromUtf8("Tú hevur ongar umbønir liggjandi, ið bíða eftir góðtøku hjá FVE"));
        return;
    }
    QDate earliest(2525, 1, 1), latest(1899, 12, 30);
    for (const QString &id : waiting) {
        if (const TGenericSertificate *c = context.Certificates().FindById(id)) {
            const QDate sent = DateTimeToQDateTime(c->SentDate).date();
            earliest = std::min(earliest, sent);
            latest = std::max(latest, sent);
        }
    }
    // Kept after a cancel, so the next fetch starts from the same dialog.
    auto *period = window.findChild<TdfrmImportCertReqFVEPAram *>();
    if (!period)
        period = new TdfrmImportCertReqFVEPAram(&window);
    period->setPeriod(earliest, latest);
    if (RunModal(*period) != QDialog::Accepted)
        return;
    const TDateTime from = QDateTimeToDateTime(period->from(), QTime(0, 0));
    const TDateTime to = QDateTimeToDateTime(period->to(), QTime(0, 0));

    QString answer;
    {
        ProgressBoxGuard progress(QStringLiteral("Innlesur svar uppá umbønir"), &window);
        const int timeout = context.Settings().GetFveTimeout();
        answer = DownloadCertificateAnswers(
            context, context.Settings().GetFveUserKey().trimmed(), from, to,
            [&progress](qint64 received, qint64 total) { progress.onReceiving(received, total); },
            [timeout](SoapClient &client) {
                if (timeout > 0)
                    client.setTimeoutMs(timeout);
            });
    }
    AnswerCounts counts;
    try {
        counts = ApplyInspectionAnswers(context, answer, waiting);
    } catch (...) {
        // What was applied before the error is saved: the lists show it before the error does.
        try {
            context.ReloadCertificates();
            window.RefreshAllLists();
        } catch (...) {
        }
        throw;
    }
    ShowInfoDialog(QString::fromUtf8("Svar frá FVE:\r\n%1 umbønir góðtiknar.\r\n%2 umbønir avvístar.")
                       .arg(counts.confirmed)
                       .arg(counts.rejected));
    if (counts.confirmed > 0 || counts.rejected > 0)
        window.RefreshAllLists();
    delete period;
}

} // namespace

void connectAction(TdfrmMain &window, const char *name, std::function<void()> work)
{
    QAction *action = window.findChild<QAction *>(QString::fromLatin1(name));
    if (!action)
        return;
    QObject::connect(action, &QAction::triggered, &window, [work = std::move(work)] {
        try {
            work();
        } catch (...) {
            ShowUnhandledError();
        }
    });
}

TdfrmImportCertReqFVEPAram::TdfrmImportCertReqFVEPAram(QWidget *parent)
    : PeriodDialog(QStringLiteral("TdfrmImportCertReqFVEPAram"), QString::fromUtf8("Vel tíðarskeið"),
                   QString::fromUtf8("Sent tiðarskeið (báðir dagar íroknaðir)"), parent)
{
}

AnswerCounts ApplyInspectionAnswers(CertContext &context, const QString &answerText, const QStringList &waitingIds,
                                    AnswerCounts *partial)
{
    AnswerCounts counts;
    if (answerText.trimmed().isEmpty())
        return counts;
    QDomDocument doc;
    QString message;
    int line = 0;
    if (!doc.setContent(answerText, &message, &line))
        throw CertError(QStringLiteral("The inspection's answer is not XML: %1 (line %2)").arg(message).arg(line));
    const QSet<QString> asked(waitingIds.begin(), waitingIds.end());
    const QString signatureFile = context.file(certfiles::Signature);
    auto walk = [&] {
        for (QDomElement r = doc.documentElement().firstChildElement(QStringLiteral("response")); !r.isNull();
             r = r.nextSiblingElement()) {
            const QString requestId = r.attribute(QStringLiteral("requestid"));
            const TCertStatus status = StrToCertStatus(r.attribute(QStringLiteral("status")));
            const TDateTime regtime = ParseXmlDateTime(r.attribute(QStringLiteral("regtime")));
            if (!asked.contains(requestId))
                continue;
            TGenericSertificate *c = context.Certificates().FindById(requestId);
            // Only a certificate still waiting takes an answer: a second answer for the same
            // request changes nothing.
            if (!c || c->Status != csWaiting)
                continue;
            if (status == csConfirmed) {
                const QDomElement authority = r.firstChildElement(QStringLiteral("authority"));
                const QDomElement signature = authority.firstChildElement(QStringLiteral("signatureimage"));
                const QDomElement stamp = authority.firstChildElement(QStringLiteral("stamp"));
                // Everything read before anything changes, so a bad answer leaves it waiting.
                const int signatureId = pictureId(signature, requestId);
                const int stampId = pictureId(stamp, requestId);
                const QString signedDate = childText(authority, "signeddate");
                const TDateTime signDate = signedDate.isEmpty() ? TDateTime(0) : ParseXmlDateTime(signedDate);
                StoreSignature(signature, signatureFile);
                StoreSignature(stamp, signatureFile);
                c->ConfirmDate = regtime;
                c->Status = csConfirmed;
                c->ValidationNo = childText(r, "documentno");
                c->ValidationName = childText(authority, "name");
                c->ValidationAddress = childText(authority, "address");
                c->ValidationTel = childText(authority, "phone");
                c->ValidationEmail = childText(authority, "email");
                c->ValidationEmployee = childText(authority, "signedby");
                c->ValidationSign = childText(authority, "signature");
                c->ValidationSignDate = signDate;
                c->ValidationSignatureImageId = signatureId;
                c->ValidationStampId = stampId;
                context.store().UpdateCertificate(c);
                ++counts.confirmed;
            } else if (status == csRejected) {
                c->RejectDate = regtime;
                c->Status = csRejected;
                c->RejectedBy = childText(r, "rejectedby");
                c->RejectedMsg = childText(r, "rejectmessage");
                context.store().UpdateCertificate(c);
                ++counts.rejected;
            }
            if (partial)
                *partial = counts;
        }
    };
    context.store().Batch(walk);
    return counts;
}

int CopyToNewCertificate(CertContext &context, const TGenericSertificate *source,
                         const std::function<void(TGenericSertificate &copy)> &change)
{
    CertificateNode node = context.store().FindCertificateNode(source->Id);
    if (node.isNull())
        throw CertError(QStringLiteral("The certificate %1 is not in %2").arg(source->Id, context.store().path()));
    // The copy is read from the stored element, changed as an object, and written back into the
    // element, so children the program does not know travel along; it is saved once, complete.
    CertificateReader reader;
    QXmlStreamReader xml(node.xmlText());
    xml.readNextStartElement();
    reader.read(xml);
    auto list = reader.take();
    if (list->Count() != 1)
        throw CertError(QStringLiteral("The certificate %1 could not be read").arg(source->Id));
    TGenericSertificate *copy = list->GetItem(0);
    copy->Id = TSEQ::NewCertificateId();
    copy->Status = csOpen;
    copy->Number = context.Seq().NextCertNumber();
    copy->RegDate = NowDateTime();
    copy->SentDate = 0;
    copy->RejectDate = 0;
    clearInspectionData(*copy);
    if (change)
        change(*copy);
    WriteCertificateElement(node.element, copy);
    context.store().AppendCertificateElement(node.element);
    context.ReloadCertificates();
    return copy->Number;
}

void ConnectCertOperations(TdfrmMain &window, CertContext &context)
{
    TdfrmMain *w = &window;
    CertContext *c = &context;
    connectAction(window, "acDeleteLedgrin", [w, c] { deleteSelected(*w, *c); });
    connectAction(window, "acCopyRejected", [w, c] { copySelected(*w, *c); });
    connectAction(window, "acCopyFrom", [w, c] { copyShareOfSelected(*w, *c); });
    connectAction(window, "acSendSelected", [w, c] { sendSelected(*w, *c); });
    connectAction(window, "acFVESendeReceive", [w, c] { fetchAnswers(*w, *c); });
}
