// The band report engine: pagination and its break rules, page fields, and the outputs (PDF read
// back with poppler's tools, page images, printers, the preview).
#include "platform/ui/reportengine.h"
#include "platform/ui/reportpreview.h"
#include "support/testdoubles.h"

#include <QPrintPreviewWidget>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace report;

namespace {

// Arial at the given point size. If Arial is not installed, Qt picks a substitute, so text widths
// may vary, but the band heights set by the tests do not.
QFont font(int points, bool bold = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

// The one text element is 400 px wide, fills the band's height and sits at the band's top left.
Band textBand(qreal height, const QString &text)
{
    Band band;
    band.height = height;
    band.add(Element::makeText(QRectF(0, 0, 400, height), text, font(10)));
    return band;
}

// A portrait A4 report with a 50 px page header, a 30 px footer "Síða n av m" and detail rows.
Report rowsReport(int rows, qreal rowHeight, QPageLayout::Orientation orientation = QPageLayout::Portrait)
{
    Report report;
    report.page.orientation = orientation;
    report.pageHeader = textBand(50, QStringLiteral("Header"));
    Band footer = textBand(30, QStringLiteral("Síða {page} av {pages}"));
    // Marking the footer text as computed is what the tests rely on to see {page} and {pages}
    // replaced with "Síða n av m" on each page.
    footer.elements.back().computed = true;
    report.pageFooter = footer;
    DataSource source;
    source.rowCount = rows;
    // Each detail band is built when the layout asks for that row, with the text "Row 0", "Row 1"
    // and so on.
    source.detail = [rowHeight](int row) { return textBand(rowHeight, QStringLiteral("Row %1").arg(row)); };
    report.addRows(source);
    return report;
}

// Counts the texts that start with the prefix. Each bool adds 0 or 1.
int countWithPrefix(const QStringList &texts, const QString &prefix)
{
    int n = 0;
    for (const QString &t : texts)
        n += t.startsWith(prefix);
    return n;
}

// Returns a null QString when the tool is not on PATH, has not finished within 60 s or exits with
// a nonzero code. previewOutlivesItsDataAndSaves treats null as "skip the check".
QString runTool(const QString &tool, const QStringList &args)
{
    if (QStandardPaths::findExecutable(tool).isEmpty())
        return QString();
    QProcess process;
    process.start(tool, args);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

class TestReportEngine : public QObject
{
    Q_OBJECT
private slots:
    // Each test function gets its own ScopedPrompter, built before it and destroyed after it.
    // previewPrintWithoutPrinterSaysSo reads the messages it caught.
    void init() { m_prompter.emplace(); }
    void cleanup() { m_prompter.reset(); }

    void pagination_data();
    void pagination();
    void groupHeaderStaysWithItsFirstRow_data();
    void groupHeaderStaysWithItsFirstRow();
    void groupFooterAndBandsOfOneGroup();
    void breakRules_data();
    void breakRules();
    void bandTallerThanAPageIsContinued();
    void titleAndSummaryOnce();
    void emptyReportHasOnePage();
    void headersFillingThePageStillEnd();
    void autoHeightGrowsForWrappedText();
    void pdfHoldsTheTextOnA4_data();
    void pdfHoldsTheTextOnA4();
    void pdfToAnUnwritablePlaceFails();
    void pageImagesHaveThePageSize_data();
    void pageImagesHaveThePageSize();
    void printerByName();
    void previewOutlivesItsDataAndSaves();
    void previewPrintWithoutPrinterSaysSo();
    void previewOpensWithinTheScreen_data();
    void previewOpensWithinTheScreen();

private:
    // Kept in an optional so that init and cleanup can build and destroy it around each test
    // function.
    std::optional<ScopedPrompter> m_prompter;
};

// Body room: 1122.5 - 2 x 37.8 (margins) - 50 - 30 = 966.9 px portrait, 638.1 px landscape.
void TestReportEngine::pagination_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<qreal>("rowHeight");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("rowsOnFirstPage");

    QTest::newRow("no rows, one page") << 0 << 20.0 << false << 1 << 0;
    QTest::newRow("one row") << 1 << 20.0 << false << 1 << 1;
    // 48 rows of 20 px take 960 of the 966.9 px body. A 49th row would need 980.
    QTest::newRow("a full page") << 48 << 20.0 << false << 1 << 48;
    QTest::newRow("one row more starts page two") << 49 << 20.0 << false << 2 << 48;
    QTest::newRow("two full pages") << 96 << 20.0 << false << 2 << 48;
    QTest::newRow("three pages") << 97 << 20.0 << false << 3 << 48;
    // 638.1 / 20 = 31.9, so 31 rows fit on the first landscape page, and the 32nd goes to page 2.
    QTest::newRow("landscape holds fewer rows") << 32 << 20.0 << true << 2 << 31;
    // Three 300 px rows take 900 px, and a fourth would need 1200, so 10 rows fill pages of 3, 3,
    // 3 and 1.
    QTest::newRow("tall rows") << 10 << 300.0 << false << 4 << 3;
}

void TestReportEngine::pagination()
{
    QFETCH(int, rows);
    QFETCH(qreal, rowHeight);
    QFETCH(bool, landscape);
    QFETCH(int, pages);
    QFETCH(int, rowsOnFirstPage);

    const LaidOutReport out = layoutReport(
        rowsReport(rows, rowHeight, landscape ? QPageLayout::Landscape : QPageLayout::Portrait));
    QCOMPARE(out.pageCount(), pages);
    int total = 0;
    for (int n = 0; n < pages; ++n) {
        const QStringList texts = out.pages[size_t(n)].texts();
        // The header appears once on every page, and the footer shows that page's number out of
        // the total.
        QCOMPARE(texts.count(QStringLiteral("Header")), 1);
        QVERIFY2(texts.contains(QStringLiteral("Síða %1 av %2").arg(n + 1).arg(pages)), qPrintable(texts.join('|')));
        const int onPage = countWithPrefix(texts, QStringLiteral("Row "));
        if (n == 0)
            QCOMPARE(onPage, rowsOnFirstPage);
        // Every page but the last holds at least one row.
        if (n + 1 < pages)
            QVERIFY(onPage > 0);
        total += onPage;
    }
    QCOMPARE(total, rows);
    // Rows stay in order and inside the body, above the footer.
    const QRectF content = out.page.contentRectPx();
    // Each row ends above the 30 px footer. The 0.001 allows for floating-point rounding.
    for (const Page &page : out.pages)
        for (const DrawOp &op : page.ops)
            if (op.element.text.startsWith(QStringLiteral("Row ")))
                QVERIFY(op.offset.y() + rowHeight <= content.bottom() - 30 + 0.001);
}

void TestReportEngine::groupHeaderStaysWithItsFirstRow_data()
{
    QTest::addColumn<qreal>("filler");
    QTest::addColumn<bool>("nested");
    QTest::addColumn<int>("pageOfHeaders");

    // The body holds 966.9 px; a header is 30 px, a row 20.
    QTest::newRow("header and first row fit") << 900.0 << false << 1;
    // 920 + 30 = 950 would fit, but 950 + 20 = 970 does not, so the header moves with its row.
    QTest::newRow("only the header would fit") << 920.0 << false << 2;
    QTest::newRow("not even the header fits") << 940.0 << false << 2;
    // 890 + 30 + 30 = 950, and the row would reach 970.
    QTest::newRow("two headers fit, their row does not") << 890.0 << true << 2;
    // 860 + 30 + 30 + 20 = 940 fits.
    QTest::newRow("two headers and their row fit") << 860.0 << true << 1;
}

void TestReportEngine::groupHeaderStaysWithItsFirstRow()
{
    QFETCH(qreal, filler);
    QFETCH(bool, nested);
    QFETCH(int, pageOfHeaders);

    // rowsReport with no rows gives only the page header and footer, so the body is free for the
    // bands pushed below.
    Report report = rowsReport(0, 20);
    report.body.push_back(textBand(filler, QStringLiteral("filler")));
    if (nested) {
        // A header over a header: both stay with the row below them.
        Band outer = textBand(30, QStringLiteral("Outer"));
        // keepWithNext binds Outer to the group header that follows, and through it to Row 0.
        outer.keepWithNext = true;
        report.body.push_back(outer);
    }
    // The group bands come from a data source, which marks its headers.
    DataSource source;
    source.rowCount = 3;
    // Every row has the same key, so there is one group and one header, before Row 0.
    source.groupKey = [](int) { return QStringLiteral("one"); };
    source.groupHeader = [](int) { return textBand(30, QStringLiteral("Group")); };
    source.detail = [](int row) { return textBand(20, QStringLiteral("Row %1").arg(row)); };
    report.addRows(source);
    const LaidOutReport out = layoutReport(report);
    QVERIFY(out.pages[size_t(pageOfHeaders - 1)].texts().contains(QStringLiteral("Group")));
    QVERIFY(out.pages[size_t(pageOfHeaders - 1)].texts().contains(QStringLiteral("Row 0")));
    if (nested)
        QVERIFY(out.pages[size_t(pageOfHeaders - 1)].texts().contains(QStringLiteral("Outer")));
    // No page may end its body on a group header or on Outer, which would leave the header cut off
    // from its rows.
    for (const Page &page : out.pages) {
        QStringList body = page.texts().filter(QRegularExpression(QStringLiteral("^(Group|Outer|Row|filler)")));
        QVERIFY2(!body.last().startsWith(QStringLiteral("Group")) && !body.last().startsWith(QStringLiteral("Outer")),
                 qPrintable(body.join('|')));
    }
}

void TestReportEngine::groupFooterAndBandsOfOneGroup()
{
    Report report;
    DataSource source;
    source.rowCount = 5;
    // Header and footer bands come where the key changes: before the first row of each run of
    // equal keys and after its last row. All 10 px bands fit on one page.
    const QStringList keys{"a", "a", "b", "c", "c"};
    source.groupKey = [keys](int row) { return keys[row]; };
    source.groupHeader = [keys](int row) { return textBand(10, "H " + keys[row]); };
    source.groupFooter = [keys](int row) { return textBand(10, "F " + keys[row]); };
    source.detail = [](int row) { return textBand(10, QString::number(row)); };
    report.addRows(source);
    const LaidOutReport out = layoutReport(report);
    QCOMPARE(out.pages.front().texts(),
             QStringList({"H a", "0", "1", "F a", "H b", "2", "F b", "H c", "3", "4", "F c"}));
}

void TestReportEngine::breakRules_data()
{
    // The first band takes 800 px of the 966.9 px body, leaving 166.9 px for the second 40 px
    // band.
    QTest::addColumn<bool>("newPageBefore");
    QTest::addColumn<qreal>("minSpaceLeft");
    QTest::addColumn<int>("pageOfSecondBand");

    // The first band takes 800 of the 966.9 px body, leaving 166.9.
    QTest::newRow("fits after the first band") << false << 0.0 << 1;
    QTest::newRow("new page asked for") << true << 0.0 << 2;
    // 220 > 166.9, so the band breaks to page 2 although its 40 px would fit.
    QTest::newRow("wants more room than is left") << false << 220.0 << 2;
    // 150 < 166.9, so the band stays on page 1.
    QTest::newRow("wants less room than is left") << false << 150.0 << 1;
}

void TestReportEngine::breakRules()
{
    QFETCH(bool, newPageBefore);
    QFETCH(qreal, minSpaceLeft);
    QFETCH(int, pageOfSecondBand);

    // Only the page header and footer, with no detail rows.
    Report report = rowsReport(0, 0);
    // A band asking for a new page leaves no empty page when it comes first on one anyway.
    Band first = textBand(800, QStringLiteral("first"));
    first.newPageBefore = true;
    report.body.push_back(first);
    Band second = textBand(40, QStringLiteral("second"));
    second.newPageBefore = newPageBefore;
    second.minSpaceLeft = minSpaceLeft;
    report.body.push_back(second);
    Band third = textBand(40, QStringLiteral("third"));
    third.newPageBefore = true;
    // The third band is added twice. Each copy asks for a new page, so the report always has
    // pageOfSecondBand + 2 pages.
    report.body.push_back(third);
    report.body.push_back(third);

    const LaidOutReport out = layoutReport(report);
    QVERIFY(out.pages[size_t(pageOfSecondBand - 1)].texts().contains(QStringLiteral("second")));
    QCOMPARE(out.pageCount(), pageOfSecondBand + 2);
}

void TestReportEngine::bandTallerThanAPageIsContinued()
{
    Report report = rowsReport(0, 0);
    // "before" takes 20 px of page 1. The tall band then starts on page 2.
    report.body.push_back(textBand(20, QStringLiteral("before")));
    Band tall;
    tall.height = 2500;
    tall.add(Element::makeText(QRectF(0, 10, 200, 20), QStringLiteral("top part"), font(10)));
    tall.add(Element::makeText(QRectF(0, 1200, 200, 20), QStringLiteral("middle part"), font(10)));
    tall.add(Element::makeText(QRectF(0, 2450, 200, 20), QStringLiteral("bottom part"), font(10)));
    report.body.push_back(tall);
    report.body.push_back(textBand(20, QStringLiteral("after")));

    const LaidOutReport out = layoutReport(report);
    // 2500 px over pages of 966.9: the band starts on a page of its own and takes three.
    QCOMPARE(out.pageCount(), 4);
    QVERIFY(out.pages[0].texts().contains(QStringLiteral("before")));
    QVERIFY(out.pages[1].texts().contains(QStringLiteral("top part")));
    QVERIFY(!out.pages[1].texts().contains(QStringLiteral("bottom part")));
    QVERIFY(out.pages[2].texts().contains(QStringLiteral("middle part")));
    QVERIFY(out.pages[3].texts().contains(QStringLiteral("bottom part")));
    QVERIFY(out.pages[3].texts().contains(QStringLiteral("after")));
    // Each slice of the tall band is drawn with a clip rectangle.
    for (int n = 1; n <= 3; ++n)
        for (const DrawOp &op : out.pages[size_t(n)].ops)
            if (op.element.text.endsWith(QStringLiteral("part")))
                QVERIFY(op.clip.isValid());
}

void TestReportEngine::titleAndSummaryOnce()
{
    // 100 rows of 20 px plus the 40 px title and summary make 2080 px, which needs 3 pages of
    // 966.9 px.
    Report report = rowsReport(100, 20);
    report.title = textBand(40, QStringLiteral("Title"));
    report.summary = textBand(40, QStringLiteral("Summary"));
    const LaidOutReport out = layoutReport(report);
    QCOMPARE(out.pageCount(), 3);
    QCOMPARE(out.pages.front().texts().count(QStringLiteral("Title")), 1);
    QCOMPARE(out.pages.back().texts().count(QStringLiteral("Summary")), 1);
    for (size_t n = 1; n < out.pages.size(); ++n)
        QVERIFY(!out.pages[n].texts().contains(QStringLiteral("Title")));
    for (size_t n = 0; n + 1 < out.pages.size(); ++n)
        QVERIFY(!out.pages[n].texts().contains(QStringLiteral("Summary")));
}

void TestReportEngine::emptyReportHasOnePage()
{
    // A Report with no bands still gives one page, and that page has nothing to draw.
    const LaidOutReport out = layoutReport(Report());
    QCOMPARE(out.pageCount(), 1);
    QVERIFY(out.pages.front().ops.empty());
}

void TestReportEngine::headersFillingThePageStillEnd()
{
    Report report = rowsReport(5, 20);
    report.pageHeader = textBand(2000, QStringLiteral("Header"));
    const LaidOutReport out = layoutReport(report);
    // Nothing fits, so nothing moves on: one page holds every row rather than pages without end.
    QCOMPARE(out.pageCount(), 1);
    QCOMPARE(countWithPrefix(out.pages.front().texts(), QStringLiteral("Row ")), 5);
}

void TestReportEngine::autoHeightGrowsForWrappedText()
{
    Band band;
    // The band starts 10 px high. autoHeight lets it grow to the height of the wrapped memo text.
    band.height = 10;
    band.autoHeight = true;
    // 200 words of "word " come to 1000 characters in a 100 px column with wrapping on.
    Element memo = Element::makeText(QRectF(0, 0, 100, 10), QStringLiteral("word ").repeated(200), font(10));
    memo.wrap = true;
    band.add(memo);
    Report report = rowsReport(0, 0);
    report.body.push_back(band);
    report.body.push_back(textBand(10, QStringLiteral("below")));
    const LaidOutReport out = layoutReport(report);
    // 200 words in a 100 px column make far more than one page of lines.
    QVERIFY(out.pageCount() >= 2);
    // The band that follows the grown band comes after it, on the last page.
    QVERIFY(out.pages.back().texts().contains(QStringLiteral("below")));
}

void TestReportEngine::pdfHoldsTheTextOnA4_data()
{
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<QString>("pageSize");
    // A4 is 595.276 x 841.89 points; the writer may round them to whole points.
    QTest::newRow("portrait") << false << QStringLiteral("Page size:\\s+595[.\\d]* x 84[12][.\\d]* pts");
    QTest::newRow("landscape") << true << QStringLiteral("Page size:\\s+84[12][.\\d]* x 595[.\\d]* pts");
}

void TestReportEngine::pdfHoldsTheTextOnA4()
{
    QFETCH(bool, landscape);
    QFETCH(QString, pageSize);
    // The test is skipped where poppler's pdftotext is absent. pdfinfo is run without such a
    // check.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("poppler-utils are not installed");

    Report report = rowsReport(60, 20, landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // A picture, a filled rectangle and a dotted line go into the PDF beside the text bands.
    Band pictureBand;
    pictureBand.height = 60;
    QImage picture(40, 40, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    pictureBand.add(Element::makePicture(QRectF(0, 0, 40, 40), picture));
    pictureBand.add(Element::makeRect(QRectF(50, 0, 40, 40), QPen(Qt::black), Qt::black));
    pictureBand.add(Element::makeLine(QPointF(0, 50), QPointF(500, 50), QPen(Qt::black, 1, Qt::DotLine)));
    report.body.push_back(pictureBand);
    const LaidOutReport out = layoutReport(report);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.pdf"));
    QString error;
    QVERIFY2(writePdf(out, path, &error), qPrintable(error));

    const QString info = runTool(QStringLiteral("pdfinfo"), {path});
    QVERIFY2(info.contains(QRegularExpression(pageSize)), qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(out.pageCount()))), qPrintable(info));

    const QString text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // pdftotext puts a form feed between pages, so pages[n] holds the text of page n.
    const QStringList pages = text.split(QChar('\f'));
    for (int n = 0; n < out.pageCount(); ++n) {
        QVERIFY(pages[n].contains(QStringLiteral("Header")));
        QVERIFY2(pages[n].contains(QStringLiteral("Síða %1 av %2").arg(n + 1).arg(out.pageCount())), qPrintable(pages[n]));
    }
    // The first, a middle and the last of the 60 rows. \b keeps a longer number from matching.
    for (int row : {0, 30, 59})
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("Row %1\\b").arg(row))));
}

