#include "certoperations.h"

#include "copyshare.h"
#include "fveexchange.h"
#include "frmmain.h"
#include "ledgrinapp.h"
#include "ledgrinservices.h"
#include "modalrunner.h"
#include "waitboxes.h"

#include "certificate/core/CertTypes.h"
#include "certificate/core/ServiceInterfaceFVE.h"
#include "certificate/core/SignatureUser.h"
#include "certificate/core/certcontext.h"
#include "certificate/core/certelement.h"
#include "certificate/core/certenums.h"
#include "shared/MimeEncodeDecode.h"
#include "shared/apppaths.h"
#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_dialogs.h"
#include "shared/xmlguard.h"

#include <QCryptographicHash>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>

namespace {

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

QString RefusedAnswersText(const QStringList &refused)
{
    // A box the screen can hold: the rest are in the log.
    constexpr int Shown = 8;
    QStringList lines = refused.mid(0, Shown);
    if (refused.size() > Shown)
        lines << QString::fromUtf8("... og %1 onnur svar, sum ikki vórðu goymd (sí loggin).").arg(refused.size() - Shown);
    return lines.join(QStringLiteral("\r\n\r\n"));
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

    // The answer goes to a file as it comes and is read from there one response at a time.
    QTemporaryFile answer(AppPaths::tempFolder() + QStringLiteral("fveanswer-XXXXXX.xml"));
    if (!answer.open())
        throw CertError(QString::fromUtf8("Svarið frá FVE kann ikki goymast í %1: %2")
                            .arg(answer.fileName(), answer.errorString()));
    {
        ProgressBoxGuard progress(QStringLiteral("Innlesur svar uppá umbønir"), &window);
        const int timeout = context.Settings().GetFveTimeout();
        DownloadCertificateAnswersTo(
            answer, context, context.Settings().GetFveUserKey().trimmed(), from, to,
            [&progress](qint64 received, qint64 total) { progress.onReceiving(received, total); },
            [timeout](SoapClient &client) {
                if (timeout > 0)
                    client.setTimeoutMs(timeout);
            });
    }
    AnswerCounts counts;
    {
        WaitBoxGuard wait(QString::fromUtf8("Svarini frá FVE verða goymd, vinarliga bíða..."), &window);
        InspectionAnswerReader reader(&answer, context.Settings().GetFveUrl());
        counts = ApplyInspectionAnswers(context, reader, waiting);
    }
    if (!counts.refused.isEmpty())
        ShowErrorDialog(RefusedAnswersText(counts.refused), QString::fromUtf8("Feilboð"));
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
    // The answer of a period is bounded by what the longest period offered can hold.
    setMaxDays(FVEServiceInterface::MaxAnswerPeriodDays);
}

namespace {

// The confirmation's texts and pictures as they are stored with the certificate.
struct Confirmation
{
    TDateTime regtime = 0, signDate = 0;
    QString documentNo, name, address, phone, email, signedBy, signature;
    int signatureId = 0, stampId = 0;
};

struct Rejection
{
    TDateTime regtime = 0;
    QString rejectedBy, message;
};

// What the answers of one fetch say about one certificate, folded in document order: the last
// confirmation, the last rejection, and which of them came last. Applying it does what applying
// every answer in turn does, and holds one answer's texts a certificate however many come.
struct Change
{
    WaitingCertificate certificate;
    std::optional<Confirmation> confirmation;
    std::optional<Rejection> rejection;
    TCertStatus last = csWaiting;
};

using Place = QPair<QString, int>; // id and occurrence

Place placeOf(const CertRef &c)
{
    return {c.id, c.occurrence};
}

// A picture whose check would take the answer past its budget: it waits for the next fetch.
class BudgetSpent : public std::exception
{
};

int pictureId(const AnswerPictureText &picture, const QString &requestId, const char *name)
{
    const QString text = picture.id.trimmed();
    bool ok = false;
    const int id = text.toInt(&ok);
    if (!ok)
        throw EConvertError(QString::fromUtf8("Svarið til %1 hevur ein %2 við ID \"%3\", sum ikki er eitt heiltal")
                                .arg(requestId, QString::fromLatin1(name), text));
    return id;
}

// Lets the window repaint and the timers run while an answer is applied, a few times a second;
// mouse and keyboard wait, so nothing can be changed meanwhile. Once the program is ending (a
// signal, the session's end) every event loop returns at once: the reading stops there.
class Breather
{
public:
    Breather() { m_since.start(); }
    void operator()()
    {
        if (m_since.elapsed() < 40)
            return;
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&loop] { loop.exit(0); });
        if (loop.exec(QEventLoop::ExcludeUserInputEvents) != 0)
            throw EAbort();
        m_since.restart();
    }

private:
    QElapsedTimer m_since;
};

