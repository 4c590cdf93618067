/*
 * Exercises the sale data model. TTLFLandingList holds landings, their sale lines, and the
 * purchases and details under each line, with id lookups, object keys and per-line and per-landing
 * figures. The tests also cover the functions that apply a modify-sale message to that list, the
 * ordering and selection of lines, and SaleData's floor purchases, buyer lookups and comma-list
 * splitting. Small builders make each record from a few fields and keep its raw bytes, so a test
 * can hand the list whole records or byte streams as a download does. Most update tests start from
 * the same small sale and compare the tree before and after as short text.
 */
#include "auction/session/saledata.h"
#include "support/saleday.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// A small telephone sale:
//   landing 1: line 11 (main, 1000 kg, bought by 7 as purchase 101), line 12 (sampled, detail 201)
//   landing 2: line 21
TLandingImage landing(qint32 id, qint32 sortGroup = 0, qint32 sortNo = 0, double fishingStart = 0,
                      bool cancelled = false)
{
    // Vessel name, vessel code and place all derive from the id, so two landings differ in
    // caption; sort group, sort number and fishing start feed the line-ordering tests.
    TTLFLandingRec r;
    r.Id = id;
    r.FishingStart = fishingStart;
    r.SortNo = sortNo;
    r.Cancelled = cancelled;
    r.VesselName = QStringLiteral("Skip %1").arg(id);
    r.VesselCode = QStringLiteral("VA %1").arg(id);
    r.PlaceId = id;
    r.SortGroup = sortGroup;
    return TLandingImage::of(r);
}

// Every line is of the same fish and fish group; by default it is a main line of 1000 kg with no
// minimum price, so a test sets only what it checks.
TSaleLineImage line(qint32 id, qint32 landingId, qint32 lineNo = 1, bool main = true, double qty = 1000,
                    double minPrice = 0, bool sampled = false)
{
    TTLFSaleLineRec r;
    r.Id = id;
    r.FishId = 3;
    r.FishName = QStringLiteral("Toskur");
    r.FishGroupId = 1;
    r.MainSpecies = main;
    r.MinPrice = minPrice;
    r.Sampled = sampled;
    r.Qty = qty;
    r.LandingId = landingId;
    r.LineNo = lineNo;
    return TSaleLineImage::of(r);
}

// The buyer name is built from the buyer number; the default is 100 kg at 10.
TPurchaseImage purchase(qint32 id, qint32 lineId, qint32 buyerNo = 7, double qty = 100, double price = 10)
{
    TTLFPurchaseRec r;
    r.LineId = lineId;
    r.Id = id;
    r.BuyerNo = buyerNo;
    r.BuyerName = QStringLiteral("Keypari %1").arg(buyerNo);
    r.Qty = qty;
    r.Price = price;
    return TPurchaseImage::of(r);
}

// Every detail is 50 kg of a second fish; only the id and the line it names vary.
TDetailImage detail(qint32 id, qint32 lineId)
{
    TStikkDetailsRec r;
    r.Id = id;
    r.LineId = lineId;
    r.FishId = 4;
    r.FishName = QStringLiteral("Hýsa");
    r.Qty = 50;
    return TDetailImage::of(r);
}

// Builds exactly the sale drawn above; lines go in after their landing, and purchases and details
// after their line, since the list refuses children whose parent it cannot find.
void fillSmallSale(TTLFLandingList &list)
{
    list.AddLanding(landing(1));
    list.AddLanding(landing(2));
    list.AddLine(line(11, 1, 1));
    list.AddLine(line(12, 1, 2, false, 500, 0, true));
    list.AddLine(line(21, 2, 1));
    list.AddPurchase(purchase(101, 11));
    list.AddDetail(detail(201, 12));
}

// "1[11(p101) 12(d201)] 2[21]": landings (cancelled marked "!"), their lines, purchases, details.
QString shape(const TTLFLandingList &list)
{
    // Walks everything in list order, so the text also shows order; a line with nothing under it
    // prints without parentheses, and an empty landing prints as "3[]".
    QStringList landings;
    for (const auto &l : list.Landings()) {
        QStringList lines;
        for (const auto &ln : l->Lines()) {
            QStringList owned;
            for (const auto &p : ln->Purchases())
                owned << QStringLiteral("p%1").arg(p->Id());
            for (const auto &d : ln->Details())
                owned << QStringLiteral("d%1").arg(d->Id());
            lines << QString::number(ln->Id()) + (owned.isEmpty() ? QString() : "(" + owned.join(',') + ")");
        }
        landings << QString::number(l->Id()) + (l->Cancelled() ? "!" : "") + "[" + lines.join(' ') + "]";
    }
    return landings.join(' ');
}

// Count carries the record kind, N1 the action and N2 the id that deletes use; the record bytes
// follow the header.
QByteArray header335(int kind, int action, int id, QByteArray payload = {})
{
    TQlxHeader h;
    h.Opcode = tcModifySaleTLF;
    h.Count = quint16(kind);
    h.N1 = action;
    h.N2 = id;
    return h.toBytes() + payload;
}

