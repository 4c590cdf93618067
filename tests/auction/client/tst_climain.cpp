// The main window against the in-process stand-in auction server: the start-up conversation for
// every role, the ways the start can end, the routing table and the handlers of the window.
#include "auction/client/bidmoorapp.h"
#include "auction/client/cliMain.h"
#include "auction/client/serverwait.h"
#include "clientprogram.h"
#include "auction/client/frmdebugger.h"
#include "auction/client/frmlogin.h"
#include "auction/client/terms.h"

#include "standins/auction_server/auctionserver.h"
#include "auction/net/lotrecords.h"
#include "auction/net/qlxprotocol.h"

#include "shared/apppaths.h"
#include "auction/net/bidmoorutils.h"
#include "shared/clock.h"
#include "shared/cp1252.h"
#include "platform/ui/reportpreview.h"
#include "support/buyerkeysettings.h"
#include "support/children.h"
#include "support/filesizelimit.h"
#include "support/fixtures.h"
#include "support/testdoubles.h"
#include "support/ui/modalwindows.h"
#include "support/ui/scriptedlogin.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpServer>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>
#include <optional>

namespace {

// Answers our own modal windows as they open: the terms (accept or refuse) and the countdown.
class ModalAnswerer
{
public:
    // When false, the terms window is answered with btnReject, which the refusal tests use to end
    // the program before the main window shows.
    bool acceptTerms = true;
    // When false, the countdown window is left open and its text is not read.
    bool shutDown = true;
    // Counted on each terms window seen; the start-up test expects 1 only for the buyer row and 0
    // for every other role.
    int termsShown = 0;
    // False when the terms window has no parent, so a terms window opened without the main window
    // as parent also reads as not visible.
    bool mainVisibleAtTerms = false;
    // Runs while the terms window is still open and modal, before its button is clicked. Code here
    // sees the terms as the active modal widget and can drive the server from inside that modal
    // loop.
    std::function<void()> whileTermsOpen;
    // Filled from memShotDownMsg just before btnShutDown is clicked; stays empty if no countdown
    // window opened or shutDown was false.
    QString countdownText;

private:
    // Called by the watcher for each modal widget that opens. Only the terms window and the window
    // named formShutdownTim are answered; any other modal widget is ignored and left to the test.
    void answer(QWidget *w)
    {
        // The terms are recognised by type, while the countdown is recognised only by its object
        // name.
        if (qobject_cast<TdfrmTerms *>(w)) {
            ++termsShown;
            mainVisibleAtTerms = w->parentWidget() && w->parentWidget()->isVisible();
            // Runs before the click, so anything it does happens with the terms still on screen.
            if (whileTermsOpen)
                whileTermsOpen();
            support::child<QPushButton>(w, acceptTerms ? "btnAccept" : "btnReject")->click();
        } else if (w->objectName() == QLatin1String("formShutdownTim") && shutDown) {
            // Read before the click so the text is taken while the countdown window still stands.
            countdownText = support::child<QPlainTextEdit>(w, "memShotDownMsg")->toPlainText();
            support::child<QPushButton>(w, "btnShutDown")->click();
        }
    }
    // Last, so that it stops before the answers it fills go.
    ModalWatcher m_watcher{[this](QWidget *w) { answer(w); }};
};

// Keeps the packets' opcodes in the order they arrived, dropping every tcBASE_NEGOTIATE one, so
// the lists compared below start with the first request after it.
QList<int> opcodes(const QList<AuctionServer::Packet> &packets)
{
    QList<int> out;
    for (const auto &p : packets)
        if (p.header.Opcode != tcBASE_NEGOTIATE)
            out << p.header.Opcode;
    return out;
}

// Whether needle's items occur in haystack in this order.
bool inOrder(const QList<int> &haystack, const QList<int> &needle)
{
    int at = 0;
    for (int op : haystack)
        if (at < needle.size() && op == needle[at])
            ++at;
    return at == needle.size();
}

// Turns a table into one string so that QCOMPARE prints both tables whole on a mismatch:
// {{1,2},{3}} becomes "1 2 | 3".
QString describe(const QList<QList<int>> &rows)
{
    QStringList out;
    for (const auto &row : rows) {
        QStringList cells;
        for (int v : row)
            cells << QString::number(v);
        out << cells.join(QLatin1Char(' '));
    }
    return out.join(QStringLiteral(" | "));
}

// Loads the demo scenario afresh for each caller, so a test may change its copy without touching
// later tests. A load failure stops the whole run through qFatal instead of failing one test.
AuctionScenario demoScenario()
{
    QString error;
    auto s = AuctionScenario::load(fixtures::demoScenarioPath(), &error);
    if (!s)
        qFatal("demo scenario: %s", qPrintable(error));
    return *s;
}

using support::child;

// Shorthand for finding a QAction child by object name.
QAction *action(QObject *w, const char *name) { return child<QAction>(w, name); }

// The waiting window ("Bíða...") of the main window, once it has been made.
TformServerWait *waitWindow(const TdfrmCliMain &w) { return w.findChild<TformServerWait *>(QStringLiteral("formServerWait")); }

} // namespace

// Each private slot is one test against the main window. init and cleanup run around each of them
// and reset the scripted prompter, exit recorder, desktop and login that every test shares.
class CliMain : public QObject
{
    Q_OBJECT

    struct Session
    {
        // Holds Bidmoor.ini and the program's log, which endedCleanly reads.
        std::unique_ptr<ProgramFolder> folder;
        // Declared before main, so it is destroyed after the window.
        std::unique_ptr<AuctionServer> server;
        // The running program; it is assigned only at the end of start, once the folder, ini file
        // and server exist.
        ClientProgram main;
        // The id of the first connection the server saw; later connections do not replace it.
        int client = -1;
        // What the program sent, kept also once its connection has gone (the server forgets a
        // client that went, and every ending ends the connection).
        QList<AuctionServer::Packet> sent;
        // A page in the window's list of temporary files: every way the program ends removes it.
        QString tempFile;

        // The connection's close is on record before the program's last line, never after it.
        bool endedCleanly() const
        {
            // All three must hold. The temporary file is gone, the log ends with the exit line,
            // and the last evSessionClosed comes before the last "Program ends". With no
            // evSessionClosed at all, lastIndexOf gives -1, so closed >= 0 fails.
            const QByteArray log = fixtures::readAll(folder->file("Bidmoor.log"));
            const qsizetype closed = log.lastIndexOf("evSessionClosed");
            return !QFile::exists(tempFile) && log.endsWith("Program ends (0)\r\n") && closed >= 0
                && closed < log.lastIndexOf("Program ends");
        }
    };

    // A server with the scenario, Bidmoor.ini for it and a main window connected to it. The
    // session is reachable through m_current while the window is being created (the whole
    // start-up may run inside that).
    // beforeProgram runs once the folder and the server stand, before the program starts.
    std::unique_ptr<Session> start(AuctionScenario scenario, const std::function<void(Session &)> &beforeProgram = {})
    {
        // The session lives on the heap so that raw, captured by the server's lambdas and held in
        // m_current, stays valid when the unique_ptr is returned.
        auto s = std::make_unique<Session>();
        // Set first, because a modal window answered during the ClientProgram constructor below
        // (packetsDispatchedWhileTermsAreOpen) reaches the session through m_current before start
        // returns.
        m_current = s.get();
        s->folder = std::make_unique<ProgramFolder>();
        s->server = std::make_unique<AuctionServer>(std::move(scenario));
        QString error;
        // The port the server ends up listening on is read back through port() and written into
        // Bidmoor.ini below, so the program connects to this server.
        if (!s->server->start(0, &error))
            qFatal("server: %s", qPrintable(error));
        Session *raw = s.get();
        // Only the first connection is taken as the program's; a second one gets no entry in the
        // session.
        QObject::connect(s->server.get(), &AuctionServer::clientConnected, [raw](int id) {
            if (raw->client < 0)
                raw->client = id;
        });
        // Keeps a copy of each packet the program sends, as it arrives. The copy is taken only if
        // the latest recorded packet has the signalled opcode, so a packet is never copied under a
        // wrong opcode.
        QObject::connect(s->server.get(), &AuctionServer::packetReceived, [raw](int id, quint16 opcode) {
            if (id != raw->client)
                return;
            const QList<AuctionServer::Packet> received = raw->server->received(id);
            if (!received.isEmpty() && received.last().header.Opcode == opcode)
                raw->sent << received.last();
        });
        // The same two CRLF lines every test writes: the server address and its port.
        fixtures::writeAll(s->folder->file("Bidmoor.ini"),
                           QStringLiteral("Server=127.0.0.1\r\nPort=%1\r\n").arg(s->server->port()).toLatin1());
        // Runs after the ini file is written and before the program starts, so it can put files in
        // the folder or limit the disk before the program reads them.
        if (beforeProgram)
            beforeProgram(*s);
        // false: not the debug run (debugRun passes true and gets a differently named log and the
        // debugger action). The start-up conversation may run inside this constructor.
        s->main = ClientProgram(false, s->folder->path());
        // Registered with the window after it is made; endedCleanly requires this file to be gone.
        s->tempFile = AppPaths::tempFolder() + QStringLiteral("tmp5678.html");
        fixtures::writeAll(s->tempFile, "<html/>");
        s->main->TempFiles() << s->tempFile;
        // Seen connecting, also when the start ends the program (and the connection) at once.
        if (!fixtures::waitFor([raw] { return raw->client >= 0; }, 5000))
            qFatal("the main window did not connect");
        return s;
    }

