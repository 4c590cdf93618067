/*
 * Tests the cp1252 codec and the Latin-1 XML writer as a Qt test. Table rows of text and their
 * expected cp1252 bytes are checked in both directions. One case covers characters cp1252 cannot
 * hold and bytes it leaves unassigned. Another builds a DOM document, serializes it and parses the
 * bytes back.
 */
#include "shared/cp1252.h"
#include "shared/latin1xml.h"

#include <QDomDocument>
#include <QtTest>

class TextCodecs : public QObject
{
    Q_OBJECT
private slots:
    // The rows cover plain ASCII, Latin-1 letters, and the punctuation cp1252 places where Latin-1
    // has control codes.
    void cp1252RoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << QStringLiteral("Qlx2 ") << QByteArray("Qlx2 ");
        QTest::newRow("faroese") << QStringLiteral("Tú hevði hægsta boð.")
                                 << QByteArray("T\xfa hev\xf0i h\xe6gsta bo\xf0.");
        QTest::newRow("euro and quotes") << QStringLiteral("€ ’‘ “” – —")
                                         << QByteArray("\x80 \x92\x91 \x93\x94 \x96 \x97");
        QTest::newRow("latin1 upper half") << QStringLiteral("ÞÓRSHAVN ÆØÅ") << QByteArray("\xde\xd3RSHAVN \xc6\xd8\xc5");
    }
    void cp1252RoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        // Each row is checked both ways, so a codec that only encodes correctly, or only decodes
        // correctly, fails.
        QCOMPARE(cp1252::encode(text), bytes);
        QCOMPARE(cp1252::decode(bytes), text);
    }

    void cp1252Unmappable()
    {
        // One '?' per character, also for a character outside the basic plane.
        QCOMPARE(cp1252::encode(QStringLiteral("a\u4e2db\U0001F41Fc")), QByteArray("a?b?c"));
        // Unassigned bytes survive a round trip.
        const QByteArray odd("\x81\x8d\x8f\x90\x9d", 5);
        // The test expects the exact bytes back, so decoding any of these to a character that
        // encodes as '?' would fail.
        QCOMPARE(cp1252::encode(cp1252::decode(odd)), odd);
    }

    void latin1XmlKeepsEveryCharacter()
    {
        QDomDocument doc;
        QDomElement root = doc.createElement(QStringLiteral("data"));
        doc.appendChild(root);
        root.setAttribute(QStringLiteral("name"), QStringLiteral("Þórshavn €"));
        root.appendChild(doc.createTextNode(QStringLiteral("Skipið ’Norðlýsið’ & co <x>")));
        // The text holds € and ’, which have no Latin-1 byte, beside þ, ó, ð and ý, which do.
        const QByteArray out = latin1xml::serialize(doc);
        QVERIFY(out.startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"));
        // Latin-1 letters are expected as raw single bytes, while € must appear as the decimal
        // character reference &#8364;, its code point.
        QVERIFY(out.contains("\xde\xf3rshavn &#8364;"));
        QVERIFY(out.contains("&#8217;Nor\xf0l\xfds"));

        // Reading it back as Latin-1 gives the same texts.
        QDomDocument back;
        // The parser takes the encoding from the declaration checked above, which is how both
        // strings come back whole.
        QVERIFY(back.setContent(out));
        QCOMPARE(back.documentElement().attribute(QStringLiteral("name")), QStringLiteral("Þórshavn €"));
        QCOMPARE(back.documentElement().text(), QStringLiteral("Skipið ’Norðlýsið’ & co <x>"));
    }
};

QTEST_GUILESS_MAIN(TextCodecs)
#include "tst_textcodecs.moc"
