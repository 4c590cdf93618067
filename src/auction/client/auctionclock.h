#pragma once
// The price clock and the bidding, as every client sees them: the lot on the clock, the running
// price with its arrows, who is bidding, the bid button and the space bar, the lamps, the round
// result with the winner window, and the auction holder's keys to activate, start, pause, resume
// and reset a round.
//
// The widget renders a BiddingState and turns the space bar, the bid button and the holder's keys
// into calls on it; it keeps no round state of its own. It is the left column of the main window:
// the window places it (and lvLots, the lot list at the bottom) and asks it before closing
// (CloseQuery). The clock's packets reach the state through its session's routes, never through
// the widget.
#include "auction/session/auctiondata.h"
#include "auction/session/biddingstate.h"
#include "lvlots.h"
#include "winnerform.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QPlainTextEdit;
class QTableView;
class QToolButton;
class TBidLamp;
class TBidButtonShape;


class TAuctionClock : public QWidget
{
    Q_OBJECT
public:
    // A clock over a state someone else owns; the state outlives the clock.
    explicit TAuctionClock(BiddingState &state, QWidget *parent = nullptr);
    ~TAuctionClock() override;

    BiddingState &State() const { return m_state; }

    // What the main window asks of the clock, passed on to the state.
    void SetOptions(const TLocalOptions &options) { m_state.SetOptions(options); }
    const TLocalOptions &Options() const { return m_state.Options(); }
    void SetupForRole() { m_state.SetupForRole(); }
    void SetTelephoneLineUsers(const QList<TOUser> &users) { m_state.SetTelephoneLineUsers(users); }
    bool CloseQuery(bool *sent = nullptr) { return m_state.CloseQuery(sent); }
    // The own bidding state changed outside a 72 (the user-state packet for the own line): the
    // bid button's caption and the lamps follow it.
    void OwnBidStateChanged() { m_state.OwnBidStateChanged(); }

    // The colour of the lamps now (lime while bidding, otherwise black).
    QColor LampColor() const;
    // The pieces the main window places elsewhere: the lot list at the bottom and the page
    // "Hægsta boð" (lamp and results). Until placed they belong to the clock.
    LotListView *lvLots() const { return m_lvLots; }
    QWidget *BidWonPage() const { return m_bidWonPage; }
    TformHagstaBod *WinnerForm() const { return m_winnerForm; }
    // What the main window shows or hides for a role, and the won bids' memo its settings print.
    QWidget *ShapeBid() const;
    QWidget *panBidButton() const { return m_panBidButton; }
    QWidget *panAdminButtons() const { return m_panAdminButtons; }
    QPlainTextEdit *memBidWon() const { return m_memBidWon; }

    QAction *acSetNewBidStatus() const { return m_acSetNewBidStatus; }
    QAction *acStartAuction() const { return m_acStartAuction; }
    QAction *acPauseAuction() const { return m_acPauseAuction; }
    QAction *acResumeAction() const { return m_acResumeAction; }
    QAction *acResetAuction() const { return m_acResetAuction; }
    QAction *acReselLatestLot() const { return m_acReselLatestLot; }
    QAction *acTelephoneLines() const { return m_acTelephoneLines; }

signals:
    // The own bidding state changed; the lamps have been repainted.
    void BidStateChanged(int state);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUp();
    void buildUi();
    void buildActions();
    void renderLot();
    void renderPrice();
    void renderWinnerText();
    void renderBidWonLines();
    void renderLamps(int state);
    void paintLamps();
    void renderBiddingRight();
    void renderKeys();
    void showWinner(const WinnerNotice &notice);
    TformHagstaBod *winnerForm();
    void showVesselHint();
    void hideVesselHint();
    void updatePauseButton(QAction *action);

    BiddingState &m_state;

    // Widgets, named as the main window's components.
    QWidget *m_panPriceControls = nullptr;
    QLabel *m_lblLot = nullptr;
    QLabel *m_lblCurrPrice = nullptr;
    // The price's length and the label's width its font was last fitted to.
    qsizetype m_priceFitLength = -1;
    int m_priceFitWidth = -1;
    QLabel *m_lblIntervall = nullptr;
    QLabel *m_imgArrowUp = nullptr;
    QLabel *m_imgArrowDown = nullptr;
    // What the price label and the arrows show now: a tick that keeps them touches neither (each
    // touch costs a palette lookup or a repaint of the arrow on the busy main window).
    std::optional<PriceColour> m_colourShown;
    std::optional<PriceArrow> m_arrowShown;
    QPlainTextEdit *m_memWinner = nullptr;
    QWidget *m_panBidButton = nullptr;
    TBidButtonShape *m_shapeBidButton = nullptr;
    QLabel *m_lblBid = nullptr;
    QWidget *m_panAdminButtons = nullptr;
    QToolButton *m_btnPauseResume = nullptr;
    QTableView *m_grdUsrsBidding = nullptr;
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
};

// The vessel hint's rectangle for a text: 7 pixels per character of the longest line (lines end
// at CR; the LF after a CR counts towards the next line), Round((CRs + 1) x 13.6) pixels high.
QSize VesselHintSize(const QString &text);
