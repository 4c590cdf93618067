// The session's side of the settings dialog and the chat against the stand-in auction server: the
// password change (kept pending until the server accepts it), the price-counter settings (353)
// and who may change them, and chat lines from a buyer to the auction holder.
#include "livesession.h"
#include "roadsession.h"

#include "auction/net/loginpassword.h"
#include "shared/cp1252.h"
#include "standins/auction_server/auctionserver.h"

#include <QtTest>
#include <climits>

namespace {

TQlxHeader header(int opcode, int count = 0, qint32 n1 = 0)
{
    return MakeHeader(quint16(opcode), quint16(count), n1, 0);
}

// Aborts the whole run with qFatal when the scenario fails to load or the server cannot start,
// since no test can go on without a server.
std::unique_ptr<AuctionServer> startServer()
{
    QString error;
    auto scenario = AuctionScenario::load(demoAuctionScenario(), &error);
    if (!scenario)
        qFatal("scenario: %s", qPrintable(error));
    auto server = std::make_unique<AuctionServer>(*scenario);
    // Port 0 is passed here, and the live tests then connect to whatever server->port() reports.
    if (!server->start(0, &error))
        qFatal("server: %s", qPrintable(error));
    return server;
}

QString scenarioPassword(const AuctionServer &server, int userNo)
{
    // Returns an empty string when no scenario user has that number, so a missing user can never
    // equal a non-empty expected password.
    for (const ScenarioUser &u : server.scenario().users)
        if (u.userNo() == userNo)
            return u.password;
    return {};
}

} // namespace

// Each slot runs alone, and every row of a data-driven slot runs against fresh objects.
class TestSessionSettings : public QObject
{
    Q_OBJECT

private slots:
    void passwordChange_data()
    {
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("retyped");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("passwordAfter"); // the session's and the server's
        // The text a session shows when the server refuses a change, as opposed to the messages
        // for changes turned down before anything is sent.
        const QString refused = "Loyinorð er ikki rætt.. Vinarliga set teg ísamband við Kavrin";
        // "keyp10" is one character short of the login password, so the change is turned down
        // locally, nothing is sent and the password stays "keyp101".
        QTest::newRow("wrong old password") << "keyp10" << "nytt" << "nytt" << false
                                            << "Gamla loyniorði er ikki rætt" << false << "keyp101";
        // The old password is compared case-sensitively.
        QTest::newRow("old password differs in case") << "KEYP101" << "nytt" << "nytt" << false
                                                      << "Gamla loyniorði er ikki rætt" << false << "keyp101";
        QTest::newRow("retyped differs") << "keyp101" << "nytt" << "nyt" << false
                                         << "Nýggja loyniorðið passar ikki við loyniorð umaftur" << false << "keyp101";
        // A server refusal still sends the packet (sent is true), but neither side's password
        // changes.
        QTest::newRow("refused by the server") << "keyp101" << "nytt" << "nytt" << true << refused << true << "keyp101";
        QTest::newRow("accepted") << "keyp101" << "nýtt ørindi" << "nýtt ørindi" << false << "Loyniorð broytt" << true
                                  << "nýtt ørindi";
        // Only the first 20 of the 24 characters are kept, "12345678901234567890", in the session,
        // in the server and in the packet.
        QTest::newRow("accepted, cut at 20 characters") << "keyp101" << "123456789012345678901234"
                                                        << "123456789012345678901234" << false << "Loyniorð broytt"
                                                        << true << "12345678901234567890";
    }
    void passwordChange()
    {
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        QFETCH(QString, retyped);
        QFETCH(bool, refuse);
        QFETCH(QString, message);
        QFETCH(bool, sent);
        QFETCH(QString, passwordAfter);
        auto server = startServer();
        LiveSession buyer(server->port(), "101", "keyp101");
        QVERIFY(buyer.logIn());
        // Only the buyer is logged in, so the server's first client is this session's connection.
        const int client = server->clients().first();
        if (refuse)
            server->refuseNextPasswordChange();
        // Clears the messages from the login so that only the answer to the change is compared.
        buyer.host.messages.clear();

        buyer.session.settings().changePassword(oldPassword, newPassword, retyped);
        // Local rejections and server answers alike end in exactly one shown message, so waiting
        // for the first one is enough for every row.
        QVERIFY(fixtures::waitFor([&] { return !buyer.host.messages.isEmpty(); }));
        QCOMPARE(buyer.host.messages, QStringList{message});
        // Pending is false afterwards in every row: after a local rejection, a refusal and an
        // acceptance.
        QVERIFY(!buyer.session.settings().passwordChangePending());
        QCOMPARE(buyer.session.User()->Password, passwordAfter);
        QCOMPARE(scenarioPassword(*server, 101), passwordAfter);
        AuctionServer::Packet p;
        // When no packet is expected, the short 200 ms wait only confirms that nothing arrives;
        // the 5000 ms wait allows for a real round trip.
        QCOMPARE(server->waitForPacket(client, tcCHANGEPASSWORD, sent ? 5000 : 200, &p), sent);
        if (sent) {
            QCOMPARE(int(p.header.Count), 101);
            QCOMPARE(p.header.N1, roleValue(UserRole::Buyer));
            // The payload is read as code page 1252 before DecodePassword, and it must hold the
            // new password cut to 20 characters.
            QCOMPARE(DecodePassword(cp1252::decode(p.payload)), std::optional<QString>(newPassword.left(20)));
        }
    }

