// The session's wait for the server before the main window shows: once the server has been
// silent for a while the window says so (and the log gets a line), and it goes when the answer
// comes; never while the user is asked something, never once the start-up is done. Fed answer
// by answer, then over real connections: to a peer that accepts and says nothing, and to the
// stand-in server falling silent after the login.
#include "livesession.h"
#include "sessiondoubles.h"

#include "auction/net/qlxthread.h"
#include "standins/auction_server/auctionserver.h"
#include "support/fixtures.h"

#include <QTcpServer>
#include <QtTest>

namespace {

constexpr quint16 Build = 4321;
// Short, so that the tests need not sit through the program's seconds.
constexpr int Delay = 100;
constexpr int Generous = 10000;

const SessionPrompts::LoginEntry Buyer{QStringLiteral("101"), QStringLiteral("keyp101"), false};

// The connection (0) and the start-up answers, in the order the conversation asks for them.
const QList<int> StartUp{0, tcUSECOMPRESSION, tcNEGOTIATE, tcAUTHENTICATE, tcGETCreditWarning, tcGETTERMS};

void deliver(AuctionSession &s, int step, const QByteArray &terms = {})
{
    switch (step) {
    case 0: s.HandleConnected(); break;
    case tcUSECOMPRESSION: s.HandleServerPacket(MakeHeader(tcUSECOMPRESSION, 1, 0, 0), {}); break;
    case tcNEGOTIATE: s.HandleServerPacket(MakeHeader(tcNEGOTIATE, Build, 0, 0), {}); break;
    case tcAUTHENTICATE: s.HandleServerPacket(MakeHeader(tcAUTHENTICATE, 1, 0, 0), userRecord(101, UserRole::Buyer)); break;
    case tcGETCreditWarning: s.HandleServerPacket(MakeHeader(tcGETCreditWarning, 0, 0, 0), {}); break;
    case tcGETTERMS: s.HandleServerPacket(MakeHeader(tcGETTERMS, 0, 0, 0), terms); break;
    default: QFAIL("not a start-up step");
    }
}

// The stand-in server with the demo day, listening; nothing when it cannot start.
std::unique_ptr<AuctionServer> demoServer()
{
    QString error;
    auto scenario = AuctionScenario::load(fixtures::demoScenarioPath(), &error);
    if (!scenario) {
        qWarning("%s", qPrintable(error));
        return nullptr;
    }
    auto server = std::make_unique<AuctionServer>(*scenario);
    if (!server->start(0))
        return nullptr;
    return server;
}

QStringList waitLines(const RecordingHost &host) { return host.log.filter(QStringLiteral("Waiting for the server")); }

} // namespace

class ServerWait : public QObject
{
    Q_OBJECT

private slots:
    void shownWhileTheServerIsSilent_data()
    {
        QTest::addColumn<int>("silentAt"); // the answer that does not come; 0: the connection
        QTest::addColumn<QString>("logged");
        QTest::newRow("connection") << 0 << QStringLiteral("no connection for");
        QTest::newRow("compression") << int(tcUSECOMPRESSION) << QStringLiteral("no answer to tcUSECOMPRESSION");
        QTest::newRow("build check") << int(tcNEGOTIATE) << QStringLiteral("no answer to tcNEGOTIATE");
        QTest::newRow("login") << int(tcAUTHENTICATE) << QStringLiteral("no answer to tcAUTHENTICATE");
        QTest::newRow("credit warning") << int(tcGETCreditWarning) << QStringLiteral("no answer to tcGETCreditWarning");
        QTest::newRow("terms") << int(tcGETTERMS) << QStringLiteral("no answer to tcGETTERMS");
    }
    void shownWhileTheServerIsSilent()
    {
        QFETCH(int, silentAt);
        QFETCH(QString, logged);
        ProgramFolder folder;
        RecordingHost host;
        host.login = Buyer;
        RecordingSender r;
        RecordedSession s(host, Build);
        s.setSender(r.sender());
        s.setServerWaitDelay(Delay);
        s.HandleConnecting();
        for (int step : StartUp) {
            if (step == silentAt)
                break;
            deliver(s, step);
        }
        QTRY_COMPARE_WITH_TIMEOUT(host.serverWaits, QList<bool>{true}, Generous);
        QCOMPARE(waitLines(host).size(), 1);
        QVERIFY2(waitLines(host).first().contains(logged), qPrintable(waitLines(host).first()));
        // The wait has no limit: the session sends nothing more and ends nothing.
        QVERIFY(host.ended.isEmpty());
        r.take();
        QTest::qWait(3 * Delay);
        QCOMPARE(r.take(), QStringList{});
        QCOMPARE(host.serverWaits, QList<bool>{true});

        // The answer comes: the window goes by itself.
        deliver(s, silentAt);
        QCOMPARE(host.serverWaits, (QList<bool>{true, false}));
    }

