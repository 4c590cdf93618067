#pragma once
// Bidmoor's main window: the one connection to the auction server, the start-up conversation
// (compression, build check, login, terms, role set-up and the download chains that follow),
// the packet dispatcher, the logs, ping and the small windows of the toolbar and menu.
//
// Re-entrancy: modal windows opened by a handler (login, questions, terms, countdown) run nested
// event loops in which further packets are dispatched. Handlers therefore keep ids, never
// pointers into the lists, across a modal call, and check that the window still lives afterwards.
#include "auction/session/bidmoorini.h"
#include "auction/session/bidmoorlog.h"
#include "settingsform.h"
#include "shutdowntim.h"

#include "auction/net/qlxpacket.h"
#include "auction/net/qlxtypes.h"

#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QFrame;
class QLabel;
class QListWidget;
class QProgressBar;
class QTabWidget;
class QTimer;
class TAuctionClock;
class TCliMainClockHost;
class TQlxConnection;
class TThreadInfo;
class TfrmDebugger;
class TformMsgFromSrv;
class TformSettings;
class TfrmTextMessage;

// The application title and the main window's caption before the login.
inline constexpr const char *ApplicationTitle = "Ririrazevedezerazuv 2.0";
inline constexpr const char *MainCaptionBeforeLogin = "Internet klientur";

// The class library's plain message box: the application's title and an OK button.
void ShowPlainMessage(const QString &text);

// The message of the exception being handled; only valid inside a catch block.
QString CurrentExceptionText();

// The roles of TOUser.Role.
enum TUserRole { roleGuest = 0, roleBuyer = 1, roleAuctionHolder = 2, roleSeller = 3, roleAccounting = 4 };

class TdfrmCliMain : public QMainWindow
{
    Q_OBJECT
public:
    // Reads Bidmoor.ini from iniFolder (the current directory when empty), creates the connection
    // and activates it. The window stays hidden until the login (and a buyer's terms) are done.
    explicit TdfrmCliMain(bool debugFlag, const QString &iniFolder = QString(), QWidget *parent = nullptr);
    ~TdfrmCliMain() override;

    // --- services used by the handlers of every part of the window ---
    void WriteLog(const QString &text, bool toFile = true);
    void AppendMessageLog(const QString &text);
    // Sends a request made with MakeHeader; nothing is sent once the program is ending.
    void SendRequest(quint16 opcode, quint16 count = 0, qint32 n1 = 0, qint32 n2 = 0,
                     const QByteArray &payload = QByteArray());
    // Ends the program at once: the temporary files go, the last log line is written, and the
    // exit seam is called. Packets that still arrive are not handled.
    void EndProgram(int code);
    bool Ending() const { return m_ending; }

    TQlxConnection *Connection() const { return m_connection; }
    // The price clock and the bidding (the left column).
    TAuctionClock *AuctionClock() const { return m_clock; }
    const TBidmoorIni &IniSettings() const { return m_ini; }
    TOUser *User() const { return m_user.get(); }
    bool LoginAccepted() const { return m_loginAccepted; }
    int LoginAttempts() const { return m_loginAttempts; }
    QString HelpUrl() const { return m_helpUrl; }
    QString CreditWarningText() const { return m_creditWarningText; }
    int ActivePageIndex() const { return m_activePageIndex; }
    bool DebugFlag() const { return m_log.debug(); }
    TLocalOptions &Options() { return m_options; }
    // Files deleted when the window closes or the program ends.
    QStringList &TempFiles() { return m_tempFiles; }
    TBidmoorLog &Log() { return m_log; }
    TfrmDebugger *Debugger() const { return m_debugger; }
    quint16 OwnBuild() const;

    // Lists kept by the dispatcher (nothing until their first packet).
    TOUserList *OnlineUsers() const { return m_onlineUsers.get(); }
    TOUserList *TelephoneLineUsers() const { return m_telephoneLineUsers.get(); }
    TDayPurchaseList *DayPurchases() const { return m_dayPurchases.get(); }
    TKeypariNrSkipaNrList *BuyerSellerNos() const { return m_buyerSellerNos.get(); }
    TOBuyerCreditList *AdminCredits() const { return m_adminCredits.get(); }
    const QList<QByteArray> &ReceivedMessages() const { return m_receivedMessages; }
    // The records of the download steps as they arrived, by opcode (112, 102) and step (N1).
    QByteArray SaleListStep(int opcode, int step) const { return m_saleListSteps.value(opcode * 1000 + step); }
    QByteArray SaleListSortOrder() const { return m_saleListSortOrder; }
    bool SaleListsDownloaded() const { return m_saleListsDownloaded; }

