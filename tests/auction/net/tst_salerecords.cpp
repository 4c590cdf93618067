/*
 * Pins the byte layout of the sale records: each test fills a record, writes its image, checks the
 * size and each field at its offset, and reads it back to the same bytes. Strings take a length
 * byte plus their width, numbers are little-endian and booleans take one byte. The floor purchase
 * head puts a list of variable length after a fixed part, and its length field is clamped when the
 * list is read.
 */
#include "auction/net/salerecords.h"
#include "tst_offsethelpers.h"

#include <QtTest>

class SaleRecords : public QObject
{
    Q_OBJECT
private slots:
    void landingOffsets()
    {
        TTLFLandingRec l;
        l.Id = 701;
        l.LandingTime = 0.25;
        l.FishingStart = 46000.5;
        l.FishingEnd = 46002.0;
        l.MainRemark = QStringLiteral("Góður fiskur");
        l.SortNo = 3;
        l.Cancelled = true;
        l.LandingPlace = QStringLiteral("Klaksvík");
        l.CatchMethod = QStringLiteral("Lína");
        l.SellerNo = 512;
        l.VesselName = QStringLiteral("Sjúrðarberg");
        l.VesselCode = QStringLiteral("KG 690");
        l.PlaceId = 2;
        l.PlaceName = QStringLiteral("Tórshavn");
        l.SortGroup = 9;
        const QByteArray b = imageOf(l);
        // 4 + 3×8 + 52 + 4 + 1 + 8 + 52 + 52 + 4 + 52 + 11 + 4 + 21 + 4 = 293; each 52-byte string
        // is a length byte and 51 characters, VesselCode has 10 and PlaceName 20.
        QCOMPARE(b.size(), 293);
        QCOMPARE(i32At(b, 0), 701);
        QCOMPARE(f64At(b, 4), 0.25);
        QCOMPARE(f64At(b, 12), 46000.5);
        QCOMPARE(f64At(b, 20), 46002.0);
        QCOMPARE(strAt(b, 28), l.MainRemark);
        QCOMPARE(i32At(b, 80), 3);
        QCOMPARE(u8At(b, 84), quint8(1));
        // The eight bytes after Cancelled belong to no field set here and stay zero.
        QCOMPARE(b.mid(85, 8), QByteArray(8, '\0'));
        QCOMPARE(strAt(b, 93), l.LandingPlace);
        QCOMPARE(strAt(b, 145), l.CatchMethod);
        QCOMPARE(i32At(b, 197), 512);
        QCOMPARE(strAt(b, 201), l.VesselName);
        QCOMPARE(strAt(b, 253), l.VesselCode);
        QCOMPARE(i32At(b, 264), 2);
        QCOMPARE(strAt(b, 268), l.PlaceName);
        QCOMPARE(i32At(b, 289), 9);
        QVERIFY(readsExactly<TTLFLandingRec>(b));

        // Only a few fields are compared directly; the full image check below covers the rest.
        const TTLFLandingRec back = fromImage<TTLFLandingRec>(b);
        QCOMPARE(back.VesselCode, l.VesselCode);
        QCOMPARE(back.SortGroup, 9);
        // Reading and writing again reproduces every byte, so no field is dropped or moved.
        QCOMPARE(imageOf(back), b);
    }

    void saleLineOffsets()
    {
        TTLFSaleLineRec s;
        s.Id = 11;
        s.FishId = 21;
        s.FishName = QStringLiteral("Toskur");
        s.FishGroupId = 4;
        s.MainSpecies = true;
        s.MinPrice = 12.5;
        s.LineRemark = QStringLiteral("Slógvaður");
        s.Sampled = true;
        s.Qty = 1500;
        s.LandingId = 701;
        s.LineNo = 6;
        const QByteArray b = imageOf(s);
        // Bytes 4 to 15 are left unchecked; FishName and LineRemark each span 52 bytes.
        QCOMPARE(b.size(), 154);
        QCOMPARE(i32At(b, 0), 11);
        QCOMPARE(i32At(b, 16), 21);
        QCOMPARE(strAt(b, 20), s.FishName);
        QCOMPARE(i32At(b, 72), 4);
        QCOMPARE(u8At(b, 76), quint8(1));
        QCOMPARE(f64At(b, 77), 12.5);
        QCOMPARE(strAt(b, 85), s.LineRemark);
        QCOMPARE(u8At(b, 137), quint8(1));
        // Qty is written as a Double, so the whole number 1500 comes back as 1500.0.
        QCOMPARE(f64At(b, 138), 1500.0);
        QCOMPARE(i32At(b, 146), 701);
        QCOMPARE(i32At(b, 150), 6);
        RecordReader r(b);
        const TTLFSaleLineRec back = TTLFSaleLineRec::read(r);
        QVERIFY(r.ok()); // the whole record lies within its 154 bytes
        QCOMPARE(r.pos(), 154);
        QCOMPARE(imageOf(back), b);
    }

