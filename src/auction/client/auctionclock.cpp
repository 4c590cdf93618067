#include "auctionclock.h"

#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_datetime.h"
#include "shared/Pelmor_dialogs.h"
#include "shared/Pelmor_environment.h"
#include "auction/net/bidmoorutils.h"
#include "auction/session/bidresponselog.h"
#include "bidsounds.h"
#include "shared/clock.h"
#include "shared/cp1252.h"
#include "lvlots.h"
#include "winnerform.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

namespace {
const QColor Lime(0, 255, 0);
const QColor Green(0, 128, 0);
const QColor Red(255, 0, 0);
const QColor Blue(0, 0, 255);
const QString Feilbod = QStringLiteral("Feilboð");
const QString BidCaption = QStringLiteral("B Y R J A");
const QString StopCaption = QStringLiteral("S T E Ð G A");
const QString Warning = QStringLiteral("ÁVARING, ÁVARING, ÁVARING !!!!\r\n\r\n");
const QPoint ArrowPos(120, 66);
const int EnvironmentRefreshMs = 60000;

QString environmentText(QString (*read)())
{
    try {
        return read();
    } catch (...) {
        return QStringLiteral("<unknown>");
    }
}

QPixmap arrowPixmap(bool up)
{
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(up ? Green : Red);
    // The up arrow; the down arrow is its mirror image.
    QPainterPath path;
    path.moveTo(12, 1);
    path.lineTo(23, 13);
    path.lineTo(16, 13);
    path.lineTo(16, 23);
    path.lineTo(8, 23);
    path.lineTo(8, 13);
    path.lineTo(1, 13);
    path.closeSubpath();
    if (!up)
        path = QTransform(1, 0, 0, -1, 0, 24).map(path);
    p.drawPath(path);
    return pm;
}

void setBold(QWidget *w, int pixels = 0)
{
    QFont f = w->font();
    f.setBold(true);
    if (pixels > 0)
        f.setPixelSize(pixels);
    w->setFont(f);
}

void setTextColor(QWidget *w, const QColor &color)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    w->setPalette(pal);
}

// A widget where typed text goes: a space there is text, never a bid.
bool takesText(const QWidget *w)
{
    if (auto *edit = qobject_cast<const QLineEdit *>(w))
        return !edit->isReadOnly();
    if (auto *edit = qobject_cast<const QPlainTextEdit *>(w))
        return !edit->isReadOnly();
    if (auto *edit = qobject_cast<const QTextEdit *>(w))
        return !edit->isReadOnly();
    if (auto *combo = qobject_cast<const QComboBox *>(w))
        return combo->isEditable();
    return qobject_cast<const QAbstractSpinBox *>(w) != nullptr;
}
} // namespace

// A round lamp in the colour of the own bidding state.
class TBidLamp : public QWidget
{
public:
    TBidLamp(QWidget *parent, const char *name, int diameter) : QWidget(parent), m_diameter(diameter)
    {
        setObjectName(QLatin1String(name));
        setFixedSize(diameter, diameter);
        setFocusPolicy(Qt::NoFocus);
    }
    void setColor(const QColor &c)
    {
        m_color = c;
        update();
    }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(m_color);
        p.setBrush(m_color);
        p.drawEllipse(QRectF(0.5, 0.5, m_diameter - 1, m_diameter - 1));
    }
    int m_diameter;
    QColor m_color = Qt::black;
};

// The round bid button. It never takes the keyboard focus, so the space bar cannot reach it as a
// click; a mouse press executes the bid.
class TBidButtonShape : public TBidLamp
{
public:
    TBidButtonShape(QWidget *parent, std::function<void()> pressed)
        : TBidLamp(parent, "ShapeBidButton", 120), m_pressed(std::move(pressed))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *) override { m_pressed(); }
    std::function<void()> m_pressed;
};

