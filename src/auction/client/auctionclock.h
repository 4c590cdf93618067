#pragma once
// The price clock and the bidding, as every client sees them: the lot on the clock, the running
// price with its arrows, who is bidding, the bid button and the space bar, the lamps, the round
// result with the winner window, and the auction holder's keys to activate, start, pause, resume
// and reset a round.
//
// The server runs the clock and decides; this class shows what it says and sends the requests.
// It is the left column of the main window: the window places it (and lvLots, the lot list at the
// bottom), hands it the packets of its opcodes (HandlePacket) and asks it before closing
// (CloseQuery). What it needs of the window and of the credit and key parts comes through the two
// small interfaces below, so every road can also run in a test.
#include "auction/net/bidrecords.h"
#include "auction/session/auctiondata.h"
#include "auction/net/lotrecords.h"
#include "lvlots.h"
#include "auction/net/qlxpacket.h"
#include "auction/net/qlxtypes.h"
#include "settingsform.h"
#include "winnerform.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QPlainTextEdit;
class QTableWidget;
class QToolButton;
class TBidResponseLog;
class TBidLamp;
class TBidButtonShape;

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

// The main window's side.
class TAuctionClockHost
{
public:
    virtual ~TAuctionClockHost() = default;
    // Queues a packet for the server; false when there is no connection.
    virtual bool SendPacket(const TQlxHeader &header, const QByteArray &payload) = 0;
    // The logged-in user (role, credit-limit flag, own bidding state), nullptr before the login.
    virtual TOUser *User() = 0;
    // The telephone sale's header, nullptr until the sale list has arrived.
    virtual const TSale *SaleHeader() { return nullptr; }
    virtual void WriteLog(const QString &text) { Q_UNUSED(text); }
    virtual void AppendMessageLog(const QString &text) { Q_UNUSED(text); }
    // Starts the ping when it is not running (the buyer has just joined the bidding).
    virtual void ActivatePing() {}
    // The server confirmed an activation: the new-round dialog, when open, is closed.
    virtual void CloseNewRoundDialog() {}
    // Opens the new-round dialog modally with the latest lot's values and frees it afterwards.
    virtual void ShowNewRoundDialog(const TNewRoundPreset &preset) { Q_UNUSED(preset); }
    // The telephone-lines window: shown with the not-bidding users; repainted after each split.
    virtual void ShowTelephoneLines(const QList<TOUser> &notBidding) { Q_UNUSED(notBidding); }
    virtual void RefreshTelephoneLines() {}
};

// Credit and bidding right as the clock asks for them. This first version has enough credit and
// the bidding right for every buyer; the credit and buyer-key parts replace it.
class TBidRights
{
public:
    virtual ~TBidRights() = default;
    // The credit still available today.
    virtual double AvailableCredit() { return std::numeric_limits<double>::max(); }
    // Whether a buyer who has just logged in may bid from this client.
    virtual bool InitialBiddingRight() { return true; }
    // The credit-low dialog; the bidding right becomes !revokeRight.
    virtual void ShowCreditLow(bool revokeRight, const std::function<void(bool)> &setBiddingRight)
    {
        setBiddingRight(!revokeRight);
    }
};

class TAuctionClock : public QWidget
{
    Q_OBJECT
public:
    enum Role { Guest = 0, Buyer = 1, AuctionHolder = 2, Seller = 3, Accounting = 4 };
    enum BidState { Bidding = 0, LostConnection = 1, NotBidding = 2 };

    TAuctionClock(TAuctionClockHost &host, TAuctionData data, QWidget *parent = nullptr);
    ~TAuctionClock() override;

    // The credit and key parts install theirs; nullptr gives back the first version.
    void SetBidRights(TBidRights *rights);
    TBidRights &BidRights() { return *m_rights; }

    // The local options (the settings dialog shows them and copies them back).
    void SetOptions(const TLocalOptions &options) { m_options = options; }
    const TLocalOptions &Options() const { return m_options; }

    // After the login: the holder's panel and keys, and the buyer's bidding right.
    void SetupForRole();
    void SetBiddingRight(bool right);
    bool BiddingRight() const { return m_biddingRight; }

