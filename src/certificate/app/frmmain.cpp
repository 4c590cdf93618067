/*
 * Builds the main window: a header of toolbar groups, a hidden free-text search panel, four tabbed
 * certificate lists above an HTML summary pane, and a status bar of four panels. The certificates
 * are turned into rows once per refresh by ensureSnapshot, and the four list models share those
 * rows; refillList filters and sorts them for one list and puts the row count in that list's tab
 * caption. Selecting a row writes the certificate's summary to a temporary HTML file, which the
 * pane then loads, and the destructor deletes these files. The actions passed in are laid out in
 * the toolbar, mirrored in the list popup menu, and switched on and off per tab by tabChanged.
 * Handlers run through guarded, so an exception they raise is caught and shown with
 * ShowUnhandledError.
 */
#include "frmmain.h"

#include "frmsettings.h"
#include "ledgrinapp.h"
#include "ledgrincontroller.h"
#include "modalrunner.h"
#include "totalreport.h"

#include "certificate/core/SignatureUser.h"
#include "certificate/core/certcontext.h"
#include "certificate/core/lookuptables.h"
#include "shared/seams.h"
#include "shared/Pelmor_dialogs.h"
#include "shared/safefile.h"
#include "shared/Pelmor_environment.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString ErrorCaption = QString::fromUtf8("Feilboð");
const QString MarketSite = QStringLiteral("https://www.kavrin.fo");
const QString MakerSite = QStringLiteral("https://www.rirededadar.fo");

// Entry i names the view and the tab page of CertList(i), so the order of both arrays must follow
// the order of the lists.
const char *const ListNames[4] = {"lvOPEN", "lvWaiting", "lvConfirmed", "lvRejected"};
const char *const PageNames[4] = {"tsOpen", "tsWaiting", "tsConfirmed", "tsRejected"};

// Our own little pictures: a round badge with letters, drawn here.
QPixmap badge(const QString &letters, const QColor &colour, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(Qt::NoPen);
    // Inset by one pixel on each side, so the antialiased edge of the circle is not cut off at the
    // pixmap border.
    p.drawEllipse(1, 1, size - 2, size - 2);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    // The letters are a third of the badge high: 24 px for the 72 px badge in the about box, 16 px
    // for the 48 px ones.
    f.setPixelSize(size / 3);
    p.setFont(f);
    p.drawText(pixmap.rect(), Qt::AlignCenter, letters);
    return pixmap;
}

// A label showing a picture that opens m_target through OpenDocument when the mouse button is
// released over it; the about box uses it for the two site badges.
class ClickLabel : public QLabel
{
public:
    ClickLabel(const QPixmap &pixmap, const QString &target, QWidget *parent) : QLabel(parent), m_target(target)
    {
        setPixmap(pixmap);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *) override { OpenDocument(m_target); }

private:
    QString m_target;
};

// A text as wide as what the column shows at most, for its width.
QString ColumnSampleText(CertColumn column)
{
    switch (column) {
    case CertColumn::Number: return QStringLiteral("000000");
    case CertColumn::RegDate:
    case CertColumn::SentDate:
    case CertColumn::ConfirmDate:
    case CertColumn::RejectDate: return QStringLiteral("00-00-0000 00:00");
    case CertColumn::Kind: return QStringLiteral("advanced");
    case CertColumn::DocumentNo: return QStringLiteral("0000-00000");
    case CertColumn::RejectedBy: return QStringLiteral("Hanna Maria Olsen");
    case CertColumn::RejectReason:
    case CertColumn::Remark: return QStringLiteral("Til Grimsby, bíðar eftir bili nú");
    case CertColumn::InvoiceNo: return QStringLiteral("0000000");
    case CertColumn::Lines: return QStringLiteral("00/00");
    case CertColumn::Country: return QStringLiteral("Japan");
    case CertColumn::Weight: return QStringLiteral("0.000.000");
    // Count is not a shown column. It, and any value the switch does not handle, gives an empty
    // text, so the width then comes from the caption alone: caption width + 16 + 16.
    case CertColumn::Count: break;
    }
    return {};
}

} // namespace

