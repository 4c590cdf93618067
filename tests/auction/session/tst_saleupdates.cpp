/*
 * Tests the sale-update functions on small hand-built days: a telephone purchase record, a floor
 * purchase payload or a landing cancel is applied to a SaleData with a header, and both the
 * returned SaleUpdateResult and the changed lists are checked. The result tells whether anything
 * changed, the notice text and event, whether the viewer is marked, the line or parti ids touched,
 * which buyers need a recalculation or a credit check, and any reason for a refusal. Further tests
 * check that a merged list built before an update sums the new purchases, and that the notices
 * fill the purchase list and the log.
 */
#include "auction/session/mergedsalelist.h"
#include "auction/session/purchaselist.h"
#include "auction/session/purchaselog.h"
#include "auction/session/salelistbuild.h"
#include "auction/session/saleupdates.h"

#include <QtTest>
#include <limits>

namespace {

// Serialises one update through RecordWriter at the record's own size; the short-record row cuts
// the result to its first 100 bytes.
QByteArray purchaseRecord(qint32 id, qint32 lineId, qint32 buyer, double qty, double price,
                          const QString &note = {})
{
    TTLFPurchaseUpdate u;
    u.Id = id;
    u.LineId = lineId;
    u.BuyerNo = buyer;
    u.BuyerName = QStringLiteral("Keypari %1").arg(buyer);
    u.Qty = qty;
    u.Price = price;
    u.Note = note;
    RecordWriter w(TTLFPurchaseUpdate::Size);
    u.write(w);
    return w.data();
}

// The fields mean different things per opcode: a telephone purchase's action goes in N1, a floor
// purchase's buy or remove in Count, and a cancel's cancel or restore in Count with the landing id
// in N1.
TQlxHeader header(int opcode, quint16 count, qint32 n1 = 0)
{
    TQlxHeader h;
    h.Opcode = quint16(opcode);
    h.Count = count;
    h.N1 = n1;
    return h;
}

// Landing 1 "Skip 1 - VA 1" of seller 5 with line 11 "Toskur" (1,500 kg), bought by buyer 7 as
// purchase 101: 100 kg at 10 kr.
SaleData telephoneDay()
{
    SaleData d;
    d.TLFSale = std::make_unique<TSale>();
    d.TLFLandings = std::make_unique<TTLFLandingList>();
    TTLFLandingRec l;
    l.Id = 1;
    l.SellerNo = 5;
    // The spaces around the vessel name are trimmed in every notice, which reads "Skip 1 - VA 1".
    l.VesselName = QStringLiteral(" Skip 1 ");
    l.VesselCode = QStringLiteral("VA 1");
    d.TLFLandings->AddLanding(TLandingImage::of(l));
    TTLFSaleLineRec s;
    s.Id = 11;
    s.LandingId = 1;
    s.FishName = QStringLiteral("Toskur");
    s.Qty = 1500;
    s.MainSpecies = true;
    d.TLFLandings->AddLine(TSaleLineImage::of(s));
    TTLFPurchaseRec p;
    p.Id = 101;
    p.LineId = 11;
    p.BuyerNo = 7;
    p.BuyerName = QStringLiteral("Keypari 7");
    p.Qty = 100;
    p.Price = 10;
    // This single 100 kg purchase by buyer 7 is the state each row starts from and changes.
    d.TLFLandings->AddPurchase(TPurchaseImage::of(p));
    return d;
}

// Partis 1 (line 5, Toskur at Tórshavn, seller 5, 300 kg, unsold) and 2 (line 6, Hýsa at
// Klaksvík, seller 6, 200 kg, bought by buyer 7).
SaleData floorDay()
{
    SaleData d;
    d.FishNames = std::make_unique<TFishNameList>();
    d.FishNames->Add({1, QStringLiteral("Toskur"), 1});
    d.FishNames->Add({2, QStringLiteral("Hýsa"), 1});
    d.SalePlaces = std::make_unique<TPlaceNameList>();
    d.SalePlaces->Add({1, QStringLiteral("Tórshavn")});
    d.SalePlaces->Add({2, QStringLiteral("Klaksvík")});
    d.Avrs = std::make_unique<TAvrList>();
    TAvr a;
    a.AvrId = 100, a.SellerNo = 5, a.PlaceId = 1;
    d.Avrs->Add(a);
    a.AvrId = 200, a.SellerNo = 6, a.PlaceId = 2;
    d.Avrs->Add(a);
    d.Buyers = std::make_unique<TBuyerList>();
    d.Buyers->Add({7, QStringLiteral("Keypari 7")});
    d.Partis = std::make_unique<TPartiList>();
    TParti p;
    p.PartiId = 1, p.PartiLineNo = 5, p.Items = {TAvrLine{100, 1, 300, 1, {}}};
    d.Partis->Add(p);
    // Only parti 2 has a buyer, so buying it again is a change and its old buyer 7 gets a credit
    // check.
    p.PartiId = 2, p.PartiLineNo = 6, p.BuyerNo = 7, p.Price = 9, p.Items = {TAvrLine{200, 2, 200, 2, {}}};
    d.Partis->Add(p);
    // Builds the floor lines from the partis, so it must come after they are added; floorPurchase
    // reads d.GOLVLines afterwards.
    BuildFloorSaleLines(d);
    return d;
}

} // namespace

