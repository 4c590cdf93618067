#pragma once
// The sale-list frame's hint lines (the details of the line a node stands for) and the colour its
// popup menu expands and collapses nodes by; pure functions over the frame's merged list.
#include "salelistcells.h"

#include <QStringList>
#include <optional>

// The lines of the hint of a node: a telephone line of the main-species tree, a telephone line of
// the sale-list tree (mackerel: TLFSale is a mackerel sale), a floor line or sub-line; none for
// any other node or a line gone since the build.
QStringList SaleNodeHintLines(const TMergedSaleList &list, const SaleNodeRef &ref, bool mackerel);

enum class ExpandColour { Blue, Black, Red };

// The colour "Expand ... linjur" judges a sale-list node by: the drawing's sums for the levels 0
// to 2, the first line of its sale place for level 3, nothing left and nothing sold below; none
// for a node without an object (the separator) or whose object is gone.
std::optional<ExpandColour> SaleNodeExpandColour(const TMergedSaleList &list, const SaleNodeRef &ref, int level);