// The pictures of one answer document, checked within one budget: the same bytes are checked
// once, and past the budget no picture is checked at all.
class PictureChecks
{
public:
    // The verdict on each picture, in turn: empty when it may be stored. The pictures not checked
    // before are checked side by side, each on a thread of its own, while the window paints.
    QStringList check(const QList<QByteArray> &jpegs)
    {
        QList<QByteArray> keys;
        QList<qsizetype> unknown;
        for (qsizetype i = 0; i < jpegs.size(); ++i) {
            keys << QCryptographicHash::hash(jpegs[i], QCryptographicHash::Sha256);
            if (!m_verdicts.contains(keys[i]) && !keys.mid(0, i).contains(keys[i]))
                unknown << i;
        }
        while (!unknown.isEmpty()) {
            if (m_blocks >= MaxAnswerPictureBlocks)
                throw BudgetSpent();
            // Side by side while the budget has room for each to cost the most a picture may;
            // near its end one at a time, so that it is passed by one picture at the most.
            const bool sideBySide =
                m_blocks + qint64(unknown.size()) * jpegbounds::MaxBlocks <= MaxAnswerPictureBlocks;
            const QList<qsizetype> now = sideBySide ? unknown : unknown.mid(0, 1);
            unknown = unknown.mid(now.size());
            QList<QString> verdicts(now.size());
            QList<JpegWork> work(now.size());
            std::vector<std::unique_ptr<QThread>> threads;
            QEventLoop loop;
            int running = int(now.size());
            for (qsizetype n = 0; n < now.size(); ++n) {
                threads.emplace_back(
                    QThread::create([&, n] { verdicts[n] = CheckIncomingPicture(jpegs[now[n]], &work[n]); }));
                QObject::connect(threads.back().get(), &QThread::finished, &loop, [&] {
                    if (--running == 0)
                        loop.quit();
                });
                threads.back()->start();
            }
            loop.exec(QEventLoop::ExcludeUserInputEvents);
            for (const auto &thread : threads)
                thread->wait();
            for (qsizetype n = 0; n < now.size(); ++n) {
                m_blocks += work[n].blocks;
                m_verdicts.insert(keys[now[n]], verdicts[n]);
            }
        }
        QStringList out;
        for (const QByteArray &key : keys)
            out << m_verdicts.value(key);
        return out;
    }

private:
    QHash<QByteArray, QString> m_verdicts;
    qint64 m_blocks = 0;
};

