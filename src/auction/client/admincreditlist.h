#pragma once
// The auction holder's and accounting's credit lists on the tab "Keyparar": lbAdminCreditList
// (the listed buyers, coloured by their available share) and lbLockedBuyers (bold), both
// owner-drawn, with their popup menus (warn, lock, unlock). Rows hold the credit record's id; the
// session's summaries (SessionCredit::adminCreditSummaries) are what is shown.
#include <QObject>
#include <QStyledItemDelegate>

class AuctionSession;
class QListWidget;
class QMenu;
struct TAdminCreditList;

class AdminCreditRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class TAdminCreditLists : public QObject
{
    Q_OBJECT
public:
    // Item data: the credit id, and the three texts of a row.
    enum Role { IdRole = Qt::UserRole, ShareRole, NameRole, AvailableRole };

    TAdminCreditLists(AuctionSession &session, QListWidget *listed, QListWidget *locked, QObject *parent = nullptr);
    // FillAdminCreditList as the lists show it: hidden while refilled, the selection kept by id.
    void Render();
    // The popup menu of a list for its selected row; none ("Ein keypari má veljast") without one.
    QMenu *MenuFor(QListWidget *list);

private:
    void fillList(QListWidget *list, const QList<TAdminCreditList> &rows, bool locked);
    AuctionSession &m_session;
    QListWidget *m_listed;
    QListWidget *m_locked;
    QMenu *m_menu = nullptr;
};
