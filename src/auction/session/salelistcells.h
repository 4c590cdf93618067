#pragma once
// What each row of the sale-list frame's trees shows: the node kinds, the reference a node holds
// (indexes into the frame's own merged list, line keys, ids and floor line numbers, never a
// pointer into the sale data), and the pure functions that turn a node into its texts per column,
// its colour and its marks. The views only paint what these say; a node whose object an update
// has removed shows nothing until the views are rebuilt.
#include "mergedsalelist.h"
#include "shared/Pelmor_screenformat.h"

#include <QString>
#include <QStringList>

// The colour a row is drawn in, before selection: the client maps it to red (yellow when
// selected and focused), blue (sky blue), lime, grey (the selection's own text colour when
// selected), or the tree's own text colour.
enum class SoldShade : quint8 { Plain, Red, Blue, Lime, Grey };

// The sale-list tree ("Sølulisti"): nothing left red, partly sold blue, nothing sold plain.
SoldShade SaleListShade(double remaining, double sold);
// A species of the main-species tree: the sums of its lines' quantity and remaining.
SoldShade MainSpeciesShade(double qty, double remaining);
// A line or sample detail of the main-species tree, from the price status, remaining and sold
// figures: below the minimum price and sold out red, partly sold blue, at or above it and sold
// out lime, otherwise plain.
SoldShade MainLineShade(double status, double remaining, double sold);
// The figures MainLineShade judges a line by: the line's own while its landing has fewer than two
// main lines, the landing's main-line figures otherwise.
SoldShade MainLineShadeOf(const TTLFSaleLine &line);

// Kilograms: "#,###" (nothing for 0); "selt" where a remaining quantity is exactly 0.
QString KgText(double kg, const ScreenFormat &format);
QString RemainingText(double remaining, const ScreenFormat &format);
// Prices "#,###0.00", shares "#,###%".
QString PriceText(double price, const ScreenFormat &format);
QString PercentText(double percent, const ScreenFormat &format);

enum class SaleNodeKind : quint8 {
    // "Sølulisti", levels 0 to 6.
    Block,
    Separator,          // "2x-" after each block
    Article,
    TelephoneLots,      // "Telefon"
    FloorLots,          // "Gólv"
    TelephonePlace,
    FloorPlace,
    TelephoneLine,
    FloorCatchMethod,
    SaleDetail,
    FloorLine,
    FloorSubLine,
    // "Høvuðsfiskasløg", levels 0 to 2.
    MainSpecies,
    MainLine,
    MainDetail,
    // "Ógilda".
    CancelledLine,
};

// What a node stands for. block and article index the merged list the views were built from;
// telephone lines are known by Key, sample details by Id, floor lines by their running LineNo and
// sub-lines by position under it.
struct SaleNodeRef
{
    SaleNodeKind kind = SaleNodeKind::Separator;
    int block = -1;
    int article = -1;
    qint32 placeId = -1;
    QString catchMethod;
    quint64 lineKey = 0;
    qint32 detailId = 0;
    qint32 floorLineNo = 0;
    int subLine = -1;
};

// The columns of the three views, in order, with the header widths in pixels.
struct SaleColumn
{
    const char *title;
    int width;
};
enum class SaleTree { MainSpecies, SaleList, Cancelled };
QList<SaleColumn> SaleTreeColumns(SaleTree tree);
// The sale-list columns 4 to 7 ("V.byr." to "A.stað") are 0 wide in a mackerel sale.
int SaleListColumnWidth(int column, bool mackerel);

struct SaleNodeCells
{
    QStringList texts;  // one per column of the node's tree; empty where nothing is drawn
    QString second;     // a floor line's seller, drawn after its line number
    SoldShade shade = SoldShade::Plain;
    bool bold = false;
    bool italic = false;
    bool star = false;      // "*": the line has a remark
    bool sampled = false;   // a sampled main line: its first pixels are left in the window colour
    bool separator = false; // the "2x-" line
    bool gone = false;      // the object was removed since the views were built
};

// The drawing decisions of one node. mackerel: TLFSale is a mackerel sale.
SaleNodeCells SaleNodeCellsOf(const TMergedSaleList &list, const SaleNodeRef &ref, bool mackerel,
                              const ScreenFormat &format = ScreenFormat::faroese());

// The lines a place or catch-method node sums over, from its article.
QList<const TTLFSaleLine *> TelephonePlaceLines(const TArticle &article, qint32 placeId);
QList<const TSaleLineGOLV *> FloorPlaceLines(const TArticle &article, qint32 placeId);
QList<const TSaleLineGOLV *> FloorCatchMethodLines(const TArticle &article, qint32 placeId, const QString &catchMethod);
// The sample detail with this id of the line; none when there is none.
const TStikkDetails *DetailOf(const TTLFSaleLine &line, qint32 detailId);
// The floor line with this LineNo, or its sub-line at that position; none when gone.
const TSaleLineGOLV *FloorLineOf(const SaleData &data, qint32 lineNo, int subLine = -1);