// Cells of the grid of bidders: black, bold, a lamp before each name (or the count alone in a
// mackerel sale).
class TBidderGridDelegate : public QStyledItemDelegate
{
public:
    TBidderGridDelegate(TAuctionClock *clock) : QStyledItemDelegate(clock), m_clock(clock) {}

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const TSale *sale = m_clock->m_host.SaleHeader();
        if (!sale)
            return;
        const QRect r = option.rect;
        p->save();
        p->fillRect(r, Qt::black);
        QFont f = option.font;
        f.setBold(true);
        p->setFont(f);
        const QColor color = sale->MackerelSale ? QColor(Qt::white) : Lime;
        p->setPen(color);
        if (sale->MackerelSale && m_clock->role() != TAuctionClock::AuctionHolder) {
            const int bidding = m_clock->m_data.AuctionUsers ? m_clock->m_data.AuctionUsers->BiddingCount() : 0;
            if (index.row() == 0 && index.column() == 0 && bidding > 0) {
                const QString text = bidding == 1 ? QStringLiteral("1 keypari við") : QStringLiteral("Fleiri keyparar við");
                p->drawText(r.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
            }
        } else if (m_clock->CurrentLot()) {
            const QString text = index.data().toString();
            if (!text.trimmed().isEmpty()) {
                p->drawText(r.adjusted(20, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
                p->setRenderHint(QPainter::Antialiasing);
                p->setBrush(color);
                p->drawEllipse(QRect(r.topLeft(), QSize(20, 20)).adjusted(1, 1, -1, -1));
            }
        }
        p->restore();
    }

private:
    TAuctionClock *m_clock;
};

QSize VesselHintSize(const QString &text)
{
    int longest = 0;
    int length = 0;
    int crs = 0;
    for (QChar c : text) {
        if (c == QLatin1Char('\r')) {
            ++crs;
            longest = std::max(longest, length);
            length = 0;
        } else {
            ++length;
        }
    }
    longest = std::max(longest, length);
    return QSize(longest * 7, int(std::lround((crs + 1) * 13.6)));
}

// --- construction -------------------------------------------------------------------------

TAuctionClock::TAuctionClock(TAuctionClockHost &host, TAuctionData data, QWidget *parent)
    : QWidget(parent), m_host(host), m_data(data), m_responseLog(std::make_unique<TBidResponseLog>())
{
    setObjectName(QStringLiteral("AuctionClock"));
    buildActions();
    buildUi();
    SetupForRole();
    RefreshEnvironmentTexts();
    m_environmentTimer.setInterval(EnvironmentRefreshMs);
    connect(&m_environmentTimer, &QTimer::timeout, this, &TAuctionClock::RefreshEnvironmentTexts);
    m_environmentTimer.start();
    // The space bar bids from anywhere in the main window; seen before any widget gets it.
    qApp->installEventFilter(this);
}

TAuctionClock::~TAuctionClock()
{
    delete m_vesselHint;
    delete m_winnerForm;
    // Pieces nobody placed are still ours.
    if (m_lvLots && !m_lvLots->parent())
        delete m_lvLots;
    if (m_bidWonPage && !m_bidWonPage->parent())
        delete m_bidWonPage;
}

void TAuctionClock::buildActions()
{
    auto make = [this](const char *name, const QString &text, void (TAuctionClock::*slot)()) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setAutoRepeat(false);
        connect(a, &QAction::triggered, this, [this, slot] {
            try {
                (this->*slot)();
            } catch (const std::exception &e) {
                m_host.WriteLog(QStringLiteral("Clock action failed: ") + QString::fromLocal8Bit(e.what()));
            }
        });
        addAction(a);
        return a;
    };
    m_acSetNewBidStatus = make("acSetNewBidStatus", QStringLiteral("Byrja/Steðga"), &TAuctionClock::BidRequest);
    m_acStartAuction = make("acStartAuction", QStringLiteral("Starta teljara (F2)"), &TAuctionClock::StartAuction);
    m_acStartAuction->setShortcut(Qt::Key_F2);
    m_acPauseAuction = make("acPauseAuction", QStringLiteral("Steðga teljara"), &TAuctionClock::PauseAuction);
    m_acResumeAction = new QAction(QStringLiteral("Byrja aftur"), this);
    m_acResumeAction->setObjectName(QStringLiteral("acResumeAction"));
    // Resuming is the pause action again: it looks at the button to know which way to go.
    connect(m_acResumeAction, &QAction::triggered, m_acPauseAuction, &QAction::trigger);
    m_acResetAuction = make("acResetAuction", QStringLiteral("Reset (onki boð)"), &TAuctionClock::ResetAuction);
    m_acReselLatestLot = make("acReselLatestLot", QStringLiteral("Sel sama aftur (F3)"), &TAuctionClock::ReselLatestLot);
    m_acReselLatestLot->setShortcut(Qt::Key_F3);
    m_acTelephoneLines = make("acTelephoneLines", QStringLiteral("Telefonlinjur (gamalt)"), &TAuctionClock::TelephoneLines);
    // The pause action's enabled state is the resume action's too.
    connect(m_acPauseAuction, &QAction::enabledChanged, m_acResumeAction, &QAction::setEnabled);
}

void TAuctionClock::buildUi()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    // "Við í boði": who is bidding.
    auto *bidders = new QGroupBox(QStringLiteral("Við í boði"), this);
    bidders->setObjectName(QStringLiteral("panUsrsBidding"));
    auto *biddersLayout = new QVBoxLayout(bidders);
    m_grdUsrsBidding = new QTableWidget(0, 2, bidders);
    m_grdUsrsBidding->setObjectName(QStringLiteral("grdUsrsBidding"));
    m_grdUsrsBidding->horizontalHeader()->hide();
    m_grdUsrsBidding->verticalHeader()->hide();
    m_grdUsrsBidding->verticalHeader()->setDefaultSectionSize(24);
    m_grdUsrsBidding->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_grdUsrsBidding->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grdUsrsBidding->setSelectionMode(QAbstractItemView::NoSelection);
    m_grdUsrsBidding->setFocusPolicy(Qt::NoFocus);
    m_grdUsrsBidding->setShowGrid(false);
    QPalette gridPal = m_grdUsrsBidding->palette();
    gridPal.setColor(QPalette::Base, Qt::black);
    m_grdUsrsBidding->setPalette(gridPal);
    m_grdUsrsBidding->setItemDelegate(new TBidderGridDelegate(this));
    biddersLayout->addWidget(m_grdUsrsBidding);
    m_panFirstBuyerWinsWarning = new QWidget(bidders);
    m_panFirstBuyerWinsWarning->setObjectName(QStringLiteral("panFirstBuyerWinsWarning"));
    auto *warnLayout = new QVBoxLayout(m_panFirstBuyerWinsWarning);
    auto *attention = new QLabel(QStringLiteral("Gevið gætur !!!"), m_panFirstBuyerWinsWarning);
    setTextColor(attention, Red);
    setBold(attention);
    warnLayout->addWidget(attention);
    warnLayout->addWidget(new QLabel(QStringLiteral("Fyrsti keypari sum trýstir á, vinnur boðið."), m_panFirstBuyerWinsWarning));
    m_panFirstBuyerWinsWarning->hide();
    biddersLayout->addWidget(m_panFirstBuyerWinsWarning);
    column->addWidget(bidders);

