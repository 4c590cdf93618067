// The certificate editor: what closing creates and asks, a load and save that changes nothing,
// the field checks on their widgets, the grid's row check, sorting by a title (also clicked on the
// grid), the grids' columns (titles, hidden and read-only columns), the pick lists and the
// importer picture, sending a new pair to the inspection stand-in, and opening certificates from
// the main window through the controller.
#include "certificate/app/frmmain.h"
#include "certificate/app/frmshowsertificate.h"
#include "certificate/app/ledgrincontroller.h"
#include "certificate/app/modalrunner.h"
#include "certificate/app/waitboxes.h"
#include "certificate/core/certcontext.h"
#include "certificate/core/certelement.h"
#include "certificate/core/lookuptables.h"
#include "platform/ui/xdbgrid.h"
#include "platform/ui/xgriddelegate.h"
#include "standins/fve_service/fveservice.h"
#include "support/fixedclock.h"
#include "support/fixtures.h"
#include "support/testdoubles.h"

#include "certfixture.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

using certfixture::at;

namespace {

// Answers like the scripted prompter and, while a box is up, lets a test act as the desktop would
// (the box takes the focus, which ends a field's editing once more).
class ReentrantPrompter : public ScriptedPrompter
{
public:
    // Runs the hook, if one is set, before the box takes its scripted answer, so anything the hook
    // triggers happens while the box is still up. With no hook it answers just as the scripted
    // prompter does.
    ModalResult show(const PromptRequest &request) override
    {
        if (whileShown)
            whileShown();
        return ScriptedPrompter::show(request);
    }
    // Empty by default; fieldChecks sets it to emit the field's editingFinished again.
    std::function<void()> whileShown;
};

// A pick list answered with its last row.
int pickLastRow(QDialog &dialog)
{
    // Rejects when the dialog has no lv1 tree or the tree is empty. Otherwise it selects the last
    // row before accepting, because the pick lists refuse an accept with nothing selected (see
    // pickListsAndImporterPicture), and then returns the dialog's own result.
    auto *list = dialog.findChild<QTreeWidget *>("lv1");
    if (!list || list->topLevelItemCount() == 0)
        return int(QDialog::Rejected);
    list->topLevelItem(list->topLevelItemCount() - 1)->setSelected(true);
    dialog.accept();
    return dialog.result();
}

// Gives every field shared by both certificate kinds a value, using \r\n line breaks and non-ASCII
// letters, so the round-trip and close tests read back more than defaults.
void fillCommon(TGenericSertificate &c)
{
    c.ExporterName = QStringLiteral("Fiskavirkið P/F");
    c.ExporterAddress = QStringLiteral("Vestara Bryggja 1");
    c.ExporterSign = QString::fromUtf8("Jógvan");
    c.ExporterSignDate = at(2024, 6, 1);
    c.InvoiceNo = 4711;
    c.Remark = QStringLiteral("Til Hull");
    c.ImportCountry = icUK;
    c.ValidationNo = QStringLiteral("2024-1");
    c.ValidationName = QStringLiteral("FVE");
    c.ValidationAddress = QString::fromUtf8("Tórshavn");
    c.ValidationTel = QStringLiteral("311065");
    c.ValidationEmail = QStringLiteral("fve@fve.fo");
    c.ValidationEmployee = QStringLiteral("Hanna");
    c.ValidationSign = QStringLiteral("H.O.");
    c.ValidationSignDate = at(2024, 6, 2);
    c.TransportVessel = QString::fromUtf8("Norröna");
    c.TransportFlight = QStringLiteral("FO 123");
    c.TransportTruck = QStringLiteral("FO AB 123");
    c.TransportRailway = QStringLiteral("R-9");
    c.TransportOther = QStringLiteral("CMR 7");
    c.Containers = QStringList{QStringLiteral("CONT-1"), QStringLiteral("CONT-2")};
    c.TransportCompanies = QStringList{QStringLiteral("Smyril Line"), QStringLiteral("Jónas Broncks gøta 37")};
    c.DepartureCountry = QStringLiteral("Faroe Islands");
    c.DeparturePlace = QString::fromUtf8("Tórshavn");
    c.ImporterNameAndAddress = QStringLiteral("Hull Fish Ltd\r\nDock Street 1\r\nHull");
    c.ImporterDate = at(2024, 6, 3);
    c.ImporterSeal = QStringLiteral("Seal 1");
    c.ImporterProdCnCode = QStringLiteral("0302\r\n0303");
}

// Builds an open advanced certificate with two rows, COD at 1250.5 and HAD at 80. Each row gets
// the same vessel, licence and a trip from 28 May to 1 June 2024, and the certificate also gets
// the transshipment and receiving-vessel fields. 9074729 is the IMO number that the field check
// accepts.
std::unique_ptr<TAdvSertificate> fullAdvanced(int number)
{
    auto c = certfixture::advanced(number, csOpen, {{"COD", 1250.5}, {"HAD", 80}});
    fillCommon(*c);
    for (TRowAdvanced *r : c->Rows) {
        r->RegNo = QStringLiteral("FO KG 690");
        r->CallSign = QStringLiteral("OW2171");
        r->LicensNo = 7700101;
        r->LicensValidTo = at(2027, 12, 31);
        r->CatchArea = QStringLiteral("Vb");
        r->TripStart = at(2024, 5, 28);
        r->TripEnd = at(2024, 6, 1);
        r->ProductCode = QStringLiteral("0302.50");
        r->Management = QStringLiteral("Quota");
        r->LogbookNo = 901;
        r->Master = QString::fromUtf8("Óli");
    }
    c->TransshipmentShipDate = at(2024, 6, 2);
    c->TransshipmentArea = QStringLiteral("Vb");
    c->TransshipmentPosition = QStringLiteral("62N 7W");
    c->TransshipmentPort = QStringLiteral("Runavík");
    c->TransshipmentPortDate = at(2024, 6, 3);
    c->TransshipmentWeight = 12345;
    c->ReceivingVesselName = QStringLiteral("Polar");
    c->ReceivingVesselCallSign = QStringLiteral("XP1");
    c->ReceivingVesselImo = 9074729;
    c->ReceivingVesselMaster = QStringLiteral("Sjúrður");
    return c;
}

// Builds an open simple certificate with COD 100 and HAD 20.5; once its products and vessels are
// filled into an editor, the tab reads Simple (2/2). Its country is Japan rather than fillCommon's
// UK.
std::unique_ptr<TSimpleSertificate> fullSimple(int number)
{
    auto c = certfixture::simple(number, csOpen, {{"COD", 100}, {"HAD", 20.5}}, 2);
    fillCommon(*c);
    c->ImportCountry = icJapan;
    c->Products[0]->Code = QStringLiteral("0302.50");
    c->ProdDescription = QStringLiteral("Fresh fish");
    c->Management = QString::fromUtf8("Kvotuskipan - allar leiðir (Quota)");
    return c;
}

} // namespace