    // The login dialog and the terms stay open far longer than the delay, and after the terms the
    // main window shows while the rest of the conversation does not come: the session waits for
    // the user, or the window is on screen, and no waiting window shows.
    void notWhileTheUserIsAskedNorOnceTheWindowShows()
    {
        ProgramFolder folder;
        RecordingHost host;
        host.login = Buyer;
        host.whileAsked = [] { QTest::qWait(5 * Delay); };
        RecordingSender r;
        RecordedSession s(host, Build);
        s.setSender(r.sender());
        s.setServerWaitDelay(Delay);
        s.HandleConnecting();
        for (int step : StartUp)
            deliver(s, step, "<html>Treytir</html>");
        QCOMPARE(host.loginsAsked, 1);
        QCOMPARE(host.termsShown, 1);
        QCOMPARE(host.roleSetUps, 1);
        QTest::qWait(5 * Delay);
        QCOMPARE(host.serverWaits, QList<bool>{});
        QVERIFY(waitLines(host).isEmpty());
    }

    void goesWithTheConnectionOrTheProgram_data()
    {
        QTest::addColumn<bool>("programEnds");
        QTest::newRow("connection gone") << false;
        QTest::newRow("program ends") << true;
    }
    void goesWithTheConnectionOrTheProgram()
    {
        QFETCH(bool, programEnds);
        RecordingHost host;
        RecordedSession s(host, Build);
        s.setServerWaitDelay(Delay);
        s.HandleConnecting();
        QTRY_COMPARE_WITH_TIMEOUT(host.serverWaits, QList<bool>{true}, Generous);
        if (programEnds)
            s.setEnding();
        else
            s.HandleDisconnected();
        QCOMPARE(host.serverWaits, (QList<bool>{true, false}));
        QTest::qWait(3 * Delay);
        QCOMPARE(host.serverWaits, (QList<bool>{true, false}));
    }

    // A peer that accepts the connection and says nothing: the version exchange never ends.
    void peerThatSaysNothing()
    {
        QTcpServer peer;
        QVERIFY(peer.listen(QHostAddress::LocalHost, 0));
        LiveSession live(peer.serverPort(), Buyer.user, Buyer.password);
        live.session.setServerWaitDelay(Delay);
        live.connection->SetActive(true);
        QVERIFY(peer.waitForNewConnection(Generous));
        QTRY_COMPARE_WITH_TIMEOUT(live.host.serverWaits, QList<bool>{true}, Generous);
        QVERIFY2(waitLines(live.host).first().contains(QStringLiteral("no connection")),
                 qPrintable(waitLines(live.host).first()));
        QCOMPARE(live.host.loginsAsked, 0);
        QVERIFY(live.host.ended.isEmpty());
    }

    void standInSilentAfterTheLogin_data()
    {
        QTest::addColumn<int>("silentFrom");
        QTest::newRow("login sent") << int(tcAUTHENTICATE);
        QTest::newRow("login accepted") << int(tcGETCreditWarning);
        QTest::newRow("credit warning answered") << int(tcGETTERMS);
    }
    void standInSilentAfterTheLogin()
    {
        QFETCH(int, silentFrom);
        ProgramFolder folder;
        std::unique_ptr<AuctionServer> server = demoServer();
        QVERIFY(server);
        server->fallSilentFrom(quint16(silentFrom));
        LiveSession live(server->port(), Buyer.user, Buyer.password);
        live.session.setServerWaitDelay(Delay);
        QSignalSpy loggedIn(&live.session, &AuctionSession::loggedIn);
        live.connection->SetActive(true);
        QTRY_COMPARE_WITH_TIMEOUT(live.host.serverWaits, QList<bool>{true}, Generous);
        QVERIFY(server->silent());
        QCOMPARE(live.host.loginsAsked, 1);
        QVERIFY2(waitLines(live.host).first().contains(Opc2str(quint16(silentFrom))),
                 qPrintable(waitLines(live.host).first()));
        QCOMPARE(loggedIn.size(), 0);
        QCOMPARE(live.host.roleSetUps, 0);
    }

    // The stand-in answers as a server does: with the program's own delay nothing shows.
    void normalStartShowsNothing()
    {
        ProgramFolder folder;
        std::unique_ptr<AuctionServer> server = demoServer();
        QVERIFY(server);
        LiveSession live(server->port(), Buyer.user, Buyer.password);
        QVERIFY(live.logInAndDownload());
        QCOMPARE(live.host.serverWaits, QList<bool>{});
        QVERIFY(waitLines(live.host).isEmpty());
    }
};

QTEST_MAIN(ServerWait)
#include "tst_serverwait.moc"
