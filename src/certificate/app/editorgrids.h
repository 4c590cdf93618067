#pragma once
// The three grids of the certificate editor: their datasets (in-memory data-packet tables), the
// model the views show, and the copying between a dataset and a certificate's line list.
#include "certificate/core/CertTypes.h"
#include "platform/datapackettable.h"

#include <functional>

enum class EditorGrid { Rows, Products, Vessels };

struct EditorColumn
{
    const char *field;
    const char *title;
    DataPacketTable::FieldType type;
    int width;
    bool readOnly;
    bool hidden;
    bool isDate; // a date-time kept as days (TDateTime), shown "dd-mm-yyyy", empty when zero
};

const QList<EditorColumn> &EditorColumns(EditorGrid grid);
// An empty dataset with the grid's fields.
DataPacketTable MakeEditorTable(EditorGrid grid);

// Appends one dataset line per list item, in list order.
void FillRowsTable(DataPacketTable &table, const TRowAdvancedList &rows);
void FillProductsTable(DataPacketTable &table, const TProductSimpleList &products);
void FillVesselsTable(DataPacketTable &table, const TVesselSimpleList &vessels);
// Empties the list and makes one line per dataset line, top to bottom. A vessel line's ship id is
// not taken over: it only serves the merging of an import.
void ReadRowsTable(const DataPacketTable &table, TRowAdvancedList &rows);
void ReadProductsTable(const DataPacketTable &table, TProductSimpleList &products);
void ReadVesselsTable(const DataPacketTable &table, TVesselSimpleList &vessels);

// Sorts a certificate's list by a grid column's field; false for a column that does not sort.
bool SortRowsBy(TRowAdvancedList &rows, const QString &field, bool ascending);
bool SortProductsBy(TProductSimpleList &products, const QString &field, bool ascending);
bool SortVesselsBy(TVesselSimpleList &vessels, const QString &field, bool ascending);

// The grid's view of its dataset: titles, read-only and date columns, typed entry. A line is
// changed only through setData, which reads the typed text by the field's kind (a date entry that
// gives no date: "Dagfesing skeiv"; a number that is none: its error), then asks beforePost, and
// afterwards tells posted.
class EditorGridModel : public DataPacketModel
{
    Q_OBJECT
public:
    EditorGridModel(EditorGrid grid, QObject *parent = nullptr);

    EditorGrid grid() const { return m_grid; }
    DataPacketTable &dataset() { return m_table; }
    const EditorColumn &column(int index) const { return EditorColumns(m_grid)[index]; }
    int fieldIndex(const char *field) const { return m_table.fieldIndex(QString::fromLatin1(field)); }

    // Replaces the dataset's lines (the views are told).
    void resetTo(const std::function<void(DataPacketTable &)> &fill);
    void clearLines();
    // Appends lines to the dataset (the views are told).
    void appendLines(const std::function<void(DataPacketTable &)> &fill);
    // While set, no line can be added by hand; the editor clears it only to fill the grid.
    bool locked = true;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    // The rows changed past setData (product code, factor): the views are told and posted runs.
    void rowsChanged(const QList<int> &rows);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    // Before a line takes a new value: false refuses it (the line keeps its values). May raise;
    // what it raises is shown and refuses the value.
    std::function<bool(int row, int field, const QVariant &value)> beforePost;
    // After a line was changed or deleted.
    std::function<void()> posted;

private:
    EditorGrid m_grid;
    DataPacketTable m_table;
};

// The screen text of a date-time kept as days: "dd-mm-yyyy" (with " hh:nn" when not at midnight).
QString GridDateText(TDateTime value);
// The screen text of a grid's weight: thousands separators, decimals only when there are any.
QString GridWeightText(double value);
