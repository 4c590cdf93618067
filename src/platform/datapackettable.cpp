/*
 * Keeps a table of typed fields and rows together with a change log, reads and writes it as
 * DATAPACKET XML, and shows it to Qt views through DataPacketModel. Rows live in storage with a
 * state: the first edit of an Unchanged row inserts an Original copy before it and marks the
 * edited row Modified, new rows are Inserted, and deleted ones are dropped or marked Deleted. View
 * row numbers map to storage positions through a lazily rebuilt list of visible rows, and
 * rowsChanged() is called wherever storage positions shift. fromXml builds everything into local
 * lists and replaces the table only when the whole document has passed, and a file that failed to
 * load is never overwritten by saveToFile.
 */
#include "datapackettable.h"

#include "shared/latin1xml.h"
#include "shared/safefile.h"
#include "shared/xmlguard.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QDebug>
#include <QXmlStreamReader>

#include <limits>

namespace {

// These two formats are used both to write values and to read them back, so a stored date or
// timestamp survives a save and load unchanged.
const QString DateFormat = QStringLiteral("yyyy-MM-dd");
const QString DateTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

// One table serves both directions: typeName for writing a FIELD and typeOf for reading one.
struct TypeName
{
    DataPacketTable::FieldType type;
    const char *name;
};
// Memo is written as "bin.hex" with SUBTYPE "Text"; fromXml refuses a bin.hex field without that
// subtype.
const TypeName TypeNames[] = {
    {DataPacketTable::FieldType::String, "string"},   {DataPacketTable::FieldType::Memo, "bin.hex"},
    {DataPacketTable::FieldType::Integer, "i4"},      {DataPacketTable::FieldType::Float, "r8"},
    {DataPacketTable::FieldType::Boolean, "boolean"}, {DataPacketTable::FieldType::Date, "date"},
    {DataPacketTable::FieldType::DateTime, "dateTime"},
};

// The shortest text that reads back as the same double ("0.1", not "0.10000000000000001"),
// in plain digits unless its exponent is far out, where 'g' with 17 digits used the exponent too
// (so 100000 stays "100000" rather than "1e+05").
QString floatText(double value)
{
    // The exponent of the shortest scientific form picks the notation: 0.1 gives "1e-01", exponent
    // -1, so the fixed form "0.1" is returned; 0.000015 gives exponent -5, so 'g' returns
    // "1.5e-05".
    const QString scientific = QString::number(value, 'e', QLocale::FloatingPointShortest);
    const qsizetype e = scientific.indexOf(QLatin1Char('e'));
    // A text with no 'e' (such as "inf" or "nan") counts as exponent 0 and takes the fixed form.
    const int exponent = e < 0 ? 0 : scientific.mid(e + 1).toInt();
    if (exponent < -4 || exponent >= 17)
        return QString::number(value, 'g', QLocale::FloatingPointShortest);
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

// A type missing from TypeNames falls back to "string".
const char *typeName(DataPacketTable::FieldType type)
{
    for (const auto &t : TypeNames)
        if (t.type == type)
            return t.name;
    return "string";
}

// The match is exact and case-sensitive; on false, *type is left as it was.
bool typeOf(const QString &name, DataPacketTable::FieldType *type)
{
    for (const auto &t : TypeNames)
        if (name == QLatin1String(t.name)) {
            *type = t.type;
            return true;
        }
    return false;
}

// Only the value is escaped; the name goes out as is, which is why field names must pass
// usableFieldName before they are written.
void appendAttribute(QString &out, const QString &name, const QString &value)
{
    out += QLatin1Char(' ');
    out += name;
    out += QLatin1String("=\"");
    latin1xml::appendAttributeText(out, value);
    out += QLatin1Char('"');
}

// Cuts to at most width UTF-16 units without leaving half a surrogate pair.
QString cutToWidth(QString text, int width)
{
    // A width of 0 or less means no limit. Example: width 3 and "ab" plus one surrogate pair (4
    // units) truncates to 3 units, which ends on a high surrogate, so the result is "ab".
    if (width > 0 && text.size() > width) {
        text.truncate(width);
        if (text.back().isHighSurrogate())
            text.chop(1);
    }
    return text;
}

// A field's name becomes an attribute name in every row, so it must be one (and not the state's).
bool usableFieldName(const QString &name)
{
    // "RowState" is refused because fromXml reads an attribute of that name as the row's state,
    // never as a value.
    if (name.isEmpty() || name == QLatin1String("RowState"))
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // The first character must be a letter or underscore, and later ones may also be digits,
        // hyphens or dots, so "2x" and "a b" are refused; isLetter also accepts non-ASCII letters.
        const bool ok = c.isLetter() || c == QLatin1Char('_')
                        || (i > 0 && (c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.')));
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

// The match is case-insensitive and the first hit wins; -1 means no such field. fromXml refuses
// names that differ only in case, so a loaded table has at most one match.
int DataPacketTable::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// m_live holds the storage position of each visible row in order, so view row n is storage row
// m_live[n]; it is rebuilt only when m_liveValid is false.
const QList<int> &DataPacketTable::liveRows() const
{
    if (!m_liveValid) {
        m_live.clear();
        for (int i = 0; i < m_rows.size(); ++i)
            if (visible(m_rows[i]))
                m_live.append(i);
        m_liveValid = true;
    }
    return m_live;
}

int DataPacketTable::rowCount() const
{
    return int(liveRows().size());
}

// -1 for a row outside the view, which value, rowState, setValue and deleteRow all treat as no
// row.
int DataPacketTable::storageIndex(int row) const
{
    const QList<int> &live = liveRows();
    return row >= 0 && row < live.size() ? live.at(row) : -1;
}

QVariant DataPacketTable::value(int row, int field) const
{
    const int s = storageIndex(row);
    if (s < 0 || field < 0 || field >= m_fields.size())
        return {};
    // QList::value gives a null QVariant when the row holds fewer values than the field index.
    return m_rows[s].values.value(field);
}

DataPacketTable::RowState DataPacketTable::rowState(int row) const
{
    const int s = storageIndex(row);
    // A row outside the view reads as Unchanged.
    return s < 0 ? Unchanged : m_rows[s].state;
}

// The new row gets one null value per field. Because it is appended at the end, a valid cache is
// extended rather than rebuilt, and the returned view row is the last one.
int DataPacketTable::appendRow()
{
    Row r;
    r.state = Inserted;
    r.values.resize(m_fields.size());
    m_rows.append(r);
    if (m_liveValid)
        m_live.append(int(m_rows.size()) - 1);
    return rowCount() - 1;
}

// A null value gives empty text, which toXml leaves out and parseValue reads back as null.
QString DataPacketTable::formatValue(const Field &field, const QVariant &value)
{
    if (value.isNull())
        return {};
    switch (field.type) {
    case FieldType::String:
    case FieldType::Memo: return value.toString();
    case FieldType::Integer: return QString::number(value.toInt());
    case FieldType::Float: return floatText(value.toDouble());
    case FieldType::Boolean: return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case FieldType::Date: return value.toDate().toString(DateFormat);
    case FieldType::DateTime: return value.toDateTime().toString(DateTimeFormat);
    }
    return {};
}

// Empty text always means null and succeeds; any other text must fit the field's type exactly, or
// false is returned with *value left null.
bool DataPacketTable::parseValue(const Field &field, const QString &text, QVariant *value)
{
    *value = QVariant();
    if (text.isEmpty())
        return true;
    bool ok = false;
    switch (field.type) {
    case FieldType::String:
    case FieldType::Memo: *value = text; return true;
    case FieldType::Integer: {
        // Numbers, booleans and dates are trimmed but strings are kept exactly. Reading as 64 bits
        // first and checking the range makes "3000000000" fail instead of wrapping.
        const qlonglong n = text.trimmed().toLongLong(&ok);
        if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            return false;
        *value = int(n);
        return true;
    }
    case FieldType::Float: {
        const double d = text.trimmed().toDouble(&ok);
        if (ok)
            *value = d;
        return ok;
    }
    case FieldType::Boolean:
        // Only TRUE or FALSE in any letter case are accepted; "1" or "yes" fail.
        if (text.trimmed().compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
            *value = true;
        else if (text.trimmed().compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
            *value = false;
        else
            return false;
        return true;
    case FieldType::Date: {
        // The format is strict, so a month or day written with one digit is refused.
        const QDate d = QDate::fromString(text.trimmed(), DateFormat);
        if (d.isValid())
            *value = d;
        return d.isValid();
    }
    case FieldType::DateTime: {
        const QDateTime d = QDateTime::fromString(text.trimmed(), DateTimeFormat);
        if (d.isValid())
            *value = d;
        return d.isValid();
    }
    }
    return false;
}

// A string argument is parsed just as text from the file would be, other types are converted to
// the field's type, and then a String is cut to its width and an empty text becomes null. Returns
// false, changing nothing, when the cell does not exist or the value does not fit.
bool DataPacketTable::setValue(int row, int field, const QVariant &value)
{
    const int s = storageIndex(row);
    if (s < 0 || field < 0 || field >= m_fields.size())
        return false;
    const Field &f = m_fields[field];
    QVariant v;
    if (value.isNull() || !value.isValid()) {
        // null
    } else if (value.typeId() == QMetaType::QString) {
        if (!parseValue(f, value.toString(), &v))
            return false;
    } else {
        switch (f.type) {
        case FieldType::String:
        case FieldType::Memo: v = value.toString(); break;
        case FieldType::Integer:
        case FieldType::Float:
        case FieldType::Boolean:
            if (!value.canConvert(f.type == FieldType::Integer ? QMetaType(QMetaType::Int)
                                  : f.type == FieldType::Float ? QMetaType(QMetaType::Double)
                                                               : QMetaType(QMetaType::Bool)))
                return false;
            v = f.type == FieldType::Integer ? QVariant(value.toInt())
                : f.type == FieldType::Float ? QVariant(value.toDouble())
                                             : QVariant(value.toBool());
            break;
        case FieldType::Date:
            if (!value.toDate().isValid())
                return false;
            v = value.toDate();
            break;
        case FieldType::DateTime:
            if (!value.toDateTime().isValid())
                return false;
            v = value.toDateTime();
            break;
        }
    }
    // Only String fields are cut to width; Memo keeps its full text.
    if (f.type == FieldType::String && !v.isNull())
        v = cutToWidth(v.toString(), f.width);
    // An empty text is stored as null, so the table never holds an empty string distinct from a
    // missing value.
    if ((f.type == FieldType::String || f.type == FieldType::Memo) && !v.isNull() && v.toString().isEmpty())
        v = QVariant();

    Row &r = m_rows[s];
    // Setting a cell to the value it already has, with the same nullness, succeeds without
    // touching the change log.
    if (r.values.value(field) == v && r.values.value(field).isNull() == v.isNull())
        return true;
    // On the first edit of an Unchanged row, a copy marked Original is inserted at s and the
    // edited row moves to s + 1 as Modified. Later edits of a Modified or Inserted row change it
    // in place, so the Original keeps the values as last stored.
    if (r.state == Unchanged) {
        Row before = r;
        before.state = Original;
        m_rows.insert(s, before);
        rowsChanged();
        // The insert may move the row's storage, so r can no longer be used and the row is looked
        // up again at s + 1.
        Row &now = m_rows[s + 1];
        now.state = Modified;
        now.values[field] = v;
    } else {
        r.values[field] = v;
    }
    return true;
}

// An Inserted row was never stored, so it vanishes; a Modified row is removed and its Original
// copy is marked Deleted; any other row is marked Deleted where it stands.
void DataPacketTable::deleteRow(int row)
{
    const int s = storageIndex(row);
    if (s < 0)
        return;
    rowsChanged();
    switch (m_rows[s].state) {
    case Inserted: m_rows.removeAt(s); break;
    case Modified:
        // The values the row had when it was last stored are the ones the log keeps.
        m_rows.removeAt(s);
        if (s > 0 && m_rows[s - 1].state == Original)
            m_rows[s - 1].state = Deleted;
        break;
    default: m_rows[s].state = Deleted; break;
    }
}

// Cells are compared by QVariant::toString, so an Integer 7 matches "7"; the first matching view
// row is returned, or -1.
int DataPacketTable::findRow(const QString &field, const QString &text) const
{
    const int f = fieldIndex(field);
    for (int row = 0, n = rowCount(); row < n; ++row)
        if (value(row, f).toString() == text)
            return row;
    return -1;
}

// Every visible row is kept and marked Unchanged and all others are dropped, so changeCount is 0
// afterwards.
void DataPacketTable::mergeChangeLog()
{
    QList<Row> kept;
    for (Row r : std::as_const(m_rows))
        if (visible(r)) {
            r.state = Unchanged;
            kept.append(r);
        }
    m_rows = kept;
    rowsChanged();
}

// Inserted, Modified and Deleted rows are counted but Original copies are not, so an edited row
// counts once.
int DataPacketTable::changeCount() const
{
    int n = 0;
    for (const Row &r : m_rows)
        n += r.state != Unchanged && r.state != Original ? 1 : 0;
    return n;
}

// Every storage row is written, Original and Deleted ones included, so the change log survives a
// save; null values are left out of the row.
QByteArray DataPacketTable::toXml() const
{
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                 "<DATAPACKET Version=\"2.0\">\n <METADATA>\n  <FIELDS>\n");
    for (const Field &f : m_fields) {
        out += QLatin1String("   <FIELD");
        appendAttribute(out, QStringLiteral("attrname"), f.name);
        appendAttribute(out, QStringLiteral("fieldtype"), QLatin1String(typeName(f.type)));
        if (f.type == FieldType::String && f.width > 0)
            appendAttribute(out, QStringLiteral("WIDTH"), QString::number(f.width));
        if (f.type == FieldType::Memo)
            appendAttribute(out, QStringLiteral("SUBTYPE"), QStringLiteral("Text"));
        out += QLatin1String("/>\n");
    }
    out += QLatin1String("  </FIELDS>\n  <PARAMS/>\n </METADATA>\n <ROWDATA>\n");
    for (const Row &r : m_rows) {
        out += QLatin1String("  <ROW");
        // The state is written as its number, the same number fromXml reads back.
        if (r.state != Unchanged)
            appendAttribute(out, QStringLiteral("RowState"), QString::number(int(r.state)));
        for (int i = 0; i < m_fields.size(); ++i) {
            const QVariant v = r.values.value(i);
            if (!v.isNull())
                appendAttribute(out, m_fields[i].name, formatValue(m_fields[i], v));
        }
        out += QLatin1String("/>\n");
    }
    out += QLatin1String(" </ROWDATA>\n</DATAPACKET>\n");
    return out.toUtf8();
}

bool DataPacketTable::fromXml(const QByteArray &bytes, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    int line = 0;
    // The size and shape bounds are checked on the raw bytes before any parsing is done.
    if (const QString why = xmlguard::refusal(bytes, PacketBounds, &line); !why.isEmpty())
        return fail(QString::fromUtf8("linja %1: %2").arg(line).arg(why));
    QXmlStreamReader xml(bytes);
    // What is wrong and where, for the user; the parser's own words go to the log.
    const auto notWellFormed = [&] {
        qWarning().noquote() << QStringLiteral("Data packet not well-formed XML (line %1, column %2): %3")
                                    .arg(QString::number(xml.lineNumber()), QString::number(xml.columnNumber()), xml.errorString());
        return fail(QString::fromUtf8("linja %1: %2").arg(xml.lineNumber()).arg(xmlguard::readerErrorText(xml)));
    };
    // The first element must be DATAPACKET; whatever comes before it as non-elements is skipped by
    // readNextStartElement.
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("DATAPACKET"))
        return xml.hasError() ? notWellFormed() : fail(QString::fromUtf8("einki DATAPACKET element"));

    QList<Field> fields;
    QList<Row> rows;
    bool haveFields = false;
    // Unknown elements at this level are skipped, and fields from more than one FIELDS block are
    // added to the same list.
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("METADATA")) {
            while (xml.readNextStartElement()) {
                if (xml.name() != QLatin1String("FIELDS")) {
                    xml.skipCurrentElement();
                    continue;
                }
                haveFields = true;
                while (xml.readNextStartElement()) {
                    if (xml.name() != QLatin1String("FIELD"))
                        return fail(QString::fromUtf8("óvæntað element %1 í FIELDS").arg(xml.name()));
                    // The cap is checked before the field is added, so at most MaxFields fields
                    // are read.
                    if (fields.size() == MaxFields)
                        return fail(QString::fromUtf8("fleiri enn %1 felt eru lýst").arg(MaxFields));
                    const auto a = xml.attributes();
                    Field f;
                    f.name = a.value(QLatin1String("attrname")).toString();
                    const QString type = a.value(QLatin1String("fieldtype")).toString();
                    if (!usableFieldName(f.name))
                        return fail(QString::fromUtf8("eitt felt hevur navnið \"%1\", sum ikki kann nýtast").arg(f.name));
                    if (!typeOf(type, &f.type))
                        return fail(QString::fromUtf8("feltið %1 hevur ókenda slagið \"%2\"").arg(f.name, type));
                    if (f.type == FieldType::Memo && a.value(QLatin1String("SUBTYPE")) != QLatin1String("Text"))
                        return fail(QString::fromUtf8("feltið %1 er binært, ikki tekstur").arg(f.name));
                    if (f.type == FieldType::String && a.hasAttribute(QLatin1String("WIDTH"))) {
                        bool ok = false;
                        f.width = a.value(QLatin1String("WIDTH")).toInt(&ok);
                        if (!ok || f.width < 0)
                            return fail(QString::fromUtf8("feltið %1 hevur skeiva breidd").arg(f.name));
                    }
                    // Duplicates are found case-insensitively, the same way fieldIndex matches
                    // names.
                    for (const Field &other : std::as_const(fields))
                        if (other.name.compare(f.name, Qt::CaseInsensitive) == 0)
                            return fail(QString::fromUtf8("feltið %1 er lýst tvær ferðir").arg(f.name));
                    fields.append(f);
                    xml.skipCurrentElement();
                }
            }
        } else if (xml.name() == QLatin1String("ROWDATA")) {
            // Row attributes are resolved against the fields already read, so ROWDATA must come
            // after a FIELDS block.
            if (!haveFields)
                return fail(QString::fromUtf8("raðir áðrenn feltini eru lýst"));
            while (xml.readNextStartElement()) {
                const int number = int(rows.size()) + 1;
                if (xml.name() != QLatin1String("ROW"))
                    return fail(QString::fromUtf8("óvæntað element %1 í ROWDATA").arg(xml.name()));
                // The product is taken in 64 bits: with 10 fields, row n is refused once 10 × n
                // passes MaxValues.
                if (qint64(number) * fields.size() > MaxValues)
                    return fail(QString::fromUtf8("talvan hevur fleiri enn %1 virði").arg(MaxValues));
                Row r;
                r.values.resize(fields.size());
                for (const QXmlStreamAttribute &a : xml.attributes()) {
                    if (a.name() == QLatin1String("RowState")) {
                        bool ok = false;
                        const int s = a.value().toInt(&ok);
                        if (!ok || (s != Unchanged && s != Deleted && s != Original && s != Inserted && s != Modified))
                            return fail(QString::fromUtf8("røð %1 hevur ókendu støðuna \"%2\"").arg(number).arg(a.value()));
                        r.state = RowState(s);
                        continue;
                    }
                    int f = -1;
                    // Attribute names must match field names exactly, in the same case toXml
                    // writes them.
                    for (int i = 0; i < fields.size() && f < 0; ++i)
                        if (fields[i].name == a.name())
                            f = i;
                    if (f < 0)
                        return fail(QString::fromUtf8("røð %1 hevur eitt virði til ókenda feltið %2").arg(number).arg(a.name()));
                    if (!parseValue(fields[f], a.value().toString(), &r.values[f]))
                        return fail(QString::fromUtf8("røð %1: \"%2\" er einki virði til feltið %3")
                                        .arg(number)
                                        .arg(a.value(), fields[f].name));
                }
                // The log pairs the values before a change with the row changed, in that order.
                const bool afterOriginal = !rows.isEmpty() && rows.last().state == Original;
                // A Modified row must come right after an Original one and an Original must be
                // followed by Modified: Original, Unchanged fails at the Unchanged row.
                if ((r.state == Modified) != afterOriginal)
                    return fail(QString::fromUtf8("røð %1 brýtur broytingarloggin").arg(number));
                rows.append(r);
                xml.skipCurrentElement();
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    // The rest of the document must be well-formed too: a cut file is a damaged file.
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError())
        return notWellFormed();
    if (!haveFields)
        return fail(QString::fromUtf8("eingi felt eru lýst"));
    // A log whose last row is Original lacks the edited row that belongs after it.
    if (!rows.isEmpty() && rows.last().state == Original)
        return fail(QString::fromUtf8("broytingarloggurin endar mitt í eini broyting"));
    // Only now is the table replaced; any failure above leaves it as it was.
    m_fields = fields;
    m_rows = rows;
    rowsChanged();
    return true;
}

bool DataPacketTable::loadFromFile(const QString &path, QString *error)
{
    // The absolute path is recorded so that saveToFile refuses to overwrite a file that could not
    // be read.
    auto damaged = [&] {
        m_damagedFile = QFileInfo(path).absoluteFilePath();
        return false;
    };
    QByteArray bytes;
    // safefile's text for a file it does not read (a folder, a named pipe, a device, past the size
    // cap) names the file already; a parse failure is named here.
    if (!safefile::load(path, &bytes, error, ReadCap))
        return damaged();
    QString why;
    if (!fromXml(bytes, &why)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), why);
        return damaged();
    }
    // A later successful load of the same file lifts that refusal.
    if (m_damagedFile == QFileInfo(path).absoluteFilePath())
        m_damagedFile.clear();
    return true;
}

bool DataPacketTable::saveToFile(const QString &path, QString *error) const
{
    // Only the file that failed to load is refused; saving to any other path goes ahead.
    if (!m_damagedFile.isEmpty() && m_damagedFile == QFileInfo(path).absoluteFilePath()) {
        if (error)
            *error = QString::fromUtf8("%1 kundi ikki lesast, so einki verður goymt í hana")
                         .arg(QDir::toNativeSeparators(path));
        return false;
    }
    QString why;
    if (!safefile::save(path, toXml(), &why)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), why);
        return false;
    }
    return true;
}

DataPacketModel::DataPacketModel(DataPacketTable &table, QObject *parent)
    : QAbstractTableModel(parent), m_table(table)
{
}

int DataPacketModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table.rowCount();
}

int DataPacketModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_table.fields().size());
}

QVariant DataPacketModel::data(const QModelIndex &index, int role) const
{
    // EditRole gives the stored QVariant for editors, while DisplayRole gives the same text the
    // file holds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const QVariant v = m_table.value(index.row(), index.column());
    return role == Qt::EditRole ? v : QVariant(DataPacketTable::formatValue(m_table.fields()[index.column()], v));
}

bool DataPacketModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // When setValue refuses the value, nothing changes and no dataChanged is emitted.
    if (!m_table.setValue(index.row(), index.column(), value))
        return false;
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

QVariant DataPacketModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= m_table.fields().size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return m_table.fields()[section].name;
}

Qt::ItemFlags DataPacketModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid())
        f |= Qt::ItemIsEditable;
    return f;
}

bool DataPacketModel::insertRows(int row, int count, const QModelIndex &parent)
{
    // New rows enter at the end; the order of rows carries no meaning.
    if (parent.isValid() || count < 1 || row != m_table.rowCount())
        return false;
    // Each appended row is a new Inserted row with every value null.
    beginInsertRows(parent, row, row + count - 1);
    for (int i = 0; i < count; ++i)
        m_table.appendRow();
    endInsertRows();
    return true;
}

bool DataPacketModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || count < 1 || row < 0 || row + count > m_table.rowCount())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    // deleteRow is called at the same view row each time, because the view is told these rows are
    // gone and the next one to delete has taken that position.
    for (int i = 0; i < count; ++i)
        m_table.deleteRow(row);
    endRemoveRows();
    return true;
}
