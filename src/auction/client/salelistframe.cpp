/*
 * Shows one sale's data in tabs: three trees (main species, sale list, cancelled landings) backed
 * by SaleTreeModel, string grids of the user's floor and telephone purchases and sales, two HTML
 * tables of purchases by sale place, and the on-line users. Data is read through SaleListSource
 * callbacks at the moment it is needed. Refresh builds and sorts a new TMergedSaleList, moves the
 * models onto it, then refreshes the grids; FiguresChanged only repaints, spaced by a single-shot
 * timer. Pages out of view are marked stale and drawn when a tab change shows them. Report buttons
 * and cancel menus emit signals, and Enter on a tree starts a bid round.
 */
#include "salelistframe.h"

#include "cliMain.h"
#include "frmquotaselectlines.h"
#include "hintwindow.h"
#include "reportmenu.h"

#include "auction/session/auctionsession.h"
#include "shared/Pelmor_dialogs.h"
#include "shared/ui/sealedtextdocument.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <functional>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QPixmap>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPainter>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

// Strips accelerator marks from a caption. For example "A&&B" becomes "A&B": at index 1 the "&"
// has a next character, so the index moves to 2 and that "&" is kept. "&Sale" becomes "Sale". A
// "&" at the very end has no next character and is kept as it is.
QString LabelCaptionText(const QString &caption)
{
    QString shown;
    shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // "&&" is one "&"; a single "&" marks the next character, which is shown plainly.
        if (caption.at(i) == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        shown += caption.at(i);
    }
    return shown;
}

// Picks the pen colour of a tree row. Red turns yellow only in the sale-list tree when the row is
// selected and focused. Blue turns light blue when selected and focused in any tree. Lime stays
// the same in every state. Grey gives way to plain when selected. Plain, and any other shade, give
// plain, which the caller passes as the highlighted-text colour for a selected row and the text
// colour otherwise.
QColor SoldShadeColour(SoldShade shade, SaleTree tree, bool selected, bool focused, const QColor &plain)
{
    const bool selectedAndFocused = selected && focused;
    switch (shade) {
    case SoldShade::Red:
        return selectedAndFocused && tree == SaleTree::SaleList ? QColor(Qt::yellow) : QColor(Qt::red);
    case SoldShade::Blue: return selectedAndFocused ? QColor(166, 202, 240) : QColor(Qt::blue);
    case SoldShade::Lime: return QColor(0, 255, 0);
    case SoldShade::Grey: return selected ? plain : QColor(Qt::gray);
    case SoldShade::Plain: break;
    }
    return plain;
}

namespace {

// Draws a tree row as the model's cells say: colour by shade and selection, bold and italic, the
// remark mark, the separator line, a floor line's seller after its number.
class SaleTreeDelegate : public QStyledItemDelegate
{
public:
    SaleTreeDelegate(SaleTree tree, QObject *parent) : QStyledItemDelegate(parent), m_tree(tree) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The delegate draws the text itself, so the text is cleared before the style paints the
        // background, selection and focus. Without a widget no background is drawn.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : nullptr;
        if (style)
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        painter->save();
        if (index.data(SaleTreeModel::SeparatorRole).toBool()) {
            painter->fillRect(option.rect, option.palette.base());
            painter->setPen(QPen(option.palette.text().color(), 2));
            const int y = option.rect.top() + 8;
            painter->drawLine(index.column() == 0 ? 0 : option.rect.left(), y, option.rect.right(), y);
            painter->restore();
            return;
        }
        const bool selected = option.state & QStyle::State_Selected;
        // Focus counts only for a selected row, and it may come from the row's state or from the
        // view itself having focus.
        const bool focused = selected && (option.state.testFlag(QStyle::State_HasFocus) || (widget && widget->hasFocus()));
        const QColor plain = selected ? option.palette.highlightedText().color() : option.palette.text().color();
        painter->setPen(
            SoldShadeColour(SoldShade(index.data(SaleTreeModel::ShadeRole).toInt()), m_tree, selected, focused, plain));
        QFont font = option.font;
        font.setBold(index.data(SaleTreeModel::BoldRole).toBool());
        font.setItalic(index.data(SaleTreeModel::ItalicRole).toBool());
        painter->setFont(font);
        QRect r = option.rect.adjusted(2, 0, -5, 0);
        if (index.column() == 0) {
            // A sampled row gets a 20-pixel band in the window colour at the left edge of the
            // view, over the indentation.
            if (index.data(SaleTreeModel::SampledRole).toBool())
                painter->fillRect(QRect(0, option.rect.top(), 20, option.rect.height()), option.palette.window());
            if (index.data(SaleTreeModel::StarRole).toBool())
                painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("*"));
            // The cell text starts 8 pixels right, past the star. The second text starts 25 pixels
            // further, after the line's number.
            r.setLeft(r.left() + 8);
            const QString second = index.data(SaleTreeModel::SecondTextRole).toString();
            if (!second.isEmpty())
                painter->drawText(r.adjusted(25, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, second);
        }
        const auto align = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
        // Names are cut with "..."; a short date or number is clipped at its cell rather than lost.
        painter->setClipRect(option.rect);
        // Only column 0 is elided to the cell width. The other columns draw the full text, which
        // the clip rectangle cuts at the cell edge.
        painter->drawText(r, int(align), index.column() == 0 ? painter->fontMetrics().elidedText(text, Qt::ElideRight, r.width()) : text);
        painter->restore();
    }

private:
    SaleTree m_tree;
};

// A string grid's cell: the fixed column, header row and last row in button face and bold, data
// cells in the window colour; the text 1 pixel below the top, 1 pixel in from its side.
class GridDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The fixed flag comes from GridContentModel, not from the position of the cell.
        const bool fixed = index.data(GridContentModel::FixedRole).toBool();
        painter->save();
        painter->fillRect(option.rect, fixed ? option.palette.button() : option.palette.base());
        painter->setPen(option.palette.mid().color());
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        QFont font = option.font;
        font.setBold(fixed);
        painter->setFont(font);
        painter->setPen(option.palette.text().color());
        const QRect r = option.rect.adjusted(1, 1, -2, 0);
        painter->drawText(r, index.data(Qt::TextAlignmentRole).toInt(), index.data().toString());
        painter->restore();
    }
};

// The small picture of a user's role in the on-line list: a disc in the role's colour (by its
// number in the main window's image list) with the role letter.
QIcon roleIcon(int image, const QString &letter)
{
    // Icons are cached by image number for the life of the program, so the letter of the first
    // request for an image stays in its icon. Only images 2, 6, 16 and 17 get a disc; any other
    // number gives a null icon, which is not cached.
    static QHash<int, QIcon> icons;
    if (const auto it = icons.constFind(image); it != icons.constEnd())
        return *it;
    QColor colour;
    switch (image) {
    case 2: colour = QColor(0, 128, 0); break;
    case 17: colour = QColor(128, 0, 0); break;
    case 16: colour = QColor(0, 0, 128); break;
    case 6: colour = QColor(96, 96, 96); break;
    default: return QIcon();
    }
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(Qt::NoPen);
    p.drawEllipse(1, 1, 14, 14);
    QFont font = p.font();
    font.setPixelSize(10);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(pixmap.rect(), Qt::AlignCenter, letter);
    p.end();
    // insert returns an iterator to the stored icon, so the cached copy is what is returned.
    return icons.insert(image, QIcon(pixmap)).value();
}

class OnlineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Only column 0 gets the disc; its letter is the text of column 1 of the same row.
        if (index.column() != 0)
            return;
        const QIcon icon = roleIcon(index.data(OnlineListModel::ImageRole).toInt(),
                                    index.siblingAtColumn(1).data().toString());
        // A null icon leaves the option as the base class set it, so rows of other images show no
        // decoration.
        if (!icon.isNull()) {
            option->icon = icon;
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->decorationSize = QSize(16, 16);
        }
    }
};

QWidget *page(QTabWidget *tabs, const char *name, const QString &caption)
{
    auto *w = new QWidget(tabs);
    w->setObjectName(QLatin1String(name));
    tabs->addTab(w, caption);
    return w;
}

QLabel *label(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// For example counted("Sølulisti", 12) gives "Sølulisti (12)". The caption is read as UTF-8
// because it holds non-ASCII letters.
QString counted(const char *caption, int count)
{
    return QString::fromUtf8(caption) + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');
}

} // namespace

SaleListSource SaleListSource::of(AuctionSession &session)
{
    // The callbacks hold only a QPointer to the session, so once the session is destroyed each of
    // them returns null instead of a dangling pointer.
    QPointer<AuctionSession> s(&session);
    SaleListSource source;
    source.sale = [s]() -> const SaleData * { return s ? s->saleLists().sale() : nullptr; };
    source.user = [s]() -> const TOUser * { return s ? s->User() : nullptr; };
    source.onlineUsers = [s]() -> const TOUserList * { return s ? s->OnlineUsers() : nullptr; };
    return source;
}

