/*
 * Checks the auction wire types against hand-built byte images: the opcode-to-name table, the
 * fixed offsets and widths of the user, sale, credit, day purchase and vessel-number records,
 * their defaults and helper methods, and how record lists take counted payloads. Each layout test
 * sets fields at byte offsets in a WireImage sized to the record, passes it with an empty record
 * to ROUND_TRIP, then compares every field. Text fields are set with str(offset, width, text), and
 * the clamp test shows that the byte at the offset holds the length, so the width bounds the text.
 */
#include "auction/net/buyerkeys.h"
#include "auction/net/qlxtypes.h"
#include "wireimage.h"

#include <QtTest>

class QlxTypesTest : public QObject
{
    Q_OBJECT
private slots:
    // Rows cover named opcodes, including the misspelt name, which must be kept exactly as spelt.
    // They also cover the fallback text for base opcodes, gaps, out-of-range values and negative
    // values, and the fallback embeds the number as given.
    void opcodeNames_data()
    {
        QTest::addColumn<int>("opcode");
        QTest::addColumn<QString>("name");
        QTest::newRow("negotiate") << 1 << "tcBASE_NEGOTIATE";
        QTest::newRow("authenticate") << 201 << "tcAUTHENTICATE";
        QTest::newRow("misspelt refresh") << 114 << "tcCreditListRefrsh";
        QTest::newRow("lot list") << 343 << "tcGetLotInfoList";
        QTest::newRow("last") << 400 << "tcPartiIsChanged";
        // The base opcodes have constants but no log name.
        QTest::newRow("ping") << 5 << "Opc2str: Unreconized packet:5";
        QTest::newRow("version") << 7 << "Opc2str: Unreconized packet:7";
        QTest::newRow("generic") << 10 << "Opc2str: Unreconized packet:10";
        QTest::newRow("unknown") << 999 << "Opc2str: Unreconized packet:999";
        QTest::newRow("gap") << 365 << "Opc2str: Unreconized packet:365";
        QTest::newRow("negative") << -3 << "Opc2str: Unreconized packet:-3";
    }
    void opcodeNames()
    {
        QFETCH(int, opcode);
        QFETCH(QString, name);
        QCOMPARE(Opc2str(opcode), name);
    }

    // Besides pinning a few constants, this counts every opcode from 0 to 1000 that Opc2str names
    // instead of reporting it as unrecognised. The expected 79 fixes the size of the table, so
    // adding or removing a name means changing it.
    void opcodeTableIsWhole()
    {
        QCOMPARE(tcAUTHENTICATE, 201);
        QCOMPARE(tcGetSaleListSortorder, 368);
        QCOMPARE(int(tcBASE_VERSION), 7);
        QCOMPARE(int(tcBASE_NEGOTIATE), 1);
        int known = 0;
        for (int opcode = 0; opcode <= 1000; ++opcode)
            if (!Opc2str(opcode).startsWith(QLatin1String("Opc2str:")))
                ++known;
        QCOMPARE(known, 79);
    }

    void userLayout()
    {
        // Each text field takes one length byte plus its width. Name1 at 4 with width 51 ends at
        // 56, and Name2 at 56 with width 155 ends at 212. Byte 222, between LineNo at 218 and
        // KgThisYear at 223, is left unset. The non-ASCII names check that the text survives the
        // encoding.
        WireImage img(TOUser::Size);
        img.i32(0, 1234)
            .str(4, 51, QStringLiteral("Jógvan á Lakjuni"))
            .str(56, 155, QStringLiteral("Sp/f Fiskavirkið € Ltd."))
            .i32(212, 2)
            .boolean(216, true)
            .u8(217, 1)
            .i32(218, 17)
            .f64(223, 12345.25)
            .f64(231, 987654.5)
            .boolean(239, true)
            .f64(240, 46000.75)
            .i32(248, 3);
        TOUser u;
        ROUND_TRIP(img, u);
        QCOMPARE(u.UserNo, 1234);
        QCOMPARE(u.Name1, QStringLiteral("Jógvan á Lakjuni"));
        QCOMPARE(u.Name2, QStringLiteral("Sp/f Fiskavirkið € Ltd."));
        QCOMPARE(u.Role, 2);
        QCOMPARE(u.LineActive, true);
        QCOMPARE(u.BidState, quint8(1));
        QCOMPARE(u.LineNo, 17);
        QCOMPARE(u.KgThisYear, 12345.25);
        QCOMPARE(u.KrThisYear, 987654.5);
        QCOMPARE(u.OnLine, true);
        QCOMPARE(u.LoggedIn, 46000.75);
        QCOMPARE(u.Clients, 3);
    }

