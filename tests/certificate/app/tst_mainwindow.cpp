// The main window over a folder of certificates: its lists and captions, the search panel, the
// actions a tab enables, the popup menu, the summary pane, the status bar and the start-up checks
// of the exporter data and picture.
#include "certificate/app/frmmain.h"
#include "certificate/app/frmsettings.h"
#include "certificate/app/frmshowsertificate.h"
#include "certificate/app/ledgrincontroller.h"
#include "certificate/app/modalrunner.h"
#include "certificate/core/certcontext.h"
#include "support/filesizelimit.h"
#include "support/fixtures.h"
#include "support/jpegmaker.h"
#include "support/testdoubles.h"

#include "certfixture.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

// Each test opens the window over a new folder of the small certificate set, with a command-line
// user; cleanup fails the test if a prompt arrived without a queued answer.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listsAndCaptions();
    void searchPanelRefillsAndResetsSorts();
    void tabChangeEnablesActions_data();
    void tabChangeEnablesActions();
    void popupMirrorsActions();
    void summaryWrittenShownAndDeleted();
    void summaryThatDoesNotFitIsNotShown();
    void summaryFollowsTheEditorsSave_data();
    void summaryFollowsTheEditorsSave();
    void userTextsArePlain();
    void doubleClickHooks();
    void helpMenuAndAbout();
    void exporterChecks_data();
    void exporterChecks();

private:
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<CertContext> m_context;
    std::unique_ptr<ScopedPrompter> m_prompter;
};

void TestMainWindow::init()
{
    m_folder = std::make_unique<ProgramFolder>();
    // The folder is prepared for the window before the certificates are written into it and before
    // the context loads it.
    certfixture::prepareFolderForWindow(m_folder->path());
    certfixture::writeCertificates(m_folder->path(), certfixture::smallSet());
    m_context = std::make_unique<CertContext>(m_folder->path());
    m_context->LoadAllData();
    // The user's name holds HTML tags on purpose: userTextsArePlain checks that they are shown as
    // text, and exporterChecks expects it as the exporter name.
    m_context->ParseCommandLine({"/usr:1234", "/name:<b>Jóan</b>"});
    m_prompter = std::make_unique<ScopedPrompter>();
}

void TestMainWindow::cleanup()
{
    // Fails the test if any prompt arrived without a queued answer.
    QCOMPARE(m_prompter->get().unexpected, 0);
    m_prompter.reset();
    m_context.reset();
    m_folder.reset();
}

void TestMainWindow::listsAndCaptions()
{
    LedgrinController controller(*m_context);
    TdfrmMain &window = controller.mainWindow();
    window.show();
    auto *pages = window.findChild<QTabWidget *>("PageControl1");
    QVERIFY(pages);
    // The small set gives 3 open, 2 waiting, 1 confirmed and 2 rejected certificates, and each tab
    // caption carries its count.
    QCOMPARE(pages->tabText(0), QString::fromUtf8("Opnar veiðuváttanir (3)"));
    QCOMPARE(pages->tabText(1), QString::fromUtf8("Veiðuváttanir ið bíða eftir góðtøku (2)"));
    QCOMPARE(pages->tabText(2), QString::fromUtf8("Veiðuváttanir góðkendar (1)"));
    QCOMPARE(pages->tabText(3), QString::fromUtf8("Veiðuváttanir avvístar (2)"));
    QCOMPARE(pages->currentIndex(), 0);
    for (const char *name : {"lvOPEN", "lvWaiting", "lvConfirmed", "lvRejected", "panHeader", "panFind", "edtFind",
                             "spFind", "WebBrowser1", "PopupMenu1"})
        QVERIFY2(window.findChild<QObject *>(name), name);
    for (const char *name : {"acNewCertificate", "acDeleteLedgrin", "acCopyRejected", "acCopyFrom", "acFVESendeReceive",
                             "acSendSelected", "acPrintPreview", "acPrintDirect", "acPrintShowWithWord"})
        QVERIFY2(controller.findChild<QAction *>(name), name);
    for (const char *name : {"acSearch", "acSettings", "acShowHideToolbar", "Cloase1", "Abaot1", "MakerWebSite1", "Um1"})
        QVERIFY2(window.findChild<QAction *>(name), name);
    auto *open = window.findChild<QTreeView *>("lvOPEN");
    QCOMPARE(open->model()->rowCount(), 3);
    // In the default order column 0 runs from high to low, so certificate 10 comes first.
    QCOMPARE(open->model()->index(0, 0).data().toString(), QStringLiteral("10"));
    QCOMPARE(open->model()->index(0, 4).data().toString(), QStringLiteral("3/2"));
    QVERIFY(window.windowTitle().startsWith(QString::fromUtf8("ES veiðuváttan ")));
    // A header click sorts that list: the same column flips, another sorts ascending.
    emit open->header()->sectionClicked(0);
    QCOMPARE(open->model()->index(0, 0).data().toString(), QStringLiteral("2"));
    // A click on another column sorts it from low to high and moves the sort indicator there.
    emit open->header()->sectionClicked(7);
    QCOMPARE(open->model()->index(0, 7).data().toString(), QStringLiteral("1"));
    QCOMPARE(open->header()->sortIndicatorSection(), 7);

    // The toolbar panel follows its menu entry.
    auto *toolbar = window.findChild<QAction *>("acShowHideToolbar");
    QVERIFY(toolbar->isChecked());
    // Unchecking the entry hides the header panel.
    toolbar->trigger();
    QVERIFY(!window.findChild<QWidget *>("panHeader")->isVisible());
}

