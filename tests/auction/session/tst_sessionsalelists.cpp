// The day's sale lists in a session over a real connection to the stand-in auction server: the
// download after the login builds the sale data, a live purchase reaches it, the purchases list
// and the day's purchase log, and a new sale list announced during a download is fetched once
// the running one is over, without a second download beside it.
#include "livesession.h"
#include "roadsession.h"

#include "auction/session/mergedsalelist.h"
#include "auction/session/purchaselist.h"
#include "auction/session/purchaselog.h"
#include "shared/apppaths.h"
#include "shared/clock.h"
#include "standins/auction_server/auctionserver.h"
#include "standins/auction_server/wirelayouts.h"
#include "support/fixtures.h"
#include "support/testdoubles.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <limits>

namespace {

// The days the stand-in can hold.
enum Day { FullDay, NoTelephoneSale, NoSale, MackerelDay };

const QStringList TelephoneRequests{"368 0", "112 0", "112 14", "112 20", "112 15", "112 16", "112 17"};
const QStringList FloorRequests{"102 0", "102 4", "102 5", "102 6",  "102 7",  "102 9",
                                "102 10", "102 13", "102 20", "102 11", "102 12", "102 8"};

// The sale-list requests a client sent, as "opcode step", in order.
QStringList saleListRequests(const AuctionServer &server, int clientId)
{
    QStringList out;
    for (const AuctionServer::Packet &p : server.received(clientId)) {
        const int op = p.header.Opcode;
        if (op == tcGetSaleListSortorder || op == tcGETSaleListTLF2 || op == tcGETSaleListGOLV2)
            out << QStringLiteral("%1 %2").arg(op).arg(p.header.N1);
    }
    return out;
}

// The lines of the newest message of the purchases list, joined again.
QString newestMessage(const PurchaseList &list, PurchaseColour *colour)
{
    QString text;
    const QList<PurchaseListLine> &lines = list.Lines();
    for (const PurchaseListLine &l : lines) {
        if (l.group != lines.first().group)
            break;
        text += l.text;
        *colour = l.colour;
    }
    return text;
}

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

// The telephone lines, by id, of the merged list's blocks of one kind.
QList<qint32> mergedLineIds(const TMergedSaleList &list, int kind)
{
    QList<qint32> ids;
    for (int b = 0; b < list.Count(); ++b) {
        const TArticleList &block = list.Items(b);
        if (block.Kind != kind)
            continue;
        for (int a = 0; a < block.Count(); ++a)
            for (int i = 0; i < block.Items(a).TLFLots.Count(); ++i)
                if (const TTLFSaleLine *line = block.Items(a).TLFLots.Items(i))
                    ids << line->Id();
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The day's purchase log of a session, read back once its last item is last (the log is written
// on a thread of its own); what it holds at the deadline otherwise.
QList<PurchaseLogItem> dayLog(AuctionSession &session, const PurchaseLogItem &last)
{
    QList<PurchaseLogItem> items;
    if (!session.saleLists().sale())
        return items;
    const QString file = session.saleLists().purchaseLogFiles().FileFor(PurchaseLogSaleTime(*session.saleLists().sale()));
    fixtures::waitFor([&] {
        items.clear();
        return PurchaseLog::ReadItems(file, &items) && !items.isEmpty() && items.last() == last;
    });
    return items;
}

int purchasesWithId(const TTLFSaleLine &line, qint32 id)
{
    return int(std::count_if(line.Purchases().begin(), line.Purchases().end(),
                             [id](const auto &p) { return p->Id() == id; }));
}

} // namespace

class TestSessionSaleLists : public QObject
{
    Q_OBJECT

    std::unique_ptr<AuctionServer> server;

    bool startServer(Day day = FullDay)
    {
        QString error;
        auto scenario = AuctionScenario::load(demoAuctionScenario(), &error);
        if (!scenario) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        if (day == MackerelDay)
            scenario->telephoneSale->sale.insert(QStringLiteral("MackerelSale"), true);
        if (day == NoTelephoneSale || day == NoSale)
            scenario->telephoneSale.reset();
        if (day == NoSale)
            scenario->floorSale.reset();
        server = std::make_unique<AuctionServer>(*scenario);
        return server->start(0);
    }

private slots:
    void cleanup() { server.reset(); }

    // A day as the server holds it gives the download's requests in chain order, the wait
    // window's steps, the panels and what the user may see of the lot and purchases lists.
    void saleDays_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<int>("waitSteps");
        QTest::addColumn<QString>("telephonePanel");
        QTest::addColumn<QString>("floorPanel");
        QTest::addColumn<bool>("listsShown");
        QTest::addColumn<int>("landings");  // -1: no telephone landings
        QTest::addColumn<int>("floorLines"); // -1: no floor lines

        const QString lastCaption = QStringLiteral("Heintar veiðuhættir...");
        QTest::newRow("full day") << int(FullDay) << "101" << "keyp101" << TelephoneRequests + FloorRequests << 16
                                  << "" << lastCaption << true << 3 << 36;
        QTest::newRow("no telephone sale")
            << int(NoTelephoneSale) << "101" << "keyp101" << QStringList{"368 0", "112 0"} + FloorRequests << 11
            << salelisttexts::NoTelephoneSale << lastCaption << true << -1 << 36;
        QTest::newRow("no sale at all") << int(NoSale) << "101" << "keyp101"
                                        << QStringList{"368 0", "112 0", "102 0"} << 1
                                        << salelisttexts::NoTelephoneSale << salelisttexts::NoFloorSale << true
                                        << -1 << -1;
        QTest::newRow("mackerel sale, buyer") << int(MackerelDay) << "101" << "keyp101"
                                              << TelephoneRequests + FloorRequests << 16 << "" << lastCaption
                                              << false << 3 << 36;
        QTest::newRow("mackerel sale, auction holder") << int(MackerelDay) << "1" << "uppbod"
                                                       << TelephoneRequests + FloorRequests << 16 << ""
                                                       << lastCaption << true << 3 << 36;
        QTest::newRow("mackerel sale, accounting") << int(MackerelDay) << "900" << "bokhald"
                                                   << TelephoneRequests + FloorRequests << 16 << ""
                                                   << lastCaption << true << 3 << 36;
    }

    void saleDays()
    {
        QFETCH(int, day);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QStringList, requests);
        QFETCH(int, waitSteps);
        QFETCH(QString, telephonePanel);
        QFETCH(QString, floorPanel);
        QFETCH(bool, listsShown);
        QFETCH(int, landings);
        QFETCH(int, floorLines);

        ProgramFolder folder;
        ScopedPrompter prompter;
        QVERIFY(startServer(Day(day)));
        LiveSession client(server->port(), user, password);
        QSignalSpy downloaded(&client.session.saleLists(), &SessionSaleLists::saleListsDownloaded);
        // The panels as each change showed them.
        QStringList floorPanels;
        connect(&client.session.saleLists(), &SessionSaleLists::saleListPanelsChanged, this, [&] {
            if (floorPanels.value(floorPanels.size() - 1) != client.session.saleLists().floorSalePanelText())
                floorPanels << client.session.saleLists().floorSalePanelText();
        });
        QVERIFY(client.logIn());
        QVERIFY(fixtures::waitFor([&] { return !downloaded.isEmpty(); }, 10000));

        QCOMPARE(saleListRequests(*server, server->clients().first()), requests);
        QCOMPARE(client.host.waitSteps, waitSteps);
        QCOMPARE(client.host.waitsFinished, 1);
        QCOMPARE(client.session.saleLists().telephoneSalePanelText(), telephonePanel);
        QCOMPARE(client.session.saleLists().floorSalePanelText(), floorPanel);
        if (floorPanel == QStringLiteral("Heintar veiðuhættir...")) {
            // Each floor step announced the next: ten captions in the chain's order.
            QCOMPARE(floorPanels.size(), 10);
            QCOMPARE(floorPanels.first(), QStringLiteral("Heintar partí..."));
            QCOMPARE(floorPanels.at(7), QStringLiteral("Heintar fiskasløg..."));
        }
        const LotsAndPurchasesView &view = client.session.saleLists().lotsAndPurchases();
        QCOMPARE(view.listsShown, listsShown);
        QCOMPARE(view.lotsPanel, listsShown ? QStringLiteral("-") : salelisttexts::MackerelNoLots);
        QCOMPARE(view.boughtPanel, listsShown ? QStringLiteral("-") : salelisttexts::MackerelNoPurchases);

        // Every day has a telephone header once its list arrived; a day without a telephone
        // sale an empty one.
        const TSale *header = client.session.saleLists().telephoneSale();
        QVERIFY(header);
        QCOMPARE(header->MackerelSale, day == MackerelDay);
        QCOMPARE(header->SaleId, landings < 0 ? 0 : 41);

        const SaleData *data = client.session.saleLists().sale();
        QVERIFY(data);
        QCOMPARE(data->TLFLandings ? data->TLFLandings->Count() : -1, landings);
        QCOMPARE(data->GOLVLines ? data->GOLVLines->Count() : -1, floorLines);
        if (landings > 0)
            QCOMPARE(telephoneLineCount(*data), 7);
        QVERIFY(client.host.errors.isEmpty());
    }

