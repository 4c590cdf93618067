/*
 * Tests the new-round dialog logic and the vessel choice behind it. checkNewRound reads the
 * dialog's text fields and answers its prompts from a scripted prompter; it yields the field to
 * focus and, when the round may start, a lot record that newRoundPayload turns into a TLotInfo
 * image. The vessel tests build a merged sale list from a fixed day, sort it, look up the cod
 * article by key, and read per-vessel rows whose checks spread over rows with equal samples. Those
 * rows also give the lot text and the ships text.
 */
#include "auction/session/newround.h"
#include "auction/session/mergedsalelist.h"
#include "support/testdoubles.h"

#include <QtTest>

namespace {

// 2026-12-10 and 2026-12-11, days since 1899-12-30.
constexpr double kDec10 = 46366;
constexpr double kDec11 = 46367;

// The landing day in FishingEnd, its time of day (06:30) alone in LandingTime, as the server sends them.
TLandingImage landing(qint32 id, const QString &vessel, const QString &code, double fishingEnd,
                      double landingTime = 0.2708333)
{
    TTLFLandingRec r;
    r.Id = id;
    // SortNo is set equal to Id, so landings 1 to 4 carry sort numbers in the order fillDay adds
    // them.
    r.SortNo = id;
    r.VesselName = vessel;
    r.VesselCode = code;
    r.FishingEnd = fishingEnd;
    r.LandingTime = landingTime;
    return TLandingImage::of(r);
}

// Every line is fish 3, main species and sampled; only id, landing, quantity and remark vary. The
// 3 matches the last field of the article key that vesselsOfCod looks up.
TSaleLineImage codLine(qint32 id, qint32 landingId, double qty, const QString &remark)
{
    TTLFSaleLineRec r;
    r.Id = id;
    r.FishId = 3;
    r.FishName = QStringLiteral("Toskur");
    r.FishGroupId = 1;
    r.MainSpecies = true;
    r.Sampled = true;
    r.Qty = qty;
    r.LandingId = landingId;
    r.LineRemark = remark;
    return TSaleLineImage::of(r);
}

TDetailImage sample(qint32 id, qint32 lineId, qint32 fishId, const QString &name, double percent)
{
    TStikkDetailsRec r;
    r.Id = id;
    r.LineId = lineId;
    r.FishId = fishId;
    r.FishName = name;
    r.Percent = percent;
    return TDetailImage::of(r);
}

TPurchaseImage purchase(qint32 id, qint32 lineId, double qty)
{
    TTLFPurchaseRec r;
    r.Id = id;
    r.LineId = lineId;
    r.BuyerNo = 7;
    r.Qty = qty;
    r.Price = 10;
    return TPurchaseImage::of(r);
}

// Main cod of four landings; line 11 has 40 % cod / 60 % haddock, lines 21 and 31 share 30/70,
// line 41 is sold out and offers no vessel.
void fillDay(SaleData &data)
{
    data.TLFLandings = std::make_unique<TTLFLandingList>();
    TTLFLandingList &l = *data.TLFLandings;
    // Only landing 1 ends on kDec10, so its ships line reads 10-12 while the others read 11-12.
    l.AddLanding(landing(1, QStringLiteral("Norðlýsið"), QStringLiteral("KG 1"), kDec10));
    l.AddLanding(landing(2, QStringLiteral("Havørnin"), QStringLiteral("TN 2"), kDec11));
    l.AddLanding(landing(3, QStringLiteral("Sólarris"), QStringLiteral("VA 3"), kDec11));
    l.AddLanding(landing(4, QStringLiteral("Gullfinnur"), QStringLiteral("FD 4"), kDec11));
    l.AddLine(codLine(11, 1, 1000, QStringLiteral("Ísað")));
    l.AddLine(codLine(21, 2, 800, QStringLiteral("Kassar")));
    // No remark, so this vessel's ships line ends in the blank after its date.
    l.AddLine(codLine(31, 3, 600, QString()));
    l.AddLine(codLine(41, 4, 200, QString()));
    l.AddDetail(sample(1, 11, 3, QStringLiteral("Toskur"), 40));
    l.AddDetail(sample(2, 11, 4, QStringLiteral("Hýsa"), 60));
    l.AddDetail(sample(3, 21, 3, QStringLiteral("Toskur"), 30));
    l.AddDetail(sample(4, 21, 4, QStringLiteral("Hýsa"), 70));
    l.AddDetail(sample(5, 31, 3, QStringLiteral("Toskur"), 30));
    l.AddDetail(sample(6, 31, 4, QStringLiteral("Hýsa"), 70));
    l.AddPurchase(purchase(1, 11, 250));
    l.AddPurchase(purchase(2, 41, 200));
}

// Gives an empty NewRoundVessels when no cod article is found, so a caller sees no rows rather
// than a null dereference.
NewRoundVessels vesselsOfCod(const SaleData &data)
{
    TMergedSaleList list = BuildMergedSaleList(data);
    list.SortLists();
    const TArticle *cod = findArticle(list, NewRoundArticleKey{0, -1, 3});
    return cod ? NewRoundVessels::of(*cod) : NewRoundVessels();
}

// One character per row in row order, 'x' checked and '.' unchecked; ".xx" means rows 1 and 2 are
// checked.
QString checks(const NewRoundVessels &v)
{
    QString s;
    for (const NewRoundVessel &row : v.Rows)
        s += row.Checked ? QLatin1Char('x') : QLatin1Char('.');
    return s;
}

} // namespace

