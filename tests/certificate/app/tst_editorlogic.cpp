// The editor's rules without a window: field checks, the proposed sale period, the merging of sale
// lines, the import's closing box, product codes and the weight factor.
#include "certificate/app/editorgrids.h"
#include "certificate/app/editorlogic.h"
#include "support/testdoubles.h"

#include "certfixture.h"

#include <QtTest>

using certfixture::at;

namespace {

// Builds one sale line for the merge tests. A zero for the catch end or start means that date is
// unset, and the licence is 1 unless given. For example, sale(1, 1, 100, d1, 0, landing) is 100 of
// species 1 from vessel 1, with no catch end.
TSaleData sale(int ship, int fish, double weight, TDateTime start, TDateTime end, TDateTime landing, int licence = 1)
{
    TSaleData s;
    s.ShipId = ship;
    s.FishId = fish;
    s.Weight = weight;
    s.CatchStart = start;
    s.CatchEnd = end;
    s.LandingDate = landing;
    s.LicensId = licence;
    return s;
}

// Four vessels and two species for MergeSaleLines to look up. Vessels 1 and 2 are over 12 m and
// end up as catch rows. Vessels 3 and 4 are not, and end up as vessel and product lines. An id
// missing from either list is what the "unknown" merge row relies on.
struct Market
{
    TSupplierList suppliers;
    TFishList fish;
    Market()
    {
        const struct { int id; const char *name; bool big; } vessels[] = {
            {1, "Norðborg", true}, {2, "Athena", true}, {3, "Lítla Dímun", false}, {4, "Bakur", false}};
        for (const auto &v : vessels) {
            auto *s = new TSupplier;
            s->Id = v.id;
            s->Name = QString::fromUtf8(v.name);
            // With HomeCountry "FO", this gives each vessel a registration that merges checks
            // starts with "FO KG", so both fields must reach the row's RegNo.
            s->OfficialNumber = QStringLiteral("KG %1").arg(v.id);
            s->CallSign = QStringLiteral("OW%1").arg(v.id);
            s->HomeCountry = QStringLiteral("FO");
            s->Over12m = v.big;
            suppliers.Add(s);
        }
        // Fish ids 1 and 2 are the species argument of sale(), and they show up in the rows as COD
        // and HAD.
        const struct { int id; const char *code; } species[] = {{1, "COD"}, {2, "HAD"}};
        for (const auto &f : species) {
            auto *s = new TFish;
            s->Id = f.id;
            s->FaoCode = QString::fromLatin1(f.code);
            fish.Add(s);
        }
    }
};

} // namespace

class TestEditorLogic : public QObject
{
    Q_OBJECT
private slots:
    void dates_data();
    void dates();
    void imo_data();
    void imo();
    void weight_data();
    void weight();
    void trip_data();
    void trip();
    void weekdayDefaults_data();
    void weekdayDefaults();
    void merges_data();
    void merges();
    void infoTexts_data();
    void infoTexts();
    void productCode_data();
    void productCode();
    void factorFoldsCase();
    void factorBeyondAllBoundsChangesNothing();
    void gridRoundTrip();
};

// A refused entry has an empty "shown". "030624" shows that the six-digit short form is expanded
// to the full dd-mm-yyyy text.
void TestEditorLogic::dates_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown"); // empty: refused
    QTest::newRow("blank stays blank") << "" << "";
    QTest::newRow("full date") << "03-06-2024" << "03-06-2024";
    QTest::newRow("short form") << "030624" << "03-06-2024";
    QTest::newRow("impossible day") << "32-01-2024" << "";
    QTest::newRow("a word") << "hesin" << "";
}

