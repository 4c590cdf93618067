/*
 * Builds the buyer-key dialogs on top of the session's buyer-key service. Each OK validates the
 * fields locally, sends a request through session.buyerKeys() and returns; the server's answer
 * comes back later as a SessionBuyerKeys signal, which the dialog acts on only while it is
 * visible. The administrators' list keeps only each key's id in its rows and looks the record up
 * again in the session's list whenever it sorts, so a list refreshed by the session never leaves a
 * row pointing at a stale record.
 */
#include "buyerkeydlg.h"

#include "auction/session/auctionsession.h"
#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_dialogs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The caption of every error box in these dialogs.
const QString Feilbod = QStringLiteral("Feilboð");

// Input is capped at 255 characters; a secret field shows bullets instead of the text.
QLineEdit *lineEdit(QWidget *parent, const char *name, bool secret = false)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(255);
    if (secret)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

// Not auto-default, so a button that merely has focus never takes Enter; only the one made default
// does.
QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

// "&OK" and "&Angra" at the bottom right; OK is the default button.
QHBoxLayout *okCancel(QDialog *dialog, QPushButton **okOut, QPushButton **cancelOut = nullptr)
{
    // Cancel rejects at once, while OK's click is left to the caller, because each dialog checks
    // its fields and talks to the server before it may close.
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *ok = button(dialog, "btnOK", QStringLiteral("&OK"));
    ok->setDefault(true);
    auto *cancel = button(dialog, "btnCancel", QStringLiteral("&Angra"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(ok);
    row->addWidget(cancel);
    *okOut = ok;
    if (cancelOut)
        *cancelOut = cancel;
    return row;
}

// The sort value of a key's buyer column: the first comma-separated entry as an integer, or 0 when
// TryStrToInt rejects it; "12, 7" gives 12.
int firstBuyerNumber(const TBuyerKey &key)
{
    const QStringList entries = key.KeyBuyers.split(QLatin1Char(','));
    int n = 0;
    return entries.isEmpty() || !TryStrToInt(entries.first().trimmed(), n) ? 0 : n;
}

} // namespace

// --- the buyer's key ----------------------------------------------------------------------

TdfrmBuyerKey::TdfrmBuyerKey(AuctionSession &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("dfrmBuyerKey"));
    setWindowTitle(QStringLiteral("Keypari lykil"));
    auto *layout = new QVBoxLayout(this);
    for (const QString &text : {QStringLiteral("Fyri at kunna verða við í boði, má tú hava ein keyparalykil."),
                                QStringLiteral("Set teg ísamband við Kavrin, um tú ongan lykil hevur ella hevur gloymt hvat hann varð.")}) {
        auto *l = new QLabel(text, this);
        l->setWordWrap(true);
        layout->addWidget(l);
    }
    auto *form = new QFormLayout;
    m_key = lineEdit(this, "edtKey");
    m_remember = new QCheckBox(this);
    m_remember->setObjectName(QStringLiteral("chkRememberKey"));
    form->addRow(QStringLiteral("Tín lykil:"), m_key);
    form->addRow(QStringLiteral("Minnst til lykil:"), m_remember);
    layout->addLayout(form);
    QPushButton *okButton = nullptr;
    layout->addLayout(okCancel(this, &okButton));
    connect(okButton, &QPushButton::clicked, this, &TdfrmBuyerKey::ok);
    // Without a registry the box stays unchecked and the field empty; a stored key is filled in
    // only when remembering was chosen.
    if (const TBuyerKeyRegistry *registry = session.buyerKeys().registry()) {
        m_remember->setChecked(registry->Remember);
        if (registry->Remember)
            m_key->setText(registry->Key);
    }
    // The check's result arrives through this signal, not from ok(), so each press of OK sends one
    // more check.
    connect(&session.buyerKeys(), &SessionBuyerKeys::buyerKeyChecked, this, &TdfrmBuyerKey::answered);
    m_key->setFocus();
}

void TdfrmBuyerKey::ok() { m_session.buyerKeys().checkBuyerKey(m_key->text()); }

