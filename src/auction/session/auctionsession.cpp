/*
 * Holds one client's conversation with the auction server. HandleServerPacket logs each incoming
 * packet and hands it to the handler registered for its opcode, whether the session's own or one
 * from its parts (sale lists, credit, buyer keys, settings, reports, bidding). Requests go out
 * through SendRequest and the m_sender callback, and stop once setEnding has run. The start-up
 * conversation is driven by followChain, which sends the requests FindChainLink names for each
 * answer, and a start-up answer is taken only while it is the one awaited. While connecting or
 * awaiting such an answer, a single-shot timer shows the server-wait indicator after a delay, and
 * a prompt's caller checks through a QPointer that the session still exists afterwards.
 */
#include "auctionsession.h"

#include "auction/net/loginpassword.h"
#include "shared/apppaths.h"
#include "shared/cp1252.h"
#include "shared/Pelmor_errors.h"
#include "shared/safefile.h"

#include <QHash>
#include <QPointer>
#include <QtEndian>
#include <QStringBuilder>
#include <exception>
#include <cmath>
#include <cstring>

namespace {

// Payload text is decoded as Windows-1252, the code page askLogin encodes the login payload with.
QString payloadText(const QByteArray &d) { return cp1252::decode(d); }

// The answers that belong to the start-up conversation. sendChainRequest marks these as awaited,
// and their handlers pass them through takeStartUpAnswer.
bool isStartUpAnswer(int opcode)
{
    return opcode == tcUSECOMPRESSION || opcode == tcNEGOTIATE || opcode == tcAUTHENTICATE
        || opcode == tcGETCreditWarning || opcode == tcGETTERMS;
}

} // namespace

// The session as its bidding sees it: the send path, the user and the telephone sale's header.
class AuctionSession::BiddingData : public BiddingLink
{
public:
    // Holds a reference, not ownership. The session owns this object through m_biddingData, so it
    // never outlives the session.
    explicit BiddingData(AuctionSession &session) : m_session(session) {}

    bool sendPacket(const TQlxHeader &header, const QByteArray &payload) override
    {
        // False once the session is ending or when no sender is set, otherwise the sender's
        // result. Unlike SendRequest it neither logs a failure nor reports the request.
        return !m_session.m_ending && m_session.m_sender && m_session.m_sender(header, payload);
    }
    TOUser *currentUser() override { return m_session.User(); }
    const TSale *saleHeader() override { return m_session.saleLists().telephoneSale(); }

private:
    AuctionSession &m_session;
};

// The credit as the bidding asks for it: the session's frame and its credit-low dialog.

AuctionSession::AuctionSession(ProgramServices &program, SessionPrompts &prompts, SessionWindows &windows,
                               quint16 ownBuild, QObject *parent)
    : QObject(parent), m_program(program), m_prompts(prompts), m_windows(windows), m_ownBuild(ownBuild), m_reports(std::make_unique<SessionReports>(*this)),
      m_saleLists(std::make_unique<SessionSaleLists>(*this)), m_credit(std::make_unique<SessionCredit>(*this)),
      m_buyerKeys(std::make_unique<SessionBuyerKeys>(*this)), m_settings(std::make_unique<SessionSettings>(*this)),
      m_biddingData(std::make_unique<BiddingData>(*this)),
      m_bidding(std::make_unique<BiddingState>(*m_biddingData, m_auction.data(), &program, &windows))
{
    // The bidding gets a pointer to the credit's bid rights, and both objects are owned by this
    // session.
    m_bidding->SetBidRights(&m_credit->bidRights());
    // Registered only after every part exists, since registerRoutes asks each part, the bidding
    // included, to add its own routes.
    registerRoutes();
    // Single-shot, so the indicator is shown at most once per wait. updateServerWait starts the
    // timer again for the next wait.
    m_serverWaitTimer.setSingleShot(true);
    m_serverWaitTimer.setInterval(ServerWaitShownAfterMs);
    connect(&m_serverWaitTimer, &QTimer::timeout, this, &AuctionSession::serverWaitDelayPassed);
    // The bidding follows the lists the session keeps; a window hears the same signals after it.
    connect(this, &AuctionSession::telephoneLinesChanged, this, [this] {
        // onBidding keeps an exception from the bidding inside this slot, so the signal's other
        // receivers still run.
        onBidding("telephoneLinesChanged", [this] { feedTelephoneLines(); });
    });
    connect(this, &AuctionSession::auctionUsersChanged, this, [this] {
        onBidding("auctionUsersChanged", [this] { m_bidding->FillBiddingGrid(); });
    });
    connect(this, &AuctionSession::ownBidStateChanged, this, [this] {
        onBidding("ownBidStateChanged", [this] { m_bidding->OwnBidStateChanged(); });
    });
}