// Each test gets a clock fixed at 5 June 2024 09:00, a folder prepared for the editor and loaded
// into a context, and a scripted prompter. stored() rereads the certificates from the files, so
// checks see what was saved rather than what the editor still holds.
class TestShowSertificate : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void closeMatrix_data();
    void closeMatrix();
    void roundTrip_data();
    void roundTrip();
    void newCertificateDefaults();
    void fieldChecks_data();
    void fieldChecks();
    void tripCheckOnRowPost_data();
    void tripCheckOnRowPost();
    void weightEntryWithinBounds_data();
    void weightEntryWithinBounds();
    void titleClickSorts();
    void titleClickOnTheGridSorts();
    void gridColumns_data();
    void gridColumns();
    void pickListsAndImporterPicture();
    void f9OnlyWherePickListsAre_data();
    void f9OnlyWherePickListsAre();
    void memoEntriesWithoutEmptyLines_data();
    void memoEntriesWithoutEmptyLines();
    void sendNewPair();
    void escapeEndsTheCellEditOnly();
    void busyEditorCannotClose();
    void mainWindowNewAndOpen();
    void openListDoubleClickEditsAndRefreshes();
    void previewSavesTheActiveKind();
    void damagedLookupTableNamedAndKept();
    void picturesLookedUpAgainAfterAModal();

private:
    std::unique_ptr<TdfrmShowSertificate> editor();
    QList<TGenericSertificate *> stored();
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<CertContext> m_context;
    std::unique_ptr<ScopedPrompter> m_prompter;
    std::unique_ptr<FixedClock> m_clock;
};

void TestShowSertificate::init()
{
    // The clock is set first so everything built afterwards takes its dates from it; a new
    // certificate's exporter date is therefore 05-06-2024.
    m_clock = std::make_unique<FixedClock>(QDateTime(QDate(2024, 6, 5), QTime(9, 0)));
    m_folder = std::make_unique<ProgramFolder>();
    // The folder is prepared before the context is opened on it and loads it.
    certfixture::prepareFolderForWindow(m_folder->path());
    m_context = std::make_unique<CertContext>(m_folder->path());
    m_context->LoadAllData();
    m_prompter = std::make_unique<ScopedPrompter>();
}

void TestShowSertificate::cleanup()
{
    // A box left unanswered fails the test; afterwards everything is released in the reverse order
    // of creation, clock last.
    QCOMPARE(m_prompter->get().unexpected, 0);
    m_prompter.reset();
    m_context.reset();
    m_folder.reset();
    m_clock.reset();
}

std::unique_ptr<TdfrmShowSertificate> TestShowSertificate::editor()
{
    // Each call makes a new editor over the shared context, and the unique_ptr destroys it when
    // the test ends.
    return std::make_unique<TdfrmShowSertificate>(*m_context);
}

QList<TGenericSertificate *> TestShowSertificate::stored()
{
    // The certificates are reloaded from the files first, so the pointers come from what was last
    // saved.
    m_context->ReloadCertificates();
    QList<TGenericSertificate *> out;
    for (TGenericSertificate *c : m_context->Certificates())
        out << c;
    return out;
}

// existing loads a stored advanced certificate; otherwise the editor gets a new pair. rows fills
// the advanced rows, and simpleLines fills the simple products and vessels. country says whether a
// default import country is set. answers go to the boxes in order, and questions counts the save
// questions. created has A or S per stored certificate. closed is FormCloseQuery's result.
void TestShowSertificate::closeMatrix_data()
{
    QTest::addColumn<bool>("existing"); // an open advanced certificate, else a new pair
    QTest::addColumn<bool>("rows");
    QTest::addColumn<bool>("simpleLines");
    QTest::addColumn<bool>("country");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<int>("questions");
    QTest::addColumn<QString>("created"); // kinds in data.xml afterwards, in file order
    QTest::addColumn<bool>("closed");
    QTest::newRow("new, untouched, Yes") << false << false << false << true << QList<int>{mrYes} << 1 << "AS" << true;
    QTest::newRow("new, untouched, No") << false << false << false << true << QList<int>{mrNo} << 1 << "" << true;
    QTest::newRow("new, rows only, Yes") << false << true << false << true << QList<int>{mrYes} << 1 << "AS" << true;
    QTest::newRow("new, rows only, No discards the rows") << false << true << false << true << QList<int>{mrNo} << 1 << ""
                                                          << true;
    QTest::newRow("new, simple lines only, Yes") << false << false << true << true << QList<int>{mrYes} << 1 << "AS"
                                                 << true;
    // With both halves filled, the pair is saved without a question.
    QTest::newRow("new, both filled: no question") << false << true << true << true << QList<int>{} << 0 << "AS" << true;
    // Yes without a country brings the country error, answered OK; the editor stays open and
    // nothing is saved.
    QTest::newRow("new, Yes without a country stays open") << false << false << false << false << QList<int>{mrYes, mrOk}
                                                           << 1 << "" << false;
    QTest::newRow("new, both filled without a country") << false << true << true << false << QList<int>{mrOk} << 0 << ""
                                                        << false;
    // No needs no country: nothing is saved and the editor closes.
    QTest::newRow("new, No without a country closes") << false << false << false << false << QList<int>{mrNo} << 1 << ""
                                                      << true;
    QTest::newRow("existing is saved without a question") << true << true << false << true << QList<int>{} << 0 << "A"
                                                          << true;
}

