// Laying out the printed merged sale list of a busy day (5,000 telephone lines in 1,000 landings,
// 2,000 partis) and of a day twice as large: building the bands and paginating them, with the
// page count. The layout must grow in proportion to the day; the ratio is printed beside the
// times. Target: the busy day under one second.
#include "auction/client/qrmergedsalelst.h"
#include "support/saleday.h"

#include <QApplication>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include "support/benchtiming.h"

using benchtiming::bestMs;

namespace {

struct Figures
{
    double bands = 0;
    double layout = 0;
    int pages = 0;
    int lines = 0;
};

Figures measure(const SaleDaySize &size)
{
    SaleData data;
    loadSaleDay(makeSaleDay(size), data);
    TMergedSaleList list = BuildMergedSaleList(data);
    list.SortLists();
    Figures f;
    f.lines = size.landings * size.linesPerLanding + size.partis;
    f.bands = bestMs(5, [&] { BuildMergedSaleListReport(list, QStringLiteral("Dagurin"), 45356.5); });
    f.layout = bestMs(5, [&] {
        const TqrMergedSaleLst form(list, QStringLiteral("Dagurin"), 45356.5);
        f.pages = form.PageCount();
    });
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const SaleDaySize busy = SaleDaySize::large();
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QStringLiteral("--factor")) {
        const Figures f = measure(busy.times(args[2].toInt()));
        std::printf("%.3f %.3f %d %d\n", f.bands, f.layout, f.pages, f.lines);
        return 0;
    }
    // Each size in a process of its own, so the larger day does not inherit the heap of the smaller.
    const auto apart = [](int factor) {
        Figures f;
        if (const std::vector<double> v = benchtiming::figuresFromChild(factor, 4); !v.empty()) {
            f.bands = v[0];
            f.layout = v[1];
            f.pages = int(v[2]);
            f.lines = int(v[3]);
        }
        return f;
    };
    const Figures a = apart(1);
    const Figures b = apart(2);
    std::printf("printed merged sale list (best of 5 rounds, processor time of the thread, each size in a fresh "
                "process)\n");
    std::printf("%-38s %12s %12s %8s\n", "", "busy day", "twice", "ratio");
    const auto row = [](const char *what, double x, double y) {
        std::printf("%-38s %12.2f %12.2f %8.2f\n", what, x, y, x > 0 ? y / x : 0.0);
    };
    row("bands from the merged list, ms", a.bands, b.bands);
    row("bands and pagination (the form), ms", a.layout, b.layout);
    row("pages", a.pages, b.pages);
    row("lines (telephone and floor)", a.lines, b.lines);
    std::printf("target: the busy day laid out in under 1000 ms\n");
    return 0;
}