// Runs f and turns any exception into a log line tagged with where. Nothing is rethrown, so the
// state is left as far as f got.
void AuctionSession::onBidding(const char *where, const std::function<void()> &f)
{
    try {
        f();
    } catch (...) {
        writeLog(QLatin1String(where) + QStringLiteral(": ") + CurrentExceptionText());
    }
}

// Copies each telephone line user into a plain list for the bidding. Before the first telephone
// lines packet there is no list, and the bidding is given an empty one.
void AuctionSession::feedTelephoneLines()
{
    QList<TOUser> users;
    if (m_telephoneLineUsers)
        for (int i = 0; i < m_telephoneLineUsers->Count(); ++i)
            users.append(m_telephoneLineUsers->Items(i));
    m_bidding->SetTelephoneLineUsers(users);
}

// Defined here, where BiddingData is a complete type, because the unique_ptr that owns it needs
// the complete type for its deleter.
AuctionSession::~AuctionSession() = default;

// Before a login answer there is no role, and the empty optional equals neither office role, so
// the result is false.
bool AuctionSession::isOffice() const
{
    const std::optional<UserRole> role = Role();
    return role == UserRole::AuctionHolder || role == UserRole::Accounting;
}

// The user record's Role number read as a UserRole. It stays empty until a login answer has set
// m_user.
std::optional<UserRole> AuctionSession::Role() const
{
    if (!m_user)
        return std::nullopt;
    return static_cast<UserRole>(m_user->Role);
}

qint64 AuctionSession::RetainedBytes() const { return m_saleLists->retainedBytes() + m_reports->receivedMessageBytes(); }
// --- the send path ---

void AuctionSession::SendRequest(quint16 opcode, quint16 count, qint32 n1, qint32 n2, const QByteArray &payload)
{
    // After setEnding a request is dropped without a log line.
    if (m_ending)
        return;
    // A missing sender and a sender that refuses are both logged as "no connection". Only a send
    // that succeeds is counted by the reports.
    if (!m_sender || !m_sender(MakeHeader(opcode, count, n1, n2), payload)) {
        writeLog(QStringLiteral("%1 not sent: no connection").arg(Opc2str(opcode)));
        return;
    }
    m_reports->requestSent(opcode, count);
}

void AuctionSession::sendChainRequest(const ChainRequest &r)
{
    // The count field follows the request's rule: 0, this program's build, or the logged-in user's
    // number, which is 0 before a login.
    quint16 count = 0;
    switch (r.count) {
    case ChainRequest::CountFrom::Zero: break;
    case ChainRequest::CountFrom::OwnBuild: count = m_ownBuild; break;
    case ChainRequest::CountFrom::UserNo: count = m_user ? quint16(m_user->UserNo) : 0; break;
    }
    // Marked before sending, so the answer is already awaited when the wait indicator is updated
    // below. Only one start-up answer is awaited at a time: the last one sent.
    if (isStartUpAnswer(r.opcode))
        m_awaitedStartUpAnswer = r.opcode;
    // A login request carries the encoded name and password as its payload, with N2 = 1 when
    // logging in as seller and 0 otherwise.
    if (r.login)
        SendRequest(r.opcode, count, r.n1, m_loginAsSeller ? 1 : 0, m_loginPayload);
    else
        SendRequest(r.opcode, count, r.n1);
    // Starts the wait timer if a start-up answer is now awaited.
    updateServerWait();
}