void TestMainWindow::searchPanelRefillsAndResetsSorts()
{
    LedgrinController controller(*m_context);
    TdfrmMain &window = controller.mainWindow();
    window.show();
    auto *search = window.findChild<QAction *>("acSearch");
    auto *find = window.findChild<QLineEdit *>("edtFind");
    auto *panel = window.findChild<QWidget *>("panFind");
    CertListModel *open = window.listModel(CertList::Open);
    // Sorting column 0 from low to high gives the search something to reset.
    open->clickColumn(0);
    QVERIFY(open->ascending());

    search->trigger();
    QVERIFY(panel->isVisible());
    // Typing filters while the keys go in; "eu" leaves one open certificate and the captions show
    // the filtered counts.
    QTest::keyClicks(find, "eu");
    QCOMPARE(open->rowCount(), 1);
    // The search put column 0 back in its default order, from high to low.
    QCOMPARE(open->sortColumn(), 0);
    QVERIFY(!open->ascending()); // typing gave every list its default order back
    auto *pages = window.findChild<QTabWidget *>("PageControl1");
    QCOMPARE(pages->tabText(0), QString::fromUtf8("Opnar veiðuváttanir (1)"));
    // The confirmed count stays 1 under the filter.
    QCOMPARE(pages->tabText(2), QString::fromUtf8("Veiðuváttanir góðkendar (1)"));

    search->trigger(); // the button goes up: panel hidden, field emptied, everything shown
    QVERIFY(!panel->isVisible());
    QVERIFY(find->text().isEmpty());
    QCOMPARE(open->rowCount(), 3);
}

void TestMainWindow::tabChangeEnablesActions_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("remove");
    QTest::addColumn<bool>("send");
    QTest::newRow("open") << 0 << true << true;
    QTest::newRow("waiting") << 1 << false << false;
    QTest::newRow("confirmed") << 2 << false << false;
    QTest::newRow("rejected") << 3 << true << false;
}

void TestMainWindow::tabChangeEnablesActions()
{
    QFETCH(int, tab);
    QFETCH(bool, remove);
    QFETCH(bool, send);
    LedgrinController controller(*m_context);
    TdfrmMain &window = controller.mainWindow();
    window.show();
    auto *pages = window.findChild<QTabWidget *>("PageControl1");
    // Another tab is made current first, so setting the wanted tab is a real change and its
    // handler runs even for tab 0, which is current from the start; for tab 3, (3 + 1) % 4 is 0.
    pages->setCurrentIndex((tab + 1) % 4);
    pages->setCurrentIndex(tab);
    // By the rows: deleting works on the open and rejected tabs, while sending and copying from a
    // certificate work only on the open tab.
    QCOMPARE(controller.findChild<QAction *>("acDeleteLedgrin")->isEnabled(), remove);
    QCOMPARE(controller.findChild<QAction *>("acSendSelected")->isEnabled(), send);
    QCOMPARE(controller.findChild<QAction *>("acCopyFrom")->isEnabled(), send);
    // Copying a rejected certificate stays enabled on all four tabs.
    QVERIFY(controller.findChild<QAction *>("acCopyRejected")->isEnabled());
    for (const char *always : {"acPrintPreview", "acFVESendeReceive", "acNewCertificate"})
        QVERIFY(controller.findChild<QAction *>(always)->isEnabled());
    for (const char *always : {"acSettings", "acSearch"})
        QVERIFY(window.findChild<QAction *>(always)->isEnabled());
}