TdfrmMain::TdfrmMain(CertContext &context, const LedgrinActions &actions, QWidget *parent)
    : QMainWindow(parent), m_context(context), m_actions(actions)
{
    setObjectName(QStringLiteral("dfrmMain"));
    setWindowTitle(QString::fromUtf8("ES veiðuváttan"));
    // The actions must exist before the menus and the toolbar, which add m_showToolbar and
    // m_search.
    buildActions();
    buildMenus();

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    m_header = new QWidget(central);
    m_header->setObjectName(QStringLiteral("panHeader"));
    buildToolbar(m_header);
    layout->addWidget(m_header);
    auto *title = new QLabel(QString::fromUtf8("Yvirlit yvir veiðuváttanir í skipanini"), central);
    title->setObjectName(QStringLiteral("lblHeader"));
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    title->setFont(bold);
    layout->addWidget(title);

    m_findPanel = new QWidget(central);
    m_findPanel->setObjectName(QStringLiteral("panFind"));
    auto *findLayout = new QHBoxLayout(m_findPanel);
    findLayout->setContentsMargins(0, 0, 0, 0);
    findLayout->addWidget(new QLabel(QString::fromUtf8("Frítekst leiting:"), m_findPanel));
    m_find = new QLineEdit(m_findPanel);
    m_find->setObjectName(QStringLiteral("edtFind"));
    findLayout->addWidget(m_find, 1);
    // Hidden until the search action is pressed. The panel's visibility is passed to the models
    // with the search text on every refill.
    m_findPanel->hide();
    layout->addWidget(m_findPanel);

    auto *splitter = new QSplitter(Qt::Vertical, central);
    m_pages = new QTabWidget(splitter);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    // buildLists adds the four tabs to m_pages, so m_pages must be created first.
    buildLists();
    m_browser = new QTextBrowser(splitter);
    m_browser->setObjectName(QStringLiteral("WebBrowser1"));
    // Links clicked in a summary are not followed, so the pane keeps showing the summary.
    m_browser->setOpenLinks(false);
    splitter->addWidget(m_pages);
    splitter->addWidget(m_browser);
    splitter->setStretchFactor(0, 1);
    // Start heights are 500 px for the lists and 109 px for the summary. Because of the stretch
    // factor, height gained later goes to the lists.
    splitter->setSizes({500, 109});
    layout->addWidget(splitter, 1);
    setCentralWidget(central);
    buildStatusBar();

    // Typing changes no certificate: the four lists are refilled from the rows made at the last
    // refresh, so a keystroke costs a filter and a sort, not the formatting of every certificate.
    connect(m_find, &QLineEdit::textChanged, this, [this] {
        guarded([this] { refillAllLists(); });
    });
    // Each tab switch sets which of the shared actions are enabled for the list now shown.
    connect(m_pages, &QTabWidget::currentChanged, this, [this] { tabChanged(); });

    // The checks of the window's creation: the certificates need an exporter and a signature. A
    // signal that ends the program while the first is asked ends the program's start; the second
    // is not asked then.
    const ExitRequestWatch exitWatch;
    CheckExporterData(false);
    if (!exitWatch.requested())
        CheckExporterSignature();
    // Sets the actions for the tab that is current at creation, the first one added.
    tabChanged();
}

TdfrmMain::~TdfrmMain()
{
    // The summary pages, first to last; one that cannot be deleted stays behind.
    while (!m_tempHtmlFiles.isEmpty())
        QFile::remove(m_tempHtmlFiles.takeFirst());
}

// Every action is owned by the window. A tooltip is set only when a hint is given.
QAction *TdfrmMain::action(const char *name, const QString &text, const QString &hint)
{
    auto *a = new QAction(text, this);
    a->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty())
        a->setToolTip(hint);
    return a;
}

// The search action shows and hides the find panel. The toolbar action starts checked, matching
// the header, which is shown at start.
void TdfrmMain::buildActions()
{
    m_search = action("acSearch", QStringLiteral("Leita"), QString::fromUtf8("Frítekst leiting"));
    m_search->setCheckable(true);
    connect(m_search, &QAction::toggled, this, [this](bool down) { searchToggled(down); });
    m_settings = action("acSettings", QStringLiteral("Uppsetan"), QStringLiteral("Uppsetan av skipan"));
    connect(m_settings, &QAction::triggered, this, [this] { guarded([this] { openSettings(); }); });
    m_showToolbar = action("acShowHideToolbar", QStringLiteral("Vís toolbar"));
    m_showToolbar->setCheckable(true);
    m_showToolbar->setChecked(true);
    connect(m_showToolbar, &QAction::toggled, this, [this](bool on) { m_header->setVisible(on); });
}

