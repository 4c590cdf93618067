/*
 * Describes the editor's three grids (catch rows, products and vessels) as column lists and moves
 * data between the certificate's object lists and a DataPacketTable. MakeEditorTable builds an
 * empty table from a column list, the Fill functions append one row per object, and the Read
 * functions clear a list and rebuild it from the rows. The Sort functions map a column's field
 * name to the list's sort method. EditorGridModel owns the table and shows it through
 * DataPacketModel: dates and weights are formatted for display, typed text is parsed back on edit,
 * and the optional beforePost and posted hooks are called around each change. The position of each
 * column in its list is the field index the Fill and Read functions use.
 */
#include "editorgrids.h"

#include "ledgrinapp.h"

#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_dateentry.h"
#include "shared/Pelmor_dialogs.h"

#include <cmath>

namespace {

using FT = DataPacketTable::FieldType;

const QString ErrorCaption = QString::fromUtf8("Feilboð");

// The order here is the order of the values array in FillRowsTable and of the indices in
// ReadRowsTable; reordering entries breaks both. Field "Name" holds the vessel name and "HomePort"
// holds RegNo.
const QList<EditorColumn> RowColumns{
    {"Name", "Name", FT::String, 100, true, false, false},
    {"HomePort", "HomePort", FT::String, 20, true, false, false},
    {"CallSign", "CallSign", FT::String, 20, false, false, false},
    {"LicensNo", "LicensNo", FT::Integer, 0, false, false, false},
    {"LicensValidTo", "LicensValidTo", FT::Float, 0, false, false, true},
    {"CatchArea", "CatchArea", FT::String, 20, false, false, false},
    {"Start", "Start", FT::Float, 0, true, false, true},
    {"End", "End", FT::Float, 0, true, false, true},
    {"Species", "Species", FT::String, 20, false, false, false},
    {"ProductCode", "ProductCode", FT::String, 20, false, false, false},
    {"Weight", "Weight", FT::Float, 0, false, false, false},
    {"Management", "Management", FT::String, 20, false, false, false},
    {"LogbookNo", "LogbookNo", FT::Integer, 0, false, false, false},
    {"Master", "Master", FT::String, 50, false, false, false},
};

// Only the first three columns are written by FillProductsTable and read by ReadProductsTable;
// RECID stays null.
const QList<EditorColumn> ProductColumns{
    {"Species", "Species", FT::String, 20, false, false, false},
    {"ProductCode", "ProductCode", FT::String, 20, false, false, false},
    {"Weight", "Weight", FT::Float, 0, false, false, false},
    {"RECID", "RECID", FT::Integer, 0, false, true, false},
};

// Field "Kg", titled "Quantaty", holds the weight at index 6, and Shipid sits at index 5.
const QList<EditorColumn> VesselColumns{
    {"Name", "Name", FT::String, 20, true, false, false},
    {"Reg", "Reg", FT::String, 20, true, false, false},
    {"Callsign", "Callsign", FT::String, 20, false, true, false},
    {"Licensno", "Licensno", FT::Integer, 0, false, false, false},
    {"LicensValidto", "LicensValidto", FT::Float, 0, false, false, true},
    {"Shipid", "Shipid", FT::Integer, 0, false, true, false},
    {"Kg", "Quantaty", FT::Float, 0, false, false, false},
};

// Empty strings are stored as null, and data() shows a null cell as an empty string.
QVariant text(const QString &s) { return s.isEmpty() ? QVariant() : QVariant(s); }
QVariant number(double v) { return QVariant(v); }
// Null cells convert to "", 0.0 and 0 in these three readers.
QString str(const DataPacketTable &t, int row, int field) { return t.value(row, field).toString(); }
double dbl(const DataPacketTable &t, int row, int field) { return t.value(row, field).toDouble(); }
int integer(const DataPacketTable &t, int row, int field) { return t.value(row, field).toInt(); }

// Runs the sort only when the field matches name, and reports the match so that an || chain stops
// at the first hit.
template <class Less>
bool sortKey(const QString &field, const char *name, Less sort, bool ascending)
{
    if (field != QLatin1String(name))
        return false;
    sort(ascending);
    return true;
}

} // namespace

