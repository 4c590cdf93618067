// The buyer's two toolbar commands in the main window: the sale-data export (period dialog, save
// dialog behind its seam, the market stand-in, a second click while a fetch is slow) and the start
// of the catch-certificate program through the recording launcher.
#include "auction/client/cliMain.h"
#include "clientprogram.h"
#include "auction/client/progressws.h"
#include "auction/client/selectsaledates.h"

#include "shared/apppaths.h"
#include "standins/auction_server/auctionserver.h"
#include "standins/market_service/marketservice.h"
#include "support/children.h"
#include "support/fixtures.h"
#include "support/testdoubles.h"
#include "support/ui/modalwindows.h"
#include "support/ui/scriptedlogin.h"

#include <QAction>
#include <QDateEdit>
#include <QDomDocument>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using support::child;

namespace {

AuctionScenario demoScenario()
{
    QString error;
    auto s = AuctionScenario::load(fixtures::demoScenarioPath(), &error);
    if (!s)
        qFatal("demo scenario: %s", qPrintable(error));
    return *s;
}

// A save-file seam that shows no dialog: each call appends the proposed name and filter in call
// order and returns whatever `file` holds.
class ChosenFile : public SaveFileAsker
{
public:
    QString ask(QWidget *, const QString &proposedName, const QString &filter) override
    {
        proposed << proposedName;
        filters << filter;
        return file;
    }
    // Set by each test before the export is triggered; init replaces the whole object, so names
    // and filters never carry over between tests.
    QString file;
    QStringList proposed, filters;
};

// Notes, for every box, whether an export's progress window stood open under it.
class ProgressWatchingPrompter : public ScriptedPrompter
{
public:
    // Scans every top-level widget for a visible progress window when a box appears, records the
    // box's first 60 characters with the bar's value and maximum, then hands the request to
    // ScriptedPrompter so its scripted answers and `seen` list still work.
    ModalResult show(const PromptRequest &request) override
    {
        QStringList open;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("dfrmProgressWS") && w->isVisible())
                open << QStringLiteral("%1 at %2 of %3").arg(request.text.left(60)).arg(child<QProgressBar>(w, "ProgressBar1")->value())
                            .arg(child<QProgressBar>(w, "ProgressBar1")->maximum());
        // Appending a list adds its elements, so a box shown with no progress window open adds
        // nothing, and progressUnder stays empty exactly when no box ever had one under it.
        progressUnder << open;
        return ScriptedPrompter::show(request);
    }
    QStringList progressUnder;
};

QStringList methods(const QList<SoapServerRequest> &requests)
{
    QStringList out;
    for (const SoapServerRequest &r : requests)
        out << r.method;
    return out;
}

} // namespace

// Every field is rebuilt for each test function: init resets the doubles and calls startBuyer, and
// cleanup tears down in reverse.
class ExportAndLaunch : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<AuctionServer> m_server;
    std::unique_ptr<MarketService> m_market;
    ClientProgram m_main;

    // initTestCase sets this as XDG_CONFIG_HOME, so settings written during the run land in a
    // throwaway directory.
    QTemporaryDir configHome;
    ScopedPrompter prompter;
    ScopedLauncher launcher;
    ScriptedLogin login;
    ChosenFile chosen;

    // The buyer's main window, Bidmoor.ini pointing at the two stand-ins.
    void startBuyer()
    {
        m_folder = std::make_unique<ProgramFolder>();
        m_server = std::make_unique<AuctionServer>(demoScenario());
        QVERIFY(m_server->start(0));
        m_market = std::make_unique<MarketService>();
        QString error;
        // The market scenario sits beside the demo scenario; cleanPath folds the "..", so a
        // scenario path a/demo becomes a/market-demo.json.
        QVERIFY2(m_market->loadScenarioFile(QDir::cleanPath(fixtures::demoScenarioPath() + "/../market-demo.json"), &error),
                 qPrintable(error));
        QVERIFY(m_market->listen(0));
        fixtures::writeAll(m_folder->file("Bidmoor.ini"), QStringLiteral("Server=127.0.0.1\r\nPort=%1\r\nWSURL=%2\r\n")
                                                              .arg(m_server->port())
                                                              .arg(m_market->url())
                                                              .toUtf8());
        // User 101 with password keyp101; the launch test expects these same values as the /usr:
        // and /pwd: arguments.
        login.entries << LoginProvider::Entry{"101", "keyp101", false};
        // Clicks btnAccept on any modal window that has one; the watcher lives only until
        // startBuyer returns, so it covers just the start-up.
        ModalWatcher terms([](QWidget *w) {
            if (auto *accept = w->findChild<QPushButton *>("btnAccept"))
                accept->click();
        });
        m_main = ClientProgram(false, m_folder->path());
        // Waits up to 15000 ms for the sale lists, then checks the export action is enabled before
        // any test triggers it.
        QVERIFY(fixtures::waitFor([&] { return m_main->Session()->saleLists().downloaded(); }, 15000));
        QVERIFY(child<QAction>(m_main.get(), "acXMLExport")->isEnabled());
    }

