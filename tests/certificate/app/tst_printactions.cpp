// The roads to the print-outs: the printer choice (by name, refilled each time, no printer at
// all), the main window's preview, printer and Word actions, the settings window's test print,
// and its repair tool "Amboð" against the inspection stand-in.
#include "certificate/app/frmmain.h"
#include "certificate/app/frmselectprinter.h"
#include "certificate/app/frmsettings.h"
#include "certificate/app/frmshowsertificate.h"
#include "certificate/app/ledgrincontroller.h"
#include "certificate/app/modalrunner.h"
#include "certificate/app/qrcertificate.h"
#include "certificate/core/certcontext.h"
#include "platform/ui/reportpreview.h"
#include "standins/fve_service/fveservice.h"
#include "support/ui/modalwindows.h"
#include "support/fixtures.h"
#include "support/testdoubles.h"

#include "certfixture.h"

#include <QAction>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTreeView>
#include <QtTest>

using certfixture::certificateId;

namespace {

// Stands in for the printers through ScopedPrinters: a test sets `available` to choose which
// printers exist, and each successful print is kept in `jobs` so the test can check where it went
// and what it said.
class RecordingPrinters : public PrinterAccess
{
public:
    // One recorded print-out: the printer it went to, the document name it was given, and the
    // texts of its first page only.
    struct Job
    {
        QString printer;
        QString document;
        QStringList texts;
    };
    // The printer dialog's list comes from here, so assigning `available` during a test changes
    // what the next fill of the combo box offers.
    QStringList names() override { return available; }
    // The checks run in this order, so an empty list always reports NoPrinter, even for a name
    // that was never known; only a name present in `available` is printed and recorded.
    report::PrintResult print(const report::LaidOutReport &pages, const QString &printer, const QString &document) override
    {
        if (available.isEmpty())
            return report::PrintResult::NoPrinter;
        if (!available.contains(printer))
            return report::PrintResult::UnknownPrinter;
        // Only the first page's texts are kept; `front()` needs the laid-out report to have at
        // least one page.
        jobs.append({printer, document, pages.pages.front().texts()});
        return report::PrintResult::Printed;
    }
    QStringList available;
    QList<Job> jobs;
};
using ScopedPrinters = ScopedSeam<PrinterAccess, RecordingPrinters>;

// Gives the combo box items in display order, so they can be compared directly with `available`,
// order included.
QStringList comboItems(const QComboBox *combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// The message shown when no printer exists; both the printer-choice test and the print-action test
// expect exactly this text.
const QString NoPrinterText = QString::fromUtf8("Eingin prentari er settur upp á hesari telduni.");

} // namespace

// Each test gets a fresh program folder and context from init(), so changes a test makes to
// certificates or settings don't reach the next one.
class TestPrintActions : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void printerChoiceByName();
    void printAction();
    void previewActionAndDoubleClick();
    void editorPreviewButton();
    void wordAction();
    void settingsTestPrint_data();
    void settingsTestPrint();
    void repairToolNothingToDo();
    void repairToolGivesMissingPictures();
    void repairToolStopsAtUnknownStatus();
    void repairToolRepairsTheConfirmedCertificate_data();
    void repairToolRepairsTheConfirmedCertificate();

private:
    // Selects the certificate of that number in the list and makes its tab the active one.
    void select(TdfrmMain &window, CertList list, int number);
    // The inspection stand-in answering every download with the text, and the user key set.
    void serveAnswer(const QString &answer);

    // Created anew in init() and released in cleanup(); the context is opened on this folder's
    // path.
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<CertContext> m_context;
    // Held through a pointer so cleanup() can check its unexpected-prompt count before releasing
    // it.
    std::unique_ptr<ScopedPrompter> m_prompter;
    // Stays empty unless a test calls serveAnswer(); resetting an empty pointer in cleanup() does
    // nothing.
    std::unique_ptr<InspectionService> m_inspection;
};

