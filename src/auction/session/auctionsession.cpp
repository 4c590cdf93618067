#include "auctionsession.h"

#include "salelistbuild.h"
#include "saleupdates.h"

#include "auction/net/loginpassword.h"
#include "shared/apppaths.h"
#include "shared/cp1252.h"
#include "shared/Pelmor_errors.h"

#include <QHash>
#include <QPointer>
#include <QSaveFile>
#include <QStringBuilder>
#include <exception>

namespace {

QString payloadText(const QByteArray &d) { return cp1252::decode(d); }


bool isStartUpAnswer(int opcode)
{
    return opcode == tcUSECOMPRESSION || opcode == tcNEGOTIATE || opcode == tcAUTHENTICATE
        || opcode == tcGETCreditWarning || opcode == tcGETTERMS;
}

} // namespace

// The session as its bidding sees it: the send path, the user, the telephone sale's header and
// the logs are the session's; what needs a window goes on to the session's host.
class AuctionSession::BiddingLink : public BiddingHost
{
public:
    explicit BiddingLink(AuctionSession &session) : m_session(session) {}

    bool SendPacket(const TQlxHeader &header, const QByteArray &payload) override
    {
        return !m_session.m_ending && m_session.m_sender && m_session.m_sender(header, payload);
    }
    TOUser *User() override { return m_session.User(); }
    const TSale *SaleHeader() override { return m_session.TelephoneSale(); }
    void WriteLog(const QString &text) override { m_session.m_host.writeLog(text, true); }
    void AppendMessageLog(const QString &text) override { m_session.m_host.appendMessageLog(text); }
    void ActivatePing() override { m_session.m_host.activatePing(); }
    void CloseNewRoundDialog() override { m_session.m_host.closeNewRoundDialog(); }
    void ShowNewRoundDialog(const TNewRoundPreset &preset) override { m_session.m_host.showNewRoundDialog(preset); }
    void ShowTelephoneLines(const QList<TOUser> &notBidding) override { m_session.m_host.showTelephoneLines(notBidding); }
    void RefreshTelephoneLines() override { m_session.m_host.refreshTelephoneLines(); }

private:
    AuctionSession &m_session;
};

// The credit as the bidding asks for it: the session's frame and its credit-low dialog.
class AuctionSession::CreditRights : public TBidRights
{
public:
    explicit CreditRights(AuctionSession &session) : m_session(session) {}
    double AvailableCredit() override { return m_session.AvailableCredit(); }
    void ShowCreditLow(bool revokeRight, const std::function<void(bool)> &) override
    {
        m_session.ShowCreditLow(revokeRight);
    }

private:
    AuctionSession &m_session;
};

AuctionSession::AuctionSession(SessionHost &host, quint16 ownBuild, QObject *parent)
    : QObject(parent), m_host(host), m_ownBuild(ownBuild),
      m_saleListChain([this](const SaleListRequest &r) { SendRequest(quint16(r.opcode), 0, r.step); }),
      m_purchaseLog(std::make_unique<PurchaseLog>(AppPaths::programFile(QStringLiteral("Keyp")))), m_biddingLink(std::make_unique<BiddingLink>(*this)),
      m_bidding(std::make_unique<BiddingState>(*m_biddingLink, m_auction.data()))
{
    try {
        m_buyerKeyRegistry = std::make_unique<TBuyerKeyRegistry>();
    } catch (...) {
        writeLog(QStringLiteral("Buyer key registry: %1").arg(CurrentExceptionText()));
    }
    installCreditRights();
    m_reshapeTimer.setSingleShot(true);
    m_reshapeTimer.setInterval(ReshapeDelayMs);
    connect(&m_reshapeTimer, &QTimer::timeout, this, &AuctionSession::reshapeNow);
    connect(m_purchaseLog.get(), &PurchaseLog::writeFailed, this, [this](const QString &error) {
        writeLog(QStringLiteral("Purchase log: %1").arg(error));
        // Told once, until the log has caught up: the purchases are kept meanwhile.
        if (!m_purchaseLogTrouble.isEmpty())
            return;
        m_purchaseLogTrouble = PurchaseLogTroubleText(error);
        emit purchaseLogTroubleChanged();
    });
    connect(m_purchaseLog.get(), &PurchaseLog::caughtUp, this, [this] {
        writeLog(QStringLiteral("Purchase log: the kept purchases are written"));
        if (m_purchaseLogTrouble.isEmpty())
            return;
        m_purchaseLogTrouble.clear();
        emit purchaseLogTroubleChanged();
    });
    // The bidding follows the lists the session keeps; a window hears the same signals after it.
    connect(this, &AuctionSession::telephoneLinesChanged, this, [this] {
        onBidding("telephoneLinesChanged", [this] { feedTelephoneLines(); });
    });
    connect(this, &AuctionSession::auctionUsersChanged, this, [this] {
        onBidding("auctionUsersChanged", [this] { m_bidding->FillBiddingGrid(); });
    });
    connect(this, &AuctionSession::ownBidStateChanged, this, [this] {
        onBidding("ownBidStateChanged", [this] { m_bidding->OwnBidStateChanged(); });
    });
}

void AuctionSession::installCreditRights()
{
    m_creditRights = std::make_unique<CreditRights>(*this);
    m_bidding->SetBidRights(m_creditRights.get());
}

template <class F>
void AuctionSession::onBidding(const char *where, F &&f)
{
    try {
        f();
    } catch (...) {
        writeLog(QLatin1String(where) + QStringLiteral(": ") + CurrentExceptionText());
    }
}

void AuctionSession::feedTelephoneLines()
{
    QList<TOUser> users;
    if (m_telephoneLineUsers)
        for (int i = 0; i < m_telephoneLineUsers->Count(); ++i)
            users.append(m_telephoneLineUsers->Items(i));
    m_bidding->SetTelephoneLineUsers(users);
}

AuctionSession::~AuctionSession() = default;

std::optional<UserRole> AuctionSession::Role() const
{
    if (!m_user)
        return std::nullopt;
    return static_cast<UserRole>(m_user->Role);
}

