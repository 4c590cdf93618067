// Bad input from the auction server against the whole main window: for every opcode of the
// routing table, payloads that are empty, cut short, overcounted, random or full of length bytes
// beyond their width, at the width of every record in the list of wire records, and SendMode 2
// repeats of them. The window must stay up, keep who is
// logged in, answer every prompt it raises without blocking, and go on with the next packet.
#include "auction/client/cliMain.h"
#include "clientprogram.h"
#include "auction/client/frmlogin.h"
#include "auction/client/terms.h"

#include "standins/auction_server/auctionserver.h"
#include "auction/net/qlxprotocol.h"
#include "auction/net/wirerecords.h"

#include "shared/apppaths.h"
#include "shared/cp1252.h"
#include "support/children.h"
#include "support/fixtures.h"
#include "support/testdoubles.h"
#include "support/ui/modalwindows.h"
#include "support/ui/scriptedlogin.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>
#include <QtTest>
#include <climits>

// A failed check in a helper: recorded as QVERIFY2 records it, and the helper gives up.
#define CHECK(cond, message)                                                                     \
    do {                                                                                         \
        if (!QTest::qVerify(static_cast<bool>(cond), #cond, message, __FILE__, __LINE__))        \
            return false;                                                                        \
    } while (false)

namespace {

// Answers the modal windows that do not go through the prompter: the terms are accepted, and
// a countdown is counted but never let end the program.
class ModalAnswerer
{
public:
    int termsShown = 0;
    int otherModals = 0;
    QStringList otherNames;

private:
    void answer(QWidget *w)
    {
        if (qobject_cast<TdfrmTerms *>(w)) {
            ++termsShown;
            support::child<QPushButton>(w, "btnAccept")->click();
        } else if (QDialog *d = qobject_cast<QDialog *>(w)) {
            ++otherModals;
            otherNames << w->objectName();
            d->reject();
        }
    }
    // Last, so that it stops before the counts it fills go.
    ModalWatcher m_watcher{[this](QWidget *w) { answer(w); }};
};

// Where the opcode's header counts its records, and the N1 that reaches them (a download step,
// the credit list's kind). Which record an opcode carries is not written down here: every opcode
// gets records of every width in the one list of wire records.
struct Layout
{
    bool countInN1 = false;
    qint32 n1 = 0;
};

Layout layoutOf(int opcode)
{
    switch (opcode) {
    case tcGETCreditList: return {false, 18};
    case tcGetLotInfoList: return {true, 0};
    default: return {};
    }
}

struct BadPacket
{
    QString name;
    TQlxHeader header;
    QByteArray payload;
};

QByteArray randomBytes(QRandomGenerator &random, qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (char &c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

// The bad variants of one opcode: first those of no width, then for each width in the list of
// wire records (named by the first record of that width) a whole record of random bytes, one byte
// short, and two with every length byte 255 (beyond the width of every short string of the record,
// every number -1 or not a number). Random bytes come from a fixed seed, so a failure repeats.
QList<BadPacket> badPacketsFor(int opcode, QRandomGenerator &random)
{
    const Layout l = layoutOf(opcode);
    auto make = [&](const QString &name, quint32 count, const QByteArray &payload) {
        TQlxHeader h = MakeHeader(quint16(opcode), quint16(qMin<quint32>(count, 0xFFFF)), l.n1, 0);
        if (l.countInN1)
            h.N1 = qint32(qMin<quint32>(count, 0x7FFFFFFF));
        return BadPacket{name, h, payload};
    };
    // The header's numbers at their extremes (for the downloads: steps that do not exist).
    auto extreme = [&](const QString &name, qint32 n1, qint32 n2) {
        return BadPacket{name, MakeHeader(quint16(opcode), 2, n1, n2), QByteArray(64, '\x05')};
    };
    QList<BadPacket> packets{
        make("random bytes", 2, randomBytes(random, 97)),
        make("empty", 1, {}),
        make("count far beyond the payload", 1000, QByteArray(64, '\0')),
        make("huge count, tiny payload", 0xFFFFFFFF, QByteArray(3, '\x7F')),
        extreme("N1 and N2 INT_MIN", INT_MIN, INT_MIN),
        extreme("N1 and N2 INT_MAX", INT_MAX, INT_MAX),
        extreme("N1 and N2 -1", -1, -1),
    };
    QSet<int> widths;
    for (const WireRecordInfo &record : AllWireRecords::infos()) {
        if (widths.contains(record.size))
            continue;
        widths.insert(record.size);
        const QString name = QLatin1String(record.name);
        packets << make(name + QStringLiteral(": one of random bytes"), 1, randomBytes(random, record.size))
                << make(name + QStringLiteral(": one byte short"), 1, QByteArray(record.size - 1, '\x01'))
                << make(name + QStringLiteral(": length bytes beyond the width"), 2, QByteArray(record.size * 2, '\xFF'));
    }
    return packets;
}

} // namespace

class BadPackets : public QObject
{
    Q_OBJECT

    QTemporaryDir configHome;
    ScopedPrompter prompter;
    ScopedExit exitSeam;
    ScopedDesktop desktop;
    ScopedLauncher launcher;
    ScriptedLogin login;

    struct Session
    {
        ProgramFolder folder;
        AuctionServer server;
        ModalAnswerer answerer;
        ClientProgram main;
        int client = -1;
        explicit Session(AuctionScenario scenario) : server(std::move(scenario)) {}
    };
    Session *m_current = nullptr; // reachable while the window is being started

    // A stand-in server, and the main window logged in to it with its start-up done; none when
    // that fails (the test then fails on it).
    std::unique_ptr<Session> start(const QString &user, const QString &password, bool seller,
                                   std::function<void(QWidget *)> onAsk = {})
    {
        prompter.get() = ScriptedPrompter();
        prompter->allowUnexpected(); // bad packets may raise prompts of their own; the sweep counts them
        exitSeam->codes.clear();
        login.entries = {LoginProvider::Entry{user, password, seller}};
        login.asked = 0;
        login.onAsk = std::move(onAsk);
        QString error;
        auto scenario = AuctionScenario::load(fixtures::demoScenarioPath(), &error);
        if (!scenario) {
            qWarning("scenario: %s", qPrintable(error));
            return nullptr;
        }
        auto s = std::make_unique<Session>(*scenario);
        m_current = s.get();
        if (!s->server.start(0, &error)) {
            qWarning("server: %s", qPrintable(error));
            return nullptr;
        }
        // A garbled lot still starts the holder's round (he starts at once by default); the
        // server's price ticks are kept out of the count of what was injected.
        s->server.setTickInterval(24 * 60 * 60 * 1000);
        fixtures::writeAll(s->folder.file("Bidmoor.ini"),
                           QStringLiteral("Server=127.0.0.1\r\nPort=%1\r\n").arg(s->server.port()).toLatin1());
        s->main = ClientProgram(false, s->folder.path());
        if (!s->server.waitForClients(1) || !fixtures::waitFor([&] { return s->main->Session()->saleLists().downloaded(); }, 15000))
            return nullptr;
        s->client = s->server.clients().first();
        return s;
    }

    // Sends every bad variant of every routed opcode, each followed by a marker, and checks that
    // each was handled (a repeat once), that the program never ended and that the only prompts
    // came from packets that stand for a message to the user. dispatched counts what reached
    // the handlers, and goes on counting afterwards.
    bool injectBadPackets(AuctionServer &server, int client, TdfrmCliMain &w, const ModalAnswerer &answerer,
                          QHash<int, int> &dispatched)
    {
        // Packets on one connection are handled in order: once the marker behind a packet has
        // been dispatched, so has the packet. The server never sends the marker on its own.
        const int marker = tcNOTIFYTIMER;
        QHash<int, int> injected;
        w.Session()->setDispatchObserver([&](int op, const char *) { ++dispatched[op]; });
        int markers = 0;
        auto settle = [&] {
            server.sendPacket(client, MakeHeader(marker, 0, 0, 0));
            ++markers;
            // A generous wait: a sanitizer build on a busy machine takes seconds over the bigger variants.
            return fixtures::waitFor([&] { return dispatched.value(marker) >= markers + injected.value(marker) || w.Ending(); },
                                     60000);
        };

        // The shutdown broadcast ends the program whatever it carries; it is the server's to send.
        QList<AuctionSession::Route> routes = w.Session()->routes();
        // A negotiation answer in the middle of a session never reaches a handler: the connection
        // takes only the first.
        routes.removeIf([](const AuctionSession::Route &r) {
            return r.opcode == tcBROADCASTShutDownMsg || r.opcode == tcBASE_NEGOTIATE;
        });

        // What the window asked of the server during the sweep: more than the server keeps.
        QSet<int> asked;
        const QMetaObject::Connection watch =
            QObject::connect(&server, &AuctionServer::packetReceived, &server, [&](int id, quint16 opcode) {
                if (id == client)
                    asked.insert(opcode);
            });
        const auto unwatch = qScopeGuard([&] { QObject::disconnect(watch); });
        QRandomGenerator random(20261212);
        QHash<int, int> promptsBy;
        QHash<int, QString> promptTextBy;
        qint32 seqNo = 5000;
        for (const AuctionSession::Route &r : std::as_const(routes)) {
            // The variants of one opcode go out back to back, and are settled together: each is
            // handled in turn, and the program must still be up after the last. Price ticks go
            // one at a time: of several queued, the connection hands on only the newest.
            const QList<BadPacket> packets = badPacketsFor(r.opcode, random);
            const bool oneByOne = r.opcode == tcSETNewPrice;
            int promptsBefore = int(prompter->seen.size());
            for (const BadPacket &p : packets) {
                server.sendPacket(client, p.header, p.payload);
                ++injected[r.opcode];
                if (oneByOne)
                    CHECK(settle(), qPrintable(QStringLiteral("%1 (%2): %3").arg(r.name).arg(r.opcode).arg(p.name)));
            }
            CHECK(settle(), qPrintable(QStringLiteral("%1 (%2): %3 variants").arg(r.name).arg(r.opcode).arg(packets.size())));
            CHECK(!w.Ending(), qPrintable(QStringLiteral("%1 (%2): the program ended").arg(r.name).arg(r.opcode)));
            promptsBy[r.opcode] += int(prompter->seen.size()) - promptsBefore;
            if (int(prompter->seen.size()) > promptsBefore)
                promptTextBy[r.opcode] = prompter->lastText();
            // A repeat with one SeqNo is handled once.
            const BadPacket &p = packets.first();
            promptsBefore = int(prompter->seen.size());
            server.sendRepeated(client, p.header, p.payload, ++seqNo);
            ++injected[r.opcode];
            CHECK(settle(), qPrintable(QStringLiteral("%1 (%2): repeat").arg(r.name).arg(r.opcode)));
            CHECK(!w.Ending(), qPrintable(QStringLiteral("%1 (%2), repeat: the program ended").arg(r.name).arg(r.opcode)));
            promptsBy[r.opcode] += int(prompter->seen.size()) - promptsBefore;
        }

        // Every packet reached its handler, a repeat only once. Opcodes the window itself asked
        // for may come more often: the server answers what the bad packets made the window ask.
        for (const AuctionServer::Packet &p : server.received(client))
            asked.insert(p.header.Opcode);
        if (asked.contains(tcActivateNewBidRound))
            asked.insert(tcSETNewPrice); // a round starts with its first price
        for (const AuctionSession::Route &r : std::as_const(routes)) {
            if (asked.contains(r.opcode))
                CHECK(dispatched.value(r.opcode) >= injected.value(r.opcode), r.name);
            else
                CHECK(dispatched.value(r.opcode) == injected.value(r.opcode) + (r.opcode == marker ? markers : 0),
                         qPrintable(QStringLiteral("%1: %2 dispatched, %3 sent")
                                        .arg(r.name).arg(dispatched.value(r.opcode)).arg(injected.value(r.opcode))));
        }

        // Every prompt was answered (none blocked the run); each comes from a packet that stands
        // for a message to the user, not from a damaged record.
        QStringList promptSources;
        for (auto it = promptsBy.cbegin(); it != promptsBy.cend(); ++it)
            if (it.value() > 0)
                promptSources << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value());
        promptSources.sort();
        qInfo("prompts: %lld (%s), other modal windows: %d (%s), terms: %d", qint64(prompter->seen.size()),
              qPrintable(promptSources.join(QStringLiteral(", "))), answerer.otherModals,
              qPrintable(answerer.otherNames.join(QStringLiteral(", "))), answerer.termsShown);
        // A whole lot record of random bytes may well say the lot is sold: the holder, who starts
        // a round on each new lot, is asked whether to sell it again. That is the record's content
        // asking, not a damaged record.
        auto resellQuestion = [&](int opcode) {
            return opcode == tcActivateNewLot && promptTextBy.value(opcode).startsWith(QStringLiteral("Seinasta linja "));
        };
        for (auto it = promptsBy.cbegin(); it != promptsBy.cend(); ++it)
            if (it.value() > 0)
                CHECK(it.key() == tcCHANGEPASSWORD || resellQuestion(it.key()),
                      qPrintable(QStringLiteral("prompt from opcode %1: %2").arg(it.key()).arg(promptTextBy.value(it.key()))));
        return true;
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
        LoginProvider::setCurrent(&login);
    }
    void cleanupTestCase() { LoginProvider::setCurrent(nullptr); }
    void init()
    {
        // Each row starts with empty records, so nothing an earlier row opened or started counts.
        desktop->opened.clear();
        launcher->starts.clear();
    }

    // The answers of the start-up conversation, once it is over: none re-runs its step. A build
    // check used to end the program, a refused login to ask for the login again (and end it), a
    // login answer to replace the user by its record, the terms to be shown and saved again.
    void startUpAnswersOutOfTurnAreIgnored()
    {
        auto session = start("101", "keyp101", false);
        QVERIFY(session);
        TdfrmCliMain &w = *session->main;
        const TOUser me = *w.User();
        const QString compression = w.findChild<QLabel *>(QStringLiteral("stbCompression"))->text();
        const QString creditWarning = w.Session()->CreditWarningText();
        const QByteArray terms = fixtures::readAll(session->folder.file("terms.html"));
        const int sentBefore = int(session->server.received(session->client).size());

        TOUser stranger = me;
        stranger.UserNo = 1;
        stranger.Role = roleValue(UserRole::AuctionHolder);
        stranger.Name1 = QStringLiteral("Ókendur");
        RecordWriter wr(TOUser::Size);
        stranger.write(wr);
        int handled = 0;
        w.Session()->setDispatchObserver([&](int, const char *) { ++handled; });
        const QList<QPair<TQlxHeader, QByteArray>> answers{
            {MakeHeader(tcUSECOMPRESSION, 0, 0, 0), {}},
            {MakeHeader(tcNEGOTIATE, quint16(w.OwnBuild() + 1), 0, 0), "http://127.0.0.1/setup"},
            {MakeHeader(tcNEGOTIATE, w.OwnBuild(), 0, 0), {}},
            {MakeHeader(tcAUTHENTICATE, 0, 0, 0), {}},
            {MakeHeader(tcAUTHENTICATE, 1, 0, 0), wr.data()},
            {MakeHeader(tcGETCreditWarning, 0, 0, 0), "annað"},
            {MakeHeader(tcGETTERMS, 0, 0, 0), "<html>Aðrar treytir</html>"},
        };
        for (const auto &a : answers)
            session->server.sendPacket(session->client, a.first, a.second);
        QVERIFY(fixtures::waitFor([&] { return handled == answers.size(); }));
        QCoreApplication::processEvents();

        QCOMPARE(w.User()->UserNo, me.UserNo);
        QCOMPARE(w.User()->Role, me.Role);
        QCOMPARE(w.User()->Name1, me.Name1);
        QCOMPARE(w.User()->Password, QStringLiteral("keyp101"));
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("stbCompression"))->text(), compression);
        QCOMPARE(w.Session()->CreditWarningText(), creditWarning);
        QCOMPARE(fixtures::readAll(session->folder.file("terms.html")), terms);
        QCOMPARE(session->answerer.termsShown, 1);
        QCOMPARE(login.asked, 1);
        QCOMPARE(prompter->seen.size(), 0);
        QVERIFY(exitSeam->codes.isEmpty());
        QVERIFY(w.isVisible());
        // Nothing asked of the server in answer.
        QCOMPARE(session->server.received(session->client).size(), sentBefore);
        const QString log = cp1252::decode(fixtures::readAll(session->folder.file("Bidmoor.log")));
        QVERIFY(log.contains(QStringLiteral("tcAUTHENTICATE not asked for now: ignored")));
    }

    // Download steps that do not exist, many of them and with large payloads: each is logged and
    // dropped, nothing is asked of the server in answer, and the session keeps no more than before.
    void unknownDownloadStepsAreDropped()
    {
        auto session = start("101", "keyp101", false);
        QVERIFY(session);
        TdfrmCliMain &w = *session->main;
        const qint64 kept = w.Session()->RetainedBytes();
        const int sentBefore = int(session->server.received(session->client).size());
        int handled = 0;
        w.Session()->setDispatchObserver([&](int, const char *) { ++handled; });
        QList<qint32> steps{INT_MIN, INT_MAX, -1, 1, 2, 3};
        for (qint32 step = 21; steps.size() < 200; ++step)
            steps << step * 7919;
        const QByteArray payload(256 * 1024, '\x03');
        int sent = 0;
        for (qint32 step : std::as_const(steps))
            for (int opcode : {tcGETSaleListTLF2, tcGETSaleListGOLV2}) {
                session->server.sendPacket(session->client, MakeHeader(quint16(opcode), 0xFFFF, step, step), payload);
                ++sent;
            }
        QVERIFY(fixtures::waitFor([&] { return handled == sent; }, 20000));
        QCOMPARE(w.Session()->RetainedBytes(), kept);
        QCOMPARE(session->server.received(session->client).size(), sentBefore);
        QVERIFY(!w.Ending());
        QVERIFY(w.isVisible());
        const QString log = cp1252::decode(fixtures::readAll(session->folder.file("Bidmoor.log")));
        // No download asked for any of them.
        QVERIFY(log.contains(QStringLiteral("tcGETSaleListGOLV2 step %1 (%2 bytes) not asked for").arg(INT_MAX).arg(payload.size())));
        QVERIFY(log.contains(QStringLiteral("tcGETSaleListTLF2 step %1 (%2 bytes) not asked for").arg(INT_MIN).arg(payload.size())));
    }

    void everyOpcodeSurvivesBadPayloads_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("seller");
        QTest::addColumn<bool>("duringLogin"); // while the login is asked for, before any user
        QTest::newRow("buyer") << "101" << "keyp101" << false << false;
        QTest::newRow("auction holder") << "1" << "uppbod" << false << false;
        QTest::newRow("seller") << "512" << "selj512" << true << false;
        QTest::newRow("accounting") << "900" << "bokhald" << false << false;
        QTest::newRow("buyer, during the login") << "101" << "keyp101" << false << true;
    }
    void everyOpcodeSurvivesBadPayloads()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, seller);
        QFETCH(bool, duringLogin);
        QHash<int, int> dispatched;
        bool swept = false;
        bool noUserYet = false;
        std::function<void(QWidget *)> onAsk;
        if (duringLogin)
            onAsk = [&](QWidget *parent) {
                auto *window = static_cast<TdfrmCliMain *>(parent);
                noUserYet = !window->User() && !window->Session()->LoginAccepted();
                swept = injectBadPackets(m_current->server, m_current->server.clients().first(), *window,
                                         m_current->answerer, dispatched);
            };
        auto session = start(user, password, seller, onAsk);
        QVERIFY(session);
        AuctionServer &server = session->server;
        TdfrmCliMain &w = *session->main;
        const int client = session->client;
        if (duringLogin) {
            QVERIFY(swept);
            QVERIFY(noUserYet);
            // The login that follows goes through as if nothing had come before it.
            QVERIFY(fixtures::waitFor([&] { return w.isVisible() && w.Session()->LoginAccepted(); }, 15000));
            QCOMPARE(session->answerer.termsShown, 1);
        }
        QCOMPARE(w.User()->UserNo, user.toInt());
        const TOUser me = *w.User();
        const QString caption = w.windowTitle();
        if (!duringLogin && !injectBadPackets(server, client, w, session->answerer, dispatched))
            return;

        QCOMPARE(login.asked, 1);

        // Still up, still the same user, and the next ordinary packet and a ping are answered.
        QVERIFY(exitSeam->codes.isEmpty());
        QVERIFY(!w.Ending());
        QVERIFY(w.isVisible());
        QVERIFY(w.Session()->LoginAccepted());
        QCOMPARE(w.User()->UserNo, me.UserNo);
        QCOMPARE(w.User()->Role, me.Role);
        QCOMPARE(w.User()->Name1, me.Name1);
        QCOMPARE(w.windowTitle(), caption);
        // (A chat line: the server sends none of its own, so no answer of the start-up overtakes it.)
        const QString chat = QStringLiteral("<Uppboð> alt í lagi");
        server.sendPacket(client, MakeHeader(tcMsgFromCli, 0, 0, 0), cp1252::encode(chat));
        QVERIFY(fixtures::waitFor([&] {
            return cp1252::decode(fixtures::readAll(session->folder.file("Messages.log"))).contains(chat);
        }));
        auto *pingResponse = w.findChild<QLabel *>(QStringLiteral("lblPingResponse"));
        pingResponse->clear();
        const int pingsBefore = dispatched.value(tcPING);
        w.findChild<QAction *>(QStringLiteral("acActivatePing"))->setChecked(true);
        QMetaObject::invokeMethod(w.PingTimer(), "timeout");
        QVERIFY(fixtures::waitFor([&] { return dispatched.value(tcPING) > pingsBefore; }));
        QVERIFY(pingResponse->text().endsWith(QStringLiteral(" ms.")));
        w.findChild<QAction *>(QStringLiteral("acActivatePing"))->setChecked(false);
    }
};

QTEST_MAIN(BadPackets)
#include "tst_badpackets.moc"
