/*
 * Drives the price clock and the bidding for one session over the shared lots, bidders and
 * interval prices. Its packet handlers are registered in the session's route table, each wrapped
 * so that a std::exception is logged instead of escaping. The current lot is held by record id and
 * looked up again on every use. The bid request toggles the user in or out of the bidding, so the
 * pending-leave and credit-leave lot ids keep a second request from undoing the first. Key states,
 * prices, lamps and winner lines are kept here and announced by signals.
 */
#include "biddingstate.h"

#include "bidresponselog.h"
#include "auction/net/auctionroles.h"
#include "auction/net/bidrecords.h"
#include "auction/net/qlxprotocol.h"
#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_datetime.h"
#include "shared/Pelmor_dialogs.h"
#include "shared/Pelmor_environment.h"
#include "shared/Pelmor_screenformat.h"
#include "shared/clock.h"
#include "shared/cp1252.h"

#include <QMetaMethod>
#include <cmath>
#include <utility>

namespace {
// These are plain ints because TOUser::Role and BidState are compared and assigned as ints
// throughout.
constexpr int Buyer = roleValue(UserRole::Buyer);
constexpr int AuctionHolder = roleValue(UserRole::AuctionHolder);
constexpr int Seller = roleValue(UserRole::Seller);
constexpr int Accounting = roleValue(UserRole::Accounting);
constexpr int Bidding = bidStateValue(BidState::Bidding);
constexpr int LostConnection = bidStateValue(BidState::LostConnection);
constexpr int NotBidding = bidStateValue(BidState::NotBidding);

const QString Feilbod = QStringLiteral("Feilboð");
const QString Warning = QStringLiteral("ÁVARING, ÁVARING, ÁVARING !!!!\r\n\r\n");
const int EnvironmentRefreshMs = 60000;

// Any exception from the reader, of any type, becomes a fixed placeholder. A failing lookup
// therefore neither stops the constructor nor the timer's refresh.
QString environmentText(QString (*read)())
{
    try {
        return read();
    } catch (...) {
        return QStringLiteral("<unknown>");
    }
}
} // namespace

// The bidders model gets a context that reads this object's state each time a cell is drawn. The
// computer name, user name and IP are read at once and then every minute.
BiddingState::BiddingState(BiddingLink &link, TAuctionData data, ProgramServices *program, SessionWindows *windows,
                           QObject *parent)
    : QObject(parent), m_link(link), m_program(program), m_windows(windows), m_data(data),
      m_bidders(data, [this] { return gridContext(); })
{
    RefreshEnvironmentTexts();
    m_environmentTimer.setInterval(EnvironmentRefreshMs);
    connect(&m_environmentTimer, &QTimer::timeout, this, &BiddingState::RefreshEnvironmentTexts);
    m_environmentTimer.start();
}

BiddingState::~BiddingState() = default;

void BiddingState::writeLog(const QString &text) const
{
    if (m_program)
        m_program->writeLog(text, true);
}

void BiddingState::appendMessageLog(const QString &text) const
{
    if (m_program)
        m_program->appendMessageLog(text);
}

// A null argument falls back to the object's own default rights, so m_rights is never null after
// this call.
void BiddingState::SetBidRights(TBidRights *rights) { m_rights = rights ? rights : &m_defaultRights; }

// Only the auction holder gets the start and resell keys. Pause and reset stay off until the
// holder's first price of a round arrives.
void BiddingState::SetupForRole()
{
    const int r = role();
    const bool holder = r == AuctionHolder;
    m_holderPanel = holder;
    m_startEnabled = holder;
    m_resellEnabled = holder;
    m_pauseEnabled = false;
    m_resetEnabled = false;
    m_paused = false;
    emit keysChanged();
}

void BiddingState::SetBiddingRight(bool right)
{
    // He must not stay in a bidding he can no longer leave: the button that would take him out
    // goes with the right. A leave already on its way for this lot is the one wanted.
    const TOUser *u = user();
    const TLotInfo *lot = CurrentLot();
    // PressBid is called before the right is cleared because it acts only while m_biddingRight is
    // still true. Since the request toggles, this press takes the buyer out.
    if (!right && m_biddingRight && u && u->Role == Buyer && u->BidState == Bidding
        && !(lot && m_pendingLeaveLot && *m_pendingLeaveLot == lot->RecId))
        PressBid();
    m_biddingRight = right;
    emit biddingRightChanged();
}

