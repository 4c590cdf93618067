/*
 * Ties a lot record from the auction holder to the telephone sale's lines, and splits a won lot's
 * kg over those lines. SaleIndex walks the sale once to map each Id to its position and to total
 * each line's sold kg; appended keeps it current as purchases are added at the end. linesOfLot
 * narrows the index's lines to unsold candidates whose landing is not cancelled. It then tries the
 * Ships list, then the names in LotText (matched as whole words by Names), then the lot's unsold
 * kg. sharesOfLot caps each chosen line at its remaining kg. The overloads that take only a
 * TelephoneSale build a fresh index on every call.
 */
#include "lotlines.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace {

QString captionOf(const QJsonObject &landing)
{
    // Joins the trimmed vessel name and code with a dash. The result is searched for in the lot
    // text and also starts each Ships line.
    return landing.value(QStringLiteral("VesselName")).toString().trimmed() + QStringLiteral(" - ")
        + landing.value(QStringLiteral("VesselCode")).toString().trimmed();
}

// Whether text holds a name as a whole word (or words), whatever the case. A day has a few dozen
// species and a few hundred vessels over thousands of lines: each name is looked for once.
class Names
{
public:
    explicit Names(const QString &text) : m_text(text) {}
    // A name looked up before is answered from m_found, so each distinct trimmed name costs at
    // most one regular expression per Names object. An empty name never matches.
    bool holds(const QString &name)
    {
        const QString n = name.trimmed();
        if (n.isEmpty())
            return false;
        const auto known = m_found.constFind(n);
        if (known != m_found.constEnd())
            return known.value();
        if (!m_text.contains(n, Qt::CaseInsensitive)) { // most names of a big day are not in the text at all
            m_found.insert(n, false);
            return false;
        }
        // The lookarounds reject a letter or digit directly before or after the name, so a name
        // found only inside a longer word does not count. The name is escaped, so its characters
        // are matched literally.
        const QRegularExpression word(QStringLiteral("(?<![\\p{L}\\p{N}])") + QRegularExpression::escape(n) + QStringLiteral("(?![\\p{L}\\p{N}])"),
                                      QRegularExpression::CaseInsensitiveOption
                                          | QRegularExpression::UseUnicodePropertiesOption);
        const bool found = word.match(m_text).hasMatch();
        m_found.insert(n, found);
        return found;
    }

private:
    QString m_text;
    // Holds the answer for every trimmed name asked about, whether it was found or not.
    QHash<QString, bool> m_found;
};

// The landing's day as the dialog writes it: FishingEnd's date, "dd-mm". LandingTime is no day to
// go by: the client reads only its time of day. A landing without FishingEnd names no day.
QString landingDayOf(const QJsonObject &landing)
{
    const double fishingEnd = wireDateTime(landing.value(QStringLiteral("FishingEnd")));
    // Only the whole day of FishingEnd is formatted, so its time of day never shifts the result.
    return fishingEnd == 0 ? QString() : dateTimeOfWire(std::floor(fishingEnd)).toString(QStringLiteral("dd-MM"));
}

// The line of the vessel list as the dialog writes it into Ships.
QString shipsLineOf(const QJsonObject &line, const QJsonObject &landing)
{
    // The remark comes after the day, so an entry in Ships can be matched against this line as a
    // prefix.
    return QStringLiteral("- ") + captionOf(landing) + QLatin1Char(' ') + landingDayOf(landing) + QLatin1Char(' ')
        + line.value(QStringLiteral("LineRemark")).toString();
}

bool sameKg(double a, double b)
{
    // Quantities less than half a kg apart count as the same. So 100.3 and 100.7 match, while 100
    // and 100.5 do not.
    return std::fabs(a - b) < 0.5;
}

// An unsold line that may belong to the lot. Its pointers point into the sale and the index, and
// stay valid only while neither of them changes.
struct Candidate
{
    const QJsonObject *line;
    const SaleIndex::Line *indexed;
    const QJsonObject *landing;
    double remaining;
};

} // namespace