// Bytes the client never reads, and the bytes past a short string's length, made non-zero.
QByteArray withGarbage(QByteArray image, const QList<QPair<int, int>> &spans)
{
    // XOR with the index makes each span a run of differing bytes, none zero for these widths, so
    // a byte cleared or shifted on the way through shows in the comparison.
    for (const auto &[offset, width] : spans)
        for (int i = 0; i < width; ++i)
            image[offset + i] = char(0xA5 ^ i);
    return image;
}

// One purchase: kilograms and price per kilogram.
struct Buy
{
    double qty;
    double price;
};
// A line to build in landingFigures: main or not, kilograms offered, minimum price and its
// purchases.
struct LineShape
{
    bool main;
    double qty;
    double minPrice;
    QList<Buy> buys;
};

} // namespace

// Registered so these types can be QTest data columns; TLandingImage serves compareTLFLines.
Q_DECLARE_METATYPE(Buy)
Q_DECLARE_METATYPE(LineShape)
Q_DECLARE_METATYPE(TLandingImage)

class SaleDataTest : public QObject
{
    Q_OBJECT
private slots:
    // For two buyers, 300 + 100 = 400 kg are sold for 300×12 + 100×16 = 5200, leaving 600 of 1000;
    // the average is 5200/400 = 13, and the price status is 13 − 10 = 3, the average minus the
    // minimum.
    void lineFigures_data()
    {
        QTest::addColumn<double>("minPrice");
        QTest::addColumn<QList<Buy>>("buys");
        QTest::addColumn<double>("soldQty");
        QTest::addColumn<double>("soldAmount");
        QTest::addColumn<double>("remaining");
        QTest::addColumn<double>("avgPrice");
        QTest::addColumn<double>("priceStatus");
        // 1000 kg offered each time.
        QTest::newRow("nothing sold: averages are 0") << 12.0 << QList<Buy>{} << 0.0 << 0.0 << 1000.0 << 0.0 << -12.0;
        QTest::newRow("two buyers") << 10.0 << QList<Buy>{{300, 12}, {100, 16}} << 400.0 << 5200.0 << 600.0 << 13.0 << 3.0;
        QTest::newRow("sold out below the minimum") << 20.0 << QList<Buy>{{1000, 18.5}} << 1000.0 << 18500.0 << 0.0
                                                    << 18.5 << -1.5;
    }
    void lineFigures()
    {
        QFETCH(double, minPrice);
        QFETCH(QList<Buy>, buys);
        TTLFLandingList list;
        list.AddLanding(landing(1));
        TTLFSaleLine *l = list.AddLine(line(11, 1, 1, true, 1000, minPrice));
        // Each purchase takes the next id from 101 and uses that id as its buyer number, so buyer
        // 101 is on the line exactly when there is a buy, and buyer 7 never is.
        int id = 100;
        for (const Buy &b : buys) {
            ++id;
            list.AddPurchase(purchase(id, 11, id, b.qty, b.price));
        }
        QFETCH(double, soldQty);
        QCOMPARE(l->SoldQty(), soldQty);
        QFETCH(double, soldAmount);
        QCOMPARE(l->SoldAmount(), soldAmount);
        QFETCH(double, remaining);
        QCOMPARE(l->Remaining(), remaining);
        QFETCH(double, avgPrice);
        QCOMPARE(l->AvgPrice(), avgPrice);
        QFETCH(double, priceStatus);
        QCOMPARE(l->PriceStatus(), priceStatus);
        QCOMPARE(l->HasBuyer(101), !buys.isEmpty());
        QVERIFY(!l->HasBuyer(7));
    }

    void landingFigures_data()
    {
        // Only main lines count, and the minimum is weighted by kilograms offered: (1000×10 +
        // 3000×12)/4000 = 11.5; the average is 17000/4000 = 4.25, and the status is 4.25 − 11.5 =
        // −7.25.
        QTest::addColumn<QList<LineShape>>("lines");
        QTest::addColumn<int>("mainCount");
        QTest::addColumn<double>("mainQty");
        QTest::addColumn<double>("soldAmount");
        QTest::addColumn<double>("soldQty");
        QTest::addColumn<double>("remaining");
        QTest::addColumn<double>("avgPrice");
        QTest::addColumn<double>("minPrice");
        QTest::addColumn<double>("priceStatus");
        // Main: 1000 kg at minimum 10, half sold at 14; 3000 kg at minimum 12, 1000 sold at 10.
        // The other line counts in nothing. Average over the 4000 kg offered, not the 1500 sold.
        QTest::newRow("two main lines and another")
            << QList<LineShape>{{true, 1000, 10, {{500, 14}}}, {false, 800, 50, {{800, 50}}}, {true, 3000, 12, {{1000, 10}}}}
            << 2 << 4000.0 << 17000.0 << 1500.0 << 2500.0 << 4.25 << 11.5 << -7.25;
        // A main line offering 0 kg still counts in MainLineCount, but with no kilograms offered
        // every figure, the averages included, is 0 instead of a division by zero.
        QTest::newRow("main lines offering 0 kg") << QList<LineShape>{{true, 0, 10, {}}, {false, 500, 5, {{500, 9}}}}
                                                  << 1 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("no main lines") << QList<LineShape>{{false, 500, 5, {}}} << 0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0
                                       << 0.0 << 0.0;
    }
    void landingFigures()
    {
        QFETCH(QList<LineShape>, lines);
        TTLFLandingList list;
        const TTLFLanding &l = list.AddLanding(landing(1));
        // Line ids and line numbers both run from 11, and purchase ids from 101, all bought by
        // buyer 7.
        int id = 10, purchaseId = 100;
        for (const LineShape &shape : lines) {
            ++id;
            list.AddLine(line(id, 1, id, shape.main, shape.qty, shape.minPrice));
            for (const Buy &b : shape.buys)
                list.AddPurchase(purchase(++purchaseId, id, 7, b.qty, b.price));
        }
        QFETCH(int, mainCount);
        QCOMPARE(l.MainLineCount(), mainCount);
        // MainLines must hold as many lines as MainLineCount reports, and only main ones.
        QCOMPARE(l.MainLines().size(), qsizetype(l.MainLineCount()));
        for (const TTLFSaleLine *m : l.MainLines())
            QVERIFY(m->MainSpecies());
        QFETCH(double, mainQty);
        QCOMPARE(l.MainQty(), mainQty);
        QFETCH(double, soldAmount);
        QCOMPARE(l.MainSoldAmount(), soldAmount);
        QFETCH(double, soldQty);
        QCOMPARE(l.MainSoldQty(), soldQty);
        QFETCH(double, remaining);
        QCOMPARE(l.MainRemaining(), remaining);
        QFETCH(double, avgPrice);
        QCOMPARE(l.MainAvgPrice(), avgPrice);
        QFETCH(double, minPrice);
        QCOMPARE(l.MainMinPrice(), minPrice);
        QFETCH(double, priceStatus);
        QCOMPARE(l.MainPriceStatus(), priceStatus);
    }

