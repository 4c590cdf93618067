// Loading a day's sale data and building the merged sale list from it, for a busy day (5,000
// telephone lines in 1,000 landings, 2,000 partis) and a day twice as large. Both must grow in
// proportion to the day: the ratio of the two is printed beside the times.
#include "auction/session/mergedsalelist.h"
#include "support/saleday.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The best of several rounds, in milliseconds of this thread's processor time: on a shared
// machine the wall clock mostly measures the other processes, and more so the longer a round.
double bestMs(int rounds, const std::function<void()> &round)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const double start = threadCpuMs();
        round();
        times.push_back(threadCpuMs() - start);
    }
    return *std::min_element(times.begin(), times.end());
}

struct Figures
{
    double load = 0;
    double merge = 0;
    double sums = 0;
};

Figures measure(const SaleDaySize &size)
{
    const SaleDay day = makeSaleDay(size);
    Figures f;
    f.load = bestMs(7, [&] {
        SaleData data;
        loadSaleDay(day, data);
    });
    SaleData data;
    loadSaleDay(day, data);
    f.merge = bestMs(7, [&] {
        TMergedSaleList list = BuildMergedSaleList(data);
        list.SortLists();
    });
    TMergedSaleList list = BuildMergedSaleList(data);
    list.SortLists();
    f.sums = bestMs(7, [&] {
        double total = 0;
        for (int buyer = 1; buyer <= 50; ++buyer)
            total += list.SumBought(-1, -1, false, sstBoth, buyer);
        if (total < 0)
            std::printf("impossible\n");
    });
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const SaleDaySize busy = SaleDaySize::large();
    const SaleDaySize twice = busy.times(2);
    const Figures a = measure(busy);
    const Figures b = measure(twice);
    std::printf("sale data and merged list (best of 7 rounds, processor time of the thread)\n");
    std::printf("%-34s %12s %12s %8s\n", "", "busy day ms", "twice ms", "ratio");
    const auto row = [](const char *what, double x, double y) {
        std::printf("%-34s %12.2f %12.2f %8.2f\n", what, x, y, x > 0 ? y / x : 0.0);
    };
    row("load the day (payloads to lists)", a.load, b.load);
    row("build and sort the merged list", a.merge, b.merge);
    row("SumBought for 50 buyers", a.sums, b.sums);
    std::printf("busy day: %d telephone lines in %d landings, %d partis\n",
                busy.landings * busy.linesPerLanding, busy.landings, busy.partis);
    return 0;
}