    // A new sale list without a telephone sale after a mackerel sale: nothing of the earlier
    // header stays (its flags would hide the lists and decide fees; its id and date the purchase
    // log's day), and the buyer sees his lists again.
    void dayWithoutTelephoneSaleForgetsTheEarlierHeader()
    {
        ProgramFolder folder;
        ScopedPrompter prompter;
        QVERIFY(startServer(MackerelDay));
        LiveSession buyer(server->port(), QStringLiteral("101"), QStringLiteral("keyp101"));
        QVERIFY(buyer.logInAndDownload());
        QSignalSpy downloaded(&buyer.session.saleLists(), &SessionSaleLists::saleListsDownloaded);
        QVERIFY(!buyer.session.saleLists().lotsAndPurchases().listsShown);
        QVERIFY(buyer.session.saleLists().purchases().Lines().isEmpty()); // the banner of a new list shows after it

        server->replaceSaleDay(std::nullopt, server->scenario().floorSale);
        QVERIFY(fixtures::waitFor([&] { return downloaded.size() == 1; }, 10000));
        const TSale *header = buyer.session.saleLists().telephoneSale();
        QVERIFY(header);
        QVERIFY(!header->MackerelSale);
        QVERIFY(!header->NoFees);
        QCOMPARE(header->SaleId, 0);
        QCOMPARE(header->SaleDate, 0.0);
        QVERIFY(buyer.session.saleLists().lotsAndPurchases().listsShown);
        QCOMPARE(buyer.session.saleLists().telephoneSalePanelText(), salelisttexts::NoTelephoneSale);
        // The purchase log now takes its day from the floor sale.
        QCOMPARE(PurchaseLogSaleTime(*buyer.session.saleLists().sale()), buyer.session.saleLists().sale()->GOLVSale->SaleDateTime());
    }

