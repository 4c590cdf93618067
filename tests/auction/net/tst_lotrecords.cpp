/*
 * Pins the wire layout of the lot, auction-user and interval-price records, the zero image of a
 * default lot, and the loaders that turn a counted payload into lists. Loaders keep only whole
 * records and warn once per list on a short payload. They leave a list behind even when it is
 * empty. The lists' lookups differ in whether the first or the last match wins.
 */
#include "auction/net/lotrecords.h"
#include "wireimage.h"

#include <QtTest>

namespace {
// Builds a payload of TLotInfo records with only RecId and LotText set; all other fields stay at
// their defaults.
QByteArray lotsPayload(std::initializer_list<std::pair<int, const char *>> lots)
{
    QList<TLotInfo> out;
    for (auto [id, text] : lots) {
        TLotInfo l;
        l.RecId = id;
        l.LotText = QString::fromLatin1(text);
        out.append(l);
    }
    return writeRecords(out);
}
}

class LotRecordsTest : public QObject
{
    Q_OBJECT
private slots:
    void lotLayout()
    {
        WireImage img(TLotInfo::Size);
        // Text fields take 101 bytes each, so LotText at 4 ends at 105 and Winner at 137 ends at
        // 238. ResultByte and each boolean take one byte, with no padding before the doubles at
        // 342 and 351.
        img.i32(0, 8123)
            .str(4, 100, QStringLiteral("Toskur 2-4 kg, Fuglafjørður"))
            .f64(105, 25.5)
            .f64(113, 19.25)
            .f64(121, 0.5)
            .f64(129, 0.25)
            .str(137, 100, QStringLiteral("(345) Fiskavirkið"))
            .u8(238, 0xC3)
            .boolean(239, true)
            .boolean(240, false)
            .str(241, 100, QStringLiteral("Norðborg\r\nGullfinnur"))
            .f64(342, 12.0)
            .boolean(350, true)
            .f64(351, 46367.5)
            .f64(359, 46367.625)
            .f64(367, 4200.0)
            .boolean(375, true)
            .f64(376, 3100.0);
        TLotInfo l;
        ROUND_TRIP(img, l);
        QCOMPARE(l.RecId, 8123);
        QCOMPARE(l.LotText, QStringLiteral("Toskur 2-4 kg, Fuglafjørður"));
        QCOMPARE(l.PriceBegin, 25.5);
        QCOMPARE(l.PriceEnd, 19.25);
        QCOMPARE(l.IntervallDown, 0.5);
        QCOMPARE(l.IntervallUp, 0.25);
        QCOMPARE(l.Winner, QStringLiteral("(345) Fiskavirkið"));
        QCOMPARE(l.ResultByte, quint8(0xC3));
        QCOMPARE(l.Sampled, true);
        QCOMPARE(l.Sold, false);
        QCOMPARE(l.Ships, QStringLiteral("Norðborg\r\nGullfinnur"));
        QCOMPARE(l.StopPrice, 12.0);
        QCOMPARE(l.MainSpecies, true);
        QCOMPARE(l.Activated, 46367.5);
        QCOMPARE(l.ResultTime, 46367.625);
        QCOMPARE(l.Quantity, 4200.0);
        QCOMPARE(l.FirstBuyerStops, true);
        QCOMPARE(l.RemainingQty, 3100.0);
    }

    void newLotDefaults()
    {
        const TLotInfo l;
        QCOMPARE(l.RecId, -1);
        QCOMPARE(l.PriceEnd, 0.0);
        QVERIFY(l.Winner.isEmpty());
        QCOMPARE(l.ResultByte, quint8(0));
        QVERIFY(!l.Sold);
        QVERIFY(!l.MainSpecies);
        // What we send to activate a lot is zero apart from its fields.
        const QByteArray out = writeRecords(QList<TLotInfo>{l});
        // RecId -1 is four 0xFF bytes in little-endian order. Everything else is zero, the text
        // length bytes included, so all texts are empty.
        QCOMPARE(out, QByteArray("\xff\xff\xff\xff", 4) + QByteArray(TLotInfo::Size - 4, '\0'));
    }

    void auctionUserLayout()
    {
        WireImage img(TAuctionUser::Size);
        // UserName sits at 8, after 4 bytes the reader skips, and ends at 109, where Bidding lies.
        img.i32(0, 66).str(8, 100, QStringLiteral("Jónleif á Túni")).boolean(109, true);
        TAuctionUser u;
        ROUND_TRIP(img, u);  // the 4 unread bytes at 4 come back as zeros
        QCOMPARE(u.ClientId, 66);
        QCOMPARE(u.UserName, QStringLiteral("Jónleif á Túni"));
        QCOMPARE(u.Bidding, true);
    }

