// What the four lists show, how they sort and search, and the summary beside them: pure functions
// and the list model over a small set of certificates in every state and kind.
#include "certificate/app/certlistmodel.h"
#include "certificate/app/totalreport.h"

#include "certfixture.h"

#include <QAbstractItemModelTester>
#include <QtTest>

namespace {

// Builds one shared vector of rows, one per certificate in fixture order, by MakeCertRow. Each
// model's refill picks its own list's rows from it, so one snapshot can feed all four lists, as
// captionsAndColumns and search do.
CertListModel::Snapshot snapshotOf(const std::vector<std::unique_ptr<TGenericSertificate>> &set)
{
    auto rows = std::make_shared<std::vector<CertRow>>();
    for (const auto &c : set)
        rows->push_back(MakeCertRow(*c));
    return rows;
}

// Reads the shown text of column col for each row in the model's current order. A comparison of
// the result therefore checks both the cells and the sort.
QStringList column(const CertListModel &model, int col)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << model.data(model.index(r, col)).toString();
    return out;
}

} // namespace

class TestCertLists : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before every test, so the dates and numbers the rows format ("10-03-2024 10:20",
    // "2.000") come out in one known format.
    void initTestCase() { ScreenFormat::reset(); }
    void cellTexts_data();
    void cellTexts();
    void captionsAndColumns();
    void defaultOrderAndHeaderClicks();
    void linesSortAsText();
    void search_data();
    void search();
    void summary();
};

// Each row names a certificate by its index in certfixture::smallSet(), a column, and the exact
// text MakeCertRow gives for that cell.
void TestCertLists::cellTexts_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::newRow("number") << 0 << int(CertColumn::Number) << "9";
    QTest::newRow("creation date with time") << 0 << int(CertColumn::RegDate) << "10-03-2024 10:20";
    QTest::newRow("kind advanced") << 0 << int(CertColumn::Kind) << "advanced";
    QTest::newRow("kind simple") << 1 << int(CertColumn::Kind) << "simple";
    // An invoice number of 0 is shown as an empty cell, not as "0".
    QTest::newRow("invoice 0 is empty") << 0 << int(CertColumn::InvoiceNo) << "";
    QTest::newRow("invoice number") << 1 << int(CertColumn::InvoiceNo) << "4711";
    // The Lines column depends on the kind: an advanced certificate shows its catch row count, a
    // simple one shows "products/vessels".
    QTest::newRow("advanced lines: catch rows") << 0 << int(CertColumn::Lines) << "3";
    QTest::newRow("simple lines: products/vessels") << 1 << int(CertColumn::Lines) << "3/2";
    QTest::newRow("country UK") << 0 << int(CertColumn::Country) << "UK";
    QTest::newRow("country Japan") << 2 << int(CertColumn::Country) << "Japan";
    // A weight of 2000 is shown with "." as the thousands separator.
    QTest::newRow("weight with thousands separator") << 0 << int(CertColumn::Weight) << "2.000";
    QTest::newRow("sent date") << 4 << int(CertColumn::SentDate) << "03-05-2024 14:00";
    QTest::newRow("document number") << 5 << int(CertColumn::DocumentNo) << "2024-0815";
    QTest::newRow("rejected by") << 6 << int(CertColumn::RejectedBy) << "Hanna Olsen";
}

// Checks MakeCertRow directly, without a model, so these texts hold whatever list the row later
// lands in.
void TestCertLists::cellTexts()
{
    QFETCH(int, index);
    QFETCH(int, column);
    QFETCH(QString, text);
    // The set is built again for each data row, so one row cannot change what the next one reads.
    const auto set = certfixture::smallSet();
    QCOMPARE(MakeCertRow(*set[size_t(index)]).cell(CertColumn(column)), text);
}