class TestSaleUpdates : public QObject
{
    Q_OBJECT
private slots:
    void telephonePurchase_data();
    void telephonePurchase();
    void floorPurchase_data();
    void floorPurchase();
    void nothingWithoutLists();
    void mergedSumsFollowUpdates_data();
    void mergedSumsFollowUpdates();
    void landingCancelAndRecordUpdate();
    void landingCancelRecalculatesEveryBuyerOnce();
    void purchaseEventsFillListAndLog();
};

void TestSaleUpdates::telephonePurchase_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("userNo");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("purchases");   // on line 11 afterwards
    QTest::addColumn<QList<qint32>>("recalcs");
    QTest::addColumn<QList<qint32>>("creditChecks");
    QTest::addColumn<bool>("refused"); // for its figures, with the reason for the log

    const int buyer = roleValue(UserRole::Buyer), seller = roleValue(UserRole::Seller),
              holder = roleValue(UserRole::AuctionHolder), guest = roleValue(UserRole::Guest);
    // Action 1 adds, 2 changes and 0 deletes a purchase. Quantities print with a thousands dot,
    // prices with two decimals and a comma, then the note: 1500 and 12.5 give "1.500 kg á 12,50 kr
    // fyri bát".
    QTest::newRow("new, someone else's") << 1 << purchaseRecord(102, 11, 9, 1500, 12.5, "fyri bát") << buyer << 7
        << "Toskur (Skip 1 - VA 1): Keypari 9 1.500 kg á 12,50 kr fyri bát" << 2 << QList<qint32>{9}
        << QList<qint32>{9} << false;
    // A viewer involved in the purchase gets the leading "*": here the guest who bought, both
    // buyers of a change and the landing's seller on a delete, but not the holder. A zero quantity
    // prints as nothing.
    QTest::newRow("new, mine as guest") << 1 << purchaseRecord(102, 11, 9, 0, 12.5) << guest << 9
        << "*Toskur (Skip 1 - VA 1): Keypari 9  kg á 12,50 kr " << 2 << QList<qint32>{9} << QList<qint32>{9} << false;
    QTest::newRow("new on a line that is not there") << 1 << purchaseRecord(102, 99, 9, 10, 1) << buyer << 9
        << QString() << 1 << QList<qint32>{} << QList<qint32>{} << false;
    // A change recalculates and credit-checks the old buyer 7 and then the new buyer 9; a delete
    // recalculates only the buyer who loses the purchase and checks no credit.
    QTest::newRow("change 7 to 9, seen by 7") << 2 << purchaseRecord(101, 11, 9, 80, 11) << buyer << 7
        << "*Toskur (Skip 1 - VA 1): Keypari 7 100 kg á 10,00 kr --> Keypari 9 80 kg á 11,00 kr " << 1
        << QList<qint32>{7, 9} << QList<qint32>{7, 9} << false;
    QTest::newRow("change 7 to 9, seen by 9") << 2 << purchaseRecord(101, 11, 9, 80, 11) << buyer << 9
        << "*Toskur (Skip 1 - VA 1): Keypari 7 100 kg á 10,00 kr --> Keypari 9 80 kg á 11,00 kr " << 1
        << QList<qint32>{7, 9} << QList<qint32>{7, 9} << false;
    QTest::newRow("change seen by the holder") << 2 << purchaseRecord(101, 11, 9, 80, 11) << holder << 7
        << "Toskur (Skip 1 - VA 1): Keypari 7 100 kg á 10,00 kr --> Keypari 9 80 kg á 11,00 kr " << 1
        << QList<qint32>{7, 9} << QList<qint32>{7, 9} << false;
    QTest::newRow("delete, seen by the landing's seller") << 0 << purchaseRecord(101, 11, 7, 100, 10) << seller
        << 5 << "*Toskur (Skip 1 - VA 1): Keypari 7 100 kg á 10,00 kr" << 0 << QList<qint32>{7}
        << QList<qint32>{} << false;
    QTest::newRow("delete of an unknown purchase") << 0 << purchaseRecord(555, 11, 7, 100, 10) << seller << 5
        << QString() << 1 << QList<qint32>{} << QList<qint32>{} << false;
    // An unknown action, an unknown line or purchase, and a short record all give no notice and
    // leave the line with its one purchase.
    QTest::newRow("unknown action") << 3 << purchaseRecord(101, 11, 7, 100, 10) << buyer << 7 << QString() << 1
        << QList<qint32>{} << QList<qint32>{} << false;
    QTest::newRow("short record") << 1 << purchaseRecord(102, 11, 9, 10, 1).left(100) << buyer << 9
        << QString() << 1 << QList<qint32>{} << QList<qint32>{} << false;
    // The last three rows are refused for their figures: no notice and nothing changed, but a
    // reason is set in refused.
    QTest::newRow("new, 1e308 kg at 1e308 kr") << 1 << purchaseRecord(102, 11, 9, 1e308, 1e308) << buyer << 9
        << QString() << 1 << QList<qint32>{} << QList<qint32>{} << true;
    QTest::newRow("change to a price beyond any sale") << 2 << purchaseRecord(101, 11, 9, 80, 5e9) << buyer << 9
        << QString() << 1 << QList<qint32>{} << QList<qint32>{} << true;
    QTest::newRow("new, a price that is no number")
        << 1 << purchaseRecord(102, 11, 9, 10, std::numeric_limits<double>::quiet_NaN()) << buyer << 9 << QString()
        << 1 << QList<qint32>{} << QList<qint32>{} << true;
}