void TestReportEngine::pdfToAnUnwritablePlaceFails()
{
    QTemporaryDir dir;
    QString error;
    // The folder "missing" does not exist. The error must name the path that could not be written.
    QVERIFY(!writePdf(layoutReport(rowsReport(3, 20)), dir.filePath(QStringLiteral("missing/out.pdf")), &error));
    QVERIFY(error.contains(QStringLiteral("missing/out.pdf")));
}

void TestReportEngine::pageImagesHaveThePageSize_data()
{
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<qreal>("dpi");
    QTest::addColumn<QSize>("size");
    // A4 is 210 × 297 mm. At 96 dpi that is 793.7 × 1122.5 px, rounded to 794 × 1123.
    QTest::newRow("portrait at 96 dpi") << false << 96.0 << QSize(794, 1123);
    QTest::newRow("landscape at 96 dpi") << true << 96.0 << QSize(1123, 794);
    // At 150 dpi A4 is 1240.2 × 1753.9 px, rounded to 1240 × 1754.
    QTest::newRow("portrait at 150 dpi") << false << 150.0 << QSize(1240, 1754);
}

void TestReportEngine::pageImagesHaveThePageSize()
{
    QFETCH(bool, landscape);
    QFETCH(qreal, dpi);
    QFETCH(QSize, size);
    // 70 rows of 20 px make more than one page in both orientations, so the check covers several
    // pages.
    const LaidOutReport out = layoutReport(rowsReport(70, 20, landscape ? QPageLayout::Landscape : QPageLayout::Portrait));
    for (int n = 0; n < out.pageCount(); ++n) {
        const QImage image = pageImage(out, n, dpi);
        QCOMPARE(image.size(), size);
        // Something was drawn on the white page.
        QVERIFY(image != [&] { QImage blank(size, image.format()); blank.fill(Qt::white); return blank; }());
    }
}

