/*
 * Imports sale lines from Kavrin into the certificate editor. ImportFromKavrin tests the
 * connection and reports the version, which may end the program through ClosingExit. It asks for a
 * sale period in the shared period dialog. It then downloads vessels, fish species and sale lines
 * in that order under progress boxes, while BusyEditor keeps the editor open. The user picks lines
 * in TdfrmSelectLotLines. Each row there keeps its line's index in the downloaded TSaleDataList,
 * and moving a row rewrites that line's product code. The picked lines are merged into the
 * editor's import lists, and the visible tabs are refilled and marked changed.
 */
#include "kavrinimport.h"

#include "editordialogs.h"
#include "editorlogic.h"
#include "frmshowsertificate.h"
#include "ledgrinservices.h"
#include "modalrunner.h"
#include "waitboxes.h"

#include "certificate/core/CertDownloads.h"
#include "certificate/core/certcontext.h"
#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_dialogs.h"
#include "shared/clock.h"
#include "shared/seams.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The product code column: move writes the line's new code into it, and sortAvailable does not
// sort by it.
const int CodeColumn = 10;
// How each of the 12 columns sorts, in the order of columnTexts and the titles: by the line's date
// or weight, by the cell text read as a number, by locale-aware text, or not at all.
enum class Key { Date, Number, Weight, Text, None };
const Key ColumnKeys[12] = {Key::Date, Key::Number, Key::Text, Key::Number, Key::Text, Key::Number,
                            Key::Text, Key::Text, Key::Text, Key::Weight, Key::None, Key::Number};

// When the ship or fish id is not found, the vessel or species cells are left empty. SaleType 1
// shows "T" and any other value shows "G".
QStringList columnTexts(const TSaleData &line, const TFishList &fish, const TSupplierList &suppliers)
{
    const TSupplier *vessel = suppliers.FindById(line.ShipId);
    const TFish *species = fish.FindById(line.FishId);
    return {FormatDateDMY(QString(), line.SaleDate),
            QString::number(line.SaleId),
            line.SaleType == 1 ? QStringLiteral("T") : QStringLiteral("G"),
            QString::number(line.LandingId),
            vessel ? vessel->Name + QStringLiteral(" - ") + vessel->OfficialNumber : QString(),
            QString::number(line.LicensId),
            line.Sample ? QStringLiteral("Ja") : QStringLiteral("Nei"),
            species ? species->FaoCode : QString(),
            species ? species->FaroeseName : QString(),
            FormatNumber(0, line.Weight),
            line.ProductCode,
            QString::number(line.BuyerId)};
}

// While the downloads run the editor cannot be closed.
class BusyEditor
{
public:
    // The earlier busy flag is restored rather than cleared, so a guard inside an outer busy state
    // leaves that state as it was.
    explicit BusyEditor(TdfrmShowSertificate &editor) : m_editor(editor), m_was(editor.busy()) { editor.setBusy(true); }
    ~BusyEditor() { m_editor.setBusy(m_was); }
    BusyEditor(const BusyEditor &) = delete;
    BusyEditor &operator=(const BusyEditor &) = delete;

private:
    TdfrmShowSertificate &m_editor;
    bool m_was;
};

// A version report that would end the program closes the editor through its own closing first,
// so that what it holds is saved (or the user is asked) before the program goes.
class ClosingExit : public ExitHandler
{
public:
    // The previous handler is taken before this one is installed, and the destructor puts it back,
    // so handlers nest in stack order.
    explicit ClosingExit(TdfrmShowSertificate &editor) : m_editor(&editor), m_previous(&ExitHandler::current())
    {
        ExitHandler::setCurrent(this);
    }
    ~ClosingExit() override { ExitHandler::setCurrent(m_previous); }
    ClosingExit(const ClosingExit &) = delete;
    ClosingExit &operator=(const ClosingExit &) = delete;
    void exit(int code) override
    {
        // The QPointer is null once the editor has been destroyed. Only a visible editor is closed
        // through its query.
        if (m_editor && m_editor->isVisible())
            m_editor->closeThroughQuery();
        // ended is set before passing the exit on, so that if the previous handler's exit returns,
        // ImportFromKavrin sees it and stops before touching the editor.
        ended = true;
        m_previous->exit(code);
    }
    bool ended = false;

private:
    QPointer<TdfrmShowSertificate> m_editor;
    ExitHandler *m_previous;
};

} // namespace