void TestSaleUpdates::telephonePurchase()
{
    QFETCH(int, action);
    QFETCH(QByteArray, record);
    QFETCH(int, role);
    QFETCH(int, userNo);
    QFETCH(QString, text);
    QFETCH(int, purchases);
    QFETCH(QList<qint32>, recalcs);
    QFETCH(QList<qint32>, creditChecks);
    QFETCH(bool, refused);

    SaleData d = telephoneDay();
    const SaleUpdateResult r = ApplyTelephonePurchase(d, header(tcUpdateSaleTLF2, 0, action), record,
                                                      {UserRole(role), userNo});
    // A notice is expected exactly when the row has text, and then the update must also report
    // itself changed.
    QCOMPARE(r.notice.has_value(), !text.isEmpty());
    QCOMPARE(r.changed, !text.isEmpty());
    QCOMPARE(!r.refused.isEmpty(), refused);
    if (r.notice) {
        QCOMPARE(r.notice->text, text);
        QCOMPARE(r.notice->event, action);
        QCOMPARE(r.marked, text.startsWith('*'));
        QCOMPARE(r.lineIds, QList<qint32>{11});
    }
    QList<qint32> recalcBuyers;
    for (const FloorBuyerRecalc &c : r.recalcs)
        recalcBuyers << c.BuyerNo;
    QCOMPARE(recalcBuyers, recalcs);
    QCOMPARE(r.creditChecks, creditChecks);
    const TTLFSaleLine *line = d.TLFLandings->FindLine(11);
    QCOMPARE(int(line->Purchases().size()), purchases);
    // A change moves the single purchase instead of adding one: it now belongs to 9 and the line's
    // sold quantity is its 80 kg.
    if (action == 2 && r.changed) {
        QCOMPARE(line->Purchases().front()->BuyerNo(), 9);
        QCOMPARE(line->SoldQty(), 80.0);
    }
}