    // Every packet of the clock's opcodes (72, 101, 322, 340-346, 348, 350, 351, 354); false for
    // any other opcode. Never throws: a fault is logged.
    bool HandlePacket(const TQlxHeader &header, const QByteArray &payload);
    static bool IsClockOpcode(int opcode);

    void HandleAuctionUser(const QByteArray &payload);                           // 72
    void HandleTelephoneLines(const TQlxHeader &header, const QByteArray &payload); // 101
    void HandleOldRoundResult(const QByteArray &payload);                        // 322
    void HandleUpdateIntervallPrice(const QByteArray &payload);                  // 340
    void HandleIntervallPrices(const TQlxHeader &header, const QByteArray &payload); // 341
    void HandleNewLot(const QByteArray &payload);                                // 342
    void HandleLotInfoList(const TQlxHeader &header, const QByteArray &payload); // 343
    void HandleLotInfoListRefresh();                                             // 344
    void HandleRoundStarted();                                                   // 345
    void HandleNewPrice(const QByteArray &payload);                              // 346
    void HandleRoundResult(const QByteArray &payload);                           // 348
    void HandleBiddingStates(const TQlxHeader &header, const QByteArray &payload); // 354

    // Routines others call.
    void ShowLot(const TLotInfo &lot);
    void UpdateFirstBuyerWarning();
    double EstimatedLotCost() const;
    void FillBiddingGrid();
    void SplitTelephoneLineUsers();
    // The telephone-line users after a change the main window made (a user's state or line).
    void SetTelephoneLineUsers(const QList<TOUser> &users);
    void LogBidResponse(double price);
    // Asks before the main window closes while bidding or counting; true: it may close. On Yes the
    // buyer's leave (or the holder's reset) has been queued on the connection (*sent), and the
    // window must let the connection write it before the program ends.
    bool CloseQuery(bool *sent = nullptr);

    // The lot on the clock, looked up again in the lot list each time (nullptr when none).
    TLotInfo *CurrentLot() const;
    double LastPrice() const { return m_lastPrice; }
    bool CounterRunning() const { return m_counterRunning; }
    void SetSuppressWinnerWindow(bool on) { m_suppressWinnerWindow = on; }
    bool SuppressWinnerWindow() const { return m_suppressWinnerWindow; }
    void SetCreditLowPending(bool on) { m_creditLowPending = on; }
    bool CreditLowPending() const { return m_creditLowPending; }
    // The lot whose leave request is on its way (its answer has not come yet).
    std::optional<int> PendingLeaveLot() const { return m_pendingLeaveLot; }

    const QList<TOUser> &TelephoneLineUsers() const { return m_lineUsers; }
    const QList<TOUser> &BiddingUsers() const { return m_biddingUsers; }
    const QList<TOUser> &LostConnectionUsers() const { return m_lostUsers; }
    const QList<TOUser> &NotBiddingUsers() const { return m_notBiddingUsers; }

    // The colour of the lamps now (lime while bidding, otherwise black).
    QColor LampColor() const { return m_lampColor; }
    // The pieces the main window places elsewhere: the lot list at the bottom and the page
    // "Hægsta boð" (lamp and results). Until placed they belong to the clock.
    LotListView *lvLots() const { return m_lvLots; }
    QWidget *BidWonPage() const { return m_bidWonPage; }
    TformHagstaBod *WinnerForm() const { return m_winnerForm; }

    QAction *acSetNewBidStatus() const { return m_acSetNewBidStatus; }
    QAction *acStartAuction() const { return m_acStartAuction; }
    QAction *acPauseAuction() const { return m_acPauseAuction; }
    QAction *acResumeAction() const { return m_acResumeAction; }
    QAction *acResetAuction() const { return m_acResetAuction; }
    QAction *acReselLatestLot() const { return m_acReselLatestLot; }
    QAction *acTelephoneLines() const { return m_acTelephoneLines; }