void TestMainWindow::popupMirrorsActions()
{
    LedgrinController controller(*m_context);
    TdfrmMain &window = controller.mainWindow();
    window.show();
    // The waiting tab is chosen, so the menu shows its mix of enabled and disabled entries.
    window.findChild<QTabWidget *>("PageControl1")->setCurrentIndex(1);
    auto *popup = window.findChild<QMenu *>("PopupMenu1");
    QStringList captions;
    QList<bool> enabled;
    // The signal is sent by hand, so the menu updates its entries without popping up.
    emit popup->aboutToShow();
    for (QAction *a : popup->actions()) {
        if (a->isSeparator())
            continue;
        captions << a->text();
        enabled << a->isEnabled();
    }
    // Separators are skipped, leaving seven entries.
    QCOMPARE(captions.size(), 7);
    QCOMPARE(captions[0], QString::fromUtf8("Strika valdu veiðuváttan"));
    // The first entry, deleting, is disabled here as on the toolbar for the waiting tab.
    QCOMPARE(enabled, (QList<bool>{false, true, false, false, true, true, true}));
    // An entry runs its toolbar action.
    int triggered = 0;
    connect(controller.findChild<QAction *>("acCopyRejected"), &QAction::triggered, this, [&] { ++triggered; });
    m_prompter->get().answer(mrOk); // the copy asks for a selected line first
    // The index counts separators too, and it hits the entry tied to acCopyRejected, as the
    // counter shows.
    popup->actions()[1]->trigger();
    QCOMPARE(triggered, 1);
    QCOMPARE(m_prompter->get().lastText(), QString::fromUtf8("Vel eina linju í yvirlitinum fyrst"));
}

void TestMainWindow::summaryWrittenShownAndDeleted()
{
    QStringList files;
    {
        LedgrinController controller(*m_context);
        TdfrmMain &window = controller.mainWindow();
        window.show();
        auto *view = window.findChild<QTreeView *>("lvOPEN");
        // The three weights add up to 2000, which the page shows as 2.000 in bold.
        view->setCurrentIndex(view->model()->index(1, 0)); // number 9: COD 1200 + cod 300, HAD 500
        QVERIFY(window.SelectedCertificate(false));
        QCOMPARE(window.SelectedCertificate(false)->Number, 9);
        // Selecting a certificate writes its summary page to one temporary file, which the browser
        // then shows.
        files = window.tempHtmlFiles();
        QCOMPARE(files.size(), 1);
        const QString page = QString::fromUtf8(fixtures::readAll(files[0]));
        QVERIFY(page.startsWith(QStringLiteral("<html><table")));
        QVERIFY(page.contains(QStringLiteral("<b>2.000</b>")));
        auto *browser = window.findChild<QTextBrowser *>("WebBrowser1");
        QVERIFY(browser->toPlainText().contains(QStringLiteral("Fiskaslag")));
        // Deselecting leaves the last summary.
        view->selectionModel()->clearSelection();
        // Deselecting keeps both the shown summary and the single temporary file.
        QVERIFY(browser->toPlainText().contains(QStringLiteral("Fiskaslag")));
        QCOMPARE(window.tempHtmlFiles().size(), 1);
    }
    // Destroying the controller and its window removed the temporary page.
    QVERIFY(!QFile::exists(files[0]));
}

