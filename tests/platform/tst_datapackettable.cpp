/*
 * Tests DataPacketTable, which reads and writes an XML data packet of typed fields and rows with a
 * change log, and DataPacketModel, an item model over such a table. Most cases build a table from
 * lookupFields() or the fixture under TESTDATA_DIR, edit it, write it with toXml or saveToFile,
 * and read the bytes back to check that values, row states and the log come back unchanged. Other
 * cases feed damaged or oversized packets and check that they are refused with an error, that the
 * table keeps its fields and rows, and that peakmemory::Meter sees little growth. The model cases
 * run QAbstractItemModelTester and check that model edits reach the table.
 */
#include "platform/datapackettable.h"
#include "shared/peakmemory.h"

#include <QAbstractItemModelTester>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Field = DataPacketTable::Field;
using Type = DataPacketTable::FieldType;

namespace {

// An unopenable file gives an empty QByteArray, so a missing file fails the later comparison
// instead of throwing.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// If TESTDATA_DIR is unset the path begins with "/platform/", and loading fails on the first
// check.
QString fixture()
{
    return qEnvironmentVariable("TESTDATA_DIR") + QStringLiteral("/platform/datapacket_alltypes.xml");
}

// Name comes first, so the tests that call setValue with column 0 write Name. Its width of 20 caps
// string values, and Address as Memo holds line breaks.
QList<Field> lookupFields()
{
    return {{QStringLiteral("Name"), Type::String, 20},
            {QStringLiteral("Address"), Type::Memo, 0},
            {QStringLiteral("Default"), Type::Integer, 0}};
}

// Collects the Name column row by row, in row order. Rows that are only in the change log are not
// counted by rowCount, so they never show here.
QStringList names(const DataPacketTable &t)
{
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r)
        out << t.value(r, QStringLiteral("Name")).toString();
    return out;
}

} // namespace

// QtTest runs the slots in the order they are declared. Each _data slot fills the table of rows
// that its test of the same name reads with QFETCH.
class TestDataPacketTable : public QObject
{
    Q_OBJECT
private slots:
    void fixtureReadsEveryTypeAndTheLog();
    void fixtureWritesBackByteForByte();
    void editsKeepALogThatSurvivesTheFile();
    void logCollapses_data();
    void logCollapses();
    void valuesCheckedByType_data();
    void valuesCheckedByType();
    void hostileTextsLoadAgain();
    void damagedFileIsLeftAlone_data();
    void damagedFileIsLeftAlone();
    void hostilePacketsAreRefusedCheaply_data();
    void hostilePacketsAreRefusedCheaply();
    void largestPacketStaysInItsMemory_data();
    void largestPacketStaysInItsMemory();
    void modelPassesTheTester();
    void modelEditsGoThroughTheTable();
};

// The fixture has 7 fields and 4 visible rows. Their states are Unchanged, Modified and Inserted,
// and 3 changes are counted. A successful load leaves damagedFile empty.
void TestDataPacketTable::fixtureReadsEveryTypeAndTheLog()
{
    DataPacketTable t;
    QString error;
    QVERIFY2(t.loadFromFile(fixture(), &error), qPrintable(error));
    QCOMPARE(t.fields().size(), 7);
    QCOMPARE(t.fields()[0].width, 20);
    QCOMPARE(t.fields()[1].type, Type::Memo);
    // The deleted row and the before-values of the changed one are in the log only.
    QCOMPARE(t.rowCount(), 4);
    // The fourth row has no Name, so it reads as a null QString. The third shows that &, <, >,
    // quotes and the euro sign come back decoded from the XML.
    QCOMPARE(names(t), (QStringList{QStringLiteral("Smyril Line"), QStringLiteral("Klaksvík Havn"),
                                    QString::fromUtf8("Þórshavn & <Ø> \"€\""), QString()}));
    // A Memo value keeps its CR LF pair exactly as stored.
    QCOMPARE(t.value(0, QStringLiteral("Address")).toString(), QStringLiteral("Yviri við Strond 1\r\nFO-110 Tórshavn"));
    QCOMPARE(t.value(0, QStringLiteral("Default")), QVariant(1));
    QCOMPARE(t.value(0, QStringLiteral("Weight")), QVariant(1234.5));
    QCOMPARE(t.value(0, QStringLiteral("Landed")), QVariant(QDate(2026, 3, 1)));
    QCOMPARE(t.value(0, QStringLiteral("Sent")), QVariant(QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9))));
    QCOMPARE(t.value(0, QStringLiteral("Active")), QVariant(true));
    QCOMPARE(t.value(1, QStringLiteral("Active")), QVariant(false));
    QVERIFY(t.value(1, QStringLiteral("Address")).isNull());
    QCOMPARE(t.rowState(0), DataPacketTable::Unchanged);
    QCOMPARE(t.rowState(1), DataPacketTable::Modified);
    QCOMPARE(t.rowState(2), DataPacketTable::Inserted);
    QCOMPARE(t.changeCount(), 3);
    QVERIFY(t.damagedFile().isEmpty());
}