const TSale *AuctionSession::TelephoneSale() const
{
    return m_telephoneSaleHeader ? &*m_telephoneSaleHeader : nullptr;
}

qint64 AuctionSession::RetainedBytes() const { return m_saleLists.retainedBytes() + m_receivedMessageBytes; }

// --- the send path ---

void AuctionSession::SendRequest(quint16 opcode, quint16 count, qint32 n1, qint32 n2, const QByteArray &payload)
{
    if (m_ending)
        return;
    if (!m_sender || !m_sender(MakeHeader(opcode, count, n1, n2), payload)) {
        writeLog(QStringLiteral("%1 not sent: no connection").arg(Opc2str(opcode)));
        return;
    }
    // The reports that the server finishes with its answer: only an answer asked for shows one.
    if (opcode == tcGETStateReport)
        m_stateReportAsked = true;
    else if (opcode == tcGetStats && count == 3)
        m_receivedMessagesAsked = true;
}

void AuctionSession::sendChainRequest(const ChainRequest &r)
{
    quint16 count = 0;
    switch (r.count) {
    case ChainRequest::CountFrom::Zero: break;
    case ChainRequest::CountFrom::OwnBuild: count = m_ownBuild; break;
    case ChainRequest::CountFrom::UserNo: count = m_user ? quint16(m_user->UserNo) : 0; break;
    }
    if (isStartUpAnswer(r.opcode))
        m_awaitedStartUpAnswer = r.opcode;
    if (r.login)
        SendRequest(r.opcode, count, r.n1, m_loginAsSeller ? 1 : 0, m_loginPayload);
    else
        SendRequest(r.opcode, count, r.n1);
}

std::optional<ChainLink> AuctionSession::followChain(quint16 answer, qint32 n1, bool emptyPayload)
{
    std::optional<ChainLink> link = FindChainLink(answer, n1, Role(), emptyPayload);
    if (link)
        for (const ChainRequest &r : std::as_const(link->next))
            sendChainRequest(r);
    return link;
}

bool AuctionSession::takeStartUpAnswer(const TQlxHeader &h)
{
    if (h.Opcode != m_awaitedStartUpAnswer) {
        writeLog(QStringLiteral("%1 not asked for now: ignored").arg(Opc2str(h.Opcode)));
        return false;
    }
    m_awaitedStartUpAnswer = 0;
    return true;
}

// --- dispatch ---

#define ROUTE(op, fn) {op, #fn, &AuctionSession::fn}

const QList<AuctionSession::Route> &AuctionSession::Routes()
{
    static const QList<Route> routes = {
        ROUTE(tcBASE_NEGOTIATE, HandleNegotiateAnswer),
        ROUTE(tcSETNEWSTATE_ME, HandleTelephoneLineState),
        ROUTE(tcGETONLINE_USRS, HandleOnlineUsers),
        ROUTE(tcSETNEWSTATE_ME2, HandleAuctionUserState),
        ROUTE(tcCHANGEPASSWORD, HandleChangePasswordAnswer),
        ROUTE(tcTELEPHONE_LINES, HandleTelephoneLines),
        ROUTE(tcGETSaleListGOLV2, HandleFloorSaleStep),
        ROUTE(tcGETSaleListTLF2, HandleTelephoneSaleStep),
        ROUTE(tcGETCreditList, HandleCreditList),
        ROUTE(tcCreditListRefrsh, HandleCreditListRefresh),
        ROUTE(tcStartCreditRefrsh, HandleStartCreditRefresh),
        ROUTE(tcPING, HandlePingAnswer),
        ROUTE(tcAUTHENTICATE, HandleLoginAnswer),
        ROUTE(tcNEGOTIATE, HandleBuildCheck),
        ROUTE(tcUPDATE_CLIENT_LIST, HandleLineInUse),
        ROUTE(tcClientConnect, HandleClientConnect),
        ROUTE(tcGetHelpURL, HandleHelpUrl),
        ROUTE(tcBROADCASTShutDownMsg, HandleShutdownBroadcast),
        ROUTE(tcBROADCASTServerMsg, HandleServerBroadcast),
        ROUTE(tcMsgFromCli, HandleChatLine),
        ROUTE(tcGetStats, HandleStats),
        ROUTE(tcUSECOMPRESSION, HandleCompressionAnswer),
        ROUTE(tcGETTERMS, HandleTerms),
        ROUTE(tcGETCreditWarning, HandleCreditWarning),
        ROUTE(tcGETStateReport, HandleStateReport),
        ROUTE(tcNOTIFYTIMER, HandleNotifyTimer),
        ROUTE(tcWONBid, HandleWonBid),
        ROUTE(tcCHANGELotSTATE, HandleLotStateChanged),
        ROUTE(tcNEWSaleGOLV, HandleNewFloorSale),
        ROUTE(tcUpdateSaleGOLV, HandleFloorPurchase),
        ROUTE(tcUpdateCredit, HandleCreditUpdate),
        ROUTE(tcAdminCreditList, HandleAdminCreditList),
        ROUTE(tcMsgToClient, HandleMessageToClient),
        ROUTE(tcCancelLanding, HandleCancelLanding),
        ROUTE(tcUpdateSaleTLF2, HandleTelephonePurchase),
        ROUTE(tcModifySaleTLF, HandleTelephoneSaleModify),
        ROUTE(tcGetMyCredit, HandleOwnCredit),
        ROUTE(tcGetKeyparaSeljara, HandleBuyerSellerNumbers),
        ROUTE(tcGetTLFActivePageIndex, HandleActivePageIndex),
        ROUTE(tcUpdateIntervallPrices, HandleIntervalPriceUpdate),
        ROUTE(tcGetIntervallPrices, HandleIntervalPrices),
        ROUTE(tcActivateNewLot, HandleNewLot),
        ROUTE(tcGetLotInfoList, HandleLotList),
        ROUTE(tcLotInfoListRefresh, HandleLotListRefresh),
        ROUTE(tcActivateNewBidRound, HandleBidRoundStarted),
        ROUTE(tcSETNewPrice, HandleNewPrice),
        ROUTE(tcSetClientGuid, HandleClientGuid),
        ROUTE(tcWONBid2, HandleRoundResult),
        ROUTE(tcUpdateSettingsXML, HandleServerSetting),
        ROUTE(tcGetBiddingStates, HandleBiddingStates),
        ROUTE(tcInBidmoorProgress, HandleProgressStart),
        ROUTE(tcUpdateClientProgress, HandleProgressUpdate),
        ROUTE(tcFinClientProgress, HandleProgressFinish),
        ROUTE(tcGetBuyerKeys, HandleBuyerKeys),
        ROUTE(tcChkBuyerKey, HandleBuyerKeyAnswer),
        ROUTE(tcUpdateBuyerKey, HandleBuyerKeyAnswer),
        ROUTE(tcPostBuyerKey, HandleBuyerKeyAnswer),
        ROUTE(tcDeleteBuyerKey, HandleBuyerKeyAnswer),
        ROUTE(tcAdminUpdateBuyerKey, HandleBuyerKeyAnswer),
        ROUTE(tcInternetBiddingAllowed, HandleBuyerKeyAnswer),
        ROUTE(tcGetBuyerKeyLock, HandleBuyerLocks),
        ROUTE(tcLockBuyerKey, HandleLockBuyerKey),
        ROUTE(tcGetSaleListSortorder, HandleSaleListSortOrder),
    };
    return routes;
}

