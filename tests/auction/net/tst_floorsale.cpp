/*
 * Pins the wire layout of the floor-sale records by writing field values at fixed offsets with
 * WireImage and round-tripping them through ROUND_TRIP into each record type. It then checks the
 * sums, defaults and date rules of TParti and TSaleLineGOLV. Records are packed with no padding,
 * and a string[n] takes n+1 bytes: a length byte, then the characters. Dates are doubles built by
 * day().
 */
#include "auction/net/floorsale.h"
#include "wireimage.h"

#include <QDate>
#include <QtTest>

namespace {
// Whole days since 30 December 1899, so day(1900, 1, 1) is 2; a fractional part adds time of day,
// 0.25 being 06:00.
double day(int y, int m, int d) { return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))); }

// The four lookups with an Integer id at 0 and a string[51] name at 4.
template <class T>
void checkIdNameLayout(qint32 T::*id, QString T::*name)
{
    WireImage img(T::Size);
    // The negative id checks that the Integer keeps its sign, and the name's non-ASCII letters go
    // through the code page conversion.
    img.i32(0, -20 - T::Size).str(4, 51, QStringLiteral("Nótaskip Þórður"));
    T t;
    ROUND_TRIP(img, t);
    QCOMPARE(t.*id, -20 - T::Size);
    QCOMPARE(t.*name, QStringLiteral("Nótaskip Þórður"));
}
}

class FloorSaleTest : public QObject
{
    Q_OBJECT
private slots:
    void partiLayout()
    {
        WireImage img(TParti::Size);
        // PartiText at 8 takes 51 bytes, a length byte plus 50 characters, so BuyerNo starts at
        // 59; the double at 67 ends where IlotId starts at 75.
        img.i32(0, 9001)
            .i32(4, 12)
            .str(8, 50, QStringLiteral("Hýsa, stór"))
            .i32(59, 345)
            .i32(63, 6)
            .f64(67, 18.75)
            .i32(75, 3);
        TParti p;
        ROUND_TRIP(img, p);
        QCOMPARE(p.PartiId, 9001);
        QCOMPARE(p.PartiLineNo, 12);
        QCOMPARE(p.PartiText, QStringLiteral("Hýsa, stór"));
        QCOMPARE(p.BuyerNo, 345);
        QCOMPARE(p.IlotCount, 6);
        QCOMPARE(p.Price, 18.75);
        QCOMPARE(p.IlotId, 3);
    }

    void landingLineLayout()
    {
        WireImage img(TAvrLine::Size);
        img.i32(0, 700).i32(4, 21).f64(8, 1234.5).i32(16, 9001).str(20, 50, QStringLiteral("Kassi 3"));
        TAvrLine l;
        ROUND_TRIP(img, l);
        QCOMPARE(l.AvrId, 700);
        QCOMPARE(l.FishId, 21);
        QCOMPARE(l.Qty, 1234.5);
        QCOMPARE(l.PartiId, 9001);
        QCOMPARE(l.LineText, QStringLiteral("Kassi 3"));
    }

    void landingLayout()
    {
        WireImage img(TAvr::Size);
        // PlaceId is a 2-byte word, so PortId starts at 10. VesselName needs 52 bytes from 14 and
        // VesselCode 11 bytes from 66, which leaves the three dates at 77, 85 and 93.
        img.i32(0, 700)
            .i32(4, 4321)
            .u16(8, 0xBEEF)
            .i32(10, 15)
            .str(14, 51, QStringLiteral("Norðborg"))
            .str(66, 10, QStringLiteral("KG 690"))
            .f64(77, day(2026, 12, 11) + 0.25)
            .f64(85, day(2026, 12, 2))
            .f64(93, day(2026, 12, 9) + 0.5)
            .i32(101, 8);
        TAvr a;
        ROUND_TRIP(img, a);
        QCOMPARE(a.AvrId, 700);
        QCOMPARE(a.SellerNo, 4321);
        QCOMPARE(a.PlaceId, quint16(0xBEEF));
        QCOMPARE(a.PortId, 15);
        QCOMPARE(a.VesselName, QStringLiteral("Norðborg"));
        QCOMPARE(a.VesselCode, QStringLiteral("KG 690"));
        QCOMPARE(a.LandingDate, day(2026, 12, 11) + 0.25);
        QCOMPARE(a.FishingStart, day(2026, 12, 2));
        QCOMPARE(a.FishingEnd, day(2026, 12, 9) + 0.5);
        QCOMPARE(a.CatchMethodId, 8);
    }