    // The caption is the vessel name and code, each trimmed of blanks and joined by " - ".
    void captionTrimsBothParts()
    {
        TTLFLandingRec r;
        r.Id = 1;
        r.VesselName = QStringLiteral("  Nólsoyar Páll ");
        r.VesselCode = QStringLiteral(" TN 3 ");
        TTLFLandingList list;
        const TTLFLanding &l = list.AddLanding(TLandingImage::of(r));
        QCOMPARE(l.Caption(), QStringLiteral("Nólsoyar Páll - TN 3"));
    }

    // Every byte comes back as it arrived, the unread ones and those past each name included, also
    // after an update replaced the record and after the buyer's name was rewritten.
    void recordsKeepTheirBytes()
    {
        // Each record kind gets its own overwritten spans; one record of each kind is downloaded
        // through the byte-stream adders and must come back unchanged through Image().
        const QByteArray landingBytes = withGarbage(landing(1).Bytes, {{85, 8}, {40, 40}});
        const QByteArray lineBytes = withGarbage(line(11, 1).Bytes, {{4, 12}, {152, 2}, {30, 42}});
        const QByteArray purchaseBytes = withGarbage(purchase(101, 11).Bytes, {{30, 34}});
        const QByteArray detailBytes = withGarbage(detail(201, 11).Bytes, {{20, 44}});
        TTLFLandingList list;
        QCOMPARE(list.AddLandings(landingBytes, 1), 1);
        QCOMPARE(list.AddLines(lineBytes, 1), 1);
        QCOMPARE(list.AddPurchases(purchaseBytes, 1), 1);
        QCOMPARE(list.AddDetails(detailBytes, 1), 1);
        QCOMPARE(list.Items(0).Image(), landingBytes);
        QCOMPARE(list.FindLine(11)->Image(), lineBytes);
        QCOMPARE(list.FindPurchase(101)->Image(), purchaseBytes);
        QCOMPARE(list.FindDetail(201)->Image(), detailBytes);

        // A kind-15, action-2 update swaps in a record of 777 kg; both its new bytes and its new
        // quantity must show.
        const QByteArray changedLine = withGarbage(line(11, 1, 1, true, 777).Bytes, {{4, 12}, {152, 2}});
        QVERIFY(ApplyModifySaleTLF(list, TQlxHeader::fromBytes(header335(15, 2, 0)), changedLine));
        QCOMPARE(list.FindLine(11)->Image(), changedLine);
        QCOMPARE(list.FindLine(11)->Qty(), 777.0);

        TTLFPurchase *p = list.FindPurchase(101);
        // A 60-character name is cut to 51; rewriting the name leaves the first 12 bytes and
        // everything from byte 64 on untouched, and a shorter name written afterwards still leaves
        // the bytes from 64 on alone.
        p->SetBuyerName(QString(60, QLatin1Char('x')));
        QCOMPARE(p->BuyerName(), QString(51, QLatin1Char('x')));
        QCOMPARE(p->Image().left(12), purchaseBytes.left(12));
        QCOMPARE(p->Image().mid(64), purchaseBytes.mid(64));
        p->SetBuyerName(QStringLiteral("Jógvan"));
        QCOMPARE(p->BuyerName(), QStringLiteral("Jógvan"));
        QCOMPARE(p->Image().mid(64), purchaseBytes.mid(64));
    }

