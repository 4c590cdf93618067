/*
 * Converts a certificate to the texts of its editor form and back. formFromCertificate formats
 * every field and leaves unset dates and zero numbers empty. applyFormToCertificate first converts
 * every text that needs it, so a failed conversion raises before any field changes, and then
 * assigns. Both handle the shared fields first, then those of the advanced or simple kind, found
 * by dynamic_cast with the advanced kind tried first.
 */
#include "certificateform.h"

#include "shared/Pelmor_conversions.h"

#include <algorithm>

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QChar Lf = QLatin1Char('\n');

QString dateText(TDateTime value)
{
    // A date of 0 stands for unset and shows as an empty field.
    return value == 0 ? QString() : FormatDateDMY(QString(), value);
}

TDateTime dateOrZero(const QString &text)
{
    // The reverse of dateText: blank or whitespace-only text gives 0; any other text is trimmed
    // and converted, raising when it does not convert.
    return text.trimmed().isEmpty() ? TDateTime(0) : StrToDateTimeDMY(text.trimmed(), QString());
}

int intOrZero(const QString &text)
{
    return text.trimmed().isEmpty() ? 0 : StrToInt(text.trimmed());
}

// A trailing line break or an empty line between two entries would be stored as an empty entry
// and print as a blank line.
QStringList nonBlankLines(const QString &text)
{
    QStringList lines;
    // Kept lines are not trimmed: "A", an empty line, a line of spaces and "B" give "A" and "B",
    // and "  A" stays "  A".
    for (const QString &line : text.split(Lf))
        if (!line.trimmed().isEmpty())
            lines << line;
    return lines;
}

// The importer memos keep their line breaks as the files have them.
QString memoFromStored(QString text)
{
    // For example "a", CR LF, "b" becomes "a", LF, "b"; storedFromMemo turns each LF back into CR
    // LF.
    return text.replace(CrLf, QString(Lf));
}

QString storedFromMemo(QString text)
{
    return text.replace(Lf, CrLf);
}

// Whole kilograms; a field that does not hold a number counts as none.
double weightOf(const QString &text)
{
    double read = 0;
    // Blank text is 0 without parsing, and a failed parse also gives 0 instead of raising, unlike
    // the dates and integers.
    if (text.trimmed().isEmpty() || !TryParseCommaNumber(read, text, false))
        return 0;
    return RoundHalfAway(read, 0);
}

} // namespace

CertificateForm formFromCertificate(const TGenericSertificate &c)
{
    CertificateForm f;
    f.invoiceNo = QString::number(c.InvoiceNo);
    f.remark = c.Remark;
    // The value is capped at 2, so no country index above 2 reaches the form.
    f.country = std::min(int(c.ImportCountry), 2);

    f.documentNo = c.ValidationNo;
    f.authorityName = c.ValidationName;
    f.authorityAddress = c.ValidationAddress;
    f.authorityPhone = c.ValidationTel;
    f.authorityEmail = c.ValidationEmail;
    f.validationName = c.ValidationEmployee;
    f.validationSignature = c.ValidationSign;
    f.validationSignDate = dateText(c.ValidationSignDate);

    f.exporterName = c.ExporterName;
    f.exporterAddress = c.ExporterAddress;
    f.exporterSignature = c.ExporterSign;
    // Formatted even when 0, unlike the other dates, so this field is never empty.
    f.exporterDate = FormatDateDMY(QString(), c.ExporterSignDate);

    f.transportVessel = c.TransportVessel;
    f.transportFlight = c.TransportFlight;
    f.transportTruck = c.TransportTruck;
    f.transportRailway = c.TransportRailway;
    f.transportOther = c.TransportOther;
    f.containers = c.Containers.join(Lf);
    f.transportCompanies = c.TransportCompanies.join(Lf);
    f.departureCountry = c.DepartureCountry;
    f.departurePlace = c.DeparturePlace;

    f.importerNameAndAddress = memoFromStored(c.ImporterNameAndAddress);
    f.importerDate = dateText(c.ImporterDate);
    f.importerSeal = c.ImporterSeal;
    f.importerProdCnCode = memoFromStored(c.ImporterProdCnCode);

    // Only the fields of the kind found are filled; the other kind's fields keep their empty
    // defaults.
    if (const auto *adv = dynamic_cast<const TAdvSertificate *>(&c)) {
        f.transshipmentShipDate = dateText(adv->TransshipmentShipDate);
        f.transshipmentArea = adv->TransshipmentArea;
        f.transshipmentPosition = adv->TransshipmentPosition;
        f.transshipmentPortDate = dateText(adv->TransshipmentPortDate);
        f.transshipmentPort = adv->TransshipmentPort;
        f.receivingVesselName = adv->ReceivingVesselName;
        f.receivingVesselCallSign = adv->ReceivingVesselCallSign;
        f.receivingVesselImo = adv->ReceivingVesselImo == 0 ? QString() : QString::number(adv->ReceivingVesselImo);
        f.receivingVesselMaster = adv->ReceivingVesselMaster;
        // A weight of 0 shows as an empty field, which weightOf reads back as 0.
        f.transshipmentWeight = adv->TransshipmentWeight == 0 ? QString() : FormatNumber(0, adv->TransshipmentWeight);
    } else if (const auto *simple = dynamic_cast<const TSimpleSertificate *>(&c)) {
        f.productDescription = simple->ProdDescription;
        f.management = simple->Management;
    }
    return f;
}

