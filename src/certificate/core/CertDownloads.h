#pragma once
// The catch-certificate program's downloads from the market's web service: the fishing vessels,
// the species and the buyer's sale lines for a period, each read into a new list of records.
// A download that fails shows one error box captioned "Feilboð" with the reason and gives no list;
// nothing read before the failure is kept.
#include "CertTypes.h"
#include "platform/soapclient.h"

#include <QString>
#include <memory>

// The caller passes the market address and two handlers: before each request (it sets the
// receive time-out on the client) and while the answer arrives (it drives the progress box).
std::unique_ptr<TSupplierList> DownloadSuppliers(const QString &Address, const SoapBeforePost &BeforePost,
                                                 const SoapReceivingData &ReceivingData);
std::unique_ptr<TFishList> DownloadFishNames(const QString &Address, const SoapBeforePost &BeforePost,
                                             const SoapReceivingData &ReceivingData);
// Sends both dates as whole days ("yyyy-mm-ddT00:00:00"), whatever time they carry.
std::unique_ptr<TSaleDataList> DownloadSaleData(const QString &Address, int BuyerNumber, const QString &Password,
                                                TDateTime DateFrom, TDateTime DateTo, const SoapBeforePost &BeforePost,
                                                const SoapReceivingData &ReceivingData);

// The readers of the three answers. The root may have any name. Suppliers and species start at the
// root's first "supplier" ("fishname") element, which must exist; sale lines at the first "row",
// none giving an empty list. From there every following element is one record, whatever its name.
// A required number that is missing or not a number raises EConvertError; an answer that is not
// XML, or is past the market answers' bounds, raises EAppError saying which.
// Each answer is read token by token into its records, never as a tree.
std::unique_ptr<TSupplierList> ParseSuppliers(const QString &answer);
std::unique_ptr<TFishList> ParseFishNames(const QString &answer);
std::unique_ptr<TSaleDataList> ParseSaleData(const QString &answer);