    void updates_data()
    {
        // Kind 14 is a landing, 15 a sale line, 16 a purchase and 17 a detail; action 0 deletes
        // the id given in the header, while 1 adds and 2 changes the record given, which carries
        // its own id. The changed column is the return value, and logged says whether a warning is
        // expected.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("id");
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("logged");
        const QString before = QStringLiteral("1[11(p101) 12(d201)] 2[21]");
        QTest::newRow("landing deleted with its lines, purchases and details")
            << 14 << 0 << 1 << QByteArray() << "2[21]" << true << false;
        QTest::newRow("landing delete of an unknown id") << 14 << 0 << 9 << QByteArray() << before << false << true;
        QTest::newRow("landing added") << 14 << 1 << 0 << landing(3).Bytes << before + " 3[]" << true << false;
        // A repeated id is an anomaly worth a log line; the first landing stays the one found.
        QTest::newRow("landing added with an id already there")
            << 14 << 1 << 0 << landing(1).Bytes << before + " 1[]" << true << true;
        QTest::newRow("landing changed keeps its lines")
            << 14 << 2 << 0 << landing(1, 0, 0, 0, true).Bytes << "1![11(p101) 12(d201)] 2[21]" << true << false;
        QTest::newRow("landing change of an unknown id") << 14 << 2 << 0 << landing(9).Bytes << before << false << true;
        QTest::newRow("landing added from a short record") << 14 << 1 << 0 << landing(3).Bytes.left(100) << before << false << true;
        QTest::newRow("sale line deleted") << 15 << 0 << 12 << QByteArray() << "1[11(p101)] 2[21]" << true << false;
        QTest::newRow("sale line delete of an unknown id") << 15 << 0 << 99 << QByteArray() << before << false << true;
        QTest::newRow("sale line added") << 15 << 1 << 0 << line(22, 2, 2).Bytes << "1[11(p101) 12(d201)] 2[21 22]" << true << false;
        QTest::newRow("sale line added to an unknown landing") << 15 << 1 << 0 << line(22, 9).Bytes << before << false << true;
        // The line's landing id becomes 2, but it stays under landing 1, so the shape is unchanged
        // while the call still reports a change.
        QTest::newRow("sale line changed to another landing stays")
            << 15 << 2 << 0 << line(11, 2, 5).Bytes << before << true << false;
        QTest::newRow("sale line change of an unknown id") << 15 << 2 << 0 << line(99, 1).Bytes << before << false << true;
        QTest::newRow("purchase added") << 16 << 1 << 0 << purchase(102, 21).Bytes
                                        << "1[11(p101) 12(d201)] 2[21(p102)]" << true << false;
        QTest::newRow("purchase added to an unknown line") << 16 << 1 << 0 << purchase(102, 99).Bytes << before << false << true;
        // Deletes and changes of purchases return false without a warning, unlike unknown ids of
        // the other kinds.
        QTest::newRow("purchase delete does nothing") << 16 << 0 << 101 << purchase(101, 11).Bytes << before << false << false;
        QTest::newRow("purchase change does nothing") << 16 << 2 << 0 << purchase(101, 21).Bytes << before << false << false;
        QTest::newRow("detail deleted") << 17 << 0 << 201 << QByteArray() << "1[11(p101) 12] 2[21]" << true << false;
        QTest::newRow("detail delete of an unknown id") << 17 << 0 << 999 << QByteArray() << before << false << true;
        QTest::newRow("detail added to a line that is not sampled")
            << 17 << 1 << 0 << detail(202, 21).Bytes << "1[11(p101) 12(d201)] 2[21(d202)]" << true << false;
        QTest::newRow("detail added to an unknown line") << 17 << 1 << 0 << detail(202, 99).Bytes << before << false << true;
        QTest::newRow("detail changed") << 17 << 2 << 0 << detail(201, 21).Bytes << before << true << false;
        QTest::newRow("detail change of an unknown id") << 17 << 2 << 0 << detail(999, 12).Bytes << before << false << true;
        QTest::newRow("unknown action") << 15 << 3 << 11 << line(11, 1).Bytes << before << false << true;
        // An unknown kind is ignored silently, while an unknown action on a known kind is logged.
        QTest::newRow("unknown kind") << 18 << 0 << 1 << QByteArray() << before << false << false;
    }
    void updates()
    {
        QFETCH(int, kind);
        QFETCH(int, action);
        QFETCH(int, id);
        QFETCH(QByteArray, record);
        QFETCH(QString, after);
        QFETCH(bool, changed);
        QFETCH(bool, logged);
        TTLFLandingList list;
        fillSmallSale(list);
        // A logged row expects one warning starting "Sale update: " or "Sale list: "; any other
        // row fails on any warning at all.
        if (logged)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Sale (update|list): ")));
        else
            QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        QCOMPARE(ApplyModifySaleTLF(list, TQlxHeader::fromBytes(header335(kind, action, id)), record), changed);
        QCOMPARE(shape(list), after);
    }