// Each _data slot fills the table that the slot of the same name runs once per row.
class tst_NewRound : public QObject
{
    Q_OBJECT

private slots:
    void okChecks_data();
    void okChecks();
    void openingForSampledMainSpecies();
    void lotRecordImage();
    void vesselRows();
    void vesselLandingDay_data();
    void vesselLandingDay();
    void vesselClicks_data();
    void vesselClicks();
    void rowsOutliveTheSaleData();
    void articleFoundAgainAfterRebuild();
};

void tst_NewRound::okChecks_data()
{
    // Texts use a decimal comma, as the dialog shows them: "12,5" is read as 12.5.
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("down");
    QTest::addColumn<QString>("up");
    QTest::addColumn<QString>("stop"); // "-": the stop-price panel is hidden
    QTest::addColumn<QString>("lotText");
    QTest::addColumn<bool>("sampled");
    QTest::addColumn<bool>("mainSpecies");
    // Modal results the prompter gives, in order, to the questions checkNewRound asks.
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("prompts");
    QTest::addColumn<int>("focus");
    // sent tells whether a lot comes back; sentDown and sentStop are checked only then.
    QTest::addColumn<bool>("sent");
    QTest::addColumn<double>("sentDown");
    QTest::addColumn<double>("sentStop");

    const int none = int(NewRoundFocus::None);
    const QString lot = QStringLiteral("Toskur");
    QTest::newRow("plain round") << "12,5" << "0,5" << "0,25" << "-" << lot << false << false << QList<int>()
                                 << QStringList() << none << true << 0.5 << 0.0;
    QTest::newRow("empty price") << " " << "1" << "1" << "-" << lot << false << false << QList<int>{mrOk}
                                 << QStringList{"Byrjunarprísur skal skrásetast"} << int(NewRoundFocus::Price)
                                 << false << 0.0 << 0.0;
    QTest::newRow("bad price") << "12x" << "1" << "1" << "-" << lot << false << false << QList<int>{mrOk}
                               << QStringList{"Invalid floatvalue: 12x"} << int(NewRoundFocus::Price) << false
                               << 0.0 << 0.0;
    QTest::newRow("empty step down") << "10" << "" << "1" << "-" << lot << false << false << QList<int>{mrOk}
                                     << QStringList{"Intervall niður skal skrásetast"}
                                     << int(NewRoundFocus::IntervallDown) << false << 0.0 << 0.0;
    QTest::newRow("step down 0") << "10" << "0" << "1" << "-" << lot << false << false << QList<int>{mrOk}
                                 << QStringList{"Intervall niður kann ikki verða minni enn ella líka við 0"}
                                 << int(NewRoundFocus::IntervallDown) << false << 0.0 << 0.0;
    // Sampled at price 0, an empty step down is accepted and the lot goes out with step down 0.
    QTest::newRow("sampled at 0 needs no step down")
        << "0" << "" << "1" << "-" << lot << true << false << QList<int>() << QStringList() << none << true << 0.0 << 0.0;
    // The same row with the main-species flag set: the step down is required again.
    QTest::newRow("sampled main species at 0 needs a step down")
        << "0" << "" << "1" << "-" << lot << true << true << QList<int>{mrOk}
        << QStringList{"Intervall niður skal skrásetast"} << int(NewRoundFocus::IntervallDown) << false << 0.0 << 0.0;
    QTest::newRow("negative step up") << "10" << "1" << "-1" << "-" << lot << false << false << QList<int>{mrOk}
                                      << QStringList{"Intervall upp kann ikki verða minni enn ella líka við 0"}
                                      << int(NewRoundFocus::IntervallUp) << false << 0.0 << 0.0;
    // 100 kr already asks, and 99,99 below does not. Answering No sends no lot and focuses no
    // field.
    QTest::newRow("100 kr asks, No keeps the dialog")
        << "100" << "1" << "1" << "-" << lot << false << false << QList<int>{mrNo}
        << QStringList{"Prísur er yvir 100 kr, er tað rætt?"} << none << false << 0.0 << 0.0;
    QTest::newRow("99,99 kr does not ask") << "99,99" << "1" << "1" << "-" << lot << false << false << QList<int>()
                                           << QStringList() << none << true << 1.0 << 0.0;
    QTest::newRow("negative price asks") << "-2" << "1" << "1" << "-" << lot << false << false << QList<int>{mrYes}
                                         << QStringList{"Prísur er negativur, er tað rætt?"} << none << true << 1.0
                                         << 0.0;
    QTest::newRow("empty lot text asks") << "10" << "1" << "1" << "-" << " " << false << false << QList<int>{mrNo}
                                         << QStringList{"Onki stendur í linjuteksti, er tað rætt?"} << none << false
                                         << 0.0 << 0.0;
    // A stop price below the start price goes out as is: "8,5" becomes 8.5.
    QTest::newRow("stop price below the price is sent") << "10" << "1" << "1" << "8,5" << lot << false << false
                                                        << QList<int>() << QStringList() << none << true << 1.0
                                                        << 8.5;
    // A stop price above the start price asks with both prices at two decimals; Yes still sends
    // the lot, with stop price 0.
    QTest::newRow("stop price above the price: Yes sends none")
        << "10" << "1" << "1" << "12" << lot << false << false << QList<int>{mrYes}
        << QStringList{"Prísteljarin kann ikki steðga við 12,00 kr. tá byrjunar prísurin er 10,00 kr.\r\n"
                       "Vil tú aktivera nýggja rundu allíkavæl?"}
        << none << true << 1.0 << 0.0;
    QTest::newRow("stop price above the price: No sends nothing")
        << "10" << "1" << "1" << "12" << lot << false << false << QList<int>{mrNo}
        << QStringList{"Prísteljarin kann ikki steðga við 12,00 kr. tá byrjunar prísurin er 10,00 kr.\r\n"
                       "Vil tú aktivera nýggja rundu allíkavæl?"}
        << none << false << 0.0 << 0.0;
    QTest::newRow("empty stop price sends none without a question")
        << "10" << "1" << "1" << "" << lot << false << false << QList<int>() << QStringList() << none << true << 1.0
        << 0.0;
    // With the panel hidden, okChecks puts "99" in StopPrice, which would be above the price, yet
    // no question is asked.
    QTest::newRow("hidden stop price is not read") << "10" << "1" << "1" << "-" << lot << false << false
                                                   << QList<int>() << QStringList() << none << true << 1.0 << 0.0;
}