void BiddingState::RefreshEnvironmentTexts()
{
    m_computerName = environmentText(&GetComputerNameText);
    m_windowsUser = environmentText(&GetUserNameText);
    m_localIP = environmentText(&GetLocalIP);
}

// --- small helpers ------------------------------------------------------------------------

int BiddingState::role() const
{
    const TOUser *u = user();
    return u ? u->Role : -1;
}

// The credit watch in bidRequest and handleNewPrice acts only in these sales.
bool BiddingState::flaggedSale() const
{
    const TSale *sale = m_link.saleHeader();
    return sale && (sale->MackerelSale || sale->NoFees);
}

void BiddingState::send(quint16 opcode, quint16 count, qint32 n1, qint32 n2, const QByteArray &payload)
{
    // A failed send is only logged: no state is rolled back, and no error reaches the caller.
    if (!m_link.sendPacket(MakeHeader(opcode, count, n1, n2), payload))
        writeLog(QStringLiteral("%1 not sent: no connection").arg(Opc2str(opcode)));
}

TLotInfo *BiddingState::CurrentLot() const
{
    // The lot is found by id each time so that a replaced lot list never leaves a dangling
    // pointer. An id the new list lacks gives no current lot.
    if (!m_currentLotId || !m_data.Lots)
        return nullptr;
    return m_data.Lots->FindById(*m_currentLotId);
}

const TLotInfo *BiddingState::LatestLot() const
{
    if (!m_data.Lots || m_data.Lots->Count() == 0)
        return nullptr;
    // Latest means the last item in list order, which need not be the current lot.
    return &m_data.Lots->Items(m_data.Lots->Count() - 1);
}

QString BiddingState::ShownPriceText() const { return FormatNumber(2, m_shownPrice); }

void BiddingState::setCurrentLot(const TLotInfo *lot)
{
    if (lot)
        m_currentLotId = lot->RecId;
    else
        m_currentLotId.reset();
    // A leave asked for in another round has nothing to do with this one.
    m_pendingLeaveLot.reset();
    // Clearing these also lets a new round's first press go through.
    m_creditLeaveLot.reset();
    // The grid shows the bidders only while a lot is on the clock.
    m_bidders.Refresh();
}

void BiddingState::setWinnerText(const QString &text)
{
    // Setting the same text again emits nothing.
    if (text == m_winnerText)
        return;
    m_winnerText = text;
    emit winnerTextChanged();
}

void BiddingState::ClearBidWonLines()
{
    m_bidWonLines.clear();
    emit bidWonLinesChanged();
}

void BiddingState::insertBidWonLine(const QString &text)
{
    // The newest line goes first.
    m_bidWonLines.prepend(text);
    emit bidWonLinesChanged();
}

double BiddingState::EstimatedLotCost() const
{
    const TLotInfo *lot = CurrentLot();
    if (!lot)
        return 0;
    const double x = lot->RemainingQty * m_lastPrice;
    // The price is taken as the last one seen, plus 1.5%. For example, 1000 remaining at 2.00
    // gives 2000 + 30 = 2030.
    return x + x * 0.015;
}

void BiddingState::UpdateFirstBuyerWarning()
{
    const TLotInfo *lot = CurrentLot();
    m_firstBuyerWarning = lot && lot->FirstBuyerStops;
    emit lotChanged();
}

void BiddingState::ShowLot(const TLotInfo &lot)
{
    m_lotText = lot.LotText;
    m_intervallText = LotListModel::IntervallText(lot);
    // The shown and last price both start at the lot's opening price, so the first tick is
    // compared against it.
    m_shownPrice = lot.PriceBegin;
    m_lastPrice = lot.PriceBegin;
    m_priceColour = PriceColour::Blue;
    m_arrow = PriceArrow::None;
    setWinnerText(QString());
    emit lotChanged();
    emit priceChanged();
}

BidderGridContext BiddingState::gridContext() const
{
    BidderGridContext c;
    const TSale *sale = m_link.saleHeader();
    c.HasSale = sale != nullptr;
    c.MackerelSale = sale && sale->MackerelSale;
    c.Holder = role() == AuctionHolder;
    c.BiddingCount = m_data.AuctionUsers ? m_data.AuctionUsers->BiddingCount() : 0;
    c.HasLot = CurrentLot() != nullptr;
    return c;
}