const QList<EditorColumn> &EditorColumns(EditorGrid grid)
{
    switch (grid) {
    case EditorGrid::Rows: return RowColumns;
    case EditorGrid::Products: return ProductColumns;
    case EditorGrid::Vessels: break;
    }
    // Vessels, like any value not listed above, gets the vessel columns.
    return VesselColumns;
}

DataPacketTable MakeEditorTable(EditorGrid grid)
{
    QList<DataPacketTable::Field> fields;
    for (const EditorColumn &c : EditorColumns(grid))
        fields.append({QString::fromLatin1(c.field), c.type, c.width});
    return DataPacketTable(fields);
}

void FillRowsTable(DataPacketTable &t, const TRowAdvancedList &rows)
{
    for (const TRowAdvanced *r : rows) {
        // Appends rows without clearing; callers that want a fresh table start from
        // MakeEditorTable or resetTo.
        const int row = t.appendRow();
        // Numbers are never null: a missing date is stored as 0.0 and shown blank by GridDateText,
        // while empty strings become null.
        const QVariant values[] = {text(r->VesselName), text(r->RegNo), text(r->CallSign), r->LicensNo,
                                   number(r->LicensValidTo), text(r->CatchArea), number(r->TripStart),
                                   number(r->TripEnd), text(r->Species), text(r->ProductCode), number(r->Weight),
                                   text(r->Management), r->LogbookNo, text(r->Master)};
        for (int f = 0; f < int(std::size(values)); ++f)
            t.setValue(row, f, values[f]);
    }
}

void FillProductsTable(DataPacketTable &t, const TProductSimpleList &products)
{
    for (const TProductSimple *p : products) {
        const int row = t.appendRow();
        t.setValue(row, 0, text(p->Species));
        t.setValue(row, 1, text(p->Code));
        t.setValue(row, 2, number(p->Weight));
    }
}

void FillVesselsTable(DataPacketTable &t, const TVesselSimpleList &vessels)
{
    for (const TVesselSimple *v : vessels) {
        const int row = t.appendRow();
        const QVariant values[] = {text(v->Name), text(v->RegNo), text(v->CallSign), v->LicensNo,
                                   number(v->LicensValidTo), v->ShipId, number(v->Weight)};
        for (int f = 0; f < int(std::size(values)); ++f)
            t.setValue(row, f, values[f]);
    }
}

void ReadRowsTable(const DataPacketTable &t, TRowAdvancedList &rows)
{
    // The list is cleared first and then filled with fresh objects, one per table row, in table
    // order.
    rows.Clear();
    for (int row = 0; row < t.rowCount(); ++row) {
        auto *r = new TRowAdvanced;
        r->VesselName = str(t, row, 0);
        r->RegNo = str(t, row, 1);
        r->CallSign = str(t, row, 2);
        r->LicensNo = integer(t, row, 3);
        r->LicensValidTo = dbl(t, row, 4);
        r->CatchArea = str(t, row, 5);
        r->TripStart = dbl(t, row, 6);
        r->TripEnd = dbl(t, row, 7);
        r->Species = str(t, row, 8);
        r->ProductCode = str(t, row, 9);
        r->Weight = dbl(t, row, 10);
        r->Management = str(t, row, 11);
        r->LogbookNo = integer(t, row, 12);
        r->Master = str(t, row, 13);
        rows.Add(r);
    }
}

void ReadProductsTable(const DataPacketTable &t, TProductSimpleList &products)
{
    products.Clear();
    for (int row = 0; row < t.rowCount(); ++row) {
        auto *p = new TProductSimple;
        p->Species = str(t, row, 0);
        p->Code = str(t, row, 1);
        p->Weight = dbl(t, row, 2);
        products.Add(p);
    }
}

