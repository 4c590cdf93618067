// The editor's small dialogs: the weight factor's refusals and questions, the pick lists over the
// lookup tables, the product-code dialog kept with its last entries, and the editor applying both.
#include "certificate/app/editordialogs.h"
#include "certificate/app/frmshowsertificate.h"
#include "certificate/app/modalrunner.h"
#include "certificate/core/certcontext.h"
#include "support/fixtures.h"
#include "support/testdoubles.h"

#include "certfixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtTest>

// Each test function, and each data row, gets a new program folder and prompter from init();
// cleanup() checks the prompter before both are destroyed.
class TestEditorDialogs : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void factorRefusals_data();
    void factorRefusals();
    void factorKeys_data();
    void factorKeys();
    void emptyPickList();
    void productCodeKeptAndApplied();
    void multiplyInEditor();

private:
    // Held by unique_ptr so init() can replace them before every test and cleanup() can destroy
    // them in a set order.
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<ScopedPrompter> m_prompter;
};

void TestEditorDialogs::init()
{
    m_folder = std::make_unique<ProgramFolder>();
    m_prompter = std::make_unique<ScopedPrompter>();
}

void TestEditorDialogs::cleanup()
{
    // Fails the test if the prompter counted any unexpected prompt during the test.
    QCOMPARE(m_prompter->get().unexpected, 0);
    m_prompter.reset();
    m_folder.reset();
}

void TestEditorDialogs::factorRefusals_data()
{
    QTest::addColumn<bool>("check");
    QTest::addColumn<QString>("factor");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QString>("text");
    // Each row sets the result to -1 before accept(). If accept() refuses and keeps the dialog
    // open, the result stays -1.
    QTest::addColumn<int>("result"); // -1: stays open
    QTest::newRow("nothing checked") << false << "0,5" << QList<int>{mrOk} << "Vel í minstalagið eitt fiskaslag" << -1;
    QTest::newRow("no number") << true << "x" << QList<int>{mrOk} << "x er ikki eitt kommatal" << -1;
    QTest::newRow("zero") << true << "0" << QList<int>{mrOk} << "Faktorur kann ikki verða 0" << -1;
    // A factor of 1 changes no weight. After Yes, the dialog closes as Rejected rather than
    // Accepted.
    QTest::newRow("one: nothing changes, Yes")
        << true << "1,00" << QList<int>{mrYes}
        << "Faktorurin tú hevur valt at falda við, er 1 tvs. at vektinar verða ikki broyttar, er hetta rætt?"
        << int(QDialog::Rejected);
    // The typed "0,5" is echoed in the question with two decimals, as "0,50".
    QTest::newRow("half, Yes") << true << "0,5" << QList<int>{mrYes}
                               << "Vil tú veruliga broyta vektinar á valdu linjum við faktorinum 0,50?"
                               << int(QDialog::Accepted);
    QTest::newRow("half, No stays") << true << "0,5" << QList<int>{mrNo}
                                    << "Vil tú veruliga broyta vektinar á valdu linjum við faktorinum 0,50?" << -1;
}

void TestEditorDialogs::factorRefusals()
{
    QFETCH(bool, check);
    QFETCH(QString, factor);
    QFETCH(QList<int>, answers);
    QFETCH(QString, text);
    QFETCH(int, result);
    TdfrmMultiplyFactor dialog;
    // Item 1 of the species list is "HAD". Checking it is why an accepted row reports
    // checkedValues() == {"HAD"}.
    dialog.setValues({"cod", "HAD"}, {"0302.50"});
    if (check)
        dialog.findChild<QTreeWidget *>("lvSpecies")->topLevelItem(1)->setCheckState(0, Qt::Checked);
    dialog.findChild<QLineEdit *>("edtFactor")->setText(factor);
    // Answers must be queued before accept(), because the refusals and questions appear
    // synchronously inside it.
    for (int a : answers)
        (*m_prompter)->answer(ModalResult(a));
    dialog.setResult(-1);
    dialog.accept();
    QCOMPARE(m_prompter->get().lastText(), text);
    QCOMPARE(dialog.result(), result);
    if (result == QDialog::Accepted) {
        QCOMPARE(dialog.factor(), 0.5);
        QCOMPARE(dialog.checkedValues(), QStringList{"HAD"});
    }
}

void TestEditorDialogs::factorKeys_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("digits and comma") << "2,5" << "2,5";
    // Key clicks pass only digits and the comma: "1.5" loses its point and shows "15", and "a1b"
    // keeps only "1".
    QTest::newRow("a point is dropped") << "1.5" << "15";
    QTest::newRow("letters are dropped") << "a1b" << "1";
}

void TestEditorDialogs::factorKeys()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    TdfrmMultiplyFactor dialog;
    auto *edit = dialog.findChild<QLineEdit *>("edtFactor");
    edit->clear();
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), shown);
}