void TestSaleUpdates::floorPurchase_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("userNo");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("event");
    QTest::addColumn<QList<qint32>>("creditChecks");

    const int buyer = roleValue(UserRole::Buyer), seller = roleValue(UserRole::Seller);
    // Parti ids come as text; on "1, orð ,2" the word is skipped and partis 1 and 2 are joined:
    // names and places by comma, 300 + 200 = 500 kg, and "(broyting)" with event 2 since parti 2
    // already had a buyer.
    QTest::newRow("new buyer on an unsold parti") << 1 << "1" << buyer << 9
        << "*Toskur (Tórshavn): Keypari 9 keypti linju: 5 (300 kg) fyri: 12,50 kr." << 1 << QList<qint32>{9};
    QTest::newRow("a word in the list is skipped") << 1 << "1, orð ,2" << seller << 6
        << "*Toskur,Hýsa (Tórshavn,Klaksvík): Keypari 9 keypti linju: 5,6 (500 kg) fyri: 12,50 kr. (broyting)"
        << 2 << QList<qint32>{9, 7};
    QTest::newRow("a parti that has a buyer: a change") << 1 << "2" << buyer << 7
        << "*Hýsa (Klaksvík): Keypari 9 keypti linju: 6 (200 kg) fyri: 12,50 kr. (broyting)" << 2
        << QList<qint32>{9, 7};
    // Count 0 removes the buyer: event 0, no credit checks, and buyer 1, who has no part in it,
    // sees no mark.
    QTest::newRow("buyer removed") << 0 << "2" << buyer << 1
        << "Hýsa (Klaksvík): Keypari á linju: 6 bleiv strikaður!" << 0 << QList<qint32>{};
}

void TestSaleUpdates::floorPurchase()
{
    QFETCH(int, count);
    QFETCH(QString, list);
    QFETCH(int, role);
    QFETCH(int, userNo);
    QFETCH(QString, text);
    QFETCH(int, event);
    QFETCH(QList<qint32>, creditChecks);

    SaleData d = floorDay();
    // Count 1 buys for buyer 9 at 12,50 kr; count 0 sends buyer 0 with no name, which is what the
    // lines and partis must carry afterwards.
    const qint32 newBuyer = count == 1 ? 9 : 0;
    const QByteArray payload =
        TFloorPurchaseHead::payload(newBuyer, count == 1 ? QStringLiteral("Keypari 9") : QString(), 12.5, list);
    const SaleUpdateResult r =
        ApplyFloorPurchase(d, header(tcUpdateSaleGOLV, quint16(count)), payload, {UserRole(role), userNo});
    QVERIFY(r.notice);
    QCOMPARE(r.notice->text, text);
    QCOMPARE(r.notice->event, event);
    QCOMPARE(r.creditChecks, creditChecks);
    // The lines and the partis both carry the new buyer.
    for (qint32 id : r.partiIds) {
        // Lines and partis are matched to the result only by PartiId, so each list is walked in
        // full.
        for (int i = 0; i < d.GOLVLines->Count(); ++i)
            if (d.GOLVLines->Items(i).PartiId == id)
                QCOMPARE(d.GOLVLines->Items(i).BuyerNo, newBuyer);
        for (int i = 0; i < d.Partis->Count(); ++i)
            if (d.Partis->Items(i).PartiId == id)
                QCOMPARE(d.Partis->Items(i).BuyerNo, newBuyer);
    }
}

// A merged list that has already summed buyer 7's purchases sums them anew after each update.
void TestSaleUpdates::mergedSumsFollowUpdates_data()
{
    QTest::addColumn<bool>("floor");
    QTest::addColumn<int>("action"); // 334's N1, or 329's Count
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<double>("before");
    QTest::addColumn<double>("after");
    // Buyer 7 starts with 100 kg on the telephone day: adding 50 gives 150, while moving or
    // deleting the purchase leaves 0.
    QTest::newRow("telephone purchase added") << false << 1 << purchaseRecord(102, 11, 7, 50, 10) << 100.0 << 150.0;
    QTest::newRow("telephone purchase moved to buyer 9") << false << 2 << purchaseRecord(101, 11, 9, 80, 12) << 100.0 << 0.0;
    QTest::newRow("telephone purchase deleted") << false << 0 << purchaseRecord(101, 11, 7, 100, 10) << 100.0 << 0.0;
    // On the floor day buyer 7 holds parti 2's 200 kg: buying parti 1 adds 300 for 500, and
    // removing parti 2's buyer leaves 0.
    QTest::newRow("floor parti bought") << true << 1 << TFloorPurchaseHead::payload(7, QStringLiteral("Keypari 7"), 9, "1")
                                        << 200.0 << 500.0;
    QTest::newRow("floor buyer removed") << true << 0 << TFloorPurchaseHead::payload(0, QString(), 0, "2") << 200.0
                                         << 0.0;
}

