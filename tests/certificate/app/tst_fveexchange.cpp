// Sending certificate requests to the inspection stand-in, end to end through data.xml, and the
// request text the inspection receives.
#include "certificate/app/certoperations.h"
#include "certificate/app/fveexchange.h"
#include "certificate/app/frmmain.h"
#include "certificate/app/ledgrincontroller.h"
#include "certificate/app/modalrunner.h"
#include "certificate/app/waitboxes.h"
#include "certificate/core/certcontext.h"
#include "standins/fve_service/fveservice.h"
#include "support/fixedclock.h"
#include "support/testdoubles.h"

#include "certfixture.h"

#include <QAction>
#include <QDomDocument>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Fills the exporter, departure and transport fields that both certificate kinds share. The tests
// expect sending to go through with these filled in.
void makeSendable(TGenericSertificate *c)
{
    c->ExporterName = QStringLiteral("Fiskavirkið P/F");
    c->ExporterAddress = QStringLiteral("Vestara Bryggja 1");
    c->ExporterSign = QStringLiteral("Jógvan");
    c->ExporterSignDate = certfixture::at(2024, 6, 1);
    c->DepartureCountry = QStringLiteral("Faroe Islands");
    c->DeparturePlace = QString::fromUtf8("Þórshavn");
    c->TransportCompanies = QStringList{QStringLiteral("Smyril Line")};
    c->Containers = QStringList{QStringLiteral("CONT-1")};
    c->TransportVessel = QStringLiteral("Norröna");
}

// Numbers the certificate and fills the vessel, licence, trip and product fields of its single COD
// row of 100.
std::unique_ptr<TAdvSertificate> sendableAdvanced(int number)
{
    auto c = certfixture::advanced(number, csOpen, {{"COD", 100}});
    makeSendable(c.get());
    TRowAdvanced *r = c->Rows[0];
    r->RegNo = QStringLiteral("TN 100");
    r->CallSign = QStringLiteral("OW2000");
    r->LicensNo = 12;
    r->LicensValidTo = certfixture::at(2025, 1, 1);
    r->TripStart = certfixture::at(2024, 5, 1);
    r->TripEnd = certfixture::at(2024, 5, 9);
    r->ProductCode = QStringLiteral("0302");
    r->Management = QStringLiteral("Quota");
    r->LogbookNo = 7;
    r->Master = QStringLiteral("Óli");
    return c;
}

// The single vessel's weight of 100 equals the single product's 100, and the product gets a code.
std::unique_ptr<TSimpleSertificate> sendableSimple(int number)
{
    auto c = certfixture::simple(number, csOpen, {{"COD", 100}}, 1);
    makeSendable(c.get());
    c->Products[0]->Code = QStringLiteral("0302");
    TVesselSimple *v = c->Vessels[0];
    v->Weight = 100;
    v->RegNo = QStringLiteral("VA 1");
    v->LicensNo = 3;
    v->LicensValidTo = certfixture::at(2025, 1, 1);
    return c;
}

// The tests find the certificates built with numbers 1 and 2 under these ids after they are
// written and reloaded.
const QString AdvancedId = QStringLiteral("{00000000-0000-0000-0000-000000000001}");
const QString SimpleId = QStringLiteral("{00000000-0000-0000-0000-000000000002}");

} // namespace

class TestFveExchange : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void sendBoth_data();
    void sendBoth();
    void requestKeepsUserTexts();
    void unreachableServiceSendsNothing();
    void answersOfTheServiceApplied();
    void messageGoneAfterASend();

private:
    // Writes the two certificates, loads the context, starts the stand-in with the scenario.
    void start(const QJsonObject &scenario, std::function<void(TAdvSertificate &)> editAdvanced = {});
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CertContext> m_context;
    std::unique_ptr<InspectionService> m_inspection;
    std::unique_ptr<ScopedPrompter> m_prompter;
    // A fixed clock: sendBoth expects this moment, 9:15 on 3 June 2024, as the sent date of each
    // certificate that went.
    std::unique_ptr<FixedClock> m_clock;
};

// Runs before each test function, so every test gets a fresh folder, prompt script and clock.
void TestFveExchange::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_prompter = std::make_unique<ScopedPrompter>();
    m_clock = std::make_unique<FixedClock>(QDateTime(QDate(2024, 6, 3), QTime(9, 15, 0)));
}

