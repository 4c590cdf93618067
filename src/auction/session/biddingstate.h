#pragma once
// The price clock and the bidding of one session, without a window: the lot on the clock, the
// price last shown, the counter, the own bidding state as the lamps show it, the bidding right,
// the auction holder's keys through a round, the round results, and every decision on them (who
// may bid, what a tick, a result or a close query does, the credit watch).
//
// The server runs the clock and decides; this class keeps what it says and sends the requests.
// It handles the packets of the clock's opcodes on the lists it is given, through the routes it
// adds to its session's table (one handler per opcode; the lists of 101, 341 and 354 are the
// session's, which tells this state of their changes), reads and sends through the narrow
// BiddingLink to its session, and signals what changed; the clock widget renders it and turns
// the keys, the space bar and the bid button into calls.
#include "auctiondata.h"
#include "biddersmodel.h"
#include "localoptions.h"
#include "lotlistmodel.h"
#include "programservices.h"
#include "sessionroutes.h"
#include "sessionwindows.h"
#include "auction/net/qlxpacket.h"
#include "auction/net/qlxtypes.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

class BidResponseWriter;

// What the auction holder's new-round dialog is filled with when he offers the latest lot again.
struct TNewRoundPreset
{
    QString Ships;        // not empty: the dialog shows its vessel list and builds the text from it
    QString LotText;      // the text when there are no vessels
    QString PriceBegin;   // screen texts with two decimals
    QString IntervallDown;
    QString IntervallUp;
    bool Sampled = false;
    double Quantity = 0;
    bool FirstBuyerStops = false;
};

// The session's data as the bidding needs it: the send path, the user and the sale header.
class BiddingLink
{
public:
    virtual ~BiddingLink() = default;
    // Queues a packet for the server; false when there is no connection.
    virtual bool sendPacket(const TQlxHeader &header, const QByteArray &payload) = 0;
    // The logged-in user (role, credit-limit flag, own bidding state), nullptr before the login.
    virtual TOUser *currentUser() = 0;
    // The telephone sale's header, nullptr until the sale list has arrived.
    virtual const TSale *saleHeader() { return nullptr; }
};

// Credit as the bidding asks for it. The session installs its credit (auctionsession.h); without
// one there is no credit frame, so nothing is available and the dialog only takes the right.
class TBidRights
{
public:
    virtual ~TBidRights() = default;
    // The credit still available today.
    virtual double AvailableCredit() { return 0; }
    // The credit-low dialog; the bidding right becomes !revokeRight.
    virtual void ShowCreditLow(bool revokeRight, const std::function<void(bool)> &setBiddingRight)
    {
        setBiddingRight(!revokeRight);
    }
};

// How the price is shown: blue for a lot just put on the clock, green while it runs, red when it
// falls or is below zero.
enum class PriceColour { Blue, Green, Red };
enum class PriceArrow { None, Up, Down };
// The lamps (bid button, result page, status bar): lime while the own user bids.
enum class LampColour { Black, Lime };
enum class ClockSound { Hammer, Claves };

// What the winner window ("Hægsta boð") is to show.
struct WinnerNotice
{
    QString Winner;
    QString ExtraInfo;
    QString Price;
    int CountdownMs = 0; // 0: no countdown
    bool Show = true;    // false: filled but not opened (suppressed once)
};

class BiddingState : public QObject
{
    Q_OBJECT
public:
    // The logs and the new-round dialog are left out when program or windows is nullptr.
    BiddingState(BiddingLink &link, TAuctionData data, ProgramServices *program = nullptr,
                 SessionWindows *windows = nullptr, QObject *parent = nullptr);
    ~BiddingState() override;

    // The credit and key parts install theirs; nullptr gives back the default.
    void SetBidRights(TBidRights *rights);
    TBidRights &BidRights() { return *m_rights; }

    void SetOptions(const TLocalOptions &options) { m_options = options; }
    const TLocalOptions &Options() const { return m_options; }

    // After the login: the holder's keys. The bidding right is the session's: withdrawn at the
    // login, granted by a key or the server.
    void SetupForRole();
    // Taking the right from a buyer who bids sends his leave (72) first, then hides the button.
    void SetBiddingRight(bool right);
    bool BiddingRight() const { return m_biddingRight; }

    // The clock's opcodes that a session routes here (72, 322, 340, 342-346, 348); the session
    // keeps the lists of 101, 341 and 354 itself and tells this state of their changes. The
    // server's own 350 and 351 change nothing in the client and have no route. A handler's fault
    // is logged and goes no further.
    void registerRoutes(SessionRoutes &routes);

