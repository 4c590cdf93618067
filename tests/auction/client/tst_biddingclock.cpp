// The clock and the bidding of one client's session against a recording main window, every packet
// through the session's routes: what goes to the server for each key, tick and result, and what
// the client shows.
#include "tst_biddingclock.h"

#include "support/children.h"
#include "support/fixtures.h"
#include "support/testdoubles.h"
#include "auction/client/winnerform.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

// Each test calls setUp for a fresh session and clock window, feeds server packets through
// host->receive, then checks what the session sent (host->sent, host->count) and what the window
// shows. init and cleanup run around every test and data row.
class TestBiddingClock : public QObject
{
    Q_OBJECT

private:
    // First, so that the window over its bidding goes before it.
    std::unique_ptr<ClockSession> host;
    // Built over host->state() after the session exists, and reset before host in both setUp and
    // cleanup, so the window never outlives the state it reads.
    std::unique_ptr<ClockWindow> win;
    // Made fresh in init and checked in cleanup: any prompt the test did not expect raises
    // unexpected and fails the test with that prompt's text.
    std::unique_ptr<ScopedPrompter> prompter;
    // Installed as the current SoundPlayer in init; played lists the names of sounds in order, for
    // example only "Hammer" for a lot won by this client.
    RecordingSounds sounds;
    // Replaced by a fresh TestRights on every setUp and handed to the clock's state by pointer, so
    // it must stay alive as long as win.
    TestRights rights;

    // Valid only after setUp has built win; before that win is null.
    TAuctionClock *clock() { return win->clock; }
    template <class T>
    T *child(const char *name, const std::source_location &where = std::source_location::current())
    {
        // Passes the caller's source location on, so a failed lookup names the test line that
        // asked for the child.
        return support::child<T>(&win->window, name, where);
    }
    QLabel *label(const char *name) { return child<QLabel>(name); }

    // A session logged in with the role, its client id and the telephone sale's header, and the
    // clock over its bidding; every packet below takes the session's routes.
    void setUp(int role, int clientId = 5, bool mackerel = false)
    {
        // The old window sits over the old session's state, so it goes before host is replaced on
        // the next line.
        win.reset();
        host = std::make_unique<ClockSession>();
        host->logIn(role, clientId);
        host->setSale(mackerel);
        win = std::make_unique<ClockWindow>(host->state());
        // A fresh object per setUp, so a right withdrawn in one setUp is not carried into the
        // next; the clock gets it by pointer on the next line.
        rights = TestRights();
        clock()->State().SetBidRights(&rights);
        // The login withdrew the right; the server gave it back to the buyer.
        QCOMPARE(clock()->State().BiddingRight(), role == 1);
        // Shown so that isVisible checks on the panels and arrows below reflect the window's real
        // state.
        win->window.show();
    }
    void activate(int recId = 7, double priceBegin = 10, double remainingQty = 0, bool firstBuyerStops = false)
    {
        // Defaults give lot 7, "Toskur", opening at 10; remainingQty and firstBuyerStops go into
        // the lot image as given.
        host->receive(header(tcActivateNewLot), lotImage(recId, QStringLiteral("Toskur"), priceBegin,
                                                                 remainingQty, firstBuyerStops));
    }
    void own72(bool bidding)
    {
        // The server's answer to this client's own bid request: a tcSETNEWSTATE_ME2 with the
        // session's client id. As answerTurnsLampsAndStartsPing shows, true leaves BidState 0 and
        // false leaves 2.
        host->receive(header(tcSETNEWSTATE_ME2), auctionUserImage(host->store().ClientId, QStringLiteral("Keypari"), bidding));
    }
    // One price tick from the server, sent as a tcSETNewPrice packet.
    void tick(double price) { host->receive(header(tcSETNewPrice), priceImage(price)); }
    // The colour of each tick lands in the WindowText role of the price label's palette.
    QColor priceColor() { return label("lblCurrPrice")->palette().color(QPalette::WindowText); }

private slots:
    void init()
    {
        // A new prompter for each test, so the unexpected count checked in cleanup covers only
        // this test.
        prompter = std::make_unique<ScopedPrompter>();
        SoundPlayer::setCurrent(&sounds);
        // sounds lives across tests, so it is emptied here; played then holds only this test's
        // sounds.
        sounds.played.clear();
    }
    void cleanup()
    {
        // Window first, then session, the same order setUp keeps.
        win.reset();
        host.reset();
        SoundPlayer::setCurrent(nullptr);
        // The prompter must still exist here; it is dropped only after the check.
        QVERIFY2((*prompter)->unexpected == 0, qPrintable((*prompter)->lastText()));
        prompter.reset();
    }

