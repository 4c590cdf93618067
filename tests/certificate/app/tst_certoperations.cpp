// The main window's operations: the inspection's answers fetched and applied, copy and delete.
#include "certificate/app/certoperations.h"
#include "certificate/app/copyshare.h"
#include "certificate/app/frmmain.h"
#include "certificate/app/ledgrincontroller.h"
#include "certificate/app/modalrunner.h"
#include "certificate/app/waitboxes.h"
#include "certificate/core/ServiceInterfaceFVE.h"
#include "certificate/core/certcontext.h"
#include "certificate/core/fveanswers.h"
#include "standins/fve_service/fveservice.h"
#include "shared/MimeEncodeDecode.h"
#include "support/fixtures.h"
#include "support/jpegmaker.h"
#include "support/testdoubles.h"

#include "shared/peakmemory.h"

#include "certfixture.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTreeWidget>
#include <QItemSelectionModel>
#include <QTabWidget>
#include <QTreeView>
#include <QtTest>

using certfixture::certificateId;

// Scans of the costly picture: its first scan repeated until it decodes close to the blocks one
// picture may cost.
constexpr int CostlyPictureScans = 30;

namespace {

// Builds one picture element with the given tag name and id, extension jpg, and the JPEG bytes as
// base64 text.
QString picture(const char *name, const QString &id, const QByteArray &jpeg)
{
    return QStringLiteral("<%1 id=\"%2\" extension=\"jpg\" encoding=\"Convert.FromBase64String\">%3</%1>")
        .arg(QString::fromLatin1(name), id, QString::fromLatin1(jpeg.toBase64()));
}

// Builds a confirmed answer for certificate number: its document number is "2024-" followed by
// number (4 gives "2024-4"), regtime is 20 May 10:11:12, and the signature and stamp pictures use
// ids 11 and 12 unless told otherwise. status can be any text, so this also builds answers with
// status in capitals.
QString confirmed(int number, const QString &status = QStringLiteral("confirmed"), const QString &signatureId = "11",
                  const QString &stampId = "12", QByteArray signatureJpeg = {}, QByteArray stampJpeg = {})
{
    // An empty signature or stamp argument is replaced by the service's own signature JPEG, so
    // default answers carry a picture the bounds admit.
    const QByteArray jpeg = InspectionService().signatureJpeg();
    if (signatureJpeg.isEmpty())
        signatureJpeg = jpeg;
    if (stampJpeg.isEmpty())
        stampJpeg = jpeg;
    return QStringLiteral("<response requestid=\"%1\" status=\"%2\" regtime=\"2024-05-20T10:11:12\">"
                          "<documentno>2024-%3</documentno><authority><name>FVE</name><address>Tórshavn</address>"
                          "<phone>1</phone><email>e@x</email><signedby>Hanna</signedby><signature>H</signature>"
                          "<signeddate>2024-05-20</signeddate>%4%5</authority></response>")
        .arg(certificateId(number), status)
        .arg(number)
        .arg(picture("signatureimage", signatureId, signatureJpeg), picture("stamp", stampId, stampJpeg));
}

// Builds a rejected answer with rejecter, message and a date-only regtime. The status parameter
// also lets it build "waiting" or unknown-status answers with no confirmation parts.
QString rejected(int number, const QString &status = QStringLiteral("rejected"))
{
    return QStringLiteral("<response requestid=\"%1\" status=\"%2\" regtime=\"2024-05-21\">"
                          "<rejectedby>Óli</rejectedby><rejectmessage>Vekt manglar</rejectmessage></response>")
        .arg(certificateId(number), status);
}

// Joins the answers inside one responses root with no separator, under an XML declaration.
QString doc(const QStringList &responses)
{
    return QStringLiteral("<?xml version=\"1.0\"?><responses>") + responses.join(QString()) +
           QStringLiteral("</responses>");
}

} // namespace

class TestCertOperations : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void unreadAnswerSaysWhy_data();
    void unreadAnswerSaysWhy();
    void largestAnswerStaysInItsMemory_data();
    void largestAnswerStaysInItsMemory();
    void answers_data();
    void answers();
    void answerWalkSavesEachFileOnce();
    void storedTextsKeptWithinTheirBounds_data();
    void storedTextsKeptWithinTheirBounds();
    void costlyPicturesWithinOneBudget_data();
    void costlyPicturesWithinOneBudget();
    void damagedPictureFileStopsTheWalk();
    void failedAnswerDownloadClosesTheProgressBox_data();
    void failedAnswerDownloadClosesTheProgressBox();
    void periodDialogKeptAfterCancel();
    void copyToNew_data();
    void copyToNew();
    void copyShare_data();
    void copyShare();
    void copyShareRefusals_data();
    void copyShareRefusals();
    void copyShareTargetsAndFactorKeys();
    void copyShareIntoTheChosenOfARepeatedId_data();
    void copyShareIntoTheChosenOfARepeatedId();
    void sendSelectedKeepsMessage_data();
    void sendSelectedKeepsMessage();
    void deleteSelected_data();
    void deleteSelected();
    void repeatedIdActsOnTheRowsOwnCertificate_data();
    void repeatedIdActsOnTheRowsOwnCertificate();
    void repeatedIdAnswers_data();
    void repeatedIdAnswers();
    void picturePastTheBoundsKeepsWaiting_data();
    void picturePastTheBoundsKeepsWaiting();
    void pictureTextReadAsTheCodecReadsIt_data();
    void pictureTextReadAsTheCodecReadsIt();
    void answerGoesOnlyToTheCertificateChosen_data();
    void answerGoesOnlyToTheCertificateChosen();
    void copyRefusedWhenTheChosenChangedMeanwhile_data();
    void copyRefusedWhenTheChosenChangedMeanwhile();

private:
    // Serves the answer, fetches it through the main window's action with the period dialog
    // accepted, and gives the period asked for ("from - to").
    // meanwhile, when given, runs while the period dialog is open (after the waiting list was read).
    QString fetchThroughTheWindow(const QString &answer, const std::function<void()> &meanwhile = {});
    void select(TdfrmMain &window, CertList list, const QString &id);
    // A copied file: certificate copyNumber (advanced, open, LYR 5) carries the id of certificate
    // number and stands last; the certificates are read again.
    void addCopyWithIdOf(int number, int copyNumber);
    // Each test gets a new program folder, written in init and removed in cleanup.
    std::unique_ptr<ProgramFolder> m_folder;
    // The context loaded from m_folder. The window, ApplyInspectionAnswers and the store calls all
    // work on it.
    std::unique_ptr<CertContext> m_context;
    // Answers to message boxes are queued with answer() before an action runs. seen records each
    // box shown, and unexpected counts boxes that found no queued answer.
    std::unique_ptr<ScopedPrompter> m_prompter;
};

// Runs before every data row: a new folder holding the small set, a loaded context, and user key
// KEY-7, which each InspectionService scenario lists in userKeys.
void TestCertOperations::init()
{
    m_folder = std::make_unique<ProgramFolder>();
    certfixture::prepareFolderForWindow(m_folder->path());
    certfixture::writeCertificates(m_folder->path(), certfixture::smallSet());
    m_context = std::make_unique<CertContext>(m_folder->path());
    m_context->LoadAllData();
    m_context->Settings().SetFveUserKey(QStringLiteral("KEY-7"));
    m_prompter = std::make_unique<ScopedPrompter>();
}

// Fails the row if any box came up without a queued answer. Then it releases the prompter, the
// context and the folder, in that order.
void TestCertOperations::cleanup()
{
    QCOMPARE(m_prompter->get().unexpected, 0);
    m_prompter.reset();
    m_context.reset();
    m_folder.reset();
}

// An answer that is not read is said to be what it is: refused for its depth, size or document
// type though well-formed, or not XML.
void TestCertOperations::unreadAnswerSaysWhy_data()
{
    // Each row pairs an answer that must not be read with the start of the message its refusal
    // gives.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("said");
    // Forty nested elements pass the depth the reader allows.
    QTest::newRow("too deep") << QStringLiteral("<a>").repeated(40) + QStringLiteral("</a>").repeated(40)
                              << QString::fromUtf8("Svarið frá FVE verður ikki lisið: skjalið liggur ov djúpt");
    // The reader compares each attribute of a tag with every earlier one: a tag past any real one's
    // length is refused before the reader reads it.
    QTest::newRow("a tag of thousands of attributes")
        << QStringLiteral("<responses><response ") + QStringLiteral("a%1=\"\" ").repeated(1).arg(0)
               + [] {
                     QString attributes;
                     for (int i = 1; i < 80000; ++i)
                         attributes += QStringLiteral("a%1=\"\" ").arg(i);
                     return attributes;
                 }()
               + QStringLiteral("/></responses>")
        << QString::fromUtf8("Svarið frá FVE verður ikki lisið: eitt merki er longri enn");
    QTest::newRow("a long comment")
        << QStringLiteral("<responses><!--") + QString(inspectionanswers::maxSpecialChars() + 10, QLatin1Char('x'))
               + QStringLiteral("--></responses>")
        << QString::fromUtf8("Svarið frá FVE verður ikki lisið: ein viðmerking");
    // A document type declaring an entity is refused even though the document is well-formed.
    QTest::newRow("a document type") << QStringLiteral("<!DOCTYPE r [<!ENTITY a \"a\">]><responses>&a;</responses>")
                                     << QString::fromUtf8("Svarið frá FVE verður ikki lisið: DTD");
    // An unclosed response element makes the text not XML at all.
    QTest::newRow("not XML") << QStringLiteral("<responses><response></responses>")
                             << QString::fromUtf8("Svarið frá FVE er ikki XML");
}

// Reading must fail with its reason and grow memory by less than 64 MB, even for the
// 80000-attribute tag.
void TestCertOperations::unreadAnswerSaysWhy()
{
    QFETCH(QString, answer);
    QFETCH(QString, said);
    QString message;
    const peakmemory::Meter meter;
    try {
        // With no waiting certificates nothing can be applied, so only the reading is tested. An
        // error may be thrown or carried in counts.stopped; rethrowing it sends both into the same
        // catch.
        const AnswerCounts counts = ApplyInspectionAnswers(*m_context, answer, {});
        if (counts.stopped)
            std::rethrow_exception(counts.stopped);
    } catch (const EAppError &e) {
        message = e.message();
    }
    QVERIFY2(message.startsWith(said), qPrintable(message));
    QVERIFY2(meter.below(64), qPrintable(QStringLiteral("%1 MB").arg(meter.growthMb())));
}

