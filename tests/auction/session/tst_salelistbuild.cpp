/*
 * Tests how sale-list answers become sale data. BuildFloorSaleLines joins partis with their
 * landing lines and the lookup lists to make floor lines. BuildSaleData assembles a whole SaleData
 * from the records a SaleListDownload has stored. payloadOf and saleHeader serialise records
 * through RecordWriter into the byte payloads the download keeps, and storeDay replays a generated
 * SaleDay into a download, step by step. The floor tests fill a SaleData by hand and then build
 * it; the download tests store every answer first and call BuildSaleData last.
 */
#include "auction/session/salelistbuild.h"
#include "support/saleday.h"

#include <QtTest>

namespace {

// Serialises each record into a writer of T::Size bytes and appends the results in list order, so
// n records give n payloads back to back; an empty list gives an empty array.
template <class T>
QByteArray payloadOf(const QList<T> &records)
{
    QByteArray out;
    for (const T &r : records) {
        // A fresh writer for each record keeps every record to its own T::Size buffer, whatever
        // the one before it wrote.
        RecordWriter w(T::Size);
        r.write(w);
        out.append(w.data());
    }
    return out;
}

// Builds the payload of one sale header. SaleTime is fixed at 0.5, and only the id, the date and
// the two flags vary, which lets the download test tell an earlier day's header from today's.
QByteArray saleHeader(qint32 id, double date, bool mackerel, bool noFees)
{
    TSale s;
    s.SaleId = id;
    s.SaleDate = date;
    s.SaleTime = 0.5;
    s.MackerelSale = mackerel;
    s.NoFees = noFees;
    return payloadOf(QList<TSale>{s});
}

// 64 * 1024 * 1024 = 67,108,864, the one value every store call in this file passes last.
constexpr qint64 Budget = 64 * 1024 * 1024;

// Stores a generated day as the downloads' answers.
void storeDay(SaleListDownload &dl, const SaleDay &day, bool telephone, bool floor)
{
    // The first argument of store picks the download (telephone or floor opcode), the second its
    // step, the third the record count.
    const int T = tcGETSaleListTLF2, F = tcGETSaleListGOLV2;
    // Step 0 carries the sale header: one record when the sale exists, otherwise a count of 0 and
    // an empty payload, which is how a day without that sale is stored.
    dl.store(T, 0, telephone ? 1 : 0, telephone ? day.tlfSale : QByteArray(), Budget);
    if (telephone) {
        // The telephone steps are stored as 14, 20, 15, 16, 17, the same order in which the chain
        // test expects the telephone requests.
        dl.store(T, 14, day.landings.count, day.landings.bytes, Budget);
        dl.store(T, 20, day.fishGroups.count, day.fishGroups.bytes, Budget);
        dl.store(T, 15, day.lines.count, day.lines.bytes, Budget);
        dl.store(T, 16, day.purchases.count, day.purchases.bytes, Budget);
        dl.store(T, 17, day.details.count, day.details.bytes, Budget);
    }
    // Step 0 is stored even without a floor sale; the download test relies on this to see SaleId 0
    // afterwards, though an earlier header with id 78 was stored before it.
    dl.store(F, 0, floor ? 1 : 0, floor ? day.golvSale : QByteArray(), Budget);
    // Without a floor sale none of the later floor steps are stored, so whatever an earlier day
    // left there stays in the download.
    if (!floor)
        return;
    // Pairs of floor step and payload. Step 20 stores the same fish groups as the telephone
    // download, and step 13, which the chain does request, gets nothing here.
    const std::pair<int, const SalePayload *> steps[] = {
        {4, &day.partis},      {5, &day.buyers},    {6, &day.avrLines}, {7, &day.avrs},
        {9, &day.ilots},       {10, &day.salePlaces}, {20, &day.fishGroups}, {11, &day.fishNames},
        {12, &day.ports},      {8, &day.catchMethods},
    };
    for (const auto &[step, p] : steps)
        dl.store(F, step, p->count, p->bytes, Budget);
}

// One landing line of a parti: partiId ties it to its parti, avrId to a landing in Avrs and fishId
// to a species in FishNames; text defaults to empty.
TAvrLine avrLine(qint32 partiId, qint32 avrId, qint32 fishId, double qty, const QString &text = {})
{
    TAvrLine a;
    a.PartiId = partiId;
    a.AvrId = avrId;
    a.FishId = fishId;
    a.Qty = qty;
    a.LineText = text;
    return a;
}

// Price 12.5, ilot 2 (the one fillFloorLookups names) and ilot count 4 are fixed so the tests can
// check that they reach the line unchanged; with the default buyer 0, which is not in the buyers
// list, the built line gets an empty buyer name.
TParti parti(qint32 id, qint32 lineNo, const QString &text, QList<TAvrLine> items, qint32 buyer = 0)
{
    TParti p;
    p.PartiId = id;
    p.PartiLineNo = lineNo;
    p.PartiText = text;
    p.BuyerNo = buyer;
    p.Price = 12.5;
    p.IlotId = 2;
    p.IlotCount = 4;
    p.Items = std::move(items);
    return p;
}

// The vessel name and code carry the landing id, so a check such as VesselCode "VA 100" shows
// which landing a line took its fields from.
TAvr avr(qint32 id, qint32 seller, quint16 place, qint32 port, qint32 catchMethod)
{
    TAvr a;
    a.AvrId = id;
    a.SellerNo = seller;
    a.PlaceId = place;
    a.PortId = port;
    a.VesselName = QStringLiteral("Skip %1").arg(id);
    a.VesselCode = QStringLiteral("VA %1").arg(id);
    a.LandingDate = 45290;
    a.CatchMethodId = catchMethod;
    return a;
}

// A small floor sale: species 1 "Toskur" (group 3), 2 "Hýsa" (group 4); landings 100 (seller 5,
// place 1, port 7, trawl) and 200 (seller 6, place 2, port 8, line); buyer 9 "Keypari 9".
void fillFloorLookups(SaleData &d)
{
    // make_unique assigns a new list each time, so any list the SaleData already held is replaced
    // rather than added to.
    d.FishNames = std::make_unique<TFishNameList>();
    // The third value is the species' group, which the built line copies into FishGroupId (group 4
    // for species 2 in the first test).
    d.FishNames->Add({1, QStringLiteral("Toskur"), 3});
    d.FishNames->Add({2, QStringLiteral("Hýsa"), 4});
    d.Avrs = std::make_unique<TAvrList>();
    d.Avrs->Add(avr(100, 5, 1, 7, 1));
    d.Avrs->Add(avr(200, 6, 2, 8, 2));
    d.SalePlaces = std::make_unique<TPlaceNameList>();
    d.SalePlaces->Add({1, QStringLiteral("Tórshavn")});
    d.SalePlaces->Add({2, QStringLiteral("Klaksvík")});
    d.Ports = std::make_unique<TPortNameList>();
    d.Ports->Add({7, QStringLiteral("Havn")});
    d.Ports->Add({8, QStringLiteral("Vágur")});
    d.CatchMethods = std::make_unique<TCatchMethodList>();
    d.CatchMethods->Add({1, QStringLiteral("Troll")});
    d.CatchMethods->Add({2, QStringLiteral("Línu")});
    d.Ilots = std::make_unique<TIlotList>();
    d.Ilots->Add({2, QStringLiteral("Kar")});
    d.Buyers = std::make_unique<TBuyerList>();
    d.Buyers->Add({9, QStringLiteral("Keypari 9")});
}

} // namespace

