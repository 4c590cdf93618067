// The login dialog, the shutdown countdown, the debugger and the HTML window's PDF.
#include "auction/client/frmdebugger.h"
#include "auction/client/frmlogin.h"
#include "auction/client/htmlshow.h"
#include "auction/client/shutdowntim.h"

#include "support/externaltool.h"
#include "support/fixtures.h"
#include "support/testdoubles.h"
#include "support/ui/modalwindows.h"

#include <QApplication>
#include <QFileDialog>
#include <QPrinterInfo>
#include <QAction>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

class SmallWindows : public QObject
{
    Q_OBJECT
private slots:
    void loginDialogFields()
    {
        TfrmLogin dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Innrita"));
        auto *user = dlg.findChild<QLineEdit *>("edtUser");
        auto *pw = dlg.findChild<QLineEdit *>("edtPassword");
        auto *label = dlg.findChild<QLabel *>("lblUser");
        auto *seller = dlg.findChild<QRadioButton *>("rbSeljari");
        QVERIFY(user && pw && label && seller);
        QVERIFY(dlg.findChild<QRadioButton *>("rbKeypari")->isChecked());
        QCOMPARE(pw->echoMode(), QLineEdit::Password);
        QCOMPARE(label->text(), QStringLiteral("Keypara nr:"));
        QVERIFY(dlg.findChild<QLabel *>("lblVer")->text().contains(QLatin1String("  (Build ")));

        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        user->setText("b17");
        QTest::mouseClick(seller, Qt::LeftButton);
        QCOMPARE(label->text(), QStringLiteral("Seljara nr:"));
        QVERIFY(dlg.sellerChosen());
        QTRY_VERIFY(user->hasFocus());
        pw->setText("pw");
        QCOMPARE(dlg.userText(), QStringLiteral("b17"));
        QCOMPARE(dlg.password(), QStringLiteral("pw"));
    }

    void loginProviderOpensTheDialog()
    {
        DialogLoginProvider provider;
        QTimer::singleShot(0, [] {
            QTRY_VERIFY(QApplication::activeModalWidget());
            auto *dlg = qobject_cast<TfrmLogin *>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            QCOMPARE(dlg->focusWidget()->objectName(), QStringLiteral("edtUser"));
            dlg->findChild<QLineEdit *>("edtUser")->setText("12");
            dlg->findChild<QLineEdit *>("edtPassword")->setText("secret");
            QTest::mouseClick(dlg->findChild<QPushButton *>("btnOK"), Qt::LeftButton);
        });
        const auto entry = provider.ask(nullptr);
        QVERIFY(entry.has_value());
        QCOMPARE(entry->user, QStringLiteral("12"));
        QCOMPARE(entry->password, QStringLiteral("secret"));
        QVERIFY(!entry->seller);

        QTimer::singleShot(0, [] {
            QTRY_VERIFY(QApplication::activeModalWidget());
            QTest::mouseClick(QApplication::activeModalWidget()->findChild<QPushButton *>("btnCancel"), Qt::LeftButton);
        });
        QVERIFY(!provider.ask(nullptr).has_value());
        provider.done();
    }

    void sitePicturesOpenTheirAddress()
    {
        ScopedDesktop desktop;
        TfrmLogin dlg;
        QTest::mouseClick(dlg.findChild<QLabel *>("imgMarket"), Qt::LeftButton);
        QCOMPARE(desktop->opened, QStringList{QLatin1String(MarketSiteUrl)});
    }