void TestShowSertificate::closeMatrix()
{
    QFETCH(bool, existing);
    QFETCH(bool, rows);
    QFETCH(bool, simpleLines);
    QFETCH(bool, country);
    QFETCH(QList<int>, answers);
    QFETCH(int, questions);
    QFETCH(QString, created);
    QFETCH(bool, closed);
    if (existing) {
        auto c = fullAdvanced(1);
        c->Message = QStringLiteral("an old message");
        m_context->store().AddCertificate(c.get());
        m_context->ReloadCertificates();
    }
    // The default country's value is UK whether or not it counts as set. When it is not set, the
    // new pair has no country and the close refuses to save.
    m_context->Settings().SetImportCountryIsSet(country);
    m_context->Settings().SetImportCountry(icUK);
    auto e = editor();
    // A null certificate makes the editor start a new advanced and simple pair.
    e->LoadCertificate(existing ? m_context->Certificates()[0] : nullptr);
    if (!existing && rows)
        e->FillRows(fullAdvanced(9)->Rows);
    if (simpleLines) {
        auto s = fullSimple(9);
        e->FillProducts(s->Products);
        e->FillVessels(s->Vessels);
    }
    for (int a : answers)
        (*m_prompter)->answer(ModalResult(a));
    QCOMPARE(e->FormCloseQuery(), closed);
    // Every scripted answer must have been used.
    QVERIFY(m_prompter->get().scriptEmpty());
    int asked = 0;
    // Every box is either the save question or the country error, and both have fixed texts.
    for (const auto &seen : m_prompter->get().seen) {
        if (seen.kind == PromptKind::Confirmation) {
            ++asked;
            QCOMPARE(seen.text, QString::fromUtf8("Vil tú goyma veiðuváttanina?"));
        } else {
            QCOMPARE(seen.caption, QString::fromUtf8("Feilboð"));
            QCOMPARE(seen.text, QString::fromUtf8("Feilur:\r\n-Land skal veljast ovast til høgru"));
        }
    }
    QCOMPARE(asked, questions);
    QString kinds;
    QList<int> numbers;
    for (TGenericSertificate *c : stored()) {
        // One letter per stored certificate, in file order. For the untouched Yes row this gives
        // AS: the pair is saved even when empty.
        kinds += c->CertType == ctAdvanced ? QLatin1Char('A') : QLatin1Char('S');
        numbers << c->Number;
        QCOMPARE(c->Status, csOpen);
        QVERIFY(c->Message.isEmpty());
        if (!existing) {
            QCOMPARE(c->ImportCountry, icUK);
            if (auto *a = dynamic_cast<TAdvSertificate *>(c))
                QCOMPARE(a->Rows.Count(), rows ? 2 : 0);
        }
    }
    QCOMPARE(kinds, created);
    // A pair saved together gets two different numbers.
    if (numbers.size() == 2)
        QVERIFY(numbers[0] != numbers[1]);
}

void TestShowSertificate::roundTrip_data()
{
    QTest::addColumn<bool>("advanced");
    QTest::newRow("advanced") << true;
    QTest::newRow("simple") << false;
}

// A full certificate of one kind is stored, loaded and closed. Its XML node must read the same
// afterwards and no second certificate may appear, so loading and saving change nothing.
void TestShowSertificate::roundTrip()
{
    QFETCH(bool, advanced);
    std::unique_ptr<TGenericSertificate> c;
    if (advanced)
        c = fullAdvanced(3);
    else
        c = fullSimple(3);
    c->ExporterSignatureImageId = m_context->UserSignatures().GetActive()->Guid;
    // What saving sets from elsewhere: the message given and the two options of the settings.
    c->SendStatusChange = m_context->Settings().GetFveSendStatusUpdates();
    c->AttachPdfFile = m_context->Settings().GetFveAttachPdfFile();
    m_context->store().AddCertificate(c.get());
    m_context->ReloadCertificates();
    const QString before = m_context->store().FindCertificateNode(c->Id).xmlText();

    auto e = editor();
    e->LoadCertificate(m_context->Certificates()[0]);
    // An existing certificate shows only the tab of its own kind.
    QVERIFY(e->tabVisible(advanced ? TdfrmShowSertificate::Advanced : TdfrmShowSertificate::Simple));
    QVERIFY(!e->tabVisible(advanced ? TdfrmShowSertificate::Simple : TdfrmShowSertificate::Advanced));
    QCOMPARE(e->windowTitle(), QString::fromUtf8("Veiðuváttan nummar: 3"));
    QVERIFY(e->FormCloseQuery());
    QCOMPARE(m_context->store().FindCertificateNode(c->Id).xmlText(), before);
    QCOMPARE(stored().size(), 1);
}

// With Japan set as the default country, a new pair shows both tabs. Each tab (suffixes _A and _S)
// shows the exporter name, the fixed clock's date and the active signature picture, and Yes saves
// both certificates with those values.
void TestShowSertificate::newCertificateDefaults()
{
    m_context->Settings().SetImportCountryIsSet(true);
    m_context->Settings().SetImportCountry(icJapan);
    auto e = editor();
    e->LoadCertificate(nullptr);
    QVERIFY(e->tabVisible(TdfrmShowSertificate::Advanced) && e->tabVisible(TdfrmShowSertificate::Simple));
    for (const char *suffix : {"_A", "_S"}) {
        QCOMPARE(e->findChild<QLineEdit *>(QStringLiteral("edtExporterName") + suffix)->text(),
                 QString::fromUtf8("Fiskavirkið P/F"));
        QCOMPARE(e->findChild<QLineEdit *>(QStringLiteral("edtExporterDate") + suffix)->text(), QStringLiteral("05-06-2024"));
        QVERIFY(!e->findChild<QLabel *>(QStringLiteral("imgSignature") + suffix)->pixmap().isNull());
    }
    QVERIFY(e->findChild<QRadioButton *>("rgrpJAPAN")->isChecked());
    QCOMPARE(e->findChild<QComboBox *>("cpManagement")->currentIndex(), 0);
    // The simple tab's title counts its product and vessel lines: 0/0 before filling and 2/2 after
    // fullSimple's lines are added.
    QCOMPARE(e->findChild<QTabWidget *>("PageControl1")->tabText(1), QStringLiteral("Simple (0/0)"));
    auto s = fullSimple(1);
    e->FillProducts(s->Products);
    e->FillVessels(s->Vessels);
    QCOMPARE(e->findChild<QTabWidget *>("PageControl1")->tabText(1), QStringLiteral("Simple (2/2)"));
    (*m_prompter)->answer(mrYes);
    QVERIFY(e->FormCloseQuery());
    const QList<TGenericSertificate *> all = stored();
    QCOMPARE(all.size(), 2);
    for (const TGenericSertificate *c : all) {
        QCOMPARE(c->ExporterSignatureImageId, m_context->UserSignatures().GetActive()->Guid);
        QCOMPARE(c->ExporterSignDate, at(2024, 6, 5));
        QCOMPARE(c->ImportCountry, icJapan);
    }
}

// typed goes into field, and its check runs when editing ends. shown is the text afterwards, and
// boxes are the error texts in order. 030624 is read as day, month and two-digit year. 9074729
// passes the IMO check digit: 9*7+0*6+7*5+4*4+7*3+2*2 = 139, whose last digit is 9. 9074728 fails.
// 1.234,6 becomes 1.235 whole kilograms.
void TestShowSertificate::fieldChecks_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("date rewritten") << "edtTransshipmentShipDate" << "030624" << "03-06-2024" << QStringList{};
    QTest::newRow("date refused") << "edtExporterDate_S" << "31-02-2024" << "31-02-2024"
                                  << QStringList{"skeiv dagfesting: 31-02-2024"};
    QTest::newRow("IMO refused") << "edtTransshipmentIMO" << "9074728" << "9074728"
                                 << QStringList{QString::fromUtf8("IMO nummar er skeivt.")};
    QTest::newRow("IMO valid") << "edtTransshipmentIMO" << "9074729" << "9074729" << QStringList{};
    QTest::newRow("weight to whole kilograms") << "edtTransshipmentWeight" << "1.234,6" << "1.235" << QStringList{};
    QTest::newRow("weight refused") << "edtTransshipmentWeight" << "tons" << "tons"
                                    << QStringList{"Invalid floatvalue: tons", "feilur"};
}