    // --- what the user does (each acts only where its key is enabled) ---
    void PressBid();           // space bar, the bid button
    void StartAuction();       // F2
    void PauseOrResume();      // the pause/resume button
    void ResetAuction();
    void ReselLatestLot();     // F3
    void ShowTelephoneLines();
    // The winner window was closed (by the user or its countdown).
    void WinnerWindowClosed();
    // Asks before the main window closes while bidding or counting; true: it may close. On Yes the
    // buyer's leave (or the holder's reset) has been queued on the connection (*sent), and the
    // window must let the connection write it before the program ends.
    bool CloseQuery(bool *sent = nullptr);
    // The own bidding state changed outside a 72 (a user-state packet for the own line): the
    // lamps and the bid caption follow it.
    void OwnBidStateChanged();

    // --- routines others call ---
    void ShowLot(const TLotInfo &lot);
    void UpdateFirstBuyerWarning();
    double EstimatedLotCost() const;
    void FillBiddingGrid();
    void SplitTelephoneLineUsers();
    // The telephone-line users after a change the main window made (a user's state or line).
    void SetTelephoneLineUsers(const QList<TOUser> &users);
    void LogBidResponse(double price);
    // The environment texts of a bid request (computer, Windows user, local address), read at
    // the start and refreshed in the background, so a press never waits for them.
    void RefreshEnvironmentTexts();

    // --- the state ---
    // The lot on the clock, looked up again in the lot list each time (nullptr when none).
    TLotInfo *CurrentLot() const;
    // The latest lot of the list (the one F2 and F3 act on), nullptr when there is none.
    const TLotInfo *LatestLot() const;
    double LastPrice() const { return m_lastPrice; }
    // The price on the clock and its text (two decimals in the screen format).
    double ShownPrice() const { return m_shownPrice; }
    QString ShownPriceText() const;
    PriceColour ShownPriceColour() const { return m_priceColour; }
    PriceArrow Arrow() const { return m_arrow; }
    QString LotText() const { return m_lotText; }
    QString IntervallText() const { return m_intervallText; }
    // memWinner: the estimated cost while a buyer bids, or the round's winner.
    QString WinnerText() const { return m_winnerText; }
    // memBidWon: the round results, newest first.
    const QStringList &BidWonLines() const { return m_bidWonLines; }
    // A new sale list empties memBidWon.
    void ClearBidWonLines();
    bool FirstBuyerWarning() const { return m_firstBuyerWarning; }
    bool CounterRunning() const { return m_counterRunning; }
    void SetSuppressWinnerWindow(bool on) { m_suppressWinnerWindow = on; }
    bool SuppressWinnerWindow() const { return m_suppressWinnerWindow; }
    void SetCreditLowPending(bool on) { m_creditLowPending = on; }
    bool CreditLowPending() const { return m_creditLowPending; }
    // The lot whose leave request is on its way (its answer has not come yet).
    std::optional<int> PendingLeaveLot() const { return m_pendingLeaveLot; }

    LampColour Lamp() const { return m_lamp; }
    // The bid caption says "S T E Ð G A" (true) or "B Y R J A" (false).
    bool BidCaptionStop() const { return m_captionStop; }
    // The auction holder's panel and keys.
    bool HolderPanel() const { return m_holderPanel; }
    bool StartEnabled() const { return m_startEnabled; }
    bool ResellEnabled() const { return m_resellEnabled; }
    bool PauseEnabled() const { return m_pauseEnabled; }
    bool ResetEnabled() const { return m_resetEnabled; }
    // The counter is paused: the pause/resume button offers to resume.
    bool Paused() const { return m_paused; }

    const QList<TOUser> &TelephoneLineUsers() const { return m_lineUsers; }
    const QList<TOUser> &BiddingUsers() const { return m_biddingUsers; }
    const QList<TOUser> &LostConnectionUsers() const { return m_lostUsers; }
    const QList<TOUser> &NotBiddingUsers() const { return m_notBiddingUsers; }

