// The bidding of one client's session without a window, against a recording main window, with
// every packet through the session's routes: who may bid, what each press, tick and result sends
// and changes, the credit watch, the close query and the lists with their chain of requests.
#include "biddingstatedoubles.h"

#include "support/testdoubles.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

Q_DECLARE_METATYPE(LampColour)

class TestBiddingState : public QObject
{
    Q_OBJECT

private:
    // The sale header the session has, if any, and its flags.
    enum class Sale { None, Plain, Mackerel, NoFees };

    std::unique_ptr<ClockSession> host;
    BiddingState *state = nullptr;
    std::unique_ptr<ScopedPrompter> prompter;
    TestRights rights;

    // A session logged in with the role (unless loggedIn is false), its client id and the
    // telephone sale's header; every packet below takes the session's routes.
    void setUp(int role, int clientId = 5, Sale sale = Sale::Plain, bool loggedIn = true)
    {
        state = nullptr;
        host = std::make_unique<ClockSession>();
        if (loggedIn) {
            host->logIn(role, clientId);
            if (sale != Sale::None)
                host->setSale(sale == Sale::Mackerel, sale == Sale::NoFees);
        }
        state = &host->state();
        rights = TestRights();
        state->SetBidRights(&rights);
        // The login withdrew the right; the server gave it back to the buyer.
        QCOMPARE(state->BiddingRight(), loggedIn && role == 1);
    }
    void activate(int recId = 7, double priceBegin = 10, double remainingQty = 0, bool firstBuyerStops = false)
    {
        host->receive(header(tcActivateNewLot), lotImage(recId, QStringLiteral("Toskur"), priceBegin,
                                                         remainingQty, firstBuyerStops));
    }
    void own72(bool bidding)
    {
        host->receive(header(tcSETNEWSTATE_ME2),
                      auctionUserImage(host->store().ClientId, QStringLiteral("Keypari"), bidding));
    }
    void tick(double price) { host->receive(header(tcSETNewPrice), priceImage(price)); }

private slots:
    void init() { prompter = std::make_unique<ScopedPrompter>(); }
    void cleanup()
    {
        state = nullptr;
        host.reset();
        QVERIFY2((*prompter)->unexpected == 0, qPrintable((*prompter)->lastText()));
        prompter.reset();
    }

