#pragma once
// What the certificate editor decides without a window: the checks of its fields, the proposed
// sale period, the merging of sale lines into certificate lines, and the product-code and weight
// changes over a grid's dataset. Kept apart from the widgets so that each rule is tested by a table.
#include "certificate/core/CertTypes.h"
#include "platform/datapackettable.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

// ---- field checks -----------------------------------------------------------------------------

// A typed date (short forms and letters too) as "dd-mm-yyyy"; blank stays blank. Anything that
// gives no date raises EAppError "skeiv dagfesting: " + the text.
QString NormalizeDateText(const QString &text);
// A typed IMO number: blank passes; a text that is no integer raises EConvertError; a number that
// is no IMO number raises EAppError with the check's text.
void CheckImoText(const QString &text);
// A typed weight ("1.234,6": "," decimals, "." thousands dropped) rounded to whole kilograms and
// written back with thousands separators ("1.235"); false for a text that is no number.
bool NormalizeWeightText(const QString &text, QString *shown, double *value);

enum class TripCheck { Ok, EndBeforeStart, TooLong };
// A catch row's trip: with both ends set, an end before the start is refused and a trip of more
// than 100 days must be confirmed.
TripCheck CheckTrip(TDateTime start, TDateTime end);

// The first day of the sale period proposed on a day: Tuesday and Thursday the day before,
// Wednesday and Friday two days before, the other days the day itself.
QDate DefaultImportFrom(const QDate &today);

// ---- merging sale lines -----------------------------------------------------------------------

// One sale line into the catch rows: a row of the same species, vessel, trip start and landing
// date gets the weight added; otherwise a new row.
void MergeAdvancedLine(TRowAdvancedList &rows, const TSaleData &line, const TSupplier &vessel, const TFish &fish);
// One sale line into the vessel lines (by vessel and licence) and the product lines (by species).
void MergeSimpleLine(TVesselSimpleList &vessels, TProductSimpleList &products, const TSaleData &line,
                     const TSupplier &vessel, const TFish &fish);

struct ImportCounts
{
    int rows = 0, products = 0, vessels = 0;
    int skipped = 0; // lines naming a vessel or species the market did not list
};

// Empties the three lists and merges the chosen lines in order: a vessel over 12 m gives catch
// rows, any other vessel and product lines. A line whose vessel or species is unknown is left
// out and counted; the lists are sorted as the grids show them.
ImportCounts MergeSaleLines(const std::vector<const TSaleData *> &lines, const TSupplierList &suppliers,
                            const TFishList &fish, TRowAdvancedList &rows, TVesselSimpleList &vessels,
                            TProductSimpleList &products);

// The box after an import, by the tabs the editor shows.
QString ImportInfoText(bool advancedVisible, bool simpleVisible, const ImportCounts &counts);

// ---- product codes and weight factor over a grid's dataset ----------------------------------

// The product codes of the dialog's list, in order (one of them twice, as it always was).
QStringList ProductCodeChoices();
// Puts the code into the lines whose code is blank, or into every line; gives the rows changed.
QList<int> ApplyProductCode(DataPacketTable &table, const QString &code, bool allLines);
// The distinct values of a text field in order of first appearance, letter case not telling
// values apart ("cod" and "COD" are one entry, the first seen).
QStringList DistinctValues(const DataPacketTable &table, const QString &field);
// Multiplies "Weight" (or the field named) of every line whose field equals one of the values,
// without regard to letter case, as the list offered them; gives the rows changed.
QList<int> MultiplyWeights(DataPacketTable &table, const QString &field, const QStringList &values, double factor,
                           const QString &weightField = QStringLiteral("Weight"));
