/*
 * Fills two list widgets from the session's credit summaries and draws each row as three texts in
 * fixed columns. The constructor gives each list the row delegate and a custom context menu, and
 * ties the session's change signal to Render, which refills both lists through fillList. fillList
 * stores the credit id and the three texts in item roles; the delegate paints from those roles and
 * MenuFor reads the id and name back from them. MenuFor builds a fresh menu on each request, whose
 * actions call the session's credit operations with the id of the row selected when the menu was
 * built.
 */
#include "admincreditlist.h"

#include "cliMain.h"

#include "auction/session/auctionsession.h"

#include <QListWidget>
#include <QMenu>
#include <QPainter>

namespace {
// Every row is 16 pixels tall, whatever height the style itself would suggest.
constexpr int RowHeight = 16;
// The name column starts at 2 + 40 + 20 = 62 pixels from the row's left edge.
constexpr int NameOffset = 40;
// The available amount is right-aligned inside the first 250 pixels of the row, so it ends at the
// same place however wide the list is.
constexpr int AvailableRight = 250;

// Any value the switch does not match falls through to black.
QColor colourOf(AdminCreditColour c)
{
    switch (c) {
    case AdminCreditColour::Red: return Qt::red;
    case AdminCreditColour::Blue: return Qt::blue;
    case AdminCreditColour::Lime: return QColor(0, 255, 0);
    }
    return Qt::black;
}
} // namespace

void AdminCreditRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    // A selected row ignores the item's own foreground and draws white on the highlight.
    const bool selected = option.state & QStyle::State_Selected;
    QColor text = index.data(Qt::ForegroundRole).value<QColor>();
    if (selected) {
        painter->fillRect(option.rect, option.palette.highlight());
        text = Qt::white;
    } else {
        painter->fillRect(option.rect, option.palette.base());
    }
    QFont f = option.font;
    // Only the boldness comes from the item's font role; family and size stay those of the view's
    // option.
    f.setBold(index.data(Qt::FontRole).value<QFont>().bold());
    painter->setFont(f);
    painter->setPen(text);
    const QRect r = option.rect;
    painter->drawText(r.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(TAdminCreditLists::ShareRole).toString());
    painter->drawText(r.adjusted(2 + NameOffset + 20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(TAdminCreditLists::NameRole).toString());
    painter->drawText(QRect(r.left(), r.top(), AvailableRight, r.height()), Qt::AlignRight | Qt::AlignVCenter,
                      index.data(TAdminCreditLists::AvailableRole).toString());
    painter->restore();
}

QSize AdminCreditRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Keeps the style's width and replaces only the height.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), RowHeight);
}

TAdminCreditLists::TAdminCreditLists(AuctionSession &session, QListWidget *listed, QListWidget *locked, QObject *parent)
    : QObject(parent), m_session(session), m_listed(listed), m_locked(locked)
{
    // The delegate is parented to its list, so it is deleted with it.
    for (QListWidget *list : {m_listed, m_locked}) {
        list->setItemDelegate(new AdminCreditRowDelegate(list));
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        // The list is captured so the lambda knows which menu to build; when MenuFor returns null
        // (nothing selected) no menu pops up. The position arrives in viewport coordinates, hence
        // the mapping from the viewport.
        connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint &pos) {
            if (QMenu *menu = MenuFor(list))
                menu->popup(list->viewport()->mapToGlobal(pos));
        });
    }
    // Every change of the summaries refills both lists, not just the one that changed.
    connect(&session.credit(), &SessionCredit::adminCreditListChanged, this, &TAdminCreditLists::Render);
}

void TAdminCreditLists::fillList(QListWidget *list, const QList<TAdminCreditList> &rows, bool locked)
{
    // The selected id is read before clear(), which deletes the items; only a current item that is
    // also selected counts.
    const QListWidgetItem *current = list->currentItem();
    const QVariant selectedId = current && current->isSelected() ? current->data(IdRole) : QVariant();
    list->clear();
    for (const TAdminCreditList &s : rows) {
        const AdminCreditRowTexts texts = AdminCreditRow(s);
        // The joined text remains the item's own text, while the delegate paints from the separate
        // roles.
        auto *item = new QListWidgetItem(texts.Share + QLatin1Char(' ') + texts.Name + QLatin1Char(' ') + texts.Available, list);
        item->setData(IdRole, s.Id);
        item->setData(ShareRole, texts.Share);
        item->setData(NameRole, texts.Name);
        item->setData(AvailableRole, texts.Available);
        QFont f = list->font();
        f.setBold(locked);
        item->setFont(f);
        // Locked rows are always bold black; listed rows take the colour AdminCreditRowColour
        // picks for the record.
        item->setForeground(locked ? QColor(Qt::black) : colourOf(AdminCreditRowColour(s)));
        // The selection comes back only if a row with the same id is still present; otherwise
        // nothing is selected after the refill.
        if (selectedId.isValid() && selectedId.toInt() == s.Id) {
            list->setCurrentItem(item);
            item->setSelected(true);
        }
    }
}

void TAdminCreditLists::Render()
{
    const AdminCreditLists &lists = m_session.credit().adminCreditSummaries();
    // Both lists stop repainting until both refills are done, so neither shows the empty state
    // between clear and refill.
    m_listed->setUpdatesEnabled(false);
    m_locked->setUpdatesEnabled(false);
    fillList(m_listed, lists.Listed, false);
    fillList(m_locked, lists.Locked, true);
    m_listed->setUpdatesEnabled(true);
    m_locked->setUpdatesEnabled(true);
}

QMenu *TAdminCreditLists::MenuFor(QListWidget *list)
{
    // With several rows selected, only the first one is used.
    const QList<QListWidgetItem *> selected = list->selectedItems();
    if (selected.isEmpty()) {
        ShowPlainMessage(QStringLiteral("Ein keypari má veljast"));
        return nullptr;
    }
    const qint32 id = selected.first()->data(IdRole).toInt();
    const QString name = selected.first()->data(NameRole).toString();
    // Only one menu exists at a time: the previous one is deleted before the next is built, and
    // each is parented to the list it pops up on.
    delete m_menu;
    m_menu = new QMenu(list);
    // The list the request came from decides the menu: warn and lock for listed buyers, unlock for
    // locked ones.
    if (list == m_listed) {
        m_menu->setObjectName(QStringLiteral("pmAdminCreditList"));
        QAction *warn = m_menu->addAction(QStringLiteral("%1 - Send ávaring at peningur fer at mangla").arg(name));
        warn->setObjectName(QStringLiteral("miWarnBuyer"));
        // The id is captured by value, so the action acts on the row selected when the menu was
        // built, even if the lists are refilled before it is chosen.
        connect(warn, &QAction::triggered, this, [this, id] { m_session.credit().sendCreditWarning(id); });
        QAction *lock = m_menu->addAction(QStringLiteral("%1 - Læs keypara").arg(name));
        lock->setObjectName(QStringLiteral("miLockBuyer"));
        connect(lock, &QAction::triggered, this, [this, id] { m_session.credit().lockCredit(id, true); });
    } else {
        m_menu->setObjectName(QStringLiteral("pmLockedBuyers"));
        QAction *unlock = m_menu->addAction(QStringLiteral("%1 - Læs upp aftur").arg(name));
        unlock->setObjectName(QStringLiteral("miUnlockBuyer"));
        connect(unlock, &QAction::triggered, this, [this, id] { m_session.credit().lockCredit(id, false); });
    }
    return m_menu;
}