void TestCertLists::captionsAndColumns()
{
    // One snapshot serves all four models; each takes only the certificates of its own state.
    const auto snapshot = snapshotOf(certfixture::smallSet());
    const QStringList expected{QString::fromUtf8("Opnar veiðuváttanir (3)"),
                               QString::fromUtf8("Veiðuváttanir ið bíða eftir góðtøku (2)"),
                               QString::fromUtf8("Veiðuváttanir góðkendar (1)"),
                               QString::fromUtf8("Veiðuváttanir avvístar (2)")};
    // CertList(i) for i from 0 to 3 follows the order of the expected captions: open, waiting,
    // confirmed, rejected. Each caption carries its list's row count, for example (3) for the
    // three open certificates.
    for (int i = 0; i < 4; ++i) {
        CertListModel model{CertList(i)};
        // The tester watches the model while refill runs and turns any inconsistent model signal
        // or index into a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // An empty search with the panel hidden filters nothing.
        model.refill(snapshot, QString(), false);
        QCOMPARE(ListCaption(CertList(i), model.rowCount()), expected[i]);
    }
    // The header texts need no refill, so a model with no rows is enough to read all eleven
    // confirmed-list columns.
    CertListModel confirmed(CertList::Confirmed);
    QStringList headers;
    for (int c = 0; c < confirmed.columnCount(); ++c)
        headers << confirmed.headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{"Nummar", "Stovna tann", "Slag", "Send tann", QString::fromUtf8("Góðtikin tann"),
                                   "Document number", "Fakturanummar", "Linjur", QString::fromUtf8("Viðmerking"), "Land",
                                   "Kg."}));
    // The rejected list has its own layout: column 6 holds the rejection reason and column 11
    // holds the weight, captioned without the dot.
    CertListModel rejected(CertList::Rejected);
    QCOMPARE(rejected.headerData(6, Qt::Horizontal).toString(), QStringLiteral("Grundgeving"));
    QCOMPARE(rejected.headerData(11, Qt::Horizontal).toString(), QStringLiteral("Kg"));
}

void TestCertLists::defaultOrderAndHeaderClicks()
{
    const auto snapshot = snapshotOf(certfixture::smallSet());
    CertListModel open(CertList::Open);
    QAbstractItemModelTester tester(&open, QAbstractItemModelTester::FailureReportingMode::QtTest);
    open.refill(snapshot, QString(), false);
    // The open list's default order is by number, highest first, and it compares numbers, not
    // text, because text order would put "9" before "10".
    QCOMPARE(column(open, 0), (QStringList{"10", "9", "2"}));       // by number, highest first
    // A click on the column already sorted flips its direction.
    open.clickColumn(0);
    QCOMPARE(column(open, 0), (QStringList{"2", "9", "10"}));       // same column: flips
    // Column 7 of the open list holds the weight. A click on a new column sorts it ascending, and
    // "1", "600", "2.000" shows that weights compare as numbers.
    open.clickColumn(7);
    QCOMPARE(column(open, 7), (QStringList{"1", "600", "2.000"}));  // another column: ascending, by weight
    open.clickColumn(7);
    QCOMPARE(column(open, 7), (QStringList{"2.000", "600", "1"}));
    open.refill(snapshot, QString(), false);                        // a refill forgets the user's sort
    QCOMPARE(column(open, 0), (QStringList{"10", "9", "2"}));

    // The waiting list starts sorted by column 3, its sent date, newest first, so 5 stands before
    // 4.
    CertListModel waiting(CertList::Waiting);
    waiting.refill(snapshot, QString(), false);
    QCOMPARE(waiting.sortColumn(), 3);                              // "Send tann", newest first
    QCOMPARE(column(waiting, 0), (QStringList{"5", "4"}));
    // certificateId(row) gives the id of the certificate shown in that row, in display order.
    QCOMPARE(waiting.certificateId(0), QStringLiteral("{00000000-0000-0000-0000-000000000005}"));
}

// Two advanced certificates with 9 and 10 catch rows. Column 4 of the open list, Lines, sorts as
// text, so ascending order puts "10" before "9".
void TestCertLists::linesSortAsText()
{
    std::vector<std::unique_ptr<TGenericSertificate>> set;
    QList<QPair<QString, double>> nine, ten;
    for (int i = 0; i < 9; ++i)
        nine << qMakePair(QStringLiteral("COD"), 1.0);
    ten = nine;
    ten << qMakePair(QStringLiteral("COD"), 1.0);
    set.push_back(certfixture::advanced(1, csOpen, nine));
    set.push_back(certfixture::advanced(2, csOpen, ten));
    CertListModel open(CertList::Open);
    open.refill(snapshotOf(set), QString(), false);
    open.clickColumn(4);
    QCOMPARE(column(open, 4), (QStringList{"10", "9"}));
}

