#include "certificate/core/CertTypes.h"

#include <QtTest>

namespace {

TRowAdvanced *row(const QString &vessel, TDateTime start, const QString &species = QStringLiteral("COD"),
                  double weight = 0)
{
    auto r = new TRowAdvanced;
    r->VesselName = vessel;
    r->TripStart = start;
    r->Species = species;
    r->Weight = weight;
    return r;
}

TProductSimple *product(const QString &species, const QString &code, double weight)
{
    auto p = new TProductSimple;
    p->Species = species;
    p->Code = code;
    p->Weight = weight;
    return p;
}

// Counts live instances so a test can see what a list freed.
struct Tracked : TSimpleSertificate
{
    static inline int alive = 0;
    Tracked() { ++alive; }
    ~Tracked() { --alive; }
};

} // namespace

class TestCertTypes : public QObject
{
    Q_OBJECT
private slots:
    void emptyLists()
    {
        TProductSimpleList products;
        TRowAdvancedList rows;
        TSimpleSertificate simple;
        QCOMPARE(products.Count(), 0);
        QVERIFY(!products.FindBySpecies(QStringLiteral("COD")));
        QVERIFY(!rows.Find(QStringLiteral("COD"), 1, 0, 0));
        QVERIFY(products.SpeciesList().isEmpty());
        QCOMPARE(rows.SpeciesWeight(QStringLiteral("COD")), 0.0);
        QCOMPARE(CertTotalWeight(&simple), 0.0);
        rows.SortByVesselAndStart();
        products.SortByWeight(true);
        QVERIFY_THROWS_EXCEPTION(ListIndexError, products.GetItem(0));
    }

    void speciesListAndWeight()
    {
        TProductSimpleList products;
        products.Add(product(QStringLiteral("COD"), QStringLiteral("A"), 10));
        products.Add(product(QStringLiteral("cod"), QStringLiteral("B"), 20));
        products.Add(product(QStringLiteral("HAD"), QStringLiteral("C"), 5));
        products.Add(product(QStringLiteral("COD"), QStringLiteral("D"), 1.5));
        QCOMPARE(products.SpeciesList(), QStringList({QStringLiteral("COD"), QStringLiteral("HAD")}));
        QCOMPARE(products.SpeciesWeight(QStringLiteral("COD")), 11.5);
        QCOMPARE(products.FindBySpecies(QStringLiteral("cod"))->Code, QStringLiteral("B"));
    }

    void sortByVesselAndStart()
    {
        TRowAdvancedList rows;
        rows.Add(row(QStringLiteral("A"), 1));
        rows.Add(row(QStringLiteral("B"), 1));
        rows.Add(row(QStringLiteral("A"), 5));
        rows.Add(row(QStringLiteral("B"), 5));
        rows.SortByVesselAndStart();
        QStringList order;
        for (TRowAdvanced *r : rows)
            order << r->VesselName + QString::number(r->TripStart);
        QCOMPARE(order, QStringList({"B5", "B1", "A5", "A1"}));
    }

    void columnSortsBothWays()
    {
        TRowAdvancedList rows;
        rows.Add(row(QStringLiteral("x"), 0, QStringLiteral("COD"), 30));
        rows.Add(row(QStringLiteral("x"), 0, QStringLiteral("HAD"), 10));
        rows.Add(row(QStringLiteral("x"), 0, QStringLiteral("POK"), 20));
        rows.SortByWeight(true);
        QCOMPARE(rows[0]->Weight, 10.0);
        QCOMPARE(rows[2]->Weight, 30.0);
        rows.SortBySpecies(false);
        QCOMPARE(rows[0]->Species, QStringLiteral("POK"));
        QCOMPARE(rows[2]->Species, QStringLiteral("COD"));
    }

    void findRowsAndVessels()
    {
        TRowAdvancedList rows;
        auto r = row(QStringLiteral("A"), 3, QStringLiteral("COD"));
        r->TripEnd = 4;
        r->ShipId = 7;
        r->LicensNo = 99;
        rows.Add(r);
        QCOMPARE(rows.Find(QStringLiteral("COD"), 7, 3, 4), r);
        QVERIFY(!rows.Find(QStringLiteral("COD"), 8, 3, 4));
        QVERIFY(!rows.Find(QStringLiteral("cod"), 7, 3, 4));
        QCOMPARE(rows.FindByLicence(QStringLiteral("COD"), 99, 3, 4), r);

        TVesselSimpleList vessels;
        auto v = new TVesselSimple;
        v->ShipId = 2;
        v->LicensNo = 5;
        vessels.Add(v);
        QCOMPARE(vessels.Find(2, 5), v);
        QVERIFY(!vessels.Find(2, 6));
    }