    // Only a buyer (role 1) who has a lot and the right sends a request; each other row removes
    // exactly one of these and expects nothing sent.
    void bidRequestOnlyFromABuyerWithALot_data()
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
    void bidRequestOnlyFromABuyerWithALot()
    {
        QFETCH(int, role);
        QFETCH(bool, lot);
        QFETCH(bool, right);
        QFETCH(bool, sends);
        setUp(role);
        // Lot 7 at 1234.5, so the request below must carry exactly these values.
        if (lot)
            activate(7, 1234.5);
        if (!right)
            clock()->State().SetBiddingRight(false);
        // Cleared so packets sent by the login and the lot activation are not counted.
        host->sent.clear();
        QTest::keyClick(win->button, Qt::Key_Space);
        QCOMPARE(host->count(tcSETNEWSTATE_ME2), sends ? 1 : 0);
        if (!sends)
            return;
        // The request travels as tcSETNEWSTATE_ME2 with Count 0 and N1 0, and its payload is
        // exactly one TBidRequest.
        const SentPacket &p = host->sent.last();
        QCOMPARE(p.header.Count, quint16(0));
        QCOMPARE(p.header.N1, 0);
        QCOMPARE(p.payload.size(), TBidRequest::Size);
        RecordReader r(p.payload);
        const TBidRequest req = TBidRequest::read(r);
        // 5 is the default client id from setUp; price and lot id come from the activate call
        // above.
        QCOMPARE(req.ClientId, 5);
        QCOMPARE(req.Price, 1234.5);
        QCOMPARE(req.LotId, 7);
        QVERIFY(!req.ComputerName.isEmpty());
        QVERIFY(!req.WindowsUser.isEmpty());
        QVERIFY(!req.LocalIP.isEmpty());
        // The state changes only with the server's answer.
        QCOMPARE(host->user().BidState, quint8(2));
    }

    void spaceNeverClicksAFocusedButtonAndNeverRepeats()
    {
        setUp(1);
        activate();
        host->sent.clear();
        int clicks = 0;
        // Counts real clicks of the button, to prove Space bids by itself and never through the
        // button.
        connect(win->button, &QPushButton::clicked, this, [&] { ++clicks; });
        win->button->setFocus();
        // The focused button gets the Space, yet clicked never fires while exactly one request
        // goes out.
        QTest::keyClick(win->button, Qt::Key_Space);
        QCOMPARE(clicks, 0);
        QCOMPARE(host->count(tcSETNEWSTATE_ME2), 1);

        // Holding the key down repeats the press: only the first one bids.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
        // The last argument of the event above marks it as an autorepeat, which must send nothing
        // more.
        QApplication::sendEvent(win->button, &repeat);
        QCOMPARE(host->count(tcSETNEWSTATE_ME2), 1);

        // Typing text is not bidding.
        QTest::keyClicks(win->edit, QStringLiteral("a b"));
        // The edit keeps its spaces, so Space is only taken for bidding outside text entry.
        QCOMPARE(win->edit->text(), QStringLiteral("a b"));
        QCOMPARE(host->count(tcSETNEWSTATE_ME2), 1);

        // The round button bids with the mouse.
        QTest::mousePress(child<QWidget>("ShapeBidButton"), Qt::LeftButton);
        // A mouse press alone on the round button sends the second request; no release is needed.
        QCOMPARE(host->count(tcSETNEWSTATE_ME2), 2);
    }

    void answerTurnsLampsAndStartsPing()
    {
        setUp(1);
        activate();
        // The answer with bidding true sets BidState 0 and starts exactly one ping.
        own72(true);
        QCOMPARE(host->user().BidState, quint8(0));
        QCOMPARE(host->pings, 1);
        // QTRY because the label is updated after the packet handler returns, not during it.
        QTRY_COMPARE(label("lblBid")->text(), QStringLiteral("S T E Ð G A"));
        // Green lamp, (0,255,0), while this client bids; black once the answer says it stopped.
        QCOMPARE(clock()->LampColor(), QColor(0, 255, 0));
        own72(false);
        QCOMPARE(host->user().BidState, quint8(2));
        QTRY_COMPARE(label("lblBid")->text(), QStringLiteral("B Y R J A"));
        QCOMPARE(clock()->LampColor(), QColor(Qt::black));
        // Another client's answer changes only the grid.
        host->receive(header(tcSETNEWSTATE_ME2), auctionUserImage(9, QStringLiteral("Annar"), true));
        QCOMPARE(host->user().BidState, quint8(2));
        // Client 9 is now the only bidder counted, as the own line was just set to not bidding.
        QCOMPARE(host->store().AuctionUsers->BiddingCount(), 1);
    }