std::optional<ChainLink> AuctionSession::followChain(quint16 answer, qint32 n1, bool emptyPayload)
{
    // Looks the link up by the answer's opcode, its n1, the current role and whether the payload
    // was empty. With no link nothing is sent, otherwise each next request goes out in the link's
    // order.
    std::optional<ChainLink> link = FindChainLink(answer, n1, Role(), emptyPayload);
    if (link)
        for (const ChainRequest &r : std::as_const(link->next))
            sendChainRequest(r);
    return link;
}

bool AuctionSession::takeStartUpAnswer(const TQlxHeader &h)
{
    // An answer that is not the awaited one is dropped. For example, a second tcAUTHENTICATE after
    // the first was taken finds 0 awaited and is ignored.
    if (h.Opcode != m_awaitedStartUpAnswer) {
        writeLog(QStringLiteral("%1 not asked for now: ignored").arg(Opc2str(h.Opcode)));
        return false;
    }
    // Cleared so that a repeated answer is refused and waitingForServer can turn false.
    m_awaitedStartUpAnswer = 0;
    // The answer came: whatever the handler asks next (the user, or the server again) starts
    // from here.
    updateServerWait();
    return true;
}

// --- waiting for the server ---

void AuctionSession::setEnding()
{
    // Only the first call acts, so the close callback runs once.
    if (m_ending)
        return;
    m_ending = true;
    // waitingForServer is now false, so this stops the timer and hides a shown indicator before
    // the connection is closed.
    updateServerWait();
    if (m_closeConnection)
        m_closeConnection();
}

bool AuctionSession::waitingForServer() const
{
    // True while connecting or while a start-up answer is awaited, unless the session is ending or
    // the connection was lost. For example, after HandleConnected has sent a start-up request it
    // stays true until takeStartUpAnswer clears the awaited opcode.
    return !m_ending && !m_connectionLost && (m_connecting || m_awaitedStartUpAnswer != 0);
}

void AuctionSession::updateServerWait()
{
    if (waitingForServer()) {
        // Not restarted while running, so repeated calls during one wait do not push the delay
        // out. Not started at all once the indicator already shows.
        if (!m_serverWaitShown && !m_serverWaitTimer.isActive())
            m_serverWaitTimer.start();
        return;
    }
    // No longer waiting: a pending delay is cancelled first, so the timer cannot show the
    // indicator after it has been hidden.
    m_serverWaitTimer.stop();
    if (m_serverWaitShown) {
        m_serverWaitShown = false;
        m_windows.showServerWait(false);
    }
}

void AuctionSession::serverWaitDelayPassed()
{
    // Checked again, since the session may have stopped waiting between the timer's start and its
    // timeout.
    if (!waitingForServer() || m_serverWaitShown)
        return;
    m_serverWaitShown = true;
    // Whole seconds of the delay, rounded down: an interval of 4500 ms is logged as 4 s.
    const int seconds = m_serverWaitTimer.interval() / 1000;
    writeLog(m_awaitedStartUpAnswer != 0
                 ? QStringLiteral("Waiting for the server: no answer to %1 for %2 s").arg(Opc2str(m_awaitedStartUpAnswer)).arg(seconds)
                 : QStringLiteral("Waiting for the server: no connection for %1 s").arg(seconds));
    m_windows.showServerWait(true);
}

// --- dispatch ---