// Both sides are compared as QString so that a failure prints readable text. The test holds only
// if toXml reproduces the fixture's attribute order, spacing and escapes exactly.
void TestDataPacketTable::fixtureWritesBackByteForByte()
{
    DataPacketTable t;
    QVERIFY(t.loadFromFile(fixture()));
    QCOMPARE(QString::fromUtf8(t.toXml()), QString::fromUtf8(readFile(fixture())));
}

// Rows A, B and C are merged first, so they start Unchanged. The edits then give one change of
// each kind: B renamed, A deleted, D appended.
void TestDataPacketTable::editsKeepALogThatSurvivesTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.xml"));
    DataPacketTable t(lookupFields());
    for (const char *n : {"A", "B", "C"}) {
        const int r = t.appendRow();
        t.setValue(r, QStringLiteral("Name"), QString::fromLatin1(n));
        t.setValue(r, QStringLiteral("Default"), 1);
    }
    // The merge clears the log, so the three appended rows no longer count as inserted.
    t.mergeChangeLog();
    QCOMPARE(t.changeCount(), 0);
    t.setValue(t.findRow(QStringLiteral("Name"), QStringLiteral("B")), QStringLiteral("Name"), QStringLiteral("B2"));
    t.deleteRow(t.findRow(QStringLiteral("Name"), QStringLiteral("A")));
    t.setValue(t.appendRow(), QStringLiteral("Name"), QStringLiteral("D"));
    QVERIFY(t.saveToFile(path));

    const QByteArray bytes = readFile(path);
    QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
    // A deleted row stays in the file with its last values and RowState 1.
    QVERIFY(bytes.contains("<ROW RowState=\"1\" Name=\"A\" Default=\"1\"/>"));
    // The before-image of B (RowState 2) must come directly before its changed row (RowState 8),
    // on the next line with two spaces of indent.
    QVERIFY(bytes.contains("<ROW RowState=\"2\" Name=\"B\" Default=\"1\"/>\n  <ROW RowState=\"8\" Name=\"B2\" Default=\"1\"/>"));
    // D had only Name set, so its Default stays null and gets no attribute at all.
    QVERIFY(bytes.contains("<ROW RowState=\"4\" Name=\"D\"/>"));

    // Reloading restores the log as well as the rows: the same 3 changes, and the same bytes when
    // written again.
    DataPacketTable back;
    QVERIFY(back.loadFromFile(path));
    QCOMPARE(names(back), (QStringList{QStringLiteral("B2"), QStringLiteral("C"), QStringLiteral("D")}));
    QCOMPARE(back.changeCount(), 3);
    QCOMPARE(back.toXml(), bytes);
    // After merging, the reloaded table has the same rows as t, and its log is empty.
    back.mergeChangeLog();
    QCOMPARE(names(back), names(t));
    QCOMPARE(back.changeCount(), 0);
}

void TestDataPacketTable::logCollapses_data()
{
    // Each case starts from one merged row named First, then applies the step letters in order.
    QTest::addColumn<QString>("steps"); // n: new row "N"; m: change the last row; d: delete the last row
    QTest::addColumn<QStringList>("states");
    QTest::addColumn<int>("logRows");
    // A row inserted and then deleted leaves no trace: only First remains, Unchanged (0), as the
    // one ROW element.
    QTest::newRow("inserted then deleted leaves nothing") << "nd" << QStringList{"0"} << 1;
    // Changing an inserted row keeps it Inserted (4), with no before-image, so the packet holds 2
    // ROW elements.
    QTest::newRow("inserted then changed stays inserted") << "nm" << QStringList{"0", "4"} << 2;
    // A second change does not add a second before-image. The packet holds one RowState 8 row and
    // the original values of First.
    QTest::newRow("changed twice keeps one before-image") << "mm" << QStringList{"8"} << 2;
    // No row is visible. The one logged row holds First, not Changed1, as the test below checks.
    QTest::newRow("changed then deleted logs the first values") << "md" << QStringList{} << 1;
}

