#pragma once
// One connection's session with the auction server, without a window: the send path, the
// logged-in user, every list the server sends (parsed once, when it arrives), the routing table
// from opcode to handler, the handlers that need no window, the start-up conversation
// (startupchain.h) and the bidding (biddingstate.h), which the clock's packets and the changes to
// the lists it works on reach without a window in between. What needs a window goes through
// SessionHost; what changed is signalled.
// Several sessions can live in one process: nothing here is global.
//
// Re-entrancy: a host call may run a nested event loop in which further packets are dispatched.
// Handlers therefore hold ids, never pointers into the lists, across a host call, and check that
// the session still lives and is not ending afterwards.
#include "auctiondata.h"
#include "biddingstate.h"
#include "buyercredit.h"
#include "mergedsalelist.h"
#include "purchaselist.h"
#include "saledata.h"
#include "salelistchain.h"
#include "salelistdownload.h"
#include "saleupdates.h"
#include "sessionhost.h"
#include "startupchain.h"

#include "auction/net/auctionroles.h"
#include "auction/net/buyerkeys.h"
#include "auction/net/lotrecords.h"
#include "auction/net/qlxpacket.h"
#include "auction/net/qlxtypes.h"
#include "auction/net/salerecords.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class AuctionSession : public QObject
{
    Q_OBJECT
public:
    // Queues a packet for the server; false when there is no connection.
    using Sender = std::function<bool(const TQlxHeader &, const QByteArray &)>;
    // Called with each routed opcode and its handler's name before the handler runs.
    using DispatchObserver = std::function<void(int opcode, const char *handler)>;

    // What the session keeps of the sale lists and received messages together, in wire bytes. A
    // day's lists are well under a megabyte; anything beyond this is logged and dropped.
    static constexpr qint64 RetainedBytesCap = 32 * 1024 * 1024;
    // How long record changes (335) may wait before the merged list and its views show them.
    static constexpr int ReshapeDelayMs = 250;
    // A report answer (216) larger than this is logged and not read.
    static constexpr qint64 ReportAnswerCap = 16 * 1024 * 1024;
    // The live updates kept during one download to be applied to its new lists.
    static constexpr int MaxUpdatesDuringDownload = 20000;

    AuctionSession(SessionHost &host, quint16 ownBuild, QObject *parent = nullptr);
    ~AuctionSession() override;

    void setSender(Sender sender) { m_sender = std::move(sender); }
    void setDispatchObserver(DispatchObserver observer) { m_dispatchObserver = std::move(observer); }

    // --- the send path ---
    // Sends a request made with MakeHeader; nothing is sent once the session is ending.
    void SendRequest(quint16 opcode, quint16 count = 0, qint32 n1 = 0, qint32 n2 = 0,
                     const QByteArray &payload = QByteArray());
    // The program is ending: nothing is sent and no packet is handled any more.
    void setEnding() { m_ending = true; }
    bool Ending() const { return m_ending; }

    // --- the connection ---
    // The connection is up: the start-up conversation begins.
    void HandleConnected();
    // The connection is gone: a sale-list download that ran is over, and none is pending.
    void HandleDisconnected();
    // Every packet: one log line, then the routing table.
    void HandleServerPacket(const TQlxHeader &header, const QByteArray &data);

    using Handler = void (AuctionSession::*)(const TQlxHeader &, const QByteArray &);
    struct Route
    {
        int opcode;
        const char *name;
        Handler handler;
    };
    // Every opcode the client acts on, with its handler's name.
    static const QList<Route> &Routes();

    // --- what the session holds ---
    quint16 OwnBuild() const { return m_ownBuild; }
    TOUser *User() const { return m_user.get(); }
    std::optional<UserRole> Role() const;
    bool LoginAccepted() const { return m_loginAccepted; }
    int LoginAttempts() const { return m_loginAttempts; }
    QString HelpUrl() const { return m_helpUrl; }
    QString CreditWarningText() const { return m_creditWarningText; }
    int ActivePageIndex() const { return m_activePageIndex; }
    // Nothing until their first packet.
    TOUserList *OnlineUsers() const { return m_onlineUsers.get(); }
    TOUserList *TelephoneLineUsers() const { return m_telephoneLineUsers.get(); }
    TDayPurchaseList *DayPurchases() const { return m_dayPurchases.get(); }
    TKeypariNrSkipaNrList *BuyerSellerNos() const { return m_buyerSellerNos.get(); }
    TOBuyerCreditList *AdminCredits() const { return m_adminCredits.get(); }
    const std::optional<TOBuyerCredit> &OwnCredit() const { return m_ownCredit; }
    const QList<QByteArray> &ReceivedMessages() const { return m_receivedMessages; }
    // A new request for the received messages starts an empty list.
    void ClearReceivedMessages();
    const QList<TSaleListSort> &SaleListSortOrder() const { return m_saleListSortOrder; }
    const SaleListDownload &SaleLists() const { return m_saleLists; }
    // The telephone sale's header, nullptr before the first telephone list; from then on the
    // header of the last one, empty (no id, date or flags) on a day without a telephone sale.
    const TSale *TelephoneSale() const;
    bool SaleListsDownloaded() const { return m_saleListsDownloaded; }
    // The day's sale data of the last finished download; nullptr before the first.
    const SaleData *Sale() const { return m_saleData.get(); }
    // The merged list over Sale(); nullptr likewise.
    const TMergedSaleList *MergedSaleList() const { return m_mergedSaleList.get(); }
    const SaleListChain &SaleListDownloadChain() const { return m_saleListChain; }
    // The last download found no telephone sale / no floor sale today.
    bool NoTelephoneSale() const { return m_noTelephoneSale; }
    bool NoFloorSale() const { return m_noFloorSale; }
    // The purchases list.
    const PurchaseList &Purchases() const { return m_purchaseList.List(); }
    PurchaseListModel *PurchasesModel() { return &m_purchaseList; }
    // A line (event: PurchaseEvent) at the top of the purchases list and, with logIt, in the
    // day's purchase log; a log folder that cannot be made shows the error box once and ends
    // logging for the run. A replayed log is added without logging.
    void AddPurchaseLine(const QString &text, int event, bool logIt);
    void ClearPurchaseLines() { m_purchaseList.Clear(); }
    // The sound of a purchase that concerns the user (purchaseBeep); none in a mackerel sale.
    void BeepForPurchase();
    // The panels behind the sale-list frame: the telephone sale's (empty, or the text of a day
    // without one) and the floor sale's (the caption of the floor step under way, or the text of
    // a day without one).
    QString TelephoneSalePanelText() const { return m_telephonePanelText; }
    QString FloorSalePanelText() const { return m_floorPanelText; }
    // The lot list and the purchases list as this user sees them in this sale; decided when the
    // telephone sale's header arrives.
    const LotsAndPurchasesView &LotsAndPurchases() const { return m_lotsAndPurchases; }
    PurchaseLog &PurchaseLogFiles() { return *m_purchaseLog; }
    // What the window tells the user while the purchase log cannot be written (the purchases are
    // kept and written once it can); empty when all is written.
    QString PurchaseLogTrouble() const { return m_purchaseLogTrouble; }
    TBuyerKeyList *BuyerKeys() const { return m_buyerKeys.get(); }
    TBuyerLockList *BuyerLocks() const { return m_buyerLocks.get(); }
    TBuyerKeyRegistry *BuyerKeyRegistry() const { return m_buyerKeyRegistry.get(); }

    // --- credit (buyercredit.h) ---
    // The day of the credit list (opcode 113 N1 19); none before it.
    std::optional<qint64> CreditListDate() const { return m_creditListDate; }
    // ComputeDayPurchase on the session's lists; nothing before the day-purchase list arrived.
    void ComputeDayPurchase(DayPurchaseKind kind, qint32 buyerNo, const QString &buyerName);
    // Shows the credit anew: a buyer's frame (created on the first call) with the messages on
    // top of its list, or the administrators' lists. Other roles: nothing.
    void RefreshCredit(const QStringList &messages = {});
    // The buyer's credit frame exists (from his first credit refresh on).
    bool CreditFrameExists() const { return m_creditFrameExists; }
    // The frame's values as last computed, and the messages from accounting, newest first.
    const CreditFigures &CreditFrame() const { return m_creditFigures; }
    const QStringList &AccountingMessages() const { return m_accountingMessages; }
    // 0 without a credit frame; otherwise the frame is recomputed and its available amount given.
    double AvailableCredit();
    void CheckCreditAfterPurchase(qint32 buyerNo);
    // The bidding right becomes !revokeRight at once; the credit-low dialog is posted to open
    // once the handler running now has returned (never inside it), unless it is open or posted.
    void ShowCreditLow(bool revokeRight);
    bool CreditLowPosted() const { return m_creditLowPosted; }
    // The administrators' lists as FillAdminCreditList last made them.
    const AdminCreditLists &AdminCreditSummaries() const { return m_adminCreditLists; }
    // "Goym 0 saldo keyparar.": changing it refreshes the credit.
    void SetHideZeroBalance(bool on);
    // The administrators' menu items: the warning (332 to every buyer number of the summary),
    // the lock and the unlock (367).
    void SendCreditWarning(qint32 creditId);
    void LockCredit(qint32 creditId, bool lock);

    // --- buyer keys and the bidding right ---
    // SetBiddingRight: a buyer taken out of the bidding right while he bids leaves it first.
    void SetBiddingRight(bool right);
    // The buyer-key dialog's OK (359) and the key-change dialog's OK (360); each text is cut to
    // 255 characters.
    void CheckBuyerKey(const QString &key);
    void ChangeBuyerKey(const QString &currentKey, const QString &newKey);
    // An accepted key: the registry takes the flag and the key and is saved; the right is granted.
    // False (logged) when the registry could not be saved.
    bool AcceptBuyerKey(bool remember, const QString &key);
    // A changed key: the registry's key is the new one and is saved.
    bool TakeChangedBuyerKey(const QString &newKey);
    // The administrators' key edits: 361 with the record (id -1 for a new key), 362 with the id.
    void PostBuyerKey(const TBuyerKey &key);
    void DeleteBuyerKey(qint32 keyId);
    // The lots, bidders, interval prices and client id, as the clock works on them.
    TAuctionData AuctionData() { return m_auction.data(); }
    const TAuctionDataStore &AuctionStore() const { return m_auction; }
    int ClientId() const { return m_auction.ClientId; }
    // The price clock and the bidding of this session, over its lists: the clock's packets go
    // to it, and it hears of every change to the telephone lines, the bidders and the own
    // bidding state. A clock widget renders it; it outlives the widget.
    BiddingState &Bidding() { return *m_bidding; }
    const BiddingState &Bidding() const { return *m_bidding; }
    // The wire bytes of sale-list records and received messages kept.
    qint64 RetainedBytes() const;

    // --- the settings dialog's requests (sessionsettings.cpp) ---
    // The server's price-counter settings 0 to 6 (opcode 353).
    static constexpr int ServerSettingCount = 7;
    // Changes the login password: the old one must be the login's, the new one typed twice
    // (otherwise a message and nothing is sent). The user record keeps the old password until the
    // server accepts the new one, so a refused change leaves the export, the launch of the
    // certificate program and the next change with the password that still works.
    void ChangePassword(const QString &oldPassword, const QString &newPassword, const QString &retyped);
    bool PasswordChangePending() const { return m_pendingPassword.has_value(); }
    // Asks the server for a setting (353, Count 0).
    void RequestServerSetting(int number);
    // Sends a setting to the server (353, Count 1); its answer is shown once.
    void SaveServerSetting(int number, const QString &text);
    bool SavePending() const { return m_savePending; }
    // The last text the server gave for a setting; empty before its answer.
    QString ServerSetting(int number) const;
    // The start price for sampled fish sold as a main species (setting 6); 0 until it is known.
    double MainSpeciesSamplePrice() const { return m_mainSpeciesSamplePrice; }
    void SetMainSpeciesSamplePrice(double price) { m_mainSpeciesSamplePrice = price; }
    // The number of a price text as the settings show it ("," decimals, "." between thousands);
    // false for anything else (a "2.50" is not read as 250).
    static bool ReadSettingPrice(const QString &text, double *value);
    // The chat line "<name> text" sent to the auction holder (209); the line, or nothing without
    // a logged-in user (the message "Not assigned curr usr" is shown then).
    std::optional<QString> SendChatLine(const QString &text);
    // Asks the server to switch compression (213) from what the connection does now.
    void RequestCompressionChange(bool compressingNow);

    // --- start-up conversation (the answers 211, 202, 201, 215, 214) ---
    void HandleCompressionAnswer(const TQlxHeader &h, const QByteArray &d);
    void HandleBuildCheck(const TQlxHeader &h, const QByteArray &d);
    void HandleLoginAnswer(const TQlxHeader &h, const QByteArray &d);
    void HandleCreditWarning(const TQlxHeader &h, const QByteArray &d);
    void HandleTerms(const TQlxHeader &h, const QByteArray &d);
    void HandlePingAnswer(const TQlxHeader &h, const QByteArray &d);

    // --- the session's own packets ---
    void HandleNegotiateAnswer(const TQlxHeader &h, const QByteArray &d);
    void HandleTelephoneLineState(const TQlxHeader &h, const QByteArray &d);
    void HandleOnlineUsers(const TQlxHeader &h, const QByteArray &d);
    void HandleLineInUse(const TQlxHeader &h, const QByteArray &d);
    void HandleClientConnect(const TQlxHeader &h, const QByteArray &d);
    void HandleHelpUrl(const TQlxHeader &h, const QByteArray &d);
    void HandleShutdownBroadcast(const TQlxHeader &h, const QByteArray &d);
    void HandleServerBroadcast(const TQlxHeader &h, const QByteArray &d);
    void HandleChatLine(const TQlxHeader &h, const QByteArray &d);
    void HandleNotifyTimer(const TQlxHeader &h, const QByteArray &d);
    void HandleLotStateChanged(const TQlxHeader &h, const QByteArray &d);
    void HandleMessageToClient(const TQlxHeader &h, const QByteArray &d);
    void HandleActivePageIndex(const TQlxHeader &h, const QByteArray &d);
    void HandleProgressStart(const TQlxHeader &h, const QByteArray &d);
    void HandleProgressUpdate(const TQlxHeader &h, const QByteArray &d);
    void HandleProgressFinish(const TQlxHeader &h, const QByteArray &d);

    // --- lists the clock works on, and the clock's own packets ---
    void HandleTelephoneLines(const TQlxHeader &h, const QByteArray &d);     // 101
    void HandleIntervalPrices(const TQlxHeader &h, const QByteArray &d);     // 341
    void HandleBiddingStates(const TQlxHeader &h, const QByteArray &d);      // 354
    void HandleAuctionUserState(const TQlxHeader &h, const QByteArray &d);   // 72
    void HandleWonBid(const TQlxHeader &h, const QByteArray &d);             // 322
    void HandleIntervalPriceUpdate(const TQlxHeader &h, const QByteArray &d); // 340
    void HandleNewLot(const TQlxHeader &h, const QByteArray &d);             // 342
    void HandleLotList(const TQlxHeader &h, const QByteArray &d);            // 343
    void HandleLotListRefresh(const TQlxHeader &h, const QByteArray &d);     // 344
    void HandleBidRoundStarted(const TQlxHeader &h, const QByteArray &d);    // 345
    void HandleNewPrice(const TQlxHeader &h, const QByteArray &d);           // 346
    void HandleRoundResult(const TQlxHeader &h, const QByteArray &d);        // 348
    // --- sale lists ---
    void HandleFloorSaleStep(const TQlxHeader &h, const QByteArray &d);      // 102
    void HandleTelephoneSaleStep(const TQlxHeader &h, const QByteArray &d);  // 112
    void HandleNewFloorSale(const TQlxHeader &h, const QByteArray &d);       // 328
    void HandleFloorPurchase(const TQlxHeader &h, const QByteArray &d);      // 329
    void HandleCancelLanding(const TQlxHeader &h, const QByteArray &d);      // 333
    void HandleTelephonePurchase(const TQlxHeader &h, const QByteArray &d);  // 334
    void HandleTelephoneSaleModify(const TQlxHeader &h, const QByteArray &d); // 335
    void HandleBuyerSellerNumbers(const TQlxHeader &h, const QByteArray &d); // 337
    void HandleSaleListSortOrder(const TQlxHeader &h, const QByteArray &d);  // 368
    // --- credit ---
    void HandleCreditList(const TQlxHeader &h, const QByteArray &d);         // 113
    void HandleCreditListRefresh(const TQlxHeader &h, const QByteArray &d);  // 114
    void HandleStartCreditRefresh(const TQlxHeader &h, const QByteArray &d); // 115
    void HandleCreditUpdate(const TQlxHeader &h, const QByteArray &d);       // 330
    void HandleAdminCreditList(const TQlxHeader &h, const QByteArray &d);    // 331
    void HandleOwnCredit(const TQlxHeader &h, const QByteArray &d);          // 336
    void HandleBuyerLocks(const TQlxHeader &h, const QByteArray &d);         // 366
    void HandleLockBuyerKey(const TQlxHeader &h, const QByteArray &d);       // 367
    // --- buyer keys ---
    void HandleClientGuid(const TQlxHeader &h, const QByteArray &d);         // 347
    void HandleBuyerKeys(const TQlxHeader &h, const QByteArray &d);          // 358
    void HandleBuyerKeyAnswer(const TQlxHeader &h, const QByteArray &d);     // 359 to 364
    void HandleKeyCheckAnswer(const TQlxHeader &h);                          // 359
    void HandleKeyChangeAnswer(const TQlxHeader &h);                         // 360
    void HandlePostedBuyerKey(const QByteArray &d);                          // 361
    void HandleDeletedBuyerKey(const TQlxHeader &h);                         // 362
    void HandleAdminChangedBuyerKey(const TQlxHeader &h, const QByteArray &d); // 363
    void HandleBiddingAllowed(const TQlxHeader &h);                          // 364
    // --- reports, settings, messages ---
    void HandleChangePasswordAnswer(const TQlxHeader &h, const QByteArray &d); // 77
    void HandleStats(const TQlxHeader &h, const QByteArray &d);              // 210
    void HandleStateReport(const TQlxHeader &h, const QByteArray &d);        // 216
    void HandleServerSetting(const TQlxHeader &h, const QByteArray &d);      // 353

signals:
    // The login was accepted and the role set-up is done.
    void loggedIn();
    // The telephone-line users changed (the list, a state or a line).
    void telephoneLinesChanged();
    // The bidders (auction users) were replaced.
    void auctionUsersChanged();
    void onlineUsersChanged();
    // The logged-in user's own bidding state changed; emitted once the packet that changed it
    // has been handled.
    void ownBidStateChanged();
    // Both sale-list downloads are complete and Sale() holds the new day's data.
    void saleListsDownloaded();
    // A live update changed the sale data: the telephone lines and floor partis it touched.
    void saleDataChanged(const QList<qint32> &lineIds, const QList<qint32> &partiIds);
    // After saleDataChanged, when the update may have added, removed or moved lines (335, 333):
    // views of the sale list rebuild rather than only repaint. For 335 it comes from a timer, at
    // most once per ReshapeDelayMs while a burst of them lasts.
    void saleListReshaped();
    // After saleListReshaped, when a 333 cancelled a landing (count 1) or made it valid again (0).
    void landingCancelApplied(int count, qint32 landingId);
    // A line was added to the purchases list.
    void purchaseListChanged();
    // A purchase concerns the user ("*"): the window sounds the beep.
    void purchaseBeep();
    // The buyer's credit frame was computed anew (and its messages may have grown).
    void creditChanged();
    // FillAdminCreditList made new administrators' lists.
    void adminCreditListChanged();
    // The buyer-key list was replaced, a key stored (361) or removed (362 with Count 1).
    void buyerKeysChanged();
    // The answers the key dialogs wait for.
    void buyerKeyChecked(bool accepted);             // 359
    void buyerKeyChangeAnswered(bool changed);       // 360
    void buyerKeyStored(qint32 keyId);               // 361
    void buyerKeyDeleteAnswered(qint32 keyId, bool deleted); // 362
    // A telephone-list answer arrived (a printed sale list no longer shows the lists).
    void telephoneSaleStepArrived();
    // The last line of the received messages asked for has arrived (210, Count 3, N1 1).
    void receivedMessagesComplete();
    // The answer to the price-response request (216), its payload as sent; empty when it was too
    // large to read. Answers not asked for are logged and not signalled.
    void stateReportArrived(const QByteArray &payload);
    // The server answered a setting request (353, Count 0) for a setting 0 to 6.
    void serverSettingArrived(int number, const QString &text);
    // PurchaseLogTrouble() changed.
    void purchaseLogTroubleChanged();
    // The panel texts of the download or LotsAndPurchases() changed.
    void saleListPanelsChanged();

private:
    void writeLog(const QString &text, bool toFile = true) { m_host.writeLog(text, toFile); }
    // Sends what the chain asks for after this answer; the link it followed, if any.
    std::optional<ChainLink> followChain(quint16 answer, qint32 n1 = ChainLink::AnyStep, bool emptyPayload = false);
    void sendChainRequest(const ChainRequest &r);
    // The start-up answers (211, 202, 201, 215, 214) are acted on only as the answer to the
    // request just sent: one arriving at any other time would re-run the build check, the login or
    // the terms of a session already under way, and end it. Logged and ignored instead.
    bool takeStartUpAnswer(const TQlxHeader &h);
    void askLogin();
    void storeSaleStep(int opcode, const TQlxHeader &h, const QByteArray &d);
    // The merged list built anew and saleListReshaped, once for a burst of record changes.
    void reshapeSoon();
    void reshapeNow();
    QTimer m_reshapeTimer;
    // A sale-list answer that the running download waits for; any other is logged.
    bool saleStepAsked(int opcode, const TQlxHeader &h, const QByteArray &d);
    // Acts on the outcome of a download answer: the wait window, and at the end the new sale data.
    void followSaleListChain(const SaleListChain::Outcome &outcome);
    // What a live update changed: the log, the purchases list, the signals. False when the
    // session ended meanwhile.
    // reshapes: lines came, went or changed kind, so the merged list is built anew.
    void applySaleUpdate(const char *what, DayPurchaseKind kind, const SaleUpdateResult &result, bool reshapes);
    // Adds the line; a log folder error is returned instead of shown, for the caller to show
    // once its own work is done.
    void addPurchaseLine(const QString &text, int event, bool logIt, QString *folderError);
    // A live update during a download (or before the first): applied to the lists shown until the
    // download ends, and kept to be applied again to the new lists when it came after the answer
    // that holds its records (the server's answer could not contain it). shown: its purchases line
    // was made from the lists shown; a purchase that found no line there gets its line, log item
    // and credit check from the new lists. False when it is not kept.
    bool holdDuringDownload(const TQlxHeader &h, const QByteArray &d, bool shown);
    struct HeldResult
    {
        const char *what = "";
        DayPurchaseKind kind = DayPurchaseKind::Telephone;
        SaleUpdateResult result;
    };
    // The held updates onto the new lists, in arrival order; the purchases not shown yet, to be
    // shown once the new lists are the session's.
    QList<HeldResult> replayUpdatesOnto(SaleData &data);
    // A purchase for a line (or parti) that no list holds: one line in the log, nothing shown.
    void logPurchaseOnNoList(const TQlxHeader &h, const QByteArray &d);
    // Step 0 of the telephone download: the header, the panels, the lot list.
    void telephoneSaleHeaderArrived();
    // Shows a panel text change; false when the session ended meanwhile.
    bool panelsChanged();
    PurchaseViewer viewer() const;
    void forwardToClock(const TQlxHeader &h, const QByteArray &d);
    // The telephone-line users as the bidding splits them.
    void feedTelephoneLines();
    // Runs a call on the bidding that was not asked for by a packet; what it raises is logged.
    template <class F>
    void onBidding(const char *where, F &&f);

    class BiddingLink;
    class CreditRights;
    void installCreditRights();
    bool isBuyer() const { return Role() == UserRole::Buyer; }
    bool isOffice() const;
    void fillAdminCreditList();
    void recomputeCreditFrame();
    void openPostedCreditLow();
    void sendKeyCheck(quint16 opcode, const QString &key);

    SessionHost &m_host;
    const quint16 m_ownBuild;
    Sender m_sender;
    DispatchObserver m_dispatchObserver;
    bool m_ending = false;

    std::unique_ptr<TOUser> m_user;
    QString m_typedPassword;
    QByteArray m_loginPayload;
    bool m_loginAsSeller = false;
    bool m_loginAccepted = false;
    int m_loginAttempts = 0;
    int m_awaitedStartUpAnswer = 0; // the opcode of the start-up answer asked for, 0 when none
    QString m_helpUrl;
    QString m_creditWarningText;
    int m_activePageIndex = 0;

    std::unique_ptr<TOUserList> m_onlineUsers;
    std::unique_ptr<TOUserList> m_telephoneLineUsers;
    std::unique_ptr<TDayPurchaseList> m_dayPurchases;
    std::unique_ptr<TKeypariNrSkipaNrList> m_buyerSellerNos;
    std::unique_ptr<TOBuyerCreditList> m_adminCredits;
    std::optional<TOBuyerCredit> m_ownCredit;
    QList<QByteArray> m_receivedMessages;
    qint64 m_receivedMessageBytes = 0;
    // A report request is out and its answer not complete yet.
    bool m_stateReportAsked = false;
    bool m_receivedMessagesAsked = false;
    QList<TSaleListSort> m_saleListSortOrder;
    SaleListDownload m_saleLists;
    bool m_saleListsDownloaded = false;
    // One download of the sale lists at a time; a new sale list announced meanwhile waits for it.
    SaleListChain m_saleListChain;
    TSaleListSortList m_saleListSorts;
    std::unique_ptr<SaleData> m_saleData;
    std::unique_ptr<TMergedSaleList> m_mergedSaleList; // over m_saleData: rebuilt with it
    bool m_noTelephoneSale = false;
    bool m_noFloorSale = false;
    struct HeldUpdate
    {
        TQlxHeader header;
        QByteArray payload;
        quint64 arrival;
        bool shown; // its purchases line (if it makes one) was made when it came
    };
    QList<HeldUpdate> m_updatesDuringDownload;
    QHash<qint64, quint64> m_stepArrival; // (opcode << 32 | step) -> arrival of its answer
    quint64 m_arrivals = 0;
    std::optional<TSale> m_telephoneSaleHeader;
    QString m_telephonePanelText;
    QString m_floorPanelText;
    LotsAndPurchasesView m_lotsAndPurchases = LotsAndPurchasesViewFor(nullptr, UserRole::Guest);
    PurchaseListModel m_purchaseList;
    std::unique_ptr<PurchaseLog> m_purchaseLog;
    QString m_purchaseLogTrouble;
    TAuctionDataStore m_auction;
    std::unique_ptr<TBuyerKeyList> m_buyerKeys;
    std::unique_ptr<TBuyerLockList> m_buyerLocks;
    std::unique_ptr<TBuyerKeyRegistry> m_buyerKeyRegistry;
    std::optional<qint64> m_creditListDate;
    bool m_creditFrameExists = false;
    CreditFigures m_creditFigures;
    QStringList m_accountingMessages;
    AdminCreditLists m_adminCreditLists;
    bool m_hideZeroBalance = true;
    bool m_creditLowPosted = false;
    std::unique_ptr<CreditRights> m_creditRights;
    // The settings dialog's requests.
    std::optional<QString> m_pendingPassword;
    bool m_savePending = false;
    QStringList m_serverSettings = QStringList(ServerSettingCount, QString());
    double m_mainSpeciesSamplePrice = 0;
    // Last: the bidding works on the lists above and goes before them.
    std::unique_ptr<BiddingLink> m_biddingLink;
    std::unique_ptr<BiddingState> m_bidding;
};