void AuctionSession::registerRoutes()
{
    // Each route carries this part name, which the dispatch observer receives. The session's own
    // opcodes are registered before those of its parts.
    const char *part = "session";
    SESSION_ROUTE(m_routes, part, tcBASE_NEGOTIATE, AuctionSession, handleNegotiateAnswer);
    SESSION_ROUTE(m_routes, part, tcSETNEWSTATE_ME, AuctionSession, handleTelephoneLineState);
    SESSION_ROUTE(m_routes, part, tcGETONLINE_USRS, AuctionSession, handleOnlineUsers);
    SESSION_ROUTE(m_routes, part, tcTELEPHONE_LINES, AuctionSession, handleTelephoneLines);
    SESSION_ROUTE(m_routes, part, tcPING, AuctionSession, handlePingAnswer);
    SESSION_ROUTE(m_routes, part, tcAUTHENTICATE, AuctionSession, handleLoginAnswer);
    SESSION_ROUTE(m_routes, part, tcNEGOTIATE, AuctionSession, handleBuildCheck);
    SESSION_ROUTE(m_routes, part, tcUPDATE_CLIENT_LIST, AuctionSession, handleLineInUse);
    SESSION_ROUTE(m_routes, part, tcClientConnect, AuctionSession, handleClientConnect);
    SESSION_ROUTE(m_routes, part, tcGetHelpURL, AuctionSession, handleHelpUrl);
    SESSION_ROUTE(m_routes, part, tcBROADCASTShutDownMsg, AuctionSession, handleShutdownBroadcast);
    SESSION_ROUTE(m_routes, part, tcBROADCASTServerMsg, AuctionSession, handleServerBroadcast);
    SESSION_ROUTE(m_routes, part, tcUSECOMPRESSION, AuctionSession, handleCompressionAnswer);
    SESSION_ROUTE(m_routes, part, tcGETTERMS, AuctionSession, handleTerms);
    SESSION_ROUTE(m_routes, part, tcGETCreditWarning, AuctionSession, handleCreditWarning);
    SESSION_ROUTE(m_routes, part, tcNOTIFYTIMER, AuctionSession, handleNotifyTimer);
    SESSION_ROUTE(m_routes, part, tcCHANGELotSTATE, AuctionSession, handleLotStateChanged);
    SESSION_ROUTE(m_routes, part, tcMsgToClient, AuctionSession, handleMessageToClient);
    SESSION_ROUTE(m_routes, part, tcGetTLFActivePageIndex, AuctionSession, handleActivePageIndex);
    SESSION_ROUTE(m_routes, part, tcGetIntervallPrices, AuctionSession, handleIntervalPrices);
    SESSION_ROUTE(m_routes, part, tcGetBiddingStates, AuctionSession, handleBiddingStates);
    SESSION_ROUTE(m_routes, part, tcInBidmoorProgress, AuctionSession, handleProgressStart);
    SESSION_ROUTE(m_routes, part, tcUpdateClientProgress, AuctionSession, handleProgressUpdate);
    SESSION_ROUTE(m_routes, part, tcFinClientProgress, AuctionSession, handleProgressFinish);
    m_saleLists->registerRoutes(m_routes);
    m_credit->registerRoutes(m_routes);
    m_buyerKeys->registerRoutes(m_routes);
    m_settings->registerRoutes(m_routes);
    m_reports->registerRoutes(m_routes);
    m_bidding->registerRoutes(m_routes);
}

QList<AuctionSession::Route> AuctionSession::routes() const
{
    QList<Route> all = m_routes.all();
    // Sorted by ascending opcode, so a listing does not depend on the order the route table keeps.
    std::sort(all.begin(), all.end(), [](const Route &a, const Route &b) { return a.opcode < b.opcode; });
    return all;
}

void AuctionSession::HandleConnecting()
{
    m_connecting = true;
    updateServerWait();
}

void AuctionSession::HandleDisconnected()
{
    m_connecting = false;
    // With the connection lost, waitingForServer is false, so the indicator hides and any pending
    // delay stops. The sale lists are told after that.
    m_connectionLost = true;
    updateServerWait();
    m_saleLists->connectionLost();
}

void AuctionSession::HandleConnected()
{
    // The version exchange is the first answer.
    m_connecting = false;
    updateServerWait();
    // Connecting has ended, so the wait from here on is for the first start-up answer, if the
    // chain's start sends a start-up request.
    followChain(ChainStart);
}