// ---- period

TdfrmImportKavrinParam::TdfrmImportKavrinParam(QWidget *parent)
    : PeriodDialog(QStringLiteral("dfrmImportKavrinParam"), QString::fromUtf8("Innles frá Kavrin"),
                   QString::fromUtf8("Sølutíðarskeið (báðir dagar íroknaðir)"), parent)
{
}

TdfrmImportKavrinParam &TdfrmImportKavrinParam::Shared()
{
    // One dialog serves the whole program. The QPointer turns null if the dialog is deleted
    // elsewhere, and then a new one is made. The post routine deletes it when QCoreApplication is
    // destroyed.
    static QPointer<TdfrmImportKavrinParam> dialog;
    if (!dialog) {
        dialog = new TdfrmImportKavrinParam;
        qAddPostRoutine([] { delete dialog.data(); });
    }
    return *dialog;
}

void TdfrmImportKavrinParam::proposeDates()
{
    // The period runs from DefaultImportFrom(today) to today.
    const QDate today = Clock::today();
    setPeriod(DefaultImportFrom(today), today);
}

void TdfrmImportKavrinParam::showEvent(QShowEvent *event)
{
    // Dates are proposed anew on every showing, so a period chosen earlier is never kept.
    proposeDates();
    QDialog::showEvent(event);
}

// ---- chooser

TdfrmSelectLotLines::TdfrmSelectLotLines(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dfrmSelectLotLines"));
    setWindowTitle(QString::fromUtf8("Vel hvørjar linjur skulu leggjast í sertifikati"));
    auto *layout = new QVBoxLayout(this);
    auto *toolbar = new QToolBar(this);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each entry gives an action's object name, caption, tooltip and slot, so one loop builds all
    // four.
    const struct
    {
        const char *name, *caption, *hint;
        void (TdfrmSelectLotLines::*run)();
    } actions[] = {{"acAddSeleted", "Vel", "Vel valdu linju/r", &TdfrmSelectLotLines::addSelected},
                   {"acAddAll", "Vel alt", "Vel allar tøkar linjur", &TdfrmSelectLotLines::addAll},
                   {"acRemoveSelected", "Strika", "Strika valdu linju/r", &TdfrmSelectLotLines::removeSelected},
                   {"acRemoveAll", "Strika alt", "Strika alt tað valda", &TdfrmSelectLotLines::removeAll}};
    for (const auto &a : actions) {
        QAction *action = toolbar->addAction(QString::fromUtf8(a.caption));
        action->setObjectName(QString::fromLatin1(a.name));
        action->setToolTip(QString::fromUtf8(a.hint));
        connect(action, &QAction::triggered, this, a.run);
    }
    m_setCode = new QCheckBox(QString::fromUtf8("Áset produktkotu "), toolbar);
    m_setCode->setObjectName(QStringLiteral("chkSetProductCode"));
    toolbar->addWidget(m_setCode);
    m_code = new QComboBox(toolbar);
    m_code->setObjectName(QStringLiteral("cbProductCode"));
    m_code->setEditable(true);
    m_code->addItems(ProductCodeChoices());
    // The code box stays disabled until the checkbox enables it through toggled.
    m_code->setEnabled(false);
    toolbar->addWidget(m_code);
    connect(m_setCode, &QCheckBox::toggled, m_code, &QWidget::setEnabled);
    layout->addWidget(toolbar);

    const QStringList titles{QString::fromUtf8("Søludagfesting"), QStringLiteral("Sølunr"), QStringLiteral("Slag"),
                             QString::fromUtf8("Avreiðingarnr."), QStringLiteral("Fiskifar"), QStringLiteral("Loyvi"),
                             QStringLiteral("Stikka"), QStringLiteral("Fiskaslag"), QString::fromUtf8("Stødd"),
                             QStringLiteral("Kg. keypt"), QStringLiteral("Produktkota"), QStringLiteral("Keyparanr.")};
    const char *const groups[2] = {"Tøkar linjur", "Valdar linjur"};
    const char *const names[2] = {"lvAvailable", "lvSelected"};
    for (int i = 0; i < 2; ++i) {
        auto *box = new QGroupBox(QString::fromUtf8(groups[i]), this);
        auto *list = new QTreeWidget(box);
        list->setObjectName(QString::fromLatin1(names[i]));
        list->setRootIsDecorated(false);
        list->setUniformRowHeights(true);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setHeaderLabels(titles);
        // Column 9 is the weight, aligned right.
        list->headerItem()->setTextAlignment(9, Qt::AlignRight);
        (new QVBoxLayout(box))->addWidget(list);
        layout->addWidget(box, 1);
        m_lists[i] = list;
    }
    // In "Tøkar linjur" the product code has a column 1 pixel wide without a title. The header
    // holds every section to the style's minimum (some 26 pixels) unless that is lowered first.
    m_lists[0]->headerItem()->setText(CodeColumn, QString());
    m_lists[0]->header()->setMinimumSectionSize(1);
    m_lists[0]->header()->resizeSection(CodeColumn, 1);
    // Clicking a header sorts only the available list.
    m_lists[0]->header()->setSectionsClickable(true);
    connect(m_lists[0]->header(), &QHeaderView::sectionClicked, this, [this](int c) { sortAvailable(c); });
    connect(m_lists[0], &QTreeWidget::itemDoubleClicked, this, [this] { addSelected(); });
    connect(m_lists[1], &QTreeWidget::itemDoubleClicked, this, [this] { removeSelected(); });
    layout->addWidget(OkCancelButtons(this));
    resize(1000, 640);
}