TfrmMergedSalelist::TfrmMergedSalelist(SaleListSource source, QWidget *parent)
    : QWidget(parent), m_source(std::move(source)), m_main(new SaleTreeModel(SaleTree::MainSpecies, this)),
      m_saleList(new SaleTreeModel(SaleTree::SaleList, this)), m_cancelled(new SaleTreeModel(SaleTree::Cancelled, this)),
      m_online(new OnlineListModel(this))
{
    setObjectName(QStringLiteral("frmMergedSalelist"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(m_pages, 1);

    m_tsMain = page(m_pages, "TabSheet9", QStringLiteral("Høvuðsfiskaløg"));
    m_tvMainSpiec = makeTree(m_tsMain, "tvMainSpiec", "HeaderControl1", m_main);
    // The main-species tree uses an 11-pixel font, replacing the 8-point font that makeTree set.
    QFont small = m_tvMainSpiec->font();
    small.setPixelSize(11);
    m_tvMainSpiec->setFont(small);
    // This must follow makeTree, because it takes the tree out of the layout that makeTree gave
    // the page.
    makeCancelMessages();

    m_tsSaleList = page(m_pages, "TabSheet1", QStringLiteral("Sølulisti"));
    m_tvSaleList = makeTree(m_tsSaleList, "tvSaleList", "hctlrSaleList", m_saleList);
    m_tsCancelled = page(m_pages, "TabSheet2", QStringLiteral("Ógilda"));
    m_lbCanceledLandings = makeTree(m_tsCancelled, "lbCanceledLandings", "HeaderControl2", m_cancelled);
    m_lbCanceledLandings->setRootIsDecorated(false);

    QAction *acRepKeyptTLF = makeAction("acRepKeyptTLF", QStringLiteral("Fyribils keyp"), &TfrmMergedSalelist::acRepKeyptTLFExecute);
    QAction *acRepSeltTLF = makeAction("acRepSeltTLF", QStringLiteral("Fyribils søla"), &TfrmMergedSalelist::acRepSeltTLFExecute);
    QAction *acRepKeyptGOLV = makeAction("acRepKeyptGOLV", QStringLiteral("Keypt"), &TfrmMergedSalelist::acRepKeyptGOLVExecute);
    QAction *acRepSeltGOLV = makeAction("acRepSeltGOLV", QStringLiteral("Selt"), &TfrmMergedSalelist::acRepSeltGOLVExecute);
    QAction *acRepKeyptGroupedBySalePlace = makeAction("acRepKeyptGroupedBySalePlace", QStringLiteral("Prenta"),
                                                       &TfrmMergedSalelist::acRepKeyptGroupedBySalePlaceExecute);

    // "Keypt": floor, telephone and grouped by sale place.
    m_tsBought = page(m_pages, "TabSheet3", QStringLiteral("Keypt"));
    m_boughtPages = new QTabWidget(m_tsBought);
    m_boughtPages->setObjectName(QStringLiteral("pcBought"));
    (new QVBoxLayout(m_tsBought))->addWidget(m_boughtPages);
    m_boughtGOLV = page(m_boughtPages, "tsBoughtGOLV", QStringLiteral("Gólv"));
    m_tabCtrlBoughtGOLV = new QTabBar(m_boughtGOLV);
    m_tabCtrlBoughtGOLV->setObjectName(QStringLiteral("tabCtrlBoughtGOLV"));
    m_strgrdBoughtGOLV = makeGrid(m_boughtGOLV, "strgrdBoughtGOLV");
    m_strgrdBoughtLinesGOLV = makeGrid(m_boughtGOLV, "strgrdBoughtLinesGOLV");
    auto *boughtGOLVLayout = new QVBoxLayout(m_boughtGOLV);
    boughtGOLVLayout->addLayout(buttonRow(m_boughtGOLV, "btnRepKeyptGOLV", acRepKeyptGOLV, m_tabCtrlBoughtGOLV));
    boughtGOLVLayout->addWidget(m_strgrdBoughtGOLV, 1);
    boughtGOLVLayout->addWidget(m_strgrdBoughtLinesGOLV, 2);
    m_boughtTLF = page(m_boughtPages, "tsBoughtTLF", QStringLiteral("Telefon"));
    m_strgrdBoughtTLF = makeGrid(m_boughtTLF, "strgrdBoughtTLF");
    m_strgrdBoughtLinesTLF = makeGrid(m_boughtTLF, "strgrdBoughtLinesTLF");
    // Checked by default, which matches the default showStikk of RunSalesReport.
    m_chkShowStikk = new QCheckBox(QStringLiteral("Samlað stikk sum eitt fiskaslag"), m_boughtTLF);
    m_chkShowStikk->setObjectName(QStringLiteral("chkShowStikk"));
    m_chkShowStikk->setChecked(true);
    auto *boughtTLFLayout = new QVBoxLayout(m_boughtTLF);
    boughtTLFLayout->addLayout(buttonRow(m_boughtTLF, "btnRepKeyptTLF", acRepKeyptTLF, m_chkShowStikk));
    boughtTLFLayout->addWidget(m_strgrdBoughtTLF, 1);
    boughtTLFLayout->addWidget(m_strgrdBoughtLinesTLF, 2);

    QWidget *byPlace = page(m_boughtPages, "tsBoughtByPlace", QStringLiteral("Samlað sølustað"));
    m_tsBoughtByPlace = byPlace;
    auto *saleType = new QGroupBox(QStringLiteral("Søluslag"), byPlace);
    saleType->setObjectName(QStringLiteral("rgrpSaleplaceTotalSaletype"));
    auto *saleTypeLayout = new QHBoxLayout(saleType);
    m_rgrpSaleplaceTotalSaletype = new QButtonGroup(saleType);
    const QStringList saleTypes{QStringLiteral("Samlað"), QStringLiteral("Telefon"), QStringLiteral("Gólv")};
    for (int i = 0; i < saleTypes.size(); ++i) {
        auto *item = new QRadioButton(saleTypes.at(i), saleType);
        m_rgrpSaleplaceTotalSaletype->addButton(item, i);
        saleTypeLayout->addWidget(item);
    }
    // Button 0 starts checked, so SaleTypeItem gives 0 instead of -1 before any click.
    m_rgrpSaleplaceTotalSaletype->button(0)->setChecked(true);
    m_wbBought = new QTextBrowser(byPlace);
    m_wbBought->setObjectName(QStringLiteral("wbBought"));
    m_wbBoughtVessel = new QTextBrowser(byPlace);
    m_wbBoughtVessel->setObjectName(QStringLiteral("wbBoughtVessel"));
    // Pages of the server's names and figures: no links followed, nothing outside loaded.
    for (QTextBrowser *browser : {m_wbBought, m_wbBoughtVessel}) {
        browser->setOpenLinks(false);
        sealTextEdit(browser);
    }
    auto *splitter = new QSplitter(Qt::Vertical, byPlace);
    splitter->setObjectName(QStringLiteral("splBoughtByPlace"));
    splitter->addWidget(m_wbBought);
    splitter->addWidget(m_wbBoughtVessel);
    auto *byPlaceLayout = new QVBoxLayout(byPlace);
    byPlaceLayout->addLayout(buttonRow(byPlace, "btnRepKeyptGroupedBySalePlace", acRepKeyptGroupedBySalePlace, saleType));
    byPlaceLayout->addWidget(splitter, 1);

    m_tsSold = page(m_pages, "TabSheet4", QStringLiteral("Selt"));
    m_soldPages = new QTabWidget(m_tsSold);
    m_soldPages->setObjectName(QStringLiteral("pcSold"));
    (new QVBoxLayout(m_tsSold))->addWidget(m_soldPages);
    m_soldGOLV = page(m_soldPages, "tsSoldGOLV", QStringLiteral("Gólv"));
    m_tabCtrlSoldGOLV = new QTabBar(m_soldGOLV);
    m_tabCtrlSoldGOLV->setObjectName(QStringLiteral("tabCtrlSoldGOLV"));
    m_strgrdSoldGOLV = makeGrid(m_soldGOLV, "strgrdSoldGOLV");
    auto *soldGOLVLayout = new QVBoxLayout(m_soldGOLV);
    soldGOLVLayout->addLayout(buttonRow(m_soldGOLV, "btnRepSeltGOLV", acRepSeltGOLV, m_tabCtrlSoldGOLV));
    soldGOLVLayout->addWidget(m_strgrdSoldGOLV, 1);
    m_soldTLF = page(m_soldPages, "tsSoldTLF", QStringLiteral("Telefon"));
    m_strgrdSoldTLF = makeGrid(m_soldTLF, "strgrdSoldTLF");
    auto *soldTLFLayout = new QVBoxLayout(m_soldTLF);
    soldTLFLayout->addLayout(buttonRow(m_soldTLF, "btnRepSeltTLF", acRepSeltTLF));
    soldTLFLayout->addWidget(m_strgrdSoldTLF, 1);

    m_tsOnline = page(m_pages, "tsOnLine", QStringLiteral("On-line"));
    m_lvOnline = new QTreeView(m_tsOnline);
    m_lvOnline->setObjectName(QStringLiteral("lvOnline"));
    m_lvOnline->setModel(m_online);
    m_lvOnline->setItemDelegate(new OnlineDelegate(m_lvOnline));
    QFont onlineFont = m_lvOnline->font();
    onlineFont.setPointSize(8); // the login time fits its 125 pixels
    m_lvOnline->setFont(onlineFont);
    m_lvOnline->setRootIsDecorated(false);
    m_lvOnline->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lvOnline->header()->setSectionsClickable(true);
    m_lvOnline->header()->resizeSection(0, 200);
    m_lvOnline->header()->resizeSection(1, 40);
    m_lvOnline->header()->resizeSection(2, 125);
    (new QVBoxLayout(m_tsOnline))->addWidget(m_lvOnline);
    connect(m_lvOnline->header(), &QHeaderView::sectionClicked, this, &TfrmMergedSalelist::lvOnlineColumnClick);
    // The on-line page starts hidden. SetPageVisible only hides its tab, so the page and its list
    // still exist.
    SetPageVisible(m_tsOnline, false);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel3"));
    auto *panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(4, 2, 4, 2);
    m_lblSaleNumber = label(panel, "lblSaleNumber", QString());
    panelLayout->addWidget(m_lblSaleNumber);
    panelLayout->addWidget(label(panel, "Label1", QStringLiteral("* = viðmerking")));
    panelLayout->addStretch();
    auto *showHint = new QCheckBox(QStringLiteral("Vís \"hint\" vindeyga"), panel);
    showHint->setObjectName(QStringLiteral("chShowHint"));
    showHint->setChecked(true);
    panelLayout->addWidget(showHint);
    layout->addWidget(panel);

    // Refresh blocks these tab bars while it rebuilds their tabs, so these lambdas run only for
    // the user's own tab changes.
    connect(m_tabCtrlBoughtGOLV, &QTabBar::currentChanged, this, [this] { RefreshBought(); });
    connect(m_tabCtrlSoldGOLV, &QTabBar::currentChanged, this, [this] { RefreshSold(); });
    connect(m_chkShowStikk, &QCheckBox::toggled, this, [this] { RefreshBought(); });
    connect(m_rgrpSaleplaceTotalSaletype, &QButtonGroup::idClicked, this, [this] { RefreshGroupedByPlace(); });
    // A page of purchases or sales that went stale out of view is drawn when it comes into view.
    for (QTabWidget *tabs : {m_pages, m_boughtPages, m_soldPages})
        connect(tabs, &QTabWidget::currentChanged, this, [this] { drawStalePagesInView(); });
    m_figuresTimer = new QTimer(this);
    m_figuresTimer->setObjectName(QStringLiteral("tmrFigures"));
    m_figuresTimer->setSingleShot(true);
    m_figuresTimer->setInterval(FiguresSpacingMs);
    // FiguresChanged draws at once and starts the timer, and changes during the interval only set
    // m_figuresPending. At the timeout one draw covers them all and the timer restarts, so a
    // steady stream of changes is drawn once per FiguresSpacingMs. For example, three changes
    // within one interval give two draws: one at once and one at the timeout.
    connect(m_figuresTimer, &QTimer::timeout, this, [this] {
        if (!m_figuresPending)
            return;
        drawFigures();
        m_figuresTimer->start();
    });
    // The role is read here, at construction, so the cancel menus are connected only for a user
    // who was the auction holder when the frame was made.
    makeHolderMenus();
    // This sets the sale-list columns 4 to 7 for a sale that is not a mackerel sale.
    SetMackerelSale(false);
    // This must come after the panel above, because setUpRoundsAndHints finds the hint checkbox by
    // its object name.
    setUpRoundsAndHints();
}

QAction *TfrmMergedSalelist::makeAction(const char *name, const QString &text, void (TfrmMergedSalelist::*execute)())
{
    auto *action = new QAction(text, this);
    action->setObjectName(QLatin1String(name));
    connect(action, &QAction::triggered, this, execute);
    // The action is added to the frame as well as to its button, so a shortcut it carries works
    // while the frame is shown.
    addAction(action);
    return action;
}

// The row holds the optional widget at the left, a stretch, and the button of the action at the
// right.
QHBoxLayout *TfrmMergedSalelist::buttonRow(QWidget *page, const char *name, QAction *action, QWidget *before)
{
    auto *button = new QToolButton(page);
    button->setObjectName(QLatin1String(name));
    button->setDefaultAction(action);
    button->setMinimumWidth(75);
    auto *row = new QHBoxLayout;
    if (before)
        row->addWidget(before);
    row->addStretch(1);
    row->addWidget(button);
    return row;
}

TfrmMergedSalelist::~TfrmMergedSalelist()
{
    // The models point into the merged list, which goes before them.
    Retire();
}

// Each page is given one tree, laid out edge to edge. Column widths come from SaleTreeColumns. The
// last section does not stretch, so those widths hold, and a width of 0 is allowed.
QTreeView *TfrmMergedSalelist::makeTree(QWidget *page, const char *name, const char *headerName, SaleTreeModel *model)
{
    auto *view = new QTreeView(page);
    view->setObjectName(QLatin1String(name));
    view->header()->setObjectName(QLatin1String(headerName));
    view->setModel(model);
    view->setItemDelegate(new SaleTreeDelegate(model->Tree(), view));
    view->setIndentation(19);
    QFont eight = view->font();
    eight.setPointSize(8);
    view->setFont(eight);
    view->setUniformRowHeights(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setMouseTracking(true); // hot tracking
    view->header()->setStretchLastSection(false);
    view->header()->setMinimumSectionSize(0);
    const QList<SaleColumn> columns = SaleTreeColumns(model->Tree());
    for (int i = 0; i < columns.size(); ++i)
        view->header()->resizeSection(i, columns.at(i).width);
    // This layout becomes the page's only layout; makeCancelMessages later takes it from the page
    // and swaps the tree inside it.
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    return view;
}

QTableView *TfrmMergedSalelist::makeGrid(QWidget *page, const char *name)
{
    auto *grid = new QTableView(page);
    grid->setObjectName(QLatin1String(name));
    grid->setModel(new GridContentModel(grid));
    grid->setItemDelegate(new GridDelegate(grid));
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    // With the headers hidden, every row is 18 pixels high.
    grid->verticalHeader()->setDefaultSectionSize(18);
    grid->setShowGrid(false);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return grid;
}

// A width of 0 or more given in content.widths is used as it is; a missing or negative entry means
// measure. The measured width is the widest cell text plus 4, measured bold for fixed cells, and
// at least 64. For example, texts of 40 and 70 pixels give max(64, 44, 74) = 74.
int GridColumnWidth(const GridContent &content, int column, const QFont &font)
{
    if (content.widths.value(column, -1) >= 0)
        return content.widths.at(column);
    QFont bold = font;
    bold.setBold(true);
    const QFontMetrics plainMetrics(font);
    const QFontMetrics boldMetrics(bold);
    // The cell's text starts 1 pixel in and ends 1 before the edge, inside its 1-pixel frame.
    constexpr int Margins = 4;
    int width = 64;
    for (int r = 0; r < content.rows.size(); ++r) {
        const QFontMetrics &metrics = content.fixedCell(r, column) ? boldMetrics : plainMetrics;
        width = qMax(width, metrics.horizontalAdvance(content.cell(r, column)) + Margins);
    }
    return width;
}

void TfrmMergedSalelist::setGrid(QTableView *grid, const GridContent &content)
{
    // The cast relies on makeGrid having given each grid a GridContentModel.
    static_cast<GridContentModel *>(grid->model())->SetContent(content);
    for (int c = 0; c < content.columns; ++c)
        grid->setColumnWidth(c, GridColumnWidth(content, c, grid->font()));
}

bool TfrmMergedSalelist::mackerel() const
{
    // This reads the current sale each time. m_mackerel, by contrast, holds the value last passed
    // to SetMackerelSale and is what the tree models are rebuilt with.
    const SaleData *data = m_source.sale();
    return data && data->TLFSale && data->TLFSale->MackerelSale;
}

void TfrmMergedSalelist::SetMackerelSale(bool mackerel)
{
    m_mackerel = mackerel;
    // Only columns 4 to 7 depend on the sale kind; a width of 0 hides a column instead of sizing
    // it.
    for (int c = 4; c < 8; ++c) {
        const int width = SaleListColumnWidth(c, mackerel);
        m_tvSaleList->header()->setSectionHidden(c, width == 0);
        if (width > 0)
            m_tvSaleList->header()->resizeSection(c, width);
    }
}

void TfrmMergedSalelist::SetPageVisible(QWidget *page, bool visible)
{
    // The page is looked up in all three tab widgets, and its tab is set in whichever one holds
    // it.
    for (QTabWidget *tabs : {m_pages, m_boughtPages, m_soldPages}) {
        const int i = tabs->indexOf(page);
        if (i >= 0)
            tabs->setTabVisible(i, visible);
    }
}

void TfrmMergedSalelist::SetActivePage(int index)
{
    // An index outside the tabs is ignored.
    if (index >= 0 && index < m_pages->count())
        m_pages->setCurrentIndex(index);
}

void TfrmMergedSalelist::Refresh()
{
    const SaleData *data = m_source.sale();
    std::unique_ptr<TMergedSaleList> list;
    if (data) {
        // Without a sale the list stays null, and the models are rebuilt empty.
        list = std::make_unique<TMergedSaleList>(BuildMergedSaleList(*data));
        list->SortLists();
    }
    m_lblSaleNumber->setText(data ? LabelCaptionText(SaleCaption(*data)) : QString());
    const bool telephone = data && data->TLFLandings;
    const bool floor = data && data->GOLVLines;
    SetPageVisible(m_boughtTLF, telephone);
    SetPageVisible(m_soldTLF, telephone);
    SetPageVisible(m_boughtGOLV, floor);
    SetPageVisible(m_soldGOLV, floor);
    for (QTabBar *tabs : {m_tabCtrlBoughtGOLV, m_tabCtrlSoldGOLV}) {
        // The blocker stops the tab removals and additions from firing RefreshBought and
        // RefreshSold once per tab; both are run once at the end.
        const QSignalBlocker block(tabs);
        while (tabs->count() > 0)
            tabs->removeTab(0);
        if (floor && data->SalePlaces)
            for (int i = 0; i < data->SalePlaces->Count(); ++i)
                tabs->addTab(data->SalePlaces->Items(i).PlaceName);
    }
    // The views move to the new list before the old one goes.
    std::swap(m_mergedList, list);
    // By now m_mergedList holds the new list and list holds the old one. The models are rebuilt
    // onto the new list before the old one is freed, so they never point into freed lines.
    RebuildViews();
    list.reset();
    // The figures are drawn by the refreshes below, so a pending timed draw is dropped.
    m_figuresTimer->stop(); // drawn right here
    m_figuresPending = false;
    RefreshBought();
    RefreshSold();
}

void TfrmMergedSalelist::FiguresChanged()
{
    // While the timer runs, the change is only noted; the timeout draws it.
    if (m_figuresTimer->isActive()) {
        m_figuresPending = true;
        return;
    }
    drawFigures();
    m_figuresTimer->start();
}

void TfrmMergedSalelist::drawFigures()
{
    m_figuresPending = false;
    RepaintViews();
    RefreshBought();
    RefreshSold();
}

// Rebuilds a model while keeping the view's state by key. Keys of expanded nodes are gathered
// depth first, descending only into expanded nodes, together with the key of the current node.
// After the rebuild, each key still present is expanded or made current again, and keys that are
// gone are dropped.
void TfrmMergedSalelist::rebuildTree(QTreeView *view, SaleTreeModel *model)
{
    QStringList expanded;
    std::function<void(const QModelIndex &)> collect = [&](const QModelIndex &parent) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex child = model->index(r, 0, parent);
            if (model->rowCount(child) > 0 && view->isExpanded(child)) {
                expanded << model->Key(child);
                collect(child);
            }
        }
    };
    collect({});
    const QString current = view->currentIndex().isValid() ? model->Key(view->currentIndex()) : QString();

    model->Rebuild(m_mergedList.get(), m_mackerel);

    for (const QString &key : std::as_const(expanded))
        if (const QModelIndex index = model->IndexOfKey(key); index.isValid())
            view->expand(index);
    if (const QModelIndex index = model->IndexOfKey(current); index.isValid())
        view->setCurrentIndex(index);
}

void TfrmMergedSalelist::RebuildViews()
{
    // m_rebuilding stays true until the function returns, so current-node changes during the
    // rebuild show no hint.
    const QScopedValueRollback rebuilding(m_rebuilding, true);
    rebuildTree(m_tvMainSpiec, m_main);
    rebuildTree(m_tvSaleList, m_saleList);
    rebuildTree(m_lbCanceledLandings, m_cancelled);
    m_pages->setTabText(m_pages->indexOf(m_tsMain), counted("Høvuðsfiskasløg", MainCount()));
    m_pages->setTabText(m_pages->indexOf(m_tsSaleList), counted("Sølulisti", SaleListCount()));
    m_pages->setTabText(m_pages->indexOf(m_tsCancelled), counted("Ógilda", CancelledCount()));
}

void TfrmMergedSalelist::RepaintViews()
{
    // The models read the figures from the lines whenever asked: drawing anew what the trees show
    // is all a change of figures needs.
    const std::pair<SaleTreeModel *, QTreeView *> trees[] = {
        {m_main, m_tvMainSpiec}, {m_saleList, m_tvSaleList}, {m_cancelled, m_lbCanceledLandings}};
    // ForgetFigures drops what the model kept of the figures, and the viewport update makes the
    // model read them again.
    for (const auto &[model, view] : trees) {
        model->ForgetFigures();
        view->viewport()->update();
    }
}

// A tab's index is an index into SalePlaces because Refresh adds the tabs in that order. The
// result is nothing when there is no sale, no places, no tab, or the index is out of range.
std::optional<qint32> TfrmMergedSalelist::selectedPlace(const QTabBar *tabs) const
{
    const SaleData *data = m_source.sale();
    const int i = tabs->currentIndex();
    if (!data || !data->SalePlaces || i < 0 || i >= data->SalePlaces->Count())
        return std::nullopt;
    return data->SalePlaces->Items(i).PlaceId;
}

void TfrmMergedSalelist::RefreshBought()
{
    RefreshBoughtGOLV();
    RefreshBoughtTLF();
    RefreshGroupedByPlace();
}

int TfrmMergedSalelist::SaleTypeItem() const
{
    return m_rgrpSaleplaceTotalSaletype->checkedId();
}

// The page counts as in view when it would be visible if the frame were shown. A shown page is
// taken out of the stale set and drawn; any other page is put in the set and skipped.
bool TfrmMergedSalelist::drawNowOrInView(QWidget *page)
{
    // The pages are summed over the whole day, the dearest part of a purchase's refresh: out of
    // view they wait until they are looked at.
    if (page->isVisibleTo(this)) {
        // A page drawn now is no longer stale.
        m_stalePages.remove(page);
        return true;
    }
    m_stalePages.insert(page);
    return false;
}

void TfrmMergedSalelist::drawStalePagesInView()
{
    const std::pair<QWidget *, void (TfrmMergedSalelist::*)()> pages[] = {
        {m_boughtGOLV, &TfrmMergedSalelist::RefreshBoughtGOLV},
        {m_boughtTLF, &TfrmMergedSalelist::RefreshBoughtTLF},
        {m_tsBoughtByPlace, &TfrmMergedSalelist::RefreshGroupedByPlace},
        {m_soldGOLV, &TfrmMergedSalelist::RefreshSoldGOLV},
        {m_soldTLF, &TfrmMergedSalelist::RefreshSoldTLF}};
    // Only stale pages that are now in view are refreshed, and each refresh takes its page out of
    // the set through drawNowOrInView.
    for (const auto &[page, refresh] : pages)
        if (m_stalePages.contains(page) && page->isVisibleTo(this))
            (this->*refresh)();
}

void TfrmMergedSalelist::RefreshGroupedByPlace()
{
    if (!drawNowOrInView(m_tsBoughtByPlace))
        return;
    // Refreshed after every purchase: the reader keeps his place in both tables.
    const int placesAt = m_wbBought->verticalScrollBar()->value();
    const int linesAt = m_wbBoughtVessel->verticalScrollBar()->value();
    ::RefreshGroupedByPlace(m_wbBought, m_wbBoughtVessel, m_mergedList.get(), m_source.user(), SaleTypeItem());
    // The positions are put back after both browsers are refilled. A position past the new page's
    // end is clamped by the scroll bar's range.
    m_wbBought->verticalScrollBar()->setValue(placesAt);
    m_wbBoughtVessel->verticalScrollBar()->setValue(linesAt);
}

void TfrmMergedSalelist::acRepKeyptTLFExecute()
{
    // The telephone report sends place index -1, so RunSalesReport uses no sale place.
    emit salesReportRequested(SalesReport::KeyptTLF, -1, m_chkShowStikk->isChecked());
}

void TfrmMergedSalelist::acRepKeyptGOLVExecute()
{
    // The current tab index is passed as the index into the day's sale places.
    emit salesReportRequested(SalesReport::KeyptGOLV, m_tabCtrlBoughtGOLV->currentIndex(), true);
}

void TfrmMergedSalelist::acRepSeltGOLVExecute()
{
    emit salesReportRequested(SalesReport::SeltGOLV, m_tabCtrlSoldGOLV->currentIndex(), true);
}

void TfrmMergedSalelist::acRepKeyptGroupedBySalePlaceExecute()
{
    emit groupedByPlacePrintRequested(SaleTypeItem());
}

void TfrmMergedSalelist::RefreshSold()
{
    RefreshSoldGOLV();
    RefreshSoldTLF();
}

// Buyers only. With no sale place selected the grids keep their old content.
void TfrmMergedSalelist::RefreshBoughtGOLV()
{
    if (!drawNowOrInView(m_boughtGOLV))
        return;
    const SaleData *data = m_source.sale();
    const TOUser *user = m_source.user();
    if (!data || !data->GOLVLines || !user || user->role() != UserRole::Buyer)
        return;
    const std::optional<qint32> place = selectedPlace(m_tabCtrlBoughtGOLV);
    if (!place)
        return;
    setGrid(m_strgrdBoughtGOLV, BoughtGOLVGrid(BoughtGOLVTotals(*data, user->UserNo, *place)));
    setGrid(m_strgrdBoughtLinesGOLV, BoughtLinesGOLVGrid(BoughtGOLVLines(*data, user->UserNo, *place)));
}

// Unlike the floor grids, this runs for any role. Each grid is replaced only when its data could
// be computed; otherwise it keeps its old content.
void TfrmMergedSalelist::RefreshBoughtTLF()
{
    if (!drawNowOrInView(m_boughtTLF))
        return;
    const SaleData *data = m_source.sale();
    const TOUser *user = m_source.user();
    if (!data || !data->TLFLandings || !user)
        return;
    if (const auto totals = BoughtTLFTotals(*data, user->UserNo, m_chkShowStikk->isChecked()))
        setGrid(m_strgrdBoughtTLF, BoughtTLFGrid(*totals));
    if (const auto purchases = BoughtTLFPurchases(*data, user->UserNo))
        setGrid(m_strgrdBoughtLinesTLF, BoughtLinesTLFGrid(*purchases, mackerel()));
}

void TfrmMergedSalelist::RefreshSoldGOLV()
{
    if (!drawNowOrInView(m_soldGOLV))
        return;
    const SaleData *data = m_source.sale();
    const TOUser *user = m_source.user();
    // Sellers only, and a grid with no place selected keeps its old content.
    if (!data || !data->GOLVLines || !user || user->role() != UserRole::Seller)
        return;
    if (const std::optional<qint32> place = selectedPlace(m_tabCtrlSoldGOLV))
        setGrid(m_strgrdSoldGOLV, SoldGOLVGrid(SoldGOLVTotals(*data, user->UserNo, *place)));
}

void TfrmMergedSalelist::RefreshSoldTLF()
{
    if (!drawNowOrInView(m_soldTLF))
        return;
    const SaleData *data = m_source.sale();
    const TOUser *user = m_source.user();
    if (!data || !data->TLFLandings || !user)
        return;
    setGrid(m_strgrdSoldTLF, SoldTLFGrid(SoldTLFLines(*data, *user)));
}

// A new list resets the sort flag to ascending, so the first header click after a refresh sorts
// descending.
void TfrmMergedSalelist::RefreshOnlineList()
{
    const OnlineList list = BuildOnlineList(m_source.onlineUsers());
    m_sortAscending = true;
    m_online->SetList(list);
    m_pages->setTabText(m_pages->indexOf(m_tsOnline), list.caption());
}

void TfrmMergedSalelist::lvOnlineColumnClick(int column)
{
    m_sortColumn = column;
    // The direction flips on every click, whichever column is clicked.
    m_sortAscending = !m_sortAscending;
    m_online->SortRows(m_sortColumn, m_sortAscending);
}

// The models are emptied before the merged list is freed, so they hold nothing into it. The source
// is replaced by an empty one, and the frame no longer reads the session.
void TfrmMergedSalelist::Retire()
{
    m_figuresTimer->stop();
    m_figuresPending = false;
    m_main->Rebuild(nullptr, m_mackerel);
    m_saleList->Rebuild(nullptr, m_mackerel);
    m_cancelled->Rebuild(nullptr, m_mackerel);
    m_mergedList.reset();
    m_source = SaleListSource();
}

// --- Landings cancelled and valid again ---

void TfrmMergedSalelist::makeCancelMessages()
{
    // The cancel messages under the main-species tree, with a splitter between them; both stay
    // hidden until the first message.
    auto *pageLayout = m_tsMain->layout();
    // The tree leaves the page layout and goes into a vertical splitter, with the message list
    // below it.
    pageLayout->removeWidget(m_tvMainSpiec);
    m_mainSplitter = new QSplitter(Qt::Vertical, m_tsMain);
    m_mainSplitter->setObjectName(QStringLiteral("splMainSpiec"));
    m_mainSplitter->setChildrenCollapsible(false);
    m_lbCancelMsg = new QListWidget(m_mainSplitter);
    m_lbCancelMsg->setObjectName(QStringLiteral("lbCancelMsg"));
    m_lbCancelMsg->setMinimumHeight(20); // below a list's own minimum: it opens 50 pixels high
    m_mainSplitter->addWidget(m_tvMainSpiec);
    m_mainSplitter->addWidget(m_lbCancelMsg);
    // On a resize the tree takes the extra height, and the message list keeps its size.
    m_mainSplitter->setStretchFactor(0, 1);
    m_mainSplitter->setStretchFactor(1, 0);
    // Handle 1 is the one between the tree and the list; it is hidden together with the list.
    m_mainSplitter->handle(1)->setObjectName(QStringLiteral("Splitter4"));
    m_lbCancelMsg->hide();
    m_mainSplitter->handle(1)->hide();
    pageLayout->addWidget(m_mainSplitter);
}

// Both menus are always built, but they are attached to their trees only for the auction holder.
void TfrmMergedSalelist::makeHolderMenus()
{
    m_popMainSpiec = new QMenu(this);
    m_popMainSpiec->setObjectName(QStringLiteral("popMainSpiec"));
    QAction *gilda1 = m_popMainSpiec->addAction(QStringLiteral("Ógilda"));
    gilda1->setObjectName(QStringLiteral("gilda1"));
    connect(gilda1, &QAction::triggered, this, &TfrmMergedSalelist::gilda1Click);
    m_popCanceledLandings = new QMenu(this);
    m_popCanceledLandings->setObjectName(QStringLiteral("popCanceledLandings"));
    QAction *gilda2 = m_popCanceledLandings->addAction(QStringLiteral("Gilda"));
    gilda2->setObjectName(QStringLiteral("Gilda2"));
    connect(gilda2, &QAction::triggered, this, &TfrmMergedSalelist::Gilda2Click);

    // Only the auction holder declares landings invalid or valid.
    const TOUser *user = m_source.user();
    if (!user || user->role() != UserRole::AuctionHolder)
        return;
    for (const auto &[treeView, popup] : {std::pair{m_tvMainSpiec, m_popMainSpiec}, std::pair{m_lbCanceledLandings, m_popCanceledLandings}}) {
        // The pair is copied into named locals for the lambda to capture.
        QTreeView *view = treeView;
        QMenu *menu = popup;
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, menu,
                [view, menu](const QPoint &at) { menu->popup(view->viewport()->mapToGlobal(at)); });
    }
}

