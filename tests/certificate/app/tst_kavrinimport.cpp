// The editor's import of the buyer's purchases from the market stand-in: the proposed period, the
// chooser, the merged lines in the grids and the closing box; and every way the road ends early.
#include "certificate/app/frmshowsertificate.h"
#include "certificate/app/kavrinimport.h"
#include "certificate/app/ledgrinservices.h"
#include "certificate/app/modalrunner.h"
#include "certificate/core/certcontext.h"
#include "standins/market_service/marketservice.h"
#include "support/fixedclock.h"
#include "support/fixtures.h"
#include "support/testdoubles.h"

#include "certfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QJsonDocument>
#include <QTreeWidget>
#include <QtTest>

namespace {

QString demoScenario()
{
    return QDir::cleanPath(qEnvironmentVariable("TESTDATA_DIR") + "/../../resources/standins/market-demo.json");
}

QStringList column(const QAbstractItemModel *m, int c)
{
    QStringList out;
    for (int row = 0; row < m->rowCount(); ++row)
        out << m->index(row, c).data().toString();
    return out;
}

} // namespace

class TestKavrinImport : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void importIntoNewPair();
    void roadEndsEarly_data();
    void roadEndsEarly();
    void versionEndingTheProgramClosesTheEditorFirst();
    void chooserMovesSortsAndCodes();
    void closeRefusedWhileDownloading();

private:
    void startMarket(const QJsonObject &failures = {}, int latestBuild = 0);
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<CertContext> m_context;
    std::unique_ptr<MarketService> m_market;
    std::unique_ptr<ScopedPrompter> m_prompter;
    std::unique_ptr<FixedClock> m_clock;
    QStringList m_dialogs; // the modal windows shown, by object name
};

// Runs before each test function and each data row of roadEndsEarly, so every case gets its own
// folder, context, prompter and clock.
void TestKavrinImport::init()
{
    // Friday 11 December 2026: the period proposed is Wednesday to Friday.
    m_clock = std::make_unique<FixedClock>(QDateTime(QDate(2026, 12, 11), QTime(14, 0)));
    m_folder = std::make_unique<ProgramFolder>();
    certfixture::prepareFolderForWindow(m_folder->path());
    m_context = std::make_unique<CertContext>(m_folder->path());
    m_context->LoadAllData();
    // User, password and name are given as on the program's command line, before any editor is
    // made from this context.
    m_context->ParseCommandLine({"/usr:101", "/pwd:keyp101", "/name:Keypari"});
    m_context->Settings().SetImportCountryIsSet(true);
    m_prompter = std::make_unique<ScopedPrompter>();
    m_dialogs.clear();
}

void TestKavrinImport::cleanup()
{
    // Checked before the prompter is reset, so a question that no queued answer covered fails the
    // test that caused it.
    QCOMPARE(m_prompter->get().unexpected, 0);
    // The update window hook is cleared so that a hook set by one test never runs in the next.
    SetUpdateWindowHook({});
    m_prompter.reset();
    m_context.reset();
    m_market.reset();
    m_folder.reset();
    m_clock.reset();
}

// Loads the demo scenario, replaces its failures wholesale with the given ones and sets the
// version block. Every test that talks to the market calls this before making the editor.
void TestKavrinImport::startMarket(const QJsonObject &failures, int latestBuild)
{
    m_market = std::make_unique<MarketService>();
    QString error;
    QJsonObject scenario = QJsonDocument::fromJson(fixtures::readAll(demoScenario())).object();
    QVERIFY(!scenario.isEmpty());
    scenario["failures"] = failures;
    QJsonObject version = scenario["version"].toObject();
    version["latestBuild"] = latestBuild;
    // force is set in every run, so any update the market offers is compulsory.
    version["force"] = true;
    scenario["version"] = version;
    QVERIFY2(m_market->loadScenario(scenario, &error), qPrintable(error));
    QVERIFY(m_market->listen(0));
    m_context->Settings().SetKavrinUrl(m_market->url());
}

