#pragma once
// The four HTML pages of the user's own purchases and sales of the day (telephone purchases,
// telephone sales, floor purchases and floor sales at one sale place), built from the
// aggregations of the sale data, and the rules of who may run each. Pure functions returning the
// page text; names from the server (species, vessels, places, users) are escaped. The figures
// are those of the sale-list frame's grids, from the same aggregations.
#include "saledata.h"
#include "salelistgrids.h"

#include "auction/net/auctionroles.h"
#include "auction/net/floorsale.h"
#include "shared/Pelmor_datetime.h"

#include <QList>
#include <QString>
#include <optional>

enum class SalesReport { KeyptTLF, SeltTLF, KeyptGOLV, SeltGOLV };

// Telephone reports: every role but the auction holder and accounting; floor purchases: buyers;
// floor sales: sellers.
bool SalesReportRunsFor(SalesReport report, std::optional<UserRole> role);
// The fixed file name in the program folder ("htmlRep.html" to "htmlRep4.html").
QString SalesReportFile(SalesReport report);
// The HTML window's caption: the user's name, " keypt á sølu: " or " selt á sølu: ", the sale id.
QString SalesReportCaption(SalesReport report, const QString &userName, qint32 saleId);

// What every page says of whom and when.
struct SalesReportHeader
{
    qint32 saleId = 0;
    qint32 userNo = 0;
    QString userName;
    TDateTime now = 0;
};

// The user's telephone purchases: the totals per species and the purchases themselves. In a
// mackerel sale the landing day is left out.
QString KeyptTLFPage(const SalesReportHeader &header, const QList<TOKeypMe> &totals,
                     const QList<BoughtPurchaseRow> &purchases, bool mackerelSale);
// The seller's telephone lines.
QString SeltTLFPage(const SalesReportHeader &header, const QList<TOSaleMe> &lines);
// The buyer's floor purchases at a sale place: the totals per species and the lines. Without a
// place every tag is empty.
QString KeyptGOLVPage(const SalesReportHeader &header, const std::optional<QString> &placeName,
                      const QList<FloorTotal> &totals, const QList<TSaleLineGOLV> &lines);
// The seller's floor sales at a sale place, totals per species as above.
QString SeltGOLVPage(const SalesReportHeader &header, const std::optional<QString> &placeName,
                     const QList<FloorTotal> &totals);