void TdfrmMain::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("File"));
    QAction *close = file->addAction(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("Cloase1"));
    connect(close, &QAction::triggered, this, &QWidget::close);
    // The View menu holds the same checkable action as the header toggle, so its check mark always
    // matches the header's visibility.
    QMenu *view = menuBar()->addMenu(QString::fromUtf8("Vís"));
    view->addAction(m_showToolbar);
    // The two site entries show the site addresses as their text and open them with OpenDocument.
    QMenu *help = menuBar()->addMenu(QStringLiteral("Help"));
    QAction *market = help->addAction(MarketSite);
    market->setObjectName(QStringLiteral("Abaot1"));
    connect(market, &QAction::triggered, this, [] { OpenDocument(MarketSite); });
    QAction *maker = help->addAction(MakerSite);
    maker->setObjectName(QStringLiteral("MakerWebSite1"));
    connect(maker, &QAction::triggered, this, [] { OpenDocument(MakerSite); });
    QAction *about = help->addAction(QStringLiteral("Um skipanina"));
    about->setObjectName(QStringLiteral("Um1"));
    connect(about, &QAction::triggered, this, [this] { showAbout(); });
}

// Lays out one small box per group, left to right: a text-only toolbar with the group's actions
// above a greyed-out caption. A stretch after the last box keeps the groups to the left.
void TdfrmMain::buildToolbar(QWidget *header)
{
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    const LedgrinActions &a = m_actions;
    const QList<QPair<QString, QList<QAction *>>> groups{
        {QString::fromUtf8("Veiðuváttan"), {a.newCertificate, a.deleteCertificate, a.copyRejected, a.copyFrom}},
        {QStringLiteral("FVE"), {a.fveSendReceive, a.sendSelected}},
        {QStringLiteral("Prenta"), {a.printPreview, a.printDirect, a.printWord}},
        {QStringLiteral("Leita"), {m_search}},
        {QStringLiteral("Uppsetan"), {m_settings}},
    };
    for (const auto &[title, actions] : groups) {
        auto *box = new QWidget(header);
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(2, 0, 2, 0);
        v->setSpacing(0);
        auto *bar = new QToolBar(box);
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        for (QAction *action : actions) {
            // The search action is placed through a QToolButton of its own, kept in m_findButton,
            // and not through a button the toolbar makes.
            if (action == m_search) {
                m_findButton = new QToolButton(bar);
                m_findButton->setObjectName(QStringLiteral("spFind"));
                m_findButton->setDefaultAction(action);
                bar->addWidget(m_findButton);
            } else {
                bar->addAction(action);
            }
        }
        v->addWidget(bar);
        auto *caption = new QLabel(title, box);
        caption->setAlignment(Qt::AlignCenter);
        caption->setEnabled(false);
        v->addWidget(caption);
        layout->addWidget(box);
    }
    layout->addStretch();
}