void TestDataPacketTable::logCollapses()
{
    QFETCH(QString, steps);
    QFETCH(QStringList, states);
    QFETCH(int, logRows);
    DataPacketTable t(lookupFields());
    // Column 0 is Name in lookupFields.
    t.setValue(t.appendRow(), 0, QStringLiteral("First"));
    // Merging makes First Unchanged, so each case starts with an empty log.
    t.mergeChangeLog();
    int changes = 0;
    for (QChar s : steps) {
        if (s == QLatin1Char('n'))
            t.setValue(t.appendRow(), 0, QStringLiteral("N"));
        else if (s == QLatin1Char('m'))
            t.setValue(t.rowCount() - 1, 0, QStringLiteral("Changed%1").arg(++changes));
        else
            t.deleteRow(t.rowCount() - 1);
    }
    QStringList seen;
    for (int r = 0; r < t.rowCount(); ++r)
        seen << QString::number(int(t.rowState(r)));
    QCOMPARE(seen, states);
    const QByteArray xml = t.toXml();
    // Both spellings are counted so that a ROW element with no attributes at all would count too.
    QCOMPARE(int(xml.count("<ROW ") + xml.count("<ROW/")), logRows);
    if (steps == QLatin1String("md"))
        QVERIFY(xml.contains("<ROW RowState=\"1\" Name=\"First\"/>"));
    DataPacketTable back;
    // Reading the collapsed log and writing it again must give the same bytes.
    QVERIFY(back.fromXml(xml));
    QCOMPARE(back.toXml(), xml);
}

void TestDataPacketTable::valuesCheckedByType_data()
{
    // The type is carried as an int and cast back to Type in the test. Written is the exact
    // attribute text expected in the XML.
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("written");
    // The 25 letters are cut to the field width of 20.
    QTest::newRow("string cut to its width") << int(Type::String) << QVariant(QStringLiteral("abcdefghijklmnopqrstuvwxy")) << true << "abcdefghijklmnopqrst";
    // 19 x's plus an emoji (two UTF-16 units) make 21 units. Cutting at 20 would split the pair,
    // so the whole emoji is dropped, leaving 19.
    QTest::newRow("string cut keeps no half pair") << int(Type::String) << QVariant(QString(19, QLatin1Char('x')) + QString::fromUtf8("🐟")) << true << QString(19, QLatin1Char('x'));
    // CR and LF are written as character references, so the line break survives in the attribute.
    QTest::newRow("memo keeps its lines") << int(Type::Memo) << QVariant(QStringLiteral("a\r\nb")) << true << "a&#13;&#10;b";
    QTest::newRow("integer from text") << int(Type::Integer) << QVariant(QStringLiteral(" 42 ")) << true << "42";
    QTest::newRow("integer refuses words") << int(Type::Integer) << QVariant(QStringLiteral("4x")) << false << "";
    // 2147483648 is one more than the largest signed 32-bit value, 2147483647.
    QTest::newRow("integer refuses beyond 32 bits") << int(Type::Integer) << QVariant(QStringLiteral("2147483648")) << false << "";
    QTest::newRow("float in its shortest digits") << int(Type::Float) << QVariant(0.1) << true << "0.1";
    // 1/3 needs 16 significant digits to read back as the same double.
    QTest::newRow("float with all the digits it needs") << int(Type::Float) << QVariant(1.0 / 3) << true << "0.3333333333333333";
    QTest::newRow("float whole and large without exponent") << int(Type::Float) << QVariant(100000.0) << true << "100000";
    QTest::newRow("float of 1234567.891 from text") << int(Type::Float) << QVariant(QStringLiteral("1234567.891")) << true << "1234567.891";
    // Very small and very large values use an exponent of at least two digits with a sign: 1e-05,
    // 1e+21.
    QTest::newRow("float tiny with exponent") << int(Type::Float) << QVariant(1e-5) << true << "1e-05";
    QTest::newRow("float huge with exponent") << int(Type::Float) << QVariant(1e21) << true << "1e+21";
    QTest::newRow("float negative") << int(Type::Float) << QVariant(-12.75) << true << "-12.75";
    QTest::newRow("float refuses a comma") << int(Type::Float) << QVariant(QStringLiteral("1,5")) << false << "";
    QTest::newRow("boolean") << int(Type::Boolean) << QVariant(false) << true << "FALSE";
    QTest::newRow("boolean refuses yes") << int(Type::Boolean) << QVariant(QStringLiteral("yes")) << false << "";
    QTest::newRow("date") << int(Type::Date) << QVariant(QDate(2024, 2, 29)) << true << "2024-02-29";
    QTest::newRow("date refuses 30 February") << int(Type::Date) << QVariant(QStringLiteral("2024-02-30")) << false << "";
    QTest::newRow("datetime") << int(Type::DateTime) << QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))) << true << "2024-01-02T03:04:05";
}

