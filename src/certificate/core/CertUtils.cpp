/*
 * Holds the program-wide certificate list and the user taken from the command line. It converts
 * the enumerations to and from their texts in the file, and reads and writes certificates in
 * data.xml as a DOM document. Every add, update or delete loads the whole file, edits one
 * certificate element and saves the whole document back, so the file changes only through these
 * calls and never from the in-memory list on its own. LoadAllData must run at start-up: it creates
 * the data and signature files that are absent, unless a backup shows a file was lost, and then
 * fills Certificates and the signature lists. The Validate functions return an empty text when
 * every rule passes, and a single message otherwise.
 */
#include "CertUtils.h"

#include "CertXml.h"
#include "SignatureUser.h"

#include "shared/apppaths.h"
#include "shared/clock.h"
#include "shared/Pelmor_dialogs.h"
#include "shared/Pelmor_environment.h"
#include "shared/safefile.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cmath>

using namespace certxml;

// Owned here and filled by LoadAllData; it is null until that runs.
std::unique_ptr<TGenericSertificateList> Certificates;
TUser CurrentUser;
// Reset and set only by ParseCommandLine, from the /startup switch.
bool StartedFromAuctionClient = false;

// ---- Enumeration texts ---------------------------------------------------------------------

QString CertTypeToStr(TCertType value)
{
    // These texts are what the type attribute in data.xml holds; StrToCertType reads them back
    // without regard to case.
    switch (value) {
    case ctAdvanced: return QStringLiteral("advanced");
    case ctSimple: return QStringLiteral("simple");
    }
    // Reached only for a value outside the enumeration, such as one cast from an unchecked byte.
    throw CertError(QStringLiteral("unknown certtype: %1").arg(int(value)));
}

QString CertStatusToStr(TCertStatus value)
{
    switch (value) {
    case csOpen: return QStringLiteral("open");
    case csWaiting: return QStringLiteral("waiting");
    case csRejected: return QStringLiteral("rejected");
    case csConfirmed: return QStringLiteral("confirmed");
    }
    throw CertError(QStringLiteral("unknown certstatus: %1").arg(int(value)));
}

TCertType StrToCertType(const QString &text)
{
    // Case is folded, so "Simple" and "SIMPLE" both read as ctSimple; any other text, the empty
    // one included, throws.
    const QString t = text.toLower();
    if (t == QLatin1String("simple"))
        return ctSimple;
    if (t == QLatin1String("advanced"))
        return ctAdvanced;
    throw CertError(QStringLiteral("unknown certtype: ") + text);
}

TCertStatus StrToCertStatus(const QString &text)
{
    const QString t = text.toLower();
    if (t == QLatin1String("open"))
        return csOpen;
    if (t == QLatin1String("waiting"))
        return csWaiting;
    if (t == QLatin1String("rejected"))
        return csRejected;
    if (t == QLatin1String("confirmed"))
        return csConfirmed;
    throw CertError(QStringLiteral("unknown certstatus: ") + text);
}

QString ImportCountryToStr(TCertImportCountry value)
{
    switch (value) {
    case icEU: return QStringLiteral("EU");
    case icUK: return QStringLiteral("UK");
    case icJapan: return QStringLiteral("JAPAN");
    }
    throw CertError(QStringLiteral("Invalid CertImportCountry: %1").arg(int(value)));
}

TCertImportCountry StrToImportCountry(const QString &text)
{
    // Unlike the other readers, this one is case-sensitive. An empty text reads as EU, while "uk"
    // throws.
    if (text.isEmpty() || text == QLatin1String("EU"))
        return icEU;
    if (text == QLatin1String("UK"))
        return icUK;
    if (text == QLatin1String("JAPAN"))
        return icJapan;
    throw CertError(QStringLiteral("Invalid CertImportCountry: ") + text);
}

// For display only; it differs from the file text just for Japan, which is written with a capital
// and then lower case.
QString ImportCountryToDisplayText(TCertImportCountry value)
{
    switch (value) {
    case icEU: return QStringLiteral("EU");
    case icUK: return QStringLiteral("UK");
    case icJapan: return QStringLiteral("Japan");
    }
    throw CertError(QStringLiteral("Invalid CertImportCountry: %1").arg(int(value)));
}

// ---- File names ----------------------------------------------------------------------------

QString DataFileName() { return AppPaths::programFile(QStringLiteral("data.xml")); }
// Every data file name goes through AppPaths::programFile in the same way; only the file name
// differs.
QString SeqFileName() { return AppPaths::programFile(QStringLiteral("seq.xml")); }
QString SettingsFileName() { return AppPaths::programFile(QStringLiteral("settings_es_cert.xml")); }
QString TransportCompaniesFileName() { return AppPaths::programFile(QStringLiteral("transportcompanies.xml")); }
QString TransportVesselsFileName() { return AppPaths::programFile(QStringLiteral("transportvessels.xml")); }
QString DeparturePlacesFileName() { return AppPaths::programFile(QStringLiteral("transportdepartureplace.xml")); }
QString ImporterFileName() { return AppPaths::programFile(QStringLiteral("importer.xml")); }
QString SignatureFileName() { return AppPaths::programFile(QStringLiteral("signature.xml")); }
QString SignatureUserFileName() { return AppPaths::programFile(QStringLiteral("signatureuser.xml")); }
QString SignatureImporterFileName() { return AppPaths::programFile(QStringLiteral("signatureimporter.xml")); }

