/*
 * Checks typed editor fields, proposes a sale period and merges chosen sale lines into a
 * certificate's three lists, all without widgets. MergeSaleLines looks up each line's vessel and
 * species and hands it to MergeAdvancedLine or MergeSimpleLine by vessel length, then sorts the
 * lists. ApplyProductCode and MultiplyWeights change a grid's dataset in place and return the
 * changed row numbers, so the caller can tell the views. DistinctValues and MultiplyWeights
 * compare values with case folding in the same way, so an entry from the one matches the lines
 * that the other changes.
 */
#include "editorlogic.h"

#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_dateentry.h"
#include "shared/Pelmor_screenformat.h"

#include <QSet>

#include <algorithm>

QString NormalizeDateText(const QString &text)
{
    // The untrimmed text is returned, so a field of only spaces keeps its spaces.
    if (text.trimmed().isEmpty())
        return text;
    TDateTime value = 0;
    bool ok = false;
    // An EAppError from the parser counts as no date, so every failure ends in the one message
    // below.
    try {
        ok = TryDateEntry(text, value, ScreenFormat::current());
    } catch (const EAppError &) {
        ok = false;
    }
    if (!ok)
        throw EAppError(QStringLiteral("skeiv dagfesting: ") + text);
    return FormatDateDMY(QString(), value);
}

void CheckImoText(const QString &text)
{
    if (text.trimmed().isEmpty())
        return;
    // The text is trimmed before conversion, so " 9074729 " is read as the number.
    const QString error = CheckIMONumber(StrToInt(text.trimmed()));
    if (!error.isEmpty())
        throw EAppError(error);
}

bool NormalizeWeightText(const QString &text, QString *shown, double *value)
{
    double read = 0;
    if (!TryParseCommaNumber(read, text, false))
        return false;
    // Rounds half away from zero to whole kilograms: 1234,5 becomes 1235 and -2,5 becomes -3. Both
    // outputs get the rounded value, and either pointer may be null.
    const double whole = RoundHalfAway(read, 0);
    if (shown)
        *shown = FormatCommaNumber(0, whole);
    if (value)
        *value = whole;
    return true;
}

TripCheck CheckTrip(TDateTime start, TDateTime end)
{
    // A zero or negative end means a date that is not set, and then the trip is not judged.
    if (start <= 0 || end <= 0)
        return TripCheck::Ok;
    if (end < start)
        return TripCheck::EndBeforeStart;
    // The difference is in days and may have a fraction. A gap of exactly 100 passes, while 100.5
    // asks for confirmation.
    if (AbsDiff(end, start) > 100)
        return TripCheck::TooLong;
    return TripCheck::Ok;
}

QDate DefaultImportFrom(const QDate &today)
{
    switch (today.dayOfWeek()) {
    case Qt::Tuesday:
    // For example, a Thursday proposes the Wednesday. Monday, Saturday and Sunday propose the day
    // itself.
    case Qt::Thursday: return today.addDays(-1);
    case Qt::Wednesday:
    case Qt::Friday: return today.addDays(-2);
    default: return today;
    }
}

void MergeAdvancedLine(TRowAdvancedList &rows, const TSaleData &line, const TSupplier &vessel, const TFish &fish)
{
    // Only the weight is added to a row that is found. Its licence, master, logbook, product code
    // and trip end stay those of the first line that made it.
    if (TRowAdvanced *row = rows.Find(fish.FaoCode, line.ShipId, line.CatchStart, line.LandingDate)) {
        row->Weight += line.Weight;
        return;
    }
    auto *row = new TRowAdvanced;
    row->VesselName = vessel.Name;
    row->RegNo = vessel.HomeCountry + QLatin1Char(' ') + vessel.OfficialNumber;
    row->CallSign = vessel.CallSign;
    row->LicensNo = line.LicensId;
    row->LicensValidTo = line.LicensValidTo;
    row->TripStart = line.CatchStart;
    // A line with no catch end uses its landing date as the trip end.
    row->TripEnd = line.CatchEnd != 0 ? line.CatchEnd : line.LandingDate;
    row->Species = fish.FaoCode;
    row->ProductCode = line.ProductCode;
    row->Management = line.Management;
    row->CatchArea = line.Area;
    row->Weight = line.Weight;
    row->Master = line.Master;
    row->LogbookNo = line.LogbookId;
    row->ShipId = line.ShipId;
    rows.Add(row);
}

