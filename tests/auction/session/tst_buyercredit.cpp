// The credit figures: the day purchases from the sale data, the buyer's frame, the changes of a
// credit update, and the administrators' summaries.
#include "auction/session/buyercredit.h"

#include <QtTest>

// Registers TDayPurchase with Qt's meta-type system, so frameRows_data can carry a
// QList<TDayPurchase> column through QFETCH.
Q_DECLARE_METATYPE(TDayPurchase)

namespace {

// Day number used as the credit-list date. telephoneDay dates its sale at Today + 0.25, within
// this day, so its purchases count for Today. dayPurchaseOnlyForTheCreditListDay shows that Today
// + 1 does not match.
constexpr qint64 Today = 46000;

// Builds one stored day purchase. SaleKind 0 is a telephone record and 1 a floor record, as the
// SaleKind checks further down show. SaleId is always 41, the telephone sale's id, so a kind-0
// record of buyer 7 is taken as the old record of that sale and is replaced when the day purchase
// is rebuilt.
TDayPurchase purchase(qint32 buyer, qint32 kind, double kg, double amount, double container = 0,
                      double ownAmount = 0, double ownKg = 0)
{
    TDayPurchase p;
    p.BuyerNo = buyer;
    p.SaleId = 41;
    p.SaleKind = kind;
    p.Kg = kg;
    p.Amount = amount;
    p.ContainerCost = container;
    p.OwnVesselAmount = ownAmount;
    p.OwnVesselKg = ownKg;
    return p;
}

// Buyer 7. Start balance plus guarantee is the limit that Available() draws on: 10,000 + 5,000 -
// 10,862.5 = 4,137.5 in workedExampleFigures. The default container rate of 0.5 per kg gives the
// 500 of the ordinary row for 1,000 kg.
TOUser buyer(double start, double guarantee, double containerRate = 0.5)
{
    TOUser u;
    u.UserNo = 7;
    u.Role = 1;
    u.StartBalance = start;
    u.Guarantee = guarantee;
    u.ContainerRate = containerRate;
    return u;
}

// Telephone landing 1 of vessel 5 (line 11: 1,000 kg) and landing 2 of vessel 6 (line 21, sampled
// 60 % / 40 % with price additions 2 and -1), both bought by buyer 7; landing 3 is cancelled.
SaleData telephoneDay(bool mackerel = false)
{
    SaleData d;
    d.TLFSale = std::make_unique<TSale>();
    d.TLFSale->SaleId = 41;
    // A quarter of a day after Today, yet still the credit-list day Today.
    d.TLFSale->SaleDate = Today + 0.25;
    d.TLFSale->MackerelSale = mackerel;
    d.TLFLandings = std::make_unique<TTLFLandingList>();
    // The lambdas capture d by reference, so every landing, line, detail and purchase goes into
    // the same TLFLandings list.
    auto landing = [&](qint32 id, qint32 seller, bool cancelled) {
        TTLFLandingRec l;
        l.Id = id;
        l.SellerNo = seller;
        l.Cancelled = cancelled;
        d.TLFLandings->AddLanding(TLandingImage::of(l));
    };
    auto line = [&](qint32 id, qint32 landingId, bool sampled) {
        TTLFSaleLineRec s;
        s.Id = id;
        s.LandingId = landingId;
        s.Sampled = sampled;
        s.MainSpecies = true;
        d.TLFLandings->AddLine(TSaleLineImage::of(s));
    };
    auto buy = [&](qint32 id, qint32 lineId, qint32 buyerNo, double qty, double price, double basePrice = 0) {
        TTLFPurchaseRec p;
        p.Id = id;
        p.LineId = lineId;
        p.BuyerNo = buyerNo;
        p.Qty = qty;
        p.Price = price;
        p.BasePrice = basePrice;
        d.TLFLandings->AddPurchase(TPurchaseImage::of(p));
    };
    landing(1, 5, false);
    line(11, 1, false);
    buy(101, 11, 7, 1000, 10);
    buy(102, 11, 8, 500, 12);
    landing(2, 6, false);
    line(21, 2, true);
    for (auto [id, percent, add] : {std::tuple{1, 60.0, 2.0}, std::tuple{2, 40.0, -1.0}}) {
        TStikkDetailsRec det;
        det.Id = id;
        det.LineId = 21;
        det.Percent = percent;
        det.PriceAdd = add;
        d.TLFLandings->AddDetail(TDetailImage::of(det));
    }
    buy(201, 21, 7, 100, 99, 10);
    landing(3, 5, true);
    line(31, 3, false);
    // Buyer 7's 5,000 kg on the cancelled landing 3 must add nothing to his day purchase.
    buy(301, 31, 7, 5000, 10);
    return d;
}

// Floor partis of buyer 7: parti 1 (container 3, first line from landing 100 at place 1, rate 40),
// parti 2 (container 3, landing 200 at place 2, no rate there), parti 3 (container 9 unknown).
SaleData floorDay()
{
    SaleData d;
    d.GOLVSale = std::make_unique<TSale>();
    d.GOLVSale->SaleId = 42;
    d.GOLVSale->SaleDate = Today;
    d.Partis = std::make_unique<TPartiList>();
    d.Avrs = std::make_unique<TAvrList>();
    d.Ilots = std::make_unique<TIlotList>();
    d.IlotRates = std::make_unique<TOilotRateGOLVList>();
    TAvr a;
    // Maps each landing to a sale place, 100 to place 1 and 200 to place 2. A parti's container
    // rate is looked up at the place of its first line's landing.
    a.AvrId = 100, a.PlaceId = 1;
    d.Avrs->Add(a);
    a.AvrId = 200, a.PlaceId = 2;
    d.Avrs->Add(a);
    // Container 3 is known. Parti 3's container 9 is not in this list and so adds no rate.
    d.Ilots->Add({3, QStringLiteral("Kar")});
    d.IlotRates->Add({2, 4, 99});  // another container at place 2
    d.IlotRates->Add({1, 3, 40});  // the rate of parti 1
    d.IlotRates->Add({1, 3, 55});  // a later record of the same pair is not taken
    // In each line initialiser the first value is the landing (100 or 200) and the third the kg.
    // For example, parti 1's 300 + 100 kg at price 10 gives 4,000.
    auto parti = [&](qint32 id, qint32 buyerNo, qint32 ilot, double price, std::initializer_list<TAvrLine> lines) {
        TParti p;
        p.PartiId = id;
        p.BuyerNo = buyerNo;
        p.IlotId = ilot;
        p.Price = price;
        p.Items = lines;
        d.Partis->Add(p);
    };
    parti(1, 7, 3, 10, {{100, 1, 300, 1, {}}, {200, 1, 100, 1, {}}});
    parti(2, 7, 3, 20, {{200, 1, 50, 2, {}}});
    parti(3, 7, 9, 5, {{100, 1, 10, 3, {}}});
    // Parti 4 is buyer 8's, so it is left out of buyer 7's floor purchase: 1,000 kg that must not
    // show in the 460.
    parti(4, 8, 3, 10, {{100, 1, 1000, 4, {}}});
    return d;
}

} // namespace