// ---- data.xml ------------------------------------------------------------------------------

namespace {

QString yesNo(bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); }
// A zero date is written as an empty text instead of being formatted. The optional dates use this
// helper, while the required ones go straight to XmlDateTime.
QString dateOrEmpty(TDateTime value) { return value == 0 ? QString() : XmlDateTime(value); }

// The type attribute follows the object's class, not its CertType field. A certificate of neither
// subclass throws here, before anything is written.
QString kindOf(const TGenericSertificate *c)
{
    if (dynamic_cast<const TAdvSertificate *>(c))
        return CertTypeToStr(ctAdvanced);
    if (dynamic_cast<const TSimpleSertificate *>(c))
        return CertTypeToStr(ctSimple);
    throw CertError(QStringLiteral("unknown certificatetype: ") + QString::fromLatin1(typeid(*c).name()));
}

// Removes every child element and gives back the emptied element.
QDomElement emptied(QDomElement parent, const QString &name)
{
    QDomElement e = child(parent, name);
    // Removes every child node, text included, so the entries appended next replace the old list
    // instead of adding to it.
    while (!e.firstChild().isNull())
        e.removeChild(e.firstChild());
    return e;
}

QDomElement appendElement(QDomElement parent, const QString &name)
{
    QDomElement e = parent.ownerDocument().createElement(name);
    parent.appendChild(e);
    return e;
}

QDomElement certificatesOf(QDomDocument &doc)
{
    return child(doc.documentElement(), QStringLiteral("certificates"));
}

// Gives the first certificate element with that id in document order. A missing certificates
// element, or no match, gives a null element, which the callers test with isNull.
QDomElement findCertificate(const QDomDocument &doc, const QString &id)
{
    const QDomElement certs = doc.documentElement().firstChildElement(QStringLiteral("certificates"));
    for (QDomElement e = certs.firstChildElement(QStringLiteral("certificate")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("certificate")))
        if (e.attribute(QStringLiteral("id")) == id)
            return e;
    return {};
}

// A blank or whitespace-only text reads as 0 instead of being handed to StrToInt; any other text
// still must be an integer.
int intOrZero(const QString &text) { return text.trimmed().isEmpty() ? 0 : StrToInt(text); }

} // namespace

// Writes a data.xml that holds no certificates. LoadAllData calls it through createUnlessLost when
// neither the file nor its backup exists.
void CreateDataFile()
{
    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
                                        "<data>\n"
                                        "  <version>1</version>\n"
                                        "  <certificates/>\n"
                                        "</data>\n");
    saveDocument(parseText(text), DataFileName());
}