// The index stores positions, not copies, so it holds only for this sale, and only until the
// sale's lists are reordered or shortened. When Ids repeat, the last position wins.
SaleIndex::SaleIndex(const TelephoneSale &sale)
{
    const QString id = QStringLiteral("Id"), lineId = QStringLiteral("LineId");
    landingAt.reserve(sale.landings.size());
    for (qsizetype i = 0; i < sale.landings.size(); ++i)
        landingAt.insert(sale.landings.at(i).value(id).toInt(), i);
    lineAt.reserve(sale.lines.size());
    lines.reserve(sale.lines.size());
    for (qsizetype i = 0; i < sale.lines.size(); ++i) {
        const QJsonObject &l = sale.lines.at(i);
        Line line;
        line.id = l.value(id).toInt();
        line.at = i;
        // A line whose LandingId names no landing gets -1, and such a line is never counted as
        // cancelled.
        line.landing = landingAt.value(l.value(QStringLiteral("LandingId")).toInt(), -1);
        line.cancelled = line.landing >= 0 && sale.landings.at(line.landing).value(QStringLiteral("Cancelled")).toBool();
        line.fishName = l.value(QStringLiteral("FishName")).toString();
        line.mainSpecies = l.value(QStringLiteral("MainSpecies")).toBool();
        line.qty = l.value(QStringLiteral("Qty")).toDouble();
        lines.append(line);
        lineAt.insert(line.id, i);
    }
    for (qsizetype i = 0; i < sale.details.size(); ++i)
        detailsOfLine[sale.details.at(i).value(lineId).toInt()].append(i);
    purchaseAt.reserve(sale.purchases.size());
    for (qsizetype i = 0; i < sale.purchases.size(); ++i) {
        const QJsonObject &p = sale.purchases.at(i);
        const qint32 pid = p.value(id).toInt();
        purchaseAt.insert(pid, i);
        // Qty is summed over every purchase of the line, so the sold total can exceed the line's
        // own qty.
        soldOfLine[p.value(lineId).toInt()] += p.value(QStringLiteral("Qty")).toDouble();
        purchasesOfBuyer[p.value(QStringLiteral("BuyerNo")).toInt()].append(i);
        highestPurchaseId = qMax(highestPurchaseId, pid);
    }
}

// Indexes only the last purchase. Call it once after each purchase is appended to the end of
// sale.purchases, with no other change made to the sale in between.
void SaleIndex::appended(const TelephoneSale &sale)
{
    const qsizetype i = sale.purchases.size() - 1;
    const QJsonObject &p = sale.purchases.at(i);
    const qint32 pid = p.value(QStringLiteral("Id")).toInt();
    purchaseAt.insert(pid, i);
    soldOfLine[p.value(QStringLiteral("LineId")).toInt()] += p.value(QStringLiteral("Qty")).toDouble();
    purchasesOfBuyer[p.value(QStringLiteral("BuyerNo")).toInt()].append(i);
    highestPurchaseId = qMax(highestPurchaseId, pid);
}

double SaleIndex::remaining(qint32 lineId) const
{
    const qsizetype at = lineAt.value(lineId, -1);
    if (at < 0)
        return 0;
    // The result is clamped at 0, so an oversold line reads as sold out: qty 500 with 520 sold
    // gives 0.
    return qMax(0.0, lines.at(at).qty - soldOfLine.value(lineId));
}

double lineRemaining(const TelephoneSale &sale, qint32 lineId)
{
    // Builds a whole index for a single lookup. Callers that check many lines should keep a
    // SaleIndex and call remaining on it.
    return SaleIndex(sale).remaining(lineId);
}

LotLines linesOfLot(const TelephoneSale &sale, const QJsonObject &lot)
{
    return linesOfLot(sale, SaleIndex(sale), lot);
}