    void userDefaultsAndBuyerNumbers()
    {
        // A fresh TOUser has BidState 2, LineNo -1 and CreditLimited true. While BuyerNumbers is
        // empty, BuyerNumberList falls back to UserNo as text, and once BuyerNumbers is set it
        // returns that list.
        TOUser u;
        QCOMPARE(u.BidState, quint8(2));
        QCOMPARE(u.LineNo, -1);
        QCOMPARE(u.OnLine, false);
        QCOMPARE(u.Clients, 0);
        QCOMPARE(u.CreditLimited, true);
        u.UserNo = 42;
        QCOMPARE(u.BuyerNumberList(), QStringList{QStringLiteral("42")});
        u.BuyerNumbers = QStringList{QStringLiteral("7"), QStringLiteral("9")};
        QCOMPARE(u.BuyerNumberList(), (QStringList{QStringLiteral("7"), QStringLiteral("9")}));
    }

    void overlongLengthBytesClamp()
    {
        // Length bytes beyond the width must not spill into the next field on reading, and a
        // text longer than the width is cut on writing.
        WireImage img(TOUser::Size);
        img.i32(212, 4);
        QByteArray wire = img.wire();
        // Both length bytes become 255, past the widths 51 and 155. Reading must stop at each
        // width, so Role at 212 still reads 4.
        wire[4] = char(0xFF);
        wire[56] = char(0xFF);
        RecordReader r(wire);
        const TOUser u = TOUser::read(r);
        QCOMPARE(u.Name1.size(), 51);
        QCOMPARE(u.Name2.size(), 155);
        QCOMPARE(u.Role, 4);

        TOUser longer;
        longer.Name1 = QString(80, QLatin1Char('x'));
        longer.Role = 3;
        RecordWriter w(TOUser::Size);
        longer.write(w);
        // An 80-character Name1 is written with length byte 51. Role stays at its own offset as a
        // little-endian 3, so the cut text has not spilled forward.
        QCOMPARE(quint8(w.data()[4]), quint8(51));
        QCOMPARE(w.data().mid(212, 4), QByteArray("\x03\0\0\0", 4));
    }

    void saleLayout()
    {
        WireImage img(TSale::Size);
        // SaleDate and SaleTime are stored as day-count doubles, followed by two single-byte flags
        // at 20 and 21.
        img.i32(0, 77).f64(4, 46100.0).f64(12, 0.5625).boolean(20, true).boolean(21, true);
        TSale s;
        ROUND_TRIP(img, s);
        QCOMPARE(s.SaleId, 77);
        QCOMPARE(s.SaleDate, 46100.0);
        QCOMPARE(s.SaleTime, 0.5625);
        QCOMPARE(s.MackerelSale, true);
        QCOMPARE(s.NoFees, true);
    }

    void saleDateTimeTakesDayOfDateAndTimeOfTime()
    {
        TSale s;
        QCOMPARE(s.MackerelSale, false);
        QCOMPARE(s.NoFees, false);
        s.SaleDate = 46100.75;   // a time of day here is ignored
        s.SaleTime = 45000.25;   // and the day here
        // SaleDateTime joins the whole part of SaleDate with the fraction of SaleTime: 46100 from
        // 46100.75 plus 0.25 from 45000.25 gives 46100.25.
        QCOMPARE(s.SaleDateTime(), 46100.25);
    }

    void creditLayout()
    {
        // CreditActive is a single byte at 40, so BuyerNoList starts at 41. Then 41 + 1 + 250 =
        // 292, where CreditName begins, and 292 + 1 + 103 = 397 gives the offset of CreditLimited.
        WireImage img(TOBuyerCredit::Size);
        img.i32(0, 501)
            .i32(4, -1)
            .f64(8, 100000.5)
            .f64(16, 25000.25)
            .f64(24, 300.125)
            .f64(32, 12.75)
            .boolean(40, true)
            .str(41, 250, QStringLiteral("12, 15"))
            .str(292, 103, QStringLiteral("Bátareiðaríið Ósbjørn"))
            .boolean(397, true);
        TOBuyerCredit c;
        ROUND_TRIP(img, c);
        QCOMPARE(c.CreditId, 501);
        QCOMPARE(c.BuyerNo, -1);
        QCOMPARE(c.StartBalance, 100000.5);
        QCOMPARE(c.Guarantee, 25000.25);
        QCOMPARE(c.CreditValue3, 300.125);
        QCOMPARE(c.ContainerRate, 12.75);
        QCOMPARE(c.CreditActive, true);
        QCOMPARE(c.BuyerNoList, QStringLiteral("12, 15"));
        QCOMPARE(c.CreditName, QStringLiteral("Bátareiðaríið Ósbjørn"));
        QCOMPARE(c.CreditLimited, true);
    }

    // When BuyerNo is 0 or -1, BuyerList splits BuyerNoList at commas with any spaces removed. A
    // positive BuyerNo such as 7 replaces the list with that one number, and an empty list yields
    // no buyers.
    void creditBuyers_data()
    {
        QTest::addColumn<int>("buyerNo");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("buyers");
        QTest::newRow("group") << 0 << "12, 15" << QStringList{"12", "15"};
        QTest::newRow("negative owner") << -1 << "3,4" << QStringList{"3", "4"};
        QTest::newRow("single buyer wins") << 7 << "12, 15" << QStringList{"7"};
        QTest::newRow("empty") << 0 << "" << QStringList{};
    }
    void creditBuyers()
    {
        QFETCH(int, buyerNo);
        QFETCH(QString, list);
        QFETCH(QStringList, buyers);
        TOBuyerCredit c;
        c.BuyerNo = buyerNo;
        c.BuyerNoList = list;
        QCOMPARE(c.BuyerList(), buyers);
        for (const QString &b : buyers)
            QVERIFY(c.HasBuyer(b.toInt()));
        // Buyers 1 and 5 appear in no row, so HasBuyer must reject them in every case.
        QVERIFY(!c.HasBuyer(1));
        QVERIFY(!c.HasBuyer(5));
    }

