/*
 * Qt Test cases for the certificate validators ValidateCommon, ValidateAdvanced and
 * ValidateSimple. Helpers build a certificate with valid shared fields and fully populated
 * advanced rows, products and vessels. Each data row stores a lambda that breaks one or two
 * fields, and the test compares the single message the validator returns. The tests pin down that
 * the later failing rule's message is the one returned, and that advanced row faults hide
 * shared-field faults. A ScopedPrompter captures the confirmation question that ValidateSimple
 * asks about weight differences and supplies the queued answer.
 */
#include "certificate/core/CertUtils.h"

#include "support/testdoubles.h"

#include <QtTest>

namespace {

// Prefixes that ValidateSimple and ValidateAdvanced put before a failure message; ValidateCommon
// returns its message without one, and a passing certificate yields an empty string with no
// prefix.
const QString simpleHead = QString::fromUtf8("Úrslit av validering av simple:\r\n");
const QString advancedHead = QString::fromUtf8("Úrslit av validering av advanced:\r\n");

// Sets every shared field to a non-empty or non-zero value so ValidateCommon passes;
// TransportRailway is left empty because TransportVessel alone satisfies the means-of-transport
// rule.
void fillCommon(TGenericSertificate &c)
{
    c.ExporterName = QStringLiteral("Fiskavirkið");
    c.ExporterAddress = QStringLiteral("Havnin");
    c.ExporterSign = QStringLiteral("J. Joensen");
    c.ExporterSignDate = 45000;
    c.DepartureCountry = QStringLiteral("FO");
    c.DeparturePlace = QStringLiteral("Tórshavn");
    c.TransportCompanies = {QStringLiteral("Smyril Line")};
    c.Containers = {QStringLiteral("ABCU1234567")};
    c.TransportVessel = QStringLiteral("Norröna");
}

// Returns a new heap row with every field set, so each advanced row rule passes; the tests hand it
// straight to Rows.Add.
TRowAdvanced *fullRow()
{
    auto r = new TRowAdvanced;
    r->VesselName = QStringLiteral("Norðborg");
    r->RegNo = QStringLiteral("KG 690");
    r->CallSign = QStringLiteral("OW2345");
    r->LicensNo = 12;
    r->LicensValidTo = 46000;
    r->TripStart = 45000;
    r->TripEnd = 45010;
    r->Species = QStringLiteral("COD");
    r->ProductCode = QStringLiteral("0302");
    r->Weight = 100;
    r->Management = QStringLiteral("ITQ");
    r->LogbookNo = 77;
    r->Master = QStringLiteral("Óli");
    return r;
}

TProductSimple *fullProduct(double weight)
{
    auto p = new TProductSimple;
    p->Species = QStringLiteral("COD");
    p->Code = QStringLiteral("0302");
    p->Weight = weight;
    return p;
}

TVesselSimple *fullVessel(double weight)
{
    auto v = new TVesselSimple;
    v->Name = QStringLiteral("Sandoyarbúgvin");
    v->RegNo = QStringLiteral("SA 1");
    v->LicensNo = 5;
    v->LicensValidTo = 46000;
    v->Weight = weight;
    return v;
}

using Mutator = std::function<void(TGenericSertificate &)>;
using RowMutator = std::function<void(TRowAdvanced &)>;

} // namespace

// Lets QTest::addColumn store std::function values as test data.
Q_DECLARE_METATYPE(Mutator)
Q_DECLARE_METATYPE(RowMutator)

class TestValidation : public QObject
{
    Q_OBJECT
private slots:
    void commonRules_data()
    {
        QTest::addColumn<Mutator>("change");
        QTest::addColumn<QString>("message");
        auto row = [](const char *name, Mutator m, const char *message) {
            QTest::newRow(name) << m << QString::fromUtf8(message);
        };
        // An empty expected message means the certificate passes.
        row("all filled", [](TGenericSertificate &) {}, "");
        // A value of only whitespace counts as missing, not just an empty string.
        row("exporter name", [](auto &c) { c.ExporterName = QStringLiteral(" \t"); }, "Navn á útflytara manglar");
        row("exporter address", [](auto &c) { c.ExporterAddress.clear(); }, "Address á útflytara manglar");
        row("exporter sign", [](auto &c) { c.ExporterSign.clear(); }, "Undirksrift á útflytara manglar");
        row("sign date", [](auto &c) { c.ExporterSignDate = 0; }, "Dagur í undirksrift á útflytara manglar");
        row("departure country", [](auto &c) { c.DepartureCountry.clear(); },
            "Avskipanarland manglar (country of exportation)");
        row("departure place", [](auto &c) { c.DeparturePlace.clear(); },
            "Avskipanarstaður manglar (palce of departure)");
        // A list holding only empty or blank entries fails the same way an empty list would.
        row("companies of empty lines", [](auto &c) { c.TransportCompanies = {QString(), QStringLiteral(" ")}; },
            "Upplýsningar um flutingsfelag mangla");
        row("containers", [](auto &c) { c.Containers.clear(); }, "Upplýsningar um byngjir (kontainarir) mangla");
        row("no means of transport", [](auto &c) { c.TransportVessel.clear(); }, "Flutningsakfar manglar");
        row("railway is enough", [](auto &c) { c.TransportVessel.clear(); c.TransportRailway = QStringLiteral("x"); }, "");
        // Both fields fail, and only the departure-place message comes back, because that rule is
        // checked after the exporter name.
        row("last failing rule wins", [](auto &c) { c.ExporterName.clear(); c.DeparturePlace.clear(); },
            "Avskipanarstaður manglar (palce of departure)");
    }