void TdfrmSelectLotLines::fill(TSaleDataList &lines, const TFishList &fish, const TSupplierList &suppliers)
{
    // m_lines points at the caller's list, and lineOf reads it. fill must therefore run before any
    // move, sort or selected, and the list must outlive those calls.
    m_lines = &lines;
    for (QTreeWidget *list : m_lists)
        list->clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(lines.Count());
    for (int i = 0; i < lines.Count(); ++i) {
        auto *item = new QTreeWidgetItem(columnTexts(*lines[i], fish, suppliers));
        // The row keeps its line's index, so sorting and moving rows never loses track of which
        // sale line it shows.
        item->setData(0, Qt::UserRole, i);
        item->setTextAlignment(9, Qt::AlignRight | Qt::AlignVCenter);
        items << item;
    }
    m_lists[0]->addTopLevelItems(items);
    // With no sort column left, the next click on any column sorts ascending.
    m_sortColumn = -1;
}

bool TdfrmSelectLotLines::SelectLines(TSaleDataList &lines, const TFishList &fish, const TSupplierList &suppliers)
{
    fill(lines, fish, suppliers);
    return RunModal(*this) == QDialog::Accepted;
}

TSaleData *TdfrmSelectLotLines::lineOf(const QTreeWidgetItem *item) const
{
    // The index stored by fill picks the line out of the list given to fill.
    return m_lines->GetItem(item->data(0, Qt::UserRole).toInt());
}

std::vector<const TSaleData *> TdfrmSelectLotLines::selected() const
{
    // Lines come out in the chosen list's current display order.
    std::vector<const TSaleData *> out;
    for (int i = 0; i < m_lists[1]->topLevelItemCount(); ++i)
        out.push_back(lineOf(m_lists[1]->topLevelItem(i)));
    return out;
}

