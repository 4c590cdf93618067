// The server-packet dispatcher of the main window and the handlers that belong to no other
// part of it. Handlers of the clock, the sale lists, credit and buyer keys keep the records in
// their lists and send the next request of the start-up chain.
#include "cliMain.h"

#include "auctionclock.h"

#include "msgfromsrv.h"
#include "shutdowntim.h"
#include "textmessage.h"

#include "shared/Pelmor_dialogs.h"
#include "auction/net/buyerkeys.h"
#include "shared/cp1252.h"
#include "auction/net/lotrecords.h"
#include "shared/prompt.h"
#include "auction/net/qlxprotocol.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>

namespace {

QString payloadText(const QByteArray &d)
{
    return cp1252::decode(d);
}

} // namespace

#define ROUTE(op, fn) {op, #fn, &TdfrmCliMain::fn}

const QList<TdfrmCliMain::Route> &TdfrmCliMain::Routes()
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

void TdfrmCliMain::HandleServerPacket(const TThreadInfo *, const TQlxHeader &h, const QByteArray &data)
{
    if (m_ending)
        return;
    // The header and payload are the connection's; copies keep them valid across nested loops.
    const TQlxHeader header = h;
    const QByteArray payload = data;
    try {
        const bool quiet = header.Opcode == tcPING || header.Opcode == tcSETNewPrice;
        WriteLog(QStringLiteral("onData: %1 %2 %3 %4 %5")
                     .arg(Opc2str(header.Opcode))
                     .arg(header.Count)
                     .arg(header.N1)
                     .arg(header.N2)
                     .arg(header.DataLen),
                 !quiet);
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
        // Bidmoor drops what a handler raises, but leaves a trace of it.
        WriteLog(QStringLiteral("HandleServerPacket %1: %2").arg(header.Opcode).arg(CurrentExceptionText()));
    }
}

// --- handled here ---

void TdfrmCliMain::HandleNegotiateAnswer(const TQlxHeader &, const QByteArray &)
{
    // The negotiation answer reaches us once the connection is active; nothing to do.
}

void TdfrmCliMain::HandleTelephoneLineState(const TQlxHeader &h, const QByteArray &)
{
    if (!m_telephoneLineUsers)
        return;
    const quint8 state = h.N1 == 0 ? 2 : 0;
    for (int i = 0; i < m_telephoneLineUsers->Count(); ++i) {
        TOUser &u = m_telephoneLineUsers->Items(i);
        if (u.UserNo != h.N2)
            continue;
        u.BidState = state;
        if (m_user && m_user->UserNo == h.N2) {
            m_user->BidState = state;
            PostBidStateChanged();
        }
        break;
    }
    SplitTelephoneLineUsers();
}

void TdfrmCliMain::HandleLineInUse(const TQlxHeader &h, const QByteArray &)
{
    if (!m_telephoneLineUsers)
        return;
    for (int i = 0; i < m_telephoneLineUsers->Count(); ++i) {
        TOUser &u = m_telephoneLineUsers->Items(i);
        if (u.UserNo == h.N1)
            u.LineActive = !u.LineActive;
    }
    SplitTelephoneLineUsers();
}

void TdfrmCliMain::HandleOnlineUsers(const TQlxHeader &h, const QByteArray &d)
{
    SendRequest(tcGetSaleListSortorder);
    SendRequest(tcGetHelpURL);
    SendRequest(tcGetTLFActivePageIndex);
    SendRequest(tcUpdateSettingsXML, 0, 5);
    if (!m_onlineUsers)
        m_onlineUsers = std::make_unique<TOUserList>();
    m_onlineUsers->Clear();
    m_onlineUsers->AddFromPayload(d, h.Count);
    if (m_user && m_user->Role == roleAuctionHolder) {
        for (int i = 0; i < m_onlineUsers->Count(); ++i) {
            const TOUser &u = m_onlineUsers->Items(i);
            if (u.Role != roleAuctionHolder)
                continue;
            if (u.Clients > 1)
                ShowInfoDialog(QStringLiteral("Ávaring, tað eru fleiri enn ein uppboðssøluhaldari á skipanani."));
            break;
        }
    }
}