#undef ROUTE

void AuctionSession::HandleDisconnected()
{
    m_saleListChain.Reset();
    const qsizetype unshown =
        std::count_if(m_updatesDuringDownload.cbegin(), m_updatesDuringDownload.cend(), [](const HeldUpdate &u) { return !u.shown; });
    if (unshown > 0)
        writeLog(QStringLiteral("Connection gone during a download: %1 purchases that no list showed yet are not shown")
                     .arg(unshown));
    m_updatesDuringDownload.clear();
}

void AuctionSession::HandleConnected()
{
    followChain(ChainStart);
}

void AuctionSession::HandleServerPacket(const TQlxHeader &h, const QByteArray &data)
{
    if (m_ending)
        return;
    // The header and payload are the connection's; copies keep them valid across nested loops.
    const TQlxHeader header = h;
    const QByteArray payload = data;
    try {
        const bool quiet = header.Opcode == tcPING || header.Opcode == tcSETNewPrice;
        // Every price tick passes here: the line is put together in one allocation, without
        // arg()'s five placeholder scans over a growing text.
        const QLatin1Char blank(' ');
        const QString line = QLatin1String("onData: ") % Opc2str(header.Opcode) % blank
                             % QString::number(header.Count) % blank % QString::number(header.N1) % blank
                             % QString::number(header.N2) % blank % QString::number(header.DataLen);
        writeLog(line, !quiet);
        static const QHash<int, Route> table = [] {
            QHash<int, Route> t;
            for (const Route &r : Routes())
                t.insert(r.opcode, r);
            return t;
        }();
        const auto it = table.constFind(header.Opcode);
        if (it == table.constEnd())
            return;
        if (m_dispatchObserver)
            m_dispatchObserver(it->opcode, it->name);
        (this->*(it->handler))(header, payload);
    } catch (...) {
        // What a handler raises is dropped, but leaves a trace.
        writeLog(QStringLiteral("HandleServerPacket %1: %2").arg(header.Opcode).arg(CurrentExceptionText()));
    }
}

// --- start-up conversation ---

void AuctionSession::HandleCompressionAnswer(const TQlxHeader &h, const QByteArray &)
{
    if (!takeStartUpAnswer(h))
        return;
    m_host.compressionChanged(h.Count == 1);
    followChain(tcUSECOMPRESSION);
}

void AuctionSession::HandleBuildCheck(const TQlxHeader &h, const QByteArray &d)
{
    if (!takeStartUpAnswer(h))
        return;
    if (h.Count != m_ownBuild) {
        QPointer<AuctionSession> self(this);
        m_host.askForNewBuild(h.Count, m_ownBuild, payloadText(d));
        if (!self)
            return;
        m_host.endProgram(0);
        return;
    }
    askLogin();
}

void AuctionSession::askLogin()
{
    QPointer<AuctionSession> self(this);
    const std::optional<SessionHost::LoginEntry> entry = m_host.askLogin();
    if (!self || m_ending)
        return;
    if (!entry) {
        m_host.endProgram(0);
        return;
    }
    ++m_loginAttempts;
    m_typedPassword = entry->password.left(20);
    m_loginPayload = cp1252::encode(entry->user.toUpper() + QLatin1Char('/') + EncodePassword(entry->password, 20));
    m_loginAsSeller = entry->seller;
    // Every try is the request that the build check's answer leads to.
    followChain(tcNEGOTIATE);
}

void AuctionSession::HandleLoginAnswer(const TQlxHeader &h, const QByteArray &d)
{
    if (!takeStartUpAnswer(h))
        return;
    if (h.Count != 0) {
        m_loginAccepted = true;
        if (!m_user)
            m_user = std::make_unique<TOUser>();
        const QList<TOUser> users = readRecords<TOUser>(d, 1);
        if (users.isEmpty())
            writeLog(QStringLiteral("Login answer without a whole user record (%1 bytes)").arg(d.size()));
        else
            *m_user = users.first();
        m_user->Password = m_typedPassword;
        // No right from an earlier login survives this one; a key or the server grants it anew
        // (the answer to the key check may come before the terms are done).
        m_bidding->SetBiddingRight(false);
        followChain(tcAUTHENTICATE);
        return;
    }
    if (m_loginAttempts >= 3) {
        m_host.showMessage(QStringLiteral("Tú hevur nú roynt at logga teg inn 3 ferðir uttan rætt nummar og loyniorð. "
                                          "Set teg ísamband við Kavrin ella Trivex fyri at fáa títt nummar og loyinorð"));
        m_host.endProgram(0);
        return;
    }
    QPointer<AuctionSession> self(this);
    m_host.showMessage(QStringLiteral("Skeivt brúkaranavn ella loyniorð."));
    if (!self || m_ending)
        return;
    askLogin();
}