// Serves both a fresh element (AddCertificate) and the one already in the file
// (UpdateCertificate). List-like children are emptied and rebuilt, while single values are set by
// name inside their group elements.
void WriteCertificateElement(QDomElement element, const TGenericSertificate *c)
{
    // kindOf runs first, so a certificate of unknown class throws before any attribute of the
    // element is changed.
    const QString kind = kindOf(c);
    SetXmlAttribute(element, QStringLiteral("id"), c->Id);
    SetXmlAttribute(element, QStringLiteral("type"), kind);
    SetXmlAttribute(element, QStringLiteral("status"), CertStatusToStr(c->Status));
    SetXmlAttribute(element, QStringLiteral("number"), QString::number(c->Number));
    // The required dates are always formatted, a zero date included; compare the optional ones,
    // which pass through dateOrEmpty.
    SetXmlAttribute(element, QStringLiteral("regdate"), XmlDateTime(c->RegDate));
    SetXmlAttribute(element, QStringLiteral("sentdate"), XmlDateTime(c->SentDate));
    SetXmlAttribute(element, QStringLiteral("confirmdate"), XmlDateTime(c->ConfirmDate));
    SetXmlAttribute(element, QStringLiteral("rejectdate"), XmlDateTime(c->RejectDate));
    // Stamps each write with the running program's version text from GetVersionText.
    SetXmlAttribute(element, QStringLiteral("systembuild"), QStringLiteral("Kavrin ") + GetVersionText());

    QDomElement header = child(element, QStringLiteral("header"));
    setChildText(header, QStringLiteral("message"), c->Message);
    setChildText(header, QStringLiteral("sendstatuschange"), yesNo(c->SendStatusChange));
    setChildText(header, QStringLiteral("attachpdffile"), yesNo(c->AttachPdfFile));
    setChildText(header, QStringLiteral("importcountry"), ImportCountryToStr(c->ImportCountry));

    QDomElement exported = child(element, QStringLiteral("exportedby"));
    setChildText(exported, QStringLiteral("name"), c->ExporterName);
    setChildText(exported, QStringLiteral("address"), c->ExporterAddress);
    setChildText(exported, QStringLiteral("sign"), c->ExporterSign);
    setChildText(exported, QStringLiteral("signdate"), XmlDateTime(c->ExporterSignDate));
    setChildText(exported, QStringLiteral("signatureimageid"), c->ExporterSignatureImageId);

    QDomElement validation = child(element, QStringLiteral("validation"));
    setChildText(validation, QStringLiteral("no"), c->ValidationNo);
    setChildText(validation, QStringLiteral("name"), c->ValidationName);
    setChildText(validation, QStringLiteral("address"), c->ValidationAddress);
    setChildText(validation, QStringLiteral("tel"), c->ValidationTel);
    setChildText(validation, QStringLiteral("email"), c->ValidationEmail);
    setChildText(validation, QStringLiteral("employee"), c->ValidationEmployee);
    setChildText(validation, QStringLiteral("sign"), c->ValidationSign);
    setChildText(validation, QStringLiteral("signdate"), dateOrEmpty(c->ValidationSignDate));
    setChildText(validation, QStringLiteral("signatureimage"), QString::number(c->ValidationSignatureImageId));
    setChildText(validation, QStringLiteral("stamp"), QString::number(c->ValidationStampId));

    QDomElement transport = child(element, QStringLiteral("transport"));
    QDomElement container = emptied(transport, QStringLiteral("container"));
    for (const QString &line : c->Containers) {
        QDomElement add = appendElement(container, QStringLiteral("add"));
        SetXmlAttribute(add, QStringLiteral("id"), line);
    }
    setChildText(transport, QStringLiteral("departurecountry"), c->DepartureCountry);
    setChildText(transport, QStringLiteral("departureplace"), c->DeparturePlace);
    QDomElement exporter = emptied(transport, QStringLiteral("exporter"));
    for (const QString &line : c->TransportCompanies) {
        QDomElement add = appendElement(exporter, QStringLiteral("add"));
        SetXmlAttribute(add, QStringLiteral("addr"), line);
    }
    setChildText(transport, QStringLiteral("vessel"), c->TransportVessel);
    setChildText(transport, QStringLiteral("flight"), c->TransportFlight);
    setChildText(transport, QStringLiteral("truck"), c->TransportTruck);
    setChildText(transport, QStringLiteral("railway"), c->TransportRailway);
    setChildText(transport, QStringLiteral("other"), c->TransportOther);

    setChildText(element, QStringLiteral("rejectedby"), c->RejectedBy);
    setChildText(element, QStringLiteral("rejectedmsg"), c->RejectedMsg);
    // An invoice number below 1 is stored as empty text, which readShared reads back as 0 through
    // intOrZero. So 0 and any negative number both come back as 0.
    setChildText(element, QStringLiteral("invoiceno"), c->InvoiceNo < 1 ? QString() : QString::number(c->InvoiceNo));
    setChildText(element, QStringLiteral("remark"), c->Remark);

    QDomElement importer = child(element, QStringLiteral("importerdec"));
    setChildText(importer, QStringLiteral("nameandaddress"), c->ImporterNameAndAddress);
    // A zero importer date blanks an existing date element, but creates none where none exists.
    if (c->ImporterDate != 0)
        setChildText(importer, QStringLiteral("date"), XmlDateTime(c->ImporterDate));
    else if (!importer.firstChildElement(QStringLiteral("date")).isNull())
        setText(importer.firstChildElement(QStringLiteral("date")), QString());
    setChildText(importer, QStringLiteral("seal"), c->ImporterSeal);
    setChildText(importer, QStringLiteral("prodcncode"), c->ImporterProdCnCode);
    setChildText(importer, QStringLiteral("signatureimageid"), c->ImporterSignatureImageId);

    if (auto adv = dynamic_cast<const TAdvSertificate *>(c)) {
        // Rows are rebuilt in list order, so the file keeps whatever order the rows were last
        // sorted into.
        QDomElement items = emptied(element, QStringLiteral("items"));
        for (TRowAdvanced *r : adv->Rows) {
            QDomElement item = appendElement(items, QStringLiteral("item"));
            QDomElement trip = child(item, QStringLiteral("trip"));
            setChildText(trip, QStringLiteral("start"), XmlDateTime(r->TripStart));
            setChildText(trip, QStringLiteral("end"), XmlDateTime(r->TripEnd));
            setChildText(trip, QStringLiteral("management"), r->Management);
            setChildText(trip, QStringLiteral("logbookno"), QString::number(r->LogbookNo));
            setChildText(trip, QStringLiteral("master"), r->Master);
            setChildText(trip, QStringLiteral("catcharea"), r->CatchArea);
            QDomElement vessel = child(item, QStringLiteral("vessel"));
            setChildText(vessel, QStringLiteral("name"), r->VesselName);
            setChildText(vessel, QStringLiteral("regno"), r->RegNo);
            setChildText(vessel, QStringLiteral("callsign"), r->CallSign);
            setChildText(vessel, QStringLiteral("licensno"), QString::number(r->LicensNo));
            setChildText(vessel, QStringLiteral("licensvalidto"), XmlDateTime(r->LicensValidTo));
            QDomElement product = child(item, QStringLiteral("product"));
            setChildText(product, QStringLiteral("code"), r->ProductCode);
            setChildText(product, QStringLiteral("species"), r->Species);
            setChildText(product, QStringLiteral("weight"), XmlNumber2(r->Weight));
        }
        QDomElement ts = child(element, QStringLiteral("transshipment"));
        setChildText(ts, QStringLiteral("shipdate"), dateOrEmpty(adv->TransshipmentShipDate));
        setChildText(ts, QStringLiteral("area"), adv->TransshipmentArea);
        setChildText(ts, QStringLiteral("position"), adv->TransshipmentPosition);
        setChildText(ts, QStringLiteral("port"), adv->TransshipmentPort);
        setChildText(ts, QStringLiteral("portdate"), dateOrEmpty(adv->TransshipmentPortDate));
        setChildText(ts, QStringLiteral("weight"), XmlNumber2(adv->TransshipmentWeight));
        QDomElement rv = child(ts, QStringLiteral("receivingvessel"));
        setChildText(rv, QStringLiteral("name"), adv->ReceivingVesselName);
        setChildText(rv, QStringLiteral("callsign"), adv->ReceivingVesselCallSign);
        // IMO 0 means none and is written as empty text; intOrZero in readAdvanced turns it back
        // into 0.
        setChildText(rv, QStringLiteral("imo"),
                     adv->ReceivingVesselImo == 0 ? QString() : QString::number(adv->ReceivingVesselImo));
        setChildText(rv, QStringLiteral("master"), adv->ReceivingVesselMaster);
    } else if (auto simple = dynamic_cast<const TSimpleSertificate *>(c)) {
        setChildText(element, QStringLiteral("proddescription"), simple->ProdDescription);
        setChildText(element, QStringLiteral("management"), simple->Management);
        // Products and vessels are each emptied and rewritten whole, so a line removed in memory
        // also disappears from the file.
        QDomElement products = emptied(element, QStringLiteral("products"));
        for (TProductSimple *p : simple->Products) {
            QDomElement e = appendElement(products, QStringLiteral("product"));
            setChildText(e, QStringLiteral("code"), p->Code);
            setChildText(e, QStringLiteral("species"), p->Species);
            setChildText(e, QStringLiteral("weight"), XmlNumber2(p->Weight));
        }
        QDomElement vessels = emptied(element, QStringLiteral("vessels"));
        for (TVesselSimple *v : simple->Vessels) {
            QDomElement e = appendElement(vessels, QStringLiteral("vessel"));
            setChildText(e, QStringLiteral("name"), v->Name);
            setChildText(e, QStringLiteral("regno"), v->RegNo);
            setChildText(e, QStringLiteral("callsign"), v->CallSign);
            setChildText(e, QStringLiteral("licensno"), QString::number(v->LicensNo));
            setChildText(e, QStringLiteral("licensvalidto"), XmlDateTime(v->LicensValidTo));
            setChildText(e, QStringLiteral("weight"), XmlNumber2(v->Weight));
        }
    }
}