// --- dispatch -----------------------------------------------------------------------------

#define BIDDING_ROUTE(routes, opcode, fn) addRoute((routes), (opcode), #fn, &BiddingState::fn)

void BiddingState::registerRoutes(SessionRoutes &routes)
{
    BIDDING_ROUTE(routes, tcSETNEWSTATE_ME2, handleAuctionUser);
    BIDDING_ROUTE(routes, tcWONBid, handleOldRoundResult);
    BIDDING_ROUTE(routes, tcUpdateIntervallPrices, handleUpdateIntervallPrice);
    BIDDING_ROUTE(routes, tcActivateNewLot, handleNewLot);
    BIDDING_ROUTE(routes, tcGetLotInfoList, handleLotInfoList);
    BIDDING_ROUTE(routes, tcLotInfoListRefresh, handleLotInfoListRefresh);
    BIDDING_ROUTE(routes, tcActivateNewBidRound, handleRoundStarted);
    BIDDING_ROUTE(routes, tcSETNewPrice, handleNewPrice);
    BIDDING_ROUTE(routes, tcWONBid2, handleRoundResult);
}

void BiddingState::addRoute(SessionRoutes &routes, int opcode, const char *name, Handler handler)
{
    // Only std::exception is caught. Any other exception passes on to the route table's caller.
    routes.add(opcode, name, "bidding", [this, handler](const TQlxHeader &h, const QByteArray &payload) {
        try {
            (this->*handler)(h, payload);
        } catch (const std::exception &e) {
            writeLog(QStringLiteral("%1 failed: %2").arg(Opc2str(h.Opcode), QString::fromLocal8Bit(e.what())));
        }
    });
}

#undef BIDDING_ROUTE

// --- bidding ------------------------------------------------------------------------------

void BiddingState::PressBid()
{
    // The bid key is there only while the user has the bidding right.
    if (m_biddingRight)
        bidRequest();
}

// Nothing is sent without a current lot, a user or the buyer role. The same packet both joins and
// leaves the bidding; which one it is depends on the server's view of the user's state.
void BiddingState::bidRequest()
{
    const TLotInfo *lot = CurrentLot();
    TOUser *u = user();
    if (!lot || !u || u->Role != Buyer)
        return;
    const int lotId = lot->RecId;
    // The credit watch took the buyer out: a second request while that leave is on its way would
    // put him back in (the server toggles). A press of his own is his to repeat.
    if (m_creditLeaveLot && *m_creditLeaveLot == lotId)
        return;
    // A client id of -1 means none is assigned yet. The attempt is still written to the
    // bid-response log, at the last price.
    if (m_data.ClientId == -1) {
        LogBidResponse(m_lastPrice);
        ShowErrorDialog(QStringLiteral("ERROR: No ClientID."), Feilbod);
        return;
    }
    // The credit check guards only joining, only in flagged sales, and only for credit-limited
    // users. With 1000 left on a 2.00 clock and 2000 of credit, the estimate of 2030 exceeds the
    // credit, so no request is sent.
    if (flaggedSale() && u->BidState == NotBidding && m_rights->AvailableCredit() < EstimatedLotCost()
        && u->CreditLimited) {
        m_rights->ShowCreditLow(false, [this](bool right) { SetBiddingRight(right); });
        return;
    }
    // The bid is the price as the clock shows it, with its two decimals. A price that cannot be
    // shown as a number is no price to bid.
    if (!std::isfinite(m_shownPrice)) {
        const QString text = QStringLiteral("Feilur í konvertering av prísi: ") + ShownPriceText()
                             + QStringLiteral(" til floatingpoint.\r\nSet teg ísamband við Kavrin");
        LogBidResponse(m_lastPrice);
        ShowErrorDialog(text, Feilbod);
        return;
    }
    // A shown price of 2.345 is sent as 2.35, rounding halves away from zero.
    const double price = RoundHalfAway(m_shownPrice, 2);
    TBidRequest request;
    request.ClientId = m_data.ClientId;
    request.Price = price;
    request.LotId = lotId;
    request.ComputerName = m_computerName;
    request.WindowsUser = m_windowsUser;
    request.LocalIP = m_localIP;
    send(tcSETNEWSTATE_ME2, 0, 0, 0, BytesToStr(request));
    // A buyer already bidding has just asked to leave, and the lot is recorded so that later
    // presses by the code do not send a second, joining request.
    if (u->BidState == Bidding)
        m_pendingLeaveLot = lotId;
    LogBidResponse(price);
}

