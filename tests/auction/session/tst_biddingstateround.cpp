// A whole bid round between two sessions' bidding states in one process, with no window and no
// global: the auction holder and a buyer, each with its own lists, over real connections to the
// stand-in auction server. The holder activates and the round starts by itself, both see the
// ticks, the holder pauses while the buyer joins and then resumes, the server decides, both store
// the result and the holder asks for the next round.
#include "biddingstatedoubles.h"

#include "auction/net/loginpassword.h"
#include "shared/cp1252.h"
#include "standins/auction_server/auctionserver.h"
#include "support/fixtures.h"
#include "support/testdoubles.h"

#include <QDir>
#include <QTest>

namespace {
QString demoAuctionScenario()
{
    return QDir::cleanPath(QString::fromLocal8Bit(qgetenv("TESTDATA_DIR"))
                           + QStringLiteral("/../../resources/standins/auction-demo.json"));
}

// One session as far as the bidding needs it: the connection, the login, the client id, the lists
// and the bidding state.
class RoadSession : public BiddingHost
{
public:
    explicit RoadSession(quint16 port)
    {
        sale.SaleId = 1;
        conn->SetHost(QStringLiteral("127.0.0.1"));
        conn->SetPort(QString::number(port));
        conn->SetClientType(2);
        conn->SetOnEvent([this](TQlxConnection *, int code, const QString &, int) {
            if (code == 10) // connected: the conversation starts with compression
                SendPacket(MakeHeader(tcUSECOMPRESSION, 0, 0, 0), {});
        });
        conn->SetOnData([this](const TThreadInfo *, const TQlxHeader &h, const QByteArray &d) { handle(h, d); });
    }

    bool logIn(const QString &userNo, const QString &password)
    {
        m_login = cp1252::encode(userNo + QLatin1Char('/') + EncodePassword(password, 20));
        conn->SetActive(true);
        return fixtures::waitFor([this] { return store.ClientId != -1 && hasUser; }, 10000);
    }

    bool SendPacket(const TQlxHeader &header, const QByteArray &payload) override
    {
        sent << header.Opcode;
        return conn && conn->SendPacket(header, payload);
    }
    TOUser *User() override { return hasUser ? &user : nullptr; }
    const TSale *SaleHeader() override { return &sale; }
    void WriteLog(const QString &text) override { log << text; }

    TAuctionDataStore store;
    TOUser user;
    bool hasUser = false;
    TSale sale;
    QStringList log;
    QList<quint16> sent;
    BiddingState state{*this, store.data()};
    // Last, so it goes first: no packet reaches a state that is gone.
    std::unique_ptr<TQlxConnection> conn = std::make_unique<TQlxConnection>();

private:
    void handle(const TQlxHeader &h, const QByteArray &d)
    {
        switch (h.Opcode) {
        case tcUSECOMPRESSION:
            conn->SetUseCompression(h.Count == 1);
            SendPacket(MakeHeader(tcAUTHENTICATE, 0, 0, 0), m_login);
            return;
        case tcAUTHENTICATE:
            if (h.Count != 0) {
                RecordReader r(d);
                user = TOUser::read(r);
                hasUser = true;
                state.SetupForRole();
                SendPacket(MakeHeader(tcGetLotInfoList, 0, 0, 0), {});
            }
            return;
        case tcSetClientGuid:
            store.ClientId = h.N1;
            return;
        default:
            state.HandlePacket(h, d);
        }
    }

    QByteArray m_login;
};
} // namespace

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
        QVERIFY(holder.SendPacket(MakeHeader(tcActivateNewLot, 0, 0, 0), BytesToStr(lot)));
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