// Appends the certificate as a new element at the end of the file's certificates and saves the
// whole document.
void AddCertificate(const TGenericSertificate *certificate)
{
    // The file is read afresh on each call, so the new element goes after whatever certificates
    // the file holds now, not after those in memory.
    QDomDocument doc = loadDocument(DataFileName());
    QDomElement certs = certificatesOf(doc);
    QDomElement element = doc.createElement(QStringLiteral("certificate"));
    WriteCertificateElement(element, certificate); // a failure here leaves the file as it was
    certs.appendChild(element);
    saveDocument(doc, DataFileName());
}

// Rewrites the stored element of the certificate's Id in place. When no element has that id, it
// shows the dialog and returns false, and the file is not saved.
bool UpdateCertificate(const TGenericSertificate *certificate)
{
    QDomDocument doc = loadDocument(DataFileName());
    QDomElement element = findCertificate(doc, certificate->Id);
    if (element.isNull()) {
        ShowInfoDialog(QString::fromUtf8("Veiðuváttan við ID: ") + certificate->Id +
                    QString::fromUtf8(" er ikki funnin í datafílu. Onki bleiv dagført."));
        return false;
    }
    WriteCertificateElement(element, certificate);
    saveDocument(doc, DataFileName());
    return true;
}

// Removes the certificate's element from the file and saves it. When no element has that id, it
// shows the dialog and returns false, and nothing is saved.
bool DeleteCertificate(const TGenericSertificate *certificate)
{
    QDomDocument doc = loadDocument(DataFileName());
    QDomElement element = findCertificate(doc, certificate->Id);
    if (element.isNull()) {
        ShowInfoDialog(QString::fromUtf8("Veiðuváttan við ID: ") + certificate->Id +
                    QString::fromUtf8(" er ikki funnin í datafílu. Onki bleiv strika."));
        return false;
    }
    // Any later certificates with the same id move up one place in the file, as
    // TGenericSertificateList::Remove does to their Occurrence in memory.
    element.parentNode().removeChild(element);
    saveDocument(doc, DataFileName());
    return true;
}