    void intervallPriceLayout_data()
    {
        QTest::addColumn<bool>("a");
        // Neighbouring flags get opposite values and the two rows swap them, so a flag read from
        // the wrong offset fails.
        QTest::newRow("flags one way") << true;
        QTest::newRow("flags the other") << false;
    }
    void intervallPriceLayout()
    {
        QFETCH(bool, a);
        WireImage img(TIntervallPrice::Size);
        img.i32(0, 1021)
            .f64(4, 22.5)
            .boolean(12, a)
            .f64(13, 0.5)
            .f64(21, 0.75)
            .boolean(29, !a)
            .boolean(30, a)
            .f64(31, 24.25)
            .boolean(39, !a)
            .boolean(40, a);
        TIntervallPrice p;
        ROUND_TRIP(img, p);
        QCOMPARE(p.Key, 1021);
        QCOMPARE(p.PriceBegin, 22.5);
        QCOMPARE(p.NoPriceBegin, a);
        QCOMPARE(p.IntervallDown, 0.5);
        QCOMPARE(p.IntervallUp, 0.75);
        QCOMPARE(p.NoIntervallDown, !a);
        QCOMPARE(p.NoIntervallUp, a);
        QCOMPARE(p.SamplePriceBegin, 24.25);
        QCOMPARE(p.NoSamplePriceBegin, !a);
        QCOMPARE(p.FirstBuyerStops, a);
    }

    void overlongTextsClamp()
    {
        WireImage img(TLotInfo::Size);
        img.f64(105, 7.5).u8(238, 9);
        QByteArray wire = img.wire();
        // Length bytes 0xFF at LotText and Winner exceed their 100-character width. The texts
        // clamp to 100, and the fields after them are still read at their fixed offsets.
        wire[4] = char(0xFF);
        wire[137] = char(0xFF);
        const TLotInfo l = readRecords<TLotInfo>(wire, 1).value(0);
        QCOMPARE(l.LotText.size(), 100);
        QCOMPARE(l.Winner.size(), 100);
        QCOMPARE(l.PriceBegin, 7.5);
        QCOMPARE(l.ResultByte, quint8(9));
    }

    void loadingCutsToWholeRecords_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<int>("cut");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("logged"); // a payload short of its count is bad input: one log line
        // Three records are built and cut bytes are chopped off the end. A count beyond the
        // payload yields the 3 whole records, and a cut last record leaves 2. A zero or negative
        // count yields an empty list without a warning.
        QTest::newRow("as counted") << qint64(3) << 0 << 3 << false;
        QTest::newRow("count beyond payload") << qint64(50) << 0 << 3 << true;
        QTest::newRow("last record short") << qint64(3) << 1 << 2 << true;
        QTest::newRow("negative count") << qint64(-1) << 0 << 0 << false;
        QTest::newRow("zero count") << qint64(0) << 0 << 0 << false;
    }
    void loadingCutsToWholeRecords()
    {
        QFETCH(qint64, count);
        QFETCH(int, cut);
        QFETCH(int, expected);
        QFETCH(bool, logged);
        if (logged) // once for each of the three lists; a missing line fails the test
            for (int i = 0; i < 3; ++i)
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("short payload")));
        QByteArray payload = lotsPayload({{1, "a"}, {2, "b"}, {3, "c"}});
        payload.chop(cut);
        // Starts empty; each loader creates the list itself, even when it ends up holding no
        // records.
        std::unique_ptr<TLotInfoList> Lots;
        LoadLots(Lots, payload, count);
        QVERIFY(Lots);
        QCOMPARE(Lots->Count(), expected);

        // Three default records give a payload of the right size for each of the cut cases.
        QList<TAuctionUser> users(3);
        payload = writeRecords(users);
        payload.chop(cut);
        std::unique_ptr<TAuctionUserList> AuctionUsers;
        LoadAuctionUsers(AuctionUsers, payload, count);
        QCOMPARE(AuctionUsers->Count(), expected);

        QList<TIntervallPrice> prices(3);
        payload = writeRecords(prices);
        payload.chop(cut);
        std::unique_ptr<TIntervallPriceList> IntervallPrices;
        LoadIntervallPrices(IntervallPrices, payload, count);
        QCOMPARE(IntervallPrices->Count(), expected);
    }

    void findLatestLotAndSearches()
    {
        std::unique_ptr<TLotInfoList> Lots;
        // Id 5 is loaded twice; FindById returns the later record, and a null pointer for an id
        // that is not present.
        LoadLots(Lots, lotsPayload({{5, "first"}, {6, "other"}, {5, "again"}}), 3);
        QCOMPARE(Lots->FindById(5)->LotText, QStringLiteral("again"));
        QVERIFY(!Lots->FindById(7));

        TAuctionUserList users;
        for (auto [id, bidding] : {std::pair{1, true}, {2, false}, {1, false}, {3, true}}) {
            TAuctionUser u;
            u.ClientId = id;
            u.Bidding = bidding;
            users.Add(u);
        }
        // Here the first match wins: client 1 was added bidding and then not, and the first is
        // returned. BiddingCount counts records with Bidding set, which are clients 1 and 3.
        QCOMPARE(users.FindByClientId(1)->Bidding, true);
        QVERIFY(!users.FindByClientId(4));
        QCOMPARE(users.BiddingCount(), 2);

        TIntervallPriceList prices;
        TIntervallPrice p;
        p.Key = 12;
        p.PriceBegin = 1;
        // Add stores a copy, so changing p afterwards leaves the stored record alone. FindByKey
        // returns the first of the two records with key 12.
        prices.Add(p);
        p.PriceBegin = 2;
        prices.Add(p);
        QCOMPARE(prices.FindByKey(12)->PriceBegin, 1.0);
        QVERIFY(!prices.FindByKey(13));
    }
};

QTEST_GUILESS_MAIN(LotRecordsTest)
#include "tst_lotrecords.moc"