void MergeSimpleLine(TVesselSimpleList &vessels, TProductSimpleList &products, const TSaleData &line,
                     const TSupplier &vessel, const TFish &fish)
{
    // A vessel line is keyed by ship and licence, so one vessel with two licences gives two lines.
    TVesselSimple *v = vessels.Find(line.ShipId, line.LicensId);
    if (!v) {
        v = new TVesselSimple;
        v->Name = vessel.Name;
        v->RegNo = vessel.HomeCountry + QLatin1Char(' ') + vessel.OfficialNumber;
        v->CallSign = vessel.CallSign;
        v->LicensNo = line.LicensId;
        v->LicensValidTo = line.LicensValidTo;
        v->ShipId = line.ShipId;
        vessels.Add(v);
    }
    // The weight goes onto both the vessel line and the species' product line, so the two lists
    // hold the same total.
    v->Weight += line.Weight;
    // Products are keyed by species alone. A later line with another product code adds its weight
    // under the first line's code.
    if (TProductSimple *p = products.FindBySpecies(fish.FaoCode)) {
        p->Weight += line.Weight;
        return;
    }
    auto *p = new TProductSimple;
    p->Species = fish.FaoCode;
    p->Code = line.ProductCode;
    p->Weight = line.Weight;
    products.Add(p);
}

ImportCounts MergeSaleLines(const std::vector<const TSaleData *> &lines, const TSupplierList &suppliers,
                            const TFishList &fish, TRowAdvancedList &rows, TVesselSimpleList &vessels,
                            TProductSimpleList &products)
{
    // Each import starts from empty lists, so lines from an earlier import are never merged with
    // new ones.
    rows.Clear();
    vessels.Clear();
    products.Clear();
    ImportCounts counts;
    for (const TSaleData *line : lines) {
        const TSupplier *vessel = suppliers.FindById(line->ShipId);
        const TFish *species = fish.FindById(line->FishId);
        // The market names every vessel and species of its lines; one that it did not would give
        // a certificate line without a name or a species code, which the inspection refuses.
        if (!vessel || !species) {
            ++counts.skipped;
            continue;
        }
        // A vessel over 12 m gives catch rows, and any other vessel gives vessel and product
        // lines.
        if (vessel->Over12m)
            MergeAdvancedLine(rows, *line, *vessel, *species);
        else
            MergeSimpleLine(vessels, products, *line, *vessel, *species);
    }
    // The grids show the new lines by vessel name (then trip start) and by species, ascending.
    // Stable, so that rows of one vessel and trip start keep the order of the chosen lines.
    std::vector<TRowAdvanced *> order;
    for (TRowAdvanced *row : rows)
        order.push_back(row);
    std::stable_sort(order.begin(), order.end(), [](const TRowAdvanced *a, const TRowAdvanced *b) {
        const int c = QString::localeAwareCompare(a->VesselName, b->VesselName);
        // Names compare by locale, and equal names fall back to trip start.
        return c != 0 ? c < 0 : a->TripStart < b->TripStart;
    });
    // The list is emptied and then refilled with the same objects in sorted order.
    rows.Clear(false);
    for (TRowAdvanced *row : order)
        rows.Add(row);
    vessels.SortByName(true);
    products.SortBySpecies(true);
    // Counts are taken after merging, so they are list lines, not sale lines. For example, three
    // sales of cod from one trip count as one row.
    counts.rows = rows.Count();
    counts.vessels = vessels.Count();
    counts.products = products.Count();
    return counts;
}