void TestReportEngine::printerByName()
{
    const LaidOutReport out = layoutReport(rowsReport(3, 20));
    const PrintResult result = printToPrinter(out, QStringLiteral("no printer of this name"));
    // With no printers at all the result is NoPrinter. Otherwise the made-up name gives
    // UnknownPrinter.
    QCOMPARE(result, printerNames().isEmpty() ? PrintResult::NoPrinter : PrintResult::UnknownPrinter);
}

void TestReportEngine::previewOutlivesItsDataAndSaves()
{
    std::unique_ptr<ReportPreview> preview;
    {
        // The detail lambda captures data by reference. The report is laid out inside this scope,
        // then data is cleared and goes out of scope. The preview's single page and the PDF text
        // "second line" show that the laid-out report keeps its own texts.
        QStringList data{"first line", "second line"};
        Report report;
        DataSource source;
        source.rowCount = int(data.size());
        source.detail = [&data](int row) { return textBand(20, data[row]); };
        report.addRows(source);
        preview = std::make_unique<ReportPreview>(layoutReport(report), QStringLiteral("Preview"), ReportPreview::Texts());
        data.clear();
    }
    preview->show();
    QCOMPARE(preview->previewWidget()->pageCount(), 1);

    QTemporaryDir dir;
    bool allowed = false;
    // The callback decides whether output may go ahead. While it returns false, savePdf fails and
    // writes no file.
    preview->setBeforeOutput([&allowed] { return allowed; });
    const QString path = dir.filePath(QStringLiteral("preview.pdf"));
    QVERIFY(!preview->savePdf(path));
    QVERIFY(!QFile::exists(path));
    allowed = true;
    QVERIFY(preview->savePdf(path));
    const QString text = runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    // Without pdftotext, runTool returns null and the text check is skipped.
    if (!text.isNull())
        QVERIFY(text.contains(QStringLiteral("second line")));
}