void TestKavrinImport::importIntoNewPair()
{
    startMarket();
    TdfrmShowSertificate editor(*m_context);
    editor.LoadCertificate(nullptr);
    QDate from, to;
    // Answers each modal window in turn, recording its object name and the period it proposes. The
    // chooser is cancelled unless exactly 9 lines are offered, so a wrong count shows up as the
    // later checks failing.
    ScopedModalRunner runner([&](QDialog &dialog) {
        m_dialogs << dialog.objectName();
        if (auto *period = qobject_cast<TdfrmImportKavrinParam *>(&dialog)) {
            from = period->from();
            to = period->to();
        }
        if (auto *chooser = qobject_cast<TdfrmSelectLotLines *>(&dialog)) {
            if (chooser->available()->topLevelItemCount() != 9)
                return int(QDialog::Rejected);
            chooser->addAll();
        }
        return int(QDialog::Accepted);
    });
    (*m_prompter)->answer(mrOk);
    ImportFromKavrin(editor);
    QCOMPARE(m_dialogs, (QStringList{"dfrmImportKavrinParam", "dfrmSelectLotLines"}));
    // The fixed clock says Friday 11 December 2026, and the period runs from Wednesday the 9th,
    // two days back, to that Friday.
    QCOMPARE(from, QDate(2026, 12, 9));
    QCOMPARE(to, QDate(2026, 12, 11));
    // The counts add up to the 9 lines offered: 3 advanced + 1 product simple + 3 vessel simple +
    // 2 not read in = 9.
    QCOMPARE(m_prompter->get().lastText(),
             QString::fromUtf8("Liðugt at innlesa:\r\nLinjur advanced: 3\r\nProduct linjur simple: 1\r\n"
                               "Vessel linjur simple: 3\r\nLinjur við ókendum fiskifari ella fiskaslagi, ið ikki eru "
                               "innlisnar: 2"));
    const EditorGridModel *rows = editor.model(EditorGrid::Rows);
    // Three merged rows, two of them for the same vessel name with different weights.
    QCOMPARE(column(rows, rows->fieldIndex("Name")), (QStringList{"Norðborg", "Sjúrðarberg", "Sjúrðarberg"}));
    QCOMPARE(column(rows, rows->fieldIndex("Weight")), (QStringList{"350", "300", "250"}));
    const EditorGridModel *vessels = editor.model(EditorGrid::Vessels);
    QCOMPARE(column(vessels, vessels->fieldIndex("Licensno")), (QStringList{"7700103", "7700113", "7700104"}));
    const EditorGridModel *products = editor.model(EditorGrid::Products);
    // The product weight is shown with a decimal comma.
    QCOMPARE(column(products, products->fieldIndex("Weight")), (QStringList{"295,50"}));

    // A second import adds to the first; nothing merges across imports.
    m_dialogs.clear();
    (*m_prompter)->answer(mrOk);
    ImportFromKavrin(editor);
    // The grid doubles from 3 rows to 6, while ImportRows.Count() stays at 3.
    QCOMPARE(editor.model(EditorGrid::Rows)->rowCount(), 6);
    QCOMPARE(editor.ImportRows.Count(), 3);
    QVERIFY(editor.RowsModified);
}

void TestKavrinImport::roadEndsEarly_data()
{
    QTest::addColumn<QString>("failing");    // the method the market fails, or a dialog to cancel
    QTest::addColumn<QStringList>("dialogs"); // the windows shown before the road ended
    QTest::addColumn<QString>("box");         // what the error box says, in part
    const QStringList period{"dfrmImportKavrinParam"};
    // With "hello" failing, the road ends before any window opens. In the other rows, failing is
    // either a market method or "cancel " followed by a window's object name.
    QTest::newRow("market unreachable") << "hello" << QStringList{} << "market is down";
    QTest::newRow("vessels fail: no chooser") << "getSuppliers" << period << "market is down";
    QTest::newRow("species fail: no chooser") << "getFishNames" << period << "market is down";
    QTest::newRow("sale lines fail: no chooser") << "DownloadSaledata" << period << "market is down";
    QTest::newRow("period cancelled") << "cancel dfrmImportKavrinParam" << period << "";
    QTest::newRow("chooser cancelled") << "cancel dfrmSelectLotLines" << (period + QStringList{"dfrmSelectLotLines"}) << "";
}

