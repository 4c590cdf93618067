// The settings window's web-service, exporter, country and signature tabs over a folder, the
// inspection user-key check, and the connection tests against the stand-ins.
#include "certificate/app/frmsettings.h"
#include "certificate/app/ledgrinservices.h"
#include "certificate/app/modalrunner.h"
#include "certificate/core/certcontext.h"
#include "standins/fve_service/fveservice.h"
#include "standins/market_service/marketservice.h"
#include "support/ui/modalwindows.h"
#include "support/fixtures.h"
#include "support/jpegmaker.h"
#include "support/testdoubles.h"

#include "certfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

class TestSettingsWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void exporterSave_data();
    void exporterSave();
    void exporterRequiredRefusesToClose();
    void httpsSwitch_data();
    void httpsSwitch();
    void webServicesSaved();
    void countryTab();
    void pictureChosenInOurDialog();
    void signaturePictures();
    void picturesUsedByCertificatesAreKept();
    void importerPictureMayBeUnused();
    void signatureFilesRefused_data();
    void signatureFilesRefused();
    void userKeyCheck_data();
    void userKeyCheck();
    void connectionTests_data();
    void connectionTests();

private:
    QString jpeg(const QString &name, int extraBytes = 0);
    std::unique_ptr<ProgramFolder> m_folder;
    // Each test runs over a fresh program folder with its data loaded and a scripted prompter
    // installed. Windows are built on the shared context, and a second CertContext over the same
    // folder shows whether a value reached the files or stayed only in memory.
    std::unique_ptr<CertContext> m_context;
    std::unique_ptr<ScopedPrompter> m_prompter;
};

// The folder comes first because the context is opened on its path. LoadAllData runs before any
// window is built, so the window starts from the folder's stored settings and pictures. The
// prompter is installed last and answers only what a test scripts.
void TestSettingsWindow::init()
{
    m_folder = std::make_unique<ProgramFolder>();
    m_context = std::make_unique<CertContext>(m_folder->path());
    m_context->LoadAllData();
    m_prompter = std::make_unique<ScopedPrompter>();
}

void TestSettingsWindow::cleanup()
{
    // A box shown without a scripted answer counts as unexpected and fails the test here, before
    // the prompter that counted it is released.
    QCOMPARE(m_prompter->get().unexpected, 0);
    m_prompter.reset();
    // Released in the reverse order of creation: the context goes before the folder it was opened
    // on.
    m_context.reset();
    m_folder.reset();
    // The file chooser is static on the window class. Clearing it keeps a chooser lambda that
    // captured a finished test's locals (as signaturePictures and signatureFilesRefused do) from
    // being called later.
    TdfrmSettings::setFileChooser({});
}

// Writes a 170 x 50 dark-blue JPEG into the program folder and returns its path. With extraBytes
// above zero the file is zero-padded to that total, so 16 * 1024 * 1024 gives exactly 16777216
// bytes. With zero the encoded picture is written as it is.
QString TestSettingsWindow::jpeg(const QString &name, int extraBytes)
{
    QImage image(170, 50, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    if (extraBytes > 0)
        bytes.append(QByteArray(extraBytes - bytes.size(), '\0')); // pads to exactly extraBytes
    const QString path = m_folder->file(name);
    fixtures::writeAll(path, bytes);
    return path;
}

// An empty error means the save must succeed. A blank field, including one of spaces only, must be
// refused with that field's own message.
void TestSettingsWindow::exporterSave_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("error");
    QTest::newRow("all given") << "P/F Fisk" << "Bryggjan 1" << "J. J." << "";
    QTest::newRow("blank name") << "  " << "Bryggjan 1" << "J. J." << QString::fromUtf8("Navn skal ásetast");
    QTest::newRow("blank address") << "P/F Fisk" << "" << "J. J." << QString::fromUtf8("Addressa skal ásetast");
    QTest::newRow("blank signature") << "P/F Fisk" << "Bryggjan 1" << " " << QString::fromUtf8("Signaturur skal ásetast");
}

