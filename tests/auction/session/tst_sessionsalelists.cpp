// The day's sale lists in a session over a real connection to the stand-in auction server: the
// download after the login builds the sale data, a live purchase reaches it, the purchases list
// and the day's purchase log, and a new sale list announced during a download is fetched once
// the running one is over, without a second download beside it.
#include "livesession.h"
#include "roadsession.h"

#include "auction/session/purchaselist.h"
#include "standins/auction_server/auctionserver.h"
#include "support/fixtures.h"
#include "support/testdoubles.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

int countSent(const AuctionServer &server, int clientId, quint16 opcode, qint32 n1)
{
    int n = 0;
    for (const AuctionServer::Packet &p : server.received(clientId))
        if (p.header.Opcode == opcode && p.header.N1 == n1)
            ++n;
    return n;
}

int telephoneLineCount(const SaleData &data)
{
    int n = 0;
    for (const auto &landing : data.TLFLandings->Landings())
        n += int(landing->Lines().size());
    return n;
}

} // namespace

class SessionSaleLists : public QObject
{
    Q_OBJECT

    std::unique_ptr<AuctionServer> server;

    bool startServer()
    {
        QString error;
        auto scenario = AuctionScenario::load(demoAuctionScenario(), &error);
        if (!scenario) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        server = std::make_unique<AuctionServer>(*scenario);
        return server->start(0);
    }

private slots:
    void cleanup() { server.reset(); }

    void downloadThenLivePurchase()
    {
        ProgramFolder folder;
        ScopedPrompter prompter;
        QVERIFY(startServer());
        LiveSession buyer(server->port(), QStringLiteral("101"), QStringLiteral("keyp101"));
        QSignalSpy downloaded(&buyer.session, &AuctionSession::saleListsDownloaded);
        QVERIFY(buyer.logIn());
        QVERIFY(fixtures::waitFor([&] { return !downloaded.isEmpty(); }, 10000));

        const SaleData *data = buyer.session.Sale();
        QVERIFY(data);
        QCOMPARE(data->TLFSale->SaleId, 41);
        QCOMPARE(data->GOLVSale->SaleId, 42);
        QCOMPARE(data->TLFLandings->Count(), 3);
        QCOMPARE(telephoneLineCount(*data), 7);
        QCOMPARE(data->TLFLandings->FindLine(1001)->Purchases().size(), size_t(1));
        QCOMPARE(data->Partis->Count(), 36);
        QCOMPARE(data->GOLVLines->Count(), 36);
        QVERIFY(buyer.session.MergedSaleList());
        // Six telephone answers and ten floor captions stepped the wait window, which then closed.
        QCOMPARE(buyer.host.waitSteps, 16);
        QCOMPARE(buyer.host.waitsFinished, 1);
        QVERIFY(!buyer.session.SaleListDownloadChain().running());

        // The server sells part of a telephone line to this buyer.
        QSignalSpy changed(&buyer.session, &AuctionSession::saleDataChanged);
        QVERIFY(server->sendTelephonePurchase(1, QJsonObject{{"LineId", 1001}, {"Id", 5999}, {"BuyerNo", 101},
                                                             {"BuyerName", QStringLiteral("Jóan við Á")},
                                                             {"Qty", 500}, {"Price", 20.5}, {"BasePrice", 0}}));
        QVERIFY(fixtures::waitFor([&] { return !changed.isEmpty(); }));
        QVERIFY(changed.first().at(0).value<QList<qint32>>().contains(1001));
        data = buyer.session.Sale();
        const TTLFPurchase *purchase = data->TLFLandings->FindPurchase(5999);
        QVERIFY(purchase);
        QCOMPARE(purchase->BuyerNo(), 101);
        QCOMPARE(data->TLFLandings->FindLine(1001)->Purchases().size(), size_t(2));

        QVERIFY(!buyer.session.Purchases().Lines().isEmpty());
        QCOMPARE(buyer.session.Purchases().Lines().first().colour, PurchaseColour::Green);
        // The same line is in the day's purchase log under the program folder.
        QList<PurchaseLogItem> items;
        QString error;
        const QString logFile = buyer.session.PurchaseLogFiles().FileFor(PurchaseLogSaleTime(*data));
        QVERIFY(logFile.startsWith(folder.file(QStringLiteral("Keyp"))));
        QVERIFY2(PurchaseLog::ReadItems(logFile, &items, &error), qPrintable(error));
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().event, int(PurchaseNew));
        QVERIFY(buyer.host.errors.isEmpty());
    }

    // The new sale list arrives while the first telephone step is being handled: the running
    // download ends, then one more runs, and the lists are built once, from the new day.
    void newSaleListDuringDownload()
    {
        ProgramFolder folder;
        ScopedPrompter prompter;
        QVERIFY(startServer());
        TelephoneSale telephone = *server->scenario().telephoneSale;
        telephone.landings.removeLast();
        LiveSession buyer(server->port(), QStringLiteral("101"), QStringLiteral("keyp101"));
        bool replaced = false;
        buyer.host.onWaitStep = [&](const QString &) {
            if (!std::exchange(replaced, true))
                server->replaceSaleDay(telephone, std::nullopt);
        };
        QSignalSpy downloaded(&buyer.session, &AuctionSession::saleListsDownloaded);
        QVERIFY(buyer.logIn());
        const int clientId = server->clients().first();
        QVERIFY(fixtures::waitFor([&] { return !downloaded.isEmpty(); }, 10000));
        QVERIFY(replaced);

        QCOMPARE(countSent(*server, clientId, tcGetSaleListSortorder, 0), 2);
        QCOMPARE(countSent(*server, clientId, tcGETSaleListTLF2, 0), 2);
        QCOMPARE(countSent(*server, clientId, tcGETSaleListGOLV2, 0), 2);
        // The new day has no floor sale: neither download asked past its first floor step.
        QCOMPARE(countSent(*server, clientId, tcGETSaleListGOLV2, 4), 0);
        QCOMPARE(downloaded.size(), 1);
        const SaleData *data = buyer.session.Sale();
        QVERIFY(data);
        QCOMPARE(data->TLFLandings->Count(), 2);
        QVERIFY(!data->GOLVLines);
        QVERIFY(buyer.session.NoFloorSale());
        QVERIFY(!buyer.session.NoTelephoneSale());
        QVERIFY(!buyer.session.SaleListDownloadChain().running());
        QCOMPARE(buyer.host.waitsFinished, 1);
    }
};

QTEST_MAIN(SessionSaleLists)
#include "tst_sessionsalelists.moc"