void tst_NewRound::okChecks()
{
    QFETCH(QString, price);
    QFETCH(QString, down);
    QFETCH(QString, up);
    QFETCH(QString, stop);
    QFETCH(QString, lotText);
    QFETCH(bool, sampled);
    QFETCH(bool, mainSpecies);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, prompts);
    QFETCH(int, focus);
    QFETCH(bool, sent);
    QFETCH(double, sentDown);
    QFETCH(double, sentStop);

    // The prompter is scripted before the call; each answer is consumed by one prompt in turn.
    ScopedPrompter prompter;
    for (int a : answers)
        prompter->answer(ModalResult(a));
    NewRoundFields fields;
    fields.Price = price;
    fields.IntervallDown = down;
    fields.IntervallUp = up;
    fields.StopPriceShown = stop != QLatin1String("-");
    // "99" stands in the hidden field only to show that a hidden stop price is never read.
    fields.StopPrice = fields.StopPriceShown ? stop : QStringLiteral("99");
    fields.LotText = lotText;
    NewRoundValues values;
    values.Sampled = sampled;
    values.MainSpecies = mainSpecies;

    // An empty ships text: these checks do not depend on any vessel choice.
    const NewRoundOk ok = checkNewRound(fields, values, QString());

    QStringList seen;
    for (const auto &s : prompter->seen) {
        seen << s.text;
        // Error prompts must carry their caption; questions are checked by text alone.
        if (s.kind == PromptKind::Error)
            QCOMPARE(s.caption, QStringLiteral("Feilboð"));
    }
    QCOMPARE(seen, prompts);
    // Every scripted answer must have been used, so a row that expects a prompt which never came
    // fails here.
    QVERIFY(prompter->scriptEmpty());
    QCOMPARE(int(ok.Focus), focus);
    QCOMPARE(ok.Lot.has_value(), sent);
    if (sent) {
        QCOMPARE(ok.Lot->IntervallDown, sentDown);
        QCOMPARE(ok.Lot->StopPrice, sentStop);
    }
}

