// The settings window's lookup-table tabs and their edit dialogs over a fresh data folder.
#include "certificate/app/frmsettings.h"
#include "certificate/app/lookuptabs.h"
#include "certificate/app/modalrunner.h"
#include "certificate/core/certcontext.h"
#include "support/fixtures.h"
#include "support/testdoubles.h"

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

namespace {

// Gives an empty array when the file can't be opened, so a before-and-after comparison on a
// missing file sees no bytes instead of stopping here.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fills the dialog, presses OK and gives what the dialog ended with (Rejected while it stays open).
struct DialogScript
{
    // title and address are what the script types into the dialog; the fields after them record
    // what the dialog itself showed.
    DialogScript(const QString &t, const QString &a) : title(t), address(a) {}
    QString title;
    QString address;
    // Counts the dialogs the runner was handed, so a test can tell that a disabled action opened
    // none.
    int shown = 0;
    // Captured before the script overwrites the fields, so a test can check which name a new or
    // edited row started with.
    QString caption, shownTitle, shownAddress;
    // The lambda holds this, so the script must outlive the ScopedModalRunner built from it; each
    // test declares the script first, so it is destroyed after the runner.
    ModalRunner runner()
    {
        return [this](QDialog &dialog) {
            ++shown;
            caption = dialog.windowTitle();
            auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("edtTitle"));
            auto *memo = dialog.findChild<QPlainTextEdit *>(QStringLiteral("memAddress"));
            shownTitle = edit->text();
            // A dialog without a memAddress field leaves shownAddress empty and ignores the
            // script's address.
            shownAddress = memo ? memo->toPlainText() : QString();
            edit->setText(title);
            if (memo)
                memo->setPlainText(address);
            // Clicking OK lets the dialog's own checks run, as a user's click would, rather than
            // accepting it directly.
            dialog.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
            // Stays Rejected when OK's handler refused the input and kept the dialog open, as with
            // the blank name.
            return dialog.result();
        };
    }
};

} // namespace

// Each test gets a new program folder and loaded context from init, and a prompter whose queued
// answers stand in for the message boxes.
class TestLookupTabs : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void settingsWindowHasTheTabs();
    void newRow_data();
    void newRow();
    void blankNameRefused();
    void importerAddressLines_data();
    void importerAddressLines();
    void editAndDeleteTheCurrentRow();
    void damagedFileIsNotWritten();

private:
    // Looks the tab up by object name and gives null when there is none, so a wrong name fails at
    // the first use.
    LookupTab *tab(TdfrmSettings &settings, const char *name)
    {
        return settings.findChild<LookupTab *>(QString::fromLatin1(name));
    }
    QAction *action(TdfrmSettings &settings, const char *name)
    {
        return settings.findChild<QAction *>(QString::fromLatin1(name));
    }
    // Built in init and released in cleanup, in the reverse order.
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<CertContext> m_context;
    std::unique_ptr<ScopedPrompter> m_prompter;
};

void TestLookupTabs::init()
{
    m_folder = std::make_unique<ProgramFolder>();
    m_context = std::make_unique<CertContext>(m_folder->path());
    // The lookup tables are loaded before any settings window is built over the context.
    m_context->LoadAllData();
    // Created last so that no prompt raised while the data loads is taken by it.
    m_prompter = std::make_unique<ScopedPrompter>();
}

void TestLookupTabs::cleanup()
{
    // The context goes before the folder because it was opened on the folder's path.
    m_prompter.reset();
    m_context.reset();
    m_folder.reset();
}