void TdfrmSelectLotLines::move(const QList<QTreeWidgetItem *> &items, bool toChosen)
{
    QTreeWidget *from = m_lists[toChosen ? 0 : 1];
    QTreeWidget *to = m_lists[toChosen ? 1 : 0];
    // Moved in one go, top to bottom: taking items out one by one grows with the square.
    const QSet<QTreeWidgetItem *> moving(items.begin(), items.end());
    // All rows are taken out and split in their order, and the staying rows are put back. The
    // source keeps its order, and moved rows are appended to the target in source order. Example:
    // available A,B,C,D with B and D selected leaves A,C, and the chosen list gains B then D.
    const QList<QTreeWidgetItem *> all = from->invisibleRootItem()->takeChildren();
    QList<QTreeWidgetItem *> stay, go;
    for (QTreeWidgetItem *item : all)
        (moving.contains(item) ? go : stay) << item;
    from->addTopLevelItems(stay);
    // Every moved line's code is rewritten. Into the chosen list with the box checked, it gets the
    // combo text. Otherwise, including on removal, the code is cleared, so removing a line and
    // adding it again without the box leaves it with no code.
    const bool setCode = toChosen && m_setCode->isChecked();
    for (QTreeWidgetItem *item : std::as_const(go)) {
        TSaleData *line = lineOf(item);
        line->ProductCode = setCode ? m_code->currentText() : QString();
        item->setText(CodeColumn, line->ProductCode);
    }
    to->addTopLevelItems(go);
}

void TdfrmSelectLotLines::addSelected()
{
    move(m_lists[0]->selectedItems(), true);
}

void TdfrmSelectLotLines::addAll()
{
    QList<QTreeWidgetItem *> items;
    for (int i = 0; i < m_lists[0]->topLevelItemCount(); ++i)
        items << m_lists[0]->topLevelItem(i);
    move(items, true);
}

void TdfrmSelectLotLines::removeSelected()
{
    move(m_lists[1]->selectedItems(), false);
}

void TdfrmSelectLotLines::removeAll()
{
    QList<QTreeWidgetItem *> items;
    for (int i = 0; i < m_lists[1]->topLevelItemCount(); ++i)
        items << m_lists[1]->topLevelItem(i);
    move(items, false);
}

void TdfrmSelectLotLines::sortAvailable(int column)
{
    // Clicks outside the 12 columns or on the code column do nothing and leave the sort state as
    // it was.
    if (column < 0 || column >= 12 || ColumnKeys[column] == Key::None)
        return;
    // The same column again reverses the order, and a new column starts ascending. Example:
    // clicking column 1 sorts ascending, clicking it again sorts descending, and clicking column 3
    // sorts ascending.
    m_ascending = column == m_sortColumn ? !m_ascending : true;
    m_sortColumn = column;
    const Key key = ColumnKeys[column];
    auto less = [&](QTreeWidgetItem *a, QTreeWidgetItem *b) {
        const TSaleData *x = lineOf(a);
        const TSaleData *y = lineOf(b);
        switch (key) {
        case Key::Date: return x->SaleDate < y->SaleDate;
        case Key::Weight: return x->Weight < y->Weight;
        // Number columns compare their cell text as 64-bit integers. Text that is not a number
        // reads as 0.
        case Key::Number: return a->text(column).toLongLong() < b->text(column).toLongLong();
        case Key::Text: return QString::localeAwareCompare(a->text(column), b->text(column)) < 0;
        case Key::None: break;
        }
        return false;
    };
    QList<QTreeWidgetItem *> items = m_lists[0]->invisibleRootItem()->takeChildren();
    // The sort is stable, so equal rows keep their previous order. Descending swaps the arguments,
    // so ties keep their order that way too.
    std::stable_sort(items.begin(), items.end(), [&](QTreeWidgetItem *a, QTreeWidgetItem *b) {
        return m_ascending ? less(a, b) : less(b, a);
    });
    m_lists[0]->addTopLevelItems(items);
}

// ---- the road