    // The price panel.
    m_panPriceControls = new QWidget(this);
    m_panPriceControls->setObjectName(QStringLiteral("panPriceControls"));
    auto *price = new QVBoxLayout(m_panPriceControls);
    m_lblLot = new QLabel(m_panPriceControls);
    m_lblLot->setObjectName(QStringLiteral("lblLot"));
    setTextColor(m_lblLot, Blue);
    setBold(m_lblLot);
    m_lblLot->installEventFilter(this);
    price->addWidget(m_lblLot);
    m_lblCurrPrice = new QLabel(QStringLiteral("0,00"), m_panPriceControls);
    m_lblCurrPrice->setObjectName(QStringLiteral("lblCurrPrice"));
    m_lblCurrPrice->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setBold(m_lblCurrPrice, 32);
    price->addWidget(m_lblCurrPrice);
    m_lblIntervall = new QLabel(QStringLiteral("0,00"), m_panPriceControls);
    m_lblIntervall->setObjectName(QStringLiteral("lblIntervall"));
    price->addWidget(m_lblIntervall);
    m_memWinner = new QPlainTextEdit(m_panPriceControls);
    m_memWinner->setObjectName(QStringLiteral("memWinner"));
    m_memWinner->setReadOnly(true);
    m_memWinner->setFocusPolicy(Qt::NoFocus);
    m_memWinner->setMaximumHeight(70);
    setBold(m_memWinner, 24);
    price->addWidget(m_memWinner);

    m_panBidButton = new QWidget(m_panPriceControls);
    m_panBidButton->setObjectName(QStringLiteral("panBidButton"));
    auto *bidLayout = new QVBoxLayout(m_panBidButton);
    m_shapeBidButton = new TBidButtonShape(m_panBidButton, [this] { m_acSetNewBidStatus->trigger(); });
    auto *shapeLayout = new QVBoxLayout(m_shapeBidButton);
    m_lblBid = new QLabel(BidCaption, m_shapeBidButton);
    m_lblBid->setObjectName(QStringLiteral("lblBid"));
    m_lblBid->setAlignment(Qt::AlignCenter);
    m_lblBid->setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextColor(m_lblBid, Qt::white);
    setBold(m_lblBid, 16);
    shapeLayout->addWidget(m_lblBid);
    bidLayout->addWidget(m_shapeBidButton, 0, Qt::AlignHCenter);
    bidLayout->addWidget(new QLabel(QStringLiteral("(trýst space, ella á knøttin)"), m_panBidButton), 0, Qt::AlignHCenter);
    m_panBidButton->hide();
    price->addWidget(m_panBidButton);

    m_panAdminButtons = new QWidget(m_panPriceControls);
    m_panAdminButtons->setObjectName(QStringLiteral("panAdminButtons"));
    auto *admin = new QVBoxLayout(m_panAdminButtons);
    auto button = [this, admin](const char *name, QAction *action) {
        auto *b = new QToolButton(m_panAdminButtons);
        b->setObjectName(QLatin1String(name));
        b->setDefaultAction(action);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        admin->addWidget(b);
        return b;
    };
    button("btnStartAuction", m_acStartAuction);
    m_btnPauseResume = button("btnPauseResume", m_acPauseAuction);
    button("btnResetAuction", m_acResetAuction);
    button("btnReselLatestLot", m_acReselLatestLot);
    m_panAdminButtons->hide();
    price->addWidget(m_panAdminButtons);
    price->addStretch(1);

    // The arrows sit over the panel at a fixed place, outside its layout.
    m_imgArrowUp = new QLabel(m_panPriceControls);
    m_imgArrowUp->setObjectName(QStringLiteral("imgArrowUp"));
    m_imgArrowUp->setPixmap(arrowPixmap(true));
    m_imgArrowUp->hide();
    m_imgArrowDown = new QLabel(m_panPriceControls);
    m_imgArrowDown->setObjectName(QStringLiteral("imgArrowDown"));
    m_imgArrowDown->setPixmap(arrowPixmap(false));
    m_imgArrowDown->hide();
    column->addWidget(m_panPriceControls, 1);

    // "Hægsta boð": the results, newest on top.
    m_bidWonPage = new QWidget;
    m_bidWonPage->setObjectName(QStringLiteral("tsBidWon"));
    auto *wonLayout = new QHBoxLayout(m_bidWonPage);
    m_shapeBid = new TBidLamp(m_bidWonPage, "ShapeBid", 24);
    wonLayout->addWidget(m_shapeBid, 0, Qt::AlignTop);
    m_memBidWon = new QPlainTextEdit(m_bidWonPage);
    m_memBidWon->setObjectName(QStringLiteral("memBidWon"));
    m_memBidWon->setReadOnly(true);
    m_memBidWon->setFocusPolicy(Qt::NoFocus);
    QPalette wonPal = m_memBidWon->palette();
    wonPal.setColor(QPalette::Base, Qt::black);
    wonPal.setColor(QPalette::Text, Qt::white);
    m_memBidWon->setPalette(wonPal);
    setBold(m_memBidWon);
    wonLayout->addWidget(m_memBidWon, 1);

    m_lvLots = new LotListView(nullptr);
}