void BiddingState::LogBidResponse(double price)
{
    // Nothing is logged unless the logging option is on.
    if (!m_options.enableLogging)
        return;
    try {
        const TLotInfo *lot = CurrentLot();
        const TOUser *u = user();
        BidResponseEntry e;
        e.ClientId = m_data.ClientId;
        e.Price = price;
        e.LotId = lot ? lot->RecId : -1;
        e.LotText = lot ? lot->LotText : QString();
        e.PriceBegin = lot ? lot->PriceBegin : 0;
        e.PriceCaption = ShownPriceText();
        e.BidState = u ? u->BidState : -1;
        e.At = Clock::now();
        // The writer is created on the first logged bid. Its asynchronous failures and synchronous
        // exceptions both end up as the same log line.
        if (!m_responseLog) {
            m_responseLog = std::make_unique<BidResponseWriter>();
            connect(m_responseLog.get(), &BidResponseWriter::failed, this,
                    [this](const QString &why) { writeLog(QStringLiteral("Failed to log bid response, reason: ") + why); });
        }
        m_responseLog->Append(e);
    } catch (const std::exception &ex) {
        writeLog(QStringLiteral("Failed to log bid response, reason: ") + QString::fromLocal8Bit(ex.what()));
    }
}

void BiddingState::handleAuctionUser(const TQlxHeader &, const QByteArray &payload)
{
    // Only the first record is used. A payload too short for one record is logged and dropped.
    const QList<TAuctionUser> records = readRecords<TAuctionUser>(payload, 1);
    if (records.isEmpty()) {
        writeLog(QStringLiteral("tcSETNEWSTATE_ME2: %1 bytes, no auction user; ignored").arg(payload.size()));
        return;
    }
    const TAuctionUser &rec = records.first();
    if (!m_data.AuctionUsers)
        m_data.AuctionUsers = std::make_unique<TAuctionUserList>();
    // For a known user only the Bidding flag is updated; any other field of the record is ignored.
    if (TAuctionUser *known = m_data.AuctionUsers->FindByClientId(rec.ClientId))
        known->Bidding = rec.Bidding;
    else
        m_data.AuctionUsers->Add(rec);

    // Only the user's own record clears the pending leaves and sets the own bid state, and only
    // once a client id is assigned.
    if (rec.ClientId == m_data.ClientId && m_data.ClientId != -1) {
        m_pendingLeaveLot.reset();
        m_creditLeaveLot.reset();
        if (TOUser *u = user()) {
            u->BidState = rec.Bidding ? Bidding : NotBidding;
            if (u->BidState == Bidding)
                emit pingActivationRequested();
        }
        // The lamps follow once this packet is done, as a posted message would.
        QMetaObject::invokeMethod(this, &BiddingState::updateBidLamps, Qt::QueuedConnection);
    }
    // The grid is refilled for every user record, the user's own or not.
    FillBiddingGrid();
}

void BiddingState::OwnBidStateChanged() { updateBidLamps(); }

// The stop caption and lime lamp mean bidding. Not bidding clears the caption, lost connection
// keeps it, and both show a black lamp. Without a user, the state is taken as not bidding.
void BiddingState::updateBidLamps()
{
    const TOUser *u = user();
    const int state = u ? int(u->BidState) : NotBidding;
    if (state == Bidding) {
        m_captionStop = true;
        m_lamp = LampColour::Lime;
    } else {
        // Lost connection leaves the caption as it was.
        if (state == NotBidding)
            m_captionStop = false;
        m_lamp = LampColour::Black;
    }
    emit bidStateChanged(state);
}

void BiddingState::FillBiddingGrid()
{
    const TSale *sale = m_link.saleHeader();
    if (!sale) {
        // Without a sale header the grid is emptied, but its size is kept.
        m_bidders.Clear();
        return;
    }
    QList<int> bidding;
    if (m_data.AuctionUsers)
        for (int i = 0; i < m_data.AuctionUsers->Count(); ++i) {
            const TAuctionUser &a = m_data.AuctionUsers->Items(i);
            if (a.Bidding)
                bidding.append(a.ClientId);
        }
    // Names are shown except in a mackerel sale to anyone but the auction holder.
    m_bidders.Fill(!(sale->MackerelSale && role() != AuctionHolder), bidding);
}

