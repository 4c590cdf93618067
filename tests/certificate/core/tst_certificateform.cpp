/*
 * Tests the two-way mapping between a certificate and the editor's form: formFromCertificate turns
 * a certificate into a CertificateForm of texts and a country index, and applyFormToCertificate
 * writes such a form back. Each row holds a MakeCertificate factory rather than an object, so
 * every comparison starts from a new, untouched certificate. contents() renders a certificate as
 * its data.xml element plus its unrounded dates and weight, and equal strings are what these tests
 * take as equal certificates. The three tests check, in turn, that saving unedited changes
 * nothing, how typed text is read and normalised, and that a rejected field leaves the whole
 * certificate as it was.
 */
#include "certificate/core/certelement.h"
#include "certificate/core/certificateform.h"

#include "shared/Pelmor_datetime.h"
#include "shared/Pelmor_errors.h"

#include <QDomDocument>
#include <QTest>

#include <functional>
#include <memory>

using MakeCertificate = std::function<std::unique_ptr<TGenericSertificate>()>;
using EditForm = std::function<void(CertificateForm &)>;
using EditCertificate = std::function<void(TGenericSertificate &)>;
// Registering the three std::function aliases lets them serve as QtTest data columns and be read
// back with QFETCH.
Q_DECLARE_METATYPE(MakeCertificate)
Q_DECLARE_METATYPE(EditForm)
Q_DECLARE_METATYPE(EditCertificate)