// The scoped prompter is dropped and a ReentrantPrompter installed for this test only. The current
// prompter is cleared before that one goes out of scope, and a scoped prompter is put back so
// cleanup has one to check.
void TestShowSertificate::fieldChecks()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QStringList, boxes);
    // This prompter ends the field's editing again while each box is up, as the focus moving to
    // the box does: still one box per check.
    m_prompter.reset();
    ReentrantPrompter prompter;
    Prompter::setCurrent(&prompter);
    auto e = editor();
    e->LoadCertificate(nullptr);
    auto *edit = e->findChild<QLineEdit *>(field);
    QVERIFY(edit);
    // Each box emits editingFinished again on the same field, as the focus moving to the box does
    // on the desktop.
    prompter.whileShown = [edit] { emit edit->editingFinished(); };
    for (int i = 0; i < boxes.size(); ++i)
        prompter.answer(mrOk);
    edit->setText(typed);
    emit edit->editingFinished();
    Prompter::setCurrent(nullptr);
    QStringList seen;
    for (const auto &s : prompter.seen) {
        seen << s.text;
        QCOMPARE(s.caption, QString::fromUtf8("Feilboð"));
    }
    QCOMPARE(seen, boxes);
    QCOMPARE(edit->text(), shown);
    QCOMPARE(prompter.unexpected, 0);
    m_prompter = std::make_unique<ScopedPrompter>();
}

// days is the trip length added to the first row's start. Exactly 100 days passes. 100 days and an
// hour (1/24 of a day) brings a question, and answering No is followed by a notice that nothing
// was saved. An end before the start is refused outright.
void TestShowSertificate::tripCheckOnRowPost_data()
{
    QTest::addColumn<double>("days");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("posted");
    QTest::newRow("100 days: no question") << 100.0 << QList<int>{} << QStringList{} << true;
    QTest::newRow("100 days and an hour, Yes") << 100 + 1.0 / 24 << QList<int>{mrYes}
                                               << QStringList{QString::fromUtf8("Túralongd er størri enn 100 dagar, er hetta rætt?")}
                                               << true;
    QTest::newRow("100 days and an hour, No") << 100 + 1.0 / 24 << QList<int>{mrNo, mrOk}
                                              << QStringList{QString::fromUtf8("Túralongd er størri enn 100 dagar, er hetta rætt?"),
                                                             "onki goymt"}
                                              << false;
    QTest::newRow("end before start") << -1.0 << QList<int>{mrOk}
                                      << QStringList{QString::fromUtf8("Start kann ikki verða hæggri enn end")} << false;
}

// Setting the weight posts the row, and the trip check runs at that post. A refused post keeps the
// row's weight at 1250.5 and leaves RowsModified false.
void TestShowSertificate::tripCheckOnRowPost()
{
    QFETCH(double, days);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, boxes);
    QFETCH(bool, posted);
    auto e = editor();
    e->LoadCertificate(nullptr);
    auto c = fullAdvanced(1);
    // The end is set relative to the start, so days is the trip's exact length.
    c->Rows[0]->TripEnd = c->Rows[0]->TripStart + days;
    e->FillRows(c->Rows);
    EditorGridModel *m = e->model(EditorGrid::Rows);
    for (int a : answers)
        (*m_prompter)->answer(ModalResult(a));
    const QModelIndex weight = m->index(0, m->fieldIndex("Weight"));
    // 5,5 is read with a comma decimal as 5.5.
    QCOMPARE(m->setData(weight, QStringLiteral("5,5")), posted);
    QStringList seen;
    for (const auto &s : m_prompter->get().seen)
        seen << s.text;
    QCOMPARE(seen, boxes);
    QCOMPARE(m->dataset().value(0, QStringLiteral("Weight")).toDouble(), posted ? 5.5 : 1250.5);
    QCOMPARE(e->RowsModified, posted);

    // A licence date that gives no date leaves the value as it was.
    const QModelIndex licence = m->index(0, m->fieldIndex("LicensValidTo"));
    (*m_prompter)->answer(mrOk);
    // 99-99-2024 is no date: the box is shown, and the cell still shows the row's 31-12-2027.
    QVERIFY(!m->setData(licence, QStringLiteral("99-99-2024")));
    QCOMPARE(m_prompter->get().lastText(), QStringLiteral("Dagfesing skeiv"));
    QCOMPARE(m->data(licence).toString(), QStringLiteral("31-12-2027"));
    // The vessel name is not editable, and no row can be added by hand.
    QVERIFY(!(m->flags(m->index(0, m->fieldIndex("Name"))) & Qt::ItemIsEditable));
    QVERIFY(!m->insertRows(m->rowCount(), 1)); // no line by hand
}

// Weights are typed in the grid's format with dots as thousands separators. taken says whether the
// post is accepted: 1500000 is taken. 1e308 and 10^12 are refused, and so is 1e999, which no
// double holds.
void TestShowSertificate::weightEntryWithinBounds_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("taken");
    QTest::newRow("a heavy landing") << "1.500.000" << true;
    QTest::newRow("beyond all bounds") << "1e308" << false;
    QTest::newRow("a thousand million tonnes") << "1.000.000.000.000" << false;
    QTest::newRow("overflowing") << "1e999" << false;
}

// A refused weight shows the typed text after a fixed prefix, and the row keeps its 1250.5.
void TestShowSertificate::weightEntryWithinBounds()
{
    QFETCH(QString, typed);
    QFETCH(bool, taken);
    auto e = editor();
    e->LoadCertificate(nullptr);
    auto c = fullAdvanced(1);
    e->FillRows(c->Rows);
    EditorGridModel *m = e->model(EditorGrid::Rows);
    const QModelIndex weight = m->index(0, m->fieldIndex("Weight"));
    if (!taken)
        (*m_prompter)->answer(mrOk);
    QCOMPARE(m->setData(weight, typed), taken);
    if (!taken) {
        QCOMPARE(m_prompter->get().lastText(), QStringLiteral("Invalid floatvalue: ") + typed);
        QCOMPARE(m->dataset().value(0, QStringLiteral("Weight")).toDouble(), 1250.5);
    }
}