void TAuctionClock::SetBidRights(TBidRights *rights) { m_rights = rights ? rights : &m_defaultRights; }

void TAuctionClock::SetupForRole()
{
    const int r = role();
    const bool holder = r == AuctionHolder;
    m_panAdminButtons->setVisible(holder);
    m_acStartAuction->setEnabled(holder);
    m_acReselLatestLot->setEnabled(holder);
    m_acPauseAuction->setEnabled(false);
    m_acResetAuction->setEnabled(false);
    updatePauseButton(m_acPauseAuction);
    SetBiddingRight(r == Buyer && m_rights->InitialBiddingRight());
}

void TAuctionClock::SetBiddingRight(bool right)
{
    m_biddingRight = right;
    m_panBidButton->setVisible(right);
    m_acSetNewBidStatus->setEnabled(right);
    m_acSetNewBidStatus->setVisible(right);
}

void TAuctionClock::RefreshEnvironmentTexts()
{
    m_computerName = environmentText(&GetComputerNameText);
    m_windowsUser = environmentText(&GetUserNameText);
    m_localIP = environmentText(&GetLocalIP);
}

// --- small helpers ------------------------------------------------------------------------

int TAuctionClock::role() const
{
    const TOUser *u = user();
    return u ? u->Role : -1;
}

bool TAuctionClock::flaggedSale() const
{
    const TSale *sale = m_host.SaleHeader();
    return sale && (sale->MackerelSale || sale->NoFees);
}

void TAuctionClock::send(quint16 opcode, quint16 count, qint32 n1, qint32 n2, const QByteArray &payload)
{
    if (!m_host.SendPacket(MakeHeader(opcode, count, n1, n2), payload))
        m_host.WriteLog(QStringLiteral("%1 not sent: no connection").arg(Opc2str(opcode)));
}

TLotInfo *TAuctionClock::CurrentLot() const
{
    if (!m_currentLotId || !m_data.Lots)
        return nullptr;
    return m_data.Lots->FindById(*m_currentLotId);
}

void TAuctionClock::setCurrentLot(const TLotInfo *lot)
{
    if (lot)
        m_currentLotId = lot->RecId;
    else
        m_currentLotId.reset();
    // A leave asked for in another round has nothing to do with this one.
    m_pendingLeaveLot.reset();
    m_creditLeaveLot.reset();
}

void TAuctionClock::setPriceColor(const QColor &color)
{
    // A palette change repolishes the label; most ticks keep the colour of the last one.
    if (m_lblCurrPrice->palette().color(QPalette::WindowText) != color)
        setTextColor(m_lblCurrPrice, color);
}

void TAuctionClock::insertBidWonLine(const QString &text)
{
    QString all = m_memBidWon->toPlainText();
    m_memBidWon->setPlainText(all.isEmpty() ? text : text + QLatin1Char('\n') + all);
    QTextCursor c = m_memBidWon->textCursor();
    c.movePosition(QTextCursor::Start);
    m_memBidWon->setTextCursor(c);
}

double TAuctionClock::EstimatedLotCost() const
{
    const TLotInfo *lot = CurrentLot();
    if (!lot)
        return 0;
    const double x = lot->RemainingQty * m_lastPrice;
    return x + x * 0.015;
}

void TAuctionClock::UpdateFirstBuyerWarning()
{
    m_panFirstBuyerWinsWarning->hide();
    if (const TLotInfo *lot = CurrentLot(); lot && lot->FirstBuyerStops)
        m_panFirstBuyerWinsWarning->show();
}

void TAuctionClock::ShowLot(const TLotInfo &lot)
{
    m_lblLot->setText(lot.LotText);
    m_lblCurrPrice->setText(FormatNumber(2, lot.PriceBegin));
    setPriceColor(Blue);
    m_lblIntervall->setText(LotListView::IntervallText(lot));
    m_lastPrice = lot.PriceBegin;
    m_memWinner->clear();
    m_imgArrowUp->hide();
    m_imgArrowDown->hide();
}

// --- dispatch -----------------------------------------------------------------------------

bool TAuctionClock::IsClockOpcode(int opcode)
{
    switch (opcode) {
    case tcSETNEWSTATE_ME2: case tcTELEPHONE_LINES: case tcWONBid: case tcUpdateIntervallPrices:
    case tcGetIntervallPrices: case tcActivateNewLot: case tcGetLotInfoList: case tcLotInfoListRefresh:
    case tcActivateNewBidRound: case tcSETNewPrice: case tcWONBid2: case tcPauseResumePriceCount:
    case tcResetRound: case tcGetBiddingStates:
        return true;
    default:
        return false;
    }
}

bool TAuctionClock::HandlePacket(const TQlxHeader &h, const QByteArray &payload)
{
    if (!IsClockOpcode(h.Opcode))
        return false;
    try {
        switch (h.Opcode) {
        case tcSETNEWSTATE_ME2: HandleAuctionUser(payload); break;
        case tcTELEPHONE_LINES: HandleTelephoneLines(h, payload); break;
        case tcWONBid: HandleOldRoundResult(payload); break;
        case tcUpdateIntervallPrices: HandleUpdateIntervallPrice(payload); break;
        case tcGetIntervallPrices: HandleIntervallPrices(h, payload); break;
        case tcActivateNewLot: HandleNewLot(payload); break;
        case tcGetLotInfoList: HandleLotInfoList(h, payload); break;
        case tcLotInfoListRefresh: HandleLotInfoListRefresh(); break;
        case tcActivateNewBidRound: HandleRoundStarted(); break;
        case tcSETNewPrice: HandleNewPrice(payload); break;
        case tcWONBid2: HandleRoundResult(payload); break;
        case tcGetBiddingStates: HandleBiddingStates(h, payload); break;
        default: break; // 350 and 351 come back from the server and change nothing here
        }
    } catch (const std::exception &e) {
        m_host.WriteLog(QStringLiteral("%1 failed: %2").arg(Opc2str(h.Opcode), QString::fromLocal8Bit(e.what())));
    }
    return true;
}