// Bundles a freshly loaded document with its first element of that id. A missing id leaves the
// element null while the document is still set.
CertificateNode FindCertificateNode(const QString &id)
{
    CertificateNode node;
    node.document = loadDocument(DataFileName());
    node.element = findCertificate(node.document, id);
    return node;
}

QString CertificateNode::xmlText() const
{
    QString text;
    QTextStream stream(&text);
    // An indent of 0 writes the element's markup without added indentation for its children.
    element.save(stream, 0);
    return text;
}

namespace {

// Fills the advanced part of an already created certificate: the transshipment fields and one row
// per item element.
void readAdvanced(const QDomElement &e, TAdvSertificate *c)
{
    const QDomElement ts = e.firstChildElement(QStringLiteral("transshipment"));
    c->TransshipmentShipDate = ParseXmlDateTime(childText(ts, QStringLiteral("shipdate")));
    c->TransshipmentArea = childText(ts, QStringLiteral("area"));
    c->TransshipmentPosition = childText(ts, QStringLiteral("position"));
    c->TransshipmentPort = childText(ts, QStringLiteral("port"));
    c->TransshipmentPortDate = ParseXmlDateTime(childText(ts, QStringLiteral("portdate")));
    c->TransshipmentWeight = ParseXmlNumber(childText(ts, QStringLiteral("weight")));
    const QDomElement rv = ts.firstChildElement(QStringLiteral("receivingvessel"));
    c->ReceivingVesselName = childText(rv, QStringLiteral("name"));
    c->ReceivingVesselCallSign = childText(rv, QStringLiteral("callsign"));
    // IMO goes through intOrZero, so it accepts the empty text written for 0. LogbookNo and
    // LicensNo below go through StrToInt, so an empty text there raises the conversion error and
    // aborts the load.
    c->ReceivingVesselImo = intOrZero(childText(rv, QStringLiteral("imo")));
    c->ReceivingVesselMaster = childText(rv, QStringLiteral("master"));

    const QDomElement items = e.firstChildElement(QStringLiteral("items"));
    // Rows are added in file order, which is the order in which WriteCertificateElement last wrote
    // them.
    for (QDomElement it = items.firstChildElement(QStringLiteral("item")); !it.isNull();
         it = it.nextSiblingElement(QStringLiteral("item"))) {
        auto r = std::make_unique<TRowAdvanced>();
        const QDomElement trip = it.firstChildElement(QStringLiteral("trip"));
        r->TripStart = ParseXmlDateTime(childText(trip, QStringLiteral("start")));
        r->TripEnd = ParseXmlDateTime(childText(trip, QStringLiteral("end")));
        r->Management = childText(trip, QStringLiteral("management"));
        r->LogbookNo = StrToInt(childText(trip, QStringLiteral("logbookno")));
        r->Master = childText(trip, QStringLiteral("master"));
        r->CatchArea = childText(trip, QStringLiteral("catcharea"));
        const QDomElement vessel = it.firstChildElement(QStringLiteral("vessel"));
        r->VesselName = childText(vessel, QStringLiteral("name"));
        r->RegNo = childText(vessel, QStringLiteral("regno"));
        r->CallSign = childText(vessel, QStringLiteral("callsign"));
        r->LicensNo = StrToInt(childText(vessel, QStringLiteral("licensno")));
        r->LicensValidTo = ParseXmlDateTime(childText(vessel, QStringLiteral("licensvalidto")));
        const QDomElement product = it.firstChildElement(QStringLiteral("product"));
        r->ProductCode = childText(product, QStringLiteral("code"));
        r->Species = childText(product, QStringLiteral("species"));
        r->Weight = ParseXmlNumber(childText(product, QStringLiteral("weight")));
        c->Rows.Add(std::move(r));
    }
}

// Reads vessels before products, the reverse of the write order. The order does not matter here,
// because each loop fills its own list.
void readSimple(const QDomElement &e, TSimpleSertificate *c)
{
    c->ProdDescription = childText(e, QStringLiteral("proddescription"));
    c->Management = childText(e, QStringLiteral("management"));
    const QDomElement vessels = e.firstChildElement(QStringLiteral("vessels"));
    for (QDomElement v = vessels.firstChildElement(QStringLiteral("vessel")); !v.isNull();
         v = v.nextSiblingElement(QStringLiteral("vessel"))) {
        auto line = std::make_unique<TVesselSimple>();
        line->Name = childText(v, QStringLiteral("name"));
        line->RegNo = childText(v, QStringLiteral("regno"));
        line->CallSign = childText(v, QStringLiteral("callsign"));
        line->LicensNo = StrToInt(childText(v, QStringLiteral("licensno")));
        line->LicensValidTo = ParseXmlDateTime(childText(v, QStringLiteral("licensvalidto")));
        line->Weight = ParseXmlNumber(childText(v, QStringLiteral("weight")));
        c->Vessels.Add(std::move(line));
    }
    const QDomElement products = e.firstChildElement(QStringLiteral("products"));
    for (QDomElement p = products.firstChildElement(QStringLiteral("product")); !p.isNull();
         p = p.nextSiblingElement(QStringLiteral("product"))) {
        auto line = std::make_unique<TProductSimple>();
        line->Code = childText(p, QStringLiteral("code"));
        line->Species = childText(p, QStringLiteral("species"));
        line->Weight = ParseXmlNumber(childText(p, QStringLiteral("weight")));
        c->Products.Add(std::move(line));
    }
}

// Fills the fields common to both kinds. LoadCertificates calls it after the kind-specific reader,
// so the certificate already has its class.
void readShared(const QDomElement &e, TGenericSertificate *c)
{
    c->Id = e.attribute(QStringLiteral("id"));
    c->RegDate = ParseXmlDateTime(e.attribute(QStringLiteral("regdate")));
    c->SentDate = ParseXmlDateTime(e.attribute(QStringLiteral("sentdate")));
    c->ConfirmDate = ParseXmlDateTime(e.attribute(QStringLiteral("confirmdate")));
    c->RejectDate = ParseXmlDateTime(e.attribute(QStringLiteral("rejectdate")));
    c->Number = StrToInt(e.attribute(QStringLiteral("number")));
    // Status is read without regard to case. An unknown status throws, and the exception leaves
    // LoadCertificates without a list, so nothing of the file is loaded.
    c->Status = StrToCertStatus(e.attribute(QStringLiteral("status")));

    const QDomElement header = e.firstChildElement(QStringLiteral("header"));
    c->Message = childText(header, QStringLiteral("message"));
    // Only the exact text "yes" reads as true; "Yes", "1" or an empty text give false.
    c->SendStatusChange = childText(header, QStringLiteral("sendstatuschange")) == QLatin1String("yes");
    c->AttachPdfFile = childText(header, QStringLiteral("attachpdffile")) == QLatin1String("yes");
    c->ImportCountry = StrToImportCountry(childText(header, QStringLiteral("importcountry")));

    const QDomElement validation = e.firstChildElement(QStringLiteral("validation"));
    c->ValidationNo = childText(validation, QStringLiteral("no"));
    c->ValidationName = childText(validation, QStringLiteral("name"));
    c->ValidationAddress = childText(validation, QStringLiteral("address"));
    c->ValidationTel = childText(validation, QStringLiteral("tel"));
    c->ValidationEmail = childText(validation, QStringLiteral("email"));
    c->ValidationEmployee = childText(validation, QStringLiteral("employee"));
    c->ValidationSign = childText(validation, QStringLiteral("sign"));
    c->ValidationSignatureImageId = intOrZero(childText(validation, QStringLiteral("signatureimage")));
    c->ValidationStampId = intOrZero(childText(validation, QStringLiteral("stamp")));
    c->ValidationSignDate = ParseXmlDateTime(childText(validation, QStringLiteral("signdate")));

    const QDomElement exported = e.firstChildElement(QStringLiteral("exportedby"));
    c->ExporterName = childText(exported, QStringLiteral("name"));
    c->ExporterAddress = childText(exported, QStringLiteral("address"));
    c->ExporterSign = childText(exported, QStringLiteral("sign"));
    c->ExporterSignDate = ParseXmlDateTime(childText(exported, QStringLiteral("signdate")));
    c->ExporterSignatureImageId = childText(exported, QStringLiteral("signatureimageid"));

    const QDomElement transport = e.firstChildElement(QStringLiteral("transport"));
    c->DepartureCountry = childText(transport, QStringLiteral("departurecountry"));
    c->DeparturePlace = childText(transport, QStringLiteral("departureplace"));
    const QDomElement exporter = transport.firstChildElement(QStringLiteral("exporter"));
    for (QDomElement a = exporter.firstChildElement(QStringLiteral("add")); !a.isNull();
         a = a.nextSiblingElement(QStringLiteral("add")))
        c->TransportCompanies << a.attribute(QStringLiteral("addr"));
    const QDomElement container = transport.firstChildElement(QStringLiteral("container"));
    for (QDomElement a = container.firstChildElement(QStringLiteral("add")); !a.isNull();
         a = a.nextSiblingElement(QStringLiteral("add")))
        c->Containers << a.attribute(QStringLiteral("id"));
    c->TransportVessel = childText(transport, QStringLiteral("vessel"));
    c->TransportFlight = childText(transport, QStringLiteral("flight"));
    c->TransportTruck = childText(transport, QStringLiteral("truck"));
    c->TransportRailway = childText(transport, QStringLiteral("railway"));
    c->TransportOther = childText(transport, QStringLiteral("other"));

    c->RejectedBy = childText(e, QStringLiteral("rejectedby"));
    c->RejectedMsg = childText(e, QStringLiteral("rejectedmsg"));
    c->InvoiceNo = intOrZero(childText(e, QStringLiteral("invoiceno")));

    const QDomElement importer = e.firstChildElement(QStringLiteral("importerdec"));
    c->ImporterNameAndAddress = childText(importer, QStringLiteral("nameandaddress"));
    c->ImporterDate = ParseXmlDateTime(childText(importer, QStringLiteral("date")));
    c->ImporterSeal = childText(importer, QStringLiteral("seal"));
    c->ImporterProdCnCode = childText(importer, QStringLiteral("prodcncode"));
    c->ImporterSignatureImageId = childText(importer, QStringLiteral("signatureimageid"));
    c->Remark = childText(e, QStringLiteral("remark"));
}

} // namespace