// The answers of a period are read as a tree: the largest answer their bounds admit, in the shapes
// that cost a tree most, is read under 256 MB (its own text counted) and given back afterwards.
void TestCertOperations::largestAnswerStaysInItsMemory_data()
{
    QTest::addColumn<QString>("answer");
    // The node bound of the answers document. The first row fills it with response elements of one
    // attribute each: (nodes - 1) / 2 elements, each with its attribute taking two of the bound
    // after the root takes one.
    const qint64 nodes = xmlguard::documents::InspectionAnswers.maxNodes;
    // The document travels as text in the envelope, so its own size is under the cap.
    const qint64 bytes = FVEServiceInterface::MaxValidationAnswerBytes;
    QTest::newRow("elements of one attribute up to the node bound")
        << QStringLiteral("<responses>") + QStringLiteral("<response requestid=\"x\"/>").repeated((nodes - 1) / 2)
               + QStringLiteral("</responses>");
    QTest::newRow("one text up to the cap")
        << QStringLiteral("<responses><response requestid=\"x\"><rejectmessage>") + QString(bytes - 100, QLatin1Char('x'))
               + QStringLiteral("</rejectmessage></response></responses>");
    QStringList others;
    // Answers for numbers 1000 to 1299. Their ids match no certificate, so none is applied, but
    // every picture is still in the text that is read.
    for (int i = 0; i < 300; ++i)
        others << confirmed(1000 + i);
    QTest::newRow("real: 300 confirmed answers with their pictures") << doc(others);
}

// The test expects none of these answers to be applied.
void TestCertOperations::largestAnswerStaysInItsMemory()
{
    QFETCH(QString, answer);
    // The answer's own size in MB as UTF-16: 2 bytes per character, shifted right by 20. For
    // example, 10 485 760 characters give 20 MB, leaving 236 MB for the reading.
    const qint64 textMb = qint64(answer.size()) * 2 >> 20;
    // Freed memory is released first, so the meter starts from a low baseline and earlier rows do
    // not count against this one.
    xmlguard::releaseFreedMemory();
    const peakmemory::Meter meter;
    const AnswerCounts counts = ApplyInspectionAnswers(*m_context, answer, {});
    QCOMPARE(counts.confirmed + counts.rejected, 0);
    QVERIFY2(meter.below(256 - textMb), qPrintable(QStringLiteral("%1 MB besides the answer's %2 MB").arg(meter.growthMb()).arg(textMb)));
    // After reading, less than 32 MB may still be held, which shows the tree was freed.
    QVERIFY2(meter.holdsBelow(32), qPrintable(QStringLiteral("%1 MB still held").arg(meter.heldMb())));
}

// Shows the tab of the list, finds the certificate's row by its id, and selects the whole row, so
// the window's actions work on that certificate. If the id is missing, QVERIFY ends only this
// helper, but the row is already marked failed.
void TestCertOperations::select(TdfrmMain &window, CertList list, const QString &id)
{
    window.findChild<QTabWidget *>(QStringLiteral("PageControl1"))->setCurrentIndex(int(list));
    QTreeView *view = window.listView(list);
    const int row = window.listModel(list)->rowOfId(id);
    QVERIFY(row >= 0);
    view->selectionModel()->select(window.listModel(list)->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Runs one fetch through the window against a local InspectionService that serves answer raw. On a
// setup fault it returns the error text, and with other than one request it returns "<n>
// requests". Either way the caller's comparison with the expected period fails and shows why.
QString TestCertOperations::fetchThroughTheWindow(const QString &answer, const std::function<void()> &meanwhile)
{
    InspectionService inspection;
    QString error;
    if (!inspection.loadScenario(QJsonObject{{"userKeys", QJsonArray{"KEY-7"}}, {"rawAnswer", answer}}, &error) ||
        !inspection.listen(0))
        return error;
    m_context->Settings().SetFveUrl(inspection.url());
    LedgrinController controller(*m_context);
    controller.mainWindow().RefreshAllLists();
    // Only the period dialog is accepted; any other dialog is rejected. meanwhile runs inside the
    // period dialog, after the waiting list was read but before anything is fetched or applied.
    ScopedModalRunner runner([&](QDialog &dialog) {
        if (dialog.objectName() != QLatin1String("TdfrmImportCertReqFVEPAram"))
            return int(QDialog::Rejected);
        if (meanwhile)
            meanwhile();
        return int(QDialog::Accepted);
    });
    // The action runs the whole fetch before trigger returns; the runner answers its modal
    // dialogs.
    controller.findChild<QAction *>(QStringLiteral("acFVESendeReceive"))->trigger();
    const auto requests = inspection.requests();
    if (requests.size() != 1)
        return QStringLiteral("%1 requests").arg(requests.size());
    // The period is read back from the request's SentDateFrom and SentDateTo arguments.
    return requests[0].arg(QStringLiteral("SentDateFrom")) + QStringLiteral(" - ") +
           requests[0].arg(QStringLiteral("SentDateTo"));
}

void TestCertOperations::addCopyWithIdOf(int number, int copyNumber)
{
    // The copy is advanced and open, with one LYR row of 5 kg. Once its Id is overwritten it
    // stands last under the same id as certificate number.
    auto copy = certfixture::advanced(copyNumber, csOpen, {{"LYR", 5}});
    copy->Id = certificateId(number);
    m_context->store().AddCertificate(copy.get());
    // The warning about the repeated id comes from ReloadCertificates, so it must be expected
    // before the reload. The pattern requires both numbers.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("id \\{.*%1\\} more than once.*number %2")
                                                              .arg(number)
                                                              .arg(copyNumber)));
    m_context->ReloadCertificates();
}

void TestCertOperations::answers_data()
{
    // The waiting certificates are 4 (advanced) and 5 (simple); 6 is confirmed already.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("status4");
    QTest::addColumn<int>("status5");
    QTest::addColumn<QString>("shown"); // the count box
    QTest::addColumn<int>("waitingAfter");
    QTest::addColumn<QStringList>("refusal"); // what the box before it says; empty: no such box

    // Builds the count box text: confirmed and rejected counts on separate CRLF lines.
    const auto counts = [](int c, int r) {
        return QString::fromUtf8("Svar frá FVE:\r\n%1 umbønir góðtiknar.\r\n%2 umbønir avvístar.").arg(c).arg(r);
    };
    // One confirmation and one rejection: both leave the waiting list.
    QTest::newRow("confirmed and rejected")
        << doc({confirmed(4), rejected(5)}) << int(csConfirmed) << int(csRejected) << counts(1, 1) << 0 << QStringList();
    // A status of waiting, in any case, leaves the certificate waiting and counts nothing.
    QTest::newRow("waiting stays waiting")
        << doc({rejected(4, "waiting"), rejected(5, "WAITING")}) << int(csWaiting) << int(csWaiting) << counts(0, 0)
        << 2 << QStringList();
    QTest::newRow("status in capitals")
        << doc({confirmed(4, "CONFIRMED"), rejected(5, "Rejected")}) << int(csConfirmed) << int(csRejected)
        << counts(1, 1) << 0 << QStringList();
    // Id 99 matches no certificate, and 6 is not waiting. Both answers are skipped silently, with
    // no refusal box.
    QTest::newRow("unknown id and a certificate not waiting")
        << doc({rejected(99), rejected(6)}) << int(csWaiting) << int(csWaiting) << counts(0, 0) << 2 << QStringList();
    // Every answer for a certificate is applied in document order; the last decides, and the box
    // counts certificates.
    QTest::newRow("confirmed, then rejected")
        << doc({confirmed(4), rejected(4)}) << int(csRejected) << int(csWaiting) << counts(0, 1) << 1 << QStringList();
    QTest::newRow("rejected, then confirmed")
        << doc({rejected(5), rejected(4), confirmed(4)}) << int(csConfirmed) << int(csRejected) << counts(1, 1) << 0 << QStringList();
    // Counting is by certificate, so a hundred confirmations of 4 count as one.
    QTest::newRow("a hundred confirmations of one certificate")
        << doc(QStringList(100, confirmed(4))) << int(csConfirmed) << int(csWaiting) << counts(1, 0) << 1
        << QStringList();
    // A later waiting answer does not undo an earlier confirmation.
    QTest::newRow("confirmed, then still waiting")
        << doc({confirmed(4), rejected(4, "waiting")}) << int(csConfirmed) << int(csWaiting) << counts(1, 0) << 1 << QStringList();
    // An answer is matched by its request before the rest of it is read.
    QTest::newRow("unknown status for somebody else's request")
        << doc({rejected(99, "pending"), confirmed(4), rejected(6, "pending"), rejected(5)}) << int(csConfirmed)
        << int(csRejected) << counts(1, 1) << 0 << QStringList();
    // The same holds for a date that cannot be read: the answer for id {x} is skipped and the
    // rejection of 5 still applies.
    QTest::newRow("bad date for somebody else's request")
        << doc({QStringLiteral("<response requestid=\"{x}\" status=\"confirmed\" regtime=\"someday\"/>"), rejected(5)})
        << int(csWaiting) << int(csRejected) << counts(0, 1) << 1 << QStringList();
    QTest::newRow("an element that is no answer")
        << doc({confirmed(4), QStringLiteral("<note status=\"maybe\"/>"), rejected(5)}) << int(csConfirmed)
        << int(csRejected) << counts(1, 1) << 0 << QStringList();
    // One answer's fault is its own: it is refused with its reason, and the answers after it apply.
    QTest::newRow("bad picture id: that answer refused, the next applied")
        << doc({confirmed(5, "confirmed", "x1"), rejected(4)}) << int(csRejected) << int(csWaiting) << counts(0, 1)
        << 1 << QStringList{"nummar 5 varð ikki goymt", "sum ikki er eitt heiltal"};
    QTest::newRow("unknown status: that answer refused, the next applied")
        << doc({rejected(5, "maybe"), confirmed(4)}) << int(csConfirmed) << int(csWaiting) << counts(1, 0) << 1
        << QStringList{"nummar 5 varð ikki goymt", "unknown certstatus: maybe"};
    // The stamp id of 4's confirmation is empty, so both answers are refused. A single refusal box
    // names both numbers.
    QTest::newRow("two refused: the box names each")
        << doc({rejected(5, "maybe"), confirmed(4, "confirmed", "11", "")}) << int(csWaiting) << int(csWaiting)
        << counts(0, 0) << 2 << QStringList{"nummar 5 varð ikki goymt", "nummar 4 varð ikki goymt"};
    QTest::newRow("no answers") << QStringLiteral("<responses/>") << int(csWaiting) << int(csWaiting)
                                << counts(0, 0) << 2 << QStringList();
}