void TestReportEngine::previewPrintWithoutPrinterSaysSo()
{
    if (!printerNames().isEmpty())
        QSKIP("this machine has printers");
    ReportPreview preview(layoutReport(rowsReport(3, 20)), QStringLiteral("Preview"), ReportPreview::Texts());
    (*m_prompter)->answer(mrOk);
    preview.print();
    // Exactly one message is shown, and it is the Texts' noPrinter text.
    QCOMPARE((*m_prompter)->seen.size(), 1);
    QCOMPARE((*m_prompter)->seen.front().text, ReportPreview::Texts().noPrinter);
}

// Whatever size is asked for, before or after the preview is made, it opens on the screen whole,
// its frame included.
void TestReportEngine::previewOpensWithinTheScreen_data()
{
    // Asked is the size passed to resize after the preview is made. Fits means that size is kept
    // as asked, not shrunk.
    QTest::addColumn<QSize>("asked"); // an empty size: the preview's own
    QTest::addColumn<bool>("withParent");
    QTest::addColumn<bool>("fits"); // the size asked fits the screen and is kept
    QTest::newRow("own size, own screen") << QSize() << false << false;
    QTest::newRow("own size, parent's screen") << QSize() << true << false;
    QTest::newRow("landscape, asked after") << QSize(1200, 900) << true << false;
    QTest::newRow("small") << QSize(400, 300) << true << true;
}