namespace {

// Builds certificate dates, and expected dates, from a calendar day through QDateToDateTime.
TDateTime day(int year, int month, int d)
{
    return QDateToDateTime(QDate(year, month, d));
}

// Everything a certificate holds: its element as data.xml has it, and the raw numbers the element
// writes rounded (dates to seconds, weights to their decimals).
QString contents(const TGenericSertificate &c)
{
    // The element is attached to a document so that toString can serialise it, together with
    // everything WriteCertificateElement put into it.
    QDomDocument doc;
    QDomElement e = doc.createElement(QStringLiteral("certificate"));
    doc.appendChild(e);
    WriteCertificateElement(e, &c);
    // With 'g' and 17 significant digits, doubles that the element would round to the same text
    // still print differently, for example 1234.5 and 1235.
    QString raw = QStringLiteral("|%1|%2|%3").arg(c.ExporterSignDate, 0, 'g', 17).arg(c.ImporterDate, 0, 'g', 17)
                      .arg(c.ValidationSignDate, 0, 'g', 17);
    // Only the advanced kind has transshipment dates and weight; for a simple certificate nothing
    // more is appended.
    if (const auto *adv = dynamic_cast<const TAdvSertificate *>(&c))
        raw += QStringLiteral("|%1|%2|%3")
                   .arg(adv->TransshipmentShipDate, 0, 'g', 17)
                   .arg(adv->TransshipmentPortDate, 0, 'g', 17)
                   .arg(adv->TransshipmentWeight, 0, 'g', 17);
    return doc.toString() + raw;
}

// Sets every field that both kinds share. It uses non-ASCII text and CR LF multi-line importer
// fields, so that encoding and line ends are exercised. Status and the authority's fields are left
// to fillAuthority.
void fillCommon(TGenericSertificate &c)
{
    c.Id = QStringLiteral("{6F1C2A7E-0B1D-4C55-9E1A-2F0B5D8C9A11}");
    c.Number = 1042;
    c.InvoiceNo = 4711;
    c.Remark = QString::fromUtf8("Til Grimsby, bíðar eftir bili");
    c.ImportCountry = icUK;
    c.ExporterName = QString::fromUtf8("Fiskavirkið í Gøtu");
    c.ExporterAddress = QString::fromUtf8("Við Sjógv 3, 510 Gøta");
    c.ExporterSign = QString::fromUtf8("Jóannes Ólavsson");
    c.ExporterSignDate = day(2024, 3, 14);
    c.TransportVessel = QString::fromUtf8("Norrøna");
    c.TransportFlight = QStringLiteral("RC 451");
    c.TransportTruck = QStringLiteral("FO AB 123");
    c.TransportRailway = QStringLiteral("-");
    c.TransportOther = QString::fromUtf8("Farmaskjal nr. 7");
    c.Containers = {QStringLiteral("MSKU 1234567"), QStringLiteral("TGHU 7654321")};
    c.TransportCompanies = {QStringLiteral("Smyril Line"), QString::fromUtf8("Jónas Broncks gøta 37")};
    c.DepartureCountry = QStringLiteral("Faroe Islands");
    c.DeparturePlace = QString::fromUtf8("Runavík");
    c.ImporterNameAndAddress = QStringLiteral("Hull Fish Ltd\r\nDock Street 1\r\nHull");
    c.ImporterDate = day(2024, 3, 18);
    c.ImporterSeal = QStringLiteral("HF-77");
    c.ImporterProdCnCode = QStringLiteral("0302 51\r\n0304 71");
}

// These are fields the form shows but does not write back. overwriteSavedFields leaves them alone,
// so the rows that use them show they survive a save untouched.
void fillAuthority(TGenericSertificate &c)
{
    c.Status = csConfirmed;
    c.ValidationNo = QStringLiteral("2024-00815");
    c.ValidationName = QString::fromUtf8("Fiskiveiðueftirlitið");
    c.ValidationAddress = QString::fromUtf8("Yviri við Strond 3, Tórshavn");
    c.ValidationTel = QStringLiteral("+298 311065");
    c.ValidationEmail = QStringLiteral("fve@fve.fo");
    c.ValidationEmployee = QString::fromUtf8("Rógvi Hansen, eftirlitsleiðari");
    c.ValidationSign = QStringLiteral("R. Hansen");
    c.ValidationSignDate = day(2024, 3, 15);
}

std::unique_ptr<TGenericSertificate> filledAdvanced()
{
    auto c = std::make_unique<TAdvSertificate>();
    fillCommon(*c);
    // A leap day, so the date text must carry 29 February both ways.
    c->TransshipmentShipDate = day(2024, 2, 29);
    c->TransshipmentArea = QStringLiteral("27.Vb1");
    c->TransshipmentPosition = QString::fromUtf8("62°N 7°V");
    c->TransshipmentPortDate = day(2024, 3, 1);
    c->TransshipmentPort = QString::fromUtf8("Klaksvík");
    c->ReceivingVesselName = QString::fromUtf8("Ránin");
    c->ReceivingVesselCallSign = QStringLiteral("OW2345");
    c->ReceivingVesselImo = 9074729;
    c->ReceivingVesselMaster = QString::fromUtf8("Óli á Lakjuni");
    // A whole weight, so the round trip can keep it exactly.
    c->TransshipmentWeight = 1234567;
    return c;
}

std::unique_ptr<TGenericSertificate> filledSimple()
{
    auto c = std::make_unique<TSimpleSertificate>();
    fillCommon(*c);
    // Overrides fillCommon's UK, so the two filled certificates differ in country.
    c->ImportCountry = icJapan;
    c->ProdDescription = QString::fromUtf8("Fryst toskaflak, roðleys");
    c->Management = QString::fromUtf8("Kvotuskipan - allar leiðir (Quota)");
    return c;
}

// Gives every field the editor saves a value that differs from those of the certificates here, so
// that a field the form does not carry both ways keeps this value and shows.
void overwriteSavedFields(TGenericSertificate &c)
{
    // The kind is found with dynamic_cast. Status and the authority's fields are not touched,
    // because the form does not save them.
    if (auto *a = dynamic_cast<TAdvSertificate *>(&c)) {
        a->TransshipmentShipDate = day(2001, 1, 1);
        a->TransshipmentArea = a->TransshipmentPosition = a->TransshipmentPort = QStringLiteral("other");
        a->TransshipmentPortDate = day(2001, 1, 2);
        a->ReceivingVesselName = a->ReceivingVesselCallSign = a->ReceivingVesselMaster = QStringLiteral("other");
        a->ReceivingVesselImo = 1;
        a->TransshipmentWeight = 3;
    } else if (auto *s = dynamic_cast<TSimpleSertificate *>(&c)) {
        s->ProdDescription = s->Management = QStringLiteral("other");
    }
    c.InvoiceNo = 1;
    c.Remark = c.ExporterName = c.ExporterAddress = c.ExporterSign = QStringLiteral("other");
    // Switches to whichever of the two countries the certificate did not have, so the value
    // differs in every row.
    c.ImportCountry = c.ImportCountry == icUK ? icJapan : icUK;
    c.ExporterSignDate = day(2001, 1, 3);
    c.TransportVessel = c.TransportFlight = c.TransportTruck = c.TransportRailway = c.TransportOther =
        QStringLiteral("other");
    c.Containers = c.TransportCompanies = {QStringLiteral("other")};
    c.DepartureCountry = c.DeparturePlace = QStringLiteral("other");
    c.ImporterNameAndAddress = c.ImporterSeal = c.ImporterProdCnCode = QStringLiteral("other");
    c.ImporterDate = day(2001, 1, 4);
}

// Turns an edit of a default-made certificate of the given kind into a factory. Each call of the
// factory builds a new certificate.
template <class Kind>
MakeCertificate made(const std::function<void(Kind &)> &change)
{
    return [change] {
        auto c = std::make_unique<Kind>();
        change(*c);
        return std::unique_ptr<TGenericSertificate>(std::move(c));
    };
}

// Takes a plain function pointer, so that filledAdvanced and filledSimple can be passed in
// directly and changed by the edit on every call.
MakeCertificate changed(std::unique_ptr<TGenericSertificate> (*make)(), const EditCertificate &change)
{
    return [make, change] {
        auto c = make();
        change(*c);
        return c;
    };
}

// What the editor shows of the certificate, with the user's typing.
CertificateForm typedInto(const MakeCertificate &make, const EditForm &typed)
{
    // The form is built from its own fresh certificate, so typing into it never touches the
    // certificate the test later saves into.
    CertificateForm form = formFromCertificate(*make());
    typed(form);
    return form;
}

// The downcast is unchecked. It is used only in rows whose factory builds a TAdvSertificate.
TAdvSertificate &adv(TGenericSertificate &c)
{
    return static_cast<TAdvSertificate &>(c);
}

} // namespace