// Reads what the answer says; raises (with the reason for the user) when it cannot be applied,
// BudgetSpent when its pictures are not checked for the budget.
void readAnswer(const InspectionResponse &r, TCertStatus *status, Confirmation *confirmation, Rejection *rejection,
                PictureChecks &checks)
{
    *status = StrToCertStatus(r.status);
    const TDateTime regtime = ParseXmlDateTime(r.regtime);
    for (const auto &[name, length] : r.cut)
        qWarning("Ledgrin: the answer for %s holds a %s of %lld characters; the first %d are kept",
                 qPrintable(r.requestId), qPrintable(name), length,
                 name == QLatin1String("rejectmessage") ? inspectionanswers::MaxMessageChars
                                                        : inspectionanswers::MaxLineChars);
    if (*status == csRejected) {
        *rejection = {regtime, r.rejectedBy, r.rejectMessage};
        return;
    }
    if (*status != csConfirmed)
        return;
    Confirmation &c = *confirmation;
    c.regtime = regtime;
    c.signatureId = pictureId(r.signatureImage, r.requestId, "signatureimage");
    c.stampId = pictureId(r.stamp, r.requestId, "stamp");
    c.signDate = r.signedDate.isEmpty() ? TDateTime(0) : ParseXmlDateTime(r.signedDate);
    c.documentNo = r.documentNo;
    c.name = r.name;
    c.address = r.address;
    c.phone = r.phone;
    c.email = r.email;
    c.signedBy = r.signedBy;
    c.signature = r.signature;
    // A picture that would cost more to show than any signature or stamp can is not stored, and
    // the confirmation that brings it is not applied.
    QList<QByteArray> jpegs;
    for (const AnswerPictureText *p : {&r.signatureImage, &r.stamp}) {
        if (p->tooLong)
            throw CertError(QString::fromUtf8("JPG myndin kann ikki lesast: myndin er størri enn %1 bytes")
                                .arg(jpegbounds::MaxBytes));
        jpegs << Base64Decode(p->base64);
    }
    for (const QString &verdict : checks.check(jpegs))
        if (!verdict.isEmpty())
            throw CertError(verdict);
}

// The picture as signature.xml stores it.
void storePicture(SignatureStore &pictures, const AnswerPictureText &p, const char *name)
{
    QDomDocument doc;
    QDomElement e = doc.createElement(QString::fromLatin1(name));
    e.setAttribute(QStringLiteral("id"), p.id);
    e.setAttribute(QStringLiteral("extension"), p.extension);
    e.setAttribute(QStringLiteral("encoding"), p.encoding);
    e.appendChild(doc.createTextNode(QString::fromLatin1(p.base64)));
    pictures.StoreSignature(e);
}

void applyChange(const Change &change, TGenericSertificate *c)
{
    if (const auto &a = change.confirmation) {
        c->ConfirmDate = a->regtime;
        c->ValidationNo = a->documentNo;
        c->ValidationName = a->name;
        c->ValidationAddress = a->address;
        c->ValidationTel = a->phone;
        c->ValidationEmail = a->email;
        c->ValidationEmployee = a->signedBy;
        c->ValidationSign = a->signature;
        c->ValidationSignDate = a->signDate;
        c->ValidationSignatureImageId = a->signatureId;
        c->ValidationStampId = a->stampId;
    }
    if (const auto &a = change.rejection) {
        c->RejectDate = a->regtime;
        c->RejectedBy = a->rejectedBy;
        c->RejectedMsg = a->message;
    }
    c->Status = change.last;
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
    InspectionAnswerReader reader(answerText);
    return ApplyInspectionAnswers(context, reader, waiting);
}