// The rows start as HAD then COD. The first click on Species sorts them ascending, and a second
// click sorts them descending.
void TestShowSertificate::titleClickSorts()
{
    auto c = fullAdvanced(1);
    c->Rows[0]->Species = QStringLiteral("HAD");
    c->Rows[1]->Species = QStringLiteral("COD");
    m_context->store().AddCertificate(c.get());
    m_context->ReloadCertificates();
    auto e = editor();
    e->LoadCertificate(m_context->Certificates()[0]);
    EditorGridModel *m = e->model(EditorGrid::Rows);
    const int species = m->fieldIndex("Species");
    auto column = [&] {
        QStringList out;
        for (int row = 0; row < m->rowCount(); ++row)
            out << m->data(m->index(row, species)).toString();
        return out;
    };
    e->TitleClick(EditorGrid::Rows, species);
    QCOMPARE(column(), (QStringList{"COD", "HAD"}));
    e->TitleClick(EditorGrid::Rows, species);
    QCOMPARE(column(), (QStringList{"HAD", "COD"}));
    // An edited grid is saved before it sorts, so the edit survives the refill.
    QVERIFY(m->setData(m->index(0, species), QStringLiteral("POK")));
    // Row 0 is HAD with 1250.5 and is changed to POK. Sorting by weight then gives COD (80) before
    // POK (1250.5), which holds only if the edit was saved before the refill.
    e->TitleClick(EditorGrid::Rows, m->fieldIndex("Weight"));
    QVERIFY(!e->RowsModified);
    QCOMPARE(column(), (QStringList{"COD", "POK"}));
    // The save before the sort rewrote the certificate without adding rows.
    QCOMPARE(static_cast<TAdvSertificate *>(stored()[0])->Rows.Count(), 2);
}

// Runs the same sort through real mouse clicks on the header, which needs the window shown and
// exposed.
void TestShowSertificate::titleClickOnTheGridSorts()
{
    auto c = fullAdvanced(1);
    c->Rows[0]->Species = QStringLiteral("HAD");
    c->Rows[1]->Species = QStringLiteral("COD");
    m_context->store().AddCertificate(c.get());
    m_context->ReloadCertificates();
    auto e = editor();
    e->LoadCertificate(m_context->Certificates()[0]);
    e->show();
    QVERIFY(QTest::qWaitForWindowExposed(e.get()));
    EditorGridModel *m = e->model(EditorGrid::Rows);
    XDBGrid *grid = e->view(EditorGrid::Rows);
    const int species = m->fieldIndex("Species");
    // The grid is scrolled so the Species section lies in the header's viewport. The click lands
    // 10 pixels inside its left edge, at half the header's height.
    grid->scrollTo(m->index(0, species));
    QHeaderView *titles = grid->horizontalHeader();
    const QPoint onSpecies(titles->sectionViewportPosition(species) + 10, titles->height() / 2);
    QVERIFY(titles->viewport()->rect().contains(onSpecies));
    auto firstSpecies = [&] { return m->data(m->index(0, species)).toString(); };
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, Qt::NoModifier, onSpecies);
    QCOMPARE(firstSpecies(), QStringLiteral("COD"));
    // Only the left button sorts the certificate's lines.
    QTest::mouseClick(titles->viewport(), Qt::RightButton, Qt::NoModifier, onSpecies);
    QCOMPARE(firstSpecies(), QStringLiteral("COD"));
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, Qt::NoModifier, onSpecies);
    QCOMPARE(firstSpecies(), QStringLiteral("HAD"));
    e->hide();
}

// grid is an EditorGrid value, also used as an index into the grid names. typed and shown apply
// only to visible, editable columns. Weight typed as 1.500,5 is shown with two decimals, and the
// vessels' Kg column has the title Quantaty.
void TestShowSertificate::gridColumns_data()
{
    QTest::addColumn<int>("grid");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("typed"); // for an editable column: typed in its editor ...
    QTest::addColumn<QString>("shown"); // ... and shown in the cell afterwards
    const int rows = int(EditorGrid::Rows), products = int(EditorGrid::Products), vessels = int(EditorGrid::Vessels);
    QTest::newRow("rows Name") << rows << "Name" << "Name" << true << true << "" << "";
    QTest::newRow("rows HomePort") << rows << "HomePort" << "HomePort" << true << true << "" << "";
    QTest::newRow("rows Start") << rows << "Start" << "Start" << true << true << "" << "";
    QTest::newRow("rows End") << rows << "End" << "End" << true << true << "" << "";
    QTest::newRow("rows CallSign") << rows << "CallSign" << "CallSign" << true << false << "XP9" << "XP9";
    QTest::newRow("rows Weight") << rows << "Weight" << "Weight" << true << false << "1.500,5" << "1.500,50";
    QTest::newRow("products RECID") << products << "RECID" << "RECID" << false << false << "" << "";
    QTest::newRow("products Species") << products << "Species" << "Species" << true << false << "POK" << "POK";
    QTest::newRow("vessels Name") << vessels << "Name" << "Name" << true << true << "" << "";
    QTest::newRow("vessels Reg") << vessels << "Reg" << "Reg" << true << true << "" << "";
    QTest::newRow("vessels Callsign") << vessels << "Callsign" << "Callsign" << false << false << "" << "";
    QTest::newRow("vessels Shipid") << vessels << "Shipid" << "Shipid" << false << false << "" << "";
    QTest::newRow("vessels Kg") << vessels << "Kg" << "Quantaty" << true << false << "12" << "12";
}

// The rows grid sits on an advanced certificate, while the products and vessels grids sit on a
// simple one.
void TestShowSertificate::gridColumns()
{
    QFETCH(int, grid);
    QFETCH(QString, field);
    QFETCH(QString, title);
    QFETCH(bool, visible);
    QFETCH(bool, readOnly);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    std::unique_ptr<TGenericSertificate> c;
    if (grid == int(EditorGrid::Rows))
        c = fullAdvanced(1);
    else
        c = fullSimple(1);
    m_context->store().AddCertificate(c.get());
    m_context->ReloadCertificates();
    auto e = editor();
    e->LoadCertificate(m_context->Certificates()[0]);
    // The names are in EditorGrid order, and the next check confirms each name belongs to the grid
    // that view() returns.
    static const char *const names[] = {"grdRows", "grdProducts", "grdVessels"};
    auto *view = e->findChild<XDBGrid *>(QString::fromLatin1(names[grid]));
    QVERIFY(view);
    QCOMPARE(view, e->view(EditorGrid(grid)));
    QVERIFY(view->ColumnMenu());
    const int column = view->columnOfField(field);
    QVERIFY(column >= 0);
    QCOMPARE(view->columnTitle(column), title);
    QCOMPARE(!view->isColumnHidden(column), visible);
    QCOMPARE(view->columnSetup(column).readOnly, readOnly);
    // A hidden column is not edited.
    if (!visible)
        return;
    const QModelIndex cell = view->model()->index(0, column);
    const QString before = cell.data().toString();
    view->setCurrentIndex(cell);
    view->edit(cell);
    // The cell editor is looked up as a child of the grid after edit() has asked for one.
    auto *editor = view->findChild<TxGridInplaceEdit *>();
    if (readOnly) {
        // No editor that takes a text: the cell keeps its value.
        QVERIFY(!editor || editor->isReadOnly());
        QCOMPARE(cell.data().toString(), before);
        return;
    }
    QVERIFY(editor);
    QVERIFY(!editor->isReadOnly());
    editor->setText(typed);
    // Return commits the typed text to the model.
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(cell.data().toString(), shown);
}