void TestSaleUpdates::mergedSumsFollowUpdates()
{
    QFETCH(bool, floor);
    QFETCH(int, action);
    QFETCH(QByteArray, payload);
    QFETCH(double, before);
    QFETCH(double, after);
    SaleData d = floor ? floorDay() : telephoneDay();
    // The list is built once, before the update, so the second sum can only differ if SumBought
    // reads the updated purchases.
    const TMergedSaleList list = BuildMergedSaleList(d);
    QCOMPARE(list.SumBought(-1, -1, true, sstBoth, 7), before);
    if (floor)
        ApplyFloorPurchase(d, header(tcUpdateSaleGOLV, quint16(action)), payload, {UserRole::Buyer, 7});
    else
        ApplyTelephonePurchase(d, header(tcUpdateSaleTLF2, 0, action), payload, {UserRole::Buyer, 7});
    QCOMPARE(list.SumBought(-1, -1, true, sstBoth, 7), after);
}

void TestSaleUpdates::nothingWithoutLists()
{
    // A default SaleData has none of its lists; each update must then report nothing instead of
    // touching them.
    SaleData d;
    const PurchaseViewer v{UserRole::Buyer, 9};
    QVERIFY(!ApplyTelephonePurchase(d, header(tcUpdateSaleTLF2, 0, 1), purchaseRecord(1, 1, 9, 1, 1), v).notice);
    QVERIFY(!ApplyFloorPurchase(d, header(tcUpdateSaleGOLV, 1), TFloorPurchaseHead::payload(9, "K", 1, "1"), v)
                 .notice);
    QVERIFY(!ApplyLandingCancel(d, header(tcCancelLanding, 1, 1)).changed);
}

void TestSaleUpdates::landingCancelAndRecordUpdate()
{
    SaleData d = telephoneDay();
    SaleUpdateResult r = ApplyLandingCancel(d, header(tcCancelLanding, 1, 1));
    QVERIFY(r.changed);
    QCOMPARE(r.lineIds, QList<qint32>{11});
    QCOMPARE(r.recalcs, (QList<FloorBuyerRecalc>{{7, QStringLiteral("Keypari 7")}}));
    QVERIFY(d.TLFLandings->FindLanding(1)->Cancelled());
    QCOMPARE(SelectTLFLines(d.TLFLandings.get(), TLFLineKind::MainCancelled).size(), 1);
    // The line and its purchase stayed under the landing.
    QCOMPARE(d.TLFLandings->FindLine(11)->Purchases().size(), size_t(1));
    QVERIFY(!ApplyLandingCancel(d, header(tcCancelLanding, 1, 1)).changed); // already cancelled
    QVERIFY(ApplyLandingCancel(d, header(tcCancelLanding, 0, 1)).changed);
    QVERIFY(!d.TLFLandings->FindLanding(1)->Cancelled());
    // An unknown landing id, or a Count other than 0 or 1, changes nothing and leaves the landing
    // valid.
    QVERIFY(!ApplyLandingCancel(d, header(tcCancelLanding, 1, 42)).changed);
    QVERIFY(!ApplyLandingCancel(d, header(tcCancelLanding, 2, 1)).changed);
    QVERIFY(!d.TLFLandings->FindLanding(1)->Cancelled());

    TQlxHeader h = header(tcModifySaleTLF, 15, 0);
    h.N2 = 11;
    QVERIFY(ApplyTelephoneRecordUpdate(d, h, QByteArray()).changed);
    QVERIFY(!d.TLFLandings->FindLine(11));
}

