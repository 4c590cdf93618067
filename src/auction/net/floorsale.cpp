/*
 * Sums the landing lines of a parti, gives each floor-sale line a running number, and finds the
 * earliest landing or fishing-start date among a line's sub-lines, or the line's own date when it
 * has none.
 */
#include "floorsale.h"

#include <QDate>
#include <algorithm>

// TParti ----------------------------------------------------------------------------------------

double TParti::QtySum() const
{
    double sum = 0;
    for (const TAvrLine &line : Items)
        if (line.FishId > 0)
            sum += line.Qty;
    return sum;
}

double TParti::RatedSum() const
{
    double sum = 0;
    for (const TAvrLine &line : Items)
        if (line.FishId > 0)
            sum += line.Qty * Price;
    return sum;
}

// TSaleLineGOLV ---------------------------------------------------------------------------------

namespace {
// Shared by every TSaleLineGOLV and never reset, so numbers keep rising for as long as the program
// runs.
int lastLineNo = 0;

double farFuture()
{
    // Starts the minimum above any realistic date counted in days from 1899-12-30; it is computed
    // only once.
    static const double days = double(QDate(1899, 12, 30).daysTo(QDate(2525, 1, 1)));
    return days;
}
}

TSaleLineGOLV::TSaleLineGOLV() : LineNo(++lastLineNo) {}

double TSaleLineGOLV::EarliestAvrDate() const
{
    if (SubLines.empty())
        return LandingDate;
    double earliest = farFuture();
    for (const TSaleLineGOLV &sub : SubLines)
        earliest = std::min(earliest, sub.LandingDate);
    return earliest;
}

double TSaleLineGOLV::EarliestVBDate() const
{
    if (SubLines.empty())
        return FishingStart;
    double earliest = farFuture();
    for (const TSaleLineGOLV &sub : SubLines)
        earliest = std::min(earliest, sub.FishingStart);
    return earliest;
}
