// The session's credit and bidding right: the credit packets (113, 330, 331, 336, 366, 367), the
// credit check after a purchase with its posted dialog, the remembered key (347, 364) and the
// administrators' key changes (363).
#include "biddingstatedoubles.h"
#include "livesession.h"
#include "sessiondoubles.h"

#include "auction/net/buyerkeyrequests.h"
#include "shared/clock.h"
#include "shared/cp1252.h"
#include "standins/auction_server/auctionserver.h"
#include "support/buyerkeysettings.h"
#include "support/fixtures.h"
#include "support/testdoubles.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Matches the date sent in the credit list's step 19 by `creditList`; the tests compare
// `creditListDate()` against it.
constexpr qint64 Today = 46000;

// Builds one serialized credit record with a fixed container rate of 0.5, marked active; by
// default it has no guarantee, is named Kredit and is credit-limited, which the credit-low tests
// rely on.
QByteArray creditRecord(qint32 id, const QString &buyers, double start, double guarantee = 0,
                        const QString &name = QStringLiteral("Kredit"), bool limited = true)
{
    TOBuyerCredit c;
    c.CreditId = id;
    c.BuyerNoList = buyers;
    c.StartBalance = start;
    c.Guarantee = guarantee;
    c.ContainerRate = 0.5;
    c.CreditActive = true;
    c.CreditName = name;
    c.CreditLimited = limited;
    return BytesToStr(c);
}

// One serialized day purchase; the sale id is fixed at 41, so only the buyer number, kilos and
// amount vary between tests.
QByteArray dayPurchase(qint32 buyer, double kg, double amount)
{
    TDayPurchase p;
    p.BuyerNo = buyer;
    p.SaleId = 41;
    p.Kg = kg;
    p.Amount = amount;
    return BytesToStr(p);
}

// One serialized buyer key whose title is built from its id, e.g. id 1 gives "Lykil 1"; `buyers`
// is the buyer-number list the session matches against its own number.
QByteArray keyRecord(qint32 id, const QString &buyers, const QString &key)
{
    TBuyerKey k;
    k.KeyId = id;
    k.Title = QStringLiteral("Lykil %1").arg(id);
    k.KeyBuyers = buyers;
    k.Key = key;
    return BytesToStr(k);
}

// A session logged in through the start-up conversation, with the client id 5.
struct Session
{
    // The registry's remember flag and key are set before `HandleConnected`, so they are already
    // in place when a later client id packet makes the session decide whether to send the
    // remembered key.
    explicit Session(int userNo, UserRole role, bool remember = false, const QString &key = QString())
    {
        host.login = SessionPrompts::LoginEntry{QString::number(userNo), QStringLiteral("pw"), false};
        s.setSender(r.sender());
        // With no registry the remember flag and key are skipped, and the session logs in with
        // whatever the registry defaults give.
        if (TBuyerKeyRegistry *registry = s.buyerKeys().registry()) {
            registry->Remember = remember;
            registry->Key = key;
        }
        s.HandleConnected();
        s.HandleServerPacket(header(tcUSECOMPRESSION), {});
        s.HandleServerPacket(header(tcNEGOTIATE, 1), {});
        s.HandleServerPacket(header(tcAUTHENTICATE, 1), userRecord(userNo, role, QStringLiteral("Jóan")));
        // This text is the one the credit-low dialog later shows, as
        // `creditLowAfterPurchaseIsPosted` checks.
        s.HandleServerPacket(header(tcGETCreditWarning), cp1252::encode(QStringLiteral("Ov lítil kreditt")));
        s.HandleServerPacket(header(tcGETTERMS), {});
        // Drops everything sent during start-up, so each test's `r.take()` or `r.sent` holds only
        // what its own steps caused.
        r.take();
    }
    // The credit list of today with the day purchases given.
    void creditList(const QList<QByteArray> &purchases)
    {
        // The date step's payload carries spaces around the number, yet the date still reads as
        // `Today`, so surrounding blanks are tolerated.
        s.HandleServerPacket(header(tcGETCreditList, 0, 19), QByteArrayLiteral(" 46000 "));
        s.HandleServerPacket(header(tcGETCreditList, quint16(purchases.size()), 18), purchases.join());
    }
    void send(const TQlxHeader &h, const QByteArray &d = {}) { s.HandleServerPacket(h, d); }

