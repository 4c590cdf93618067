/*
 * Builds the auction clock panel over a BiddingState and keeps it in step with that state. setUp
 * creates the actions first and the widgets second, then connects each state signal to a render
 * method that copies the state's current values into the widgets, and calls each of those once so
 * the panel starts out matching the state. The buttons, the round bid button and the space bar all
 * trigger the actions, and the actions call the state's methods. The render methods remember the
 * last fitted price size, price colour and arrow, so a price tick usually changes only the label's
 * text.
 */
#include "auctionclock.h"

#include "fittext.h"

#include "bidsounds.h"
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
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

namespace {
// Fixed colours shared by the painters and the render methods below.
const QColor Lime(0, 255, 0);
const QColor Green(0, 128, 0);
const QColor Red(255, 0, 0);
const QColor Blue(0, 0, 255);
// The two captions of the round button; paintLamps picks one from BidCaptionStop.
const QString BidCaption = QStringLiteral("B Y R J A");
const QString StopCaption = QStringLiteral("S T E Ð G A");
// Where either arrow is placed on the arrow layer, the same place for both.
const QPoint ArrowPos(120, 66);

// The price label's place. The price changes many times a second, and a label whose text changes
// asks its layout to be done again, which here is the whole window's: the box has no layout, keeps
// the label at its own size, and its size never depends on the price shown. A tick repaints the
// label and nothing else.
// The price's size when it fits its box.
constexpr int PricePixels = 32;

class PriceBox : public QWidget
{
public:
    // A fixed vertical policy, so the box's height comes only from sizeHint.
    explicit PriceBox(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("panCurrPrice"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // Before the price label has been created there is no child label, and the hint is an empty
    // size.
    QSize sizeHint() const override
    {
        const QLabel *label = findChild<QLabel *>();
        if (!label)
            return {};
        // The widest price the clock shows, whatever it shows now.
        const QFontMetrics metrics(label->font());
        const QMargins m = label->contentsMargins();
        // The width of the widest price text in the label's current font plus the label's margins,
        // so the box does not grow or shrink as the price changes.
        return QSize(metrics.horizontalAdvance(QStringLiteral("99.999,99")) + m.left() + m.right(),
                     metrics.height() + m.top() + m.bottom());
    }
    // The layout may not squeeze the box below the width of the widest price.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Nothing else places the label, so every resize stretches it over the whole box.
    void resizeEvent(QResizeEvent *) override
    {
        if (QLabel *label = findChild<QLabel *>())
            label->setGeometry(rect());
    }
};

// The layer of the arrows over the price panel. An arrow comes and goes with the price's
// direction, and a widget shown or hidden asks its parent's layout to be done again: the layer has
// none. It covers the panel, follows its size and lets the mouse through.
class ArrowLayer : public QWidget
{
public:
    // Starts at the panel's current size; later sizes come from the event filter.
    explicit ArrowLayer(QWidget *panel) : QWidget(panel)
    {
        setObjectName(QStringLiteral("panArrows"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(panel->rect());
        panel->installEventFilter(this);
    }

protected:
    // Raising after each resize keeps the layer above any children the panel's layout placed
    // afterwards. Returning false lets the panel handle its own resize as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            raise();
        }
        return false;
    }
};

// Blue also serves for any value the switch does not match.
QColor priceColour(PriceColour c)
{
    switch (c) {
    case PriceColour::Green: return Green;
    case PriceColour::Red: return Red;
    case PriceColour::Blue: break;
    }
    return Blue;
}

// Only Lime lights the lamp; every other state draws black.
QColor lampColour(LampColour c) { return c == LampColour::Lime ? Lime : QColor(Qt::black); }

QColor bidderColour(BidderColour c)
{
    switch (c) {
    case BidderColour::White: return Qt::white;
    case BidderColour::Lime: return Lime;
    case BidderColour::None: break;
    }
    return Qt::black;
}

// A 24 by 24 transparent pixmap: an arrow head from the tip at (12, 1) down to y = 13, and a shaft
// from x = 8 to 16 down to y = 23.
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

// A pixel size of zero keeps the widget's current size and only makes the font bold.
void setBold(QWidget *w, int pixels = 0)
{
    QFont f = w->font();
    f.setBold(true);
    if (pixels > 0)
        f.setPixelSize(pixels);
    w->setFont(f);
}

// Labels draw with WindowText and text boxes with Text; setting both covers either kind of widget.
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
    // Any spin box counts as taking text, read-only or not.
    return qobject_cast<const QAbstractSpinBox *>(w) != nullptr;
}

// Texts from the server or other users are shown as typed, never as markup.
void setPlainText(QPlainTextEdit *edit, const QString &text)
{
    // Setting the same text again would reset the cursor and the scroll position, so unchanged
    // text is left alone.
    if (edit->toPlainText() != text)
        edit->setPlainText(text);
}
} // namespace

// A round lamp in the colour of the own bidding state.
class TBidLamp : public QWidget
{
public:
    // The widget is exactly as large as the circle and never takes focus.
    TBidLamp(QWidget *parent, const char *name, int diameter) : QWidget(parent), m_diameter(diameter)
    {
        setObjectName(QLatin1String(name));
        setFixedSize(diameter, diameter);
        setFocusPolicy(Qt::NoFocus);
    }
    // Setting the colour it already has does not repaint.
    void setColor(const QColor &c)
    {
        if (c == m_color)
            return;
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
        // The half-pixel offset and the diameter less one keep the antialiased edge inside the
        // widget.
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
    // A 120-pixel lamp that carries the bid caption and calls the given function on a press.
    TBidButtonShape(QWidget *parent, std::function<void()> pressed)
        : TBidLamp(parent, "ShapeBidButton", 120), m_pressed(std::move(pressed))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Any mouse button fires on press, not on release.
    void mousePressEvent(QMouseEvent *) override { m_pressed(); }
    std::function<void()> m_pressed;
};

// Paints a cell of the grid of bidders as the model describes it: black, bold text in the cell's
// colour, a round lamp before a bidder's name.
class TBidderGridDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Cells the model does not mark as painted are left entirely undrawn, with no background
        // either.
        if (!index.data(BiddersModel::PaintedRole).toBool())
            return;
        const QRect r = option.rect;
        const QString text = index.data(Qt::DisplayRole).toString();
        const bool lamp = index.data(BiddersModel::LampRole).toBool();
        const QColor color = bidderColour(BidderColour(index.data(BiddersModel::ColourRole).toInt()));
        p->save();
        p->fillRect(r, Qt::black);
        QFont f = option.font;
        f.setBold(index.data(BiddersModel::BoldRole).toBool());
        p->setFont(f);
        p->setPen(color);
        if (lamp) {
            // Text starts 20 pixels in, past the 20 by 20 lamp drawn at the cell's top-left corner
            // and inset by one pixel.
            p->drawText(r.adjusted(20, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
            p->setRenderHint(QPainter::Antialiasing);
            p->setBrush(color);
            p->drawEllipse(QRect(r.topLeft(), QSize(20, 20)).adjusted(1, 1, -1, -1));
        } else if (!text.isEmpty()) {
            p->drawText(r.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
        }
        p->restore();
    }
};

// Lines are split only at '\r'; the width allows 7 pixels per character of the longest line and
// the height 13.6 pixels per line, rounded. Example: "AB\rCDE" has a longest line of 3 characters
// and one '\r', giving 21 by lround(27.2) = 27. A '\n' counts as an ordinary character.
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

TAuctionClock::TAuctionClock(BiddingState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setUp();
}

void TAuctionClock::setUp()
{
    setObjectName(QStringLiteral("AuctionClock"));
    // The actions must exist before the widgets: the buttons take them as default actions, and the
    // round button's lambda triggers m_acSetNewBidStatus.
    buildActions();
    buildUi();
    connect(&m_state, &BiddingState::lotChanged, this, &TAuctionClock::renderLot);
    connect(&m_state, &BiddingState::priceChanged, this, &TAuctionClock::renderPrice);
    connect(&m_state, &BiddingState::winnerTextChanged, this, &TAuctionClock::renderWinnerText);
    connect(&m_state, &BiddingState::bidWonLinesChanged, this, &TAuctionClock::renderBidWonLines);
    connect(&m_state, &BiddingState::bidStateChanged, this, &TAuctionClock::renderLamps);
    connect(&m_state, &BiddingState::biddingRightChanged, this, &TAuctionClock::renderBiddingRight);
    connect(&m_state, &BiddingState::keysChanged, this, &TAuctionClock::renderKeys);
    connect(&m_state, &BiddingState::winnerWindowRequested, this, &TAuctionClock::showWinner);
    // Hammer plays the hammer sound; any other sound plays the claves.
    connect(&m_state, &BiddingState::soundRequested, this, [](ClockSound sound) {
        if (sound == ClockSound::Hammer)
            PlayHammer();
        else
            PlayClaves();
    });
    // paintLamps rather than renderLamps, so the first paint emits no BidStateChanged.
    renderLot();
    renderPrice();
    renderWinnerText();
    renderBidWonLines();
    paintLamps();
    renderBiddingRight();
    renderKeys();
    // The space bar bids from anywhere in the main window; seen before any widget gets it.
    qApp->installEventFilter(this);
}

TAuctionClock::~TAuctionClock()
{
    // The state may outlive the clock: nothing of it may reach the widgets while they go.
    disconnect(&m_state, nullptr, this, nullptr);
    // The hint and the winner form are deleted here by the clock itself.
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
    BiddingState *state = &m_state;
    // Each action wraps a BiddingState member function; the state is captured as a pointer, not
    // through this.
    auto make = [this, state](const char *name, const QString &text, void (BiddingState::*slot)()) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        // Holding a shortcut key down does not fire the action over and over.
        a->setAutoRepeat(false);
        connect(a, &QAction::triggered, this, [state, slot] {
            // A standard exception thrown by the state is written to the state's log and goes no
            // further than this slot.
            try {
                (state->*slot)();
            } catch (const std::exception &e) {
                state->writeLog(QStringLiteral("Clock action failed: ") + QString::fromLocal8Bit(e.what()));
            }
        });
        // The actions belong to the clock widget, so their F2 and F3 shortcuts work while it is in
        // a shown window.
        addAction(a);
        return a;
    };
    m_acSetNewBidStatus = make("acSetNewBidStatus", QStringLiteral("Byrja/Steðga"), &BiddingState::PressBid);
    m_acStartAuction = make("acStartAuction", QStringLiteral("Starta teljara (F2)"), &BiddingState::StartAuction);
    m_acStartAuction->setShortcut(Qt::Key_F2);
    m_acPauseAuction = make("acPauseAuction", QStringLiteral("Steðga teljara"), &BiddingState::PauseOrResume);
    // The resume action has no slot of its own; it triggers the pause action.
    m_acResumeAction = new QAction(QStringLiteral("Byrja aftur"), this);
    m_acResumeAction->setObjectName(QStringLiteral("acResumeAction"));
    // Resuming is the pause action again: the state knows which way it goes.
    connect(m_acResumeAction, &QAction::triggered, m_acPauseAuction, &QAction::trigger);
    m_acResetAuction = make("acResetAuction", QStringLiteral("Reset (onki boð)"), &BiddingState::ResetAuction);
    m_acReselLatestLot = make("acReselLatestLot", QStringLiteral("Sel sama aftur (F3)"), &BiddingState::ReselLatestLot);
    m_acReselLatestLot->setShortcut(Qt::Key_F3);
    m_acTelephoneLines = make("acTelephoneLines", QStringLiteral("Telefonlinjur (gamalt)"), &BiddingState::ShowTelephoneLines);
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
    biddersLayout->setContentsMargins(4, 2, 4, 4);
    m_grdUsrsBidding = new QTableView(bidders);
    // The grid shows the state's bidders model directly; the delegate paints from its roles.
    m_grdUsrsBidding->setModel(&m_state.Bidders());
    m_grdUsrsBidding->setObjectName(QStringLiteral("grdUsrsBidding"));
    m_grdUsrsBidding->horizontalHeader()->hide();
    m_grdUsrsBidding->verticalHeader()->hide();
    // Rows are 24 pixels tall, enough for the delegate's 20-pixel lamp.
    m_grdUsrsBidding->verticalHeader()->setDefaultSectionSize(24);
    m_grdUsrsBidding->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_grdUsrsBidding->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grdUsrsBidding->setSelectionMode(QAbstractItemView::NoSelection);
    // No focus and no selection: the grid is only for display, so the space bar never stops there.
    m_grdUsrsBidding->setFocusPolicy(Qt::NoFocus);
    m_grdUsrsBidding->setShowGrid(false);
    QPalette gridPal = m_grdUsrsBidding->palette();
    // A black base behind the cells, matching the delegate's black fill.
    gridPal.setColor(QPalette::Base, Qt::black);
    m_grdUsrsBidding->setPalette(gridPal);
    m_grdUsrsBidding->setItemDelegate(new TBidderGridDelegate(m_grdUsrsBidding));
    biddersLayout->addWidget(m_grdUsrsBidding);
    m_panFirstBuyerWinsWarning = new QWidget(bidders);
    m_panFirstBuyerWinsWarning->setObjectName(QStringLiteral("panFirstBuyerWinsWarning"));
    auto *warnLayout = new QVBoxLayout(m_panFirstBuyerWinsWarning);
    warnLayout->setContentsMargins(0, 0, 0, 0);
    auto *attention = new QLabel(QStringLiteral("Gevið gætur !!!"), m_panFirstBuyerWinsWarning);
    setTextColor(attention, Red);
    setBold(attention);
    warnLayout->addWidget(attention);
    warnLayout->addWidget(new QLabel(QStringLiteral("Fyrsti keypari sum trýstir á, vinnur boðið."), m_panFirstBuyerWinsWarning));
    // Hidden until renderLot finds FirstBuyerWarning set.
    m_panFirstBuyerWinsWarning->hide();
    biddersLayout->addWidget(m_panFirstBuyerWinsWarning);
    column->addWidget(bidders);

    // The price panel.
    m_panPriceControls = new QWidget(this);
    m_panPriceControls->setObjectName(QStringLiteral("panPriceControls"));
    auto *price = new QVBoxLayout(m_panPriceControls);
    // Tight margins below: the column must fit a laptop screen with the bid button or the
    // holder's four buttons shown. The top margin stays, for the arrows' fixed place.
    QMargins priceMargins = price->contentsMargins();
    priceMargins.setBottom(0);
    price->setContentsMargins(priceMargins);
    m_lblLot = new QLabel(m_panPriceControls);
    m_lblLot->setObjectName(QStringLiteral("lblLot"));
    setTextColor(m_lblLot, Blue);
    setBold(m_lblLot);
    m_lblLot->setTextFormat(Qt::PlainText);
    // Filtered for enter and leave, which show and hide the vessel hint.
    m_lblLot->installEventFilter(this);
    price->addWidget(m_lblLot);
    auto *priceBox = new PriceBox(m_panPriceControls);
    // A child of the price box, which finds it with findChild and sizes it.
    m_lblCurrPrice = new QLabel(QStringLiteral("0,00"), priceBox);
    m_lblCurrPrice->setObjectName(QStringLiteral("lblCurrPrice"));
    m_lblCurrPrice->setTextFormat(Qt::PlainText);
    m_lblCurrPrice->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Starts at the full price size; renderPrice may pick a smaller one for a long price.
    setBold(m_lblCurrPrice, PricePixels);
    price->addWidget(priceBox);
    m_lblIntervall = new QLabel(QStringLiteral("0,00"), m_panPriceControls);
    m_lblIntervall->setTextFormat(Qt::PlainText);
    m_lblIntervall->setObjectName(QStringLiteral("lblIntervall"));
    price->addWidget(m_lblIntervall);
    m_memWinner = new QPlainTextEdit(m_panPriceControls);
    m_memWinner->setObjectName(QStringLiteral("memWinner"));
    m_memWinner->setReadOnly(true);
    m_memWinner->setFocusPolicy(Qt::NoFocus);
    m_memWinner->setMaximumHeight(70);
    m_memWinner->setMinimumHeight(50); // one line of the winner; below a text box's own minimum
    setBold(m_memWinner, 24);
    price->addWidget(m_memWinner);

    m_panBidButton = new QWidget(m_panPriceControls);
    m_panBidButton->setObjectName(QStringLiteral("panBidButton"));
    auto *bidLayout = new QVBoxLayout(m_panBidButton);
    bidLayout->setContentsMargins(0, 2, 0, 0);
    // A press on the round button triggers the same action as the space bar.
    m_shapeBidButton = new TBidButtonShape(m_panBidButton, [this] { m_acSetNewBidStatus->trigger(); });
    auto *shapeLayout = new QVBoxLayout(m_shapeBidButton);
    m_lblBid = new QLabel(BidCaption, m_shapeBidButton);
    m_lblBid->setObjectName(QStringLiteral("lblBid"));
    m_lblBid->setAlignment(Qt::AlignCenter);
    // Presses on the caption pass through to the round button beneath it.
    m_lblBid->setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextColor(m_lblBid, Qt::white);
    setBold(m_lblBid, 16);
    shapeLayout->addWidget(m_lblBid);
    bidLayout->addWidget(m_shapeBidButton, 0, Qt::AlignHCenter);
    bidLayout->addWidget(new QLabel(QStringLiteral("(trýst space, ella á knøttin)"), m_panBidButton), 0, Qt::AlignHCenter);
    // Hidden until renderBiddingRight grants the right to bid.
    m_panBidButton->hide();
    price->addWidget(m_panBidButton);

    m_panAdminButtons = new QWidget(m_panPriceControls);
    m_panAdminButtons->setObjectName(QStringLiteral("panAdminButtons"));
    auto *admin = new QVBoxLayout(m_panAdminButtons);
    admin->setContentsMargins(0, 2, 0, 0);
    // Each button takes its text and enabled state from its action.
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
    // Kept, so updatePauseButton can swap its action between pause and resume.
    m_btnPauseResume = button("btnPauseResume", m_acPauseAuction);
    button("btnResetAuction", m_acResetAuction);
    button("btnReselLatestLot", m_acReselLatestLot);
    // Hidden until renderKeys finds the holder's panel set.
    m_panAdminButtons->hide();
    price->addWidget(m_panAdminButtons);
    price->addStretch(1);

    // The arrows sit over the panel at a fixed place, outside its layout.
    auto *arrows = new ArrowLayer(m_panPriceControls);
    m_imgArrowUp = new QLabel(arrows);
    m_imgArrowUp->setObjectName(QStringLiteral("imgArrowUp"));
    m_imgArrowUp->setPixmap(arrowPixmap(true));
    m_imgArrowUp->hide();
    m_imgArrowDown = new QLabel(arrows);
    m_imgArrowDown->setObjectName(QStringLiteral("imgArrowDown"));
    m_imgArrowDown->setPixmap(arrowPixmap(false));
    m_imgArrowDown->hide();
    // The price panel takes any height the column has left over.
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

    // Also made without a parent, and deleted by the destructor unless it has been placed.
    m_lvLots = new LotListView(&m_state.LotList(), nullptr);
}

// --- rendering ----------------------------------------------------------------------------

QColor TAuctionClock::LampColor() const { return lampColour(m_state.Lamp()); }

QWidget *TAuctionClock::ShapeBid() const { return m_shapeBid; }

void TAuctionClock::renderLot()
{
    m_lblLot->setText(m_state.LotText());
    m_lblIntervall->setText(m_state.IntervallText());
    // The first-buyer warning follows the lot and is shown only while the state asks for it.
    m_panFirstBuyerWinsWarning->setVisible(m_state.FirstBuyerWarning());
}

void TAuctionClock::renderPrice()
{
    const QString text = m_state.ShownPriceText();
    // A large price shows whole in a smaller size; fitted again only when the number of digits or
    // the room changes, not at every tick.
    const int room = m_lblCurrPrice->contentsRect().width();
    // Example: a price going from "999,99" to "1.000,00" changes length from 6 to 8 and is fitted
    // again; a tick from "999,99" to "998,50" is not.
    if (text.size() != m_priceFitLength || room != m_priceFitWidth) {
        m_priceFitLength = text.size();
        m_priceFitWidth = room;
        QFont font = m_lblCurrPrice->font();
        font.setPixelSize(PricePixels);
        // The font is set only when the fit changed it, which spares the label a font change and
        // its relayout.
        font = fittingFont(font, text, room);
        if (font != m_lblCurrPrice->font())
            m_lblCurrPrice->setFont(font);
    }
    m_lblCurrPrice->setText(text);
    // A palette change repolishes the label; most ticks keep the colour of the last one.
    if (m_colourShown != m_state.ShownPriceColour()) {
        // m_colourShown starts empty, so the first call always sets the colour.
        m_colourShown = m_state.ShownPriceColour();
        setTextColor(m_lblCurrPrice, priceColour(*m_colourShown));
    }
    // The arrow is unchanged on most ticks; since the arrow is the last step, returning early
    // skips nothing else.
    if (m_arrowShown == m_state.Arrow())
        return;
    m_arrowShown = m_state.Arrow();
    switch (*m_arrowShown) {
    case PriceArrow::Down:
        // The arrow is moved into place each time it is shown and raised above its sibling.
        m_imgArrowDown->move(ArrowPos);
        m_imgArrowDown->show();
        m_imgArrowDown->raise();
        m_imgArrowUp->hide();
        break;
    case PriceArrow::Up:
        m_imgArrowUp->move(ArrowPos);
        m_imgArrowUp->show();
        m_imgArrowUp->raise();
        m_imgArrowDown->hide();
        break;
    case PriceArrow::None:
        m_imgArrowUp->hide();
        m_imgArrowDown->hide();
        break;
    }
}

void TAuctionClock::renderWinnerText() { setPlainText(m_memWinner, m_state.WinnerText()); }

void TAuctionClock::renderBidWonLines()
{
    // After the text is set, the cursor goes to the start, so the newest line at the top stays in
    // view.
    setPlainText(m_memBidWon, m_state.BidWonLines().join(QLatin1Char('\n')));
    QTextCursor c = m_memBidWon->textCursor();
    c.movePosition(QTextCursor::Start);
    m_memBidWon->setTextCursor(c);
}

void TAuctionClock::renderLamps(int state)
{
    paintLamps();
    // The state's number is passed on unchanged to whoever listens to the clock.
    emit BidStateChanged(state);
}

void TAuctionClock::paintLamps()
{
    m_lblBid->setText(m_state.BidCaptionStop() ? StopCaption : BidCaption);
    // The lamp beside the results and the round bid button always show the same colour.
    const QColor color = LampColor();
    m_shapeBid->setColor(color);
    m_shapeBidButton->setColor(color);
}

void TAuctionClock::renderBiddingRight()
{
    const bool right = m_state.BiddingRight();
    // The bid panel and the bid action are shown and enabled together.
    m_panBidButton->setVisible(right);
    m_acSetNewBidStatus->setEnabled(right);
    m_acSetNewBidStatus->setVisible(right);
}

void TAuctionClock::renderKeys()
{
    m_panAdminButtons->setVisible(m_state.HolderPanel());
    m_acStartAuction->setEnabled(m_state.StartEnabled());
    m_acReselLatestLot->setEnabled(m_state.ResellEnabled());
    m_acPauseAuction->setEnabled(m_state.PauseEnabled());
    m_acResetAuction->setEnabled(m_state.ResetEnabled());
    // While paused the button carries the resume action; otherwise it carries the pause action.
    updatePauseButton(m_state.Paused() ? m_acResumeAction : m_acPauseAuction);
}

void TAuctionClock::updatePauseButton(QAction *action)
{
    // The glyph, text and enabled state come with the action.
    if (m_btnPauseResume->defaultAction() != action) {
        // The button's old actions are removed first, so swapping back and forth does not pile
        // them up on the button.
        const auto old = m_btnPauseResume->actions();
        for (QAction *a : old)
            m_btnPauseResume->removeAction(a);
        m_btnPauseResume->setDefaultAction(action);
    }
}

TformHagstaBod *TAuctionClock::winnerForm()
{
    // The form is created on first use, and its finished signal is connected only once.
    if (!m_winnerForm) {
        m_winnerForm = new TformHagstaBod(window());
        connect(m_winnerForm, &QDialog::finished, &m_state, &BiddingState::WinnerWindowClosed);
    }
    return m_winnerForm;
}

void TAuctionClock::showWinner(const WinnerNotice &notice)
{
    TformHagstaBod *form = winnerForm();
    form->Fill(notice.Winner, notice.ExtraInfo, notice.Price);
    // A countdown starts only for a positive time, and the form is shown only when the notice asks
    // for it; otherwise it is only filled.
    if (notice.CountdownMs > 0)
        form->StartCountdown(notice.CountdownMs);
    if (notice.Show)
        form->ShowResult();
}

// --- keys ---------------------------------------------------------------------------------

bool TAuctionClock::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_lblLot) {
        if (event->type() == QEvent::Enter)
            showVesselHint();
        else if (event->type() == QEvent::Leave)
            hideVesselHint();
        // Returning false lets the lot label handle its own enter and leave events as well.
        return false;
    }
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Only the space bar on a widget is taken; every other key goes on as usual.
    if (key->key() != Qt::Key_Space || !watched->isWidgetType())
        return false;
    auto *w = static_cast<QWidget *>(watched);
    // Widgets in other windows and widgets that take typed text keep their spaces.
    if (w->window() != window() || takesText(w))
        return false;
    // The space belongs to the bid: a focused button must neither click on its release nor
    // repeat while the key is held.
    if (type == QEvent::KeyPress && !key->isAutoRepeat())
        m_acSetNewBidStatus->trigger();
    // The press, its auto-repeats and the release are all swallowed; only the first press bids.
    return true;
}