void TestDataPacketTable::valuesCheckedByType()
{
    QFETCH(int, type);
    QFETCH(QVariant, input);
    QFETCH(bool, accepted);
    QFETCH(QString, written);
    // The third element, 20, is the width, which only the String cases use.
    DataPacketTable t({{QStringLiteral("V"), Type(type), 20}});
    const int r = t.appendRow();
    QCOMPARE(t.setValue(r, 0, input), accepted);
    const QByteArray xml = t.toXml();
    // A refused value leaves the cell null, and the inserted row is written with no V attribute.
    if (!accepted) {
        QVERIFY(t.value(r, 0).isNull());
        QVERIFY(xml.contains("<ROW RowState=\"4\"/>"));
        return;
    }
    // The XML is printed if the check fails.
    QVERIFY2(xml.contains("<ROW RowState=\"4\" V=\"" + written.toUtf8() + "\"/>"), xml.constData());
    DataPacketTable back;
    QVERIFY(back.fromXml(xml));
    // The written text must read back as the same QVariant that setValue stored.
    QCOMPARE(back.value(0, 0), t.value(r, 0));
    if (Type(type) == Type::Float) { // a grid over the table shows the value as written
        DataPacketModel model(t);
        QCOMPARE(model.data(model.index(r, 0)).toString(), written);
    }
}

// Name holds two control characters, markup characters and a character after them. Address holds
// letters outside Latin-1, an emoji, tab and CR LF, then a lone high surrogate, 0xD800. After
// saving and loading, the non-printing characters in Name and the lone surrogate in Address are
// gone. The markup characters, the emoji and the line break come back unchanged.
void TestDataPacketTable::hostileTextsLoadAgain()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.xml"));
    DataPacketTable t(lookupFields());
    const int r = t.appendRow();
    t.setValue(r, QStringLiteral("Name"), QString::fromUtf8("A\x01\x0b<b>\"&'\xef\xbf\xbf"));
    t.setValue(r, QStringLiteral("Address"), QString::fromUtf8("Łódź ΑΒΓ 🐟\tx\r\ny") + QChar(0xD800) + QStringLiteral("z"));
    QVERIFY(t.saveToFile(path));
    DataPacketTable back;
    QString error;
    QVERIFY2(back.loadFromFile(path, &error), qPrintable(error));
    QCOMPARE(back.value(0, QStringLiteral("Name")).toString(), QStringLiteral("A<b>\"&'"));
    QCOMPARE(back.value(0, QStringLiteral("Address")).toString(), QString::fromUtf8("Łódź ΑΒΓ 🐟\tx\r\nyz"));
}

void TestDataPacketTable::damagedFileIsLeftAlone_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The head declares the single field Name, a string 20 wide. The cases append to it or replace
    // it.
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                            "<FIELD attrname=\"Name\" fieldtype=\"string\" WIDTH=\"20\"/>";
    // The document stops before ROWDATA and DATAPACKET are closed.
    QTest::newRow("cut off") << head + "</FIELDS></METADATA><ROWDATA><ROW Name=\"A\"/>";
    QTest::newRow("not xml") << QByteArray("Name;Address\nA;B\n");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("unknown type") << head + "<FIELD attrname=\"X\" fieldtype=\"blob\"/></FIELDS></METADATA><ROWDATA/></DATAPACKET>";
    // A space can't be part of an attribute name, so the field could never be written in a row.
    QTest::newRow("field name no attribute can have") << QByteArray("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"Net weight\" fieldtype=\"r8\"/></FIELDS></METADATA><ROWDATA/></DATAPACKET>");
    // "Nome" is not a declared field.
    QTest::newRow("unknown field in a row") << head + "</FIELDS></METADATA><ROWDATA><ROW Nome=\"A\"/></ROWDATA></DATAPACKET>";
    QTest::newRow("unknown row state") << head + "</FIELDS></METADATA><ROWDATA><ROW RowState=\"3\" Name=\"A\"/></ROWDATA></DATAPACKET>";
    // A RowState 8 row must follow its RowState 2 before-image. Here it has none.
    QTest::newRow("change without its before-values") << head + "</FIELDS></METADATA><ROWDATA><ROW RowState=\"8\" Name=\"A\"/></ROWDATA></DATAPACKET>";
    // There is no METADATA, so no fields exist for the row.
    QTest::newRow("rows without fields") << QByteArray("<DATAPACKET><ROWDATA><ROW/></ROWDATA></DATAPACKET>");
}