class TestCertificateForm : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void formToCertificate_data();
    void formToCertificate();
    void badFieldChangesNothing_data();
    void badFieldChangesNothing();
};

void TestCertificateForm::roundTrip_data()
{
    QTest::addColumn<MakeCertificate>("make");
    // Default-made certificates show how the form carries fields that were never set.
    QTest::newRow("empty advanced") << made<TAdvSertificate>([](TAdvSertificate &) {});
    QTest::newRow("empty simple") << made<TSimpleSertificate>([](TSimpleSertificate &) {});
    QTest::newRow("advanced, Faroese texts and every field") << MakeCertificate(filledAdvanced);
    QTest::newRow("simple, Faroese texts and every field") << MakeCertificate(filledSimple);
    QTest::newRow("confirmed advanced with the authority's fields")
        << changed(filledAdvanced, [](TGenericSertificate &c) { fillAuthority(c); });
    QTest::newRow("confirmed simple with the authority's fields")
        << changed(filledSimple, [](TGenericSertificate &c) { fillAuthority(c); });
    // Zero in these fields must come back as zero, not as a real date or number.
    QTest::newRow("unset dates, IMO, weight and invoice") << changed(filledAdvanced, [](TGenericSertificate &c) {
        c.InvoiceNo = 0;
        c.ImporterDate = 0;
        adv(c).TransshipmentShipDate = 0;
        adv(c).TransshipmentPortDate = 0;
        adv(c).ReceivingVesselImo = 0;
        adv(c).TransshipmentWeight = 0;
    });
    // A container with blanks around it must survive unchanged, since only entries that are
    // entirely blank get dropped.
    QTest::newRow("EU, one container, no companies") << changed(filledSimple, [](TGenericSertificate &c) {
        c.ImportCountry = icEU;
        c.Containers = {QStringLiteral("  spaced  ")};
        c.TransportCompanies.clear();
    });
    QTest::newRow("whole weight of a few kilos, negative invoice") << changed(filledAdvanced, [](TGenericSertificate &c) {
        adv(c).TransshipmentWeight = 7;
        c.InvoiceNo = -12;
    });
}

void TestCertificateForm::roundTrip()
{
    QFETCH(MakeCertificate, make);
    // Kept as the reference. The saved copy below comes from a second call, so the two never share
    // an object.
    const auto original = make();
    const CertificateForm form = formFromCertificate(*original);

    // Opened and saved without a change, the certificate stays as it was: every saved field is
    // written from the form (the fields first hold another certificate's values).
    auto saved = make();
    // Without this step, a field that the form never writes would keep make()'s value and the
    // comparison would pass anyway.
    overwriteSavedFields(*saved);
    applyFormToCertificate(form, *saved);
    QCOMPARE(contents(*saved), contents(*original));

    // And what the editor shows of it stays what it showed.
    QCOMPARE(formFromCertificate(*saved), form);
}