// Fetches through the window and checks the boxes shown, the waiting list, and what was saved to
// disk.
void TestCertOperations::answers()
{
    QFETCH(QString, answer);
    QFETCH(int, status4);
    QFETCH(int, status5);
    QFETCH(QString, shown);
    QFETCH(int, waitingAfter);
    QFETCH(QStringList, refusal);

    InspectionService inspection;
    QString error;
    QVERIFY(inspection.loadScenario(QJsonObject{{"userKeys", QJsonArray{"KEY-7"}}, {"rawAnswer", answer}}, &error));
    QVERIFY(inspection.listen(0));
    m_context->Settings().SetFveUrl(inspection.url());

    LedgrinController controller(*m_context);
    TdfrmMain &window = controller.mainWindow();
    window.RefreshAllLists();
    ScopedModalRunner runner([](QDialog &dialog) {
        return dialog.objectName() == QLatin1String("TdfrmImportCertReqFVEPAram") ? int(QDialog::Accepted)
                                                                                  : int(QDialog::Rejected);
    });
    // The first queued OK answers the count box; a second one answers the refusal box, which comes
    // before it.
    m_prompter->get().answer(mrOk);
    if (!refusal.isEmpty())
        m_prompter->get().answer(mrOk);
    controller.findChild<QAction *>(QStringLiteral("acFVESendeReceive"))->trigger();

    // The period: the first and the last sent day of the waiting list, at midnight.
    const auto requests = inspection.requests();
    QCOMPARE(requests.size(), 1);
    // The period runs from the first to the last sent day in the waiting list, at midnight: 2 May
    // for 4 and 3 May for 5.
    QCOMPARE(requests[0].arg(QStringLiteral("SentDateFrom")), QStringLiteral("2024-05-02T00:00:00"));
    QCOMPARE(requests[0].arg(QStringLiteral("SentDateTo")), QStringLiteral("2024-05-03T00:00:00"));

    const auto &seen = m_prompter->get().seen;
    QCOMPARE(seen.size(), refusal.isEmpty() ? 1 : 2);
    QVERIFY2(seen.last().text.contains(shown), qPrintable(seen.last().text));
    // Every expected part must be in the first box, and that box must be an error.
    for (const QString &part : refusal) {
        QCOMPARE(seen[0].kind, PromptKind::Error);
        QVERIFY2(seen[0].text.contains(part), qPrintable(seen[0].text));
    }
    // The lists show what was saved.
    QCOMPARE(window.listModel(CertList::Waiting)->rowCount(), waitingAfter);

    // A new context read from the folder shows what was saved, not what is held in memory.
    CertContext reread(m_folder->path());
    reread.LoadAllData();
    const TGenericSertificate *four = reread.Certificates().FindById(certificateId(4));
    const TGenericSertificate *five = reread.Certificates().FindById(certificateId(5));
    QCOMPARE(int(four->Status), status4);
    QCOMPARE(int(five->Status), status5);
    // Certificate 6 was confirmed before the fetch and keeps both its state and its document
    // number.
    QCOMPARE(int(reread.Certificates().FindById(certificateId(6))->Status), int(csConfirmed));
    QCOMPARE(reread.Certificates().FindById(certificateId(6))->ValidationNo, QStringLiteral("2024-0815"));
    if (status4 == csConfirmed) {
        QCOMPARE(four->ValidationNo, QStringLiteral("2024-4"));
        QCOMPARE(four->ValidationAddress, QString::fromUtf8("Tórshavn"));
        QCOMPARE(four->ValidationEmployee, QStringLiteral("Hanna"));
        // TDateTime counts days, so regtime 10:11:12 is 10:11 plus 12 seconds as 12/86400 of a
        // day.
        QCOMPARE(four->ConfirmDate, certfixture::at(2024, 5, 20, 10, 11) + 12.0 / 86400);
        QCOMPARE(four->ValidationSignDate, certfixture::at(2024, 5, 20));
        QCOMPARE(four->ValidationSignatureImageId, 11);
        QCOMPARE(four->ValidationStampId, 12);
        // Both pictures are stored in the signature file under the ids the answer gave them.
        QVERIFY(!GetSignatureData(11, m_context->file(certfiles::Signature)).isEmpty());
        QVERIFY(!GetSignatureData(12, m_context->file(certfiles::Signature)).isEmpty());
    }
    for (const TGenericSertificate *c : {four, five}) {
        if (c->Status == csRejected) {
            QCOMPARE(c->RejectedBy, QString::fromUtf8("Óli"));
            QCOMPARE(c->RejectedMsg, QStringLiteral("Vekt manglar"));
            QCOMPARE(c->RejectDate, certfixture::at(2024, 5, 21));
        } else if (c->Status == csWaiting) {
            QVERIFY(c->RejectedMsg.isEmpty());
        }
    }
}

// Turns every open and waiting certificate into a waiting one, five in all, and confirms each with
// pictures of its own ids, 100 plus its number and 200 plus its number. The .bak files show that
// the picture file and data.xml were each saved once during the whole walk.
void TestCertOperations::answerWalkSavesEachFileOnce()
{
    // Every open and waiting certificate waits now, and each is confirmed with pictures of its own.
    QList<WaitingCertificate> waiting;
    QStringList responses;
    // The status changes are grouped in one store batch before the walk's baseline is read.
    m_context->store().Batch([&] {
        for (TGenericSertificate *c : m_context->Certificates()) {
            if (c->Status != csOpen && c->Status != csWaiting)
                continue;
            c->Status = csWaiting;
            m_context->store().UpdateCertificate(c);
            waiting.append(CertRef::of(*c));
            responses << confirmed(c->Number, QStringLiteral("confirmed"), QString::number(100 + c->Number),
                                   QString::number(200 + c->Number));
        }
    });
    QCOMPARE(waiting.size(), 5);
    const QString pictureFile = m_context->file(certfiles::Signature);
    const QByteArray picturesBefore = fixtures::readAll(pictureFile);
    const QByteArray dataBefore = fixtures::readAll(m_context->store().path());

    // The waiting list is passed explicitly, so no window is needed.
    const AnswerCounts counts = ApplyInspectionAnswers(*m_context, doc(responses), waiting);
    QCOMPARE(counts.confirmed, 5);
    // One save each: the .bak copies hold the files as they were before the walk.
    QCOMPARE(fixtures::readAll(pictureFile + QStringLiteral(".bak")), picturesBefore);
    QCOMPARE(fixtures::readAll(m_context->store().path() + QStringLiteral(".bak")), dataBefore);
    SignatureStore pictures(pictureFile);
    CertContext reread(m_folder->path());
    reread.LoadAllData();
    for (const WaitingCertificate &w : waiting) {
        const TGenericSertificate *c = reread.Certificates().FindById(w.id);
        QCOMPARE(c->Status, csConfirmed);
        QCOMPARE(c->ValidationStampId, 200 + c->Number);
        QVERIFY(!pictures.GetSignatureData(c->ValidationSignatureImageId).isEmpty());
        QVERIFY(!pictures.GetSignatureData(c->ValidationStampId).isEmpty());
    }
}

// Texts stored from an answer are bounded, so that one answer cannot grow data.xml for good; what
// a real answer holds is kept whole.
void TestCertOperations::storedTextsKeptWithinTheirBounds_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("kept");   // the rejection message or the authority's name stored
    QTest::addColumn<QString>("logged"); // the log line of a cut, empty: none
    // About 6000 characters of a real-looking letter, built by repeating one text 60 times. It
    // must be stored whole.
    const QString letter = QString::fromUtf8("Veiðin er ikki skjalprógvað nóg væl: vektin á línu 3 manglar, og "
                                             "skipið hevur onga loyvi í økinum. ")
                               .repeated(60);
    QTest::newRow("a long letter of rejection kept whole")
        << doc({QStringLiteral("<response requestid=\"%1\" status=\"rejected\" regtime=\"2024-05-21\"><rejectedby>Óli"
                               "</rejectedby><rejectmessage>%2</rejectmessage></response>")
                    .arg(certificateId(5), letter)})
        << letter << QString();
    // 20 × 1024 × 1024 = 20971520 characters, the length the log line reports. The stored message
    // is cut to MaxMessageChars.
    const QString huge(20 * 1024 * 1024, QLatin1Char('x'));
    QTest::newRow("a rejection message of 20 MB cut")
        << doc({QStringLiteral("<response requestid=\"%1\" status=\"rejected\" regtime=\"2024-05-21\"><rejectedby>Óli"
                               "</rejectedby><rejectmessage>%2</rejectmessage></response>")
                    .arg(certificateId(5), huge)})
        << huge.left(inspectionanswers::MaxMessageChars) << QStringLiteral("rejectmessage of 20971520 characters");
    QString name = confirmed(5);
    // The authority's name in 5's confirmation becomes 1 MB, 1 << 20 = 1048576 characters, and
    // must be cut to MaxLineChars.
    name.replace(QStringLiteral("<name>FVE</name>"), QStringLiteral("<name>%1</name>").arg(huge.left(1 << 20)));
    QTest::newRow("an authority's name of 1 MB cut")
        << doc({name}) << huge.left(inspectionanswers::MaxLineChars) << QStringLiteral("name of 1048576 characters");
}