    // Points at the session being built by start; it is not cleared afterwards.
    Session *m_current = nullptr;
    // initTestCase points XDG_CONFIG_HOME at this folder.
    QTemporaryDir configHome; // the remembered buyer key is stored under it, not in the user's home
    // Answers the program's message boxes from a queue and records each one seen; init replaces it
    // with a fresh one before each test.
    ScopedPrompter prompter;
    // Records the exit codes the program asks for; the tests compare codes with {0} to see that a
    // way of ending was taken.
    ScopedExit exitSeam;
    // Records the addresses the program asks to open; result decides whether opening reports
    // success.
    ScopedDesktop desktop;
    // Hands out the queued entries when the login is asked and records what it saw; init makes it
    // the current provider.
    ScriptedLogin login;

private slots:
    // Runs once, before any test, so every remembered setting goes under the temporary folder.
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
        SetApplicationTitle();
    }

    // Per-test reset. Each shared double is emptied, the desktop opens successfully by default,
    // and a fresh login is registered as the provider.
    void init()
    {
        prompter.get() = ScriptedPrompter();
        exitSeam->codes.clear();
        desktop->opened.clear();
        desktop->result = true;
        login = ScriptedLogin(); // what the last row saw when it was asked goes too
        LoginProvider::setCurrent(&login);
    }
    // Clock::reset undoes a fixed clock, such as the one pingStopsWhenReleased sets, before the
    // next test.
    void cleanup()
    {
        LoginProvider::setCurrent(nullptr);
        Clock::reset();
    }

    // One row per role: login number, password and seller flag, then what that role should see.
    // The three booleans after the credit request say whether the administrative chain is sent,
    // and whether the buyers tab and the credit panel show.
    void startUpForEveryRole_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("seller");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("creditRequest"); // 0: none
        QTest::addColumn<bool>("adminChain");
        QTest::addColumn<bool>("buyersTab");
        QTest::addColumn<bool>("creditPanel");
        QTest::addColumn<bool>("adminButtons");
        QTest::addColumn<bool>("changeBuyerKey");
        QTest::addColumn<bool>("ledgrin");

        // The credit request is 336 for guest and buyer, 331 for the holder and accounting, and
        // none for the seller.
        QTest::newRow("guest") << "200" << "gestur" << false << "(200) Gestur (GESTUR)" << 336 << false
                               << false << false << false << false << false;
        QTest::newRow("buyer") << "101" << "keyp101" << false << "(101) Jóan við Á (KEYPARI)" << 336 << false
                               << false << true << false << true << true;
        QTest::newRow("auction holder") << "1" << "uppbod" << false << "Uppboðshaldari" << 331 << true
                                        << true << true << true << false << false;
        QTest::newRow("seller") << "512" << "selj512" << true << "(512) Sjúrðarberg (SELJARI)" << 0 << false
                                << false << false << false << false << false;
        QTest::newRow("accounting") << "900" << "bokhald" << false << "Bókhaldið" << 331 << true
                                    << true << false << false << false << false;
    }
    // Logs in with the row's entry and checks everything that follows: the requests sent and their
    // header values, the sale-list download, which panels and actions the role gets, and the
    // status bar.
    void startUpForEveryRole()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, seller);
        QFETCH(QString, caption);
        QFETCH(int, creditRequest);
        QFETCH(bool, adminChain);
        QFETCH(bool, buyersTab);
        QFETCH(bool, creditPanel);
        QFETCH(bool, adminButtons);
        QFETCH(bool, changeBuyerKey);
        QFETCH(bool, ledgrin);

        // The seller flag goes with the login and comes back as N2 of the login request, checked
        // below.
        login.entries << LoginProvider::Entry{user, password, seller};
        // Accepts the terms; only the buyer row gets them.
        ModalAnswerer answerer;
        auto s = start(demoScenario());
        TdfrmCliMain *w = s->main.get();
        // The whole start-up, through the last sale-list step, has to finish before anything is
        // checked.
        QVERIFY(fixtures::waitFor([&] { return w->Session()->saleLists().downloaded(); }, 15000));
        // Hidden until the login, and for a buyer the terms, are done.
        QVERIFY(!login.mainVisibleWhenAsked);
        // The login window is asked while the main window still carries this caption, before it
        // shows the user's caption checked below.
        QCOMPARE(login.captionWhenAsked, QStringLiteral("Internet klientur"));
        QVERIFY(!answerer.mainVisibleAtTerms);

        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), caption);
        QVERIFY(w->Session()->LoginAccepted());
        QCOMPARE(w->User()->UserNo, user.toInt());
        QCOMPARE(w->User()->Password, password);
        // User 101 is the only buyer row, and only a buyer is shown the terms.
        QCOMPARE(answerer.termsShown, user == "101" ? 1 : 0);
        QCOMPARE(login.asked, 1);
        QCOMPARE(login.doneCalls, 1);
        // No exit code: the program is still running.
        QCOMPARE(exitSeam->codes, QList<int>());
        QCOMPARE(prompter->unexpected, 0);

        // Taken from the server, not from s->sent, because the connection is still open.
        const QList<int> sent = opcodes(s->server->received(s->client));
        // The first six requests in this exact order, and then, for roles that have one, the
        // credit request seventh.
        QList<int> head{tcUSECOMPRESSION, tcNEGOTIATE, tcAUTHENTICATE, tcGETCreditWarning, tcGETTERMS, tcTELEPHONE_LINES};
        if (creditRequest)
            head << creditRequest;
        QCOMPARE(sent.mid(0, head.size()), head);
        // Checked as a subsequence, because other requests interleave. The holder and accounting
        // send three more requests between the bidding states and 337.
        QList<int> chain{tcGetLotInfoList, tcGetBiddingStates};
        if (adminChain)
            chain << tcGetIntervallPrices << tcGetBuyerKeys << tcGetBuyerKeyLock;
        chain << tcGetKeyparaSeljara << tcGETONLINE_USRS << tcGetSaleListSortorder << tcGETSaleListTLF2
              << tcGETSaleListGOLV2;
        QVERIFY2(inOrder(sent, chain), qPrintable(QString("sent %1").arg(QVariant::fromValue(sent).toStringList().join(' '))));
        QVERIFY(inOrder(sent, {tcGETONLINE_USRS, tcGetSaleListSortorder, tcGetHelpURL, tcGetTLFActivePageIndex, tcUpdateSettingsXML}));
        // The credit list is asked for twice after 337.
        QVERIFY(inOrder(sent, {tcGetKeyparaSeljara, tcGETCreditList, tcGETCreditList}));
        QCOMPARE(sent.contains(tcGetIntervallPrices), adminChain);
        QCOMPARE(sent.contains(tcGetBuyerKeys), adminChain);
        // The header values of the requests: Count, N1 and N2 as each answer asks for them.
        QList<QList<int>> values;
        // Every packet with one of these opcodes is kept, repeats included, so a request sent once
        // too often makes a row too many.
        for (const auto &p : s->server->received(s->client)) {
            const int op = p.header.Opcode;
            if (op == tcNEGOTIATE || op == tcGetMyCredit || op == tcAdminCreditList || op == tcGETCreditList
                || op == tcUpdateSettingsXML || op == tcGetSaleListSortorder || op == tcGetHelpURL
                || op == tcGetTLFActivePageIndex || op == tcGETTERMS || op == tcGETCreditWarning)
                values.append({op, p.header.Count, p.header.N1, p.header.N2});
        }
        // The negotiation carries the program's own build in Count.
        QList<QList<int>> expected{{tcNEGOTIATE, w->OwnBuild(), 0, 0}, {tcGETCreditWarning, 0, 0, 0}, {tcGETTERMS, 0, 0, 0}};
        if (creditRequest == tcGetMyCredit)
            expected.append({tcGetMyCredit, user.toInt(), 0, 0});
        else if (creditRequest == tcAdminCreditList)
            expected.append({tcAdminCreditList, 0, 0, 0});
        // The two credit-list requests differ only in N1: 19 first, then 18. The settings request
        // asks with N1 5.
        expected.append({{tcGETCreditList, 0, 19, 0}, {tcGetSaleListSortorder, 0, 0, 0}, {tcGetHelpURL, 0, 0, 0},
                         {tcGetTLFActivePageIndex, 0, 0, 0}, {tcUpdateSettingsXML, 0, 5, 0}, {tcGETCreditList, 0, 18, 0}});
        // Its answer makes the settings dialog, which asks for the settings of the pages the role sees.
        if (user == "1")
            for (int n = 0; n <= 6; ++n)
                expected.append({tcUpdateSettingsXML, 0, n, 0});
        if (user == "900")
            expected.append({tcUpdateSettingsXML, 0, 6, 0});
        // The two chains after 337 (credit list, on-line users) interleave as their answers come.
        std::sort(values.begin(), values.end());
        std::sort(expected.begin(), expected.end());
        // Sorting both sides first makes the comparison independent of the order the answers came
        // in.
        QCOMPARE(describe(values), describe(expected));
        AuctionServer::Packet first112;
        // Index 0 is the first such packet; the telephone download starts at step 0.
        QVERIFY(s->server->waitForPacket(s->client, tcGETSaleListTLF2, 0, &first112));
        QCOMPARE(first112.header.N1, 0);
        AuctionServer::Packet login201;
        QVERIFY(s->server->waitForPacket(s->client, tcAUTHENTICATE, 0, &login201));
        // N2 of the login request is 1 only for the seller row.
        QCOMPARE(login201.header.N2, seller ? 1 : 0);
        // The telephone download runs to its end and hands over to the floor download.
        QList<int> steps;
        // Opcode and step are packed into one number so that one list orders both downloads. An
        // opcode 102 with N1 8 would give 102008.
        for (const auto &p : s->server->received(s->client))
            if (p.header.Opcode == tcGETSaleListTLF2 || p.header.Opcode == tcGETSaleListGOLV2)
                steps << p.header.Opcode * 1000 + p.header.N1;
        // The telephone download begins at step 0, and the floor download's step 8 is the last of
        // all.
        QCOMPARE(steps.first(), tcGETSaleListTLF2 * 1000);
        QCOMPARE(steps.last(), tcGETSaleListGOLV2 * 1000 + 8);

        QTabWidget *tabs = child<QTabWidget>(w, "pcLeft");
        // The buyers tab may exist for every role and only be hidden, so its visibility is what is
        // compared.
        QCOMPARE(tabs->isTabVisible(tabs->indexOf(child(w, "tsBuyers"))), buyersTab);
        QCOMPARE(child(w, "panCredit")->isVisible(), creditPanel);
        QCOMPARE(child(w, "panAdminButtons")->isVisible(), adminButtons);
        // The login withdraws the bidding right: without a remembered key nobody has the bid button.
        QVERIFY(!child(w, "panBidButton")->isVisible());
        // acChangeBuyerKey is both shown and usable for the buyer row only.
        QCOMPARE(action(w, "acChangeBuyerKey")->isVisible(), changeBuyerKey);
        QCOMPARE(action(w, "acChangeBuyerKey")->isEnabled(), changeBuyerKey);
        QCOMPARE(child(w, "grpESLedgrin")->isVisible(), ledgrin);
        QCOMPARE(child(w, "grpXMLExport")->isVisible(), ledgrin);
        // Starting the auction and reselling the latest lot go with the admin buttons, while pause
        // and reset are off for every role just after start-up.
        QCOMPARE(action(w, "acStartAuction")->isEnabled(), adminButtons);
        QCOMPARE(action(w, "acReselLatestLot")->isEnabled(), adminButtons);
        QVERIFY(!action(w, "acPauseAuction")->isEnabled());
        QVERIFY(!action(w, "acResetAuction")->isEnabled());
        // Visible as an action for the holder and accounting.
        QCOMPARE(action(w, "acPrintRecivedMsg")->isVisible(), adminChain);
        // ... but no control shows it: accounting does not read the holder's messages.
        for (QObject *shownOn : action(w, "acPrintRecivedMsg")->associatedObjects())
            QVERIFY2(!qobject_cast<QWidget *>(shownOn), qPrintable(shownOn->objectName()));
        // isVisibleTo checks the shape against the window itself. It shows for every role whose
        // value is not above the buyer's.
        QCOMPARE(child(w, "ShapeBid")->isVisibleTo(w), w->User()->Role <= roleValue(UserRole::Buyer));
        // The holder is the one role that cannot write a message, and the only role for which a
        // frmTextMessage window is made.
        QCOMPARE(action(w, "acWriteMessage")->isEnabled(), w->User()->Role != roleValue(UserRole::AuctionHolder));
        QCOMPARE(w->findChild<QWidget *>("frmTextMessage") != nullptr, w->User()->Role == roleValue(UserRole::AuctionHolder));
        // The status bar shows the address and port from Bidmoor.ini.
        QCOMPARE(child<QLabel>(w, "stbServer")->text(), QStringLiteral("127.0.0.1:%1").arg(s->server->port()));
        QCOMPARE(child<QLabel>(w, "stbCompression")->text(), QStringLiteral("Brúkar compression"));
        // Taken from the test server's answer to the help-address request.
        QCOMPARE(w->Session()->HelpUrl(), QStringLiteral("http://127.0.0.1/hjalp/"));
        QVERIFY(!w->Session()->CreditWarningText().isEmpty());
        // The records stay in their lists for the parts that show them.
        QVERIFY(w->Session()->OnlineUsers() && w->Session()->OnlineUsers()->Count() > 0);
        QVERIFY(w->Session()->TelephoneLineUsers());
        QVERIFY(w->Session()->AuctionStore().Lots);
        QVERIFY(!w->Session()->saleLists().download().floor().partis.isEmpty());
    }

    // Checks the bytes of the login request itself for a login number with a letter and a
    // two-letter password.
    void loginRequestPayload()
    {
        prompter->allowUnexpected(); // the refusal that follows is not what this test is about
        // The lower-case number shows up upper-cased in the payload.
        login.entries << LoginProvider::Entry{"b101", "ab", false};
        auto s = start(demoScenario());
        // Looked for in what the program sent: the refusal ends it, and its connection with it.
        const auto login201 = [&] {
            return std::find_if(s->sent.cbegin(), s->sent.cend(),
                                [](const AuctionServer::Packet &p) { return p.header.Opcode == tcAUTHENTICATE; });
        };
        // Waits on the copies in s->sent, because the server forgets the client once the refusal
        // ends the connection.
        QVERIFY(fixtures::waitFor([&] { return login201() != s->sent.cend(); }, 5000));
        const AuctionServer::Packet p = *login201();
        const QString text = QString::fromLatin1(p.payload);
        // The number upper-cased, then the encoded password: length 02, 'a'-11 = 56, 'b'-11 = 57.
        QVERIFY2(text.startsWith("B101/025657"), qPrintable(text));
        // The five characters of "B101/" plus 40 for the encoded password part, which for a
        // two-letter password still takes 40 characters.
        QCOMPARE(text.size(), 5 + 40);
        // N2 0, as the entry is not a seller.
        QCOMPARE(p.header.N2, 0);
    }

    // Four wrong entries are queued, but the fourth is never asked for: the third refusal ends the
    // program.
    void thirdRefusedLoginEndsTheProgram()
    {
        prompter->allowUnexpected(); // one box per refusal, whatever their number
        for (int i = 0; i < 4; ++i)
            login.entries << LoginProvider::Entry{"101", "wrong", false};
        QString temp;
        // Runs each time the login is asked, and registers a temporary file with the window on the
        // first ask only. The check below then shows that this ending also removes it.
        login.onAsk = [&](QWidget *parent) {
            if (!temp.isEmpty())
                return;
            temp = AppPaths::tempFolder() + QStringLiteral("tmp1234.html");
            fixtures::writeAll(temp, "<html/>");
            // The parent the login is asked with is the main window.
            static_cast<TdfrmCliMain *>(parent)->TempFiles() << temp;
        };
        auto s = start(demoScenario());
        QVERIFY(fixtures::waitFor([&] { return !exitSeam->codes.isEmpty(); }, 10000));
        QCOMPARE(exitSeam->codes, QList<int>{0});
        QCOMPARE(login.asked, 3);
        QCOMPARE(opcodes(s->sent).count(tcAUTHENTICATE), 3);
        // One box per refusal: the first two carry the same text, and the third has the final
        // message.
        QCOMPARE(prompter->seen.size(), 3);
        QCOMPARE(prompter->seen[0].text, QStringLiteral("Skeivt brúkaranavn ella loyniorð."));
        QCOMPARE(prompter->seen[1].text, QStringLiteral("Skeivt brúkaranavn ella loyniorð."));
        QVERIFY(prompter->seen[2].text.startsWith("Tú hevur nú roynt at logga teg inn 3 ferðir"));
        // The window never showed, as no login succeeded.
        QVERIFY(!s->main->isVisible());
        QVERIFY(!QFile::exists(temp));
        QVERIFY(fixtures::readAll(s->folder->file("Bidmoor.log")).contains("Program ends (0)"));
        QVERIFY(s->endedCleanly());
        // Packets after the end are not handled (handed to the session as the connection would,
        // so the check does not depend on how fast one arrives).
        int handled = 0;
        // After the end, the observer should see nothing dispatched.
        s->main->Session()->setDispatchObserver([&](int, const char *) { ++handled; });
        // Given to the session directly, as the connection is gone. An unhandled help address
        // leaves HelpUrl empty.
        s->main->Session()->HandleServerPacket(MakeHeader(tcGetHelpURL, 0, 0, 0), "http://127.0.0.1/x");
        QVERIFY(s->main->Session()->HelpUrl().isEmpty());
        QCOMPARE(handled, 0);
    }

    // No entry is queued, so the login gives nothing back. The program ends without a login
    // request.
    void cancelledLoginEndsTheProgram()
    {
        auto s = start(demoScenario());
        QVERIFY(fixtures::waitFor([&] { return !exitSeam->codes.isEmpty(); }));
        QCOMPARE(exitSeam->codes, QList<int>{0});
        QCOMPARE(opcodes(s->sent).count(tcAUTHENTICATE), 0);
        QVERIFY(s->endedCleanly());
    }

    // prompts is the number of boxes. A second box, the failure text, comes when the address is
    // not opened or the shell reports failure. Rows whose address is a file path or a file scheme
    // open nothing, even though the shell would work.
    void oldBuild_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<int>("prompts");
        QTest::addColumn<bool>("shellWorks");
        QTest::newRow("yes, web address") << "http://127.0.0.1/bidmoor/setup.exe" << int(mrYes)
                                          << QStringList{"http://127.0.0.1/bidmoor/setup.exe"} << 1 << true;
        QTest::newRow("yes, the shell fails") << "https://127.0.0.1/bidmoor/setup.exe" << int(mrYes)
                                              << QStringList{"https://127.0.0.1/bidmoor/setup.exe"} << 2 << false;
        QTest::newRow("no") << "http://127.0.0.1/bidmoor/setup.exe" << int(mrNo) << QStringList{} << 1 << true;
        QTest::newRow("yes, a file is never opened") << "/usr/bin/xterm" << int(mrYes) << QStringList{} << 2 << true;
        QTest::newRow("yes, another scheme") << "file:///etc/passwd" << int(mrYes) << QStringList{} << 2 << true;
    }
    // Requires a build the program does not have. The old-build question comes before the login,
    // and the login is never asked.
    void oldBuild()
    {
        QFETCH(QString, address);
        QFETCH(int, answer);
        QFETCH(QStringList, opened);
        QFETCH(int, prompts);
        QFETCH(bool, shellWorks);
        desktop->result = shellWorks;
        AuctionScenario scenario = demoScenario();
        scenario.requiredBuild = 999;
        scenario.downloadUrl = address;
        login.entries << LoginProvider::Entry{"101", "keyp101", false};
        // Two answers are queued in order: the row's answer to the old-build question, then OK for
        // a failure box if one comes.
        prompter->answer(ModalResult(answer));
        prompter->answer(mrOk);
        auto s = start(scenario);
        QVERIFY(fixtures::waitFor([&] { return !exitSeam->codes.isEmpty(); }));
        QCOMPARE(exitSeam->codes, QList<int>{0});
        QCOMPARE(login.asked, 0);
        QCOMPARE(prompter->seen.size(), prompts);
        QCOMPARE(prompter->seen[0].caption, QStringLiteral("Gomul útgáva"));
        // Offered as Yes and No, with Yes the default.
        QCOMPARE(prompter->seen[0].buttons, unsigned(mbYes | mbNo));
        QCOMPARE(prompter->seen[0].defaultResult, mrYes);
        // The required build and the program's own build both appear in the text.
        QVERIFY(prompter->seen[0].text.startsWith(
            QStringLiteral("Fyri at fáa samband við servaran krevst klientur ið hevur build: 999 (tín klientur hevur build: %1)\n\r")
                .arg(s->main->OwnBuild())));
        QCOMPARE(desktop->opened, opened);
        if (prompts > 1)
            QCOMPARE(prompter->seen[1].text,
                     QStringLiteral("Sorry, either you do not have your Internet Explorer properly configured, or some other error."));
        // The old build stops the start before any login request is sent.
        QVERIFY(!opcodes(s->sent).contains(tcAUTHENTICATE));
        QVERIFY(s->endedCleanly());
    }

    // The buyer refuses the terms: the program ends before the main window shows, and the terms
    // file it wrote remains.
    void refusedTermsEndTheProgram()
    {
        login.entries << LoginProvider::Entry{"101", "keyp101", false};
        ModalAnswerer answerer;
        answerer.acceptTerms = false;
        auto s = start(demoScenario());
        QVERIFY(fixtures::waitFor([&] { return !exitSeam->codes.isEmpty(); }, 10000));
        QCOMPARE(exitSeam->codes, QList<int>{0});
        QCOMPARE(answerer.termsShown, 1);
        QVERIFY(!s->main->isVisible());
        // Nothing after the terms is requested once they are refused.
        QVERIFY(!opcodes(s->sent).contains(tcTELEPHONE_LINES));
        // The terms stay in the program folder.
        QVERIFY(fixtures::readAll(s->folder->file("terms.html")).contains("Treytir"));
        QVERIFY(s->endedCleanly());
    }

    // Terms that do not fit on the disk leave the copy kept before whole, not cut short.
    void termsThatDoNotFitKeepTheCopyBefore()
    {
        login.entries << LoginProvider::Entry{"101", "keyp101", false};
        ModalAnswerer answerer;
        answerer.acceptTerms = false;
        const QByteArray old("<html>Gamlar treytir</html>");
        // Active from just before the program starts until the terms window opens, so the program
        // writes the server's terms under this limit. One byte below the size of the old copy.
        std::optional<FileSizeLimit> limit;
        // Lifting the limit here lets the rest of the run, such as the log, write freely.
        answerer.whileTermsOpen = [&] { limit.reset(); };
        auto s = start(demoScenario(), [&](Session &session) {
            // The copy kept before: a terms.html already in the folder when the program starts.
            fixtures::writeAll(session.folder->file("terms.html"), old);
            limit.emplace(old.size() - 1);
        });
        QVERIFY(fixtures::waitFor([&] { return !exitSeam->codes.isEmpty(); }, 10000));
        QCOMPARE(answerer.termsShown, 1);
        // Byte for byte the same as before the run.
        QCOMPARE(fixtures::readAll(s->folder->file("terms.html")), old);
    }

    // Terms from the server that name a device whose reading never ends and a named pipe that
    // never answers: the buyer sees them whole, accepts, and the main window opens.
    void termsNamingLocalFilesStillShow()
    {
        // The pipe lives in a temporary folder that is removed when the test ends.
        QTemporaryDir dir;
        const QString pipe = dir.filePath(QStringLiteral("pipe"));
        QVERIFY(fixtures::putInTheWay(QStringLiteral("named pipe"), pipe));
        AuctionScenario scenario = demoScenario();
        // One picture names /dev/zero and the other names the pipe; the text around them must
        // still be shown.
        scenario.terms = QStringLiteral("<html><body><p>Treytir fyri keyp</p><img src=\"file:///dev/zero\">"
                                        "<img src=\"file://%1\"><p>Góðtak ella avvís.</p></body></html>")
                             .arg(pipe);
        login.entries << LoginProvider::Entry{"101", "keyp101", false};
        ModalAnswerer answerer;
        QString seen;
        answerer.whileTermsOpen = [&] {
            auto *terms = qobject_cast<TdfrmTerms *>(QApplication::activeModalWidget());
            QVERIFY(terms);
            // Grabbing paints the browser, so any loading of the pictures happens now, inside the
            // modal window.
            terms->grab(); // painted as the buyer sees it
            seen = child<QTextBrowser>(terms, "WebBrowser1")->toPlainText();
        };
        auto s = start(scenario);
        // A longer wait than elsewhere, as painting the terms comes first.
        QVERIFY(fixtures::waitFor([&] { return s->main->isVisible(); }, 30000));
        QCOMPARE(answerer.termsShown, 1);
        QVERIFY2(seen.contains(QStringLiteral("Treytir fyri keyp")) && seen.contains(QStringLiteral("Góðtak ella avvís.")),
                 qPrintable(seen));
    }

    // A packet sent while the terms window is open is handled at once, inside that window's modal
    // loop, and does not wait for it to close.
    void packetsDispatchedWhileTermsAreOpen()
    {
        login.entries << LoginProvider::Entry{"101", "keyp101", false};
        ModalAnswerer answerer;
        bool handledInside = false;
        answerer.whileTermsOpen = [&] {
            // s does not exist yet: this runs inside start, during the program's constructor, so
            // the session comes from m_current.
            Session *session = m_current;
            session->server->sendPacket(session->client, MakeHeader(tcGetTLFActivePageIndex, 0, 0, 0), "3");
            // Page index 3 only arrives through the handler for the page-index answer.
            handledInside = fixtures::waitFor([&] { return session->main->Session()->ActivePageIndex() == 3; });
        };
        auto s = start(demoScenario());
        QVERIFY(fixtures::waitFor([&] { return s->main->isVisible(); }, 15000));
        QCOMPARE(answerer.termsShown, 1);
        QVERIFY(handledInside);
    }

    // The server drops the connection after start-up. The countdown opens with the address, is
    // answered, and the program ends with the session's close logged first.
    void serverCloseStartsTheCountdown()
    {
        login.entries << LoginProvider::Entry{"200", "gestur", false};
        ModalAnswerer answerer;
        auto s = start(demoScenario());
        QVERIFY(fixtures::waitFor([&] { return s->main->Session()->saleLists().downloaded(); }, 15000));
        // Closed from the server's side once the downloads are done.
        s->server->closeClient(s->client);
        QVERIFY(fixtures::waitFor([&] { return !exitSeam->codes.isEmpty(); }, 10000));
        QCOMPARE(exitSeam->codes, QList<int>{0});
        QCOMPARE(answerer.countdownText, QStringLiteral("Ongin servari á: 127.0.0.1:%1").arg(s->server->port()));
        // The countdown is set to five seconds here.
        QCOMPARE(s->main->ShutdownWindow()->seconds(), 5);
        const QByteArray log = fixtures::readAll(s->folder->file("Bidmoor.log"));
        QVERIFY(log.contains("evSessionClosed"));
        QVERIFY(log.contains("Program ends (0)"));
        QVERIFY(s->endedCleanly());
    }

    void closingTheWindowEndsTheProgram()
    {
        login.entries << LoginProvider::Entry{"200", "gestur", false};
        auto s = start(demoScenario());
        QVERIFY(fixtures::waitFor([&] { return s->main->isVisible(); }, 15000));
        // close returns true, and the exit code is on record as soon as it has returned.
        QVERIFY(s->main->close());
        QCOMPARE(exitSeam->codes, QList<int>{0});
        QVERIFY(s->endedCleanly());
    }

    // Nothing listens on the configured port: a plain box carries the socket's error, then the
    // countdown follows, and no login is ever asked.
    void unreachableServerEndsThroughTheCountdown()
    {
        quint16 port = 0;
        {
            QTcpServer probe; // a port that was free a moment ago, and now has nobody listening
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            // The probe is destroyed at the end of this block, which frees the port again.
            port = probe.serverPort();
        }
        ProgramFolder folder;
        fixtures::writeAll(folder.file("Bidmoor.ini"), QStringLiteral("Server=127.0.0.1\r\nPort=%1\r\n").arg(port).toLatin1());
        // The answer for the socket-error box.
        prompter->answer(mrOk);
        ModalAnswerer answerer;
        // Made directly, with no test server, as nothing is to answer.
        ClientProgram program(false, folder.path());
        TdfrmCliMain &w = *program;
        QVERIFY(fixtures::waitFor([&] { return !exitSeam->codes.isEmpty(); }, 10000));
        QCOMPARE(exitSeam->codes, QList<int>{0});
        // The socket error's own text in a plain box, then the countdown with server and port.
        QVERIFY(!prompter->seen.isEmpty());
        // The first box is the plain kind, and its text is whatever the socket reports, checked
        // only for being non-empty.
        QCOMPARE(prompter->seen.first().kind, PromptKind::Plain);
        QVERIFY(!prompter->seen.first().text.isEmpty());
        QCOMPARE(answerer.countdownText, QStringLiteral("Ongin servari á: 127.0.0.1:%1").arg(port));
        QCOMPARE(login.asked, 0);
        QVERIFY(!w.isVisible());
    }

    // Before the main window shows, a silent server leaves nothing on screen: after a few seconds
    // (shortened here) "Bíða..." says that the program waits for the server at its address, the log
    // says what is awaited, and the window's button ends the program cleanly.
    void silentServerShowsTheWait_data()
    {
        QTest::addColumn<int>("silentFrom"); // 0: a peer that accepts and says nothing
        QTest::addColumn<QString>("logged");
        QTest::newRow("peer says nothing") << 0 << QStringLiteral("no connection");
        // silentFrom names the opcode from which the test server stops answering. logged is the
        // text the log must show as awaited.
        QTest::newRow("silent after the login OK") << int(tcAUTHENTICATE) << QStringLiteral("tcAUTHENTICATE");
        QTest::newRow("silent after the login is accepted") << int(tcGETCreditWarning)
                                                            << QStringLiteral("tcGETCreditWarning");
    }
    // The wait window appears while the main window is still hidden, shows the address, and its
    // button ends the program at once and removes the registered temporary file.
    void silentServerShowsTheWait()
    {
        QFETCH(int, silentFrom);
        QFETCH(QString, logged);
        ProgramFolder folder;
        QTcpServer peer;
        std::unique_ptr<AuctionServer> server;
        quint16 port = 0;
        // A bare listener: the connection reaches it, but nothing is ever read or written.
        // Otherwise the test server answers until the given opcode.
        if (silentFrom == 0) {
            QVERIFY(peer.listen(QHostAddress::LocalHost, 0));
            port = peer.serverPort();
        } else {
            server = std::make_unique<AuctionServer>(demoScenario());
            QVERIFY(server->start(0));
            // From this opcode on, the test server says nothing.
            server->fallSilentFrom(quint16(silentFrom));
            port = server->port();
        }
        fixtures::writeAll(folder.file("Bidmoor.ini"), QStringLiteral("Server=127.0.0.1\r\nPort=%1\r\n").arg(port).toLatin1());
        login.entries << LoginProvider::Entry{"101", "keyp101", false};
        ClientProgram program(false, folder.path());
        TdfrmCliMain &w = *program;
        // A 300 ms delay stands for the few seconds the existing comment mentions.
        w.Session()->setServerWaitDelay(300);
        const QString tempFile = AppPaths::tempFolder() + QStringLiteral("tmp8765.html");
        fixtures::writeAll(tempFile, "<html/>");
        w.TempFiles() << tempFile;
        QTRY_VERIFY_WITH_TIMEOUT(waitWindow(w) && waitWindow(w)->isVisible(), 15000);
        QVERIFY(!w.isVisible());
        // With a bare listener the login is never reached; in the other rows the login is asked
        // once.
        QCOMPARE(login.asked, silentFrom == 0 ? 0 : 1);
        // A non-breaking space keeps the text and the address on one line.
        QCOMPARE(child<QLabel>(waitWindow(w), "lblServerWait")->text(),
                 QStringLiteral("Forritið bíðar eftir svari frá servaranum á\u00A0127.0.0.1:%1.\n"
                                "Tú kanst bíða, ella enda forritið.").arg(port));
        const QByteArray log = fixtures::readAll(folder.file("Bidmoor.log"));
        QVERIFY2(log.contains("Waiting for the server: ") && log.contains(logged.toLatin1()), log.constData());
        // Waiting alone never ends the program.
        QVERIFY(exitSeam->codes.isEmpty());

        child<QPushButton>(waitWindow(w), "btnEndProgram")->click();
        // The exit is recorded as soon as the click returns.
        QCOMPARE(exitSeam->codes, QList<int>{0});
        QVERIFY(!waitWindow(w)->isVisible());
        QVERIFY(!QFile::exists(tempFile));
        QVERIFY(fixtures::readAll(folder.file("Bidmoor.log")).endsWith("Program ends (0)\r\n"));
        // This ending shows no message box.
        QVERIFY(prompter->seen.isEmpty());
    }

    // Another modal window is what the user sees (a box over a failed start, the server's
    // countdown): the wait never stands beside it, and shows again once it has gone.
    void serverWaitNeverBesideAnotherModalWindow()
    {
        ProgramFolder folder;
        QTcpServer peer;
        QVERIFY(peer.listen(QHostAddress::LocalHost, 0));
        fixtures::writeAll(folder.file("Bidmoor.ini"),
                           QStringLiteral("Server=127.0.0.1\r\nPort=%1\r\n").arg(peer.serverPort()).toLatin1());
        ClientProgram program(false, folder.path());
        TdfrmCliMain &w = *program;
        w.Session()->setServerWaitDelay(300);
        // The other modal window is a child of the main window.
        QDialog other(&w);
        bool askedWhileOpen = false;
        bool shownBeside = true;
        // The outer callback opens the dialog's modal loop, and the inner one runs inside that
        // loop. It waits until the wait window exists, gives it a second, records whether it
        // shows, and only then closes the dialog.
        QTimer::singleShot(0, &other, [&] {
            QTimer::singleShot(0, &other, [&] {
                askedWhileOpen = fixtures::waitFor([&] { return waitWindow(w) != nullptr; }, 15000);
                QTest::qWait(1000);
                shownBeside = waitWindow(w) && waitWindow(w)->isVisible();
                other.accept();
            });
            other.exec();
        });
        // Once the dialog has gone, the wait window shows.
        QTRY_VERIFY_WITH_TIMEOUT(waitWindow(w) && waitWindow(w)->isVisible(), 15000);
        QVERIFY(askedWhileOpen);
        QVERIFY(!shownBeside);

        // One that opens over the wait hides it while it is open.
        bool hiddenWhileOpen = false;
        // The same two steps again, now with the wait window already visible: the dialog opened
        // over it must hide it.
        QTimer::singleShot(0, &other, [&] {
            QTimer::singleShot(0, &other, [&] {
                hiddenWhileOpen = fixtures::waitFor([&] { return !waitWindow(w)->isVisible(); }, 15000);
                other.accept();
            });
            other.exec();
        });
        // Both conditions: the wait was hidden while the dialog stood, and it shows again
        // afterwards.
        QTRY_VERIFY_WITH_TIMEOUT(hiddenWhileOpen && waitWindow(w)->isVisible(), 15000);
        child<QPushButton>(waitWindow(w), "btnEndProgram")->click();
        QCOMPARE(exitSeam->codes, QList<int>{0});
    }

    // Sends one packet per routed opcode and checks, through the dispatch observer, the name of
    // the handler each reaches.
    void everyOpcodeReachesItsHandler()
    {
        prompter->allowUnexpected(); // handlers fed made-up packets may complain
        for (int i = 0; i < 5; ++i)
            login.entries << LoginProvider::Entry{"1", "uppbod", false};
        ModalAnswerer answerer;
        auto s = start(demoScenario());
        TdfrmCliMain *w = s->main.get();
        QVERIFY(fixtures::waitFor([&] { return w->Session()->saleLists().downloaded(); }, 15000));
        QList<QPair<int, QString>> seen;
        // From here on, every dispatch is recorded with its opcode and handler name.
        w->Session()->setDispatchObserver([&](int op, const char *name) { seen.append({op, QLatin1String(name)}); });

        // The user's own record, written out at its fixed size, forms the payload of the login
        // answer below.
        QByteArray holder(TOUser::Size, '\0');
        {
            TOUser u = *w->User();
            RecordWriter wr(TOUser::Size);
            u.write(wr);
            holder = wr.data();
        }
        // Written out here rather than taken from the routing table, so a mis-route shows.
        QList<QPair<int, QString>> expected{
            {1, "handleNegotiateAnswer"}, {70, "handleTelephoneLineState"}, {71, "handleOnlineUsers"},
            {72, "handleAuctionUser"}, {77, "handleChangePasswordAnswer"}, {101, "handleTelephoneLines"},
            {102, "handleFloorSaleStep"}, {112, "handleTelephoneSaleStep"}, {113, "handleCreditList"},
            {114, "handleCreditListRefresh"}, {115, "handleStartCreditRefresh"}, {116, "handlePingAnswer"},
            {201, "handleLoginAnswer"}, {202, "handleBuildCheck"}, {203, "handleLineInUse"},
            {204, "handleClientConnect"}, {205, "handleHelpUrl"}, {208, "handleServerBroadcast"},
            {209, "handleChatLine"}, {210, "handleStats"}, {211, "handleCompressionAnswer"}, {214, "handleTerms"},
            {215, "handleCreditWarning"}, {216, "handleStateReport"}, {299, "handleNotifyTimer"},
            {322, "handleOldRoundResult"}, {323, "handleLotStateChanged"}, {328, "handleNewFloorSale"},
            {329, "handleFloorPurchase"}, {330, "handleCreditUpdate"}, {331, "handleAdminCreditList"},
            {332, "handleMessageToClient"}, {333, "handleCancelLanding"}, {334, "handleTelephonePurchase"},
            {335, "handleTelephoneSaleModify"}, {336, "handleOwnCredit"}, {337, "handleBuyerSellerNumbers"},
            {338, "handleActivePageIndex"}, {340, "handleUpdateIntervallPrice"}, {341, "handleIntervalPrices"},
            {342, "handleNewLot"}, {343, "handleLotInfoList"}, {344, "handleLotInfoListRefresh"},
            {345, "handleRoundStarted"}, {346, "handleNewPrice"}, {347, "handleClientGuid"},
            {348, "handleRoundResult"}, {353, "handleServerSetting"}, {354, "handleBiddingStates"},
            {355, "handleProgressStart"}, {356, "handleProgressUpdate"}, {357, "handleProgressFinish"},
            {358, "handleBuyerKeys"}, {359, "handleKeyCheckAnswer"}, {360, "handleKeyChangeAnswer"},
            {361, "handlePostedBuyerKey"}, {362, "handleDeletedBuyerKey"}, {363, "handleAdminChangedBuyerKey"},
            {364, "handleBiddingAllowed"}, {366, "handleBuyerLocks"}, {367, "handleLockBuyerKey"},
            {368, "handleSaleListSortOrder"},
            // The shutdown broadcast ends the program; it goes last.
            {207, "handleShutdownBroadcast"},
        };
        // The routing table has exactly as many entries as listed, so a route not listed shows as
        // a size mismatch.
        QCOMPARE(w->Session()->routes().size(), expected.size());
        for (const auto &[opcode, name] : std::as_const(expected)) {
            // Most opcodes go with an empty header and no payload. Only three need values to reach
            // their handler as a real answer would.
            TQlxHeader h = MakeHeader(quint16(opcode), 0, 0, 0);
            QByteArray payload;
            // A login answer with Count 1 and the holder's own record.
            if (opcode == tcAUTHENTICATE) {
                h.Count = 1;
                payload = holder;
            } else if (opcode == tcNEGOTIATE) {
                // A negotiation answer carries the program's own build, like the start-up one.
                h.Count = w->OwnBuild();
            } else if (opcode == tcBROADCASTShutDownMsg) {
                // Count 5 and a text in CP1252; the text is what the countdown shows, checked at
                // the end.
                h.Count = 5;
                payload = cp1252::encode(QStringLiteral("Servarin steðgar"));
            }
            // Only dispatches recorded after this point count for this opcode.
            const int before = int(seen.size());
            // The connection hands on only the first negotiation answer; a later one is given to
            // the session directly to see where it is routed.
            if (opcode == tcBASE_NEGOTIATE)
                w->Session()->HandleServerPacket(h, payload);
            else
                s->server->sendPacket(s->client, h, payload);
            // Waits for a dispatch of this opcode. On failure, the message names the opcode and
            // the handler expected.
            QVERIFY2(fixtures::waitFor([&] {
                         for (qsizetype i = before; i < seen.size(); ++i)
                             if (seen[i].first == opcode)
                                 return true;
                         return false;
                     }),
                     qPrintable(QStringLiteral("%1 %2").arg(opcode).arg(name)));
            // Every dispatch of the opcode since the send must have gone to the expected handler,
            // not just the first.
            for (qsizetype i = before; i < seen.size(); ++i)
                if (seen[i].first == opcode)
                    QCOMPARE(seen[i].second, name);
        }
        // The shutdown broadcast, sent last, opens the countdown with its text and ends the
        // program.
        QCOMPARE(answerer.countdownText, QStringLiteral("Servarin steðgar"));
        QCOMPARE(exitSeam->codes, QList<int>{0});
    }

    // A line is written per packet received. Some opcodes appear only in the debugger window and
    // not in the log file.
    void logLinePerPacket()
    {
        login.entries << LoginProvider::Entry{"200", "gestur", false};
        auto s = start(demoScenario());
        TdfrmCliMain *w = s->main.get();
        QVERIFY(fixtures::waitFor([&] { return w->Session()->saleLists().downloaded(); }, 15000));
        s->server->sendPacket(s->client, MakeHeader(tcPING, 0, 0, 0));
        s->server->sendPacket(s->client, MakeHeader(tcSETNewPrice, 0, 0, 0));
        // An opcode with no route, and header values and payload that can all be seen in its line.
        s->server->sendPacket(s->client, MakeHeader(999, 1, -2, 3), "abc");
        // The line reads name, Count, N1, N2 and payload length: here 1, -2, 3 and 3 for "abc".
        // The ping line below gives 0 0 0 0 for an empty packet.
        const QString unknown = QStringLiteral("onData: %1 1 -2 3 3").arg(Opc2str(999));
        QVERIFY(fixtures::waitFor([&] {
            return cp1252::decode(fixtures::readAll(s->folder->file("Bidmoor.log"))).contains(unknown); }));
        // What came while the debugger was closed is there when it opens.
        QPlainTextEdit *memo = child<QPlainTextEdit>(w->Debugger(), "Memo1");
        // The debugger's text is empty until the window is shown.
        QVERIFY(memo->toPlainText().isEmpty());
        w->Debugger()->show();
        QVERIFY(memo->toPlainText().contains(unknown));
        QVERIFY(memo->toPlainText().contains("onData: tcPING 0 0 0 0"));
        QVERIFY(memo->toPlainText().contains("onData: tcSETNewPrice 0 0 0 0"));
        const QString log = cp1252::decode(fixtures::readAll(s->folder->file("Bidmoor.log")));
        QVERIFY(log.contains(unknown));
        QVERIFY(log.contains("onData: tcGETSaleListGOLV2"));
        // Ping and new-price lines are in the debugger but not in Bidmoor.log, while the unknown
        // opcode and the floor download steps are in both.
        QVERIFY(!log.contains("onData: tcPING"));
        QVERIFY(!log.contains("onData: tcSETNewPrice"));
    }

    // The printed sale list opens in its preview over the session's sale data; a telephone list
    // arriving while it is open marks it outdated, and it goes with its preview.
    void printedSaleListGoesOutdated()
    {
        login.entries << LoginProvider::Entry{"101", "keyp101", false};
        ModalAnswerer answerer;
        auto s = start(demoScenario());
        TdfrmCliMain *w = s->main.get();
        QVERIFY(fixtures::waitFor([&] { return w->Session()->saleLists().downloaded(); }, 15000));
        // The wait window closes right after the last step is handled; a slow (sanitizer) build
        // may see the download finished a moment before that.
        QVERIFY(fixtures::waitFor([&] { return !w->SaleListWaitWindow(); }));
        // The sale-list wait window must have closed before printing, as the download is finished.
        w->PrintSaleList();
        TqrMergedSaleLst *form = w->SaleListReport();
        QVERIFY(form);
        QVERIFY(form->PageCount() > 0);
        QVERIFY(!form->Outdated());
        // The preview is made as a child of the main window.
        auto *preview = w->findChild<report::ReportPreview *>();
        QVERIFY(preview && preview->isVisible());
        // Within the screen (offscreen: 800 x 800), not at the size it asks for.
        const QRect screenRoom = preview->screen()->availableGeometry();
        QVERIFY2(screenRoom.contains(preview->frameGeometry()),
                 qPrintable(QStringLiteral("%1x%2 on %3x%4").arg(QString::number(preview->width()), QString::number(preview->height()),
                                                                 QString::number(screenRoom.width()), QString::number(screenRoom.height()))));
        // A new sale list: its download's first telephone answer outdates the printed list.
        s->server->replaceSaleDay(s->server->scenario().telephoneSale, s->server->scenario().floorSale);
        QVERIFY(fixtures::waitFor([&] { return form->Outdated(); }));
        preview->close();
        // Closing the preview also drops the report.
        QVERIFY(fixtures::waitFor([&] { return !w->SaleListReport(); }));
    }

    // "Sølulisti" prints the sale-list frame's day: a day without lists has no frame, and the
    // report opens no (empty) preview.
    void printedSaleListNeedsTheFrame()
    {
        login.entries << LoginProvider::Entry{"101", "keyp101", false};
        ModalAnswerer answerer;
        AuctionScenario scenario = demoScenario();
        // With neither a telephone nor a floor sale, the download still finishes but makes no
        // sale-list frame.
        scenario.telephoneSale.reset();
        scenario.floorSale.reset();
        auto s = start(scenario);
        TdfrmCliMain *w = s->main.get();
        QVERIFY(fixtures::waitFor([&] { return w->Session()->saleLists().downloaded(); }, 15000));
        QVERIFY(fixtures::waitFor([&] { return !w->SaleListWaitWindow(); }));
        QVERIFY(!w->SaleListFrame());
        w->PrintSaleList();
        // Nothing to print: no report and no preview are created.
        QVERIFY(!w->SaleListReport());
        QVERIFY(!w->findChild<report::ReportPreview *>());
    }

    // Feeds single packets to the window's handlers and checks each one's effect on the session
    // and on the window.
    void handlersOfTheWindow()
    {
        login.entries << LoginProvider::Entry{"101", "keyp101", false};
        ModalAnswerer answerer;
        auto s = start(demoScenario());
        TdfrmCliMain *w = s->main.get();
        QVERIFY(fixtures::waitFor([&] { return w->Session()->saleLists().downloaded(); }, 15000));
        // Each send replaces the dispatch observer and waits until this opcode is dispatched.
        // Pending events are then processed so the window's changes from the handler have landed
        // before checks.
        auto send = [&](quint16 op, quint16 count, qint32 n1, qint32 n2, const QByteArray &payload = {}) {
            QList<QPair<int, QString>> *dummy = nullptr;
            Q_UNUSED(dummy);
            bool done = false;
            w->Session()->setDispatchObserver([&](int o, const char *) { if (o == op) done = true; });
            s->server->sendPacket(s->client, MakeHeader(op, count, n1, n2), payload);
            QVERIFY(fixtures::waitFor([&] { return done; }));
            QCoreApplication::processEvents();
        };

        // A count beyond the payload reads only the whole records that are there.
        QByteArray users(TOUser::Size + TOUser::Size / 2, '\0');
        send(tcTELEPHONE_LINES, 5, 0, 0, users);
        QCOMPARE(w->Session()->TelephoneLineUsers()->Count(), 1);

        // Telephone-line state: any N1 but 0 is "bidding"; the own state follows a list entry.
        TOUser me = *w->User();
        // The own user on an active line and not bidding, sent as the whole telephone list.
        me.LineActive = true;
        me.BidState = bidStateValue(BidState::NotBidding);
        RecordWriter wr(TOUser::Size);
        me.write(wr);
        send(tcTELEPHONE_LINES, 1, 0, 0, wr.data());
        // N1 5 is not 0, so both the list entry for this number and the own state become bidding.
        send(tcSETNEWSTATE_ME, 0, 5, me.UserNo);
        QCOMPARE(w->Session()->TelephoneLineUsers()->Items(0).BidState, bidStateValue(BidState::Bidding));
        QCOMPARE(w->User()->BidState, bidStateValue(BidState::Bidding));
        // A number not in the list changes nothing, the own state included.
        send(tcSETNEWSTATE_ME, 0, 0, 4242);
        QCOMPARE(w->User()->BidState, bidStateValue(BidState::Bidding));
        // The line flag of the entry with this number is inverted: true becomes false.
        send(tcUPDATE_CLIENT_LIST, 0, me.UserNo, 0);
        QVERIFY(!w->Session()->TelephoneLineUsers()->Items(0).LineActive);

        // The own state changes only together with a list entry; a number twice in the list
        // has both entries' line flag inverted.
        TOUser stranger = me;
        stranger.UserNo = me.UserNo + 1000;
        stranger.LineActive = false;
        stranger.BidState = bidStateValue(BidState::Bidding);
        QByteArray twoStrangers;
        for (int i = 0; i < 2; ++i) {
            RecordWriter sw(TOUser::Size);
            stranger.write(sw);
            twoStrangers += sw.data();
        }
        send(tcTELEPHONE_LINES, 2, 0, 0, twoStrangers);
        // The own number is not in the list now, so the own state stays bidding.
        send(tcSETNEWSTATE_ME, 0, 0, me.UserNo);
        QCOMPARE(w->User()->BidState, bidStateValue(BidState::Bidding));
        QCOMPARE(w->Session()->TelephoneLineUsers()->Items(0).BidState, bidStateValue(BidState::Bidding));
        // N1 0 for the strangers' number sets only the first of the two entries to not bidding.
        send(tcSETNEWSTATE_ME, 0, 0, stranger.UserNo);
        QCOMPARE(w->Session()->TelephoneLineUsers()->Items(0).BidState, bidStateValue(BidState::NotBidding));
        QCOMPARE(w->Session()->TelephoneLineUsers()->Items(1).BidState, bidStateValue(BidState::Bidding)); // the first entry only
        // Both entries start with the line flag false, and both end true.
        send(tcUPDATE_CLIENT_LIST, 0, stranger.UserNo, 0);
        QVERIFY(w->Session()->TelephoneLineUsers()->Items(0).LineActive);
        QVERIFY(w->Session()->TelephoneLineUsers()->Items(1).LineActive);

        // Statistics: Count 3 is a received message only when they were asked for (N1 1 is the
        // report), 0 to 8 go to the log, a larger Count is ignored.
        const int kept = w->Session()->reports().receivedMessages().size();
        send(tcGetStats, 3, 0, 0, "boð 1");
        QCOMPARE(w->Session()->reports().receivedMessages().size(), kept);
        // Count 8 is the highest logged; Count 9 leaves no line.
        send(tcGetStats, 8, 0, 0, "stat eight");
        send(tcGetStats, 9, 0, 0, "stat nine");
        const QByteArray log = fixtures::readAll(s->folder->file("Bidmoor.log"));
        QVERIFY(log.contains(" stat eight\r\n"));
        QVERIFY(!log.contains(" stat nine\r\n"));

        // On-line user: the same number and role replaces, another role is added.
        const int online = w->Session()->OnlineUsers()->Count();
        send(tcClientConnect, 0, 0, 0, wr.data());
        const int afterFirst = w->Session()->OnlineUsers()->Count();
        send(tcClientConnect, 0, 0, 0, wr.data());
        QCOMPARE(w->Session()->OnlineUsers()->Count(), afterFirst);
        // The own user may already be in the on-line list, so the first connect adds at most one.
        QVERIFY(afterFirst <= online + 1);
        TOUser other = me;
        other.Role = roleValue(UserRole::Seller);
        RecordWriter wr2(TOUser::Size);
        other.write(wr2);
        // The same number under another role is a new entry.
        send(tcClientConnect, 0, 0, 0, wr2.data());
        QCOMPARE(w->Session()->OnlineUsers()->Count(), afterFirst + 1);
        send(tcClientConnect, 0, 0, 0, QByteArray(10, '\0')); // short: ignored
        QCOMPARE(w->Session()->OnlineUsers()->Count(), afterFirst + 1);

        // Page index: only whole numbers.
        send(tcGetTLFActivePageIndex, 0, 0, 0, " 2 ");
        QCOMPARE(w->Session()->ActivePageIndex(), 2);
        send(tcGetTLFActivePageIndex, 0, 0, 0, "x");
        QCOMPARE(w->Session()->ActivePageIndex(), 2);

        // Progress panel.
        QWidget *panel = child(w, "panWaitProgress");
        // N1 sets the bar's maximum (10), and the title is shown as plain text, tags included.
        send(tcInBidmoorProgress, 0, 10, 0, "<b>Roknar</b>");
        QVERIFY(panel->isVisible());
        QCOMPARE(child<QLabel>(w, "lblProgressTitle")->text(), QStringLiteral("<b>Roknar</b>"));
        QCOMPARE(child<QLabel>(w, "lblProgressTitle")->textFormat(), Qt::PlainText);
        send(tcUpdateClientProgress, 0, 4, 0);
        QCOMPARE(child<QProgressBar>(w, "progressWait")->value(), 4);
        // Finishing hides the panel and fills the bar to its maximum.
        send(tcFinClientProgress, 0, 0, 0);
        QVERIFY(!panel->isVisible());
        QCOMPARE(child<QProgressBar>(w, "progressWait")->value(), 10);

        // Chat lines go to Messages.log.
        send(tcMsgFromCli, 0, 0, 0, cp1252::encode(QStringLiteral("<Jóan> hey")));
        QVERIFY(cp1252::decode(fixtures::readAll(s->folder->file("Messages.log"))).contains("<Jóan> hey"));

        // A message to another user is not shown; one to us is.
        send(tcMsgToClient, quint16(me.UserNo + 1), me.Role, 0, "not for me");
        QVERIFY(!w->findChild<QWidget *>("formMsgFromSrv"));
        send(tcMsgToClient, quint16(me.UserNo), me.Role, 0, "for me");
        QVERIFY(child(w, "formMsgFromSrv")->isVisible());
        QVERIFY(child<QPlainTextEdit>(w, "memMsg")->toPlainText().contains("for me"));
    }

    // An on-line list with two holder clients brings up a warning box. The list is replaced by the
    // two records, and one more round of follow-up requests is sent.
    void secondAuctionHolderWarned()
    {
        login.entries << LoginProvider::Entry{"1", "uppbod", false};
        ModalAnswerer answerer;
        auto s = start(demoScenario());
        TdfrmCliMain *w = s->main.get();
        QVERIFY(fixtures::waitFor([&] { return w->Session()->saleLists().downloaded(); }, 15000));
        // The number of help-address requests so far, as the list answer asks again.
        const int asked = opcodes(s->server->received(s->client)).count(tcGetHelpURL);
        TOUser holder = *w->User();
        // Clients 2 on the holder's record is what triggers the warning.
        holder.Clients = 2;
        TOUser buyer = holder;
        buyer.Role = roleValue(UserRole::Buyer);
        buyer.Clients = 5; // only the holders' count matters
        QByteArray users;
        for (const TOUser &u : {buyer, holder}) {
            RecordWriter wr(TOUser::Size);
            u.write(wr);
            users += wr.data();
        }
        // The answer for the warning box.
        prompter->answer(mrOk);
        s->server->sendPacket(s->client, MakeHeader(tcGETONLINE_USRS, 2, 0, 0), users);
        QVERIFY(fixtures::waitFor([&] { return !prompter->seen.isEmpty(); }));
        QCOMPARE(prompter->seen.first().caption, QStringLiteral("Upplýsing"));
        QCOMPARE(prompter->seen.first().text, QStringLiteral("Ávaring, tað eru fleiri enn ein uppboðssøluhaldari á skipanani."));
        // The list now holds just the two records sent.
        QCOMPARE(w->Session()->OnlineUsers()->Count(), 2);
        // Every answer 71 asks again for the sort order, help address, page index and setting 5.
        QVERIFY(fixtures::waitFor([&] { return opcodes(s->server->received(s->client)).count(tcGetHelpURL) == asked + 1; }));
        QCOMPARE(prompter->unexpected, 0);
    }

    void helpOpensOnlyWebAddresses_data()
    {
        // The help address as the server sends it, with what is opened and the box that follows.
        // An empty message means no box.
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("shellWorks");
        const QString sorry = "Sorry, either you do not have your Internet Explorer properly configured, or some other error.";
        // Surrounding spaces are trimmed before opening.
        QTest::newRow("web") << QByteArray(" https://127.0.0.1/hjalp/ ") << QStringList{"https://127.0.0.1/hjalp/"} << QString() << true;
        QTest::newRow("web, the shell fails")
            << QByteArray("http://127.0.0.1/hjalp/") << QStringList{"http://127.0.0.1/hjalp/"} << sorry << false;
        // A file address and a program path are never opened, even with a working shell, and the
        // same box follows as for a failure.
        QTest::newRow("file") << QByteArray("file:///etc/passwd") << QStringList{} << sorry << true;
        QTest::newRow("program") << QByteArray("/bin/sh") << QStringList{} << sorry << true;
        // A blank address counts as none, and gets its own message.
        QTest::newRow("none") << QByteArray("  ") << QStringList{} << QStringLiteral("Ongin hjálpi URL er tøkur") << true;
    }
    void helpOpensOnlyWebAddresses()
    {
        prompter->allowUnexpected(); // the box, when there is one, is checked below
        QFETCH(QByteArray, address);
        QFETCH(QStringList, opened);
        QFETCH(QString, message);
        QFETCH(bool, shellWorks);
        desktop->result = shellWorks;
        login.entries << LoginProvider::Entry{"200", "gestur", false};
        auto s = start(demoScenario());
        QVERIFY(fixtures::waitFor([&] { return s->main->Session()->saleLists().downloaded(); }, 15000));
        s->server->sendPacket(s->client, MakeHeader(tcGetHelpURL, 0, 0, 0), address);
        // The session stores the address trimmed.
        QVERIFY(fixtures::waitFor([&] { return s->main->Session()->HelpUrl() == QString::fromLatin1(address).trimmed(); }));
        action(s->main.get(), "acHelp")->trigger();
        QCOMPARE(desktop->opened, opened);
        QCOMPARE(prompter->lastText(), message);
        // Every one of these is the plain message box, under the program's title.
        if (!message.isEmpty()) {
            QCOMPARE(prompter->seen.last().kind, PromptKind::Plain);
            QCOMPARE(prompter->seen.last().caption, QLatin1String(ApplicationTitle));
        }
    }

    // The ping button starts a round of timers. Answers are timed against the fixed clock, and
    // releasing the button stops everything, even a later, slow answer.
    void pingStopsWhenReleased()
    {
        login.entries << LoginProvider::Entry{"200", "gestur", false};
        auto s = start(demoScenario());
        TdfrmCliMain *w = s->main.get();
        QVERIFY(fixtures::waitFor([&] { return w->Session()->saleLists().downloaded(); }, 15000));
        // Defaults: a ping every five seconds, a five-second time-out and a 500 ms blink.
        QCOMPARE(w->PingTimer()->interval(), 5000);
        QCOMPARE(w->PingTimeoutTimer()->interval(), 5000);
        QCOMPARE(w->PingBlinkTimer()->interval(), 500);
        // The test ticks the ping timer itself (parked far ahead, it only counts when told) and
        // fixes the clock, so the round trips it sees are the ones it sets.
        w->PingTimer()->setInterval(24 * 60 * 60 * 1000);
        const QDateTime sentAt = QDateTime::currentDateTime();
        Clock::setFixed(sentAt);
        QAction *ping = action(w, "acActivatePing");
        // Checking the action starts the ping timer and shows the response label.
        ping->setChecked(true);
        QVERIFY(w->PingTimer()->isActive());
        QVERIFY(child(w, "lblPingResponse")->isVisible());
        // A tick sends a ping; the stand-in answers it.
        QMetaObject::invokeMethod(w->PingTimer(), "timeout");
        QVERIFY(!w->PingTimer()->isActive());
        QVERIFY(w->PingTimeoutTimer()->isActive());
        QVERIFY(s->server->waitForPacket(s->client, tcPING));
        // Sent and answered at the same fixed time, so the round trip is 0 ms.
        QVERIFY(fixtures::waitFor([&] { return child<QLabel>(w, "lblPingResponse")->text() == QStringLiteral("0 ms."); }));
        QVERIFY(w->PingTimer()->isActive());
        QVERIFY(!w->PingTimeoutTimer()->isActive());
        QVERIFY(!w->PingBlinkTimer()->isActive());
        // An answer slower than the time-out makes the lamp blink while the button is down.
        QMetaObject::invokeMethod(w->PingTimer(), "timeout");
        // Index 1: the second ping.
        QVERIFY(s->server->waitForPacket(s->client, tcPING, 5000, nullptr, 1));
        // Six seconds after sending, which is longer than the 5000 ms time-out, so the answer
        // starts the blinking.
        Clock::setFixed(sentAt.addMSecs(6000));
        w->pingAnswered();
        QCOMPARE(child<QLabel>(w, "lblPingResponse")->text(), QStringLiteral("6000 ms."));
        QVERIFY(w->PingBlinkTimer()->isActive());
        QVERIFY(!w->PingTimeoutTimer()->isActive());
        QVERIFY(w->PingTimer()->isActive());
        // A time-out starts the blinking and the next ping; releasing the button stops every
        // ping timer.
        QMetaObject::invokeMethod(w->PingTimeoutTimer(), "timeout");
        // A time-out shows this text and starts the next ping.
        QCOMPARE(child<QLabel>(w, "lblPingResponse")->text(), QStringLiteral("timeout!!!"));
        QVERIFY(w->PingTimer()->isActive());
        ping->setChecked(false);
        QVERIFY(!w->PingTimer()->isActive());
        QVERIFY(!w->PingTimeoutTimer()->isActive());
        QVERIFY(!w->PingBlinkTimer()->isActive());
        QVERIFY(!child(w, "shpPingLow")->isVisible());
        // A late answer, however slow, starts nothing again: no ping and no blinking.
        Clock::setFixed(sentAt.addSecs(60));
        int answers = 0;
        w->Session()->setDispatchObserver([&](int op, const char *) { answers += op == tcPING; });
        s->server->sendPacket(s->client, MakeHeader(tcPING, 0, 0, 0));
        QVERIFY(fixtures::waitFor([&] { return answers > 0; }));
        QVERIFY(!w->PingTimer()->isActive());
        QVERIFY(!w->PingBlinkTimer()->isActive());
        QVERIFY(!child(w, "shpPingLow")->isVisible());
        // Exactly the two ticks sent a ping; the late answer sent none.
        QCOMPARE(opcodes(s->server->received(s->client)).count(tcPING), 2);
    }

    void setupDialogByRole()
    {
        login.entries << LoginProvider::Entry{"200", "gestur", false};
        auto s = start(demoScenario());
        TdfrmCliMain *w = s->main.get();
        QVERIFY(fixtures::waitFor([&] { return w->Session()->LoginAccepted() && w->isVisible(); }, 15000));
        // Values set on the own user just before the dialog opens, so its labels are made from
        // them.
        w->User()->KgThisYear = 1234567;
        w->User()->Name1 = QStringLiteral("<i>Gestur</i>");
        w->User()->KrThisYear = 0;
        // Runs inside the dialog's modal loop, 50 ms after the trigger below opens it.
        QTimer::singleShot(50, [&] {
            TformSettings *d = w->SettingsDialog();
            QVERIFY(d && d->isVisible());
            QCOMPARE(d->label("Label9")->text(), QStringLiteral("Keypt í ár kg:"));
            QCOMPARE(d->label("lblUsrType")->text(), QStringLiteral("Gestur"));
            // Thousands are grouped with dots: 1234567 gives "1.234.567 kg".
            QCOMPARE(d->label("lblKgThisYear")->text(), QStringLiteral("1.234.567 kg"));
            // A zero amount shows no number, only the unit.
            QCOMPARE(d->label("lblKrThisYear")->text(), QStringLiteral(" kr"));
            // Names from the server are shown as written.
            QCOMPARE(d->label("lblNavn1")->text(), QStringLiteral("<i>Gestur</i>"));
            QCOMPARE(d->label("lblNavn1")->textFormat(), Qt::PlainText);
            QCOMPARE(d->label("lblNavn2")->textFormat(), Qt::PlainText);
            // The change is made, then the dialog is rejected.
            d->findChild<QCheckBox *>("chkPlayHammer")->setChecked(false);
            d->reject();
        });
        action(w, "acSystemSetup")->trigger();
        QVERIFY(!w->Options().playHammer); // taken back whatever closed the dialog
    }

    // The mismatch goes only into the debugger text, as "number: text", and the debugger action
    // stays hidden outside a debug run.
    void versionMismatchOnlyLogged()
    {
        auto s = start(demoScenario());
        s->main->HandleConnectionEvent(evVersionMismatch, QStringLiteral("Qlx Net versions do not match"), 9981);
        s->main->Debugger()->show();
        QVERIFY(child<QPlainTextEdit>(s->main->Debugger(), "Memo1")->toPlainText().contains("9981: Qlx Net versions do not match"));
        QVERIFY(!action(s->main.get(), "acDebugger")->isVisible());
    }

    // A debug run (first argument true) shows the debugger action, and it logs to its own file
    // instead of Bidmoor.log.
    void debugRun()
    {
        login.entries << LoginProvider::Entry{"200", "gestur", false};
        ProgramFolder folder;
        AuctionServer server(demoScenario());
        QVERIFY(server.start(0));
        fixtures::writeAll(folder.file("Bidmoor.ini"), QStringLiteral("Server=127.0.0.1\r\nPort=%1\r\n").arg(server.port()).toLatin1());
        ClientProgram program(true, folder.path());
        TdfrmCliMain &w = *program;
        QVERIFY(fixtures::waitFor([&] { return w.Session()->saleLists().downloaded(); }, 15000));
        QVERIFY(action(&w, "acDebugger")->isVisible());
        QVERIFY(action(&w, "acDebugger")->isEnabled());
        // The run's own log, no Bidmoor.log.
        QVERIFY(!QFile::exists(folder.file("Bidmoor.log")));
        // Exactly one log whose name begins with Bidmoor2.
        const QStringList logs = QDir(folder.path()).entryList({"Bidmoor2*.log"});
        QCOMPARE(logs.size(), 1);
        QVERIFY(fixtures::readAll(folder.file(logs.first())).contains("evSessionConnected"));
    }

    void toolbarAndAbout()
    {
        login.entries << LoginProvider::Entry{"200", "gestur", false};
        auto s = start(demoScenario());
        TdfrmCliMain *w = s->main.get();
        QVERIFY(fixtures::waitFor([&] { return w->isVisible(); }, 15000));
        QWidget *header = child(w, "panHeader");
        QVERIFY(header->isVisible());
        // The action toggles the header and its checked state. A double click on the header hides
        // it too.
        action(w, "acShowHideToolbar")->trigger();
        QVERIFY(!header->isVisible());
        QVERIFY(!action(w, "acShowHideToolbar")->isChecked());
        action(w, "acShowHideToolbar")->trigger();
        QVERIFY(header->isVisible());
        QTest::mouseDClick(header, Qt::LeftButton);
        QVERIFY(!header->isVisible());

        QString caption, version;
        // The about dialog is modal; this runs inside its loop and records what it shows before
        // accepting it.
        QTimer::singleShot(50, [&] {
            QWidget *about = QApplication::activeModalWidget();
            QVERIFY(about);
            caption = about->windowTitle();
            version = child<QLabel>(about, "lblVersion")->text();
            static_cast<QDialog *>(about)->accept();
        });
        action(w, "acAbout")->trigger();
        QCOMPARE(caption, QStringLiteral("About"));
        QCOMPARE(version, GetVersionCaption());
        QVERIFY(!w->findChild<QWidget *>("frmAbout")); // freed after use
    }

    // Traders run the auction on laptops with screens 768 or 800 pixels high: the logged-in window,
    // toolbar shown, fits such a screen below a title bar, and the bottom row (purchases, bid
    // rounds, credit or chat) still gets room to show a few lines.
    void mainWindowFitsALaptopScreen_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("tallest"); // the tallest part of the left column, shown
        // A remembered key gives the buyer his bid button at once.
        QTest::newRow("buyer") << "101" << "keyp101" << "panBidButton";
        QTest::newRow("auction holder") << "1" << "uppbod" << "panAdminButtons";
    }
    void mainWindowFitsALaptopScreen()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, tallest);
        // A remembered buyer key for the length of the test.
        ScopedBuyerKeySettings key(true, QStringLiteral("eidi-2026"));
        login.entries << LoginProvider::Entry{user, password, false};
        ModalAnswerer answerer;
        auto s = start(demoScenario());
        TdfrmCliMain *w = s->main.get();
        QVERIFY(fixtures::waitFor([&] { return w->Session()->saleLists().downloaded() && w->isVisible(); }, 15000));
        // Waits for the row's tallest part to show, and for the buyer's credit window, before
        // sizes are measured.
        QVERIFY(fixtures::waitFor([&] { return w->findChild<QWidget *>(tallest)->isVisible(); }));
        QVERIFY(fixtures::waitFor([&] { return user != "101" || w->findChild<QWidget *>("frmCredit"); }));
        QVERIFY(child(w, "panHeader")->isVisible());
        const QSize screen(1280, 800 - 32); // a laptop screen less a title bar
        // The size hint must already fit, before the window is given the laptop size.
        QVERIFY2(w->minimumSizeHint().height() <= screen.height(),
                 qPrintable(QString::number(w->minimumSizeHint().height())));
        QVERIFY(w->minimumSizeHint().width() <= screen.width());
        w->showNormal();
        // Placed just below a 32-pixel title bar.
        w->setGeometry(QRect(QPoint(0, 32), screen));
        QCoreApplication::processEvents();
        QCOMPARE(w->size(), screen);
        // Each bottom part must be shown, inside the window and at least 80 pixels high.
        for (const char *name : {"lbBought", "lvLots", "panCredit"}) {
            QWidget *bottom = child(w, name);
            QVERIFY2(bottom->isVisible(), name);
            const QRect shown(bottom->mapTo(w, QPoint(0, 0)), bottom->size());
            QVERIFY2(w->rect().contains(shown), name);
            QVERIFY2(bottom->height() >= 80, qPrintable(QString("%1 %2").arg(name).arg(bottom->height())));
        }

        // The server's progress panel comes and goes: the window keeps its size, the status bar
        // stays on it, and "Hægsta boð" keeps its height.
        QWidget *panel = child(w, "panWaitProgress");
        QWidget *won = child(w, "tsBidWon");
        child<QTabWidget>(w, "pcLeft")->setCurrentWidget(won); // the holder opens on "Keyparar"
        QCoreApplication::processEvents();
        const int wonHeight = won->height();
        // Shown and lying wholly within the window.
        auto statusBarShown = [&] {
            const QWidget *bar = child(w, "StatusBar1");
            return bar->isVisible() && w->rect().contains(QRect(bar->mapTo(w, QPoint(0, 0)), bar->size()));
        };
        QVERIFY(statusBarShown());
        s->server->sendPacket(s->client, MakeHeader(tcInBidmoorProgress, 0, 10, 0), "Roknar");
        QVERIFY(fixtures::waitFor([&] { return panel->isVisible(); }));
        s->server->sendPacket(s->client, MakeHeader(tcUpdateClientProgress, 0, 4, 0));
        QVERIFY(fixtures::waitFor([&] { return child<QProgressBar>(w, "progressWait")->value() == 4; }));
        QCoreApplication::processEvents();
        QCOMPARE(w->size(), screen);
        QVERIFY(statusBarShown());
        // The panel gets at least its own minimum height and stays within the left column.
        QVERIFY(panel->height() >= panel->minimumSizeHint().height());
        QCOMPARE(won->height(), wonHeight);
        const QWidget *column = child(w, "panLeft");
        QVERIFY(column->rect().contains(QRect(panel->mapTo(column, QPoint(0, 0)), panel->size())));
        s->server->sendPacket(s->client, MakeHeader(tcFinClientProgress, 0, 0, 0));
        QVERIFY(fixtures::waitFor([&] { return !panel->isVisible(); }));
        QCoreApplication::processEvents();
        QCOMPARE(w->size(), screen);
        QVERIFY(statusBarShown());
        QCOMPARE(won->height(), wonHeight);
    }

    // "Vís > Telefonlinjur (gamalt)" opens the window with the not-bidding telephone lines; new
    // lines from the server refill it while it is open, and it is kept after it closes.
    void telephoneLinesWindow()
    {
        login.entries << LoginProvider::Entry{"101", "keyp101", false};
        ModalAnswerer answerer;
        auto s = start(demoScenario());
        TdfrmCliMain *w = s->main.get();
        QVERIFY(fixtures::waitFor([&] { return w->isVisible() && w->Session()->TelephoneLineUsers(); }, 15000));
        auto sendLines = [&](int notBidding) {
            QByteArray images;
            for (int i = 0; i <= notBidding; ++i) {
                TOUser u;
                u.UserNo = 300 + i;
                u.Name1 = QStringLiteral("Linja %1").arg(i);
                u.LineNo = i + 1;
                u.setRole(UserRole::Buyer);
                u.LineActive = true;
                u.setBidState(i == 0 ? BidState::Bidding : BidState::NotBidding);
                RecordWriter wr(TOUser::Size);
                u.write(wr);
                images += wr.data();
            }
            s->server->sendPacket(s->client, MakeHeader(tcTELEPHONE_LINES, quint16(notBidding + 1), 0, 0), images);
            return fixtures::waitFor([&] { return w->Session()->Bidding().NotBiddingUsers().size() == notBidding; });
        };
        QVERIFY(sendLines(2));

        QString title;
        int usersAtOpen = -1, usersAfterRefill = -1;
        // Runs inside the telephone-lines window's modal loop, so the refill below arrives while
        // it is open.
        whenModal([&](QWidget *m) {
            auto *lines = qobject_cast<TformTelephoneLines *>(m);
            if (!lines)
                return;
            title = lines->windowTitle();
            usersAtOpen = int(lines->Model().Users().size());
            // A refill with four not-bidding lines while the window is open.
            if (sendLines(4))
                usersAfterRefill = int(lines->Model().Users().size());
            child<QPushButton>(m, "btnClose")->click();
        });
        action(w, "acTelephoneLines")->trigger();
        QCOMPARE(title, QStringLiteral("Telefonlinjur"));
        QCOMPARE(usersAtOpen, 2);
        QCOMPARE(usersAfterRefill, 4);
        QVERIFY(w->TelephoneLinesWindow());
        QCOMPARE(w->TelephoneLinesWindow()->Model().rowCount(), 2);
        // The row reads line, name and number: user 301 has LineNo 2 and the name "Linja 1".
        QCOMPARE(w->TelephoneLinesWindow()->Model().index(0, 0).data().toString(), QStringLiteral("(2) Linja 1 - 301"));
    }
};

// Creates the application and runs each private slot as a test.
QTEST_MAIN(CliMain)
#include "tst_climain.moc"
