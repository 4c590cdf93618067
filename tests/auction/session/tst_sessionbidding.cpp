// The session's own bidding: fed by the session's lists with no window in between, and a whole
// bid round between a holder's and a buyer's session over real connections to the stand-in
// auction server, each with its own start-up conversation, lists and bidding, in one process.
#include "biddingstatedoubles.h"
#include "livesession.h"
#include "roadsession.h"
#include "sessiondoubles.h"

#include "auction/net/qlxthread.h"
#include "standins/auction_server/auctionserver.h"
#include "support/fixtures.h"
#include "support/testdoubles.h"

#include <QSignalSpy>
#include <QTest>

namespace {

QByteArray lineUser(int userNo, BidState state)
{
    TOUser u;
    u.UserNo = userNo;
    u.Role = roleValue(UserRole::Buyer);
    u.Name1 = QStringLiteral("Keypari %1").arg(userNo);
    u.LineActive = true;
    u.setBidState(state);
    return BytesToStr(u);
}

} // namespace

class SessionBidding : public QObject
{
    Q_OBJECT

    std::unique_ptr<AuctionServer> server;

    // The demo day on the stand-in, its clock ticking ten times a second.
    bool startServer()
    {
        QString error;
        auto scenario = AuctionScenario::load(demoAuctionScenario(), &error);
        if (!scenario) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        server = std::make_unique<AuctionServer>(*scenario);
        server->setTickInterval(100);
        return server->start(0);
    }

    // The buyer's remembered key gets him the right after the login.
    static void rememberKey(LiveSession &buyer)
    {
        buyer.session.buyerKeys().registry()->Remember = true;
        buyer.session.buyerKeys().registry()->Key = QStringLiteral("eidi-2026");
    }

    static QByteArray activationImage(const QString &text, double intervallDown)
    {
        TLotInfo lot;
        lot.LotText = text;
        lot.PriceBegin = 20;
        lot.IntervallDown = intervallDown;
        lot.IntervallUp = 0.25;
        lot.RemainingQty = 100;
        return BytesToStr(lot);
    }

private slots:
    void cleanup() { server.reset(); }

    // The telephone lines, the own line's state, the bidders and the window's calls reach the
    // bidding through the session alone.
    void listsFeedTheBidding()
    {
        ProgramFolder folder;
        RecordingHost host;
        host.login = SessionPrompts::LoginEntry{QStringLiteral("101"), QStringLiteral("pw"), false};
        RecordingSender r;
        RecordedSession s(host, 1);
        s.setSender(r.sender());
        s.HandleConnected();
        s.HandleServerPacket(header(tcUSECOMPRESSION), {});
        s.HandleServerPacket(header(tcNEGOTIATE, 1), {});
        s.HandleServerPacket(header(tcAUTHENTICATE, 1), userRecord(101, UserRole::Buyer));
        s.HandleServerPacket(header(tcGETCreditWarning), {});
        s.HandleServerPacket(header(tcGETTERMS), {});
        QCOMPARE(host.roleSetUps, 1);
        // The login withdraws the right; the server's answer to the key check grants it.
        QVERIFY(!s.Bidding().BiddingRight());
        s.HandleServerPacket(header(tcInternetBiddingAllowed, 1), {});
        QVERIFY(s.Bidding().BiddingRight());
        s.HandleServerPacket(header(tcSetClientGuid, 0, 5), {});

        s.HandleServerPacket(header(tcTELEPHONE_LINES, 2),
                             lineUser(101, BidState::NotBidding) + lineUser(102, BidState::Bidding));
        QCOMPARE(s.Bidding().TelephoneLineUsers().size(), 2);
        QCOMPARE(s.Bidding().NotBiddingUsers().size(), 1);
        QCOMPARE(s.Bidding().BiddingUsers().size(), 1);
        const int refreshes = host.lineRefreshes;
        QVERIFY(refreshes > 0);

        // The own line starts bidding: the split follows at once, the lamps once the packet is done.
        s.HandleServerPacket(header(tcSETNEWSTATE_ME, 0, 1, 101), {});
        QCOMPARE(s.Bidding().BiddingUsers().size(), 2);
        QCOMPARE(host.lineRefreshes, refreshes + 1);
        QCOMPARE(s.Bidding().Lamp(), LampColour::Black);
        QVERIFY(fixtures::waitFor([&] { return s.Bidding().Lamp() == LampColour::Lime; }, 1000));
        QVERIFY(s.Bidding().BidCaptionStop());

        // The bidders fill the grid while a lot is on the clock of the telephone sale (its header
        // comes with the download the sort order starts).
        s.HandleServerPacket(header(tcGetSaleListSortorder), {});
        s.HandleServerPacket(header(tcGETSaleListTLF2, 1, 0), saleHeader());
        s.HandleServerPacket(header(tcActivateNewLot), lotImage(3, QStringLiteral("Toskur"), 12));
        s.HandleServerPacket(header(tcGetBiddingStates, 1), auctionUserImage(9, QStringLiteral("(102) Annar"), true));
        QVERIFY(s.Bidding().Bidders().index(0, 0).data().toString().contains(QStringLiteral("(102)")));

        // The own bidding state from the server starts the ping through the host.
        s.HandleServerPacket(header(tcSETNEWSTATE_ME2), auctionUserImage(5, QStringLiteral("(101) Keypari"), true));
        QCOMPARE(host.pingsStarted, 1);
        QCOMPARE(host.newRoundDialogCloses, 1);
        QVERIFY2(host.messages.isEmpty(), qPrintable(host.messages.join(QLatin1Char('\n'))));
    }

