#include "lotlines.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace {

QString lit(const char *text)
{
    return QString::fromUtf8(text);
}

const QJsonObject *landingOf(const TelephoneSale &sale, const QJsonObject &line)
{
    const qint32 id = line.value(lit("LandingId")).toInt();
    for (const QJsonObject &l : sale.landings)
        if (l.value(lit("Id")).toInt() == id)
            return &l;
    return nullptr;
}

QString captionOf(const QJsonObject &landing)
{
    return landing.value(lit("VesselName")).toString().trimmed() + lit(" - ")
        + landing.value(lit("VesselCode")).toString().trimmed();
}

// Whether text holds name as a whole word (or words), whatever the case.
bool names(const QString &text, const QString &name)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return false;
    const QRegularExpression word(lit("(?<![\\p{L}\\p{N}])") + QRegularExpression::escape(n) + lit("(?![\\p{L}\\p{N}])"),
                                  QRegularExpression::CaseInsensitiveOption
                                      | QRegularExpression::UseUnicodePropertiesOption);
    return word.match(text).hasMatch();
}

// The landing's day as the dialog writes it: FishingEnd's date, "dd-mm". LandingTime is no day to
// go by: the client reads only its time of day. A landing without FishingEnd names no day.
QString landingDayOf(const QJsonObject &landing)
{
    const double fishingEnd = wireDateTime(landing.value(lit("FishingEnd")));
    return fishingEnd == 0 ? QString() : dateTimeOfWire(std::floor(fishingEnd)).toString(lit("dd-MM"));
}

// The line of the vessel list as the dialog writes it into Ships.
QString shipsLineOf(const QJsonObject &line, const QJsonObject &landing)
{
    return lit("- ") + captionOf(landing) + QLatin1Char(' ') + landingDayOf(landing) + QLatin1Char(' ')
        + line.value(lit("LineRemark")).toString();
}

bool sameKg(double a, double b)
{
    return std::fabs(a - b) < 0.5;
}

struct Candidate
{
    const QJsonObject *line;
    const QJsonObject *landing;
    double remaining;
};

} // namespace

double lineRemaining(const TelephoneSale &sale, qint32 lineId)
{
    for (const QJsonObject &line : sale.lines) {
        if (line.value(lit("Id")).toInt() != lineId)
            continue;
        double sold = 0;
        for (const QJsonObject &p : sale.purchases)
            if (p.value(lit("LineId")).toInt() == lineId)
                sold += p.value(lit("Qty")).toDouble();
        return qMax(0.0, line.value(lit("Qty")).toDouble() - sold);
    }
    return 0;
}

LotLines linesOfLot(const TelephoneSale &sale, const QJsonObject &lot)
{
    const bool mainSpecies = lot.value(lit("MainSpecies")).toBool();
    QList<Candidate> candidates;
    for (const QJsonObject &line : sale.lines) {
        const QJsonObject *landing = landingOf(sale, line);
        if (!landing || landing->value(lit("Cancelled")).toBool())
            continue;
        if (mainSpecies && !line.value(lit("MainSpecies")).toBool())
            continue;
        const double remaining = lineRemaining(sale, line.value(lit("Id")).toInt());
        if (remaining > 0)
            candidates.append({&line, landing, remaining});
    }
    auto idsOf = [](const QList<Candidate> &list) {
        QList<qint32> ids;
        for (const Candidate &c : list)
            ids.append(c.line->value(lit("Id")).toInt());
        return ids;
    };
    const double lotRemaining = lot.value(lit("RemainingQty")).toDouble();
    auto fitting = [&](const QList<Candidate> &list) {
        QList<Candidate> out;
        for (const Candidate &c : list)
            if (lotRemaining > 0 && sameKg(c.remaining, lotRemaining))
                out.append(c);
        return out;
    };

    const QString text = lot.value(lit("LotText")).toString();
    QList<Candidate> species, speciesAndVessel;
    for (const Candidate &c : std::as_const(candidates)) {
        if (!names(text, c.line->value(lit("FishName")).toString()))
            continue;
        species.append(c);
        if (text.contains(captionOf(*c.landing), Qt::CaseInsensitive)
            || names(text, c.landing->value(lit("VesselName")).toString()))
            speciesAndVessel.append(c);
    }
    // Vessel by vessel: each line of the vessel list names its landing and the line's remark, not
    // the species, which the lot text (the article's) does. The record holds 100 characters, so the
    // last line may be cut short.
    const QStringList ships = lot.value(lit("Ships")).toString().split(QRegularExpression(lit("\r?\n")), Qt::SkipEmptyParts);
    if (!ships.isEmpty()) {
        QList<Candidate> chosen;
        for (const QString &entry : ships) {
            const QString wanted = entry.trimmed();
            if (wanted.size() < 3)
                continue;
            for (const Candidate &c : std::as_const(species.isEmpty() ? candidates : species)) {
                const bool taken = std::any_of(chosen.begin(), chosen.end(),
                                               [&](const Candidate &o) { return o.line == c.line; });
                if (!taken && shipsLineOf(*c.line, *c.landing).startsWith(wanted)) {
                    chosen.append(c);
                    break;
                }
            }
        }
        if (!chosen.isEmpty())
            return {idsOf(chosen), lit("the vessels of the lot")};
    }

    auto oneOf = [&](const QList<Candidate> &list, const QString &how) -> LotLines {
        const QList<Candidate> fit = fitting(list);
        return {idsOf({fit.isEmpty() ? list.first() : fit.first()}), how};
    };
    if (!speciesAndVessel.isEmpty())
        return oneOf(speciesAndVessel, lit("species and vessel of the lot text"));
    if (!species.isEmpty()) {
        if (mainSpecies)
            return oneOf(species, lit("main species of the lot text"));
        return {idsOf(species), lit("species of the lot text")};
    }
    const QList<Candidate> fit = fitting(candidates);
    if (fit.size() == 1)
        return {idsOf(fit), lit("the lot's unsold kg")};
    if (fit.size() > 1)
        return {{}, lit("%1 unsold lines have the lot's unsold kg and the text names none of them").arg(fit.size())};
    return {{}, candidates.isEmpty() ? lit("no unsold sale line") : lit("the lot names no unsold sale line")};
}

QList<LineShare> sharesOfLot(const TelephoneSale &sale, const QList<qint32> &lineIds, const QJsonObject &lot)
{
    double wanted = -1; // every unsold kg
    for (const char *field : {"Quantity", "RemainingQty"}) {
        const double kg = lot.value(lit(field)).toDouble();
        if (std::isfinite(kg) && kg > 0)
            wanted = wanted < 0 ? kg : qMin(wanted, kg);
    }
    QList<LineShare> shares;
    for (const qint32 id : lineIds) {
        if (wanted >= 0 && wanted < 1e-6)
            break; // the lot is bought up
        double qty = lineRemaining(sale, id);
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