// The OK answer is scripted only for the failing rows, so a box shown on a good save is caught as
// unexpected in cleanup.
void TestSettingsWindow::exporterSave()
{
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, signature);
    QFETCH(QString, error);
    TdfrmSettings window(*m_context);
    window.findChild<QLineEdit *>("edtName")->setText(name);
    window.findChild<QLineEdit *>("edtAddress")->setText(address);
    window.findChild<QLineEdit *>("edtSignature")->setText(signature);
    if (!error.isEmpty())
        m_prompter->get().answer(mrOk);
    window.findChild<QPushButton *>("btnSaveExporter")->click();
    if (error.isEmpty()) {
        QCOMPARE(m_prompter->get().seen.size(), 0);
        // A second context read from the folder shows the values were written to the files, not
        // only held in the window's context.
        CertContext reread(m_folder->path());
        QCOMPARE(reread.Settings().GetExporterName(), name);
        QCOMPARE(reread.Settings().GetExporterSignature(), signature);
    } else {
        QCOMPARE(m_prompter->get().seen.size(), 1);
        QCOMPARE(m_prompter->get().seen[0].text, error);
        QCOMPARE(m_prompter->get().seen[0].caption, QString::fromUtf8("Feilboð"));
        // A refused save leaves even the in-memory exporter name untouched, and the folder starts
        // without one.
        QCOMPARE(m_context->Settings().GetExporterName(), QString());
    }
}

// With ExporterRequired set, closing with blank exporter fields shows the first missing field's
// message and keeps the window open. Once all three fields are filled, the same button saves and
// closes.
void TestSettingsWindow::exporterRequiredRefusesToClose()
{
    TdfrmSettings window(*m_context);
    window.ExporterRequired = true;
    window.show();
    m_prompter->get().answer(mrOk);
    window.findChild<QPushButton *>("btnClose")->click();
    QVERIFY(window.isVisible());
    QCOMPARE(m_prompter->get().lastText(), QString::fromUtf8("Navn skal ásetast"));
    window.findChild<QLineEdit *>("edtName")->setText("P/F Fisk");
    window.findChild<QLineEdit *>("edtAddress")->setText("Bryggjan 1");
    window.findChild<QLineEdit *>("edtSignature")->setText("J. J.");
    window.findChild<QPushButton *>("btnClose")->click();
    QVERIFY(!window.isVisible());
    // The close saved the fields into the shared context, not only the ones checked on screen.
    QCOMPARE(m_context->Settings().GetExporterAddress(), QStringLiteral("Bryggjan 1"));
}

// For each address, checked is what the field must hold after the HTTPS box is switched on, and
// unchecked is what it holds after the box is switched off again. Surrounding blanks are dropped
// and the scheme is lowered to http or https.
void TestSettingsWindow::httpsSwitch_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QString>("unchecked");
    // The path of a service may be case-sensitive: only the scheme changes.
    QTest::newRow("capitals, blanks around") << " HTTP://Insp.FO/WebService.exe " << "https://Insp.FO/WebService.exe"
                                             << "http://Insp.FO/WebService.exe";
    QTest::newRow("scheme in capitals") << "HTTPS://a.fo/Soap/IFve" << "https://a.fo/Soap/IFve" << "http://a.fo/Soap/IFve";
    QTest::newRow("no scheme is left alone") << "a.fo/http/X" << "a.fo/http/X" << "a.fo/http/X";
    QTest::newRow("already https stays https") << "https://a.fo/x" << "https://a.fo/x" << "http://a.fo/x";
}

void TestSettingsWindow::httpsSwitch()
{
    QFETCH(QString, address);
    QFETCH(QString, checked);
    QFETCH(QString, unchecked);
    // A stored http address is set here, and the test requires the box to start unchecked before
    // its two clicks.
    m_context->Settings().SetFveUrl(QStringLiteral("http://x"));
    TdfrmSettings window(*m_context);
    auto *url = window.findChild<QLineEdit *>("edtFVEURL");
    auto *https = window.findChild<QCheckBox *>("chkUseHTTPS");
    QVERIFY(!https->isChecked());
    url->setText(address);
    https->click();
    QCOMPARE(url->text(), checked);
    https->click();
    QCOMPARE(url->text(), unchecked);
}