void TestSaleUpdates::purchaseEventsFillListAndLog()
{
    // The events of a morning: a new sale list, a purchase, its change, its deletion, a floor buy.
    SaleData d = telephoneDay();
    // The sale's id and date are set because every log entry is given PurchaseLogSaleTime(d).
    d.TLFSale->SaleId = 4;
    d.TLFSale->SaleDate = 45292; // 2024-01-01
    SaleData floor = floorDay();
    const PurchaseViewer v{UserRole::Buyer, 9};
    QTemporaryDir dir;
    PurchaseLog log(dir.filePath("Keyp"));
    PurchaseList list;
    auto add = [&](const QString &text, int event) {
        // Append only queues the entry and the file is written later, which is why the reading
        // below has to wait.
        QCOMPARE(log.Append(text, event, PurchaseLogSaleTime(d)), PurchaseLog::Result::Queued);
        list.Add(text, event, 667, PurchasesVisible(d, v.role));
    };
    // An empty text with the banner event marks a new sale list.
    add(QString(), PurchaseBanner);
    for (const auto &[action, rec] : {std::pair{1, purchaseRecord(102, 11, 9, 40, 10)},
                                      std::pair{2, purchaseRecord(102, 11, 9, 50, 11)},
                                      std::pair{0, purchaseRecord(102, 11, 9, 50, 11)}}) {
        // All three records are purchase 102 of buyer 9, the viewer, so each notice is marked.
        const SaleUpdateResult r = ApplyTelephonePurchase(d, header(tcUpdateSaleTLF2, 0, action), rec, v);
        add(r.notice->text, r.notice->event);
    }
    const SaleUpdateResult f = ApplyFloorPurchase(floor, header(tcUpdateSaleGOLV, 1),
                                                  TFloorPurchaseHead::payload(9, "Keypari 9", 3, "1"), v);
    add(f.notice->text, f.notice->event);

    // The list shows the newest entry first; the banner became three maroon lines sharing the
    // number 1, and new, changed and deleted purchases come in green, blue and red.
    const QList<PurchaseListLine> expected{
        {"*Toskur (Tórshavn): Keypari 9 keypti linju: 5 (300 kg) fyri: 3,00 kr.", PurchaseColour::Green, 5},
        {"*Toskur (Skip 1 - VA 1): Keypari 9 50 kg á 11,00 kr", PurchaseColour::Red, 4},
        {"*Toskur (Skip 1 - VA 1): Keypari 9 40 kg á 10,00 kr --> Keypari 9 50 kg á 11,00 kr ",
         PurchaseColour::Blue, 3},
        {"*Toskur (Skip 1 - VA 1): Keypari 9 40 kg á 10,00 kr ", PurchaseColour::Green, 2},
        {"", PurchaseColour::Maroon, 1},
        {"* * *  NÝGGJUR SØLULISTI  * * *", PurchaseColour::Maroon, 1},
        {"", PurchaseColour::Maroon, 1},
    };
    QCOMPARE(list.Lines(), expected);

    QList<PurchaseLogItem> items;
    // Polls until the log file holds at least five items or the wait runs out; the exact count is
    // checked after.
    QVERIFY(QTest::qWaitFor([&] {
        return PurchaseLog::ReadItems(dir.filePath("Keyp/20240101.xml"), &items) && items.size() >= 5;
    }));
    QCOMPARE(items.size(), 5);
    // The banner is logged as an empty text with event -1, and the log keeps the order of adding,
    // the reverse of the list.
    QCOMPARE(items.at(0), (PurchaseLogItem{QString(), -1}));
    QCOMPARE(items.at(2), (PurchaseLogItem{expected.at(2).text, 2}));
    QCOMPARE(items.at(4), (PurchaseLogItem{expected.at(0).text, 1}));
}

// A buyer's day counts every line of a valid landing, main species or not: a cancel or a
// validation recalculates each buyer of any line of it, once, whatever line he bought on.
void TestSaleUpdates::landingCancelRecalculatesEveryBuyerOnce()
{
    SaleData d = telephoneDay();
    TTLFSaleLineRec s;
    s.Id = 12;
    s.LandingId = 1;
    s.FishName = QStringLiteral("Longa");
    s.Qty = 300;
    s.MainSpecies = false;
    d.TLFLandings->AddLine(TSaleLineImage::of(s));
    TTLFPurchaseRec p;
    p.LineId = 12;
    p.Qty = 50;
    p.Price = 8;
    for (const auto &[id, buyer] : {std::pair{102, 7}, std::pair{103, 8}}) {
        p.Id = id;
        p.BuyerNo = buyer;
        p.BuyerName = QStringLiteral("Keypari %1").arg(buyer);
        d.TLFLandings->AddPurchase(TPurchaseImage::of(p));
    }
    const QList<FloorBuyerRecalc> both{{7, QStringLiteral("Keypari 7")}, {8, QStringLiteral("Keypari 8")}};
    SaleUpdateResult r = ApplyLandingCancel(d, header(tcCancelLanding, 1, 1));
    // Both lines are reported, and buyer 7 is recalculated once although he bought on two of them.
    QCOMPARE(r.lineIds, (QList<qint32>{11, 12}));
    QCOMPARE(r.recalcs, both);
    // Restoring the landing recalculates the same two buyers, again once each.
    r = ApplyLandingCancel(d, header(tcCancelLanding, 0, 1));
    QCOMPARE(r.recalcs, both);
}

QTEST_GUILESS_MAIN(TestSaleUpdates)
#include "tst_saleupdates.moc"