// --- bidding ------------------------------------------------------------------------------

bool TAuctionClock::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_lblLot) {
        if (event->type() == QEvent::Enter)
            showVesselHint();
        else if (event->type() == QEvent::Leave)
            hideVesselHint();
        return false;
    }
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Space || !watched->isWidgetType())
        return false;
    auto *w = static_cast<QWidget *>(watched);
    if (w->window() != window() || takesText(w))
        return false;
    // The space belongs to the bid: a focused button must neither click on its release nor
    // repeat while the key is held.
    if (type == QEvent::KeyPress && !key->isAutoRepeat())
        m_acSetNewBidStatus->trigger();
    return true;
}

void TAuctionClock::BidRequest()
{
    const TLotInfo *lot = CurrentLot();
    TOUser *u = user();
    if (!lot || !u || u->Role != Buyer)
        return;
    // The credit watch took the buyer out: a second request while that leave is on its way would
    // put him back in (the server toggles). A press of his own is his to repeat.
    if (m_creditLeaveLot && *m_creditLeaveLot == lot->RecId)
        return;
    if (m_data.ClientId == -1) {
        LogBidResponse(m_lastPrice);
        ShowErrorDialog(QStringLiteral("ERROR: No ClientID."), Feilbod);
        return;
    }
    if (flaggedSale() && u->BidState == NotBidding && m_rights->AvailableCredit() < EstimatedLotCost()
        && u->CreditLimited) {
        m_rights->ShowCreditLow(false, [this](bool right) { SetBiddingRight(right); });
        return;
    }
    double price = 0;
    const QString caption = m_lblCurrPrice->text();
    if (!TryParseLocalNumber(caption, false, &price)) {
        const QString text = QStringLiteral("Feilur í konvertering av prísi: ") + caption
                             + QStringLiteral(" til floatingpoint.\r\nSet teg ísamband við Kavrin");
        LogBidResponse(m_lastPrice);
        ShowErrorDialog(text, Feilbod);
        return;
    }
    TBidRequest request;
    request.ClientId = m_data.ClientId;
    request.Price = price;
    request.LotId = lot->RecId;
    request.ComputerName = m_computerName;
    request.WindowsUser = m_windowsUser;
    request.LocalIP = m_localIP;
    send(tcSETNEWSTATE_ME2, 0, 0, 0, BytesToStr(request));
    if (u->BidState == Bidding)
        m_pendingLeaveLot = lot->RecId;
    LogBidResponse(price);
}

void TAuctionClock::LogBidResponse(double price)
{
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
        e.PriceCaption = m_lblCurrPrice->text();
        e.BidState = u ? u->BidState : -1;
        e.At = Clock::now();
        QString why;
        if (!m_responseLog->Append(e, &why))
            m_host.WriteLog(QStringLiteral("Failed to log bid response, reason: ") + why);
    } catch (const std::exception &ex) {
        m_host.WriteLog(QStringLiteral("Failed to log bid response, reason: ") + QString::fromLocal8Bit(ex.what()));
    }
}

void TAuctionClock::HandleAuctionUser(const QByteArray &payload)
{
    const QList<TAuctionUser> records = readRecords<TAuctionUser>(payload, 1);
    if (records.isEmpty()) {
        m_host.WriteLog(QStringLiteral("tcSETNEWSTATE_ME2: %1 bytes, no auction user; ignored").arg(payload.size()));
        return;
    }
    const TAuctionUser &rec = records.first();
    if (!m_data.AuctionUsers)
        m_data.AuctionUsers = std::make_unique<TAuctionUserList>();
    if (TAuctionUser *known = m_data.AuctionUsers->FindByClientId(rec.ClientId))
        known->Bidding = rec.Bidding;
    else
        m_data.AuctionUsers->Add(rec);

    if (rec.ClientId == m_data.ClientId && m_data.ClientId != -1) {
        m_pendingLeaveLot.reset();
        m_creditLeaveLot.reset();
        if (TOUser *u = user()) {
            u->BidState = rec.Bidding ? Bidding : NotBidding;
            if (u->BidState == Bidding)
                m_host.ActivatePing();
        }
        // Repainted once this packet is done, as a posted message would.
        QMetaObject::invokeMethod(this, &TAuctionClock::updateBidLamps, Qt::QueuedConnection);
    }
    FillBiddingGrid();
}

void TAuctionClock::updateBidLamps()
{
    const TOUser *u = user();
    const int state = u ? int(u->BidState) : int(NotBidding);
    if (state == Bidding) {
        m_lblBid->setText(StopCaption);
        m_lampColor = Lime;
    } else {
        if (state == NotBidding)
            m_lblBid->setText(BidCaption);
        m_lampColor = Qt::black;
    }
    m_shapeBid->setColor(m_lampColor);
    m_shapeBidButton->setColor(m_lampColor);
    emit BidStateChanged(state);
}

