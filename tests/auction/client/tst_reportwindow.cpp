// The report window with pages of our own: a report shown in parts prints and saves as PDF whole,
// part after part, holding one part's layout at a time; a word of many thousand letters from the
// server goes over several lines instead of widening the page; the PDF file dialog speaks Faroese.
#include "auction/client/htmlshow.h"

#include "auction/session/reportpages.h"
#include "shared/peakmemory.h"
#include "shared/systemreason.h"
#include "support/externaltool.h"
#include "support/fixtures.h"
#include "support/testdoubles.h"
#include "support/ui/modalwindows.h"

#include <QAction>
#include <QComboBox>
#include <QProgressDialog>
#include <QScrollBar>
#include <QSet>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

namespace {

// A price-response answer: rounds of the given numbers of bidders, each bidder's id its own.
QString priceResponseAnswer(const QList<int> &bidders, const QString &lotText = QStringLiteral("Toskur"))
{
    QString answer = QStringLiteral("<r>");
    int id = 100000;
    for (int r = 0; r < bidders.size(); ++r) {
        answer += QStringLiteral("<lot recid=\"%1\" text=\"%2\" pricebegin=\"20\">").arg(r + 1).arg(lotText);
        for (int b = 0; b < bidders.at(r); ++b)
            answer += QStringLiteral("<state buyerid=\"%1\" buyername=\"Keypari\" price_begin=\"12.5\" price_end=\"11\""
                                     " ntuser=\"pc\" computername=\"PC\"/>")
                          .arg(id++);
        answer += QStringLiteral("</lot>");
    }
    return answer + QStringLiteral("</r>");
}

// Lots of the bid rounds, each lot's text its own.
QList<TLotInfo> lots(int count, const QString &text = QString())
{
    QList<TLotInfo> out;
    for (int i = 0; i < count; ++i) {
        TLotInfo lot;
        lot.LotText = text.isEmpty() ? QStringLiteral("Lot%1").arg(200000 + i) : text;
        lot.PriceBegin = 20;
        lot.Activated = 45356.5;
        out << lot;
    }
    return out;
}

} // namespace

class TestReportWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The window showing the report (its whole page written to its file, as the reports do).
    void navigate(TformHtmlShow &window, const QString &page, const QStringList &parts)
    {
        const QString path = m_dir.filePath(QStringLiteral("report.html"));
        fixtures::writeAll(path, page.toUtf8());
        window.NavigateParts(path, parts);
    }