    void whoMayBid_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("lot");
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("sends");
        QTest::newRow("buyer") << 1 << true << true << true;
        QTest::newRow("guest") << 0 << true << true << false;
        QTest::newRow("auction holder") << 2 << true << true << false;
        QTest::newRow("seller") << 3 << true << true << false;
        QTest::newRow("accounting") << 4 << true << true << false;
        QTest::newRow("buyer without right") << 1 << true << false << false;
        QTest::newRow("buyer without lot") << 1 << false << true << false;
    }
    void whoMayBid()
    {
        QFETCH(int, role);
        QFETCH(bool, lot);
        QFETCH(bool, right);
        QFETCH(bool, sends);
        setUp(role);
        if (lot)
            activate();
        if (!right)
            state->SetBiddingRight(false);
        host->sent.clear();
        state->PressBid();
        QCOMPARE(host->count(tcSETNEWSTATE_ME2), sends ? 1 : 0);
        // The state changes only with the server's answer.
        QCOMPARE(host->user().BidState, quint8(2));
    }

    void answerTurnsTheLampsOnce_data()
    {
        QTest::addColumn<int>("clientId");
        QTest::addColumn<bool>("bidding");
        QTest::addColumn<int>("emitted");
        QTest::addColumn<bool>("stop");
        QTest::newRow("own join") << 5 << true << 1 << true;
        QTest::newRow("own leave") << 5 << false << 1 << false;
        QTest::newRow("another's join") << 9 << true << 0 << false;
    }
    void answerTurnsTheLampsOnce()
    {
        QFETCH(int, clientId);
        QFETCH(bool, bidding);
        QFETCH(int, emitted);
        QFETCH(bool, stop);
        setUp(1);
        activate();
        QSignalSpy spy(state, &BiddingState::bidStateChanged);
        host->receive(header(tcSETNEWSTATE_ME2), auctionUserImage(clientId, QStringLiteral("K"), bidding));
        // The lamps follow once the packet is done.
        QCOMPARE(spy.size(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(spy.size(), emitted);
        QCOMPARE(state->BidCaptionStop(), stop);
        QCOMPARE(state->Lamp(), stop ? LampColour::Lime : LampColour::Black);
        QCOMPARE(host->pings, clientId == 5 && bidding ? 1 : 0);
    }

    void ownStateFromAnotherPacket_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<LampColour>("lamp");
        QTest::newRow("joins") << 2 << 0 << true << LampColour::Lime;
        QTest::newRow("leaves") << 0 << 2 << false << LampColour::Black;
        QTest::newRow("connection lost keeps the caption") << 0 << 1 << true << LampColour::Black;
    }
    void ownStateFromAnotherPacket()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        QFETCH(bool, stop);
        QFETCH(LampColour, lamp);
        setUp(1);
        host->user().BidState = quint8(before);
        state->OwnBidStateChanged();
        host->user().BidState = quint8(after);
        QSignalSpy spy(state, &BiddingState::bidStateChanged);
        state->OwnBidStateChanged();
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().toInt(), after);
        QCOMPARE(state->BidCaptionStop(), stop);
        QCOMPARE(state->Lamp(), lamp);
    }

    void holderAsksForTheNextRoundOnceTheWindowCloses()
    {
        setUp(2);
        TLocalOptions o;
        o.startAuctionImmediately = false;
        state->SetOptions(o);
        // A window shows the result: the request waits for its close, however many results come.
        QList<WinnerNotice> notices;
        connect(state, &BiddingState::winnerWindowRequested, this, [&](const WinnerNotice &n) { notices << n; });
        activate(7, 10);
        host->receive(header(tcActivateNewBidRound), {});
        QVERIFY(!state->StartEnabled() && !state->ResellEnabled());
        tick(10);
        QVERIFY(state->PauseEnabled() && state->ResetEnabled());
        host->receive(header(tcWONBid2), resultImage(9, QStringLiteral("(109) Annar"), 11, 7));
        host->receive(header(tcWONBid2), resultImage(-1, QStringLiteral("Ongin keypari"), 9, 7));
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices.last().Winner, QStringLiteral("Ongin keypari"));
        QCOMPARE(notices.last().Price, QStringLiteral("9,00"));
        QCOMPARE(notices.last().CountdownMs, 0);
        QCOMPARE(host->count(tcNEWBIDRound), 0);
        state->WinnerWindowClosed();
        QCOMPARE(host->count(tcNEWBIDRound), 1);
        QVERIFY(state->StartEnabled() && state->ResellEnabled());
        QVERIFY(!state->PauseEnabled() && !state->ResetEnabled());
        state->WinnerWindowClosed();
        QCOMPARE(host->count(tcNEWBIDRound), 1);
        // An older result keeps the price the window shows.
        host->receive(header(tcWONBid), QByteArray("Keypari 7"));
        QCOMPARE(notices.last().Winner, QStringLiteral("Keypari 7"));
        QCOMPARE(notices.last().Price, QStringLiteral("9,00"));
        state->WinnerWindowClosed();
        QCOMPARE(host->count(tcNEWBIDRound), 2);
    }

    void holderWithoutAWindowAsksAtOnce()
    {
        // No window listens: nothing can be open, and the holder goes on at once.
        setUp(2);
        activate(7, 10);
        host->receive(header(tcWONBid2), resultImage(9, QStringLiteral("(109) Annar"), 11, 7));
        QCOMPARE(host->count(tcNEWBIDRound), 1);
        QVERIFY(state->StartEnabled());
    }

    void pauseResumeAndReset()
    {
        setUp(2);
        TLocalOptions o;
        o.startAuctionImmediately = false;
        state->SetOptions(o);
        activate(7, 10);
        // Before a tick the keys are disabled and do nothing.
        state->PauseOrResume();
        state->ResetAuction();
        QVERIFY(host->sent.isEmpty());
        tick(10);
        state->PauseOrResume();
        state->PauseOrResume();
        state->PauseOrResume();
        QCOMPARE(host->opcodes(), (QList<quint16>{tcPauseResumePriceCount, tcPauseResumePriceCount, tcPauseResumePriceCount}));
        QCOMPARE(host->sent.at(0).header.Count, quint16(0));
        QCOMPARE(host->sent.at(1).header.Count, quint16(1));
        QCOMPARE(host->sent.at(2).header.Count, quint16(0));
        QVERIFY(state->Paused());
        state->ResetAuction();
        QCOMPARE(host->opcodes().last(), quint16(tcResetRound));
        QVERIFY(!state->Paused());
        QVERIFY(!state->PauseEnabled() && !state->ResetEnabled());
        QVERIFY(state->StartEnabled() && state->ResellEnabled());
    }

    void closeQueryWhenTheLotGoesDuringTheQuestion()
    {
        // The question runs an event loop: packets keep coming while it is open, and one of them
        // may replace the lot list. The answer then finds no lot to leave and asks nothing more.
        class PacketsDuringQuestion : public Prompter
        {
        public:
            ModalResult show(const PromptRequest &) override
            {
                during();
                return mrYes;
            }
            std::function<void()> during;
        } question;
        setUp(1);
        activate(7, 10);
        own72(true);
        state->PressBid(); // his own leave, not answered yet
        QVERIFY(state->PendingLeaveLot());
        host->sent.clear();
        // A new list without the lot on the clock.
        question.during = [&] { host->receive(header(tcGetLotInfoList, 0, 1, 9), lotImage(1, QStringLiteral("A"), 5)); };
        Prompter::setCurrent(&question);
        const bool closes = state->CloseQuery();
        Prompter::setCurrent(&(*prompter).get());
        QVERIFY(closes);
        QVERIFY(host->sent.isEmpty());
    }

    void lotListModel()
    {
        setUp(2);
        QAbstractItemModelTester tester(&state->LotList(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        host->receive(header(tcGetLotInfoList, 0, 2, 2),
                            lotImage(1, QStringLiteral("A"), 5) + lotImage(2, QStringLiteral("B"), 6));
        activate(7, 10);
        QCOMPARE(state->LotList().rowCount(), 3);
        QCOMPARE(state->LotList().RecIdOfRow(0), 7);
        host->receive(header(tcWONBid2), resultImage(9, QStringLiteral("(109) Annar"), 11, 7));
        QCOMPARE(state->LotList().index(0, LotListModel::ColPriceEnd).data().toString(), QStringLiteral("11,00"));
        QCOMPARE(state->LotList().index(0, LotListModel::ColWinner).data().toString(), QStringLiteral("(109) Annar"));
        host->receive(header(tcGetLotInfoList, 0, 1, 1), lotImage(1, QStringLiteral("A"), 5));
        QCOMPARE(state->LotList().rowCount(), 1);
    }

    void biddersModel()
    {
        setUp(2);
        QAbstractItemModelTester tester(&state->Bidders(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        activate();
        for (int id : {11, 12, 13})
            host->receive(header(tcSETNEWSTATE_ME2), auctionUserImage(id, QStringLiteral("K%1").arg(id), true));
        QCOMPARE(state->Bidders().rowCount(), 2);
        QCOMPARE(state->Bidders().index(1, 0).data(BiddersModel::ClientIdRole).toInt(), 13);
        QCOMPARE(state->Bidders().index(1, 1).data(BiddersModel::ClientIdRole).toInt(), -1);
        host->receive(header(tcSETNEWSTATE_ME2), auctionUserImage(12, QStringLiteral("K12"), false));
        QCOMPARE(state->Bidders().index(0, 1).data().toString(), QStringLiteral("K13"));
        // The bidders' names are shown only while a lot is on the clock.
        host->receive(header(tcGetLotInfoList, 0, 0, 0), {});
        QCOMPARE(state->Bidders().index(0, 0).data().toString(), QString());

        // In a mackerel sale a buyer sees how many bid, not who.
        setUp(1, 5, Sale::Mackerel);
        QAbstractItemModelTester mackerel(&state->Bidders(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        activate();
        for (int id : {11, 12})
            host->receive(header(tcSETNEWSTATE_ME2), auctionUserImage(id, QStringLiteral("K%1").arg(id), true));
        QCOMPARE(state->Bidders().columnCount(), 1);
        QCOMPARE(state->Bidders().index(0, 0).data().toString(), QStringLiteral("Fleiri keyparar við"));

        // Before the sale list there is nothing to paint.
        setUp(1, 5, Sale::None);
        activate();
        host->receive(header(tcSETNEWSTATE_ME2), auctionUserImage(11, QStringLiteral("K11"), true));
        state->FillBiddingGrid();
        QVERIFY(!state->Bidders().index(0, 0).data(BiddersModel::PaintedRole).toBool());
    }

    void noClientIdSendsNothingAndUnreadableTickIsDropped()
    {
        setUp(1, -1);
        activate();
        host->sent.clear();
        (*prompter)->answer(mrOk);
        state->PressBid();
        QCOMPARE((*prompter)->lastText(), QStringLiteral("ERROR: No ClientID."));
        QCOMPARE((*prompter)->seen.last().caption, QStringLiteral("Feilboð"));
        QCOMPARE(host->count(tcSETNEWSTATE_ME2), 0);

        // A tick that is no number is dropped: the bid is the price still shown, with no error.
        host->receive(header(tcSetClientGuid, 0, 5));
        tick(qQNaN());
        const int prompts = int((*prompter)->seen.size());
        state->PressBid();
        QCOMPARE(int((*prompter)->seen.size()), prompts);
        QCOMPARE(host->count(tcSETNEWSTATE_ME2), 1);
        RecordReader r(host->sent.last().payload);
        QCOMPARE(TBidRequest::read(r).Price, 10.0);
        QCOMPARE(host->user().BidState, quint8(2));
    }

    // A tick that is no finite number is a broken record: logged and dropped, and the clock shows
    // what it showed, in the same colour, with the same arrow; a bid is still the price shown.
    void nonFiniteTickIsDropped_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QList<double>>("ticks");
        QTest::addColumn<double>("bad");
        const double nan = qQNaN(), inf = qInf();
        QTest::newRow("NaN on a new lot") << 1 << QList<double>{} << nan;
        QTest::newRow("NaN while falling") << 1 << QList<double>{9.5, 9} << nan;
        QTest::newRow("+inf while falling") << 1 << QList<double>{9.5} << inf;
        QTest::newRow("-inf while falling") << 1 << QList<double>{9.5} << -inf;
        QTest::newRow("NaN to the holder") << 2 << QList<double>{} << nan;
        QTest::newRow("-inf to the holder") << 2 << QList<double>{9.5} << -inf;
    }
    void nonFiniteTickIsDropped()
    {
        QFETCH(int, role);
        QFETCH(QList<double>, ticks);
        QFETCH(double, bad);
        setUp(role);
        activate(7, 10);
        for (double p : ticks)
            tick(p);
        const QString shown = state->ShownPriceText();
        const PriceColour colour = state->ShownPriceColour();
        const PriceArrow arrow = state->Arrow();
        const bool running = state->CounterRunning();
        const bool pause = state->PauseEnabled();
        const double last = state->LastPrice();
        QSignalSpy changed(state, &BiddingState::priceChanged);
        QSignalSpy keys(state, &BiddingState::keysChanged);
        host->log.clear();
        tick(bad);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(keys.size(), 0);
        QCOMPARE(state->ShownPriceText(), shown);
        QVERIFY(std::isfinite(state->ShownPrice()));
        QCOMPARE(state->ShownPriceColour(), colour);
        QCOMPARE(state->Arrow(), arrow);
        QCOMPARE(state->CounterRunning(), running);
        QCOMPARE(state->PauseEnabled(), pause);
        QCOMPARE(state->LastPrice(), last);
        QCOMPARE(host->faults().size(), 1);
        QVERIFY2(host->faults().first().contains(QStringLiteral("not a finite number")), qPrintable(host->faults().first()));
        if (role == 1) {
            host->sent.clear();
            state->PressBid();
            QCOMPARE(host->count(tcSETNEWSTATE_ME2), 1);
            RecordReader r(host->sent.last().payload);
            QCOMPARE(TBidRequest::read(r).Price, ticks.isEmpty() ? 10.0 : ticks.last());
        }
    }

    void bidIsThePriceShown_data()
    {
        QTest::addColumn<QList<double>>("ticks");
        QTest::addColumn<double>("result"); // < 0: no result
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("bid");
        QTest::newRow("start price") << QList<double>{} << -1.0 << QStringLiteral("1.234,50") << 1234.5;
        QTest::newRow("last tick") << QList<double>{1200, 1187.25} << -1.0 << QStringLiteral("1.187,25") << 1187.25;
        QTest::newRow("two decimals as shown") << QList<double>{12.3456} << -1.0 << QStringLiteral("12,35") << 12.35;
        QTest::newRow("after a result") << QList<double>{1200} << 1190.0 << QStringLiteral("1.190,00") << 1190.0;
    }
    void bidIsThePriceShown()
    {
        QFETCH(QList<double>, ticks);
        QFETCH(double, result);
        QFETCH(QString, shown);
        QFETCH(double, bid);
        setUp(1);
        activate(7, 1234.5);
        for (double p : ticks)
            tick(p);
        if (result >= 0)
            host->receive(header(tcWONBid2), resultImage(-1, QStringLiteral("Ongin keypari"), result, 7));
        QCOMPARE(state->ShownPriceText(), shown);
        host->sent.clear();
        state->PressBid();
        QCOMPARE(host->count(tcSETNEWSTATE_ME2), 1);
        RecordReader r(host->sent.last().payload);
        QCOMPARE(TBidRequest::read(r).Price, bid);
    }

    void creditWatchLeavesOncePerLot()
    {
        setUp(1, 5, Sale::NoFees);
        activate(7, 100, 10); // 10 kg
        own72(true);
        rights.credit = 1200;
        host->sent.clear();
        tick(110); // 10 * 110 * 1.015 = 1116.5: enough
        QCOMPARE(host->count(tcSETNEWSTATE_ME2), 0);
        QCOMPARE(state->WinnerText(), QStringLiteral("1.117 KR."));
        tick(120); // 1218: too much
        QCOMPARE(host->count(tcSETNEWSTATE_ME2), 1);
        QCOMPARE(rights.lowShown, QList<bool>{false});
        // Until the server answers, further ticks and presses ask nothing more: a second 72
        // would put the buyer back into the bidding.
        tick(121);
        tick(122);
        state->PressBid();
        QCOMPARE(host->count(tcSETNEWSTATE_ME2), 1);
        QCOMPARE(rights.lowShown.size(), 1);
        own72(false);
        QVERIFY(!state->PendingLeaveLot());
        tick(123);
        QCOMPARE(host->count(tcSETNEWSTATE_ME2), 1);
    }

    void eachOwnPressIsARequest()
    {
        // Without an answer every press of the buyer's own is another request: the server
        // toggles, and the buyer decides.
        setUp(1, 5, Sale::NoFees);
        activate(7, 100, 10);
        own72(true);
        host->sent.clear();
        state->PressBid();
        state->PressBid();
        QCOMPARE(host->count(tcSETNEWSTATE_ME2), 2);
        // A leave of his own on its way: the credit watch adds none, which would put him back.
        state->PressBid();
        QCOMPARE(host->count(tcSETNEWSTATE_ME2), 3);
        rights.credit = 500;
        tick(120);
        QCOMPARE(host->count(tcSETNEWSTATE_ME2), 3);
    }

    void creditTooLowToJoinAFlaggedSale()
    {
        setUp(1, 5, Sale::Mackerel);
        activate(7, 100, 10);
        rights.credit = 500;
        host->sent.clear();
        state->PressBid();
        QCOMPARE(host->count(tcSETNEWSTATE_ME2), 0);
        QCOMPARE(rights.lowShown, QList<bool>{false});
        // Without the credit limit the same buyer may join.
        host->user().CreditLimited = false;
        state->PressBid();
        QCOMPARE(host->count(tcSETNEWSTATE_ME2), 1);
    }

    void creditLowPendingAfterTheResult()
    {
        setUp(1);
        activate(7, 10);
        state->SetCreditLowPending(true);
        host->receive(header(tcWONBid2), resultImage(-1, QStringLiteral("Ongin keypari"), 8, 7));
        QCOMPARE(rights.lowShown, QList<bool>{true});
        QVERIFY(!state->CreditLowPending());
        QVERIFY(!state->BiddingRight());
    }

    void startNeedsALotAndAsksAboutASoldOne()
    {
        setUp(2);
        TLocalOptions o;
        o.startAuctionImmediately = false;
        state->SetOptions(o);
        (*prompter)->answer(mrOk);
        state->StartAuction();
        QCOMPARE((*prompter)->lastText(),
                 QStringLiteral("Ein nýggj boðrunda skal aktiverast áðrenn prís teljarin kann startast."));
        activate(7, 10);
        host->receive(header(tcWONBid2), resultImage(9, QStringLiteral("(109) Annar"), 11, 7));
        (*prompter)->answer(mrNo);
        state->StartAuction();
        QCOMPARE((*prompter)->lastText(),
                 QStringLiteral("Seinasta linja Toskur er seld til: (109) Annar\r\nVil tú veruliga selja hana umaftur?"));
        QCOMPARE(host->count(tcActivateNewBidRound), 0);
        (*prompter)->answer(mrYes);
        state->StartAuction();
        QCOMPARE(host->count(tcActivateNewBidRound), 1);
    }

    void reselTheLatestLot()
    {
        setUp(2);
        (*prompter)->answer(mrOk);
        state->ReselLatestLot();
        QCOMPARE((*prompter)->lastText(), QStringLiteral("Ongin fyrrverandi linja er selja aftur."));
        TLotInfo lot;
        lot.RecId = 3;
        lot.LotText = QStringLiteral("Hýsa");
        lot.PriceBegin = 1234.5;
        lot.IntervallDown = 0.5;
        lot.IntervallUp = 2;
        lot.Sampled = true;
        lot.Quantity = 800;
        lot.FirstBuyerStops = true;
        lot.Ships = QStringLiteral("Skip A\r\nSkip B");
        host->receive(header(tcGetLotInfoList, 0, 1, 3), BytesToStr(lot));
        state->ReselLatestLot();
        QCOMPARE(host->presets.size(), 1);
        const TNewRoundPreset &p = host->presets.first();
        QCOMPARE(p.Ships, lot.Ships);
        QCOMPARE(p.PriceBegin, QStringLiteral("1.234,50"));
        QCOMPARE(p.IntervallDown, QStringLiteral("0,50"));
        QCOMPARE(p.IntervallUp, QStringLiteral("2,00"));
        QVERIFY(p.Sampled && p.FirstBuyerStops);
        QCOMPARE(p.Quantity, 800.0);
    }

    void closeQuery_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("active"); // bidding, or the counter running
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("sentOpcode"); // 0: nothing
        QTest::newRow("buyer not bidding") << 1 << false << int(mrNone) << true << 0;
        QTest::newRow("buyer bidding, no") << 1 << true << int(mrNo) << false << 0;
        QTest::newRow("buyer bidding, yes") << 1 << true << int(mrYes) << true << int(tcSETNEWSTATE_ME2);
        QTest::newRow("holder counting, no") << 2 << true << int(mrNo) << false << 0;
        QTest::newRow("holder counting, yes") << 2 << true << int(mrYes) << true << int(tcResetRound);
        QTest::newRow("holder between rounds") << 2 << false << int(mrNone) << true << 0;
    }

    void closeQuery()
    {
        QFETCH(int, role);
        QFETCH(bool, active);
        QFETCH(int, answer);
        QFETCH(bool, closes);
        QFETCH(int, sentOpcode);
        setUp(role);
        TLocalOptions o;
        o.startAuctionImmediately = false;
        state->SetOptions(o);
        activate(7, 10);
        if (active && role == 1)
            own72(true);
        if (active && role == 2)
            tick(10);
        host->sent.clear();
        if (answer != mrNone)
            (*prompter)->answer(ModalResult(answer));
        QCOMPARE(state->CloseQuery(), closes);
        QCOMPARE(host->sent.size(), sentOpcode ? 1 : 0);
        if (sentOpcode)
            QCOMPARE(int(host->sent.first().header.Opcode), sentOpcode);
        if (answer != mrNone)
            QVERIFY((*prompter)->lastText().contains(QStringLiteral("Er tú vísur í, at tú vil sløkkja klientin?")));
        // With the leave on its way, asking again sends no second request.
        if (role == 1 && closes && active) {
            QVERIFY(state->PendingLeaveLot());
            (*prompter)->answer(mrYes);
            QVERIFY(state->CloseQuery());
            QCOMPARE(host->count(tcSETNEWSTATE_ME2), 1);
        }
    }

    void listsAndTheirChain()
    {
        setUp(2);
        QByteArray lots = lotImage(1, QStringLiteral("A"), 5) + lotImage(2, QStringLiteral("B"), 6, 0, true);
        host->receive(header(tcGetLotInfoList, 0, 2, 2), lots);
        QCOMPARE(host->store().Lots->Count(), 2);
        QCOMPARE(state->CurrentLot()->LotText, QStringLiteral("B"));
        QCOMPARE(state->LotText(), QStringLiteral("B"));
        QCOMPARE(state->IntervallText(), QStringLiteral("0,50 / 1,00"));
        QVERIFY(state->FirstBuyerWarning());
        QCOMPARE(state->LotList().rowCount(), 2);
        // A list without the current id leaves no lot on the clock.
        host->receive(header(tcGetLotInfoList, 0, 1, 9), lotImage(1, QStringLiteral("A"), 5));
        QVERIFY(!state->CurrentLot());
        QVERIFY(!state->FirstBuyerWarning());

        host->sent.clear();
        host->receive(header(tcGetBiddingStates, 1), auctionUserImage(3, QStringLiteral("X"), true));
        QCOMPARE(host->opcodes(), QList<quint16>{tcGetIntervallPrices});
        QCOMPARE(host->store().AuctionUsers->Count(), 1);
        TIntervallPrice ip;
        ip.Key = 4;
        ip.PriceBegin = 10;
        host->receive(header(tcGetIntervallPrices, 1), BytesToStr(ip));
        QCOMPARE(host->opcodes().last(), quint16(tcGetBuyerKeys));
        ip.PriceBegin = 12;
        host->receive(header(tcUpdateIntervallPrices), BytesToStr(ip));
        QCOMPARE(host->store().IntervallPrices->FindByKey(4)->PriceBegin, 12.0);
        ip.Key = 5;
        host->receive(header(tcUpdateIntervallPrices), BytesToStr(ip));
        QCOMPARE(host->store().IntervallPrices->Count(), 1);
        host->receive(header(tcLotInfoListRefresh), {});
        QCOMPARE(host->opcodes().last(), quint16(tcGetLotInfoList));

        // Other roles go on with the buyer and seller numbers.
        setUp(1);
        host->receive(header(tcGetBiddingStates, 0), {});
        QCOMPARE(host->opcodes(), QList<quint16>{tcGetKeyparaSeljara});
        QVERIFY(host->store().AuctionUsers && host->store().AuctionUsers->Count() == 0);
        // A buyer's client leaves the interval prices alone.
        host->receive(header(tcGetIntervallPrices, 1), BytesToStr(TIntervallPrice{}));
        ip.Key = 0;
        host->receive(header(tcUpdateIntervallPrices), BytesToStr(ip));
        QCOMPARE(host->store().IntervallPrices->Items(0).PriceBegin, 0.0);
    }

    void telephoneLines()
    {
        setUp(1);
        state->ShowTelephoneLines();
        QCOMPARE(host->lineWindows, 0);
        QByteArray users;
        auto add = [&users](int no, int role, bool active, int state) {
            TOUser u;
            u.UserNo = no;
            u.Role = role;
            u.LineActive = active;
            u.BidState = quint8(state);
            users += BytesToStr(u);
        };
        add(1, 1, true, 0);
        add(2, 1, true, 2);
        add(3, 3, true, 2); // seller
        add(4, 1, false, 2); // line not active
        add(5, 1, true, 1);
        add(6, 1, true, 0);
        host->receive(header(tcTELEPHONE_LINES, 6), users);
        QCOMPARE(host->opcodes(), (QList<quint16>{tcGetLotInfoList, tcGetBiddingStates}));
        QCOMPARE(state->TelephoneLineUsers().size(), 6);
        QCOMPARE(state->BiddingUsers().size(), 2);
        QCOMPARE(state->LostConnectionUsers().size(), 1);
        QCOMPARE(state->NotBiddingUsers().size(), 1);
        QCOMPARE(state->Bidders().rowCount(), 2);
        QCOMPARE(host->lineRefreshes, 1);
        state->ShowTelephoneLines();
        QCOMPARE(host->lineWindows, 1);
        QCOMPARE(host->shownLines.first().UserNo, 2);
    }

    void nothingBeforeTheUserRecord()
    {
        // No login answer yet: the session has no user.
        setUp(1, 5, Sale::None, false);
        activate(7, 10);
        tick(11);
        host->receive(header(tcWONBid2), resultImage(5, QStringLiteral("X"), 12.5, 7));
        QVERIFY(!state->CounterRunning());
        QVERIFY(!host->store().Lots->FindById(7)->Sold);
        QCOMPARE(state->ShownPriceText(), QStringLiteral("11,00"));
    }

    void shortPayloadsAreLoggedAndIgnored_data()
    {
        QTest::addColumn<int>("opcode");
        QTest::newRow("72") << int(tcSETNEWSTATE_ME2);
        QTest::newRow("342") << int(tcActivateNewLot);
        QTest::newRow("346") << int(tcSETNewPrice);
        QTest::newRow("348") << int(tcWONBid2);
    }

    void shortPayloadsAreLoggedAndIgnored()
    {
        QFETCH(int, opcode);
        setUp(1);
        activate(7, 10);
        const QString price = state->ShownPriceText();
        host->receive(header(quint16(opcode)), QByteArray(5, 'x'));
        QCOMPARE(host->faults().size(), 1);
        QCOMPARE(state->ShownPriceText(), price);
        QCOMPARE(host->store().Lots->Count(), 1);
    }
};

QTEST_MAIN(TestBiddingState)
#include "tst_biddingstate.moc"