    ProgramFolder folder;
    RecordingHost host;
    RecordingSender r;
    // Declared after `folder`, `host` and `r`, so the session is built after the objects it is
    // given and is destroyed before them.
    RecordedSession s{host, 1};
};

} // namespace

class TestSessionCredit : public QObject
{
    Q_OBJECT
    // The sessions' key registry reads and writes a folder of this test, never the user's settings.
    ScopedBuyerKeySettings keySettings;

private slots:
    // Fixes the clock so the accounting messages start with "09:41:" in every run; `cleanup` puts
    // the real clock back for the next test.
    void init() { Clock::setFixed(QDateTime(QDate(2025, 12, 8), QTime(9, 41))); }
    void cleanup() { Clock::reset(); }

    void buyerFrameFollowsCreditPackets()
    {
        Session b(7, UserRole::Buyer);
        QSignalSpy changed(&b.s.credit(), &SessionCredit::creditChanged);
        b.send(header(tcGetMyCredit, 1), creditRecord(1, QStringLiteral("7"), 10000, 5000));
        // The credit record for the user's own number sets the start balance on the logged-in user
        // at once.
        QCOMPARE(b.s.User()->StartBalance, 10000.0);
        // No day purchases yet: nothing to show, and no credit for the clock.
        QVERIFY(!b.s.credit().creditFrameExists());
        QCOMPARE(b.s.credit().availableCredit(), 0.0);

        // Buyer 8's purchase is included so the list holds more than the user's own line.
        b.creditList({dayPurchase(7, 1000, 10000), dayPurchase(8, 1, 1)});
        QCOMPARE(b.s.credit().creditListDate(), std::optional<qint64>(Today));
        // Once the purchases arrive, the list sends exactly one request, recorded as "113 0 18 0".
        QCOMPARE(b.r.take(), (QStringList{QStringLiteral("113 0 18 0")}));
        QVERIFY(b.s.credit().creditFrameExists());
        // Available credit is first computed here, as 4137.5; `availableCredit()` reports 0 until
        // the frame exists and the frame's value from then on.
        QCOMPARE(b.s.credit().creditFrame().Available(), 4137.5);
        QCOMPARE(b.s.credit().availableCredit(), 4137.5);
        QVERIFY(!changed.isEmpty());

        // The same record sent a second time is logged as a re-read of the balances instead of a
        // change.
        b.send(header(tcGetMyCredit, 1), creditRecord(1, QStringLiteral("7"), 10000, 5000));
        QCOMPARE(b.s.credit().accountingMessages(), QStringList{QStringLiteral("09:41: Endurinnlesing av saldo skrásetingum")});

        b.send(header(tcUpdateCredit), creditRecord(1, QStringLiteral("7"), 12000, 5000));
        // The newest message comes first, and the raise is written as "10.000 til 12.000", with a
        // dot grouping the thousands.
        QCOMPARE(b.s.credit().accountingMessages().first(), QStringLiteral("09:41: Byrjunarsalda hækka frá: 10.000 til 12.000"));
        QCOMPARE(b.s.credit().accountingMessages().size(), 2);
        // Raising the start balance by 2000 raises the available credit by exactly 2000: 4137.5
        // becomes 6137.5.
        QCOMPARE(b.s.credit().creditFrame().Available(), 6137.5);
        // Another buyer's record changes nothing here.
        b.send(header(tcUpdateCredit), creditRecord(2, QStringLiteral("8"), 1, 0));
        QCOMPARE(b.s.User()->StartBalance, 12000.0);
        // No caption was set because the record's name is not shown for a single buyer number;
        // `severalBuyerNumbersNameTheCredit` covers the case where it is.
        QVERIFY(b.host.captions.isEmpty());
    }