// Only line and cancelled-line nodes, and a sample detail standing for its line, map to a
// telephone sale line; any other node, an invalid index, or a sale without telephone landings
// gives null.
const TTLFSaleLine *TfrmMergedSalelist::lineOfNode(const SaleTreeModel *model, const QModelIndex &index) const
{
    const SaleData *data = m_source.sale();
    if (!index.isValid() || !data || !data->TLFLandings)
        return nullptr;
    const SaleNodeRef &ref = model->Ref(index);
    switch (ref.kind) {
    case SaleNodeKind::MainLine:
    case SaleNodeKind::MainDetail: // a sample detail stands for its line
    case SaleNodeKind::CancelledLine:
        return data->TLFLandings->LineByKey(ref.lineKey);
    default:
        return nullptr;
    }
}

void TfrmMergedSalelist::gilda1Click()
{
    const TOUser *user = m_source.user();
    // The role is checked again at the click, not only when the menu was attached.
    if (!user || user->role() != UserRole::AuctionHolder)
        return;
    const TTLFSaleLine *line = lineOfNode(m_main, m_tvMainSpiec->currentIndex());
    const TTLFLanding *landing = line ? line->Landing() : nullptr;
    if (!landing) {
        ShowPlainMessage(QStringLiteral("Vel eina linju í listanum"));
        return;
    }
    // The question is modal: the landing is known by its id across it.
    const qint32 landingId = landing->Id();
    const int mainLines = landing->MainLineCount();
    // The question is asked only when the landing has more than one main line, since cancelling
    // one line cancels them all.
    if (mainLines > 1
        && !Confirm(QStringLiteral("Ávaring!\nValda avreiðing hevur: ") + QString::number(mainLines)
                    + QStringLiteral(" høvuðsfiskasløg, ógildar tú valdu linju, verður restin eisini ógilda.\n"
                                     "Vil tú veruliga ógilda valdu avreiðing?")))
        return;
    // A count of 1 asks for the landing to be cancelled and 0 for it to be made valid again, as
    // the two messages of ApplyLandingCancel show.
    emit landingCancelRequested(1, landingId);
}

