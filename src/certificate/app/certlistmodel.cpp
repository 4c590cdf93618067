/*
 * Presents one state list as a Qt table model over a shared snapshot of CertRow values, where each
 * row is an index into that snapshot. refill takes a new snapshot, keeps the entries whose status
 * and search match, and then sorts by the list's default column. sortBy and clickColumn reorder
 * those indexes and move the view's persistent indexes with them. All lookups by row go through
 * rowAt, so a row always means the current sorted position.
 */
#include "certlistmodel.h"

#include <algorithm>

CertListModel::CertListModel(CertList list, QObject *parent) : QAbstractTableModel(parent), m_list(list)
{
    m_sortColumn = DefaultSortColumn(list);
}

void CertListModel::refill(const Snapshot &snapshot, const QString &searchText, bool searchPanelVisible)
{
    // The reset brackets the whole swap, so views never see m_rows pointing into a snapshot other
    // than m_snapshot. A null snapshot leaves the list empty.
    beginResetModel();
    m_snapshot = snapshot;
    m_rows.clear();
    const TCertStatus status = ListStatus(m_list);
    if (m_snapshot) {
        const int n = int(m_snapshot->size());
        for (int i = 0; i < n; ++i) {
            // The stored value is the snapshot position i, not the row itself, so no CertRow is
            // copied.
            const CertRow &row = (*m_snapshot)[size_t(i)];
            if (row.status == status && MatchesSearch(row, searchText, searchPanelVisible))
                m_rows.push_back(i);
        }
    }
    endResetModel();
    // A refill forgets the user's sort.
    sortBy(DefaultSortColumn(m_list), false);
}

void CertListModel::clickColumn(int column)
{
    // Clicking the sorted column flips its direction, so ascending becomes descending. Clicking
    // any other column, for example moving from column 2 to column 5, starts that column
    // ascending.
    if (column == m_sortColumn)
        sortBy(column, !m_ascending);
    else
        sortBy(column, true);
}

void CertListModel::sortBy(int column, bool ascending)
{
    const QList<CertColumn> &columns = ListColumns(m_list);
    // An out-of-range column leaves the sort column, the direction and the order as they were.
    if (column < 0 || column >= columns.size())
        return;
    m_sortColumn = column;
    m_ascending = ascending;
    const CertColumn key = columns[column];
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // Rows are followed by their place in the snapshot: a copied file may hold one id twice.
    std::vector<int> snapshotRows;
    snapshotRows.reserve(size_t(before.size()));
    // Each persistent index is recorded as the snapshot position it shows. The sort then moves
    // positions, and the lookup below finds where each one landed.
    for (const QModelIndex &index : before)
        snapshotRows.push_back(m_rows[size_t(index.row())]);
    // The sort is stable, and descending uses c > 0 rather than negating the comparison. In both
    // directions, rows with equal keys keep the order they had before.
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](int a, int b) {
        const int c = CompareRows((*m_snapshot)[size_t(a)], (*m_snapshot)[size_t(b)], key);
        return ascending ? c < 0 : c > 0;
    });
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after << index(int(std::find(m_rows.begin(), m_rows.end(), snapshotRows[size_t(i)]) - m_rows.begin()),
                       before[i].column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QString CertListModel::certificateId(int row) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return {};
    return rowAt(row).id;
}

int CertListModel::certificateOccurrence(int row) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return 0;
    return rowAt(row).occurrence;
}

CertRef CertListModel::certificate(int row) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return {};
    const CertRow &r = rowAt(row);
    return {r.id, r.occurrence, r.number, r.status};
}

// This returns the first row with that id in the current sort order. When a file repeats an id,
// use rowOf to pick a particular occurrence.
int CertListModel::rowOfId(const QString &id) const
{
    for (int i = 0; i < int(m_rows.size()); ++i)
        if (rowAt(i).id == id)
            return i;
    return -1;
}

int CertListModel::rowOf(const QString &id, int occurrence) const
{
    for (int i = 0; i < int(m_rows.size()); ++i)
        if (rowAt(i).id == id && rowAt(i).occurrence == occurrence)
            return i;
    return -1;
}

int CertListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CertListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(ListColumns(m_list).size());
}

QVariant CertListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const CertColumn column = ListColumns(m_list)[index.column()];
    if (role == Qt::DisplayRole)
        return rowAt(index.row()).cell(column);
    if (role == Qt::TextAlignmentRole)
        return int((ColumnRightAligned(column) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    // Qt::UserRole gives the row's certificate id in every column.
    if (role == Qt::UserRole)
        return rowAt(index.row()).id;
    return {};
}

QVariant CertListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    const CertColumn column = ListColumns(m_list)[section];
    if (role == Qt::DisplayRole)
        return ColumnCaption(m_list, column);
    if (role == Qt::TextAlignmentRole)
        return int((ColumnRightAligned(column) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return {};
}
