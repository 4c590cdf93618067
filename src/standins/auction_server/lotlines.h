#pragma once
// Which telephone sale lines a bid round sells. The lot record the auction holder's dialog sends
// names no sale line: it carries a text the holder may have edited, the main-species and sampled
// flags, the lot's and the unsold quantities and, for a lot sold vessel by vessel, the vessels. The
// server ties the round to its lines from these when the lot is activated, and the winner buys
// those lines when the round is decided.
#include "auctionscenario.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// The kg of a sale line not bought yet; 0 for a line the sale does not hold.
double lineRemaining(const TelephoneSale &sale, qint32 lineId);

struct LotLines
{
    QList<qint32> lineIds; // in the sale's order; empty when the lot names no line for certain
    QString reason;        // how they were found, or why none was, for the server's log
};

// The unsold lines of landings that are not cancelled, chosen by, in this order:
// - the vessels of the lot (its Ships text), one line each, of the species the text names;
// - the lines whose species and vessel the lot text names;
// - the lines whose species it names: a main-species lot takes one of them (the one whose unsold
//   kg is the lot's, or else the first), any other lot all of them (an article's round);
// - a text that names no species (the holder rewrote it): the one line whose unsold kg is the lot's.
// A main-species lot only takes main-species lines.
LotLines linesOfLot(const TelephoneSale &sale, const QJsonObject &lot);

struct LineShare
{
    qint32 lineId = 0;
    double qty = 0;
};

// What the winner buys of each line now: the lot's kg (the smaller of its quantity and its unsold
// quantity that are above 0; every unsold kg when neither is), spread over the lines in order and
// never more than a line still has. Lines sold out in the meantime get no share.
QList<LineShare> sharesOfLot(const TelephoneSale &sale, const QList<qint32> &lineIds, const QJsonObject &lot);