// Each slot builds its own local SaleData or download, so no case depends on one run before it.
class TestSaleListBuild : public QObject
{
    Q_OBJECT
private slots:
    void singleLandingLineTakesLandingAndNames();
    void severalLandingLinesGiveSubLinesAndMainCatchMethod();
    void linesSortedByPartiLineNoAndOddPartisKept();
    void downloadBecomesSaleData_data();
    void downloadBecomesSaleData();
    void telephoneRecordsKeepTheirUnreadBytes();
};

// Parti 1 has no text and a buyer; it shows the species name taking the text's place. Parti 2 has
// text and no buyer; it shows the text kept and an empty buyer name.
void TestSaleListBuild::singleLandingLineTakesLandingAndNames()
{
    SaleData d;
    fillFloorLookups(d);
    d.Partis = std::make_unique<TPartiList>();
    d.Partis->Add(parti(1, 3, QString(), {avrLine(1, 100, 2, 300, QStringLiteral("smáur"))}, 9));
    d.Partis->Add(parti(2, 4, QStringLiteral("Blandað"), {avrLine(2, 200, 1, 50)}));
    // Lines come out in PartiLineNo order, 3 then 4, so Items(0) is parti 1.
    BuildFloorSaleLines(d);

    QCOMPARE(d.GOLVLines->Count(), 2);
    const TSaleLineGOLV &a = d.GOLVLines->Items(0);
    QCOMPARE(a.Text, QStringLiteral("Hýsa")); // no parti text: the species stands in
    QCOMPARE(a.FishName, QStringLiteral("Hýsa"));
    QCOMPARE(a.FishGroupId, 4);
    QCOMPARE(a.Qty, 300.0);
    QCOMPARE(a.LineText, QStringLiteral("smáur"));
    QCOMPARE(a.BuyerName, QStringLiteral("Keypari 9"));
    QCOMPARE(a.Price, 12.5);
    QCOMPARE(a.IlotName, QStringLiteral("Kar"));
    QCOMPARE(a.IlotCount, 4);
    QCOMPARE(a.PlaceName, QStringLiteral("Tórshavn"));
    QCOMPARE(a.PortName, QStringLiteral("Havn"));
    QCOMPARE(a.CatchMethodName, QStringLiteral("Troll"));
    QCOMPARE(a.SellerNo, 5);
    QCOMPARE(a.VesselCode, QStringLiteral("VA 100"));
    // A single landing line gives no sub-lines; all of the landing's fields sit on the line
    // itself.
    QVERIFY(!a.HasSubLines());
    QCOMPARE(d.GOLVLines->Items(1).Text, QStringLiteral("Blandað"));
    QCOMPARE(d.GOLVLines->Items(1).BuyerName, QString());

    // A second build replaces the lines rather than adding to them.
    BuildFloorSaleLines(d);
    QCOMPARE(d.GOLVLines->Count(), 2);
}