// The importer button's pick list fills the importer memo with name and address, and the stored
// \r\n appears as \n in the memo. The importer picture shows only while that memo holds non-blank
// text.
void TestShowSertificate::pickListsAndImporterPicture()
{
    LookupTables *tables = &m_context->lookupTables();
    tables->addRow(LookupTables::Importers, QStringLiteral("Hull Fish Ltd"), QStringLiteral("Dock Street 1\r\nHull"));
    auto e = editor();
    e->LoadCertificate(nullptr);
    auto *importer = e->findChild<QPlainTextEdit *>("memNameAddressImporter_A");
    auto *picture = e->findChild<QLabel *>("imgSignatureImporter_A");
    QVERIFY(picture->isHidden());
    {
        // The single importer added is the last row, so pickLastRow chooses it.
        ScopedModalRunner runner(pickLastRow);
        e->findChild<QPushButton *>("btnImporter_A")->click();
    }
    QCOMPARE(importer->toPlainText(), QStringLiteral("Hull Fish Ltd\nDock Street 1\nHull"));
    QVERIFY(!picture->isHidden());
    importer->setPlainText(QStringLiteral("   "));
    QVERIFY(picture->isHidden());

    // F9 in the departure place opens the places' list; an empty choice says so and keeps it open.
    auto *place = e->findChild<QLineEdit *>("edtTransporDeparturePlace_S");
    int shown = 0;
    {
        // Accepting with nothing selected shows a box and leaves the list up. The second accept in
        // the same call then takes row 0, so the runner is called only once.
        ScopedModalRunner runner([&](QDialog &dialog) {
            ++shown;
            (*m_prompter)->answer(mrOk);
            dialog.accept(); // nothing selected
            auto *list = dialog.findChild<QTreeWidget *>("lv1");
            list->topLevelItem(0)->setSelected(true);
            dialog.accept();
            return dialog.result();
        });
        QTest::keyClick(place, Qt::Key_F9);
    }
    QCOMPARE(shown, 1);
    QCOMPARE(m_prompter->get().lastText(), QStringLiteral("Vel eina linju"));
    QCOMPARE(place->text(), tables->name(LookupTables::DeparturePlaces, 0));
}

void TestShowSertificate::f9OnlyWherePickListsAre_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("list"); // the caption of the pick list F9 opens; empty: none
    QTest::addColumn<QString>("after");
    const QString vessel = QString::fromUtf8("Vel flutningakfar");
    // list is the caption of the pick list that F9 opens, and after is the field's text
    // afterwards. Flight and truck share the vessels' list. A transport company brings its address
    // as a second line. Fields without a list keep 4711.
    QTest::newRow("vessel, advanced") << "edtTransportVesselname_A" << vessel << "Tanker 1";
    QTest::newRow("flight, simple") << "edtTransportFlight_S" << vessel << "Tanker 1";
    QTest::newRow("truck, advanced") << "edtTransportTruck_A" << vessel << "Tanker 1";
    QTest::newRow("transport company, simple")
        << "memTransportCompay_S" << QStringLiteral("Vel flutningsfelag") << "Smyril Line\nJónas Broncks gøta 37";
    QTest::newRow("departure place, advanced")
        << "edtTransporDeparturePlace_A" << QString::fromUtf8("Vel fráfaringarstað") << "Runavík";
    // The invoice number takes digits only: a name there made the next save fail.
    QTest::newRow("invoice number") << "edtInvoiceNo" << QString() << "4711";
    QTest::newRow("remark") << "edtRemark" << QString() << "4711";
    QTest::newRow("railway") << "edtTransportRailway_A" << QString() << "4711";
    QTest::newRow("containers") << "memContainers_S" << QString() << "4711";
    QTest::newRow("importer") << "memNameAddressImporter_A" << QString() << "4711";
}

void TestShowSertificate::f9OnlyWherePickListsAre()
{
    QFETCH(QString, field);
    QFETCH(QString, list);
    QFETCH(QString, after);
    LookupTables *tables = &m_context->lookupTables();
    // One row is added to each list, so pickLastRow takes that row.
    tables->addRow(LookupTables::TransportVessels, QStringLiteral("Tanker 1"), QString());
    tables->addRow(LookupTables::TransportCompanies, QStringLiteral("Smyril Line"),
                   QString::fromUtf8("Jónas Broncks gøta 37"));
    tables->addRow(LookupTables::DeparturePlaces, QString::fromUtf8("Runavík"), QString());
    auto e = editor();
    e->LoadCertificate(nullptr);
    QWidget *target = e->findChild<QWidget *>(field);
    QVERIFY(target);
    const auto text = [target] {
        if (auto *m = qobject_cast<QPlainTextEdit *>(target))
            return m->toPlainText();
        return qobject_cast<QLineEdit *>(target)->text();
    };
    // Memo and line fields alike start with 4711.
    if (auto *m = qobject_cast<QPlainTextEdit *>(target))
        m->setPlainText(QStringLiteral("4711"));
    else
        qobject_cast<QLineEdit *>(target)->setText(QStringLiteral("4711"));
    QStringList shown;
    {
        ScopedModalRunner runner([&](QDialog &dialog) {
            shown << dialog.windowTitle();
            return pickLastRow(dialog);
        });
        QTest::keyClick(target, Qt::Key_F9);
    }
    QCOMPARE(shown, list.isEmpty() ? QStringList() : QStringList{list});
    QCOMPARE(text(), after);
}

void TestShowSertificate::memoEntriesWithoutEmptyLines_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("entries");
    // typed goes into both the containers memo and the transport companies memo. entries is what
    // each stored list must hold: empty and blank lines are dropped, and the rest keep their
    // spaces.
    QTest::newRow("trailing line break") << "MSKU1234565\n" << QStringList{"MSKU1234565"};
    QTest::newRow("empty and blank lines between")
        << "MSKU1234565\n\n   \nTGHU7654321\n\n" << QStringList{"MSKU1234565", "TGHU7654321"};
    QTest::newRow("only line breaks") << "\n\n" << QStringList{};
    QTest::newRow("entries kept as typed") << " Smyril Line \nFO-110 Tórshavn" << QStringList{" Smyril Line ", "FO-110 Tórshavn"};
}