// The folder is filled with the window's files and the small certificate set before the context is
// made, because LoadAllData() reads them from that path.
void TestPrintActions::init()
{
    m_folder = std::make_unique<ProgramFolder>();
    certfixture::prepareFolderForWindow(m_folder->path());
    certfixture::writeCertificates(m_folder->path(), certfixture::smallSet());
    m_context = std::make_unique<CertContext>(m_folder->path());
    m_context->LoadAllData();
    m_prompter = std::make_unique<ScopedPrompter>();
}

// Unexpected prompts are counted before anything is torn down; the context is released before the
// folder it was opened on.
void TestPrintActions::cleanup()
{
    QCOMPARE(m_prompter->get().unexpected, 0);
    m_inspection.reset();
    m_prompter.reset();
    m_context.reset();
    m_folder.reset();
}

// The tab index is `int(list)`, so the CertList values must follow the tab order. Rows are
// searched one by one, and each row's id is looked up in the context to compare the certificate's
// Number.
void TestPrintActions::select(TdfrmMain &window, CertList list, int number)
{
    window.findChild<QTabWidget *>(QStringLiteral("PageControl1"))->setCurrentIndex(int(list));
    CertListModel *model = window.listModel(list);
    for (int row = 0; row < model->rowCount(); ++row) {
        const TGenericSertificate *c = m_context->Certificates().FindById(model->certificateId(row));
        if (c && c->Number == number) {
            window.listView(list)->setCurrentIndex(model->index(row, 0));
            return;
        }
    }
    // Only reached when no row matched; QFAIL then ends this helper, and the test is marked as
    // failed.
    QFAIL("certificate not in the list");
}

// Each call replaces any earlier service. The scenario accepts the user key KEY-7 and returns
// `answer` as the raw body; the settings are then pointed at the new service's URL with that same
// key.
void TestPrintActions::serveAnswer(const QString &answer)
{
    m_inspection = std::make_unique<InspectionService>();
    QJsonObject scenario;
    scenario.insert(QStringLiteral("userKeys"), QJsonArray{QStringLiteral("KEY-7")});
    scenario.insert(QStringLiteral("rawAnswer"), answer);
    QString error;
    // A QVERIFY failing here returns only from this helper; the caller's test is still marked as
    // failed.
    QVERIFY2(m_inspection->loadScenario(scenario, &error), qPrintable(error));
    QVERIFY(m_inspection->listen(0));
    m_context->Settings().SetFveUrl(m_inspection->url());
    m_context->Settings().SetFveUserKey(QStringLiteral("KEY-7"));
}