// Qt Test case: each private slot is one test, and each slot ending in _data feeds its rows to the
// slot of the same name through QFETCH.
class BuyerCredit : public QObject
{
    Q_OBJECT

private slots:
    // The frame's texts and the colour of its last row, from the worked examples.
    void frameRows_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("guarantee");
        QTest::addColumn<int>("saleKind"); // 0 ordinary, 1 mackerel, 2 no LMS/KMS fees, 3 no header
        QTest::addColumn<QList<TDayPurchase>>("purchases");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<int>("alert");

        // One purchase of 1,000 kg for 10,000 kr. The expected VAT of 72.5, shown as 73, is a
        // quarter of 75 + 150 + 65 = 290. 10,000 + 5,000 less the total cost of 10,862.5 leaves
        // 4,137.5, shown rounded as 4.138 with a thousands dot.
        const QList<TDayPurchase> thousandKg{purchase(7, 0, 1000, 10000)};
        QTest::newRow("ordinary sale") << 10000.0 << 5000.0 << 0 << thousandKg
                                       << QStringList{"10.000", "5.000", "10.000", "500", "75", "150", "65", "73", "4.138"}
                                       << int(CreditAlert::Normal);
        // Mackerel: the containers and the last two fees fall away and the 75 doubles to 150. VAT
        // is 37.5, and 15,000 - 10,187.5 = 4,812.5, shown as 4.813.
        QTest::newRow("mackerel sale") << 10000.0 << 5000.0 << 1 << thousandKg
                                       << QStringList{"10.000", "5.000", "10.000", "0", "150", "0", "0", "38", "4.813"}
                                       << int(CreditAlert::Normal);
        // Only the 150 and the 65 fall away: 15,000 - (10,000 + 500 + 75 + 18.75) = 4,406.25,
        // shown as 4.406.
        QTest::newRow("sale without LMS/KMS fees")
            << 10000.0 << 5000.0 << 2 << thousandKg
            << QStringList{"10.000", "5.000", "10.000", "500", "75", "0", "0", "19", "4.406"} << int(CreditAlert::Normal);
        // frameRows passes a null sale for this kind, and the figures must equal the ordinary
        // row's.
        QTest::newRow("no sale header counts as ordinary")
            << 10000.0 << 5000.0 << 3 << thousandKg
            << QStringList{"10.000", "5.000", "10.000", "500", "75", "150", "65", "73", "4.138"} << int(CreditAlert::Normal);
        // The own-vessel amount is not in the bought amount. It carries only the doubled 150 and
        // its VAT of 37.5, so 15,000 - 187.5 = 14,812.5.
        QTest::newRow("own vessel: commission twice, nothing else")
            << 10000.0 << 5000.0 << 0 << QList<TDayPurchase>{purchase(7, 0, 0, 0, 0, 10000, 1000)}
            << QStringList{"10.000", "5.000", "0", "0", "150", "0", "0", "38", "14.813"} << int(CreditAlert::Normal);
        // Buyer 9's record is left out. The floor record's container cost of 40 takes the place of
        // kg times rate. 100 kg and 800 kr give 6, 15 and 6.5 (shown as 7) with VAT 6.875, and 950
        // - 874.375 = 75.625 is shown as 76 in yellow.
        QTest::newRow("floor purchase with container fees, other buyers left out")
            << 950.0 << 0.0 << 0 << QList<TDayPurchase>{purchase(7, 1, 100, 800, 40), purchase(9, 0, 1000, 9000)}
            << QStringList{"950", "0", "800", "40", "6", "15", "7", "7", "76"} << int(CreditAlert::Yellow);
        // No limit and no purchases: every row is 0 and the last row is red.
        QTest::newRow("limit 0 is red") << 0.0 << 0.0 << 0 << QList<TDayPurchase>{}
                                        << QStringList{"0", "0", "0", "0", "0", "0", "0", "0", "0"} << int(CreditAlert::Red);
        // 100 kg for 1,000 kr: 1,000 + 50 + 7.5 + 15 + 6.5 + VAT 7.25 = 1,086.25, which is 86.25
        // beyond the limit.
        QTest::newRow("spent beyond the limit is red")
            << 1000.0 << 0.0 << 0 << QList<TDayPurchase>{purchase(7, 0, 100, 1000)}
            << QStringList{"1.000", "0", "1.000", "50", "8", "15", "7", "7", "-86"} << int(CreditAlert::Red);
    }
    // Builds the buyer, the purchase list and a sale whose MackerelSale or NoFees flag follows
    // saleKind. It then checks the nine row texts in order, the first and last captions, and the
    // alert colour of the last row.
    void frameRows()
    {
        QFETCH(double, start);
        QFETCH(double, guarantee);
        QFETCH(int, saleKind);
        QFETCH(QList<TDayPurchase>, purchases);
        QFETCH(QStringList, values);
        QFETCH(int, alert);
        TOUser user = buyer(start, guarantee);
        TDayPurchaseList list;
        for (const TDayPurchase &p : purchases)
            list.Add(p);
        TSale sale;
        sale.MackerelSale = saleKind == 1;
        sale.NoFees = saleKind == 2;
        const CreditFigures f = ComputeCredit(user, &list, saleKind == 3 ? nullptr : &sale);
        const QList<CreditRow> rows = CreditFrameRows(f);
        QCOMPARE(rows.size(), 9);
        QStringList shown;
        for (const CreditRow &r : rows)
            shown << r.Value;
        QCOMPARE(shown, values);
        QCOMPARE(rows.first().Caption, QStringLiteral("Byrjunarsalda"));
        QCOMPARE(rows.last().Caption, QStringLiteral("At keypa fyri í dag"));
        QCOMPARE(int(CreditLastRowAlert(f)), alert);
    }

    // Checks the unrounded figures behind the ordinary row, which the frame shows rounded as 73
    // and 4.138.
    void workedExampleFigures()
    {
        TDayPurchaseList list;
        list.Add(purchase(7, 0, 1000, 10000));
        const CreditFigures f = ComputeCredit(buyer(10000, 5000), &list, nullptr);
        QCOMPARE(f.Vat, 72.5);
        QCOMPARE(f.TotalCost, 10862.5);
        QCOMPARE(f.Available(), 4137.5);
    }

    // Sums of figures that overflow (1e308 kg at 1e308 kr, a limit of twice 1e308) are no number:
    // they give no credit, never "NAN" on the screen, and the last row is red.
    void figuresThatAreNoNumberGiveNoCredit_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("bought");
        // Two purchases of 1e308 kg overflow the kg sum. With amounts of 1e308 the bought amount
        // overflows as well and shows as "-", while amounts of 10 still show 20.
        QTest::newRow("bought amounts overflow") << 10000.0 << 1e308 << "-";
        QTest::newRow("the limit overflows") << 1e308 << 10.0 << "20";
    }
    void figuresThatAreNoNumberGiveNoCredit()
    {
        QFETCH(double, start);
        QFETCH(double, amount);
        QFETCH(QString, bought);
        TDayPurchaseList list;
        list.Add(purchase(7, 0, 1e308, amount));
        list.Add(purchase(7, 0, 1e308, amount));
        // The guarantee is 1e308 in both rows; a start of 1e308 also makes the limit 1e308 + 1e308
        // overflow.
        const CreditFigures f = ComputeCredit(buyer(start, 1e308), &list, nullptr);
        QCOMPARE(f.Available(), 0.0);
        QVERIFY(!(f.Available() > 0));
        QCOMPARE(int(CreditLastRowAlert(f)), int(CreditAlert::Red));
        const QList<CreditRow> rows = CreditFrameRows(f);
        QCOMPARE(rows.at(2).Value, bought);
        // The last row, what may still be bought, shows 0 rather than a negative or undefined
        // figure.
        QCOMPARE(rows.at(8).Value, QStringLiteral("0"));
        for (const CreditRow &row : rows)
            QVERIFY2(!row.Value.contains("NAN", Qt::CaseInsensitive) && !row.Value.contains("INF", Qt::CaseInsensitive),
                     qPrintable(row.Caption + ": " + row.Value));
    }

    // The buyer's several numbers all count; another buyer's purchases do not.
    void allBuyerNumbersCount()
    {
        TOUser user = buyer(100000, 0);
        user.BuyerNumbers = {QStringLiteral("7"), QStringLiteral("12")};
        TDayPurchaseList list;
        list.Add(purchase(7, 0, 100, 1000));
        list.Add(purchase(12, 1, 50, 500, 25));
        list.Add(purchase(13, 0, 100, 1000));
        const CreditFigures f = ComputeCredit(user, &list, nullptr);
        QCOMPARE(f.TelephoneAmount, 1000.0);
        QCOMPARE(f.FloorAmount, 500.0);
        QCOMPARE(f.FloorContainerFees, 25.0);
        // The telephone purchase's 100 kg at rate 0.5 plus the floor record's own container fee of
        // 25; the floor kg are not multiplied by the rate.
        QCOMPARE(f.Containers, 100 * 0.5 + 25);
    }

    void telephoneDayPurchase()
    {
        const SaleData day = telephoneDay();
        TDayPurchaseList list;
        list.Add(purchase(7, 0, 1, 1)); // the old record of this sale: replaced
        list.Add(purchase(7, 1, 2, 2)); // the floor sale's: kept
        TKeypariNrSkipaNrList vessels;
        // Buyer 7's own vessels are 6 and 9, so landing 2 of seller 6 goes into the own-vessel
        // figures rather than into Kg and Amount.
        vessels.Add({7, QStringLiteral("6, 9")});
        // The 60-character buyer name is stored cut to 51 characters, as the size check below
        // shows.
        ComputeDayPurchase(list, &day, Today, &vessels, DayPurchaseKind::Telephone, 7, QString(60, QLatin1Char('x')));
        // The old kind-0 record of sale 41 was removed and the rebuilt one follows the kept floor
        // record, which is why it is read at index 1.
        QCOMPARE(list.Count(), 2);
        const TDayPurchase &dp = list.Items(1);
        QCOMPARE(dp.SaleKind, 0);
        QCOMPARE(dp.SaleId, 41);
        QCOMPARE(dp.BuyerName.size(), 51);
        // Line 11 of vessel 5: 1,000 kg at 10; the cancelled landing counts nothing.
        QCOMPARE(dp.Kg, 1000.0);
        QCOMPARE(dp.Amount, 10000.0);
        // Line 21 of his own vessel 6, sampled: 60 kg at 12 and 40 kg at 9.
        QCOMPARE(dp.OwnVesselKg, 100.0);
        QCOMPARE(dp.OwnVesselAmount, 60 * 12.0 + 40 * 9.0);
    }

    void dayPurchaseOnlyForTheCreditListDay()
    {
        const SaleData day = telephoneDay();
        TDayPurchaseList list;
        // A credit-list date other than the sale's day, no date at all, and the floor kind on data
        // without a floor sale each add no record.
        ComputeDayPurchase(list, &day, Today + 1, nullptr, DayPurchaseKind::Telephone, 7, QString());
        ComputeDayPurchase(list, &day, std::nullopt, nullptr, DayPurchaseKind::Telephone, 7, QString());
        ComputeDayPurchase(list, &day, Today, nullptr, DayPurchaseKind::Floor, 7, QString()); // no floor sale
        QCOMPARE(list.Count(), 0);
    }

    // Each parti adds one rate of its own container at the place of its first landing line.
    void floorDayPurchase()
    {
        const SaleData day = floorDay();
        TDayPurchaseList list;
        ComputeDayPurchase(list, &day, Today, nullptr, DayPurchaseKind::Floor, 7, QStringLiteral("Keypari"));
        QCOMPARE(list.Count(), 1);
        const TDayPurchase &dp = list.Items(0);
        QCOMPARE(dp.SaleKind, 1);
        // 300 + 100 + 50 + 10 kg from partis 1 to 3; parti 4 belongs to buyer 8.
        QCOMPARE(dp.Kg, 460.0);
        QCOMPARE(dp.Amount, 400 * 10.0 + 50 * 20.0 + 10 * 5.0);
        // Only parti 1 adds a rate: its first line's landing 100 is at place 1, where container 3
        // has 40. Place 2 has no rate for container 3, and container 9 is unknown.
        QCOMPARE(dp.ContainerCost, 40.0);
    }

    void creditUpdateMessages()
    {
        TOUser user = buyer(10000, 5000, 0.5);
        TOBuyerCredit c;
        c.StartBalance = 12000;
        c.Guarantee = 4000;
        c.ContainerRate = 0.55;
        c.CreditValue3 = 7;
        c.CreditLimited = false;
        // Each changed figure gives one message with its old and new value: amounts with a
        // thousands dot, the rate with two decimals after a comma. CreditValue3 and CreditLimited
        // are copied onto the user without a message. The second call finds nothing changed and
        // returns an empty list.
        QCOMPARE(TakeCreditUpdate(user, c),
                 (QStringList{QStringLiteral("Byrjunarsalda hækka frá: 10.000 til 12.000"),
                              QStringLiteral("Trygd lækka frá: 5.000 til 4.000"),
                              QStringLiteral("Íløt satstur hækkaður frá: 0,50 til 0,55")}));
        QCOMPARE(user.StartBalance, 12000.0);
        QCOMPARE(user.CreditValue3, 7.0);
        QVERIFY(!user.CreditLimited);
        QVERIFY(TakeCreditUpdate(user, c).isEmpty());
    }

    void hideZeroBalance_data()
    {
        QTest::addColumn<double>("available");
        QTest::addColumn<bool>("hidden");
        // Amounts strictly between -1 and 1 are hidden: ±0.40 are, ±1 are not.
        QTest::newRow("0.40") << 0.40 << true;
        QTest::newRow("-0.40") << -0.40 << true;
        QTest::newRow("-1") << -1.0 << false;
        QTest::newRow("1") << 1.0 << false;
        // Far beyond an int: a cast would wrap or be undefined; the test must still see money.
        QTest::newRow("1e300") << 1e300 << false;
        QTest::newRow("-4294967296") << -4294967296.0 << false;
        QTest::newRow("2147483648.5") << 2147483648.5 << false;
    }
    void hideZeroBalance()
    {
        QFETCH(double, available);
        QFETCH(bool, hidden);
        QCOMPARE(HidesAsZeroBalance(available), hidden);
    }

    // Sorted by available amount, the least first; unlisted records left out; locked ones apart.
    void adminSummaries()
    {
        TOBuyerCreditList credits;
        auto credit = [&](qint32 id, const QString &name, double start, const QString &buyers, bool listed = true) {
            TOBuyerCredit c;
            c.CreditId = id;
            c.CreditName = name;
            c.StartBalance = start;
            c.BuyerNoList = buyers;
            c.ContainerRate = 0.5;
            c.CreditActive = listed;
            credits.Add(c);
        };
        // Record 4 is not listed because its CreditActive flag is false. Record 5, with 0.4
        // available, is hidden by the zero-balance option, which is on for the first call. Record
        // 3 is locked and goes to the Locked list.
        credit(1, QStringLiteral("Rík"), 100000, QStringLiteral("7"));
        credit(2, QStringLiteral("Fátæk"), 1000, QStringLiteral("8"));
        credit(3, QStringLiteral("Læst"), 5000, QStringLiteral("9"));
        credit(4, QStringLiteral("Ikki vístur"), 1, QStringLiteral("10"), false);
        credit(5, QStringLiteral("Null"), 0.4, QStringLiteral("11"));
        TBuyerLockList locks;
        locks.Add({3});
        const SaleData day = telephoneDay();
        TDayPurchaseList purchases;
        // Buyer 8's floor record: 10 kg for 100 with a container fee of 4.
        purchases.Add(purchase(8, 1, 10, 100, 4));
        AdminCreditInput in;
        in.Credits = &credits;
        in.Locks = &locks;
        in.Sale = &day;
        in.CreditListDate = Today;
        AdminCreditLists lists = FillAdminCreditList(purchases, in);
        QCOMPARE(lists.Listed.size(), 2);
        QCOMPARE(lists.Listed.at(0).Name, QStringLiteral("Fátæk"));
        QCOMPARE(lists.Listed.at(1).Name, QStringLiteral("Rík"));
        QCOMPARE(lists.Locked.size(), 1);
        QCOMPARE(lists.Locked.at(0).Id, 3);
        // Buyer 7's telephone purchases were rebuilt from the sale data for his record.
        const TAdminCreditList &rich = lists.Listed.at(1);
        QCOMPARE(rich.TelephoneKg, 1100.0);
        QCOMPARE(rich.TelephoneAmount, 11080.0);
        // 100,000 less a total cost of 12,029.5 for buyer 7's purchases.
        QCOMPARE(rich.Available, 87970.5);
        // Buyer 8: 500 kg at 12 by telephone, and his floor purchase with its container fee.
        const TAdminCreditList &poor = lists.Listed.at(0);
        QCOMPARE(poor.FloorContainerFees, 4.0);
        // 500 kg at 12 is 6,000 against a start balance of 1,000, so the share is 0 and the row is
        // red.
        QVERIFY(poor.AvailableShare == 0);
        QCOMPARE(AdminCreditRowColour(poor), AdminCreditColour::Red);
        QCOMPARE(AdminCreditRowColour(rich), AdminCreditColour::Lime);
        QCOMPARE(AdminCreditRow(rich).Name, QStringLiteral("Rík"));
        QVERIFY(AdminCreditRow(rich).Share.endsWith(QLatin1Char('%')));

        // Without the option the zero-balance buyer shows.
        in.HideZeroBalance = false;
        lists = FillAdminCreditList(purchases, in);
        // Record 5 now shows; record 4 stays out because it is not listed.
        QCOMPARE(lists.Listed.size(), 3);
    }

    void adminRowColours_data()
    {
        QTest::addColumn<double>("share");
        QTest::addColumn<int>("colour");
        // A share of 0 is red, above 0 up to 10 blue, and above 10 lime.
        QTest::newRow("0") << 0.0 << int(AdminCreditColour::Red);
        QTest::newRow("0.01") << 0.01 << int(AdminCreditColour::Blue);
        QTest::newRow("10") << 10.0 << int(AdminCreditColour::Blue);
        QTest::newRow("10.01") << 10.01 << int(AdminCreditColour::Lime);
    }
    void adminRowColours()
    {
        QFETCH(double, share);
        QFETCH(int, colour);
        TAdminCreditList s;
        s.AvailableShare = share;
        QCOMPARE(int(AdminCreditRowColour(s)), colour);
    }

    void warningText()
    {
        TAdminCreditList s;
        s.Available = 1234.4;
        // The available 1,234.4 is shown rounded as 1.234, after the two warning lines joined by
        // CRLF.
        QCOMPARE(CreditWarningMessage(s),
                 QStringLiteral("Ávaring!\r\nTøkur peningur er við at fara niðurum minstamark, vinarliga ansa eftir!\r\n1.234"));
    }
};

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(BuyerCredit)
#include "tst_buyercredit.moc"