    // A purchase event reaches the holder, two buyers and a seller: each purchases list gets the
    // message (wrapped, in the event's colour) with "*" in the clients it concerns, and each
    // client's purchase log the same line. In a mackerel sale only the holder sees and logs it.
    void purchaseEvents_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("kind"); // "telephone" or "floor"
        QTest::addColumn<int>("action");   // 334: 1 new, 2 change, 0 delete; 329: 1 set, 0 remove
        QTest::addColumn<QJsonObject>("event");
        QTest::addColumn<QString>("text"); // without the marker
        QTest::addColumn<int>("colour");
        QTest::addColumn<QList<int>>("marked");

        const QJsonObject sold{{"Id", 5999},     {"LineId", 1001}, {"BuyerNo", 101}, {"BuyerName", "Jóan við Á"},
                               {"Qty", 500},     {"Price", 20.5},  {"BasePrice", 0}, {"Note", "prógv"}};
        const QString soldText = QStringLiteral("Toskur (Sjúrðarberg - KG 690): Jóan við Á 500 kg á 20,50 kr prógv");
        QTest::newRow("telephone purchase") << int(FullDay) << "telephone" << 1 << sold << soldText
                                            << int(PurchaseColour::Green) << QList<int>{101, 512};
        QTest::newRow("telephone purchase moved to another buyer")
            << int(FullDay) << "telephone" << 2
            << QJsonObject{{"Id", 5001}, {"LineId", 1001}, {"BuyerNo", 102}, {"BuyerName", "Sjúrður Hansen"},
                           {"Qty", 2000}, {"Price", 21}, {"BasePrice", 0}, {"Note", ""}}
            << QStringLiteral("Toskur (Sjúrðarberg - KG 690): Jóan við Á 2.000 kg á 19,50 kr --> "
                              "Sjúrður Hansen 2.000 kg á 21,00 kr ")
            << int(PurchaseColour::Blue) << QList<int>{101, 102, 512};
        QTest::newRow("telephone purchase deleted")
            << int(FullDay) << "telephone" << 0
            << QJsonObject{{"Id", 5002}, {"LineId", 1002}, {"BuyerNo", 102}, {"BuyerName", "Sjúrður Hansen"},
                           {"Qty", 1300}, {"Price", 15.25}, {"BasePrice", 0}, {"Note", ""}}
            << QStringLiteral("Hýsa (Sjúrðarberg - KG 690): Sjúrður Hansen 1.300 kg á 15,25 kr")
            << int(PurchaseColour::Red) << QList<int>{102, 512};
        QTest::newRow("floor purchase")
            << int(FullDay) << "floor" << 1
            << QJsonObject{{"BuyerNo", 101}, {"BuyerName", "Jóan við Á"}, {"Price", 20}, {"Partis", "3001"}}
            << QStringLiteral("Toskur (Klaksvík): Jóan við Á keypti linju: 1 (150 kg) fyri: 20,00 kr.")
            << int(PurchaseColour::Green) << QList<int>{101, 512};
        QTest::newRow("floor purchase of a parti with a buyer")
            << int(FullDay) << "floor" << 1
            << QJsonObject{{"BuyerNo", 102}, {"BuyerName", "Sjúrður Hansen"}, {"Price", 28}, {"Partis", "3003"}}
            << QStringLiteral("Upsi (Tvøroyri): Sjúrður Hansen keypti linju: 3 (224 kg) fyri: 28,00 kr. (broyting)")
            << int(PurchaseColour::Blue) << QList<int>{101, 102};
        QTest::newRow("floor buyer removed")
            << int(FullDay) << "floor" << 0
            << QJsonObject{{"BuyerNo", 0}, {"BuyerName", ""}, {"Price", 0}, {"Partis", "3005"}}
            << QStringLiteral("Brosma (Tórshavn): Keypari á linju: 5 bleiv strikaður!") << int(PurchaseColour::Red)
            << QList<int>{102};
        QTest::newRow("telephone purchase in a mackerel sale") << int(MackerelDay) << "telephone" << 1 << sold
                                                               << soldText << int(PurchaseColour::Green)
                                                               << QList<int>{101, 512};
    }

    void purchaseEvents()
    {
        QFETCH(int, day);
        QFETCH(QString, kind);
        QFETCH(int, action);
        QFETCH(QJsonObject, event);
        QFETCH(QString, text);
        QFETCH(int, colour);
        QFETCH(QList<int>, marked);

        ProgramFolder folder;
        ScopedPrompter prompter;
        QVERIFY(startServer(Day(day)));
        struct Viewer
        {
            int userNo;
            QString password;
            UserRole role;
        };
        const QList<Viewer> viewers{{1, "uppbod", UserRole::AuctionHolder},
                                    {101, "keyp101", UserRole::Buyer},
                                    {102, "keyp102", UserRole::Buyer},
                                    {512, "selj512", UserRole::Seller}};
        // Each client keeps its purchase log in a program folder of its own, as on its own machine.
        std::vector<std::unique_ptr<QTemporaryDir>> folders;
        std::vector<std::unique_ptr<LiveSession>> clients;
        for (const Viewer &v : viewers) {
            folders.push_back(std::make_unique<QTemporaryDir>());
            AppPaths::setProgramFolder(folders.back()->path());
            clients.push_back(std::make_unique<LiveSession>(server->port(), QString::number(v.userNo), v.password));
            clients.back()->host.login->seller = v.role == UserRole::Seller;
            QVERIFY2(clients.back()->logInAndDownload(), qPrintable(QString::number(v.userNo)));
        }
        AppPaths::setProgramFolder(folder.path());

        std::vector<std::unique_ptr<QSignalSpy>> spies;
        std::vector<std::unique_ptr<QSignalSpy>> beeps;
        for (const auto &c : clients) {
            // Every client's sale data follows the purchase, whether or not it shows a line for it.
            spies.push_back(std::make_unique<QSignalSpy>(&c->session.saleLists(), &SessionSaleLists::saleDataChanged));
            beeps.push_back(std::make_unique<QSignalSpy>(&c->session.saleLists(), &SessionSaleLists::purchaseBeep));
        }
        if (kind == QLatin1String("telephone")) {
            QVERIFY(server->sendTelephonePurchase(action, event));
        } else {
            server->sendFloorPurchase(action == 1, event.value("BuyerNo").toInt(), event.value("BuyerName").toString(),
                                      event.value("Price").toDouble(), event.value("Partis").toString());
        }
        QVERIFY(fixtures::waitFor([&] {
            return std::all_of(spies.begin(), spies.end(), [](const auto &spy) { return !spy->isEmpty(); });
        }));

        for (size_t i = 0; i < clients.size(); ++i) {
            const Viewer &v = viewers.at(int(i));
            AuctionSession &session = clients.at(i)->session;
            const PurchaseList &list = session.saleLists().purchases();
            const QString logFile = session.saleLists().purchaseLogFiles().FileFor(PurchaseLogSaleTime(*session.saleLists().sale()));
            // The beep sounds once for the user the purchase concerns, never in a mackerel sale.
            QCOMPARE(beeps.at(i)->count(), marked.contains(v.userNo) && day != MackerelDay ? 1 : 0);
            const bool sees = day != MackerelDay || v.role == UserRole::AuctionHolder;
            if (!sees) {
                QVERIFY2(list.Lines().isEmpty(), qPrintable(QString::number(v.userNo)));
                QVERIFY(!QFile::exists(logFile));
                continue;
            }
            const QString shown = (marked.contains(v.userNo) ? QStringLiteral("*") : QString()) + text;
            PurchaseColour shownColour = PurchaseColour::Black;
            QCOMPARE(newestMessage(list, &shownColour), shown);
            QCOMPARE(int(shownColour), colour);
            const int logged = colour == int(PurchaseColour::Blue) ? PurchaseChanged
                             : colour == int(PurchaseColour::Green) ? PurchaseNew
                                                                    : PurchaseDeleted;
            QList<PurchaseLogItem> items;
            QString error;
            fixtures::waitFor([&] {
                error.clear();
                return PurchaseLog::ReadItems(logFile, &items, &error) && !items.isEmpty();
            });
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(items, (QList<PurchaseLogItem>{{shown, logged}}));
        }
    }

    // The trader ends the program while the day's log cannot be written, and the server sells on.
    // The connection ends before the closing box: the box tells of every purchase that reached the
    // program (one handed on as the ending began included), and none reaches it behind the box.
    void closingBoxTellsOfEveryPurchase()
    {
        ProgramFolder folder;
        ScopedPrompter prompter;
        QVERIFY(startServer());
        LiveSession buyer(server->port(), QStringLiteral("101"), QStringLiteral("keyp101"));
        QVERIFY(buyer.logInAndDownload());
        SessionSaleLists &lists = buyer.session.saleLists();
        // The clock stands still, so that the names the blocked day's file would be kept aside
        // under stay taken.
        Clock::setFixed(QDateTime::currentDateTime());
        const struct ClockBack
        {
            ~ClockBack() { Clock::reset(); }
        } clockBack;
        fixtures::blockPurchaseLogDay(lists.purchaseLogFiles().FileFor(PurchaseLogSaleTime(*lists.sale())));
        const auto sell = [&](int id) {
            return server->sendTelephonePurchase(1, QJsonObject{{"LineId", 1001}, {"Id", id}, {"BuyerNo", 101},
                                                                {"BuyerName", QStringLiteral("Jóan við Á")},
                                                                {"Qty", 10}, {"Price", 20.5}, {"BasePrice", 0}});
        };
        QSignalSpy changed(&lists, &SessionSaleLists::saleDataChanged);
        QVERIFY(sell(6001));
        QVERIFY(fixtures::waitFor([&] { return changed.size() == 1; }));
        int sentWhileConnected = 1;
        buyer.host.whileErrorShown = [&] {
            // The server sees the program gone, or sells it two more while the box stands.
            if (fixtures::waitFor([&] { return server->clients().isEmpty(); }, 5000))
                return;
            for (int id : {6003, 6004})
                sentWhileConnected += sell(id) ? 1 : 0;
            fixtures::waitFor([&] { return server->unsentBytes(server->clients().value(0)) == 0; }, 5000);
            QTest::qWait(200);
        };
        // Sold as the ending begins: it reaches the program or it does not, and the box says which.
        QVERIFY(sell(6002));
        buyer.session.setEnding();
        lists.settlePurchaseLog(true);
        QCOMPARE(buyer.host.errors.size(), 1);
        const QString box = buyer.host.errors.first();
        const int told = box.section(QLatin1Char(' '), 0, 0).toInt();
        QVERIFY2(told == changed.size(), qPrintable(QStringLiteral("%1 purchases handled, the box tells of %2: %3")
                                                          .arg(changed.size()).arg(told).arg(box)));
        QVERIFY2(sentWhileConnected == 1,
                 qPrintable(QStringLiteral("%1 purchases sold while the box stood, the box tells of %2: %3")
                                .arg(sentWhileConnected - 1).arg(told).arg(box)));
    }

    void downloadThenLivePurchase()
    {
        ProgramFolder folder;
        ScopedPrompter prompter;
        QVERIFY(startServer());
        LiveSession buyer(server->port(), QStringLiteral("101"), QStringLiteral("keyp101"));
        QVERIFY(buyer.logInAndDownload());

        const SaleData *data = buyer.session.saleLists().sale();
        QVERIFY(data);
        QCOMPARE(data->TLFSale->SaleId, 41);
        QCOMPARE(data->GOLVSale->SaleId, 42);
        QCOMPARE(data->TLFLandings->Count(), 3);
        QCOMPARE(telephoneLineCount(*data), 7);
        QCOMPARE(data->TLFLandings->FindLine(1001)->Purchases().size(), size_t(1));
        QCOMPARE(data->Partis->Count(), 36);
        QCOMPARE(data->GOLVLines->Count(), 36);
        QVERIFY(buyer.session.saleLists().mergedSaleList());
        // Six telephone answers and ten floor captions stepped the wait window, which then closed.
        QCOMPARE(buyer.host.waitSteps, 16);
        QCOMPARE(buyer.host.waitsFinished, 1);
        QVERIFY(!buyer.session.saleLists().downloadChain().running());

        // The server sells part of a telephone line to this buyer.
        QSignalSpy changed(&buyer.session.saleLists(), &SessionSaleLists::saleDataChanged);
        QVERIFY(server->sendTelephonePurchase(1, QJsonObject{{"LineId", 1001}, {"Id", 5999}, {"BuyerNo", 101},
                                                             {"BuyerName", QStringLiteral("Jóan við Á")},
                                                             {"Qty", 500}, {"Price", 20.5}, {"BasePrice", 0}}));
        QVERIFY(fixtures::waitFor([&] { return !changed.isEmpty(); }));
        QVERIFY(changed.first().at(0).value<QList<qint32>>().contains(1001));
        data = buyer.session.saleLists().sale();
        const TTLFPurchase *purchase = data->TLFLandings->FindPurchase(5999);
        QVERIFY(purchase);
        QCOMPARE(purchase->BuyerNo(), 101);
        QCOMPARE(data->TLFLandings->FindLine(1001)->Purchases().size(), size_t(2));

        QVERIFY(!buyer.session.saleLists().purchases().Lines().isEmpty());
        QCOMPARE(buyer.session.saleLists().purchases().Lines().first().colour, PurchaseColour::Green);
        // The same line is in the day's purchase log under the program folder.
        QList<PurchaseLogItem> items;
        QString error;
        const QString logFile = buyer.session.saleLists().purchaseLogFiles().FileFor(PurchaseLogSaleTime(*data));
        QVERIFY(logFile.startsWith(folder.file(QStringLiteral("Keyp"))));
        fixtures::waitFor([&] {
            error.clear();
            return PurchaseLog::ReadItems(logFile, &items, &error) && !items.isEmpty();
        });
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().event, int(PurchaseNew));
        QVERIFY(buyer.host.errors.isEmpty());
    }

    // The server cancels a landing and makes it valid again without any holder's request: a
    // buyer's session moves the landing's main lines to the cancelled block and back.
    void landingCancelledAndValidAgain()
    {
        ProgramFolder folder;
        ScopedPrompter prompter;
        QVERIFY(startServer());
        LiveSession buyer(server->port(), QStringLiteral("101"), QStringLiteral("keyp101"));
        QVERIFY(buyer.logInAndDownload());
        QVERIFY(buyer.session.saleLists().mergedSaleList());
        const QList<qint32> mainLines = mergedLineIds(*buyer.session.saleLists().mergedSaleList(), 0);
        QVERIFY(mainLines.contains(1001) && mainLines.contains(1002));
        QVERIFY(mergedLineIds(*buyer.session.saleLists().mergedSaleList(), 2).isEmpty());

        QSignalSpy reshaped(&buyer.session.saleLists(), &SessionSaleLists::saleListReshaped);
        server->sendLandingCancel(1, 701);
        QVERIFY(fixtures::waitFor([&] { return reshaped.size() == 1; }));
        QVERIFY(buyer.session.saleLists().sale()->TLFLandings->FindLanding(701)->Cancelled());
        QCOMPARE(mergedLineIds(*buyer.session.saleLists().mergedSaleList(), 2), (QList<qint32>{1001, 1002}));
        const QList<qint32> validLines = mergedLineIds(*buyer.session.saleLists().mergedSaleList(), 0);
        QVERIFY(!validLines.contains(1001) && !validLines.contains(1002));
        QVERIFY(validLines.contains(1004));

        server->sendLandingCancel(0, 701);
        QVERIFY(fixtures::waitFor([&] { return reshaped.size() == 2; }));
        QVERIFY(!buyer.session.saleLists().sale()->TLFLandings->FindLanding(701)->Cancelled());
        QCOMPARE(mergedLineIds(*buyer.session.saleLists().mergedSaleList(), 0), mainLines);
        QVERIFY(mergedLineIds(*buyer.session.saleLists().mergedSaleList(), 2).isEmpty());
        QVERIFY(buyer.host.errors.isEmpty());
        QVERIFY2(prompter->seen.isEmpty(), qPrintable(prompter->lastText()));
    }

    // A purchase made while the download runs, after the answer that holds its kind of record has
    // come, is in the new lists all the same.
    void purchaseDuringDownloadKept_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("telephone purchase during the floor download") << "telephone";
        QTest::newRow("floor purchase after the partis came") << "floor";
    }

    void purchaseDuringDownloadKept()
    {
        QFETCH(QString, kind);
        ProgramFolder folder;
        ScopedPrompter prompter;
        QVERIFY(startServer());
        LiveSession buyer(server->port(), QStringLiteral("101"), QStringLiteral("keyp101"));
        QVERIFY(buyer.logInAndDownload());
        QSignalSpy downloaded(&buyer.session.saleLists(), &SessionSaleLists::saleListsDownloaded);
        bool sold = false;
        buyer.host.onWaitStep = [&](const QString &caption) {
            if (caption != QStringLiteral("Heintar avreiðingar...") || std::exchange(sold, true))
                return;
            if (kind == QLatin1String("telephone"))
                server->sendTelephonePurchase(1, QJsonObject{{"Id", 6001}, {"LineId", 1004}, {"BuyerNo", 101},
                                                             {"BuyerName", "Jóan við Á"}, {"Qty", 700},
                                                             {"Price", 12}, {"BasePrice", 0}});
            else
                server->sendFloorPurchase(true, 101, QStringLiteral("Jóan við Á"), 19, QStringLiteral("3004"));
        };
        server->replaceSaleDay(server->scenario().telephoneSale, server->scenario().floorSale);
        QVERIFY(fixtures::waitFor([&] { return downloaded.size() == 1; }, 10000));
        QVERIFY(sold);
        const SaleData *data = buyer.session.saleLists().sale();
        if (kind == QLatin1String("telephone")) {
            QCOMPARE(data->TLFLandings->FindLine(1004)->SoldQty(), 700.0);
        } else {
            const TParti *parti = nullptr;
            for (int i = 0; i < data->Partis->Count(); ++i)
                if (data->Partis->Items(i).PartiId == 3004)
                    parti = &data->Partis->Items(i);
            QVERIFY(parti);
            QCOMPARE(parti->BuyerNo, 101);
        }
        // It was shown once, when it came.
        QCOMPARE(buyer.session.saleLists().purchases().Lines().first().colour, PurchaseColour::Green);
    }

    // A purchase that comes while no list shown holds its line: inside the first download after
    // the login (between two telephone steps, so the server's answer holds it already), and
    // during a new list's download on a line only the new list has (after the answer that holds
    // it). Either way it reaches the purchases list ("*" and green for the buyer's own), the
    // day's log and the credit check once the new lists are there, and the lists hold it once.
    void purchaseNoListShowedYet_data()
    {
        QTest::addColumn<bool>("firstDownload");
        QTest::addColumn<QString>("at"); // the wait step's caption during which it is sold
        QTest::newRow("inside the first download") << true << QString();
        QTest::newRow("on a line only the new list holds") << false << QStringLiteral("Heintar avreiðingar...");
    }

    void purchaseNoListShowedYet()
    {
        QFETCH(bool, firstDownload);
        QFETCH(QString, at);
        ProgramFolder folder;
        ScopedPrompter prompter;
        prompter->allowUnexpected();
        QVERIFY(startServer());
        LiveSession buyer(server->port(), QStringLiteral("101"), QStringLiteral("keyp101"));
        if (!firstDownload) {
            QVERIFY(buyer.logInAndDownload());
            QVERIFY(!buyer.session.saleLists().sale()->TLFLandings->FindLine(1099));
        }
        // The new day has one more line, 1099, a copy of 1004 under its own id.
        TelephoneSale telephone = *server->scenario().telephoneSale;
        const qint32 lineId = firstDownload ? 1004 : 1099;
        if (!firstDownload) {
            QJsonObject line = telephone.lines.at(int(std::distance(
                telephone.lines.begin(), std::find_if(telephone.lines.begin(), telephone.lines.end(), [](const QJsonObject &l) {
                    return l.value("Id").toInt() == 1004;
                }))));
            line.insert("Id", 1099);
            telephone.lines.append(line);
        }
        // 1,000 kg at 400 kr: more than the buyer's whole credit of 350,000 kr.
        const QJsonObject sale{{"Id", 6101},      {"LineId", lineId}, {"BuyerNo", 101}, {"BuyerName", "Jóan við Á"},
                               {"Qty", 1000},     {"Price", 400},     {"BasePrice", 0}};
        bool sold = false;
        buyer.host.onWaitStep = [&](const QString &caption) {
            if (caption == at && !std::exchange(sold, true)) {
                // The buyer's key gave him the right to bid.
                buyer.session.buyerKeys().setBiddingRight(true);
                QVERIFY(server->sendTelephonePurchase(1, sale));
            }
        };
        QSignalSpy downloaded(&buyer.session.saleLists(), &SessionSaleLists::saleListsDownloaded);
        const qsizetype lowsBefore = buyer.host.creditLows.size();
        if (firstDownload)
            QVERIFY(buyer.logIn());
        else
            server->replaceSaleDay(telephone, server->scenario().floorSale);
        QVERIFY(fixtures::waitFor([&] { return !downloaded.isEmpty(); }, 10000));
        QVERIFY(sold);

        const TTLFSaleLine *line = buyer.session.saleLists().sale()->TLFLandings->FindLine(lineId);
        QVERIFY(line);
        QCOMPARE(purchasesWithId(*line, 6101), 1);
        PurchaseColour colour = PurchaseColour::Black;
        const QString shown = newestMessage(buyer.session.saleLists().purchases(), &colour);
        QVERIFY2(shown.startsWith("*" + line->FishName() + " (") && shown.contains("Jóan við Á 1.000 kg á 400,00 kr"),
                 qPrintable(shown));
        QCOMPARE(colour, PurchaseColour::Green);
        const QList<PurchaseLogItem> items = dayLog(buyer.session, {shown, PurchaseNew});
        QVERIFY(!items.isEmpty());
        QCOMPARE(items.last(), (PurchaseLogItem{shown, PurchaseNew}));
        // The credit check ran on it: nothing is left, the bidding right goes.
        QVERIFY(fixtures::waitFor([&] { return buyer.host.creditLows.size() > lowsBefore; }));
        QVERIFY(!buyer.session.Bidding().BiddingRight());
    }

    // A purchase that shows nothing is a line in the program's log that says why: no list holds
    // its line (now or after a download), or its figures are no number or beyond any sale.
    void unshownPurchaseIsLoggedWithItsReason_data()
    {
        QTest::addColumn<int>("opcode");
        QTest::addColumn<qint32>("lineId");
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("logged");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("telephone, a line no list holds")
            << int(tcUpdateSaleTLF2) << 4242 << 10.0 << 5.0 << "Telephone purchase 6200 (action 1) on sale line 4242: "
                                                                 "no sale list holds that line; not shown";
        QTest::newRow("telephone, a price that is no number")
            << int(tcUpdateSaleTLF2) << 1001 << 10.0 << nan
            << "Telephone purchase 6200 (action 1) on sale line 1001: 10 kg at nan kr (base price 0) is no figure of a "
               "sale; not shown";
        QTest::newRow("telephone, kilograms beyond any sale")
            << int(tcUpdateSaleTLF2) << 1001 << 5e9 << 5.0
            << "Telephone purchase 6200 (action 1) on sale line 1001: 5000000000 kg at 5 kr (base price 0) is no "
               "figure of a sale; not shown";
        QTest::newRow("floor, a price that is no number")
            << int(tcUpdateSaleGOLV) << 0 << 0.0 << -std::numeric_limits<double>::infinity()
            << "a price of -inf kr is no figure of a sale; not shown";
    }
    void unshownPurchaseIsLoggedWithItsReason()
    {
        QFETCH(int, opcode);
        QFETCH(qint32, lineId);
        QFETCH(double, qty);
        QFETCH(double, price);
        QFETCH(QString, logged);
        ProgramFolder folder;
        ScopedPrompter prompter;
        QVERIFY(startServer());
        LiveSession buyer(server->port(), QStringLiteral("101"), QStringLiteral("keyp101"));
        QVERIFY(buyer.logInAndDownload());
        const qsizetype lines = buyer.session.saleLists().purchases().Lines().size();
        QSignalSpy dataChanged(&buyer.session.saleLists(), &SessionSaleLists::saleDataChanged);
        if (opcode == tcUpdateSaleTLF2) {
            TTLFPurchaseUpdate r;
            r.Id = 6200;
            r.LineId = lineId;
            r.BuyerNo = 101;
            r.BuyerName = QStringLiteral("Jóan við Á");
            r.Qty = qty;
            r.Price = price;
            RecordWriter w(TTLFPurchaseUpdate::Size);
            r.write(w);
            buyer.session.HandleServerPacket(MakeHeader(tcUpdateSaleTLF2, 0, 1, 0), w.data());
        } else {
            const qint32 parti = buyer.session.saleLists().sale()->GOLVLines->Items(0).PartiId;
            buyer.session.HandleServerPacket(
                MakeHeader(tcUpdateSaleGOLV, 1, 0, 0),
                TFloorPurchaseHead::payload(101, QStringLiteral("Jóan við Á"), price, QString::number(parti)));
            QCOMPARE(buyer.session.saleLists().sale()->GOLVLines->Items(0).BuyerNo, 0);
            logged = QStringLiteral("Floor purchase of the partis \"%1\": ").arg(parti) + logged;
        }
        QCOMPARE(buyer.session.saleLists().purchases().Lines().size(), lines);
        QCOMPARE(dataChanged.size(), 0);
        const QStringList found = buyer.host.log.filter(logged);
        QVERIFY2(found.size() == 1, qPrintable(buyer.host.log.join('\n')));
        QVERIFY(found.first().endsWith(logged));
        // Refused for its figures, it does not also pass for a purchase on no line.
        QCOMPARE(buyer.host.log.filter(QStringLiteral("no sale list holds")).size(), logged.contains("no sale list") ? 1 : 0);
    }

    // Thousands of record changes in a burst (335, one line added each): the merged list and the
    // views over it are built once for the burst, a moment later, with every new line.
    void recordChangesRebuildOncePerBurst()
    {
        ProgramFolder folder;
        ScopedPrompter prompter;
        QVERIFY(startServer());
        LiveSession buyer(server->port(), QStringLiteral("101"), QStringLiteral("keyp101"));
        QVERIFY(buyer.logInAndDownload());
        const TelephoneSale &telephone = *server->scenario().telephoneSale;
        QJsonObject line = telephone.lines.first();
        QSignalSpy reshaped(&buyer.session.saleLists(), &SessionSaleLists::saleListReshaped);
        QList<qint32> added;
        for (int i = 0; i < 50; ++i) {
            line.insert("Id", 2000 + i);
            line.insert("LineNo", 200 + i);
            buyer.session.HandleServerPacket(MakeHeader(tcModifySaleTLF, 15, 1, 0), encodeRecord(Rec::SaleLine, line));
            added << 2000 + i;
        }
        QCoreApplication::processEvents();
        QCOMPARE(reshaped.size(), 0);
        QVERIFY(buyer.session.saleLists().sale()->TLFLandings->FindLine(2049));
        QTRY_COMPARE(reshaped.size(), 1);
        QTest::qWait(2 * SessionSaleLists::ReshapeDelayMs);
        QCOMPARE(reshaped.size(), 1);
        const QList<qint32> merged = mergedLineIds(*buyer.session.saleLists().mergedSaleList(), 0)
                                     + mergedLineIds(*buyer.session.saleLists().mergedSaleList(), 1)
                                     + mergedLineIds(*buyer.session.saleLists().mergedSaleList(), 2);
        for (qint32 id : std::as_const(added))
            QVERIFY2(merged.contains(id), qPrintable(QString::number(id)));
    }

    // The new sale list arrives in the middle of the telephone or of the floor download: the
    // running download ends, then one more runs, and the lists are built once, from the new day,
    // with its sums.
    void newSaleListDuringDownload_data()
    {
        QTest::addColumn<QString>("at"); // the wait step's caption during which it arrives
        QTest::addColumn<int>("firstFloorSteps");
        QTest::newRow("telephone download") << QString() << 0;
        QTest::newRow("floor download") << QStringLiteral("Heintar avreiðingar...") << 1;
    }

    void newSaleListDuringDownload()
    {
        QFETCH(QString, at);
        QFETCH(int, firstFloorSteps);
        ProgramFolder folder;
        ScopedPrompter prompter;
        QVERIFY(startServer());
        // The new day: one landing fewer, and the first purchase of line 1001 grew to 2,500 kg.
        TelephoneSale telephone = *server->scenario().telephoneSale;
        telephone.landings.removeLast();
        telephone.purchases[0].insert(QStringLiteral("Qty"), 2500);
        LiveSession buyer(server->port(), QStringLiteral("101"), QStringLiteral("keyp101"));
        bool replaced = false;
        buyer.host.onWaitStep = [&](const QString &caption) {
            if (caption == at && !std::exchange(replaced, true))
                server->replaceSaleDay(telephone, std::nullopt);
        };
        QSignalSpy downloaded(&buyer.session.saleLists(), &SessionSaleLists::saleListsDownloaded);
        QVERIFY(buyer.logIn());
        const int clientId = server->clients().first();
        QVERIFY(fixtures::waitFor([&] { return !downloaded.isEmpty(); }, 10000));
        QVERIFY(replaced);

        QCOMPARE(countSent(*server, clientId, tcGetSaleListSortorder, 0), 2);
        QCOMPARE(countSent(*server, clientId, tcGETSaleListTLF2, 0), 2);
        QCOMPARE(countSent(*server, clientId, tcGETSaleListGOLV2, 0), 2);
        // The new day has no floor sale: only the first download asked past its first floor step.
        QCOMPARE(countSent(*server, clientId, tcGETSaleListGOLV2, 4), firstFloorSteps);
        QCOMPARE(downloaded.size(), 1);
        const SaleData *data = buyer.session.saleLists().sale();
        QVERIFY(data);
        QCOMPARE(data->TLFLandings->Count(), 2);
        QCOMPARE(data->TLFLandings->FindLine(1001)->SoldQty(), 2500.0);
        QCOMPARE(data->TLFLandings->FindLine(1002)->SoldQty(), 1300.0);
        QVERIFY(!data->TLFLandings->FindLine(1006));
        QVERIFY(!data->GOLVLines);
        QVERIFY(buyer.session.saleLists().noFloorSale());
        QVERIFY(!buyer.session.saleLists().noTelephoneSale());
        QVERIFY(!buyer.session.saleLists().downloadChain().running());
        QCOMPARE(buyer.host.waitsFinished, 1);
        // The purchases list marks the new sale list.
        QCOMPARE(buyer.session.saleLists().purchases().Lines().value(1).text, salelisttexts::NewSaleListBanner);
    }
};

QTEST_MAIN(TestSessionSaleLists)
#include "tst_sessionsalelists.moc"