// Builds a new list from the named file. A failure anywhere frees the partly built list, and the
// exception reaches the caller.
std::unique_ptr<TGenericSertificateList> LoadCertificates(const QString &fileName)
{
    const QDomDocument doc = loadDocument(fileName);
    auto list = std::make_unique<TGenericSertificateList>();
    const QDomElement certs = doc.documentElement().firstChildElement(QStringLiteral("certificates"));
    for (QDomElement e = certs.firstChildElement(QStringLiteral("certificate")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("certificate"))) {
        std::unique_ptr<TGenericSertificate> c;
        // The attribute decides the class. An unknown or empty type throws CertError, because
        // StrToCertType accepts only the two words.
        const TCertType type = StrToCertType(e.attribute(QStringLiteral("type")));
        if (type == ctSimple) {
            auto simple = std::make_unique<TSimpleSertificate>();
            readSimple(e, simple.get());
            c = std::move(simple);
        } else {
            auto adv = std::make_unique<TAdvSertificate>();
            readAdvanced(e, adv.get());
            c = std::move(adv);
        }
        // Keeps CertType in step with the class chosen from the attribute; for a simple
        // certificate this repeats what its constructor set.
        c->CertType = type;
        readShared(e, c.get());
        list->Add(std::move(c));
    }
    return list;
}