// A summary page cut short by a full disk would show a certificate's figures in part: it is not shown.
void TestMainWindow::summaryThatDoesNotFitIsNotShown()
{
    LedgrinController controller(*m_context);
    TdfrmMain &window = controller.mainWindow();
    window.show();
    auto *view = window.findChild<QTreeView *>("lvOPEN");
    auto *browser = window.findChild<QTextBrowser *>("WebBrowser1");
    // The whole page of certificate 9 first, to know its size; then another certificate's.
    view->setCurrentIndex(view->model()->index(1, 0));
    // The size of certificate 9's whole page sets the limit used below.
    const qint64 whole = QFileInfo(window.tempHtmlFiles().last()).size();
    // Moving to certificate 10 and clearing the browser means any text seen later can only come
    // from writing 9's page again.
    view->setCurrentIndex(view->model()->index(0, 0));
    browser->clear();
    {
        // Limited to half the page, the write stops short; the limit holds only inside this scope.
        FileSizeLimit limit(whole / 2);
        // The test is meaningful only if the limit was really set.
        QVERIFY(limit.set());
        view->setCurrentIndex(view->model()->index(1, 0));
    }
    QCOMPARE(window.SelectedCertificate(false)->Number, 9);
    // The certificate is selected but the browser stays empty, and its text is printed on failure.
    QVERIFY2(browser->toPlainText().trimmed().isEmpty(), qPrintable(browser->toPlainText()));
}

void TestMainWindow::summaryFollowsTheEditorsSave_data()
{
    QTest::addColumn<bool>("sent"); // the editor sent it: it has left the open list
    QTest::newRow("saved, still open") << false;
    QTest::newRow("sent from the editor") << true;
}

void TestMainWindow::summaryFollowsTheEditorsSave()
{
    // Certificate 9: COD 1200, cod 300, HAD 500. The editor makes every row 100 kg and saves.
    QFETCH(bool, sent);
    LedgrinController controller(*m_context);
    TdfrmMain &window = controller.mainWindow();
    window.show();
    auto *view = window.findChild<QTreeView *>("lvOPEN");
    auto *browser = window.findChild<QTextBrowser *>("WebBrowser1");
    view->setCurrentIndex(view->model()->index(1, 0));
    QCOMPARE(window.SelectedCertificate(false)->Number, 9);
    QVERIFY(browser->toPlainText().contains(QStringLiteral("2.000")));

    int edited = 0;
    ScopedModalRunner runner([&](QDialog &dialog) {
        auto *editor = qobject_cast<TdfrmShowSertificate *>(&dialog);
        // Dialogs other than the editor are rejected untouched and not counted.
        if (!editor)
            return int(QDialog::Rejected);
        ++edited;
        EditorGridModel *rows = editor->model(EditorGrid::Rows);
        for (int r = 0; r < rows->rowCount(); ++r)
            rows->setData(rows->index(r, rows->fieldIndex("Weight")), QStringLiteral("100"));
        if (sent)
            m_context->Certificates().FindById(QStringLiteral("{00000000-0000-0000-0000-000000000009}"))->Status = csWaiting;
        dialog.reject(); // closing saves an existing certificate
        return dialog.result();
    });
    emit view->doubleClicked(view->currentIndex());
    QCOMPARE(edited, 1);

    const QString pane = browser->toPlainText();
    // The pane shows the new total, not the 2.000 from before the edit.
    QVERIFY2(pane.contains(QStringLiteral("300")) && !pane.contains(QStringLiteral("2.000")), qPrintable(pane));
    if (sent) {
        // The sent certificate leaves the open list, which goes from 3 rows to 2.
        QCOMPARE(window.listModel(CertList::Open)->rowCount(), 2);
    } else {
        // The row is selected again after the refill, so the pane and the selection agree.
        QVERIFY(window.SelectedCertificate(false));
        QCOMPARE(window.SelectedCertificate(false)->Number, 9);
    }
}

