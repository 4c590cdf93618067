// A credit-limited buyer near his limit in Bidmoor's main window, against the stand-in server: his
// remembered key gives him the bid button, his credit frame follows the accounting's change (330)
// and a purchase that empties his credit takes the button and shows the credit-low dialog once the
// purchase has been handled.
#include "auction/client/auctionclock.h"
#include "auction/client/cliMain.h"
#include "clientprogram.h"
#include "auction/client/frmcredit.h"
#include "auction/client/frmlogin.h"
#include "standins/auction_server/auctionserver.h"
#include "support/buyerkeysettings.h"
#include "support/fixtures.h"
#include "support/testdoubles.h"
#include "support/ui/modalwindows.h"
#include "support/ui/scriptedlogin.h"

#include <QAction>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QtTest>

class CreditMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void buyerNearHisLimit()
    {
        // The program folder, the key settings, the prompter and the exit guard are all scoped
        // objects, so each is undone when the test returns, in reverse order of declaration.
        ProgramFolder folder;
        ScopedBuyerKeySettings keySettings(true, QStringLiteral("nesi"));
        ScopedPrompter prompter;
        ScopedExit exit;
        ScriptedLogin login;
        login.entries = {{QStringLiteral("105"), QStringLiteral("keyp105"), false}};
        // The login dialog is replaced by a scripted entry for buyer 105; the provider keeps a
        // pointer to this local, which is why it is cleared again before the test returns.
        LoginProvider::setCurrent(&login);
        QString error;
        auto scenario = AuctionScenario::load(fixtures::demoScenarioPath(), &error);
        QVERIFY2(scenario, qPrintable(error));
        scenario->terms.clear();
        AuctionServer server(*scenario);
        server.addBuyerNearHisLimit();
        // The server is started on port 0, and the port it ends up on is read back from
        // server.port() into Bidmoor.ini, which points the client at it on the loopback address.
        QVERIFY(server.start(0));
        fixtures::writeAll(folder.file(QStringLiteral("Bidmoor.ini")),
                           QStringLiteral("Server=127.0.0.1\r\nPort=%1\r\n").arg(server.port()).toLatin1());

        ClientProgram main(false, folder.path());
        // Waits up to 15 s for four things together: the window is visible, the credit frame
        // exists, the sale lists are downloaded and the clock grants the bidding right. That right
        // comes from the remembered key in keySettings, with no key dialog shown.
        QVERIFY(fixtures::waitFor([&] {
            return main->isVisible() && main->CreditFrame() && main->Session()->saleLists().downloaded()
                   && main->AuctionClock()->State().BiddingRight();
        }, 15000));
        QVERIFY(main->findChild<QAction *>(QStringLiteral("acSetNewBidStatus"))->isEnabled());
        TfrmCredit *frame = main->CreditFrame();
        QCOMPARE(frame->parentWidget()->objectName(), QStringLiteral("panCredit"));
        // 18,000 kr bought earlier today against 20,000: 755 left, the last row yellow.
        QCOMPARE(frame->Grid()->item(0, 1)->text(), QStringLiteral("20.000"));
        // Row 8 of the credit grid is the amount the buyer may still buy for today; column 1 holds
        // its figure, with dots as thousands separators.
        QCOMPARE(frame->Grid()->item(8, 1)->text(), QStringLiteral("755"));
        QCOMPARE(frame->Grid()->item(8, 1)->foreground().color(), QColor(Qt::yellow));

        QJsonObject credit{{QStringLiteral("CreditId"), 105}, {QStringLiteral("BuyerNo"), 105},
                           {QStringLiteral("StartBalance"), 21000}, {QStringLiteral("Guarantee"), 0},
                           {QStringLiteral("ContainerRate"), 0.5}, {QStringLiteral("CreditActive"), true},
                           {QStringLiteral("CreditName"), QStringLiteral("Tróndur í Nesi")},
                           {QStringLiteral("CreditLimited"), true}};
        server.sendCreditUpdate(2, credit);
        QVERIFY(fixtures::waitFor([&] { return frame->Messages()->count() == 1; }));
        QVERIFY(frame->Messages()->item(0)->text().endsWith(QStringLiteral("Byrjunarsalda hækka frá: 20.000 til 21.000")));
        QCOMPARE(frame->Pages()->tabText(1), QStringLiteral("Boð frá bókhaldinum (1)"));
        // The start balance rose by 1,000, from 20,000 to 21,000, and row 8 moves by the same
        // amount: 755 + 1,000 = 1,755.
        QCOMPARE(frame->Grid()->item(8, 1)->text(), QStringLiteral("1.755"));

        // He buys 1,000 kg at 10 kr by telephone: nothing is left.
        QString shownWarning;
        // The handler is registered before the purchase is sent, because the credit-low dialog is
        // modal. It copies the warning text first and then closes the dialog, so the test can go
        // on.
        whenModal([&](QWidget *w) {
            if (auto *text = w->findChild<QTextEdit *>(QStringLiteral("reWarning")))
                shownWarning = text->toPlainText();
            if (auto *close = w->findChild<QPushButton *>(QStringLiteral("btnClose")))
                close->click();
        });
        QVERIFY(server.sendTelephonePurchase(1, {{QStringLiteral("LineId"), 1001}, {QStringLiteral("Id"), 5900},
                                                 {QStringLiteral("BuyerNo"), 105},
                                                 {QStringLiteral("BuyerName"), QStringLiteral("Tróndur í Nesi")},
                                                 {QStringLiteral("Qty"), 1000}, {QStringLiteral("Price"), 10}}));
        // shownWarning is filled only inside the modal handler, so the wait ends once the dialog
        // has come up and been closed (10 s at most).
        QVERIFY(fixtures::waitFor([&] { return !shownWarning.isEmpty(); }, 10000));
        QCOMPARE(shownWarning, scenario->creditWarning);
        // After the purchase the bidding right is gone, the bid action is disabled and row 8 turns
        // from yellow to red.
        QVERIFY(!main->AuctionClock()->State().BiddingRight());
        QVERIFY(!main->findChild<QAction *>(QStringLiteral("acSetNewBidStatus"))->isEnabled());
        QCOMPARE(frame->Grid()->item(8, 1)->foreground().color(), QColor(Qt::red));

        // "Keypslykil" without the right: the key dialog; the server accepts his key.
        QAction *keys = main->findChild<QAction *>(QStringLiteral("acBuyerKeys"));
        // Inside the key dialog the handler types the key and queues Ok for the acceptance box
        // before it clicks OK. The box comes up while the click is still being handled, so the
        // answer has to be waiting already.
        whenModal([&](QWidget *w) {
            w->findChild<QLineEdit *>(QStringLiteral("edtKey"))->setText(QStringLiteral("nesi"));
            prompter->answer(mrOk); // "Keyparalykilin er góðtikin"
            w->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        });
        // trigger() runs the modal key dialog to its end, with the handler acting inside it, so
        // the right can be checked on the very next line.
        keys->trigger();
        QVERIFY(main->AuctionClock()->State().BiddingRight());
        QCOMPARE(prompter->seen.last().text, QStringLiteral("Keyparalykilin er góðtikin"));
        // With the right: asked whether to put the bid button away; Yes does, and sends nothing.
        prompter->answer(mrYes);
        // While the right is held the same action asks a question instead of opening the dialog;
        // the queued Yes takes the bid button away.
        keys->trigger();
        QVERIFY(!main->AuctionClock()->State().BiddingRight());
        // The window is destroyed while the scripted login it may still use is alive, and only
        // then is the provider pointer cleared.
        main.reset();
        LoginProvider::setCurrent(nullptr);
    }
};

QTEST_MAIN(CreditMainWindow)
#include "tst_creditmainwindow.moc"