// The attach option stays hidden until status updates are switched on. The inspection and market
// addresses each have their own save button, and both are pressed before the folder is read again.
void TestSettingsWindow::webServicesSaved()
{
    TdfrmSettings window(*m_context);
    window.show();
    auto *sendUpdates = window.findChild<QCheckBox *>("chkSendUpdates");
    auto *attach = window.findChild<QCheckBox *>("chkAttachPDFFile");
    QVERIFY(!attach->isVisible());
    sendUpdates->click();
    QVERIFY(attach->isVisible());
    attach->click();
    window.findChild<QLineEdit *>("edtUserkey")->setText("KEY-1");
    window.findChild<QLineEdit *>("edtFVEURL")->setText("http://127.0.0.1:1/fve");
    window.findChild<QPushButton *>("btnSaveFVE")->click();
    window.findChild<QLineEdit *>("edtKavrinURL")->setText("http://127.0.0.1:1/kavrin");
    window.findChild<QPushButton *>("btnSaveKavrin")->click();
    CertContext reread(m_folder->path());
    QCOMPARE(reread.Settings().GetFveUserKey(), QStringLiteral("KEY-1"));
    QCOMPARE(reread.Settings().GetFveUrl(), QStringLiteral("http://127.0.0.1:1/fve"));
    QVERIFY(reread.Settings().GetFveSendStatusUpdates());
    QVERIFY(reread.Settings().GetFveAttachPdfFile());
    QCOMPARE(reread.Settings().GetKavrinUrl(), QStringLiteral("http://127.0.0.1:1/kavrin"));
    // Unchecking the first takes the second with it.
    sendUpdates->click();
    QVERIFY(!attach->isChecked());
    QVERIFY(!attach->isVisible());
}

// The country group stays hidden until a default country is marked as set, with EU preselected.
// Picking Japan is stored at once: the reread right after the click shows it without any save
// button.
void TestSettingsWindow::countryTab()
{
    TdfrmSettings window(*m_context);
    window.show();
    window.setActiveTab(TdfrmSettings::Country);
    auto *isSet = window.findChild<QCheckBox *>("chkDefaultImportCountryIsSet");
    auto *group = window.findChild<QGroupBox *>("grpLand");
    QVERIFY(!isSet->isChecked());
    QVERIFY(!group->isVisible());
    QVERIFY(window.findChild<QRadioButton *>("rgrpEU")->isChecked());
    isSet->click();
    QVERIFY(group->isVisible());
    window.findChild<QRadioButton *>("rgrpJAPAN")->click();
    CertContext reread(m_folder->path());
    QVERIFY(reread.Settings().GetImportCountryIsSet());
    QCOMPARE(reread.Settings().GetImportCountry(), icJapan);
}

// A picture is chosen in the program's own file dialog, not Qt's English one.
void TestSettingsWindow::pictureChosenInOurDialog()
{
    TdfrmSettings window(*m_context);
    window.show();
    // The next file dialog is recorded and cancelled, so no picture is loaded; only its title and
    // accept label are checked.
    const auto dialog = cancelNextFileDialog();
    window.findChild<QAction *>("acLoadSignature")->trigger();
    QVERIFY(dialog->seen);
    QCOMPARE(dialog->title, QStringLiteral("Opna"));
    QCOMPARE(dialog->accept, QStringLiteral("&Opna"));
}

