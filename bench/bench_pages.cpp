// The price-response report our code writes from the server's answer, in a sealed text browser of
// 800 x 600 as the report window shows it: the busy day (500 rounds of 50 bidders) and the busiest
// day the answer's bounds admit. Each is measured as a whole page laid out at once (how it would
// show without parts) and as the window shows it now, a part at a time: the first part, and the
// slowest of them. Figures: wall time in milliseconds until laid out, and the most memory the
// process held above what it held before, in MB.
//
// Pages from outside (the server's terms), shown as the terms window shows them (read by the page
// reader, laid out as it wrote them back, in a sealed text browser of 640 x 480): for each bound
// of the reader a page just under it, made the costly way for that bound; a page under every bound
// at once; and real long terms. Figures: wall time in milliseconds until laid out, whether it was
// laid out or shown as text, and what the reader counted. (Hostile pages past the bounds, as they
// were handled before the reader: bench_hostileinput.)
#include "auction/session/reportpages.h"
#include "shared/hostileinput.h"
#include "shared/outsidepages.h"
#include "shared/ui/pagereader.h"
#include "shared/peakmemory.h"
#include "shared/ui/sealedtextdocument.h"
#include "shared/xmlguard.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QTextBrowser>

#include <cstdio>
#include <functional>

namespace {

// The milliseconds until the page is laid out in a sealed text browser of the size: a page our
// code wrote as it stands, or a page from outside as the terms window shows it (*laidOut: not
// as its text).
double showMs(const QString &html, QSize size = QSize(800, 600), bool *laidOut = nullptr)
{
    QElapsedTimer clock;
    clock.start();
    QTextBrowser browser;
    browser.resize(size);
    sealTextEdit(&browser);
    if (laidOut)
        *laidOut = showPage(&browser, html);
    else
        showOwnPage(&browser, html);
    browser.show();
    QApplication::processEvents();
    browser.document()->documentLayout()->documentSize();
    return double(clock.nsecsElapsed()) / 1e6;
}

void day(const char *name, int rounds, int bidders, bool whole)
{
    const QString page = *PriceResponsePage(hostileinput::priceResponseAnswer(rounds, bidders));
    std::printf("  %s: %d rounds of %d bidders, %lld characters\n", name, rounds, bidders, qint64(page.size()));
    if (whole) {
        const peakmemory::Meter meter;
        const double ms = showMs(page);
        std::printf("    whole page at once:   %8.0f ms, %4lld MB\n", ms, meter.growthMb());
    }
    const peakmemory::Meter meter;
    QElapsedTimer clock;
    clock.start();
    const QStringList parts = PriceResponseParts(page, PriceResponseRowsPerPart);
    const double split = double(clock.nsecsElapsed()) / 1e6;
    double first = 0, slowest = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const double ms = showMs(parts.at(i));
        if (i == 0)
            first = ms;
        slowest = std::max(slowest, ms);
    }
    std::printf("    in %lld parts:        first %6.0f ms (split %.0f ms), slowest %6.0f ms, %4lld MB\n", qint64(parts.size()),
                first, split, slowest, meter.growthMb());
    std::fflush(stdout);
}

// The largest n (at most high) for which the page the shape makes of n is within the reader's
// bounds.
int largestAdmitted(const std::function<QString(int)> &shape, int high)
{
    int low = 1;
    if (pagereader::read(shape(high)).refusal.isEmpty())
        return high;
    while (high - low > 1) {
        const int mid = low + (high - low) / 2;
        (pagereader::read(shape(mid)).refusal.isEmpty() ? low : high) = mid;
    }
    return low;
}

void outsidePage(const char *name, const QString &html)
{
    const pagereader::Page page = pagereader::read(html);
    const pagereader::Counts &c = page.counts;
    bool laidOut = false;
    const double ms = showMs(html, QSize(640, 480), &laidOut);
    std::printf("  %-58s %6.0f ms  %s  (%lld KB; %lld elements, %lld cells, %lld characters, %.2g text work, %lld px, "
                "%lld matching steps, %lld line steps, %lld fonts)\n",
                name, ms, laidOut ? "laid out" : "AS TEXT ", qint64(html.size() / 1024), c.elements, c.cells, c.characters,
                double(c.textWork), c.room, c.matching, c.lines, c.fonts);
    if (!page.refusal.isEmpty())
        std::printf("      refused: %s\n", qPrintable(page.refusal));
    std::fflush(stdout);
}