    // A holder's and a buyer's session log in, the holder activates a lot and the round starts,
    // the buyer joins, the server decides, and both see the result: no window, no global.
    void wholeRoundBetweenTwoSessions()
    {
        ProgramFolder folder;
        ScopedPrompter prompter;
        QVERIFY(startServer());

        LiveSession holder(server->port(), QStringLiteral("1"), QStringLiteral("uppbod"));
        LiveSession buyer(server->port(), QStringLiteral("101"), QStringLiteral("keyp101"));
        rememberKey(buyer);
        QVERIFY(holder.logIn());
        QVERIFY(buyer.logIn());
        const int holderId = holder.session.ClientId();
        const int buyerId = buyer.session.ClientId();
        QVERIFY(holderId != buyerId);
        QCOMPARE(holder.session.Role(), UserRole::AuctionHolder);
        QCOMPARE(buyer.session.Role(), UserRole::Buyer);
        QVERIFY(holder.bidding().StartEnabled());
        QVERIFY(!buyer.bidding().StartEnabled());
        QVERIFY(fixtures::waitFor([&] { return buyer.bidding().BiddingRight(); }));

        const QString lotText = QStringLiteral("Hýsa (Royndarbátur)");
        holder.session.SendRequest(tcActivateNewLot, 0, 0, 0, activationImage(lotText, 0.5));
        // The holder's bidding starts the round by itself on the activated lot.
        QVERIFY(server->waitForPacket(holderId, tcActivateNewBidRound));
        const int lotId = server->currentLotId();
        for (LiveSession *s : {&holder, &buyer})
            QVERIFY(fixtures::waitFor([&] {
                const TLotInfo *current = s->bidding().CurrentLot();
                return current && current->RecId == lotId && s->bidding().CounterRunning()
                       && s->bidding().LastPrice() < 20;
            }));
        QCOMPARE(buyer.bidding().LotText(), lotText);
        // Each session's lot is its own.
        QVERIFY(buyer.bidding().CurrentLot() != holder.bidding().CurrentLot());

        // The holder pauses while the buyer joins, then resumes; the next tick finds one bidder.
        holder.bidding().PauseOrResume();
        QVERIFY(server->waitForPacket(holderId, tcPauseResumePriceCount));
        buyer.bidding().PressBid();
        QVERIFY(server->waitForPacket(buyerId, tcSETNEWSTATE_ME2));
        QVERIFY(fixtures::waitFor([&] { return buyer.session.User()->BidState == bidStateValue(BidState::Bidding); }));
        QVERIFY(fixtures::waitFor([&] { return buyer.bidding().Lamp() == LampColour::Lime; }));
        QCOMPARE(buyer.host.pingsStarted, 1);
        holder.bidding().PauseOrResume();

        for (LiveSession *s : {&holder, &buyer})
            QVERIFY(fixtures::waitFor([&] {
                const TLotInfo *l = s->session.AuctionStore().Lots->FindById(lotId);
                return l && l->Sold;
            }));
        const QString winner = buyer.session.AuctionStore().Lots->FindById(lotId)->Winner;
        QVERIFY2(winner.startsWith(QStringLiteral("(101)")), qPrintable(winner));
        QCOMPARE(holder.session.AuctionStore().Lots->FindById(lotId)->Winner, winner);
        QCOMPARE(holder.bidding().BidWonLines(), QStringList{winner});
        QCOMPARE(buyer.bidding().LotList().index(0, LotListModel::ColWinner).data().toString(), winner);
        // With no window to close, the holder's session asks for the next round at once.
        QVERIFY(server->waitForPacket(holderId, tcNEWBIDRound));
        QVERIFY(holder.bidding().StartEnabled());
        for (LiveSession *s : {&holder, &buyer}) {
            QVERIFY2(s->host.messages.isEmpty(), qPrintable(s->host.messages.join(QLatin1Char('\n'))));
            QVERIFY(s->host.ended.isEmpty());
        }
        QVERIFY2(prompter->seen.isEmpty(), qPrintable(prompter->lastText()));
    }

