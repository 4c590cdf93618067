/*
 * Checks the fixed byte images of the network records for a bid request, a round result and the
 * two buyer-key requests. For each record the test sets the fields, takes the image, and checks
 * its total size and the offset of every field. It then reads the image back into a record and
 * compares the values or the whole image. The offsets show the fields packed back to back with no
 * alignment padding.
 */
#include "auction/net/bidrecords.h"
#include "auction/net/buyerkeyrequests.h"
#include "tst_offsethelpers.h"

#include <QtTest>

class BidAndKeyRecords : public QObject
{
    Q_OBJECT
private slots:
    void bidRequestOffsets()
    {
        TBidRequest q;
        q.ClientId = 7;
        q.Price = 14.75;
        q.LotId = 3;
        q.ComputerName = QStringLiteral("SKRIVSTOVA-1");
        q.WindowsUser = QStringLiteral("jógvan");
        q.LocalIP = QStringLiteral("192.168.100.200"); // 15 characters fit in 16
        const QByteArray b = imageOf(q);
        // 4 + 8 + 4 bytes of numbers bring the first string to offset 16; the string slots then
        // take 51 (16→67), 51 (67→118) and 17 bytes (118→135).
        QCOMPARE(b.size(), 135);
        QCOMPARE(i32At(b, 0), 7);
        QCOMPARE(f64At(b, 4), 14.75);
        QCOMPARE(i32At(b, 12), 3);
        QCOMPARE(strAt(b, 16), q.ComputerName);
        QCOMPARE(strAt(b, 67), q.WindowsUser);
        QCOMPARE(strAt(b, 118), q.LocalIP);
        QVERIFY(readsExactly<TBidRequest>(b));
        const TBidRequest back = fromImage<TBidRequest>(b);
        QCOMPARE(back.WindowsUser, q.WindowsUser);
        QCOMPARE(back.Price, 14.75);
    }

    void roundResultOffsets()
    {
        TRoundResult r;
        // -1 is written as the winner id to check that a negative value keeps its sign through the
        // image.
        r.WinnerClientId = -1;
        r.WinnerText = QStringLiteral("Onki boð");
        r.Price = 9.5;
        r.LotId = 12;
        r.ResultByte = 0xA5;
        const QByteArray b = imageOf(r);
        QCOMPARE(b.size(), 118);
        QCOMPARE(i32At(b, 0), -1);
        QCOMPARE(strAt(b, 4), r.WinnerText);
        // The text slot runs from 4 to 105, 101 bytes, so the double starts at an odd offset with
        // no padding before it.
        QCOMPARE(f64At(b, 105), 9.5);
        QCOMPARE(i32At(b, 113), 12);
        QCOMPARE(u8At(b, 117), quint8(0xA5));
        QVERIFY(readsExactly<TRoundResult>(b));
        // Writing the read-back record again must give the same bytes, including the single
        // trailing byte at 117.
        QCOMPARE(imageOf(fromImage<TRoundResult>(b)), b);
    }

    void keyRequestOffsets()
    {
        const TBuyerKeyCheck check{120, QStringLiteral("hav-ørn")};
        QByteArray b = imageOf(check);
        // 4 bytes of id plus a 256-byte key slot (4→260) make 260.
        QCOMPARE(b.size(), 260);
        QCOMPARE(i32At(b, 0), 120);
        QCOMPARE(strAt(b, 4), check.KeyText);
        QVERIFY(readsExactly<TBuyerKeyCheck>(b));

        // The new key is 300 characters but its slot at 260 holds only 255, so it is cut to 255 on
        // writing and stays 255 when read back; 260 + 256 = 516.
        const TBuyerKeyChange change{120, QStringLiteral("gamal"), QString(300, QLatin1Char('k'))};
        b = imageOf(change);
        QCOMPARE(b.size(), 516);
        QCOMPARE(i32At(b, 0), 120);
        QCOMPARE(strAt(b, 4), QStringLiteral("gamal"));
        QCOMPARE(strAt(b, 260), QString(255, QLatin1Char('k')));
        QCOMPARE(fromImage<TBuyerKeyChange>(b).NewKey.size(), 255);
        QVERIFY(readsExactly<TBuyerKeyChange>(b));
    }
};

QTEST_GUILESS_MAIN(BidAndKeyRecords)
#include "tst_bidandkeyrecords.moc"