void TfrmMergedSalelist::Gilda2Click()
{
    const TOUser *user = m_source.user();
    if (!user || user->role() != UserRole::AuctionHolder)
        return;
    const TTLFSaleLine *line = lineOfNode(m_cancelled, m_lbCanceledLandings->currentIndex());
    const TTLFLanding *landing = line ? line->Landing() : nullptr;
    if (!landing) {
        ShowPlainMessage(QStringLiteral("Ein linja má veljast"));
        return;
    }
    emit landingCancelRequested(0, landing->Id());
}

void TfrmMergedSalelist::ApplyLandingCancel(int count, qint32 landingId)
{
    // Any count other than 0 or 1 is ignored.
    if (count != 0 && count != 1)
        return;
    // The lines the landing moved to, in tree order: the last is the last one moved.
    SaleTreeModel *to = count == 1 ? m_cancelled : m_main;
    QTreeView *view = count == 1 ? m_lbCanceledLandings : m_tvMainSpiec;
    const TTLFSaleLine *last = nullptr;
    // The walk goes depth first, only into main-species nodes, and skips sample details. It keeps
    // the last line of the landing found in the target tree. If the landing is not found there, no
    // message is added.
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        for (int r = 0; r < to->rowCount(parent); ++r) {
            const QModelIndex index = to->index(r, 0, parent);
            const SaleNodeKind kind = to->Ref(index).kind;
            if (kind == SaleNodeKind::MainSpecies)
                walk(index);
            else if (const TTLFSaleLine *line = lineOfNode(to, index); line && kind != SaleNodeKind::MainDetail
                     && line->Landing() && line->Landing()->Id() == landingId)
                last = line;
        }
    };
    walk({});
    if (!last)
        return;
    const QString caption = last->Landing()->Caption();
    const QString message = count == 1
        ? caption + QStringLiteral(" ógilda tí minstiprísur ikki er náddur") + QLatin1Char(' ')
            + PriceText(last->PriceStatus(), ScreenFormat::faroese())
        : caption + QStringLiteral(" er flutt innaftur á sølulistan");
    // The newest message goes to the top of the list.
    m_lbCancelMsg->insertItem(0, message);
    if (m_lbCancelMsg->isHidden()) {
        m_lbCancelMsg->show();
        m_mainSplitter->handle(1)->show();
        // The first message opens the list at 50 pixels. For example, a 400-pixel splitter gives
        // 350 for the tree and 50 for the list; qMax keeps the tree at least 1 pixel when the
        // splitter is under 51.
        m_mainSplitter->setSizes({qMax(m_mainSplitter->height() - 50, 1), 50});
    }
    view->viewport()->update();
}