void TestCertOperations::storedTextsKeptWithinTheirBounds()
{
    QFETCH(QString, answer);
    QFETCH(QString, kept);
    QFETCH(QString, logged);
    // The log line is expected only for rows that cut a text.
    if (!logged.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(logged)));
    const TGenericSertificate *five = m_context->Certificates().FindById(certificateId(5));
    const qint64 before = QFileInfo(m_context->store().path()).size();
    // Only 5 is waiting in this call, and exactly one answer for it is applied.
    const AnswerCounts counts = ApplyInspectionAnswers(*m_context, answer, {CertRef::of(*five)});
    QCOMPARE(counts.confirmed + counts.rejected, 1);
    CertContext reread(m_folder->path());
    reread.LoadAllData();
    const TGenericSertificate *stored = reread.Certificates().FindById(certificateId(5));
    // A rejection stores RejectedMsg and a confirmation stores ValidationName; the row's kept text
    // is compared with whichever applies.
    QCOMPARE(stored->Status == csRejected ? stored->RejectedMsg : stored->ValidationName, kept);
    // data.xml may grow by at most three bytes per kept character plus 4096 bytes for the rest of
    // the record. A cut text that still ended up whole in the file would fail this.
    QVERIFY2(QFileInfo(m_context->store().path()).size() < before + 3 * kept.size() + 4096,
             qPrintable(QString::number(QFileInfo(m_context->store().path()).size())));
}

// Pictures that each cost a libjpeg decode the most one picture may: the window keeps painting
// while they are checked, the same bytes are checked once, and the pictures of one answer are
// checked within one budget; a confirmation past it waits for the next fetch, said in one line.
void TestCertOperations::costlyPicturesWithinOneBudget_data()
{
    QTest::addColumn<bool>("distinct"); // each confirmation's pictures bytes of their own
    QTest::addColumn<int>("status4");
    QTest::addColumn<int>("status5");
    QTest::addColumn<bool>("waitLine");
    QTest::newRow("a hundred confirmations with the same picture: checked once")
        << false << int(csConfirmed) << int(csConfirmed) << false;
    QTest::newRow("a hundred confirmations with pictures of their own: past the budget")
        << true << int(csConfirmed) << int(csWaiting) << true;
}

void TestCertOperations::costlyPicturesWithinOneBudget()
{
    QFETCH(bool, distinct);
    QFETCH(int, status4);
    QFETCH(int, status5);
    QFETCH(bool, waitLine);
    // A grey progressive 4000 x 4000 picture of some hundred bytes whose first scan stands again
    // and again: each scan decodes every block of the picture.
    const QByteArray costly = jpegmaker::firstScanRepeated(
        jpegmaker::encode({.width = 4000, .height = 4000, .pixel = QByteArray(1, '\x80'), .space = JCS_GRAYSCALE,
                           .pattern = false, .progressive = true, .arithmetic = true}),
        CostlyPictureScans);
    JpegWork work;
    // The single picture passes the per-picture check, so any later refusal can only come from the
    // budget shared by the answer.
    QVERIFY2(CheckIncomingPicture(costly, &work).isEmpty(), "the picture is one the bounds admit");
    // Inserts a JPEG comment segment (marker FF FE) right after the two start bytes. Its length
    // field counts its own two bytes, so n = 7 gives FF FE 00 03 '7'. The bytes become distinct
    // while the picture stays the same.
    const auto numbered = [&](int n) {
        const QByteArray text = QByteArray::number(n);
        return costly.left(2) + QByteArray("\xFF\xFE\x00", 3) + char(text.size() + 2) + text + costly.mid(2);
    };
    QStringList responses;
    // 99 answers confirm 4 and the last confirms 5. Each answer's two pictures get ids 100 + 2i
    // and 101 + 2i.
    for (int i = 0; i < 100; ++i) {
        const QByteArray picture = distinct ? numbered(i) : costly;
        responses << confirmed(i < 99 ? 4 : 5, QStringLiteral("confirmed"), QString::number(100 + 2 * i),
                               QString::number(101 + 2 * i), picture, picture);
    }
    QList<WaitingCertificate> waiting;
    for (int n : {4, 5})
        waiting << CertRef::of(*m_context->Certificates().FindById(certificateId(n)));
    // When pictures are distinct the budget runs out before the answer for 5, and one warning line
    // says that one certificate's pictures were not checked.
    if (waitLine)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("pictures of the answers for 1 certificates were not checked")));

    // The window's timers run while the answer is applied.
    bool applying = false;
    int ticks = 0;
    // A timer with a 0 ms interval ticks only when events are processed. Ticks counted while
    // applying prove the checks let the window keep painting.
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] { ticks += applying ? 1 : 0; });
    ticker.start(0);
    applying = true;
    const AnswerCounts counts = ApplyInspectionAnswers(*m_context, doc(responses), waiting);
    applying = false;
    QVERIFY(ticks > 0);

    // Counted by certificates: a hundred answers for two.
    QCOMPARE(counts.confirmed, (status4 == csConfirmed) + (status5 == csConfirmed));
    QCOMPARE(int(m_context->Certificates().FindById(certificateId(4))->Status), status4);
    QCOMPARE(int(m_context->Certificates().FindById(certificateId(5))->Status), status5);
    // The certificate past the budget gets one line in refused, saying one request still waits.
    QCOMPARE(counts.refused.size(), waitLine ? 1 : 0);
    if (waitLine)
        QVERIFY2(counts.refused[0].contains(QString::fromUtf8("1 umbønir bíða enn")), qPrintable(counts.refused[0]));
}

void TestCertOperations::damagedPictureFileStopsTheWalk()
{
    // With signature.xml damaged, no answer is applied: the file is named and stays as it is.
    const QString pictureFile = m_context->file(certfiles::Signature);
    // signature.xml is cut off inside a CDATA section, so it cannot be read.
    const QByteArray damaged = "<?xml version=\"1.0\"?><data><signatures><signature id=\"3\"><![CDATA[QUJD";
    fixtures::writeAll(pictureFile, damaged);
    InspectionService inspection;
    QString error;
    QVERIFY(inspection.loadScenario(
        QJsonObject{{"userKeys", QJsonArray{"KEY-7"}}, {"rawAnswer", doc({rejected(5), confirmed(4)})}}, &error));
    QVERIFY(inspection.listen(0));
    m_context->Settings().SetFveUrl(inspection.url());
    LedgrinController controller(*m_context);
    TdfrmMain &window = controller.mainWindow();
    window.RefreshAllLists();
    // This runner accepts every dialog, not only the period dialog.
    ScopedModalRunner runner([](QDialog &) { return int(QDialog::Accepted); });
    m_prompter->get().answer(mrOk);
    controller.findChild<QAction *>(QStringLiteral("acFVESendeReceive"))->trigger();

    QCOMPARE(m_prompter->get().seen.size(), 1);
    QCOMPARE(m_prompter->get().seen[0].kind, PromptKind::Error);
    // The error box names the damaged file, and the file stays byte for byte as written.
    QVERIFY2(m_prompter->get().seen[0].text.contains(pictureFile), qPrintable(m_prompter->get().seen[0].text));
    QCOMPARE(fixtures::readAll(pictureFile), damaged);
    QCOMPARE(window.listModel(CertList::Waiting)->rowCount(), 2);
    CertContext reread(m_folder->path());
    // Reloading only the certificates is enough to see that nothing was saved: 4 and 5 both still
    // wait.
    reread.ReloadCertificates();
    QCOMPARE(reread.Certificates().FindById(certificateId(4))->Status, csWaiting);
    QCOMPARE(reread.Certificates().FindById(certificateId(5))->Status, csWaiting);
}

// The first fetch is cancelled in the period dialog, and no request is made. The second fetch,
// accepted, shows the same dialog object again and sends one request. After the fetch no period
// dialog is left as a child of the window.
void TestCertOperations::periodDialogKeptAfterCancel()
{
    InspectionService inspection;
    QString error;
    // Only the period dialog matters here, so the raw answer is a minimal document.
    QVERIFY(inspection.loadScenario(QJsonObject{{"userKeys", QJsonArray{"KEY-7"}}, {"rawAnswer", "<r/>"}}, &error));
    QVERIFY(inspection.listen(0));
    m_context->Settings().SetFveUrl(inspection.url());
    LedgrinController controller(*m_context);
    TdfrmMain &window = controller.mainWindow();
    window.RefreshAllLists();
    QList<QDialog *> shown;
    int result = QDialog::Rejected;
    ScopedModalRunner runner([&](QDialog &dialog) {
        shown << &dialog;
        return result;
    });
    QAction *fetch = controller.findChild<QAction *>(QStringLiteral("acFVESendeReceive"));
    fetch->trigger();
    QVERIFY(inspection.requests().isEmpty());
    result = QDialog::Accepted;
    m_prompter->get().answer(mrOk);
    fetch->trigger();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0], shown[1]);
    QCOMPARE(inspection.requests().size(), 1);
    // The dialog is kept between fetches but is not a child of the window.
    QVERIFY(!window.findChild<TdfrmImportCertReqFVEPAram *>());

    // A to-day before the from-day is refused; the same day is a period.
    TdfrmImportCertReqFVEPAram period;
    // A to-day before the from-day is refused by accept: one box is shown and the result stays
    // Rejected.
    period.setPeriod(QDate(2024, 5, 3), QDate(2024, 5, 2));
    m_prompter->get().answer(mrOk);
    period.accept();
    QCOMPARE(period.result(), int(QDialog::Rejected));
    QCOMPARE(m_prompter->get().lastText(), QString::fromUtf8("Dagfesting frá er hæggri enn dagfesting til."));
    // A period of one day, from and to the same date, is accepted.
    period.setPeriod(QDate(2024, 5, 3), QDate(2024, 5, 3));
    period.accept();
    QCOMPARE(period.result(), int(QDialog::Accepted));
}

void TestCertOperations::failedAnswerDownloadClosesTheProgressBox_data()
{
    QTest::addColumn<QString>("mode");
    // Each mode makes the service's download call fail in its own way.
    QTest::newRow("SOAP fault") << "fault";
    QTest::newRow("HTTP 500") << "http500";
    QTest::newRow("malformed answer") << "malformed";
}