void ImportFromKavrin(TdfrmShowSertificate &editor)
{
    CertContext &context = editor.context();
    // A non-empty result from the connection test means failure, and the import ends there.
    if (!TestKavrinConnection(context).isEmpty())
        return;
    {
        // ClosingExit covers only the version report. If the report ends the program, the editor
        // has already gone through its closing query, and the import returns without touching it.
        ClosingExit closing(editor);
        ReportVersionAndCheckUpdate(context, false);
        if (closing.ended)
            return;
    }
    TdfrmImportKavrinParam &period = TdfrmImportKavrinParam::Shared();
    period.proposeDates();
    if (RunModal(period) != QDialog::Accepted)
        return;

    const QString address = context.Settings().GetKavrinUrl();
    const int timeout = context.Settings().GetKavrinTimeout();
    // The Kavrin timeout setting is applied only when positive. Otherwise the client keeps its
    // own.
    const SoapBeforePost beforePost = [timeout](SoapClient &client) {
        if (timeout > 0)
            client.setTimeoutMs(timeout);
    };
    std::unique_ptr<TSupplierList> suppliers;
    std::unique_ptr<TFishList> fish;
    std::unique_ptr<TSaleDataList> sales;
    {
        // The editor is busy only for the downloads, so it can be closed again before the chooser
        // opens.
        BusyEditor busy(editor);
        // Each download gets its own progress box, which closes when the call returns. The call
        // receives a callback that feeds received and total bytes to that box.
        auto download = [&](const char *action, auto &&call) {
            ProgressBoxGuard progress(QString::fromUtf8(action), &editor);
            return call([&progress](qint64 received, qint64 total) { progress.onReceiving(received, total); });
        };
        // A download that fails has shown why; the import ends there, before any chooser.
        suppliers = download("Innlesur fiskifør", [&](const SoapReceivingData &receiving) {
            return DownloadSuppliers(address, beforePost, receiving);
        });
        if (!suppliers)
            return;
        fish = download("Innlesur fiskasløg", [&](const SoapReceivingData &receiving) {
            return DownloadFishNames(address, beforePost, receiving);
        });
        if (!fish)
            return;
        // Both period days are converted at 00:00.
        const TDateTime from = QDateTimeToDateTime(period.from(), QTime(0, 0));
        const TDateTime to = QDateTimeToDateTime(period.to(), QTime(0, 0));
        sales = download("Innlesur sølulinjur", [&](const SoapReceivingData &receiving) {
            return DownloadSaleData(address, context.CurrentUser().Number, context.CurrentUser().Password, from, to,
                                    beforePost, receiving);
        });
        if (!sales)
            return;
    }

    // The chooser's rows point into *sales, which lives until this function returns, past the
    // chooser's last use.
    TdfrmSelectLotLines chooser(&editor);
    if (!chooser.SelectLines(*sales, *fish, *suppliers))
        return;
    const ImportCounts counts = MergeSaleLines(chooser.selected(), *suppliers, *fish, editor.ImportRows,
                                               editor.ImportVessels, editor.ImportProducts);
    // Only visible tabs are refilled and marked.
    const bool advanced = editor.tabVisible(TdfrmShowSertificate::Advanced);
    const bool simple = editor.tabVisible(TdfrmShowSertificate::Simple);
    // The new lines are in no certificate's list yet: the grids count as changed.
    if (simple) {
        editor.FillVessels(editor.ImportVessels);
        editor.FillProducts(editor.ImportProducts);
        // The changed flags are only ever set here. A flag already true stays true, and a count of
        // zero leaves it as it was.
        editor.VesselsModified = editor.VesselsModified || counts.vessels > 0;
        editor.ProductsModified = editor.ProductsModified || counts.products > 0;
    }
    if (advanced) {
        editor.FillRows(editor.ImportRows);
        editor.RowsModified = editor.RowsModified || counts.rows > 0;
    }
    editor.UpdateTabCaptions();
    ShowInfoDialog(ImportInfoText(advanced, simple, counts));
}