void TAuctionClock::FillBiddingGrid()
{
    m_grdUsrsBidding->clearContents();
    const TSale *sale = m_host.SaleHeader();
    if (!sale)
        return;
    if (sale->MackerelSale && role() != AuctionHolder) {
        m_grdUsrsBidding->setColumnCount(1);
        m_grdUsrsBidding->setRowCount(1);
    } else {
        const int bidding = m_data.AuctionUsers ? m_data.AuctionUsers->BiddingCount() : 0;
        m_grdUsrsBidding->setColumnCount(2);
        m_grdUsrsBidding->setRowCount(bidding / 2 + 1);
        int cell = 0;
        if (m_data.AuctionUsers)
            for (int i = 0; i < m_data.AuctionUsers->Count(); ++i) {
                const TAuctionUser &a = m_data.AuctionUsers->Items(i);
                if (!a.Bidding)
                    continue;
                m_grdUsrsBidding->setItem(cell / 2, cell % 2, new QTableWidgetItem(a.UserName));
                ++cell;
            }
    }
    m_grdUsrsBidding->viewport()->update();
}

// --- the round ----------------------------------------------------------------------------

void TAuctionClock::HandleNewLot(const QByteArray &payload)
{
    const QList<TLotInfo> records = readRecords<TLotInfo>(payload, 1);
    if (records.isEmpty()) {
        m_host.WriteLog(QStringLiteral("tcActivateNewLot: %1 bytes, no lot; ignored").arg(payload.size()));
        return;
    }
    if (!m_data.Lots)
        m_data.Lots = std::make_unique<TLotInfoList>();
    const int at = m_data.Lots->Add(records.first());
    const TLotInfo &lot = m_data.Lots->Items(at);
    setCurrentLot(&lot);
    m_lvLots->AddLotRow(lot);
    ShowLot(lot);
    UpdateFirstBuyerWarning();
    m_host.CloseNewRoundDialog();
    // Acts only where the action is enabled: in the auction holder's client between rounds.
    if (m_options.startAuctionImmediately)
        m_acStartAuction->trigger();
}

void TAuctionClock::StartAuction()
{
    if (!m_data.Lots || m_data.Lots->Count() == 0 || !CurrentLot()) {
        ShowErrorDialog(QStringLiteral("Ein nýggj boðrunda skal aktiverast áðrenn prís teljarin kann startast."), Feilbod);
        return;
    }
    const TLotInfo &latest = m_data.Lots->Items(m_data.Lots->Count() - 1);
    if (latest.Sold
        && !Confirm(QStringLiteral("Seinasta linja ") + latest.LotText + QStringLiteral(" er seld til: ") + latest.Winner
                    + QStringLiteral("\r\nVil tú veruliga selja hana umaftur?")))
        return;
    send(tcActivateNewBidRound);
}

void TAuctionClock::HandleRoundStarted()
{
    m_acStartAuction->setEnabled(false);
    m_acReselLatestLot->setEnabled(false);
    if (m_options.playClaves)
        PlayClaves();
}

void TAuctionClock::HandleNewPrice(const QByteArray &payload)
{
    if (payload.size() < 8) {
        m_host.WriteLog(QStringLiteral("tcSETNewPrice: %1 bytes, no price; ignored").arg(payload.size()));
        return;
    }
    RecordReader r(payload);
    const double price = r.f64();
    // The holder's keys only: for every other role they stay disabled.
    if (role() == AuctionHolder) {
        m_acPauseAuction->setEnabled(true);
        m_acResetAuction->setEnabled(true);
    }
    m_lblCurrPrice->setText(FormatNumber(2, price));
    if (price < m_lastPrice || price < 0)
        setPriceColor(Red);
    else if (m_counterRunning)
        setPriceColor(Green);
    if (price < m_lastPrice) {
        m_imgArrowDown->move(ArrowPos);
        m_imgArrowDown->show();
        m_imgArrowDown->raise();
        m_imgArrowUp->hide();
    } else if (m_counterRunning) {
        m_imgArrowUp->move(ArrowPos);
        m_imgArrowUp->show();
        m_imgArrowUp->raise();
        m_imgArrowDown->hide();
    }
    m_counterRunning = true;
    m_lastPrice = price;

    const TLotInfo *lot = CurrentLot();
    const TOUser *u = user();
    if (lot && u && u->Role == Buyer && u->BidState == Bidding && flaggedSale() && m_biddingRight) {
        m_memWinner->setPlainText(FormatNumber(0, EstimatedLotCost()) + QStringLiteral(" KR."));
        // One leave per lot: every tick until the server's answer would otherwise send another
        // request, and the second would put the buyer back in.
        if (m_rights->AvailableCredit() < EstimatedLotCost() && u->CreditLimited
            && !(m_pendingLeaveLot && *m_pendingLeaveLot == lot->RecId)) {
            m_acSetNewBidStatus->trigger();
            if (m_pendingLeaveLot && *m_pendingLeaveLot == lot->RecId)
                m_creditLeaveLot = lot->RecId;
            m_rights->ShowCreditLow(false, [this](bool right) { SetBiddingRight(right); });
        }
    }
}

void TAuctionClock::PauseAuction()
{
    if (role() != AuctionHolder)
        return;
    const bool pausing = m_btnPauseResume->defaultAction() == m_acPauseAuction;
    send(tcPauseResumePriceCount, pausing ? 0 : 1);
    updatePauseButton(pausing ? m_acResumeAction : m_acPauseAuction);
}