    // --- connection ---
    void HandleConnectionEvent(int code, const QString &msg, int number);
    // The connection's OnData handler: one log line, then the routing table.
    void HandleServerPacket(const TThreadInfo *info, const TQlxHeader &header, const QByteArray &data);

    using Handler = void (TdfrmCliMain::*)(const TQlxHeader &, const QByteArray &);
    struct Route
    {
        int opcode;
        const char *name;
        Handler handler;
    };
    // The routing table: every opcode the client acts on, with its handler's name.
    static const QList<Route> &Routes();
    // Called with each routed opcode and its handler's name before the handler runs.
    using DispatchObserver = std::function<void(int opcode, const char *handler)>;
    void SetDispatchObserver(DispatchObserver observer) { m_dispatchObserver = std::move(observer); }

    // --- start-up conversation (the answers 211, 202, 201, 215, 214) ---
    void HandleCompressionAnswer(const TQlxHeader &h, const QByteArray &d);
    void HandleBuildCheck(const TQlxHeader &h, const QByteArray &d);
    void HandleLoginAnswer(const TQlxHeader &h, const QByteArray &d);
    void HandleCreditWarning(const TQlxHeader &h, const QByteArray &d);
    void HandleTerms(const TQlxHeader &h, const QByteArray &d);
    void HandlePingAnswer(const TQlxHeader &h, const QByteArray &d);

    // --- handled here ---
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

    // --- clock and bidding (they keep the records and drive the start-up chain) ---
    void HandleAuctionUserState(const TQlxHeader &h, const QByteArray &d);   // 72
    void HandleTelephoneLines(const TQlxHeader &h, const QByteArray &d);     // 101
    void HandleWonBid(const TQlxHeader &h, const QByteArray &d);             // 322
    void HandleIntervalPriceUpdate(const TQlxHeader &h, const QByteArray &d); // 340
    void HandleIntervalPrices(const TQlxHeader &h, const QByteArray &d);     // 341
    void HandleNewLot(const TQlxHeader &h, const QByteArray &d);             // 342
    void HandleLotList(const TQlxHeader &h, const QByteArray &d);            // 343
    void HandleLotListRefresh(const TQlxHeader &h, const QByteArray &d);     // 344
    void HandleBidRoundStarted(const TQlxHeader &h, const QByteArray &d);    // 345
    void HandleNewPrice(const TQlxHeader &h, const QByteArray &d);           // 346
    void HandleRoundResult(const TQlxHeader &h, const QByteArray &d);        // 348
    void HandleBiddingStates(const TQlxHeader &h, const QByteArray &d);      // 354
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
    // --- buyer keys and bidding right ---
    void HandleClientGuid(const TQlxHeader &h, const QByteArray &d);         // 347
    void HandleBuyerKeys(const TQlxHeader &h, const QByteArray &d);          // 358
    void HandleBuyerKeyAnswer(const TQlxHeader &h, const QByteArray &d);     // 359 to 364
    // --- reports, settings, messages ---
    void HandleChangePasswordAnswer(const TQlxHeader &h, const QByteArray &d); // 77
    void HandleStats(const TQlxHeader &h, const QByteArray &d);              // 210
    void HandleStateReport(const TQlxHeader &h, const QByteArray &d);        // 216
    void HandleServerSetting(const TQlxHeader &h, const QByteArray &d);      // 353

    // Rebuilds the bidding-state lists and the grid of bidders (after 101, 70, 203).
    void SplitTelephoneLineUsers();
    // The own bidding state changed: posts WM_BIDSTATECHANGED, whose handler repaints the bid
    // button and the lamps after the current packet.
    void PostBidStateChanged();
    void HandleBidStateChanged();
    // The floor download has ended: the sale-list frame is built from the lists.
    void ShowSaleListFrame();
    // Shows the credit anew (after the credit records or the zero-balance option changed).
    void RefreshCredit();

    // --- actions ---
    void acSystemSetupExecute();
    void acHelpExecute();
    void acAboutExecute();
    void acDebuggerExecute();
    void acShowHideToolbarExecute();
    void acWriteMessageExecute();
    void acMsgFromAuctionHolderExecute();
    void acActivatePingToggled(bool down);