namespace {

// The packets whose handlers record a purchase line (in the purchase list and the day's log).
bool recordsPurchases(quint16 opcode)
{
    return opcode == tcUpdateSaleGOLV || opcode == tcUpdateSaleTLF2 || opcode == tcModifySaleTLF
        || opcode == tcCancelLanding;
}

} // namespace

void AuctionSession::HandleServerPacket(const TQlxHeader &h, const QByteArray &data)
{
    // A purchase that reached the program is recorded, also once the ending has begun.
    if (m_ending && !recordsPurchases(h.Opcode))
        return;
    // The header and payload are the connection's; copies keep them valid across nested loops.
    const TQlxHeader header = h;
    const QByteArray payload = data;
    try {
        // Pings and price ticks are logged with writeLog's second argument false; every other
        // packet gets true.
        const bool quiet = header.Opcode == tcPING || header.Opcode == tcSETNewPrice;
        // Every price tick passes here: the line is put together in one allocation, without
        // arg()'s five placeholder scans over a growing text.
        const QLatin1Char blank(' ');
        const QString line = QLatin1String("onData: ") % Opc2str(header.Opcode) % blank
                             % QString::number(header.Count) % blank % QString::number(header.N1) % blank
                             % QString::number(header.N2) % blank % QString::number(header.DataLen);
        writeLog(line, !quiet);
        // An opcode without a route has been logged above and is otherwise dropped.
        const Route *route = m_routes.find(header.Opcode);
        if (!route)
            return;
        // The observer sees the route's opcode and part name before the handler runs, even when
        // the handler then throws.
        if (m_dispatchObserver)
            m_dispatchObserver(route->opcode, route->name);
        route->handler(header, payload);
    } catch (...) {
        // What a handler raises is dropped, but leaves a trace.
        writeLog(QStringLiteral("HandleServerPacket %1: %2").arg(QString::number(header.Opcode), CurrentExceptionText()));
    }
}

// --- start-up conversation ---

void AuctionSession::handleCompressionAnswer(const TQlxHeader &h, const QByteArray &)
{
    if (!takeStartUpAnswer(h))
        return;
    // A Count of 1 means compression is on; any other value means off.
    emit compressionChanged(h.Count == 1);
    followChain(tcUSECOMPRESSION);
}

void AuctionSession::handleBuildCheck(const TQlxHeader &h, const QByteArray &d)
{
    if (!takeStartUpAnswer(h))
        return;
    // The server's build travels in Count. Any difference from this program's build, newer or
    // older, ends the program after the prompt.
    if (h.Count != m_ownBuild) {
        QPointer<AuctionSession> self(this);
        m_prompts.askForNewBuild(h.Count, m_ownBuild, payloadText(d));
        // The session may be gone after the prompt; if so, nothing more is touched.
        if (!self)
            return;
        m_program.endProgram(0);
        return;
    }
    askLogin();
}

void AuctionSession::askLogin()
{
    QPointer<AuctionSession> self(this);
    // A cancelled dialog gives no entry and ends the program.
    const std::optional<SessionPrompts::LoginEntry> entry = m_prompts.askLogin();
    if (!self || m_ending)
        return;
    if (!entry) {
        m_program.endProgram(0);
        return;
    }
    // Counts each login actually sent. handleLoginAnswer gives up after the third rejected one.
    ++m_loginAttempts;
    // Kept cut to 20 characters, the same 20 passed to EncodePassword. It is written into the user
    // record when the login is accepted.
    m_typedPassword = entry->password.left(20);
    // The payload is the upper-cased user name, a slash and the encoded password, in Windows-1252.
    // For example, "ab12" is sent as "AB12/" followed by the encoded password.
    m_loginPayload = cp1252::encode(entry->user.toUpper() + QLatin1Char('/') + EncodePassword(entry->password, 20));
    m_loginAsSeller = entry->seller;
    // Every try is the request that the build check's answer leads to.
    followChain(tcNEGOTIATE);
}