void TestEditorLogic::dates()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    // An accepted entry, or a blank one, must come back as text, and blank comes back unchanged.
    // Anything else must throw.
    if (!shown.isEmpty() || typed.isEmpty()) {
        QCOMPARE(NormalizeDateText(typed), shown.isEmpty() ? typed : shown);
        return;
    }
    try {
        NormalizeDateText(typed);
        // Reached only when NormalizeDateText returned without throwing for a row that should be
        // refused.
        QFAIL("accepted");
    } catch (const EAppError &e) {
        // The whole message is compared: a fixed prefix followed by the text exactly as typed.
        QCOMPARE(e.message(), QStringLiteral("skeiv dagfesting: ") + typed);
    }
}

// An empty "error" means the text must pass. The wrong-check-digit row differs from the valid
// number only in its last digit.
void TestEditorLogic::imo_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("error");
    QTest::newRow("blank") << "" << "";
    QTest::newRow("valid") << "9074729" << "";
    QTest::newRow("wrong check digit") << "9074728" << QString::fromUtf8("IMO nummar er skeivt.");
    QTest::newRow("too short") << "12345" << QString::fromUtf8("Longdin á einum IMO nummarið eigur at verða 7 tøl.");
    // At ten characters this would also break the seven-digit rule. The expected
    // integer-conversion message therefore shows the number is parsed before its length is
    // checked.
    QTest::newRow("no integer") << "IMO9074729" << "'IMO9074729' is not a valid integer value";
}

void TestEditorLogic::imo()
{
    QFETCH(QString, typed);
    QFETCH(QString, error);
    // Stays empty when CheckImoText does not throw, so it can be compared directly with an empty
    // "error".
    QString raised;
    try {
        CheckImoText(typed);
    } catch (const EAppError &e) {
        raised = e.message();
    }
    QCOMPARE(raised, error);
}

void TestEditorLogic::weight_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("value");
    // A comma is the decimal mark and points group thousands. 1.234,6 reads as 1234.6, rounds to
    // 1235 and is shown as "1.235". 12,4 rounds down to 12.
    QTest::newRow("comma and thousands points") << "1.234,6" << true << "1.235" << 1235.0;
    QTest::newRow("rounds down") << "12,4" << true << "12" << 12.0;
    QTest::newRow("whole") << "5000" << true << "5.000" << 5000.0;
    QTest::newRow("letters") << "mikið" << false << "" << 0.0;
}

void TestEditorLogic::weight()
{
    QFETCH(QString, typed);
    QFETCH(bool, ok);
    QFETCH(QString, shown);
    QFETCH(double, value);
    QString text;
    // Starts at zero so the refused row, which expects 0.0, passes whether or not the function
    // writes to it.
    double read = 0;
    QCOMPARE(NormalizeWeightText(typed, &text, &read), ok);
    QCOMPARE(text, shown);
    QCOMPARE(read, value);
}

void TestEditorLogic::trip_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<int>("check");
    // Dates are counted in days, so +100 is a hundred days and 1.0/24 is one hour. A trip of
    // exactly 100 days is allowed, and one hour more is too long.
    const double start = at(2024, 1, 1);
    QTest::newRow("exactly 100 days") << start << start + 100 << int(TripCheck::Ok);
    QTest::newRow("100 days and one hour") << start << start + 100 + 1.0 / 24 << int(TripCheck::TooLong);
    QTest::newRow("end before start") << start << start - 1 << int(TripCheck::EndBeforeStart);
    // A zero for either end means it is unset, and no check is made against the other date.
    QTest::newRow("no end yet") << start << 0.0 << int(TripCheck::Ok);
    QTest::newRow("no start") << 0.0 << start << int(TripCheck::Ok);
}

void TestEditorLogic::trip()
{
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(int, check);
    QCOMPARE(int(CheckTrip(start, end)), check);
}

