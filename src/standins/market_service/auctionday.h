#pragma once
// The auction stand-in's day as sale rows of the market: the purchases that the auction server
// keeps in its day file (the format is in standins/auction_server/daypurchases.h) become rows as
// the market's own scenario writes them, with the market's ids of the vessel and the species.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The rows of the file at path; an absent file is a day without purchases. A file that cannot be
// read gives no rows and *error says why (the service logs it and answers from its scenario).
// suppliers and fishnames are the market's lists: a vessel is found by its name or its official
// number when it has no name, a species by its Faroese name; one the market does not know keeps
// the auction's number (the seller's for a vessel).
QJsonArray auctionDayRows(const QString &path, const QJsonArray &suppliers, const QJsonArray &fishnames,
                          QString *error);
