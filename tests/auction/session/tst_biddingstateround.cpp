// A whole bid round between two sessions' bidding states in one process, with no window and no
// global: the auction holder and a buyer, each with its own lists, over real connections to the
// stand-in auction server. The holder activates and the round starts by itself, both see the
// ticks, the holder pauses while the buyer joins and then resumes, the server decides, both store
// the result and the holder asks for the next round.
#include "biddingstatedoubles.h"
#include "roadsession.h"

#include "standins/auction_server/auctionserver.h"
#include "support/testdoubles.h"

#include <QTest>

class TestBiddingStateRound : public QObject
{
    Q_OBJECT

    std::unique_ptr<AuctionServer> server;

private slots:
    void init()
    {
        QString error;
        auto scenario = AuctionScenario::load(demoAuctionScenario(), &error);
        QVERIFY2(scenario, qPrintable(error));
        server = std::make_unique<AuctionServer>(*scenario);
        QVERIFY(server->start(0));
    }
    void cleanup() { server.reset(); }

    void wholeRoundWithoutAWindow()
    {
        ScopedPrompter prompter;
        server->setTickInterval(100);
        RoadSession holder(server->port());
        RoadSession buyer(server->port());
        QVERIFY(holder.logIn(QStringLiteral("1"), QStringLiteral("uppbod")));
        QVERIFY(buyer.logIn(QStringLiteral("101"), QStringLiteral("keyp101")));
        const int holderId = holder.store.ClientId;
        const int buyerId = buyer.store.ClientId;
        QVERIFY(holder.state.StartEnabled());
        QVERIFY(buyer.state.BiddingRight());
        QVERIFY(fixtures::waitFor([&] { return buyer.state.CurrentLot() && holder.state.CurrentLot(); }));

        TLotInfo lot;
        lot.LotText = QStringLiteral("Hýsa (Royndarbátur)");
        lot.PriceBegin = 20;
        lot.IntervallDown = 0.5;
        lot.IntervallUp = 0.25;
        lot.RemainingQty = 100;
        QVERIFY(holder.sendPacket(MakeHeader(tcActivateNewLot, 0, 0, 0), BytesToStr(lot)));
        QVERIFY(server->waitForPacket(holderId, tcActivateNewBidRound));
        const int lotId = server->currentLotId();
        for (RoadSession *s : {&holder, &buyer})
            QVERIFY(fixtures::waitFor([&] {
                return s->state.CurrentLot() && s->state.CurrentLot()->RecId == lotId && s->state.CounterRunning()
                       && s->state.LastPrice() < 20;
            }));
        QCOMPARE(buyer.state.LotText(), lot.LotText);
        QCOMPARE(buyer.state.Arrow(), PriceArrow::Down);
        QCOMPARE(buyer.state.ShownPriceColour(), PriceColour::Red);
        QVERIFY(!holder.state.StartEnabled());
        QVERIFY(holder.state.PauseEnabled());

        // Each list is the session's own: the buyer's lot is not the holder's.
        QVERIFY(buyer.state.CurrentLot() != holder.state.CurrentLot());

        // The holder pauses the counter while the buyer joins.
        holder.state.PauseOrResume();
        QVERIFY(server->waitForPacket(holderId, tcPauseResumePriceCount));
        QVERIFY(holder.state.Paused());
        buyer.state.PressBid();
        QVERIFY(server->waitForPacket(buyerId, tcSETNEWSTATE_ME2));
        QVERIFY(fixtures::waitFor([&] { return buyer.user.BidState == 0 && buyer.state.BidCaptionStop(); }));
        QCOMPARE(buyer.state.Lamp(), LampColour::Lime);
        QVERIFY(fixtures::waitFor([&] {
            return holder.state.Bidders().index(0, 0).data().toString().contains(QStringLiteral("(101)"));
        }));

        // The holder resumes; the next tick finds one bidder and the server decides.
        holder.state.PauseOrResume();
        for (RoadSession *s : {&holder, &buyer})
            QVERIFY(fixtures::waitFor([&] { return s->store.Lots->FindById(lotId)->Sold; }));
        const TLotInfo *sold = buyer.store.Lots->FindById(lotId);
        QVERIFY(sold->Winner.startsWith(QStringLiteral("(101)")));
        QCOMPARE(holder.store.Lots->FindById(lotId)->Winner, sold->Winner);
        QCOMPARE(holder.state.BidWonLines(), QStringList{sold->Winner});
        QCOMPARE(buyer.state.LotList().index(0, LotListModel::ColWinner).data().toString(), sold->Winner);
        // Without a window to close, the holder asks for the next round at once.
        QVERIFY(server->waitForPacket(holderId, tcNEWBIDRound));
        QVERIFY(holder.state.StartEnabled());
        QVERIFY(!buyer.sent.contains(quint16(tcNEWBIDRound)));
        QVERIFY2(prompter->seen.isEmpty(), qPrintable(prompter->lastText()));
    }
};

QTEST_MAIN(TestBiddingStateRound)
#include "tst_biddingstateround.moc"
