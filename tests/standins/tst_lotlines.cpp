// Which of the demo day's telephone lines a bid round sells, from the lot record alone, and how much
// of each the winner buys.
#include "standins/auction_server/lotlines.h"
#include "support/fixtures.h"

#include <QtTest>

namespace {

// Checks how linesOfLot picks the telephone lines a lot record sells and how sharesOfLot splits
// the bought kg over them, against the demo scenario's telephone sale loaded fresh for each case.
// Lot records are built as JSON with LotText, MainSpecies, RemainingQty, Quantity and Ships, and
// variants of the demo sale come from editing its lines, landings or purchases before the call.
// linesOfLot returns the chosen line ids with a reason, and sharesOfLot returns the kg each line
// gives. demoSale stops the whole run with qFatal if the scenario does not load or holds no
// telephone sale.
TelephoneSale demoSale()
{
    QString error;
    auto s = AuctionScenario::load(fixtures::demoScenarioPath(), &error);
    if (!s || !s->telephoneSale)
        qFatal("demo scenario: %s", qPrintable(error));
    return *s->telephoneSale;
}

// The vessel list line of a landing as the dialog writes it: the day is the one fishing ended,
// "dd-mm" (empty when it did not say), which for the demo's landings is today.
QString shipsLine(const QString &caption, const QString &remark, const QString &day = QDate::currentDate().toString(QStringLiteral("dd-MM")))
{
    // With an empty day and remark the line ends in two blanks after the caption; the default day
    // is taken from the current date at each call, so rows and sale agree only when run on the
    // same day.
    return QStringLiteral("- ") + caption + QLatin1Char(' ') + day + QLatin1Char(' ') + remark;
}

// The demo day with Sjúrðarberg's fishing ended three days before it landed (LandingTime today)
// and Norðborg's without an end of fishing, its cod remarked on.
TelephoneSale saleFishedEarlier()
{
    TelephoneSale sale = demoSale();
    for (QJsonObject &line : sale.lines)
        if (line.value("Id").toInt() == 1005)
            line.insert("LineRemark", "Smáur");
    for (QJsonObject &landing : sale.landings) {
        if (landing.value("Id").toInt() == 701)
            landing.insert("FishingEnd", QDate::currentDate().addDays(-3).toString(Qt::ISODate));
        else if (landing.value("Id").toInt() == 702)
            landing.insert("FishingEnd", 0);
    }
    return sale;
}

} // namespace

class TestLotLines : public QObject
{
    Q_OBJECT
private slots:
    void linesOfLot_data();
    void linesOfLot();
    void vesselsByTheDayFishingEnded_data();
    void vesselsByTheDayFishingEnded();
    void soldOutAndCancelledLinesAreNotSold();
    void shares_data();
    void shares();
};