void TAuctionClock::updatePauseButton(QAction *action)
{
    // The glyph, text and enabled state come with the action.
    if (m_btnPauseResume->defaultAction() != action) {
        const auto old = m_btnPauseResume->actions();
        for (QAction *a : old)
            m_btnPauseResume->removeAction(a);
        m_btnPauseResume->setDefaultAction(action);
    }
}

void TAuctionClock::ResetAuction()
{
    send(tcResetRound);
    m_acResetAuction->setEnabled(false);
    m_acPauseAuction->setEnabled(false);
    m_acStartAuction->setEnabled(true);
    m_acReselLatestLot->setEnabled(true);
    updatePauseButton(m_acPauseAuction);
}

TformHagstaBod *TAuctionClock::winnerForm()
{
    if (!m_winnerForm) {
        m_winnerForm = new TformHagstaBod(window());
        connect(m_winnerForm, &QDialog::finished, this, &TAuctionClock::winnerFormClosed);
    }
    return m_winnerForm;
}

void TAuctionClock::winnerFormClosed()
{
    if (auto next = std::exchange(m_afterWinnerForm, nullptr))
        next();
}

void TAuctionClock::holderReadyForNextRound()
{
    send(tcNEWBIDRound);
    m_acStartAuction->setEnabled(true);
    m_acReselLatestLot->setEnabled(true);
    m_acPauseAuction->setEnabled(false);
    m_acResetAuction->setEnabled(false);
}

void TAuctionClock::HandleRoundResult(const QByteArray &payload)
{
    m_counterRunning = false;
    m_pendingLeaveLot.reset();
    m_creditLeaveLot.reset();
    TOUser *u = user();
    if (!u)
        return;
    const QList<TRoundResult> records = readRecords<TRoundResult>(payload, 1);
    if (records.isEmpty()) {
        m_host.WriteLog(QStringLiteral("tcWONBid2: %1 bytes, no round result; ignored").arg(payload.size()));
        return;
    }
    const TRoundResult result = records.first();
    const int myRole = u->Role;
    const QString priceText = FormatNumber(2, result.Price);
    m_lblCurrPrice->setText(priceText);

    // Everything the result changes is done before any window opens.
    QString lotText;
    if (TLotInfo *lot = m_data.Lots ? m_data.Lots->FindById(result.LotId) : nullptr) {
        lot->Winner = result.WinnerText;
        lot->PriceEnd = result.Price;
        lot->ResultByte = result.ResultByte;
        lot->Sold = result.WinnerClientId != -1;
        lot->ResultTime = NowDateTime();
        lotText = lot->LotText;
        if (lot->Sold && m_options.playHammer)
            PlayHammer();
    }
    const TSale *sale = m_host.SaleHeader();
    const QString wonLine = sale && sale->MackerelSale && myRole != AuctionHolder && myRole != Accounting
                                ? QStringLiteral("Keypari funnin")
                                : result.WinnerText;
    insertBidWonLine(wonLine);
    m_memWinner->setPlainText(wonLine);
    m_lvLots->UpdateLotRow(m_data.Lots ? m_data.Lots->FindById(result.LotId) : nullptr);

    if (m_options.showWinnerForm) {
        const bool mine = result.WinnerClientId != -1 && result.WinnerClientId == m_data.ClientId;
        if (mine || myRole == AuctionHolder) {
            TformHagstaBod *form = winnerForm();
            form->Fill(mine ? QStringLiteral("Tú hevði hægsta boð.") : result.WinnerText, lotText, priceText);
            if (mine)
                form->StartCountdown(10000);
            if (!m_suppressWinnerWindow)
                form->ShowResult();
        }
        m_suppressWinnerWindow = false;
    }
    if (myRole == AuctionHolder) {
        // With a window open (this one, or one still open from the last result) the holder asks
        // for the next round when he closes it; otherwise at once.
        if (m_winnerForm && m_winnerForm->isVisible()) {
            if (!m_afterWinnerForm)
                m_afterWinnerForm = [this] { holderReadyForNextRound(); };
        } else {
            holderReadyForNextRound();
        }
    }

    if (m_creditLowPending) {
        m_creditLowPending = false;
        if (!flaggedSale())
            m_rights->ShowCreditLow(true, [this](bool right) { SetBiddingRight(right); });
    }
}

void TAuctionClock::HandleOldRoundResult(const QByteArray &payload)
{
    TOUser *u = user();
    if (!u)
        return;
    const QString text = cp1252::decode(payload);
    insertBidWonLine(text);
    if (u->Role != AuctionHolder)
        return;
    m_host.AppendMessageLog(text);
    TformHagstaBod *form = winnerForm();
    form->Fill(text, QString(), form->lblPrice()->text());
    form->ShowResult();
    if (!m_afterWinnerForm)
        m_afterWinnerForm = [this] { send(tcNEWBIDRound); };
}

void TAuctionClock::ReselLatestLot()
{
    if (!m_data.Lots || m_data.Lots->Count() == 0) {
        ShowErrorDialog(QStringLiteral("Ongin fyrrverandi linja er selja aftur."), Feilbod);
        return;
    }
    const TLotInfo latest = m_data.Lots->Items(m_data.Lots->Count() - 1);
    TNewRoundPreset preset;
    preset.Ships = latest.Ships;
    preset.LotText = latest.LotText;
    preset.PriceBegin = FormatNumber(2, latest.PriceBegin);
    preset.IntervallDown = FormatNumber(2, latest.IntervallDown);
    preset.IntervallUp = FormatNumber(2, latest.IntervallUp);
    preset.Sampled = latest.Sampled;
    preset.Quantity = latest.Quantity;
    preset.FirstBuyerStops = latest.FirstBuyerStops;
    m_host.ShowNewRoundDialog(preset);
}

