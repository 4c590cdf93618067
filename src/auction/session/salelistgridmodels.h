#pragma once
// Item models over what the sale-list frame's grids and on-line list show: each holds copies (the
// texts of a GridContent, the rows of an OnlineList), so nothing a view draws can point into a
// list that a download or an update has freed.
#include "salelistgrids.h"

#include <QAbstractTableModel>

class GridContentModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Roles { FixedRole = Qt::UserRole + 1 };
    using QAbstractTableModel::QAbstractTableModel;

    void SetContent(const GridContent &content);
    const GridContent &Content() const { return m_content; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // The text, its alignment (left in the header row and the text columns, else right), and
    // FixedRole for the cells of the fixed column, the header row and the last row.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    GridContent m_content;
};

class OnlineListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Roles { ImageRole = Qt::UserRole + 1, UserNoRole };
    using QAbstractTableModel::QAbstractTableModel;

    void SetList(const OnlineList &list);
    const OnlineList &List() const { return m_list; }
    // Orders the rows by CompareOnlineRows (a stable sort).
    void SortRows(int column, bool ascending);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    OnlineList m_list;
};
