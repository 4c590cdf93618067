// A hostile day for the sale lists, as a server (or a market new to the system) may send one:
//  - 10,000 telephone lines that all have one id, with 10,000 purchases on that id that share one
//    purchase id too: the download's records to sale data and the merged list, then the same
//    10,000 purchases again as live updates (opcode 334);
//  - 3,000 sale lines inserted one packet each (opcode 335) while the sale-list frame shows the
//    day: the user-interface thread's processor time from the first packet until the frame shows
//    them all (the wall time includes the moment the views wait for the burst to end), for a burst
//    dispatched at once and for the same lines one packet per turn of the event loop, as the
//    connection hands them on.
#include "auction/client/salelistframe.h"
#include "auction/session/livesession.h"
#include "auction/session/roadsession.h"
#include "auction/session/mergedsalelist.h"
#include "auction/session/salelistbuild.h"
#include "auction/session/saleupdates.h"
#include "standins/auction_server/auctionserver.h"
#include "standins/auction_server/wirelayouts.h"
#include "support/benchtiming.h"
#include "support/fixtures.h"
#include "support/saleday.h"
#include "support/testdoubles.h"

#include <QApplication>
#include <QFileInfo>
#include <QJsonObject>
#include <QSignalSpy>
#include <QWidget>
#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

constexpr int HostileLines = 10000;
constexpr int HostilePurchases = 10000;
constexpr qint32 SharedLineId = 5;
constexpr qint32 SharedPurchaseId = 77;

// The busy day's landings and floor sale, with every telephone line and purchase replaced (and no
// sample details).
SaleListDownload hostileDownload(const SaleDay &day)
{
    QList<qint32> landingIds;
    for (int i = 0; i < day.landings.count; ++i) {
        RecordReader r(day.landings.bytes.constData() + qsizetype(i) * TTLFLandingRec::Size, TTLFLandingRec::Size);
        landingIds << TTLFLandingRec::read(r).Id;
    }
    QByteArray lines, purchases;
    for (int i = 0; i < HostileLines; ++i) {
        TTLFSaleLineRec l;
        l.Id = SharedLineId;
        l.FishId = 3;
        l.FishName = QStringLiteral("Toskur");
        l.FishGroupId = 1;
        l.MainSpecies = true;
        l.Qty = 1000;
        l.LandingId = landingIds.at(i % landingIds.size());
        l.LineNo = i;
        lines += TSaleLineImage::of(l).Bytes;
    }
    for (int i = 0; i < HostilePurchases; ++i) {
        TTLFPurchaseRec p;
        p.Id = SharedPurchaseId;
        p.LineId = SharedLineId;
        p.BuyerNo = 100 + i % 50;
        p.BuyerName = QStringLiteral("Keypari");
        p.Qty = 10;
        p.Price = 12.5;
        purchases += TPurchaseImage::of(p).Bytes;
    }
    SaleDay hostile = day;
    hostile.lines = {lines, HostileLines};
    hostile.purchases = {purchases, HostilePurchases};
    hostile.details = {};
    return downloadOf(hostile);
}

void hostileDay()
{
    const SaleDay day = makeSaleDay(SaleDaySize::large());
    const SaleListDownload dl = hostileDownload(day);
    TSaleListSortList sorts;
    sorts.Load(day.sorts.bytes, day.sorts.count);
    // The repeated ids are logged once per step; the figures are what counts here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const auto start = Clock::now();
    const std::unique_ptr<SaleData> data = BuildSaleData(dl, sorts);
    TMergedSaleList merged = BuildMergedSaleList(*data);
    merged.SortLists();
    const double built = msSince(start);

    QByteArray record(TTLFPurchaseUpdate::Size, '\0');
    TTLFPurchaseUpdate u;
    u.LineId = SharedLineId;
    u.BuyerNo = 101;
    u.BuyerName = QStringLiteral("Keypari");
    u.Qty = 5;
    u.Price = 10;
    const PurchaseViewer viewer{UserRole::Buyer, 101};
    const auto live = Clock::now();
    for (int i = 0; i < HostilePurchases; ++i) {
        u.Id = SharedPurchaseId;
        RecordWriter w(TTLFPurchaseUpdate::Size);
        u.write(w);
        ApplyTelephonePurchase(*data, MakeHeader(tcUpdateSaleTLF2, 0, 1, 0), w.data(), viewer);
    }
    const double applied = msSince(live);
    qInstallMessageHandler(nullptr);
    std::printf("hostile day: %d telephone lines with one id, %d purchases on it with one purchase id\n",
                HostileLines, HostilePurchases);
    std::printf("  %-58s %10.1f ms\n", "records to sale data and the merged list, sorted", built);
    std::printf("  %-58s %10.1f ms\n", "the same purchases again as live updates (334)", applied);
}

// The window's time for 3,000 line inserts (335) over the demo day, with the frame shown.
void lineInserts()
{
    ProgramFolder folder;
    ScopedPrompter prompter;
    prompter->allowUnexpected();
    QString error;
    auto scenario = AuctionScenario::load(demoAuctionScenario(), &error);
    if (!scenario)
        qFatal("scenario: %s", qPrintable(error));
    AuctionServer server(*scenario);
    if (!server.start(0))
        qFatal("the stand-in server does not start");
    LiveSession buyer(server.port(), QStringLiteral("101"), QStringLiteral("keyp101"));
    if (!buyer.logInAndDownload(60000))
        qFatal("the download did not finish");
    QWidget window;
    window.resize(1200, 700);
    auto *frame = new TfrmMergedSalelist(SaleListSource::of(buyer.session), &window);
    frame->resize(window.size());
    frame->Refresh();
    QObject::connect(&buyer.session.saleLists(), &SessionSaleLists::saleDataChanged, frame, [frame] { frame->FiguresChanged(); });
    QObject::connect(&buyer.session.saleLists(), &SessionSaleLists::saleListReshaped, frame, [frame] { frame->Refresh(); });
    window.show();
    QCoreApplication::processEvents();

    QJsonObject line = scenario->telephoneSale->lines.first();
    qint32 nextId = 50000;
    const auto insert = [&](int count, int batch) {
        QSignalSpy reshaped(&buyer.session.saleLists(), &SessionSaleLists::saleListReshaped);
        const auto start = Clock::now();
        const double cpu = benchtiming::threadCpuMs();
        for (int i = 0; i < count; ++i) {
            line.insert(QStringLiteral("Id"), nextId);
            line.insert(QStringLiteral("LineNo"), nextId);
            ++nextId;
            buyer.session.HandleServerPacket(MakeHeader(tcModifySaleTLF, 15, 1, 0), encodeRecord(Rec::SaleLine, line));
            if ((i + 1) % batch == 0)
                QCoreApplication::processEvents();
        }
        // The views follow a moment after the burst; the thread sleeps meanwhile.
        if (reshaped.isEmpty())
            reshaped.wait(10000);
        QCoreApplication::processEvents();
        std::printf("  %-58s %10.1f ms wall %10.1f ms processor, %lld rebuilds\n",
                    qPrintable(QStringLiteral("%1 inserts, the event loop run after every %2").arg(count).arg(batch)),
                    msSince(start), benchtiming::threadCpuMs() - cpu, qint64(reshaped.size()));
    };
    std::printf("line inserts (335) over the demo day, the sale-list frame shown:\n");
    insert(3000, 3000);
    insert(3000, 1);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString sourceRoot = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/..");
    qputenv("TESTDATA_DIR", (sourceRoot + QStringLiteral("/tests/data")).toLocal8Bit());
    QApplication app(argc, argv);
    hostileDay();
    lineInserts();
    return 0;
}
