/*
 * Checks LookupTables, which keeps four kinds of lookup rows (transport companies, vessels,
 * departure places and importers), each in its own XML data-packet file in one folder. On a folder
 * with no files, load() writes seed files with default rows and returns an empty error list. A
 * file that is already there is read and never rewritten by load(). Rows that are added, changed
 * or deleted reach the file at once, so a second LookupTables on the same folder sees them after
 * its own load(). A file that fails to load makes its table refuse writes until loadTable()
 * succeeds, and a CertContext holds exactly one LookupTables for its folder.
 */
#include "certificate/core/certcontext.h"
#include "certificate/core/lookuptables.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Kind = LookupTables::Kind;

namespace {

QByteArray readFile(const QString &path)
{
    // A file that cannot be opened reads as empty bytes, so a missing file and an empty one
    // compare the same.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // QVERIFY returns only from this helper on failure, so the calling test goes on and its later
    // comparisons of the file's bytes report the fault.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestLookupTables : public QObject
{
    Q_OBJECT
private slots:
    void freshFolderIsSeeded();
    void seededFilesLoadAgain();
    void userRowsAreLoggedAndNamesCut();
    void damagedFileIsLeftAlone_data();
    void damagedFileIsLeftAlone();
    void oneSetPerContext();
};

void TestLookupTables::freshFolderIsSeeded()
{
    QTemporaryDir dir;
    LookupTables tables(dir.path());
    // An empty list means every one of the four files was seeded without error.
    QCOMPARE(tables.load(), QStringList());
    QCOMPARE(tables.names(LookupTables::TransportCompanies),
             (QStringList{"Smyril Line", "Fresh Link", "Faroe Ship", "Samskip"}));
    QCOMPARE(tables.address(LookupTables::TransportCompanies, 0),
             QStringLiteral("Yviri við Strond 1\r\nP.O.Box 370\r\nFO-110 Tórshavn"));
    QCOMPARE(tables.address(LookupTables::TransportCompanies, 1), QStringLiteral("Toftagjógv 2\r\nFO-650 Toftir"));
    QCOMPARE(tables.names(LookupTables::TransportVessels),
             (QStringList{"Norrøna FRO", "Blikur CYP", "Silver Fjord PAN", "Góðafoss CAN", "Helgafell ISL"}));
    QCOMPARE(tables.names(LookupTables::DeparturePlaces),
             (QStringList{"Fuglafjørður", "Klaksvík", "Kollafjørður", "Runavík", "Toftir", "Tórshavn", "Tvøroyri",
                          "Vágur"}));
    QCOMPARE(tables.rowCount(LookupTables::Importers), 0);
    // Default is read back as an int: the fifth seeded vessel carries 1.
    QCOMPARE(tables.table(LookupTables::TransportVessels).value(4, QStringLiteral("Default")), QVariant(1));

    // The file names are not the kind names, for example importer.xml and
    // transportdepartureplace.xml.
    const QByteArray companies = readFile(dir.filePath(QStringLiteral("transportcompanies.xml")));
    QVERIFY(companies.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<DATAPACKET Version=\"2.0\">"));
    // A width of 20 on Name is the limit that userRowsAreLoggedAndNamesCut sees names cut to.
    QVERIFY(companies.contains("<FIELD attrname=\"Name\" fieldtype=\"string\" WIDTH=\"20\"/>"));
    QVERIFY(companies.contains("<FIELD attrname=\"Address\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>"));
    QVERIFY(companies.contains("<FIELD attrname=\"Default\" fieldtype=\"i4\"/>"));
    QVERIFY(companies.contains("<ROW Name=\"Fresh Link\" Address=\"Toftagjógv 2&#13;&#10;FO-650 Toftir\" Default=\"1\"/>"));
    // The seed is the file as first written: no marks of changes.
    QVERIFY(!companies.contains("RowState"));
    const QByteArray importers = readFile(dir.filePath(QStringLiteral("importer.xml")));
    QVERIFY(importers.contains("<FIELD attrname=\"Address\""));
    QVERIFY(!importers.contains("\"Default\""));
    // An empty table still writes its ROWDATA element over two lines.
    QVERIFY(importers.contains("<ROWDATA>\n </ROWDATA>"));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("transportvessels.xml"))));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("transportdepartureplace.xml"))));
}

void TestLookupTables::seededFilesLoadAgain()
{
    QTemporaryDir dir;
    // The first instance seeds the folder, and the second reads back what it wrote.
    LookupTables first(dir.path());
    QVERIFY(first.load().isEmpty());
    const QByteArray before = readFile(first.fileName(LookupTables::DeparturePlaces));
    LookupTables second(dir.path());
    QVERIFY(second.load().isEmpty());
    // KindCount bounds the kinds, so every table is compared both by names and by its whole XML.
    for (int k = 0; k < LookupTables::KindCount; ++k) {
        QCOMPARE(second.names(Kind(k)), first.names(Kind(k)));
        QCOMPARE(second.table(Kind(k)).toXml(), first.table(Kind(k)).toXml());
    }
    // Loading writes nothing.
    QCOMPARE(readFile(first.fileName(LookupTables::DeparturePlaces)), before);
}