void TestEditorDialogs::emptyPickList()
{
    // A new, empty folder gives empty lookup tables, so the importer pick list has no rows.
    LookupTables tables(m_folder->path());
    TdfrmSelectImporter dialog(tables);
    QCOMPARE(dialog.windowTitle(), QString::fromUtf8("Vel innflytara"));
    QCOMPARE(dialog.findChild<QTreeWidget *>("lv1")->topLevelItemCount(), 0);
    (*m_prompter)->answer(mrOk);
    dialog.setResult(-1);
    dialog.accept();
    QCOMPARE(m_prompter->get().lastText(), QStringLiteral("Vel eina linju"));
    // With no line to pick, accept() shows "Vel eina linju" and the dialog does not close.
    QCOMPARE(dialog.result(), -1);
}

void TestEditorDialogs::productCodeKeptAndApplied()
{
    certfixture::prepareFolderForWindow(m_folder->path());
    CertContext context(m_folder->path());
    context.LoadAllData();
    TdfrmShowSertificate editor(context);
    editor.LoadCertificate(nullptr);
    // Two rows, COD and HAD. Row 0 already carries 0302.11, so the first dialog, left at its
    // default scope, must change only row 1.
    auto c = certfixture::advanced(1, csOpen, {{"COD", 1}, {"HAD", 2}});
    c->Rows[0]->ProductCode = QStringLiteral("0302.11");
    editor.FillRows(c->Rows);
    int shown = 0;
    // The runner is called once per SetProductCode(). On the second call it rejects unless the
    // combo box still shows the last entry, 0302.50. It then picks all lines and enters 0302.70.
    ScopedModalRunner runner([&](QDialog &dialog) {
        if (++shown == 1) {
            dialog.findChild<QComboBox *>("cbProductCode")->setEditText(QStringLiteral("0302.50"));
        } else {
            // The same dialog, with the last entries.
            if (dialog.findChild<QComboBox *>("cbProductCode")->currentText() != QLatin1String("0302.50"))
                return int(QDialog::Rejected);
            dialog.findChild<QRadioButton *>("rbAllLines")->setChecked(true);
            dialog.findChild<QComboBox *>("cbProductCode")->setEditText(QStringLiteral("0302.70"));
        }
        return int(QDialog::Accepted);
    });
    EditorGridModel *m = editor.model(EditorGrid::Rows);
    const int code = m->fieldIndex("ProductCode");
    editor.SetProductCode();
    QCOMPARE(m->index(0, code).data().toString(), QStringLiteral("0302.11"));
    QCOMPARE(m->index(1, code).data().toString(), QStringLiteral("0302.50"));
    QVERIFY(editor.RowsModified);
    editor.SetProductCode();
    QCOMPARE(m->index(0, code).data().toString(), QStringLiteral("0302.70"));
    QCOMPARE(m->index(1, code).data().toString(), QStringLiteral("0302.70"));
}

void TestEditorDialogs::multiplyInEditor()
{
    certfixture::prepareFolderForWindow(m_folder->path());
    CertContext context(m_folder->path());
    context.LoadAllData();
    TdfrmShowSertificate editor(context);
    editor.LoadCertificate(nullptr);
    // Rows hold cod 100, COD 200 and HAD 300. The species list offers "cod" and "HAD", so "cod"
    // and "COD" share one entry. Checking it with factor 0,5 halves the first two rows (100→50,
    // 200→100) and leaves HAD at 300.
    editor.FillRows(certfixture::advanced(1, csOpen, {{"cod", 100}, {"COD", 200}, {"HAD", 300}})->Rows);
    QStringList offered;
    ScopedModalRunner runner([&](QDialog &dialog) {
        auto *species = dialog.findChild<QTreeWidget *>("lvSpecies");
        for (int i = 0; i < species->topLevelItemCount(); ++i)
            offered << species->topLevelItem(i)->text(0);
        species->topLevelItem(0)->setCheckState(0, Qt::Checked);
        dialog.findChild<QLineEdit *>("edtFactor")->setText(QStringLiteral("0,5"));
        (*m_prompter)->answer(mrYes);
        dialog.accept();
        // Returning the dialog's own result passes the outcome of accept() back to
        // MultiplyWeights().
        return dialog.result();
    });
    editor.MultiplyWeights();
    QCOMPARE(offered, (QStringList{"cod", "HAD"}));
    EditorGridModel *m = editor.model(EditorGrid::Rows);
    const int weight = m->fieldIndex("Weight");
    QCOMPARE(m->index(0, weight).data().toString(), QStringLiteral("50"));
    QCOMPARE(m->index(1, weight).data().toString(), QStringLiteral("100"));
    QCOMPARE(m->index(2, weight).data().toString(), QStringLiteral("300"));
}

QTEST_MAIN(TestEditorDialogs)
#include "tst_editordialogs.moc"