void TestEditorLogic::weekdayDefaults_data()
{
    // The start of the proposed import period for each day of one week. Monday, Saturday and
    // Sunday start today. Tuesday and Wednesday start from Monday. Thursday and Friday start from
    // Wednesday.
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("from");
    // 2024-06-03 is a Monday.
    QTest::newRow("Monday: today") << QDate(2024, 6, 3) << QDate(2024, 6, 3);
    QTest::newRow("Tuesday: yesterday") << QDate(2024, 6, 4) << QDate(2024, 6, 3);
    QTest::newRow("Wednesday: from Monday") << QDate(2024, 6, 5) << QDate(2024, 6, 3);
    QTest::newRow("Thursday: yesterday") << QDate(2024, 6, 6) << QDate(2024, 6, 5);
    QTest::newRow("Friday: two days ago") << QDate(2024, 6, 7) << QDate(2024, 6, 5);
    QTest::newRow("Saturday: today") << QDate(2024, 6, 8) << QDate(2024, 6, 8);
    QTest::newRow("Sunday: today") << QDate(2024, 6, 9) << QDate(2024, 6, 9);
}

void TestEditorLogic::weekdayDefaults()
{
    QFETCH(QDate, today);
    QFETCH(QDate, from);
    QCOMPARE(DefaultImportFrom(today), from);
}

void TestEditorLogic::merges_data()
{
    // Only vessels over 12 m give catch rows. Smaller ones give a vessel line per name and
    // licence, and a product line per species.
    QTest::addColumn<QList<TSaleData>>("lines");
    QTest::addColumn<QStringList>("rows");     // vessel/species/weight per catch row, in grid order
    QTest::addColumn<QStringList>("vessels");  // name/licence/weight
    QTest::addColumn<QStringList>("products"); // species/weight
    QTest::addColumn<int>("skipped");
    // Landing is at 05:00 on 4 June. Neither trip date has a time, so a catch end of d2 never
    // equals the landing.
    const double d1 = at(2024, 6, 1), d2 = at(2024, 6, 3), landing = at(2024, 6, 4, 5);
    // 100 + 50.5 from the same vessel, species and trip, with no catch end, make one row of 150.5.
    QTest::newRow("same trip without catch end: one row")
        << QList<TSaleData>{sale(1, 1, 100, d1, 0, landing), sale(1, 1, 50.5, d1, 0, landing)}
        << QStringList{"Norðborg/COD/150.5"} << QStringList{} << QStringList{} << 0;
    QTest::newRow("catch end other than landing: two rows")
        << QList<TSaleData>{sale(1, 1, 100, d1, d2, landing), sale(1, 1, 50, d1, d2, landing)}
        << QStringList{"Norðborg/COD/100", "Norðborg/COD/50"} << QStringList{} << QStringList{} << 0;
    // Athena comes before Norðborg. Within Norðborg, the d1 trip (HAD) comes before the d2 trip
    // (COD), even though the COD line was given first.
    QTest::newRow("rows by vessel name, then trip start")
        << QList<TSaleData>{sale(1, 1, 1, d2, 0, landing), sale(2, 2, 2, d1, 0, landing), sale(1, 2, 3, d1, 0, landing)}
        << QStringList{"Athena/HAD/2", "Norðborg/HAD/3", "Norðborg/COD/1"} << QStringList{} << QStringList{} << 0;
    // Licence 7 adds 10 + 5 = 15 and licence 8 holds 20. The product line sums all three lines:
    // COD 35.
    QTest::newRow("small vessel with two licences")
        << QList<TSaleData>{sale(3, 1, 10, d1, 0, landing, 7), sale(3, 1, 20, d1, 0, landing, 8),
                            sale(3, 1, 5, d1, 0, landing, 7)}
        << QStringList{} << QStringList{"Lítla Dímun/7/15", "Lítla Dímun/8/20"} << QStringList{"COD/35"} << 0;
    // Lítla Dímun sums both species, 20 + 1 = 21. The products list COD 1 before HAD 30, even
    // though a HAD line came first.
    QTest::newRow("one species from several small vessels")
        << QList<TSaleData>{sale(4, 2, 10, d1, 0, landing), sale(3, 2, 20, d1, 0, landing), sale(3, 1, 1, d1, 0, landing)}
        << QStringList{} << QStringList{"Bakur/1/10", "Lítla Dímun/1/21"} << QStringList{"COD/1", "HAD/30"} << 0;
    // One line has ship 99 and one has species 99. Both are counted in skipped, and only the third
    // line becomes a row.
    QTest::newRow("unknown ship or species left out")
        << QList<TSaleData>{sale(99, 1, 10, d1, 0, landing), sale(1, 99, 10, d1, 0, landing), sale(1, 1, 10, d1, 0, landing)}
        << QStringList{"Norðborg/COD/10"} << QStringList{} << QStringList{} << 2;
}