    void countdownSteps_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("0 s: ends on the first tick") << 0 << QStringList{"Forritið steðgar um: 0 sekund..."};
        QTest::newRow("2 s: ends on the third tick")
            << 2 << QStringList{"Forritið steðgar um: 2 sekund...", "Forritið steðgar um 1 sekund...", "Forritið steðgar nú.."};
        QTest::newRow("5 s: ends on the sixth tick")
            << 5
            << QStringList{"Forritið steðgar um: 5 sekund...", "Forritið steðgar um 4 sekund...", "Forritið steðgar um 3 sekund...",
                           "Forritið steðgar um 2 sekund...", "Forritið steðgar um 1 sekund...", "Forritið steðgar nú.."};
    }
    void countdownSteps()
    {
        QFETCH(int, seconds);
        QFETCH(QStringList, labels);
        int ended = 0;
        TformShutdownTim w([&] { ++ended; });
        QTimer *timer = parkedTimer(w);
        QVERIFY(timer);
        // The test is the clock: inside the modal window it reads the label, then ticks, until the
        // window ends the program (with a bound, so a countdown that never ends fails instead of
        // hanging).
        QStringList seen;
        int ticks = 0;
        bool runningAtEveryTick = true;
        QTimer::singleShot(0, &w, [&] {
            auto *status = w.findChild<QLabel *>("lblStatus");
            while (ended == 0 && ticks <= seconds + 2) {
                runningAtEveryTick = runningAtEveryTick && timer->isActive() && w.isVisible();
                seen << status->text();
                QMetaObject::invokeMethod(timer, "timeout");
                ++ticks;
            }
            if (w.isVisible())
                w.done(QDialog::Rejected);
        });
        w.StartCountdown(QStringLiteral("Ongin servari á: 127.0.0.1:3300"), seconds);
        QCOMPARE(ended, 1);
        QCOMPARE(ticks, seconds + 1);
        QVERIFY(runningAtEveryTick);
        QCOMPARE(seen, labels);
        QCOMPARE(w.count(), seconds + 1);
        QVERIFY(!timer->isActive());
        QCOMPARE(w.findChild<QProgressBar *>("ProgressBar1")->value(), seconds);
        QCOMPARE(w.findChild<QPlainTextEdit *>("memShotDownMsg")->toPlainText(), QStringLiteral("Ongin servari á: 127.0.0.1:3300"));
    }

    void shutDownButtonEndsAtOnce_data()
    {
        QTest::addColumn<int>("key"); // 0: the button is clicked
        QTest::newRow("button") << 0;
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }
    void shutDownButtonEndsAtOnce()
    {
        QFETCH(int, key);
        int ended = 0;
        TformShutdownTim w([&] { ++ended; });
        QTimer *timer = parkedTimer(w);
        QVERIFY(timer);
        QTimer::singleShot(0, &w, [&] {
            if (key)
                QTest::keyClick(&w, Qt::Key(key));
            else
                QTest::mouseClick(w.findChild<QPushButton *>("btnShutDown"), Qt::LeftButton);
            if (w.isVisible())
                w.done(QDialog::Rejected);
        });
        w.StartCountdown(QStringLiteral("bye"), 5);
        QCOMPARE(ended, 1);
        QCOMPARE(w.count(), 0);
        QVERIFY(!timer->isActive());
    }

    // Lines logged while the debugger is closed show when it opens, the newest MaxLines of them
    // in order; once open, lines go straight in.
    void debuggerKeepsTheNewestLinesWhileClosed()
    {
        TfrmDebugger debugger;
        const int logged = TfrmDebugger::MaxLines + 3;
        for (int i = 0; i < logged; ++i)
            debugger.addLine(QStringLiteral("line %1").arg(i));
        QCOMPARE(debugger.memo()->blockCount(), 1); // nothing laid out yet
        debugger.show();
        const QStringList lines = debugger.memo()->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), TfrmDebugger::MaxLines);
        QCOMPARE(lines.first(), QStringLiteral("line 3"));
        QCOMPARE(lines.last(), QStringLiteral("line %1").arg(logged - 1));
        debugger.addLine(QStringLiteral("open"));
        QVERIFY(debugger.memo()->toPlainText().endsWith(QStringLiteral("\nopen")));
        QCOMPARE(debugger.memo()->blockCount(), TfrmDebugger::MaxLines);
    }

    // "PDF" of the HTML window (where "Print" goes on a machine without a printer) writes the
    // page as a PDF file; a file that cannot be written says so and leaves nothing behind.
    void htmlWindowWritesPdf()
    {
        ScopedPrompter prompter;
        QTemporaryDir dir;
        TformHtmlShow window;
        window.setWindowTitle(QStringLiteral("Skrásett keyp "));
        window.Browser()->setHtml(QStringLiteral("<html><body><p>Toskur 1.200 kg á 21,50 kr</p></body></html>"));
        QVERIFY(window.findChild<QAction *>(QStringLiteral("acSavePdf")));
        const QString pdf = dir.filePath(QStringLiteral("keyp.pdf"));
        QVERIFY(window.SavePdf(pdf));
        QVERIFY2(prompter->seen.isEmpty(), qPrintable(prompter->lastText()));
        QVERIFY(fixtures::readAll(pdf).startsWith("%PDF"));
        if (externalToolFound(QStringLiteral("pdftotext")))
            QVERIFY(runExternalTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")})
                        .contains(QStringLiteral("Toskur 1.200 kg á 21,50 kr")));

        prompter->answer(mrOk);
        const QString nowhere = dir.filePath(QStringLiteral("onki/keyp.pdf"));
        QVERIFY(!window.SavePdf(nowhere));
        QCOMPARE(prompter->seen.size(), 1);
        QCOMPARE(prompter->seen.last().caption, QStringLiteral("Feilboð"));
        QVERIFY(prompter->seen.last().text.contains(nowhere));
        QVERIFY(!QFile::exists(nowhere));
    }

    // "Print" on a machine without a printer offers the PDF file instead of an empty printer
    // choice: the file dialog comes up, and the page is written where the user says.
    void printWithoutPrinterWritesPdf()
    {
        if (!QPrinterInfo::availablePrinters().isEmpty())
            QSKIP("this machine has a printer");
        ScopedPrompter prompter;
        QTemporaryDir dir;
        TformHtmlShow window;
        window.Browser()->setHtml(QStringLiteral("<html><body><p>Hýsa 300 kg</p></body></html>"));
        window.show();
        const QString pdf = dir.filePath(QStringLiteral("prenta")); // ".pdf" is added
        bool offered = false;
        whenModal([&](QWidget *w) {
            auto *files = qobject_cast<QFileDialog *>(w);
            if (!files)
                return;
            offered = true;
            files->selectFile(pdf);
            static_cast<QDialog *>(files)->accept(); // the file dialog's own accept, as OK runs it
        });
        auto *print = window.findChild<QAction *>(QStringLiteral("acPrint"));
        QVERIFY(print);
        print->trigger();
        QVERIFY(offered);
        QVERIFY2(prompter->seen.isEmpty(), qPrintable(prompter->lastText()));
        QVERIFY(fixtures::readAll(pdf + QStringLiteral(".pdf")).startsWith("%PDF"));
    }

private:
    // The countdown's one-second timer, checked and then parked so far ahead that only the
    // test's own ticks count, however slowly the machine runs.
    static QTimer *parkedTimer(TformShutdownTim &w)
    {
        auto *timer = w.findChild<QTimer *>("Timer1");
        if (!timer || timer->interval() != 1000)
            return nullptr;
        timer->setInterval(24 * 60 * 60 * 1000);
        return timer;
    }
};

QTEST_MAIN(SmallWindows)
#include "tst_smallwindows.moc"