// Unlike LoadCertificates, this tolerates bad numbers: a number attribute that is missing or not
// an integer is skipped. With numbers 3, "x" and 7 the result is 7, and a file with no
// certificates gives 0.
int HighestCertificateNumber(const QString &fileName)
{
    const QDomDocument doc = loadDocument(fileName);
    const QDomElement certs = doc.documentElement().firstChildElement(QStringLiteral("certificates"));
    int highest = 0;
    for (QDomElement e = certs.firstChildElement(QStringLiteral("certificate")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("certificate"))) {
        bool ok = false;
        const int n = e.attribute(QStringLiteral("number")).trimmed().toInt(&ok);
        if (ok && n > highest)
            highest = n;
    }
    return highest;
}

namespace {

// A backup without its file means the file was lost, not that this is a first start: let the
// user decide instead of starting over with an empty file (whose first save would then replace
// the backup too).
void createUnlessLost(const QString &path, void (*create)())
{
    if (QFile::exists(path))
        return;
    // Reached only when the file itself is absent.
    const QString bak = safefile::backupPath(path);
    if (QFile::exists(bak))
        throw DataFileError(path, QStringLiteral("the file is missing"), bak, true);
    // Only a file that is absent and has no backup is created, so the first start gets empty
    // files.
    create();
}

} // namespace

// The order matters. data.xml is created and loaded before any signature file, so a damaged data
// file stops start-up before any signature file is created. Each signature list is loaded right
// after its file has been ensured.
void LoadAllData()
{
    const QString data = DataFileName();
    createUnlessLost(data, CreateDataFile);
    Certificates = LoadCertificates(data);

    createUnlessLost(SignatureFileName(), CreateSignatureFile);
    createUnlessLost(SignatureUserFileName(), CreateSignatureUserFile);
    UserSignatures = LoadSignatureUsers(SignatureUserFileName());
    createUnlessLost(SignatureImporterFileName(), CreateSignatureImporterFile);
    ImporterSignatures = LoadSignatureUsers(SignatureImporterFileName());
}

// Replaces the file with its backup's bytes and keeps the old file under a new name.
void RestoreFromBackup(const QString &path)
{
    const QString bak = safefile::backupPath(path);
    QByteArray bytes;
    QString why;
    // The backup is read in full before the original is touched, so an unreadable backup throws
    // and leaves everything as it was.
    if (!safefile::load(bak, &bytes, &why))
        throw CertError(why);
    // The damaged file stays beside it, so nothing is thrown away.
    if (QFile::exists(path)) {
        // The aside name carries the time to the second from Clock::now. If that name is already
        // taken, QFile::rename fails and the CertError below is raised.
        const QString aside = path + QStringLiteral(".damaged-") + Clock::now().toString(QStringLiteral("yyyyMMddHHmmss"));
        if (!QFile::rename(path, aside))
            throw CertError(QStringLiteral("Could not move %1 aside").arg(path));
    }
    if (!safefile::save(path, bytes, &why, false))
        throw CertError(why);
}

// ---- Command line and version --------------------------------------------------------------

