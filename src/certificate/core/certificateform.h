#pragma once
// What the certificate editor shows of one certificate, as the texts of its fields, and the two
// ways between that and the certificate. The editor only copies these texts into its widgets and
// back; every format, rounding and trimming lives here, where it can be checked without a window.
//
// Field by field the editor shows: dates as "dd-mm-yyyy" (an empty field for an unset date, but
// the exporter's date always shows one), the IMO number and the estimated weight empty when 0, the
// weight in whole kilograms with thousands separators, memo lines joined by line breaks (stored
// with CR LF in the two importer memos, one entry per non-blank line in the containers and the
// transport companies). The authority's fields (header, validation) are shown but never read back:
// they come from the inspection. The grids' lines are not part of the form.
#include "CertTypes.h"

#include <QString>

struct CertificateForm
{
    // Above the tabs, shared by both kinds.
    QString invoiceNo;
    QString remark;
    int country = -1; // the checked country button (TCertImportCountry); -1: none

    // The header and the validation box: shown only.
    QString documentNo, authorityName, authorityAddress, authorityPhone, authorityEmail;
    QString validationName, validationSignature, validationSignDate;

    QString exporterName, exporterAddress, exporterSignature, exporterDate;

    QString transportVessel, transportFlight, transportTruck, transportRailway, transportOther;
    QString containers, transportCompanies; // one entry per line
    QString departureCountry, departurePlace;

    QString importerNameAndAddress, importerDate, importerSeal, importerProdCnCode;

    // The advanced kind's transshipment at sea and in port.
    QString transshipmentShipDate, transshipmentArea, transshipmentPosition;
    QString transshipmentPortDate, transshipmentPort, receivingVesselName, receivingVesselCallSign;
    QString receivingVesselImo, receivingVesselMaster, transshipmentWeight;

    // The simple kind's product description and management measure.
    QString productDescription, management;

    bool operator==(const CertificateForm &) const = default;
};

// The form of the certificate, with the fields of its own kind filled.
CertificateForm formFromCertificate(const TGenericSertificate &certificate);

// Reads every field the editor saves into the certificate (those of its own kind). Everything is
// converted before anything changes: a date, integer or missing country that does not convert
// raises (EConvertError, or EAppError "Land skal veljast") and leaves the certificate as it was.
// A weight that is not a number is stored as 0, rounded to whole kilograms otherwise.
// The signature pictures, the settings' flags, the message and the lines are not the form's.
void applyFormToCertificate(const CertificateForm &form, TGenericSertificate &certificate);
