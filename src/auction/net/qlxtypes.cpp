/*
 * Gives the opcodes their log names and derives values from the user, sale and credit records. A
 * user with no buyer numbers of its own falls back to its user number. A sale's timestamp joins
 * the whole days of SaleDate with the fraction of SaleTime. A credit names either one buyer or a
 * comma-separated list of buyers.
 */
#include "qlxtypes.h"

#include "buyerkeys.h"

#include <cmath>

QString Opc2str(int opcode)
{
    switch (opcode) {
    case tcBASE_NEGOTIATE:
        return QStringLiteral("tcBASE_NEGOTIATE");
// Each QLX_OPCODES entry becomes a case that returns its own name, so the switch and the constants
// share one table.
#define QLX_OPCODE_NAME(name, value)                                                                \
    case name:                                                                                     \
        return QStringLiteral(#name);
        QLX_OPCODES(QLX_OPCODE_NAME)
#undef QLX_OPCODE_NAME
    default:
        return QStringLiteral("Opc2str: Unreconized packet:") + QString::number(opcode);
    }
}

namespace {
// Empty and whitespace-only entries are dropped, so " 3, ,4" gives "3" and "4".
QStringList splitNumbers(const QString &list)
{
    QStringList out;
    const QStringList entries = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        const QString trimmed = entry.trimmed();
        if (!trimmed.isEmpty())
            out.append(trimmed);
    }
    return out;
}
}

// TOUser ---------------------------------------------------------------------------------------

QStringList TOUser::BuyerNumberList() const
{
    if (!BuyerNumbers.isEmpty())
        return BuyerNumbers;
    return {QString::number(UserNo)};
}

// TSale ----------------------------------------------------------------------------------------

double TSale::SaleDateTime() const
{
    // Before 1899-12-30 the time of day counts away from zero, as in the date encoding itself.
    const double day = std::trunc(SaleDate);
    // For SaleDate -1.25 and SaleTime 0.5, day is -1 and time 0.5, giving -1.5.
    const double time = std::fabs(SaleTime - std::trunc(SaleTime));
    return day < 0 ? day - time : day + time;
}

// TOBuyerCredit --------------------------------------------------------------------------------

QStringList TOBuyerCredit::BuyerList() const
{
    // A positive BuyerNo wins, and BuyerNoList is then ignored.
    if (BuyerNo >= 1)
        return {QString::number(BuyerNo)};
    return splitNumbers(BuyerNoList);
}

bool TOBuyerCredit::HasBuyer(int number) const
{
    // The match is on text, so a list entry "07" does not match 7.
    return BuyerList().contains(QString::number(number));
}

bool TOBuyerCredit::IsLocked(const TBuyerLockList *locks) const
{
    // A null list means nothing is locked.
    return locks && locks->FindById(CreditId);
}
