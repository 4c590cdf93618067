/*
 * Table model of the lot list, keeping copies of TLotInfo rows newest first. AddLotRow prepends
 * one row, FillLotList rebuilds every row from a lot list in reverse, and UpdateLotRow patches the
 * result columns of a row matched by RecId. data and headerData both go through the static
 * CellText and HeaderText, which other code may call without a model. Callers who need the live
 * lot resolve a row's RecId against a current lot list with LotOfRow.
 */
#include "lotlistmodel.h"

#include "shared/Pelmor_conversions.h"

namespace {
QString screenNumber(double value) { return FormatNumber(2, value); }
}

LotListModel::LotListModel(QObject *parent) : QAbstractTableModel(parent) {}

QString LotListModel::IntervallText(const TLotInfo &lot)
{
    return screenNumber(lot.IntervallDown) + QStringLiteral(" / ") + screenNumber(lot.IntervallUp);
}

QString LotListModel::CellText(const TLotInfo &lot, int column)
{
    switch (column) {
    case ColFish: return lot.LotText;
    case ColPriceBegin: return screenNumber(lot.PriceBegin);
    case ColIntervall: return IntervallText(lot);
    // The final price stays blank until the lot is marked sold.
    case ColPriceEnd: return lot.Sold ? screenNumber(lot.PriceEnd) : QString();
    case ColWinner: return lot.Winner;
    default: return QString();
    }
}

QString LotListModel::HeaderText(int column)
{
    switch (column) {
    case ColFish: return QStringLiteral("Fiskur");
    case ColPriceBegin: return QStringLiteral("Byrjunar prísur");
    case ColIntervall: return QStringLiteral("Intervall");
    case ColPriceEnd: return QStringLiteral("Endaligur prísur");
    case ColWinner: return QStringLiteral("Keypari");
    default: return QString();
    }
}

void LotListModel::AddLotRow(const TLotInfo &lot)
{
    // The insert is announced at row 0 because the row is prepended; views shift the existing rows
    // down by one.
    beginInsertRows({}, 0, 0);
    m_rows.prepend(lot);
    endInsertRows();
}

void LotListModel::FillLotList(const TLotInfoList *lots)
{
    beginResetModel();
    m_rows.clear();
    if (lots) {
        m_rows.reserve(lots->Count());
        // Walking the list backwards puts its last item on top. Example: items 0, 1, 2 become rows
        // 2, 1, 0.
        for (int i = lots->Count() - 1; i >= 0; --i)
            m_rows.append(lots->Items(i));
    }
    endResetModel();
}

void LotListModel::UpdateLotRow(const TLotInfo *lot)
{
    if (!lot)
        return;
    for (int row = 0; row < m_rows.size(); ++row) {
        TLotInfo &shown = m_rows[row];
        // Rows are matched by RecId only, and the first match from the top ends the search.
        if (shown.RecId != lot->RecId)
            continue;
        shown.PriceEnd = lot->PriceEnd;
        shown.Sold = lot->Sold;
        shown.Winner = lot->Winner;
        // ColPriceEnd and ColWinner are adjacent in the Column enum, so one range covers both
        // changed columns.
        emit dataChanged(index(row, ColPriceEnd), index(row, ColWinner), {Qt::DisplayRole});
        return;
    }
}

int LotListModel::RecIdOfRow(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).RecId : -1;
}

TLotInfo *LotListModel::LotOfRow(int row, const TLotInfoList *lots) const
{
    if (!lots || row < 0 || row >= m_rows.size())
        return nullptr;
    // The lot is looked up in the list the caller gives, so the result reflects that list rather
    // than the copy held in the row.
    return lots->FindById(m_rows.at(row).RecId);
}

// The model is flat: any valid parent has no rows and no columns.
int LotListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int LotListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant LotListModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid indexes and any index that has a parent.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TLotInfo &lot = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return CellText(lot, index.column());
    case RecIdRole: return lot.RecId;
    default: return {};
    }
}

QVariant LotListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return HeaderText(section);
}
