/*
 * Makes reproducible certificates for tests: makeCertificates seeds one QRandomGenerator and
 * builds each certificate from it in turn, so every field depends on the seed and on all the draws
 * made before it. make chooses the kind, fillShared fills the fields both kinds have, and make
 * then adds the kind's own rows. writeDataFile creates a data file and adds the whole list inside
 * one Batch. Changing the order or the number of draws anywhere changes every later certificate
 * for the same seed.
 */
#include "certgenerator.h"

#include "certificate/core/certstore.h"

#include <QRandomGenerator>
#include <QUuid>

namespace certgen {

namespace {

const char *const Vessels[] = {"Norðborg", "Jupiter", "Gullfinnur", "Kristianna", "Vesturvón", "Sjúrðarberg",
                               "Høgaberg", "Finnur Fríði", "Christian í Grótinum", "Athena"};
const char *const Species[] = {"COD", "HAD", "POK", "RED", "GHL", "HER", "MAC", "WHB", "LIN", "USK"};
const char *const Places[] = {"Tórshavn", "Klaksvík", "Runavík", "Fuglafjørður", "Vágur", "Tvøroyri"};
const char *const Masters[] = {"Jógvan á Lakjuni", "Óli Jacobsen", "Hans Pauli Olsen", "Bárður Nielsen"};

// Returns a uniformly chosen entry, taking N from the array type, so adding a name to a list needs
// no other change.
template <size_t N>
QString pick(QRandomGenerator &random, const char *const (&list)[N])
{
    return QString::fromUtf8(list[random.bounded(int(N))]);
}

TDateTime day(QRandomGenerator &random)
{
    // Days of 2023 and 2024, some with a time of day.
    return 44927 + random.bounded(730) + (random.bounded(3) == 0 ? random.bounded(1440) / 1440.0 : 0);
}

void fillShared(QRandomGenerator &random, TGenericSertificate &c, int number)
{
    // A name-based version-5 UUID of the number and a random draw, so the same seed gives the same
    // Id. It is upper-cased and kept in braces.
    c.Id = QUuid::createUuidV5(QUuid(), QString::number(number) + QLatin1Char('/') + QString::number(random.generate()))
               .toString(QUuid::WithBraces).toUpper();
    c.Number = number;
    // Takes the first four values of the enumeration with equal chance.
    c.Status = TCertStatus(random.bounded(4));
    c.RegDate = day(random);
    // The dates follow the status: an open certificate has no sent date (0). For a RegDate d, a
    // sent one has d+1, and a confirmed or rejected one gets d+3 as its confirm or reject date.
    c.SentDate = c.Status == csOpen ? 0 : c.RegDate + 1;
    c.ConfirmDate = c.Status == csConfirmed ? c.SentDate + 2 : 0;
    c.RejectDate = c.Status == csRejected ? c.SentDate + 2 : 0;
    c.Message = random.bounded(2) ? QString::fromUtf8("Vinarliga viðgerið skjótt.\r\nTakk – € 5") : QString();
    c.SendStatusChange = random.bounded(2);
    c.AttachPdfFile = random.bounded(2);
    c.ImportCountry = TCertImportCountry(random.bounded(3));
    c.ExporterName = QString::fromUtf8("Fiskavirkið á Eiðinum P/F");
    c.ExporterAddress = QString::fromUtf8("Hvannasund 12, FO-740 Hvannasund");
    c.ExporterSign = QString::fromUtf8("Jákup Joensen");
    c.ExporterSignDate = c.RegDate;
    c.ExporterSignatureImageId = QStringLiteral("{5D1B6F0C-9A2E-4C7B-8E11-0F3A2B4C5D6E}");
    // Only a confirmed certificate has validation data. Its image ids 1000+number and 2000+number
    // stay distinct for numbers below 1000.
    if (c.Status == csConfirmed) {
        c.ValidationNo = QStringLiteral("2024-%1").arg(number);
        c.ValidationName = QString::fromUtf8("Fiskiveiðieftirlitið");
        c.ValidationAddress = QString::fromUtf8("Yviri við Strond 3, Tórshavn");
        c.ValidationTel = QStringLiteral("+298 311065");
        c.ValidationEmail = QStringLiteral("fve@example.fo");
        c.ValidationEmployee = QString::fromUtf8("Rógvi Hansen");
        c.ValidationSign = QString::fromUtf8("R. Hansen");
        c.ValidationSignDate = c.ConfirmDate;
        c.ValidationSignatureImageId = 1000 + number;
        c.ValidationStampId = 2000 + number;
    }
    if (c.Status == csRejected) {
        c.RejectedBy = QString::fromUtf8("Sámal Petersen");
        c.RejectedMsg = QString::fromUtf8("Vektin passar ikki við avreiðingina.\r\nVinarliga rættið.");
    }
    c.DepartureCountry = QStringLiteral("FO");
    c.DeparturePlace = pick(random, Places);
    // One to three transport companies and one to four containers. Container numbers fall in
    // 1000000 to 9999999, so they always have seven digits.
    for (int i = 0, n = 1 + random.bounded(3); i < n; ++i)
        c.TransportCompanies << QString::fromUtf8("Smyril Line, Yviri við Strond %1").arg(i + 1);
    for (int i = 0, n = 1 + random.bounded(4); i < n; ++i)
        c.Containers << QStringLiteral("SMLU%1").arg(1000000 + int(random.bounded(9000000)));
    c.TransportVessel = QString::fromUtf8("Norröna");
    c.TransportTruck = random.bounded(2) ? QStringLiteral("AB 1234") : QString();
    // Two draws in three give an invoice number; otherwise it is 0.
    c.InvoiceNo = random.bounded(3) ? 10000 + number : 0;
    c.Remark = QString::fromUtf8("Keyp nr. %1 – Fuglafjørður").arg(number);
    c.ImporterNameAndAddress = QString::fromUtf8("Nordic Seafood A/S\r\nHavnegade 4, 9850 Hirtshals");
    c.ImporterDate = random.bounded(2) ? c.RegDate + 3 : 0;
    c.ImporterSeal = QStringLiteral("DK-%1").arg(random.bounded(999));
    c.ImporterProdCnCode = QStringLiteral("0302 51 10");
}

std::unique_ptr<TGenericSertificate> make(QRandomGenerator &random, int number)
{
    // Half of the certificates are advanced, half simple.
    if (random.bounded(2)) {
        auto c = std::make_unique<TAdvSertificate>();
        fillShared(random, *c, number);
        // Two to seven catch rows. The trip dates move on one day per row, ending ten days before
        // registration.
        for (int i = 0, n = 2 + random.bounded(6); i < n; ++i) {
            auto r = std::make_unique<TRowAdvanced>();
            r->VesselName = pick(random, Vessels);
            r->RegNo = QStringLiteral("KG %1").arg(100 + random.bounded(900));
            r->CallSign = QStringLiteral("OW%1").arg(2000 + random.bounded(8000));
            r->CatchArea = QStringLiteral("27.5.b.%1").arg(1 + random.bounded(2));
            r->LicensNo = 1000 + random.bounded(9000);
            r->LicensValidTo = 46022;
            r->TripStart = c->RegDate - 20 + i;
            r->TripEnd = c->RegDate - 10 + i;
            r->Species = pick(random, Species);
            // The code is padded to two digits, so a draw of 7 gives "030207".
            r->ProductCode = QStringLiteral("0302%1").arg(random.bounded(100), 2, 10, QLatin1Char('0'));
            // The weight is a whole number of hundredths, from 0 to 999.99.
            r->Weight = random.bounded(100000) / 100.0;
            r->Management = QStringLiteral("Fiskidagaskipan");
            r->LogbookNo = 50000 + random.bounded(50000);
            r->Master = pick(random, Masters);
            c->Rows.Add(std::move(r));
        }
        // One advanced certificate in three has a transshipment.
        if (random.bounded(3) == 0) {
            c->TransshipmentShipDate = c->RegDate - 2;
            c->TransshipmentArea = QStringLiteral("27.2.a");
            c->TransshipmentPosition = QString::fromUtf8("62°N 6°W");
            c->TransshipmentPort = pick(random, Places);
            c->TransshipmentWeight = random.bounded(50000) / 10.0;
            c->ReceivingVesselName = pick(random, Vessels);
            c->ReceivingVesselCallSign = QStringLiteral("OZ2K");
            c->ReceivingVesselImo = 9123456;
            c->ReceivingVesselMaster = pick(random, Masters);
        }
        return c;
    }
    auto c = std::make_unique<TSimpleSertificate>();
    fillShared(random, *c, number);
    c->ProdDescription = QString::fromUtf8("Feskur toskur, slógvaður, á ísi");
    c->Management = QStringLiteral("Fiskidagaskipan");
    // Two to six products and two to six vessels.
    for (int i = 0, n = 2 + random.bounded(5); i < n; ++i) {
        auto p = std::make_unique<TProductSimple>();
        p->Species = pick(random, Species);
        p->Code = QStringLiteral("0303%1").arg(random.bounded(100), 2, 10, QLatin1Char('0'));
        p->Weight = random.bounded(100000) / 100.0;
        c->Products.Add(std::move(p));
    }
    for (int i = 0, n = 2 + random.bounded(5); i < n; ++i) {
        auto v = std::make_unique<TVesselSimple>();
        v->Name = pick(random, Vessels);
        v->RegNo = QStringLiteral("TN %1").arg(100 + random.bounded(900));
        v->CallSign = QStringLiteral("XP%1").arg(1000 + random.bounded(9000));
        v->LicensNo = 1000 + random.bounded(9000);
        v->LicensValidTo = 46022;
        v->Weight = random.bounded(100000) / 100.0;
        c->Vessels.Add(std::move(v));
    }
    return c;
}

} // namespace

std::unique_ptr<TGenericSertificateList> makeCertificates(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    auto list = std::make_unique<TGenericSertificateList>();
    // Certificate numbers run from 1 to count, and a count of 0 or less gives an empty list.
    for (int i = 1; i <= count; ++i)
        list->Add(make(random, i));
    return list;
}

void writeDataFile(const QString &path, int count, quint32 seed)
{
    const auto list = makeCertificates(count, seed);
    // The data file is created before anything is added. All certificates go in within one Batch,
    // and the list outlives the batch because it is held until the function returns.
    CertStore store(path);
    store.CreateDataFile();
    store.Batch([&] {
        for (TGenericSertificate *c : *list)
            store.AddCertificate(c);
    });
}

} // namespace certgen