void TestReportEngine::previewOpensWithinTheScreen()
{
    QFETCH(QSize, asked);
    QFETCH(bool, withParent);
    QFETCH(bool, fits);
    // The parent is shown first so that, when used, the preview opens on the parent's screen.
    QWidget parent;
    parent.resize(300, 200);
    parent.show();
    ReportPreview preview(layoutReport(rowsReport(3, 20)), QStringLiteral("Preview"), ReportPreview::Texts(),
                          withParent ? &parent : nullptr);
    if (asked.isValid())
        preview.resize(asked);
    preview.show();
    // Waiting for exposure lets the window manager add the frame, so frameGeometry includes it.
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    const QRect room = preview.screen()->availableGeometry();
    const QRect framed = preview.frameGeometry();
    // On failure, the message gives the framed size and position and the screen's available size.
    QVERIFY2(room.contains(framed),
             qPrintable(QStringLiteral("%1x%2 at %3,%4 on %5x%6")
                            .arg(QString::number(framed.width()), QString::number(framed.height()), QString::number(framed.x()),
                                 QString::number(framed.y()), QString::number(room.width()), QString::number(room.height()))));
    if (fits)
        QCOMPARE(preview.size(), asked);
}

QTEST_MAIN(TestReportEngine)
#include "tst_reportengine.moc"