private slots:
    // Saved as PDF, a report of many parts holds every row of every part, in order, and the
    // saving holds no more memory than a few parts' layouts.
    void pdfHoldsEveryPart_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QString>("rowPattern");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("limitMb");
        const QString priceResponse = *PriceResponsePage(priceResponseAnswer({250, 10, 40, 300}));
        QTest::newRow("price response, a round split over parts")
            << priceResponse << PriceResponseParts(priceResponse, 100) << QStringLiteral("1\\d{5}") << 600 << 6;
        const QList<TLotInfo> day = lots(1000);
        QTest::newRow("bid rounds of a long day") << BidRoundsPage(day) << TablePageParts(BidRoundsPage(day), 50)
                                                  << QStringLiteral("Lot2\\d{5}") << 1000 << 6;
    }
    void pdfHoldsEveryPart()
    {
        if (!externalToolFound(QStringLiteral("pdftotext")))
            QSKIP("pdftotext is not installed");
        QFETCH(QString, page);
        QFETCH(QStringList, parts);
        QFETCH(QString, rowPattern);
        QFETCH(int, rows);
        QFETCH(int, limitMb);
        QVERIFY(parts.size() > 1);
        TformHtmlShow window;
        window.setWindowTitle(QStringLiteral("Útskrift"));
        navigate(window, page, parts);
        const QString pdf = m_dir.filePath(QStringLiteral("report.pdf"));
        const peakmemory::Meter meter;
        QVERIFY(window.SavePdf(pdf));
        const qint64 grew = meter.growthMb();
        QVERIFY2(meter.below(limitMb), qPrintable(QStringLiteral("%1 MB").arg(grew)));
        const QString text = runExternalTool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
        const QRegularExpression row(QStringLiteral("\\b(") + rowPattern + QStringLiteral(")\\b"));
        QStringList seen;
        for (auto it = row.globalMatch(text); it.hasNext();)
            seen << it.next().captured(1);
        QCOMPARE(seen.size(), rows);
        QStringList sorted = seen;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(seen, sorted);
        QCOMPARE(QSet<QString>(seen.begin(), seen.end()).size(), rows);
        // The window still shows the part it showed.
        QCOMPARE(window.ShownPart(), 0);
    }

    // A report that stops printing part-way, by "Angra" in the progress window or because the
    // program is asked to end, leaves no file (nor a file begun) and prints no further part.
    void pdfStoppedPartWay_data()
    {
        QTest::addColumn<bool>("programEnds");
        QTest::newRow("the user stops it") << false;
        QTest::newRow("the program is asked to end") << true;
    }
    void pdfStoppedPartWay()
    {
        QFETCH(bool, programEnds);
        ScopedExit exit;
        const QList<TLotInfo> day = lots(300);
        TformHtmlShow window;
        navigate(window, BidRoundsPage(day), TablePageParts(BidRoundsPage(day), 50));
        QDir folder(m_dir.filePath(QStringLiteral("stopped")));
        QVERIFY(folder.mkpath(QStringLiteral(".")));
        int partsSeen = 0;
        // Runs in the first pause between parts.
        QTimer::singleShot(0, &window, [&] {
            auto *progress = window.findChild<QProgressDialog *>(QStringLiteral("dfrmPrintProgress"));
            partsSeen = progress ? progress->maximum() : -1;
            if (programEnds)
                ExitHandler::current().exit(3);
            else if (progress)
                progress->cancel();
        });
        QVERIFY(!window.SavePdf(folder.filePath(QStringLiteral("report.pdf"))));
        QCOMPARE(partsSeen, 6);
        QCOMPARE(folder.entryList(QDir::Files), QStringList{});
        // The request to end went on to the program.
        QCOMPARE(exit->codes, programEnds ? QList<int>{3} : QList<int>{});
    }

    // A word of 5,000 letters from the server (a lot's text, a buyer's name) goes over lines
    // within the window's width, every letter of it there, in each report it stands in.
    void overlongWordWithinTheWindow_data()
    {
        QTest::addColumn<QString>("page");
        // As long as the price response's page lets a text be (the server sends at most 100).
        const QString word = QString(MaxPriceResponseTextChars, QLatin1Char('W'));
        QTest::newRow("bid rounds, a lot's text") << BidRoundsPage(lots(2, word));
        QTest::newRow("price response, a lot's name") << *PriceResponsePage(priceResponseAnswer({2}, word));
        QTest::newRow("price response, a buyer's name")
            << *PriceResponsePage(QStringLiteral("<r><lot recid=\"1\" buyername=\"%1\"/></r>").arg(word));
        QTest::newRow("a word of letters of two halves")
            << BidRoundsPage(lots(1, QString::fromUtf8("𝔚").repeated(1250)));
    }
    void overlongWordWithinTheWindow()
    {
        QFETCH(QString, page);
        TformHtmlShow window;
        navigate(window, page, {});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTextBrowser *browser = window.Browser();
        const int room = browser->viewport()->width();
        QVERIFY2(browser->document()->size().width() <= room + 1,
                 qPrintable(QStringLiteral("%1 wide in a window of %2").arg(browser->document()->size().width()).arg(room)));
        QCOMPARE(browser->horizontalScrollBar()->maximum(), 0);
        QString shown = browser->toPlainText();
        shown.remove(QChar(0x200B));
        QVERIFY(shown.contains(QString(MaxPriceResponseTextChars, QLatin1Char('W')))
                || shown.contains(QString::fromUtf8("𝔚").repeated(1250)));
    }

    // The page's PDF is named in the program's own file dialog, not Qt's English one.
    void pdfDialogInFaroese()
    {
        TformHtmlShow window;
        navigate(window, BidRoundsPage(lots(3)), {});
        const auto dialog = cancelNextFileDialog();
        window.findChild<QAction *>(QStringLiteral("acSavePdf"))->trigger();
        QVERIFY(dialog->seen);
        QCOMPARE(dialog->title, QStringLiteral("Goym sum PDF"));
        QCOMPARE(dialog->accept, QStringLiteral("&Goym"));
    }

    // A PDF that cannot be written (its folder is not there) is told in a Faroese box, the
    // system's reason in Faroese too, and no file is left.
    void pdfNotWrittenSaysWhyInFaroese()
    {
        ScopedPrompter prompter;
        prompter->allowUnexpected();
        const QString page = BidRoundsPage(lots(3));
        TformHtmlShow window;
        navigate(window, page, {page});
        const QString path = m_dir.filePath(QStringLiteral("not-there/report.pdf"));
        QVERIFY(!window.SavePdf(path));
        QCOMPARE(prompter->lastText(),
                 QStringLiteral("Tað bar ikki til at goyma PDF fíluna %1: %2").arg(path, systemreason::text(ENOENT)));
        QVERIFY(!QFileInfo::exists(path));
    }
};

QTEST_MAIN(TestReportWindow)
#include "tst_reportwindow.moc"
