/*
 * Builds the bidder grid's cells from a map of (row, column) to client id, filled two to a row.
 * Names are looked up in the auction-user list, and the look of each cell comes from BidderCellFor
 * and a context function, both read again whenever a view asks for a cell. Fill, Clear and Resize
 * reset the whole model, while Refresh only asks views to redraw. The ClientIdRole comes straight
 * from the map.
 */
#include "biddersmodel.h"

BidderCell BidderCellFor(const BidderGridContext &context, int row, int column, const QString &name)
{
    BidderCell cell;
    // With no sale header the default cell is returned: unpainted, empty text, no colour, not bold
    // and no lamp.
    if (!context.HasSale)
        return cell;
    cell.Painted = true;
    cell.Bold = true;
    // A mackerel sale is white for everyone, the auction holder included; any other sale is lime.
    cell.Colour = context.MackerelSale ? BidderColour::White : BidderColour::Lime;
    // Only the top-left cell gets text here, and only while at least one user bids. Every other
    // cell stays painted but empty.
    if (context.MackerelSale && !context.Holder) {
        // Nobody may learn who bids: one cell says whether one or more do.
        if (row == 0 && column == 0 && context.BiddingCount > 0)
            cell.Text = context.BiddingCount == 1 ? QStringLiteral("1 keypari við") : QStringLiteral("Fleiri keyparar við");
    } else if (context.HasLot && !name.trimmed().isEmpty()) {
        cell.Text = name;
        cell.Lamp = true;
    }
    return cell;
}

BiddersModel::BiddersModel(TAuctionData data, std::function<BidderGridContext()> context, QObject *parent)
    : QAbstractTableModel(parent), m_data(data), m_context(std::move(context))
{
}

void BiddersModel::Clear()
{
    beginResetModel();
    m_cells.clear();
    endResetModel();
}

// With 3 ids there are 2 rows, filled as (0,0), (0,1), (1,0). With 4 ids there are 3 rows, and the
// last row is empty. When names are not shown the grid is one cell and no client id is kept.
void BiddersModel::Fill(bool namesShown, const QList<int> &clientIds)
{
    beginResetModel();
    m_cells.clear();
    if (!namesShown) {
        m_columns = 1;
        m_rows = 1;
    } else {
        m_columns = 2;
        m_rows = int(clientIds.size()) / 2 + 1;
        for (int cell = 0; cell < clientIds.size(); ++cell)
            m_cells[{cell / 2, cell % 2}] = clientIds.at(cell);
    }
    endResetModel();
}

// Cells that fall outside the new size are erased, and those inside keep their client ids.
void BiddersModel::Resize(int columns, int rows)
{
    beginResetModel();
    m_columns = columns;
    m_rows = rows;
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        if (it->first.first >= rows || it->first.second >= columns)
            it = m_cells.erase(it);
        else
            ++it;
    }
    endResetModel();
}

void BiddersModel::Refresh()
{
    // An empty grid is skipped because index(-1, ...) would give an invalid range.
    if (m_rows > 0 && m_columns > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1));
}

int BiddersModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

int BiddersModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_columns; }

// A cell with no client id, no user list or an id the list no longer has yields an empty name.
// BidderCellFor treats an empty name as an empty cell.
QString BiddersModel::nameAt(int row, int column) const
{
    const auto it = m_cells.find({row, column});
    if (it == m_cells.end() || !m_data.AuctionUsers)
        return QString();
    const TAuctionUser *user = m_data.AuctionUsers->FindByClientId(it->second);
    return user ? user->UserName : QString();
}

QVariant BiddersModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == ClientIdRole) {
        const auto it = m_cells.find({index.row(), index.column()});
        // The client id comes from the map alone, without the context, so it is answered even when
        // nothing is painted.
        return it == m_cells.end() ? -1 : it->second;
    }
    if (role != Qt::DisplayRole && role != PaintedRole && role != ColourRole && role != BoldRole && role != LampRole)
        return {};
    // The context function runs once for each cell and role queried. Without a function, a default
    // context makes every cell unpainted.
    const BidderCell cell = BidderCellFor(m_context ? m_context() : BidderGridContext{}, index.row(), index.column(),
                                          nameAt(index.row(), index.column()));
    switch (role) {
    case Qt::DisplayRole: return cell.Text;
    case PaintedRole: return cell.Painted;
    case ColourRole: return int(cell.Colour);
    case BoldRole: return cell.Bold;
    case LampRole: return cell.Lamp;
    default: return {};
    }
}