void tst_NewRound::openingForSampledMainSpecies()
{
    NewRoundFields fields;
    fields.Price = QStringLiteral("12,00");
    fields.IntervallDown = QStringLiteral("0,50");
    fields.IntervallUp = QStringLiteral("0,20");
    NewRoundValues values;
    values.Sampled = true;
    // Sampled but not a main species: nothing in the fields changes.
    prepareNewRoundShow(fields, values, 7.5);
    QCOMPARE(fields.Price, QStringLiteral("12,00")); // not a main species: untouched

    values.MainSpecies = true;
    // For a sampled main species, the price becomes the passed 7.5 at two decimals, and
    // IntervallDown takes 0,20, the same text as IntervallUp.
    prepareNewRoundShow(fields, values, 7.5);
    QCOMPARE(fields.Price, QStringLiteral("7,50"));
    QCOMPARE(fields.IntervallDown, QStringLiteral("0,20"));
}

void tst_NewRound::lotRecordImage()
{
    ScopedPrompter prompter;
    NewRoundFields fields;
    fields.LotText = QStringLiteral("Toskur (2 bátar)");
    fields.Price = QStringLiteral("14,25");
    fields.IntervallDown = QStringLiteral("0,5");
    fields.IntervallUp = QStringLiteral("0,25");
    fields.StopPriceShown = true;
    fields.StopPrice = QStringLiteral("9");
    fields.FirstBuyerStops = true;
    // Aggregate order: Sampled, MainSpecies, then 1400 and 1150, which read back as Quantity and
    // RemainingQty.
    NewRoundValues values{true, true, 1400, 1150};
    const QString ships = QStringLiteral("- A - 1 10-12 x\r\n- B - 2 11-12 y");
    const NewRoundOk ok = checkNewRound(fields, values, ships);
    QVERIFY(ok.Lot);

    // The image is exactly TLotInfo::Size bytes. Fields the dialog does not set read back as RecId
    // -1, PriceEnd and times 0, an empty Winner, and Sold false.
    const QByteArray image = newRoundPayload(*ok.Lot);
    QCOMPARE(image.size(), TLotInfo::Size);
    RecordReader reader(image);
    const TLotInfo back = TLotInfo::read(reader);
    QCOMPARE(back.RecId, -1);
    QCOMPARE(back.LotText, fields.LotText);
    QCOMPARE(back.PriceBegin, 14.25);
    QCOMPARE(back.PriceEnd, 0.0);
    QCOMPARE(back.IntervallDown, 0.5);
    QCOMPARE(back.IntervallUp, 0.25);
    QCOMPARE(back.Winner, QString());
    QVERIFY(back.Sampled);
    QVERIFY(back.MainSpecies);
    QVERIFY(!back.Sold);
    QCOMPARE(back.Ships, ships);
    QCOMPARE(back.StopPrice, 9.0);
    QCOMPARE(back.Quantity, 1400.0);
    QVERIFY(back.FirstBuyerStops);
    QCOMPARE(back.RemainingQty, 1150.0);
    QCOMPARE(back.Activated, 0.0);
    QCOMPARE(back.ResultTime, 0.0);
}

