// The start-up conversation in the session alone: the answers of a server fed one by one, and the
// requests they lead to checked in order with their header values, for every role. No window, no
// socket: a recording sender plays the connection and a recording host the window.
#include "sessiondoubles.h"

#include "shared/cp1252.h"
#include "support/fixtures.h"

#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <limits>

namespace {

constexpr quint16 Build = 4321;

TQlxHeader answer(int opcode, int count = 0, qint32 n1 = 0, qint32 n2 = 0)
{
    return MakeHeader(quint16(opcode), quint16(count), n1, n2);
}

} // namespace

class StartUpConversation : public QObject
{
    Q_OBJECT

    // Hands the session one answer and returns the requests it sent in reply.
    static QStringList feed(AuctionSession &s, RecordingSender &r, const TQlxHeader &h, const QByteArray &payload = {})
    {
        s.HandleServerPacket(h, payload);
        return r.take();
    }

private slots:
    void everyRole_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("userNo");
        QTest::addColumn<bool>("seller");
        QTest::addColumn<QStringList>("afterTerms");
        QTest::addColumn<bool>("office"); // the interval prices and the buyer keys before 337

        QTest::newRow("guest") << 0 << 200 << false << QStringList{"101 0 0 0", "336 200 0 0"} << false;
        QTest::newRow("buyer") << 1 << 101 << false << QStringList{"101 0 0 0", "336 101 0 0"} << false;
        QTest::newRow("auction holder") << 2 << 1 << false << QStringList{"101 0 0 0", "331 0 0 0"} << true;
        QTest::newRow("seller") << 3 << 512 << true << QStringList{"101 0 0 0"} << false;
        QTest::newRow("accounting") << 4 << 900 << false << QStringList{"101 0 0 0", "331 0 0 0"} << true;
        QTest::newRow("unknown role") << 7 << 77 << false << QStringList{"101 0 0 0"} << false;
    }
    void everyRole()
    {
        QFETCH(int, role);
        QFETCH(int, userNo);
        QFETCH(bool, seller);
        QFETCH(QStringList, afterTerms);
        QFETCH(bool, office);
        ProgramFolder folder;
        RecordingHost host;
        host.login = SessionPrompts::LoginEntry{QStringLiteral("b%1").arg(userNo), QStringLiteral("pw"), seller};
        RecordingSender r;
        RecordedSession s(host, Build);
        s.setSender(r.sender());
        QSignalSpy downloaded(&s.saleLists(), &SessionSaleLists::saleListsDownloaded);
        QSignalSpy loggedIn(&s, &AuctionSession::loggedIn);

        s.HandleConnected();
        QCOMPARE(r.take(), QStringList{"211 0 0 0"});
        QCOMPARE(feed(s, r, answer(211, 1)), QStringList{"202 4321 0 0"});
        QCOMPARE(host.compression, std::optional<bool>(true));
        s.HandleServerPacket(answer(202, Build), {});
        QCOMPARE(r.sent, QStringList{QStringLiteral("201 0 0 %1").arg(seller ? 1 : 0)});
        QVERIFY(r.payloads.first().startsWith(QStringLiteral("B%1/02").arg(userNo).toLatin1()));
        r.take();
        QCOMPARE(feed(s, r, answer(201, 1), userRecord(userNo, UserRole(role))), QStringList{"215 0 0 0"});
        QVERIFY(s.LoginAccepted());
        QCOMPARE(s.User()->Password, QStringLiteral("pw"));
        QCOMPARE(feed(s, r, answer(215), cp1252::encode(QStringLiteral("Ávaring"))), QStringList{"214 0 0 0"});
        QCOMPARE(s.CreditWarningText(), QStringLiteral("Ávaring"));
        QCOMPARE(feed(s, r, answer(214), "<html>Treytir</html>"), afterTerms);
        QCOMPARE(host.termsShown, role == 1 ? 1 : 0);
        QCOMPARE(host.roleSetUps, 1);
        QCOMPARE(loggedIn.size(), 1);

        QCOMPARE(feed(s, r, answer(101)), (QStringList{"343 0 0 0", "354 0 0 0"}));
        if (office) {
            QCOMPARE(feed(s, r, answer(354)), QStringList{"341 0 0 0"});
            QCOMPARE(feed(s, r, answer(341)), QStringList{"358 0 0 0"});
            QCOMPARE(feed(s, r, answer(358)), QStringList{"366 0 0 0"});
            QCOMPARE(feed(s, r, answer(366)), QStringList{"337 0 0 0"});
        } else {
            QCOMPARE(feed(s, r, answer(354)), QStringList{"337 0 0 0"});
        }
        QCOMPARE(feed(s, r, answer(337)), (QStringList{"113 0 19 0", "71 0 0 0"}));
        QCOMPARE(feed(s, r, answer(113, 0, 19)), QStringList{"113 0 18 0"});
        QCOMPARE(feed(s, r, answer(113, 0, 18)), QStringList{});
        QCOMPARE(feed(s, r, answer(71)), (QStringList{"368 0 0 0", "205 0 0 0", "338 0 0 0", "353 0 5 0"}));
        QCOMPARE(feed(s, r, answer(368)), QStringList{"112 0 0 0"});

        // The telephone download, then the floor download, one step per answer.
        const QList<QPair<int, int>> telephone{{0, 14}, {14, 20}, {20, 15}, {15, 16}, {16, 17}};
        for (const auto &[step, next] : telephone)
            QCOMPARE(feed(s, r, answer(112, 0, step), step == 0 ? saleHeader() : QByteArray()),
                     QStringList{QStringLiteral("112 0 %1 0").arg(next)});
        QCOMPARE(feed(s, r, answer(112, 0, 17)), QStringList{"102 0 0 0"});
        const QList<QPair<int, int>> floor{{0, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 9}, {9, 10},
                                           {10, 13}, {13, 20}, {20, 11}, {11, 12}, {12, 8}};
        for (const auto &[step, next] : floor)
            QCOMPARE(feed(s, r, answer(102, 0, step), step == 0 ? saleHeader() : QByteArray()),
                     QStringList{QStringLiteral("102 0 %1 0").arg(next)});
        QVERIFY(!s.saleLists().downloaded());
        QCOMPARE(feed(s, r, answer(102, 0, 8)), QStringList{});
        QVERIFY(s.saleLists().downloaded());
        QCOMPARE(downloaded.size(), 1);
        QVERIFY(s.saleLists().telephoneSale());
        QVERIFY(host.ended.isEmpty());
        QCOMPARE(host.loginsAsked, 1);
    }

    // Logs a buyer in; what was sent on the way is dropped.
    static void logIn(AuctionSession &s, RecordingHost &host, RecordingSender &r)
    {
        host.login = SessionPrompts::LoginEntry{QStringLiteral("101"), QStringLiteral("pw"), false};
        s.HandleConnected();
        feed(s, r, answer(211, 1));
        feed(s, r, answer(202, Build));
        feed(s, r, answer(201, 1), userRecord(101, UserRole::Buyer));
        r.take();
    }

    // A day without a telephone sale goes straight to the floor sale; without a floor sale the
    // downloads end at its first step. A sort order before the login starts no download: nobody
    // would answer it, and the one after the login would wait behind it.
    void daysWithoutSales()
    {
        ProgramFolder folder;
        RecordingHost host;
        RecordingSender r;
        RecordedSession s(host, Build);
        s.setSender(r.sender());
        QCOMPARE(feed(s, r, answer(368)), QStringList{});
        logIn(s, host, r);
        QCOMPARE(feed(s, r, answer(368)), QStringList{"112 0 0 0"});
        QCOMPARE(feed(s, r, answer(112, 0, 0)), QStringList{"102 0 0 0"});
        // The day's telephone header is an empty one: the bidders' grid has a sale to show.
        QVERIFY(s.saleLists().telephoneSale());
        QCOMPARE(s.saleLists().telephoneSale()->SaleId, 0);
        QVERIFY(!s.saleLists().telephoneSale()->MackerelSale);
        QCOMPARE(feed(s, r, answer(102, 0, 0)), QStringList{});
        QVERIFY(s.saleLists().downloaded());
    }

    // A new sale list (328) while a download runs asks for nothing until it is over, then for
    // the sort order once; the sale data is built from the second download only.
    void newSaleListWaitsForTheRunningDownload()
    {
        ProgramFolder folder;
        RecordingHost host;
        RecordingSender r;
        RecordedSession s(host, Build);
        s.setSender(r.sender());
        QSignalSpy downloaded(&s.saleLists(), &SessionSaleLists::saleListsDownloaded);
        QCOMPARE(feed(s, r, answer(328)), QStringList{}); // before the login
        logIn(s, host, r);
        QCOMPARE(feed(s, r, answer(328)), QStringList{"368 0 0 0"});
        QCOMPARE(feed(s, r, answer(368)), QStringList{"112 0 0 0"});
        QCOMPARE(feed(s, r, answer(328)), QStringList{});
        QCOMPARE(feed(s, r, answer(328)), QStringList{});
        QCOMPARE(feed(s, r, answer(368)), QStringList{}); // not asked for: the download goes on
        QCOMPARE(feed(s, r, answer(112, 0, 0)), QStringList{"102 0 0 0"});
        QCOMPARE(feed(s, r, answer(102, 0, 0)), QStringList{"368 0 0 0"});
        QCOMPARE(downloaded.size(), 0);
        QVERIFY(!s.saleLists().sale());
        QCOMPARE(feed(s, r, answer(368)), QStringList{"112 0 0 0"});
        QCOMPARE(feed(s, r, answer(112, 0, 0)), QStringList{"102 0 0 0"});
        QCOMPARE(feed(s, r, answer(102, 0, 0)), QStringList{});
        QCOMPARE(downloaded.size(), 1);
        QVERIFY(s.saleLists().sale());
        QVERIFY(s.saleLists().noTelephoneSale() && s.saleLists().noFloorSale());
        QCOMPARE(host.waitsFinished, 1);

        // A lost connection ends the running download; the next sale list starts a new one.
        QCOMPARE(feed(s, r, answer(328)), QStringList{"368 0 0 0"});
        QCOMPARE(feed(s, r, answer(368)), QStringList{"112 0 0 0"});
        s.HandleDisconnected();
        QCOMPARE(feed(s, r, answer(112, 0, 0)), QStringList{});
        QCOMPARE(feed(s, r, answer(328)), QStringList{"368 0 0 0"});
    }

    // The start-up answers count only as the answer to the request just sent: out of turn,
    // before the conversation or after it, they change nothing and ask for nothing.
    void strayStartUpAnswersChangeNothing()
    {
        ProgramFolder folder;
        RecordingHost host;
        host.login = SessionPrompts::LoginEntry{QStringLiteral("101"), QStringLiteral("pw"), false};
        RecordingSender r;
        RecordedSession s(host, Build);
        s.setSender(r.sender());
        const QList<QPair<TQlxHeader, QByteArray>> stray{
            {answer(211, 1), {}},
            {answer(202, Build + 1), "http://127.0.0.1/setup"},
            {answer(202, Build), {}},
            {answer(201, 1), userRecord(1, UserRole::AuctionHolder)},
            {answer(201, 0), {}},
            {answer(215), "annað"},
            {answer(214), "<html>aðrar</html>"},
        };
        auto feedStray = [&] {
            for (const auto &[h, payload] : stray)
                s.HandleServerPacket(h, payload);
        };
        // Before the connection is up.
        feedStray();
        QCOMPARE(r.take(), QStringList{});
        QVERIFY(!s.User());
        QVERIFY(!s.LoginAccepted());
        QCOMPARE(host.loginsAsked, 0);
        QVERIFY(host.newBuildAsked.isEmpty());
        QVERIFY(!host.compression);

        // While the login answer is awaited, another answer is not taken for it.
        s.HandleConnected();
        feed(s, r, answer(211, 0));
        feed(s, r, answer(202, Build));
        QCOMPARE(host.loginsAsked, 1);
        QCOMPARE(feed(s, r, answer(214), "<html>ov tíðliga</html>"), QStringList{});
        QCOMPARE(feed(s, r, answer(215), "ov tíðliga"), QStringList{});
        QVERIFY(s.CreditWarningText().isEmpty());
        feed(s, r, answer(201, 1), userRecord(101, UserRole::Buyer, QStringLiteral("Jóan")));
        feed(s, r, answer(215), cp1252::encode(QStringLiteral("Ávaring")));
        feed(s, r, answer(214));
        QCOMPARE(host.roleSetUps, 1);

        // After the conversation.
        feedStray();
        QCOMPARE(r.take(), QStringList{});
        QCOMPARE(s.User()->UserNo, 101);
        QCOMPARE(s.User()->Name1, QStringLiteral("Jóan"));
        QCOMPARE(s.CreditWarningText(), QStringLiteral("Ávaring"));
        QCOMPARE(host.compression, std::optional<bool>(false));
        QCOMPARE(host.loginsAsked, 1);
        QCOMPARE(host.roleSetUps, 1);
        QCOMPARE(host.termsShown, 0);
        QVERIFY(host.ended.isEmpty());
        QVERIFY(host.newBuildAsked.isEmpty());
        QVERIFY(host.logged(QStringLiteral("tcAUTHENTICATE not asked for now: ignored")));
    }

    // The roads that end the program at the start: an old build, a cancelled login, refused terms.
    void startEndings_data()
    {
        QTest::addColumn<int>("build");
        QTest::addColumn<bool>("login");
        QTest::addColumn<bool>("termsAccepted");
        QTest::addColumn<QString>("lastRequest");
        QTest::newRow("old build") << Build + 1 << true << true << "202 4321 0 0";
        QTest::newRow("cancelled login") << int(Build) << false << true << "202 4321 0 0";
        QTest::newRow("refused terms") << int(Build) << true << false << "214 0 0 0";
    }
    void startEndings()
    {
        QFETCH(int, build);
        QFETCH(bool, login);
        QFETCH(bool, termsAccepted);
        QFETCH(QString, lastRequest);
        ProgramFolder folder;
        RecordingHost host;
        if (login)
            host.login = SessionPrompts::LoginEntry{QStringLiteral("101"), QStringLiteral("pw"), false};
        host.termsAccepted = termsAccepted;
        RecordingSender r;
        RecordedSession s(host, Build);
        s.setSender(r.sender());
        s.HandleConnected();
        QStringList all = r.take();
        all += feed(s, r, answer(211, 1));
        all += feed(s, r, answer(202, build));
        if (host.ended.isEmpty()) {
            all += feed(s, r, answer(201, 1), userRecord(101, UserRole::Buyer));
            all += feed(s, r, answer(215));
            all += feed(s, r, answer(214), "<html>Treytir</html>");
        }
        QCOMPARE(host.ended, QList<int>{0});
        QCOMPARE(all.last(), lastRequest);
        QCOMPARE(host.roleSetUps, 0);
        QCOMPARE(host.newBuildAsked.size(), build == Build ? 0 : 1);
    }

    // Connects and answers up to the login request; what the build check's answer sent.
    static QStringList reachLogin(RecordedSession &s, RecordingSender &r)
    {
        s.setSender(r.sender());
        s.HandleConnected();
        feed(s, r, answer(211, 1));
        return feed(s, r, answer(202, Build));
    }

    // A login answer whose user record holds a figure that is not a number: a figure only shown
    // (the kilos and kroner of the year) shows as 0 and the user is who the record says, with a
    // log line; a record that cannot be read at all ends the login with a word to the user, never
    // going on as another user.
    void loginRecordWithFiguresThatAreNoNumbers_data()
    {
        QTest::addColumn<int>("offset"); // where a NaN is written into the record; -1: none
        QTest::addColumn<int>("size");   // the record cut to this size
        QTest::addColumn<bool>("loggedIn");
        QTest::newRow("kilos of the year") << 223 << TOUser::Size << true;
        QTest::newRow("kroner of the year") << 231 << TOUser::Size << true;
        QTest::newRow("time logged in") << 240 << TOUser::Size << false;
        QTest::newRow("cut short") << -1 << 100 << false;
    }
    void loginRecordWithFiguresThatAreNoNumbers()
    {
        QFETCH(int, offset);
        QFETCH(int, size);
        QFETCH(bool, loggedIn);
        RecordingHost host;
        host.login = SessionPrompts::LoginEntry{QStringLiteral("101"), QStringLiteral("pw"), false};
        RecordingSender r;
        RecordedSession s(host, Build);
        reachLogin(s, r);
        QByteArray record = userRecord(101, UserRole::Buyer, QStringLiteral("Jóan"));
        if (offset >= 0)
            qToLittleEndian(std::numeric_limits<double>::quiet_NaN(), record.data() + offset);
        record.truncate(size);
        const QStringList sent = feed(s, r, answer(201, 1), record);
        if (loggedIn) {
            QVERIFY(s.User());
            QCOMPARE(s.User()->UserNo, 101);
            QCOMPARE(s.User()->Name1, QStringLiteral("Jóan"));
            QCOMPARE(s.User()->KgThisYear, 0.0);
            QCOMPARE(s.User()->KrThisYear, 0.0);
            QVERIFY(host.logged(QStringLiteral("not a finite number, shown as 0")));
            QVERIFY(host.ended.isEmpty());
            QVERIFY(!sent.isEmpty());
            return;
        }
        QCOMPARE(host.ended, QList<int>{0});
        QCOMPARE(sent, QStringList{});
        QCOMPARE(host.errors.size(), 1);
        QVERIFY2(host.errors.first().startsWith(QStringLiteral("Svarið frá servaranum um brúkaran kundi ikki lesast")),
                 qPrintable(host.errors.first()));
        QVERIFY(!s.User() || s.User()->UserNo != 0);
    }

    void thirdRefusedLoginEnds()
    {
        RecordingHost host;
        host.login = SessionPrompts::LoginEntry{QStringLiteral("101"), QStringLiteral("wrong"), false};
        RecordingSender r;
        RecordedSession s(host, Build);
        QCOMPARE(reachLogin(s, r), QStringList{"201 0 0 0"});
        QCOMPARE(feed(s, r, answer(201, 0)), QStringList{"201 0 0 0"});
        QCOMPARE(feed(s, r, answer(201, 0)), QStringList{"201 0 0 0"});
        QCOMPARE(feed(s, r, answer(201, 0)), QStringList{});
        QCOMPARE(host.loginsAsked, 3);
        QCOMPARE(host.ended, QList<int>{0});
        QCOMPARE(host.messages.size(), 3);
        QVERIFY(host.messages.last().startsWith(QStringLiteral("Tú hevur nú roynt at logga teg inn 3 ferðir")));
        // Once ending, nothing is sent and nothing is handled.
        s.setEnding();
        s.SendRequest(116);
        s.HandleServerPacket(answer(205), "http://127.0.0.1/x");
        QCOMPARE(r.take(), QStringList{});
        QVERIFY(s.HelpUrl().isEmpty());
    }
};

QTEST_GUILESS_MAIN(StartUpConversation)
#include "tst_startupchain.moc"