bool TAuctionClock::CloseQuery(bool *sent)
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
        // A leave already on its way is the one wanted: a second request would put him back in.
        const TLotInfo *lot = CurrentLot();
        if (!(m_pendingLeaveLot && *m_pendingLeaveLot == lot->RecId))
            m_acSetNewBidStatus->trigger();
        if (sent)
            *sent = true;
        return true;
    }
    if (u->Role == AuctionHolder && m_counterRunning) {
        if (!Confirm(Warning + QStringLiteral("Tú telur prís í løtuni, sløkkir tú klientin resettar tú runduna.\r\n\r\n"
                                              "Er tú vísur í, at tú vil sløkkja klientin?")))
            return false;
        m_acResetAuction->trigger();
        if (sent)
            *sent = true;
        return true;
    }
    return true;
}

// --- lists --------------------------------------------------------------------------------

void TAuctionClock::HandleLotInfoList(const TQlxHeader &h, const QByteArray &payload)
{
    replaceRecordList(m_data.Lots, payload, h.N1);
    const TLotInfo *lot = m_data.Lots->FindById(h.N2);
    setCurrentLot(lot);
    // The rows stand for lots by id; refilled so none stands for a lot of the old list.
    m_lvLots->FillLotList(m_data.Lots.get());
    if (lot)
        ShowLot(*lot);
    UpdateFirstBuyerWarning();
}

void TAuctionClock::HandleLotInfoListRefresh() { send(tcGetLotInfoList); }

void TAuctionClock::HandleBiddingStates(const TQlxHeader &h, const QByteArray &payload)
{
    const int r = role();
    send(r == AuctionHolder || r == Accounting ? tcGetIntervallPrices : tcGetKeyparaSeljara);
    replaceRecordList(m_data.AuctionUsers, payload, h.Count);
    FillBiddingGrid();
}

void TAuctionClock::HandleIntervallPrices(const TQlxHeader &h, const QByteArray &payload)
{
    send(tcGetBuyerKeys);
    replaceRecordList(m_data.IntervallPrices, payload, h.Count);
}

void TAuctionClock::HandleUpdateIntervallPrice(const QByteArray &payload)
{
    if (role() != AuctionHolder || !m_data.IntervallPrices)
        return;
    const QList<TIntervallPrice> records = readRecords<TIntervallPrice>(payload, 1);
    if (records.isEmpty()) {
        m_host.WriteLog(QStringLiteral("tcUpdateIntervallPrices: %1 bytes, no interval price; ignored").arg(payload.size()));
        return;
    }
    if (TIntervallPrice *known = m_data.IntervallPrices->FindByKey(records.first().Key))
        *known = records.first();
}

void TAuctionClock::HandleTelephoneLines(const TQlxHeader &h, const QByteArray &payload)
{
    send(tcGetLotInfoList);
    send(tcGetBiddingStates);
    SetTelephoneLineUsers(readRecords<TOUser>(payload, h.Count));
}

void TAuctionClock::SetTelephoneLineUsers(const QList<TOUser> &users)
{
    m_lineUsers = users;
    m_lineUsersLoaded = true;
    SplitTelephoneLineUsers();
}

void TAuctionClock::SplitTelephoneLineUsers()
{
    m_biddingUsers.clear();
    m_lostUsers.clear();
    m_notBiddingUsers.clear();
    for (const TOUser &u : std::as_const(m_lineUsers)) {
        if (u.Role == Seller || !u.LineActive)
            continue;
        switch (u.BidState) {
        case Bidding: m_biddingUsers.append(u); break;
        case LostConnection: m_lostUsers.append(u); break;
        case NotBidding: m_notBiddingUsers.append(u); break;
        default: break;
        }
    }
    m_grdUsrsBidding->setColumnCount(2);
    m_grdUsrsBidding->setRowCount(int(m_biddingUsers.size()) / 2 + 1);
    m_grdUsrsBidding->viewport()->update();
    m_host.RefreshTelephoneLines();
}

void TAuctionClock::TelephoneLines()
{
    if (!m_lineUsersLoaded)
        return;
    m_host.ShowTelephoneLines(m_notBiddingUsers);
}

// --- vessel hint --------------------------------------------------------------------------

void TAuctionClock::showVesselHint()
{
    if (!m_data.Lots || m_data.Lots->Count() == 0)
        return;
    const QString ships = m_data.Lots->Items(m_data.Lots->Count() - 1).Ships;
    if (ships.isEmpty())
        return;
    hideVesselHint();
    m_lblLot->setCursor(Qt::PointingHandCursor);
    auto *hint = new QLabel(ships.trimmed(), window(), Qt::ToolTip);
    hint->setObjectName(QStringLiteral("VesselHint"));
    hint->setAttribute(Qt::WA_ShowWithoutActivating);
    hint->setGeometry(QRect(QCursor::pos(), VesselHintSize(ships)));
    hint->show();
    m_vesselHint = hint;
    window()->activateWindow();
}

void TAuctionClock::hideVesselHint()
{
    delete m_vesselHint;
    m_lblLot->unsetCursor();
}
