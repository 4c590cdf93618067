/*
 * Builds one lookup tab for each kind of LookupTables, and the dialog that adds or edits a row,
 * from a single table of texts indexed by kind. Each LookupTab shows the names of its kind in a
 * list, with a read-only address memo for the kinds that have one, and New, Edit and Delete
 * actions. m_current holds the chosen row; updateState enables Edit and Delete only while
 * m_current lies inside the table, and fills the memo. Each change goes to LookupTables, after
 * which the list is rebuilt, a row is reselected and any failure text is shown. Addresses are kept
 * with CR LF and edited with LF.
 */
#include "lookuptabs.h"

#include "modalrunner.h"

#include "shared/Pelmor_dialogs.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString ErrorCaption = QStringLiteral("Feilboð");
const QString CrLf = QStringLiteral("\r\n");

// The object names and captions of one kind. memo and addressGroup are null where the kind has no
// address, and that decides whether the memo and the address field are built.
struct KindTexts
{
    const char *page, *tab, *list, *memo, *newCaption, *editCaption, *acNew, *acEdit, *acDelete;
    const char *dialog, *titleGroup, *addressGroup;
};

// Indexed by LookupTables::Kind, so the rows must follow that enum's order.
const KindTexts Texts[LookupTables::KindCount] = {
    {"tsTransportCompanies", "Flutningsfeløg", "DBLookupListBox1", "DBMemo1", "Stovna nýtt flutningsfelag",
     "Rætta flutningsfelag", "acNewTransportCompany", "acEditTansportCompany", "acDeleteTransportCompany",
     "dfrmModifyTransportCompany", "Heiti á flutningsfelag", "Addressa hjá flutningsfelag"},
    {"tsTransportVessels", "Flutningsfør", "DBLookupListBox2", nullptr, "Stovna nýtt flutningsakfar",
     "Rætta flutningsakfar", "acNewTransportVessel", "acEditTransportVessel", "acDeleteTransportVessel",
     "dfrmModifyTransportVessel", "Heiti á flutningsakfari (og flagg statur)", nullptr},
    {"tsDeparturePlaces", "Fráfaringarstaðir", "DBLookupListBox3", nullptr, "Stovna nýggjan fráfaringarstað",
     "Rætta fráfaringarstað", "acNewDeparturePlace", "acEditDeparturePlace", "acDeleteDeparturePlace",
     "dfrmModifyDeparturePlace", "Heiti á fráfaringarstatðið", nullptr},
    {"tsImporters", "Name and address of importer", "DBLookupListBox4", "DBMemo2", "Stovna nýggjan innflytara",
     "Rætta innflytara", "acNewImporter", "acEditImporter", "acDeleteImporter", "dfrmModifyImporter",
     "Heiti á innflytara", "Addressa hjá innflytara"},
};

QString utf8(const char *text) { return QString::fromUtf8(text); }

// The memo edits lines separated by LF; the tables keep CR LF.
QString toMemo(QString stored) { return stored.replace(CrLf, QStringLiteral("\n")); }

// Strips CR from each line and drops lines that are only whitespace: "A\r\n\r\n B" gives "A" and "
// B".
QStringList nonBlankLines(const QString &text)
{
    QStringList out;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line.remove(QLatin1Char('\r'));
        if (!line.trimmed().isEmpty())
            out << line;
    }
    return out;
}

} // namespace