    // The environment texts of a bid request (computer, Windows user, local address), read when
    // the clock starts and refreshed in the background, so a press never waits for them.
    void RefreshEnvironmentTexts();

signals:
    // The own bidding state changed; the lamps have been repainted.
    void BidStateChanged(int state);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();
    void buildActions();
    TOUser *user() const { return m_host.User(); }
    int role() const;
    bool flaggedSale() const;
    void send(quint16 opcode, quint16 count = 0, qint32 n1 = 0, qint32 n2 = 0, const QByteArray &payload = {});
    void setCurrentLot(const TLotInfo *lot);
    void setPriceColor(const QColor &color);
    void insertBidWonLine(const QString &text);
    void updateBidLamps();
    void holderReadyForNextRound();
    void winnerFormClosed();
    TformHagstaBod *winnerForm();
    void showVesselHint();
    void hideVesselHint();
    void updatePauseButton(QAction *action);

    void BidRequest();       // acSetNewBidStatus
    void StartAuction();     // acStartAuction, F2
    void PauseAuction();     // acPauseAuction / acResumeAction
    void ResetAuction();     // acResetAuction
    void ReselLatestLot();   // acReselLatestLot, F3
    void TelephoneLines();   // acTelephoneLines

    TAuctionClockHost &m_host;
    TAuctionData m_data;
    TBidRights m_defaultRights;
    TBidRights *m_rights = &m_defaultRights;
    TLocalOptions m_options;
    std::unique_ptr<TBidResponseLog> m_responseLog;

    std::optional<int> m_currentLotId;
    double m_lastPrice = 0;
    bool m_counterRunning = false;
    bool m_suppressWinnerWindow = false;
    bool m_creditLowPending = false;
    bool m_biddingRight = false;
    std::optional<int> m_pendingLeaveLot;
    // The lot whose pending leave the credit watch sent: until its answer a press would put the
    // buyer back into a bidding his credit cannot carry.
    std::optional<int> m_creditLeaveLot;
    // What the auction holder's client does once he has closed the winner window.
    std::function<void()> m_afterWinnerForm;
    bool m_lineUsersLoaded = false;
    QList<TOUser> m_lineUsers, m_biddingUsers, m_lostUsers, m_notBiddingUsers;
    QColor m_lampColor = Qt::black;

    QString m_computerName, m_windowsUser, m_localIP;
    QTimer m_environmentTimer;

    // Widgets, named as the main window's components.
    QWidget *m_panPriceControls = nullptr;
    QLabel *m_lblLot = nullptr;
    QLabel *m_lblCurrPrice = nullptr;
    QLabel *m_lblIntervall = nullptr;
    QLabel *m_imgArrowUp = nullptr;
    QLabel *m_imgArrowDown = nullptr;
    QPlainTextEdit *m_memWinner = nullptr;
    QWidget *m_panBidButton = nullptr;
    TBidButtonShape *m_shapeBidButton = nullptr;
    QLabel *m_lblBid = nullptr;
    QWidget *m_panAdminButtons = nullptr;
    QToolButton *m_btnPauseResume = nullptr;
    QTableWidget *m_grdUsrsBidding = nullptr;
    QWidget *m_panFirstBuyerWinsWarning = nullptr;
    TBidLamp *m_shapeBid = nullptr;
    QPlainTextEdit *m_memBidWon = nullptr;
    QPointer<LotListView> m_lvLots;
    QPointer<QWidget> m_bidWonPage;
    QPointer<TformHagstaBod> m_winnerForm;
    QPointer<QWidget> m_vesselHint;

    QAction *m_acSetNewBidStatus = nullptr;
    QAction *m_acStartAuction = nullptr;
    QAction *m_acPauseAuction = nullptr;
    QAction *m_acResumeAction = nullptr;
    QAction *m_acResetAuction = nullptr;
    QAction *m_acReselLatestLot = nullptr;
    QAction *m_acTelephoneLines = nullptr;

    friend class TBidderGridDelegate;
};

// The vessel hint's rectangle for a text: 7 pixels per character of the longest line (lines end
// at CR; the LF after a CR counts towards the next line), Round((CRs + 1) x 13.6) pixels high.
QSize VesselHintSize(const QString &text);