// The table holds a row named Kept before the failed load, so the test can show that the row
// survives.
void TestDataPacketTable::damagedFileIsLeftAlone()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("damaged.xml"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    DataPacketTable t(lookupFields());
    t.setValue(t.appendRow(), 0, QStringLiteral("Kept"));
    QString error;
    QVERIFY(!t.loadFromFile(path, &error));
    QVERIFY2(error.contains(QStringLiteral("damaged.xml")), qPrintable(error));
    // The table records the absolute path of the file it could not read.
    QCOMPARE(t.damagedFile(), QFileInfo(path).absoluteFilePath());
    QCOMPARE(names(t), QStringList{QStringLiteral("Kept")});

    // Saving over the file that failed to load is refused, with an error naming it. The bytes on
    // disk stay as written, and no .bak copy appears beside them.
    QVERIFY(!t.saveToFile(path, &error));
    QVERIFY2(error.contains(QStringLiteral("damaged.xml")), qPrintable(error));
    QCOMPARE(readFile(path), bytes);
    QVERIFY(!QFile::exists(path + QStringLiteral(".bak")));
    // Another file is still written.
    QVERIFY(t.saveToFile(dir.filePath(QStringLiteral("other.xml"))));
}

// Packets a few bytes of which would cost without end: refused before the rows are made, with a
// reason, and with memory far below any limit.
void TestDataPacketTable::hostilePacketsAreRefusedCheaply_data()
{
    // Reason is a piece of text that the error message must contain.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const QByteArray head = "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    QByteArray fields;
    // 100,000 fields is far past the 256 that the expected reason names.
    for (int i = 0; i < 100000; ++i)
        fields += "<FIELD attrname=\"F" + QByteArray::number(i) + "\" fieldtype=\"i4\"/>";
    QTest::newRow("100,000 fields, each compared with each")
        << head + fields + "</FIELDS></METADATA><ROWDATA/></DATAPACKET>" << QString::fromUtf8("fleiri enn 256 felt");
    QByteArray wide = head + "<FIELD attrname=\"F\" fieldtype=\"i4\"/></FIELDS></METADATA><ROWDATA><ROW";
    // One row with 50,000 attributes, while only one field, F, is declared.
    for (int i = 0; i < 50000; ++i)
        wide += " a" + QByteArray::number(i) + "=\"1\"";
    QTest::newRow("a row of 50,000 attributes") << wide + "/></ROWDATA></DATAPACKET>" << QString::fromUtf8("eginleikar");
    QByteArray many = head;
    for (int i = 0; i < 256; ++i)
        many += "<FIELD attrname=\"F" + QByteArray::number(i) + "\" fieldtype=\"i4\"/>";
    // 256 fields times 200,000 rows is 51,200,000 values, above the 1000000 that the reason names.
    QTest::newRow("200,000 empty rows of 256 fields")
        << many + "</FIELDS></METADATA><ROWDATA>" + QByteArray("<ROW/>").repeated(200000) + "</ROWDATA></DATAPACKET>"
        << QString::fromUtf8("fleiri enn 1000000 virði");
    // 100,000 nested elements inside METADATA.
    QTest::newRow("nested 100,000 deep")
        << head + "</FIELDS>" + QByteArray("<x>").repeated(100000) + QByteArray("</x>").repeated(100000) + "</METADATA></DATAPACKET>"
        << QString::fromUtf8("ov djúpt");
}