void TestCertOperations::failedAnswerDownloadClosesTheProgressBox()
{
    QFETCH(QString, mode);
    InspectionService inspection;
    QString error;
    const QJsonObject failure{{"mode", mode}, {"text", "Tænastan er niðri"}};
    QVERIFY(inspection.loadScenario(
        QJsonObject{{"userKeys", QJsonArray{"KEY-7"}}, {"failures", QJsonObject{{"DownloadLedgrinValidation", failure}}}},
        &error));
    QVERIFY(inspection.listen(0));
    m_context->Settings().SetFveUrl(inspection.url());

    LedgrinController controller(*m_context);
    TdfrmMain &window = controller.mainWindow();
    window.RefreshAllLists();
    ScopedModalRunner runner([](QDialog &dialog) {
        return dialog.objectName() == QLatin1String("TdfrmImportCertReqFVEPAram") ? int(QDialog::Accepted)
                                                                                  : int(QDialog::Rejected);
    });
    m_prompter->get().answer(mrOk);
    controller.findChild<QAction *>(QStringLiteral("acFVESendeReceive"))->trigger();

    // Exactly one box shows the error, so the failure is not reported twice.
    QCOMPARE(m_prompter->get().seen.size(), 1); // the error, once
    // No progress box guard remains after the failure.
    QVERIFY(!ProgressBoxGuard::current());
    // Events are processed first, so any deferred hide has run before visible progress windows are
    // counted.
    QApplication::processEvents();
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible() || !qobject_cast<TdfrmProgress *>(w), qPrintable(w->objectName()));
    // Nothing was applied: both stay waiting.
    CertContext reread(m_folder->path());
    reread.LoadAllData();
    QCOMPARE(int(reread.Certificates().FindById(certificateId(4))->Status), int(csWaiting));
    QCOMPARE(int(reread.Certificates().FindById(certificateId(5))->Status), int(csWaiting));
    QCOMPARE(window.listModel(CertList::Waiting)->rowCount(), 2);
}

void TestCertOperations::copyToNew_data()
{
    QTest::addColumn<int>("source");
    QTest::newRow("confirmed") << 6;
    QTest::newRow("rejected") << 7;
    QTest::newRow("waiting simple") << 5;
}

// Copies certificate 6 (confirmed), 7 (rejected) or 5 (waiting) into a new open certificate. The
// copy keeps the remark and the weight, and clears every sending and inspection trace.
void TestCertOperations::copyToNew()
{
    QFETCH(int, source);
    LedgrinController controller(*m_context);
    TdfrmMain &window = controller.mainWindow();
    window.RefreshAllLists();
    const TGenericSertificate *original = m_context->Certificates().FindById(certificateId(source));
    const QString remark = original->Remark;
    const double weight = CertTotalWeight(original);
    const TCertStatus status = original->Status;
    // The list to select in follows from the source's state.
    const CertList list = original->Status == csConfirmed  ? CertList::Confirmed
                          : original->Status == csRejected ? CertList::Rejected
                                                           : CertList::Waiting;
    select(window, list, certificateId(source));
    // Yes answers the question before the copy; OK answers the box giving the new number.
    m_prompter->get().answer(mrYes);
    m_prompter->get().answer(mrOk);
    controller.findChild<QAction *>(QStringLiteral("acCopyRejected"))->trigger();
    QVERIFY(m_prompter->get().lastText().contains(QString::fromUtf8("Nýggja nummarið er: ")));

    CertContext reread(m_folder->path());
    reread.LoadAllData();
    // The small set has eight certificates, so the copy is the ninth, at index 8.
    QCOMPARE(reread.Certificates().Count(), 9);
    const TGenericSertificate *copy = reread.Certificates()[8];
    QVERIFY(copy->Id != certificateId(source));
    QCOMPARE(copy->Status, csOpen);
    QVERIFY(m_prompter->get().lastText().endsWith(QString::number(copy->Number)));
    QCOMPARE(copy->Remark, remark);
    QCOMPARE(CertTotalWeight(copy), weight);
    QCOMPARE(copy->SentDate, TDateTime(0));
    QCOMPARE(copy->RejectDate, TDateTime(0));
    QCOMPARE(copy->ConfirmDate, TDateTime(0));
    QVERIFY(copy->ValidationNo.isEmpty());
    QVERIFY(copy->RejectedBy.isEmpty() && copy->RejectedMsg.isEmpty());
    // A picture id of -1 marks that no signature or stamp is attached.
    QCOMPARE(copy->ValidationSignatureImageId, -1);
    QCOMPARE(copy->ValidationStampId, -1);
    // The source as it was; the window lists the copy as open.
    QCOMPARE(reread.Certificates().FindById(certificateId(source))->Status, status);
    // The source keeps the state it had before the copy, and the window already lists the copy
    // among the open ones.
    QVERIFY(window.listModel(CertList::Open)->rowOfId(copy->Id) >= 0);
}

void TestCertOperations::deleteSelected_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("yes");
    QTest::newRow("open, yes") << 9 << true;
    QTest::newRow("rejected, yes") << 7 << true;
    QTest::newRow("open, no") << 2 << false;
}

void TestCertOperations::deleteSelected()
{
    QFETCH(int, number);
    QFETCH(bool, yes);
    LedgrinController controller(*m_context);
    TdfrmMain &window = controller.mainWindow();
    window.RefreshAllLists();
    // 9 and 2 are open and 7 is rejected, so Open or Rejected is the list to select in.
    const CertList list = m_context->Certificates().FindById(certificateId(number))->Status == csOpen ? CertList::Open
                                                                                             : CertList::Rejected;
    const int rowsBefore = window.listModel(list)->rowCount();
    select(window, list, certificateId(number));
    // The question is answered Yes or No as the row says; No must leave everything unchanged.
    m_prompter->get().answer(yes ? mrYes : mrNo);
    controller.findChild<QAction *>(QStringLiteral("acDeleteLedgrin"))->trigger();
    QCOMPARE(m_prompter->get().seen.size(), 1);
    QCOMPARE(m_prompter->get().seen[0].text, QStringLiteral("Vil tú veruliga veiðuváttan nummar %1?").arg(number));
    QCOMPARE(window.listModel(list)->rowCount(), rowsBefore - (yes ? 1 : 0));
    QCOMPARE(m_context->Certificates().FindById(certificateId(number)) == nullptr, yes);
    CertContext reread(m_folder->path());
    reread.LoadAllData();
    // Eight certificates on disk before, seven after a confirmed delete.
    QCOMPARE(reread.Certificates().Count(), yes ? 7 : 8);
    QCOMPARE(reread.Certificates().FindById(certificateId(number)) == nullptr, yes);
}

void TestCertOperations::repeatedIdActsOnTheRowsOwnCertificate_data()
{
    // Occurrence 0 is the first certificate under the id in file order (number 9), and 1 is the
    // copy 99 added after it.
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<int>("deleted"); // number
    QTest::addColumn<int>("kept");
    QTest::newRow("the first of the id") << 0 << 9 << 99;
    QTest::newRow("the second of the id") << 1 << 99 << 9;
}

void TestCertOperations::repeatedIdActsOnTheRowsOwnCertificate()
{
    QFETCH(int, occurrence);
    QFETCH(int, deleted);
    QFETCH(int, kept);
    // A copied file: certificate 99 carries the id of certificate 9.
    addCopyWithIdOf(9, 99);

    LedgrinController controller(*m_context);
    TdfrmMain &window = controller.mainWindow();
    window.RefreshAllLists();
    CertListModel *model = window.listModel(CertList::Open);
    // The row is found by id and occurrence together, since the id alone does not tell the two
    // rows apart.
    int row = -1;
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->certificateId(r) == certificateId(9) && model->certificateOccurrence(r) == occurrence)
            row = r;
    QVERIFY(row >= 0);
    window.findChild<QTabWidget *>(QStringLiteral("PageControl1"))->setCurrentIndex(int(CertList::Open));
    window.listView(CertList::Open)->selectionModel()->select(model->index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                                      QItemSelectionModel::Rows);
    // SelectedCertificate resolves the selected row to its own certificate, not to the first one
    // under its id.
    QCOMPARE(window.SelectedCertificate(false)->Number, deleted);
    m_prompter->get().answer(mrYes);
    controller.findChild<QAction *>(QStringLiteral("acDeleteLedgrin"))->trigger();
    QCOMPARE(m_prompter->get().lastText(), QStringLiteral("Vil tú veruliga veiðuváttan nummar %1?").arg(deleted));

    // In memory and on disk alike the other one stays, and it is found again by its id alone.
    auto keptAlone = [&](const TGenericSertificateList &list) {
        return list.Count() == 8 && list.FindById(certificateId(9))
               && list.FindById(certificateId(9))->Number == kept && !list.FindById(certificateId(9), 1);
    };
    QVERIFY(keptAlone(m_context->Certificates()));
    CertContext reread(m_folder->path());
    reread.LoadAllData();
    QVERIFY(keptAlone(reread.Certificates()));
}

void TestCertOperations::copyShare_data()
{
    QTest::addColumn<bool>("intoExisting");
    QTest::addColumn<QString>("factor");
    // The factor is typed with a decimal comma.
    QTest::newRow("into a new certificate") << false << "0,5";
    QTest::newRow("into the open certificate 2") << true << "0,5";
}