// Starting a bid round, hints, expanding by colour -------------------------------------------------

void TfrmMergedSalelist::setUpRoundsAndHints()
{
    // The checkbox is found by name in the panel that the constructor built. Unchecking it closes
    // any open hint.
    m_chShowHint = findChild<QCheckBox *>(QStringLiteral("chShowHint"));
    connect(m_chShowHint, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            CloseHint();
    });
    for (QTreeView *view : {m_tvMainSpiec, m_tvSaleList}) {
        // The filter catches Enter and the focus changes of both trees; a double click runs the
        // same handler as Enter.
        view->installEventFilter(this);
        connect(view, &QAbstractItemView::doubleClicked, this,
                [this, view] { view == m_tvMainSpiec ? tvMainSpiecEnter() : tvSaleListEnterKey(); });
    }
    connect(m_tvMainSpiec->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { tvMainSpiecChange(); });
    connect(m_tvMainSpiec, &QTreeView::expanded, this, [this] { CloseHint(); });
    // Sale-list hints follow the current node only while that tree has focus, which eventFilter
    // records in m_saleListHints.
    connect(m_tvSaleList->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (m_saleListHints)
            tvSaleListChange();
    });

    m_popLeyst = new QMenu(m_tvSaleList);
    m_popLeyst->setObjectName(QStringLiteral("popLeyst"));
    // Adds a named action to the sale-list menu and connects it to run.
    auto item = [this](const char *name, const QString &text, auto run) {
        QAction *action = m_popLeyst->addAction(text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, run);
    };
    item("Expandfull1", QStringLiteral("Expand full"), [this] { m_tvSaleList->expandAll(); });
    item("Collapse1", QStringLiteral("Collapse full"), [this] { m_tvSaleList->collapseAll(); });
    const struct
    {
        const char *expandName;
        const char *collapseName;
        const char *colourText;
        ExpandColour colour;
    } pairs[] = {{"Expandbluelines1", "Collapsebluelines1", "bláar linjur", ExpandColour::Blue},
                 {"Expandsvartarlinjur1", "Collapsesvartarlinjur1", "svartar linjur", ExpandColour::Black},
                 {"Expandreyarlinjur1", "Collapsereyarlinjur1", "reyðar linjur", ExpandColour::Red}};
    for (const auto &pair : pairs) {
        m_popLeyst->addSeparator();
        // The colour is copied into a local so each pair's lambdas capture their own value.
        const ExpandColour colour = pair.colour;
        item(pair.expandName, QStringLiteral("Expand ") + QString::fromUtf8(pair.colourText),
             [this, colour] { ExpandByColour(colour, true); });
        item(pair.collapseName, QStringLiteral("Collapse ") + QString::fromUtf8(pair.colourText),
             [this, colour] { ExpandByColour(colour, false); });
    }
    m_tvSaleList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tvSaleList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_popLeyst->popup(m_tvSaleList->viewport()->mapToGlobal(at)); });
}