    void gridOfBidders_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("mackerel");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        // Three bidding clients fill the grid two names per row, giving 2 columns by 2 rows; a
        // buyer at a mackerel sale gets 1 by 1, while the holder at the same sale still gets the
        // full grid.
        QTest::newRow("buyer") << 1 << false << 2 << 2;
        QTest::newRow("buyer, mackerel sale") << 1 << true << 1 << 1;
        QTest::newRow("holder, mackerel sale") << 2 << true << 2 << 2;
    }
    void gridOfBidders()
    {
        QFETCH(int, role);
        QFETCH(bool, mackerel);
        QFETCH(int, columns);
        QFETCH(int, rows);
        setUp(role, 5, mackerel);
        activate();
        for (int id : {11, 12, 13})
            host->receive(header(tcSETNEWSTATE_ME2), auctionUserImage(id, QStringLiteral("K%1").arg(id), true));
        // K14 is not bidding and must not take a cell.
        host->receive(header(tcSETNEWSTATE_ME2), auctionUserImage(14, QStringLiteral("K14"), false));
        auto *grid = child<QTableView>("grdUsrsBidding");
        QCOMPARE(grid->model()->columnCount(), columns);
        QCOMPARE(grid->model()->rowCount(), rows);
        // Names fill row by row: K11 and K12 in the first row, K13 starting the second.
        if (columns == 2) {
            QCOMPARE(grid->model()->index(0, 0).data().toString(), QStringLiteral("K11"));
            QCOMPARE(grid->model()->index(0, 1).data().toString(), QStringLiteral("K12"));
            QCOMPARE(grid->model()->index(1, 0).data().toString(), QStringLiteral("K13"));
        }
        // Painting a mackerel grid or a named one must not fail.
        grid->grab();
    }

    void ticksColourAndArrows_data()
    {
        QTest::addColumn<QList<double>>("prices");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("arrow"); // "up", "down" or ""
        // Blue (0,0,255), green (0,128,0) and red (255,0,0) are the only colours these rows
        // expect.
        const QColor blue(0, 0, 255), green(0, 128, 0), red(255, 0, 0);
        // The lot opens at 10: a first tick of 10 is not below it and stays blue; 9.5 is below it,
        // giving red and down. Later ticks compare with the tick before: equal or higher is green
        // and up, lower is red and down.
        QTest::newRow("first tick not lower keeps blue, no arrow") << QList<double>{10} << blue << QString();
        QTest::newRow("first tick lower is red, down") << QList<double>{9.5} << red << QStringLiteral("down");
        QTest::newRow("equal later tick is green, up") << QList<double>{9.5, 9.5} << green << QStringLiteral("up");
        QTest::newRow("rising is green, up") << QList<double>{9.5, 10.5} << green << QStringLiteral("up");
        QTest::newRow("falling is red, down") << QList<double>{11, 10.5} << red << QStringLiteral("down");
        QTest::newRow("rising after a negative tick is green") << QList<double>{-1, 0} << green << QStringLiteral("up");
    }
    void ticksColourAndArrows()
    {
        QFETCH(QList<double>, prices);
        QFETCH(QColor, colour);
        QFETCH(QString, arrow);
        setUp(1);
        activate(7, 10);
        for (double p : prices)
            tick(p);
        // Two decimals, with a comma as the separator, as "19,00" below shows.
        QCOMPARE(label("lblCurrPrice")->text(), FormatNumber(2, prices.last()));
        QCOMPARE(priceColor(), colour);
        QCOMPARE(label("imgArrowUp")->isVisible(), arrow == QLatin1String("up"));
        QCOMPARE(label("imgArrowDown")->isVisible(), arrow == QLatin1String("down"));
        if (!arrow.isEmpty())
            QCOMPARE(label(arrow == QLatin1String("up") ? "imgArrowUp" : "imgArrowDown")->pos(), QPoint(120, 66));
        // Ticks start the counter; a result stops it again, as resultForTheWinner checks.
        QVERIFY(clock()->State().CounterRunning());
    }

    // The label and the arrows are touched only when what they show changes: a new lot in
    // between must still bring back blue and no arrow, and the next ticks their own.
    void newLotBetweenTicksShowsItsOwnColourAndArrows()
    {
        setUp(1);
        activate(7, 10);
        // 9 and then 8 leave the label red with the down arrow, which the new lot must undo.
        tick(9);
        tick(8);
        activate(8, 20);
        // The new lot opens at 20 and brings back blue with both arrows hidden.
        QCOMPARE(priceColor(), QColor(0, 0, 255));
        QVERIFY(!label("imgArrowUp")->isVisible());
        QVERIFY(!label("imgArrowDown")->isVisible());
        // 19 is below the new opening of 20: red and down, compared with this lot's own opening,
        // not with the 8 before.
        tick(19);
        QCOMPARE(priceColor(), QColor(255, 0, 0));
        QVERIFY(label("imgArrowDown")->isVisible());
        // The same price again counts as not lower: green, up arrow on, down arrow off.
        tick(19);
        QCOMPARE(priceColor(), QColor(0, 128, 0));
        QVERIFY(label("imgArrowUp")->isVisible());
        QVERIFY(!label("imgArrowDown")->isVisible());
        QCOMPARE(label("lblCurrPrice")->text(), QStringLiteral("19,00"));
    }

    void negativePriceIsAlwaysRed()
    {
        setUp(1);
        // The lot opens below zero, so each price here is negative.
        activate(7, -5);
        tick(-5);
        tick(-4);
        // -4 is higher than -5, yet the price stays red because it is below zero; only the arrow
        // follows the rise.
        QCOMPARE(priceColor(), QColor(255, 0, 0));
        QVERIFY(label("imgArrowUp")->isVisible());
    }

    // A large price is shown whole, in a smaller size: a figure cut at the label's edge reads as
    // another number. A price of the usual width gets the clock's own size back.
    void largePricesShowWhole_data()
    {
        QTest::addColumn<double>("price");
        // The large rows range from a million to a negative eight-digit price.
        QTest::newRow("usual") << 12.5;
        QTest::newRow("a million") << 1000000.0;
        QTest::newRow("a hundred million") << 123456789.75;
        QTest::newRow("below zero, millions") << -12345678.5;
    }
    void largePricesShowWhole()
    {
        QFETCH(double, price);
        setUp(1);
        // Narrowed so the wide prices cannot fit at the usual size.
        win->window.resize(200, win->window.height()); // as narrow as the clock's panel gets
        activate(7, 10);
        // The usual size, read after the lot opens and before any tick.
        const int usualPixels = label("lblCurrPrice")->font().pixelSize();
        tick(price);
        QLabel *shown = label("lblCurrPrice");
        QCOMPARE(shown->text(), FormatNumber(2, price));
        // The formatted text's width at the label's current font must fit its contents rect; on
        // failure the text and width are printed.
        QVERIFY2(QFontMetrics(shown->font()).horizontalAdvance(shown->text()) <= shown->contentsRect().width(),
                 qPrintable(QStringLiteral("%1 in %2 px").arg(shown->text()).arg(shown->contentsRect().width())));
        // A price of the usual width must return exactly the size read before the first tick.
        tick(12.25);
        QCOMPARE(label("lblCurrPrice")->font().pixelSize(), usualPixels);
    }

    // Once the clock runs down, a tick repaints the price and nothing else: no layout of the
    // window is asked for, also when the price gets narrower (on a busy day that layout cost more
    // than the rest of the tick).
    void tickDoesNotLayOutTheWindow()
    {
        struct LayoutRequests : QObject
        {
            QStringList seen;
            // Records the name of each object that gets a LayoutRequest while installed.
            bool eventFilter(QObject *o, QEvent *e) override
            {
                // The price's box has no layout: nothing is done for it.
                if (e->type() == QEvent::LayoutRequest && o->objectName() != QLatin1String("panCurrPrice"))
                    seen << o->objectName();
                // Returns false so every event still reaches its target; the filter only watches.
                return false;
            }
        } requests;
        setUp(1);
        activate(7, 1000);
        for (double p : {1000.0, 999.75}) // the round runs, the price falls
            tick(p);
        // Lets the show and the first ticks finish their layouts before the filter goes in.
        QTest::qWait(50); // the window settles
        // Installed on the application, so requests to any widget in the window are seen.
        qApp->installEventFilter(&requests);
        // The text narrows from "100,25" to "9,50", covering the narrower-price case the test's
        // comment names.
        for (double p : {100.25, 100.0, 10.25, 10.0, 9.75, 9.5})
            tick(p);
        // Layout requests arrive as posted events, so they are delivered here while the filter is
        // still in place.
        QCoreApplication::sendPostedEvents();
        qApp->removeEventFilter(&requests);
        QVERIFY2(requests.seen.isEmpty(), qPrintable(requests.seen.join(QLatin1Char(','))));
        QCOMPARE(label("lblCurrPrice")->text(), QStringLiteral("9,50"));
    }

    void resultForTheWinner()
    {
        setUp(1);
        activate(7, 10);
        tick(12);
        // Winner id 5 is this client's own id from setUp, so this is the winner's view; price 12.5
        // for lot 7.
        host->receive(header(tcWONBid2), resultImage(5, QStringLiteral("(105) Keypari"), 12.5, 7));
        // The handler has returned: the window is open without a nested loop, and the result is
        // already stored.
        TformHagstaBod *form = clock()->WinnerForm();
        QVERIFY(form && form->isVisible());
        QCOMPARE(form->lblwinner()->text(), QStringLiteral("Tú hevði hægsta boð."));
        QCOMPARE(form->lblExtrainfo()->text(), QStringLiteral("Toskur"));
        QCOMPARE(form->lblPrice()->text(), QStringLiteral("12,50"));
        // Only the winner's window counts down; the holder's stays until closed, as
        // holderAsksForTheNextRoundWhenHeClosesTheWindow shows.
        QVERIFY(form->CountdownRunning());
        // The result is written to the lot store: sold, end price, winner text, a result byte of 1
        // and a result time.
        const TLotInfo *lot = host->store().Lots->FindById(7);
        QVERIFY(lot->Sold);
        QCOMPARE(lot->PriceEnd, 12.5);
        QCOMPARE(lot->Winner, QStringLiteral("(105) Keypari"));
        QCOMPARE(lot->ResultByte, quint8(1));
        QVERIFY(lot->ResultTime > 0);
        QCOMPARE(sounds.played, QStringList{QStringLiteral("Hammer")});
        QCOMPARE(label("lblCurrPrice")->text(), QStringLiteral("12,50"));
        QCOMPARE(child<QPlainTextEdit>("memWinner")->toPlainText(), QStringLiteral("(105) Keypari"));
        // Row 0 of the lot list shows the end price with two decimals.
        QCOMPARE(clock()->lvLots()->model()->index(0, LotListModel::ColPriceEnd).data().toString(), QStringLiteral("12,50"));
        QVERIFY(!clock()->State().CounterRunning());
        // A buyer never asks for the next round.
        QCOMPARE(host->count(tcNEWBIDRound), 0);

        // Ten steps of a second close it; the label counts from 10.
        form->CountdownTick();
        // The first step shows 10 seconds.
        QCOMPARE(form->lblCloseing()->text(), QStringLiteral("10 sek."));
        // Eight more steps make nine in all, and the window is still open.
        for (int i = 0; i < 8; ++i)
            form->CountdownTick();
        QVERIFY(form->isVisible());
        // The tenth step closes it.
        form->CountdownTick();
        QVERIFY(!form->isVisible());
    }

    void resultWithoutWinner()
    {
        setUp(1);
        activate(7, 10);
        // A winner id of -1 means no one won: the lot stays unsold, no sound plays, no winner
        // window shows and the end price cell stays empty.
        host->receive(header(tcWONBid2), resultImage(-1, QStringLiteral("Ongin keypari"), 8, 7));
        QVERIFY(!host->store().Lots->FindById(7)->Sold);
        QVERIFY(sounds.played.isEmpty());
        QVERIFY(!clock()->WinnerForm() || !clock()->WinnerForm()->isVisible());
        QCOMPARE(clock()->lvLots()->model()->index(0, LotListModel::ColPriceEnd).data().toString(), QString());
        // Both the results memo and the winner memo still show the text the server sent.
        QCOMPARE(child<QPlainTextEdit>("memBidWon")->toPlainText(), QStringLiteral("Ongin keypari"));
        QCOMPARE(child<QPlainTextEdit>("memWinner")->toPlainText(), QStringLiteral("Ongin keypari"));
    }

    void resultForAnUnknownLotStillShows()
    {
        setUp(2);
        activate(7, 10);
        // Lot 99 is not in the store: lot 7 is left untouched and no sound plays, yet the holder's
        // winner window opens with an empty lot line.
        host->receive(header(tcWONBid2), resultImage(9, QStringLiteral("(109) Annar"), 8, 99));
        QVERIFY(!host->store().Lots->FindById(7)->Sold);
        QVERIFY(sounds.played.isEmpty());
        QVERIFY(clock()->WinnerForm()->isVisible());
        QCOMPARE(clock()->WinnerForm()->lblExtrainfo()->text(), QString());
        QCOMPARE(child<QPlainTextEdit>("memBidWon")->toPlainText(), QStringLiteral("(109) Annar"));
    }

    void holderAsksForTheNextRoundWhenHeClosesTheWindow()
    {
        setUp(2);
        activate(7, 10);
        // With the default options activating a lot sends the round request by itself;
        // holderWithoutWindowAsksAtOnce turns startAuctionImmediately off and expects none.
        QCOMPARE(host->count(tcActivateNewBidRound), 1); // started by itself
        // The server's start of the round disables the start key and plays "Claves".
        host->receive(header(tcActivateNewBidRound), {});
        QVERIFY(!clock()->acStartAuction()->isEnabled());
        QCOMPARE(sounds.played, QStringList{QStringLiteral("Claves")});
        tick(10);
        QVERIFY(clock()->acPauseAuction()->isEnabled());
        host->receive(header(tcWONBid2), resultImage(9, QStringLiteral("(109) Annar"), 11, 7));
        TformHagstaBod *form = clock()->WinnerForm();
        QVERIFY(form->isVisible());
        QCOMPARE(form->lblwinner()->text(), QStringLiteral("(109) Annar"));
        // The holder's window does not count down; it waits to be closed.
        QVERIFY(!form->CountdownRunning());
        QCOMPARE(host->count(tcNEWBIDRound), 0);
        QVERIFY(!clock()->acStartAuction()->isEnabled());

        // A second result under the open window refills it; still one request when it closes.
        host->receive(header(tcWONBid2), resultImage(-1, QStringLiteral("Ongin keypari"), 9, 7));
        QCOMPARE(form->lblwinner()->text(), QStringLiteral("Ongin keypari"));
        QCOMPARE(form->lblPrice()->text(), QStringLiteral("9,00"));
        QCOMPARE(host->count(tcNEWBIDRound), 0);

        // Closing the window sends the one tcNEWBIDRound and sets the keys for a stopped round:
        // start and resell on, pause and reset off.
        form->accept();
        QCOMPARE(host->count(tcNEWBIDRound), 1);
        QVERIFY(clock()->acStartAuction()->isEnabled());
        QVERIFY(clock()->acReselLatestLot()->isEnabled());
        QVERIFY(!clock()->acPauseAuction()->isEnabled());
        QVERIFY(!clock()->acResetAuction()->isEnabled());
        // Closing it again later asks for nothing more.
        form->open();
        form->accept();
        QCOMPARE(host->count(tcNEWBIDRound), 1);
    }

    void holderWithoutWindowAsksAtOnce_data()
    {
        QTest::addColumn<bool>("showWinnerForm");
        QTest::addColumn<bool>("suppress");
        // Either way no window shows and the request goes out at once.
        QTest::newRow("window switched off") << false << false;
        QTest::newRow("window suppressed once") << true << true;
    }
    void holderWithoutWindowAsksAtOnce()
    {
        QFETCH(bool, showWinnerForm);
        QFETCH(bool, suppress);
        setUp(2);
        TLocalOptions o;
        o.showWinnerForm = showWinnerForm;
        // Off, so activating the lot sends no round request and only the result's request is
        // counted.
        o.startAuctionImmediately = false;
        clock()->SetOptions(o);
        activate(7, 10);
        QCOMPARE(host->count(tcActivateNewBidRound), 0);
        // Set after the lot opens and before the result arrives.
        clock()->State().SetSuppressWinnerWindow(suppress);
        host->receive(header(tcWONBid2), resultImage(9, QStringLiteral("(109) Annar"), 11, 7));
        QVERIFY(!clock()->WinnerForm() || !clock()->WinnerForm()->isVisible());
        QCOMPARE(host->count(tcNEWBIDRound), 1);
        QVERIFY(clock()->acStartAuction()->isEnabled());
        // Suppression holds for one result only: it is cleared once used.
        QVERIFY(!clock()->State().SuppressWinnerWindow());
    }

    void mackerelSaleHidesTheWinnerFromBuyers_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("line");
        // A buyer at a mackerel sale sees a fixed line instead of the winner; the holder and
        // accounting see the winner as sent.
        QTest::newRow("buyer") << 1 << QStringLiteral("Keypari funnin");
        QTest::newRow("holder") << 2 << QStringLiteral("(109) Annar");
        QTest::newRow("accounting") << 4 << QStringLiteral("(109) Annar");
    }
    void mackerelSaleHidesTheWinnerFromBuyers()
    {
        QFETCH(int, role);
        QFETCH(QString, line);
        setUp(role, 5, true);
        activate(7, 10);
        host->receive(header(tcWONBid2), resultImage(9, QStringLiteral("(109) Annar"), 11, 7));
        QCOMPARE(child<QPlainTextEdit>("memBidWon")->toPlainText(), line);
        QCOMPARE(child<QPlainTextEdit>("memWinner")->toPlainText(), line);
    }

    void pauseResumeAndReset()
    {
        setUp(2);
        activate(7, 10);
        // The round must be started and ticking for the pause key to be enabled.
        host->receive(header(tcActivateNewBidRound), {});
        tick(10);
        auto *button = child<QToolButton>("btnPauseResume");
        // One tool button swaps between the pause and resume actions as its default action.
        QCOMPARE(button->defaultAction(), clock()->acPauseAuction());
        button->click();
        // Pause sends tcPauseResumePriceCount with Count 0; resume sends the same opcode with
        // Count 1.
        QCOMPARE(host->sent.last().header.Opcode, quint16(tcPauseResumePriceCount));
        QCOMPARE(host->sent.last().header.Count, quint16(0));
        QCOMPARE(button->defaultAction(), clock()->acResumeAction());
        QCOMPARE(button->text(), QStringLiteral("Byrja aftur"));
        button->click();
        QCOMPARE(host->sent.last().header.Count, quint16(1));
        QCOMPARE(button->text(), QStringLiteral("Steðga teljara"));
        // Paused again before the reset, so the reset must also bring back the pause action.
        button->click();
        child<QToolButton>("btnResetAuction")->click();
        // The reset sends tcResetRound and leaves the keys of a stopped round.
        QCOMPARE(host->sent.last().header.Opcode, quint16(tcResetRound));
        QCOMPARE(button->defaultAction(), clock()->acPauseAuction());
        QVERIFY(!clock()->acPauseAuction()->isEnabled());
        QVERIFY(!clock()->acResetAuction()->isEnabled());
        QVERIFY(clock()->acStartAuction()->isEnabled());
        QVERIFY(clock()->acReselLatestLot()->isEnabled());
    }

    void keysOfTheOtherRoles()
    {
        setUp(1);
        QVERIFY(!child<QWidget>("panAdminButtons")->isVisible());
        QVERIFY(child<QWidget>("panBidButton")->isVisible());
        QVERIFY(!clock()->acStartAuction()->isEnabled());
        // A round's ticks leave the holder's keys disabled everywhere else.
        activate();
        tick(9);
        QVERIFY(!clock()->acPauseAuction()->isEnabled());
        QVERIFY(!clock()->acResetAuction()->isEnabled());
        QVERIFY(!clock()->acResumeAction()->isEnabled());
        // A second setUp in the same test replaces the session and the window; the checks below
        // see only the holder's window.
        setUp(2);
        QVERIFY(child<QWidget>("panAdminButtons")->isVisible());
        QVERIFY(!child<QWidget>("panBidButton")->isVisible());
        // The holder's window keeps the bid status action disabled.
        QVERIFY(!clock()->acSetNewBidStatus()->isEnabled());
    }

    void oldResultForTheHolder()
    {
        setUp(2);
        // The older tcWONBid result carries plain text as its whole payload.
        host->receive(header(tcWONBid), QByteArray("Keypari 7"));
        QVERIFY(clock()->WinnerForm()->isVisible());
        QCOMPARE(clock()->WinnerForm()->lblwinner()->text(), QStringLiteral("Keypari 7"));
        // The text is also passed to the session's messages.
        QCOMPARE(host->messages, QStringList{QStringLiteral("Keypari 7")});
        QCOMPARE(host->count(tcNEWBIDRound), 0);
        clock()->WinnerForm()->accept();
        // As with tcWONBid2, the request for the next round waits for the holder to close the
        // window.
        QCOMPARE(host->count(tcNEWBIDRound), 1);
        QCOMPARE(child<QPlainTextEdit>("memBidWon")->toPlainText(), QStringLiteral("Keypari 7"));
    }

    void vesselHintSize()
    {
        // The width is 7 pixels per character of the longest line: "Skip A" has 6, giving 42.
        QCOMPARE(VesselHintSize(QStringLiteral("Skip A")), QSize(42, 14));
        // The LF after a CR counts towards the next line.
        QCOMPARE(VesselHintSize(QStringLiteral("Ab\r\nLongest")), QSize(8 * 7, 27));
        // Each line after the first is the LF plus one letter, 2 characters, so the width is 14.
        QCOMPARE(VesselHintSize(QStringLiteral("A\r\nB\r\nC")), QSize(14, 41));
    }

    void lotLabelShowsTheVesselsOfTheLatestLot()
    {
        setUp(1);
        // The lot image's last argument is the vessels text, with two lines.
        host->receive(header(tcActivateNewLot),
                              lotImage(7, QStringLiteral("Toskur"), 10, 0, false, QStringLiteral("Skip A\r\nSkip B")));
        QEvent enter(QEvent::Enter);
        // Entering the lot label creates a label named VesselHint showing the vessels of the
        // latest lot.
        QApplication::sendEvent(label("lblLot"), &enter);
        auto *hint = win->window.findChild<QLabel *>(QStringLiteral("VesselHint"));
        QVERIFY(hint && hint->isVisible());
        QCOMPARE(hint->text(), QStringLiteral("Skip A\r\nSkip B"));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(label("lblLot"), &leave);
        // Leaving deletes the hint rather than hiding it: no child by that name is left.
        QVERIFY(!win->window.findChild<QLabel *>(QStringLiteral("VesselHint")));
    }
    void ownBidStateFromAnotherPacket()
    {
        // The user-state packet for the own line sets the state elsewhere; the window tells the
        // clock, and the button and lamps follow.
        setUp(1);
        activate();
        QSignalSpy spy(clock(), &TAuctionClock::BidStateChanged);
        // Set directly on the user with no packet, so only the call below can refresh the window.
        host->user().BidState = 0;
        clock()->OwnBidStateChanged();
        QCOMPARE(label("lblBid")->text(), QStringLiteral("S T E Ð G A"));
        QCOMPARE(clock()->LampColor(), QColor(0, 255, 0));
        host->user().BidState = 2;
        clock()->OwnBidStateChanged();
        QCOMPARE(label("lblBid")->text(), QStringLiteral("B Y R J A"));
        QCOMPARE(clock()->LampColor(), QColor(Qt::black));
        // One BidStateChanged per call, two in all.
        QCOMPARE(spy.size(), 2);
    }

    void listsShowOnTheClock()
    {
        setUp(2);
        // With two lots in the list the clock shows the newest, B: its name and price, and the
        // warning because B was made with firstBuyerStops set.
        host->receive(header(tcGetLotInfoList, 0, 2, 2),
                              lotImage(1, QStringLiteral("A"), 5) + lotImage(2, QStringLiteral("B"), 6, 0, true));
        QCOMPARE(label("lblLot")->text(), QStringLiteral("B"));
        QCOMPARE(label("lblIntervall")->text(), QStringLiteral("0,50 / 1,00"));
        QCOMPARE(label("lblCurrPrice")->text(), QStringLiteral("6,00"));
        QVERIFY(child<QWidget>("panFirstBuyerWinsWarning")->isVisible());
        QCOMPARE(clock()->lvLots()->model()->rowCount(), 2);
        // The newest lot is in row 0 of the list.
        QCOMPARE(clock()->lvLots()->model()->index(0, LotListModel::ColFish).data().toString(), QStringLiteral("B"));
        // A list holding only lot A, made without firstBuyerStops, hides the warning again.
        host->receive(header(tcGetLotInfoList, 0, 1, 9), lotImage(1, QStringLiteral("A"), 5));
        QVERIFY(!child<QWidget>("panFirstBuyerWinsWarning")->isVisible());
    }

    void aClockOverAStateShowsItAtOnce()
    {
        // The state lives on its own: a clock made later shows where the round stands.
        setUp(1);
        activate(7, 10);
        tick(9.5);
        own72(true);
        QTRY_COMPARE(label("lblBid")->text(), QStringLiteral("S T E Ð G A"));
        host->receive(header(tcWONBid), QByteArray("Keypari 7"));
        QWidget other;
        // The second clock is parented to other and goes with it; it reads the same state as the
        // first.
        auto *second = new TAuctionClock(win->state, &other);
        auto shown = [&](const char *name) { return other.findChild<QLabel *>(QLatin1String(name)); };
        QCOMPARE(shown("lblLot")->text(), QStringLiteral("Toskur"));
        QCOMPARE(shown("lblCurrPrice")->text(), QStringLiteral("9,50"));
        // 9.5 is below the opening of 10, so the new clock shows red with the down arrow from the
        // state alone.
        QCOMPARE(shown("lblCurrPrice")->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QVERIFY(!shown("imgArrowDown")->isHidden());
        QCOMPARE(shown("lblBid")->text(), QStringLiteral("S T E Ð G A"));
        QCOMPARE(second->LampColor(), QColor(0, 255, 0));
        QCOMPARE(second->lvLots()->model()->rowCount(), 1);
        QCOMPARE(second->BidWonPage()->findChild<QPlainTextEdit *>(QStringLiteral("memBidWon"))->toPlainText(),
                 QStringLiteral("Keypari 7"));
        // As a buyer, the bid status action is on and the start key off.
        QVERIFY(second->acSetNewBidStatus()->isEnabled());
        QVERIFY(!second->acStartAuction()->isEnabled());
    }

    void textsOfOthersShowAsTyped_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::newRow("lot") << QStringLiteral("lblLot");
        QTest::newRow("winner on the clock") << QStringLiteral("memWinner");
        QTest::newRow("results") << QStringLiteral("memBidWon");
        QTest::newRow("winner window") << QStringLiteral("lblwinner");
        QTest::newRow("lot in the winner window") << QStringLiteral("lblExtrainfo");
        QTest::newRow("vessels") << QStringLiteral("VesselHint");
    }
    void textsOfOthersShowAsTyped()
    {
        QFETCH(QString, widget);
        // Markup tags and an ampersand, which must appear as typed and not be rendered or changed.
        const QString typed = QStringLiteral("<b>x</b> & <i>y</i>");
        setUp(2);
        TLocalOptions o;
        // No round request, so the packets below are the only ones that shape what is shown.
        o.startAuctionImmediately = false;
        clock()->SetOptions(o);
        // The same text serves as the lot name and as the vessels.
        host->receive(header(tcActivateNewLot), lotImage(7, typed, 10, 0, false, typed));
        host->receive(header(tcWONBid2), resultImage(9, typed, 11, 7));
        QEvent enter(QEvent::Enter);
        // Entering the lot label creates the vessel hint, so it can be found by name below.
        QApplication::sendEvent(label("lblLot"), &enter);
        QWidget *w = nullptr;
        // The winner window and the hint may be top-level, so all top-level widgets are searched;
        // the first match is kept.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (!w)
                w = top->objectName() == widget ? top : top->findChild<QWidget *>(widget);
        QVERIFY2(w, qPrintable(widget));
        if (auto *l = qobject_cast<QLabel *>(w)) {
            // Labels must use plain text format, so the tags are shown and not rendered.
            QCOMPARE(l->textFormat(), Qt::PlainText);
            QCOMPARE(l->text(), typed);
        } else {
            QCOMPARE(qobject_cast<QPlainTextEdit *>(w)->toPlainText(), typed);
        }
    }
};

// Makes the application, runs every private slot of the class as a test, and returns the result.
QTEST_MAIN(TestBiddingClock)
#include "tst_biddingclock.moc"