    LotListModel &LotList() { return m_lotList; }
    BiddersModel &Bidders() { return m_bidders; }
    TAuctionData Data() const { return m_data; }
    // The program log, when there is one.
    void writeLog(const QString &text) const;

signals:
    // The lot label, the interval and the first-buyer warning.
    void lotChanged();
    // The price, its colour and the arrows.
    void priceChanged();
    void winnerTextChanged();
    void bidWonLinesChanged();
    // The lamps and the bid caption follow the own bidding state.
    void bidStateChanged(int state);
    void biddingRightChanged();
    // The holder's panel, keys and the pause/resume button.
    void keysChanged();
    void winnerWindowRequested(const WinnerNotice &notice);
    void soundRequested(ClockSound sound);
    // The buyer has just joined the bidding: the ping starts when it is not running.
    void pingActivationRequested();
    // The server confirmed an activation: the new-round dialog, when open, is closed.
    void newRoundDialogCloseRequested();
    // The telephone-lines window: shown with the not-bidding users; repainted after each split.
    void telephoneLinesWindowRequested(const QList<TOUser> &notBidding);
    void telephoneLinesRefreshRequested();

private:
    using Handler = void (BiddingState::*)(const TQlxHeader &, const QByteArray &);
    // A route whose handler's fault is logged and goes no further.
    void addRoute(SessionRoutes &routes, int opcode, const char *name, Handler handler);
    void handleAuctionUser(const TQlxHeader &h, const QByteArray &payload);          // 72
    void handleOldRoundResult(const TQlxHeader &h, const QByteArray &payload);       // 322
    void handleUpdateIntervallPrice(const TQlxHeader &h, const QByteArray &payload); // 340
    void handleNewLot(const TQlxHeader &h, const QByteArray &payload);               // 342
    void handleLotInfoList(const TQlxHeader &h, const QByteArray &payload);          // 343
    void handleLotInfoListRefresh(const TQlxHeader &h, const QByteArray &payload);   // 344
    void handleRoundStarted(const TQlxHeader &h, const QByteArray &payload);         // 345
    void handleNewPrice(const TQlxHeader &h, const QByteArray &payload);             // 346
    void handleRoundResult(const TQlxHeader &h, const QByteArray &payload);          // 348

    TOUser *user() const { return m_link.currentUser(); }
    void appendMessageLog(const QString &text) const;
    int role() const;
    bool flaggedSale() const;
    void send(quint16 opcode, quint16 count = 0, qint32 n1 = 0, qint32 n2 = 0, const QByteArray &payload = {});
    void setCurrentLot(const TLotInfo *lot);
    void setWinnerText(const QString &text);
    void insertBidWonLine(const QString &text);
    void updateBidLamps();
    void holderReadyForNextRound();
    void requestWinnerWindow(const WinnerNotice &notice);
    void bidRequest();
    BidderGridContext gridContext() const;

    BiddingLink &m_link;
    ProgramServices *m_program;
    SessionWindows *m_windows;
    TAuctionData m_data;
    TBidRights m_defaultRights;
    TBidRights *m_rights = &m_defaultRights;
    TLocalOptions m_options;
    std::unique_ptr<BidResponseWriter> m_responseLog; // made at the first press logged

    std::optional<int> m_currentLotId;
    QString m_lotText;
    QString m_intervallText;
    double m_lastPrice = 0;
    double m_shownPrice = 0;
    PriceColour m_priceColour = PriceColour::Blue;
    PriceArrow m_arrow = PriceArrow::None;
    QString m_winnerText;
    QStringList m_bidWonLines;
    bool m_firstBuyerWarning = false;
    bool m_counterRunning = false;
    bool m_suppressWinnerWindow = false;
    bool m_creditLowPending = false;
    bool m_biddingRight = false;
    std::optional<int> m_pendingLeaveLot;
    // The lot whose pending leave the credit watch sent: until its answer a press would put the
    // buyer back into a bidding his credit cannot carry.
    std::optional<int> m_creditLeaveLot;

    LampColour m_lamp = LampColour::Black;
    bool m_captionStop = false;
    bool m_holderPanel = false;
    bool m_startEnabled = false;
    bool m_resellEnabled = false;
    bool m_pauseEnabled = false;
    bool m_resetEnabled = false;
    bool m_paused = false;

    // The winner window as this state last asked for it: open until it is reported closed, and
    // the price it shows (an older result keeps it).
    bool m_winnerWindowOpen = false;
    QString m_winnerWindowPrice;
    // What the auction holder's client does once he has closed the winner window.
    std::function<void()> m_afterWinnerWindow;

    bool m_lineUsersLoaded = false;
    QList<TOUser> m_lineUsers, m_biddingUsers, m_lostUsers, m_notBiddingUsers;

    QString m_computerName, m_windowsUser, m_localIP;
    QTimer m_environmentTimer;

    LotListModel m_lotList;
    BiddersModel m_bidders;
};