void TestFveExchange::cleanup()
{
    // The context is released before the service and the folder, since it reads and writes files
    // in that folder.
    m_context.reset();
    m_inspection.reset();
    m_clock.reset();
    m_prompter.reset();
    m_dir.reset();
}

void TestFveExchange::start(const QJsonObject &scenario, std::function<void(TAdvSertificate &)> editAdvanced)
{
    // The active signature's guid is known only after LoadAllData. So the certificates are built,
    // tagged with it and written after the first load, and ReloadCertificates then picks them up
    // from data.xml.
    certfixture::prepareFolderForWindow(m_dir->path());
    std::vector<std::unique_ptr<TGenericSertificate>> certificates;
    auto advanced = sendableAdvanced(1);
    auto simple = sendableSimple(2);
    m_context = std::make_unique<CertContext>(m_dir->path());
    m_context->LoadAllData();
    const QString guid = m_context->UserSignatures().GetActive()->Guid;
    advanced->ExporterSignatureImageId = guid;
    simple->ExporterSignatureImageId = guid;
    // Runs before writing, so a test's changes to the advanced certificate reach data.xml and the
    // request.
    if (editAdvanced)
        editAdvanced(*advanced);
    certificates.emplace_back(advanced.release());
    certificates.emplace_back(simple.release());
    certfixture::writeCertificates(m_dir->path(), certificates);
    m_context->ReloadCertificates();

    m_inspection = std::make_unique<InspectionService>();
    QJsonObject s = scenario;
    // The user key set on the context below must be one the service accepts.
    s["userKeys"] = QJsonArray{"KEY-7"};
    QString error;
    QVERIFY2(m_inspection->loadScenario(s, &error), qPrintable(error));
    // Port 0 takes any free port, and the context is then pointed at the url the service reports.
    QVERIFY(m_inspection->listen(0));
    m_context->Settings().SetFveUrl(m_inspection->url());
    m_context->Settings().SetFveUserKey(QStringLiteral("KEY-7"));
}

void TestFveExchange::sendBoth_data()
{
    // Sending fails as a whole only when every certificate is refused.
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<bool>("result");
    QTest::newRow("both accepted") << QStringList{} << true;
    QTest::newRow("advanced refused") << QStringList{AdvancedId} << true;
    QTest::newRow("simple refused") << QStringList{SimpleId} << true;
    QTest::newRow("both refused") << QStringList{AdvancedId, SimpleId} << false;
}

void TestFveExchange::sendBoth()
{
    QFETCH(QStringList, refused);
    QFETCH(bool, result);
    QJsonObject refuse;
    for (const QString &id : refused)
        refuse[id] = QStringLiteral("Not today, %1").arg(id);
    start(QJsonObject{{"refuse", refuse}});

    ScriptedPrompter &prompts = m_prompter->get();
    // The script is one Yes to the send question, one Ok per refusal error, and a final Ok for the
    // information box, which appears only when at least one certificate went. scriptEmpty checks
    // every answer was used.
    prompts.answer(mrYes); // send?
    for (int i = 0; i < refused.size(); ++i)
        prompts.answer(mrOk);
    if (result)
        prompts.answer(mrOk);
    auto *advanced = dynamic_cast<TAdvSertificate *>(m_context->Certificates().FindById(AdvancedId));
    auto *simple = dynamic_cast<TSimpleSertificate *>(m_context->Certificates().FindById(SimpleId));
    QVERIFY(advanced && simple);
    // The simple certificate is passed before the advanced one. The refusals show the advanced one
    // is sent first.
    QCOMPARE(SendCertificatesToFVE(*m_context, simple, advanced), result);
    QVERIFY(prompts.scriptEmpty());

    // The refusals in the order sent (advanced first), then the information box when any went.
    QStringList errors;
    for (const auto &seen : prompts.seen)
        if (seen.kind == PromptKind::Error)
            errors << seen.text;
    QCOMPARE(errors.size(), refused.size());
    for (int i = 0; i < refused.size(); ++i)
        QCOMPARE(errors[i], QStringLiteral("Unable to upload ledgrin request, reason:\r\nNot today, %1").arg(refused[i]));
    QCOMPARE(prompts.seen.last().kind == PromptKind::Information, result);

    // What data.xml holds, read afresh, and what the service kept.
    CertContext reread(m_dir->path());
    reread.LoadAllData();
    QStringList kept;
    for (const auto &k : m_inspection->keptRequests())
        kept << k.id;
    for (const QString &id : {AdvancedId, SimpleId}) {
        const TGenericSertificate *c = reread.Certificates().FindById(id);
        QVERIFY(c);
        const bool sent = !refused.contains(id);
        QCOMPARE(kept.contains(id), sent);
        // A certificate that went is waiting, with the clock's time as its sent date. A refused
        // one stays open, with a zero date.
        QCOMPARE(c->Status, sent ? csWaiting : csOpen);
        QCOMPARE(c->SentDate, sent ? certfixture::at(2024, 6, 3, 9, 15) : TDateTime(0));
    }
}

