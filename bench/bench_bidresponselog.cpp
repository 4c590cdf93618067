// The bid-response log over a busy buyer's day of 10,000 presses: what a press costs the
// user-interface thread (handing the press to the log's thread) at the 1st, 5,000th and 10,000th
// press, beside what a purchase costs it (the purchase log's hand-over), and what the
// log's own thread spends writing that press into the day's growing file. Times are the calling
// thread's processor time, except the write, which is given as wall time too (it waits on the
// disk).
#include "auction/session/bidresponselog.h"
#include "auction/session/purchaselog.h"
#include "shared/apppaths.h"
#include "support/benchtiming.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace {

constexpr int Presses = 10000;
const int Marks[] = {1, 5000, 10000};

BidResponseEntry press(int n)
{
    BidResponseEntry e;
    e.ClientId = 5;
    e.Price = 12.5 + n % 40;
    e.LotId = 1000 + n / 10;
    e.LotText = QStringLiteral("Toskur 1 kg - Hýsa %1").arg(n / 10);
    e.PriceBegin = 10;
    e.PriceCaption = QStringLiteral("%1,50").arg(12 + n % 40);
    e.BidState = n % 3;
    e.At = QDateTime(QDate(2026, 3, 4), QTime(6, 0)).addMSecs(qint64(n) * 2500);
    return e;
}

bool isMark(int n)
{
    for (const int m : Marks)
        if (n == m)
            return true;
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    AppPaths::setProgramFolder(dir.path());

    // The press as the window hands it over.
    {
        BidResponseWriter writer;
        for (int n = 1; n <= Presses; ++n) {
            const double t0 = benchtiming::threadCpuMs();
            writer.Append(press(n));
            const double ui = benchtiming::threadCpuMs() - t0;
            if (isMark(n)) {
                std::printf("press %5d: user-interface thread %.3f ms\n", n, ui);
                writer.WaitWritten(); // the file as it stands at this press, for the next figures
            }
        }
    }
    QDir(dir.filePath(QStringLiteral("BidResponseLog"))).removeRecursively();

    // The write itself, on the log's thread.
    {
        TBidResponseLog log;
        QString why;
        for (int n = 1; n <= Presses; ++n) {
            QElapsedTimer wall;
            wall.start();
            const double t0 = benchtiming::threadCpuMs();
            if (!log.Append(press(n), &why)) {
                std::printf("press %d not written: %s\n", n, qPrintable(why));
                return 1;
            }
            if (isMark(n))
                std::printf("press %5d: written on the log's thread in %.3f ms processor, %.3f ms wall\n", n,
                            benchtiming::threadCpuMs() - t0, double(wall.nsecsElapsed()) / 1e6);
        }
        std::printf("day's file: %lld bytes for %d presses\n",
                    QFileInfo(TBidResponseLog::FileFor(QDate(2026, 3, 4))).size(), Presses);
        // A later run of the day reads the file once, at its first press.
        TBidResponseLog laterRun;
        QElapsedTimer wall;
        wall.start();
        const double t0 = benchtiming::threadCpuMs();
        if (!laterRun.Append(press(Presses + 1), &why)) {
            std::printf("later run: %s\n", qPrintable(why));
            return 1;
        }
        std::printf("later run's first press (reads the day of %d): %.1f ms processor, %.1f ms wall\n", Presses,
                    benchtiming::threadCpuMs() - t0, double(wall.nsecsElapsed()) / 1e6);
    }

    // A purchase as the window hands it over, for comparison: the median of a hundred.
    {
        PurchaseLog purchases(dir.filePath(QStringLiteral("Keyp")));
        const TDateTime saleTime = 46085.25; // 2026-03-04 06:00
        std::vector<double> ui;
        for (int n = 1; n <= 100; ++n) {
            const double t0 = benchtiming::threadCpuMs();
            purchases.Append(QStringLiteral("Keyp %1: Toskur 120 kg til 12,50").arg(n), 1, saleTime);
            ui.push_back(benchtiming::threadCpuMs() - t0);
        }
        purchases.Settle(); // what is not written by now goes to its file before the log goes
        const benchtiming::Percentiles p = benchtiming::percentiles(ui);
        std::printf("purchase: user-interface thread %.3f ms (median of %zu), %.3f ms at most\n", p.p50, p.n, p.max);
    }
    return 0;
}