    void commonRules()
    {
        QFETCH(Mutator, change);
        QFETCH(QString, message);
        // TAdvSertificate serves only as a concrete certificate type here; ValidateCommon looks at
        // the shared fields alone.
        TAdvSertificate c;
        fillCommon(c);
        change(c);
        QCOMPARE(ValidateCommon(&c), message);
    }

    void advancedRowRules_data()
    {
        QTest::addColumn<RowMutator>("change");
        QTest::addColumn<QString>("message");
        auto row = [](const char *name, RowMutator m, const char *message) {
            QTest::newRow(name) << m << QString::fromUtf8(message);
        };
        row("vessel name", [](auto &r) { r.VesselName.clear(); }, "Skipanavn manglar");
        row("reg no", [](auto &r) { r.RegNo.clear(); }, "Sýslunr. manglar");
        row("call sign", [](auto &r) { r.CallSign.clear(); }, "Kallibókstavir manglar");
        row("licence", [](auto &r) { r.LicensNo = 0; }, "Loyvisnummar manglar");
        // Only a zero licence number is rejected; negative values pass, so this row falls through
        // to the shared-field message.
        row("licence negative passes", [](auto &r) { r.LicensNo = -4; }, "");
        row("licence valid to", [](auto &r) { r.LicensValidTo = 0; }, "Loyvi galdandi til manglar");
        row("trip start", [](auto &r) { r.TripStart = 0; }, "Túrur byrjar manglar");
        row("trip end", [](auto &r) { r.TripEnd = 0; }, "Túrur endar manglar");
        row("species", [](auto &r) { r.Species = QStringLiteral(" "); }, "Species manglar");
        row("product code", [](auto &r) { r.ProductCode.clear(); }, "ProductCode manglar");
        row("weight", [](auto &r) { r.Weight = 0; }, "Weight má skrásetast");
        row("management", [](auto &r) { r.Management.clear(); }, "Management má skrásetast");
        // Unlike the licence number, a logbook number of -1 is rejected.
        row("logbook -1", [](auto &r) { r.LogbookNo = -1; }, "Dagbókanummar má skrásetast");
        row("master", [](auto &r) { r.Master.clear(); }, "Master má skrásetast");
        row("two faults, later rule wins", [](auto &r) { r.VesselName.clear(); r.Master.clear(); },
            "Master má skrásetast");
    }

    void advancedRowRules()
    {
        QFETCH(RowMutator, change);
        QFETCH(QString, message);
        TAdvSertificate c;
        fillCommon(c);
        // The mutated row is added second, so the rules must run on rows after the first one, not
        // only on the first.
        c.DeparturePlace.clear(); // the shared rules are not looked at while a row fails
        c.Rows.Add(fullRow());
        auto r = fullRow();
        change(*r);
        c.Rows.Add(r);
        // A passing row leaves the cleared departure place as the only fault, so the shared-field
        // message is expected instead.
        if (message.isEmpty())
            QCOMPARE(ValidateAdvanced(&c), advancedHead + QString::fromUtf8("Avskipanarstaður manglar (palce of departure)"));
        else
            QCOMPARE(ValidateAdvanced(&c), advancedHead + message);
    }

    // With a complete row and complete shared fields the result is empty. With two shared faults,
    // the containers message wins over the departure place because it is checked later.
    void advancedFallsBackToCommon()
    {
        TAdvSertificate c;
        fillCommon(c);
        c.Rows.Add(fullRow());
        QCOMPARE(ValidateAdvanced(&c), QString());
        c.DeparturePlace.clear();
        c.Containers.clear();
        QCOMPARE(ValidateAdvanced(&c), advancedHead + QString::fromUtf8("Upplýsningar um byngjir (kontainarir) mangla"));
    }

