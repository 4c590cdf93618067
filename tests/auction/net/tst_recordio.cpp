/*
 * Checks the field reader and writer behind the wire records: fields go out little-endian in call
 * order and come back the same, a short string is a length byte plus a fixed width, reads past the
 * end give zeros and clear ok(), and recordCount clamps a count to whole records.
 */
#include "auction/net/qlxrecordio.h"

#include <QtTest>

class RecordIo : public QObject
{
    Q_OBJECT
private slots:
    void fieldsRoundTrip()
    {
        // 1 + 2 + 4 + 8 + 9 + 8 = 32 bytes: u8, u16, i32, f64, a length byte with 8 characters,
        // then i64.
        RecordWriter w(1 + 2 + 4 + 8 + 9 + 8);
        w.u8(0xAB);
        w.u16(0x1234);
        w.i32(-5);
        w.f64(1234.5);
        w.shortString(QStringLiteral("Tórshavn"), 8);
        w.i64(-1);
        QCOMPARE(w.data().size(), 32);
        // Bytes 1 and 2 hold 0x1234 low byte first.
        QCOMPARE(w.data().mid(1, 2), QByteArray("\x34\x12"));

        RecordReader r(w.data());
        QCOMPARE(r.u8(), quint8(0xAB));
        QCOMPARE(r.u16(), quint16(0x1234));
        QCOMPARE(r.i32(), -5);
        QCOMPARE(r.f64(), 1234.5);
        QCOMPARE(r.shortString(8), QStringLiteral("Tórshavn"));
        QCOMPARE(r.i64(), qint64(-1));
        QVERIFY(r.ok());
    }

    void stringsAreCutAndClamped()
    {
        RecordWriter w(6);
        w.shortString(QStringLiteral("abcdefgh"), 4);
        QCOMPARE(w.data(), QByteArray("\x04" "abcd\0", 6));

        // A length byte beyond the width reads only the width.
        const QByteArray evil("\xff" "abc" "XYZ", 7);
        RecordReader r(evil);
        QCOMPARE(r.shortString(3), QStringLiteral("abc"));
        // The reader moves past the whole width, 1 + 3 = 4, whatever the length byte said.
        QCOMPARE(r.pos(), 4);
    }

    void shortInputReadsZeros()
    {
        const QByteArray two("\x01\x02", 2);
        RecordReader r(two);
        QCOMPARE(r.i32(), 0);
        QVERIFY(!r.ok());
        QCOMPARE(r.shortString(10), QString());
    }

    void recordCounts_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<qint64>("payload");
        QTest::addColumn<int>("expected");
        QTest::newRow("exact") << qint64(3) << qint64(30) << 3;
        // 25 bytes at 10 per record hold only 2 whole records.
        QTest::newRow("count beyond payload") << qint64(5) << qint64(25) << 2;
        QTest::newRow("negative") << qint64(-1) << qint64(30) << 0;
        QTest::newRow("empty payload") << qint64(4) << qint64(0) << 0;
    }
    void recordCounts()
    {
        QFETCH(qint64, count);
        QFETCH(qint64, payload);
        QFETCH(int, expected);
        QCOMPARE(recordCount(count, payload, 10), expected);
    }
};

QTEST_GUILESS_MAIN(RecordIo)
#include "tst_recordio.moc"
