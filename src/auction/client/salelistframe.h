#pragma once
// The sale-list frame of the main window: the main species, the whole sale list and the cancelled
// landings as trees; the user's purchases ("Keypt") and sales ("Selt") as grids, with the buttons
// of their HTML reports, and the purchases grouped by sale place as two HTML tables; the users
// on-line.
// It renders the session's sale data through its own merged list and the models of
// auction/session, which hold ids and copies only: a download, an update (335, 333) or a new
// on-line list (71, 204) frees what they came from without leaving anything here dangling. The
// trees are rebuilt on every change of their shape, keeping their expanded nodes and selection by
// node keys.
#include "auction/session/htmlrepsales.h"
#include "auction/session/mergedsalelist.h"
#include "auction/session/newround.h"
#include "auction/session/salelisthints.h"
#include "auction/session/salelistgridmodels.h"
#include "auction/session/salelisttreemodel.h"

#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class AuctionSession;
class QAction;
class QButtonGroup;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QMenu;
class QSplitter;
class QMenu;
class QTabBar;
class QTabWidget;
class QTableView;
class QTextBrowser;
class QTimer;
class QTreeView;

// Where the frame reads what it shows, asked anew on every refresh: the day's sale data, the
// logged-in user and the on-line users (each may be none).
struct SaleListSource
{
    std::function<const SaleData *()> sale = [] { return nullptr; };
    std::function<const TOUser *()> user = [] { return nullptr; };
    std::function<const TOUserList *()> onlineUsers = [] { return nullptr; };

    // The session's, for as long as the session lives.
    static SaleListSource of(AuctionSession &session);
};

// What starting a bid round from the trees needs of the main window (the auction holder's).
struct NewRoundHost
{
    // A price tick has come since the round started.
    std::function<bool()> counterRunning = [] { return false; };
    // The winner window of the coming result is suppressed and acResetAuction runs.
    std::function<void()> resetRunningRound = [] {};
    // The interval price of a species (none when the server sent none).
    std::function<std::optional<TIntervallPrice>(qint32 fishId)> intervallPrice = [](qint32) {
        return std::optional<TIntervallPrice>();
    };
    // Shows the new-round dialog modally, filled as the opening says.
    std::function<void(const NewRoundOpening &)> openDialog = [](const NewRoundOpening &) {};
};