bool TfrmMergedSalelist::auctionHolder() const
{
    const TOUser *user = m_source.user();
    return user && user->role() == UserRole::AuctionHolder;
}

bool TfrmMergedSalelist::eventFilter(QObject *watched, QEvent *event)
{
    auto *view = qobject_cast<QTreeView *>(watched);
    // Objects other than the two trees go straight to the base filter.
    if (!view || (view != m_tvMainSpiec && view != m_tvSaleList))
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            break;
        // The Enter character itself is swallowed on both trees, for every role.
        view == m_tvMainSpiec ? tvMainSpiecEnter() : tvSaleListEnterKey();
        // Returning true consumes the key, so the view does not act on Enter itself.
        return true;
    }
    case QEvent::FocusIn:
        if (view == m_tvSaleList) {
            // Focus coming in shows the hint of the current node at once, not only on the next
            // move.
            m_saleListHints = true;
            tvSaleListChange();
        }
        break;
    // Losing focus stops sale-list hints. The hint closes unless the focus went to a popup menu.
    case QEvent::FocusOut:
        if (view == m_tvSaleList)
            m_saleListHints = false;
        // A hint is not closed for the popup menu of its own tree.
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
            CloseHint();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmMergedSalelist::tvMainSpiecEnter()
{
    CloseHint();
    const QModelIndex index = m_tvMainSpiec->currentIndex();
    // Only the auction holder starts rounds, and only with a merged list and a current node; the
    // hint closes either way.
    if (!auctionHolder() || !m_mergedList || !index.isValid())
        return;
    runRoundStart(mainSpeciesRoundStart(*m_mergedList, m_main->Ref(index)));
}