void TestShowSertificate::memoEntriesWithoutEmptyLines()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, entries);
    m_context->Settings().SetImportCountryIsSet(true);
    auto c = fullAdvanced(1);
    m_context->store().AddCertificate(c.get());
    m_context->ReloadCertificates();
    auto e = editor();
    e->LoadCertificate(m_context->Certificates()[0]);
    e->findChild<QPlainTextEdit *>("memContainers_A")->setPlainText(typed);
    e->findChild<QPlainTextEdit *>("memTransportCompay_A")->setPlainText(typed);
    // Saved through FormCloseQuery on an existing certificate, then read back from the files.
    QVERIFY(e->FormCloseQuery());
    const QList<TGenericSertificate *> all = stored();
    QCOMPARE(all.size(), 1);
    QCOMPARE(all[0]->Containers, entries);
    QCOMPARE(all[0]->TransportCompanies, entries);
}

void TestShowSertificate::sendNewPair()
{
    InspectionService inspection;
    QString error;
    QVERIFY2(inspection.loadScenario(QJsonObject{{"userKeys", QJsonArray{"KEY-7"}}}, &error), qPrintable(error));
    QVERIFY(inspection.listen(0));
    m_context->Settings().SetFveUrl(inspection.url());
    m_context->Settings().SetFveUserKey(QStringLiteral("KEY-7"));
    m_context->Settings().SetImportCountryIsSet(true);

    auto e = editor();
    e->LoadCertificate(nullptr);
    auto row = fullAdvanced(1);
    e->FillRows(row->Rows);
    e->findChild<QComboBox *>("cbTransportCountry_A")->setEditText(QStringLiteral("Faroe Islands"));
    e->findChild<QLineEdit *>("edtTransporDeparturePlace_A")->setText(QString::fromUtf8("Tórshavn"));
    e->findChild<QLineEdit *>("edtTransportVesselname_A")->setText(QStringLiteral("Norröna"));
    e->findChild<QPlainTextEdit *>("memTransportCompay_A")->setPlainText(QStringLiteral("Smyril Line"));
    e->findChild<QPlainTextEdit *>("memContainers_A")->setPlainText(QStringLiteral("CONT-1"));
    (*m_prompter)->answer(mrYes); // send for real
    (*m_prompter)->answer(mrOk);  // sent
    (*m_prompter)->answer(mrOk);  // the simple one was empty
    {
        // Any modal with a memo is taken as the message to the inspection; it is filled with Til
        // Hull and accepted.
        ScopedModalRunner runner([](QDialog &dialog) {
            if (auto *memo = dialog.findChild<QPlainTextEdit *>())
                memo->setPlainText(QStringLiteral("Til Hull"));
            return int(QDialog::Accepted);
        });
        e->SendRequest();
    }
    QStringList texts;
    for (const auto &s : m_prompter->get().seen)
        texts << s.text;
    // On failure the texts of all the boxes seen are printed.
    QVERIFY2(e->Sent, qPrintable(texts.join(" | ")));
    QCOMPARE(texts.last(), QString::fromUtf8("SIMPLE veiðuváttanin varð ikki send, tí hon innihelt ongar linjur."));
    const QList<TGenericSertificate *> all = stored();
    QCOMPARE(all.size(), 2);
    QCOMPARE(all[0]->Status, csWaiting);
    QCOMPARE(all[0]->Message, QStringLiteral("Til Hull"));
    QCOMPARE(all[1]->Status, csOpen);
    QCOMPARE(inspection.keptRequests().size(), 1);
    // A sent message is gone: the next send starts with an empty dialog.
    QVERIFY(!MessageToFVEKeeper::current());
    // Closing after the send saves nothing more.
    QVERIFY(e->FormCloseQuery());
}

void TestShowSertificate::escapeEndsTheCellEditOnly()
{
    // The call sign of the first catch row is being typed over; Escape ends that edit, the second
    // Escape finds no edit to end and the window stays, unsaved.
    auto c = fullAdvanced(1);
    m_context->store().AddCertificate(c.get());
    m_context->ReloadCertificates();
    // The store's bytes are read before editing and compared at the end to show that nothing was
    // saved.
    const QByteArray before = fixtures::readAll(m_context->store().path());
    auto e = editor();
    e->LoadCertificate(m_context->Certificates()[0]);
    e->show();
    QVERIFY(QTest::qWaitForWindowExposed(e.get()));
    auto *view = e->findChild<XDBGrid *>(QStringLiteral("grdRows"));
    const QModelIndex cell = view->model()->index(0, view->columnOfField(QStringLiteral("CallSign")));
    const QString callSign = cell.data().toString();
    view->setCurrentIndex(cell);
    view->edit(cell);
    auto *cellEditor = view->findChild<TxGridInplaceEdit *>();
    QVERIFY(cellEditor);
    cellEditor->setText(QStringLiteral("XP9"));
    // Escape in the cell editor puts back the call sign the cell held.
    QTest::keyClick(cellEditor, Qt::Key_Escape);
    QCOMPARE(cell.data().toString(), callSign);
    // Escape on the grid and then on the window finds no edit to end; neither closes the window or
    // shows a box.
    QTest::keyClick(view, Qt::Key_Escape);
    QTest::keyClick(e.get(), Qt::Key_Escape);
    QVERIFY(e->isVisible());
    QVERIFY(m_prompter->get().seen.isEmpty());
    QCOMPARE(fixtures::readAll(m_context->store().path()), before);
}

// A busy editor ignores close without asking. Once it is no longer busy, the close asks, No
// discards the new pair, and the window ends Accepted.
void TestShowSertificate::busyEditorCannotClose()
{
    auto e = editor();
    e->LoadCertificate(nullptr);
    e->show();
    e->setBusy(true);
    e->close();
    QVERIFY(e->isVisible());
    QVERIFY(m_prompter->get().seen.isEmpty());
    e->setBusy(false);
    (*m_prompter)->answer(mrNo);
    e->close();
    QVERIFY(!e->isVisible());
    QCOMPARE(e->result(), int(QDialog::Accepted));
}