    void lookupLayouts()
    {
        checkIdNameLayout(&TBuyer::BuyerNo, &TBuyer::BuyerName);
        checkIdNameLayout(&TCatchMethod::CatchMethodId, &TCatchMethod::CatchMethodName);
        checkIdNameLayout(&TIlot::IlotId, &TIlot::IlotName);
        checkIdNameLayout(&TPortName::PortId, &TPortName::PortName);

        WireImage place(TPlaceName::Size);
        place.u16(0, 65000).str(2, 51, QStringLiteral("Fuglafjørður"));
        TPlaceName p;
        // A fresh TPlaceName starts with PlaceId 0xFFFF, so the value checked below must come from
        // the wire.
        QCOMPARE(p.PlaceId, quint16(0xFFFF));
        ROUND_TRIP(place, p);
        QCOMPARE(p.PlaceId, quint16(65000));
        QCOMPARE(p.PlaceName, QStringLiteral("Fuglafjørður"));

        WireImage fish(TFishName::Size);
        fish.i32(0, 21).str(4, 51, QStringLiteral("Toskur")).i32(56, 4);
        TFishName f;
        ROUND_TRIP(fish, f);
        QCOMPARE(f.FishId, 21);
        QCOMPARE(f.FishName, QStringLiteral("Toskur"));
        QCOMPARE(f.FishGroupId, 4);

        WireImage group(TFishGroup::Size);
        group.i32(0, 4).str(4, 54, QString(54, QChar(0x00F8)));  // the whole width
        TFishGroup g;
        ROUND_TRIP(group, g);
        QCOMPARE(g.FishGroupId, 4);
        QCOMPARE(g.FishGroupName, QString(54, QChar(0x00F8)));

        WireImage rate(TOilotRateGOLV::Size);
        rate.i32(0, 2).i32(4, 3).f64(8, 45.5);
        TOilotRateGOLV r;
        ROUND_TRIP(rate, r);
        QCOMPARE(r.RatePlaceId, 2);
        QCOMPARE(r.RateIlotId, 3);
        QCOMPARE(r.Rate, 45.5);
    }

    void overlongNamesClampAndCountsCut()
    {
        WireImage img(TFishName::Size);
        img.i32(0, 1).i32(56, 77);
        // One record whose name length byte at 4 is set to 200, beyond the 51 characters the field
        // holds.
        QByteArray one = img.wire();
        one[4] = char(200);
        const QByteArray payload = one + one + one.left(30);
        // Two whole records plus 30 bytes, with a count of 1000: only the two whole records come
        // back. The name is clamped to 51 characters, and FishGroupId is still read from its own
        // offset 56.
        const QList<TFishName> fish = readRecords<TFishName>(payload, 1000);
        QCOMPARE(fish.size(), 2);
        QCOMPARE(fish[1].FishName.size(), 51);
        QCOMPARE(fish[1].FishGroupId, 77);
    }

    void partiSums()
    {
        TParti p;
        p.Price = 10;
        // Lines with FishId 0 or -1 are left out, so the quantity sum is 100 + 50 = 150, and
        // RatedSum 1500 is that sum at Price 10.
        for (auto [fishId, qty] : {std::pair{21, 100.0}, {22, 50.0}, {0, 999.0}, {-1, 5.0}}) {
            TAvrLine l;
            l.FishId = fishId;
            l.Qty = qty;
            p.Items.append(l);
        }
        QCOMPARE(p.QtySum(), 150.0);
        QCOMPARE(p.RatedSum(), 1500.0);
    }

    void saleLineDefaultsAndRunningNumbers()
    {
        // LineNo comes from a running counter, so each new line gets the next number; TOSaleMe
        // starts at 0 instead.
        TSaleLineGOLV first;
        TSaleLineGOLV second;
        QVERIFY(first.LineNo >= 1);
        QCOMPARE(second.LineNo, first.LineNo + 1);
        QCOMPARE(second.ParentLineNo, 0);
        QCOMPARE(second.FishId, -1);
        QCOMPARE(second.SellerNo, -1);
        QCOMPARE(second.BuyerNo, -1);
        QCOMPARE(second.FishGroupId, -1);
        QVERIFY(!second.HasSubLines());
        // With BuyerNo -1 the whole Qty counts as unsold; once a buyer is set, it counts as sold.
        QCOMPARE(second.UnsoldQty(), 0.0);
        second.Qty = 40;
        QCOMPARE(second.UnsoldQty(), 40.0);
        QCOMPARE(second.SoldQty(), 0.0);
        second.BuyerNo = 12;
        QCOMPARE(second.UnsoldQty(), 0.0);
        QCOMPARE(second.SoldQty(), 40.0);
        QCOMPARE(TOSaleMe().LineNo, 0);
    }

    void earliestDates()
    {
        TSaleLineGOLV line;
        line.LandingDate = day(2010, 6, 1);
        line.FishingStart = day(2010, 5, 20);
        QCOMPARE(line.EarliestAvrDate(), day(2010, 6, 1));
        QCOMPARE(line.EarliestVBDate(), day(2010, 5, 20));

        // Sub lines are added latest first, so the checks below need the minimum over all of them,
        // not the first: May 1 and May 11.
        for (int d : {2, 1}) {
            TSaleLineGOLV sub;
            sub.FishingStart = day(2010, 5, d);
            sub.LandingDate = day(2010, 5, 10 + d);
            line.SubLines.push_back(sub);
        }
        QVERIFY(line.HasSubLines());
        QCOMPARE(line.EarliestVBDate(), day(2010, 5, 1));
        QCOMPARE(line.EarliestAvrDate(), day(2010, 5, 11));

        TSaleLineGOLV late;
        TSaleLineGOLV lateSub;
        lateSub.LandingDate = day(2600, 1, 1);
        late.SubLines.push_back(lateSub);
        // A sub line landing in 2600 yields day(2525, 1, 1), not its own date.
        QCOMPARE(late.EarliestAvrDate(), day(2525, 1, 1));
    }
};

QTEST_GUILESS_MAIN(FloorSaleTest)
#include "tst_floorsale.moc"
