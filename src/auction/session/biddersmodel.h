#pragma once
// The grid of bidding users ("Við í boði"): two bidders to a row, or, in a mackerel sale for
// everyone but the auction holder, one cell that only says whether anybody bids. A cell holds the
// client id of its bidder and looks the name up again in the auction-user list each time; what a
// cell shows (text, colour, bold, lamp) comes from BidderCellFor.
#include "auctiondata.h"

#include <QAbstractTableModel>
#include <functional>
#include <map>
#include <utility>

// What the cells depend on besides their bidder, read when a cell is shown.
struct BidderGridContext
{
    bool HasSale = false;      // the telephone sale's header has arrived
    bool MackerelSale = false;
    bool Holder = false;       // the auction holder sees the names in a mackerel sale too
    int BiddingCount = 0;      // auction users bidding now
    bool HasLot = false;       // a lot is on the clock
};

enum class BidderColour { None, White, Lime };

// One painted cell. Without a sale header nothing is painted; otherwise the cell is black with
// bold text in Colour, and Lamp puts a round lamp of that colour before the text.
struct BidderCell
{
    bool Painted = false;
    QString Text;
    BidderColour Colour = BidderColour::None;
    bool Bold = false;
    bool Lamp = false;
};

// The cell at (row, column) whose bidder is called name (empty for an empty cell).
BidderCell BidderCellFor(const BidderGridContext &context, int row, int column, const QString &name);

class BiddersModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Role {
        PaintedRole = Qt::UserRole + 1, // bool
        ColourRole,                     // int of BidderColour
        BoldRole,                       // bool
        LampRole,                       // bool
        ClientIdRole,                   // int, -1 for an empty cell
    };

    BiddersModel(TAuctionData data, std::function<BidderGridContext()> context, QObject *parent = nullptr);

    // Every cell emptied; then the grid's size.
    void Clear();
    // The bidding users, in list order, two to a row (mackerel: one cell and no names).
    void Fill(bool namesShown, const QList<int> &clientIds);
    // A new size that keeps the cells inside it.
    void Resize(int columns, int rows);
    // The context changed (a lot, the sale): every cell is shown anew.
    void Refresh();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QString nameAt(int row, int column) const;

    TAuctionData m_data;
    std::function<BidderGridContext()> m_context;
    int m_columns = 2;
    int m_rows = 1;
    std::map<std::pair<int, int>, int> m_cells; // (row, column) -> client id
};