void TestFveExchange::requestKeepsUserTexts()
{
    // A remark that would break or swallow markup if the request were patched as text, a place
    // name of Latin-1 and a character beyond it; an exporter picture, no importer picture.
    const QString remark = QString::fromUtf8("Certificate ]]> <![CDATA[ x ő");
    // An empty scenario refuses nothing, so the script needs only the Yes and the final Ok.
    start(QJsonObject{}, [&](TAdvSertificate &c) {
        c.Remark = remark;
        // An image id with no picture, for the empty importer picture checked below.
        c.ImporterSignatureImageId = QStringLiteral("{no-such-picture}");
    });
    ScriptedPrompter &prompts = m_prompter->get();
    prompts.answer(mrYes);
    prompts.answer(mrOk);
    auto *advanced = dynamic_cast<TAdvSertificate *>(m_context->Certificates().FindById(AdvancedId));
    // A null simple certificate means only the advanced one is sent, so the service keeps exactly
    // one request.
    QVERIFY(SendCertificatesToFVE(*m_context, nullptr, advanced));

    const auto kept = m_inspection->keptRequests();
    QCOMPARE(kept.size(), 1);
    const QString xml = kept[0].xml;
    // The declaration names ISO-8859-1, and the document must still parse as XML with the remark's
    // markup characters intact.
    QVERIFY(xml.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><certrequest ")));
    QDomDocument doc;
    QString message;
    QVERIFY2(doc.setContent(xml, &message), qPrintable(message));
    const QDomElement root = doc.documentElement();
    QCOMPARE(root.tagName(), QStringLiteral("certrequest"));
    QCOMPARE(root.attribute(QStringLiteral("id")), AdvancedId);
    QCOMPARE(root.firstChildElement(QStringLiteral("remark")).text(), remark);
    // Checked on the raw text: the place name must appear as written, not as a character
    // reference.
    QVERIFY(xml.contains(QString::fromUtf8("Þórshavn")));

    // The picture is the last element of its block. It carries the active signature's base64 text
    // in a CDATA section.
    const QDomElement exporterPicture =
        root.firstChildElement(QStringLiteral("exportedby")).lastChildElement();
    QCOMPARE(exporterPicture.tagName(), QStringLiteral("signatureimage"));
    QCOMPARE(exporterPicture.attribute(QStringLiteral("extension")), QStringLiteral("jpg"));
    QCOMPARE(exporterPicture.attribute(QStringLiteral("encoding")), QStringLiteral("Convert.FromBase64String"));
    QVERIFY(exporterPicture.firstChild().isCDATASection());
    QCOMPARE(exporterPicture.firstChild().nodeValue(), m_context->UserSignatures().GetActive()->Base64Text);

    const QDomElement importerPicture =
        root.firstChildElement(QStringLiteral("importerdec")).lastChildElement();
    QCOMPARE(importerPicture.tagName(), QStringLiteral("signatureimage"));
    QCOMPARE(importerPicture.attribute(QStringLiteral("encoding")), QStringLiteral("Convert.FromBase64String"));
    // An importer picture whose id finds nothing still gets its element and attributes, but with
    // no content.
    QVERIFY(!importerPicture.hasChildNodes());
}

void TestFveExchange::unreachableServiceSendsNothing()
{
    // The first call to the service fails, so the send stops before anything goes.
    start(QJsonObject{{"failures", QJsonObject{{"hello", QJsonObject{{"mode", "fault"}, {"text", "down"}}}}}});
    m_prompter->get().answer(mrOk);
    auto *advanced = dynamic_cast<TAdvSertificate *>(m_context->Certificates().FindById(AdvancedId));
    QVERIFY(!SendCertificatesToFVE(*m_context, nullptr, advanced));
    // The single prompt is the error that was answered with Ok. The send question is never asked.
    QCOMPARE(m_prompter->get().seen.size(), 1);
    QVERIFY(m_inspection->keptRequests().isEmpty());
    QCOMPARE(advanced->Status, csOpen);
}

void TestFveExchange::answersOfTheServiceApplied()
{
    // The service confirms both requests when answers are downloaded, and its own clock is fixed
    // for the answer times.
    start(QJsonObject{{"answers", QJsonObject{{AdvancedId, "confirmed"}, {SimpleId, "confirmed"}}}});
    m_inspection->setClock([] { return QDateTime(QDate(2024, 6, 3), QTime(9, 15)); });
    m_prompter->get().answer(mrYes);
    m_prompter->get().answer(mrOk);
    auto *advanced = dynamic_cast<TAdvSertificate *>(m_context->Certificates().FindById(AdvancedId));
    auto *simple = dynamic_cast<TSimpleSertificate *>(m_context->Certificates().FindById(SimpleId));
    QVERIFY(SendCertificatesToFVE(*m_context, simple, advanced));

    const TDateTime day = certfixture::at(2024, 6, 3);
    // Downloads the answers for that one day, which both requests were sent within.
    const QString answer = DownloadCertificateAnswers(*m_context, QStringLiteral("KEY-7"), day, day);
    const AnswerCounts counts =
        ApplyInspectionAnswers(*m_context, answer, {CertRef::of(*advanced), CertRef::of(*simple)});
    QCOMPARE(counts.confirmed, 2);
    CertContext reread(m_dir->path());
    reread.LoadAllData();
    const TGenericSertificate *a = reread.Certificates().FindById(AdvancedId);
    const TGenericSertificate *s = reread.Certificates().FindById(SimpleId);
    QCOMPARE(a->Status, csConfirmed);
    QCOMPARE(s->Status, csConfirmed);
    // Each certificate gets its own validation number.
    QVERIFY(a->ValidationNo != s->ValidationNo);
    // Each request's pictures are its own, and stored under their ids.
    const QSet<int> ids{a->ValidationSignatureImageId, a->ValidationStampId, s->ValidationSignatureImageId,
                        s->ValidationStampId};
    // Four different picture ids, and each has data in the signature file.
    QCOMPARE(ids.size(), 4);
    for (int id : ids)
        QVERIFY(!GetSignatureData(id, m_context->file(certfiles::Signature)).isEmpty());
}

void TestFveExchange::messageGoneAfterASend()
{
    // Two sends from the main window, each message typed into the dialog as it is shown: the
    // second starts empty, and each certificate carries only its own message.
    start(QJsonObject{});
    LedgrinController controller(*m_context);
    TdfrmMain &window = controller.mainWindow();
    window.RefreshAllLists();
    QStringList shownWith;
    // Records what each dialog shows before typing, then appends the message and accepts.
    ScopedModalRunner runner([&](QDialog &dialog) {
        auto *memo = dialog.findChild<QPlainTextEdit *>(QStringLiteral("memMessage"));
        shownWith << memo->toPlainText();
        memo->moveCursor(QTextCursor::End);
        memo->insertPlainText(QStringLiteral("soak send"));
        return int(QDialog::Accepted);
    });
    for (const QString &id : {AdvancedId, SimpleId}) {
        // The open list is selected and the row looked up by id on each pass, rather than reusing
        // the first pass's row.
        window.findChild<QTabWidget *>(QStringLiteral("PageControl1"))->setCurrentIndex(int(CertList::Open));
        QTreeView *view = window.listView(CertList::Open);
        const int row = window.listModel(CertList::Open)->rowOfId(id);
        QVERIFY(row >= 0);
        view->selectionModel()->select(window.listModel(CertList::Open)->index(row, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_prompter->get().answer(mrYes); // send?
        m_prompter->get().answer(mrOk);  // sent
        controller.findChild<QAction *>(QStringLiteral("acSendSelected"))->trigger();
        QVERIFY(m_prompter->get().scriptEmpty());
    }
    // Both dialogs open empty, so the first message is not carried into the second send.
    QCOMPARE(shownWith, (QStringList{QString(), QString()}));
    QVERIFY(!MessageToFVEKeeper::current());
    CertContext reread(m_dir->path());
    reread.LoadAllData();
    for (const QString &id : {AdvancedId, SimpleId}) {
        QCOMPARE(reread.Certificates().FindById(id)->Status, csWaiting);
        QCOMPARE(reread.Certificates().FindById(id)->Message, QStringLiteral("soak send"));
    }
}

QTEST_MAIN(TestFveExchange)
#include "tst_fveexchange.moc"