// The chooser hands out the two files in order, one per load, and the position label reads
// current/count.
void TestSettingsWindow::signaturePictures()
{
    QStringList files{jpeg("one.jpg"), jpeg("two.jpg")};
    TdfrmSettings::setFileChooser([&](QWidget *) { return files.takeFirst(); });
    TdfrmSettings window(*m_context);
    window.show();
    auto *use = window.findChild<QCheckBox *>("chkUseSignature");
    auto *position = window.findChild<QLabel *>("lblSignatureIndexCaption");
    QVERIFY(!use->isVisible());
    QVERIFY(!window.findChild<QAction *>("acDeleteSignature")->isEnabled());
    // With no pictures yet, delete and test are disabled and the use box is hidden.
    QVERIFY(!window.findChild<QAction *>("acTestSignatureA")->isEnabled());

    window.findChild<QAction *>("acLoadSignature")->trigger();
    QCOMPARE(position->text(), QStringLiteral("1/1"));
    QVERIFY(use->isChecked()); // the first picture is in use
    window.findChild<QAction *>("acLoadSignature")->trigger();
    QCOMPARE(position->text(), QStringLiteral("2/2"));
    QVERIFY(!use->isChecked()); // a second is not
    // Loading moves to the newest picture, so the last of two has a previous one but no next.
    QVERIFY(window.findChild<QAction *>("acPrior")->isEnabled());
    QVERIFY(!window.findChild<QAction *>("acNext")->isEnabled());

    use->click(); // moves the mark
    {
        CertContext reread(m_folder->path());
        // A reread from the files shows both pictures, with the second marked active and exactly
        // one of the two having Use set.
        reread.LoadAllData();
        QCOMPARE(reread.UserSignatures().Count(), 2);
        QCOMPARE(reread.UserSignatures().IndexOfActive(), 1);
        QCOMPARE(int(reread.UserSignatures().GetItem(0)->Use) + int(reread.UserSignatures().GetItem(1)->Use), 1);
    }
    // Unchecking the exporter picture is refused.
    m_prompter->get().answer(mrOk);
    use->click();
    QVERIFY(use->isChecked());
    QCOMPARE(m_prompter->get().lastText(), QString::fromUtf8("Ein undirskrift skal altíð verða vald"));

    // The picture in use cannot be deleted; the other one can, after the question.
    m_prompter->get().answer(mrOk);
    window.findChild<QAction *>("acDeleteSignature")->trigger();
    QCOMPARE(m_prompter->get().lastText(), QString::fromUtf8("Tú kann ikki strika undirskriftina ið er vald at brúka"));
    // Going back to the first picture, which no longer carries the mark, makes it deletable once
    // the question is answered Yes.
    window.findChild<QAction *>("acPrior")->trigger();
    QCOMPARE(position->text(), QStringLiteral("1/2"));
    m_prompter->get().answer(mrYes);
    window.findChild<QAction *>("acDeleteSignature")->trigger();
    // After the delete the panel shows the one picture left, at position 1/1.
    QCOMPARE(m_context->UserSignatures().Count(), 1);
    QCOMPARE(position->text(), QStringLiteral("1/1"));
}

// Two exporter pictures are added, the first in use. Certificates 31 and 33 point at the second
// picture's guid and 32 at none, so deleting the second must be refused and must name the two
// certificates that use it.
void TestSettingsWindow::picturesUsedByCertificatesAreKept()
{
    AddSignatureUser(jpeg("a.jpg"), true, m_context->file(certfiles::SignatureUser));
    AddSignatureUser(jpeg("b.jpg"), false, m_context->file(certfiles::SignatureUser));
    // AddSignatureUser writes to the signature file, so the context reloads its list to see both
    // pictures.
    m_context->ReloadUserSignatures();
    const QString guid = m_context->UserSignatures().GetItem(1)->Guid;
    std::vector<std::unique_ptr<TGenericSertificate>> set;
    for (int number : {31, 32, 33}) {
        set.push_back(certfixture::advanced(number, csOpen, {{"COD", 1}}));
        if (number != 32)
            set.back()->ExporterSignatureImageId = guid;
    }
    certfixture::writeCertificates(m_folder->path(), set);
    m_context->ReloadCertificates();

    TdfrmSettings window(*m_context);
    // Shows the picture at index 1, the one whose guid the certificates hold.
    window.showSignature(false, 1);
    m_prompter->get().answer(mrOk);
    window.findChild<QAction *>("acDeleteSignature")->trigger();
    // The numbers in reverse list order, one a line; nothing deleted.
    QCOMPARE(m_prompter->get().lastText(),
             QString::fromUtf8("Undirskriftin kann ikki strikast, tí hon er brúkt í veiðváttan:\r\n33\r\n31"));
    // The refusal left both pictures in the context's list.
    QCOMPARE(m_context->UserSignatures().Count(), 2);
}

// Unlike the exporter's picture, the importer's may be left with none active. Unchecking it is
// allowed and stored, and deleting the only picture leaves an empty panel with no use box or
// position label.
void TestSettingsWindow::importerPictureMayBeUnused()
{
    AddSignatureUser(jpeg("i.jpg"), true, m_context->file(certfiles::SignatureImporter));
    m_context->ReloadImporterSignatures();
    TdfrmSettings window(*m_context);
    window.show();
    auto *use = window.findChild<QCheckBox *>("chkUseSignatureImporter");
    QVERIFY(use->isChecked());
    use->click();
    QVERIFY(!use->isChecked());
    CertContext reread(m_folder->path());
    reread.LoadAllData();
    QCOMPARE(reread.ImporterSignatures().Count(), 1);
    QVERIFY(!reread.ImporterSignatures().GetActive());
    // Deleting the last importer picture empties the panel.
    m_prompter->get().answer(mrYes);
    window.findChild<QAction *>("acDeleteSignatureImporter")->trigger();
    QCOMPARE(m_context->ImporterSignatures().Count(), 0);
    QVERIFY(!use->isVisible());
    QVERIFY(!window.findChild<QLabel *>("lblSignatureImporterIndexCaption")->isVisible());
}

