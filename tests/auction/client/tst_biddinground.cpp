// A whole bid round between two clients in one process and the stand-in auction server: the
// auction holder activates and starts, both see the ticks, the buyer joins and leaves with the
// space bar, the server decides, both show the result, the winner sees his window and the holder
// asks for the next round when he closes his.
#include "bidroadclient.h"

#include "support/testdoubles.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

class TestBiddingRound : public QObject
{
    Q_OBJECT

    std::unique_ptr<AuctionServer> server;
    RecordingSounds sounds;

    bool received(int clientId, quint16 opcode)
    {
        for (const AuctionServer::Packet &p : server->received(clientId))
            if (p.header.Opcode == opcode)
                return true;
        return false;
    }
    static QString gridText(RoadClient &c, int row, int column)
    {
        const QAbstractItemModel *grid = c.window->window.findChild<QTableView *>(QStringLiteral("grdUsrsBidding"))->model();
        return grid->index(row, column).data().toString();
    }
    static QString lampText(RoadClient &c)
    {
        return c.window->window.findChild<QLabel *>(QStringLiteral("lblBid"))->text();
    }

private slots:
    void init()
    {
        QString error;
        auto scenario = AuctionScenario::load(demoAuctionScenario(), &error);
        QVERIFY2(scenario, qPrintable(error));
        server = std::make_unique<AuctionServer>(*scenario);
        QVERIFY(server->start(0));
        SoundPlayer::setCurrent(&sounds);
        sounds.played.clear();
    }
    void cleanup()
    {
        SoundPlayer::setCurrent(nullptr);
        server.reset();
    }

