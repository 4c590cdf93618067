#pragma once
// Turning the records of a finished sale-list download into the day's sale data, and the floor-sale
// lines the merged list and the sale-list frame show, built from the partis, their landing lines and
// the landings.
#include "saledata.h"
#include "salelistdownload.h"

#include <memory>

// Name lookups over the loaded floor lists: the name of the first record with the id, empty when
// there is none (or no list).
QString CatchMethodNameOf(const SaleData &data, qint32 id);
QString IlotNameOf(const SaleData &data, qint32 id);
QString PlaceNameOf(const SaleData &data, quint16 id);
QString FishNameOf(const SaleData &data, qint32 fishId);
QString PortNameOf(const SaleData &data, qint32 id);
// The fish group of the species in FishNames; -1 when the species is not there.
qint32 FishGroupOf(const SaleData &data, qint32 fishId);

// Rebuilds GOLVLines from Partis, Avrs and the lookups: one line per parti, in PartiLineNo order; a
// parti of several landing lines gets a sub-line per landing line and the catch method that weighs
// most. A parti without landing lines keeps its own fields only; a landing line whose landing is
// not loaded leaves the landing's fields empty. Without Partis, GOLVLines is an empty list.
void BuildFloorSaleLines(SaleData &data);

// The day's sale data from a finished download. sorts is the order the server sent just before
// the download (opcode 368). A day without a telephone sale gets an empty telephone header (no
// id, no date, no flags: nothing of an earlier day's header survives) and no telephone landings;
// a day without a floor sale gets an empty floor header and no floor lists or lines. The records
// the download kept of an earlier day's steps are not looked at for a sale that is absent.
std::unique_ptr<SaleData> BuildSaleData(const SaleListDownload &download, const TSaleListSortList &sorts);