QStringList AuctionSession::NonFiniteShownFigures(const QByteArray &userRecord)
{
    QStringList names;
    // The offsets of TOUser's figures that the program only shows (KgThisYear, KrThisYear).
    static_assert(TOUser::Size == 252, "the offsets below follow TOUser's layout");
    // Each figure is an 8-byte little-endian double. The last one ends at byte 239, inside the
    // 252-byte record.
    const std::pair<int, const char *> shown[] = {{223, "KgThisYear"}, {231, "KrThisYear"}};
    for (const auto &[offset, name] : shown) {
        // A record too short for a figure skips it. At 230 bytes, 223 + 8 = 231 exceeds the size,
        // so neither figure is read.
        if (userRecord.size() < offset + 8)
            continue;
        const double value = qFromLittleEndian<double>(userRecord.constData() + offset);
        if (!std::isfinite(value))
            names << QLatin1String(name);
    }
    return names;
}

void AuctionSession::handleLoginAnswer(const TQlxHeader &h, const QByteArray &d)
{
    if (!takeStartUpAnswer(h))
        return;
    // A non-zero Count means the login was accepted; 0 means the name or password was refused.
    if (h.Count != 0) {
        const QStringList zeroed = NonFiniteShownFigures(d);
        const QList<TOUser> users = readRecords<TOUser>(d, 1);
        if (!zeroed.isEmpty())
            writeLog(QStringLiteral("Login answer: %1 not a finite number, shown as 0").arg(zeroed.join(QStringLiteral(", "))));
        if (users.isEmpty()) {
            // Never on as another user (the record of an earlier login, or user 0).
            writeLog(QStringLiteral("Login answer without a user record that can be read (%1 bytes): the login ends")
                         .arg(d.size()));
            m_prompts.showError(QStringLiteral("Svarið frá servaranum um brúkaran kundi ikki lesast, so innritanin "
                                               "endar her. Royn aftur seinni, ella set teg í samband við Kavrin."));
            m_program.endProgram(0);
            return;
        }
        // Set only once a record could be read. An existing m_user object is overwritten in place
        // rather than replaced.
        m_loginAccepted = true;
        if (!m_user)
            m_user = std::make_unique<TOUser>();
        *m_user = users.first();
        // The record's Password is replaced by the password typed, cut to 20 characters.
        m_user->Password = m_typedPassword;
        // No right from an earlier login survives this one; a key or the server grants it anew
        // (the answer to the key check may come before the terms are done).
        m_buyerKeys->setBiddingRight(false);
        followChain(tcAUTHENTICATE);
        return;
    }
    // Three refused logins end the program. The count includes the one just refused, so the third
    // wrong try ends here.
    if (m_loginAttempts >= 3) {
        m_prompts.showMessage(QStringLiteral("Tú hevur nú roynt at logga teg inn 3 ferðir uttan rætt nummar og loyniorð. "
                                          "Set teg ísamband við Kavrin ella Trivex fyri at fáa títt nummar og loyinorð"));
        m_program.endProgram(0);
        return;
    }
    // The message may outlive the session, so the retry follows only while the session still
    // exists and is not ending.
    QPointer<AuctionSession> self(this);
    m_prompts.showMessage(QStringLiteral("Skeivt brúkaranavn ella loyniorð."));
    if (!self || m_ending)
        return;
    askLogin();
}

void AuctionSession::handleCreditWarning(const TQlxHeader &h, const QByteArray &d)
{
    if (!takeStartUpAnswer(h))
        return;
    // The chain's next requests are sent before the warning text is stored. The text is kept for
    // later use and is not shown here.
    followChain(tcGETCreditWarning);
    m_creditWarningText = payloadText(d);
}

