// The login dialog, the shutdown countdown, the debugger, the HTML window's PDF, and what the
// windows that show the server's pages and texts take from outside the program.
#include "auction/client/frmdebugger.h"
#include "auction/client/frmlogin.h"
#include "auction/client/htmlshow.h"
#include "auction/client/salelistframe.h"
#include "auction/client/shutdowntim.h"
#include "auction/client/terms.h"
#include "auction/client/winnerform.h"
#include "shared/ui/WidgetPrompter.h"

#include "support/externaltool.h"
#include "support/fixtures.h"
#include "support/testdoubles.h"
#include "support/ui/modalwindows.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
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
            // Typed into the name field, as a user does: selectFile() leaves the field alone once
            // it has the focus, which it gets at a moment of its own, and OK then has no name.
            auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(pdf);
            static_cast<QDialog *>(files)->accept(); // the file dialog's own accept, as OK runs it
        });
        auto *print = window.findChild<QAction *>(QStringLiteral("acPrint"));
        QVERIFY(print);
        print->trigger();
        QVERIFY(offered);
        QVERIFY2(prompter->seen.isEmpty(), qPrintable(prompter->lastText()));
        QVERIFY(fixtures::readAll(pdf + QStringLiteral(".pdf")).startsWith("%PDF"));
    }

    // A page from the server that names what lies outside the program: a device whose reading never
    // ends, a named pipe that never answers, a network address, a name in the current folder, a
    // picture file, style sheets, a picture of 3000 x 3000 pixels in a data: address. Every window
    // that shows such a page (the terms, the HTML window of the reports, the two pages of purchases
    // by sale place) shows its text and holds nothing that the page names; the HTML window still
    // prints it. The program's own embedded pictures still load.
    void pagesLoadNothingFromOutside_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("element"); // %1: the test's folder
        // Of the pictures the page holds, in pixels: at most 1 (nothing), or an own picture's 16.
        QTest::addColumn<int>("largestSide");

        // One white picture, 3000 pixels a side: a few kilobytes as PNG, 36 MB once decoded.
        static const QString hugePicture = [] {
            QImage image(3000, 3000, QImage::Format_Mono);
            image.fill(1);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
        }();
        const QString ownPicture = QStringLiteral("qt-project.org/styles/commonstyle/images/standardbutton-apply-16.png");
        const QList<std::tuple<const char *, QString, int>> elements = {
            {"zero device", QStringLiteral("<img src=\"file:///dev/zero\"><img src=\"/dev/zero\">"), 1},
            {"named pipe", QStringLiteral("<img src=\"file://%1/pipe\"><img src=\"%1/pipe\">"), 1},
            {"network address", QStringLiteral("<img src=\"http://127.0.0.1:9/mynd.png\">"), 1},
            {"name in the current folder", QStringLiteral("<img src=\"mynd.png\">"), 1},
            {"picture file", QStringLiteral("<img src=\"file://%1/mynd.png\"><img src=\"%1/mynd.png\">"), 1},
            {"style sheets", QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"stor.css\">"
                                            "<style>@import url(\"file://%1/stor.css\");</style>"), 0},
            {"huge data: picture", QStringLiteral("<img src=\"") + hugePicture + QStringLiteral("\">"), 1},
            {"own picture (qrc:)", QStringLiteral("<img src=\"qrc:/") + ownPicture + QStringLiteral("\">"), 16},
            {"own picture (:/)", QStringLiteral("<img src=\":/") + ownPicture + QStringLiteral("\">"), 16},
        };
        for (const char *window : {"terms", "report", "places", "lines"})
            for (const auto &[name, element, side] : elements)
                QTest::addRow("%s: %s", window, name) << QString::fromLatin1(window) << element << side;
    }
    void pagesLoadNothingFromOutside()
    {
        QFETCH(QString, window);
        QFETCH(QString, element);
        QFETCH(int, largestSide);
        if (largestSide > 1 && !QFile::exists(QStringLiteral(":/qt-project.org/styles/commonstyle/images/standardbutton-apply-16.png")))
            QSKIP("this Qt has no such embedded picture");

        QTemporaryDir dir;
        QVERIFY(writePicture(dir.filePath(QStringLiteral("mynd.png"))));
        fixtures::writeAll(dir.filePath(QStringLiteral("stor.css")), "p { font-size: 60pt; }");
        QVERIFY(fixtures::putInTheWay(QStringLiteral("named pipe"), dir.filePath(QStringLiteral("pipe"))));
        // Relative names would be taken from the current folder.
        struct CurrentFolder
        {
            QString was = QDir::currentPath();
            ~CurrentFolder() { QDir::setCurrent(was); }
        } restore;
        QVERIFY(QDir::setCurrent(dir.path()));

        const QString marker = QStringLiteral("Treytir fyri keyp á uppboðnum");
        const QString named = QString(element).replace(QStringLiteral("%1"), dir.path());
        const bool head = named.startsWith(QLatin1String("<link")); // style sheets are named in the head
        const QString page = QStringLiteral("<html><head>") + (head ? named : QString()) + QStringLiteral("</head><body><p>")
                             + marker + QStringLiteral("</p>") + (head ? QString() : named)
                             + QStringLiteral("<p>Góðtak ella avvís.</p></body></html>");

        std::unique_ptr<QWidget> shown;
        QTextBrowser *browser = nullptr;
        TformHtmlShow *report = nullptr;
        if (window == QLatin1String("terms")) {
            auto *terms = new TdfrmTerms;
            shown.reset(terms);
            terms->setHtml(page);
            browser = terms->findChild<QTextBrowser *>(QStringLiteral("WebBrowser1"));
        } else if (window == QLatin1String("report")) {
            report = new TformHtmlShow;
            shown.reset(report);
            const QString file = dir.filePath(QStringLiteral("htmlRep.html"));
            fixtures::writeAll(file, page.toUtf8());
            report->Navigate(file);
            browser = report->Browser();
        } else {
            auto *frame = new TfrmMergedSalelist(SaleListSource());
            shown.reset(frame);
            frame->ShowBoughtPage(true);
            browser = frame->findChild<QTextBrowser *>(window == QLatin1String("places") ? QStringLiteral("wbBought")
                                                                                        : QStringLiteral("wbBoughtVessel"));
            QVERIFY(browser);
            browser->setHtml(page);
        }
        QVERIFY(browser);
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown.get(), 30000));
        // Painted whole, wherever the page lies in the window: every picture in it is asked for.
        const QImage painted = browser->viewport()->grab(QRect(QPoint(0, 0), QSize(2000, 2000))).toImage();
        QVERIFY(!painted.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(browser->toPlainText().contains(marker), 30000);
        QVERIFY(browser->toPlainText().contains(QStringLiteral("Góðtak ella avvís.")));

        // What the document holds for each picture it names, and what came of the style sheets.
        QTextDocument *doc = browser->document();
        int largest = 0;
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (!format.isImageFormat())
                    continue;
                const QString name = format.toImageFormat().name();
                const QVariant held = doc->resource(QTextDocument::ImageResource, QUrl::fromEncoded(name.toUtf8()));
                QImage image;
                if (held.userType() == QMetaType::QImage)
                    image = held.value<QImage>();
                else if (held.userType() == QMetaType::QPixmap)
                    image = held.value<QPixmap>().toImage();
                else if (held.userType() == QMetaType::QByteArray)
                    image = QImage::fromData(held.toByteArray());
                largest = std::max({largest, image.width(), image.height()});
            }
        if (largestSide > 1)
            QCOMPARE(largest, largestSide); // an own picture, whole
        else
            QVERIFY2(largest <= largestSide, qPrintable(QString::number(largest)));
        const QTextCursor at = doc->find(marker);
        QVERIFY(!at.isNull());
        QVERIFY(at.charFormat().fontPointSize() != 60);

        if (report) {
            // Printing lays the page out anew: the printed pictures are no larger.
            ScopedPrompter prompter;
            const QString pdf = dir.filePath(QStringLiteral("side.pdf"));
            QVERIFY(report->SavePdf(pdf));
            QVERIFY(fixtures::readAll(pdf).startsWith("%PDF"));
            if (externalToolFound(QStringLiteral("pdfimages"))) {
                // "page num type width height ..." under two heading lines.
                const QStringList rows = runExternalTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                             .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                for (const QString &row : rows.mid(2)) {
                    const QStringList cells = row.simplified().split(QLatin1Char(' '));
                    QVERIFY2(cells.size() > 4 && cells.at(3).toInt() <= std::max(largestSide, 1)
                                 && cells.at(4).toInt() <= std::max(largestSide, 1),
                             qPrintable(row));
                }
            }
        }
    }

    // Names and texts of the server in labels and message boxes are shown as typed: as markup, a
    // picture it names would be loaded and shown in their place.
    void serverTextInLabelsShowsAsTyped_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addRow("winner") << "lblwinner";
        QTest::addRow("winner's extra text") << "lblExtrainfo";
        QTest::addRow("message box") << "qt_msgbox_label";
    }
    void serverTextInLabelsShowsAsTyped()
    {
        QFETCH(QString, where);
        QTemporaryDir dir;
        QVERIFY(writePicture(dir.filePath(QStringLiteral("mynd.png"))));
        const QString text = QStringLiteral("<img src=\"file://%1/mynd.png\" width=\"400\" height=\"300\">Jóan við Á")
                                 .arg(dir.path());

        QString shownText;
        int shownHeight = -1;
        const auto look = [&](QWidget *w) {
            auto *label = w->findChild<QLabel *>(where);
            if (!label)
                return;
            shownText = label->text();
            shownHeight = label->sizeHint().height();
        };
        if (where == QLatin1String("qt_msgbox_label")) {
            whenModal([&](QWidget *w) {
                look(w);
                if (auto *box = qobject_cast<QMessageBox *>(w))
                    box->done(0);
            });
            WidgetPrompter().show(PromptRequest{PromptKind::Information, QStringLiteral("Boð"), text});
        } else {
            TformHagstaBod winner;
            winner.Fill(text, text, QStringLiteral("21,50"));
            winner.show();
            QVERIFY(QTest::qWaitForWindowExposed(&winner));
            look(&winner);
        }
        QCOMPARE(shownText, text);
        QVERIFY2(shownHeight > 0 && shownHeight < 300, qPrintable(QString::number(shownHeight)));
    }

private:
    // A picture a page or a label could name: 400 x 300 pixels, red.
    static bool writePicture(const QString &path)
    {
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(Qt::red);
        return picture.save(path);
    }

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
