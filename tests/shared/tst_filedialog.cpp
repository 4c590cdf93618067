// Every file dialog of both programs is one routine's, in the program's words: the dialog to save
// a report or an export, and the one to open a picture.
#include "shared/ui/filedialog.h"
#include "support/fixtures.h"
#include "support/testdoubles.h"
#include "support/ui/modalwindows.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

class TestFileDialog : public QObject
{
    Q_OBJECT
private slots:
    void dialogSpeaksFaroese_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("accept");
        QTest::newRow("save, with a caption") << int(FileDialogMode::Save) << "Goym sum PDF" << "Goym sum PDF" << "&Goym";
        QTest::newRow("save, no caption") << int(FileDialogMode::Save) << "" << "Goym sum" << "&Goym";
        QTest::newRow("open") << int(FileDialogMode::Open) << "" << "Opna" << "&Opna";
    }
    void dialogSpeaksFaroese()
    {
        QFETCH(int, mode);
        QFETCH(QString, caption);
        QFETCH(QString, title);
        QFETCH(QString, accept);
        QString shownTitle;
        QStringList labels, buttons, tips, heads;
        bool seen = false;
        whenModal([&](QWidget *w) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            if (!dialog)
                return;
            seen = true;
            shownTitle = dialog->windowTitle();
            for (const char *name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
                if (auto *label = dialog->findChild<QLabel *>(QLatin1String(name)))
                    labels << label->text();
            for (QAbstractButton *b : dialog->findChild<QDialogButtonBox *>()->buttons())
                buttons << b->text();
            for (QToolButton *b : dialog->findChildren<QToolButton *>())
                if (!b->toolTip().isEmpty())
                    tips << b->toolTip();
            QAbstractItemModel *model = dialog->findChild<QTreeView *>()->model();
            for (int c = 0; c < model->columnCount(); ++c)
                heads << model->headerData(c, Qt::Horizontal).toString();
            dialog->reject();
        });
        QCOMPARE(AskFileName(nullptr, FileDialogMode(mode), caption, QStringLiteral("XML (*.xml)")), QString());
        QVERIFY(seen);
        QCOMPARE(shownTitle, title);
        QCOMPARE(labels, (QStringList{"Leita í:", "Fílu&navn:", "Fíluslag:"}));
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"&Angra", accept}));
        tips.sort();
        QCOMPARE(tips, (QStringList{"Aftur", "Fram", "Ger nýggja mappu", "Listi", "Mappan uppi yvir", "Smálutir"}));
        QCOMPARE(heads, (QStringList{"Navn", "Stødd", "Slag", "Broytt"}));
    }

    // A file that is there already: one to save over is asked about in our own question (a no
    // brings the dialog back), one to open is simply taken. A proposed name stands in the name
    // field, and no extension is added where none is asked for.
    void fileThatIsThere_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("questions");
        QTest::newRow("save: asked, no then yes") << int(FileDialogMode::Save) << 2;
        QTest::newRow("open: not asked") << int(FileDialogMode::Open) << 0;
    }
    void fileThatIsThere()
    {
        QFETCH(int, mode);
        QFETCH(int, questions);
        QTemporaryDir dir;
        const QString there = dir.filePath(QStringLiteral("Keyp 2026"));
        fixtures::writeAll(there, "old");
        ScopedPrompter prompter;
        prompter->answer(mrNo);
        prompter->answer(mrYes);
        QStringList proposed;
        ModalWatcher answer([&](QWidget *w) {
            if (auto *dialog = qobject_cast<QFileDialog *>(w)) {
                auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                proposed << name->text();
                // Typed, as a user does: the dialog may still be reading its folder.
                name->setText(there);
                static_cast<QDialog *>(dialog)->accept();
            }
        });
        QCOMPARE(AskFileName(nullptr, FileDialogMode(mode), QString(), QStringLiteral("Allar fílur (*)"),
                             QStringLiteral("Keyp 2026")),
                 there);
        QCOMPARE(prompter->seen.size(), questions);
        QCOMPARE(proposed.size(), questions ? 2 : 1);
        QCOMPARE(proposed.value(0), QStringLiteral("Keyp 2026"));
        if (questions)
            QCOMPARE(prompter->lastText(), QStringLiteral("Fílan %1 er longu til.\nVilt tú skifta hana út?").arg(there));
    }
};

QTEST_MAIN(TestFileDialog)
#include "tst_filedialog.moc"