void TestCertOperations::copyShare()
{
    // Source 9: advanced, open, rows COD 1200, cod 300, HAD 500; target 2: advanced, open, COD 1.
    QFETCH(bool, intoExisting);
    QFETCH(QString, factor);
    LedgrinController controller(*m_context);
    TdfrmMain &window = controller.mainWindow();
    window.RefreshAllLists();
    select(window, CertList::Open, certificateId(9));
    QStringList targets;
    // The runner records the offered targets before choosing. It sets the factor and, for a share
    // into an existing certificate, selects rbCopyTo and the first target. accept runs the
    // dialog's own checks, so its result is what the action sees.
    ScopedModalRunner runner([&](QDialog &dialog) {
        auto *targetList = dialog.findChild<QTreeWidget *>(QStringLiteral("lvCopyTo"));
        for (int i = 0; i < targetList->topLevelItemCount(); ++i)
            targets << targetList->topLevelItem(i)->text(0);
        dialog.findChild<QLineEdit *>(QStringLiteral("edtFactor"))->setText(factor);
        if (intoExisting) {
            dialog.findChild<QRadioButton *>(QStringLiteral("rbCopyTo"))->setChecked(true);
            targetList->topLevelItem(0)->setSelected(true);
        }
        dialog.accept();
        return dialog.result();
    });
    m_prompter->get().answer(mrYes);
    m_prompter->get().answer(mrOk);
    controller.findChild<QAction *>(QStringLiteral("acCopyFrom"))->trigger();
    // Only 2 is offered: the one other certificate that is open and advanced.
    QCOMPARE(targets, QStringList{"2"}); // open, advanced, not the source
    // The question shows the factor with two decimals: "0,50".
    QCOMPARE(m_prompter->get().seen[0].text,
             QString::fromUtf8("Vil tú veruliga avrita valdu veiðiváttan við faktorinum 0,50?"));

    CertContext reread(m_folder->path());
    reread.LoadAllData();
    // The source keeps its 2000 kg.
    QCOMPARE(CertTotalWeight(reread.Certificates().FindById(certificateId(9))), 2000.0);
    if (intoExisting) {
        QCOMPARE(m_prompter->get().lastText(), QString::fromUtf8("Veiðiváttanin er nú avrita í valdu veiðiváttan"));
        QCOMPARE(reread.Certificates().Count(), 8);
        auto *target = dynamic_cast<TAdvSertificate *>(reread.Certificates().FindById(certificateId(2)));
        // 1 + 2000 × 0,5 = 1001. Only the COD 1200 row matches the target's COD row, giving 1 +
        // 600 = 601; the halves of cod 300 and HAD 500, 150 and 250, are appended as rows of their
        // own.
        QCOMPARE(CertTotalWeight(target), 1001.0);
        // The same species, licence and trip add into the row; the others are appended.
        QCOMPARE(target->Rows[0]->Weight, 601.0);
    } else {
        QCOMPARE(reread.Certificates().Count(), 9);
        const TGenericSertificate *copy = reread.Certificates()[8];
        QCOMPARE(copy->Status, csOpen);
        QCOMPARE(CertTotalWeight(copy), 1000.0);
        // A new certificate takes the source's remark with the factor appended.
        QCOMPARE(copy->Remark, QStringLiteral("Til Hull, kunda <b>Ltd</b> (faktorur: 0,5)"));
        QVERIFY(m_prompter->get().lastText().endsWith(QString::number(copy->Number)));
    }
}

void TestCertOperations::copyShareRefusals_data()
{
    QTest::addColumn<QString>("factor");
    QTest::addColumn<bool>("intoExisting");
    QTest::addColumn<QString>("error");
    // ",,1" is refused as not a decimal number.
    QTest::newRow("not a number") << ",,1" << false << ",,1 er ikki eitt kommatal";
    QTest::newRow("zero") << "0" << false << QString::fromUtf8("Faktorur kann ikki verða 0");
    // A share into an existing certificate with no target selected is refused.
    QTest::newRow("no target") << "2" << true << QString::fromUtf8("Ongin veiðiváttan at avrita til er vald.");
}

// The dialog is built directly. Its own accept must refuse, with one box holding the expected
// text, and the result must stay Rejected.
void TestCertOperations::copyShareRefusals()
{
    QFETCH(QString, factor);
    QFETCH(bool, intoExisting);
    QFETCH(QString, error);
    const TGenericSertificate *source = m_context->Certificates().FindById(certificateId(9));
    TdfrmSelectFishToCopy dialog(*source, m_context->Certificates());
    dialog.findChild<QLineEdit *>(QStringLiteral("edtFactor"))->setText(factor);
    dialog.findChild<QRadioButton *>(QStringLiteral("rbCopyTo"))->setChecked(intoExisting);
    m_prompter->get().answer(mrOk);
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(m_prompter->get().seen.size(), 1);
    QCOMPARE(m_prompter->get().seen[0].text, error);
}

void TestCertOperations::copyShareTargetsAndFactorKeys()
{
    // Every other certificate made an open one of the source's kind, so the list has several.
    TGenericSertificateList &all = m_context->Certificates();
    const TGenericSertificate *source = all.FindById(certificateId(9));
    QList<int> numbers;
    // Every certificate but the source becomes open and of the source's kind, so all of them are
    // offered as targets.
    for (int i = 0; i < all.Count(); ++i) {
        if (all[i] == source)
            continue;
        all[i]->Status = csOpen;
        all[i]->CertType = source->CertType;
        numbers << all[i]->Number;
    }
    std::sort(numbers.begin(), numbers.end());
    TdfrmSelectFishToCopy dialog(*source, all);
    auto *list = dialog.findChild<QTreeWidget *>(QStringLiteral("lvCopyTo"));
    const auto shown = [list] {
        QList<int> out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(0).toInt();
        return out;
    };
    QList<int> descending = numbers;
    std::reverse(descending.begin(), descending.end());
    // The targets first stand by number, highest first.
    QCOMPARE(shown(), descending); // by number, highest first
    // Emitting sectionClicked stands in for a click on that header section.
    emit list->header()->sectionClicked(0);
    QCOMPARE(shown(), numbers);
    // Another column flips the direction too, but has no key: the order stays.
    emit list->header()->sectionClicked(4);
    QCOMPARE(shown(), numbers);
    emit list->header()->sectionClicked(0);
    QCOMPARE(shown(), numbers); // ascending again after the flip by column 4
    emit list->header()->sectionClicked(0);
    QCOMPARE(shown(), descending);

    // The factor takes digits, the separators, Backspace and Delete; other keys are dropped.
    auto *factor = dialog.findChild<QLineEdit *>(QStringLiteral("edtFactor"));
    factor->clear();
    // Letters, the blank and the minus are dropped. Digits, "," and "." are kept, so "1a,5 -x.07"
    // becomes "1,5.07".
    QTest::keyClicks(factor, QStringLiteral("1a,5 -x.07"));
    QCOMPARE(factor->text(), QStringLiteral("1,5.07"));
    // Backspace removes the final "7"; Home then Delete removes the leading "1", leaving ",5.0".
    QTest::keyClick(factor, Qt::Key_Backspace);
    QTest::keyClick(factor, Qt::Key_Home);
    QTest::keyClick(factor, Qt::Key_Delete);
    QCOMPARE(factor->text(), QStringLiteral(",5.0"));
}

void TestCertOperations::copyShareIntoTheChosenOfARepeatedId_data()
{
    // A copied file: certificate 22 (advanced, LYR 5) carries the id of certificate 2 and stands
    // after it. The share of 9 (COD 1200, cod 300, HAD 500) at 0,5 goes into the chosen one only.
    QTest::addColumn<int>("first");        // the state of certificate 2, the first of the id
    QTest::addColumn<int>("chosen");       // the number chosen in the list
    QTest::addColumn<bool>("closedMeanwhile"); // the chosen one is confirmed before the copy runs
    QTest::addColumn<double>("weight2");
    QTest::addColumn<double>("weight22");
    // 2 holds COD 1 and 22 holds LYR 5. The 1000 kg share goes into the chosen one only: 1 + 1000
    // = 1001, or 5 + 1000 = 1005.
    QTest::newRow("two open: the second chosen") << int(csOpen) << 22 << false << 1.0 << 1005.0;
    QTest::newRow("two open: the first chosen") << int(csOpen) << 2 << false << 1001.0 << 5.0;
    // A first certificate under the id that is waiting or confirmed is not offered, yet the share
    // still finds the chosen 22 after it.
    QTest::newRow("waiting before the chosen") << int(csWaiting) << 22 << false << 1.0 << 1005.0;
    QTest::newRow("confirmed before the chosen") << int(csConfirmed) << 22 << false << 1.0 << 1005.0;
    // 22 is confirmed on disk while the dialog is open. The share is refused and both weights stay
    // as they were.
    QTest::newRow("two open: the chosen confirmed meanwhile, refused") << int(csOpen) << 22 << true << 1.0 << 5.0;
}

void TestCertOperations::copyShareIntoTheChosenOfARepeatedId()
{
    QFETCH(int, first);
    QFETCH(int, chosen);
    QFETCH(bool, closedMeanwhile);
    QFETCH(double, weight2);
    QFETCH(double, weight22);
    // The state of 2 is set and saved before the copy under its id is added and the certificates
    // are reread.
    TGenericSertificate *two = m_context->Certificates().FindById(certificateId(2));
    two->Status = TCertStatus(first);
    m_context->store().UpdateCertificate(two);
    addCopyWithIdOf(2, 22);

    LedgrinController controller(*m_context);
    TdfrmMain &window = controller.mainWindow();
    window.RefreshAllLists();
    select(window, CertList::Open, certificateId(9));
    const QString data = m_context->store().path();
    ScopedModalRunner runner([&](QDialog &dialog) {
        auto *targets = dialog.findChild<QTreeWidget *>(QStringLiteral("lvCopyTo"));
        dialog.findChild<QLineEdit *>(QStringLiteral("edtFactor"))->setText(QStringLiteral("0,5"));
        dialog.findChild<QRadioButton *>(QStringLiteral("rbCopyTo"))->setChecked(true);
        for (int i = 0; i < targets->topLevelItemCount(); ++i)
            if (targets->topLevelItem(i)->text(0) == QString::number(chosen))
                targets->topLevelItem(i)->setSelected(true);
        if (closedMeanwhile) {
            // Another road confirms the chosen certificate in the file while the dialog is open.
            CertStore other(data);
            auto stored = other.LoadCertificates();
            TGenericSertificate *it = stored->FindById(certificateId(2), 1);
            it->Status = csConfirmed;
            other.UpdateCertificate(it);
        }
        dialog.accept();
        return dialog.result();
    });
    m_prompter->get().answer(mrYes); // the factor
    m_prompter->get().answer(mrOk);  // done, or refused
    controller.findChild<QAction *>(QStringLiteral("acCopyFrom"))->trigger();

    const ScriptedPrompter::Seen &last = m_prompter->get().seen.last();
    if (closedMeanwhile) {
        QCOMPARE(last.kind, PromptKind::Error);
        // The refusal is an error box naming the data file.
        QVERIFY2(last.text.contains(data), qPrintable(last.text));
    } else {
        QCOMPARE(last.text, QString::fromUtf8("Veiðiváttanin er nú avrita í valdu veiðiváttan"));
    }
    CertContext reread(m_folder->path());
    reread.LoadAllData();
    // FindById with an occurrence picks the nth certificate under the id in file order: 2 first,
    // then 22.
    const TGenericSertificate *first2 = reread.Certificates().FindById(certificateId(2), 0);
    const TGenericSertificate *second2 = reread.Certificates().FindById(certificateId(2), 1);
    QCOMPARE(first2->Number, 2);
    QCOMPARE(second2->Number, 22);
    QCOMPARE(CertTotalWeight(first2), weight2);
    QCOMPARE(CertTotalWeight(second2), weight22);
    QCOMPARE(first2->Status, TCertStatus(first));
    // Whatever happens to the target, the source 9 keeps its 2000 kg.
    QCOMPARE(CertTotalWeight(reread.Certificates().FindById(certificateId(9))), 2000.0);
}