// When size is above zero, it pads the generated JPEG to that many bytes. When content is given,
// it replaces the file outright. An empty error means the picture must be accepted. 16 * 1024 *
// 1024 bytes is the largest file taken; one byte more is refused.
void TestSettingsWindow::signatureFilesRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("content"); // when not empty, the file's bytes
    QTest::addColumn<QString>("error");
    QTest::newRow("16 MB accepted") << "ok.jpg" << 16 * 1024 * 1024 << QByteArray() << "";
    QTest::newRow("16 MB and a byte refused") << "big.jpg" << 16 * 1024 * 1024 + 1 << QByteArray()
                                              << QString::fromUtf8("Støddin kann ikki verða meira enn 16 MB.");
    // Only the .jpg extension is taken, in either case, as this row and the next show.
    QTest::newRow("jpeg extension refused") << "pic.jpeg" << 0 << QByteArray() << "Undirskriftin skal verða JPG mynd";
    QTest::newRow("upper-case JPG accepted") << "PIC.JPG" << 0 << QByteArray() << "";
    // Pictures as phones and scanners write them.
    QTest::newRow("12 Mpx progressive photo accepted") << "photo.jpg" << 0 << jpegmaker::photo(4000, 3000, true, false) << "";
    QTest::newRow("A4 4:4:4 scan at 300 dpi accepted")
        << "scan.jpg" << 0 << jpegmaker::photo(2480, 3508, false, true, 95) << "";
    // A picture of 81 million pixels in a few hundred bytes: refused from its header, never decoded.
    QTest::newRow("9000 x 9000 pixels refused")
        << "flat.jpg" << 0 << fixtures::flatJpeg(9000, 9000)
        << QString::fromUtf8("Myndin er ov stór: 9000x9000 pix, 0,3 MB. Ein mynd kann í mesta lagi vera 10000 pix "
                             "í vídd og hædd, 64 milliónir pix í alt og 16 MB.");
    // A picture cut short, and a file of no picture: refused as damaged, in the user's words only.
    QTest::newRow("cut short refused") << "cut.jpg" << 0 << jpegmaker::encode({.width = 640, .height = 480}).left(2000)
                                       << QString::fromUtf8("JPG myndin kann ikki lesast: myndin endar ov tíðliga");
    QTest::newRow("no JPEG refused") << "text.jpg" << 0 << QByteArray("not a picture")
                                     << QString::fromUtf8("JPG myndin kann ikki lesast: hetta er ikki ein JPEG mynd");
    // A thousand scans behind stray bytes: refused as libjpeg reaches the 65th.
    const QByteArray stray("\xFF\x00\x00\x06", 4);
    QTest::newRow("1000 scans refused")
        << "scans.jpg" << 0
        << jpegmaker::beforeEachScan(jpegmaker::firstScanRepeated(jpegmaker::encode({.progressive = true}), 1000), stray)
        << QString::fromUtf8("Myndin er ov tung at lesa: hon er goymd í meira enn 64 skanningum. Ein mynd kann í mesta "
                             "lagi vera goymd í 64.");
}

// The file is first written through jpeg() under the row's name, so it carries the row's extension
// even when content then overwrites its bytes. The chooser then returns that one path.
void TestSettingsWindow::signatureFilesRefused()
{
    QFETCH(QString, name);
    QFETCH(int, size);
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    const QString path = jpeg(name, size);
    if (!content.isEmpty())
        fixtures::writeAll(path, content);
    TdfrmSettings::setFileChooser([&](QWidget *) { return path; });
    TdfrmSettings window(*m_context);
    if (!error.isEmpty())
        m_prompter->get().answer(mrOk);
    window.findChild<QAction *>("acLoadSignature")->trigger();
    // An accepted file adds exactly one picture to the empty list; a refused one adds none.
    QCOMPARE(m_context->UserSignatures().Count(), error.isEmpty() ? 1 : 0);
    if (!error.isEmpty())
        QCOMPARE(m_prompter->get().lastText(), error);
}

