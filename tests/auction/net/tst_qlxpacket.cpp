/*
 * Tests the Qlx wire format from both ends. A sender fills a 22-byte little-endian header with
 * MakeHeader, and QlxBuildFrame sets DataLen, appends the payload, escapes the result and ends it
 * with the terminator byte. A receiver feeds raw bytes to a QlxFrameCollector, takes unescaped
 * bodies from next() and splits them with QlxParseFrame. QlxCompress and QlxDecompress are a
 * separate run-length coding with the 0xDE marker; the version record and BytesToStr are checked
 * byte for byte.
 */
#include "auction/net/qlxpacket.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

QByteArray runOf(int n, char b) { return QByteArray(n, b); }

} // namespace

class QlxPacketTest : public QObject
{
    Q_OBJECT
private slots:
    void headerLayout()
    {
        // The arguments fill Opcode, Count, N1 and N2. The expected bytes show each field
        // little-endian and packed: 2 + 2 + 4 + 4 + 2 + 4 + 4 = 22 bytes.
        TQlxHeader h = MakeHeader(0x0102, 0x0304, 0x05060708, -2);
        h.SendMode = 2;
        h.SeqNo = 0x11223344;
        h.DataLen = 9;
        const QByteArray bytes = h.toBytes();
        QCOMPARE(bytes, hex("0201" "0403" "08070605" "feffffff" "0200" "44332211" "09000000"));
        QCOMPARE(TQlxHeader::fromBytes(bytes), h);

        // MakeHeader leaves SendMode, SeqNo and DataLen at zero.
        const TQlxHeader made = MakeHeader(345, 1, 7, 8);
        QCOMPARE(made.SendMode, quint16(0));
        QCOMPARE(made.SeqNo, 0);
        QCOMPARE(made.DataLen, 0);
    }

    void versionRecordIsZeroPadded()
    {
        TQlxVersion v;
        InitQlxVersion(v);
        const QByteArray bytes = v.toBytes();
        // A version word, then short strings of widths 8, 8, 12 and 100, each with its length
        // byte: 2 + 9 + 9 + 13 + 101 = 134 bytes, with unused characters zero.
        QCOMPARE(bytes.size(), 134);
        QCOMPARE(bytes.left(2), hex("2202"));
        QCOMPARE(bytes.mid(2, 9), QByteArray("\x05Qlx2 \0\0\0", 9));
        QCOMPARE(bytes.mid(11, 9), QByteArray("\x06p2.2.2\0\0", 9));
        QCOMPARE(bytes.mid(20, 13), QByteArray("\x0a" "03-07-2002\0\0", 13));
        QCOMPARE(quint8(bytes[33]), quint8(52));
        QCOMPARE(bytes.mid(34, 52), QByteArray("Qlx2  protocol (system p2.2.2 build date 03-07-2002)"));
        QCOMPARE(bytes.mid(86), QByteArray(48, '\0'));
        QCOMPARE(TQlxVersion::fromBytes(bytes), v);
    }

    void versionFromHostileBytes()
    {
        // Length bytes beyond each field's width, and a record cut short.
        QByteArray evil(134, char(0xFF));
        // Length bytes of 255 are clamped to each field's width rather than read past it.
        const TQlxVersion v = TQlxVersion::fromBytes(evil);
        QCOMPARE(v.Version, quint16(0xFFFF));
        QCOMPARE(v.ProtocolName.size(), 8);
        QCOMPARE(v.Description.size(), 100);
        // Short input reads only what is there: two bytes still give the version, and one byte
        // gives 0. In the header, N1 with only one of its four bytes present stays 0.
        QCOMPARE(TQlxVersion::fromBytes(hex("2202")).Version, quint16(0x0222));
        QCOMPARE(TQlxVersion::fromBytes(hex("22")).Version, quint16(0));
        const TQlxHeader cut = TQlxHeader::fromBytes(hex("0700" "0100" "05"));
        QCOMPARE(cut.Opcode, quint16(7));
        QCOMPARE(cut.Count, quint16(1));
        QCOMPARE(cut.N1, 0);
    }

    void bytesToStrIsExact()
    {
        RecordWriter w(5);
        w.u16(0x4142);
        // Given a writer, BytesToStr returns its whole fixed buffer, zeros included; given a
        // length, it pads with zeros or cuts.
        QCOMPARE(BytesToStr(w), hex("4241000000"));
        QCOMPARE(BytesToStr(QByteArray("abc"), 5), QByteArray("abc\0\0", 5));
        QCOMPARE(BytesToStr(QByteArray("abcdef"), 2), QByteArray("ab"));
    }