void TestCertOperations::sendSelectedKeepsMessage_data()
{
    QTest::addColumn<bool>("ok");
    QTest::newRow("cancelled") << false;
    QTest::newRow("refused by the validation") << true;
}

// The message text is typed into the send dialog. On OK the validation refuses 9 with one box and
// the certificate stays open; on cancel no box is shown. Either way the dialog is kept by
// MessageToFVEKeeper for the next try, and the text is saved only on OK.
void TestCertOperations::sendSelectedKeepsMessage()
{
    // Certificate 9 lacks what the inspection needs, so the send stops at the validation.
    QFETCH(bool, ok);
    LedgrinController controller(*m_context);
    TdfrmMain &window = controller.mainWindow();
    window.RefreshAllLists();
    select(window, CertList::Open, certificateId(9));
    ScopedModalRunner runner([&](QDialog &dialog) {
        dialog.findChild<QPlainTextEdit *>(QStringLiteral("memMessage"))->setPlainText(QStringLiteral("Til Hull"));
        return ok ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    if (ok)
        m_prompter->get().answer(mrOk);
    controller.findChild<QAction *>(QStringLiteral("acSendSelected"))->trigger();
    QCOMPARE(m_prompter->get().seen.size(), ok ? 1 : 0);
    if (ok)
        QVERIFY(m_prompter->get().seen[0].text.startsWith(QString::fromUtf8("Úrslit av validering av advanced:")));
    // The dialog stays for the next try with its text; the text went to data.xml only on OK.
    QVERIFY(MessageToFVEKeeper::current());
    CertContext reread(m_folder->path());
    reread.LoadAllData();
    const TGenericSertificate *c = reread.Certificates().FindById(certificateId(9));
    QCOMPARE(c->Message, ok ? QStringLiteral("Til Hull") : QString());
    QCOMPARE(c->Status, csOpen);
}

void TestCertOperations::repeatedIdAnswers_data()
{
    // Certificates 40, 41 (and 42) carry one id, in this order in data.xml, after the set whose
    // waiting certificates were sent on 2 and 3 May. Each one sent was sent on 10 + its place.
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QList<int>>("after");
    QTest::addColumn<QString>("counts");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QStringList>("documentNosAfter"); // the answer's is 2024-40, the confirmed copy's 2024-0040
    const auto counts = [](int c, int r) {
        return QString::fromUtf8("Svar frá FVE:\r\n%1 umbønir góðtiknar.\r\n%2 umbønir avvístar.").arg(c).arg(r);
    };
    // The states as ints, so the data columns can hold them as QList<int>.
    const int open = csOpen, waiting = csWaiting, confirmedState = csConfirmed, rejectedState = csRejected;
    // The waiting copy stands at place 1 and was sent on 11 May, so the period ends on 11 May. The
    // open copy before it gets no answer and keeps an empty document number.
    QTest::newRow("an open copy before the waiting one")
        << QList<int>{open, waiting} << doc({confirmed(40)}) << QList<int>{open, confirmedState} << counts(1, 0)
        << "2024-05-02T00:00:00 - 2024-05-11T00:00:00" << QStringList{"", "2024-40"};
    // Only the waiting certificate takes the rejection. The confirmed one before it keeps state
    // and its own document number, 2024-0040.
    QTest::newRow("a confirmed copy before the waiting one")
        << QList<int>{confirmedState, waiting} << doc({rejected(40)}) << QList<int>{confirmedState, rejectedState}
        << counts(0, 1) << "2024-05-02T00:00:00 - 2024-05-11T00:00:00" << QStringList{"2024-0040", ""};
    // With the waiting one at place 2, sent on 12 May, the period ends on the 12th.
    QTest::newRow("two open copies before the waiting one")
        << QList<int>{open, open, waiting} << doc({confirmed(40)}) << QList<int>{open, open, confirmedState}
        << counts(1, 0) << "2024-05-02T00:00:00 - 2024-05-12T00:00:00" << QStringList{"", "", "2024-40"};
    // Both were sent under that id: the answer is the inspection's word on each.
    QTest::newRow("two waiting under one id")
        << QList<int>{waiting, waiting} << doc({confirmed(40)}) << QList<int>{confirmedState, confirmedState}
        << counts(2, 0) << "2024-05-02T00:00:00 - 2024-05-11T00:00:00" << QStringList{"2024-40", "2024-40"};
}

void TestCertOperations::repeatedIdAnswers()
{
    QFETCH(QList<int>, statuses);
    QFETCH(QString, answer);
    QFETCH(QList<int>, after);
    QFETCH(QString, counts);
    QFETCH(QString, period);
    QFETCH(QStringList, documentNosAfter);
    // Adds certificates 40 onward under one id, in the given states. Every one not open is sent on
    // 10 + its place at 08:00, and a confirmed one gets its own document number.
    certfixture::addUnderOneId(*m_context, 40, statuses, [](TGenericSertificate &c, int place) {
        if (c.Status != csOpen)
            c.SentDate = certfixture::at(2024, 5, 10 + place, 8, 0);
        if (c.Status == csConfirmed)
            c.ValidationNo = QStringLiteral("2024-0040");
    });
    // Each load that sees the repeated id warns about it: once for this reload and again for the
    // reread below.
    certfixture::expectRepeatedIdWarnings(40, int(statuses.size()));
    m_context->ReloadCertificates();

    m_prompter->get().answer(mrOk);
    // Returns the requested period; a setup fault or a wrong request count shows up as a different
    // text here.
    QCOMPARE(fetchThroughTheWindow(answer), period);
    QCOMPARE(m_prompter->get().seen.size(), 1);
    QCOMPARE(m_prompter->get().seen[0].text, counts);

    certfixture::expectRepeatedIdWarnings(40, int(statuses.size()));
    CertContext reread(m_folder->path());
    reread.LoadAllData();
    QList<int> stored;
    QStringList documentNos;
    for (const TGenericSertificate *c : reread.Certificates()) {
        if (c->Id != certificateId(40))
            continue;
        stored << int(c->Status);
        documentNos << c->ValidationNo;
    }
    QCOMPARE(stored, after);
    QCOMPARE(documentNos, documentNosAfter);
    // The rest of the set got no answer.
    QCOMPARE(reread.Certificates().FindById(certificateId(4))->Status, csWaiting);
    QCOMPARE(reread.Certificates().FindById(certificateId(5))->Status, csWaiting);
}

void TestCertOperations::picturePastTheBoundsKeepsWaiting_data()
{
    // Certificate 4 is confirmed with these pictures, 5 rejected, in one answer.
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<QByteArray>("stamp");
    QTest::addColumn<QString>("refused"); // what the error box says of the picture, or empty
    const QByteArray usual = InspectionService().signatureJpeg();
    // A 20000 × 20000 signature is refused for its pixel count, and the box gives the size.
    QTest::newRow("a signature of 20000 x 20000")
        << fixtures::flatJpeg(20000, 20000) << usual << QString::fromUtf8("Myndin er ov stór: 20000x20000 pix");
    QTest::newRow("a stamp of too many pixels") << usual << fixtures::flatJpeg(8000, 8100)
                                                << QString::fromUtf8("Myndin er ov stór: 8000x8100 pix");
    // Scans that a walk over the segments does not see: libjpeg's own reading refuses them.
    const QByteArray stray("\xFF\x00\x00\x06", 4);
    QTest::newRow("a stamp of 5000 scans, stray bytes before each")
        << usual
        << jpegmaker::beforeEachScan(jpegmaker::firstScanRepeated(jpegmaker::encode({.progressive = true}), 5000), stray)
        << QString::fromUtf8("Myndin er ov tung at lesa: hon er goymd í ");
    // 2480 × 3508, an A4 page at 300 dpi, must still be admitted.
    QTest::newRow("pictures of an A4 page scanned at 300 dpi")
        << fixtures::flatJpeg(2480, 3508) << fixtures::flatJpeg(2480, 3508) << QString();
}

void TestCertOperations::picturePastTheBoundsKeepsWaiting()
{
    QFETCH(QByteArray, signature);
    QFETCH(QByteArray, stamp);
    QFETCH(QString, refused);
    const QString pictureFile = m_context->file(certfiles::Signature);
    const QByteArray picturesBefore = fixtures::readAll(pictureFile);
    // A refusal adds an error box before the count box, which needs its own OK, and one warning
    // log line.
    if (!refused.isEmpty()) {
        m_prompter->get().answer(mrOk);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("answer for .*4\\} is refused")));
    }
    m_prompter->get().answer(mrOk);
    fetchThroughTheWindow(doc({confirmed(4, "confirmed", "11", "12", signature, stamp), rejected(5)}));

    const auto &seen = m_prompter->get().seen;
    QCOMPARE(seen.size(), refused.isEmpty() ? 1 : 2);
    if (!refused.isEmpty()) {
        QCOMPARE(seen[0].kind, PromptKind::Error);
        QVERIFY2(seen[0].text.startsWith(QString::fromUtf8("Svarið frá FVE til veiðuváttan nummar 4 varð ikki goymt, og "
                                                           "veiðuváttanin bíðar enn eftir góðtøku.\r\n") +
                                         refused),
                 qPrintable(seen[0].text));
    }
    // 5 is always rejected. 4 is counted as confirmed only when its pictures were admitted.
    QCOMPARE(seen.last().text, QString::fromUtf8("Svar frá FVE:\r\n%1 umbønir góðtiknar.\r\n1 umbønir avvístar.")
                                   .arg(refused.isEmpty() ? 1 : 0));
    CertContext reread(m_folder->path());
    reread.LoadAllData();
    QCOMPARE(reread.Certificates().FindById(certificateId(4))->Status, refused.isEmpty() ? csConfirmed : csWaiting);
    QCOMPARE(reread.Certificates().FindById(certificateId(5))->Status, csRejected);
    if (refused.isEmpty()) {
        // The stored text of picture 11 decodes back to exactly the signature bytes sent.
        QCOMPARE(Base64DecodeText(GetSignatureData(11, pictureFile)), signature);
    } else {
        // Neither picture of the refused answer was stored.
        QCOMPARE(fixtures::readAll(pictureFile), picturesBefore);
    }
}