void TfrmMergedSalelist::tvSaleListEnterKey()
{
    CloseHint();
    const QModelIndex index = m_tvSaleList->currentIndex();
    if (!auctionHolder() || !m_mergedList || !index.isValid())
        return;
    runRoundStart(saleListRoundStart(*m_mergedList, m_saleList->Ref(index), mackerel()));
}

void TfrmMergedSalelist::runRoundStart(NewRoundStart start)
{
    // Nothing is asked and nothing is opened when the node gives no round to start.
    if (start.kind == NewRoundStart::Kind::Nothing)
        return;
    // The question and the quota dialog run nested loops: the start holds keys and copies only,
    // and the frame may have been retired or rebuilt when they return.
    QPointer<TfrmMergedSalelist> self(this);
    // A sold-out line asks first, and a no ends here.
    if (start.SoldOut && !Confirm(QStringLiteral("Øll linjan er seld, vil tú byrja nýggja boðrundu allíkavæl?")))
        return;
    // A frame retired meanwhile (a new download) opens nothing for its old list.
    if (!self || !m_mergedList)
        return;
    // A sampled start opens its own way and skips the quota dialog.
    if (start.kind == NewRoundStart::Kind::Sampled)
        return OpenNewRoundForSampled(std::move(start));
    if (start.kind == NewRoundStart::Kind::Quota) {
        // The dialog is held in a QPointer because it may be deleted during its own modal run.
        QPointer<TdfrmQuotaSelectLines> quota = new TdfrmQuotaSelectLines(this);
        for (const NewRoundQuotaLine &line : std::as_const(start.QuotaLines)) {
            auto *row = new QTreeWidgetItem(quota->lv1(), line.Cells);
            // Every quota line starts checked, and columns 1 and 2 are right-aligned.
            row->setCheckState(0, Qt::Checked);
            for (int c = 1; c <= 2; ++c)
                row->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        }
        const bool ok = quota->exec() == QDialog::Accepted;
        QList<NewRoundQuotaLine> checked;
        // Row i stands for QuotaLines[i] because the rows were added in that order. Nothing is
        // collected from a dialog that is gone, and the bound on both counts keeps the indexes in
        // range.
        for (int i = 0; quota && i < quota->lv1()->topLevelItemCount() && i < start.QuotaLines.size(); ++i)
            if (quota->lv1()->topLevelItem(i)->checkState(0) == Qt::Checked)
                checked.append(start.QuotaLines.at(i));
        // Deleting a null pointer does nothing, so this also covers a dialog already destroyed.
        delete quota.data();
        // The frame and its list are checked again, since the dialog's loop may have retired or
        // deleted them.
        if (!self || !m_mergedList)
            return;
        // The checked lines and the dialog's result are both passed on, so takeQuotaLines handles
        // a cancelled dialog as well.
        takeQuotaLines(start, checked, ok);
    }
    OpenNewRound(std::move(start));
}

void TfrmMergedSalelist::OpenNewRound(const QString &lotText, bool sampled, qint32 fishId, bool mainSpecies, double qty,
                                      double remaining)
{
    NewRoundStart start;
    // Builds a start from the loose values and opens it like any other.
    setLot(start, lotText, sampled, fishId, mainSpecies, qty, remaining);
    OpenNewRound(std::move(start));
}

void TfrmMergedSalelist::OpenNewRound(NewRoundStart start)
{
    // A running round counter is reset before a new round dialog opens.
    ResetRunningRound();
    // The stop price comes from the merged list, or is 0 without one. The interval price for the
    // fish, when there is one, then fills the opening.
    start.Opening.StopPrice = m_mergedList ? newRoundStopPrice(*m_mergedList, start) : 0;
    const std::optional<TIntervallPrice> price = m_roundHost.intervallPrice(start.FishId);
    fillFromIntervallPrice(start.Opening, price ? &*price : nullptr, true);
    // The article is cleared and the ships list hidden; the sampled opener below keeps the article
    // and shows the ships.
    start.Opening.Article.reset();
    start.Opening.ShowShips = false;
    m_roundHost.openDialog(start.Opening);
}

void TfrmMergedSalelist::OpenNewRoundForSampled(NewRoundStart start)
{
    ResetRunningRound();
    // A sampled round opens with stop price 0, and the interval price is applied with the flag
    // false.
    start.Opening.StopPrice = 0;
    const std::optional<TIntervallPrice> price = m_roundHost.intervallPrice(start.FishId);
    fillFromIntervallPrice(start.Opening, price ? &*price : nullptr, false);
    start.Opening.ShowShips = true;
    m_roundHost.openDialog(start.Opening);
}

void TfrmMergedSalelist::ResetRunningRound()
{
    // The reset is done only while a counter runs.
    if (m_roundHost.counterRunning())
        m_roundHost.resetRunningRound();
}

void TfrmMergedSalelist::CloseHint()
{
    TdfrmCustomHint::CloseHint(this);
}

void TfrmMergedSalelist::showHintOf(QTreeView *view)
{
    CloseHint();
    const QModelIndex index = view->currentIndex();
    // Any hint is closed first. Nothing new shows during a rebuild, with hints unchecked, without
    // a merged list, or without a current node.
    if (m_rebuilding || !m_chShowHint->isChecked() || !m_mergedList || !index.isValid())
        return;
    auto *model = static_cast<SaleTreeModel *>(view->model());
    const QStringList lines = SaleNodeHintLines(*m_mergedList, model->Ref(index), mackerel());
    if (lines.isEmpty())
        return;
    // The hint is placed from column 0 of the current row mapped to the screen, and sized by its
    // number of lines.
    const QRect node = view->visualRect(index.siblingAtColumn(0));
    const QRect onScreen(view->viewport()->mapToGlobal(node.topLeft()), node.size());
    TdfrmCustomHint::ShowHint(this, lines.join(QLatin1Char('\n')), TdfrmCustomHint::HintRect(onScreen, int(lines.size())));
    // The hint takes no focus; the main window keeps it (or takes it back).
    if (!window()->isActiveWindow())
        window()->activateWindow();
}

void TfrmMergedSalelist::tvMainSpiecChange()
{
    const QModelIndex index = m_tvMainSpiec->currentIndex();
    // On the main-species tree only main lines get a hint; any other node closes the open one.
    if (index.isValid() && m_main->Ref(index).kind == SaleNodeKind::MainLine)
        showHintOf(m_tvMainSpiec);
    else
        CloseHint();
}

void TfrmMergedSalelist::tvSaleListChange()
{
    showHintOf(m_tvSaleList);
}

void TfrmMergedSalelist::ExpandByColour(ExpandColour colour, bool expand)
{
    if (!m_mergedList)
        return;
    // Hidden from the painting while every node is visited.
    m_tvSaleList->setUpdatesEnabled(false);
    // The visit covers every node, collapsed or not, and matches each by its colour at its own
    // level. Updates are off during the visit so the tree is not repainted once per node.
    std::function<void(const QModelIndex &)> visit = [&](const QModelIndex &parent) {
        for (int r = 0; r < m_saleList->rowCount(parent); ++r) {
            const QModelIndex index = m_saleList->index(r, 0, parent);
            const int level = index.data(SaleTreeModel::LevelRole).toInt();
            if (SaleNodeExpandColour(*m_mergedList, m_saleList->Ref(index), level) == colour)
                m_tvSaleList->setExpanded(index, expand);
            visit(index);
        }
    };
    visit({});
    m_tvSaleList->setUpdatesEnabled(true);
}
