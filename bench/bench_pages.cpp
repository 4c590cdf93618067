// The price-response report our code writes from the server's answer, in a sealed text browser of
// 800 x 600 as the report window shows it: the busy day (500 rounds of 50 bidders) and the busiest
// day the answer's bounds admit. Each is measured as a whole page laid out at once (how it would
// show without parts) and as the window shows it now, a part at a time: the first part, and the
// slowest of them. Figures: wall time in milliseconds until laid out, and the most memory the
// process held above what it held before, in MB. (Pages from outside: bench_hostileinput.)
#include "auction/session/reportpages.h"
#include "shared/hostileinput.h"
#include "shared/peakmemory.h"
#include "shared/ui/sealedtextdocument.h"
#include "shared/xmlguard.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QTextBrowser>

#include <cstdio>

namespace {

double showMs(const QString &html)
{
    QElapsedTimer clock;
    clock.start();
    QTextBrowser browser;
    browser.resize(800, 600);
    sealTextEdit(&browser);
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

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool whole = !app.arguments().contains(QLatin1String("--parts-only"));
    std::printf("The price-response report in a sealed text browser (800 x 600), until laid out:\n");
    day("busy day", 500, 50, whole);
    // A round is some ten nodes of the answer and each bidder seven: the answer's node bound
    // admits 500 rounds of 285 bidders, or one round of 142,000.
    const qint64 nodes = xmlguard::documents::PriceResponse.maxNodes;
    // Laid out whole, this one runs for minutes.
    day("busiest admitted day", 500, int((nodes / 500 - 12) / 7), false);
    day("busiest admitted round", 1, int((nodes - 12) / 7), false);
    return 0;
}