// --- the round ----------------------------------------------------------------------------

void BiddingState::handleNewLot(const TQlxHeader &, const QByteArray &payload)
{
    // Only the first record is used. An empty payload leaves the current lot and clock as they
    // were.
    const QList<TLotInfo> records = readRecords<TLotInfo>(payload, 1);
    if (records.isEmpty()) {
        writeLog(QStringLiteral("tcActivateNewLot: %1 bytes, no lot; ignored").arg(payload.size()));
        return;
    }
    if (!m_data.Lots)
        m_data.Lots = std::make_unique<TLotInfoList>();
    // Add gives the new item's index, and the reference into the list is used only before anything
    // that could replace it.
    const int at = m_data.Lots->Add(records.first());
    const TLotInfo &lot = m_data.Lots->Items(at);
    setCurrentLot(&lot);
    m_lotList.AddLotRow(lot);
    ShowLot(lot);
    UpdateFirstBuyerWarning();
    emit newRoundDialogCloseRequested();
    // Acts only where the start key is enabled: in the auction holder's client between rounds.
    if (m_options.startAuctionImmediately)
        StartAuction();
}

void BiddingState::StartAuction()
{
    if (!m_startEnabled)
        return;
    if (!m_data.Lots || m_data.Lots->Count() == 0 || !CurrentLot()) {
        ShowErrorDialog(QStringLiteral("Ein nýggj boðrunda skal aktiverast áðrenn prís teljarin kann startast."), Feilbod);
        return;
    }
    // The latest lot is checked, not the current one. Reselling a sold line needs the user's
    // confirmation, and a refusal sends nothing.
    const TLotInfo latest = *LatestLot();
    if (latest.Sold
        && !Confirm(QStringLiteral("Seinasta linja ") + latest.LotText + QStringLiteral(" er seld til: ") + latest.Winner
                    + QStringLiteral("\r\nVil tú veruliga selja hana umaftur?")))
        return;
    send(tcActivateNewBidRound);
}

// Start and resell stay off until holderReadyForNextRound or ResetAuction turns them on again.
void BiddingState::handleRoundStarted(const TQlxHeader &, const QByteArray &)
{
    m_startEnabled = false;
    m_resellEnabled = false;
    emit keysChanged();
    if (m_options.playClaves)
        emit soundRequested(ClockSound::Claves);
}

void BiddingState::handleNewPrice(const TQlxHeader &, const QByteArray &payload)
{
    // Eight bytes are the one double the record reads; a shorter payload keeps the clock as it
    // was.
    if (payload.size() < 8) {
        writeLog(QStringLiteral("tcSETNewPrice: %1 bytes, no price; ignored").arg(payload.size()));
        return;
    }
    RecordReader r(payload);
    const double price = r.f64();
    // A price that is not a number is a broken record: shown, it would read "NAN", and compared,
    // it would turn the colour, the arrows and the credit watch to nonsense. The clock keeps the
    // price it showed.
    if (!std::isfinite(price)) {
        writeLog(QStringLiteral("tcSETNewPrice: price %1 is not a finite number; ignored").arg(price));
        return;
    }
    // The holder's keys only: for every other role they stay disabled.
    if (role() == AuctionHolder && !(m_pauseEnabled && m_resetEnabled)) {
        m_pauseEnabled = true;
        m_resetEnabled = true;
        emit keysChanged();
    }
    m_shownPrice = price;
    // A fall, or a negative price, turns the clock red, and a rise or a steady price while the
    // counter runs turns it green. On the first tick of a round a price at or above the start
    // keeps the colour ShowLot set. For example, going from 5.00 to 4.90 gives red with a down
    // arrow.
    if (price < m_lastPrice || price < 0)
        m_priceColour = PriceColour::Red;
    else if (m_counterRunning)
        m_priceColour = PriceColour::Green;
    if (price < m_lastPrice)
        m_arrow = PriceArrow::Down;
    else if (m_counterRunning)
        m_arrow = PriceArrow::Up;
    // The counter is set running only after the comparisons, so the first price of a round never
    // counts as a rise.
    m_counterRunning = true;
    m_lastPrice = price;
    emit priceChanged();

    const TLotInfo *lot = CurrentLot();
    const TOUser *u = user();
    // The watch runs only for a bidding buyer who holds the bidding right in a flagged sale. It
    // shows the estimated cost in the winner line on every tick.
    if (lot && u && u->Role == Buyer && u->BidState == Bidding && flaggedSale() && m_biddingRight) {
        const int lotId = lot->RecId;
        setWinnerText(FormatNumber(0, EstimatedLotCost()) + QStringLiteral(" KR."));
        // One leave per lot: every tick until the server's answer would otherwise send another
        // request, and the second would put the buyer back in.
        if (m_rights->AvailableCredit() < EstimatedLotCost() && u->CreditLimited
            && !(m_pendingLeaveLot && *m_pendingLeaveLot == lotId)) {
            PressBid();
            // The credit leave is marked only when PressBid really recorded a leave. Without a
            // client id, for example, nothing was sent.
            if (m_pendingLeaveLot && *m_pendingLeaveLot == lotId)
                m_creditLeaveLot = lotId;
            m_rights->ShowCreditLow(false, [this](bool right) { SetBiddingRight(right); });
        }
    }
}