TdfrmModifyLookup::TdfrmModifyLookup(LookupTables::Kind kind, QWidget *parent) : QDialog(parent), m_kind(kind)
{
    const KindTexts &t = Texts[kind];
    setObjectName(QString::fromLatin1(t.dialog));
    auto *layout = new QVBoxLayout(this);
    auto *titleGroup = new QGroupBox(utf8(t.titleGroup), this);
    m_title = new QLineEdit(titleGroup);
    m_title->setObjectName(QStringLiteral("edtTitle"));
    (new QVBoxLayout(titleGroup))->addWidget(m_title);
    layout->addWidget(titleGroup);
    // Kinds without an address group get no address field, and address() then gives an empty text.
    if (t.addressGroup) {
        auto *addressGroup = new QGroupBox(utf8(t.addressGroup), this);
        m_address = new QPlainTextEdit(addressGroup);
        m_address->setObjectName(QStringLiteral("memAddress"));
        // Tab leaves the field instead of typing a tab character into the address.
        m_address->setTabChangesFocus(true);
        (new QVBoxLayout(addressGroup))->addWidget(m_address);
        layout->addWidget(addressGroup);
    }
    auto *ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Angra"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, &TdfrmModifyLookup::accept);
    connect(cancel, &QPushButton::clicked, this, &TdfrmModifyLookup::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

QString TdfrmModifyLookup::title() const
{
    return m_title->text();
}

QString TdfrmModifyLookup::address() const
{
    if (!m_address)
        return {};
    QString text = m_address->toPlainText();
    // The dialog's LF lines go back to the table's CR LF: "a\nb" becomes "a\r\nb".
    return text.replace(QLatin1Char('\n'), CrLf);
}

void TdfrmModifyLookup::setValues(const QString &title, const QString &address)
{
    m_title->setText(title);
    if (m_address)
        m_address->setPlainText(toMemo(address));
}

void TdfrmModifyLookup::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The title gets the focus each time the dialog is shown, after the base class has shown it.
    m_title->setFocus();
}

void TdfrmModifyLookup::accept()
{
    // A blank title keeps the dialog open.
    if (m_title->text().trimmed().isEmpty()) {
        ShowErrorDialog(QStringLiteral("Heiti skal skrásetast"), ErrorCaption);
        return;
    }
    // Only importers have this limit; their kind always has an address field, so m_address is set
    // here.
    if (m_kind == LookupTables::Importers) {
        // The certificate's importer field holds three lines: the name and two of the address.
        const QStringList lines = nonBlankLines(m_address->toPlainText());
        // The name takes one line. Three non-blank address lines give 4 > 3, so the user is asked,
        // and the lines from index 2 on, those that do not fit, are listed.
        if (lines.size() + 1 > 3) {
            QString question = QStringLiteral("Innflytari inniheldur fleiri enn 3 linjur. ") + CrLf
                               + QStringLiteral("Støddin á \"Importer declaration -> Name and address of importer\""
                                                " teiginum loyvir einans 3 linjum.")
                               + CrLf + QStringLiteral("Hendan addressan kemur ikki við á váttanina:") + CrLf + CrLf;
            for (int i = 2; i < lines.size(); ++i)
                question += lines[i] + CrLf;
            question += CrLf + QStringLiteral("Vil tú veruliga goyma innflytaran?");
            if (!Confirm(question))
                return;
        }
    }
    // Reached with a valid title and, for importers, with a fitting or confirmed address.
    QDialog::accept();
}

LookupTab::LookupTab(LookupTables &tables, LookupTables::Kind kind, QWidget *parent)
    : QWidget(parent), m_tables(&tables), m_kind(kind)
{
    const KindTexts &t = Texts[kind];
    setObjectName(QString::fromLatin1(t.page));
    m_list = new QListWidget(this);
    m_list->setObjectName(QString::fromLatin1(t.list));
    // Single selection, so selectedItems() holds at most one item.
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    if (t.memo) {
        m_memo = new QPlainTextEdit(this);
        m_memo->setObjectName(QString::fromLatin1(t.memo));
        m_memo->setReadOnly(true);
    }
    // Each action goes into the tab's action list and, below, into a tool button, and its trigger
    // runs the given slot.
    auto action = [this](const char *text, const char *name, void (LookupTab::*slot)()) {
        auto *a = new QAction(utf8(text), this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
        return a;
    };
    m_new = action("Nýtt", t.acNew, &LookupTab::newRow);
    m_edit = action("Rætta", t.acEdit, &LookupTab::editRow);
    m_delete = action("Strika", t.acDelete, &LookupTab::deleteRow);

    auto *buttons = new QHBoxLayout;
    for (QAction *a : {m_new, m_edit, m_delete}) {
        auto *b = new QToolButton(this);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto *lists = new QHBoxLayout;
    lists->addWidget(m_list);
    if (m_memo)
        lists->addWidget(m_memo);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addLayout(buttons);

    connect(m_list, &QListWidget::itemSelectionChanged, this, &LookupTab::rowChosen);
    // A double click edits only when Edit is enabled, that is, when a row is chosen.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] {
        if (m_edit->isEnabled())
            editRow();
    });
    refresh();
    // The table's current row after loading is its first; the list shows it when the tab is shown.
    m_current = m_tables->rowCount(m_kind) > 0 ? 0 : -1;
    // Departure places and importers start with no row chosen, unlike the first-row rule above.
    if (m_kind == LookupTables::DeparturePlaces || m_kind == LookupTables::Importers)
        m_current = -1;
    updateState();
}

QString LookupTab::caption() const
{
    return utf8(Texts[m_kind].tab);
}

void LookupTab::refresh()
{
    // Blocked so that clearing the list does not run rowChosen and reset m_current.
    QSignalBlocker block(m_list);
    m_list->clear();
    m_list->addItems(m_tables->names(m_kind));
}

void LookupTab::selectRow(int row)
{
    {
        QSignalBlocker block(m_list);
        m_list->clearSelection();
        // Any row outside the list, such as -1, leaves nothing selected; rowChosen runs by hand
        // afterwards because the signals were blocked, and it then sets m_current to -1.
        if (row >= 0 && row < m_list->count()) {
            m_list->setCurrentRow(row);
            m_list->item(row)->setSelected(true);
        }
    }
    rowChosen();
}

void LookupTab::selectName(const QString &name)
{
    // A null name means no row.
    selectRow(name.isNull() ? -1 : m_tables->findName(m_kind, name));
}

void LookupTab::rowChosen()
{
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    m_current = selected.isEmpty() ? -1 : m_list->row(selected.first());
    updateState();
}

void LookupTab::updateState()
{
    // The index is checked against the table's count as well, so an index left over after a
    // deletion does not enable Edit.
    const bool have = m_current >= 0 && m_current < m_tables->rowCount(m_kind);
    m_edit->setEnabled(have);
    m_delete->setEnabled(have);
    if (m_memo)
        m_memo->setPlainText(have ? toMemo(m_tables->address(m_kind, m_current)) : QString());
}

void LookupTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only companies and vessels select their current row again when shown, so the list marks the
    // row and the memo shows its address.
    if ((m_kind == LookupTables::TransportCompanies || m_kind == LookupTables::TransportVessels) && m_current >= 0)
        selectName(m_tables->name(m_kind, m_current));
}