    void severalBuyerNumbersNameTheCredit()
    {
        Session b(7, UserRole::Buyer);
        // "7, 12" is split at the comma and trimmed into two buyer numbers; because the credit
        // covers several numbers, its name "Felags" is added to the caption.
        b.send(header(tcGetMyCredit, 1), creditRecord(1, QStringLiteral("7, 12"), 10000, 0, QStringLiteral("Felags")));
        QCOMPARE(b.host.captions, QStringList{QStringLiteral("(7) Jóan (KEYPARI) (Felags)")});
        QCOMPARE(b.s.User()->BuyerNumbers, (QStringList{QStringLiteral("7"), QStringLiteral("12")}));
    }

    void creditListBeforeTheLoginIsIgnored()
    {
        ProgramFolder folder;
        RecordingHost host;
        RecordingSender r;
        RecordedSession s(host, 1);
        s.setSender(r.sender());
        // No user has logged in, so the credit list is dropped: no date is kept and nothing is
        // sent.
        s.HandleServerPacket(header(tcGETCreditList, 0, 19), QByteArrayLiteral("46000"));
        QVERIFY(!s.credit().creditListDate());
        QVERIFY(r.sent.isEmpty());
    }

    void administratorsListFollowsUpdatesAndLocks()
    {
        Session h(1, UserRole::AuctionHolder);
        // The administrators' list signals only once both the credit records and the day purchases
        // are present.
        QSignalSpy filled(&h.s.credit(), &SessionCredit::adminCreditListChanged);
        h.send(header(tcAdminCreditList, 2),
               creditRecord(1, QStringLiteral("7"), 50000, 0, QStringLiteral("Rík")) + creditRecord(2, QStringLiteral("8"), 9000, 0, QStringLiteral("Fátæk")));
        // Before the day purchases there is nothing to sum.
        QCOMPARE(filled.size(), 0);
        // An empty lock list; the lock answers further down move records only once a lock list
        // exists, as `lockAnswerBeforeTheLockListChangesNothing` shows.
        h.send(header(tcGetBuyerKeyLock), {});
        h.creditList({dayPurchase(8, 100, 5000)});
        QCOMPARE(filled.size(), 1);
        QCOMPARE(h.s.credit().adminCreditSummaries().Listed.size(), 2);
        // Buyer 8's 5000 purchase against 9000 puts Fátæk ahead of Rík's 50000: the smaller credit
        // comes first, and the next updates move Nýggj by the same rule.
        QCOMPARE(h.s.credit().adminCreditSummaries().Listed.first().Name, QStringLiteral("Fátæk"));

        // n1 picks the change: 1 adds a record, 2 updates a known id, and 0 removes one.
        h.send(header(tcUpdateCredit, 0, 1), creditRecord(3, QStringLiteral("9"), 100, 0, QStringLiteral("Nýggj")));
        QCOMPARE(h.s.credit().adminCreditSummaries().Listed.first().Name, QStringLiteral("Nýggj"));
        h.send(header(tcUpdateCredit, 0, 2), creditRecord(3, QStringLiteral("9"), 90000, 0, QStringLiteral("Nýggj")));
        QCOMPARE(h.s.credit().adminCreditSummaries().Listed.last().Name, QStringLiteral("Nýggj"));
        // An update for an unknown id, 99, adds nothing, so the list stays at three.
        h.send(header(tcUpdateCredit, 0, 2), creditRecord(99, QStringLiteral("9"), 1, 0, QStringLiteral("Eingin")));
        QCOMPARE(h.s.credit().adminCreditSummaries().Listed.size(), 3);
        // Removal finds the record by id alone, so an empty buyer list and a zero balance are
        // enough.
        h.send(header(tcUpdateCredit, 0, 0), creditRecord(3, QString(), 0));
        QCOMPARE(h.s.credit().adminCreditSummaries().Listed.size(), 2);

        // The lock item and the server's answer: the record moves to the locked list and back.
        h.r.take();
        // The lock request only sends "367 0 2 0", with the credit id in n1; the record moves only
        // when the server answers.
        h.s.credit().lockCredit(2, true);
        QCOMPARE(h.r.take(), QStringList{QStringLiteral("367 0 2 0")});
        // An answer with count 0 locks credit 2 and takes it out of the listed records; count 1,
        // below, unlocks it.
        h.send(header(tcLockBuyerKey, 0, 2));
        QCOMPARE(h.s.credit().adminCreditSummaries().Listed.size(), 1);
        QCOMPARE(h.s.credit().adminCreditSummaries().Locked.first().Id, 2);
        h.send(header(tcLockBuyerKey, 1, 2));
        QCOMPARE(h.s.credit().adminCreditSummaries().Locked.size(), 0);

        // The warning goes to every buyer number of the record, to the buyer role.
        h.s.credit().sendCreditWarning(2);
        // Record 2's only buyer number, 8, goes in the count field and the role goes in n1.
        QCOMPARE(h.r.sent, QStringList{QStringLiteral("332 8 1 0")});
        QVERIFY(cp1252::decode(h.r.payloads.first()).startsWith(QStringLiteral("Ávaring!\r\n")));
    }