void ParseCommandLine(const QStringList &arguments)
{
    // All state is reset first, so each call reflects only the arguments given to it.
    CurrentUser = TUser();
    StartedFromAuctionClient = false;
    for (const QString &argument : arguments) {
        const int colon = argument.indexOf(QLatin1Char(':'));
        // The value is whatever follows the first colon, cut to 100 characters and not trimmed; an
        // argument with no colon is its own value. For example, "/pwd:a:b" gives key "/pwd" and
        // value "a:b".
        const QString value = (colon < 0 ? argument : argument.mid(colon + 1)).left(100);
        // The switch is the part before the first ":" only: a value that happens to contain
        // "/usr" or "/name" (a password, say) must not be read as a switch.
        const QString key = (colon < 0 ? argument : argument.left(colon)).trimmed().toLower();
        // The key is trimmed and lower-cased, so "/USR:12" works too. Unknown switches are
        // ignored, and a repeated switch overrides the earlier one. A /usr value that is not a
        // number raises through StrToInt and stops the rest of the parse.
        if (key == QLatin1String("/usr"))
            CurrentUser.Number = StrToInt(value);
        else if (key == QLatin1String("/pwd"))
            CurrentUser.Password = value;
        else if (key == QLatin1String("/name"))
            CurrentUser.Name = value;
        else if (key == QLatin1String("/startup")) {
            // The value is compared after lower-casing and trimming. Any other value leaves the
            // flag false.
            if (value.toLower().trimmed() == QLatin1String("bidmoor"))
                StartedFromAuctionClient = true;
        }
    }
}

QString GetVersionText()
{
    quint16 major = 0, minor = 0, release = 0, build = 0;
    GetExeVersion(major, minor, release, build);
    // For example, version parts 2, 5, 0 and 31 give "2.5.0 (Build 31)".
    return QStringLiteral("%1.%2.%3 (Build %4)").arg(major).arg(minor).arg(release).arg(build);
}

// ---- Validation ----------------------------------------------------------------------------

namespace {

// Blank: nothing left after removing blanks and control characters at both ends.
bool blank(const QString &text)
{
    // Looks at every character, not just the ends. "", "\t \n" and "  " are blank, while " a " is
    // not.
    for (QChar c : text)
        if (c.unicode() > 0x20)
            return false;
    return true;
}

// List fields are joined with this before the blank test, so a list of only blank lines still
// counts as blank. For example, "" and " " join to "\r\n ", which is blank.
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
    // The rules run in this order. With both the exporter name and the departure place blank, the
    // result names the departure place, since its rule comes later.
    rule(blank(c->ExporterName), "Navn á útflytara manglar");
    rule(blank(c->ExporterAddress), "Address á útflytara manglar");
    rule(blank(c->ExporterSign), "Undirksrift á útflytara manglar");
    rule(c->ExporterSignDate == 0, "Dagur í undirksrift á útflytara manglar");
    rule(blank(c->DepartureCountry), "Avskipanarland manglar (country of exportation)");
    rule(blank(c->DeparturePlace), "Avskipanarstaður manglar (palce of departure)");
    rule(blank(c->TransportCompanies.join(crlf)), "Upplýsningar um flutingsfelag mangla");
    rule(blank(c->Containers.join(crlf)), "Upplýsningar um byngjir (kontainarir) mangla");
    // Fails only when every transport mode is blank; one filled mode is enough.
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
    // The sums run over all lines, even ones that fail a rule, for the comparison further down.
    double productSum = 0, vesselSum = 0;
    for (TProductSimple *p : c->Products) {
        productSum += p->Weight;
        rule(blank(p->Species), "Product manglar");
        rule(blank(p->Code), "Product manglar");
        // Only a weight of exactly zero fails; a negative weight passes this rule.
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
    // The common rules run only when every line passed, so a fault in a line hides any common
    // fault.
    if (result.isEmpty())
        result = ValidateCommon(c);
    if (result.isEmpty()) {
        const double difference = std::fabs(productSum - vesselSum);
        // Differences up to 5 kg pass without a question. For example, products of 1000 kg and
        // vessels of 994 kg differ by 6, so the user is asked, and declining fails the validation.
        if (difference > 5) {
            if (!Confirm(QString::fromUtf8("Tað er ein munur á ") + FormatNumber(0, difference) +
                         QString::fromUtf8(" kg. ímillum product og vessels, er tað rætt?")))
                result = QStringLiteral("Munur á product og vessel");
        }
    }
    // A non-empty result gets a heading line, separated by CRLF, that names the simple kind.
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
    // Each rule is checked for every row, and a later row's failure replaces an earlier one's. The
    // message therefore comes from the last failing rule of the last faulty row.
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
        // The logbook number must be positive, whereas the licence number only needs to be
        // non-zero.
        rule(r->LogbookNo <= 0, "Dagbókanummar má skrásetast");
        rule(blank(r->Master), "Master má skrásetast");
    }
    // As in ValidateSimple, the common rules run only when every row passed.
    if (result.isEmpty())
        result = ValidateCommon(c);
    if (!result.isEmpty())
        result.prepend(QString::fromUtf8("Úrslit av validering av advanced:") + crlf);
    return result;
}
