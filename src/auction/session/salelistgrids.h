#pragma once
// The logged-in user's own business of the day as the sale-list frame shows it: the six
// aggregations of the sale data (bought and sold, telephone and floor), the six grids made from
// them, and the on-line list. Every result is a list of copies, made fresh for one fill: nothing
// here points into the sale lists or the user list, which downloads and updates free.
#include "mergedsalelist.h"
#include "saledata.h"

#include "auction/net/qlxtypes.h"
#include "shared/Pelmor_screenformat.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// --- aggregations ---

// The user's telephone purchases summed per species, by FishId. showStikk (the check box "Samlað
// stikk sum eitt fiskaslag") counts a sampled line as its own species; cleared, each sample detail
// counts its share at the purchase's BasePrice + the detail's PriceAdd. Cancelled landings are left
// out. None without a telephone sale.
std::optional<QList<TOKeypMe>> BoughtTLFTotals(const SaleData &data, qint32 userNo, bool showStikk);

// A purchase of the user as the lines grid shows it.
struct BoughtPurchaseRow
{
    QString Caption;     // the landing's
    double FishingEnd = 0;
    QString FishName;
    qint32 FishId = 0;
    double Qty = 0;
    double Price = 0;
};
// Ordered by Caption + " " + FishId as text, case-insensitively. None without a telephone sale.
std::optional<QList<BoughtPurchaseRow>> BoughtTLFPurchases(const SaleData &data, qint32 userNo);

// A seller's telephone lines, cancelled landings included; empty for any other role. By FishId,
// then LineNo.
QList<TOSaleMe> SoldTLFLines(const SaleData &data, const TOUser &user);

// A species total of floor lines: kg, and the amount in kr (Price x Qty summed).
struct FloorTotal
{
    qint32 FishId = 0;
    QString FishName;
    double Qty = 0;
    double Amount = 0;
};
// The user's floor lines at a sale place (FishId above 0), by FishId.
QList<FloorTotal> BoughtGOLVTotals(const SaleData &data, qint32 userNo, qint32 placeId);
// The same lines, as copies: first those with a vessel name, by VesselName + " " +
// FishId, then the others by FishId, both as text, case-insensitively.
QList<TSaleLineGOLV> BoughtGOLVLines(const SaleData &data, qint32 userNo, qint32 placeId);
// What the seller has at the sale place: his sub-lines of lines that have them, his own lines of
// those that do not; by FishId.
QList<FloorTotal> SoldGOLVTotals(const SaleData &data, qint32 userNo, qint32 placeId);

// --- grids ---

// The rows of one string grid: row 0 the headers, then the data rows, then the last row (totals or
// empty). A grid without data rows of a totals grid holds the empty message alone in one cell.
struct GridContent
{
    int columns = 0;
    QList<QStringList> rows;
    QList<int> widths;          // per column; -1: the grid's default width
    int leftAlignedColumns = 1; // columns 0 .. n-1 hold text
    bool message = false;       // the single cell of the empty message (300 wide)

    QString cell(int row, int column) const { return rows.value(row).value(column); }
    // A cell of the fixed column, the header row or the last row: button face and bold.
    bool fixedCell(int row, int column) const { return message || row == 0 || column == 0 || row == rows.size() - 1; }
    // Left-aligned in the header row and the text columns, right-aligned elsewhere.
    bool leftAligned(int row, int column) const { return message || row == 0 || column < leftAlignedColumns; }
};

GridContent BoughtGOLVGrid(const QList<FloorTotal> &totals, const ScreenFormat &format = ScreenFormat::faroese());
GridContent BoughtLinesGOLVGrid(const QList<TSaleLineGOLV> &lines, const ScreenFormat &format = ScreenFormat::faroese());
GridContent BoughtTLFGrid(const QList<TOKeypMe> &totals, const ScreenFormat &format = ScreenFormat::faroese());
GridContent BoughtLinesTLFGrid(const QList<BoughtPurchaseRow> &purchases, bool mackerel,
                               const ScreenFormat &format = ScreenFormat::faroese());
GridContent SoldGOLVGrid(const QList<FloorTotal> &totals, const ScreenFormat &format = ScreenFormat::faroese());
GridContent SoldTLFGrid(const QList<TOSaleMe> &lines, const ScreenFormat &format = ScreenFormat::faroese());

// --- the on-line list ---

struct OnlineRow
{
    qint32 UserNo = 0;
    qint32 Role = 0;
    int Image = 0;      // in the main window's image list
    QStringList texts;  // "Brúkari", "Slag", "Logged in", "Klientar"
};
struct OnlineList
{
    QList<OnlineRow> rows; // in the order of the user names
    int clients = 0;       // the sum of the Clients above 0
    // "On-line (<users>/<clients>)".
    QString caption() const;
};
OnlineList BuildOnlineList(const TOUserList *users, const ScreenFormat &format = ScreenFormat::faroese());
// The order of the list by a column: names and letters locale-aware, the login time and the
// client count by character codes (so "10" comes before "9"); descending swaps the two rows.
int CompareOnlineRows(const OnlineRow &a, const OnlineRow &b, int column, bool ascending);