void TestLookupTables::userRowsAreLoggedAndNamesCut()
{
    QTemporaryDir dir;
    LookupTables tables(dir.path());
    QVERIFY(tables.load().isEmpty());
    QString error;
    // The 24-character name is cut to its first 20 characters, counting ø as one.
    const int row = tables.addRow(LookupTables::TransportCompanies, QStringLiteral("Eimskip Føroya Transport"),
                                  QStringLiteral("Línan 1\r\nFO-100 Tórshavn"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(tables.name(LookupTables::TransportCompanies, row), QStringLiteral("Eimskip Føroya Trans"));
    QCOMPARE(tables.name(LookupTables::TransportCompanies, row).size(), 20);
    // New rows get Default 0, unlike the seeded row marked 1.
    QCOMPARE(tables.table(LookupTables::TransportCompanies).value(row, QStringLiteral("Default")), QVariant(0));

    // findName gives the row index that changeRow and deleteRow take.
    const int vessel = tables.findName(LookupTables::TransportVessels, QStringLiteral("Blikur CYP"));
    QVERIFY(tables.changeRow(LookupTables::TransportVessels, vessel, QStringLiteral("A name well past twenty"),
                             QString(), &error));
    QVERIFY(tables.deleteRow(LookupTables::DeparturePlaces, tables.findName(LookupTables::DeparturePlaces, QStringLiteral("Toftir")), &error));
    tables.addRow(LookupTables::Importers, QStringLiteral("Fisk AB"), QStringLiteral("Gøteborg"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // A fresh instance on the same folder proves that every change was written without a save()
    // call.
    LookupTables back(dir.path());
    QVERIFY(back.load().isEmpty());
    QVERIFY(back.names(LookupTables::TransportCompanies).contains(QStringLiteral("Eimskip Føroya Trans")));
    QVERIFY(back.names(LookupTables::TransportVessels).contains(QStringLiteral("A name well past twe")));
    QVERIFY(!back.names(LookupTables::TransportVessels).contains(QStringLiteral("Blikur CYP")));
    // Eight seeded places with one deleted leaves 7.
    QCOMPARE(back.names(LookupTables::DeparturePlaces).size(), 7);
    QVERIFY(!back.names(LookupTables::DeparturePlaces).contains(QStringLiteral("Toftir")));
    QCOMPARE(back.names(LookupTables::Importers), QStringList{QStringLiteral("Fisk AB")});
    QCOMPARE(back.address(LookupTables::Importers, 0), QStringLiteral("Gøteborg"));
    // The changes are kept as a log in the files.
    QCOMPARE(back.table(LookupTables::TransportVessels).changeCount(), 1);
    // A deleted row stays in the file, marked RowState 1 with its old values, and load leaves it
    // out of names().
    QVERIFY(readFile(back.fileName(LookupTables::DeparturePlaces)).contains("<ROW RowState=\"1\" Name=\"Toftir\" Default=\"1\"/>"));
}

void TestLookupTables::damagedFileIsLeftAlone_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The file is cut off inside its metadata. The second row is a file of zero bytes, which is
    // not seeded over because the file exists.
    QTest::newRow("cut short") << QByteArray("<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>");
    QTest::newRow("empty") << QByteArray();
}

void TestLookupTables::damagedFileIsLeftAlone()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("transportvessels.xml"));
    writeFile(path, bytes);
    LookupTables tables(dir.path());
    const QStringList errors = tables.load();
    // Exactly one error, naming the damaged file, and the other kinds still load: departure places
    // hold their 8 seeded rows.
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(QStringLiteral("transportvessels.xml")), qPrintable(errors.first()));
    // The refused table holds no rows and is not seeded again.
    QCOMPARE(tables.rowCount(LookupTables::TransportVessels), 0);
    QCOMPARE(tables.rowCount(LookupTables::DeparturePlaces), 8);

    QString error;
    // Writing to the refused table fails with an error naming the file, save() returns false, and
    // the damaged bytes stay as written.
    tables.addRow(LookupTables::TransportVessels, QStringLiteral("Norðlýsið FRO"), QString(), &error);
    QVERIFY2(error.contains(QStringLiteral("transportvessels.xml")), qPrintable(error));
    QVERIFY(!tables.save(LookupTables::TransportVessels));
    QCOMPARE(readFile(path), bytes);
    // Loading again after a repair works and lifts the refusal.
    QFile::remove(path);
    // With the file gone, loadTable seeds it again: the 5 default vessels return and save()
    // succeeds.
    QVERIFY(tables.loadTable(LookupTables::TransportVessels, &error));
    QCOMPARE(tables.rowCount(LookupTables::TransportVessels), 5);
    QVERIFY(tables.save(LookupTables::TransportVessels));
}

void TestLookupTables::oneSetPerContext()
{
    QTemporaryDir dir, other;
    CertContext context(dir.path()), otherContext(other.path());
    // lookupTables() returns the same object on each call within one context and a different one
    // for another folder.
    LookupTables *a = &context.lookupTables();
    QCOMPARE(&context.lookupTables(), a);
    QVERIFY(&otherContext.lookupTables() != a);
    // The context has loaded its tables already: there are no errors, and the 5 seeded vessels are
    // present without a load() call here.
    QVERIFY(a->loadErrors().isEmpty());
    QCOMPARE(a->rowCount(LookupTables::TransportVessels), 5);
    // Loaded once: what one window adds, the next one of the same context finds.
    a->addRow(LookupTables::Importers, QStringLiteral("Hull Fish"), QString());
    // Hull Fish is row 0 because importers are seeded empty, and it is visible through the same
    // context's tables.
    QCOMPARE(context.lookupTables().findName(LookupTables::Importers, QStringLiteral("Hull Fish")), 0);
    QCOMPARE(otherContext.lookupTables().rowCount(LookupTables::Importers), 0);
}

QTEST_GUILESS_MAIN(TestLookupTables)
#include "tst_lookuptables.moc"