QString ImportInfoText(bool advancedVisible, bool simpleVisible, const ImportCounts &counts)
{
    const QString crlf = QStringLiteral("\r\n");
    QString text = QString::fromUtf8("Liðugt at innlesa:") + crlf;
    const QString simpleCounts = QStringLiteral("Product linjur simple: %1").arg(counts.products) + crlf +
                                 QStringLiteral("Vessel linjur simple: %1").arg(counts.vessels);
    // With both tabs shown, all counts are listed. With one tab shown, the other tab's lines are
    // reported as left out of this certificate.
    if (advancedVisible && simpleVisible) {
        text += QStringLiteral("Linjur advanced: %1").arg(counts.rows) + crlf + simpleCounts;
    } else if (advancedVisible) {
        text += QStringLiteral("Linjur innlisnar: %1").arg(counts.rows);
        if (counts.products > 0)
            text += crlf + QString::fromUtf8("Nakrar av linjunum ið tú valdi at innlesa, hoyra til eina simple "
                                             "veiðuváttan. Tær eru koma ikki við í hesa veiðuváttanina.");
    } else {
        text += simpleCounts;
        if (counts.rows > 0)
            text += crlf + QString::fromUtf8("Nakrar av linjunum ið tú valdi at innlesa, hoyra til eina advanced "
                                             "veiðuváttan. Tær eru koma ikki við í hesa veiðuváttanina.");
    }
    if (counts.skipped > 0)
        text += crlf + QString::fromUtf8("Linjur við ókendum fiskifari ella fiskaslagi, ið ikki eru innlisnar: %1")
                           .arg(counts.skipped);
    return text;
}

QStringList ProductCodeChoices()
{
    return {"0302.11", "0302.12", "0302.19", "0302.21", "0302.22", "0302.23", "0302.29", "0302.31", "0302.32",
            "0302.33", "0302.34", "0302.35", "0302.36", "0302.39", "0302.40", "0302.50", "0302.61", "0302.62",
            "0302.62", "0302.64", "0302.65", "0302.66", "0302.67", "0302.68", "0302.69", "0302.70"};
}

QList<int> ApplyProductCode(DataPacketTable &table, const QString &code, bool allLines)
{
    QList<int> changed;
    const int field = table.fieldIndex(QStringLiteral("ProductCode"));
    // A code of only spaces counts as blank and is overwritten.
    for (int row = 0; row < table.rowCount(); ++row) {
        if (!allLines && !table.value(row, field).toString().trimmed().isEmpty())
            continue;
        table.setValue(row, field, code);
        // The row numbers are returned so the caller can pass them on to the model's rowsChanged.
        changed << row;
    }
    return changed;
}

QStringList DistinctValues(const DataPacketTable &table, const QString &field)
{
    QStringList out;
    QSet<QString> seen;
    const int index = table.fieldIndex(field);
    for (int row = 0; row < table.rowCount(); ++row) {
        const QString value = table.value(row, index).toString();
        // The spelling of the first line seen is kept. A blank value is an entry of its own.
        if (seen.contains(value.toCaseFolded()))
            continue;
        seen.insert(value.toCaseFolded());
        out << value;
    }
    return out;
}

QList<int> MultiplyWeights(DataPacketTable &table, const QString &field, const QStringList &values, double factor,
                           const QString &weightField)
{
    // The list folds letter case, so "COD" lines stand under its "cod" entry: they are matched the
    // same way, or checking the entry would leave them unchanged.
    QSet<QString> wanted;
    for (const QString &v : values)
        wanted.insert(v.toCaseFolded());
    QList<int> changed;
    const int index = table.fieldIndex(field);
    const int weight = table.fieldIndex(weightField);
    // The first pass only collects matching rows, so that every product is checked before any
    // weight changes.
    for (int row = 0; row < table.rowCount(); ++row)
        if (wanted.contains(table.value(row, index).toString().toCaseFolded()))
            changed << row;
    // All or nothing: a weight the factor makes infinite would end up as "INF" in data.xml.
    for (int row : changed) {
        const double before = table.value(row, weight).toDouble();
        // One product that fails the check raises the error and leaves every weight as it was.
        if (!IsSaneWeight(before * factor))
            throw EAppError(QString::fromUtf8("%1 kg faldað við %2 er uttan fyri øll mørk fyri eina vekt; eingin vekt varð broytt")
                                .arg(FormatNumber(0, before), FormatNumber(2, factor)));
    }
    for (int row : changed)
        table.setValue(row, weight, table.value(row, weight).toDouble() * factor);
    return changed;
}
