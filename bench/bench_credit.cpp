// The auction holder's credit list refreshed after every purchase on a busy day: 5,000 telephone
// lines in 1,000 landings, 2,000 partis and 200 credit records. Each purchase rebuilds the buyer's
// day purchase and then the whole list (every record's buyers, the sums, the sort and the split),
// as the holder's client does. Target: p99 under 5 ms.
#include "auction/session/buyercredit.h"
#include "support/benchtiming.h"
#include "support/saleday.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const SaleDaySize busy = SaleDaySize::large();
    SaleData data;
    loadSaleDay(makeSaleDay(busy), data);
    const qint64 day = data.TLFSale ? qint64(std::floor(data.TLFSale->SaleDate)) : 0;

    TOBuyerCreditList credits;
    for (int i = 1; i <= 200; ++i) {
        TOBuyerCredit c;
        c.CreditId = i;
        c.BuyerNo = i;
        c.StartBalance = 100000 + 1000 * i;
        c.Guarantee = 5000;
        c.ContainerRate = 0.5;
        c.CreditActive = true;
        c.CreditName = QStringLiteral("Keypari %1").arg(i);
        credits.Add(c);
    }
    TBuyerLockList locks;
    for (int i = 10; i <= 200; i += 10)
        locks.Add({i});
    TDayPurchaseList purchases;
    AdminCreditInput in;
    in.Credits = &credits;
    in.Locks = &locks;
    in.Sale = &data;
    in.CreditListDate = day;

    const int purchasesToSimulate = 400;
    std::vector<double> ms;
    ms.reserve(purchasesToSimulate);
    int shown = 0;
    for (int i = 0; i < purchasesToSimulate; ++i) {
        const qint32 buyer = 1 + i % 50;
        const double start = benchtiming::threadCpuMs();
        ComputeDayPurchase(purchases, &data, day, nullptr, DayPurchaseKind::Telephone, buyer, QStringLiteral("Keypari"));
        const AdminCreditLists lists = FillAdminCreditList(purchases, in);
        ms.push_back(benchtiming::threadCpuMs() - start);
        shown = int(lists.Listed.size() + lists.Locked.size());
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]; };
    std::printf("holder's credit list refreshed per purchase (processor time of the thread, %d purchases)\n",
                purchasesToSimulate);
    std::printf("busy day: %d telephone lines in %d landings, %d partis; 200 credit records, %d shown\n",
                busy.landings * busy.linesPerLanding, busy.landings, busy.partis, shown);
    std::printf("%-12s %10s\n", "", "ms");
    std::printf("%-12s %10.3f\n", "p50", at(0.50));
    std::printf("%-12s %10.3f\n", "p99", at(0.99));
    std::printf("%-12s %10.3f\n", "max", ms.back());
    std::printf("target: p99 under 5 ms: %s\n", at(0.99) < 5 ? "met" : "NOT met");
    return 0;
}
