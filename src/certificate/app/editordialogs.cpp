/*
 * Builds the certificate editor's small modal dialogs in code: a product-code entry kept for the
 * whole run, a set of single-choice pick lists over the lookup tables, and a dialog choosing
 * species or product codes plus a weight factor. Every dialog ends with the same button box from
 * OkCancelButtons. Those that check input override accept and show an error while staying open
 * when the check fails. PickFromLookup builds the pick list for a table kind, runs it modally and
 * copies back the chosen row. The factor dialog filters keys in its number field through
 * RefuseFactorKey and parses the text only on OK.
 */
#include "editordialogs.h"

#include "editorlogic.h"
#include "modalrunner.h"

#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Title of every error box raised in this file.
const QString ErrorCaption = QString::fromUtf8("Feilboð");

} // namespace

QDialogButtonBox *OkCancelButtons(QDialog *dialog)
{
    // The box is a child of the dialog, so it is deleted with it; the caller still has to place it
    // in a layout.
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    // As the default button, Enter anywhere in the dialog presses OK, which goes through the
    // dialog's own accept checks.
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("&Angra"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("btnCancel"));
    // accept is virtual, so this connection reaches the overriding accept of TdfrmSelectLookup and
    // TdfrmMultiplyFactor, and their checks run on OK as well.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

namespace {

// A flat single-column list in which whole rows are selected and cells are never edited in place;
// check boxes are added per item by the caller, as setValues does.
QTreeWidget *nameList(QWidget *parent, const char *name, const QString &column, bool checkable)
{
    auto *list = new QTreeWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setRootIsDecorated(false);
    list->setHeaderLabels({column});
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Q_UNUSED(checkable);
    return list;
}

} // namespace

// ---- product code

const char *const TdfrmRegProduct::CodeListAddress = "https://www.taks.fo/fo/vorur/tollskrain/";

TdfrmRegProduct::TdfrmRegProduct(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dfrmRegProduct"));
    setWindowTitle(QString::fromUtf8("Áset produktkotu"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Produkt kota"), this));
    m_code = new QComboBox(this);
    m_code->setObjectName(QStringLiteral("cbProductCode"));
    // Being editable, the combo also takes codes that are not among ProductCodeChoices.
    m_code->setEditable(true);
    m_code->addItems(ProductCodeChoices());
    // Starts with no entry shown, so code() gives an empty string until something is picked or
    // typed.
    m_code->setCurrentIndex(-1);
    layout->addWidget(m_code);
    auto *group = new QGroupBox(QString::fromUtf8("Møgulleiki"), this);
    group->setObjectName(QStringLiteral("RadioGroup1"));
    auto *empty = new QRadioButton(QString::fromUtf8("Áset fyri tómar linjur "), group);
    empty->setObjectName(QStringLiteral("rbEmptyLines"));
    // Empty lines are the default, so allLines() is false unless the other option is chosen.
    empty->setChecked(true);
    m_all = new QRadioButton(QString::fromUtf8("Áset fyri allar linjur"), group);
    m_all->setObjectName(QStringLiteral("rbAllLines"));
    auto *g = new QVBoxLayout(group);
    g->addWidget(empty);
    g->addWidget(m_all);
    layout->addWidget(group);
    // The address fills both %1 places, so the link shows its own target as its text.
    auto *link = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(QString::fromLatin1(CodeListAddress)), this);
    link->setObjectName(QStringLiteral("lblLink"));
    link->setCursor(Qt::PointingHandCursor);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(link, &QLabel::linkActivated, this, [](const QString &url) { OpenDocument(url); });
    layout->addWidget(link);
    layout->addWidget(OkCancelButtons(this));
}

TdfrmRegProduct &TdfrmRegProduct::Shared()
{
    // QPointer turns null once the dialog is deleted, so a later call after the post routine
    // builds a fresh one.
    static QPointer<TdfrmRegProduct> dialog;
    if (!dialog) {
        // Made without a parent so it outlives any one window; the post routine deletes it when
        // the application object goes away.
        dialog = new TdfrmRegProduct;
        qAddPostRoutine([] { delete dialog.data(); });
    }
    return *dialog;
}

QString TdfrmRegProduct::code() const
{
    // For an editable combo this is the typed text, not only a listed choice.
    return m_code->currentText();
}

bool TdfrmRegProduct::allLines() const
{
    return m_all->isChecked();
}

// ---- pick lists

TdfrmSelectLookup::TdfrmSelectLookup(const LookupTables &tables, LookupTables::Kind kind, QWidget *parent)
    : QDialog(parent)
{
    auto *layout = new QVBoxLayout(this);
    m_list = nameList(this, "lv1", QStringLiteral("Heiti"), false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // One list line per table row, in table order.
    for (int row = 0; row < tables.rowCount(kind); ++row) {
        auto *item = new QTreeWidgetItem(m_list, {tables.name(kind, row)});
        // Only kinds that carry addresses store one; for the others address() returns an empty
        // string, because an unset value converts to an empty string.
        if (LookupTables::hasAddress(kind))
            item->setData(0, Qt::UserRole, tables.address(kind, row));
    }
    // A double-click runs through accept, so it gets the same selection check as OK.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
    layout->addWidget(m_list);
    layout->addWidget(OkCancelButtons(this));
    resize(360, 320);
}

QString TdfrmSelectLookup::name() const
{
    // A current item that is not also selected counts as no pick, and an empty string is returned.
    const QTreeWidgetItem *item = m_list->currentItem();
    return item && item->isSelected() ? item->text(0) : QString();
}

QString TdfrmSelectLookup::address() const
{
    const QTreeWidgetItem *item = m_list->currentItem();
    return item && item->isSelected() ? item->data(0, Qt::UserRole).toString() : QString();
}

void TdfrmSelectLookup::accept()
{
    if (m_list->selectedItems().isEmpty()) {
        ShowErrorDialog(QStringLiteral("Vel eina linju"), ErrorCaption);
        return;
    }
    // Makes the first selected line current, so name() and address() read that same line after the
    // dialog closes.
    m_list->setCurrentItem(m_list->selectedItems().first());
    QDialog::accept();
}

// Each subclass only sets its object name and title; the base constructor builds the list from the
// given kind.
#define PICK_LIST(Class, object, kind, caption)                                                                       \
    Class::Class(const LookupTables &t, QWidget *parent) : TdfrmSelectLookup(t, LookupTables::kind, parent)          \
    {                                                                                                                \
        setObjectName(QStringLiteral(object));                                                                       \
        setWindowTitle(QString::fromUtf8(caption));                                                                  \
    }
PICK_LIST(TdfrmSelectTransportCompany, "dfrmSelectTransportCompany", TransportCompanies, "Vel flutningsfelag")
PICK_LIST(TdfrmSelectTransportVessel, "dfrmSelectTransportVessel", TransportVessels, "Vel flutningakfar")
PICK_LIST(TdfrmSelectDeparturePlace, "dfrmSelectDeparturePlace", DeparturePlaces, "Vel fráfaringarstað")
PICK_LIST(TdfrmSelectImporter, "dfrmSelectImporter", Importers, "Vel innflytara")
#undef PICK_LIST

bool PickFromLookup(const LookupTables &tables, LookupTables::Kind kind, QWidget *parent, QString *name,
                    QString *address)
{
    // Owned here and deleted when the function returns, so the results are copied out before that.
    std::unique_ptr<TdfrmSelectLookup> dialog;
    switch (kind) {
    case LookupTables::TransportCompanies: dialog = std::make_unique<TdfrmSelectTransportCompany>(tables, parent); break;
    case LookupTables::TransportVessels: dialog = std::make_unique<TdfrmSelectTransportVessel>(tables, parent); break;
    case LookupTables::DeparturePlaces: dialog = std::make_unique<TdfrmSelectDeparturePlace>(tables, parent); break;
    case LookupTables::Importers: dialog = std::make_unique<TdfrmSelectImporter>(tables, parent); break;
    }
    // Only an accepted dialog writes the outputs; on cancel name and address keep their old
    // values.
    if (RunModal(*dialog) != QDialog::Accepted)
        return false;
    // Either output pointer may be null when the caller wants only the other value.
    if (name)
        *name = dialog->name();
    if (address)
        *address = dialog->address();
    return true;
}

// ---- weight factor

bool RefuseFactorKey(int key, const QString &text)
{
    // These keys pass whatever text they carry; Return, for example, carries a control character
    // that the check below would otherwise refuse.
    if (key == Qt::Key_Backspace || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Delete)
        return false;
    if (text.isEmpty())
        return false; // cursor keys and the like carry no character
    const QChar c = text.at(0);
    // Only the first character is checked: "7" and "," pass, while "." and "-" are refused, so
    // decimals must be typed with a comma.
    return !(c.isDigit() || c == QLatin1Char(','));
}

TdfrmMultiplyFactor::TdfrmMultiplyFactor(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dfrmMultiplyFactor"));
    setWindowTitle(QString::fromUtf8("Falda vektinar við faktor"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8("Falda vektinar í veiðuváttanini við einum faktori"), this));
    auto *type = new QGroupBox(QString::fromUtf8("Slag av linjum ið skulu faldast"), this);
    type->setObjectName(QStringLiteral("rgMultiplyType"));
    m_species = new QRadioButton(QString::fromUtf8("Fiskasløg"), type);
    m_species->setObjectName(QStringLiteral("rbSpecies"));
    m_species->setChecked(true);
    auto *codes = new QRadioButton(QStringLiteral("Produktkotir"), type);
    codes->setObjectName(QStringLiteral("rbProductCodes"));
    auto *t = new QVBoxLayout(type);
    t->addWidget(m_species);
    t->addWidget(codes);
    layout->addWidget(type);
    auto *factorGroup = new QGroupBox(QStringLiteral("Faktorur"), this);
    // Starts at "1,00"; pressing OK unchanged leads to the factor-is-1 question in accept.
    m_factorEdit = new QLineEdit(QStringLiteral("1,00"), factorGroup);
    m_factorEdit->setObjectName(QStringLiteral("edtFactor"));
    // The filter sees each key before the line edit does, which lets eventFilter drop refused
    // characters.
    m_factorEdit->installEventFilter(this);
    (new QVBoxLayout(factorGroup))->addWidget(m_factorEdit);
    layout->addWidget(factorGroup);
    m_lists[0] = nameList(this, "lvSpecies", QStringLiteral("Navn"), true);
    m_lists[1] = nameList(this, "lvProductCode", QStringLiteral("Navn"), true);
    layout->addWidget(m_lists[0]);
    layout->addWidget(m_lists[1]);
    layout->addWidget(OkCancelButtons(this));
    // toggled fires both when the species button turns on and when it turns off, so this one
    // connection covers both radio buttons.
    connect(m_species, &QRadioButton::toggled, this, [this] { typeChanged(); });
    // Run once here so only the species list is visible at the start.
    typeChanged();
}

void TdfrmMultiplyFactor::typeChanged()
{
    // Exactly one of the two lists is visible at a time, matching the checked radio button.
    m_lists[0]->setVisible(bySpecies());
    m_lists[1]->setVisible(!bySpecies());
}

// Both lists are rebuilt, so checks from an earlier call are lost.
void TdfrmMultiplyFactor::setValues(const QStringList &species, const QStringList &productCodes)
{
    const QStringList *values[2] = {&species, &productCodes};
    for (int i = 0; i < 2; ++i) {
        m_lists[i]->clear();
        for (const QString &value : *values[i]) {
            auto *item = new QTreeWidgetItem(m_lists[i], {value});
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Unchecked);
        }
    }
}

bool TdfrmMultiplyFactor::bySpecies() const
{
    return m_species->isChecked();
}

QStringList TdfrmMultiplyFactor::checkedValues() const
{
    QStringList out;
    // Only the visible list counts; checks left in the hidden list are ignored.
    const QTreeWidget *list = m_lists[bySpecies() ? 0 : 1];
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->checkState(0) == Qt::Checked)
            out << list->topLevelItem(i)->text(0);
    return out;
}

void TdfrmMultiplyFactor::accept()
{
    // The checks run in this order: a selection, a readable number, not 0, not 1, then a final
    // confirmation.
    if (checkedValues().isEmpty()) {
        ShowErrorDialog(bySpecies() ? QString::fromUtf8("Vel í minstalagið eitt fiskaslag")
                                    : QString::fromUtf8("Vel í minstalagið eina produktkotu"),
                        ErrorCaption);
        return;
    }
    double value = 0;
    if (!TryParseCommaNumber(value, m_factorEdit->text(), false)) {
        ShowErrorDialog(m_factorEdit->text() + QStringLiteral(" er ikki eitt kommatal"), ErrorCaption);
        return;
    }
    if (value == 0) {
        ShowErrorDialog(QStringLiteral("Faktorur kann ikki verða 0"), ErrorCaption);
        return;
    }
    // A factor of 1 changes nothing: if the user confirms, the dialog closes as cancelled, and if
    // not, it stays open for a new value.
    if (value == 1) {
        if (Confirm(QString::fromUtf8("Faktorurin tú hevur valt at falda við, er 1 tvs. at vektinar verða ikki "
                                      "broyttar, er hetta rætt?")))
            QDialog::reject();
        return;
    }
    if (!Confirm(QString::fromUtf8("Vil tú veruliga broyta vektinar á valdu linjum við faktorinum ") +
                 FormatNumber(2, value) + QLatin1Char('?')))
        return;
    // Set only on a real accept, so factor() keeps its earlier value (1 at first) after a cancel.
    m_factor = value;
    QDialog::accept();
}

bool TdfrmMultiplyFactor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_factorEdit && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Keys held with Ctrl or Alt always pass, so shortcuts still work in the field.
        if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && RefuseFactorKey(key->key(), key->text())) {
            QApplication::beep();
            // Returning true consumes the key, so the line edit never receives the refused
            // character.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