void TestLookupTabs::settingsWindowHasTheTabs()
{
    TdfrmSettings settings(*m_context);
    auto *tabs = settings.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i)
        captions << tabs->tabText(i);
    // Only presence is checked here; the order of these tabs is left free, while the first tab is
    // pinned below.
    for (const char *c : {"Flutningsfeløg", "Flutningsfør", "Fráfaringarstaðir", "Name and address of importer"})
        QVERIFY2(captions.contains(QString::fromUtf8(c)), c);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Markamót"));
    // The seeded files are there with the window's first showing.
    QVERIFY(QFile::exists(m_folder->file(QStringLiteral("importer.xml"))));
    // The vessel list starts with the five seeded rows, which blankNameRefused also relies on.
    QCOMPARE(settings.findChild<QListWidget *>(QStringLiteral("DBLookupListBox2"))->count(), 5);

    // Showing the company tab selects the current row and shows its address.
    settings.show();
    // The tab is switched before the window is exposed, so the selection below comes from showing
    // the tab and not from a click.
    tabs->setCurrentWidget(tab(settings, "tsTransportCompanies"));
    QVERIFY(QTest::qWaitForWindowExposed(&settings));
    auto *companies = settings.findChild<QListWidget *>(QStringLiteral("DBLookupListBox1"));
    QCOMPARE(companies->selectedItems().size(), 1);
    QCOMPARE(companies->selectedItems().first()->text(), QStringLiteral("Smyril Line"));
    // Only the start is compared, so further address lines may follow.
    QVERIFY(settings.findChild<QPlainTextEdit *>(QStringLiteral("DBMemo1"))->toPlainText().startsWith(QStringLiteral("Yviri við Strond 1\nP.O.Box 370")));

    // The exporter check shows only its own tabs.
    settings.showOnlyTabs({TdfrmSettings::Exporter, TdfrmSettings::Country});
    QVERIFY(!tabs->isTabVisible(tabs->indexOf(tab(settings, "tsImporters"))));
    QVERIFY(!tabs->isTabVisible(tabs->indexOf(tab(settings, "tsTransportVessels"))));
}

void TestLookupTabs::newRow_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("newAction");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QByteArray>("stored");
    // The script types "Bakkafrost Logistikkur", which has 22 characters; each row expects the
    // first 20, "Bakkafrost Logistikk". The typed newline of the address is stored as CR LF
    // character references.
    QTest::newRow("company, name cut at 20") << QByteArray("tsTransportCompanies") << QByteArray("acNewTransportCompany")
                                            << "transportcompanies.xml" << "Stovna nýtt flutningsfelag"
                                            << QByteArray("<ROW RowState=\"4\" Name=\"Bakkafrost Logistikk\" Address=\"Glyvrar&#13;&#10;FO-625\" Default=\"0\"/>");
    QTest::newRow("vessel") << QByteArray("tsTransportVessels") << QByteArray("acNewTransportVessel")
                            << "transportvessels.xml" << "Stovna nýtt flutningsakfar"
                            << QByteArray("<ROW RowState=\"4\" Name=\"Bakkafrost Logistikk\" Default=\"0\"/>");
    // The vessel and departure-place rows are stored without an Address attribute, and the
    // importer row has no Default attribute.
    QTest::newRow("departure place") << QByteArray("tsDeparturePlaces") << QByteArray("acNewDeparturePlace")
                                     << "transportdepartureplace.xml" << "Stovna nýggjan fráfaringarstað"
                                     << QByteArray("<ROW RowState=\"4\" Name=\"Bakkafrost Logistikk\" Default=\"0\"/>");
    QTest::newRow("importer") << QByteArray("tsImporters") << QByteArray("acNewImporter") << "importer.xml"
                              << "Stovna nýggjan innflytara"
                              << QByteArray("<ROW RowState=\"4\" Name=\"Bakkafrost Logistikk\" Address=\"Glyvrar&#13;&#10;FO-625\"/>");
}

void TestLookupTabs::newRow()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, newAction);
    QFETCH(QString, file);
    QFETCH(QString, caption);
    QFETCH(QByteArray, stored);
    TdfrmSettings settings(*m_context);
    // The 22-character name tests the cut at 20 on every table, not only on the company row.
    DialogScript script(QStringLiteral("Bakkafrost Logistikkur"), QStringLiteral("Glyvrar\nFO-625"));
    ScopedModalRunner runner(script.runner());
    action(settings, newAction.constData())->trigger();
    QCOMPARE(script.shown, 1);
    QCOMPARE(script.caption, caption);
    // A new row's dialog opens with an empty title field.
    QCOMPARE(script.shownTitle, QString());
    const QByteArray bytes = readFile(m_folder->file(file));
    // On failure the whole file is printed, which shows the attribute order the row was written
    // in.
    QVERIFY2(bytes.contains(stored), bytes.constData());
    // The list holds the new name and the table's first row is the current one.
    auto *list = tab(settings, page.constData())->findChild<QListWidget *>();
    // The list shows the stored, shortened name, not the typed one.
    QVERIFY(!list->findItems(QStringLiteral("Bakkafrost Logistikk"), Qt::MatchExactly).isEmpty());
    QCOMPARE(tab(settings, page.constData())->currentRow(), 0);
    // The selected item matches item 0, so the list and the table's current row agree.
    QCOMPARE(list->selectedItems().first()->text(), list->item(0)->text());
}

