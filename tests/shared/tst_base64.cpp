/*
 * Checks the MIME base64 encoder and decoder against fixed encodings, the encoder's line breaks,
 * the decoder's tolerance of stray characters, and a round trip over random data. Each _data slot
 * fills the table that its namesake slot then runs once per row.
 */
#include "shared/MimeEncodeDecode.h"

#include <QRandomGenerator>
#include <QtTest>

class Base64 : public QObject
{
    Q_OBJECT
private slots:
    void encode_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("abc") << QByteArray("abc") << QByteArray("YWJj");
        QTest::newRow("ab") << QByteArray("ab") << QByteArray("YWI=");
        QTest::newRow("a") << QByteArray("a") << QByteArray("YQ==");
        QTest::newRow("high bytes") << QByteArray("\xff\xfe\x00", 3) << QByteArray("//4A");
    }
    void encode()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, text);
        QCOMPARE(Base64Encode(data), text);
    }

    void lineBreaks_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("length");
        QTest::addColumn<QList<int>>("breaksAt");
        // Three bytes make four characters, so 57 bytes fill one 76-character line exactly and
        // need no break; 58 bytes add a CRLF and a padded group of four, 76 + 2 + 4 = 82.
        QTest::newRow("one full line") << 57 << 76 << QList<int>{};
        QTest::newRow("one byte more") << 58 << 82 << QList<int>{76};
        // 114 bytes are two full lines, 76 + 2 + 76 = 154, with a break only between them; 115
        // bytes add a third line, so breaks stand at 76 and 154 and the length is 160.
        QTest::newRow("two full lines") << 114 << 154 << QList<int>{76};
        QTest::newRow("three lines") << 115 << 160 << QList<int>{76, 154};
    }
    void lineBreaks()
    {
        QFETCH(int, bytes);
        QFETCH(int, length);
        QFETCH(QList<int>, breaksAt);
        const QByteArray text = Base64Encode(QByteArray(bytes, 'x'));
        QCOMPARE(text.size(), length);
        QList<int> found;
        // Searching on from i + 1 finds each CRLF once.
        for (int i = text.indexOf("\r\n"); i >= 0; i = text.indexOf("\r\n", i + 1))
            found << i;
        QCOMPARE(found, breaksAt);
        QVERIFY(!text.endsWith('\n'));
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("plain") << QByteArray("YWJj") << QByteArray("abc");
        QTest::newRow("blanks and breaks") << QByteArray(" Y W\r\nJ\tj\n") << QByteArray("abc");
        QTest::newRow("extra padding") << QByteArray("YWJj==") << QByteArray("abc");
        QTest::newRow("no padding") << QByteArray("YWI") << QByteArray("ab");
        // One character holds six bits, less than a byte, so nothing decodes from it.
        QTest::newRow("single character") << QByteArray("Y") << QByteArray();
        // Padding, line ends and bytes outside the alphabet are all passed over, leaving no data.
        QTest::newRow("nothing of the alphabet") << QByteArray("=\r\n*-_ \x80\xff") << QByteArray();
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void decode()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, data);
        QCOMPARE(Base64Decode(text), data);
    }

    void roundTrip()
    {
        // A fixed seed gives the same sizes and bytes on every run, so a failure can be repeated.
        QRandomGenerator rng(20100512);
        // Sizes around 57 and 114 cross the line boundaries, and 1, 2 and 3 give each padding
        // case.
        QList<int> sizes{0, 1, 2, 3, 56, 57, 58, 113, 114, 115, 171, 4096};
        for (int i = 0; i < 20; ++i)
            sizes << int(rng.bounded(400 * 1024));
        for (int size : sizes) {
            QByteArray data(size, Qt::Uninitialized);
            for (auto &b : data)
                b = char(rng.bounded(256));
            const QByteArray text = Base64Encode(data);
            QVERIFY2(Base64Decode(text) == data, qPrintable(QString::number(size)));
            // Without its line breaks it is plain base64.
            QByteArray joined = text;
            joined.replace("\r\n", "");
            // QByteArray::toBase64 serves as the reference encoding.
            QCOMPARE(joined, data.toBase64());
        }
    }
};

QTEST_GUILESS_MAIN(Base64)
#include "tst_base64.moc"