void TestEditorLogic::merges()
{
    QFETCH(QList<TSaleData>, lines);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, vessels);
    QFETCH(QStringList, products);
    QFETCH(int, skipped);
    Market market;
    // The pointers point into "lines", which is not changed after this, so they stay valid through
    // MergeSaleLines.
    std::vector<const TSaleData *> chosen;
    for (const TSaleData &line : lines)
        chosen.push_back(&line);
    TRowAdvancedList rowList;
    TVesselSimpleList vesselList;
    TProductSimpleList productList;
    // Lines of an earlier import are gone: every merge starts empty.
    rowList.Add(new TRowAdvanced);
    const ImportCounts counts = MergeSaleLines(chosen, market.suppliers, market.fish, rowList, vesselList, productList);
    QStringList gotRows, gotVessels, gotProducts;
    for (const TRowAdvanced *r : rowList)
        gotRows << QStringLiteral("%1/%2/%3").arg(r->VesselName, r->Species).arg(r->Weight);
    for (const TVesselSimple *v : vesselList)
        gotVessels << QStringLiteral("%1/%2/%3").arg(v->Name).arg(v->LicensNo).arg(v->Weight);
    for (const TProductSimple *p : productList)
        gotProducts << QStringLiteral("%1/%2").arg(p->Species).arg(p->Weight);
    QCOMPARE(gotRows, rows);
    QCOMPARE(gotVessels, vessels);
    QCOMPARE(gotProducts, products);
    QCOMPARE(counts.skipped, skipped);
    // The rows count in ImportCounts must equal the number of catch rows produced.
    QCOMPARE(counts.rows, rows.size());
    // Cases with only small vessels produce no rows, so there is no RegNo to check.
    if (!rowList.Count())
        return;
    const TRowAdvanced *first = rowList[0];
    QCOMPARE(first->RegNo.left(5), QStringLiteral("FO KG"));
}

void TestEditorLogic::infoTexts_data()
{
    QTest::addColumn<bool>("advanced");
    QTest::addColumn<bool>("simple");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<QString>("text");
    const QString head = QString::fromUtf8("Liðugt at innlesa:\r\n");
    const QString simpleOnes = QString::fromUtf8("\r\nNakrar av linjunum ið tú valdi at innlesa, hoyra til eina simple "
                                                 "veiðuváttan. Tær eru koma ikki við í hesa veiðuváttanina.");
    const QString advancedOnes = QString::fromUtf8("\r\nNakrar av linjunum ið tú valdi at innlesa, hoyra til eina "
                                                   "advanced veiðuváttan. Tær eru koma ikki við í hesa veiðuváttanina.");
    // Each count goes on its own line, separated by \r\n, after the heading. The unknown-lines
    // sentence is added only when skipped is above zero.
    QTest::newRow("new pair") << true << true << 0
                              << head + "Linjur advanced: 2\r\nProduct linjur simple: 3\r\nVessel linjur simple: 4";
    // With only the advanced list, rows are reported under a different label, and a note about
    // lines left out of this certificate follows.
    QTest::newRow("advanced only, small vessels dropped") << true << false << 0 << head + "Linjur innlisnar: 2" + simpleOnes;
    QTest::newRow("simple only, big vessels dropped")
        << false << true << 0 << head + "Product linjur simple: 3\r\nVessel linjur simple: 4" + advancedOnes;
    QTest::newRow("unknown lines counted")
        << true << true << 5
        << head + QString::fromUtf8("Linjur advanced: 2\r\nProduct linjur simple: 3\r\nVessel linjur simple: 4\r\n"
                                    "Linjur við ókendum fiskifari ella fiskaslagi, ið ikki eru innlisnar: 5");
}