void TestLookupTabs::blankNameRefused()
{
    TdfrmSettings settings(*m_context);
    // Three spaces are entered, so the name counts as blank even though the field is not empty.
    DialogScript script(QStringLiteral("   "), QString());
    ScopedModalRunner runner(script.runner());
    const QByteArray before = readFile(m_folder->file(QStringLiteral("transportvessels.xml")));
    (*m_prompter)->answer(mrOk);
    action(settings, "acNewTransportVessel")->trigger();
    // Exactly one message is shown, so OK did not go on to save after the error.
    QCOMPARE((*m_prompter)->seen.size(), 1);
    QCOMPARE((*m_prompter)->seen.first().caption, QStringLiteral("Feilboð"));
    QCOMPARE((*m_prompter)->seen.first().text, QStringLiteral("Heiti skal skrásetast"));
    // The file is compared byte for byte with its state before, so nothing at all was written.
    QCOMPARE(readFile(m_folder->file(QStringLiteral("transportvessels.xml"))), before);
    QCOMPARE(settings.findChild<QListWidget *>(QStringLiteral("DBLookupListBox2"))->count(), 5);
}

void TestLookupTabs::importerAddressLines_data()
{
    QTest::addColumn<QString>("address");
    // With -1 no answer is queued, so any prompt would count as unexpected.
    QTest::addColumn<int>("answer"); // -1: no question expected
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("listed");
    // The expected lists fit the name counting as the first line and blank or space-only lines
    // being skipped: here Fisk AB, Box 1 and Gøteborg make three lines, so nothing is asked.
    QTest::newRow("two lines, no question") << "Box 1\n\nGøteborg" << -1 << true << QString();
    // Fisk AB, Box 1, Hamnevägen 2 and Gøteborg make four lines once the space-only line is
    // skipped, so only Gøteborg falls past the third line and is listed.
    QTest::newRow("three lines, yes") << "Box 1\n \nHamnevägen 2\nGøteborg" << int(mrYes) << true << "Gøteborg\r\n";
    // Five lines leave Gøteborg and Sverige past the third; answering No keeps the row out of the
    // file and the list.
    QTest::newRow("four lines, no") << "Box 1\nHamnevägen 2\nGøteborg\nSverige" << int(mrNo) << false
                                    << "Gøteborg\r\nSverige\r\n";
}

void TestLookupTabs::importerAddressLines()
{
    QFETCH(QString, address);
    QFETCH(int, answer);
    QFETCH(bool, stored);
    QFETCH(QString, listed);
    TdfrmSettings settings(*m_context);
    DialogScript script(QStringLiteral("Fisk AB"), address);
    ScopedModalRunner runner(script.runner());
    // An answer is queued only when a question is expected.
    if (answer >= 0)
        (*m_prompter)->answer(ModalResult(answer));
    action(settings, "acNewImporter")->trigger();
    if (answer >= 0) {
        QCOMPARE((*m_prompter)->seen.size(), 1);
        // The listed lines each end in CR LF, and the question follows one more CR LF.
        QCOMPARE((*m_prompter)->lastText(),
                 QStringLiteral("Innflytari inniheldur fleiri enn 3 linjur. \r\nStøddin á \"Importer declaration -> "
                                "Name and address of importer\" teiginum loyvir einans 3 linjum.\r\nHendan addressan "
                                "kemur ikki við á váttanina:\r\n\r\n")
                     + listed + QStringLiteral("\r\nVil tú veruliga goyma innflytaran?"));
    } else {
        QVERIFY((*m_prompter)->seen.isEmpty());
    }
    const QByteArray bytes = readFile(m_folder->file(QStringLiteral("importer.xml")));
    QCOMPARE(bytes.contains("Name=\"Fisk AB\""), stored);
    // The seeded importer table is empty, so the list holds one row only when the new importer was
    // stored.
    QCOMPARE(settings.findChild<QListWidget *>(QStringLiteral("DBLookupListBox4"))->count(), stored ? 1 : 0);
}