void tst_NewRound::vesselRows()
{
    SaleData data;
    fillDay(data);
    const NewRoundVessels v = vesselsOfCod(data);
    QCOMPARE(v.ArticleName, QStringLiteral("Toskur"));
    // One column per sampled fish across the article's lines, in the order shown.
    QCOMPARE(v.SampleColumns, (QStringList{"To. 1", "Hý. 2"}));
    QCOMPARE(v.Rows.size(), 3); // the sold-out line 41 is no vessel to offer
    QCOMPARE(v.Rows.at(0).LineId, 11);
    QCOMPARE(v.Rows.at(0).Caption, QStringLiteral("Norðlýsið - KG 1"));
    QCOMPARE(v.Rows.at(0).Samples, (QStringList{"40,00", "60,00"}));
    // Quantities use a dot thousands separator, so 1000 kg shows as "1.000". KgLeft is 1000 - 250
    // = 750.
    QCOMPARE(v.Rows.at(0).Kg, QStringLiteral("1.000"));
    QCOMPARE(v.Rows.at(0).KgLeft, QStringLiteral("750"));
    // Layout is "- vessel - code day-month remark"; 10-12 comes from kDec10.
    QCOMPARE(v.Rows.at(0).ShipsLine, QStringLiteral("- Norðlýsið - KG 1 10-12 Ísað"));
}

void tst_NewRound::vesselLandingDay_data()
{
    QTest::addColumn<double>("fishingEnd");
    QTest::addColumn<double>("landingTime");
    QTest::addColumn<QString>("shipsLine");

    // The day comes from FishingEnd and is shown as day-month.
    QTest::newRow("day of FishingEnd, time of LandingTime") << kDec10 << 0.2708333 << "- Norðlýsið - KG 1 10-12 Ísað";
    // FishingEnd's fraction of 0.99 is not used: the day stays the 10th.
    QTest::newRow("FishingEnd's own time is not the landing's") << kDec10 + 0.99 << 0.0 << "- Norðlýsið - KG 1 10-12 Ísað";
    // A whole date inside LandingTime does not move the day: kDec11 in FishingEnd still gives
    // 11-12.
    QTest::newRow("the date in a LandingTime is not the day")
        << kDec11 << kDec10 + 0.5 << "- Norðlýsið - KG 1 11-12 Ísað";
    // FishingEnd 0 leaves the day empty, hence the two blanks before the remark.
    QTest::newRow("no FishingEnd: no day") << 0.0 << 0.2708333 << "- Norðlýsið - KG 1  Ísað";
}

void tst_NewRound::vesselLandingDay()
{
    QFETCH(double, fishingEnd);
    QFETCH(double, landingTime);
    QFETCH(QString, shipsLine);
    SaleData data;
    data.TLFLandings = std::make_unique<TTLFLandingList>();
    // One landing, one line, no samples and no purchases: the row's ships line depends on the two
    // dates alone.
    data.TLFLandings->AddLanding(landing(1, QStringLiteral("Norðlýsið"), QStringLiteral("KG 1"), fishingEnd, landingTime));
    data.TLFLandings->AddLine(codLine(11, 1, 1000, QStringLiteral("Ísað")));
    const NewRoundVessels v = vesselsOfCod(data);
    QCOMPARE(v.Rows.size(), 1);
    QCOMPARE(v.Rows.at(0).ShipsLine, shipsLine);
}

