#pragma once
// The auction's day as the market stand-in serves it. A real market books every purchase of its
// auction and its web service hands them out; the two stand-ins share that through one small JSON
// file that the auction server rewrites whenever a purchase changes and the market service reads
// on every sale-data request:
//   {"purchases": [{"purchaseId", "lineId", "landingId", "saleId", "saleDate", "fishId", "fishName",
//                   "vesselName", "vesselCode", "sellerNo", "landingDate", "catchStart", "catchEnd",
//                   "sampled", "buyerNo", "buyerName", "weight", "price"}, ...]}
// Dates are "yyyy-MM-ddTHH:mm:ss" (the sale's and the landing's) or "yyyy-MM-dd" (the catch).
#include "auctionscenario.h"

#include <QByteArray>

// The file's text for the telephone sale of the scenario: every purchase of a landing that is not
// cancelled, in the sale's order. A purchase with a number that is not finite is left out.
QByteArray dayPurchasesJson(const AuctionScenario &scenario);