void TestCertificateForm::formToCertificate_data()
{
    QTest::addColumn<MakeCertificate>("make");
    QTest::addColumn<EditForm>("typed");
    QTest::addColumn<EditCertificate>("expected");
    const MakeCertificate advanced = filledAdvanced;
    const MakeCertificate simple = filledSimple;
    // Opened and saved as shown: what the editor has always done to a value it shows.
    const EditForm noChange = [](CertificateForm &) {};
    // 1234.5 becomes 1235 and -2.5 becomes -3: halves are rounded away from zero, not to the even
    // number.
    QTest::newRow("weight with a fraction: whole kilograms, half away from zero")
        << changed(filledAdvanced, [](TGenericSertificate &c) { adv(c).TransshipmentWeight = 1234.5; })
        << noChange << EditCertificate([](TGenericSertificate &c) { adv(c).TransshipmentWeight = 1235; });
    QTest::newRow("negative weight with a fraction")
        << changed(filledAdvanced, [](TGenericSertificate &c) { adv(c).TransshipmentWeight = -2.5; })
        << noChange << EditCertificate([](TGenericSertificate &c) { adv(c).TransshipmentWeight = -3; });
    // The fraction of a day is its time, so +0.75 is 18:00 on the same day. The expected values
    // keep only the whole day through DateOf.
    QTest::newRow("dates lose their time of day") << changed(filledAdvanced, [](TGenericSertificate &c) {
        c.ExporterSignDate += 0.75;
        c.ImporterDate += 0.5;
        adv(c).TransshipmentShipDate += 0.25;
    }) << noChange << EditCertificate([](TGenericSertificate &c) {
        c.ExporterSignDate = DateOf(c.ExporterSignDate);
        c.ImporterDate = DateOf(c.ImporterDate);
        adv(c).TransshipmentShipDate = DateOf(adv(c).TransshipmentShipDate);
    });
    // Empty and all-blank entries are dropped and the order of the rest is kept. A list with one
    // empty entry becomes empty.
    QTest::newRow("blank container and company entries are dropped")
        << changed(filledSimple, [](TGenericSertificate &c) {
               c.Containers = {QStringLiteral("A1"), QString(), QStringLiteral("  "), QStringLiteral("B2")};
               c.TransportCompanies = {QString()};
           })
        << noChange << EditCertificate([](TGenericSertificate &c) {
               c.Containers = {QStringLiteral("A1"), QStringLiteral("B2")};
               c.TransportCompanies.clear();
           });
    // A bare LF becomes CR LF and an existing CR LF stays as it is, so mixed line ends come out
    // uniform.
    QTest::newRow("importer lines end in CR LF") << changed(filledSimple, [](TGenericSertificate &c) {
        c.ImporterNameAndAddress = QStringLiteral("Hull Fish\nDock Street");
        c.ImporterProdCnCode = QStringLiteral("0302\r\n0303\n0304");
    }) << noChange << EditCertificate([](TGenericSertificate &c) {
        c.ImporterNameAndAddress = QStringLiteral("Hull Fish\r\nDock Street");
        c.ImporterProdCnCode = QStringLiteral("0302\r\n0303\r\n0304");
    });

    // Typed into the form.
    QTest::newRow("weight typed with thousands dots and a decimal comma")
        << advanced << EditForm([](CertificateForm &f) { f.transshipmentWeight = QStringLiteral(" 1.234,5 "); })
        << EditCertificate([](TGenericSertificate &c) { adv(c).TransshipmentWeight = 1235; });
    // Text with a unit is not rejected but stored as no weight, 0. By contrast, letters in the
    // invoice or IMO field raise an error.
    QTest::newRow("weight that is no number is none")
        << advanced << EditForm([](CertificateForm &f) { f.transshipmentWeight = QStringLiteral("12 kg"); })
        << EditCertificate([](TGenericSertificate &c) { adv(c).TransshipmentWeight = 0; });
    // Blank or whitespace-only values read as 0. A blank exporter date, by contrast, is rejected,
    // as the bad-field rows show.
    QTest::newRow("blank weight, IMO and dates are none") << advanced << EditForm([](CertificateForm &f) {
        f.transshipmentWeight = QStringLiteral("  ");
        f.receivingVesselImo = QString();
        f.transshipmentShipDate = QStringLiteral(" ");
        f.transshipmentPortDate = QString();
        f.importerDate = QString();
    }) << EditCertificate([](TGenericSertificate &c) {
        adv(c).TransshipmentWeight = 0;
        adv(c).ReceivingVesselImo = 0;
        adv(c).TransshipmentShipDate = 0;
        adv(c).TransshipmentPortDate = 0;
        c.ImporterDate = 0;
    });
    // Dates are read as day-month-year with dashes: " 01-02-2024 " is 1 February 2024 once
    // trimmed.
    QTest::newRow("numbers and dates are read trimmed") << advanced << EditForm([](CertificateForm &f) {
        f.invoiceNo = QStringLiteral(" 12 ");
        f.receivingVesselImo = QStringLiteral(" 1234567 ");
        f.exporterDate = QStringLiteral(" 01-02-2024 ");
        f.importerDate = QStringLiteral("02-02-2024 ");
    }) << EditCertificate([](TGenericSertificate &c) {
        c.InvoiceNo = 12;
        adv(c).ReceivingVesselImo = 1234567;
        c.ExporterSignDate = day(2024, 2, 1);
        c.ImporterDate = day(2024, 2, 2);
    });
    QTest::newRow("blank invoice is 0") << simple << EditForm([](CertificateForm &f) { f.invoiceNo = QString(); })
                                        << EditCertificate([](TGenericSertificate &c) { c.InvoiceNo = 0; });
    // Unlike numbers and dates, texts are stored exactly as typed, blanks around them included.
    QTest::newRow("texts are kept as typed, blanks and all") << simple << EditForm([](CertificateForm &f) {
        f.exporterName = QString::fromUtf8("  Jóan á Ryggi  ");
        f.remark = QStringLiteral(" ");
        f.departureCountry = QStringLiteral("Iceland");
        f.productDescription = QString::fromUtf8(" Saltfiskur ");
        f.management = QString();
    }) << EditCertificate([](TGenericSertificate &c) {
        c.ExporterName = QString::fromUtf8("  Jóan á Ryggi  ");
        c.Remark = QStringLiteral(" ");
        c.DepartureCountry = QStringLiteral("Iceland");
        static_cast<TSimpleSertificate &>(c).ProdDescription = QString::fromUtf8(" Saltfiskur ");
        static_cast<TSimpleSertificate &>(c).Management = QString();
    });
    // The memo is split on LF. "  MSKU 1 \n\n   \nTGHU 2\n" keeps two untrimmed entries, dropping
    // the empty, blank and trailing pieces, and "\n" alone gives none.
    QTest::newRow("memo lines: blank ones dropped, the others untrimmed")
        << simple << EditForm([](CertificateForm &f) {
               f.containers = QStringLiteral("  MSKU 1 \n\n   \nTGHU 2\n");
               f.transportCompanies = QStringLiteral("\n");
           })
        << EditCertificate([](TGenericSertificate &c) {
               c.Containers = {QStringLiteral("  MSKU 1 "), QStringLiteral("TGHU 2")};
               c.TransportCompanies.clear();
           });
    // Unlike the list memos, blank lines and the final line end are kept: "Hull\n\nUK\n" becomes
    // "Hull\r\n\r\nUK\r\n".
    QTest::newRow("importer memos keep blank lines, stored with CR LF")
        << advanced << EditForm([](CertificateForm &f) { f.importerNameAndAddress = QStringLiteral("Hull\n\nUK\n"); })
        << EditCertificate([](TGenericSertificate &c) { c.ImporterNameAndAddress = QStringLiteral("Hull\r\n\r\nUK\r\n"); });
    // Country button index 0 is saved as icEU.
    QTest::newRow("the country button") << simple << EditForm([](CertificateForm &f) { f.country = 0; })
                                        << EditCertificate([](TGenericSertificate &c) { c.ImportCountry = icEU; });
    // The expected edit does nothing: the saved certificate must equal the untouched one even
    // though every authority field was typed over.
    QTest::newRow("the authority's fields are not read back") << advanced << EditForm([](CertificateForm &f) {
        f.documentNo = QStringLiteral("2099-1");
        f.authorityName = f.authorityAddress = f.authorityPhone = f.authorityEmail = QStringLiteral("x");
        f.validationName = f.validationSignature = QStringLiteral("y");
        f.validationSignDate = QStringLiteral("01-01-2020");
    }) << EditCertificate([](TGenericSertificate &) {});
    // Transshipment fields are ignored for a simple certificate, even when their text would not
    // parse.
    QTest::newRow("a simple certificate has no transshipment") << simple << EditForm([](CertificateForm &f) {
        f.transshipmentWeight = QStringLiteral("12");
        f.transshipmentShipDate = QStringLiteral("not a date");
        f.receivingVesselImo = QStringLiteral("x");
    }) << EditCertificate([](TGenericSertificate &) {});
    // Likewise, the product description and management are ignored for an advanced certificate.
    QTest::newRow("an advanced certificate has no product description") << advanced << EditForm([](CertificateForm &f) {
        f.productDescription = QStringLiteral("Cod");
        f.management = QStringLiteral("Quota");
    }) << EditCertificate([](TGenericSertificate &) {});
}