    QTimer *PingTimer() const { return m_timPing; }
    QTimer *PingTimeoutTimer() const { return m_timPingTimeOut; }
    QTimer *PingBlinkTimer() const { return m_timBlinkPing; }
    TformShutdownTim *ShutdownWindow() const { return m_shutdownTim; }
    TformSettings *SettingsDialog() const { return m_settings; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    QAction *makeAction(const char *name, const QString &text);
    void onConnected();
    // The start-up answers (211, 202, 201, 215, 214) are acted on only as the answer to the
    // request just sent: one arriving at any other time would re-run the build check, the login or
    // the terms of a session already under way, and end it. Logged and ignored instead.
    void sendStartUpRequest(quint16 opcode, quint16 count = 0, qint32 n1 = 0, qint32 n2 = 0,
                            const QByteArray &payload = QByteArray());
    bool takeStartUpAnswer(const TQlxHeader &h);
    void askLogin();
    void sendLogin(const QString &user, const QString &password, bool seller);
    void roleSetUp();
    void startCountdown(const QString &text, int seconds);
    void ensureShutdownWindow();
    void ensureMessageWindow();
    void openWebAddress(const QString &address);
    void deleteTempFiles();
    void sendSaleListStep(int opcode, int step);
    void pingTick();
    void pingTimeout();
    void pingBlink();
    void resetPingLamp();
    template <class F>
    void guarded(const char *where, F &&f);

    TBidmoorLog m_log;
    TBidmoorIni m_ini;
    std::unique_ptr<TCliMainClockHost> m_clockHost;
    TAuctionClock *m_clock = nullptr;
    TQlxConnection *m_connection = nullptr;
    std::unique_ptr<TOUser> m_user;
    QString m_typedPassword;
    bool m_loginAccepted = false;
    int m_loginAttempts = 0;
    int m_awaitedStartUpAnswer = 0; // the opcode of the start-up answer asked for, 0 when none
    QString m_helpUrl;
    QDateTime m_pingSentAt;
    QString m_creditWarningText;
    TLocalOptions m_options;
    QStringList m_tempFiles;
    bool m_ending = false;
    bool m_mayShow = false;
    int m_activePageIndex = 0;
    DispatchObserver m_dispatchObserver;

    std::unique_ptr<TOUserList> m_onlineUsers;
    std::unique_ptr<TOUserList> m_telephoneLineUsers;
    std::unique_ptr<TDayPurchaseList> m_dayPurchases;
    std::unique_ptr<TKeypariNrSkipaNrList> m_buyerSellerNos;
    std::unique_ptr<TOBuyerCreditList> m_adminCredits;
    std::optional<TOBuyerCredit> m_ownCredit;
    QList<QByteArray> m_receivedMessages;
    QMap<int, QByteArray> m_saleListSteps;
    QByteArray m_saleListSortOrder;
    bool m_saleListsDownloaded = false;

    // Windows and controls.
    TfrmDebugger *m_debugger = nullptr;
    QPointer<TformShutdownTim> m_shutdownTim;
    QPointer<TformMsgFromSrv> m_msgFromSrv;
    QPointer<TformSettings> m_settings;
    QPointer<TfrmTextMessage> m_chatFrame;
    QFrame *m_panHeader = nullptr;
    QLabel *m_lblPingResponse = nullptr;
    QFrame *m_shpPingLow = nullptr;
    QTimer *m_timPing = nullptr;
    QTimer *m_timPingTimeOut = nullptr;
    QTimer *m_timBlinkPing = nullptr;
    bool m_blinkRed = false;
    QLabel *m_stbServer = nullptr;
    QLabel *m_stbBidLamp = nullptr;
    QLabel *m_stbCompression = nullptr;
    QFrame *m_panWaitProgress = nullptr;
    QLabel *m_lblProgressTitle = nullptr;
    QProgressBar *m_progressWait = nullptr;
    QTabWidget *m_pcLeft = nullptr;
    QFrame *m_panCredit = nullptr;
    QFrame *m_panMergedSaleList = nullptr;
    QListWidget *m_lbBought = nullptr;
};

template <class F>
void TdfrmCliMain::guarded(const char *where, F &&f)
{
    // Nothing raised in a handler may cross the event loop: it is logged and dropped.
    try {
        f();
    } catch (...) {
        WriteLog(QLatin1String(where) + QStringLiteral(": ") + CurrentExceptionText());
    }
}