    // What an update changed is what the lookups find afterwards.
    void updatesReachTheLookups()
    {
        TTLFLandingList list;
        fillSmallSale(list);
        TTLFSaleLine *moved = list.FindLine(11);
        QVERIFY(ApplySaleLineUpdate(list, 2, 0, line(11, 2, 5, true, 300)));
        QCOMPARE(list.FindLine(11), moved);
        QCOMPARE(moved->Landing(), list.FindLanding(1));
        QCOMPARE(moved->LandingId(), 2);
        QCOMPARE(moved->Purchases().size(), size_t(1));

        QVERIFY(ApplyDetailUpdate(list, 2, 0, detail(201, 21)));
        QCOMPARE(list.FindDetail(201)->Line(), list.FindLine(12));
        QCOMPARE(list.FindDetail(201)->LineId(), 21);

        // A landing that takes another id is found by the new one only.
        TLandingImage renamed = landing(2);
        // The landing is first applied unchanged; ReplaceLanding then gives it id 5, the object
        // stays the same, and the id lookup follows the new id.
        QVERIFY(ApplyLandingUpdate(list, 2, 0, renamed));
        TTLFLandingRec fields = renamed.Fields;
        fields.Id = 5;
        TTLFLanding *l2 = list.FindLanding(2);
        list.ReplaceLanding(l2, TLandingImage::of(fields));
        QCOMPARE(list.FindLanding(2), nullptr);
        QCOMPARE(list.FindLanding(5), l2);
    }

    // After a removal no lookup, key or index reaches a freed object (run under ASan as well).
    void removalLeavesNothingBehind()
    {
        TTLFLandingList list;
        fillSmallSale(list);
        const quint64 key11 = list.FindLine(11)->Key();
        const quint64 key12 = list.FindLine(12)->Key();
        const quint64 key21 = list.FindLine(21)->Key();
        QVERIFY(ApplyLandingUpdate(list, 0, 1, std::nullopt));
        QCOMPARE(list.FindLanding(1), nullptr);
        QCOMPARE(list.FindLine(11), nullptr);
        QCOMPARE(list.FindLine(12), nullptr);
        QCOMPARE(list.FindPurchase(101), nullptr);
        QCOMPARE(list.FindDetail(201), nullptr);
        QCOMPARE(list.LineByKey(key11), nullptr);
        QCOMPARE(list.LineByKey(key12), nullptr);
        QCOMPARE(list.LineByKey(key21), list.FindLine(21));

        // Ids come back in new objects: the old keys still find nothing.
        list.AddLanding(landing(1));
        list.AddLine(line(11, 1));
        QVERIFY(list.FindLine(11));
        // A re-added line with the same id is a new object with a new key, so an old key cannot
        // reach it.
        QVERIFY(list.FindLine(11)->Key() != key11);
        QCOMPARE(list.LineByKey(key11), nullptr);

        // Clear empties the key and id lookups as well as the landings.
        list.Clear();
        QCOMPARE(list.LineByKey(key21), nullptr);
        QCOMPARE(list.FindLine(21), nullptr);
        QCOMPARE(list.Count(), 0);
    }

    // With an id given twice the first in list order counts, as a scan would find it, also when
    // the later copy was added first or the first one goes away.
    void duplicateIdsFindTheFirstInListOrder()
    {
        TTLFLandingList list;
        list.AddLanding(landing(1));
        list.AddLanding(landing(2));
        TTLFSaleLine *later = list.AddLine(line(5, 2));
        TTLFSaleLine *earlier = list.AddLine(line(5, 1));
        QCOMPARE(list.FindLine(5), earlier);
        TTLFPurchase *p = list.AddPurchase(purchase(9, 5));
        QCOMPARE(p->Line(), earlier);
        // A second landing 1 goes to the end; Items(0) stays the one found until it is removed.
        TTLFLanding &copy = list.AddLanding(landing(1));
        QCOMPARE(list.FindLanding(1), &list.Items(0));
        list.RemoveLine(earlier);
        QCOMPARE(list.FindLine(5), later);
        list.RemoveLanding(&list.Items(0));
        QCOMPARE(list.FindLanding(1), &copy);
    }