    void wholeRound()
    {
        ScopedPrompter prompter;
        server->setTickInterval(100);
        RoadClient holder(server->port());
        RoadClient buyer(server->port());
        QVERIFY(holder.logIn(QStringLiteral("1"), QStringLiteral("uppbod")));
        QVERIFY(buyer.logIn(QStringLiteral("101"), QStringLiteral("keyp101")));
        const int holderId = holder.store.ClientId;
        const int buyerId = buyer.store.ClientId;
        QCOMPARE(holder.user.Role, 2);
        QCOMPARE(buyer.user.Role, 1);
        QVERIFY(fixtures::waitFor([&] { return buyer.clock()->State().CurrentLot() && holder.clock()->State().CurrentLot(); }));

        // The new-round dialog sends the lot with id -1; the server gives it its id and every
        // client puts it on the clock; the holder's client starts the counter by itself.
        TLotInfo lot;
        lot.LotText = QStringLiteral("Toskur (Royndarbátur)");
        lot.PriceBegin = 20;
        lot.IntervallDown = 0.5;
        lot.IntervallUp = 0.25;
        lot.RemainingQty = 100;
        QVERIFY(holder.sendPacket(MakeHeader(tcActivateNewLot, 0, 0, 0), BytesToStr(lot)));
        QVERIFY(server->waitForPacket(holderId, tcActivateNewBidRound));
        const int lotId = server->currentLotId();
        QVERIFY(lotId > 3);
        for (RoadClient *c : {&holder, &buyer})
            QVERIFY(fixtures::waitFor([&] { return c->clock()->State().CurrentLot() && c->clock()->State().CurrentLot()->RecId == lotId; }));
        QCOMPARE(buyer.window->window.findChild<QLabel *>(QStringLiteral("lblLot"))->text(), lot.LotText);

        // Ticks run down on both clocks.
        for (RoadClient *c : {&holder, &buyer})
            QVERIFY(fixtures::waitFor([&] { return c->clock()->State().CounterRunning() && c->clock()->State().LastPrice() < 20; }));
        QVERIFY(buyer.window->window.findChild<QLabel *>(QStringLiteral("imgArrowDown"))->isVisible());
        QCOMPARE(buyer.priceLabel()->text(), FormatNumber(2, buyer.clock()->State().LastPrice()));
        QVERIFY(sounds.played.contains(QStringLiteral("Claves")));
        QVERIFY(!holder.clock()->acStartAuction()->isEnabled());

        // The holder pauses the counter while the buyer makes up his mind.
        auto *pause = holder.window->window.findChild<QToolButton *>(QStringLiteral("btnPauseResume"));
        QVERIFY(holder.clock()->acPauseAuction()->isEnabled());
        pause->click();
        QVERIFY(server->waitForPacket(holderId, tcPauseResumePriceCount));

        // Space: in, out, in again. The focused button never clicks.
        int clicks = 0;
        connect(buyer.window->button, &QPushButton::clicked, this, [&] { ++clicks; });
        buyer.window->button->setFocus();
        for (int press = 0; press < 3; ++press) {
            const bool joins = press % 2 == 0;
            QTest::keyClick(buyer.window->button, Qt::Key_Space);
            QVERIFY(server->waitForPacket(buyerId, tcSETNEWSTATE_ME2, 5000, nullptr, press));
            QVERIFY(fixtures::waitFor([&] { return buyer.user.BidState == (joins ? 0 : 2); }));
            QCOMPARE(server->isBidding(buyerId), joins);
            QTRY_COMPARE(lampText(buyer), joins ? QStringLiteral("S T E Ð G A") : QStringLiteral("B Y R J A"));
            QVERIFY(fixtures::waitFor([&] { return gridText(holder, 0, 0).contains(QStringLiteral("(101)")) == joins; }));
        }
        QCOMPARE(clicks, 0);
        QCOMPARE(buyer.clock()->LampColor(), QColor(0, 255, 0));

        // The holder resumes; the next tick finds one bidder left and the server decides.
        pause->click();
        for (RoadClient *c : {&holder, &buyer})
            QVERIFY(fixtures::waitFor([&] { return c->store.Lots->FindById(lotId)->Sold; }));
        QVERIFY(!server->roundRunning());
        const TLotInfo *sold = buyer.store.Lots->FindById(lotId);
        QVERIFY(sold->Winner.startsWith(QStringLiteral("(101)")));
        QCOMPARE(holder.store.Lots->FindById(lotId)->Winner, sold->Winner);
        QCOMPARE(sounds.played.count(QStringLiteral("Hammer")), 2);
        for (RoadClient *c : {&holder, &buyer})
            QCOMPARE(c->window->window.findChild<QPlainTextEdit *>(QStringLiteral("memBidWon"))->toPlainText(), sold->Winner);

        TformHagstaBod *won = buyer.clock()->WinnerForm();
        QVERIFY(won && won->isVisible());
        QCOMPARE(won->lblwinner()->text(), QStringLiteral("Tú hevði hægsta boð."));
        QCOMPARE(won->lblExtrainfo()->text(), lot.LotText);
        QVERIFY(won->CountdownRunning());

        TformHagstaBod *seen = holder.clock()->WinnerForm();
        QVERIFY(seen && seen->isVisible());
        QCOMPARE(seen->lblwinner()->text(), sold->Winner);
        // The holder asks for the next round when he closes the window, not before.
        QTest::qWait(50);
        QVERIFY(!received(holderId, tcNEWBIDRound));
        seen->accept();
        QVERIFY(server->waitForPacket(holderId, tcNEWBIDRound));
        QVERIFY(holder.clock()->acStartAuction()->isEnabled());
        QVERIFY(holder.clock()->acReselLatestLot()->isEnabled());
        QVERIFY(!received(buyerId, tcNEWBIDRound));
        QVERIFY2(prompter->seen.isEmpty(), qPrintable(prompter->lastText()));
    }

    void closingWhileBiddingLeavesBeforeTheProgramEnds()
    {
        ScopedPrompter prompter;
        RoadClient buyer(server->port());
        QVERIFY(buyer.logIn(QStringLiteral("101"), QStringLiteral("keyp101")));
        const int buyerId = buyer.store.ClientId;
        int bids = 0;
        connect(server.get(), &AuctionServer::packetReceived, this, [&](int clientId, quint16 opcode) {
            if (clientId == buyerId && opcode == tcSETNEWSTATE_ME2)
                ++bids;
        });
        // Lot 3 of the day is on the clock; its round has not started.
        QVERIFY(fixtures::waitFor([&] { return buyer.clock()->State().CurrentLot() != nullptr; }));
        QTest::keyClick(buyer.window->button, Qt::Key_Space);
        QVERIFY(fixtures::waitFor([&] { return buyer.user.BidState == 0; }));
        QVERIFY(server->isBidding(buyerId));

        prompter->answer(mrYes);
        QVERIFY(buyer.clock()->CloseQuery());
        // The program ends at once: the connection writes what is queued before it goes.
        buyer.dropConnection();
        // The server read the leave (the join and the leave) before the connection closed.
        QVERIFY(fixtures::waitFor([&] { return !server->clients().contains(buyerId); }));
        QCOMPARE(bids, 2);
    }
};

QTEST_MAIN(TestBiddingRound)
#include "tst_biddinground.moc"