void ReadVesselsTable(const DataPacketTable &t, TVesselSimpleList &vessels)
{
    vessels.Clear();
    for (int row = 0; row < t.rowCount(); ++row) {
        auto *v = new TVesselSimple;
        v->Name = str(t, row, 0);
        v->RegNo = str(t, row, 1);
        v->CallSign = str(t, row, 2);
        v->LicensNo = integer(t, row, 3);
        v->LicensValidTo = dbl(t, row, 4);
        // Index 5 (Shipid) is skipped here, and the weight comes from index 6.
        v->Weight = dbl(t, row, 6);
        vessels.Add(v);
    }
}

// Keys are field names, not titles, so "HomePort" sorts by RegNo; an unknown field returns false
// and leaves the list as it was.
bool SortRowsBy(TRowAdvancedList &r, const QString &f, bool asc)
{
    using L = TRowAdvancedList;
    auto by = [&](const char *name, void (L::*sort)(bool)) {
        return sortKey(f, name, [&](bool a) { (r.*sort)(a); }, asc);
    };
    return by("Name", &L::SortByVesselName) || by("HomePort", &L::SortByRegNo) || by("CallSign", &L::SortByCallSign)
        || by("LicensNo", &L::SortByLicensNo) || by("LicensValidTo", &L::SortByLicensValidTo)
        || by("CatchArea", &L::SortByCatchArea) || by("Start", &L::SortByTripStart) || by("End", &L::SortByTripEnd)
        || by("Species", &L::SortBySpecies) || by("ProductCode", &L::SortByProductCode)
        || by("Weight", &L::SortByWeight) || by("Management", &L::SortByManagement)
        || by("LogbookNo", &L::SortByLogbookNo) || by("Master", &L::SortByMaster);
}

bool SortProductsBy(TProductSimpleList &p, const QString &f, bool asc)
{
    using L = TProductSimpleList;
    auto by = [&](const char *name, void (L::*sort)(bool)) {
        return sortKey(f, name, [&](bool a) { (p.*sort)(a); }, asc);
    };
    return by("Species", &L::SortBySpecies) || by("ProductCode", &L::SortByCode) || by("Weight", &L::SortByWeight);
}

bool SortVesselsBy(TVesselSimpleList &v, const QString &f, bool asc)
{
    using L = TVesselSimpleList;
    auto by = [&](const char *name, void (L::*sort)(bool)) {
        return sortKey(f, name, [&](bool a) { (v.*sort)(a); }, asc);
    };
    // "Kg" sorts by weight; Shipid has no entry, so that field returns false.
    return by("Name", &L::SortByName) || by("Reg", &L::SortByRegNo) || by("Callsign", &L::SortByCallSign)
        || by("Licensno", &L::SortByLicensNo) || by("LicensValidto", &L::SortByLicensValidTo)
        || by("Kg", &L::SortByWeight);
}

QString GridDateText(TDateTime value)
{
    // Zero stands for "no date" and shows as an empty cell.
    if (value == 0)
        return {};
    // A value with no fractional day gets date only: 45000.0 passes an empty time format, while
    // 45000.5 passes "hh:nn".
    const bool midnight = std::abs(value - std::floor(value)) < 1e-9;
    return FormatDateDMY(midnight ? QString() : QStringLiteral("hh:nn"), value);
}

QString GridWeightText(double value)
{
    // 12.0 is printed with 0 decimals and 12.345 with 2; the 1e-9 tolerance lets values that are
    // whole apart from floating-point noise print as whole.
    const bool whole = std::abs(value - std::round(value)) < 1e-9;
    return FormatNumber(whole ? 0 : 2, value);
}

// The grid kind is kept so later resets rebuild an empty table with the same columns.
EditorGridModel::EditorGridModel(EditorGrid grid, QObject *parent)
    : DataPacketModel(m_table, parent), m_grid(grid), m_table(MakeEditorTable(grid))
{
}

void EditorGridModel::resetTo(const std::function<void(DataPacketTable &)> &fill)
{
    // A full model reset makes views drop every row before the table is replaced.
    beginResetModel();
    m_table = MakeEditorTable(m_grid);
    // A null fill leaves the table empty, which is how clearLines empties it.
    if (fill)
        fill(m_table);
    endResetModel();
}