    void lockAnswerBeforeTheLockListChangesNothing()
    {
        // The Accounting role receives a lock answer while no lock list exists, and the lock list
        // stays absent.
        Session h(900, UserRole::Accounting);
        h.send(header(tcLockBuyerKey, 0, 2));
        QVERIFY(!h.s.credit().buyerLocks());
    }

    // A credit-limited buyer whose purchase leaves nothing: the right goes at once, and the dialog
    // opens once the handler has returned, never inside it.
    void creditLowAfterPurchaseIsPosted()
    {
        // Remembering is on, so the client id below sends the key check, and the allowed answer
        // grants the right.
        Session b(7, UserRole::Buyer, true, QStringLiteral("lykil"));
        b.send(header(tcSetClientGuid, 0, 5));
        b.send(header(tcInternetBiddingAllowed, 1));
        QVERIFY(b.s.Bidding().BiddingRight());
        b.send(header(tcGetMyCredit, 1), creditRecord(1, QStringLiteral("7"), 10000));
        // A 20000 purchase against a 10000 start balance with no guarantee leaves this
        // credit-limited buyer nothing.
        b.creditList({dayPurchase(7, 1000, 20000)});
        bool insideHandler = true;
        // Fails the test if the dialog opens while the calls below are still running.
        b.host.onCreditLow = [&] { QVERIFY(!insideHandler); };
        b.s.credit().checkCreditAfterPurchase(7);
        b.s.credit().checkCreditAfterPurchase(7);
        insideHandler = false;
        QVERIFY(!b.s.Bidding().BiddingRight());
        QVERIFY(b.host.creditLows.isEmpty());
        // `waitFor` lets the event loop run, which is where the posted dialog is delivered.
        QVERIFY(fixtures::waitFor([&] { return !b.host.creditLows.isEmpty(); }));
        QCOMPARE(b.host.creditLows, QStringList{QStringLiteral("Ov lítil kreditt")});
        QCoreApplication::processEvents();
        QCOMPARE(b.host.creditLows.size(), 1);
    }

    // Bidding when the credit runs out: he bids on until the round ends, then loses the right.
    void creditLowWhileBiddingWaitsForTheResult()
    {
        Session b(7, UserRole::Buyer);
        b.send(header(tcSetClientGuid, 0, 5));
        b.send(header(tcInternetBiddingAllowed, 1));
        b.send(header(tcGetMyCredit, 1), creditRecord(1, QStringLiteral("7"), 10000));
        b.creditList({dayPurchase(7, 1000, 20000)});
        b.send(header(tcActivateNewLot), lotImage(3, QStringLiteral("Toskur"), 12));
        b.send(header(tcSETNEWSTATE_ME2), auctionUserImage(5, QStringLiteral("(7) Jóan"), true));
        QCOMPARE(b.s.User()->BidState, quint8(0));
        // Client 5 is in the bidding for the active lot, so the check only marks the credit as low
        // and pending; he keeps his right and no dialog is queued.
        b.s.credit().checkCreditAfterPurchase(7);
        QVERIFY(b.s.Bidding().CreditLowPending());
        QVERIFY(b.s.Bidding().BiddingRight());
        QCoreApplication::processEvents();
        QVERIFY(b.host.creditLows.isEmpty());

        // The round's result ends the bidding; the pending low credit then takes the right and
        // posts the dialog.
        b.send(header(tcWONBid2), resultImage(-1, QString(), 10, 3));
        QVERIFY(!b.s.Bidding().BiddingRight());
        QVERIFY(fixtures::waitFor([&] { return b.host.creditLows.size() == 1; }));
    }