void TestCertLists::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("panelVisible");
    QTest::addColumn<QStringList>("open");      // numbers found in the open list, in default order
    QTest::addColumn<int>("rejected");
    // With the panel hidden, even a text that matches nothing leaves every row in place.
    QTest::newRow("panel hidden: everything") << "zzz" << false << QStringList{"10", "9", "2"} << 2;
    // Text made only of blanks counts as no search.
    QTest::newRow("blanks only: everything") << "   " << true << QStringList{"10", "9", "2"} << 2;
    // Matching ignores case: "eu" finds the certificate whose country text holds "EU".
    QTest::newRow("eu in lower case finds EU") << "eu" << true << QStringList{"10"} << 2;
    // "U" does not begin a country text, but it is in the remark "Til Hull" (upper-cased) and in
    // the rejection reason "Manglar undirskrift".
    QTest::newRow("U: remark and reason, not the country") << "U" << true << QStringList{"9"} << 1;
    // Every open certificate matches "0", 9 and 2 included, although their numbers hold no 0. The
    // row name ties this to the unset invoice number, which the search reads even though its cell
    // shows empty.
    QTest::newRow("0 finds the unset invoice number") << "0" << true << QStringList{"10", "9", "2"} << 2;
    // A search text can match inside the shown date, here the month and year part.
    QTest::newRow("a date part") << "-04-2024" << true << QStringList{"10"} << 1;
    QTest::newRow("number") << "12" << true << QStringList{"2"} << 0;
    // A remark holding "<b>" is searched as plain characters, not as markup.
    QTest::newRow("markup in a remark is text") << "<b>" << true << QStringList{"9"} << 0;
    QTest::newRow("rejected by, any case") << "hanna" << true << QStringList{} << 1;
    QTest::newRow("case-sensitive date: no match") << "xx-03" << true << QStringList{} << 0;
}

// Both lists are refilled from the same snapshot with the same search. The open list is compared
// by the numbers it keeps, in default order; the rejected list is compared only by its row count.
void TestCertLists::search()
{
    QFETCH(QString, text);
    QFETCH(bool, panelVisible);
    QFETCH(QStringList, open);
    QFETCH(int, rejected);
    const auto snapshot = snapshotOf(certfixture::smallSet());
    CertListModel openList(CertList::Open), rejectedList(CertList::Rejected);
    openList.refill(snapshot, text, panelVisible);
    rejectedList.refill(snapshot, text, panelVisible);
    QCOMPARE(column(openList, 0), open);
    QCOMPARE(rejectedList.rowCount(), rejected);
}

void TestCertLists::summary()
{
    auto set = certfixture::smallSet();
    // Certificate 30 adds a species named "<script>" of 5 kg and a COD row of 0 kg, so the
    // report's escaping and its handling of a zero weight can be checked.
    set.push_back(certfixture::advanced(30, csOpen, {{"<script>", 5}, {"COD", 0}}));
    // The advanced certificate with "COD" 1200 + "cod" 300 and "HAD" 500.
    const QString html = TTotalReport(set[0].get()).GetHtml();
    QVERIFY(html.startsWith(QStringLiteral("<table border=\"1\" width=\"125px\"")));
    // The rows COD 1200 and cod 300 are summed into one row shown as "COD", 1.500, whatever their
    // case; the next check proves no separate "cod" row appears.
    QVERIFY(html.contains(QStringLiteral("<tr><td>COD</td><td align = \"right\" >1.500</td></tr>")));
    QVERIFY(html.contains(QStringLiteral("<tr><td>HAD</td><td align = \"right\" >500</td></tr>")));
    QVERIFY(!html.contains(QStringLiteral("<td>cod</td>")));
    // The total is the certificate's weight, the same as the Kg column.
    const QString total = QStringLiteral("<tr><td><b>Tils.</b></td><td align = \"right\" ><b>%1</b></td></tr>")
                              .arg(MakeCertRow(*set[0]).cell(CertColumn::Weight));
    QVERIFY2(html.contains(total), qPrintable(html));
    QVERIFY(html.endsWith(QStringLiteral("</table>")));

    // set[1] is the simple certificate; its total is 600.
    const QString simple = TTotalReport(set[1].get()).GetHtml();
    QVERIFY(simple.contains(QStringLiteral("<b>600</b>")));

    const QString escaped = TTotalReport(set.back().get()).GetHtml();
    QVERIFY(escaped.contains(QStringLiteral("<td>&lt;script&gt;</td>")));
    // The species name appears only escaped; the raw tag is nowhere in the output.
    QVERIFY(!escaped.contains(QStringLiteral("<script>")));
    // A species with weight 0 gets an empty cell with &nbsp; and no right alignment, not a "0".
    QVERIFY(escaped.contains(QStringLiteral("<tr><td>COD</td><td >&nbsp;</td></tr>")));
}

QTEST_MAIN(TestCertLists)
#include "tst_certlists.moc"