// The demo day: Toskur 1001 (Sjúrðarberg, 2200 kg unsold) and 1005 (Norðborg, 3100), Hýsa 1002
// (Sjúrðarberg, 1300), Upsi 1004 (Norðborg, 8800), Longa 1003 (by-catch, 350), Kalvi 1006 (sampled,
// 500), Brosma 1007 (by-catch, 420).
void TestLotLines::linesOfLot_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("mainSpecies");
    QTest::addColumn<double>("remaining");
    QTest::addColumn<QString>("ships");
    QTest::addColumn<QList<qint32>>("lines");
    // Suffix the dialog appends to a main-species lot's text; rows using it also set MainSpecies.
    const QString main = QStringLiteral(" (høvuðsfiskaslag)");
    QTest::newRow("main-species line: species and vessel")
        << "Upsi Norðborg" + main << true << 8800.0 << QString() << QList<qint32>{1004};
    // With the same text, RemainingQty chooses among the species' lines: 3100 matches 1005, while
    // 0 matches none and falls back to the first line, 1001.
    QTest::newRow("main-species node: the line with the lot's unsold kg")
        << "Toskur" + main << true << 3100.0 << QString() << QList<qint32>{1005};
    QTest::newRow("main-species node: the first line when no kg fits")
        << "Toskur" + main << true << 0.0 << QString() << QList<qint32>{1001};
    QTest::newRow("telephone line: species and landing")
        << "Hýsa (Sjúrðarberg - KG 690)" << false << 1300.0 << QString() << QList<qint32>{1002};
    // An article takes every unsold line of the species, 1001 and 1005, whose unsold kg sum to
    // 5300.
    QTest::newRow("article: every unsold line of the species")
        << "Toskur" << false << 5300.0 << QString() << QList<qint32>{1001, 1005};
    // Matching trims the text, ignores case and collapses runs of blanks.
    QTest::newRow("case and blanks of the text do not matter")
        << "  upsi   NORÐBORG  " << false << 0.0 << QString() << QList<qint32>{1004};
    // Species names match whole words only, so a longer word names no species.
    QTest::newRow("a species name inside another word names nothing")
        << "Upsin" << false << 0.0 << QString() << QList<qint32>{};
    QTest::newRow("a main-species lot takes no by-catch line")
        << "Longa" + main << true << 350.0 << QString() << QList<qint32>{};
    QTest::newRow("by-catch sold on its own")
        << "Longa (Sjúrðarberg - KG 690)" << false << 350.0 << QString() << QList<qint32>{1003};
    // When the text names no species, the lot's unsold kg alone decides: 8800 matches only 1004,
    // and 1234 matches no line, giving none.
    QTest::newRow("text rewritten by the holder: the line with the lot's unsold kg")
        << "Dagsins besta keyp" << true << 8800.0 << QString() << QList<qint32>{1004};
    QTest::newRow("text rewritten, no line with that kg: none")
        << "Dagsins besta keyp" << true << 1234.0 << QString() << QList<qint32>{};
    QTest::newRow("empty text and no kg: none") << QString() << false << 0.0 << QString() << QList<qint32>{};
    // The Ships field overrides the text: each line of it names a vessel, and a last line cut to
    // 12 characters still holds the vessel's name, so both lines are chosen.
    QTest::newRow("vessel by vessel, the last line cut short by the record")
        << "Toskur (2 bátar)" << false << 5300.0
        << shipsLine("Sjúrðarberg - KG 690", "Stórur") + "\r\n" + shipsLine("Norðborg - TN 320", QString()).left(12)
        << QList<qint32>{1001, 1005};
    QTest::newRow("vessel by vessel, one vessel")
        << "Toskur (2 bátar)" << false << 3100.0 << shipsLine("Norðborg - TN 320", QString()) << QList<qint32>{1005};
    // When no vessel in Ships belongs to the sale, the choice falls back to the text, here an
    // article taking both cod lines.
    QTest::newRow("vessels the sale does not hold: the text decides")
        << "Toskur" << false << 0.0 << "- Gamli Jón - VA 1 01-01 x" << QList<qint32>{1001, 1005};
}

void TestLotLines::linesOfLot()
{
    QFETCH(QString, text);
    QFETCH(bool, mainSpecies);
    QFETCH(double, remaining);
    QFETCH(QString, ships);
    QFETCH(QList<qint32>, lines);
    // Quantity is set equal to RemainingQty so picking sees one kg figure.
    const QJsonObject lot{{"LotText", text}, {"MainSpecies", mainSpecies}, {"RemainingQty", remaining},
                          {"Quantity", remaining}, {"Ships", ships}};
    const LotLines tie = ::linesOfLot(demoSale(), lot);
    QCOMPARE(tie.lineIds, lines);
    // Every outcome, including no line at all, carries a reason.
    QVERIFY(!tie.reason.isEmpty());
}

// The dialog names each landing by the day its fishing ended, whatever day it landed.
void TestLotLines::vesselsByTheDayFishingEnded_data()
{
    QTest::addColumn<bool>("mainSpecies");
    QTest::addColumn<QString>("ships");
    QTest::addColumn<QList<qint32>>("lines");
    // The dd-MM day three days back, matching landing 701's changed FishingEnd; the second
    // vessel's day is empty because its landing has no end of fishing.
    const QString earlier = QDate::currentDate().addDays(-3).toString(QStringLiteral("dd-MM"));
    const QString both = shipsLine("Sjúrðarberg - KG 690", "Stórur", earlier) + "\r\n"
        + shipsLine("Norðborg - TN 320", "Smáur", QString());
    QTest::newRow("every vessel of an article") << false << both << QList<qint32>{1001, 1005};
    QTest::newRow("every vessel of a main species") << true << both << QList<qint32>{1001, 1005};
    QTest::newRow("the vessel without an end of fishing")
        << true << shipsLine("Norðborg - TN 320", "Smáur", QString()) << QList<qint32>{1005};
}