    void unlimitedBuyerKeepsBidding()
    {
        Session b(7, UserRole::Buyer);
        b.send(header(tcInternetBiddingAllowed, 1));
        // The last argument makes the credit unlimited, so no purchase amount takes the right.
        b.send(header(tcGetMyCredit, 1), creditRecord(1, QStringLiteral("7"), 10000, 0, QStringLiteral("K"), false));
        b.creditList({dayPurchase(7, 1000, 20000)});
        b.s.credit().checkCreditAfterPurchase(7);
        b.s.credit().checkCreditAfterPurchase(8); // not his number
        QVERIFY(b.s.Bidding().BiddingRight());
    }

    // Taking the right from a buyer in the bidding sends his leave before the button hides.
    void rightTakenWhileBiddingLeavesFirst()
    {
        Session b(7, UserRole::Buyer);
        b.send(header(tcSetClientGuid, 0, 5));
        b.send(header(tcInternetBiddingAllowed, 1));
        b.send(header(tcActivateNewLot), lotImage(3, QStringLiteral("Toskur"), 12));
        b.send(header(tcSETNEWSTATE_ME2), auctionUserImage(5, QStringLiteral("(7) Jóan"), true));
        b.r.take();
        QStringList sentWhenHidden;
        // Captures what had been sent at the moment the right's change is signalled, to show that
        // the leave packet was already out.
        connect(&b.s.Bidding(), &BiddingState::biddingRightChanged, this, [&] { sentWhenHidden = b.r.sent; });
        b.s.buyerKeys().setBiddingRight(false);
        QCOMPARE(sentWhenHidden.size(), 1);
        QVERIFY(sentWhenHidden.first().startsWith(QStringLiteral("72 ")));
        // Without the right there is nothing more to leave.
        b.s.buyerKeys().setBiddingRight(false);
        QCOMPARE(b.r.sent.size(), 1);
    }