void AuctionSession::HandleCreditWarning(const TQlxHeader &h, const QByteArray &d)
{
    if (!takeStartUpAnswer(h))
        return;
    followChain(tcGETCreditWarning);
    m_creditWarningText = payloadText(d);
}

void AuctionSession::HandleTerms(const TQlxHeader &h, const QByteArray &d)
{
    if (!takeStartUpAnswer(h))
        return;
    if (!m_user) {
        writeLog(QStringLiteral("Terms before an accepted login: ignored"));
        return;
    }
    const QString html = payloadText(d);
    if (Role() == UserRole::Buyer && !html.trimmed().isEmpty()) {
        // The terms stay in the program folder, agreed to or not.
        const QString path = AppPaths::programFile(QStringLiteral("terms.html"));
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(d) != d.size() || !f.commit())
            writeLog(QStringLiteral("Could not save %1").arg(path));
        QPointer<AuctionSession> self(this);
        const bool accepted = m_host.acceptTerms(html);
        if (!self || m_ending)
            return;
        if (!accepted) {
            m_host.endProgram(0);
            return;
        }
    }
    followChain(tcGETTERMS);
    QPointer<AuctionSession> self(this);
    m_host.setUpForRole();
    if (!self || m_ending)
        return;
    // The holder's keys and the buyer's bidding right follow the role.
    m_bidding->SetupForRole();
    emit loggedIn();
}

void AuctionSession::HandlePingAnswer(const TQlxHeader &, const QByteArray &) { m_host.pingAnswered(); }

// --- the session's own packets ---

void AuctionSession::HandleNegotiateAnswer(const TQlxHeader &, const QByteArray &)
{
    // The negotiation answer reaches us once the connection is active; nothing to do.
}

void AuctionSession::HandleTelephoneLineState(const TQlxHeader &h, const QByteArray &)
{
    if (!m_telephoneLineUsers)
        return;
    const quint8 state = bidStateValue(h.N1 == 0 ? BidState::NotBidding : BidState::Bidding);
    for (int i = 0; i < m_telephoneLineUsers->Count(); ++i) {
        TOUser &u = m_telephoneLineUsers->Items(i);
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
    emit telephoneLinesChanged();
}

void AuctionSession::HandleLineInUse(const TQlxHeader &h, const QByteArray &)
{
    if (!m_telephoneLineUsers)
        return;
    for (int i = 0; i < m_telephoneLineUsers->Count(); ++i) {
        TOUser &u = m_telephoneLineUsers->Items(i);
        if (u.UserNo == h.N1)
            u.LineActive = !u.LineActive;
    }
    emit telephoneLinesChanged();
}

void AuctionSession::HandleOnlineUsers(const TQlxHeader &h, const QByteArray &d)
{
    followChain(tcGETONLINE_USRS);
    if (!m_onlineUsers)
        m_onlineUsers = std::make_unique<TOUserList>();
    m_onlineUsers->Clear();
    m_onlineUsers->AddFromPayload(d, h.Count);
    emit onlineUsersChanged();
    if (Role() != UserRole::AuctionHolder)
        return;
    for (int i = 0; i < m_onlineUsers->Count(); ++i) {
        const TOUser &u = m_onlineUsers->Items(i);
        if (u.Role != roleValue(UserRole::AuctionHolder))
            continue;
        if (u.Clients > 1)
            m_host.showInformation(QStringLiteral("Ávaring, tað eru fleiri enn ein uppboðssøluhaldari á skipanani."));
        break;
    }
}

void AuctionSession::HandleClientConnect(const TQlxHeader &, const QByteArray &d)
{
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
        if (u.UserNo == user.UserNo && u.Role == user.Role) {
            m_onlineUsers->RemoveAt(i);
            break;
        }
    }
    m_onlineUsers->Add(user);
    emit onlineUsersChanged();
}

void AuctionSession::HandleHelpUrl(const TQlxHeader &, const QByteArray &d) { m_helpUrl = payloadText(d).trimmed(); }

void AuctionSession::HandleShutdownBroadcast(const TQlxHeader &h, const QByteArray &d)
{
    m_host.startCountdown(payloadText(d), h.Count);
}

void AuctionSession::HandleServerBroadcast(const TQlxHeader &, const QByteArray &d)
{
    m_host.showServerMessage(payloadText(d));
}

void AuctionSession::HandleChatLine(const TQlxHeader &, const QByteArray &d)
{
    const QString text = payloadText(d);
    m_host.appendMessageLog(text);
    m_host.showChatLine(text);
}

void AuctionSession::HandleNotifyTimer(const TQlxHeader &, const QByteArray &) {}

void AuctionSession::HandleLotStateChanged(const TQlxHeader &, const QByteArray &) {}

void AuctionSession::HandleMessageToClient(const TQlxHeader &h, const QByteArray &d)
{
    if (!m_user || m_user->UserNo != h.Count || m_user->Role != h.N1)
        return;
    m_host.showServerMessage(payloadText(d));
}

void AuctionSession::HandleActivePageIndex(const TQlxHeader &, const QByteArray &d)
{
    bool ok = false;
    const int index = payloadText(d).trimmed().toInt(&ok);
    if (ok)
        m_activePageIndex = index;
}

void AuctionSession::HandleProgressStart(const TQlxHeader &h, const QByteArray &d)
{
    m_host.progressStarted(qMax(0, h.N1), payloadText(d));
}

void AuctionSession::HandleProgressUpdate(const TQlxHeader &h, const QByteArray &) { m_host.progressStepped(h.N1); }

void AuctionSession::HandleProgressFinish(const TQlxHeader &, const QByteArray &) { m_host.progressFinished(); }