void TdfrmBuyerKey::answered(bool accepted)
{
    // An answer that arrives after the dialog was closed does nothing.
    if (!isVisible())
        return;
    if (!accepted) {
        // A refused key leaves the dialog open for another try.
        ShowErrorDialog(QStringLiteral("Lykilin er ikki góðtikin"), Feilbod);
        return;
    }
    m_session.buyerKeys().acceptBuyerKey(m_remember->isChecked(), m_key->text());
    // The information box runs its own modal loop, during which this dialog may be destroyed;
    // accept() is called only if it still exists.
    QPointer<TdfrmBuyerKey> self(this);
    ShowInfoDialog(QStringLiteral("Keyparalykilin er góðtikin"));
    if (self)
        accept();
}

TdfrmBuyerKeyModify::TdfrmBuyerKeyModify(AuctionSession &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("dfrmBuyerKeyModify"));
    setWindowTitle(QStringLiteral("Broyt keyparalykil"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_current = lineEdit(this, "edtCurrKey");
    m_new = lineEdit(this, "edtNewKey", true);
    m_again = lineEdit(this, "edtNewKeyAgain", true);
    form->addRow(QStringLiteral("Núverandi lykil:"), m_current);
    form->addRow(QStringLiteral("Nýggji lykilin:"), m_new);
    form->addRow(QStringLiteral("Nýggji lykilin umaftur:"), m_again);
    layout->addLayout(form);
    QPushButton *okButton = nullptr;
    layout->addLayout(okCancel(this, &okButton));
    connect(okButton, &QPushButton::clicked, this, &TdfrmBuyerKeyModify::ok);
    connect(&session.buyerKeys(), &SessionBuyerKeys::buyerKeyChangeAnswered, this, &TdfrmBuyerKeyModify::answered);
    m_current->setFocus();
}

void TdfrmBuyerKeyModify::ok()
{
    // A key of only spaces counts as empty, but the text is sent untrimmed.
    if (m_new->text().trimmed().isEmpty()) {
        ShowErrorDialog(QStringLiteral("Nýggji lykilin kann ikki verða tómur"), Feilbod);
        return;
    }
    if (m_new->text() != m_again->text()) {
        ShowErrorDialog(QStringLiteral("Nýggji lykilin umaftur, er ikki tann sami sum nýggji lykilin"), Feilbod);
        return;
    }
    // Kept so the answer hands the session the key that was sent, even if the fields are edited
    // while the answer is awaited.
    m_sentKey = m_new->text().left(255);
    m_session.buyerKeys().changeBuyerKey(m_current->text(), m_new->text());
}

void TdfrmBuyerKeyModify::answered(bool changed)
{
    // Ignores an answer that arrives once the dialog is no longer shown.
    if (!isVisible())
        return;
    if (!changed) {
        ShowErrorDialog(QStringLiteral("Núverandi lykil er skeivur"), Feilbod);
        return;
    }
    // The key recorded at OK, not the fields' current text.
    m_session.buyerKeys().takeChangedBuyerKey(m_sentKey);
    QPointer<TdfrmBuyerKeyModify> self(this);
    ShowInfoDialog(QStringLiteral("Lykilin er nú broyttur"));
    if (self)
        accept();
}

// --- the administrators' edit dialog --------------------------------------------------------

TdfrmBuyerKeyModifyAdmin::TdfrmBuyerKeyModifyAdmin(AuctionSession &session, std::optional<qint32> keyId, QWidget *parent)
    : QDialog(parent), m_session(session), m_keyId(keyId)
{
    setObjectName(QStringLiteral("dfrmBuyerKeyModifyAdmin"));
    setWindowTitle(QStringLiteral("Lykil"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_title = lineEdit(this, "edtBuyerTitle");
    m_key = lineEdit(this, "edtKey");
    m_buyers = lineEdit(this, "edtBuyersCommasep");
    form->addRow(QStringLiteral("Keypara heiti:"), m_title);
    form->addRow(QStringLiteral("Lykil:"), m_key);
    form->addRow(QStringLiteral("Keyparanummør:"), m_buyers);
    form->addRow(QString(), new QLabel(QStringLiteral("(skilt við komma)"), this));
    layout->addLayout(form);
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;
    layout->addLayout(okCancel(this, &okButton, &cancelButton));
    connect(okButton, &QPushButton::clicked, this, &TdfrmBuyerKeyModifyAdmin::ok);
    connect(m_buyers, &QLineEdit::editingFinished, this, &TdfrmBuyerKeyModifyAdmin::checkBuyers);
    // The stored id is not compared: any store reported while this dialog waits for its own post
    // closes it.
    connect(&session.buyerKeys(), &SessionBuyerKeys::buyerKeyStored, this, [this](qint32) {
        if (m_waiting && isVisible())
            accept();
    });
    // An id that is missing from the session's list, or no list at all, makes this a new key, so
    // ok() posts it with id -1.
    const TBuyerKey *key = keyId && session.buyerKeys().keys() ? session.buyerKeys().keys()->FindById(*keyId) : nullptr;
    if (key) {
        m_title->setText(key->Title);
        m_key->setText(key->Key);
        m_buyers->setText(key->KeyBuyers);
        cancelButton->setFocus();
    } else {
        m_keyId.reset();
        m_title->setFocus();
    }
}

// Entries are trimmed only for parsing; the entry returned is as written, so "4, x5" returns "
// x5".
std::optional<QString> TdfrmBuyerKeyModifyAdmin::FirstNonInteger(const QString &buyers)
{
    for (const QString &entry : buyers.split(QLatin1Char(','))) {
        int n = 0;
        if (!TryStrToInt(entry.trimmed(), n))
            return entry;
    }
    return std::nullopt;
}

// Runs when the buyer field loses focus; an empty field is left for ok() to report.
void TdfrmBuyerKeyModifyAdmin::checkBuyers()
{
    // Only the field being left is checked, not the dialog's own OK (it stops silently).
    if (!m_buyers->hasFocus() && !isVisible())
        return;
    if (m_buyers->text().trimmed().isEmpty())
        return;
    if (const std::optional<QString> bad = FirstNonInteger(m_buyers->text()))
        ShowErrorDialog(*bad + QStringLiteral(" er ikki eitt heiltal"), Feilbod);
}

void TdfrmBuyerKeyModifyAdmin::ok()
{
    if (m_title->text().trimmed().isEmpty()) {
        ShowErrorDialog(QStringLiteral("Keypara heiti skal ásetast"), Feilbod);
        return;
    }
    if (m_key->text().trimmed().isEmpty()) {
        ShowErrorDialog(QStringLiteral("Lykil skal ásetast"), Feilbod);
        return;
    }
    if (m_buyers->text().trimmed().isEmpty()) {
        ShowErrorDialog(QStringLiteral("Keyparanummør skulu ásetast"), Feilbod);
        return;
    }
    // A number that is no integer stops the OK without a message: leaving the field said it.
    if (FirstNonInteger(m_buyers->text()))
        return;
    // A new key carries -1; the own record is skipped below so that saving a key again does not
    // clash with its own numbers.
    const qint32 ownId = m_keyId.value_or(-1);
    if (const TBuyerKeyList *keys = m_session.buyerKeys().keys()) {
        // Every entry is checked against every other key, and the first clash found stops the OK:
        // with entries "3,5" and another key holding 5, the box names 5 and that key's title.
        for (const QString &entry : m_buyers->text().split(QLatin1Char(','))) {
            // Every entry parsed already, since FirstNonInteger found none that is not an integer.
            const int number = StrToInt(entry.trimmed());
            for (int i = 0; i < keys->Count(); ++i) {
                const TBuyerKey &other = keys->Items(i);
                if (other.KeyId != ownId && other.HasBuyer(number)) {
                    ShowErrorDialog(QStringLiteral("Keyparanummar: ") + QString::number(number)
                                        + QStringLiteral(" er brúkt til keypara: ") + other.Title,
                                    Feilbod);
                    return;
                }
            }
        }
    }
    TBuyerKey record;
    record.KeyId = ownId;
    record.Title = m_title->text();
    record.KeyBuyers = m_buyers->text();
    record.Key = m_key->text();
    // Set before posting, so the stored answer closes the dialog even when the session signals it
    // during postBuyerKey.
    m_waiting = true;
    m_session.buyerKeys().postBuyerKey(record);
}

// --- the administrators' key list -----------------------------------------------------------

TdfrmBuyerKeyAdmin::TdfrmBuyerKeyAdmin(AuctionSession &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("dfrmBuyerKeyAdmin"));
    setWindowTitle(QStringLiteral("Keyparalyklar"));
    auto *layout = new QVBoxLayout(this);
    m_lv = new QTreeWidget(this);
    m_lv->setObjectName(QStringLiteral("lv"));
    m_lv->setRootIsDecorated(false);
    m_lv->setHeaderLabels({QStringLiteral("Navn"), QStringLiteral("Keyparanummør"), QStringLiteral("Lykil")});
    m_lv->header()->setSectionsClickable(true);
    m_lv->setColumnWidth(0, 200);
    m_lv->setColumnWidth(1, 140);
    layout->addWidget(m_lv);
    auto *row = new QHBoxLayout;
    auto *add = button(this, "btnNew", QStringLiteral("Nýggjan lykil"));
    m_edit = button(this, "btnEdit", QStringLiteral("Rætta lykil"));
    m_delete = button(this, "btnDelete", QStringLiteral("Strika lykil"));
    auto *close = button(this, "btnClose", QStringLiteral("Lat aftur"));
    m_edit->setEnabled(false);
    m_delete->setEnabled(false);
    for (QPushButton *b : {add, m_edit, m_delete})
        row->addWidget(b);
    row->addStretch();
    row->addWidget(close);
    layout->addLayout(row);
    connect(add, &QPushButton::clicked, this, &TdfrmBuyerKeyAdmin::newKey);
    connect(m_edit, &QPushButton::clicked, this, &TdfrmBuyerKeyAdmin::editKey);
    connect(m_delete, &QPushButton::clicked, this, &TdfrmBuyerKeyAdmin::deleteKey);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_lv, &QTreeWidget::itemSelectionChanged, this, &TdfrmBuyerKeyAdmin::selectionChanged);
    connect(m_lv, &QTreeWidget::itemDoubleClicked, this, [this] { editKey(); });
    connect(m_lv->header(), &QHeaderView::sectionClicked, this, &TdfrmBuyerKeyAdmin::SortByColumn);
    connect(&session.buyerKeys(), &SessionBuyerKeys::buyerKeyDeleteAnswered, this, &TdfrmBuyerKeyAdmin::deleteAnswered);
    // A new list from the server, or a key another administrator stored or deleted, shows at once.
    connect(&session.buyerKeys(), &SessionBuyerKeys::buyerKeysChanged, this, &TdfrmBuyerKeyAdmin::fill);
    fill();
    resize(560, 380);
}

// Column 1 compares numerically, so "9" sorts before "10"; a key whose first entry is not an
// integer counts as 0.
int TdfrmBuyerKeyAdmin::CompareKeys(const TBuyerKey &a, const TBuyerKey &b, int column)
{
    switch (column) {
    case 1: {
        const int x = firstBuyerNumber(a), y = firstBuyerNumber(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case 2: return QString::localeAwareCompare(a.Key, b.Key);
    default: return QString::localeAwareCompare(a.Title, b.Title);
    }
}

void TdfrmBuyerKeyAdmin::SortByColumn(int column)
{
    // Clicking the sorted column again flips the direction; another column starts ascending.
    m_ascending = column == m_sortColumn ? !m_ascending : true;
    m_sortColumn = column;
    sort();
}

// The rows are taken out, sorted and put back; each is ordered by the record its id finds in the
// session's current list.
void TdfrmBuyerKeyAdmin::sort()
{
    const TBuyerKeyList *keys = m_session.buyerKeys().keys();
    QList<QTreeWidgetItem *> rows;
    while (m_lv->topLevelItemCount() > 0)
        rows.append(m_lv->takeTopLevelItem(0));
    auto keyOf = [keys](const QTreeWidgetItem *row) {
        return keys ? keys->FindById(row->data(0, Qt::UserRole).toInt()) : nullptr;
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const QTreeWidgetItem *a, const QTreeWidgetItem *b) {
        const TBuyerKey *x = keyOf(a), *y = keyOf(b);
        // A row whose key is no longer in the list goes after every found one; two such rows
        // compare equal.
        if (!x || !y)
            return x && !y;
        const int c = CompareKeys(*x, *y, m_sortColumn);
        // Descending flips the comparison rather than reversing the result, so the stable sort
        // keeps equal keys in their previous order.
        return m_ascending ? c < 0 : c > 0;
    });
    m_lv->addTopLevelItems(rows);
}

void TdfrmBuyerKeyAdmin::setRowTexts(QTreeWidgetItem *row, const TBuyerKey &key)
{
    row->setText(0, key.Title);
    row->setText(1, key.KeyBuyers);
    row->setText(2, key.Key);
    // Only the id is kept; sort(), selectedId() and fill() go by it.
    row->setData(0, Qt::UserRole, key.KeyId);
}

// Rebuilt from scratch on every change of the session's list, then sorted by the current column
// and direction.
void TdfrmBuyerKeyAdmin::fill()
{
    // The selected key stays selected while it is in the list.
    const std::optional<qint32> selected = selectedId();
    m_lv->clear();
    if (const TBuyerKeyList *keys = m_session.buyerKeys().keys())
        for (int i = 0; i < keys->Count(); ++i)
            setRowTexts(new QTreeWidgetItem(m_lv), keys->Items(i));
    sort();
    // If the selected key has gone, nothing is selected afterwards.
    for (int i = 0; selected && i < m_lv->topLevelItemCount(); ++i)
        if (m_lv->topLevelItem(i)->data(0, Qt::UserRole).toInt() == *selected)
            m_lv->setCurrentItem(m_lv->topLevelItem(i));
    // Called directly so the edit and delete buttons match the selection after the rebuild.
    selectionChanged();
}

std::optional<qint32> TdfrmBuyerKeyAdmin::selectedId() const
{
    const QList<QTreeWidgetItem *> selected = m_lv->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    // The first selected row's id; with none selected, edit and delete do nothing.
    return selected.first()->data(0, Qt::UserRole).toInt();
}

void TdfrmBuyerKeyAdmin::selectionChanged()
{
    const bool any = selectedId().has_value();
    m_edit->setEnabled(any);
    m_delete->setEnabled(any);
}

void TdfrmBuyerKeyAdmin::newKey()
{
    // The list follows the stored key through the session's refresh, not through this dialog's answer.
    QPointer<TdfrmBuyerKeyModifyAdmin> dialog = new TdfrmBuyerKeyModifyAdmin(m_session, std::nullopt, this);
    dialog->exec();
    delete dialog.data();
}

void TdfrmBuyerKeyAdmin::editKey()
{
    const std::optional<qint32> id = selectedId();
    if (!id)
        return;
    // The dialog is given the selected id; if that key has gone from the list by then, the dialog
    // treats the record as a new key.
    QPointer<TdfrmBuyerKeyModifyAdmin> dialog = new TdfrmBuyerKeyModifyAdmin(m_session, id, this);
    dialog->exec();
    delete dialog.data();
}

void TdfrmBuyerKeyAdmin::deleteKey()
{
    const std::optional<qint32> id = selectedId();
    if (!id)
        return;
    // The confirmation is modal, so the request is sent only if this dialog outlived it and the
    // answer was yes.
    QPointer<TdfrmBuyerKeyAdmin> self(this);
    const bool yes = Confirm(QStringLiteral("Vil tú veruliga strika valda lykil?"));
    if (self && yes)
        m_session.buyerKeys().deleteBuyerKey(*id);
}

// The key's id is not used; only a refusal is reported, and only while the list is shown.
void TdfrmBuyerKeyAdmin::deleteAnswered(qint32, bool deleted)
{
    // A deleted key's row went with the list refresh the session sends before this answer.
    if (!deleted && isVisible())
        ShowErrorDialog(QStringLiteral("Feilur!!!\r\nMiseydnaðis at strika lykil."), Feilbod);
}