void TestKavrinImport::roadEndsEarly()
{
    QFETCH(QString, failing);
    QFETCH(QStringList, dialogs);
    QFETCH(QString, box);
    QJsonObject failures;
    // Cancel rows leave failures empty. Every other row makes the named method fault with the text
    // that the error box must contain.
    if (!failing.startsWith("cancel"))
        failures[failing] = QJsonObject{{"mode", "fault"}, {"text", "market is down"}};
    startMarket(failures);
    TdfrmShowSertificate editor(*m_context);
    editor.LoadCertificate(nullptr);
    ScopedModalRunner runner([&](QDialog &dialog) {
        m_dialogs << dialog.objectName();
        // Only the window named in failing is rejected; every other window is accepted.
        return failing == "cancel " + dialog.objectName() ? int(QDialog::Rejected) : int(QDialog::Accepted);
    });
    if (!box.isEmpty())
        (*m_prompter)->answer(mrOk);
    ImportFromKavrin(editor);
    QCOMPARE(m_dialogs, dialogs);
    QCOMPARE(m_prompter->get().seen.size(), box.isEmpty() ? 0 : 1);
    if (!box.isEmpty()) {
        QVERIFY2(m_prompter->get().lastText().contains(box), qPrintable(m_prompter->get().lastText()));
        QCOMPARE(m_prompter->get().seen[0].caption, QString::fromUtf8("Feilboð"));
    }
    // However the road ended, no row reaches the grid and the editor is no longer busy.
    QCOMPARE(editor.model(EditorGrid::Rows)->rowCount(), 0);
    QVERIFY(!editor.busy());
}

void TestKavrinImport::versionEndingTheProgramClosesTheEditorFirst()
{
    // The very high latestBuild, with force already set by startMarket, makes the offer that the
    // hook below checks.
    startMarket({}, 1000000);
    ScopedExit exit;
    // A compulsory update that the user closes ends the program.
    SetUpdateWindowHook([](const UpdateOffer &offer) {
        QVERIFY(offer.force);
        // Closing a compulsory update ends the program through the exit handler, which ScopedExit
        // records instead of leaving the process.
        ExitHandler::current().exit(0);
    });
    TdfrmShowSertificate editor(*m_context);
    editor.LoadCertificate(nullptr);
    editor.show();
    ScopedModalRunner runner([&](QDialog &dialog) {
        m_dialogs << dialog.objectName();
        return int(QDialog::Accepted);
    });
    (*m_prompter)->answer(mrYes); // keep the new certificate
    ImportFromKavrin(editor);
    QCOMPARE(exit->codes, QList<int>{0});
    // No window was shown, because the update check ends the road before the period is asked.
    QVERIFY(m_dialogs.isEmpty());
    QVERIFY(!editor.isVisible());
    QCOMPARE(m_prompter->get().lastText(), QString::fromUtf8("Vil tú goyma veiðuváttanina?"));
    // Certificates are reloaded from disk, so the count of 2 shows that the Yes answer saved.
    m_context->ReloadCertificates();
    QCOMPARE(m_context->Certificates().Count(), 2);
}