class TfrmMergedSalelist : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmMergedSalelist(SaleListSource source, QWidget *parent = nullptr);
    ~TfrmMergedSalelist() override;

    // Everything anew from the session's current sale data.
    void Refresh();
    // The three views from the frame's merged list.
    void RebuildViews();
    // The figures changed (a purchase): the trees are drawn anew.
    void RepaintViews();
    // A purchase or record change altered figures only: the trees and the bought and sold pages
    // are drawn anew at once, and the changes that follow within FiguresSpacingMs together when
    // that time is up. The price clock shares this thread: while purchases stream in, the frame
    // is drawn once a second rather than for each of them.
    void FiguresChanged();
    static constexpr int FiguresSpacingMs = 1000;
    void RefreshBought();
    void RefreshSold();
    void RefreshBoughtGOLV();
    void RefreshBoughtTLF();
    void RefreshSoldGOLV();
    void RefreshSoldTLF();
    void RefreshOnlineList();
    // The two browsers of "Samlað sølustað" from the frame's merged list, for the sale type the
    // radio group "Søluslag" chooses; buyers only. Rendered in memory: no file per refresh, and
    // only while the page is in view (else when it comes into view), as the other pages of
    // purchases and sales.
    void RefreshGroupedByPlace();
    // The report buttons: each asks for its page, the floor ones of the sale place of their
    // page's selected tab (-1 when none is selected).
    // "Fyribils keyp" counts sampled lines as its page's grid does (chkShowStikk).
    void acRepKeyptTLFExecute();
    void acRepSeltTLFExecute() { emit salesReportRequested(SalesReport::SeltTLF, -1, true); }
    void acRepKeyptGOLVExecute();
    void acRepSeltGOLVExecute();
    // "Prenta": both grouped tables on one page, for the chosen sale type.
    void acRepKeyptGroupedBySalePlaceExecute();
    // The item of "Søluslag" chosen: 0 "Samlað", 1 "Telefon", 2 "Gólv".
    int SaleTypeItem() const;
    // The frame is done with: it lets go of the sale data and stops listening; the main window
    // deletes it once no window opened over it is left.
    void Retire();

    // Set up by the main window when it places the frame (a mackerel sale: columns 4 to 7 are
    // 0 wide; the pages each role sees).
    void SetMackerelSale(bool mackerel);
    void ShowOnlinePage(bool visible) { SetPageVisible(m_tsOnline, visible); }
    void ShowBoughtPage(bool visible) { SetPageVisible(m_tsBought, visible); }
    void ShowSoldPage(bool visible) { SetPageVisible(m_tsSold, visible); }
    // The page of this index (opcode 338), when there is one.
    void SetActivePage(int index);
    void SetPageVisible(QWidget *page, bool visible);
    void lvOnlineColumnClick(int column);

    int MainCount() const { return m_main->LineCount(); }
    int SaleListCount() const { return m_saleList->LineCount(); }
    int CancelledCount() const { return m_cancelled->LineCount(); }
    const TMergedSaleList *MergedList() const { return m_mergedList.get(); }
    SaleTreeModel *MainModel() const { return m_main; }
    SaleTreeModel *SaleListModel() const { return m_saleList; }
    SaleTreeModel *CancelledModel() const { return m_cancelled; }
    int SortColumn() const { return m_sortColumn; }
    bool SortAscending() const { return m_sortAscending; }

    // --- Landings cancelled and valid again (opcode 333) ---
    // "Ógilda" on tvMainSpiec and "Gilda" on lbCanceledLandings, the auction holder's popup menus:
    // each asks the server; nothing changes here until the server's 333 comes back.
    void gilda1Click();
    void Gilda2Click();
    // The server's 333 is in the sale data and the views are rebuilt from it (saleListReshaped):
    // the message at the top of lbCancelMsg. count 1 cancelled, 0 valid again; a landing none of
    // whose main lines moved adds no message.
    void ApplyLandingCancel(int count, qint32 landingId);
    // --- Starting a bid round, hints, expanding by colour ---
    void SetNewRoundHost(NewRoundHost host) { m_roundHost = std::move(host); }
    // Enter (or a double click) on the selected node of a tree; the auction holder's only.
    void tvMainSpiecEnter();
    void tvSaleListEnterKey();
    void OpenNewRound(const QString &lotText, bool sampled, qint32 fishId, bool mainSpecies, double qty,
                      double remaining);
    // The start of Enter, with the stop price of what it was opened for.
    void OpenNewRound(NewRoundStart start);
    void OpenNewRoundForSampled(NewRoundStart start);
    void ResetRunningRound();
    // The hint of the selected node of tvMainSpiec / tvSaleList, while chShowHint is checked.
    void tvMainSpiecChange();
    void tvSaleListChange();
    void CloseHint();
    // popLeyst: colour nodes of tvSaleList expanded (or collapsed).
    void ExpandByColour(ExpandColour colour, bool expand);
    QMenu *PopLeyst() const { return m_popLeyst; }

signals:
    // The page of a report of the user's own purchases or sales; placeIndex is the index in the
    // day's sale places of the floor page's selected tab (the tabs follow that list); showStikk
    // counts a sampled line as its own species.
    void salesReportRequested(SalesReport report, int placeIndex, bool showStikk);
    void groupedByPlacePrintRequested(int saleTypeItem);
    // Opcode 333 to send: count 1 cancels the landing, 0 makes it valid again.
    void landingCancelRequested(int count, qint32 landingId);