void TdfrmMain::buildLists()
{
    // The popup menu, shared by all four lists, with its own wording for each action. An entry
    // with no action stands for a separator.
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenu1"));
    const LedgrinActions &a = m_actions;
    const QList<QPair<QString, QAction *>> entries{
        {QString::fromUtf8("Strika valdu veiðuváttan"), a.deleteCertificate},
        {QString::fromUtf8("Avrita veiðuváttan"), a.copyRejected},
        {QString::fromUtf8("Avrita ávísa prosent nøgd frá valdu veiðiváttan"), a.copyFrom},
        {QString(), nullptr},
        {QString::fromUtf8("Send valdu veiðuváttan til Fiskiveiðueftirlitið"), a.sendSelected},
        {QString(), nullptr},
        {QString::fromUtf8("Vís valdu veiðuváttan (preview)"), a.printPreview},
        {QString::fromUtf8("Prenta valdu veiðuváttan til valdan prentara"), a.printDirect},
        {QString::fromUtf8("Vís valdu veiðuváttan við MS Word"), a.printWord},
    };
    for (const auto &[caption, toolbarAction] : entries) {
        if (!toolbarAction) {
            m_popup->addSeparator();
            continue;
        }
        QAction *entry = m_popup->addAction(caption);
        // Each entry only triggers its toolbar action, so the popup runs the same work and the
        // same checks as the toolbar.
        connect(entry, &QAction::triggered, toolbarAction, &QAction::trigger);
        m_popupMirrors.append(qMakePair(entry, toolbarAction));
    }
    // tabChanged switches only the toolbar actions, so each entry copies its action's enabled
    // state just before the menu opens.
    connect(m_popup, &QMenu::aboutToShow, this, [this] {
        for (const auto &[entry, toolbarAction] : m_popupMirrors)
            entry->setEnabled(toolbarAction->isEnabled());
    });

    // Tab i holds list CertList(i). m_models, m_views and the tab index all share this index, and
    // tabChanged, SelectedCertificate and FollowCertificate rely on that.
    for (int i = 0; i < 4; ++i) {
        const CertList list = CertList(i);
        auto *page = new QWidget;
        page->setObjectName(QString::fromLatin1(PageNames[i]));
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        m_models[i] = new CertListModel(list, this);
        auto *view = new QTreeView(page);
        view->setObjectName(QString::fromLatin1(ListNames[i]));
        view->setRootIsDecorated(false);
        view->setUniformRowHeights(true);
        view->setAllColumnsShowFocus(true);
        // With single selection, SelectedCertificate only ever has one selected row to read.
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        view->setModel(m_models[i]);
        view->header()->setSectionsClickable(true);
        view->header()->setSortIndicatorShown(true);
        view->header()->setStretchLastSection(false);
        // Widths from the texts a column holds, so dates and numbers are never cut; the lists are
        // refilled too often to measure their contents.
        const QFontMetrics metrics(view->font());
        for (int c = 0; c < m_models[i]->columnCount(); ++c) {
            const QString caption = m_models[i]->headerData(c, Qt::Horizontal).toString();
            // Worked example: if a date sample is 100 px wide and the caption 60 px, the width is
            // max(100, 60 + 16) + 16 = 116 px. The extra 16 px on the caption leaves room for the
            // sort indicator.
            const int width = std::max(metrics.horizontalAdvance(ColumnSampleText(ListColumns(list)[c])),
                                       metrics.horizontalAdvance(caption) + 16);
            view->header()->resizeSection(c, width + 16);
        }
        layout->addWidget(view);
        m_views[i] = view;
        m_pages->addTab(page, ListCaption(list, 0));

        // The model decides the new sort column and direction from the clicked section. The header
        // indicator is then set from the model, so the two always agree.
        connect(view->header(), &QHeaderView::sectionClicked, this, [this, i](int section) {
            m_models[i]->clickColumn(section);
            m_views[i]->header()->setSortIndicator(m_models[i]->sortColumn(),
                                                    m_models[i]->ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
        });
        // The list is captured by value. The handler reads the selected row of the current tab,
        // which is the tab of the clicked view.
        connect(view, &QTreeView::doubleClicked, this, [this, list] { guarded([&] { doubleClicked(list); }); });
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { ShowSummary(); });
        // For an item view, customContextMenuRequested gives the position in viewport coordinates,
        // hence the mapping from the viewport.
        connect(view, &QWidget::customContextMenuRequested, this, [this, list](const QPoint &pos) { popupMenu(list, pos); });
    }
}

void TdfrmMain::buildStatusBar()
{
    // Panel 0 holds a fixed text, panel 1 is a narrow empty panel, panel 2 gets the current user
    // in showEvent, and panel 3 holds a fixed line.
    const QString texts[4] = {QStringLiteral("DE Rirededadar"), QString(), QString(),
                              QString::fromUtf8("Veiðuváttanir til útflutning")};
    for (int i = 0; i < 4; ++i) {
        m_status[i] = new QLabel(texts[i], this);
        m_status[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        // Names come from the command line: shown as they are, never as markup.
        m_status[i]->setTextFormat(Qt::PlainText);
        m_status[i]->setMinimumWidth(i == 1 ? 40 : 160);
        // Only panel 3 stretches, taking whatever width the other three leave.
        statusBar()->addWidget(m_status[i], i == 3 ? 1 : 0);
    }
}

void TdfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Runs once. Later shows, such as restoring a minimised window, refresh nothing.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The first full load of the four lists happens here, at the first show, not in the
    // constructor.
    guarded([this] { RefreshAllLists(); });
    m_pages->setCurrentIndex(0);
    // Runs again because the refill may not emit currentChanged while tab 0 stays current.
    tabChanged();
    setWindowTitle(QString::fromUtf8("ES veiðuváttan ") + GetVersionText());
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().topLeft());
    // Panel 2 shows the user's number and name, e.g. "12 Name".
    m_status[2]->setText(QString::number(m_context.CurrentUser().Number) + QLatin1Char(' ') + m_context.CurrentUser().Name);
    // The pick lists' tables, loaded once for the run. A table file that cannot be read is named
    // to the user and left as it is; its table stays empty and is never saved over the file.
    const QStringList problems = m_context.lookupTables().loadErrors();
    if (!problems.isEmpty())
        ShowErrorDialog(problems.join(QStringLiteral("\r\n")), ErrorCaption);
}

