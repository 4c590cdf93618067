#pragma once
// The buyer's purchases of the day grouped by sale place, as two HTML tables: the place table
// (per species, kg, price and amount at each place where he bought, with totals) and the lines
// table (every purchase line). Built from the merged sale list; names are escaped.
#include "mergedsalelist.h"

#include "auction/net/qlxtypes.h"
#include "shared/Pelmor_datetime.h"

#include <QList>
#include <QString>
#include <memory>
#include <vector>

// One purchase of the user.
struct TPurchaseLine
{
    qint32 FishId = 0;
    QString FishName;
    qint32 SellerNo = 0;
    QString VesselName;  // for a floor line with sub-lines: the ContainerText of its parti text
    QString VesselCode;  // empty for a floor line with sub-lines
    TDateTime Date = 0;  // landing day
    qint32 PlaceId = 0;
    QString PlaceName;
    quint8 SaleKind = 0; // 0 telephone sale, 1 floor sale
    double Qty = 0;
    double Price = 0;
};

class TPurchaseLineList
{
public:
    void Add(std::unique_ptr<TPurchaseLine> line) { m_lines.push_back(std::move(line)); }
    int Count() const { return int(m_lines.size()); }
    const TPurchaseLine &Items(int index) const { return *m_lines.at(size_t(index)); }
    void FreeItems() { m_lines.clear(); }
    // By VesselName (locale-aware, case-sensitive), then FishId, then Date.
    void Sort();
    // Over the lines that count for the sale type (2 all, 0 telephone, 1 floor).
    double SumQuantity(int saleType) const;
    double SumAmount(int saleType) const;

private:
    std::vector<std::unique_ptr<TPurchaseLine>> m_lines;
};

// Whether a line of this sale kind counts for the sale type.
bool CountsForSaleType(quint8 saleKind, int saleType);

class THTMLRepBoughtGroupedByPlace
{
public:
    // Raises EAppError "Error, not assigned to FMergedSaleList" without a merged list.
    THTMLRepBoughtGroupedByPlace(const TMergedSaleList *mergedSaleList, const TOUser *user, quint8 saleType);

    QString PlaceTable();
    QString LinesTable();
    static QString WrapPage(const QString &body);
    // The user's purchases, unsorted.
    TPurchaseLineList BuildPurchaseLines() const;

    static QString HeaderTriple();
    // " class="alternateColor"" every second call from the first after a clear.
    QString NextRowClass();

private:
    const TMergedSaleList *m_mergedSaleList;
    const TOUser *m_user;
    quint8 m_saleType;
    bool m_alternate = false;
};

// The sale type of an item of the radio group "Søluslag": "Samlað" 2, "Telefon" 0, "Gólv" 1.
// Another index raises EAppError "Invalid ItemIndex in rgrpSaleplaceTotalSaletype".
quint8 SaleTypeOfItem(int itemIndex);

// The page of purchases grouped by sale place, in memory: with both the place table, a break
// and the lines table; else the lines table with linesOnly, else the place table. Empty without
// a merged list or a user.
QString BuildGroupedByPlacePage(const TMergedSaleList *mergedSaleList, const TOUser *user, int itemIndex,
                                bool linesOnly, bool both);