    void rememberedKey_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("remember");
        // For the other rows, `answer` is the count of the bidding-allowed reply, where 1 grants
        // the right and 0 refuses it.
        QTest::addColumn<int>("answer"); // -1: no answer expected
        QTest::addColumn<bool>("right");
        QTest::newRow("remembered valid key") << int(UserRole::Buyer) << true << 1 << true;
        QTest::newRow("remembered invalid key") << int(UserRole::Buyer) << true << 0 << false;
        QTest::newRow("remembering off") << int(UserRole::Buyer) << false << -1 << false;
        // Remembering is on here, but a guest sends no key check, so the right stays off.
        QTest::newRow("a guest asks nothing") << int(UserRole::Guest) << true << -1 << false;
    }
    void rememberedKey()
    {
        QFETCH(int, role);
        QFETCH(bool, remember);
        QFETCH(int, answer);
        QFETCH(bool, right);
        Session b(7, UserRole(role), remember, QStringLiteral("mín-lykil"));
        // No row has the right after login; only the answer to the key check can give it.
        QVERIFY(!b.s.Bidding().BiddingRight());
        b.send(header(tcSetClientGuid, 0, 5));
        QCOMPARE(b.s.ClientId(), 5);
        if (answer < 0) {
            QVERIFY(b.r.sent.isEmpty());
        } else {
            QCOMPARE(b.r.sent, QStringList{QStringLiteral("364 0 0 0")});
            // The check's payload carries the user number and the remembered key text.
            RecordReader reader(b.r.payloads.first());
            const TBuyerKeyCheck check = TBuyerKeyCheck::read(reader);
            QCOMPARE(check.UserNumber, 7);
            QCOMPARE(check.KeyText, QStringLiteral("mín-lykil"));
            b.send(header(tcInternetBiddingAllowed, quint16(answer)));
        }
        QCOMPARE(b.s.Bidding().BiddingRight(), right);
    }

    void administratorChangedKey_data()
    {
        QTest::addColumn<QString>("buyers");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("n1");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("after");
        const QString mine = QStringLiteral("mín-lykil");
        const QString other = QStringLiteral("annar");
        // Count 0 takes the right from every listed number. "7,70" contains 7 and takes it, while
        // "17,70" in the last row does not, so numbers are matched whole.
        QTest::newRow("0 takes the right") << "7,70" << 0 << 0 << mine << true << false;
        QTest::newRow("1 with his key gives it") << "7" << 1 << 0 << mine << false << true;
        QTest::newRow("1 with another key takes it") << "7" << 1 << 0 << other << true << false;
        QTest::newRow("2 with N1 0 takes it") << "7" << 2 << 0 << mine << true << false;
        QTest::newRow("2 with N1 1 and his key gives it") << "7" << 2 << 1 << mine << false << true;
        QTest::newRow("2 with N1 1 and another key takes it") << "7" << 2 << 1 << other << true << false;
        // Count 3 is not acted on, so the right stays as it was.
        QTest::newRow("3 changes nothing") << "7" << 3 << 0 << other << true << true;
        QTest::newRow("another buyer's key changes nothing") << "17,70" << 0 << 0 << mine << true << true;
    }
    void administratorChangedKey()
    {
        QFETCH(QString, buyers);
        QFETCH(int, count);
        QFETCH(int, n1);
        QFETCH(QString, key);
        QFETCH(bool, before);
        QFETCH(bool, after);
        Session b(7, UserRole::Buyer, true, QStringLiteral("mín-lykil"));
        // Sets the starting state directly, so each row shows both directions of the change.
        b.s.buyerKeys().setBiddingRight(before);
        b.send(header(tcAdminUpdateBuyerKey, quint16(count), n1), keyRecord(1, buyers, key));
        QCOMPARE(b.s.Bidding().BiddingRight(), after);
    }

    // Against the stand-in: the holder's list, his warning reaching the buyer, a lock, and a
    // credit-limited buyer of a sale without fees who would join with too little credit.
    void holderAndBuyerAgainstTheServer()
    {
        ScopedPrompter prompter;
        QString error;
        auto scenario = AuctionScenario::load(fixtures::demoScenarioPath(), &error);
        QVERIFY2(scenario, qPrintable(error));
        AuctionServer server(*scenario);
        server.addBuyerNearHisLimit();
        server.setSaleFlags(false, true);
        QVERIFY(server.start(0));
        LiveSession holder(server.port(), QStringLiteral("1"), QStringLiteral("uppbod"));
        LiveSession buyer(server.port(), QStringLiteral("105"), QStringLiteral("keyp105"));
        // Remember and key are set before login, so the key check sent once the client id arrives
        // carries "nesi".
        buyer.session.buyerKeys().registry()->Remember = true;
        buyer.session.buyerKeys().registry()->Key = QStringLiteral("nesi");
        QVERIFY(holder.logIn());
        QVERIFY(buyer.logIn());
        // Waits up to 10000 ms until the buyer has the right, the sale lists and a credit frame,
        // and the holder has a non-empty list.
        QVERIFY(fixtures::waitFor([&] {
            return buyer.bidding().BiddingRight() && buyer.session.saleLists().downloaded() && buyer.session.credit().creditFrameExists()
                   && !holder.session.credit().adminCreditSummaries().Listed.isEmpty();
        }, 10000));
        // The demo's Havsbrún is locked; the buyer near his limit comes first.
        QCOMPARE(holder.session.credit().adminCreditSummaries().Locked.size(), 1);
        QCOMPARE(holder.session.credit().adminCreditSummaries().Listed.first().Id, 105);
        QCOMPARE(holder.session.credit().adminCreditSummaries().Listed.first().Name, QStringLiteral("Tróndur í Nesi"));
        // 20000 − 18000 − 700 − 135 − 0.25 × 135 gives 1131.25 available to buyer 105.
        QCOMPARE(buyer.session.credit().creditFrame().Available(), 20000 - 18000 - 700 - 135 - 0.25 * 135);

        holder.session.credit().sendCreditWarning(105);
        QVERIFY(fixtures::waitFor([&] { return !buyer.host.messages.isEmpty(); }));
        QVERIFY(buyer.host.messages.last().startsWith(QStringLiteral("Ávaring!\r\n")));
        // The demo's one locked record plus 105 makes the two awaited below.
        holder.session.credit().lockCredit(105, true);
        QVERIFY(fixtures::waitFor([&] { return holder.session.credit().adminCreditSummaries().Locked.size() == 2; }));

        TLotInfo lot;
        lot.LotText = QStringLiteral("Toskur");
        lot.PriceBegin = 20;
        lot.IntervallDown = 0.5;
        lot.IntervallUp = 0.5;
        lot.RemainingQty = 1000;
        // The holder starts a lot priced from 20 that has 1000 left, so the buyer's bidding sees a
        // current lot.
        holder.session.SendRequest(tcActivateNewLot, 0, 0, 0, BytesToStr(lot));
        QVERIFY(fixtures::waitFor([&] { return buyer.bidding().CurrentLot() != nullptr; }));
        buyer.bidding().PressBid();
        // Nothing is sent, the right stays, and the dialog is posted, not opened in the call.
        QVERIFY(buyer.bidding().BiddingRight());
        QVERIFY(buyer.host.creditLows.isEmpty());
        QVERIFY(fixtures::waitFor([&] { return buyer.host.creditLows.size() == 1; }));
        // The server never counts the buyer as bidding, confirming the press sent nothing.
        QVERIFY(!server.isBidding(buyer.session.ClientId()));
    }

    // The key answers change the key list whether a dialog waits for them or not.
    void keyListAnswers()
    {
        Session h(1, UserRole::AuctionHolder);
        h.send(header(tcGetBuyerKeys, 2), keyRecord(1, QStringLiteral("7"), QStringLiteral("a"))
                                              + keyRecord(2, QStringLiteral("8"), QStringLiteral("b")));
        // The key list answer makes the session send one follow-up request, recorded as "366 0 0
        // 0".
        QCOMPARE(h.r.take(), QStringList{QStringLiteral("366 0 0 0")});
        QCOMPARE(h.s.buyerKeys().keys()->Count(), 2);
        QSignalSpy deleted(&h.s.buyerKeys(), &SessionBuyerKeys::buyerKeyDeleteAnswered);
        // A delete answer with count 1 removes key 2, the id given in n1.
        h.send(header(tcDeleteBuyerKey, 1, 2));
        QCOMPARE(h.s.buyerKeys().keys()->Count(), 1);
        QVERIFY(h.s.buyerKeys().keys()->FindById(1));
        // Count 0 is a refusal: key 1 stays, and the signal still fires, with false as its second
        // argument.
        h.send(header(tcDeleteBuyerKey, 0, 1));
        QCOMPARE(h.s.buyerKeys().keys()->Count(), 1);
        QCOMPARE(deleted.size(), 2);
        QCOMPARE(deleted.at(1).at(1).toBool(), false);
        // Posting an unknown id, 5, adds it; posting a known id, 1, replaces that record, so the
        // count stays at 2 and key 1 now reads "d".
        h.send(header(tcPostBuyerKey, 1), keyRecord(5, QStringLiteral("9"), QStringLiteral("c")));
        h.send(header(tcPostBuyerKey, 1), keyRecord(1, QStringLiteral("7,12"), QStringLiteral("d")));
        QCOMPARE(h.s.buyerKeys().keys()->Count(), 2);
        QCOMPARE(h.s.buyerKeys().keys()->FindById(1)->Key, QStringLiteral("d"));
    }
};

// The tests run with a QCoreApplication and no GUI; posted dialogs and signal waits rely on its
// event loop.
QTEST_GUILESS_MAIN(TestSessionCredit)
#include "tst_sessioncredit.moc"
