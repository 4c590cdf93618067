/*
 * Holds the four pick-list tables in memory and ties each to its file in the folder given at
 * construction. load() runs loadTable() for every kind, which reads an existing file or, when none
 * exists, seeds a fresh table and writes it out. Each edit (addRow, changeRow, deleteRow) changes
 * the table in memory and then calls save(), so the file follows every edit. Every table's columns
 * come from fieldsOf(); the seed and the edits write only the columns that hasAddress() and
 * hasDefault() say exist.
 */
#include "lookuptables.h"

#include "certfiles.h"

#include <QFileInfo>


namespace {

const QString Name = QStringLiteral("Name");
const QString Address = QStringLiteral("Address");
const QString Default = QStringLiteral("Default");

// Indexed by Kind, so its order must match the enum: TransportCompanies, TransportVessels,
// DeparturePlaces, Importers.
const char *const FileNames[LookupTables::KindCount] = {certfiles::TransportCompanies, certfiles::TransportVessels,
                                                        certfiles::DeparturePlaces, certfiles::Importer};

// Name always comes first. Address, an unbounded memo, is added only for companies and importers,
// and Default only for kinds other than importers: TransportVessels gets Name and Default.
QList<DataPacketTable::Field> fieldsOf(LookupTables::Kind kind)
{
    QList<DataPacketTable::Field> fields{{Name, DataPacketTable::FieldType::String, LookupTables::NameWidth}};
    if (LookupTables::hasAddress(kind))
        fields.append({Address, DataPacketTable::FieldType::Memo, 0});
    if (LookupTables::hasDefault(kind))
        fields.append({Default, DataPacketTable::FieldType::Integer, 0});
    return fields;
}

// Cuts to NameWidth UTF-16 units, then drops a high surrogate left at the end so that a character
// outside the basic plane is never split: a name whose 20th unit starts such a pair comes out 19
// units long.
QString cutName(QString name)
{
    if (name.size() > LookupTables::NameWidth) {
        name.truncate(LookupTables::NameWidth);
        if (name.back().isHighSurrogate())
            name.chop(1);
    }
    return name;
}

} // namespace

LookupTables::LookupTables(const QString &folder) : m_folder(folder)
{
    for (int k = 0; k < KindCount; ++k)
        m_tables[k] = DataPacketTable(fieldsOf(Kind(k)));
}

QString LookupTables::fileName(Kind kind) const
{
    return certfiles::InFolder(m_folder, FileNames[kind]);
}

QStringList LookupTables::load()
{
    QStringList errors;
    // Every kind is tried even after a failure, so one bad file does not stop the others from
    // loading.
    for (int k = 0; k < KindCount; ++k) {
        QString error;
        if (!loadTable(Kind(k), &error))
            errors << error;
    }
    // Replaced, not appended: loadErrors() reports only this run.
    m_loadErrors = errors;
    return errors;
}

bool LookupTables::loadTable(Kind kind, QString *error)
{
    const QString path = fileName(kind);
    if (QFileInfo::exists(path)) {
        // On failure the fresh table keeps no rows of a file we cannot trust, and the mark that
        // refuses saves to it.
        DataPacketTable loaded(fieldsOf(kind));
        const bool ok = loaded.loadFromFile(path, error);
        m_tables[kind] = loaded;
        return ok;
    }
    // No file: start from empty columns, seed, and write the file so that the next load reads it;
    // an Importers file is written with no rows.
    m_tables[kind] = DataPacketTable(fieldsOf(kind));
    seed(kind);
    return save(kind, error);
}

void LookupTables::seed(Kind kind)
{
    struct Seed
    {
        const char *name;
        const char *address;
    };
    static const Seed companies[] = {
        {"Smyril Line", "Yviri við Strond 1\r\nP.O.Box 370\r\nFO-110 Tórshavn"},
        {"Fresh Link", "Toftagjógv 2\r\nFO-650 Toftir"},
        {"Faroe Ship", "Eystara Bryggja\r\nP.O.Box 47\r\nFO-110 Tórshavn"},
        {"Samskip", "Yviri við Strond 23\r\nP.O.Box 3255\r\nFO-110 Tórshavn"},
    };
    static const Seed vessels[] = {
        {"Norrøna FRO", nullptr}, {"Blikur CYP", nullptr}, {"Silver Fjord PAN", nullptr},
        {"Góðafoss CAN", nullptr}, {"Helgafell ISL", nullptr},
    };
    static const Seed places[] = {
        {"Fuglafjørður", nullptr}, {"Klaksvík", nullptr}, {"Kollafjørður", nullptr}, {"Runavík", nullptr},
        {"Toftir", nullptr},       {"Tórshavn", nullptr}, {"Tvøroyri", nullptr},     {"Vágur", nullptr},
    };
    auto add = [this, kind](const Seed *first, const Seed *last) {
        DataPacketTable &t = m_tables[kind];
        for (const Seed *s = first; s != last; ++s) {
            const int row = t.appendRow();
            t.setValue(row, Name, QString::fromUtf8(s->name));
            if (s->address)
                t.setValue(row, Address, QString::fromUtf8(s->address));
            // Seeded rows get Default 1, while a user's row gets 0; every seeded kind has the
            // Default column, since hasDefault() is false only for Importers.
            t.setValue(row, Default, 1);
        }
    };
    switch (kind) {
    case TransportCompanies: add(std::begin(companies), std::end(companies)); break;
    case TransportVessels: add(std::begin(vessels), std::end(vessels)); break;
    case DeparturePlaces: add(std::begin(places), std::end(places)); break;
    // Importers get no seed rows.
    case Importers: break;
    }
    // The seed is the file as first written; the log holds what the user changes after it.
    m_tables[kind].mergeChangeLog();
}

QString LookupTables::name(Kind kind, int row) const
{
    return m_tables[kind].value(row, Name).toString();
}

QString LookupTables::address(Kind kind, int row) const
{
    return hasAddress(kind) ? m_tables[kind].value(row, Address).toString() : QString();
}

QStringList LookupTables::names(Kind kind) const
{
    QStringList out;
    // Names in row order, so index i of the list is row i.
    for (int row = 0; row < rowCount(kind); ++row)
        out << name(kind, row);
    return out;
}

int LookupTables::findName(Kind kind, const QString &name) const
{
    return m_tables[kind].findRow(Name, name);
}

int LookupTables::addRow(Kind kind, const QString &name, const QString &address, QString *error)
{
    DataPacketTable &t = m_tables[kind];
    const int row = t.appendRow();
    t.setValue(row, Name, cutName(name));
    if (hasAddress(kind))
        t.setValue(row, Address, address);
    if (hasDefault(kind))
        t.setValue(row, Default, 0);
    // The row is returned even when the save fails; only *error tells of it.
    save(kind, error);
    return row;
}

bool LookupTables::changeRow(Kind kind, int row, const QString &name, const QString &address, QString *error)
{
    DataPacketTable &t = m_tables[kind];
    // An out-of-range row gives false before any save and leaves *error untouched.
    if (row < 0 || row >= t.rowCount())
        return false;
    t.setValue(row, Name, cutName(name));
    if (hasAddress(kind))
        t.setValue(row, Address, address);
    return save(kind, error);
}

bool LookupTables::deleteRow(Kind kind, int row, QString *error)
{
    DataPacketTable &t = m_tables[kind];
    if (row < 0 || row >= t.rowCount())
        return false;
    t.deleteRow(row);
    return save(kind, error);
}

bool LookupTables::save(Kind kind, QString *error)
{
    return m_tables[kind].saveToFile(fileName(kind), error);
}
