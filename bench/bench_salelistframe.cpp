// The sale-list frame on a busy day (5,000 telephone lines in 1,000 landings, 2,000 partis) and on
// a day twice as large: building the frame (merged list, the three trees, the grids) for a buyer,
// and one refresh after a purchase (the trees drawn anew, the bought and sold grids refilled and
// the frame painted), as the main window does for each purchase. Targets: build under 150 ms,
// refresh p99 under 10 ms, both growing in proportion to the day (the ratio is printed).
#include "auction/client/salelistframe.h"
#include "support/benchtiming.h"
#include "support/saleday.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <vector>

using benchtiming::bestMs;
using benchtiming::threadCpuMs;

namespace {

struct Figures
{
    double build = 0;
    double refreshMedian = 0;
    double refreshP99 = 0;
    int lines = 0;
};

Figures measure(const SaleDaySize &size)
{
    SaleData data;
    loadSaleDay(makeSaleDay(size), data);
    TOUser buyer;
    buyer.UserNo = 7;
    buyer.setRole(UserRole::Buyer);
    SaleListSource source;
    source.sale = [&]() -> const SaleData * { return &data; };
    source.user = [&]() -> const TOUser * { return &buyer; };

    Figures f;
    f.lines = size.landings * size.linesPerLanding + size.partis;
    f.build = bestMs(5, [&] {
        TfrmMergedSalelist frame(source);
        frame.Refresh();
    });

    TfrmMergedSalelist frame(source);
    frame.resize(1000, 700);
    frame.Refresh();
    frame.show();
    QApplication::processEvents();
    std::vector<double> times;
    const TTLFSaleLine &line = *data.TLFLandings->Items(0).Lines().front();
    for (int i = 0; i < 200; ++i) {
        TTLFPurchaseRec purchase;
        purchase.LineId = line.Id();
        purchase.Id = 900000 + i;
        purchase.BuyerNo = buyer.UserNo;
        purchase.Qty = 1;
        purchase.Price = 10 + i % 7;
        const double start = threadCpuMs();
        data.TLFLandings->AddPurchase(TPurchaseImage::of(purchase));
        frame.RepaintViews();
        frame.RefreshBought();
        frame.RefreshSold();
        frame.repaint();
        times.push_back(threadCpuMs() - start);
    }
    std::sort(times.begin(), times.end());
    f.refreshMedian = times[times.size() / 2];
    f.refreshP99 = times[size_t(double(times.size()) * 0.99) - 1];
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const SaleDaySize busy = SaleDaySize::large();
    const Figures a = measure(busy);
    const Figures b = measure(busy.times(2));
    std::printf("sale-list frame (processor time of the thread)\n");
    std::printf("%-44s %12s %12s %8s\n", "", "busy day", "twice", "ratio");
    const auto row = [](const char *what, double x, double y) {
        std::printf("%-44s %12.2f %12.2f %8.2f\n", what, x, y, x > 0 ? y / x : 0.0);
    };
    std::printf("%-44s %12d %12d\n", "lines (telephone and floor)", a.lines, b.lines);
    row("build the frame, best of 5, ms (< 150)", a.build, b.build);
    row("refresh after a purchase, median, ms", a.refreshMedian, b.refreshMedian);
    row("refresh after a purchase, p99, ms (< 10)", a.refreshP99, b.refreshP99);
    return 0;
}
