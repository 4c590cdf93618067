#pragma once
// An in-memory table stored as an XML data packet: the field definitions, then one ROW element per
// row whose attributes hold the values. The table keeps a log of its changes (each row's state) and
// writes it with the rows, so a file read back gives the same rows and the same log.
//
//   <?xml version="1.0" encoding="UTF-8" standalone="yes"?>
//   <DATAPACKET Version="2.0">
//    <METADATA>
//     <FIELDS>
//      <FIELD attrname="Name" fieldtype="string" WIDTH="20"/>
//      <FIELD attrname="Address" fieldtype="bin.hex" SUBTYPE="Text"/>
//      <FIELD attrname="Default" fieldtype="i4"/>
//     </FIELDS>
//     <PARAMS/>
//    </METADATA>
//    <ROWDATA>
//     <ROW Name="..." Default="1"/>                 an unchanged row (no RowState)
//     <ROW RowState="4" Name="..." Default="0"/>    inserted
//     <ROW RowState="2" Name="old" Default="1"/>    the values a modified row had before ...
//     <ROW RowState="8" Name="new" Default="1"/>    ... and its values now (always right after it)
//     <ROW RowState="1" Name="..." Default="1"/>    deleted (kept for the log, not a row any more)
//    </ROWDATA>
//   </DATAPACKET>
//
// A value that is null has no attribute. Field types: "string" (WIDTH), "bin.hex" with SUBTYPE
// "Text" (memo), "i4", "r8", "boolean" ("TRUE"/"FALSE"), "date" (yyyy-MM-dd), "dateTime"
// (yyyy-MM-ddThh:mm:ss). A type the reader does not know makes the file one it does not parse.
//
// Texts are written as UTF-8; characters XML cannot hold are dropped by the rule of the Latin-1
// writer (latin1xml::isDroppedChar), so what is saved always loads again.
//
// A file that fails to load is never written by this table: a save to it is refused with the
// file's name, so the user's data in it stays for repair.
//
// A packet is measured before it is read (xmlguard): a lookup table holds some tens of fields and
// some thousands of rows, and a file far past that (deep, a row of thousands of attributes, more
// fields or values than any table holds) is refused as one that does not parse, before it costs
// more than a small multiple of a real one.
#include "shared/xmlguard.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QVariant>

class DataPacketTable
{
public:
    enum class FieldType { String, Memo, Integer, Float, Boolean, Date, DateTime };
    struct Field
    {
        QString name;
        FieldType type = FieldType::String;
        int width = 0; // String only: the most characters a value keeps
    };
    // The states a row has in the change log; the numbers are those written in RowState.
    enum RowState { Unchanged = 0, Deleted = 1, Original = 2, Inserted = 4, Modified = 8 };

    static constexpr qint64 ReadCap = qint64(32) << 20;
    static constexpr xmlguard::Bounds PacketBounds{16, 2000000, 256};
    static constexpr int MaxFields = 256;
    // Values held in all (a row holds one for each field, null or not).
    static constexpr qint64 MaxValues = 1000000;

    DataPacketTable() = default;
    explicit DataPacketTable(const QList<Field> &fields) : m_fields(fields) {}

    const QList<Field> &fields() const { return m_fields; }
    int fieldIndex(const QString &name) const;

    // The live rows (deleted rows and the before-values of modified rows are only in the log).
    int rowCount() const;
    QVariant value(int row, int field) const;
    QVariant value(int row, const QString &field) const { return value(row, fieldIndex(field)); }
    RowState rowState(int row) const;

    // Appends a row of nulls and gives its index.
    int appendRow();
    // Sets one value: a text is cut to a string field's width; a value the field's type cannot
    // hold is refused (false). An empty value makes the field null.
    bool setValue(int row, int field, const QVariant &value);
    bool setValue(int row, const QString &field, const QVariant &value) { return setValue(row, fieldIndex(field), value); }
    void deleteRow(int row);
    // The first row whose field equals the text, or -1.
    int findRow(const QString &field, const QString &text) const;

    // Forgets the log: deleted rows and before-values go, every row becomes unchanged.
    void mergeChangeLog();
    int changeCount() const;

    // Reads a whole packet, replacing fields, rows and log. On failure the table is unchanged and
    // *error says what is wrong (without the file name; loadFromFile adds it).
    bool fromXml(const QByteArray &bytes, QString *error = nullptr);
    QByteArray toXml() const;

    // Loads the file; on failure the table is unchanged, *error names the file, and the file is
    // marked so that saveToFile refuses it.
    bool loadFromFile(const QString &path, QString *error = nullptr);
    // Saves atomically (a backup of the old file beside it). Refused for a file that failed to load.
    bool saveToFile(const QString &path, QString *error = nullptr) const;
    // The file that failed to load, empty when none did.
    QString damagedFile() const { return m_damagedFile; }

    // The value as written in an attribute (empty for null), and back.
    static QString formatValue(const Field &field, const QVariant &value);
    static bool parseValue(const Field &field, const QString &text, QVariant *value);

private:
    struct Row
    {
        RowState state = Unchanged;
        QList<QVariant> values;
    };
    int storageIndex(int row) const;
    static bool visible(const Row &r) { return r.state != Deleted && r.state != Original; }

    QList<Field> m_fields;
    QList<Row> m_rows; // live rows and log rows, in file order
    // Where each live row is in m_rows, built when first asked after a change of m_rows' shape:
    // a grid reads every cell by row number, which must not walk the log each time.
    const QList<int> &liveRows() const;
    void rowsChanged() { m_liveValid = false; }
    mutable QList<int> m_live;
    mutable bool m_liveValid = false;
    QString m_damagedFile;
};

// The live rows of a table, one column per field, for views; edits go through the table's checks.
class DataPacketModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DataPacketModel(DataPacketTable &table, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    DataPacketTable &table() { return m_table; }
    // Call around changes made to the table past the model (a load, a merge).
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }

private:
    DataPacketTable &m_table;
};