    void compression_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("packed");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        // Runs of 3 or more become DE, count, byte; shorter runs of other bytes stay literal, but
        // every DE byte is coded, even alone. Counts stop at 254 (FE). So 600 zeros become runs of
        // 254 + 254 + 92, 255 x become a 254-run plus one literal, and 257 x become a 254-run plus
        // a run of 3.
        QTest::newRow("run of 3 then single") << hex("41414142") << hex("de034142");
        QTest::newRow("single DE") << hex("de") << hex("de01");
        QTest::newRow("pair DE") << hex("dede") << hex("de02");
        QTest::newRow("three DE") << hex("dedede") << hex("de03de");
        QTest::newRow("five zeros") << hex("0000000000") << hex("de0500");
        QTest::newRow("pair stays") << hex("4141") << hex("4141");
        QTest::newRow("run reaches the end") << hex("414141") << hex("de0341");
        QTest::newRow("ends in single zero") << hex("41414100") << hex("de034100");
        QTest::newRow("600 zeros") << runOf(600, 0) << hex("defe00" "defe00" "de5c00");
        QTest::newRow("run 254") << runOf(254, 'x') << hex("defe78");
        QTest::newRow("run 255") << runOf(255, 'x') << hex("defe78" "78");
        QTest::newRow("run 256") << runOf(256, 'x') << hex("defe78" "7878");
        QTest::newRow("run 257") << runOf(257, 'x') << hex("defe78" "de0378");
        QTest::newRow("255 DE") << runOf(255, char(0xDE)) << hex("defede" "de01");
        QTest::newRow("256 DE") << runOf(256, char(0xDE)) << hex("defede" "de02");
        QTest::newRow("mixed DE pairs") << hex("41dede42de43") << hex("41de0242de0143");
    }
    void compression()
    {
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, packed);
        QCOMPARE(QlxCompress(plain), packed);
        bool ok = false;
        QCOMPARE(QlxDecompress(packed, &ok), plain);
        QVERIFY(ok);
    }

    void decompressionOfForeignCoding()
    {
        bool ok = false;
        // Count 0 emits nothing but consumes its byte; counts the compressor never uses are honoured.
        QCOMPARE(QlxDecompress(hex("41de004142"), &ok), hex("4142"));
        QVERIFY(ok);
        QCOMPARE(QlxDecompress(hex("deff41"), &ok), runOf(255, 'A'));
        QVERIFY(ok);
    }

    void decompressionRefusesMalformed_data()
    {
        QTest::addColumn<QByteArray>("packed");
        // A marker at the end, or a count without its byte, gives an empty result and ok false.
        QTest::newRow("final DE") << hex("4142de");
        QTest::newRow("only DE") << hex("de");
        QTest::newRow("DE C without its byte") << hex("41de05");
        QTest::newRow("DE 00 without its byte") << hex("de00");
    }
    void decompressionRefusesMalformed()
    {
        QFETCH(QByteArray, packed);
        bool ok = true;
        QCOMPARE(QlxDecompress(packed, &ok), QByteArray());
        QVERIFY(!ok);
    }

    void decompressionHasASizeCap()
    {
        // 4000 runs of 255 bytes: about a megabyte from 12 kB.
        QByteArray bomb;
        for (int i = 0; i < 4000; ++i)
            bomb += hex("deff00");
        bool ok = false;
        // Each three-byte run expands to 255 bytes, 1,020,000 in all, which passes without a
        // limit.
        QCOMPARE(QlxDecompress(bomb, &ok).size(), qsizetype(4000) * 255);
        QVERIFY(ok);
        // The third argument caps the output size, and any output over the cap drops the whole
        // result. The cap counts literal bytes too, so two plain bytes fail at a cap of 1.
        QCOMPARE(QlxDecompress(bomb, &ok, 1000 * 255), QByteArray());
        QVERIFY(!ok);
        QCOMPARE(QlxDecompress(hex("de01"), &ok, 0), QByteArray());
        QVERIFY(!ok);
        QCOMPARE(QlxDecompress(hex("4141"), &ok, 1), QByteArray());
        QVERIFY(!ok);
    }

    void roundTripRichInMarker()
    {
        // Fixed-seed random inputs drawn from a tiny alphabet dominated by the marker, so runs of
        // every length and DE pairs at every boundary occur.
        QRandomGenerator rng(20261212);
        // 0x02 and 0x79 are the escape and terminator bytes, so the escaping below also runs over
        // awkward compressed output.
        const char alphabet[] = {char(0xDE), char(0xDE), char(0xDE), 0x00, 0x02, 0x79, 'A'};
        for (int round = 0; round < 2000; ++round) {
            const int len = int(rng.bounded(round < 1000 ? 40 : 1200));
            QByteArray plain;
            while (plain.size() < len) {
                const char b = alphabet[rng.bounded(int(sizeof alphabet))];
                // Each step appends a run of 1 to 3 or of 1 to 300 copies, so short and long runs
                // mix.
                plain.append(qsizetype(1 + rng.bounded(rng.bounded(2) ? 3 : 300)), b);
            }
            plain.truncate(len);
            bool ok = false;
            const QByteArray packed = QlxCompress(plain);
            QCOMPARE(QlxDecompress(packed, &ok), plain);
            QVERIFY(ok);
            const QByteArray escaped = QlxEscape(packed);
            // The terminator may appear only as the final byte, so a receiver can cut frames at
            // it.
            QVERIFY(!escaped.chopped(1).contains(QlxFrameTerminator));
            QCOMPARE(QlxUnescape(escaped.chopped(1), &ok), packed);
            QVERIFY(ok);
        }
    }

    void escaping_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("escaped");
        // Escaping always appends the terminator 79. A byte 02 or 79 inside becomes 02 followed by
        // that byte with its top bit set, 82 or f9; other bytes, 82 and f9 included, pass
        // unchanged.
        QTest::newRow("empty") << QByteArray() << hex("79");
        QTest::newRow("plain bytes") << hex("414243") << hex("41424379");
        QTest::newRow("escape byte") << hex("02") << hex("028279");
        QTest::newRow("terminator byte") << hex("79") << hex("02f979");
        QTest::newRow("mixed") << hex("0179027a82f9") << hex("0102f902827a82f979");
    }
    void escaping()
    {
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, escaped);
        QCOMPARE(QlxEscape(plain), escaped);
        bool ok = false;
        QCOMPARE(QlxUnescape(escaped.chopped(1), &ok), plain);
        QVERIFY(ok);
    }

    void unescapeRules()
    {
        bool ok = false;
        // A bare terminator inside a body is dropped; the escaped byte loses its top bit.
        QCOMPARE(QlxUnescape(hex("41794202ff"), &ok), hex("41427f"));
        QVERIFY(ok);
        // An escape byte with nothing after it is malformed: the result is empty and ok is false.
        QCOMPARE(QlxUnescape(hex("414202"), &ok), QByteArray());
        QVERIFY(!ok);
        QCOMPARE(QlxUnescape(hex("02"), &ok), QByteArray());
        QVERIFY(!ok);
    }

    void frames()
    {
        // Opcode 121 and N1 2 put the terminator and the escape byte into the header itself.
        const TQlxHeader h = MakeHeader(121, 0, 2, 0);
        // With 121 in Opcode (02f9) and 2 in N1 (0282), the header alone gets two escape pairs,
        // and the only bare terminator is the last byte.
        const QByteArray frame = QlxBuildFrame(h, QByteArray());
        QCOMPARE(frame, hex("02f900" "0000" "0282000000" "00000000" "0000" "00000000" "00000000" "79"));

        const QByteArray payload = hex("0102037978");
        const QByteArray withPayload = QlxBuildFrame(MakeHeader(345, 1, -1, 0), payload);
        // The payload holds 79 too, but after escaping only the frame end carries it.
        QCOMPARE(withPayload.count(QlxFrameTerminator), 1);
        QVERIFY(withPayload.endsWith(QlxFrameTerminator));
        bool ok = false;
        const QByteArray body = QlxUnescape(withPayload.chopped(1), &ok);
        QVERIFY(ok);
        TQlxHeader back;
        QByteArray data;
        QVERIFY(QlxParseFrame(body, &back, &data));
        QCOMPARE(back.Opcode, quint16(345));
        QCOMPARE(back.N1, -1);
        QCOMPARE(back.DataLen, 5);
        QCOMPARE(data, payload);

        // 22 bytes is a bare header and parses with empty data; 21 bytes is short of a header and
        // fails.
        QVERIFY(QlxParseFrame(QByteArray(22, '\0'), &back, &data));
        QCOMPARE(data, QByteArray());
        QVERIFY(!QlxParseFrame(QByteArray(21, '\0'), &back, &data));
        QVERIFY(!QlxParseFrame(QByteArray(), nullptr, nullptr));
    }

    void collectorFragmentedAndPipelined()
    {
        // f1 carries terminator and escape bytes in both header and payload, f2 carries 300 marker
        // bytes, and f3 has no payload.
        const QByteArray f1 = QlxBuildFrame(MakeHeader(121, 2, 2, 121), hex("02790279"));
        const QByteArray f2 = QlxBuildFrame(MakeHeader(72, 0, 0, 0), QByteArray(300, char(0xDE)));
        const QByteArray f3 = QlxBuildFrame(MakeHeader(7, 0, 0, 0), QByteArray());

        // Byte by byte: nothing comes out until a terminator has arrived.
        QlxFrameCollector c;
        QByteArray body;
        const QByteArray stream = f1 + f2 + f3;
        QList<QByteArray> bodies;
        for (char b : stream) {
            c.append(&b, 1);
            while (c.next(&body))
                bodies << body;
            // Until the first frame is complete, the collector holds no more than that frame's
            // bytes.
            if (bodies.isEmpty())
                QVERIFY(c.pendingSize() <= f1.size());
        }
        QCOMPARE(bodies.size(), 3);

        // All three in one write, in order.
        QlxFrameCollector all;
        all.append(stream);
        QList<QByteArray> again;
        while (all.next(&body))
            again << body;
        QCOMPARE(again, bodies);
        QCOMPARE(all.pendingSize(), 0);

        TQlxHeader h;
        QByteArray data;
        QVERIFY(QlxParseFrame(bodies[0], &h, &data));
        QCOMPARE(h.Opcode, quint16(121));
        QCOMPARE(h.N2, 121);
        QCOMPARE(data, hex("02790279"));
        QVERIFY(QlxParseFrame(bodies[1], &h, &data));
        QCOMPARE(data, QByteArray(300, char(0xDE)));
        QVERIFY(QlxParseFrame(bodies[2], &h, &data));
        QCOMPARE(h.Opcode, quint16(7));

        // A split in the middle of an escape pair.
        QlxFrameCollector split;
        // Cut just after the first escape byte, so the collector must keep the half pair and
        // finish it with the next append.
        const int cut = int(f1.indexOf(QlxEscapeByte)) + 1;
        split.append(f1.left(cut));
        QVERIFY(!split.next(&body));
        split.append(f1.mid(cut));
        QVERIFY(split.next(&body));
        QCOMPARE(body, bodies[0]);
    }

    void collectorDropsOversizedAndResynchronises()
    {
        // A cap of 100 bytes on a body; the logger collects the collector's warnings.
        QlxFrameCollector c(100);
        QStringList log;
        c.setLogger([&](const QString &line) { log << line; });
        const QByteArray good = QlxBuildFrame(MakeHeader(5, 0, 0, 0), QByteArray(50, 'a'));

        c.append(QByteArray(60, 'x'));
        c.append(QByteArray(60, 'x')); // past the cap: dropped, skipping begins
        QCOMPARE(c.droppedFrames(), 1);
        QCOMPARE(log.size(), 1);
        // Whatever is kept after the drop stays within the cap.
        QVERIFY(c.pendingSize() <= 100);
        c.append(QByteArray(100000, 'q')); // still skipping: nothing kept
        QCOMPARE(c.pendingSize(), 0);
        QByteArray body;
        QVERIFY(!c.next(&body));
        // The terminator of the oversized frame, then a good frame: the good one comes through.
        c.append(QByteArray("zz\x79") + good);
        QVERIFY(c.next(&body));
        // The body is the unescaped 22-byte header plus the 50 payload bytes.
        QCOMPARE(body.size(), 22 + 50);
        QVERIFY(!c.next(&body));
        QCOMPARE(c.droppedFrames(), 1);

        // A body of exactly the cap passes.
        QlxFrameCollector exact(72);
        // The good frame's body is 72 bytes, exactly this cap.
        exact.append(good);
        QVERIFY(exact.next(&body));
    }

    void collectorDropsBareEscapeAtEnd()
    {
        QlxFrameCollector c;
        c.setLogger([](const QString &) {});
        const QByteArray good = QlxBuildFrame(MakeHeader(5, 0, 0, 0), QByteArray("ok"));
        // The first frame ends in a bare escape byte just before its terminator. That frame is
        // dropped and counted, and the good frame after it still comes through.
        c.append(hex("41424302" "79") + good);
        QByteArray body;
        QVERIFY(c.next(&body));
        QCOMPARE(body.mid(22), QByteArray("ok"));
        QVERIFY(!c.next(&body));
        QCOMPARE(c.droppedFrames(), 1);
    }
};

QTEST_GUILESS_MAIN(QlxPacketTest)
#include "tst_qlxpacket.moc"