// A count of 0 asks the server to pause and 1 to resume. The local state flips at once, without
// waiting for an answer.
void BiddingState::PauseOrResume()
{
    if (role() != AuctionHolder || !m_pauseEnabled)
        return;
    const bool pausing = !m_paused;
    send(tcPauseResumePriceCount, pausing ? 0 : 1);
    m_paused = pausing;
    emit keysChanged();
}

// This returns to the between-rounds keys: start and resell on, pause and reset off, and not
// paused.
void BiddingState::ResetAuction()
{
    if (!m_resetEnabled)
        return;
    send(tcResetRound);
    m_resetEnabled = false;
    m_pauseEnabled = false;
    m_startEnabled = true;
    m_resellEnabled = true;
    m_paused = false;
    emit keysChanged();
}

// The price is kept for a later old-format result. The window counts as open only when it is meant
// to be shown and some slot listens, so a deferred next-round request cannot wait for a close that
// never comes.
void BiddingState::requestWinnerWindow(const WinnerNotice &notice)
{
    m_winnerWindowPrice = notice.Price;
    // Only a window that shows the notice can be open: without one nothing waits for its close.
    static const QMetaMethod requested = QMetaMethod::fromSignal(&BiddingState::winnerWindowRequested);
    if (notice.Show && isSignalConnected(requested))
        m_winnerWindowOpen = true;
    emit winnerWindowRequested(notice);
}

void BiddingState::WinnerWindowClosed()
{
    m_winnerWindowOpen = false;
    // The action is cleared before it runs, so it may set a new one.
    if (auto next = std::exchange(m_afterWinnerWindow, nullptr))
        next();
}

void BiddingState::holderReadyForNextRound()
{
    send(tcNEWBIDRound);
    m_startEnabled = true;
    m_resellEnabled = true;
    m_pauseEnabled = false;
    m_resetEnabled = false;
    emit keysChanged();
}

