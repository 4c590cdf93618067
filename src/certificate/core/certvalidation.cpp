/*
 * Checks a certificate's required fields before it is sent and returns an empty string when all of
 * them pass, otherwise a single message. ValidateSimple and ValidateAdvanced first check every
 * product, vessel or row, and run ValidateCommon on the shared exporter and transport fields only
 * when none of those failed. The heading for the kind is prepended last. ValidateSimple also
 * compares the summed product and vessel weights and can ask the user about the difference.
 */
#include "certvalidation.h"

#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_dialogs.h"

#include <cmath>

namespace {

// Blank: nothing left after removing blanks and control characters at both ends.
bool blank(const QString &text)
{
    // Any character above U+0020 makes the text non-blank, so an empty string, or one holding only
    // spaces, tabs and line breaks, counts as blank.
    for (QChar c : text)
        if (c.unicode() > 0x20)
            return false;
    return true;
}

// List fields are joined with this before the blank test, so a list of empty entries stays blank:
// ["", ""] joins to "\r\n", which blank() still accepts.
const QString crlf = QStringLiteral("\r\n");

} // namespace

QString ValidateCommon(const TGenericSertificate *c)
{
    QString result;
    // Every rule runs; the last failing one names what is missing.
    auto rule = [&](bool fails, const char *message) {
        if (fails)
            result = QString::fromUtf8(message);
    };
    rule(blank(c->ExporterName), "Navn á útflytara manglar");
    rule(blank(c->ExporterAddress), "Address á útflytara manglar");
    rule(blank(c->ExporterSign), "Undirksrift á útflytara manglar");
    rule(c->ExporterSignDate == 0, "Dagur í undirksrift á útflytara manglar");
    rule(blank(c->DepartureCountry), "Avskipanarland manglar (country of exportation)");
    rule(blank(c->DeparturePlace), "Avskipanarstaður manglar (palce of departure)");
    rule(blank(c->TransportCompanies.join(crlf)), "Upplýsningar um flutingsfelag mangla");
    rule(blank(c->Containers.join(crlf)), "Upplýsningar um byngjir (kontainarir) mangla");
    // Fails only when all five transport fields are blank; any one of them filled in passes.
    rule(blank(c->TransportVessel) && blank(c->TransportFlight) && blank(c->TransportTruck) &&
             blank(c->TransportRailway) && blank(c->TransportOther),
         "Flutningsakfar manglar");
    return result;
}

QString ValidateSimple(const TSimpleSertificate *c)
{
    QString result;
    auto rule = [&](bool fails, const char *message) {
        if (fails)
            result = QString::fromUtf8(message);
    };
    // Both sums run over every item, including those that fail a rule, but they are compared only
    // when no rule failed.
    double productSum = 0, vesselSum = 0;
    for (TProductSimple *p : c->Products) {
        productSum += p->Weight;
        rule(blank(p->Species), "Product manglar");
        rule(blank(p->Code), "Product manglar");
        rule(p->Weight == 0, "Weight manglar product");
    }
    for (TVesselSimple *v : c->Vessels) {
        vesselSum += v->Weight;
        rule(blank(v->Name), "Skipanavn manglar");
        rule(blank(v->RegNo), "Sýslunr. manglar");
        rule(v->LicensNo == 0, "Loyvisnummar manglar");
        rule(v->LicensValidTo == 0, "Loyvi galdandi til manglar");
        rule(v->Weight == 0, "Weight manglar vessel");
    }
    // The common rules run only when every product and vessel passed, so an item's message takes
    // precedence over them.
    if (result.isEmpty())
        result = ValidateCommon(c);
    if (result.isEmpty()) {
        // Products of 1000 kg against vessels of 994 kg give a difference of 6, so the user is
        // asked; 996 kg gives 4 and passes without a question. Answering no becomes the failure.
        const double difference = std::fabs(productSum - vesselSum);
        if (difference > 5) {
            if (!Confirm(QString::fromUtf8("Tað er ein munur á ") + FormatNumber(0, difference) +
                         QString::fromUtf8(" kg. ímillum product og vessels, er tað rætt?")))
                result = QStringLiteral("Munur á product og vessel");
        }
    }
    if (!result.isEmpty())
        result.prepend(QString::fromUtf8("Úrslit av validering av simple:") + crlf);
    return result;
}

QString ValidateAdvanced(const TAdvSertificate *c)
{
    QString result;
    auto rule = [&](bool fails, const char *message) {
        if (fails)
            result = QString::fromUtf8(message);
    };
    for (TRowAdvanced *r : c->Rows) {
        rule(blank(r->VesselName), "Skipanavn manglar");
        rule(blank(r->RegNo), "Sýslunr. manglar");
        rule(blank(r->CallSign), "Kallibókstavir manglar");
        rule(r->LicensNo == 0, "Loyvisnummar manglar");
        rule(r->LicensValidTo == 0, "Loyvi galdandi til manglar");
        rule(r->TripStart == 0, "Túrur byrjar manglar");
        rule(r->TripEnd == 0, "Túrur endar manglar");
        rule(blank(r->Species), "Species manglar");
        rule(blank(r->ProductCode), "ProductCode manglar");
        rule(r->Weight == 0, "Weight má skrásetast");
        rule(blank(r->Management), "Management má skrásetast");
        // Zero and negative logbook numbers fail here, while the other numeric fields fail only on
        // zero.
        rule(r->LogbookNo <= 0, "Dagbókanummar má skrásetast");
        rule(blank(r->Master), "Master má skrásetast");
    }
    // Unlike the simple kind, advanced rows get no comparison of weights.
    if (result.isEmpty())
        result = ValidateCommon(c);
    if (!result.isEmpty())
        result.prepend(QString::fromUtf8("Úrslit av validering av advanced:") + crlf);
    return result;
}