void LookupTab::saved(bool ok, const QString &error)
{
    if (!ok)
        ShowErrorDialog(error, ErrorCaption);
}

void LookupTab::newRow()
{
    TdfrmModifyLookup dialog(m_kind, this);
    dialog.setWindowTitle(utf8(Texts[m_kind].newCaption));
    // A cancelled dialog leaves the table untouched.
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    QString error;
    m_tables->addRow(m_kind, dialog.title(), dialog.address(), &error);
    refresh();
    // After an add, the table's first row is selected, or none when the table is empty; this
    // happens whether addRow failed or not, and only then is the error shown.
    selectName(m_tables->rowCount(m_kind) > 0 ? m_tables->name(m_kind, 0) : QString());
    saved(error.isEmpty(), error);
}

void LookupTab::editRow()
{
    if (m_current < 0)
        return;
    // The row is copied because refresh and the reselection change m_current.
    const int row = m_current;
    TdfrmModifyLookup dialog(m_kind, this);
    dialog.setWindowTitle(utf8(Texts[m_kind].editCaption));
    dialog.setValues(m_tables->name(m_kind, row), m_tables->address(m_kind, row));
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    QString error;
    const bool ok = m_tables->changeRow(m_kind, row, dialog.title(), dialog.address(), &error);
    refresh();
    // Reselects by the name now stored at the edited row's index.
    selectName(m_tables->name(m_kind, row));
    saved(ok, error);
}

void LookupTab::deleteRow()
{
    if (m_current < 0)
        return;
    if (!Confirm(QStringLiteral("Vil tú veruliga strika ") + m_tables->name(m_kind, m_current)))
        return;
    QString error;
    const bool ok = m_tables->deleteRow(m_kind, m_current, &error);
    refresh();
    // After a deletion no row is chosen, so Edit and Delete turn off.
    selectRow(-1);
    saved(ok, error);
}

QList<QWidget *> addLookupTabs(LookupTables &tables, QTabWidget *tabs)
{
    QList<QWidget *> pages;
    for (int k = 0; k < LookupTables::KindCount; ++k) {
        // Made without a parent; addTab gives each tab to the tab widget, and the caller gets the
        // pages in kind order.
        auto *tab = new LookupTab(tables, LookupTables::Kind(k));
        tabs->addTab(tab, tab->caption());
        pages << tab;
    }
    return pages;
}