    // A server that gives thousands of lines one id (and purchases on it): the repeats are one log
    // line per download step, and every lookup still finds the first line in list order, also
    // when a line with that id is added later to an earlier landing.
    void manyLinesWithOneIdLogOnceAndFindTheFirst()
    {
        TTLFLandingList list;
        for (qint32 id : {1, 2, 3})
            list.AddLanding(landing(id));
        QByteArray lines;
        // Even i goes to landing 2 and odd i to landing 3, with line number i, so the first in
        // list order is i = 0 in landing 2; the 2999 repeats give a single summed warning.
        for (int i = 0; i < 3000; ++i)
            lines += line(5, i % 2 ? 3 : 2, i).Bytes;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Sale list: 2999 sale lines repeat the id")));
        QCOMPARE(list.AddLines(lines, 3000), 3000);
        const TTLFSaleLine *firstOfLanding2 = list.FindLine(5);
        QCOMPARE(firstOfLanding2->LandingId(), 2);
        QCOMPARE(firstOfLanding2->LineNo(), 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("a sale line with id 5 is there already")));
        // Landing 1 precedes both others, so this single line now wins the lookup, and it gets its
        // own warning.
        TTLFSaleLine *inLanding1 = list.AddLine(line(5, 1, 99));
        QCOMPARE(list.FindLine(5), inLanding1);
        QByteArray purchases;
        // All 1000 purchases with id 70 attach to the line found, the first of them is the one
        // found by id, and removing the line takes every one away.
        for (int i = 0; i < 1000; ++i)
            purchases += purchase(70, 5).Bytes;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Sale list: 999 purchases repeat the id")));
        QCOMPARE(list.AddPurchases(purchases, 1000), 1000);
        QCOMPARE(inLanding1->Purchases().size(), size_t(1000));
        QCOMPARE(list.FindPurchase(70), inLanding1->Purchases().front().get());
        list.RemoveLine(inLanding1);
        QCOMPARE(list.FindLine(5), firstOfLanding2);
        QCOMPARE(list.FindPurchase(70), nullptr);
    }

    // Kilograms and kroner beyond any sale are a bad record: dropped and logged, never summed.
    void purchaseBeyondAnySaleIsDropped_data()
    {
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("price");
        // Each row goes past a magnitude of a billion in quantity or price; the last check shows
        // that 1e9 kg at 1e9 kr is still accepted.
        QTest::newRow("1e308 kg at 1e308 kr") << 1e308 << 1e308;
        QTest::newRow("a quantity over a billion kg") << 1.5e9 << 10.0;
        QTest::newRow("a price under minus a billion kr") << 100.0 << -2e9;
    }
    void purchaseBeyondAnySaleIsDropped()
    {
        QFETCH(double, qty);
        QFETCH(double, price);
        TTLFLandingList list;
        list.AddLanding(landing(1));
        list.AddLine(line(11, 1));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("beyond any sale; dropped")));
        QCOMPARE(list.AddPurchase(purchase(9, 11, 7, qty, price)), nullptr);
        QCOMPARE(list.FindPurchase(9), nullptr);
        QVERIFY(list.AddPurchase(purchase(10, 11, 7, 1e9, 1e9)));
    }

    void downloadDropsOrphansAndShortRecords()
    {
        TTLFLandingList list;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("short payload of 343 bytes")));
        QCOMPARE(list.AddLandings(landing(1).Bytes + landing(2).Bytes.left(50), 2), 1);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("sale line 12 names landing 9")));
        QCOMPARE(list.AddLines(line(11, 1).Bytes + line(12, 9).Bytes, 2), 1);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("purchase 102 names sale line 99")));
        QCOMPARE(list.AddPurchases(purchase(101, 11).Bytes + purchase(102, 99).Bytes, 2), 1);
        QCOMPARE(shape(list), QStringLiteral("1[11(p101)]"));
    }

    void compareTLFLines_data()
    {
        QTest::addColumn<TLandingImage>("landingA");
        QTest::addColumn<TLandingImage>("landingB");
        QTest::addColumn<int>("lineNoA");
        QTest::addColumn<int>("lineNoB");
        QTest::addColumn<int>("expected");
        // The order is sort group, then sort number, both ascending, then the later fishing start
        // first, then landing id and line number ascending; a negative result puts A first.
        QTest::newRow("sort group first") << landing(9, 1, 9) << landing(1, 2, 0) << 9 << 1 << -1;
        QTest::newRow("then sort number") << landing(9, 1, 1) << landing(1, 1, 2) << 9 << 1 << -1;
        QTest::newRow("then the later trip first") << landing(1, 1, 1, 45001) << landing(2, 1, 1, 45002) << 1 << 1 << 1;
        QTest::newRow("then the landing id") << landing(3, 1, 1, 45001) << landing(2, 1, 1, 45001) << 1 << 1 << 1;
        QTest::newRow("then the line number") << landing(3) << landing(3) << 2 << 1 << 1;
        QTest::newRow("all equal") << landing(3) << landing(3) << 1 << 1 << 0;
    }
    void compareTLFLines()
    {
        QFETCH(TLandingImage, landingA);
        QFETCH(TLandingImage, landingB);
        QFETCH(int, expected);
        TTLFLandingList list;
        list.AddLanding(landingA);
        // When both rows use the same landing id, it is added once and both lines go under it.
        const bool same = landingA.Fields.Id == landingB.Fields.Id;
        if (!same)
            list.AddLanding(landingB);
        QFETCH(int, lineNoA);
        const TTLFSaleLine *a = list.AddLine(line(1, landingA.Fields.Id, lineNoA));
        QFETCH(int, lineNoB);
        const TTLFSaleLine *b = list.AddLine(line(2, landingB.Fields.Id, lineNoB));
        QCOMPARE(CompareTLFLines(*a, *b), expected);
        // Swapping the arguments must flip the sign, so the order is antisymmetric.
        QCOMPARE(CompareTLFLines(*b, *a), -expected);
    }

    void selectTLFLines()
    {
        TTLFLandingList list;
        // Landing 1 comes after landing 2 in the order (later sort number); landings 3 and 4 share
        // group and number, so the later trip (4) comes first.
        list.AddLanding(landing(1, 0, 5));
        list.AddLanding(landing(2, 0, 1));
        list.AddLanding(landing(3, 1, 0, 45001));
        list.AddLanding(landing(4, 1, 0, 45002));
        // Line number 2 is added before 1, so the selection must sort by line number instead of
        // keeping insertion order; each landing's third line is not a main line.
        for (int l = 1; l <= 4; ++l) {
            list.AddLine(line(10 * l + 2, l, 2, true));
            list.AddLine(line(10 * l + 1, l, 1, true));
            list.AddLine(line(10 * l + 3, l, 3, false));
        }
        const auto ids = [&](TLFLineKind kind) {
            QList<int> out;
            for (const TTLFSaleLine *l : SelectTLFLines(&list, kind))
                out << l->Id();
            return out;
        };
        QCOMPARE(ids(TLFLineKind::MainValid), (QList<int>{21, 22, 11, 12, 41, 42, 31, 32}));
        QCOMPARE(ids(TLFLineKind::OtherValid), (QList<int>{23, 13, 43, 33}));
        QCOMPARE(ids(TLFLineKind::MainCancelled), QList<int>{});

        // Cancelling landing 2 moves its main lines to MainCancelled and takes its other line out
        // of OtherValid.
        QVERIFY(ApplyLandingUpdate(list, 2, 0, landing(2, 0, 1, 0, true)));
        QCOMPARE(ids(TLFLineKind::MainValid), (QList<int>{11, 12, 41, 42, 31, 32}));
        QCOMPARE(ids(TLFLineKind::MainCancelled), (QList<int>{21, 22}));
        QCOMPARE(ids(TLFLineKind::OtherValid), (QList<int>{13, 43, 33}));
        QVERIFY(SelectTLFLines(nullptr, TLFLineKind::MainValid).isEmpty());
    }

    void floorLookups()
    {
        const SaleDay day = makeSaleDay(SaleDaySize::small());
        SaleData data;
        // Before the day is loaded, lookups on the empty SaleData return null and empty strings.
        QCOMPARE(data.FindAvr(7000), nullptr);
        QCOMPARE(data.FindBuyerName(3), QString());
        loadSaleDay(day, data);
        // Avr 7001 is in the generated day and 6999 is not; buyer 0 has no name.
        QVERIFY(data.FindAvr(7001));
        QCOMPARE(data.FindAvr(7001)->AvrId, 7001);
        QCOMPARE(data.FindAvr(6999), nullptr);
        QCOMPARE(data.FindBuyerName(3), QStringLiteral("Keypari 3"));
        QCOMPARE(data.FindBuyerName(0), QString());
        QCOMPARE(data.FishGroupNameOf(2), QStringLiteral("Bólkur 2"));
        QCOMPARE(data.FishGroupNameOf(99), QString());
    }

    void assignFloorBuyer_data()
    {
        // Rows with count 1 set the buyer, with its name and price, on each listed parti; the row
        // with count 0 also passes buyer 0 and clears the listed partis.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("buyerNo");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QList<int>>("buyersAfter"); // partis 12, 13, 14
        // Recalcs come in order, per parti touched: its previous buyer, if it had one, then the
        // new buyer if not 0, so "12,word,14" gives 5, 8, 8.
        QTest::addColumn<QList<int>>("expectedRecalcs");
        // Parti 12 has buyer 5, 13 and 14 have none.
        QTest::newRow("a word in the list is skipped") << 1 << 8 << "12,word,14" << QList<int>{8, 0, 8}
                                                       << QList<int>{5, 8, 8};
        QTest::newRow("buyer 0 removes and recalculates the previous buyers only")
            << 0 << 0 << "12, 13" << QList<int>{0, 0, 0} << QList<int>{5};
        QTest::newRow("blanks and quotes separate entries") << 1 << 8 << " \"13\" 14 " << QList<int>{5, 8, 8}
                                                           << QList<int>{8, 8};
        QTest::newRow("unknown partis change nothing") << 1 << 8 << "99,-1" << QList<int>{5, 0, 0} << QList<int>{};
    }
    void assignFloorBuyer()
    {
        QFETCH(int, buyerNo);
        QFETCH(QList<int>, buyersAfter);
        SaleData data;
        data.Partis = std::make_unique<TPartiList>();
        data.Buyers = std::make_unique<TBuyerList>();
        data.Buyers->Add(TBuyer{5, QStringLiteral("Fyrri")});
        for (int id = 12; id <= 14; ++id) {
            TParti p;
            p.PartiId = id;
            p.BuyerNo = id == 12 ? 5 : 0;
            p.Price = 1;
            data.Partis->Add(p);
        }
        TQlxHeader h;
        QFETCH(int, count);
        h.Count = quint16(count);
        QFETCH(QString, list);
        const QByteArray payload = TFloorPurchaseHead::payload(buyerNo, QStringLiteral("Nýggi"), 17.5, list);
        const QList<FloorBuyerRecalc> recalcs = data.AssignFloorBuyer(h, payload);
        QList<int> got;
        for (int i = 0; i < 3; ++i) {
            got << data.Partis->Items(i).BuyerNo;
            // The price is checked on partis 13 and 14 only.
            if (data.Partis->Items(i).BuyerNo == buyerNo && buyerNo != 0 && i != 0)
                QCOMPARE(data.Partis->Items(i).Price, 17.5);
        }
        QCOMPARE(got, buyersAfter);
        QList<int> recalcBuyers;
        for (const FloorBuyerRecalc &r : recalcs) {
            recalcBuyers << r.BuyerNo;
            // A recalc for buyer 5 carries the name from the buyer list; any other carries the
            // name from the payload.
            QCOMPARE(r.BuyerName, r.BuyerNo == 5 ? QStringLiteral("Fyrri") : QStringLiteral("Nýggi"));
        }
        QFETCH(QList<int>, expectedRecalcs);
        QCOMPARE(recalcBuyers, expectedRecalcs);
        // A new buyer is added once, by a purchase that sets one.
        QCOMPARE(data.FindBuyerName(8), h.Count == 1 && buyerNo == 8 ? QStringLiteral("Nýggi") : QString());
        QCOMPARE(data.Buyers->Count(), h.Count == 1 ? 2 : 1);
    }

    void assignFloorBuyerWithoutPartisOrHead()
    {
        SaleData data;
        TQlxHeader h;
        h.Count = 1;
        // Without a parti list nothing is assigned, and no buyer list is made.
        QVERIFY(data.AssignFloorBuyer(h, TFloorPurchaseHead::payload(8, "N", 1, "1")).isEmpty());
        QCOMPARE(data.Buyers, nullptr);
        data.Partis = std::make_unique<TPartiList>();
        // Forty bytes are too few for the purchase head, so the call is warned about and ignored,
        // and there is still no buyer list.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Floor purchase: payload of 40 bytes")));
        QVERIFY(data.AssignFloorBuyer(h, QByteArray(40, '\x01')).isEmpty());
        QCOMPARE(data.Buyers, nullptr);
    }

    // Floor lines are found by their running number, in whatever order they were made and added.
    void floorLinesByLineNo()
    {
        // The lines are made in the order early, skipped, late, and the lookups rely on their
        // running numbers following that order, with none at early − 1 or late + 1; skipped is
        // never added.
        TSaleLineGOLV early;
        TSaleLineGOLV skipped;
        TSaleLineGOLV late;
        late.PartiLineNo = 1;
        early.PartiLineNo = 2;
        TSaleLineGOLVList list;
        TSaleLineGOLV &l = list.Add(late);
        TSaleLineGOLV &e = list.Add(early);
        list.Add(late); // the same line again: the first stays the one found
        QCOMPARE(list.FindByLineNo(late.LineNo), &l);
        QCOMPARE(list.FindByLineNo(early.LineNo), &e);
        QCOMPARE(list.FindByLineNo(skipped.LineNo), nullptr);
        QCOMPARE(list.FindByLineNo(late.LineNo + 1), nullptr);
        QCOMPARE(list.FindByLineNo(early.LineNo - 1), nullptr);
        // Sorting by PartiLineNo puts late (1) before early (2), and the lookup by running number
        // still finds each line.
        list.SortByPartiLineNo();
        QCOMPARE(&list.Items(0), &l);
        QCOMPARE(list.FindByLineNo(early.LineNo), &e);
        list.Clear();
        QCOMPARE(list.FindByLineNo(late.LineNo), nullptr);
        QCOMPARE(list.Count(), 0);
    }

    void splitCommaText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("commas") << "12,13,14" << QStringList{"12", "13", "14"};
        // Blanks separate entries like commas, and blanks around a separator make no empty entry,
        // while two commas in a row do; inside quotes a comma is text and a doubled quote is one
        // quote.
        QTest::newRow("blanks around and between") << "  12 , 13  14 " << QStringList{"12", "13", "14"};
        QTest::newRow("empty entries") << "12,,14," << QStringList{"12", "", "14", ""};
        QTest::newRow("quoted with a comma and a quote") << "\"1,2\",\"a\"\"b\"" << QStringList{"1,2", "a\"b"};
        QTest::newRow("empty") << "" << QStringList{};
        // Everything from the first NUL on is ignored.
        QTest::newRow("a NUL ends the text") << QStringLiteral("12,13\u0000,14") << QStringList{"12", "13"};
        QTest::newRow("only a NUL") << QString(QChar(0)) << QStringList{};
    }
    void splitCommaText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, entries);
        QCOMPARE(SplitCommaText(text), entries);
    }

    void generatedDayLoadsWhole()
    {
        const SaleDay day = makeSaleDay(SaleDaySize::small());
        // The small day has fixed counts, and generating it twice gives the same bytes.
        QCOMPARE(day.landings.count, 10);
        QCOMPARE(day.lines.count, 50);
        QCOMPARE(day.partis.count, 20);
        QCOMPARE(makeSaleDay(SaleDaySize::small()).lines.bytes, day.lines.bytes);
        SaleData data;
        loadSaleDay(day, data);
        int lines = 0, purchases = 0, details = 0;
        // Every generated line, purchase and detail must be reachable from a landing, so none was
        // dropped as an orphan or a short record.
        for (const auto &l : data.TLFLandings->Landings())
            for (const auto &ln : l->Lines()) {
                ++lines;
                purchases += int(ln->Purchases().size());
                details += int(ln->Details().size());
            }
        QCOMPARE(lines, day.lines.count);
        QCOMPARE(purchases, day.purchases.count);
        QCOMPARE(details, day.details.count);
        // There is one floor line per parti.
        QCOMPARE(data.GOLVLines->Count(), 20);
        // The selection's order is CompareTLFLines' order, over a day with every kind of tie.
        for (TLFLineKind kind : {TLFLineKind::MainValid, TLFLineKind::MainCancelled, TLFLineKind::OtherValid}) {
            const QList<TTLFSaleLine *> selected = SelectTLFLines(data.TLFLandings.get(), kind);
            // Strictly below zero, so no two selected lines may compare equal.
            for (qsizetype i = 1; i < selected.size(); ++i)
                QVERIFY(CompareTLFLines(*selected[i - 1], *selected[i]) < 0);
        }
    }
};

QTEST_GUILESS_MAIN(SaleDataTest)
#include "tst_saledata.moc"