void AuctionSession::handleTerms(const TQlxHeader &h, const QByteArray &d)
{
    if (!takeStartUpAnswer(h))
        return;
    // Without an accepted login nothing follows, although the start-up answer has already been
    // taken.
    if (!m_user) {
        writeLog(QStringLiteral("Terms before an accepted login: ignored"));
        return;
    }
    const QString html = payloadText(d);
    // Only a buyer is asked to accept, and only when the terms contain more than whitespace. Every
    // other case goes straight on.
    if (Role() == UserRole::Buyer && !html.trimmed().isEmpty()) {
        // The terms stay in the program folder, agreed to or not.
        const QString path = AppPaths::programFile(QStringLiteral("terms.html"));
        QString why;
        // The file holds the raw payload bytes, not the decoded text. A failed save is only logged
        // and does not stop the login.
        if (!safefile::save(path, d, &why, false))
            writeLog(QStringLiteral("Could not save %1").arg(why));
        QPointer<AuctionSession> self(this);
        const bool accepted = m_prompts.acceptTerms(html);
        if (!self || m_ending)
            return;
        if (!accepted) {
            m_program.endProgram(0);
            return;
        }
    }
    // The next chain requests go out before the windows are set up for the role. loggedIn comes
    // last, after the bidding is set up.
    followChain(tcGETTERMS);
    QPointer<AuctionSession> self(this);
    m_windows.setUpForRole();
    if (!self || m_ending)
        return;
    // The holder's keys and the buyer's bidding right follow the role.
    m_bidding->SetupForRole();
    emit loggedIn();
}

void AuctionSession::handlePingAnswer(const TQlxHeader &, const QByteArray &) { emit pingAnswered(); }

// --- the session's own packets ---

void AuctionSession::handleNegotiateAnswer(const TQlxHeader &, const QByteArray &)
{
    // The negotiation answer reaches us once the connection is active; nothing to do.
}

void AuctionSession::handleTelephoneLineState(const TQlxHeader &h, const QByteArray &)
{
    if (!m_telephoneLineUsers)
        return;
    // N1 of 0 means not bidding and anything else means bidding; N2 names the user whose line
    // changed.
    const quint8 state = bidStateValue(h.N1 == 0 ? BidState::NotBidding : BidState::Bidding);
    for (int i = 0; i < m_telephoneLineUsers->Count(); ++i) {
        TOUser &u = m_telephoneLineUsers->Items(i);
        // Only the first line with that user number is updated.
        if (u.UserNo != h.N2)
            continue;
        u.BidState = state;
        if (m_user && m_user->UserNo == h.N2) {
            m_user->BidState = state;
            // Like a posted message: handled once this packet is done.
            QMetaObject::invokeMethod(this, &AuctionSession::ownBidStateChanged, Qt::QueuedConnection);
        }
        break;
    }
    // Emitted whether or not a user matched.
    emit telephoneLinesChanged();
}

void AuctionSession::handleLineInUse(const TQlxHeader &h, const QByteArray &)
{
    if (!m_telephoneLineUsers)
        return;
    for (int i = 0; i < m_telephoneLineUsers->Count(); ++i) {
        TOUser &u = m_telephoneLineUsers->Items(i);
        // Every entry with that user number flips, so the same packet received twice restores the
        // earlier state.
        if (u.UserNo == h.N1)
            u.LineActive = !u.LineActive;
    }
    emit telephoneLinesChanged();
}

void AuctionSession::handleOnlineUsers(const TQlxHeader &h, const QByteArray &d)
{
    // The chain's next requests go out first; the list is then rebuilt from Count records of the
    // payload.
    followChain(tcGETONLINE_USRS);
    if (!m_onlineUsers)
        m_onlineUsers = std::make_unique<TOUserList>();
    m_onlineUsers->Clear();
    m_onlineUsers->AddFromPayload(d, h.Count);
    emit onlineUsersChanged();
    // Only an auction holder checks, and only the first holder record in the list: a Clients value
    // above 1 on it gives the warning.
    if (Role() != UserRole::AuctionHolder)
        return;
    for (int i = 0; i < m_onlineUsers->Count(); ++i) {
        const TOUser &u = m_onlineUsers->Items(i);
        if (u.Role != roleValue(UserRole::AuctionHolder))
            continue;
        if (u.Clients > 1)
            m_prompts.showInformation(QStringLiteral("Ávaring, tað eru fleiri enn ein uppboðssøluhaldari á skipanani."));
        break;
    }
}