void TestKavrinImport::chooserMovesSortsAndCodes()
{
    TSaleDataList lines;
    TFishList fish;
    TSupplierList suppliers;
    // Three lines are made: sale ids 10, 9 and 8, a sample only on sale 9, and weights 100, 200
    // and 300.
    for (int i = 0; i < 3; ++i) {
        auto *line = new TSaleData;
        line->SaleId = 10 - i;
        line->Sample = i == 1;
        line->Weight = 100 * (i + 1);
        lines.Add(line);
    }
    TdfrmSelectLotLines chooser;
    chooser.fill(lines, fish, suppliers);
    QTreeWidget *available = chooser.available();
    // The product code column of "Tøkar linjur" is there, 1 pixel wide and without a title, also
    // once the window is shown; in "Valdar linjur" it has its title and room for a code.
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    // Column 10 holds the product code and column 6 holds the sample flag.
    const int code = 10;
    QCOMPARE(available->header()->sectionSize(code), 1);
    QVERIFY(!available->isColumnHidden(code));
    QCOMPARE(available->headerItem()->text(code), QString());
    QCOMPARE(chooser.chosen()->headerItem()->text(code), QStringLiteral("Produktkota"));
    QVERIFY(chooser.chosen()->header()->sectionSize(code) > 40);
    const int sample = 6;
    // Sorting the same column twice turns the order around: "Ja" comes first, then "Nei".
    chooser.sortAvailable(sample);
    QCOMPARE(available->topLevelItem(0)->text(sample), QStringLiteral("Ja"));
    chooser.sortAvailable(sample);
    QCOMPARE(available->topLevelItem(0)->text(sample), QStringLiteral("Nei"));
    chooser.sortAvailable(1); // sale number, as numbers
    // Sorted as numbers ascending, the order is 8, 9, 10, so row 2 below is sale 10.
    QCOMPARE(available->topLevelItem(0)->text(1), QStringLiteral("8"));

    chooser.findChild<QCheckBox *>("chkSetProductCode")->setChecked(true);
    chooser.findChild<QComboBox *>("cbProductCode")->setEditText(QStringLiteral("0302.50"));
    available->topLevelItem(2)->setSelected(true); // sale 10
    // With the box checked, the code typed in the combo is written into each line that is moved
    // over.
    chooser.addSelected();
    QCOMPARE(chooser.chosen()->topLevelItemCount(), 1);
    QCOMPARE(chooser.selected()[0]->SaleId, 10);
    QCOMPARE(chooser.selected()[0]->ProductCode, QStringLiteral("0302.50"));
    QCOMPARE(chooser.chosen()->topLevelItem(0)->text(10), QStringLiteral("0302.50"));
    // Moving a line back clears its code. lines[0] is sale 10, and it returns to row 2 with an
    // empty code column.
    chooser.removeAll();
    QCOMPARE(lines[0]->ProductCode, QString());
    QCOMPARE(available->topLevelItemCount(), 3);
    QCOMPARE(available->topLevelItem(2)->text(10), QString());
}

void TestKavrinImport::closeRefusedWhileDownloading()
{
    // getSuppliers answers after 400 ms, so the close attempted 100 ms after the period window is
    // still inside the download.
    startMarket(QJsonObject{{"getSuppliers", QJsonObject{{"mode", "delay"}, {"delayMs", 400}}}});
    TdfrmShowSertificate editor(*m_context);
    editor.LoadCertificate(nullptr);
    editor.show();
    bool triedToClose = false;
    ScopedModalRunner runner([&](QDialog &dialog) {
        if (qobject_cast<TdfrmImportKavrinParam *>(&dialog))
            QTimer::singleShot(100, &editor, [&] {
                triedToClose = true;
                editor.close();
            });
        // Rejecting the chooser ends the import without lines and without a box.
        return qobject_cast<TdfrmSelectLotLines *>(&dialog) ? int(QDialog::Rejected) : int(QDialog::Accepted);
    });
    ImportFromKavrin(editor);
    QVERIFY(triedToClose);
    QVERIFY(editor.isVisible());
    QVERIFY(m_prompter->get().seen.isEmpty()); // no closing question under the download
    (*m_prompter)->answer(mrNo);
    editor.close();
    QVERIFY(!editor.isVisible());
}

QTEST_MAIN(TestKavrinImport)
#include "tst_kavrinimport.moc"