// The counter and both pending leaves are cleared before the payload is read, so even an
// unreadable result ends the round locally.
void BiddingState::handleRoundResult(const TQlxHeader &, const QByteArray &payload)
{
    m_counterRunning = false;
    m_pendingLeaveLot.reset();
    m_creditLeaveLot.reset();
    TOUser *u = user();
    if (!u)
        return;
    const QList<TRoundResult> records = readRecords<TRoundResult>(payload, 1);
    if (records.isEmpty()) {
        writeLog(QStringLiteral("tcWONBid2: %1 bytes, no round result; ignored").arg(payload.size()));
        return;
    }
    const TRoundResult result = records.first();
    const int myRole = u->Role;
    const QString priceText = FormatNumber(2, result.Price);
    m_shownPrice = result.Price;
    emit priceChanged();

    // Everything the result changes is done before any window opens.
    QString lotText;
    if (TLotInfo *lot = m_data.Lots ? m_data.Lots->FindById(result.LotId) : nullptr) {
        lot->Winner = result.WinnerText;
        lot->PriceEnd = result.Price;
        lot->ResultByte = result.ResultByte;
        // A winner client id of -1 marks the lot as unsold.
        lot->Sold = result.WinnerClientId != -1;
        lot->ResultTime = NowDateTime();
        lotText = lot->LotText;
        if (lot->Sold && m_options.playHammer)
            emit soundRequested(ClockSound::Hammer);
    }
    const TSale *sale = m_link.saleHeader();
    // In a mackerel sale everyone but the auction holder and accounting sees a fixed line instead
    // of the winner's name.
    const QString wonLine = sale && sale->MackerelSale && myRole != AuctionHolder && myRole != Accounting
                                ? QStringLiteral("Keypari funnin")
                                : result.WinnerText;
    insertBidWonLine(wonLine);
    setWinnerText(wonLine);
    m_lotList.UpdateLotRow(m_data.Lots ? m_data.Lots->FindById(result.LotId) : nullptr);

    if (m_options.showWinnerForm) {
        // A buyer sees the window only for a win of his own, with a 10-second countdown; the
        // holder sees every result. A suppression applies to one result only.
        const bool mine = result.WinnerClientId != -1 && result.WinnerClientId == m_data.ClientId;
        if (mine || myRole == AuctionHolder) {
            WinnerNotice notice;
            notice.Winner = mine ? QStringLiteral("Tú hevði hægsta boð.") : result.WinnerText;
            notice.ExtraInfo = lotText;
            notice.Price = priceText;
            notice.CountdownMs = mine ? 10000 : 0;
            notice.Show = !m_suppressWinnerWindow;
            requestWinnerWindow(notice);
        }
        m_suppressWinnerWindow = false;
    }
    // The holder asks for the next round here. A window still open defers the request to its
    // close, and only one deferred request is kept.
    if (myRole == AuctionHolder) {
        // With a window open (this one, or one still open from the last result) the holder asks
        // for the next round when he closes it; otherwise at once.
        if (m_winnerWindowOpen) {
            if (!m_afterWinnerWindow)
                m_afterWinnerWindow = [this] { holderReadyForNextRound(); };
        } else {
            holderReadyForNextRound();
        }
    }

    // A low-credit notice held back until the round ended is shown now, but only outside flagged
    // sales, where the watch already acted during the round.
    if (m_creditLowPending) {
        m_creditLowPending = false;
        if (!flaggedSale())
            m_rights->ShowCreditLow(true, [this](bool right) { SetBiddingRight(right); });
    }
}

void BiddingState::handleOldRoundResult(const TQlxHeader &, const QByteArray &payload)
{
    TOUser *u = user();
    if (!u)
        return;
    // The text is decoded as Windows-1252. Every role gets it as a won line, but only the holder
    // gets the log entry, the window and the next-round request.
    const QString text = cp1252::decode(payload);
    insertBidWonLine(text);
    if (u->Role != AuctionHolder)
        return;
    appendMessageLog(text);
    WinnerNotice notice;
    notice.Winner = text;
    notice.Price = m_winnerWindowPrice;
    requestWinnerWindow(notice);
    // A deferred request already set is kept. Otherwise the new one waits for WinnerWindowClosed.
    if (!m_afterWinnerWindow)
        m_afterWinnerWindow = [this] { send(tcNEWBIDRound); };
}

void BiddingState::ReselLatestLot()
{
    if (!m_resellEnabled)
        return;
    const TLotInfo *found = LatestLot();
    if (!found) {
        ShowErrorDialog(QStringLiteral("Ongin fyrrverandi linja er selja aftur."), Feilbod);
        return;
    }
    // The latest lot is copied and its prices are formatted with two decimals for the new-round
    // dialog. Without a window service nothing is shown.
    const TLotInfo latest = *found;
    TNewRoundPreset preset;
    preset.Ships = latest.Ships;
    preset.LotText = latest.LotText;
    preset.PriceBegin = FormatNumber(2, latest.PriceBegin);
    preset.IntervallDown = FormatNumber(2, latest.IntervallDown);
    preset.IntervallUp = FormatNumber(2, latest.IntervallUp);
    preset.Sampled = latest.Sampled;
    preset.Quantity = latest.Quantity;
    preset.FirstBuyerStops = latest.FirstBuyerStops;
    if (m_windows)
        m_windows->showNewRoundDialog(preset);
}