void AuctionSession::HandleStats(const TQlxHeader &h, const QByteArray &d)
{
    if (h.Count == 3) {
        if (!m_receivedMessagesAsked) {
            writeLog(QStringLiteral("tcGetStats: received messages (%1 bytes) that this client did not ask for: ignored")
                         .arg(d.size()));
            return;
        }
        // N1 1: the last line has come; the reports show the list.
        if (h.N1 == 1) {
            m_receivedMessagesAsked = false;
            emit receivedMessagesComplete();
            return;
        }
        if (RetainedBytes() + d.size() > RetainedBytesCap) {
            writeLog(QStringLiteral("tcGetStats: received message of %1 bytes not kept, %2 bytes already kept")
                         .arg(d.size()).arg(RetainedBytes()));
            return;
        }
        m_receivedMessages.append(d);
        m_receivedMessageBytes += d.size();
        return;
    }
    if (h.Count <= 8)
        writeLog(payloadText(d));
}

void AuctionSession::HandleStateReport(const TQlxHeader &, const QByteArray &d)
{
    if (!m_stateReportAsked) {
        writeLog(QStringLiteral("tcGETStateReport: a report (%1 bytes) that this client did not ask for: ignored").arg(d.size()));
        return;
    }
    m_stateReportAsked = false;
    if (d.size() > ReportAnswerCap) {
        // Not read: the wait for it ends with nothing shown.
        writeLog(QStringLiteral("tcGETStateReport: a report of %1 bytes is over the %2 bytes a report may have; not shown")
                     .arg(d.size()).arg(ReportAnswerCap));
        emit stateReportArrived(QByteArray());
        return;
    }
    emit stateReportArrived(d);
}

void AuctionSession::ClearReceivedMessages()
{
    m_receivedMessages.clear();
    m_receivedMessageBytes = 0;
}

// --- lists the clock works on ---

void AuctionSession::forwardToClock(const TQlxHeader &h, const QByteArray &d)
{
    m_bidding->HandlePacket(h, d);
}

void AuctionSession::HandleTelephoneLines(const TQlxHeader &h, const QByteArray &d)
{
    followChain(tcTELEPHONE_LINES);
    if (!m_telephoneLineUsers)
        m_telephoneLineUsers = std::make_unique<TOUserList>();
    m_telephoneLineUsers->Clear();
    m_telephoneLineUsers->AddFromPayload(d, h.Count);
    emit telephoneLinesChanged();
}

void AuctionSession::HandleBiddingStates(const TQlxHeader &h, const QByteArray &d)
{
    followChain(tcGetBiddingStates);
    replaceRecordList(m_auction.AuctionUsers, d, h.Count);
    emit auctionUsersChanged();
}

void AuctionSession::HandleIntervalPrices(const TQlxHeader &h, const QByteArray &d)
{
    followChain(tcGetIntervallPrices);
    replaceRecordList(m_auction.IntervallPrices, d, h.Count);
}

void AuctionSession::HandleAuctionUserState(const TQlxHeader &h, const QByteArray &d) { forwardToClock(h, d); }
void AuctionSession::HandleWonBid(const TQlxHeader &h, const QByteArray &d) { forwardToClock(h, d); }
void AuctionSession::HandleIntervalPriceUpdate(const TQlxHeader &h, const QByteArray &d) { forwardToClock(h, d); }
void AuctionSession::HandleNewLot(const TQlxHeader &h, const QByteArray &d) { forwardToClock(h, d); }
void AuctionSession::HandleLotList(const TQlxHeader &h, const QByteArray &d) { forwardToClock(h, d); }
void AuctionSession::HandleLotListRefresh(const TQlxHeader &h, const QByteArray &d) { forwardToClock(h, d); }
void AuctionSession::HandleBidRoundStarted(const TQlxHeader &h, const QByteArray &d) { forwardToClock(h, d); }
void AuctionSession::HandleNewPrice(const TQlxHeader &h, const QByteArray &d) { forwardToClock(h, d); }
void AuctionSession::HandleRoundResult(const TQlxHeader &h, const QByteArray &d) { forwardToClock(h, d); }

// --- sale lists ---

void AuctionSession::storeSaleStep(int opcode, const TQlxHeader &h, const QByteArray &d)
{
    // Whatever the server sends, the lists kept stay under the cap together with the messages.
    const qint64 budget = RetainedBytesCap - m_receivedMessageBytes;
    switch (m_saleLists.store(opcode, h.N1, h.Count, d, budget)) {
    case SaleListDownload::Stored::UnknownStep:
        writeLog(QStringLiteral("%1: unknown step %2, %3 bytes dropped").arg(Opc2str(opcode)).arg(h.N1).arg(d.size()));
        return;
    case SaleListDownload::Stored::Cut:
        writeLog(QStringLiteral("%1 step %2: only the records that fit in %3 bytes kept")
                     .arg(Opc2str(opcode)).arg(h.N1).arg(RetainedBytesCap));
        break;
    case SaleListDownload::Stored::Whole:
        break;
    }
    // Step 0 carries the sale's header; without one there is no such sale today.
    const bool telephone = opcode == tcGETSaleListTLF2;
    // The header is the one the lists were stored with, asked for or not (the bidders' grid and
    // the purchases follow it at once).
    if (telephone && h.N1 == 0) {
        telephoneSaleHeaderArrived();
        if (!panelsChanged())
            return;
    }
    const bool hasRecords = h.N1 != 0 || (telephone ? m_saleLists.telephone().sale : m_saleLists.floor().sale);
    const SaleListChain::Outcome outcome =
        telephone ? m_saleListChain.TelephoneAnswer(h.N1, hasRecords) : m_saleListChain.FloorAnswer(h.N1, hasRecords);
    if (!outcome.accepted) {
        writeLog(QStringLiteral("%1 step %2 not asked for: the download goes on as it was").arg(Opc2str(opcode)).arg(h.N1));
        return;
    }
    m_stepArrival.insert((qint64(opcode) << 32) | quint32(h.N1), ++m_arrivals);
    if (!telephone && !FloorStepLogName(h.N1).isEmpty())
        writeLog(FloorStepLogName(h.N1));
    if (!telephone && (outcome.noFloorSale || !outcome.caption.isEmpty())) {
        // ShowDownloadStep: the floor panel tells which step is under way.
        m_floorPanelText = outcome.noFloorSale ? salelisttexts::NoFloorSale : outcome.caption;
        if (!panelsChanged())
            return;
    }
    followSaleListChain(outcome);
}