private slots:
    void initTestCase() { qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8()); }
    void init()
    {
        prompter.get() = ScriptedPrompter();
        launcher->starts.clear();
        launcher->result = true;
        login = ScriptedLogin();
        LoginProvider::setCurrent(&login);
        // Clearing the seam first and then assigning a fresh ChosenFile keeps the registered
        // pointer valid, because the same object is reassigned rather than replaced.
        SaveFileAsker::setCurrent(&chosen);
        chosen = ChosenFile();
        startBuyer();
    }
    void cleanup()
    {
        m_main.reset();
        m_market.reset();
        m_server.reset();
        m_folder.reset();
        SaveFileAsker::setCurrent(nullptr);
        LoginProvider::setCurrent(nullptr);
    }

    // The export's file is named in the program's own file dialog, the proposed name in it.
    void exportFileNamedInOurDialog()
    {
        // With no double registered, current() falls back to the program's own file dialog, which
        // cancelNextFileDialog dismisses while recording its title and accept-button text.
        SaveFileAsker::setCurrent(nullptr);
        const auto dialog = cancelNextFileDialog();
        QCOMPARE(SaveFileAsker::current().ask(nullptr, QStringLiteral("Keyp.xml"), QStringLiteral("XML (*.xml)")), QString());
        QVERIFY(dialog->seen);
        QCOMPARE(dialog->title, QStringLiteral("Goym sum"));
        QCOMPARE(dialog->accept, QStringLiteral("&Goym"));
    }

    // The "start fails" message ends in ": " and launch checks it with startsWith, so the
    // launcher's own detail may follow it.
    void launch_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<QString>("error");
        QTest::newRow("installed") << true << true << QString();
        QTest::newRow("missing") << false << true << "ES veiðuváttan er ikki instalera á hesari telduni";
        QTest::newRow("start fails") << true << false << "ES veiðuváttan kundi ikki byrja: ";
    }
    void launch()
    {
        QFETCH(bool, installed);
        QFETCH(bool, starts);
        QFETCH(QString, error);
        const QString program = AppPaths::programFile("Ledgrin");
        // Only installed rows write a script at the program path, so the "missing" row finds no
        // file there.
        if (installed)
            fixtures::writeAll(program, "#!/bin/sh\n");
        launcher->result = starts;
        // An OK answer is scripted only for the rows that expect an error box.
        if (!error.isEmpty())
            prompter->answer(mrOk);
        child<QAction>(m_main.get(), "acESLedgrin")->trigger();
        if (installed) {
            QCOMPARE(launcher->starts.size(), 1);
            QCOMPARE(launcher->starts[0].program, program);
            // Separate arguments: the name with its blanks arrives whole, with no quotes of ours.
            QCOMPARE(launcher->starts[0].arguments,
                     (QStringList{"/usr:101", "/pwd:keyp101", "/name:Jóan við Á", "/startup:Bidmoor"}));
        } else {
            QCOMPARE(launcher->starts.size(), 0);
        }
        // Exactly one box, with the error caption, on failing rows and none on success, so a stray
        // box in any row fails the test.
        QCOMPARE(prompter->seen.size(), error.isEmpty() ? 0 : 1);
        if (!error.isEmpty()) {
            QCOMPARE(prompter->seen[0].caption, QStringLiteral("Feilboð"));
            QVERIFY2(prompter->seen[0].text.startsWith(error), qPrintable(prompter->seen[0].text));
        }
    }

    // The period dialog opens at ten days before today to today, refuses a reversed period and
    // stays open; cancelling it calls nothing.
    void periodDialog()
    {
        // Captured inside the modal callback, because trigger() does not return until the modal
        // dialog is closed.
        QDate from, to;
        whenModal([&](QWidget *m) {
            auto *d = qobject_cast<TdfrmSelectSaleDates *>(m);
            QVERIFY(d);
            QCOMPARE(d->windowTitle(), QStringLiteral("Vel søludagfesting"));
            from = d->dtpFrom()->date();
            to = d->dtpTo()->date();
            // Setting the start one day past the end makes the period reversed; the OK answer
            // dismisses the resulting box, after which the dialog must still be open for the
            // cancel click.
            d->dtpFrom()->setDate(to.addDays(1));
            prompter->answer(mrOk);
            child<QPushButton>(d, "btnOK")->click();
            QVERIFY(d->isVisible());
            child<QPushButton>(d, "btnCancel")->click();
        });
        child<QAction>(m_main.get(), "acXMLExport")->trigger();
        QCOMPARE(to, QDate::currentDate());
        QCOMPARE(from, QDate::currentDate().addDays(-10));
        QCOMPARE(prompter->seen.size(), 1);
        QCOMPARE(prompter->seen[0].text, QStringLiteral("Tíðarskeið frá, kann ikki verða hæggri enn tíðarskeið til"));
        // No market request and no proposed file name show that cancelling stopped the export
        // before any fetch or save prompt.
        QVERIFY(m_market->requests().isEmpty());
        QVERIFY(chosen.proposed.isEmpty());
        QVERIFY(child<QAction>(m_main.get(), "acXMLExport")->isEnabled());
    }

    // Whatever the run ends with, its box shows with the progress window gone: a failed fetch of
    // the sale lines (step 4 of 6), a file that cannot be saved (the last step), and success.
    void boxesShowWithTheProgressWindowGone_data()
    {
        // An empty failingMethod injects no fault; targetIsAFolder turns the export path into a
        // directory so saving fails; firstBox is a substring the first box must contain.
        QTest::addColumn<QString>("failingMethod");
        QTest::addColumn<bool>("targetIsAFolder");
        QTest::addColumn<QString>("firstBox");
        QTest::newRow("the sale lines fail") << "DownloadSaledata" << false << "Kavrin is down";
        QTest::newRow("the file cannot be saved") << QString() << true << "export.xml";
        QTest::newRow("done") << QString() << false << QString::fromUtf8("Liðugt!");
    }
    void boxesShowWithTheProgressWindowGone()
    {
        QFETCH(QString, failingMethod);
        QFETCH(bool, targetIsAFolder);
        QFETCH(QString, firstBox);
        if (!failingMethod.isEmpty()) {
            SoapFailure failure;
            failure.mode = SoapFailureMode::Fault;
            failure.text = QStringLiteral("Kavrin is down");
            // The injected fault carries the text that the first box is expected to contain in
            // that row.
            m_market->server().setFailure(failingMethod, failure);
        }
        chosen.file = m_folder->file("export.xml");
        if (targetIsAFolder)
            QVERIFY(QDir().mkpath(chosen.file));
        // allowUnexpected lets any number of boxes through; the watcher is current only for this
        // run, then the scoped prompter is restored for cleanup.
        ProgressWatchingPrompter watching;
        watching.allowUnexpected();
        Prompter::setCurrent(&watching);
        // Accepts the period dialog with its default ten-day period.
        whenModal([](QWidget *m) { child<QPushButton>(m, "btnOK")->click(); });
        child<QAction>(m_main.get(), "acXMLExport")->trigger();
        Prompter::setCurrent(&prompter.get());
        QVERIFY(!watching.seen.isEmpty());
        QVERIFY2(watching.seen[0].text.contains(firstBox), qPrintable(watching.seen[0].text));
        QVERIFY2(watching.progressUnder.isEmpty(), qPrintable(watching.progressUnder.join(QStringLiteral("; "))));
        QVERIFY(!m_main->findChild<QWidget *>("dfrmProgressWS"));
    }

    // While a fetch is slow the window handles events, and a second click on the export or the
    // launch does nothing: one export, its file, and the actions back afterwards.
    void secondClickDuringASlowFetchDoesNothing()
    {
        // A 1500 ms delay on getSuppliers keeps one fetch in flight long enough for the 100 ms
        // clicker to act while the export waits.
        SoapFailure slow;
        slow.mode = SoapFailureMode::Delay;
        slow.delayMs = 1500;
        m_market->server().setFailure("getSuppliers", slow);
        // The launch program is installed, so zero recorded starts at the end shows the launch
        // click was refused, not that the program was missing.
        fixtures::writeAll(AppPaths::programFile("Ledgrin"), "#!/bin/sh\n");
        chosen.file = m_folder->file("export.xml");
        QAction *exportAction = child<QAction>(m_main.get(), "acXMLExport");
        QAction *launchAction = child<QAction>(m_main.get(), "acESLedgrin");
        whenModal([](QWidget *m) { child<QPushButton>(m, "btnOK")->click(); });
        bool disabledMeanwhile = false;
        QString stepShown;
        QTimer clicker;
        clicker.setInterval(100);
        // Fires inside the export's own event processing; it waits until getSuppliers has been
        // requested, then stops itself so the second clicks happen exactly once.
        connect(&clicker, &QTimer::timeout, this, [&] {
            if (!methods(m_market->requests()).contains("getSuppliers"))
                return;
            clicker.stop();
            disabledMeanwhile = !exportAction->isEnabled() && !launchAction->isEnabled();
            if (auto *progress = m_main->findChild<QWidget *>("dfrmProgressWS"))
                stepShown = child<QLabel>(progress, "Label1")->text();
            exportAction->trigger();
            launchAction->trigger();
            // Calling the slot directly checks that the export itself refuses to run twice, not
            // only the disabled action.
            m_main->acXMLExportExecute(); // even past the disabled action
        });
        clicker.start();
        prompter->answer(mrOk); // "Liðugt!"
        exportAction->trigger();
        QVERIFY(disabledMeanwhile);
        QCOMPARE(stepShown, QStringLiteral("Innlesur fiskifør"));
        // Each method appears once in this exact order, so neither repeated click started a second
        // fetch run.
        QCOMPARE(methods(m_market->requests()), (QStringList{"hello", "getFishNames", "getSuppliers", "getPorts",
                                                             "DownloadSaledata", "getCatchMethods"}));
        QCOMPARE(launcher->starts.size(), 0);
        // The proposed name is SaleData_ followed by the default period's start and end dates as
        // yyyyMMdd, joined by an underscore.
        QCOMPARE(chosen.proposed, QStringList{QStringLiteral("SaleData_%1_%2.xml")
                                                  .arg(QDate::currentDate().addDays(-10).toString("yyyyMMdd"),
                                                       QDate::currentDate().toString("yyyyMMdd"))});
        QCOMPARE(chosen.filters, QStringList{"XML (*.xml)"});
        // One box only, matching the single scripted answer; a second export would have shown
        // another completion box.
        QCOMPARE(prompter->seen.size(), 1);
        QCOMPARE(prompter->seen[0].text, QStringLiteral("Liðugt!"));
        // The saved file must parse as XML with root element kavrin.
        QDomDocument doc;
        QVERIFY(doc.setContent(fixtures::readAll(chosen.file)));
        QCOMPARE(doc.documentElement().tagName(), QStringLiteral("kavrin"));
        // Afterwards both actions are enabled again, the running flag is clear, and neither the
        // progress window nor the period dialog is left as a child.
        QVERIFY(exportAction->isEnabled());
        QVERIFY(launchAction->isEnabled());
        QVERIFY(!m_main->ExportRunning());
        QVERIFY(!m_main->findChild<QWidget *>("dfrmProgressWS"));
        QVERIFY(!m_main->findChild<QWidget *>("dfrmSelectSaleDates"));
    }
};

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT class is defined in
// this .cpp file.
QTEST_MAIN(ExportAndLaunch)
#include "tst_exportandlaunch.moc"