void TestLookupTabs::editAndDeleteTheCurrentRow()
{
    TdfrmSettings settings(*m_context);
    auto *list = settings.findChild<QListWidget *>(QStringLiteral("DBLookupListBox3"));
    QAction *edit = action(settings, "acEditDeparturePlace");
    QAction *remove = action(settings, "acDeleteDeparturePlace");
    // No row is selected yet, so both actions start disabled.
    QVERIFY(!edit->isEnabled());
    QVERIFY(!remove->isEnabled());

    DialogScript script(QStringLiteral("Klaksvík Havn"), QString());
    ScopedModalRunner runner(script.runner());
    edit->trigger(); // disabled: no dialog
    QCOMPARE(script.shown, 0);

    // Selecting a row alone enables editing and deleting.
    list->item(1)->setSelected(true);
    QVERIFY(edit->isEnabled());
    QVERIFY(remove->isEnabled());
    // A double-click opens the same edit dialog as the action.
    emit list->itemDoubleClicked(list->item(1));
    QCOMPARE(script.shown, 1);
    QCOMPARE(script.caption, QStringLiteral("Rætta fráfaringarstað"));
    // The edit dialog opens with the row's current name.
    QCOMPARE(script.shownTitle, QStringLiteral("Klaksvík"));
    // After the edit the renamed row is still the selected one.
    QCOMPARE(list->selectedItems().first()->text(), QStringLiteral("Klaksvík Havn"));
    const QString file = m_folder->file(QStringLiteral("transportdepartureplace.xml"));
    // The edited row keeps Default="1" and is written with RowState="8".
    QVERIFY(readFile(file).contains("<ROW RowState=\"8\" Name=\"Klaksvík Havn\" Default=\"1\"/>"));

    (*m_prompter)->answer(mrNo);
    // With No the delete is dropped, and the eight rows stay.
    remove->trigger();
    QCOMPARE((*m_prompter)->lastText(), QStringLiteral("Vil tú veruliga strika Klaksvík Havn"));
    QCOMPARE(list->count(), 8);
    (*m_prompter)->answer(mrYes);
    remove->trigger();
    // With Yes one row goes, leaving seven.
    QCOMPARE(list->count(), 7);
    QVERIFY(list->findItems(QStringLiteral("Klaksvík Havn"), Qt::MatchExactly).isEmpty());
    // The delete leaves no selection, so both actions are disabled again.
    QVERIFY(list->selectedItems().isEmpty());
    QVERIFY(!edit->isEnabled());
    QVERIFY(!remove->isEnabled());
    // The file then holds the row under its earlier name with RowState="1".
    QVERIFY(readFile(file).contains("<ROW RowState=\"1\" Name=\"Klaksvík\" Default=\"1\"/>"));
}

void TestLookupTabs::damagedFileIsNotWritten()
{
    const QString file = m_folder->file(QStringLiteral("transportvessels.xml"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<DATAPACKET><METADATA>");
    }
    TdfrmSettings settings(*m_context);
    // A file that can't be read gives an empty vessel list, not an error at start-up.
    QCOMPARE(settings.findChild<QListWidget *>(QStringLiteral("DBLookupListBox2"))->count(), 0);
    DialogScript script(QStringLiteral("Norðlýsið FRO"), QString());
    ScopedModalRunner runner(script.runner());
    (*m_prompter)->answer(mrOk);
    action(settings, "acNewTransportVessel")->trigger();
    QCOMPARE((*m_prompter)->seen.size(), 1);
    // The message names the file, and its text is printed on failure.
    QVERIFY2((*m_prompter)->lastText().contains(QStringLiteral("transportvessels.xml")), qPrintable((*m_prompter)->lastText()));
    // The damaged bytes are still there, so the failed save left the file alone.
    QCOMPARE(readFile(file), QByteArray("<DATAPACKET><METADATA>"));
}

QTEST_MAIN(TestLookupTabs)
#include "tst_lookuptabs.moc"