// The costly way for a bound: the shape of n, searched up to the bound's own figure.
void atBound(const char *name, const std::function<QString(int)> &shape, int high)
{
    const int n = largestAdmitted(shape, high);
    outsidePage(qPrintable(QStringLiteral("%1 (n = %2)").arg(QLatin1String(name)).arg(n)), shape(n));
}

QString descendantSheet(int rules)
{
    // Selectors of 200 characters whose last step matches every paragraph and whose other steps
    // walk up every ancestor before they fail.
    QString sheet = QStringLiteral("<style>");
    for (int r = 0; r < rules; ++r)
        sheet += QStringLiteral("div ").repeated(47) + QStringLiteral("span.c%1 p { color: #%2 }\n").arg(r).arg(r % 10, 6, 10, QLatin1Char('0'));
    return sheet + QStringLiteral("</style>");
}

QString narrowCells(int depth)
{
    return QStringLiteral("<table width=1><tr><td width=1>").repeated(depth);
}

QString families(int count)
{
    QString page;
    for (int i = 0; i < count; ++i)
        page += QStringLiteral("<font face=\"Family %1\">x</font> ").arg(i);
    return page;
}

void outsidePages()
{
    const pagereader::Limits &l = pagereader::DefaultLimits;
    std::printf("Pages from outside in the terms window (640 x 480), until laid out:\n");
    atBound("characters of page: a comment", [](int n) {
        return QStringLiteral("<!--") + QStringLiteral("x").repeated(n) + QStringLiteral("--><p>x");
    }, int(l.maxInput));
    atBound("depth: elements inside one another", [](int n) {
        return QStringLiteral("<div>").repeated(n) + QStringLiteral("x ").repeated(1000);
    }, 200);
    atBound("elements: paragraphs", [](int n) { return QStringLiteral("<p>x").repeated(n); }, int(l.maxElements) + 10);
    atBound("attributes: on paragraphs", [](int n) {
        return (QStringLiteral("<p ") + QStringLiteral("a=1 ").repeated(1000) + QStringLiteral(">x")).repeated(n);
    }, int(l.maxAttributes / 1000) + 10);
    atBound("cells: one table of four columns", [](int n) {
        return QStringLiteral("<table border=1>") + QStringLiteral("<tr><td>1</td><td>2</td><td>3</td><td>4</td></tr>").repeated(n);
    }, int(l.maxCells));
    atBound("layout work: paragraphs in tables four deep", [](int n) {
        return hostileinput::nestedTables(4).replace(QStringLiteral(">x<"), QStringLiteral(">") + QStringLiteral("<p>x").repeated(n) + u'<');
    }, int(l.maxLayoutWork));
    atBound("characters: paragraphs of 1,000", [](int n) {
        return (QStringLiteral("<p>") + QStringLiteral("xxxxxxxxx ").repeated(100)).repeated(n);
    }, int(l.maxCharacters / 1000) + 10);
    atBound("text work: one paragraph of words", [](int n) {
        return QStringLiteral("<p>") + QStringLiteral("xxxx ").repeated(n);
    }, 100000);
    atBound("text work: one paragraph in a narrow cell", [](int n) {
        return narrowCells(1) + QStringLiteral("xxxx ").repeated(n);
    }, 100000);
    atBound("text work: one word in a narrow cell", [](int n) {
        return narrowCells(1) + QStringLiteral("x").repeated(n);
    }, 100000);
    atBound("text work: one word in four nested narrow cells", [](int n) {
        return narrowCells(4) + QStringLiteral("x").repeated(n);
    }, 100000);
    atBound("pictures: own pictures of 2000 x 2000", [](int n) {
        return QStringLiteral("<img src=\"qrc:/qt-project.org/styles/commonstyle/images/standardbutton-ok-16.png\" width=2000 "
                              "height=2000>").repeated(n);
    }, int(l.maxPictures) + 10);
    atBound("height: paragraphs with margins of 100 px", [](int n) {
        return QStringLiteral("<p style=\"margin: 100px\">x").repeated(n);
    }, int(l.maxElements));
    atBound("height: a narrow column of paragraphs", [](int n) {
        return narrowCells(1) + (QStringLiteral("<p>") + QStringLiteral("x ").repeated(100)).repeated(n);
    }, int(l.maxElements));
    atBound("matching: 200 rules of 200-character selectors", [](int n) {
        return descendantSheet(200) + QStringLiteral("<div>").repeated(60) + QStringLiteral("<p>x").repeated(n);
    }, int(l.maxElements));
    outsidePage("font families: 20,000 names (32 kept)", families(20000));
    atBound("fonts: a size, weight and slant of its own for every word", [](int n) {
        QString page;
        for (int i = 0; i < n; ++i)
            page += QStringLiteral("<span style=\"font: %1 %2 %3px Family%4\">x</span> ")
                        .arg(i % 2 ? QLatin1String("italic") : QLatin1String("normal"), i % 3 ? QLatin1String("bold") : QLatin1String("lighter"))
                        .arg(4 + (i % 6800) / 100.0)
                        .arg(i % 32);
        return page;
    }, int(pagereader::DefaultLimits.maxElements));
    atBound("written back: 200 rules for every element", [](int n) {
        QString sheet = QStringLiteral("<style>");
        for (int r = 0; r < 200; ++r)
            sheet += QStringLiteral("* { margin-left: %1px; font-family: Family%2, Arial, Helvetica, sans-serif }\n").arg(r % 50).arg(r % 30);
        return sheet + QStringLiteral("</style>") + QStringLiteral("<p>x <b>y</b>").repeated(n);
    }, int(pagereader::DefaultLimits.maxElements));
    // Every bound at once: each shape at a share of its bound, the share as large as the reader
    // admits.
    const auto all = [&](int percent) {
        const auto part = [&](qint64 bound, int per) { return int(bound * percent / 100 / per); };
        // Matching grows with the rules times the elements: the sheet takes its share of both.
        QString page = descendantSheet(std::max(1, 200 * percent / 100 / 4));
        page += families(1000);
        page += QStringLiteral("<div>").repeated(40) + QStringLiteral("<p>x").repeated(part(l.maxElements, 6))
                + QStringLiteral("</div>").repeated(40);
        page += QStringLiteral("<table border=1>")
                + QStringLiteral("<tr><td>1</td><td>2</td><td>3</td><td>4</td></tr>").repeated(part(l.maxCells, 4 * 2)) + QStringLiteral("</table>");
        page += hostileinput::nestedTables(4).replace(QStringLiteral(">x<"), QStringLiteral(">") + QStringLiteral("<p>x").repeated(part(l.maxLayoutWork, 16 * 3)) + u'<');
        page += (QStringLiteral("<p>") + QStringLiteral("xxxxxxxxx ").repeated(100)).repeated(part(l.maxCharacters, 1000 * 3));
        page += narrowCells(4) + QStringLiteral("x").repeated(part(40000, 1)) + QStringLiteral("</td></tr></table>").repeated(4);
        page += QStringLiteral("<img src=\"qrc:/qt-project.org/styles/commonstyle/images/standardbutton-ok-16.png\" width=2000 "
                               "height=2000>").repeated(part(l.maxPictures, 2));
        page += QStringLiteral("<p style=\"margin: 100px\">x").repeated(part(l.maxElements, 6));
        page += (QStringLiteral("<p ") + QStringLiteral("a=1 ").repeated(1000) + QStringLiteral(">x")).repeated(part(l.maxAttributes, 1000 * 2));
        return page;
    };
    atBound("every bound at once (percent of each)", all, 100);
    std::printf("Real long terms:\n");
    outsidePage("200 KB of legal text, a sheet and a fee table", outsidepages::legalTerms(200000, false));
    outsidePage("300 KB saved by a word processor", outsidepages::wordProcessorPage(300000));
    outsidePage("1 MB of legal text with headings, lists, tables, a sheet", outsidepages::legalTerms(1000000, true));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (app.arguments().contains(QLatin1String("--outside-only"))) {
        outsidePages();
        return 0;
    }
    const bool whole = !app.arguments().contains(QLatin1String("--parts-only"));
    std::printf("The price-response report in a sealed text browser (800 x 600), until laid out:\n");
    day("busy day", 500, 50, whole);
    // A round is some ten nodes of the answer and each bidder seven: the answer's node bound
    // admits 500 rounds of 285 bidders, or one round of 142,000.
    const qint64 nodes = xmlguard::documents::PriceResponse.maxNodes;
    // Laid out whole, this one runs for minutes.
    day("busiest admitted day", 500, int((nodes / 500 - 12) / 7), false);
    day("busiest admitted round", 1, int((nodes - 12) / 7), false);
    outsidePages();
    return 0;
}