AnswerCounts ApplyInspectionAnswers(CertContext &context, InspectionAnswerReader &reader,
                                    const QList<WaitingCertificate> &waiting)
{
    AnswerCounts counts;
    // The certificates asked about, by id: only those that waited when chosen, each by its own
    // occurrence, never the first of its id.
    QHash<QString, QList<WaitingCertificate>> asked;
    for (const WaitingCertificate &w : waiting)
        if (w.status == csWaiting)
            asked[w.id].append(w);
    SignatureStore &pictures = context.signatures();
    Breather breathe;

    // First the answers are read, one at a time as they come, and their pictures stored, in one
    // save of signature.xml; a certificate changes only after that save, so none refers to a
    // picture the file lacks. An answer that cannot be applied is refused with its reason and the
    // others go on; an answer document that cannot be read further, or a picture file that cannot
    // be used, ends the walk, and those before it are applied all the same.
    QHash<Place, Change> changes;
    QList<Place> order;
    QList<QPair<WaitingCertificate, QString>> refused;
    QSet<Place> notChecked;
    PictureChecks checks;
    std::exception_ptr walkError;
    int ignored = 0;
    pictures.Batch([&] {
        walkError = storedfile::errorOf([&] {
            InspectionResponse r;
            // The request first: the service answers every request of the period, and what it
            // says about those of others is none of ours to read.
            const auto ours = [&](const QString &requestId) {
                const bool asks = asked.contains(requestId);
                if (!asks)
                    ++ignored;
                return asks;
            };
            while (reader.next(&r, ours)) {
                breathe();
                const QList<WaitingCertificate> named = asked.value(r.requestId);
                if (named.size() > 1)
                    qInfo("Ledgrin: the answer for %s applies to the %d certificates waiting under that id",
                          qPrintable(r.requestId), int(named.size()));
                TCertStatus status = csWaiting;
                Confirmation confirmation;
                Rejection rejection;
                try {
                    readAnswer(r, &status, &confirmation, &rejection, checks);
                } catch (const BudgetSpent &) {
                    for (const WaitingCertificate &w : named)
                        notChecked.insert(placeOf(w));
                    continue;
                } catch (const EAppError &e) {
                    qWarning("Ledgrin: the answer for %s is refused: %s", qPrintable(r.requestId), qPrintable(e.message()));
                    for (const WaitingCertificate &w : named)
                        refused.append({w, e.message()});
                    continue;
                }
                if (status == csConfirmed) {
                    storePicture(pictures, r.signatureImage, "signatureimage");
                    storePicture(pictures, r.stamp, "stamp");
                } else if (status != csRejected) {
                    continue; // "waiting" or "open": nothing is decided yet
                }
                for (const WaitingCertificate &w : named) {
                    const Place place = placeOf(w);
                    auto found = changes.find(place);
                    if (found == changes.end()) {
                        found = changes.insert(place, Change{w, {}, {}, csWaiting});
                        order.append(place);
                    }
                    if (status == csConfirmed)
                        found->confirmation = confirmation;
                    else
                        found->rejection = rejection;
                    found->last = status;
                }
            }
        });
    });
    if (ignored > 0)
        qInfo("Ledgrin: %d of the inspection's answers named no certificate waiting here and were left alone", ignored);

    // Each certificate the answers decided goes to the one the user's list showed, found again in
    // a fresh reading of data.xml with the number and state it had: one that another hand
    // removed, moved or decided meanwhile keeps its answer for the next fetch. Each is counted
    // once, by what the last answer for it said.
    QSet<Place> applied;
    context.store().Batch([&] {
        auto fresh = context.store().LoadCertificates();
        for (const Place &place : order) {
            const Change &change = changes[place];
            TGenericSertificate *c = fresh->FindChosen(change.certificate);
            if (!c) {
                qWarning("Ledgrin: certificate number %d (%s) no longer waits in %s as it did; its answer is "
                         "left for the next fetch",
                         change.certificate.number, qPrintable(change.certificate.id), qPrintable(context.store().path()));
                continue;
            }
            applyChange(change, c);
            ++(change.last == csConfirmed ? counts.confirmed : counts.rejected);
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
    notChecked.subtract(applied);
    notChecked.subtract(told);
    if (!notChecked.isEmpty()) {
        qWarning("Ledgrin: the pictures of the answers for %d certificates were not checked: the answer's pictures "
                 "had cost what one answer may",
                 int(notChecked.size()));
        counts.refused << QString::fromUtf8("%1 umbønir bíða enn: myndirnar í svarinum frá FVE kostaðu meira at kanna, "
                                            "enn eitt svar kann fáa. Heinta svarini aftur, so verða hesar kannaðar.")
                              .arg(notChecked.size());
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