void TdfrmMain::guarded(const std::function<void()> &work)
{
    try {
        work();
    } catch (...) {
        ShowUnhandledError();
    }
}

// Rebuilds the snapshot on every call, with one row per certificate in list order. m_snapshot is
// replaced only once all rows are made, so if MakeCertRow throws, the earlier snapshot stays in
// place.
void TdfrmMain::ensureSnapshot()
{
    auto rows = std::make_shared<std::vector<CertRow>>();
    const TGenericSertificateList &certificates = m_context.Certificates();
    rows->reserve(size_t(certificates.Count()));
    for (const TGenericSertificate *c : certificates)
        rows->push_back(MakeCertRow(*c));
    m_snapshot = std::move(rows);
}

void TdfrmMain::refillList(CertList list)
{
    const int i = int(list);
    // A snapshot is built here only when none exists yet. The Refresh methods rebuild it first, so
    // that new or changed certificates appear.
    if (!m_snapshot)
        ensureSnapshot();
    // Repainting is off while the model refills, so the view is drawn once with the new rows.
    m_views[i]->setUpdatesEnabled(false);
    m_models[i]->refill(m_snapshot, m_find->text(), m_findPanel->isVisibleTo(this));
    m_views[i]->header()->setSortIndicator(m_models[i]->sortColumn(), Qt::DescendingOrder);
    m_views[i]->setUpdatesEnabled(true);
    // The tab caption carries the list's row count after filtering. At creation it is made with 0.
    m_pages->setTabText(i, ListCaption(list, m_models[i]->rowCount()));
}

void TdfrmMain::RefreshOpenList()
{
    // Rebuilds the rows of all certificates, but refills only this list. The other lists keep
    // their rows until their own next refill.
    ensureSnapshot();
    refillList(CertList::Open);
}

void TdfrmMain::RefreshWaitingList()
{
    ensureSnapshot();
    refillList(CertList::Waiting);
}

void TdfrmMain::RefreshConfirmedList()
{
    ensureSnapshot();
    refillList(CertList::Confirmed);
}

void TdfrmMain::RefreshRejectedList()
{
    ensureSnapshot();
    refillList(CertList::Rejected);
}

void TdfrmMain::RefreshAllLists()
{
    // One snapshot of the certificates for the four lists.
    ensureSnapshot();
    refillAllLists();
}

// Refills from the existing snapshot without re-making rows. Typing and closing the search use
// this.
void TdfrmMain::refillAllLists()
{
    for (int i = 0; i < 4; ++i)
        refillList(CertList(i));
}

bool TdfrmMain::MatchesSearch(const TGenericSertificate &certificate) const
{
    // Applies the same test the lists use to a row made now, so a certificate missing from the
    // snapshot can be checked too.
    return ::MatchesSearch(MakeCertRow(certificate), m_find->text(), m_findPanel->isVisibleTo(this));
}

TGenericSertificate *TdfrmMain::SelectedCertificate(bool tell)
{
    // currentIndex is -1 when there is no tab, and the range check then leaves found null.
    const int i = m_pages->currentIndex();
    TGenericSertificate *found = nullptr;
    if (i >= 0 && i < 4) {
        const QModelIndexList rows = m_views[i]->selectionModel()->selectedRows();
        if (!rows.isEmpty()) {
            const int row = rows.first().row();
            // The row's id and occurrence are looked up again in the context. A certificate the
            // lookup no longer finds gives null, as does having no selection.
            found = m_context.Certificates().FindById(m_models[i]->certificateId(row),
                                                      m_models[i]->certificateOccurrence(row));
        }
    }
    if (!found && tell)
        ShowInfoDialog(QString::fromUtf8("Vel eina linju í yvirlitinum fyrst"));
    return found;
}

