#pragma once
// Which telephone sale lines a bid round sells. The lot record the auction holder's dialog sends
// names no sale line: it carries a text the holder may have edited, the main-species and sampled
// flags, the lot's and the unsold quantities and, for a lot sold vessel by vessel, the vessels. The
// server ties the round to its lines from these when the lot is activated, and the winner buys
// those lines when the round is decided.
#include "auctionscenario.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

// Where each record of the day is, by its Id, and what each line has sold: read off the day in one
// walk over its lines, landings, purchases and details. A day of twenty thousand lines is looked
// up line by line when a lot is tied or bought; a walk of the whole day for each line would take
// minutes.
struct SaleIndex
{
    explicit SaleIndex(const TelephoneSale &sale);

    // What each line of the sale is tied by, in the sale's order.
    struct Line
    {
        qint32 id = 0;
        qsizetype at = 0;       // in the sale's lines
        qsizetype landing = -1; // in the sale's landings; -1 for a line without one
        bool cancelled = false; // its landing is
        QString fishName;
        bool mainSpecies = false;
        double qty = 0;
    };
    QList<Line> lines;
    QHash<qint32, qsizetype> lineAt, landingAt, purchaseAt;
    QHash<qint32, double> soldOfLine;              // kg bought of each line
    QHash<qint32, QList<qsizetype>> detailsOfLine; // the line's sample details
    QHash<qint32, QList<qsizetype>> purchasesOfBuyer;
    qint32 highestPurchaseId = 0;

    // The kg of a sale line not bought yet; 0 for a line the sale does not hold.
    double remaining(qint32 lineId) const;
    // A purchase appended to the sale's purchases after the index was made.
    void appended(const TelephoneSale &sale);
};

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
LotLines linesOfLot(const TelephoneSale &sale, const SaleIndex &index, const QJsonObject &lot);

struct LineShare
{
    qint32 lineId = 0;
    double qty = 0;
};

// What the winner buys of each line now: the lot's kg (the smaller of its quantity and its unsold
// quantity that are above 0; every unsold kg when neither is), spread over the lines in order and
// never more than a line still has. Lines sold out in the meantime get no share.
QList<LineShare> sharesOfLot(const TelephoneSale &sale, const QList<qint32> &lineIds, const QJsonObject &lot);
QList<LineShare> sharesOfLot(const SaleIndex &index, const QList<qint32> &lineIds, const QJsonObject &lot);