    // The holder resets a round while a buyer bids in it: the server ends the round with a result
    // without a winner, which stops every session's counter, clears the holder's suppressed
    // winner window and makes him ask for the next round; the lot is not sold and the buyer no
    // longer bids.
    void resetEndsTheRoundWithoutAWinner()
    {
        ProgramFolder folder;
        ScopedPrompter prompter;
        QVERIFY(startServer());
        LiveSession holder(server->port(), QStringLiteral("1"), QStringLiteral("uppbod"));
        LiveSession buyer(server->port(), QStringLiteral("101"), QStringLiteral("keyp101"));
        rememberKey(buyer);
        QVERIFY(holder.logIn() && buyer.logIn());
        QVERIFY(fixtures::waitFor([&] { return buyer.bidding().BiddingRight(); }));
        const int holderId = holder.session.ClientId();

        // Slow steps down, so that the round cannot reach its bottom before the reset.
        holder.session.SendRequest(tcActivateNewLot, 0, 0, 0, activationImage(QStringLiteral("Toskur (Royndarbátur)"), 0.01));
        QVERIFY(server->waitForPacket(holderId, tcActivateNewBidRound));
        const int lotId = server->currentLotId();
        for (LiveSession *s : {&holder, &buyer})
            QVERIFY(fixtures::waitFor([&] { return s->bidding().CounterRunning() && s->bidding().LastPrice() < 20; }));
        // Paused, so that no tick can give the round to the one bidder before the reset.
        holder.bidding().PauseOrResume();
        QVERIFY(server->waitForPacket(holderId, tcPauseResumePriceCount));
        buyer.bidding().PressBid();
        QVERIFY(fixtures::waitFor([&] { return buyer.session.User()->BidState == bidStateValue(BidState::Bidding); }));

        holder.bidding().SetSuppressWinnerWindow(true);
        QVERIFY(holder.bidding().ResetEnabled());
        holder.bidding().ResetAuction();
        QVERIFY(server->waitForPacket(holderId, tcNEWBIDRound));
        QVERIFY(!server->roundRunning());
        for (LiveSession *s : {&holder, &buyer}) {
            QVERIFY(fixtures::waitFor([&] {
                const TLotInfo *l = s->session.AuctionStore().Lots->FindById(lotId);
                return l && !l->Winner.isEmpty() && !s->bidding().CounterRunning();
            }));
            QVERIFY(!s->session.AuctionStore().Lots->FindById(lotId)->Sold);
        }
        QVERIFY(!holder.bidding().SuppressWinnerWindow());
        QVERIFY(holder.bidding().StartEnabled());
        QVERIFY(fixtures::waitFor([&] { return buyer.session.User()->BidState == bidStateValue(BidState::NotBidding); }));
        QVERIFY2(prompter->seen.isEmpty(), qPrintable(prompter->lastText()));
    }
};

QTEST_MAIN(SessionBidding)
#include "tst_sessionbidding.moc"
