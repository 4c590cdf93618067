#include "shared/hostileinput.h"
#include "shared/peakmemory.h"
#include "shared/xmlguard.h"

#include <QDomDocument>
#include <QStringEncoder>
#include <QtTest>

namespace {

QByteArray nested(int depth)
{
    return hostileinput::nestedElements(depth).toLatin1();
}

QByteArray smallElements(qsizetype bytes)
{
    return "<r>" + QByteArray("<a/>").repeated(bytes / 4) + "</r>";
}

QByteArray attributes(int count)
{
    QByteArray tag = "<a";
    for (int i = 0; i < count; ++i)
        tag += " a" + QByteArray::number(i) + "=\"\"";
    return tag + "/>";
}

QByteArray fishNames(int count)
{
    return "<?xml version=\"1.0\"?>" + hostileinput::fishNames(count).toLatin1();
}

} // namespace

class XmlGuard : public QObject
{
    Q_OBJECT
private slots:
    void docTypeIsRefused_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("refused");
        QTest::newRow("plain document") << QByteArray("<?xml version=\"1.0\"?><a><b>1</b></a>") << false;
        QTest::newRow("comment and processing instruction before the root")
            << QByteArray("<?xml version=\"1.0\"?><!-- c --><?pi x?><a/>") << false;
        QTest::newRow("predefined entities only") << QByteArray("<a>&amp;&lt;&#268;</a>") << false;
        QTest::newRow("external DTD") << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE a SYSTEM \"a.dtd\"><a/>") << true;
        QTest::newRow("empty internal subset") << QByteArray("<!DOCTYPE a []><a/>") << true;
        // Thousands of references to one entity of thousands of characters: gigabytes if expanded.
        QByteArray bomb = "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"" + QByteArray(4000, 'x') + "\">]><a>";
        for (int i = 0; i < 20000; ++i)
            bomb += "&e;";
        bomb += "</a>";
        QTest::newRow("entity expansion") << bomb << true;
        QTest::newRow("not XML at all") << QByteArray("INF") << false;
    }
    void docTypeIsRefused()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, refused);
        QCOMPARE(xmlguard::declaresDocType(xml), refused);
        QCOMPARE(xmlguard::declaresDocType(QString::fromLatin1(xml)), refused);
        QDomDocument doc;
        QString message;
        const bool parsed = xmlguard::setContent(doc, xml, &message);
        if (refused) {
            QVERIFY(!parsed);
            QCOMPARE(message, xmlguard::docTypeRefusedText());
            QVERIFY(doc.documentElement().isNull());
        }
    }

    // Documents whose parse would cost without end are refused before any tree is built; real
    // ones pass. Each is also read into a tree the way the callers do, and the memory that takes
    // stays far below any limit.
    void boundsRefuseBeforeTheParse_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("refusal"); // a word of the reason; empty: the document is read
        QTest::addColumn<int>("line");
        const QString deep = QString::fromUtf8("ov djúpt");
        const QString large = QString::fromUtf8("ov stórt");
        QTest::newRow("a real list answer of 2,000 records") << fishNames(2000) << QString() << 0;
        QTest::newRow("nested as deep as the bound") << nested(xmlguard::DefaultBounds.maxDepth) << QString() << 0;
        QTest::newRow("one deeper than the bound") << nested(xmlguard::DefaultBounds.maxDepth + 1) << deep << 1;
        QTest::newRow("an empty element one deeper than the bound")
            << QByteArray("<a>").repeated(xmlguard::DefaultBounds.maxDepth) + "<b/>" << deep << 1;
        QTest::newRow("nested 5000 deep (35 KB)") << nested(5000) << deep << 1;
        QTest::newRow("nested 100,000 deep (700 KB)") << nested(100000) << deep << 1;
        QTest::newRow("16 MB of small elements") << smallElements(16 << 20) << large << 1;
        QTest::newRow("past the nodes on the third line")
            << "<r>\n\n" + QByteArray("<a/>").repeated(xmlguard::DefaultBounds.maxNodes) + "</r>" << large << 3;
        QTest::newRow("50,000 attributes on one element") << attributes(50000) << QString::fromUtf8("eginleikar") << 1;
        QTest::newRow("as many attributes as the bound") << attributes(xmlguard::DefaultBounds.maxAttributes) << QString() << 0;
        QTest::newRow("markup in comments and CDATA, a \">\" in a value")
            << "<a x=\"" + QByteArray("a/>").repeated(1000) + "\"><!--" + nested(100000) + "--><![CDATA[" + nested(100000)
                   + "]]></a>"
            << QString() << 0;
        QTest::newRow("a quote inside a value does not end it")
            << "<a x='\"'>" + nested(5000) + "</a>" << deep << 1;
        // The count reads the document in the encoding the parser will: UTF-16 by its order mark
        // or its zeros, and encodings the declaration names that spell the markup otherwise.
        QStringEncoder utf16(QStringConverter::Utf16LE);
        QTest::newRow("UTF-16 without an order mark") << QByteArray(utf16(QString::fromLatin1(nested(5000)))) << deep << 1;
        QStringEncoder ebcdic("IBM037");
        QTest::newRow("EBCDIC after an ASCII declaration")
            << "<?xml version=\"1.0\" encoding=\"IBM037\"?>" + QByteArray(ebcdic(QString::fromLatin1(nested(5000))))
            << deep << 1;
        QTest::newRow("UTF-7 spelling its tags") << "<?xml version=\"1.0\" encoding=\"UTF-7\"?>" + QByteArray("+ADw-a+AD4-").repeated(5000)
                                                 << deep << 1;
        QTest::newRow("Latin-1 as our files declare it")
            << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xf8</a>") << QString() << 0;
    }
    void boundsRefuseBeforeTheParse()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, refusal);
        QFETCH(int, line);
        const peakmemory::Meter meter;
        QDomDocument doc;
        QString message;
        int at = -1, column = -1;
        const bool parsed = xmlguard::setContent(doc, xml, &message, &at, &column);
        if (refusal.isEmpty()) {
            QVERIFY2(parsed, qPrintable(message));
            QVERIFY(!doc.documentElement().isNull());
        } else {
            QVERIFY(!parsed);
            QVERIFY2(message.contains(refusal), qPrintable(message));
            QCOMPARE(at, line);
            QVERIFY(column >= 1);
            QVERIFY(doc.documentElement().isNull());
            // The same for the text form the answers of the services come in.
            if (!xml.contains("encoding") && !xml.startsWith('<' + QByteArray(1, 0)))
                QVERIFY(!xmlguard::setContent(doc, QString::fromLatin1(xml), &message));
        }
        QVERIFY2(meter.below(100), qPrintable(QStringLiteral("%1 MB").arg(meter.growthMb())));
    }

    // The streaming reader counts the whole document before the parser reads a character of it:
    // the parser compares each attribute of a tag with every earlier one before it hands the tag
    // on, so a count that waits for the tag comes after the cost. The pass reads the markup as the
    // parser does, so what hides inside quotes, comments, CDATA or instructions is not counted and
    // a tag does not end at a ">" in a value.
    void boundedReaderCountsBeforeTheParserReads_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("refusal"); // a word of the reason; empty: read to its end
        QTest::addColumn<int>("column");
        const QString many = QString::fromUtf8("eginleikar");
        const QString deep = QString::fromUtf8("ov djúpt");
        const QByteArray flood = "<r><lot" + attributes(80000).mid(2);
        // Refused at the first attribute past the bound.
        QTest::newRow("80,000 attributes on one element (789 KB)") << flood << many << int(flood.indexOf(" a64=")) + 2;
        QTest::newRow("attributes up to the bound, and a \">\" in a value")
            << "<r><lot b=\"x>y\"" + attributes(63).mid(2, attributes(63).size() - 4) + "/></r>" << QString() << 0;
        QTest::newRow("a value that hides a tag, then too many")
            << "<r><lot b='<x/>'" + attributes(64).mid(2, attributes(64).size() - 4) + "/></r>" << many << 0;
        QTest::newRow("attributes spelled in a comment, CDATA and an instruction")
            << "<r><!--<a" + attributes(100).mid(2) + "--><![CDATA[<a" + attributes(100).mid(2) + "]]><?pi <a"
                   + attributes(100).mid(2) + "?></r>"
            << QString() << 0;
        QTest::newRow("a comment's end in a value is no end")
            << "<r><lot b=\"-->\"" + attributes(65).mid(2, attributes(65).size() - 4) + "/></r>" << many << 0;
        QTest::newRow("nested past the bound") << nested(17) << deep << 0;
    }
    void boundedReaderCountsBeforeTheParserReads()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, refusal);
        QFETCH(int, column);
        const xmlguard::Bounds bounds{16, 100000, 64};
        for (const bool asText : {false, true}) {
            xmlguard::BoundedReader reader = asText ? xmlguard::BoundedReader(QString::fromLatin1(xml), bounds)
                                                    : xmlguard::BoundedReader(xml, bounds);
            if (refusal.isEmpty()) {
                while (!reader.xml().atEnd())
                    reader.next();
                QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
                continue;
            }
            // Refused as it was made: the parser has not read a character.
            QVERIFY2(reader.refused(), "not refused before the parse");
            QCOMPARE(reader.xml().characterOffset(), 0);
            QCOMPARE(reader.next(), QXmlStreamReader::Invalid);
            QVERIFY2(reader.reason().contains(refusal), qPrintable(reader.reason()));
            QCOMPARE(reader.lineNumber(), 1);
            if (column > 0)
                QCOMPARE(reader.columnNumber(), column);
        }
    }

    // A document that is not well-formed is said in the user's words, where it failed; the
    // parser's own (English) words are kept for the log.
    void notWellFormedIsSaidInOurWords_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("said");
        QTest::addColumn<int>("line");
        QTest::newRow("cut short") << QByteArray("<a>\n<b x=\"1\">") << QString::fromUtf8("skjalið endar ov tíðliga") << 2;
        QTest::newRow("tags that do not match") << QByteArray("<a><b></a>") << QString::fromUtf8("byrjanar- og endamerkið") << 1;
        QTest::newRow("not XML") << QByteArray("Toskur 3") << QString::fromUtf8("skjalið byrjar ikki við einum elementi") << 1;
        QTest::newRow("an attribute twice") << QByteArray("<a x=\"1\" x=\"2\"/>") << QString::fromUtf8("tvær ferðir") << 1;
        QTest::newRow("a second root") << QByteArray("<a/>\n\n<b/>") << QString::fromUtf8("aftan á rótarelementið") << 3;
    }
    void notWellFormedIsSaidInOurWords()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, said);
        QFETCH(int, line);
        QDomDocument doc;
        xmlguard::Failure failure;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^XML not read \\(line \\d+, column \\d+\\): ")));
        QVERIFY(!xmlguard::setContent(doc, xml, xmlguard::DefaultBounds, &failure));
        QVERIFY(!failure.refused);
        QVERIFY2(failure.message.contains(said), qPrintable(failure.message));
        QVERIFY2(!failure.parserMessage.isEmpty() && !failure.message.contains(failure.parserMessage),
                 qPrintable(failure.parserMessage));
        QCOMPARE(failure.line, line);
        // The streaming reader says the same.
        xmlguard::BoundedReader reader(xml, xmlguard::DefaultBounds);
        while (!reader.xml().atEnd())
            reader.next();
        QVERIFY(reader.hasError() && !reader.refused());
        QVERIFY2(reader.reason().contains(said), qPrintable(reader.reason()));
        QCOMPARE(reader.lineNumber(), line);
    }

    void boundsOfTheCaller()
    {
        // A caller that knows its document gives its own bounds: a document in DefaultBounds may be
        // too large for it.
        QDomDocument doc;
        QString message;
        const xmlguard::Bounds tight{4, 100, 8};
        QVERIFY(xmlguard::setContent(doc, fishNames(10), tight, &message));
        QVERIFY(!xmlguard::setContent(doc, fishNames(20), tight, &message));
        QVERIFY(message.contains(QString::fromUtf8("meira enn 100")));
        QVERIFY(!xmlguard::setContent(doc, nested(5), tight, &message));
        QVERIFY(message.contains(QString::fromUtf8("meira enn 4 element")));
        QVERIFY(xmlguard::refusal(fishNames(10), tight).isEmpty());
    }
};

QTEST_GUILESS_MAIN(XmlGuard)
#include "tst_xmlguard.moc"
