/*
 * Gives the grid tests small in-memory tables. TextTable fills a DataPacketTable of string fields
 * row by row and only then wraps it in a DataPacketModel. SqlModel serves fixed rows and doubles
 * as a query: open() reads the ORDER BY list of its SQL text and stable-sorts its rows inside a
 * model reset. The public counters and flags let a test steer open() and see how often it and
 * close() ran.
 */
#pragma once
// Small tables for the grid tests: a data-packet table of text fields, and a model with an SQL
// text that opens by sorting its rows after its ORDER BY (failing on a field it does not know).
#include "platform/datapackettable.h"
#include "platform/ui/xdbgrid.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <algorithm>
#include <memory>

struct TextTable
{
    DataPacketTable table;
    std::unique_ptr<DataPacketModel> model;

    TextTable(const QStringList &fields, const QList<QStringList> &rows)
    {
        QList<DataPacketTable::Field> defs;
        for (const QString &f : fields)
            defs.append({f, DataPacketTable::FieldType::String, 100});
        table = DataPacketTable(defs);
        for (const QStringList &row : rows) {
            const int r = table.appendRow();
            for (int c = 0; c < row.size(); ++c)
                table.setValue(r, c, row.at(c));
        }
        // Built after every row is set, so the model starts with the complete table.
        model = std::make_unique<DataPacketModel>(table);
    }
};

class SqlModel : public QAbstractTableModel, public XGridQuery
{
public:
    SqlModel(const QStringList &fields, const QList<QStringList> &rows, const QString &sql)
        : m_fields(fields), m_rows(rows), m_sql(sql) {}

    int rowCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : int(m_fields.size()); }
    QVariant data(const QModelIndex &i, int role) const override
    {
        // value() yields an empty string for a column past the end of a short row.
        return role == Qt::DisplayRole || role == Qt::EditRole ? QVariant(m_rows.at(i.row()).value(i.column())) : QVariant();
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override
    {
        return o == Qt::Horizontal && role == Qt::DisplayRole ? QVariant(m_fields.value(s)) : QVariant();
    }

    int dataSetKind() const override { return 2; }
    QString sqlText() const override { return m_sql; }
    void setSqlText(const QString &sql) override { m_sql = sql; }
    // Closing only counts; rows and their order stay as they are.
    void close() override { ++closes; }
    bool open(QString *error) override
    {
        if (beforeOpen)
            beforeOpen();
        ++opens;
        // The open is counted before this failure, so opens also counts failed attempts.
        if (failAlways) {
            *error = QStringLiteral("The database is not there");
            return false;
        }
        QStringList known = m_fields;
        // Removing unknownField makes open fail on that field although data() still serves it.
        known.removeAll(unknownField);
        // Searching the upper-cased text also matches "order by"; 9 is the length of "ORDER BY ".
        // Example: "SELECT * FROM t ORDER BY B DESC, A" with fields A and B yields keys {1,
        // descending} then {0, ascending}.
        const qsizetype at = m_sql.toUpper().indexOf(QLatin1String("ORDER BY "));
        QList<std::pair<int, bool>> keys;
        if (at >= 0) {
            for (QString item : m_sql.mid(at + 9).split(QLatin1Char(','))) {
                item = item.trimmed();
                // The suffix test is case-sensitive, so only an upper-case " DESC" marks a
                // descending key.
                const bool desc = item.endsWith(QLatin1String(" DESC"));
                if (desc)
                    item.chop(5);
                if (!known.contains(item)) {
                    *error = QStringLiteral("Unknown column '%1'").arg(item);
                    return false;
                }
                keys.append({int(m_fields.indexOf(item)), desc});
            }
        }
        beginResetModel();
        // With no keys the comparator always returns false, so the stable sort keeps the current
        // row order; rows equal on every key also keep their order.
        std::stable_sort(m_rows.begin(), m_rows.end(), [&keys](const QStringList &a, const QStringList &b) {
            for (const auto &[c, desc] : keys) {
                if (a.at(c) != b.at(c))
                    return desc ? b.at(c) < a.at(c) : a.at(c) < b.at(c);
            }
            return false;
        });
        endResetModel();
        return true;
    }

    QString unknownField; // a field the query cannot sort by
    bool failAlways = false;
    int opens = 0;
    int closes = 0;

private:
    QStringList m_fields;
    QList<QStringList> m_rows;
    QString m_sql;
};