    void creditLockedOnlyByLoadedLocks()
    {
        // A null lock list counts as holding no locks, so the credit starts unlocked.
        std::unique_ptr<TBuyerLockList> BuyerLocks;
        TOBuyerCredit c;
        c.CreditId = 501;
        QVERIFY(!c.IsLocked(BuyerLocks.get()));
        TBuyerLock lock;
        lock.LockId = 501;
        // LoadBuyerLocks fills the pointer from a payload of written records and a count of 1. The
        // single lock's LockId matches CreditId 501, which locks the credit, while 502 stays
        // unlocked.
        LoadBuyerLocks(BuyerLocks, writeRecords(QList<TBuyerLock>{lock}), 1);
        QVERIFY(c.IsLocked(BuyerLocks.get()));
        c.CreditId = 502;
        QVERIFY(!c.IsLocked(BuyerLocks.get()));
    }

    void dayPurchaseLayout()
    {
        WireImage img(TDayPurchase::Size);
        // BuyerName ends at 56. After it, two ints and five doubles follow without gaps up to byte
        // 104.
        img.i32(0, 88)
            .str(4, 51, QStringLiteral("Keypari Hansen"))
            .i32(56, 3001)
            .i32(60, 1)
            .f64(64, 1500.5)
            .f64(72, 22500.75)
            .f64(80, 340.0)
            .f64(88, 1000.25)
            .f64(96, 80.125);
        TDayPurchase p;
        ROUND_TRIP(img, p);
        QCOMPARE(p.BuyerNo, 88);
        QCOMPARE(p.BuyerName, QStringLiteral("Keypari Hansen"));
        QCOMPARE(p.SaleId, 3001);
        QCOMPARE(p.SaleKind, 1);
        QCOMPARE(p.Kg, 1500.5);
        QCOMPARE(p.Amount, 22500.75);
        QCOMPARE(p.ContainerCost, 340.0);
        QCOMPARE(p.OwnVesselAmount, 1000.25);
        QCOMPARE(p.OwnVesselKg, 80.125);
    }

    void vesselNumbersLayout()
    {
        WireImage img(TKeypariNrSkipaNr::Size);
        // SkipaNr is kept as the raw comma-separated text, spaces included, and is not split.
        img.i32(0, 55).str(4, 200, QStringLiteral("101,102, 230"));
        TKeypariNrSkipaNr k;
        ROUND_TRIP(img, k);
        QCOMPARE(k.KeypariNr, 55);
        QCOMPARE(k.SkipaNr, QStringLiteral("101,102, 230"));
    }

    // AddFromPayload keeps only whole records. It takes the lesser of the count and the number of
    // complete records in the payload, takes none for a negative count, and ignores a trailing
    // partial record. For example, a count of 10 against two full records plus 100 bytes gives 2.
    void listPayloadsHoldOnlyWholeRecords_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("expected");
        QTest::newRow("as counted") << qint64(3) << 3 * TOUser::Size << 3;
        QTest::newRow("count beyond payload") << qint64(10) << 2 * TOUser::Size + 100 << 2;
        QTest::newRow("single record cut short") << qint64(1) << TOUser::Size - 1 << 0;
        QTest::newRow("negative count") << qint64(-2) << 3 * TOUser::Size << 0;
        QTest::newRow("fewer than payload") << qint64(1) << 3 * TOUser::Size << 1;
    }
    void listPayloadsHoldOnlyWholeRecords()
    {
        QFETCH(qint64, count);
        QFETCH(int, bytes);
        QFETCH(int, expected);
        QList<TOUser> users;
        for (int i = 0; i < 3; ++i) {
            TOUser u;
            u.UserNo = 10 + i;
            users.append(u);
        }
        // The payload is three written records cut to the row's byte length, so partial records
        // are made by truncation.
        const QByteArray payload = writeRecords(users).left(bytes);
        TOUserList list;
        list.AddFromPayload(payload, count);
        QCOMPARE(list.Count(), expected);
        for (int i = 0; i < expected; ++i)
            QCOMPARE(list.Items(i).UserNo, 10 + i);
        // ToPayload must write back exactly the kept records, which equal the first expected ×
        // Size bytes of the source.
        QCOMPARE(list.ToPayload(), writeRecords(users).left(expected * TOUser::Size));
    }
};

// Runs the tests with a core application only, without any GUI.
QTEST_GUILESS_MAIN(QlxTypesTest)
#include "tst_qlxtypes.moc"