void TdfrmMain::ShowSummary()
{
    try {
        // With nothing selected, the pane keeps its page.
        if (const TGenericSertificate *certificate = SelectedCertificate(false))
            showSummaryOf(*certificate);
    } catch (...) {
        // The pane keeps what it showed.
    }
}

void TdfrmMain::FollowCertificate(const QString &id, int occurrence)
{
    const int i = m_pages->currentIndex();
    if (i >= 0 && i < 4) {
        CertListModel *model = m_models[i];
        // rowOf gives a negative row when the active list does not show the certificate, and the
        // code then falls through to the lookup below.
        if (const int row = model->rowOf(id, occurrence); row >= 0) {
            // Selecting it shows its summary. Cleared first, so that a row still selected is
            // selected anew and its summary made again from what was saved.
            QItemSelectionModel *selection = m_views[i]->selectionModel();
            selection->clearSelection();
            selection->select(model->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            // Scrolls so that the reselected row is visible after the refill.
            m_views[i]->scrollTo(model->index(row, 0));
            return;
        }
    }
    // Not in the active list (sent from the editor, or hidden by the search): the pane still
    // follows it, for it was the certificate the user worked on.
    try {
        if (const TGenericSertificate *certificate = m_context.Certificates().FindById(id, occurrence))
            showSummaryOf(*certificate);
    } catch (const std::exception &e) {
        // The operation that asked for the pane is done: a summary that cannot be built is logged,
        // not shown as that operation's failure.
        qWarning("Ledgrin: the summary of certificate %s is not shown: %s", qPrintable(id), e.what());
    }
}

void TdfrmMain::showSummaryOf(const TGenericSertificate &certificate)
{
    // The report's HTML is wrapped in an html element and written to a new timestamped temporary
    // file, which the browser then loads.
    const QString html = QStringLiteral("<html>") + TTotalReport(&certificate).GetHtml() + QStringLiteral("</html>");
    const QString name = TempTimestampName(NowDateTime(), QStringLiteral(".html"));
    // Recorded before the save, so the destructor tries to delete the file whatever the outcome of
    // the save.
    m_tempHtmlFiles << name;
    // A page cut short by a full disk would show a summary with certificates missing.
    QString why;
    if (!safefile::save(name, html.toUtf8(), &why, false)) {
        qWarning("Ledgrin: the summary of certificate %s is not shown: %s", qPrintable(certificate.Id), qPrintable(why));
        // On a failed save the pane keeps showing the previous summary.
        return;
    }
    m_browser->setSource(QUrl::fromLocalFile(name));
}

void TdfrmMain::tabChanged()
{
    const int tab = m_pages->currentIndex();
    const bool open = tab == int(CertList::Open);
    // Open tab: delete, send and copy-from are on. Rejected tab: only delete. Waiting or
    // Confirmed: all three are off. copyRejected is on for every tab, including when currentIndex
    // is -1.
    m_actions.deleteCertificate->setEnabled(open || tab == int(CertList::Rejected));
    m_actions.copyRejected->setEnabled(true);
    m_actions.sendSelected->setEnabled(open);
    m_actions.copyFrom->setEnabled(open);
}

void TdfrmMain::searchToggled(bool down)
{
    m_findPanel->setVisible(down);
    if (down) {
        // Focus goes to the field, so typing filters at once.
        m_find->setFocus();
    } else {
        // Emptying the field refills the lists; a field already empty must refill them too,
        // since the filter ended with the panel.
        if (m_find->text().isEmpty())
            guarded([this] { refillAllLists(); });
        else
            m_find->clear();
    }
}

void TdfrmMain::doubleClicked(CertList list)
{
    const TGenericSertificate *certificate = SelectedCertificate(true);
    if (!certificate)
        return;
    // Copied before emitting, so the signals carry values and not references into a certificate a
    // receiver might change or remove.
    const QString id = certificate->Id;
    const int occurrence = certificate->Occurrence;
    if (list == CertList::Open)
        emit editRequested(id, occurrence);
    else
        emit previewRequested(id, occurrence);
}

void TdfrmMain::popupMenu(CertList list, const QPoint &pos)
{
    // The popup opens at the clicked point, in screen coordinates.
    m_popup->popup(m_views[int(list)]->viewport()->mapToGlobal(pos));
}

void TdfrmMain::openSettings()
{
    TdfrmSettings settings(m_context, this);
    // From the toolbar, the settings open on the web services tab.
    settings.setActiveTab(TdfrmSettings::WebServices);
    RunModal(settings);
}

void TdfrmMain::CheckExporterData(bool registrationRequired)
{
    TSettings &s = m_context.Settings();
    // Nothing to do when both the exporter name and the address are set. Text of only spaces
    // counts as missing.
    if (!s.GetExporterName().trimmed().isEmpty() && !s.GetExporterAddress().trimmed().isEmpty())
        return;
    // When registration is required, the user is only informed and the settings always open.
    // Otherwise the user is asked first, and declining ends the check.
    if (registrationRequired) {
        ShowInfoDialog(QString::fromUtf8("Upplýsningar um útflytara mangla, hetta skal skrásetast áðrenn nýggj "
                                         "veiðuváttan kann stovnast."));
    } else if (!Confirm(QString::fromUtf8("Upplýsningar um útflytara mangla, vil tú skráseta tær nú?"))) {
        return;
    }
    TdfrmSettings settings(m_context, this);
    settings.showOnlyTabs({TdfrmSettings::Exporter, TdfrmSettings::Country});
    settings.FocusControl = settings.findChild<QWidget *>(QStringLiteral("edtAddress"));
    // The exporter name is prefilled with the current user's name, and the address field gets the
    // focus.
    settings.findChild<QLineEdit *>(QStringLiteral("edtName"))->setText(m_context.CurrentUser().Name);
    settings.ExporterRequired = true;
    RunModal(settings);
}

void TdfrmMain::CheckExporterSignature()
{
    const TSignatureUserList &pictures = m_context.UserSignatures();
    // An active signature picture ends the check.
    if (pictures.GetActive())
        return;
    // A picture the file holds but the decoder refused is not missing: the user is told why, the
    // one marked in use first.
    const TRefusedPicture *refused = nullptr;
    // Keeps the first refused picture, replaced by the first one marked in use. For the list A
    // (not in use), B (in use), C (in use), A is taken first, then B, and B stays.
    for (const TRefusedPicture &r : pictures.Refused)
        if (!refused || (r.Use && !refused->Use))
            refused = &r;
    const QString question =
        refused ? QString::fromUtf8("Myndin við undirskrift hjá útflytara í %1 varð vrakað:\r\n%2\r\n\r\nFílan er "
                                    "óbroytt. Vil tú skráseta eina nýggja mynd nú?")
                      .arg(QString::fromLatin1(certfiles::SignatureUser), refused->Why)
                : QString::fromUtf8("Mynd við undirskrift hjá útflytara manglar, vil tú skráseta hana nú?");
    if (!Confirm(question))
        return;
    TdfrmSettings settings(m_context, this);
    settings.showOnlyTabs({TdfrmSettings::Signatures});
    RunModal(settings);
}

void TdfrmMain::showAbout()
{
    TfrmAbout about(this);
    RunModal(about);
}

TfrmAbout::TfrmAbout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("Um skipanina"));
    auto *picture = new QLabel(this);
    // The about box draws its own pictures: a large badge beside the title and version, and below
    // them two clickable badges that open the two sites, with OK at the right.
    picture->setPixmap(badge(QStringLiteral("ES"), QColor(0x1f, 0x4e, 0x79), 72));
    auto *title = new QLabel(QStringLiteral("DE rirededadar"), this);
    QFont f = title->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    title->setFont(f);
    auto *version = new QLabel(GetVersionText(), this);
    version->setObjectName(QStringLiteral("lblVersion"));
    auto *line = new QLabel(QString::fromUtf8("Veiðuváttanir til útflutning av fiski"), this);
    auto *maker = new ClickLabel(badge(QStringLiteral("DR"), QColor(0x2e, 0x7d, 0x32), 48), MakerSite, this);
    maker->setObjectName(QStringLiteral("imgMaker"));
    auto *market = new ClickLabel(badge(QStringLiteral("K"), QColor(0xc6, 0x28, 0x28), 48), MarketSite, this);
    market->setObjectName(QStringLiteral("imgMarket"));
    auto *ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *texts = new QVBoxLayout;
    texts->addWidget(title);
    texts->addWidget(version);
    texts->addWidget(line);
    auto *top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(maker);
    bottom->addWidget(market);
    bottom->addStretch();
    bottom->addWidget(ok);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(bottom);
}
