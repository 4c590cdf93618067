/*
 * Presents a GridContent and an OnlineList to Qt views as flat tables. GridContentModel answers
 * the display, alignment and FixedRole roles from GridContent's cell, leftAligned and fixedCell
 * helpers. OnlineListModel serves each row's texts, image index and user number, and reorders its
 * rows in place. Both replace their content through a full model reset.
 */
#include "salelistgridmodels.h"

#include <algorithm>

void GridContentModel::SetContent(const GridContent &content)
{
    beginResetModel();
    m_content = content;
    endResetModel();
}

int GridContentModel::rowCount(const QModelIndex &parent) const
{
    // Flat table: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_content.rows.size());
}

int GridContentModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_content.columns;
}

QVariant GridContentModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_content.cell(index.row(), index.column());
    case Qt::TextAlignmentRole:
        // AlignTop is combined with left or right as leftAligned decides, and the flags are
        // returned as an int.
        return (Qt::AlignTop | (m_content.leftAligned(index.row(), index.column()) ? Qt::AlignLeft : Qt::AlignRight)).toInt();
    case FixedRole:
        return m_content.fixedCell(index.row(), index.column());
    default:
        return {};
    }
}

void OnlineListModel::SetList(const OnlineList &list)
{
    beginResetModel();
    m_list = list;
    endResetModel();
}

void OnlineListModel::SortRows(int column, bool ascending)
{
    // Sorting only reorders rows, so it is announced as a layout change rather than a reset.
    emit layoutAboutToBeChanged();
    std::stable_sort(m_list.rows.begin(), m_list.rows.end(), [&](const OnlineRow &a, const OnlineRow &b) {
        return CompareOnlineRows(a, b, column, ascending) < 0;
    });
    emit layoutChanged();
}

int OnlineListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_list.rows.size());
}

int OnlineListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant OnlineListModel::data(const QModelIndex &index, int role) const
{
    // Row bounds are checked before at() is used.
    if (!index.isValid() || index.row() >= m_list.rows.size())
        return {};
    const OnlineRow &row = m_list.rows.at(index.row());
    switch (role) {
    // value() gives an empty string for a column past the row's texts.
    case Qt::DisplayRole: return row.texts.value(index.column());
    case ImageRole: return row.Image;
    case UserNoRole: return row.UserNo;
    default: return {};
    }
}

QVariant OnlineListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *const titles[] = {"Brúkari", "Slag", "Logged in", "Klientar"};
    // Section bounds match the four columns that columnCount reports.
    return section >= 0 && section < 4 ? QString::fromUtf8(titles[section]) : QVariant();
}