// The new-certificate action opens the editor through the runner, which acts only on editor
// dialogs. reject is the window's own close, so Yes saves the new pair and both certificates
// appear in the open list. Reopening the first shows the saved remark, and closing an existing
// certificate asks nothing more, so only one box is seen in all.
void TestShowSertificate::mainWindowNewAndOpen()
{
    m_context->Settings().SetImportCountryIsSet(true);
    LedgrinController controller(*m_context);
    TdfrmMain &window = controller.mainWindow();
    window.show();
    QStringList remarks;
    ScopedModalRunner runner([&](QDialog &dialog) {
        auto *editor = qobject_cast<TdfrmShowSertificate *>(&dialog);
        if (!editor)
            return int(QDialog::Rejected);
        auto *remark = editor->findChild<QLineEdit *>("edtRemark");
        remarks << remark->text();
        remark->setText(QStringLiteral("Til Hull"));
        dialog.reject(); // the window's close: asks and saves
        return dialog.result();
    });
    (*m_prompter)->answer(mrYes);
    controller.findChild<QAction *>("acNewCertificate")->trigger();
    QCOMPARE(window.listModel(CertList::Open)->rowCount(), 2);
    QCOMPARE(stored().size(), 2);
    // Opening one of them shows it and saves it again when closed.
    const QString id = m_context->Certificates()[0]->Id;
    QVERIFY(controller.editCertificate(id, 0));
    QCOMPARE(remarks, (QStringList{"", "Til Hull"}));
    QCOMPARE(stored().size(), 2);
    QCOMPARE(m_prompter->get().seen.size(), 1);
}

// A double click in the open list opens the selected certificate in the editor. After the editor
// closes, the list is filled again and the row shows the remark saved on the second opening.
void TestShowSertificate::openListDoubleClickEditsAndRefreshes()
{
    m_context->Settings().SetImportCountryIsSet(true);
    LedgrinController controller(*m_context);
    TdfrmMain &window = controller.mainWindow();
    window.show();
    int opened = 0;
    QString title;
    ScopedModalRunner runner([&](QDialog &dialog) {
        auto *editor = qobject_cast<TdfrmShowSertificate *>(&dialog);
        if (!editor)
            return int(QDialog::Rejected);
        ++opened;
        title = editor->windowTitle();
        editor->findChild<QLineEdit *>("edtRemark")->setText(QStringLiteral("Til Hull %1").arg(opened));
        dialog.reject();
        return dialog.result();
    });
    (*m_prompter)->answer(mrYes);
    controller.actions().newCertificate->trigger();
    QTreeView *open = window.listView(CertList::Open);
    QCOMPARE(open->model()->rowCount(), 2);
    // The second of the two rows is selected, and its id and number are taken from the window's
    // selection.
    open->setCurrentIndex(open->model()->index(1, 0));
    const QString id = window.SelectedCertificate(false)->Id;
    const int number = window.SelectedCertificate(false)->Number;

    emit open->doubleClicked(open->currentIndex());
    QCOMPARE(opened, 2);
    QCOMPARE(title, QString::fromUtf8("Veiðuváttan nummar: %1").arg(number));
    QCOMPARE(m_context->Certificates().FindById(id)->Remark, QStringLiteral("Til Hull 2"));
    // The list was filled again after the editor closed: its row shows what was saved.
    const int remark = ListColumns(CertList::Open).indexOf(CertColumn::Remark);
    QStringList shown;
    for (int row = 0; row < open->model()->rowCount(); ++row)
        if (window.listModel(CertList::Open)->certificateId(row) == id)
            shown << open->model()->index(row, remark).data().toString();
    QCOMPARE(shown, QStringList{QStringLiteral("Til Hull 2")});
}

// The print action saves the certificate of the current tab and emits previewRequested with it.
// The action is disabled while the handler runs and enabled again afterwards.
void TestShowSertificate::previewSavesTheActiveKind()
{
    auto e = editor();
    e->LoadCertificate(nullptr);
    QAction *print = e->findChild<QAction *>("acPrint");
    QList<int> previewed;
    bool enabledMeanwhile = true;
    connect(e.get(), &TdfrmShowSertificate::previewRequested, this, [&](TGenericSertificate *c) {
        previewed << c->Number;
        enabledMeanwhile = print->isEnabled();
    });
    // Without a country nothing is saved or shown.
    (*m_prompter)->answer(mrOk);
    print->trigger();
    QCOMPARE(m_prompter->get().lastText(), QString::fromUtf8("Feilur:\r\n-Land skal veljast ovast til høgru"));
    QVERIFY(previewed.isEmpty());
    // With a country chosen and the Simple tab current, both previews save and show the simple
    // certificate only.
    e->findChild<QRadioButton *>("rgrpEU")->setChecked(true);
    e->findChild<QTabWidget *>("PageControl1")->setCurrentIndex(TdfrmShowSertificate::Simple);
    print->trigger();
    print->trigger(); // the second preview shows the same certificate, saved again
    QCOMPARE(previewed.size(), 2);
    QCOMPARE(previewed[0], previewed[1]);
    QVERIFY(!enabledMeanwhile);
    QVERIFY(print->isEnabled());
    const QList<TGenericSertificate *> all = stored();
    QCOMPARE(all.size(), 1);
    QCOMPARE(all[0]->CertType, ctSimple);
}

// The importers' lookup file is cut off mid-document. Showing the main window reports it by file
// name, adding an importer afterwards returns an error, and the file's bytes are unchanged once
// the controller is gone.
void TestShowSertificate::damagedLookupTableNamedAndKept()
{
    const QString file = LookupTables(m_folder->path()).fileName(LookupTables::Importers);
    fixtures::writeAll(file, "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>");
    {
        LedgrinController controller(*m_context);
        TdfrmMain &window = controller.mainWindow();
        (*m_prompter)->answer(mrOk);
        window.show();
        QVERIFY2(m_prompter->get().lastText().contains(QFileInfo(file).fileName()), qPrintable(m_prompter->get().lastText()));
        // An importer added now stays in memory only: the damaged file is never saved over.
        QString error;
        m_context->lookupTables().addRow(LookupTables::Importers, QStringLiteral("Hull Fish"), {}, &error);
        QVERIFY(!error.isEmpty());
    }
    // Checked after the block has ended and the controller has been destroyed.
    QCOMPARE(fixtures::readAll(file), QByteArray("<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"));
}

// The vessel and importer buttons each open a modal, and each modal reloads the picture list. The
// exporter picture must still show afterwards, and closing with No saves nothing.
void TestShowSertificate::picturesLookedUpAgainAfterAModal()
{
    auto e = editor();
    e->LoadCertificate(nullptr);
    auto *picture = e->findChild<QLabel *>("imgSignature_A");
    QVERIFY(!picture->pixmap().isNull());
    {
        // The picture lists are read anew while a pick list is up (as a picture loaded in the
        // settings window does): the editor holds the guid, not the picture.
        ScopedModalRunner runner([&](QDialog &) {
            m_context->ReloadUserSignatures();
            return int(QDialog::Rejected);
        });
        e->findChild<QPushButton *>("btnVessel_A")->click();
        e->findChild<QPushButton *>("btnImporter_S")->click();
    }
    QVERIFY(!picture->pixmap().isNull());
    (*m_prompter)->answer(mrNo);
    QVERIFY(e->FormCloseQuery());
}

QTEST_MAIN(TestShowSertificate)
#include "tst_showsertificate.moc"