void AuctionSession::handleClientConnect(const TQlxHeader &, const QByteArray &d)
{
    // Before the first online users list, single connects are ignored.
    if (!m_onlineUsers)
        return;
    const QList<TOUser> users = readRecords<TOUser>(d, 1);
    if (users.isEmpty()) {
        writeLog(QStringLiteral("tcClientConnect without a whole user record (%1 bytes)").arg(d.size()));
        return;
    }
    const TOUser &user = users.first();
    for (int i = 0; i < m_onlineUsers->Count(); ++i) {
        const TOUser &u = m_onlineUsers->Items(i);
        // A record with the same user number and role is removed. The new record is then appended
        // at the end, so its place in the list changes.
        if (u.UserNo == user.UserNo && u.Role == user.Role) {
            m_onlineUsers->RemoveAt(i);
            break;
        }
    }
    m_onlineUsers->Add(user);
    emit onlineUsersChanged();
}

void AuctionSession::handleHelpUrl(const TQlxHeader &, const QByteArray &d) { m_helpUrl = payloadText(d).trimmed(); }

void AuctionSession::handleShutdownBroadcast(const TQlxHeader &h, const QByteArray &d)
{
    emit countdownStarted(payloadText(d), h.Count);
}

void AuctionSession::handleServerBroadcast(const TQlxHeader &, const QByteArray &d)
{
    emit serverMessageArrived(payloadText(d));
}

void AuctionSession::handleNotifyTimer(const TQlxHeader &, const QByteArray &) {}

void AuctionSession::handleLotStateChanged(const TQlxHeader &, const QByteArray &) {}

void AuctionSession::handleMessageToClient(const TQlxHeader &h, const QByteArray &d)
{
    // Shown only when Count is this user's number and N1 this user's role; before a login nothing
    // is shown.
    if (!m_user || m_user->UserNo != h.Count || m_user->Role != h.N1)
        return;
    emit serverMessageArrived(payloadText(d));
}

void AuctionSession::handleActivePageIndex(const TQlxHeader &, const QByteArray &d)
{
    bool ok = false;
    const int index = payloadText(d).trimmed().toInt(&ok);
    // A payload that is not a whole number leaves the earlier index in place.
    if (ok)
        m_activePageIndex = index;
}

void AuctionSession::handleProgressStart(const TQlxHeader &h, const QByteArray &d)
{
    // A negative N1 is passed on as 0.
    emit progressStarted(qMax(0, h.N1), payloadText(d));
}

void AuctionSession::handleProgressUpdate(const TQlxHeader &h, const QByteArray &) { emit progressStepped(h.N1); }

void AuctionSession::handleProgressFinish(const TQlxHeader &, const QByteArray &) { emit progressFinished(); }

// --- the lists the clock works on ---

void AuctionSession::handleTelephoneLines(const TQlxHeader &h, const QByteArray &d)
{
    // The chain's next requests go out before the list is replaced and the signal is emitted.
    followChain(tcTELEPHONE_LINES);
    if (!m_telephoneLineUsers)
        m_telephoneLineUsers = std::make_unique<TOUserList>();
    m_telephoneLineUsers->Clear();
    m_telephoneLineUsers->AddFromPayload(d, h.Count);
    emit telephoneLinesChanged();
}

void AuctionSession::handleBiddingStates(const TQlxHeader &h, const QByteArray &d)
{
    followChain(tcGetBiddingStates);
    // replaceRecordList works on the store's own pointer. The bidding was given references to
    // these same members through TAuctionData, so it reads whatever list is left there.
    replaceRecordList(m_auction.AuctionUsers, d, h.Count);
    emit auctionUsersChanged();
}

void AuctionSession::handleIntervalPrices(const TQlxHeader &h, const QByteArray &d)
{
    followChain(tcGetIntervallPrices);
    // No signal follows the interval prices.
    replaceRecordList(m_auction.IntervallPrices, d, h.Count);
}