// One dialog object is reused across four ChoosePrinter calls, so this checks that the list is
// refilled each time and that the choice follows the name, not the index.
void TestPrintActions::printerChoiceByName()
{
    ScopedPrinters printers;
    TdfrmSelectPrinter dialog;
    auto *combo = dialog.findChild<QComboBox *>(QStringLiteral("cbPrinter"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Vel prentara"));

    printers->available = {"Kontor", "Lager", "PDF"};
    int shown = 0;
    // Stands in for each modal run. Only the first showing changes the selection (index 1,
    // "Lager"); later showings accept whatever the dialog preselected.
    ScopedModalRunner runner([&](QDialog &d) {
        ++shown;
        auto *c = d.findChild<QComboBox *>(QStringLiteral("cbPrinter"));
        if (shown == 1) {
            // Wrapped in a void lambda because QCOMPARE does a bare return on failure, which can't
            // compile inside this int-returning runner.
            [&] { QCOMPARE(c->currentText(), QStringLiteral("Kontor")); }(); // the first at first
            c->setCurrentIndex(1);
        }
        d.accept();
        return int(QDialog::Accepted);
    });
    // Kontor, Lager, PDF with index 1 chosen gives "Lager".
    QCOMPARE(ChoosePrinter(dialog), QStringLiteral("Lager"));

    // Printers came and went: the list is the new one, and the choice is still "Lager", now at
    // another place.
    printers->available = {"Nýggjur", "PDF", "Kontor", "Lager"};
    // "Lager" is now at index 3, and the runner accepted without touching the combo box, so the
    // dialog itself reselected it by name.
    QCOMPARE(ChoosePrinter(dialog), QStringLiteral("Lager"));
    QCOMPARE(comboItems(combo), printers->available);

    // The printer chosen last is gone: the first is offered.
    printers->available = {"PDF", "Kontor"};
    QCOMPARE(ChoosePrinter(dialog), QStringLiteral("PDF"));
    // Three calls with printers present, and each one showed the dialog.
    QCOMPARE(shown, 3);

    // No printer at all: said so, and no empty choice is shown.
    printers->available.clear();
    // Queued for the error box that replaces the dialog when there are no printers.
    m_prompter->get().answer(mrOk);
    QCOMPARE(ChoosePrinter(dialog), QString());
    // Still three, so the empty case never opened the dialog.
    QCOMPARE(shown, 3);
    QCOMPARE(m_prompter->get().lastText(), NoPrinterText);
    QCOMPARE(m_prompter->get().seen.last().caption, QString::fromUtf8("Feilboð"));
}

// A print action that reaches the printer records a job. A printer that disappears while the
// dialog is open, or no printer at all, only gives a message.
void TestPrintActions::printAction()
{
    ScopedPrinters printers;
    printers->available = {"Kontor", "Lager"};
    LedgrinController controller(*m_context);
    TdfrmMain &window = controller.mainWindow();
    window.show();
    QAction *print = controller.findChild<QAction *>(QStringLiteral("acPrintDirect"));

    // Nothing selected: the usual message, no dialog.
    m_prompter->get().answer(mrOk);
    // Nothing is selected yet, so only the prompt appears and no job is recorded.
    print->trigger();
    QCOMPARE(m_prompter->get().lastText(), QString::fromUtf8("Vel eina linju í yvirlitinum fyrst"));

    QString pick = QStringLiteral("Lager");
    // Runs inside the modal after the printer was chosen, so a test can change the printers while
    // the dialog is still open.
    std::function<void()> whileOpen;
    ScopedModalRunner runner([&](QDialog &d) {
        auto *c = d.findChild<QComboBox *>(QStringLiteral("cbPrinter"));
        c->setCurrentIndex(c->findText(pick));
        if (whileOpen)
            whileOpen();
        d.accept();
        return int(QDialog::Accepted);
    });
    // Certificate 6 of the confirmed list; its print-out carries the document number 2024-0815.
    select(window, CertList::Confirmed, 6);
    print->trigger();
    QCOMPARE(printers->jobs.size(), 1);
    QCOMPARE(printers->jobs[0].printer, QStringLiteral("Lager"));
    QVERIFY(printers->jobs[0].texts.contains(QStringLiteral("2024-0815")));
    // The dialog is kept for the run.
    QCOMPARE(window.findChildren<TdfrmSelectPrinter *>().size(), 1);

    // The chosen printer goes away while the dialog is open: said so, nothing printed elsewhere.
    whileOpen = [&] { printers->available = {"Kontor"}; };
    // The hook removes "Lager" after it was picked, so the print meets an unknown printer; the job
    // count stays at one.
    m_prompter->get().answer(mrOk);
    print->trigger();
    QCOMPARE(printers->jobs.size(), 1);
    QCOMPARE(m_prompter->get().lastText(), QString::fromUtf8("Prentarin \"Lager\" er ikki longur til á hesari telduni."));

    // No printer any more.
    whileOpen = {};
    // The hook is cleared and the list emptied: the message is the no-printer text, and the single
    // dialog object is still the only one.
    printers->available.clear();
    m_prompter->get().answer(mrOk);
    print->trigger();
    QCOMPARE(m_prompter->get().lastText(), NoPrinterText);
    QCOMPARE(printers->jobs.size(), 1);
    QCOMPARE(window.findChildren<TdfrmSelectPrinter *>().size(), 1);
}

// Also checks that the preview action is disabled while a preview is open, and that a double-click
// in that time opens no second one; `shown` would then go past 1.
void TestPrintActions::previewActionAndDoubleClick()
{
    LedgrinController controller(*m_context);
    TdfrmMain &window = controller.mainWindow();
    window.show();
    QAction *preview = controller.findChild<QAction *>(QStringLiteral("acPrintPreview"));
    const QString pdf = m_folder->file(QStringLiteral("saved.pdf"));
    int shown = 0;
    ScopedModalRunner runner([&](QDialog &d) {
        ++shown;
        // The assertions sit in a void lambda because QVERIFY returns without a value; the runner
        // must still return an int.
        auto *p = qobject_cast<report::ReportPreview *>(&d);
        [&] {
            QVERIFY(p);
            QVERIFY(!preview->isEnabled());
            // The rejected certificate from the action, then the waiting one from the double-click.
            const QString expected = shown == 1 ? QStringLiteral("Rejceted: \nManglar undirskrift")
                                                : QStringLiteral("Not validated");
            QVERIFY(p->pages().pages.front().texts().contains(expected));
            // A double-click while the preview is open does nothing.
            controller.previewCertificate(window.SelectedCertificate(false)->Id, 0);
            // The PDF is named in the program's own file dialog, not Qt's English one.
            if (shown == 1) {
                // Stands in for the next file dialog and records its title and button text instead
                // of showing it.
                const auto dialog = cancelNextFileDialog();
                p->findChild<QAction *>(QStringLiteral("acSavePdf"))->trigger();
                QVERIFY(dialog->seen);
                QCOMPARE(dialog->title, QStringLiteral("Goym sum PDF"));
                QCOMPARE(dialog->accept, QStringLiteral("&Goym"));
            }
            // Writes the PDF on each showing; after the first one the test checks that the file is
            // non-empty.
            QVERIFY(p->savePdf(pdf));
        }();
        return int(QDialog::Accepted);
    });
    select(window, CertList::Rejected, 7);
    preview->trigger();
    QCOMPARE(shown, 1);
    // Re-enabled once the modal run returns.
    QVERIFY(preview->isEnabled());
    QVERIFY(QFileInfo(pdf).size() > 0);

    // A double-click on the waiting list previews its certificate.
    select(window, CertList::Waiting, 5);
    const QModelIndex index = window.listView(CertList::Waiting)->currentIndex();
    // Emits the view's signal directly, as a double-click would, with the waiting list's current
    // index.
    emit window.listView(CertList::Waiting)->doubleClicked(index);
    QCOMPARE(shown, 2);
}

// The runner sees the editor first; triggering its print action opens the preview as a nested
// modal, which the same runner handles second.
void TestPrintActions::editorPreviewButton()
{
    // The main window puts the print-outs behind the editor's preview button.
    LedgrinController controller(*m_context);
    controller.mainWindow();
    // Id of certificate 9 from the fixture set; the next line guards that it exists.
    const QString id = QStringLiteral("{00000000-0000-0000-0000-000000000009}");
    QVERIFY(m_context->Certificates().FindById(id));
    QStringList shown;
    QString caption;
    QStringList texts;
    ScopedModalRunner runner([&](QDialog &d) {
        // Object names are recorded in the order the modals opened; the expected order is editor,
        // then preview.
        shown << d.objectName();
        if (auto *editor = qobject_cast<TdfrmShowSertificate *>(&d)) {
            // A changed line goes to the print-out: the button saves before it shows.
            EditorGridModel *rows = editor->model(EditorGrid::Rows);
            // Changes the Master field of the first row so the preview can prove the edit was
            // saved before the print-out was built.
            rows->setData(rows->index(0, rows->fieldIndex("Master")), QString::fromUtf8("Óli á Bakka"));
            editor->findChild<QAction *>(QStringLiteral("acPrint"))->trigger();
        } else if (auto *p = qobject_cast<report::ReportPreview *>(&d)) {
            caption = p->windowTitle();
            texts = p->pages().pages.front().texts();
        }
        return int(QDialog::Accepted);
    });
    QVERIFY(controller.editCertificate(id, 0));
    QCOMPARE(shown, (QStringList{"dfrmShowSertificate", "qrCertificatePreview"}));
    QCOMPARE(caption, QString::fromUtf8("Veiðuváttan nummar: 9"));
    // On failure, the joined texts are printed to show what the preview held.
    QVERIFY2(texts.join(QLatin1Char('|')).contains(QString::fromUtf8("Óli á Bakka")), qPrintable(texts.join(QLatin1Char('|'))));
}

// The office-suite check depends on PATH. The scope guard puts the original back however the test
// ends, even after a failed comparison.
void TestPrintActions::wordAction()
{
    const QByteArray path = qgetenv("PATH");
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
    ScopedDesktop desktop;
    LedgrinController controller(*m_context);
    TdfrmMain &window = controller.mainWindow();
    window.show();
    QAction *word = controller.findChild<QAction *>(QStringLiteral("acPrintShowWithWord"));
    select(window, CertList::Open, 10);

    // No office suite: said so.
    qputenv("PATH", m_folder->path().toLocal8Bit());
    // Queued for the "not installed" error: PATH now holds only the program folder, which has no
    // writer program.
    m_prompter->get().answer(mrOk);
    word->trigger();
    QCOMPARE(m_prompter->get().lastText(), QString::fromUtf8("MS Word er ikki instalera á hesari telduni"));
    QCOMPARE(m_prompter->get().seen.last().caption, QString::fromUtf8("Feilboð"));
    QVERIFY(desktop->opened.isEmpty());

    // With one, the document is written and handed to the desktop.
    const QString bin = m_folder->file(QStringLiteral("bin"));
    QDir().mkpath(bin);
    // A do-nothing script named lowriter; its presence on PATH is what makes the action write the
    // document.
    fixtures::writeAll(bin + QStringLiteral("/lowriter"), "#!/bin/sh\n");
    // Execute permission is needed for the script to count as a program on PATH.
    QFile::setPermissions(bin + QStringLiteral("/lowriter"), QFile::ReadOwner | QFile::ExeOwner);
    qputenv("PATH", bin.toLocal8Bit());
    word->trigger();
    QCOMPARE(desktop->opened.size(), 1);
    QVERIFY(desktop->opened[0].endsWith(QStringLiteral(".fodt")));
    QVERIFY(QFileInfo(desktop->opened[0]).size() > 0);

    // Nothing opens it: the error names the file.
    desktop->result = false;
    m_prompter->get().answer(mrOk);
    word->trigger();
    // Once the desktop fails to open the file, the error text must contain that file's path, which
    // is the last one recorded.
    QVERIFY(m_prompter->get().lastText().contains(desktop->opened.last()));
}

// The advanced test print is expected in landscape and the simple one in portrait.
void TestPrintActions::settingsTestPrint_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("orientation");
    QTest::newRow("advanced") << "acTestSignatureA" << int(QPageLayout::Landscape);
    QTest::newRow("simple") << "acTestSignatureS" << int(QPageLayout::Portrait);
}

void TestPrintActions::settingsTestPrint()
{
    QFETCH(QString, action);
    QFETCH(int, orientation);
    TdfrmSettings window(*m_context);
    // The fields as typed, not yet saved.
    window.findChild<QLineEdit *>(QStringLiteral("edtName"))->setText(QStringLiteral("Nýtt Heiti P/F"));
    window.findChild<QLineEdit *>(QStringLiteral("edtSignature"))->setText(QStringLiteral("Rói"));
    // Compared with each picture element on every page to prove the first user signature is drawn.
    const QImage exporterPicture = m_context->UserSignatures().Picture(m_context->UserSignatures().GetItem(0));
    int shown = 0;
    ScopedModalRunner runner([&](QDialog &d) {
        ++shown;
        auto *p = qobject_cast<report::ReportPreview *>(&d);
        [&] {
            QVERIFY(p);
            const report::LaidOutReport &pages = p->pages();
            QCOMPARE(int(pages.page.orientation), orientation);
            QStringList texts;
            bool pictured = false;
            for (const report::Page &page : pages.pages) {
                texts << page.texts();
                for (const report::DrawOp &op : page.ops)
                    pictured = pictured || (op.element.kind == report::Element::Picture && op.element.picture == exporterPicture);
            }
            QVERIFY(texts.contains(QString::fromUtf8("Rejceted: \nTest við undirskrift")));
            // The name may be laid out alone or joined with the address, so both forms are
            // accepted.
            QVERIFY(texts.contains(QStringLiteral("Nýtt Heiti P/F")) || texts.contains(QStringLiteral("Nýtt Heiti P/F Vestara Bryggja 1")));
            QVERIFY(texts.contains(QStringLiteral("Rói")));
            QVERIFY(pictured);
        }();
        return int(QDialog::Accepted);
    });
    QAction *test = window.findChild<QAction *>(action);
    QVERIFY(test->isEnabled());
    test->trigger();
    QCOMPARE(shown, 1);
}

// Giving certificate 6 both picture ids leaves nothing to repair, so the button shows only the
// "nothing to do" box and never asks for confirmation.
void TestPrintActions::repairToolNothingToDo()
{
    // The confirmed certificate of the set has both picture ids.
    TGenericSertificate *confirmed = m_context->Certificates().FindById(QStringLiteral("{00000000-0000-0000-0000-000000000006}"));
    confirmed->ValidationSignatureImageId = 3;
    confirmed->ValidationStampId = 4;
    m_context->store().UpdateCertificate(confirmed);
    TdfrmSettings window(*m_context);
    auto *memo = window.findChild<QPlainTextEdit *>(QStringLiteral("memTools"));
    QVERIFY(memo);
    QVERIFY(memo->isReadOnly());
    // The notes box is read-only and begins with the builds this tool concerns.
    QVERIFY(memo->toPlainText().startsWith(QString::fromUtf8("Veiðiváttanir góðkendar í build 1 og 2")));
    m_prompter->get().answer(mrOk);
    window.findChild<QPushButton *>(QStringLiteral("btnCheckSignatures"))->click();
    QCOMPARE(m_prompter->get().seen.size(), 1);
    QCOMPARE(m_prompter->get().lastText(), QString::fromUtf8("Tú hevur ongar veiðuváttanir ið mangla undirskrift og stempil"));
}

namespace {

// Builds one `<response>` element. The `arg` calls fill the lowest remaining marker each time: id
// and status take %1 and %2, the signature id %3, the stamp id %4, and the base64 picture both %5
// places. For example, response(id, "confirmed", 21, 22) gives signature 21 and stamp 22 with the
// same picture bytes.
QString response(const QString &id, const QString &status, int signatureId, int stampId,
                 const QByteArray &pictureBytes = "picture bytes")
{
    const QString picture = QString::fromLatin1(pictureBytes.toBase64());
    return QStringLiteral("<response requestid=\"%1\" status=\"%2\" regtime=\"2024-05-04T11:00:00\">"
                          "<documentno>2024-0815</documentno><authority><name>FVE</name>"
                          "<signatureimage id=\"%3\" extension=\"jpg\" encoding=\"base64\">%5</signatureimage>"
                          "<stamp id=\"%4\" extension=\"jpg\" encoding=\"base64\">%5</stamp></authority></response>")
        .arg(id, status)
        .arg(signatureId)
        .arg(stampId)
        .arg(picture);
}

} // namespace

void TestPrintActions::repairToolGivesMissingPictures()
{
    // Two more confirmed certificates: one lacking both pictures (6 of the set), one only the stamp.
    auto partly = certfixture::advanced(30, csConfirmed, {{"COD", 5}});
    // The sent date places the certificate inside the period the repair looks at, like the set's
    // certificate 6.
    partly->SentDate = certfixture::at(2024, 5, 2);
    // Only the stamp is missing on certificate 30; its signature 5 must survive the repair.
    partly->ValidationSignatureImageId = 5;
    m_context->store().AddCertificate(partly.get());
    m_context->ReloadCertificates();
    // Certificate 6 gets 21/22, certificate 30 only stamp 32, rejected certificate 7 is skipped,
    // and the unknown id matches nothing, so two certificates are reported as updated.
    serveAnswer(QStringLiteral("<responses>") + response(certificateId(6), "confirmed", 21, 22)
                + response(certificateId(30), "confirmed", 31, 32) + response(certificateId(7), "rejected", 41, 42)
                + response(QStringLiteral("{unknown}"), "confirmed", 51, 52) + QStringLiteral("</responses>"));

    TdfrmSettings window(*m_context);
    // Answers are used in queue order: Yes to the confirmation question, then Ok to the result
    // box.
    m_prompter->get().answer(mrYes);
    m_prompter->get().answer(mrOk);
    window.findChild<QPushButton *>(QStringLiteral("btnCheckSignatures"))->click();
    QCOMPARE(m_prompter->get().seen.size(), 2);
    QCOMPARE(m_prompter->get().seen[0].text, QString::fromUtf8("Vil tú veruliga innlesa stempil og undirskrift?"));
    QCOMPARE(m_prompter->get().seen[1].text, QString::fromUtf8("2 veiðuváttanir blivu dagførdar við undirskrift og stempil"));

    // A second context read from disk proves the ids were stored, not just changed in memory.
    CertContext reread(m_folder->path());
    reread.LoadAllData();
    const TGenericSertificate *six = reread.Certificates().FindById(certificateId(6));
    QCOMPARE(six->ValidationSignatureImageId, 21);
    QCOMPARE(six->ValidationStampId, 22);
    const TGenericSertificate *thirty = reread.Certificates().FindById(certificateId(30));
    QCOMPARE(thirty->ValidationSignatureImageId, 5);
    QCOMPARE(thirty->ValidationStampId, 32);
    QCOMPARE(reread.Certificates().FindById(certificateId(7))->ValidationStampId, 0);
    const QString file = reread.file(certfiles::Signature);
    for (const int id : {21, 22, 32})
        QVERIFY(!GetSignatureData(id, file).isEmpty());
    // 31 was not stored because signature 5 was kept, 41 came with a rejected status, and 51
    // belongs to no certificate.
    for (const int id : {31, 41, 51})
        QVERIFY(GetSignatureData(id, file).isEmpty());
}

void TestPrintActions::repairToolStopsAtUnknownStatus()
{
    // Both responses are for certificate 6; the first is applied before the second's bogus status
    // stops the run.
    serveAnswer(QStringLiteral("<responses>") + response(certificateId(6), "confirmed", 21, 22)
                + response(certificateId(6), "bogus", 23, 24) + QStringLiteral("</responses>"));
    TdfrmSettings window(*m_context);
    m_prompter->get().answer(mrYes);
    m_prompter->get().answer(mrOk);
    window.findChild<QPushButton *>(QStringLiteral("btnCheckSignatures"))->click();
    // The confirmation question plus one error box that names the unknown status.
    QCOMPARE(m_prompter->get().seen.size(), 2);
    QVERIFY(m_prompter->get().lastText().contains(QStringLiteral("unknown certstatus: bogus")));
    // What was repaired before the bad answer stays repaired.
    CertContext reread(m_folder->path());
    reread.LoadAllData();
    QCOMPARE(reread.Certificates().FindById(certificateId(6))->ValidationSignatureImageId, 21);

    // An answer without any response: no message at all.
    serveAnswer(QStringLiteral("<responses/>"));
    // Reloaded so the in-memory certificates match what the first run stored.
    m_context->ReloadCertificates();
    TGenericSertificate *six = m_context->Certificates().FindById(certificateId(6));
    // A zero signature id gives the tool something to look for, so it asks its question again.
    six->ValidationSignatureImageId = 0;
    m_context->store().UpdateCertificate(six);
    // Only Yes is queued: an empty answer must add the question and no result box, which makes
    // three prompts in all.
    m_prompter->get().answer(mrYes);
    window.findChild<QPushButton *>(QStringLiteral("btnCheckSignatures"))->click();
    QCOMPARE(m_prompter->get().seen.size(), 3);
}

void TestPrintActions::repairToolRepairsTheConfirmedCertificate_data()
{
    // Certificates 50, 51 (...) carry one id, in this order in data.xml; the answer for that id
    // brings the signature 21 and the stamp 22.
    QTest::addColumn<QList<int>>("statuses");
    // The picture bytes every response carries, for both the signature and the stamp.
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QStringList>("idsAfter"); // signature/stamp of each
    QTest::addColumn<QString>("refused");      // what the error box says of the picture, or empty
    QTest::addColumn<int>("count");
    // Plain ints so the status values can go into the QList<int> column.
    const int open = csOpen, waiting = csWaiting, confirmed = csConfirmed;
    // A default service's usual signature picture, which the repair accepts.
    const QByteArray usual = InspectionService().signatureJpeg();
    QTest::newRow("an open copy before the confirmed one")
        << QList<int>{open, confirmed} << usual << QStringList{"0/0", "21/22"} << QString() << 1;
    QTest::newRow("a waiting copy before the confirmed one")
        << QList<int>{waiting, confirmed} << usual << QStringList{"0/0", "21/22"} << QString() << 1;
    QTest::newRow("two confirmed under one id")
        << QList<int>{confirmed, confirmed} << usual << QStringList{"21/22", "21/22"} << QString() << 2;
    // Too large a picture is refused: nothing is stored, the ids stay 0/0, and the count is 0.
    QTest::newRow("pictures of 20000 x 20000")
        << QList<int>{confirmed} << fixtures::flatJpeg(20000, 20000) << QStringList{"0/0"}
        << QStringLiteral("20000x20000 pix") << 0;
}

void TestPrintActions::repairToolRepairsTheConfirmedCertificate()
{
    QFETCH(QList<int>, statuses);
    QFETCH(QByteArray, picture);
    QFETCH(QStringList, idsAfter);
    QFETCH(QString, refused);
    QFETCH(int, count);
    // Adds certificates from number 50 with one shared id, one per status and in that order, each
    // sent on a date inside the repair's period.
    certfixture::addUnderOneId(*m_context, 50, statuses,
                               [](TGenericSertificate &c, int) { c.SentDate = certfixture::at(2024, 5, 2); });
    // The repeated id raises warnings on each load, so they are expected before the reload here
    // and again before the reread below.
    certfixture::expectRepeatedIdWarnings(50, int(statuses.size()));
    m_context->ReloadCertificates();
    serveAnswer(QStringLiteral("<responses>") + response(certificateId(50), "confirmed", 21, 22, picture) +
                QStringLiteral("</responses>"));
    // Snapshot of the signature file, used to show that a refused picture leaves it byte for byte
    // unchanged.
    const QByteArray picturesBefore = fixtures::readAll(m_context->file(certfiles::Signature));

    TdfrmSettings window(*m_context);
    m_prompter->get().answer(mrYes);
    // A refused picture adds an error box needing Ok, and a warning naming the certificate that
    // was not repaired.
    if (!refused.isEmpty()) {
        m_prompter->get().answer(mrOk);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("pictures of .*50\\} are not repaired")));
    }
    m_prompter->get().answer(mrOk);
    window.findChild<QPushButton *>(QStringLiteral("btnCheckSignatures"))->click();
    const auto &seen = m_prompter->get().seen;
    // Question and result box, plus the error box when the picture is refused.
    QCOMPARE(seen.size(), refused.isEmpty() ? 2 : 3);
    if (!refused.isEmpty()) {
        QCOMPARE(seen[1].kind, PromptKind::Error);
        QVERIFY2(seen[1].text.startsWith(QString::fromUtf8("Undirskrift og stempil til veiðuváttan nummar 50 vórðu ikki "
                                                           "goymd.\r\nMyndin er ov stór: ") + refused),
                 qPrintable(seen[1].text));
        QCOMPARE(fixtures::readAll(m_context->file(certfiles::Signature)), picturesBefore);
    }
    QCOMPARE(seen.last().text, QString::fromUtf8("%1 veiðuváttanir blivu dagførdar við undirskrift og stempil").arg(count));

    certfixture::expectRepeatedIdWarnings(50, int(statuses.size()));
    CertContext reread(m_folder->path());
    reread.LoadAllData();
    QStringList ids;
    // The ids are collected in the order the certificates are read back, matching the order of
    // `idsAfter`.
    for (const TGenericSertificate *c : reread.Certificates())
        if (c->Id == certificateId(50))
            ids << QStringLiteral("%1/%2").arg(c->ValidationSignatureImageId).arg(c->ValidationStampId);
    QCOMPARE(ids, idsAfter);
}

QTEST_MAIN(TestPrintActions)
#include "tst_printactions.moc"