void TestDataPacketTable::hostilePacketsAreRefusedCheaply()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    // The meter starts after the packet bytes exist, so it measures only what parsing adds.
    const peakmemory::Meter meter;
    DataPacketTable t(lookupFields());
    QString error;
    QVERIFY(!t.fromXml(bytes, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    // A refused packet leaves the table with the three fields it was built with.
    QCOMPARE(t.fields().size(), lookupFields().size());
    QVERIFY2(meter.below(100), qPrintable(QStringLiteral("%1 MB").arg(meter.growthMb())));
}

// The largest packet its bounds admit (the most values a table holds, or values up to the file's
// cap) is read into the table under 256 MB, its own bytes counted.
void TestDataPacketTable::largestPacketStaysInItsMemory_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("rows");
    // MaxFields string fields, with a row that sets each of them to "x".
    QByteArray head = "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    QByteArray row = "<ROW";
    for (int i = 0; i < DataPacketTable::MaxFields; ++i) {
        head += "<FIELD attrname=\"F" + QByteArray::number(i) + "\" fieldtype=\"string\"/>";
        row += " F" + QByteArray::number(i) + "=\"x\"";
    }
    head += "</FIELDS></METADATA><ROWDATA>";
    // The row count is chosen so that rows times fields reaches MaxValues.
    const int most = int(DataPacketTable::MaxValues / DataPacketTable::MaxFields);
    QTest::newRow("the most values, each short") << head + (row + "/>").repeated(most) + "</ROWDATA></DATAPACKET>" << most;
    // As many values, each as long as the read cap leaves room for.
    const QByteArray value((DataPacketTable::ReadCap - head.size()) / DataPacketTable::MaxValues - 12, 'x');
    QByteArray longRow = "<ROW";
    for (int i = 0; i < DataPacketTable::MaxFields; ++i)
        longRow += " F" + QByteArray::number(i) + "=\"" + value + "\"";
    QTest::newRow("the most values, up to the read cap") << head + (longRow + "/>").repeated(most) + "</ROWDATA></DATAPACKET>" << most;
}

void TestDataPacketTable::largestPacketStaysInItsMemory()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, rows);
    // The size in whole MB (shifted right by 20, so rounded down).
    const qint64 bytesMb = bytes.size() >> 20;
    const peakmemory::Meter meter;
    DataPacketTable t;
    QString error;
    QVERIFY2(t.fromXml(bytes, &error), qPrintable(error));
    QCOMPARE(t.rowCount(), rows);
    // The packet's own MB count against the 256 MB. For example, a 100 MB packet lets parsing grow
    // by under 156 MB.
    QVERIFY2(meter.below(256 - bytesMb), qPrintable(QStringLiteral("%1 MB besides the packet's %2 MB").arg(meter.growthMb()).arg(bytesMb)));
}

// The fixture gives 4 rows and 7 columns. The tester checks the model's signals and indexes
// through every change that follows.
void TestDataPacketTable::modelPassesTheTester()
{
    DataPacketTable t;
    QVERIFY(t.loadFromFile(fixture()));
    DataPacketModel model(t);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.columnCount(), 7);
    // Appending 2 rows gives 6. Removing rows 1 and 2 brings it back to 4. Inserting at row 0 is
    // refused, and the count stays 4.
    QVERIFY(model.insertRows(model.rowCount(), 2));
    QVERIFY(model.setData(model.index(4, 0), QStringLiteral("New")));
    QVERIFY(model.removeRows(1, 2));
    QVERIFY(!model.insertRows(0, 1));
    QCOMPARE(model.rowCount(), 4);
}

void TestDataPacketTable::modelEditsGoThroughTheTable()
{
    // Name is 5 wide, so longer text is cut when stored.
    DataPacketTable t({{QStringLiteral("Name"), Type::String, 5}, {QStringLiteral("N"), Type::Integer, 0}});
    DataPacketModel model(t);
    QVERIFY(model.insertRows(0, 1));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("N"));
    QVERIFY(model.setData(model.index(0, 0), QStringLiteral("Tórshavn")));
    // The model shows the value as cut by the table: "Tórshavn" becomes "Tórsh".
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("Tórsh"));
    // Text that is not a number is refused for the Integer column, just as setValue refuses it.
    QVERIFY(!model.setData(model.index(0, 1), QStringLiteral("many")));
    QVERIFY(model.setData(model.index(0, 1), 7));
    QCOMPARE(model.data(model.index(0, 1), Qt::EditRole), QVariant(7));
    // The edit made through the model is read straight from the table.
    QCOMPARE(t.value(0, 1), QVariant(7));
}

QTEST_GUILESS_MAIN(TestDataPacketTable)
#include "tst_datapackettable.moc"