void AuctionSession::telephoneSaleHeaderArrived()
{
    const std::optional<TSale> &sale = m_saleLists.telephone().sale;
    // A day without a telephone sale gets an empty header: nothing of an earlier day's (its
    // fees and mackerel flags, sale id, date) may decide fees, lists or the purchase log's day.
    m_telephoneSaleHeader = sale ? *sale : TSale();
    m_telephonePanelText = sale ? QString() : salelisttexts::NoTelephoneSale;
    m_lotsAndPurchases = LotsAndPurchasesViewFor(TelephoneSale(), Role().value_or(UserRole::Guest));
    if (m_lotsAndPurchases.listsShown)
        m_bidding->LotList().FillLotList(m_auction.Lots.get());
    // The bidders are shown by the sale's flags.
    onBidding("telephoneSaleHeaderArrived", [this] { m_bidding->FillBiddingGrid(); });
}

bool AuctionSession::panelsChanged()
{
    QPointer<AuctionSession> self(this);
    emit saleListPanelsChanged();
    return self && !m_ending;
}

void AuctionSession::followSaleListChain(const SaleListChain::Outcome &outcome)
{
    if (outcome.noTelephoneSale)
        m_noTelephoneSale = true;
    if (outcome.noFloorSale)
        m_noFloorSale = true;
    if (outcome.waitStep) {
        QPointer<AuctionSession> self(this);
        m_host.saleListWaitStepped(outcome.caption);
        if (!self || m_ending)
            return;
    }
    if (!outcome.finished)
        return;
    // A newer sale list was announced during this download and is being fetched already: the
    // lists are built once, from it, instead of showing these for a moment.
    if (outcome.restarted) {
        writeLog(QStringLiteral("Sale lists downloaded; a newer sale list is fetched"));
        return;
    }
    QList<HeldResult> unshown;
    try {
        m_mergedSaleList.reset();
        m_saleData = BuildSaleData(m_saleLists, m_saleListSorts);
        unshown = replayUpdatesOnto(*m_saleData);
        m_mergedSaleList = std::make_unique<TMergedSaleList>(BuildMergedSaleList(*m_saleData));
    } catch (...) {
        writeLog(QStringLiteral("Sale lists: %1").arg(CurrentExceptionText()));
    }
    m_saleListsDownloaded = true;
    writeLog(QStringLiteral("Sale lists downloaded"));
    if (isBuyer())
        ComputeDayPurchase(DayPurchaseKind::Telephone, m_user->UserNo, m_user->Name1);
    RefreshCredit();
    QPointer<AuctionSession> self(this);
    m_host.saleListWaitFinished();
    if (!self || m_ending)
        return;
    emit saleListsDownloaded();
    // The purchases that came while there were no lists to show them on, in the order they came:
    // now their lines, log items and credit checks, as if they had come now.
    for (const HeldResult &r : std::as_const(unshown)) {
        if (!self || m_ending)
            return;
        applySaleUpdate(r.what, r.kind, r.result, false);
    }
}

namespace {

// The download step whose answer holds what an update changes: an update that arrives after
// that answer is not in it.
std::pair<int, qint32> stepHolding(const TQlxHeader &h)
{
    switch (h.Opcode) {
    case tcUpdateSaleTLF2: return {tcGETSaleListTLF2, 16};
    case tcCancelLanding: return {tcGETSaleListTLF2, 14};
    case tcUpdateSaleGOLV: return {tcGETSaleListGOLV2, 4};
    case tcModifySaleTLF:
        switch (h.Count) {
        case 14: return {tcGETSaleListTLF2, 14};
        case 15: return {tcGETSaleListTLF2, 15};
        case 16: return {tcGETSaleListTLF2, 16};
        case 17: return {tcGETSaleListTLF2, 17};
        default: break;
        }
        break;
    default: break;
    }
    return {0, -1};
}

} // namespace

bool AuctionSession::holdDuringDownload(const TQlxHeader &h, const QByteArray &d, bool shown)
{
    // A download is under way, or the first one has not begun yet (the start-up asks for the sort
    // order that starts it): what comes now is for lists that do not exist yet, or soon not any more.
    const bool downloading = m_saleListChain.running() || (m_loginAccepted && !m_saleData);
    if (!downloading || stepHolding(h).second < 0)
        return false;
    // A download takes a moment; a server that floods updates meanwhile must not fill the memory.
    if (m_updatesDuringDownload.size() >= MaxUpdatesDuringDownload) {
        writeLog(QStringLiteral("%1 during the download: not kept for the new lists").arg(Opc2str(h.Opcode)));
        return false;
    }
    m_updatesDuringDownload.append({h, d, ++m_arrivals, shown});
    return true;
}

void AuctionSession::logPurchaseOnNoList(const TQlxHeader &h, const QByteArray &d)
{
    if (h.Opcode == tcUpdateSaleTLF2) {
        const auto record = WireImage<TTLFPurchaseUpdate>::parse(d);
        if (record)
            writeLog(QStringLiteral("Telephone purchase %1 (action %2) on sale line %3: no sale list holds that line; "
                                    "not shown")
                         .arg(record->Fields.Id).arg(h.N1).arg(record->Fields.LineId));
        return;
    }
    writeLog(QStringLiteral("Floor purchase of the partis \"%1\": no sale list holds them; not shown")
                 .arg(TFloorPurchaseHead::partiList(d).trimmed()));
}