void TdfrmCliMain::HandleClientConnect(const TQlxHeader &, const QByteArray &d)
{
    if (!m_onlineUsers)
        return;
    const QList<TOUser> users = readRecords<TOUser>(d, 1);
    if (users.isEmpty()) {
        WriteLog(QStringLiteral("tcClientConnect without a whole user record (%1 bytes)").arg(d.size()));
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
    // The sale-list frame's on-line list follows once the frame exists.
}

void TdfrmCliMain::HandleHelpUrl(const TQlxHeader &, const QByteArray &d)
{
    m_helpUrl = payloadText(d).trimmed();
}

void TdfrmCliMain::HandleShutdownBroadcast(const TQlxHeader &h, const QByteArray &d)
{
    startCountdown(payloadText(d), h.Count);
}

void TdfrmCliMain::HandleServerBroadcast(const TQlxHeader &, const QByteArray &d)
{
    ensureMessageWindow();
    m_msgFromSrv->ShowServerMessage(payloadText(d));
}

void TdfrmCliMain::HandleChatLine(const TQlxHeader &, const QByteArray &d)
{
    const QString text = payloadText(d);
    AppendMessageLog(text);
    if (m_chatFrame)
        m_chatFrame->ShowChatLine(text);
}

void TdfrmCliMain::HandleNotifyTimer(const TQlxHeader &, const QByteArray &) {}

void TdfrmCliMain::HandleLotStateChanged(const TQlxHeader &, const QByteArray &) {}

void TdfrmCliMain::HandleMessageToClient(const TQlxHeader &h, const QByteArray &d)
{
    if (!m_user || m_user->UserNo != h.Count || m_user->Role != h.N1)
        return;
    ensureMessageWindow();
    m_msgFromSrv->ShowServerMessage(payloadText(d));
}

void TdfrmCliMain::HandleActivePageIndex(const TQlxHeader &, const QByteArray &d)
{
    bool ok = false;
    const int index = payloadText(d).trimmed().toInt(&ok);
    if (ok)
        m_activePageIndex = index;
}

void TdfrmCliMain::HandleProgressStart(const TQlxHeader &h, const QByteArray &d)
{
    m_progressWait->setRange(0, qMax(0, h.N1));
    m_progressWait->setValue(0);
    m_lblProgressTitle->setText(payloadText(d));
    m_panWaitProgress->show();
}

void TdfrmCliMain::HandleProgressUpdate(const TQlxHeader &h, const QByteArray &)
{
    m_progressWait->setValue(qBound(m_progressWait->minimum(), int(h.N1), m_progressWait->maximum()));
}

void TdfrmCliMain::HandleProgressFinish(const TQlxHeader &, const QByteArray &)
{
    m_progressWait->setValue(m_progressWait->maximum());
    m_panWaitProgress->hide();
}

void TdfrmCliMain::HandleChangePasswordAnswer(const TQlxHeader &h, const QByteArray &)
{
    ShowPlainMessage(h.N1 == 1 ? QStringLiteral("Loyniorð broytt")
                       : QStringLiteral("Loyinorð er ikki rætt.. Vinarliga set teg ísamband við Kavrin"));
}

void TdfrmCliMain::HandleStats(const TQlxHeader &h, const QByteArray &d)
{
    if (h.Count == 3) {
        if (h.N1 != 1)
            m_receivedMessages.append(d);
        // N1 1: the received-messages report (shown by the reports).
        return;
    }
    if (h.Count <= 8)
        WriteLog(payloadText(d));
}

void TdfrmCliMain::HandleStateReport(const TQlxHeader &, const QByteArray &) {}

void TdfrmCliMain::HandleServerSetting(const TQlxHeader &, const QByteArray &) {}

// --- clock and bidding ---

void TdfrmCliMain::SplitTelephoneLineUsers()
{
    QList<TOUser> users;
    if (m_telephoneLineUsers)
        for (int i = 0; i < m_telephoneLineUsers->Count(); ++i)
            users.append(m_telephoneLineUsers->Items(i));
    m_clock->SetTelephoneLineUsers(users);
}

void TdfrmCliMain::PostBidStateChanged()
{
    // WM_BIDSTATECHANGED: handled once the packet that changed the state is done.
    QMetaObject::invokeMethod(this, [this] { guarded("WM_BIDSTATECHANGED", [this] { HandleBidStateChanged(); }); },
                              Qt::QueuedConnection);
}

void TdfrmCliMain::HandleBidStateChanged() {}

void TdfrmCliMain::HandleAuctionUserState(const TQlxHeader &h, const QByteArray &d) { m_clock->HandlePacket(h, d); }

void TdfrmCliMain::HandleTelephoneLines(const TQlxHeader &h, const QByteArray &d)
{
    if (!m_telephoneLineUsers)
        m_telephoneLineUsers = std::make_unique<TOUserList>();
    m_telephoneLineUsers->Clear();
    m_telephoneLineUsers->AddFromPayload(d, h.Count);
    // Asks for the lot list and the bidding states and splits the users.
    m_clock->HandlePacket(h, d);
}

void TdfrmCliMain::HandleWonBid(const TQlxHeader &h, const QByteArray &d) { m_clock->HandlePacket(h, d); }
void TdfrmCliMain::HandleIntervalPriceUpdate(const TQlxHeader &h, const QByteArray &d) { m_clock->HandlePacket(h, d); }

void TdfrmCliMain::HandleIntervalPrices(const TQlxHeader &h, const QByteArray &d) { m_clock->HandlePacket(h, d); }

void TdfrmCliMain::HandleNewLot(const TQlxHeader &h, const QByteArray &d) { m_clock->HandlePacket(h, d); }

void TdfrmCliMain::HandleLotList(const TQlxHeader &h, const QByteArray &d) { m_clock->HandlePacket(h, d); }

void TdfrmCliMain::HandleLotListRefresh(const TQlxHeader &h, const QByteArray &d) { m_clock->HandlePacket(h, d); }

void TdfrmCliMain::HandleBidRoundStarted(const TQlxHeader &h, const QByteArray &d) { m_clock->HandlePacket(h, d); }
void TdfrmCliMain::HandleNewPrice(const TQlxHeader &h, const QByteArray &d) { m_clock->HandlePacket(h, d); }
void TdfrmCliMain::HandleRoundResult(const TQlxHeader &h, const QByteArray &d) { m_clock->HandlePacket(h, d); }

void TdfrmCliMain::HandleBiddingStates(const TQlxHeader &h, const QByteArray &d) { m_clock->HandlePacket(h, d); }

// --- sale lists ---

void TdfrmCliMain::sendSaleListStep(int opcode, int step)
{
    SendRequest(quint16(opcode), 0, step);
}

void TdfrmCliMain::HandleTelephoneSaleStep(const TQlxHeader &h, const QByteArray &d)
{
    m_saleListSteps.insert(tcGETSaleListTLF2 * 1000 + h.N1, d);
    switch (h.N1) {
    case 0:
        if (d.isEmpty())
            sendSaleListStep(tcGETSaleListGOLV2, 0);
        else
            sendSaleListStep(tcGETSaleListTLF2, 14);
        break;
    case 14: sendSaleListStep(tcGETSaleListTLF2, 20); break;
    case 20: sendSaleListStep(tcGETSaleListTLF2, 15); break;
    case 15: sendSaleListStep(tcGETSaleListTLF2, 16); break;
    case 16: sendSaleListStep(tcGETSaleListTLF2, 17); break;
    case 17: sendSaleListStep(tcGETSaleListGOLV2, 0); break;
    default:
        WriteLog(QStringLiteral("Unknown telephone-sale step %1").arg(h.N1));
        break;
    }
}

void TdfrmCliMain::HandleFloorSaleStep(const TQlxHeader &h, const QByteArray &d)
{
    m_saleListSteps.insert(tcGETSaleListGOLV2 * 1000 + h.N1, d);
    static const QMap<int, int> next = {{0, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 9}, {9, 10},
                                        {10, 13}, {13, 20}, {20, 11}, {11, 12}, {12, 8}};
    if (h.N1 == 0 && d.isEmpty()) {
        ShowSaleListFrame();
        return;
    }
    if (h.N1 == 8) {
        ShowSaleListFrame();
        return;
    }
    const auto it = next.constFind(h.N1);
    if (it == next.constEnd()) {
        WriteLog(QStringLiteral("Unknown floor-sale step %1").arg(h.N1));
        return;
    }
    sendSaleListStep(tcGETSaleListGOLV2, *it);
}

void TdfrmCliMain::ShowSaleListFrame()
{
    m_saleListsDownloaded = true;
    WriteLog(QStringLiteral("Sale lists downloaded"));
}

void TdfrmCliMain::HandleNewFloorSale(const TQlxHeader &, const QByteArray &)
{
    if (!m_loginAccepted)
        return;
    SendRequest(tcGetSaleListSortorder);
}

void TdfrmCliMain::HandleFloorPurchase(const TQlxHeader &, const QByteArray &) {}
void TdfrmCliMain::HandleCancelLanding(const TQlxHeader &, const QByteArray &) {}
void TdfrmCliMain::HandleTelephonePurchase(const TQlxHeader &, const QByteArray &) {}
void TdfrmCliMain::HandleTelephoneSaleModify(const TQlxHeader &, const QByteArray &) {}

void TdfrmCliMain::HandleBuyerSellerNumbers(const TQlxHeader &h, const QByteArray &d)
{
    if (!m_buyerSellerNos)
        m_buyerSellerNos = std::make_unique<TKeypariNrSkipaNrList>();
    m_buyerSellerNos->Clear();
    m_buyerSellerNos->AddFromPayload(d, h.Count);
    SendRequest(tcGETCreditList, 0, 19);
    SendRequest(tcGETONLINE_USRS);
}

void TdfrmCliMain::HandleSaleListSortOrder(const TQlxHeader &, const QByteArray &d)
{
    m_saleListSortOrder = d;
    sendSaleListStep(tcGETSaleListTLF2, 0);
}

// --- credit ---

void TdfrmCliMain::HandleCreditList(const TQlxHeader &h, const QByteArray &d)
{
    if (!m_loginAccepted)
        return;
    if (h.N1 == 19) {
        SendRequest(tcGETCreditList, 0, 18);
    } else if (h.N1 == 18) {
        if (!m_dayPurchases)
            m_dayPurchases = std::make_unique<TDayPurchaseList>();
        m_dayPurchases->Clear();
        m_dayPurchases->AddFromPayload(d, h.Count);
    }
}

void TdfrmCliMain::HandleCreditListRefresh(const TQlxHeader &, const QByteArray &)
{
    SendRequest(tcGETCreditList, 0, 19);
}

void TdfrmCliMain::HandleStartCreditRefresh(const TQlxHeader &, const QByteArray &)
{
    if (!m_user)
        return;
    if (m_user->Role == roleGuest || m_user->Role == roleBuyer)
        SendRequest(tcGetMyCredit, quint16(m_user->UserNo));
    else if (m_user->Role == roleAuctionHolder || m_user->Role == roleAccounting)
        SendRequest(tcAdminCreditList);
}

void TdfrmCliMain::HandleCreditUpdate(const TQlxHeader &, const QByteArray &) {}

void TdfrmCliMain::RefreshCredit() {}

void TdfrmCliMain::HandleAdminCreditList(const TQlxHeader &h, const QByteArray &d)
{
    if (!m_adminCredits)
        m_adminCredits = std::make_unique<TOBuyerCreditList>();
    m_adminCredits->Clear();
    m_adminCredits->AddFromPayload(d, h.Count);
}

void TdfrmCliMain::HandleOwnCredit(const TQlxHeader &, const QByteArray &d)
{
    const QList<TOBuyerCredit> credits = readRecords<TOBuyerCredit>(d, 1);
    if (credits.isEmpty()) {
        WriteLog(QStringLiteral("tcGetMyCredit without a whole credit record (%1 bytes)").arg(d.size()));
        return;
    }
    m_ownCredit = credits.first();
}

void TdfrmCliMain::HandleBuyerLocks(const TQlxHeader &h, const QByteArray &d)
{
    SendRequest(tcGetKeyparaSeljara);
    LoadBuyerLocks(d, h.Count);
}

void TdfrmCliMain::HandleLockBuyerKey(const TQlxHeader &, const QByteArray &) {}

// --- buyer keys ---

void TdfrmCliMain::HandleClientGuid(const TQlxHeader &h, const QByteArray &)
{
    // The client id of the session: every bid request carries it.
    SessionClientId = h.N1;
    WriteLog(QString::number(h.N1));
}

void TdfrmCliMain::HandleBuyerKeys(const TQlxHeader &h, const QByteArray &d)
{
    SendRequest(tcGetBuyerKeyLock);
    LoadBuyerKeys(d, h.Count);
}

void TdfrmCliMain::HandleBuyerKeyAnswer(const TQlxHeader &, const QByteArray &) {}
