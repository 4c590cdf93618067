// The clock inside Bidmoor's main window: a buyer logs in through the whole start-up
// conversation, bids with the space bar in a round the auction holder (a second client) runs,
// and wins; and closing the window while bidding gets the leave to the server first.
#include "bidroadclient.h"

#include "auction/client/cliMain.h"
#include "clientprogram.h"
#include "auction/client/frmlogin.h"
#include "support/buyerkeysettings.h"
#include "support/testdoubles.h"

#include <QLabel>
#include <QTest>

namespace {
class OneLogin : public LoginProvider
{
public:
    std::optional<Entry> ask(QWidget *) override { return Entry{QStringLiteral("101"), QStringLiteral("keyp101"), false}; }
};
}

class TestBiddingMainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<AuctionServer> server;
    std::unique_ptr<ProgramFolder> folder;
    std::unique_ptr<ScopedBuyerKeySettings> keySettings;
    RecordingSounds sounds;
    OneLogin login;

    // The colour in the middle of the status bar's lamp; invalid while nothing is drawn.
    static QColor statusLamp(TdfrmCliMain &main)
    {
        const QPixmap pm = main.findChild<QLabel *>(QStringLiteral("stbBidLamp"))->pixmap();
        return pm.isNull() ? QColor() : pm.toImage().pixelColor(7, 7);
    }

    ClientProgram startBuyer()
    {
        fixtures::writeAll(folder->file(QStringLiteral("Bidmoor.ini")),
                           QStringLiteral("Server=127.0.0.1\r\nPort=%1\r\n").arg(server->port()).toLatin1());
        ClientProgram main(false, folder->path());
        if (!fixtures::waitFor([&] {
                return main->isVisible() && main->AuctionClock()->State().CurrentLot()
                       && main->AuctionClock()->State().BiddingRight();
            }, 10000))
            return nullptr;
        return main;
    }

private slots:
    void init()
    {
        folder = std::make_unique<ProgramFolder>();
        // The demo buyer remembers his key: the server grants him the bid button after the login.
        keySettings = std::make_unique<ScopedBuyerKeySettings>(true, QStringLiteral("eidi-2026"));
        QString error;
        auto scenario = AuctionScenario::load(demoAuctionScenario(), &error);
        QVERIFY2(scenario, qPrintable(error));
        scenario->terms.clear(); // no terms window to accept
        server = std::make_unique<AuctionServer>(*scenario);
        QVERIFY(server->start(0));
        SoundPlayer::setCurrent(&sounds);
        LoginProvider::setCurrent(&login);
    }
    void cleanup()
    {
        LoginProvider::setCurrent(nullptr);
        SoundPlayer::setCurrent(nullptr);
        server.reset();
        folder.reset();
        keySettings.reset();
    }

    void buyerWinsARoundInTheMainWindow()
    {
        ScopedPrompter prompter;
        ScopedExit exit;
        auto buyer = startBuyer();
        QVERIFY(buyer);
        QCOMPARE(buyer->User()->Role, 1);
        QVERIFY(buyer->Session()->ClientId() != -1);
        TAuctionClock *clock = buyer->AuctionClock();
        // The clock renders the session's own bidding.
        QCOMPARE(&clock->State(), &buyer->Session()->Bidding());
        QVERIFY(buyer->findChild<QAction *>(QStringLiteral("acSetNewBidStatus"))->isEnabled());
        QAction *ping = buyer->findChild<QAction *>(QStringLiteral("acActivatePing"));
        QVERIFY(!ping->isChecked());
        // Logged in, not bidding: the status bar's lamp is drawn black.
        QCOMPARE(statusLamp(*buyer), QColor(Qt::black));

        server->setTickInterval(100);
        RoadClient holder(server->port());
        QVERIFY(holder.logIn(QStringLiteral("1"), QStringLiteral("uppbod")));
        TLotInfo lot;
        lot.LotText = QStringLiteral("Hýsa (Royndarbátur)");
        lot.PriceBegin = 15;
        lot.IntervallDown = 0.25;
        lot.IntervallUp = 0.25;
        QVERIFY(holder.sendPacket(MakeHeader(tcActivateNewLot, 0, 0, 0), BytesToStr(lot)));
        QVERIFY(fixtures::waitFor([&] { return clock->State().CounterRunning() && clock->State().LastPrice() < 15; }));
        QCOMPARE(clock->State().CurrentLot()->LotText, lot.LotText);

        // The space bar in the main window; the next tick finds the buyer alone and he wins.
        QWidget *target = buyer->focusWidget() ? buyer->focusWidget() : buyer->centralWidget();
        QTest::keyClick(target, Qt::Key_Space);
        const auto &lots = buyer->Session()->AuctionStore().Lots;
        QVERIFY(fixtures::waitFor([&] { return lots && lots->Count() && lots->Items(lots->Count() - 1).Sold; }));
        // Joining the bidding started the ping.
        QVERIFY(ping->isChecked());
        TformHagstaBod *won = clock->WinnerForm();
        QVERIFY(won && won->isVisible());
        QCOMPARE(won->lblwinner()->text(), QStringLiteral("Tú hevði hægsta boð."));
        QCOMPARE(won->lblExtrainfo()->text(), lot.LotText);
        QVERIFY(sounds.played.contains(QStringLiteral("Hammer")));
        QVERIFY2(prompter->unexpected == 0, qPrintable(prompter->lastText()));
    }

    void closingWhileBiddingAsksAndLeavesFirst()
    {
        ScopedPrompter prompter;
        ScopedExit exit;
        auto buyer = startBuyer();
        QVERIFY(buyer);
        const int buyerId = buyer->Session()->ClientId();
        int bids = 0;
        connect(server.get(), &AuctionServer::packetReceived, this, [&](int clientId, quint16 opcode) {
            if (clientId == buyerId && opcode == tcSETNEWSTATE_ME2)
                ++bids;
        });
        buyer->AuctionClock()->acSetNewBidStatus()->trigger();
        QVERIFY(fixtures::waitFor([&] { return buyer->User()->BidState == 0; }));
        QVERIFY(fixtures::waitFor([&] { return statusLamp(*buyer) == QColor(0, 255, 0); }));

        // No: the window stays and the buyer stays in.
        prompter->answer(mrNo);
        QVERIFY(!buyer->close());
        QVERIFY(buyer->isVisible());
        QCOMPARE(bids, 1);

        // Yes: the leave is on the wire before the program ends.
        prompter->answer(mrYes);
        QVERIFY(buyer->close());
        // The connection has written what was queued and is gone before the end is asked for,
        // so an end without the event loop loses nothing.
        QVERIFY(!buyer.program()->connection());
        QCOMPARE(exit->codes, QList<int>{0});
        QVERIFY(fixtures::waitFor([&] { return bids == 2; }));
        QVERIFY(!server->isBidding(buyerId));
        QVERIFY(prompter->lastText().startsWith(QStringLiteral("ÁVARING, ÁVARING, ÁVARING !!!!")));
    }
};

QTEST_MAIN(TestBiddingMainWindow)
#include "tst_biddingmainwindow.moc"