QList<AuctionSession::HeldResult> AuctionSession::replayUpdatesOnto(SaleData &data)
{
    const PurchaseViewer v = viewer();
    QList<HeldResult> unshown;
    // The last record of each telephone purchase seen in this download: a change described from
    // lists that hold it already takes its old figures from there.
    QHash<qint32, TTLFPurchaseUpdate> lastRecord;
    for (const HeldUpdate &u : std::as_const(m_updatesDuringDownload)) {
        const auto [opcode, step] = stepHolding(u.header);
        const quint64 answered = m_stepArrival.value((qint64(opcode) << 32) | quint32(step), 0);
        // The answer that holds it came after it: the lists have it already.
        const bool inAnswer = answered != 0 && u.arrival < answered;
        std::optional<TTLFPurchaseUpdate> record;
        if (u.header.Opcode == tcUpdateSaleTLF2)
            if (const auto image = WireImage<TTLFPurchaseUpdate>::parse(u.payload))
                record = image->Fields;
        const std::optional<TTLFPurchaseUpdate> earlier =
            record && lastRecord.contains(record->Id) ? std::optional(lastRecord.value(record->Id)) : std::nullopt;
        if (record)
            lastRecord.insert(record->Id, *record);
        if (u.shown) {
            // Shown and logged when it arrived; here only the lists take it. Not answered in this
            // download means no such sale today.
            if (answered == 0 || inAnswer)
                continue;
            switch (u.header.Opcode) {
            case tcUpdateSaleTLF2: ApplyTelephonePurchase(data, u.header, u.payload, v); break;
            case tcCancelLanding: ApplyLandingCancel(data, u.header); break;
            case tcUpdateSaleGOLV: ApplyFloorPurchase(data, u.header, u.payload, v); break;
            case tcModifySaleTLF: ApplyTelephoneRecordUpdate(data, u.header, u.payload); break;
            default: break;
            }
            continue;
        }
        // A purchase no list showed when it came: the new lists take it (or hold it already), and
        // its line is made now.
        const UpdateMode mode = inAnswer ? UpdateMode::Describe : UpdateMode::Apply;
        HeldResult held;
        if (answered == 0) {
            // no such sale in this download
        } else if (u.header.Opcode == tcUpdateSaleTLF2) {
            held = {"Telephone purchase", DayPurchaseKind::Telephone,
                    ApplyTelephonePurchase(data, u.header, u.payload, v, mode, earlier)};
        } else if (u.header.Opcode == tcUpdateSaleGOLV) {
            held = {"Floor purchase", DayPurchaseKind::Floor, ApplyFloorPurchase(data, u.header, u.payload, v, mode)};
            if (held.result.partiIds.isEmpty())
                held.result.notice.reset();
        }
        if (held.result.notice)
            unshown.append(held);
        else
            logPurchaseOnNoList(u.header, u.payload);
    }
    m_updatesDuringDownload.clear();
    return unshown;
}

bool AuctionSession::saleStepAsked(int opcode, const TQlxHeader &h, const QByteArray &d)
{
    if (m_saleListChain.awaits(opcode, h.N1))
        return true;
    // Stored, it would replace the lists shown (and the frame over them) with a part of a list
    // that no download asked for.
    writeLog(QStringLiteral("%1 step %2 (%3 bytes) not asked for by a download: ignored")
                 .arg(Opc2str(opcode)).arg(h.N1).arg(d.size()));
    return false;
}

void AuctionSession::HandleTelephoneSaleStep(const TQlxHeader &h, const QByteArray &d)
{
    if (!saleStepAsked(tcGETSaleListTLF2, h, d))
        return;
    {
        QPointer<AuctionSession> self(this);
        emit telephoneSaleStepArrived();
        if (!self || m_ending)
            return;
    }
    storeSaleStep(tcGETSaleListTLF2, h, d);
}

void AuctionSession::HandleFloorSaleStep(const TQlxHeader &h, const QByteArray &d)
{
    if (!saleStepAsked(tcGETSaleListGOLV2, h, d))
        return;
    storeSaleStep(tcGETSaleListGOLV2, h, d);
}

void AuctionSession::HandleNewFloorSale(const TQlxHeader &, const QByteArray &)
{
    if (!m_loginAccepted)
        return;
    // A new sale list: the downloads run again from the sort order on, once the running one is over.
    if (!m_saleListChain.NewSaleList())
        writeLog(QStringLiteral("New sale list: fetched when the running download is over"));
    QString folderError;
    addPurchaseLine(QString(), PurchaseBanner, true, &folderError);
    QPointer<AuctionSession> self(this);
    emit purchaseListChanged();
    if (!self || m_ending)
        return;
    onBidding("HandleNewFloorSale", [this] { m_bidding->ClearBidWonLines(); });
    if (!folderError.isEmpty())
        m_host.showError(folderError);
}

PurchaseViewer AuctionSession::viewer() const
{
    PurchaseViewer v;
    if (m_user) {
        v.role = static_cast<UserRole>(m_user->Role);
        v.userNo = m_user->UserNo;
    }
    return v;
}

void AuctionSession::addPurchaseLine(const QString &text, int event, bool logIt, QString *folderError)
{
    const UserRole role = viewer().role;
    if (logIt && PurchaseLogAllowed(TelephoneSale(), role)) {
        const FloorSaleRecords &floor = m_saleLists.floor();
        const TDateTime saleTime = PurchaseLogSaleTime(TelephoneSale(), floor.sale ? &*floor.sale : nullptr);
        QString error;
        if (m_purchaseLog->Append(text, event, saleTime, &error) == PurchaseLog::Result::FolderFailed) {
            *folderError = error;
            writeLog(QStringLiteral("Purchase log: %1").arg(error));
        }
    }
    m_purchaseList.Add(text, event, PurchasesVisible(TelephoneSale(), role));
}

void AuctionSession::AddPurchaseLine(const QString &text, int event, bool logIt)
{
    QString folderError;
    addPurchaseLine(text, event, logIt, &folderError);
    QPointer<AuctionSession> self(this);
    emit purchaseListChanged();
    if (self && !m_ending && !folderError.isEmpty())
        m_host.showError(folderError);
}

void AuctionSession::BeepForPurchase()
{
    const TSale *sale = TelephoneSale();
    if (!(sale && sale->MackerelSale))
        emit purchaseBeep();
}

