// Turning a finished sale-list download into the day's sale data (telephone lists, floor lists and
// floor lines) and the merged sale list, for a busy day (5,000 telephone lines in 1,000 landings,
// 2,000 partis) and a day twice as large; the ratio of the two is printed beside the times.
#include "auction/session/mergedsalelist.h"
#include "auction/session/salelistbuild.h"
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
    double build = 0;
    double merge = 0;
};

Figures measure(const SaleDaySize &size)
{
    const SaleDay day = makeSaleDay(size);
    const SaleListDownload dl = downloadOf(day);
    TSaleListSortList sorts;
    sorts.Load(day.sorts.bytes, day.sorts.count);
    Figures f;
    f.merge = bestMs(7, [&] {
        const std::unique_ptr<SaleData> data = BuildSaleData(dl, sorts);
        TMergedSaleList list = BuildMergedSaleList(*data);
        list.SortLists();
    });
    f.build = bestMs(7, [&] { const std::unique_ptr<SaleData> data = BuildSaleData(dl, sorts); });
    return f;
}

Figures measureApart(int factor)
{
    Figures f;
    if (const std::vector<double> v = benchtiming::figuresFromChild(factor, 2); !v.empty()) {
        f.build = v[0];
        f.merge = v[1];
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
        std::printf("%.3f %.3f\n", f.build, f.merge);
        return 0;
    }
    const Figures a = measureApart(1);
    const Figures b = measureApart(2);
    std::printf("downloaded records to sale data (best of 7 rounds, processor time of the thread, each size "
                "in a fresh process)\n");
    std::printf("%-40s %12s %12s %8s\n", "", "busy day ms", "twice ms", "ratio");
    const auto row = [](const char *what, double x, double y) {
        std::printf("%-40s %12.2f %12.2f %8.2f\n", what, x, y, x > 0 ? y / x : 0.0);
    };
    row("records to sale data and floor lines", a.build, b.build);
    row("... and the merged list, sorted", a.merge, b.merge);
    std::printf("busy day: %d telephone lines in %d landings, %d partis\n",
                busy.landings * busy.linesPerLanding, busy.landings, busy.partis);
    return 0;
}