namespace {

// Another hand changes data.xml: certificate number gets a certificate of its id (copyNumber, open)
// before it, is removed, or is confirmed with the document number 2024-000<number>.
void changeByAnotherHand(const QString &dataFile, int number, const QString &change, int copyNumber = 99)
{
    // Edits data.xml through a store of its own, as another program would, without the test's
    // context. "copy before" deletes the certificate and adds the copy and then the certificate
    // again, so the copy stands first in file order. Any other text confirms it, so 4 gets
    // "2024-0004". All of this is done in one batch.
    CertStore other(dataFile);
    auto stored = other.LoadCertificates();
    TGenericSertificate *it = stored->FindById(certificateId(number));
    // If the certificate is missing, QVERIFY ends only this helper; the row is already marked
    // failed.
    QVERIFY(it);
    other.Batch([&] {
        if (change == QLatin1String("copy before")) {
            auto copy = certfixture::advanced(copyNumber, csOpen, {{"LYR", 5}});
            copy->Id = it->Id;
            other.DeleteCertificate(it);
            other.AddCertificate(copy.get());
            other.AddCertificate(it);
        } else if (change == QLatin1String("removed")) {
            other.DeleteCertificate(it);
        } else {
            it->Status = csConfirmed;
            it->ValidationNo = QStringLiteral("2024-000%1").arg(number);
            other.UpdateCertificate(it);
        }
    });
}

} // namespace

void TestCertOperations::pictureTextReadAsTheCodecReadsIt_data()
{
    // The signature and stamp texts of the confirmation of 4 are changed so; what is stored is the
    // picture's clean encoding either way.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // replace changes every "AAAA" in the answer, so both the signature and the stamp text of 4's
    // confirmation are altered.
    QTest::newRow("a stray character") << "AAAA" << "AA!AA";
    QTest::newRow("blanks and line breaks") << "AAAA" << "AA \r\n\tAA";
    QTest::newRow("the end of a CDATA section") << "AAAA" << "AA]]&gt;AA";
    // Characters outside Latin-1 inside the base64 text must not stop the picture from being
    // stored.
    QTest::newRow("characters beyond Latin-1") << "AAAA" << QString::fromUtf8("AA€ŵAA");
}

void TestCertOperations::pictureTextReadAsTheCodecReadsIt()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    const QByteArray jpeg = InspectionService().signatureJpeg();
    QString answer = doc({confirmed(4), rejected(5)});
    // The answer must hold "AAAA", or the row would change nothing.
    QVERIFY(answer.contains(from));
    answer.replace(from, to);
    m_prompter->get().answer(mrOk);
    fetchThroughTheWindow(answer);

    QCOMPARE(m_prompter->get().seen.size(), 1);
    QCOMPARE(m_prompter->get().seen[0].text,
             QString::fromUtf8("Svar frá FVE:\r\n1 umbønir góðtiknar.\r\n1 umbønir avvístar."));
    CertContext reread(m_folder->path());
    reread.LoadAllData();
    QCOMPARE(reread.Certificates().FindById(certificateId(4))->Status, csConfirmed);
    const QString pictureFile = m_context->file(certfiles::Signature);
    for (const int id : {11, 12}) {
        const QString stored = GetSignatureData(id, pictureFile);
        // XML reads every line end as LF.
        QCOMPARE(stored, QString::fromLatin1(Base64Encode(jpeg)).remove(QLatin1Char('\r')));
        QVERIFY(!stored.contains(QLatin1String("]]>")));
    }
}

void TestCertOperations::answerGoesOnlyToTheCertificateChosen_data()
{
    // The waiting list shows 4 and 5; while the period is chosen, another hand changes 4 in
    // data.xml. The answer confirms 4 and rejects 5: 5 is rejected, and 4's answer waits for the
    // next fetch, whatever stands at its place now.
    QTest::addColumn<QString>("change");
    QTest::newRow("an open certificate of its id put before it") << "copy before";
    QTest::newRow("removed") << "removed";
    QTest::newRow("confirmed by another hand") << "confirmed";
}

void TestCertOperations::answerGoesOnlyToTheCertificateChosen()
{
    // The change is made while the period dialog is open, after the waiting list was read, so the
    // walk still expects 4 to wait.
    QFETCH(QString, change);
    const QString data = m_context->store().path();
    // The walk logs that 4 no longer waits, and its answer is left for the next fetch.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("number 4 .* no longer waits")));
    m_prompter->get().answer(mrOk);
    fetchThroughTheWindow(doc({confirmed(4), rejected(5)}), [&] { changeByAnotherHand(data, 4, change); });

    QCOMPARE(m_prompter->get().seen.size(), 1);
    // Only 5's rejection is counted.
    QCOMPARE(m_prompter->get().seen[0].text,
             QString::fromUtf8("Svar frá FVE:\r\n0 umbønir góðtiknar.\r\n1 umbønir avvístar."));
    CertStore reread(data);
    auto stored = reread.LoadCertificates();
    QCOMPARE(stored->FindById(certificateId(5))->Status, csRejected);
    const TGenericSertificate *first = stored->FindById(certificateId(4), 0);
    if (change == QLatin1String("removed")) {
        // A removed 4 is found under its id at no place.
        QVERIFY(!first);
        return;
    }
    if (change == QLatin1String("copy before")) {
        // The copy put first under 4's id is untouched, and the real 4, now second, still waits.
        QCOMPARE(first->Number, 99);
        QCOMPARE(first->Status, csOpen);
        QVERIFY(first->ValidationNo.isEmpty());
        QCOMPARE(stored->FindById(certificateId(4), 1)->Status, csWaiting);
    } else {
        QCOMPARE(first->Status, csConfirmed);
        // A 4 confirmed by another hand keeps that hand's document number, not the answer's.
        QCOMPARE(first->ValidationNo, QStringLiteral("2024-0004"));
    }
}

void TestCertOperations::copyRefusedWhenTheChosenChangedMeanwhile_data()
{
    // Certificate 9 is selected in the open list; before the copy runs, another hand changes the
    // source (9) or the chosen target (2) in data.xml. Nothing is written; the box says why.
    QTest::addColumn<QString>("action"); // "copy", "share into new", "share into 2"
    QTest::addColumn<int>("changed");
    QTest::addColumn<QString>("change");
    QTest::newRow("copy: a certificate of its id put before the source") << "copy" << 9 << "copy before";
    QTest::newRow("copy: the source removed") << "copy" << 9 << "removed";
    QTest::newRow("share into a new one: the source confirmed") << "share into new" << 9 << "confirmed";
    QTest::newRow("share into a new one: a certificate put before the source")
        << "share into new" << 9 << "copy before";
    QTest::newRow("share into 2: a certificate of its id put before it") << "share into 2" << 2 << "copy before";
    QTest::newRow("share into 2: removed") << "share into 2" << 2 << "removed";
}

void TestCertOperations::copyRefusedWhenTheChosenChangedMeanwhile()
{
    QFETCH(QString, action);
    QFETCH(int, changed);
    QFETCH(QString, change);
    LedgrinController controller(*m_context);
    TdfrmMain &window = controller.mainWindow();
    window.RefreshAllLists();
    select(window, CertList::Open, certificateId(9));
    const QString data = m_context->store().path();
    // Holds data.xml as it was right after the other hand's change. The file must still equal it
    // after the refused operation.
    QByteArray before;
    ScopedModalRunner runner([&](QDialog &dialog) {
        dialog.findChild<QLineEdit *>(QStringLiteral("edtFactor"))->setText(QStringLiteral("0,5"));
        if (action == QLatin1String("share into 2")) {
            auto *targets = dialog.findChild<QTreeWidget *>(QStringLiteral("lvCopyTo"));
            dialog.findChild<QRadioButton *>(QStringLiteral("rbCopyTo"))->setChecked(true);
            for (int i = 0; i < targets->topLevelItemCount(); ++i)
                targets->topLevelItem(i)->setSelected(targets->topLevelItem(i)->text(0) == QLatin1String("2"));
        }
        // For a share, the change happens inside the dialog, after the target is chosen and just
        // before accept.
        changeByAnotherHand(data, changed, change);
        before = fixtures::readAll(data);
        dialog.accept();
        return dialog.result();
    });
    m_prompter->get().answer(mrYes); // the question before the copy
    m_prompter->get().answer(mrOk);  // the refusal
    // The plain copy opens no dialog to run the change in, so the change is made before the action
    // is triggered.
    if (action == QLatin1String("copy")) {
        changeByAnotherHand(data, changed, change);
        before = fixtures::readAll(data);
        controller.findChild<QAction *>(QStringLiteral("acCopyRejected"))->trigger();
    } else {
        controller.findChild<QAction *>(QStringLiteral("acCopyFrom"))->trigger();
    }

    const ScriptedPrompter::Seen &last = m_prompter->get().seen.last();
    QCOMPARE(last.kind, PromptKind::Error);
    // The error box names the changed certificate's number and the data file.
    QVERIFY2(last.text.contains(QString::fromUtf8("Veiðuváttan nummar %1 er broytt í %2").arg(changed).arg(data)),
             qPrintable(last.text));
    QCOMPARE(fixtures::readAll(data), before);
}

QTEST_MAIN(TestCertOperations)
#include "tst_certoperations.moc"