LotLines linesOfLot(const TelephoneSale &sale, const SaleIndex &index, const QJsonObject &lot)
{
    const bool mainSpecies = lot.value(QStringLiteral("MainSpecies")).toBool();
    QList<Candidate> candidates;
    for (const SaleIndex::Line &line : index.lines) {
        // Lines without a landing, and lines of a cancelled landing, are never candidates. A
        // main-species lot also skips every line that is not main-species.
        if (line.landing < 0 || line.cancelled || (mainSpecies && !line.mainSpecies))
            continue;
        const QJsonObject *landing = &sale.landings.at(line.landing);
        // Sold kg comes from the index, not from sale.purchases, so a purchase added to the sale
        // is seen here only after appended has been called.
        const double remaining = qMax(0.0, line.qty - index.soldOfLine.value(line.id));
        if (remaining > 0)
            candidates.append({&sale.lines.at(line.at), &line, landing, remaining});
    }
    auto idsOf = [](const QList<Candidate> &list) {
        QList<qint32> ids;
        for (const Candidate &c : list)
            ids.append(c.indexed->id);
        return ids;
    };
    const double lotRemaining = lot.value(QStringLiteral("RemainingQty")).toDouble();
    // A lot without a positive RemainingQty fits no line, so every later choice that uses fitting
    // falls back to the order of the lines.
    auto fitting = [&](const QList<Candidate> &list) {
        QList<Candidate> out;
        for (const Candidate &c : list)
            if (lotRemaining > 0 && sameKg(c.remaining, lotRemaining))
                out.append(c);
        return out;
    };

    const QString text = lot.value(QStringLiteral("LotText")).toString();
    Names named(text);
    QList<Candidate> species, speciesAndVessel;
    // speciesAndVessel is a subset of species. The vessel counts when the lot text contains the
    // full caption, or names the vessel as a whole word.
    for (const Candidate &c : std::as_const(candidates)) {
        if (!named.holds(c.indexed->fishName))
            continue;
        species.append(c);
        if (text.contains(captionOf(*c.landing), Qt::CaseInsensitive)
            || named.holds(c.landing->value(QStringLiteral("VesselName")).toString()))
            speciesAndVessel.append(c);
    }
    // Vessel by vessel: each line of the vessel list names its landing and the line's remark, not
    // the species, which the lot text (the article's) does. The record holds 100 characters, so the
    // last line may be cut short.
    const QStringList ships = lot.value(QStringLiteral("Ships")).toString().split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    if (!ships.isEmpty()) {
        // When the text names no species, every candidate line is matched against the vessel list
        // instead.
        const QList<Candidate> &pool = species.isEmpty() ? candidates : species;
        QStringList shipsLines; // made once, as each entry of the list is looked for in all of them
        shipsLines.reserve(pool.size());
        for (const Candidate &c : pool)
            shipsLines.append(shipsLineOf(*c.line, *c.landing));
        QList<Candidate> chosen;
        // Each entry takes the first line of the pool, in sale order, whose Ships line starts with
        // the entry and which no earlier entry has taken. So two identical entries choose two
        // different lines. Entries shorter than 3 characters are skipped. The prefix test also
        // lets a truncated last entry match.
        for (const QString &entry : ships) {
            const QString wanted = entry.trimmed();
            if (wanted.size() < 3)
                continue;
            for (qsizetype i = 0; i < pool.size(); ++i) {
                const Candidate &c = pool.at(i);
                const bool taken = std::any_of(chosen.begin(), chosen.end(),
                                               [&](const Candidate &o) { return o.line == c.line; });
                if (!taken && shipsLines.at(i).startsWith(wanted)) {
                    chosen.append(c);
                    break;
                }
            }
        }
        // When no entry matched any line, the lot falls through to the text-based choices below.
        if (!chosen.isEmpty())
            return {idsOf(chosen), QStringLiteral("the vessels of the lot")};
    }

    // Prefers the first line whose unsold kg is the lot's, otherwise the first line of the list.
    // It is only called on a list that is not empty.
    auto oneOf = [&](const QList<Candidate> &list, const QString &how) -> LotLines {
        const QList<Candidate> fit = fitting(list);
        return {idsOf({fit.isEmpty() ? list.first() : fit.first()}), how};
    };
    if (!speciesAndVessel.isEmpty())
        return oneOf(speciesAndVessel, QStringLiteral("species and vessel of the lot text"));
    if (!species.isEmpty()) {
        if (mainSpecies)
            return oneOf(species, QStringLiteral("main species of the lot text"));
        // A lot that is not main-species takes every line whose species is named, in sale order.
        return {idsOf(species), QStringLiteral("species of the lot text")};
    }
    // When no species is named, the lot's unsold kg decides only if exactly one line fits. When
    // several lines fit, the lot is reported as ambiguous and no line is tied.
    const QList<Candidate> fit = fitting(candidates);
    if (fit.size() == 1)
        return {idsOf(fit), QStringLiteral("the lot's unsold kg")};
    if (fit.size() > 1)
        return {{}, QStringLiteral("%1 unsold lines have the lot's unsold kg and the text names none of them").arg(fit.size())};
    return {{}, candidates.isEmpty() ? QStringLiteral("no unsold sale line") : QStringLiteral("the lot names no unsold sale line")};
}

QList<LineShare> sharesOfLot(const TelephoneSale &sale, const QList<qint32> &lineIds, const QJsonObject &lot)
{
    return sharesOfLot(SaleIndex(sale), lineIds, lot);
}

QList<LineShare> sharesOfLot(const SaleIndex &index, const QList<qint32> &lineIds, const QJsonObject &lot)
{
    // -1 means no limit. Otherwise wanted is the smaller of Quantity and RemainingQty, counting
    // only values that are finite and positive. For example, Quantity 300 and RemainingQty 250
    // give 250.
    double wanted = -1; // every unsold kg
    for (const char *field : {"Quantity", "RemainingQty"}) {
        const double kg = lot.value(QLatin1String(field)).toDouble();
        if (std::isfinite(kg) && kg > 0)
            wanted = wanted < 0 ? kg : qMin(wanted, kg);
    }
    QList<LineShare> shares;
    for (const qint32 id : lineIds) {
        // An unlimited lot keeps wanted at -1 and never stops here. A limited lot stops once less
        // than 1e-6 kg is left to spread.
        if (wanted >= 0 && wanted < 1e-6)
            break; // the lot is bought up
        double qty = index.remaining(id);
        if (wanted > 0)
            qty = qMin(qty, wanted);
        if (qty <= 0)
            continue;
        shares.append({id, qty});
        if (wanted > 0)
            wanted -= qty;
    }
    return shares;
}