// Returns false when the user declines to close. The sent flag says whether a leave or a reset
// went out.
bool BiddingState::CloseQuery(bool *sent)
{
    if (sent)
        *sent = false;
    if (!CurrentLot())
        return true;
    const TOUser *u = user();
    if (!u)
        return true;
    if (u->Role == Buyer && u->BidState == Bidding) {
        if (!Confirm(Warning + QStringLiteral("Tú bjóðar í løtuni, sløkkir tú klientin endar tú títt boð.\r\n\r\n"
                                              "Er tú vísur í, at tú vil sløkkja klientin?")))
            return false;
        // The question ran an event loop: the lot is looked up again (a new list may have come).
        // A leave already on its way is the one wanted: a second request would put him back in.
        const TLotInfo *lot = CurrentLot();
        if (lot && !(m_pendingLeaveLot && *m_pendingLeaveLot == lot->RecId))
            PressBid();
        if (sent)
            *sent = true;
        return true;
    }
    if (u->Role == AuctionHolder && m_counterRunning) {
        if (!Confirm(Warning + QStringLiteral("Tú telur prís í løtuni, sløkkir tú klientin resettar tú runduna.\r\n\r\n"
                                              "Er tú vísur í, at tú vil sløkkja klientin?")))
            return false;
        // ResetAuction sends only when the reset key is on; the flag is set either way.
        ResetAuction();
        if (sent)
            *sent = true;
        return true;
    }
    return true;
}

// --- lists --------------------------------------------------------------------------------

void BiddingState::handleLotInfoList(const TQlxHeader &h, const QByteArray &payload)
{
    // N1 goes to replaceRecordList along with the payload, and N2 is the id of the lot on the
    // clock. An id the new list lacks leaves no current lot and keeps the clock's text and price
    // as they were.
    replaceRecordList(m_data.Lots, payload, h.N1);
    const TLotInfo *lot = m_data.Lots->FindById(h.N2);
    setCurrentLot(lot);
    // The rows stand for lots by id; refilled so none stands for a lot of the old list.
    m_lotList.FillLotList(m_data.Lots.get());
    if (lot)
        ShowLot(*lot);
    UpdateFirstBuyerWarning();
}

// The refresh only asks for the whole list again. The answer arrives as tcGetLotInfoList and is
// handled by handleLotInfoList.
void BiddingState::handleLotInfoListRefresh(const TQlxHeader &, const QByteArray &) { send(tcGetLotInfoList); }

void BiddingState::handleUpdateIntervallPrice(const TQlxHeader &, const QByteArray &payload)
{
    // Only the holder acts on this, and only once an interval-price list exists. A record whose
    // key is not in the list is dropped rather than added.
    if (role() != AuctionHolder || !m_data.IntervallPrices)
        return;
    const QList<TIntervallPrice> records = readRecords<TIntervallPrice>(payload, 1);
    if (records.isEmpty()) {
        writeLog(QStringLiteral("tcUpdateIntervallPrices: %1 bytes, no interval price; ignored").arg(payload.size()));
        return;
    }
    if (TIntervallPrice *known = m_data.IntervallPrices->FindByKey(records.first().Key))
        *known = records.first();
}

void BiddingState::SetTelephoneLineUsers(const QList<TOUser> &users)
{
    m_lineUsers = users;
    // From now on ShowTelephoneLines has a list to show.
    m_lineUsersLoaded = true;
    SplitTelephoneLineUsers();
}

void BiddingState::SplitTelephoneLineUsers()
{
    m_biddingUsers.clear();
    m_lostUsers.clear();
    m_notBiddingUsers.clear();
    for (const TOUser &u : std::as_const(m_lineUsers)) {
        // Sellers and inactive lines are left out, and so is any bid state other than the three
        // known ones.
        if (u.Role == Seller || !u.LineActive)
            continue;
        switch (u.BidState) {
        case Bidding: m_biddingUsers.append(u); break;
        case LostConnection: m_lostUsers.append(u); break;
        case NotBidding: m_notBiddingUsers.append(u); break;
        default: break;
        }
    }
    // The grid gets two columns and count/2 + 1 rows. For example, 5 bidding users give 3 rows.
    // Cells beyond that size are dropped.
    m_bidders.Resize(2, int(m_biddingUsers.size()) / 2 + 1);
    emit telephoneLinesRefreshRequested();
}

void BiddingState::ShowTelephoneLines()
{
    // Before the first list has arrived, the window is not requested.
    if (!m_lineUsersLoaded)
        return;
    emit telephoneLinesWindowRequested(m_notBiddingUsers);
}