    // After a refusal the login's password is still the one to give as the old one.
    void refusedChangeKeepsTheOldPasswordForTheNext()
    {
        auto server = startServer();
        LiveSession buyer(server->port(), "101", "keyp101");
        QVERIFY(buyer.logIn());
        server->refuseNextPasswordChange();
        buyer.host.messages.clear();
        buyer.session.settings().changePassword("keyp101", "fyrst", "fyrst");
        // Waits for the refusal before the next attempt, so the pending change is settled.
        QVERIFY(fixtures::waitFor([&] { return buyer.host.messages.size() == 1; }));
        // "fyrst" was refused, so it is not the old password; the message is compared at once
        // without waiting, because this rejection happens locally.
        buyer.session.settings().changePassword("fyrst", "seinni", "seinni");
        QCOMPARE(buyer.host.messages.last(), QStringLiteral("Gamla loyniorði er ikki rætt"));
        // The login's original password still works as the old one after the refusal.
        buyer.session.settings().changePassword("keyp101", "seinni", "seinni");
        QVERIFY(fixtures::waitFor([&] { return buyer.host.messages.size() == 3; }));
        QCOMPARE(buyer.host.messages.last(), QStringLiteral("Loyniorð broytt"));
        QCOMPARE(buyer.session.User()->Password, QStringLiteral("seinni"));
    }

    // An answer nobody asked for changes no password and shows nothing.
    void unaskedPasswordAnswerIgnored()
    {
        RecordingHost host;
        RecordedSession s(host, 1);
        // A change-password answer (N1 of 1, no payload) arrives while no change is pending.
        s.HandleServerPacket(header(tcCHANGEPASSWORD, 0, 1), {});
        QVERIFY(host.messages.isEmpty());
        QVERIFY(host.logged("without a change asked for"));
    }