void TestEditorLogic::infoTexts()
{
    QFETCH(bool, advanced);
    QFETCH(bool, simple);
    QFETCH(int, skipped);
    QFETCH(QString, text);
    // The three counts are fixed at different values, so each expected text shows which of them
    // the flags pick.
    ImportCounts counts;
    counts.rows = 2;
    counts.products = 3;
    counts.vessels = 4;
    counts.skipped = skipped;
    QCOMPARE(ImportInfoText(advanced, simple, counts), text);
}

void TestEditorLogic::productCode_data()
{
    QTest::addColumn<bool>("all");
    QTest::addColumn<QStringList>("codes");
    // Without "all", only lines whose code is empty or only a space get the new code, and
    // "0302.11" is kept.
    QTest::newRow("empty lines only") << false << QStringList{"0302.11", "0302.50", "0302.50"};
    QTest::newRow("every line") << true << QStringList{"0302.50", "0302.50", "0302.50"};
}

void TestEditorLogic::productCode()
{
    QFETCH(bool, all);
    QFETCH(QStringList, codes);
    TProductSimpleList products;
    // The third code is a single space. It is treated as empty, since it is replaced when "all" is
    // false.
    for (const char *code : {"0302.11", "", " "}) {
        auto *p = new TProductSimple;
        p->Code = QString::fromLatin1(code);
        products.Add(p);
    }
    DataPacketTable table = MakeEditorTable(EditorGrid::Products);
    FillProductsTable(table, products);
    ApplyProductCode(table, QStringLiteral("0302.50"), all);
    QStringList got;
    for (int row = 0; row < table.rowCount(); ++row)
        got << table.value(row, QStringLiteral("ProductCode")).toString();
    QCOMPARE(got, codes);
    // The choices hold 26 entries, and a code that occurs twice is kept twice.
    QCOMPARE(ProductCodeChoices().size(), 26);
    QCOMPARE(ProductCodeChoices().count(QStringLiteral("0302.62")), 2);
}

void TestEditorLogic::factorFoldsCase()
{
    auto c = certfixture::advanced(1, csOpen, {{"cod", 100}, {"COD", 200}, {"HAD", 300}, {"Cod", 40}});
    DataPacketTable table = MakeEditorTable(EditorGrid::Rows);
    FillRowsTable(table, c->Rows);
    // Distinct values fold case and keep the first spelling met, so the three cod spellings give
    // one entry, "cod".
    QCOMPARE(DistinctValues(table, QStringLiteral("Species")), (QStringList{"cod", "HAD"}));
    // The entry "cod" stands for every spelling of it: "COD" lines are multiplied too.
    const QList<int> changed = MultiplyWeights(table, QStringLiteral("Species"), {"cod"}, 0.5);
    // The indices of the changed rows: 0, 1 and 3 are the cod spellings, and row 2 (HAD) is left
    // alone.
    QCOMPARE(changed, (QList<int>{0, 1, 3}));
    QList<double> weights;
    for (int row = 0; row < table.rowCount(); ++row)
        weights << table.value(row, QStringLiteral("Weight")).toDouble();
    // Each changed weight is halved: 100→50, 200→100, 40→20, and HAD stays at 300.
    QCOMPARE(weights, (QList<double>{50, 100, 300, 20}));
}