    void purchaseAndDetailOffsets()
    {
        TTLFPurchaseRec p;
        p.LineId = 11;
        p.Id = 31;
        p.BuyerNo = 120;
        p.BuyerName = QStringLiteral("Fiskavirkið á Eiði");
        p.Qty = 500;
        p.Price = 17.25;
        p.BasePrice = 16;
        QByteArray b = imageOf(p);
        // 3 × 4 + 52 + 3 × 8 = 88; TStikkDetailsRec below has the same layout.
        QCOMPARE(b.size(), 88);
        QCOMPARE(i32At(b, 0), 11);
        QCOMPARE(i32At(b, 4), 31);
        QCOMPARE(i32At(b, 8), 120);
        QCOMPARE(strAt(b, 12), p.BuyerName);
        QCOMPARE(f64At(b, 64), 500.0);
        QCOMPARE(f64At(b, 72), 17.25);
        QCOMPARE(f64At(b, 80), 16.0);
        QVERIFY(readsExactly<TTLFPurchaseRec>(b));
        QCOMPARE(imageOf(fromImage<TTLFPurchaseRec>(b)), b);

        TStikkDetailsRec d;
        d.Id = 41;
        d.LineId = 11;
        d.FishId = 22;
        d.FishName = QStringLiteral("Hýsa");
        d.Qty = 300;
        d.Percent = 60;
        d.PriceAdd = 1.5;
        b = imageOf(d);
        QCOMPARE(b.size(), 88);
        QCOMPARE(i32At(b, 0), 41);
        QCOMPARE(i32At(b, 4), 11);
        QCOMPARE(i32At(b, 8), 22);
        QCOMPARE(strAt(b, 12), d.FishName);
        QCOMPARE(f64At(b, 64), 300.0);
        QCOMPARE(f64At(b, 72), 60.0);
        QCOMPARE(f64At(b, 80), 1.5);
        QVERIFY(readsExactly<TStikkDetailsRec>(b));
        QCOMPARE(imageOf(fromImage<TStikkDetailsRec>(b)), b);
    }

    void purchaseUpdateOffsets()
    {
        TTLFPurchaseUpdate u;
        u.Id = 31;
        u.LineId = 11;
        u.BuyerNo = 120;
        u.BuyerName = QString(120, QLatin1Char('n')); // cut to its 100 characters
        u.Qty = 250;
        u.Price = 18;
        u.BasePrice = 17;
        u.Note = QStringLiteral("Flutt");
        const QByteArray b = imageOf(u);
        // Here BuyerName spans 101 bytes, ending at 113, and Note spans 51, from 137 to 188.
        QCOMPARE(b.size(), 188);
        QCOMPARE(i32At(b, 0), 31);
        QCOMPARE(i32At(b, 4), 11);
        QCOMPARE(i32At(b, 8), 120);
        QCOMPARE(strAt(b, 12), QString(100, QLatin1Char('n')));
        QCOMPARE(f64At(b, 113), 250.0);
        QCOMPARE(f64At(b, 121), 18.0);
        QCOMPARE(f64At(b, 129), 17.0);
        QCOMPARE(strAt(b, 137), u.Note);
        QVERIFY(readsExactly<TTLFPurchaseUpdate>(b));
        QCOMPARE(fromImage<TTLFPurchaseUpdate>(b).Note, u.Note);
    }

    void floorPurchaseHead()
    {
        const QByteArray p = TFloorPurchaseHead::payload(120, QStringLiteral("Bakkafrost"), 22.5,
                                                         QStringLiteral("12,14"));
        // 4 + 101 + 8 + 4 = 117 bytes of fixed part, then the five list bytes with no length byte
        // of their own; the i32 at 113 carries their count.
        QCOMPARE(p.size(), 117 + 5);
        QCOMPARE(i32At(p, 0), 120);
        QCOMPARE(strAt(p, 4), QStringLiteral("Bakkafrost"));
        QCOMPARE(f64At(p, 105), 22.5);
        QCOMPARE(i32At(p, 113), 5);
        QCOMPARE(p.mid(117), QByteArray("12,14"));
        // partiList takes the count from offset 113 and that many bytes from offset 117.
        QCOMPARE(TFloorPurchaseHead::partiList(p), QStringLiteral("12,14"));

        // A list length beyond the payload yields what is there; a negative one nothing.
        QCOMPARE(TFloorPurchaseHead::partiList(p.left(119)), QStringLiteral("12"));
        // All four bytes of the length set to 0xFF make it -1.
        QByteArray negative = p;
        negative[113] = char(0xFF);
        negative[114] = char(0xFF);
        negative[115] = char(0xFF);
        negative[116] = char(0xFF);
        QCOMPARE(TFloorPurchaseHead::partiList(negative), QString());
        // Fifty bytes end before the length field, so there is no list to read.
        QCOMPARE(TFloorPurchaseHead::partiList(p.left(50)), QString());
    }

    void sortOrder()
    {
        const TSaleListSort s{4, 2, 21, 7};
        const QByteArray b = imageOf(s);
        // Four i32 fields in declaration order, 16 bytes.
        QCOMPARE(b.size(), 16);
        QCOMPARE(i32At(b, 0), 4);
        QCOMPARE(i32At(b, 4), 2);
        QCOMPARE(i32At(b, 8), 21);
        QCOMPARE(i32At(b, 12), 7);
        QVERIFY(readsExactly<TSaleListSort>(b));
    }
};

QTEST_GUILESS_MAIN(SaleRecords)
#include "tst_salerecords.moc"
