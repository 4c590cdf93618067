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
#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_dialogs.h"
#include "shared/xmlguard.h"

#include <QDomDocument>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

QString childText(const QDomElement &parent, const char *name)
{
    return parent.firstChildElement(QString::fromLatin1(name)).text();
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

// The certificates the waiting list shows, each by its id and occurrence.
QList<WaitingCertificate> waitingRows(TdfrmMain &window)
{
    QList<WaitingCertificate> rows;
    CertListModel *model = window.listModel(CertList::Waiting);
    for (int row = 0; row < model->rowCount(); ++row)
        rows.append(model->certificate(row));
    return rows;
}

} // namespace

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
                           dialog.intoNew() ? CertRef() : dialog.target());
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
    const QList<WaitingCertificate> waiting = waitingRows(window);
    if (waiting.isEmpty()) {
        ShowInfoDialog(QString::fromUtf8("Tú hevur ongar umbønir liggjandi, ið bíða eftir góðtøku hjá FVE"));
        return;
    }
    QDate earliest(2525, 1, 1), latest(1899, 12, 30);
    for (const WaitingCertificate &w : waiting) {
        if (const TGenericSertificate *c = context.Certificates().FindById(w.id, w.occurrence)) {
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
    const AnswerCounts counts = ApplyInspectionAnswers(context, answer, waiting);
    if (!counts.refused.isEmpty())
        ShowErrorDialog(counts.refused.join(QStringLiteral("\r\n\r\n")), QString::fromUtf8("Feilboð"));
    if (counts.stopped) {
        // What was applied before the walk stopped is saved: the lists show it before the error does.
        window.RefreshAllLists();
        std::rethrow_exception(counts.stopped);
    }
    ShowInfoDialog(QString::fromUtf8("Svar frá FVE:\r\n%1 umbønir góðtiknar.\r\n%2 umbønir avvístar.")
                       .arg(QString::number(counts.confirmed), QString::number(counts.rejected)));
    if (counts.confirmed > 0 || counts.rejected > 0)
        window.RefreshAllLists();
    delete period;
}

TdfrmImportCertReqFVEPAram::TdfrmImportCertReqFVEPAram(QWidget *parent)
    : PeriodDialog(QStringLiteral("TdfrmImportCertReqFVEPAram"), QString::fromUtf8("Vel tíðarskeið"),
                   QString::fromUtf8("Sent tiðarskeið (báðir dagar íroknaðir)"), parent)
{
}

namespace {

// One answer for a certificate we asked about, read whole before anything changes.
struct Answer
{
    CertRef certificate;
    QDomElement response;
    TCertStatus status = csOpen;
    TDateTime regtime = 0;
    // Of a confirmation:
    AnswerPictures pictures;
    TDateTime signDate = 0;
};

// Reads what the answer says; raises (with the reason for the user) when it cannot be applied.
void readAnswer(Answer &a)
{
    a.status = StrToCertStatus(a.response.attribute(QStringLiteral("status")));
    a.regtime = ParseXmlDateTime(a.response.attribute(QStringLiteral("regtime")));
    if (a.status != csConfirmed)
        return;
    a.pictures = ReadAnswerPictures(a.response, true);
    const QString signedDate = childText(a.response.firstChildElement(QStringLiteral("authority")), "signeddate");
    a.signDate = signedDate.isEmpty() ? TDateTime(0) : ParseXmlDateTime(signedDate);
    // A picture that would cost more to show than any signature or stamp can is not stored, and
    // the confirmation that brings it is not applied.
    if (const QString tooLarge = AnswerPicturesTooLargeText(a.pictures); !tooLarge.isEmpty())
        throw CertError(tooLarge);
}

void applyAnswer(const Answer &a, TGenericSertificate *c, AnswerCounts &counts)
{
    if (a.status == csConfirmed) {
        const QDomElement authority = a.response.firstChildElement(QStringLiteral("authority"));
        c->ConfirmDate = a.regtime;
        c->Status = csConfirmed;
        c->ValidationNo = childText(a.response, "documentno");
        c->ValidationName = childText(authority, "name");
        c->ValidationAddress = childText(authority, "address");
        c->ValidationTel = childText(authority, "phone");
        c->ValidationEmail = childText(authority, "email");
        c->ValidationEmployee = childText(authority, "signedby");
        c->ValidationSign = childText(authority, "signature");
        c->ValidationSignDate = a.signDate;
        c->ValidationSignatureImageId = a.pictures.signatureId;
        c->ValidationStampId = a.pictures.stampId;
        ++counts.confirmed;
    } else {
        c->RejectDate = a.regtime;
        c->Status = csRejected;
        c->RejectedBy = childText(a.response, "rejectedby");
        c->RejectedMsg = childText(a.response, "rejectmessage");
        ++counts.rejected;
    }
}

using Place = QPair<QString, int>; // id and occurrence

Place placeOf(const CertRef &c)
{
    return {c.id, c.occurrence};
}

} // namespace

QString ChangedMeanwhileText(int number, const QString &dataFile)
{
    return QString::fromUtf8("Veiðuváttan nummar %1 er broytt í %2, síðan tú valdi hana: ein annar hevur strikað, "
                             "flutt ella broytt hana. Onki bleiv avrita.")
        .arg(QString::number(number), dataFile);
}

AnswerCounts ApplyInspectionAnswers(CertContext &context, const QString &answerText,
                                    const QList<WaitingCertificate> &waiting)
{
    AnswerCounts counts;
    if (answerText.trimmed().isEmpty())
        return counts;
    // The tree of a period's answers is some tens of megabytes: given back when it goes.
    const xmlguard::ReleaseFreedMemoryAtEnd release;
    QDomDocument doc;
    xmlguard::Failure failure;
    if (!xmlguard::setContent(doc, answerText, xmlguard::documents::InspectionAnswers, &failure))
        throw CertError(InspectionAnswerNotReadText(failure));
    // The certificates asked about, by id: only those that waited when chosen, each by its own
    // occurrence, never the first of its id.
    QHash<QString, QList<WaitingCertificate>> asked;
    for (const WaitingCertificate &w : waiting)
        if (w.status == csWaiting)
            asked[w.id].append(w);
    SignatureStore &pictures = context.signatures();

    // First the answers are read and their pictures stored, in one save of signature.xml; a
    // certificate changes only after that save, so none refers to a picture the file lacks.
    // An answer that cannot be applied is refused with its reason and the others go on; only a
    // picture file that cannot be used ends the walk, and those before it are applied all the same.
    std::vector<Answer> answers;
    QList<QPair<WaitingCertificate, QString>> refused;
    std::exception_ptr walkError;
    int ignored = 0;
    pictures.Batch([&] {
        walkError = storedfile::errorOf([&] {
            for (QDomElement r = doc.documentElement().firstChildElement(QStringLiteral("response")); !r.isNull();
                 r = r.nextSiblingElement()) {
                // The request first: the service answers every request of the period, and what it
                // says about those of others is none of ours to read.
                const QString requestId = r.attribute(QStringLiteral("requestid"));
                const QList<WaitingCertificate> named = asked.value(requestId);
                if (named.isEmpty()) {
                    ++ignored;
                    continue;
                }
                if (named.size() > 1)
                    qInfo("Ledgrin: the answer for %s applies to the %d certificates waiting under that id",
                          qPrintable(requestId), int(named.size()));
                Answer a;
                a.response = r;
                try {
                    readAnswer(a);
                } catch (const EAppError &e) {
                    qWarning("Ledgrin: the answer for %s is refused: %s", qPrintable(requestId), qPrintable(e.message()));
                    for (const WaitingCertificate &w : named)
                        refused.append({w, e.message()});
                    continue;
                }
                if (a.status == csConfirmed) {
                    pictures.StoreSignature(a.pictures.signature);
                    pictures.StoreSignature(a.pictures.stamp);
                } else if (a.status != csRejected) {
                    continue; // "waiting" or "open": nothing is decided yet
                }
                for (const WaitingCertificate &w : named) {
                    a.certificate = w;
                    answers.push_back(a);
                }
            }
        });
    });
    if (ignored > 0)
        qInfo("Ledgrin: %d of the inspection's answers named no certificate waiting here and were left alone", ignored);

    // Every answer for an asked certificate is applied, in document order: the last decides. Each
    // goes to the certificate the user's list showed, found again in a fresh reading of data.xml
    // with the number and state it had: one that another hand removed, moved or decided
    // meanwhile keeps its answer for the next fetch.
    QHash<Place, TGenericSertificate *> found;
    QSet<Place> applied;
    context.store().Batch([&] {
        auto fresh = context.store().LoadCertificates();
        for (const Answer &a : answers) {
            const Place place = placeOf(a.certificate);
            if (!found.contains(place)) {
                TGenericSertificate *c = fresh->FindChosen(a.certificate);
                if (!c)
                    qWarning("Ledgrin: certificate number %d (%s) no longer waits in %s as it did; its answer is "
                             "left for the next fetch",
                             a.certificate.number, qPrintable(a.certificate.id), qPrintable(context.store().path()));
                found.insert(place, c);
            }
            TGenericSertificate *c = found.value(place);
            if (!c)
                continue;
            applyAnswer(a, c, counts);
            context.store().UpdateCertificate(c);
            applied.insert(place);
        }
    });
    if (!applied.isEmpty())
        context.ReloadCertificates();
    // Told for the certificates that still wait: another answer may have decided one since.
    QSet<Place> told;
    for (const auto &[c, why] : refused) {
        if (applied.contains(placeOf(c)) || told.contains(placeOf(c)))
            continue;
        told.insert(placeOf(c));
        counts.refused << QString::fromUtf8("Svarið frá FVE til veiðuváttan nummar %1 varð ikki goymt, og "
                                            "veiðuváttanin bíðar enn eftir góðtøku.\r\n%2")
                              .arg(QString::number(c.number), why);
    }
    counts.stopped = walkError;
    return counts;
}

int CopyToNewCertificate(CertContext &context, const TGenericSertificate *source,
                         const std::function<void(TGenericSertificate &copy)> &change)
{
    CertificateNode node = context.store().FindCertificateNode(source->Id, source->Occurrence);
    if (node.isNull())
        throw CertError(ChangedMeanwhileText(source->Number, context.store().path()));
    // The copy is read from the stored element, changed as an object, and written back into the
    // element, so children the program does not know travel along; it is saved once, complete.
    CertificateReader reader;
    QXmlStreamReader xml(node.xmlText());
    xml.readNextStartElement();
    reader.read(xml);
    auto list = reader.take();
    if (list->Count() != 1)
        throw CertError(QString::fromUtf8("Veiðuváttanin %1 kundi ikki lesast").arg(source->Id));
    TGenericSertificate *copy = list->GetItem(0);
    // The element at the source's place must still be the source: another hand may have put a
    // certificate of its id before it, or renumbered it, since it was chosen.
    if (!CertRef::of(*source).sameAs(*copy))
        throw CertError(ChangedMeanwhileText(source->Number, context.store().path()));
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