// stored is the key already in the settings, and typed is what gets entered in the settings window
// if it opens. prompts are matched, in order, as prefixes of the boxes shown. A key of a single
// space counts as missing.
void TestSettingsWindow::userKeyCheck_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("prompts");
    QTest::newRow("key set: nothing asked") << "KEY" << "" << true << QStringList{};
    QTest::newRow("key entered in the window") << " " << "NEWKEY" << true
                                               << QStringList{QString::fromUtf8("FVE brúkaralykil manglar")};
    QTest::newRow("still no key") << "" << "" << false
                                  << QStringList{QString::fromUtf8("FVE brúkaralykil manglar"), "Onki bleiv sent til FVE"};
}

// One OK is scripted per expected box. The modal runner stands in for the settings window that the
// check opens: it types the key, saves it and returns Accepted.
void TestSettingsWindow::userKeyCheck()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, result);
    QFETCH(QStringList, prompts);
    m_context->Settings().SetFveUserKey(stored);
    for (int i = 0; i < prompts.size(); ++i)
        m_prompter->get().answer(mrOk);
    int shown = 0;
    bool focusOnKey = false;
    ScopedModalRunner runner([&](QDialog &dialog) -> int {
        ++shown;
        auto *key = dialog.findChild<QLineEdit *>("edtUserkey");
        // Records whether the window was told to put the focus on the key field.
        focusOnKey = qobject_cast<TdfrmSettings *>(&dialog)->FocusControl == key;
        key->setText(typed);
        dialog.findChild<QPushButton *>("btnSaveFVE")->click();
        return int(QDialog::Accepted);
    });
    // CheckFVEUserKey returns whether a key is present at the end. The window opens only when a
    // box is expected, and then just once.
    QCOMPARE(CheckFVEUserKey(*m_context), result);
    QCOMPARE(shown, prompts.isEmpty() ? 0 : 1);
    QCOMPARE(focusOnKey, shown == 1);
    QCOMPARE(m_prompter->get().seen.size(), prompts.size());
    for (int i = 0; i < prompts.size(); ++i)
        QVERIFY(m_prompter->get().seen[i].text.startsWith(prompts[i]));
}

void TestSettingsWindow::connectionTests_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("text");
    QTest::newRow("market up") << "kavrin" << "" << QString::fromUtf8("Sambandið til Kavrin er íordan");
    QTest::newRow("market empty hello") << "kavrin" << "empty" << "Unable to esablish connection to Kavrin";
    QTest::newRow("inspection up") << "fve" << "" << QString::fromUtf8("Sambandið til FVE er íordan");
    QTest::newRow("inspection fault") << "fve" << "fault" << "closed for lunch";
}

void TestSettingsWindow::connectionTests()
{
    QFETCH(QString, service);
    QFETCH(QString, mode);
    QFETCH(QString, text);
    QJsonObject scenario{{"hello", "here"}};
    if (!mode.isEmpty())
        scenario["failures"] = QJsonObject{{"hello", QJsonObject{{"mode", mode}, {"text", "closed for lunch"}}}};
    MarketService market;
    InspectionService inspection;
    QString error;
    QVERIFY(market.loadScenario(scenario, &error));
    QVERIFY(inspection.loadScenario(scenario, &error));
    QVERIFY(market.listen(0));
    QVERIFY(inspection.listen(0));
    m_context->Settings().SetKavrinUrl(market.url());
    m_context->Settings().SetFveUrl(inspection.url());
    TdfrmSettings window(*m_context);
    m_prompter->get().answer(mrOk);
    window.findChild<QPushButton *>(service == "fve" ? "btnTestFVE" : "btnTestKavrin")->click();
    QCOMPARE(m_prompter->get().seen.size(), 1);
    QVERIFY2(m_prompter->get().seen[0].text.contains(text), qPrintable(m_prompter->get().seen[0].text));
    // A working connection is reported as information, a failure as an error.
    QCOMPARE(m_prompter->get().seen[0].kind, mode.isEmpty() ? PromptKind::Information : PromptKind::Error);
}

QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