void TestCertificateForm::formToCertificate()
{
    QFETCH(MakeCertificate, make);
    QFETCH(EditForm, typed);
    QFETCH(EditCertificate, expected);
    auto saved = make();
    // The form comes from one fresh certificate and is saved into another, so the target starts
    // untouched.
    applyFormToCertificate(typedInto(make, typed), *saved);
    auto wanted = make();
    expected(*wanted);
    QCOMPARE(contents(*saved), contents(*wanted));
    // Once saved, a value stays as it is however often it is opened and saved again.
    applyFormToCertificate(formFromCertificate(*saved), *saved);
    QCOMPARE(contents(*saved), contents(*wanted));
}

void TestCertificateForm::badFieldChangesNothing_data()
{
    QTest::addColumn<MakeCertificate>("make");
    QTest::addColumn<EditForm>("typed");
    QTest::addColumn<QString>("error");
    const MakeCertificate advanced = filledAdvanced;
    const MakeCertificate simple = filledSimple;
    // Each row also changes a text field that would be saved, to show that nothing was.
    QTest::newRow("no country") << simple << EditForm([](CertificateForm &f) { f.country = -1; })
                                << QStringLiteral("Land skal veljast");
    // A blank exporter date is rejected, while a blank importer date reads as 0. An empty error
    // column means only the exception's type is checked.
    QTest::newRow("blank exporter date") << simple << EditForm([](CertificateForm &f) { f.exporterDate = QStringLiteral(" "); })
                                         << QString();
    // A date written with dots is rejected.
    QTest::newRow("exporter date that is no date")
        << advanced << EditForm([](CertificateForm &f) { f.exporterDate = QStringLiteral("14.03.2024"); }) << QString();
    // Well formed, but there is no 31 February, so the date is rejected.
    QTest::newRow("importer date that is no date")
        << simple << EditForm([](CertificateForm &f) { f.importerDate = QStringLiteral("31-02-2024"); }) << QString();
    // Letters in an integer field raise EAppError, with the quoted text in the message.
    QTest::newRow("invoice with letters") << advanced << EditForm([](CertificateForm &f) { f.invoiceNo = QStringLiteral("47a"); })
                                          << QStringLiteral("'47a' is not a valid integer value");
    QTest::newRow("IMO with letters") << advanced << EditForm([](CertificateForm &f) { f.receivingVesselImo = QStringLiteral("IMO 1"); })
                                      << QStringLiteral("'IMO 1' is not a valid integer value");
    QTest::newRow("transshipment date that is no date")
        << advanced << EditForm([](CertificateForm &f) { f.transshipmentPortDate = QStringLiteral("yesterday"); }) << QString();
}

void TestCertificateForm::badFieldChangesNothing()
{
    QFETCH(MakeCertificate, make);
    QFETCH(EditForm, typed);
    QFETCH(QString, error);
    CertificateForm form = typedInto(make, typed);
    // These text changes would end up in saved if a field were written before the bad one is
    // found.
    form.exporterName = QStringLiteral("changed");
    form.transportCompanies = QStringLiteral("changed");
    auto saved = make();
    // Returning without an exception fails the row. Any EAppError passes, and its message is
    // compared only when the row gives one.
    try {
        applyFormToCertificate(form, *saved);
        QFAIL("the bad field was saved");
    } catch (const EAppError &e) {
        if (!error.isEmpty())
            QCOMPARE(QString::fromUtf8(e.what()), error);
    }
    // saved must still equal a fresh certificate, which means the failed apply wrote no field at
    // all.
    QCOMPARE(contents(*saved), contents(*make()));
}

QTEST_GUILESS_MAIN(TestCertificateForm)
#include "tst_certificateform.moc"