private:
    QAction *makeAction(const char *name, const QString &text, void (TfrmMergedSalelist::*execute)());
    // A button showing the action, at the right of a row of its page.
    QHBoxLayout *buttonRow(QWidget *page, const char *name, QAction *action, QWidget *before = nullptr);
    QTreeView *makeTree(QWidget *page, const char *name, const char *headerName, SaleTreeModel *model);
    QTableView *makeGrid(QWidget *page, const char *name);
    void setGrid(QTableView *grid, const GridContent &content);
    void rebuildTree(QTreeView *view, SaleTreeModel *model);
    // The sale place of a floor page's selected tab; none when no tab is selected.
    std::optional<qint32> selectedPlace(const QTabBar *tabs) const;
    bool mackerel() const;

    SaleListSource m_source;
    std::unique_ptr<TMergedSaleList> m_mergedList;
    bool m_mackerel = false;
    int m_sortColumn = 0;
    bool m_sortAscending = true;

    SaleTreeModel *m_main;
    SaleTreeModel *m_saleList;
    SaleTreeModel *m_cancelled;
    OnlineListModel *m_online;
    QTabWidget *m_pages = nullptr;
    QWidget *m_tsMain = nullptr;
    QWidget *m_tsSaleList = nullptr;
    QWidget *m_tsCancelled = nullptr;
    QWidget *m_tsBought = nullptr;
    QWidget *m_tsSold = nullptr;
    QWidget *m_tsOnline = nullptr;
    QTabWidget *m_boughtPages = nullptr;
    QTabWidget *m_soldPages = nullptr;
    QWidget *m_boughtGOLV = nullptr;
    QWidget *m_boughtTLF = nullptr;
    QWidget *m_soldGOLV = nullptr;
    QWidget *m_soldTLF = nullptr;
    QTreeView *m_tvMainSpiec = nullptr;
    QTreeView *m_tvSaleList = nullptr;
    QTreeView *m_lbCanceledLandings = nullptr;
    QTreeView *m_lvOnline = nullptr;
    QTabBar *m_tabCtrlBoughtGOLV = nullptr;
    QTabBar *m_tabCtrlSoldGOLV = nullptr;
    QTableView *m_strgrdBoughtGOLV = nullptr;
    QTableView *m_strgrdBoughtLinesGOLV = nullptr;
    QTableView *m_strgrdBoughtTLF = nullptr;
    QTableView *m_strgrdBoughtLinesTLF = nullptr;
    QTableView *m_strgrdSoldGOLV = nullptr;
    QTableView *m_strgrdSoldTLF = nullptr;
    QCheckBox *m_chkShowStikk = nullptr;
    QLabel *m_lblSaleNumber = nullptr;
    QButtonGroup *m_rgrpSaleplaceTotalSaletype = nullptr;
    QTextBrowser *m_wbBought = nullptr;
    QTextBrowser *m_wbBoughtVessel = nullptr;
    QWidget *m_tsBoughtByPlace = nullptr;
    // Pages of purchases and sales whose figures changed while they were out of view.
    QSet<QWidget *> m_stalePages;
    bool drawNowOrInView(QWidget *page);
    void drawStalePagesInView();
    QTimer *m_figuresTimer = nullptr;
    bool m_figuresPending = false; // changes wait for the spacing to end
    void drawFigures();

    // Landings cancelled and valid again.
    void makeCancelMessages();
    void makeHolderMenus();
    // The telephone line of a node of tvMainSpiec or lbCanceledLandings; none for a species node.
    const TTLFSaleLine *lineOfNode(const SaleTreeModel *model, const QModelIndex &index) const;
    QListWidget *m_lbCancelMsg = nullptr;
    QSplitter *m_mainSplitter = nullptr;
    QMenu *m_popMainSpiec = nullptr;
    QMenu *m_popCanceledLandings = nullptr;

    // Starting a bid round, hints, expanding by colour.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void setUpRoundsAndHints();
    bool auctionHolder() const;
    void showHintOf(QTreeView *view);
    void runRoundStart(NewRoundStart start);
    NewRoundHost m_roundHost;
    QCheckBox *m_chShowHint = nullptr;
    QMenu *m_popLeyst = nullptr;
    bool m_saleListHints = false; // tvSaleList shows hints only while it has the focus
    bool m_rebuilding = false;    // a rebuild moves the selection: no hints for that
};

// A caption as a label of the class library shows it: "&&" as one "&", and a single "&" (the
// mark of a shortcut letter) not at all. The sale caption joins its two sale numbers with "&&".
QString LabelCaptionText(const QString &caption);

// The width of a grid column: the width the page gives it, else wide enough for its widest
// text (the header row's and the fixed cells' in bold), and never under 64 pixels.
int GridColumnWidth(const GridContent &content, int column, const QFont &font);

// The colour of a row's texts in a tree: the shade, and whether the row is selected (in a focused
// view). plain is the view's text colour for the row, the selection's when it is selected. Sold
// out turns from red to yellow when selected in "Sølulisti" only; "Høvuðsfiskasløg" keeps it red.
QColor SoldShadeColour(SoldShade shade, SaleTree tree, bool selected, bool focused, const QColor &plain);
