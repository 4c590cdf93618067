// Loading a day's sale data and building the merged sale list from it, for a busy day (5,000
// telephone lines in 1,000 landings, 2,000 partis) and a day twice as large. Both must grow in
// proportion to the day: the ratio of the two is printed beside the times.
#include "auction/session/mergedsalelist.h"
#include "support/saleday.h"

#include <QCoreApplication>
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
    double load = 0;
    double merge = 0;
    double sums = 0;
};

// The merged list and the sums first, over a day loaded into a fresh heap as a program loads it;
// the load rounds last, since they leave the heap churned.
Figures measure(const SaleDaySize &size)
{
    const SaleDay day = makeSaleDay(size);
    Figures f;
    SaleData data;
    loadSaleDay(day, data);
    f.merge = bestMs(7, [&] {
        TMergedSaleList list = BuildMergedSaleList(data);
        list.SortLists();
    });
    TMergedSaleList list = BuildMergedSaleList(data);
    list.SortLists();
    f.sums = bestMs(7, [&] {
        // As after a purchase: the list's sums are made anew once, then read for each buyer.
        ++data.Revision;
        double total = 0;
        for (int buyer = 1; buyer <= 50; ++buyer)
            total += list.SumBought(-1, -1, false, sstBoth, buyer);
        if (total < 0)
            std::printf("impossible\n");
    });
    f.load = bestMs(7, [&] {
        SaleData fresh;
        loadSaleDay(day, fresh);
    });
    return f;
}

Figures measureApart(int factor)
{
    Figures f;
    if (const std::vector<double> v = benchtiming::figuresFromChild(factor, 3); !v.empty()) {
        f.load = v[0];
        f.merge = v[1];
        f.sums = v[2];
    }
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const SaleDaySize busy = SaleDaySize::large();
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QStringLiteral("--factor")) {
        const Figures f = measure(busy.times(args[2].toInt()));
        std::printf("%.3f %.3f %.3f\n", f.load, f.merge, f.sums);
        return 0;
    }
    const Figures a = measureApart(1);
    const Figures b = measureApart(2);
    std::printf("sale data and merged list (best of 7 rounds, processor time of the thread, each size in a "
                "fresh process)\n");
    std::printf("%-34s %12s %12s %8s\n", "", "busy day ms", "twice ms", "ratio");
    const auto row = [](const char *what, double x, double y) {
        std::printf("%-34s %12.2f %12.2f %8.2f\n", what, x, y, x > 0 ? y / x : 0.0);
    };
    row("load the day (payloads to lists)", a.load, b.load);
    row("build and sort the merged list", a.merge, b.merge);
    row("SumBought for 50 buyers after a change", a.sums, b.sums);
    std::printf("busy day: %d telephone lines in %d landings, %d partis\n",
                busy.landings * busy.linesPerLanding, busy.landings, busy.partis);
    return 0;
}