void AuctionSession::applySaleUpdate(const char *what, DayPurchaseKind kind, const SaleUpdateResult &result,
                                     bool reshapes)
{
    QString folderError;
    if (result.notice)
        addPurchaseLine(result.notice->text, result.notice->event, true, &folderError);
    // The merged list reads quantities and purchases from the lines whenever asked; only a change
    // of which lines exist, or of their kind, needs it built anew.
    if (result.changed && reshapes) {
        try {
            m_mergedSaleList = std::make_unique<TMergedSaleList>(BuildMergedSaleList(*m_saleData));
        } catch (...) {
            writeLog(QStringLiteral("%1: %2").arg(QLatin1String(what), CurrentExceptionText()));
        }
    }
    // The buyers' day purchases follow the change, then their credit is checked; a shortage only
    // posts the credit-low dialog, so nothing here waits for a window.
    for (const FloorBuyerRecalc &r : result.recalcs)
        ComputeDayPurchase(kind, r.BuyerNo, r.BuyerName);
    for (const qint32 buyerNo : result.creditChecks)
        CheckCreditAfterPurchase(buyerNo);
    if (result.changed || !result.recalcs.isEmpty())
        RefreshCredit();
    QPointer<AuctionSession> self(this);
    if (result.changed)
        emit saleDataChanged(result.lineIds, result.partiIds);
    if (!self || m_ending)
        return;
    if (result.notice)
        emit purchaseListChanged();
    if (!self || m_ending)
        return;
    if (result.notice && result.marked)
        BeepForPurchase();
    if (!self || m_ending)
        return;
    if (!folderError.isEmpty())
        m_host.showError(folderError);
}

void AuctionSession::HandleFloorPurchase(const TQlxHeader &h, const QByteArray &d)
{
    SaleUpdateResult result;
    if (m_saleData)
        result = ApplyFloorPurchase(*m_saleData, h, d, viewer());
    // A parti no list shown holds: during a download the new lists may hold it.
    const bool found = !result.partiIds.isEmpty();
    if (holdDuringDownload(h, d, found)) {
        if (!found)
            result.notice.reset();
    } else if (!found) {
        logPurchaseOnNoList(h, d);
    }
    if (m_saleData)
        applySaleUpdate("Floor purchase", DayPurchaseKind::Floor, result, false);
}

void AuctionSession::HandleCancelLanding(const TQlxHeader &h, const QByteArray &d)
{
    holdDuringDownload(h, d, true);
    if (!m_saleData)
        return;
    const SaleUpdateResult result = ApplyLandingCancel(*m_saleData, h);
    QPointer<AuctionSession> self(this);
    applySaleUpdate("Landing cancel", DayPurchaseKind::Telephone, result, true);
    if (self && !m_ending && result.changed)
        emit saleListReshaped();
    if (self && !m_ending && result.changed)
        emit landingCancelApplied(h.Count, h.N1);
}

void AuctionSession::HandleTelephonePurchase(const TQlxHeader &h, const QByteArray &d)
{
    SaleUpdateResult result;
    if (m_saleData)
        result = ApplyTelephonePurchase(*m_saleData, h, d, viewer());
    // A line no list shown holds: during a download the new lists may hold it.
    if (!holdDuringDownload(h, d, result.notice.has_value()) && !result.notice)
        logPurchaseOnNoList(h, d);
    if (m_saleData)
        applySaleUpdate("Telephone purchase", DayPurchaseKind::Telephone, result, false);
}

void AuctionSession::HandleTelephoneSaleModify(const TQlxHeader &h, const QByteArray &d)
{
    holdDuringDownload(h, d, true);
    if (!m_saleData)
        return;
    const SaleUpdateResult result = ApplyTelephoneRecordUpdate(*m_saleData, h, d);
    applySaleUpdate("Telephone record", DayPurchaseKind::Telephone, result, false);
    if (result.changed)
        reshapeSoon();
}

void AuctionSession::reshapeSoon()
{
    // A server sends record changes in bursts (thousands of lines inserted one packet each, each
    // packet dispatched from an event of its own): the merged list and the views over it are built
    // at most once per ReshapeDelayMs while the burst lasts, not once per packet. Until then the
    // merged list shows the lines it had, each looked up again by its key.
    if (!m_reshapeTimer.isActive())
        m_reshapeTimer.start();
}

void AuctionSession::reshapeNow()
{
    if (m_ending || !m_saleData)
        return;
    try {
        m_mergedSaleList = std::make_unique<TMergedSaleList>(BuildMergedSaleList(*m_saleData));
    } catch (...) {
        writeLog(QStringLiteral("Telephone record: %1").arg(CurrentExceptionText()));
    }
    emit saleListReshaped();
}

void AuctionSession::HandleBuyerSellerNumbers(const TQlxHeader &h, const QByteArray &d)
{
    if (!m_buyerSellerNos)
        m_buyerSellerNos = std::make_unique<TKeypariNrSkipaNrList>();
    m_buyerSellerNos->Clear();
    m_buyerSellerNos->AddFromPayload(d, h.Count);
    followChain(tcGetKeyparaSeljara);
}

void AuctionSession::HandleSaleListSortOrder(const TQlxHeader &h, const QByteArray &d)
{
    // Only a logged-in user's download: a server that answers nobody before the login would
    // leave a download started then waiting for ever, and the real one would never start.
    if (!m_loginAccepted) {
        writeLog(QStringLiteral("%1 before the login: ignored").arg(Opc2str(tcGetSaleListSortorder)));
        return;
    }
    // The order applies to the download it starts; one arriving while a download runs starts none
    // and leaves that download's order as it is.
    TSaleListSortList sorts;
    sorts.Load(d, h.Count);
    const SaleListChain::Outcome outcome = m_saleListChain.SortOrderArrived();
    if (!outcome.accepted) {
        writeLog(QStringLiteral("%1 during a download: ignored").arg(Opc2str(tcGetSaleListSortorder)));
        return;
    }
    m_saleListSortOrder = readRecords<TSaleListSort>(d, h.Count);
    m_saleListSorts = std::move(sorts);
    // A new download: what an earlier one held back is in this one's answers. What no list has
    // shown yet stays, to be shown from this one's lists.
    m_updatesDuringDownload.removeIf([](const HeldUpdate &u) { return u.shown; });
    m_stepArrival.clear();
    m_noTelephoneSale = false;
    m_noFloorSale = false;
}

// The credit and buyer-key handlers are in sessioncredit.cpp.