    void settingAnswers_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<qint32>("number");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("savePending");
        QTest::addColumn<bool>("arrived");
        QTest::addColumn<double>("price");
        QTest::addColumn<QStringList>("shown");
        // Setting 0 arrives and is stored, but only setting 6 feeds mainSpeciesSamplePrice, so the
        // price stays 0.
        QTest::newRow("setting 0") << 0 << 0 << QByteArray("3000") << false << true << 0.0 << QStringList{};
        QTest::newRow("setting 6, a price") << 0 << 6 << QByteArray("2,50") << false << true << 2.5 << QStringList{};
        QTest::newRow("setting 6, thousands") << 0 << 6 << QByteArray("1.234,5") << false << true << 1234.5 << QStringList{};
        // A point groups thousands and is never a decimal mark, so "2.50" is no price and the
        // price stays 0.
        QTest::newRow("setting 6, a point is no decimal comma") << 0 << 6 << QByteArray("2.50") << false << true << 0.0
                                                               << QStringList{};
        QTest::newRow("setting 6, no number") << 0 << 6 << QByteArray("abc") << false << true << 0.0 << QStringList{};
        QTest::newRow("setting 6, a place marker in the text") << 0 << 6 << QByteArray("%1 kr") << false << true << 0.0
                                                               << QStringList{};
        // Numbers outside those handled give no serverSettingArrived signal; 7, -1 and INT_MAX are
        // all checked.
        QTest::newRow("setting 7 ignored") << 0 << 7 << QByteArray("1") << false << false << 0.0 << QStringList{};
        QTest::newRow("setting -1 ignored") << 0 << -1 << QByteArray("1") << false << false << 0.0 << QStringList{};
        QTest::newRow("setting INT_MAX ignored") << 0 << INT_MAX << QByteArray("1") << false << false << 0.0 << QStringList{};
        // Count 1 is the answer to a save, and its text is shown only while a save is pending.
        QTest::newRow("saved, not asked") << 1 << 0 << QByteArray("Goymt") << false << false << 0.0 << QStringList{};
        QTest::newRow("saved, asked") << 1 << 0 << QByteArray("Goymt") << true << false << 0.0 << QStringList{"Goymt"};
        // A count other than 0 or 1 neither stores a setting nor shows the text, even with a save
        // pending.
        QTest::newRow("another count") << 2 << 0 << QByteArray("x") << true << false << 0.0 << QStringList{};
    }
    void settingAnswers()
    {
        QFETCH(int, count);
        QFETCH(qint32, number);
        QFETCH(QByteArray, text);
        QFETCH(bool, savePending);
        QFETCH(bool, arrived);
        QFETCH(double, price);
        QFETCH(QStringList, shown);
        RecordingHost host;
        RecordingSender r;
        RecordedSession s(host, 1);
        s.setSender(r.sender());
        // Makes savePending true; the recording sender takes the packet, so no server is involved.
        if (savePending)
            s.settings().saveServerSetting(0, QStringLiteral("1"));
        // The spy is created after the save, so it counts only signals from the packet below.
        QSignalSpy spy(&s.settings(), &SessionSettings::serverSettingArrived);
        s.HandleServerPacket(header(tcUpdateSettingsXML, count, number), text);
        QCOMPARE(spy.size(), arrived ? 1 : 0);
        if (arrived)
            QCOMPARE(s.settings().serverSetting(number), QString::fromLatin1(text));
        QCOMPARE(s.settings().mainSpeciesSamplePrice(), price);
        QCOMPARE(host.messages, shown);
        // A text that is no price is logged as it came.
        if (count == 0 && number == 6 && price == 0)
            QVERIFY2(host.log.join('\n').contains("\"" + QString::fromLatin1(text) + "\" is no price"), qPrintable(host.log.join('\n')));
        // The save's text is shown once.
        s.HandleServerPacket(header(tcUpdateSettingsXML, count, number), text);
        QCOMPARE(host.messages, shown);
    }

    // Only the auction holder changes the server's settings.
    void onlyTheHolderChangesSettings()
    {
        auto server = startServer();
        LiveSession buyer(server->port(), "101", "keyp101");
        QVERIFY(buyer.logIn());
        LiveSession holder(server->port(), "1", "uppbod");
        QVERIFY(holder.logIn());
        const QString before = server->scenario().settings.value(4);
        buyer.session.settings().saveServerSetting(4, QStringLiteral("9999"));
        // The buyer gets no answer to a refused change, so the test waits for the server's log
        // line instead.
        QVERIFY(fixtures::waitFor([&] {
            return !server->logLines().filter(QStringLiteral("setting 4 not changed")).isEmpty();
        }));
        QCOMPARE(server->scenario().settings.value(4), before);
        // With no answer, the buyer's save stays pending.
        QVERIFY(buyer.session.settings().savePending()); // no answer for a refused change

        holder.host.messages.clear();
        holder.session.settings().saveServerSetting(4, QStringLiteral("1500"));
        QVERIFY(fixtures::waitFor([&] { return !holder.host.messages.isEmpty(); }));
        QCOMPARE(holder.host.messages, QStringList{QStringLiteral("Stillingarnar eru goymdar.")});
        QCOMPARE(server->scenario().settings.value(4), QStringLiteral("1500"));
        QVERIFY(!holder.session.settings().savePending());
    }

    // A buyer's line reaches the auction holder's session as the buyer sent it.
    void chatLineToTheHolder()
    {
        auto server = startServer();
        LiveSession holder(server->port(), "1", "uppbod");
        QVERIFY(holder.logIn());
        LiveSession buyer(server->port(), "101", "keyp101");
        QVERIFY(buyer.logIn());
        // The returned line is the text as sent, prefixed with "<Name1> "; "€" exists in code page
        // 1252 and survives.
        const std::optional<QString> line = buyer.session.settings().sendChatLine(QStringLiteral("Eg bjóði 12 kr €"));
        QVERIFY(line);
        QCOMPARE(*line, QStringLiteral("<%1> Eg bjóði 12 kr €").arg(buyer.session.User()->Name1));
        QVERIFY(fixtures::waitFor([&] { return holder.host.messageLog.contains(*line); }));
        // The sender's own message log never receives the echo of its line.
        QVERIFY(!buyer.host.messageLog.contains(*line));

        // The sender is shown the line as it went out: what code page 1252 cannot hold as "?".
        const QString name = QLatin1Char('<') + buyer.session.User()->Name1 + QStringLiteral("> ");
        // Ω and ŵ each become one "?", and so does the fish, although it is two UTF-16 units in a
        // QString.
        const std::optional<QString> odd = buyer.session.settings().sendChatLine(QStringLiteral("Test Ω ŵ 🐟"));
        QVERIFY(odd);
        QCOMPARE(*odd, name + QStringLiteral("Test ? ? ?"));
        QVERIFY(fixtures::waitFor([&] { return holder.host.messageLog.contains(*odd); }));

        // The longest line the server passes on goes; one character more goes nowhere, so it is
        // not sent and the buyer is told.
        const QString longest = QString(SessionSettings::MaxChatLineLength - name.size() - 1, QLatin1Char('m')) + QStringLiteral("!");
        const std::optional<QString> sent = buyer.session.settings().sendChatLine(longest);
        QVERIFY(sent);
        QCOMPARE(sent->size(), SessionSettings::MaxChatLineLength);
        QVERIFY(fixtures::waitFor([&] { return holder.host.messageLog.contains(*sent); }));
        // A successful send shows the sender no message.
        QVERIFY(buyer.host.messages.isEmpty());
        // One character over the limit: nullopt is returned, and the message gives the length
        // (limit + 1) and the limit.
        QVERIFY(!buyer.session.settings().sendChatLine(longest + QStringLiteral("?")));
        QCOMPARE(buyer.host.messages, QStringList{QString::fromUtf8("Boðini eru ov long og verða ikki send: %1 tekn, í mesta lagi %2.")
                                                      .arg(SessionSettings::MaxChatLineLength + 1)
                                                      .arg(SessionSettings::MaxChatLineLength)});
        // A too-long line does not block the lines that come after it.
        QVERIFY(buyer.session.settings().sendChatLine(QStringLiteral("seinni")));
        QVERIFY(fixtures::waitFor([&] { return holder.host.messageLog.contains(name + QStringLiteral("seinni")); }));
        // filter(longest) would also match the too-long line, since it contains longest, so
        // exactly one match proves the too-long line never reached the holder.
        QCOMPARE(holder.host.messageLog.filter(longest).size(), 1);

        RecordingHost host;
        RecordingSender r;
        // No user is logged in here, so sendChatLine refuses, shows a message and hands nothing to
        // the sender.
        RecordedSession nobody(host, 1);
        nobody.setSender(r.sender());
        QVERIFY(!nobody.settings().sendChatLine(QStringLiteral("x")));
        QCOMPARE(host.messages, QStringList{QStringLiteral("Not assigned curr usr")});
        QVERIFY(r.take().isEmpty());
    }

    // Prices use a decimal comma and points as grouping marks; blanks around the number are
    // allowed, but trailing letters, an empty text or grouping in other than threes all fail.
    void readSettingPrice_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("whole") << "12" << true << 12.0;
        QTest::newRow("comma") << "2,5" << true << 2.5;
        QTest::newRow("grouped") << "1.234,5" << true << 1234.5;
        QTest::newRow("negative") << "-0,1" << true << -0.1;
        QTest::newRow("blanks around") << " 3,0 " << true << 3.0;
        QTest::newRow("point decimals") << "2.50" << false << 0.0;
        QTest::newRow("bad grouping") << "12.34.567" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("letters") << "1,2kr" << false << 0.0;
    }
    void readSettingPrice()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        // v starts at 0, and each failing row expects it to still be 0 afterwards.
        double v = 0;
        QCOMPARE(SessionSettings::readSettingPrice(text, &v), ok);
        QCOMPARE(v, value);
    }
};

// Runs with a QCoreApplication and no GUI; the .moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TestSessionSettings)
#include "tst_sessionsettings.moc"