void EditorGridModel::appendLines(const std::function<void(DataPacketTable &)> &fill)
{
    // Uses a full reset because the number of rows fill will add is not known beforehand; fill is
    // called without a null check.
    beginResetModel();
    fill(m_table);
    endResetModel();
}

bool EditorGridModel::insertRows(int row, int count, const QModelIndex &parent)
{
    // Inserting is refused while locked is set, and no rows are added.
    return !locked && DataPacketModel::insertRows(row, count, parent);
}

void EditorGridModel::clearLines()
{
    resetTo({});
}

void EditorGridModel::rowsChanged(const QList<int> &rows)
{
    // Each listed row is repainted across all its columns.
    for (int row : rows)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    // posted runs once per call, and only when at least one row was listed.
    if (!rows.isEmpty() && posted)
        posted();
}

QVariant EditorGridModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const EditorColumn &c = column(index.column());
    const QVariant v = m_table.value(index.row(), index.column());
    // Integer and non-date float columns are right-aligned; dates keep the default alignment.
    if (role == Qt::TextAlignmentRole && (c.type == FT::Float || c.type == FT::Integer) && !c.isDate)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // EditRole gets the same formatted text as DisplayRole, so an editor opens showing, for
    // example, "12" for a weight of 12.0.
    if (v.isNull())
        return QString();
    if (c.isDate)
        return GridDateText(v.toDouble());
    if (c.type == FT::Float)
        return GridWeightText(v.toDouble());
    return v.toString();
}

bool EditorGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    const EditorColumn &c = column(index.column());
    const QString typed = value.toString();
    QVariant v;
    try {
        if (typed.trimmed().isEmpty()) {
            // Clearing a cell sets a date to 0.0 (no date) and any other column to null.
            v = c.isDate ? QVariant(0.0) : QVariant();
        } else if (c.isDate) {
            // The cell's current value goes into DateEntryToField along with the typed text.
            TDateTime day = m_table.value(index.row(), index.column()).toDouble();
            if (!DateEntryToField(day, typed, false)) {
                ShowErrorDialog(QStringLiteral("Dagfesing skeiv"), ErrorCaption);
                return false;
            }
            v = day;
        } else if (c.type == FT::Float) {
            double read = 0;
            // An unreadable number refuses the edit without a message of its own.
            if (!TryParseCommaNumber(read, typed, true))
                return false;
            // The float columns that are no dates are weights: none beyond all bounds.
            if (!IsSaneWeight(read)) {
                ShowErrorDialog(QStringLiteral("Invalid floatvalue: ") + typed, ErrorCaption);
                return false;
            }
            v = read;
        } else if (c.type == FT::Integer) {
            // Any exception thrown here or in beforePost is caught below, reported and the edit
            // refused.
            v = StrToInt(typed.trimmed());
        } else {
            v = typed;
        }
        // beforePost can veto the edit; it sees the row, the column and the already parsed value.
        if (beforePost && !beforePost(index.row(), index.column(), v))
            return false;
    } catch (...) {
        ShowUnhandledError();
        return false;
    }
    // The table can still refuse the value; views and posted are told only after it is stored.
    if (!m_table.setValue(index.row(), index.column(), v))
        return false;
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    if (posted)
        posted();
    return true;
}

QVariant EditorGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Horizontal headers show the column title, not the field name: the vessel field "Kg" is
    // headed "Quantaty".
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < columnCount())
        return QString::fromLatin1(column(section).title);
    return DataPacketModel::headerData(section, orientation, role);
}

Qt::ItemFlags EditorGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = DataPacketModel::flags(index);
    // Columns marked readOnly lose the editable flag, so views open no editor for them.
    if (index.isValid() && column(index.column()).readOnly)
        f &= ~Qt::ItemIsEditable;
    return f;
}

bool EditorGridModel::removeRows(int row, int count, const QModelIndex &parent)
{
    // posted runs only after a removal succeeds.
    if (!DataPacketModel::removeRows(row, count, parent))
        return false;
    if (posted)
        posted();
    return true;
}