void TestSaleListBuild::severalLandingLinesGiveSubLinesAndMainCatchMethod()
{
    SaleData d;
    fillFloorLookups(d);
    d.Partis = std::make_unique<TPartiList>();
    // Trawl 100 + 150 kg against line 200 kg: trawl weighs most though it comes first and last.
    d.Partis->Add(parti(1, 1, QString(),
                        {avrLine(1, 100, 1, 100), avrLine(1, 200, 2, 200), avrLine(1, 100, 2, 150)}, 9));
    // Equal sums: the first name met wins.
    d.Partis->Add(parti(2, 2, QString(), {avrLine(2, 200, 1, 80), avrLine(2, 100, 1, 80)}));
    // Parti 1 gets Qty 100 + 200 + 150 = 450 and one sub-line per landing line. Parti 2 has 80 kg
    // from each landing, a tie that goes to landing 200's Línu because it is met first.
    BuildFloorSaleLines(d);

    const TSaleLineGOLV &l = d.GOLVLines->Items(0);
    QCOMPARE(l.Text, QString()); // several landing lines: the parti text as it is, even empty
    QCOMPARE(l.Qty, 450.0);
    QCOMPARE(int(l.SubLines.size()), 3);
    QCOMPARE(l.CatchMethodName, QStringLiteral("Troll"));
    // The last landing line's landing and species stay on the line.
    QCOMPARE(l.FishName, QStringLiteral("Hýsa"));
    QCOMPARE(l.PlaceName, QStringLiteral("Tórshavn"));
    QCOMPARE(l.PortName, QStringLiteral("Havn"));
    // The second sub-line is the 200 kg of species 2 from landing 200: seller 6 and Línu come from
    // that landing, while the buyer comes from the parti.
    const TSaleLineGOLV &s = l.SubLines.at(1);
    QCOMPARE(s.ParentLineNo, l.LineNo);
    QCOMPARE(s.Text, QStringLiteral("Hýsa"));
    QCOMPARE(s.Qty, 200.0);
    QCOMPARE(s.SellerNo, 6);
    QCOMPARE(s.BuyerName, QStringLiteral("Keypari 9"));
    QCOMPARE(s.CatchMethodName, QStringLiteral("Línu"));
    QCOMPARE(s.PlaceName, QString()); // sub-lines have no sale place of their own
    QCOMPARE(d.GOLVLines->Items(1).CatchMethodName, QStringLiteral("Línu"));
}