void TestMainWindow::userTextsArePlain()
{
    LedgrinController controller(*m_context);
    TdfrmMain &window = controller.mainWindow();
    window.show();
    bool found = false;
    for (QLabel *label : window.findChildren<QLabel *>()) {
        // The user number and the name with its tags shown as characters; PlainText keeps the tags
        // from being rendered.
        if (label->text() == QString::fromUtf8("1234 <b>Jóan</b>")) {
            found = true;
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
    }
    QVERIFY(found);
}

void TestMainWindow::doubleClickHooks()
{
    // The window on its own: what a double-click asks for is seen, nothing opens.
    QObject owner;
    // The window is built without a controller, so its double-clicks only emit the request
    // signals.
    const LedgrinActions actions(&owner);
    TdfrmMain window(*m_context, actions);
    window.show();
    QStringList edited, previewed;
    connect(&window, &TdfrmMain::editRequested, this, [&](const QString &id, int) { edited << id; });
    connect(&window, &TdfrmMain::previewRequested, this, [&](const QString &id, int) { previewed << id; });
    auto *open = window.findChild<QTreeView *>("lvOPEN");
    // Nothing selected: the message, nothing opened.
    m_prompter->get().answer(mrOk);
    // A double-click without a current row gives the message and emits no request.
    emit open->doubleClicked(open->model()->index(0, 0));
    QCOMPARE(m_prompter->get().lastText(), QString::fromUtf8("Vel eina linju í yvirlitinum fyrst"));
    QVERIFY(edited.isEmpty());
    open->setCurrentIndex(open->model()->index(0, 0));
    emit open->doubleClicked(open->model()->index(0, 0));
    // The current row of the open list is certificate 10, and a double-click asks for its editor.
    QCOMPARE(edited, QStringList{"{00000000-0000-0000-0000-000000000010}"});
    auto *pages = window.findChild<QTabWidget *>("PageControl1");
    pages->setCurrentIndex(2);
    auto *confirmed = window.findChild<QTreeView *>("lvConfirmed");
    confirmed->setCurrentIndex(confirmed->model()->index(0, 0));
    // On the confirmed list a double-click asks for a preview instead of the editor.
    emit confirmed->doubleClicked(confirmed->model()->index(0, 0));
    QCOMPARE(previewed, QStringList{"{00000000-0000-0000-0000-000000000006}"});
}

void TestMainWindow::helpMenuAndAbout()
{
    LedgrinController controller(*m_context);
    TdfrmMain &window = controller.mainWindow();
    // Addresses are recorded instead of opened, and they must be web addresses.
    ScopedDesktop desktop;
    window.findChild<QAction *>("Abaot1")->trigger();
    window.findChild<QAction *>("MakerWebSite1")->trigger();
    QCOMPARE(desktop->opened.size(), 2);
    for (const QString &address : desktop->opened)
        QVERIFY(isWebAddress(address));
    QString version, caption;
    // The about dialog is accepted at once after its caption and version label are read.
    ScopedModalRunner runner([&](QDialog &dialog) -> int {
        caption = dialog.windowTitle();
        version = dialog.findChild<QLabel *>("lblVersion")->text();
        return int(QDialog::Accepted);
    });
    window.findChild<QAction *>("Um1")->trigger();
    QCOMPARE(caption, QStringLiteral("Um skipanina"));
    // The dialog shows the same version text that GetVersionText gives.
    QCOMPARE(version, GetVersionText());
}

void TestMainWindow::exporterChecks_data()
{
    QTest::addColumn<bool>("exporter");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<int>("settingsShown");
    // An empty value means the signature file is left without a picture.
    QTest::addColumn<QByteArray>("refused"); // without a picture: the file's only one, in use, that the decoder refuses
    QTest::newRow("both there: nothing asked") << true << true << QList<int>{} << QStringList{} << 0 << QByteArray();
    QTest::newRow("no exporter, declined") << false << true << QList<int>{mrNo}
                                           << QStringList{QString::fromUtf8("Upplýsningar um útflytara mangla, vil tú "
                                                                            "skráseta tær nú?")}
                                           << 0 << QByteArray();
    QTest::newRow("no exporter, accepted: the exporter tab") << false << true << QList<int>{mrYes}
                                                             << QStringList{"Upplýsningar um útflytara mangla"} << 1
                                                             << QByteArray();
    QTest::newRow("no picture, accepted: the signatures tab")
        << true << false << QList<int>{mrYes}
        << QStringList{QString::fromUtf8("Mynd við undirskrift hjá útflytara manglar, vil tú skráseta hana nú?")} << 1
        << QByteArray();
    // The picture is there but refused: the user is told so and why, not that it is missing.
    const QByteArray stray("\xFF\x00\x00\x06", 4);
    // A progressive JPEG whose first scan is repeated 5000 times, with the stray bytes before each
    // scan. The question is checked only up to the start of the reason.
    QTest::newRow("picture of 5000 scans, declined")
        << true << false << QList<int>{mrNo}
        << QStringList{QString::fromUtf8("Myndin við undirskrift hjá útflytara í signatureuser.xml varð vrakað:\r\n"
                                         "Myndin er ov tung at lesa: hon er goymd í ")}
        << 0
        << jpegmaker::beforeEachScan(jpegmaker::firstScanRepeated(jpegmaker::encode({.progressive = true}), 5000), stray);
    // Bytes that aren't a JPEG; accepting opens the settings on the signatures tab.
    QTest::newRow("picture that is no JPEG, accepted: the signatures tab")
        << true << false << QList<int>{mrYes}
        << QStringList{QString::fromUtf8("Myndin við undirskrift hjá útflytara í signatureuser.xml varð vrakað:\r\n"
                                         "JPG myndin kann ikki lesast: hetta er ikki ein JPEG mynd\r\n\r\nFílan er "
                                         "óbroytt. Vil tú skráseta eina nýggja mynd nú?")}
        << 1 << QByteArray("no picture at all");
}

void TestMainWindow::exporterChecks()
{
    QFETCH(bool, exporter);
    QFETCH(bool, picture);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, questions);
    QFETCH(int, settingsShown);
    QFETCH(QByteArray, refused);
    if (!exporter) {
        // An empty name and an address of a single space make the exporter data count as missing.
        m_context->Settings().SetExporterName(QString());
        m_context->Settings().SetExporterAddress(QStringLiteral(" "));
    }
    const QString pictureFile = m_context->file(certfiles::SignatureUser);
    if (!picture) {
        CreateSignatureUserFile(pictureFile);
        if (!refused.isEmpty()) {
            // As an older file holds it: adding a picture now checks it first.
            AddSignaturePicture(refused, true, pictureFile);
            // Reloading logs a warning as it skips the refused picture; it is expected here so the
            // test doesn't fail on it.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("signatureuser.xml: picture .* skipped")));
        }
        m_context->ReloadUserSignatures();
    }
    // The checks must never rewrite the picture file, which is compared at the end.
    const QByteArray picturesBefore = fixtures::readAll(pictureFile);
    // Answers are taken in the order the questions come.
    for (int a : answers)
        m_prompter->get().answer(ModalResult(a));
    QList<QStringList> visibleTabs;
    QString nameGiven;
    bool focusOnAddress = false;
    ScopedModalRunner runner([&](QDialog &dialog) -> int {
        auto *settings = qobject_cast<TdfrmSettings *>(&dialog);
        QStringList tabs;
        // The visible tabs are recorded in a fixed order, so "0110" means only the exporter and
        // country tabs.
        for (auto tab : {TdfrmSettings::WebServices, TdfrmSettings::Exporter, TdfrmSettings::Country,
                         TdfrmSettings::Signatures})
            tabs << (settings->tabVisible(tab) ? "1" : "0");
        visibleTabs << tabs;
        // Only a dialog that requires the exporter data is filled in.
        if (settings->ExporterRequired) {
            nameGiven = settings->findChild<QLineEdit *>("edtName")->text();
            focusOnAddress = settings->FocusControl == settings->findChild<QWidget *>("edtAddress");
            settings->findChild<QLineEdit *>("edtAddress")->setText("Bryggjan 1");
            settings->findChild<QLineEdit *>("edtSignature")->setText("J. J.");
        }
        settings->accept();
        return int(QDialog::Accepted);
    });
    LedgrinController controller(*m_context);
    controller.mainWindow(); // its creation runs the checks
    QCOMPARE(m_prompter->get().seen.size(), questions.size());
    // Only the start of each question is compared, since some messages go on.
    for (int i = 0; i < questions.size(); ++i)
        QVERIFY2(m_prompter->get().seen[i].text.startsWith(questions[i]), qPrintable(m_prompter->get().seen[i].text));
    QCOMPARE(visibleTabs.size(), settingsShown);
    if (settingsShown) {
        // A missing picture shows only the signatures tab, and missing exporter data shows the
        // exporter and country tabs.
        QCOMPARE(visibleTabs[0].join(""), exporter ? QStringLiteral("0001") : QStringLiteral("0110"));
        if (!exporter) {
            QCOMPARE(nameGiven, QStringLiteral("<b>Jóan</b>")); // the command-line user's name
            QVERIFY(focusOnAddress);
            QCOMPARE(m_context->Settings().GetExporterAddress(), QStringLiteral("Bryggjan 1"));
        }
    }
    // The file is unchanged even when the picture was refused, as the message says.
    QCOMPARE(fixtures::readAll(pictureFile), picturesBefore);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
