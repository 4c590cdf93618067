// A buyer's bought pages refreshed after every purchase, as the sale-list frame does: on a busy
// day (5,000 telephone lines, 2,000 partis) one buyer makes 1,000 purchases spread over four sale
// places, and after each the grouped-by-place page (place table and lines table) and his
// telephone purchase page are built anew from the merged list. Prints the spread of one refresh.
// Target: p99 under 20 ms.
#include "auction/session/htmlrepbought.h"
#include "auction/session/htmlrepsales.h"
#include "support/saleday.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "support/benchtiming.h"

using benchtiming::threadCpuMs;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SaleData data;
    loadSaleDay(makeSaleDay(SaleDaySize::large()), data);
    TMergedSaleList list = BuildMergedSaleList(data);
    list.SortLists();

    TOUser buyer;
    buyer.UserNo = 4242; // a buyer of his own, so only his purchases count
    buyer.Role = int(UserRole::Buyer);

    // The lines at the first four sale places, taken in turn, so that the purchases spread.
    std::vector<std::vector<const TTLFSaleLine *>> byPlace(4);
    for (const auto &landing : data.TLFLandings->Landings())
        if (!landing->Cancelled() && landing->PlaceId() >= 1 && landing->PlaceId() <= 4)
            for (const auto &line : landing->Lines())
                byPlace[size_t(landing->PlaceId() - 1)].push_back(line.get());

    std::vector<double> refresh;
    std::vector<double> grouped;
    qint32 nextId = 9000000;
    for (int i = 0; i < 1000; ++i) {
        const auto &lines = byPlace[size_t(i % 4)];
        const TTLFSaleLine *line = lines[size_t(i / 4) % lines.size()];
        TTLFPurchaseRec p;
        p.Id = nextId++;
        p.LineId = line->Id();
        p.BuyerNo = buyer.UserNo;
        p.Qty = 100 + i % 7;
        p.Price = 10 + (i % 13) * 0.5;
        data.TLFLandings->AddPurchase(TPurchaseImage::of(p));

        const double start = threadCpuMs();
        const QString page = BuildGroupedByPlacePage(&list, &buyer, 0, false, true);
        const double afterGrouped = threadCpuMs();
        const auto totals = BoughtTLFTotals(data, buyer.UserNo, true);
        const auto purchases = BoughtTLFPurchases(data, buyer.UserNo);
        const QString own = KeyptTLFPage(SalesReportHeader{12, buyer.UserNo, "Keypari", 45356.5}, *totals, *purchases, false);
        const double end = threadCpuMs();
        if (page.isEmpty() || own.isEmpty())
            return 1;
        grouped.push_back(afterGrouped - start);
        refresh.push_back(end - start);
    }
    const auto percentile = [](std::vector<double> v, double p) {
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
    };
    std::printf("bought pages refreshed per purchase, 1,000 purchases at 4 places (processor time of the thread)\n");
    std::printf("%-44s %8s %8s %8s %8s\n", "", "p50", "p90", "p99", "max");
    const auto row = [&](const char *what, const std::vector<double> &v) {
        std::printf("%-44s %8.2f %8.2f %8.2f %8.2f\n", what, percentile(v, 0.5), percentile(v, 0.9), percentile(v, 0.99),
                    *std::max_element(v.begin(), v.end()));
    };
    row("grouped-by-place page (both tables), ms", grouped);
    row("grouped page and telephone purchase page, ms", refresh);
    std::printf("target: p99 under 20 ms\n");
    return 0;
}