// Partis are added out of PartiLineNo order (30, 10, 20), and two of them lack a usable landing,
// yet every parti still yields a line.
void TestSaleListBuild::linesSortedByPartiLineNoAndOddPartisKept()
{
    SaleData d;
    fillFloorLookups(d);
    d.Partis = std::make_unique<TPartiList>();
    d.Partis->Add(parti(1, 30, QStringLiteral("C"), {avrLine(1, 100, 1, 10)}));
    d.Partis->Add(parti(2, 10, QStringLiteral("A"), {}));                        // no landing line
    d.Partis->Add(parti(3, 20, QStringLiteral("B"), {avrLine(3, 999, 1, 10)}));  // landing not loaded
    BuildFloorSaleLines(d);

    QStringList texts;
    for (int i = 0; i < d.GOLVLines->Count(); ++i)
        texts << d.GOLVLines->Items(i).Text;
    QCOMPARE(texts, QStringList({"A", "B", "C"}));
    // Parti B's landing 999 is not in Avrs, so the vessel stays empty, while the species, found in
    // FishNames, is still filled in.
    QCOMPARE(d.GOLVLines->Items(1).VesselName, QString());
    QCOMPARE(d.GOLVLines->Items(1).FishName, QStringLiteral("Toskur"));

    // A SaleData with no partis still gets a non-null, empty GOLVLines, so code reading it after a
    // build needs no null check.
    SaleData none;
    BuildFloorSaleLines(none);
    QVERIFY(none.GOLVLines);
    QCOMPARE(none.GOLVLines->Count(), 0);
}

// Each combination of telephone and floor sale present today, each built from a download that
// already holds a full earlier day.
void TestSaleListBuild::downloadBecomesSaleData_data()
{
    QTest::addColumn<bool>("telephone");
    QTest::addColumn<bool>("floor");
    QTest::newRow("both sales") << true << true;
    QTest::newRow("no telephone sale") << false << true;
    QTest::newRow("no telephone sale, no floor sale") << false << false;
    QTest::newRow("telephone sale only") << true << false;
}

void TestSaleListBuild::downloadBecomesSaleData()
{
    QFETCH(bool, telephone);
    QFETCH(bool, floor);
    // The expected counts below come from SaleDaySize; the ids 12 and 13 checked later are those
    // the generator gives today's headers.
    const SaleDaySize size = SaleDaySize::small();
    const SaleDay day = makeSaleDay(size);

    // The day before had both sales, a mackerel sale without fees; its records stay in the
    // download's store where today's answers do not replace them.
    SaleListDownload dl;
    // The earlier day's headers are 77 and 78, flagged mackerel and no fees, so any of those
    // values seen after the build means a stale header survived.
    SaleDay yesterday = makeSaleDay(size, 2);
    yesterday.tlfSale = saleHeader(77, 45291, true, true);
    yesterday.golvSale = saleHeader(78, 45291, true, true);
    storeDay(dl, yesterday, true, true);
    // Today's answers go in second and overwrite the earlier day's at every step they store.
    storeDay(dl, day, telephone, floor);

    TSaleListSortList sorts;
    // The sort order is loaded apart from the download and handed to BuildSaleData, which must
    // leave SaleListSorts with the same count.
    sorts.Load(day.sorts.bytes, day.sorts.count);
    const std::unique_ptr<SaleData> d = BuildSaleData(dl, sorts);
    QCOMPARE(d->SaleListSorts.Count(), sorts.Count());

    // Both headers exist after every build: a missing sale shows as a header with SaleId 0 and
    // date 0, not as a null pointer.
    QVERIFY(d->TLFSale);
    QVERIFY(d->GOLVSale);
    QCOMPARE(d->TLFSale->SaleId, telephone ? 12 : 0);
    QCOMPARE(d->TLFSale->SaleDate, telephone ? 45292.0 : 0.0);
    // Both flags are false in every row, so the earlier day's true flags must not leak into
    // today's header, whether or not today has a telephone sale.
    QVERIFY(!d->TLFSale->MackerelSale);
    QVERIFY(!d->TLFSale->NoFees);
    QCOMPARE(d->GOLVSale->SaleId, floor ? 13 : 0);
    QVERIFY(!d->GOLVSale->NoFees);

    // The telephone landings exist only when today has a telephone sale, although the earlier
    // day's landings are still in the store.
    QCOMPARE(bool(d->TLFLandings), telephone);
    if (telephone) {
        QCOMPARE(d->TLFLandings->Count(), size.landings);
        int lines = 0;
        for (const auto &l : d->TLFLandings->Landings())
            lines += int(l->Lines().size());
        QCOMPARE(lines, size.landings * size.linesPerLanding);
        // FindLine looks a line up by id across all landings; its LandingId() tells which landing
        // holds it.
        QCOMPARE(d->TLFLandings->FindLine(100000 + 10 * 1 + 0)->LandingId(), 1001);
    }
    QCOMPARE(bool(d->GOLVLines), floor);
    QCOMPARE(bool(d->Partis), floor);
    if (floor) {
        // One floor line per parti. The order is checked pairwise with <=, so partis with equal
        // PartiLineNo may sit side by side.
        QCOMPARE(d->GOLVLines->Count(), size.partis);
        QCOMPARE(d->Partis->Items(0).Items.isEmpty(), false);
        for (int i = 1; i < d->GOLVLines->Count(); ++i)
            QVERIFY(d->GOLVLines->Items(i - 1).PartiLineNo <= d->GOLVLines->Items(i).PartiLineNo);
    }
    // Both downloads store fish groups at step 20, so either sale alone is enough for FishGroups
    // to exist.
    QCOMPARE(bool(d->FishGroups), telephone || floor);
}