    void certTotalWeightCountsProductsOnly()
    {
        TSimpleSertificate simple;
        simple.Products.Add(product(QStringLiteral("COD"), QStringLiteral("A"), 100));
        simple.Products.Add(product(QStringLiteral("HAD"), QStringLiteral("B"), 50));
        auto v = new TVesselSimple;
        v->Weight = 400;
        simple.Vessels.Add(v);
        QCOMPARE(CertTotalWeight(&simple), 150.0);

        TAdvSertificate adv;
        adv.Rows.Add(row(QStringLiteral("A"), 1, QStringLiteral("COD"), 12.5));
        adv.Rows.Add(row(QStringLiteral("A"), 1, QStringLiteral("COD"), 2.5));
        QCOMPARE(CertTotalWeight(&adv), 15.0);
        QCOMPARE(simple.CertType, ctSimple);
        QCOMPARE(adv.CertType, ctAdvanced);
    }

    void inspectionLogo_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("validationNo");
        QTest::addColumn<bool>("newLogo");
        QTest::newRow("waiting") << int(csWaiting) << "2010-1" << true;
        QTest::newRow("2013-1467") << int(csConfirmed) << "2013-1467" << false;
        QTest::newRow("2013-1468") << int(csConfirmed) << "2013-1468" << true;
        QTest::newRow("2012-9999") << int(csConfirmed) << "2012-9999" << false;
        QTest::newRow("2014-1") << int(csConfirmed) << "2014-1" << true;
        QTest::newRow("blank after dash") << int(csConfirmed) << "2014- 12" << true;
        // Odd numbers used to stop the print-out; they now get the newer logo.
        QTest::newRow("empty") << int(csConfirmed) << "" << true;
        QTest::newRow("no dash") << int(csConfirmed) << "2013" << true;
        QTest::newRow("letters") << int(csConfirmed) << "abc-12" << true;
    }

    void inspectionLogo()
    {
        QFETCH(int, status);
        QFETCH(QString, validationNo);
        QFETCH(bool, newLogo);
        TAdvSertificate c;
        c.Status = TCertStatus(status);
        c.ValidationNo = validationNo;
        QCOMPARE(UsesNewInspectionLogo(&c), newLogo);
    }

    void certificateListRemoveAndCounts()
    {
        TGenericSertificateList list;
        auto a = new TAdvSertificate;
        a->Id = QStringLiteral("{A}");
        auto b = new TSimpleSertificate;
        b->Id = QStringLiteral("{B}");
        b->Status = csConfirmed;
        list.Add(a);
        list.Add(b);
        QCOMPARE(list.FindById(QStringLiteral("{B}")), b);
        QVERIFY(!list.FindById(QStringLiteral("{b}")));
        QCOMPARE(list.CountOpen(), 1);
        QCOMPARE(list.CountConfirmed(), 1);
        QCOMPARE(list.CountWaiting(), 0);

        TSimpleSertificate stranger;
        stranger.Id = QStringLiteral("{B}");
        list.Remove(&stranger);
        QCOMPARE(list.Count(), 2);
        list.Remove(a);
        QCOMPARE(list.Count(), 1);
        QCOMPARE(list[0], b);
    }

    void clearFreesOrReleases()
    {
        auto kept = new Tracked;
        auto released = new Tracked;
        {
            TGenericSertificateList list;
            list.Add(kept);
            list.Add(released);
            QCOMPARE(Tracked::alive, 2);
            list.Clear(false);
            QCOMPARE(list.Count(), 0);
            QCOMPARE(Tracked::alive, 2);
            list.Add(kept);
        }
        QCOMPARE(Tracked::alive, 1); // the list freed what it held; the released item is ours
        delete released;
    }
};

QTEST_GUILESS_MAIN(TestCertTypes)
#include "tst_certtypes.moc"
