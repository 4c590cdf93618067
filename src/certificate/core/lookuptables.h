#pragma once
// The four small tables behind the certificate editor's pick lists: transport companies, transport
// vessels, departure places and importers, each stored as a data packet in a file of its own in the
// data folder and seeded with a few rows when its file is missing. Every change is saved at once.
// A file that fails to load is left as it is for repair: its table stays empty and nothing is saved
// to it, and every refused save names the file.
#include "platform/datapackettable.h"

#include <QString>
#include <QStringList>

class LookupTables
{
public:
    enum Kind { TransportCompanies, TransportVessels, DeparturePlaces, Importers };
    static constexpr int KindCount = 4;
    // A name keeps at most this many characters.
    static constexpr int NameWidth = 20;

    explicit LookupTables(const QString &folder);

    // Loads every table, or seeds and saves it when its file is missing. Gives one message per
    // file that could not be read or written (empty when all is well), and keeps them.
    QStringList load();
    bool loadTable(Kind kind, QString *error = nullptr);

    // The messages of the latest load().
    QStringList loadErrors() const { return m_loadErrors; }

    QString fileName(Kind kind) const;
    static bool hasAddress(Kind kind) { return kind == TransportCompanies || kind == Importers; }
    static bool hasDefault(Kind kind) { return kind != Importers; }

    DataPacketTable &table(Kind kind) { return m_tables[kind]; }
    const DataPacketTable &table(Kind kind) const { return m_tables[kind]; }
    int rowCount(Kind kind) const { return m_tables[kind].rowCount(); }
    QString name(Kind kind, int row) const;
    QString address(Kind kind, int row) const;
    QStringList names(Kind kind) const;
    // The first row of that name, or -1.
    int findName(Kind kind, const QString &name) const;

    // Edits that save the table at once; when the save fails, *error names the file (and the edits
    // give false; addRow still gives the new row, kept in memory). A name is cut to NameWidth
    // characters; a user's row has Default 0.
    int addRow(Kind kind, const QString &name, const QString &address, QString *error = nullptr);
    bool changeRow(Kind kind, int row, const QString &name, const QString &address, QString *error = nullptr);
    bool deleteRow(Kind kind, int row, QString *error = nullptr);
    bool save(Kind kind, QString *error = nullptr);

private:
    void seed(Kind kind);

    QString m_folder;
    DataPacketTable m_tables[KindCount];
    QStringList m_loadErrors;
};