    void simpleLineRules_data()
    {
        QTest::addColumn<Mutator>("change");
        QTest::addColumn<QString>("message");
        auto row = [](const char *name, Mutator m, const char *message) {
            QTest::newRow(name) << m << QString::fromUtf8(message);
        };
        // Casts back to the simple certificate and returns the first product or vessel pointer, so
        // the lambda can edit the line in place.
        auto product = [](TGenericSertificate &c) { return static_cast<TSimpleSertificate &>(c).Products[0]; };
        auto vessel = [](TGenericSertificate &c) { return static_cast<TSimpleSertificate &>(c).Vessels[0]; };
        // Species and code share one message, so these rows cannot tell which of the two fields
        // triggered it.
        row("species", [=](auto &c) { product(c)->Species.clear(); }, "Product manglar");
        row("code", [=](auto &c) { product(c)->Code.clear(); }, "Product manglar");
        row("product weight", [=](auto &c) { product(c)->Weight = 0; }, "Weight manglar product");
        row("vessel name", [=](auto &c) { vessel(c)->Name.clear(); }, "Skipanavn manglar");
        row("reg no", [=](auto &c) { vessel(c)->RegNo.clear(); }, "Sýslunr. manglar");
        row("licence", [=](auto &c) { vessel(c)->LicensNo = 0; }, "Loyvisnummar manglar");
        row("licence valid to", [=](auto &c) { vessel(c)->LicensValidTo = 0; }, "Loyvi galdandi til manglar");
        row("vessel weight", [=](auto &c) { vessel(c)->Weight = 0; }, "Weight manglar vessel");
        row("product code and vessel name", [=](auto &c) { product(c)->Code.clear(); vessel(c)->Name.clear(); },
            "Skipanavn manglar");
    }

    // The shared fields are never filled here, yet only the line message is expected.
    void simpleLineRules()
    {
        QFETCH(Mutator, change);
        QFETCH(QString, message);
        ScopedPrompter prompter; // no question may come while a line rule fails
        TSimpleSertificate c;
        // Product and vessel weights both equal 100, so no weight difference arises and no
        // confirmation may be asked.
        c.Products.Add(fullProduct(100));
        c.Vessels.Add(fullVessel(100));
        change(c);
        QCOMPARE(ValidateSimple(&c), simpleHead + message);
        QCOMPARE(prompter->seen.size(), 0);
    }

    void weightDifference_data()
    {
        QTest::addColumn<double>("vesselWeight");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("result");
        // Products total 600 + 400 = 1000 kg. A vessel of 995 gives a 5 kg difference and no
        // question. 994.4 gives 5.6 kg, which asks and shows "6". A vessel of -234.6 gives 1234.6
        // kg, which is shown as "1.235".
        const QString differ = simpleHead + QStringLiteral("Munur á product og vessel");
        // mrNone marks rows where no answer is queued because no question is expected.
        QTest::newRow("5 kg passes") << 995.0 << int(mrNone) << QString() << QString();
        QTest::newRow("no difference") << 1000.0 << int(mrNone) << QString() << QString();
        QTest::newRow("5.6 kg, yes") << 994.4 << int(mrYes) << "6" << QString();
        // Answering No turns the difference into a failure message; answering Yes lets the
        // certificate pass.
        QTest::newRow("5.6 kg, no") << 994.4 << int(mrNo) << "6" << differ;
        QTest::newRow("1234.6 kg, no") << -234.6 << int(mrNo) << "1.235" << differ;
    }

    void weightDifference()
    {
        QFETCH(double, vesselWeight);
        QFETCH(int, answer);
        QFETCH(QString, shown);
        QFETCH(QString, result);
        ScopedPrompter prompter;
        if (answer != mrNone)
            prompter->answer(ModalResult(answer));
        TSimpleSertificate c;
        fillCommon(c);
        c.Products.Add(fullProduct(600));
        c.Products.Add(fullProduct(400));
        c.Vessels.Add(fullVessel(vesselWeight));
        QCOMPARE(ValidateSimple(&c), result);
        if (shown.isEmpty()) {
            QCOMPARE(prompter->seen.size(), 0);
            return;
        }
        QCOMPARE(prompter->seen.size(), 1);
        const auto &q = prompter->seen.first();
        QCOMPARE(q.caption, QStringLiteral("Confirm"));
        QCOMPARE(q.defaultResult, mrYes);
        QCOMPARE(q.text, QString::fromUtf8("Tað er ein munur á ") + shown +
                             QString::fromUtf8(" kg. ímillum product og vessels, er tað rætt?"));
        // Checks that the prompter received no question beyond the one expected.
        QCOMPARE(prompter->unexpected, 0);
    }

    // Certificates with no products, vessels or rows pass. Zero product weight against zero vessel
    // weight raises no question.
    void emptyCertificatesPass()
    {
        ScopedPrompter prompter;
        TSimpleSertificate simple;
        fillCommon(simple);
        TAdvSertificate adv;
        fillCommon(adv);
        QCOMPARE(ValidateSimple(&simple), QString());
        QCOMPARE(ValidateAdvanced(&adv), QString());
        QCOMPARE(prompter->seen.size(), 0);
    }
};

// Builds a main() without a GUI application. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestValidation)
#include "tst_validation.moc"