void TestLotLines::vesselsByTheDayFishingEnded()
{
    QFETCH(bool, mainSpecies);
    QFETCH(QString, ships);
    QFETCH(QList<qint32>, lines);
    const QJsonObject lot{{"LotText", "Toskur (2 bátar)"}, {"MainSpecies", mainSpecies}, {"RemainingQty", 5300},
                          {"Quantity", 5300}, {"Ships", ships}};
    // Once Ships matches, the reason is the same fixed text whether MainSpecies is set or not.
    const LotLines tie = ::linesOfLot(saleFishedEarlier(), lot);
    QCOMPARE(tie.lineIds, lines);
    QCOMPARE(tie.reason, QStringLiteral("the vessels of the lot"));
}

void TestLotLines::soldOutAndCancelledLinesAreNotSold()
{
    const QJsonObject lot{{"LotText", "Upsi Norðborg (høvuðsfiskaslag)"}, {"MainSpecies", true}, {"RemainingQty", 8800}};
    TelephoneSale sale = demoSale();
    sale.purchases.append(QJsonObject{{"Id", 9001}, {"LineId", 1004}, {"BuyerNo", 102}, {"Qty", 8800}, {"Price", 9.5}});
    QCOMPARE(lineRemaining(sale, 1004), 0.0);
    QVERIFY(::linesOfLot(sale, lot).lineIds.isEmpty());
    QVERIFY(sharesOfLot(sale, {1004}, lot).isEmpty()); // sold out between activation and result

    sale = demoSale();
    for (QJsonObject &landing : sale.landings)
        if (landing.value("Id").toInt() == 702)
            landing.insert("Cancelled", true);
    QVERIFY(::linesOfLot(sale, lot).lineIds.isEmpty());
    // The article's round keeps the line of the landing that is still valid.
    QCOMPARE(::linesOfLot(sale, QJsonObject{{"LotText", "Toskur"}}).lineIds, QList<qint32>{1001});
}

// In these rows the wanted kg is RemainingQty when positive, otherwise Quantity, otherwise
// everything unsold; it is filled from the lines in the given order, each capped at its unsold kg,
// so 3000 over 1001 and 1005 gives 2200 then 800.
void TestLotLines::shares_data()
{
    QTest::addColumn<double>("quantity");
    QTest::addColumn<double>("remaining");
    QTest::addColumn<QList<qint32>>("lines");
    QTest::addColumn<QList<double>>("kg");
    // 1001 has 2200 kg unsold, 1005 3100.
    QTest::newRow("the lot's unsold kg, below the lot's kg") << 4200.0 << 2200.0 << QList<qint32>{1001} << QList<double>{2200};
    QTest::newRow("only a quantity") << 800.0 << 0.0 << QList<qint32>{1001} << QList<double>{800};
    QTest::newRow("no quantity: everything unsold") << 0.0 << 0.0 << QList<qint32>{1001, 1005} << QList<double>{2200, 3100};
    QTest::newRow("spread over the lines in order") << 3000.0 << 3000.0 << QList<qint32>{1001, 1005} << QList<double>{2200, 800};
    QTest::newRow("never more than a line has") << 9999.0 << 9999.0 << QList<qint32>{1001} << QList<double>{2200};
    // NaN and infinity are treated as zero, so the lot takes all 2200 unsold kg of 1001.
    QTest::newRow("a number that is not one counts as none")
        << qQNaN() << qInf() << QList<qint32>{1001} << QList<double>{2200};
    // An id the sale does not hold yields no share at all, not a zero share.
    QTest::newRow("a line the day does not hold gets nothing") << 0.0 << 0.0 << QList<qint32>{4242} << QList<double>{};
}

void TestLotLines::shares()
{
    QFETCH(double, quantity);
    QFETCH(double, remaining);
    QFETCH(QList<qint32>, lines);
    QFETCH(QList<double>, kg);
    const QList<LineShare> shares =
        sharesOfLot(demoSale(), lines, QJsonObject{{"Quantity", quantity}, {"RemainingQty", remaining}});
    QList<double> got;
    // Collects the kg in the order the shares come back, so the comparison also checks the order.
    for (const LineShare &s : shares)
        got.append(s.qty);
    QCOMPARE(got, kg);
}

QTEST_GUILESS_MAIN(TestLotLines)
#include "tst_lotlines.moc"