void TestEditorLogic::factorBeyondAllBoundsChangesNothing()
{
    // The market sent a huge weight once; ten times it would be infinite and unreadable in data.xml.
    auto c = certfixture::advanced(1, csOpen, {{"COD", 100}, {"COD", MaxWeightKg}});
    DataPacketTable table = MakeEditorTable(EditorGrid::Rows);
    FillRowsTable(table, c->Rows);
    try {
        // MaxWeightKg × 10 is past the bound, so the whole call throws.
        MultiplyWeights(table, QStringLiteral("Species"), {"COD"}, 10);
        QFAIL("the factor was applied");
    } catch (const EAppError &e) {
        QVERIFY2(e.message().contains(QString::fromUtf8("uttan fyri øll mørk")), qPrintable(e.message()));
    }
    // Row 0 would be in bounds at 1000, yet it stays at 100: no row is changed when any one would
    // go past the bound.
    QCOMPARE(table.value(0, QStringLiteral("Weight")).toDouble(), 100.0);
    QCOMPARE(table.value(1, QStringLiteral("Weight")).toDouble(), MaxWeightKg);
    // After the refusal the table is still usable, and halving is in bounds for both rows.
    QCOMPARE(MultiplyWeights(table, QStringLiteral("Species"), {"COD"}, 0.5), (QList<int>{0, 1}));
}

// Every field a catch row shows is written into the grid table and read back. This includes the
// trip end's time of day (05:30) and the licence's validity date.
void TestEditorLogic::gridRoundTrip()
{
    auto c = certfixture::advanced(1, csOpen, {{"COD", 1250.5}, {"HAD", 80}});
    TRowAdvanced *r = c->Rows[0];
    r->RegNo = QStringLiteral("FO KG 690");
    r->CallSign = QStringLiteral("OW2171");
    r->LicensNo = 7700101;
    r->LicensValidTo = at(2027, 12, 31);
    r->CatchArea = QStringLiteral("Vb");
    r->TripStart = at(2024, 6, 1);
    r->TripEnd = at(2024, 6, 4, 5, 30);
    r->ProductCode = QStringLiteral("0302.50");
    r->Management = QStringLiteral("Kvota");
    r->LogbookNo = 901;
    r->Master = QString::fromUtf8("Jógvan á Lakjuni");
    DataPacketTable table = MakeEditorTable(EditorGrid::Rows);
    FillRowsTable(table, c->Rows);
    TRowAdvancedList back;
    ReadRowsTable(table, back);
    // One row comes back for each row filled, in the same order, so back[0] matches c->Rows[0].
    QCOMPARE(back.Count(), 2);
    const TRowAdvanced *b = back[0];
    QCOMPARE(b->VesselName, r->VesselName);
    QCOMPARE(b->RegNo, r->RegNo);
    QCOMPARE(b->CallSign, r->CallSign);
    QCOMPARE(b->LicensNo, r->LicensNo);
    QCOMPARE(b->LicensValidTo, r->LicensValidTo);
    QCOMPARE(b->CatchArea, r->CatchArea);
    QCOMPARE(b->TripStart, r->TripStart);
    QCOMPARE(b->TripEnd, r->TripEnd);
    QCOMPARE(b->ProductCode, r->ProductCode);
    QCOMPARE(b->Weight, r->Weight);
    QCOMPARE(b->Management, r->Management);
    QCOMPARE(b->LogbookNo, r->LogbookNo);
    QCOMPARE(b->Master, r->Master);

    TVesselSimpleList vessels;
    auto *v = new TVesselSimple;
    v->Name = QStringLiteral("Lítla Dímun");
    v->ShipId = 103;
    v->Weight = 12.5;
    v->LicensNo = 4;
    vessels.Add(v);
    DataPacketTable vesselTable = MakeEditorTable(EditorGrid::Vessels);
    FillVesselsTable(vesselTable, vessels);
    TVesselSimpleList vesselsBack;
    ReadVesselsTable(vesselTable, vesselsBack);
    QCOMPARE(vesselsBack[0]->Name, v->Name);
    // The fraction of 12.5 survives the vessel grid unrounded.
    QCOMPARE(vesselsBack[0]->Weight, 12.5);
    QCOMPARE(vesselsBack[0]->LicensNo, 4);
    QCOMPARE(vesselsBack[0]->ShipId, 0); // only the import's merging uses it
}

QTEST_GUILESS_MAIN(TestEditorLogic)
#include "tst_editorlogic.moc"