namespace {

// The image of a record with the bytes in [from, to) set to a pattern no field writes.
template <class Rec>
QByteArray imageWithUnread(const Rec &record, int from, int to)
{
    // Writes the record at its full size, then overwrites the bytes from index from up to, but not
    // including, to; a range with from >= to leaves the image as written.
    RecordWriter w(Rec::Size);
    record.write(w);
    QByteArray image = w.data();
    for (int i = from; i < to; ++i)
        image[i] = char(0xA0 + i % 16);
    return image;
}

} // namespace

// The telephone records of a download keep the bytes the client does not read (a gap in the
// landing and the line, the space after a short name), so an image is the record received.
void TestSaleListBuild::telephoneRecordsKeepTheirUnreadBytes()
{
    TTLFLandingRec landing;
    landing.Id = 1;
    landing.VesselName = QStringLiteral("Nakkur");
    TTLFSaleLineRec line;
    line.Id = 11;
    line.LandingId = 1;
    line.FishId = 2;
    line.FishName = QStringLiteral("Toskur");
    line.Qty = 100;
    TTLFPurchaseRec purchase;
    purchase.Id = 5;
    purchase.LineId = 11;
    purchase.BuyerNo = 101;
    purchase.BuyerName = QStringLiteral("A");
    TStikkDetailsRec detail;
    detail.Id = 7;
    detail.LineId = 11;
    detail.FishName = QStringLiteral("Hýsa");
    // Each range must lie within its record's Size; the ranges differ because each record type
    // leaves different bytes unread.
    const QByteArray landingImage = imageWithUnread(landing, 85, 93);
    const QByteArray lineImage = imageWithUnread(line, 4, 16);
    const QByteArray purchaseImage = imageWithUnread(purchase, 14, 64);
    const QByteArray detailImage = imageWithUnread(detail, 17, 64);

    SaleListDownload dl;
    const int T = tcGETSaleListTLF2;
    // A header with count 1 is stored first, since without a telephone sale no telephone records
    // are built (see downloadBecomesSaleData).
    dl.store(T, 0, 1, saleHeader(12, 45292, false, false), Budget);
    dl.store(T, 14, 1, landingImage, Budget);
    dl.store(T, 15, 1, lineImage, Budget);
    dl.store(T, 16, 1, purchaseImage, Budget);
    dl.store(T, 17, 1, detailImage, Budget);
    // An empty sort list is enough, as only the telephone records are checked.
    const std::unique_ptr<SaleData> d = BuildSaleData(dl, TSaleListSortList());

    const TTLFSaleLine *built = d->TLFLandings->FindLine(11);
    QVERIFY(built);
    // Image() must return the received bytes exactly, patterned bytes included.
    QCOMPARE(built->Landing()->Image(), landingImage);
    QCOMPARE(built->Image(), lineImage);
    QCOMPARE(built->Purchases().size(), size_t(1));
    QCOMPARE(built->Purchases().front()->Image(), purchaseImage);
    QCOMPARE(built->Details().size(), size_t(1));
    QCOMPARE(built->Details().front()->Image(), detailImage);
    // What is read is read as before.
    QCOMPARE(built->Purchases().front()->BuyerName(), QStringLiteral("A"));
    QCOMPARE(built->FishName(), QStringLiteral("Toskur"));
}

// QTEST_GUILESS_MAIN gives the test a main that needs no GUI; the moc include supplies the
// Q_OBJECT code for a class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSaleListBuild)
#include "tst_salelistbuild.moc"