// --- vessel hint --------------------------------------------------------------------------

void TAuctionClock::showVesselHint()
{
    const TLotInfo *latest = m_state.LatestLot();
    // With no latest lot, or one without ships, no hint is shown.
    if (!latest)
        return;
    const QString ships = latest->Ships;
    if (ships.isEmpty())
        return;
    // Any hint still showing is removed before the new one is made.
    hideVesselHint();
    m_lblLot->setCursor(Qt::PointingHandCursor);
    // A tool-tip window over the main window; showing it without activation and then calling
    // activateWindow keeps the keyboard, and so the space bar, with the main window.
    auto *hint = new QLabel(window(), Qt::ToolTip);
    hint->setObjectName(QStringLiteral("VesselHint"));
    hint->setTextFormat(Qt::PlainText);
    hint->setText(ships.trimmed());
    hint->setAttribute(Qt::WA_ShowWithoutActivating);
    // The hint opens at the mouse pointer; its size is reckoned from the untrimmed ships text,
    // while the label shows it trimmed.
    hint->setGeometry(QRect(QCursor::pos(), VesselHintSize(ships)));
    hint->show();
    m_vesselHint = hint;
    window()->activateWindow();
}

void TAuctionClock::hideVesselHint()
{
    delete m_vesselHint;
    // The lot label's pointing-hand cursor set in showVesselHint goes away with the hint.
    m_lblLot->unsetCursor();
}