void tst_NewRound::vesselClicks_data()
{
    QTest::addColumn<QString>("actions"); // per action: +n / -n click row n, *n press row n, A all, N none
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QString>("lotText");
    QTest::addColumn<QString>("ships"); // the checked vessels' lines (sent only with two or more)

    QTest::newRow("nothing checked") << "" << "..." << "Toskur" << "";
    // Row 1's 30/70 differs from row 0's 40/60, so the click stays on row 0, and the lot text
    // names that single vessel.
    QTest::newRow("one vessel is named; a different row ends the spread")
        << "+0" << "x.." << "Toskur (Norðlýsið - KG 1)" << "- Norðlýsið - KG 1 10-12 Ísað";
    // Row 2 has row 1's 30/70, so it is checked too; the lot text then counts the boats, and the
    // ships lines are joined by CRLF.
    QTest::newRow("a click spreads down over equal samples")
        << "+1" << ".xx" << "Toskur (2 bátar)"
        << "- Havørnin - TN 2 11-12 Kassar\r\n- Sólarris - VA 3 11-12 ";
    // After all are checked, unchecking row 1 also unchecks row 2 with equal samples, and row 0
    // stays checked.
    QTest::newRow("unchecking spreads too") << "A -1" << "x.." << "Toskur (Norðlýsið - KG 1)" << "- Norðlýsið - KG 1 10-12 Ísað";
    // Row 2 is last, so its click spreads nowhere. Pressing row 1 spreads its unchecked state down
    // to row 2.
    QTest::newRow("a press spreads the row's state") << "+2 *1" << "..." << "Toskur" << "";
    QTest::newRow("all") << "A" << "xxx" << "Toskur (3 bátar)"
                         << "- Norðlýsið - KG 1 10-12 Ísað\r\n- Havørnin - TN 2 11-12 Kassar\r\n"
                            "- Sólarris - VA 3 11-12 ";
}

void tst_NewRound::vesselClicks()
{
    QFETCH(QString, actions);
    QFETCH(QString, checked);
    QFETCH(QString, lotText);
    QFETCH(QString, ships);

    SaleData data;
    fillDay(data);
    NewRoundVessels v = vesselsOfCod(data);
    for (const QString &a : actions.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // For 'A' and 'N' the text after the letter is empty, so row is 0 and unused.
        const int row = a.mid(1).toInt();
        switch (a.at(0).toLatin1()) {
        case '+': v.click(row, true); break;
        case '-': v.click(row, false); break;
        case '*': v.spreadFrom(row); break;
        case 'A': v.setAll(true); break;
        case 'N': v.setAll(false); break;
        }
    }
    QCOMPARE(checks(v), checked);
    QCOMPARE(v.lotText(), lotText);
    QCOMPARE(v.shipsText(), ships);
}

void tst_NewRound::rowsOutliveTheSaleData()
{
    NewRoundVessels v;
    {
        SaleData data;
        fillDay(data);
        v = vesselsOfCod(data);
    } // a new download replaced every line
    // Here the SaleData and merged list are already destroyed, so the rows must carry their own
    // captions, samples and ships lines rather than point into them.
    v.click(1, true);
    QCOMPARE(v.lotText(), QStringLiteral("Toskur (2 bátar)"));
    // Line ids come back as strings, in row order.
    QCOMPARE(v.checkedLineIds(), (QStringList{"21", "31"}));
    QVERIFY(v.shipsText().startsWith(QStringLiteral("- Havørnin - TN 2")));
}

void tst_NewRound::articleFoundAgainAfterRebuild()
{
    SaleData data;
    fillDay(data);
    NewRoundVessels first = vesselsOfCod(data);
    first.click(1, true);
    // The memory holds only the article key and the checked line ids, nothing from the list
    // itself.
    NewRoundMemory memory{NewRoundArticleKey{0, -1, 3}, first.checkedLineIds()};

    // Rebuilt from a new download: the same vessels are offered again, checked as they were.
    SaleData again;
    fillDay(again);
    TMergedSaleList list = BuildMergedSaleList(again);
    list.SortLists();
    const TArticle *cod = findArticle(list, *memory.Article);
    QVERIFY(cod);
    NewRoundVessels second = NewRoundVessels::of(*cod);
    // checkLines matches rows by line id, so the rebuilt rows 1 and 2 come back checked as before.
    second.checkLines(memory.LineIds);
    QCOMPARE(checks(second), QStringLiteral(".xx"));

    // A day without the article: nothing is found.
    SaleData empty;
    // A landing list with no lines gives a merged list without the article, and findArticle
    // returns null.
    empty.TLFLandings = std::make_unique<TTLFLandingList>();
    TMergedSaleList none = BuildMergedSaleList(empty);
    QVERIFY(!findArticle(none, *memory.Article));
}

// QtTest's main without a GUI application; no widgets are built here.
QTEST_GUILESS_MAIN(tst_NewRound)
#include "tst_newround.moc"