void applyFormToCertificate(const CertificateForm &f, TGenericSertificate &c)
{
    // Found once here, so the transshipment texts of a simple certificate are never converted and
    // cannot raise.
    auto *adv = dynamic_cast<TAdvSertificate *>(&c);
    // The conversions first, in the order the fields are read; nothing changes before all of
    // them succeeded.
    TDateTime shipDate = 0, portDate = 0;
    int imo = 0;
    double weight = 0;
    if (adv) {
        shipDate = dateOrZero(f.transshipmentShipDate);
        portDate = dateOrZero(f.transshipmentPortDate);
        imo = intOrZero(f.receivingVesselImo);
        weight = weightOf(f.transshipmentWeight);
    }
    const int invoice = intOrZero(f.invoiceNo);
    // Checked after the invoice number, so a bad invoice number is reported before a missing
    // country; -1 is the form's value when no button is checked.
    if (f.country < 0)
        throw EAppError(QStringLiteral("Land skal veljast"));
    // Unlike the other dates it has no empty case: blank text goes to StrToDateTimeDMY as it is.
    const TDateTime exporterDate = StrToDateTimeDMY(f.exporterDate.trimmed(), QString());
    const TDateTime importerDate = dateOrZero(f.importerDate);

    // From here on only assignments and the line and memo helpers run; none of them converts a
    // value.
    c.InvoiceNo = invoice;
    c.Remark = f.remark;
    c.ImportCountry = TCertImportCountry(f.country);
    c.ExporterName = f.exporterName;
    c.ExporterAddress = f.exporterAddress;
    c.ExporterSign = f.exporterSignature;
    c.ExporterSignDate = exporterDate;
    c.TransportVessel = f.transportVessel;
    c.TransportFlight = f.transportFlight;
    c.TransportTruck = f.transportTruck;
    c.TransportRailway = f.transportRailway;
    c.TransportOther = f.transportOther;
    c.Containers = nonBlankLines(f.containers);
    c.TransportCompanies = nonBlankLines(f.transportCompanies);
    c.DepartureCountry = f.departureCountry;
    c.DeparturePlace = f.departurePlace;
    c.ImporterNameAndAddress = storedFromMemo(f.importerNameAndAddress);
    c.ImporterDate = importerDate;
    c.ImporterSeal = f.importerSeal;
    c.ImporterProdCnCode = storedFromMemo(f.importerProdCnCode);

    if (adv) {
        adv->TransshipmentShipDate = shipDate;
        adv->TransshipmentPortDate = portDate;
        adv->TransshipmentArea = f.transshipmentArea;
        adv->TransshipmentPosition = f.transshipmentPosition;
        adv->TransshipmentPort = f.transshipmentPort;
        adv->ReceivingVesselName = f.receivingVesselName;
        adv->ReceivingVesselCallSign = f.receivingVesselCallSign;
        adv->ReceivingVesselImo = imo;
        adv->ReceivingVesselMaster = f.receivingVesselMaster;
        adv->TransshipmentWeight = weight;
    } else if (auto *simple = dynamic_cast<TSimpleSertificate *>(&c)) {
        simple->ProdDescription = f.productDescription;
        simple->Management = f.management;
    }
}
