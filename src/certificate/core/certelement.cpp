/*
 * Turns certificates into XML and back. `WriteCertificateElement` updates an existing DOM element
 * in place, field by field. It rebuilds only the list elements from scratch and writes the
 * subtype's own part after the shared one. Reading happens in two steps: `CertificateReader::read`
 * runs once per certificate element of a `QXmlStreamReader` and keeps only the raw texts
 * (`readRaw` into `RawCertificate`). `take` then converts every stored certificate, in read order,
 * into a `TSimpleSertificate` or `TAdvSertificate` and empties the queue. Each name array and its
 * `RawCertificate` array match by index, and the convert functions read the texts back by those
 * same indices.
 */
#include "certelement.h"

#include "CertXml.h"
#include "certenums.h"
#include "commandline.h"

#include "shared/Pelmor_conversions.h"

#include <QDebug>
#include <QHash>
#include <QXmlStreamReader>

#include <array>
#include <cmath>
#include <typeinfo>

using namespace certxml;

namespace {

QString yesNo(bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); }
// A zero date is written as empty text rather than formatted; used for the optional dates only,
// while `RegDate` and the other attribute dates are always formatted.
QString dateOrEmpty(TDateTime value) { return value == 0 ? QString() : XmlDateTime(value); }

// "INF" or "NAN" in data.xml would make the file unreadable at the next start, and after one
// more save its backup too: such a weight fails the write, and the file keeps what it had.
QString weightText(double kg)
{
    if (!std::isfinite(kg))
        throw CertError(QString::fromUtf8("Ein vekt er ikki eitt endaligt tal; veiðuváttanin varð ikki goymd"));
    // Only a finite weight reaches the formatter; it is called for every row, product, vessel and
    // transshipment weight.
    return XmlNumber2(kg);
}

// The advanced type is tried first. Any other subclass raises `CertError` with its RTTI name, and
// since the writer calls this before touching the element, an unknown type leaves the element
// unchanged.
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
    // `firstChild` covers text and comment nodes too, so the element is left with no content at
    // all, not just without child elements.
    while (!e.firstChild().isNull())
        e.removeChild(e.firstChild());
    return e;
}

QDomElement appendElement(QDomElement parent, const QString &name)
{
    // Created in the parent's own document and appended last, so the written list keeps the order
    // of the source list.
    QDomElement e = parent.ownerDocument().createElement(name);
    parent.appendChild(e);
    return e;
}

} // namespace


void WriteCertificateElement(QDomElement element, const TGenericSertificate *c)
{
    // Taken from the object's dynamic type, not from its `CertType` field; the reader later takes
    // the type back from this attribute.
    const QString kind = kindOf(c);
    SetXmlAttribute(element, QStringLiteral("id"), c->Id);
    SetXmlAttribute(element, QStringLiteral("type"), kind);
    SetXmlAttribute(element, QStringLiteral("status"), CertStatusToStr(c->Status));
    SetXmlAttribute(element, QStringLiteral("number"), QString::number(c->Number));
    SetXmlAttribute(element, QStringLiteral("regdate"), XmlDateTime(c->RegDate));
    SetXmlAttribute(element, QStringLiteral("sentdate"), XmlDateTime(c->SentDate));
    SetXmlAttribute(element, QStringLiteral("confirmdate"), XmlDateTime(c->ConfirmDate));
    SetXmlAttribute(element, QStringLiteral("rejectdate"), XmlDateTime(c->RejectDate));
    // Written on every save, but the reader does not read it back (it is not in `AttributeNames`).
    SetXmlAttribute(element, QStringLiteral("systembuild"), QStringLiteral("Kavrin ") + GetVersionText());

    // Fields are set one by one inside existing groups, so children this writer does not name stay
    // as they were in the file.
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
    // Always written as a number, so a zero id becomes "0"; `intOrZero` reads blank or "0" back as
    // 0.
    setChildText(validation, QStringLiteral("signatureimage"), QString::number(c->ValidationSignatureImageId));
    setChildText(validation, QStringLiteral("stamp"), QString::number(c->ValidationStampId));

    QDomElement transport = child(element, QStringLiteral("transport"));
    // Lists are emptied and rebuilt rather than updated, so an entry removed from the object also
    // disappears from the file.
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
    // A number below 1 is written as empty text and read back as 0 by `intOrZero`; for example -5
    // becomes "" and then 0.
    setChildText(element, QStringLiteral("invoiceno"), c->InvoiceNo < 1 ? QString() : QString::number(c->InvoiceNo));
    setChildText(element, QStringLiteral("remark"), c->Remark);

    QDomElement importer = child(element, QStringLiteral("importerdec"));
    setChildText(importer, QStringLiteral("nameandaddress"), c->ImporterNameAndAddress);
    // A zero importer date never creates a date element; it only blanks one that is already there.
    if (c->ImporterDate != 0)
        setChildText(importer, QStringLiteral("date"), XmlDateTime(c->ImporterDate));
    else if (!importer.firstChildElement(QStringLiteral("date")).isNull())
        setText(importer.firstChildElement(QStringLiteral("date")), QString());
    setChildText(importer, QStringLiteral("seal"), c->ImporterSeal);
    setChildText(importer, QStringLiteral("prodcncode"), c->ImporterProdCnCode);
    setChildText(importer, QStringLiteral("signatureimageid"), c->ImporterSignatureImageId);

    // Only one of the two subtype parts is written; an element whose type changed keeps the other
    // part's old children untouched.
    if (auto adv = dynamic_cast<const TAdvSertificate *>(c)) {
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
            setChildText(product, QStringLiteral("weight"), weightText(r->Weight));
        }
        QDomElement ts = child(element, QStringLiteral("transshipment"));
        setChildText(ts, QStringLiteral("shipdate"), dateOrEmpty(adv->TransshipmentShipDate));
        setChildText(ts, QStringLiteral("area"), adv->TransshipmentArea);
        setChildText(ts, QStringLiteral("position"), adv->TransshipmentPosition);
        setChildText(ts, QStringLiteral("port"), adv->TransshipmentPort);
        setChildText(ts, QStringLiteral("portdate"), dateOrEmpty(adv->TransshipmentPortDate));
        setChildText(ts, QStringLiteral("weight"), weightText(adv->TransshipmentWeight));
        QDomElement rv = child(ts, QStringLiteral("receivingvessel"));
        setChildText(rv, QStringLiteral("name"), adv->ReceivingVesselName);
        setChildText(rv, QStringLiteral("callsign"), adv->ReceivingVesselCallSign);
        setChildText(rv, QStringLiteral("imo"),
                     adv->ReceivingVesselImo == 0 ? QString() : QString::number(adv->ReceivingVesselImo));
        setChildText(rv, QStringLiteral("master"), adv->ReceivingVesselMaster);
    } else if (auto simple = dynamic_cast<const TSimpleSertificate *>(c)) {
        // These two leaves stand directly under the certificate element, which is why they are in
        // `LeafNames`; the advanced type keeps its management inside each item's trip instead.
        setChildText(element, QStringLiteral("proddescription"), simple->ProdDescription);
        setChildText(element, QStringLiteral("management"), simple->Management);
        QDomElement products = emptied(element, QStringLiteral("products"));
        for (TProductSimple *p : simple->Products) {
            QDomElement e = appendElement(products, QStringLiteral("product"));
            setChildText(e, QStringLiteral("code"), p->Code);
            setChildText(e, QStringLiteral("species"), p->Species);
            setChildText(e, QStringLiteral("weight"), weightText(p->Weight));
        }
        QDomElement vessels = emptied(element, QStringLiteral("vessels"));
        for (TVesselSimple *v : simple->Vessels) {
            QDomElement e = appendElement(vessels, QStringLiteral("vessel"));
            setChildText(e, QStringLiteral("name"), v->Name);
            setChildText(e, QStringLiteral("regno"), v->RegNo);
            setChildText(e, QStringLiteral("callsign"), v->CallSign);
            setChildText(e, QStringLiteral("licensno"), QString::number(v->LicensNo));
            setChildText(e, QStringLiteral("licensvalidto"), XmlDateTime(v->LicensValidTo));
            setChildText(e, QStringLiteral("weight"), weightText(v->Weight));
        }
    }
}

// ---- Reading ---------------------------------------------------------------------------------
// The reader takes, at every level, the first child of each name it knows and every child of the
// lists, and the whole text of a leaf (the text of what it holds included); anything else is
// skipped. The texts are converted only after the element was read whole, in the order the
// fields are listed, so a bad value raises the same error wherever it stands.

namespace {

using QL = QLatin1String;

// The text of a leaf. Text of nothing but layout (blanks, tabs, line feeds) reads as empty, as the
// DOM readers of the same files read it; a CR can only stand there as "&#13;", so it is content.
QString leafText(QXmlStreamReader &r)
{
    // `IncludeChildElements` joins the text of nested elements and leaves the reader on this
    // element's end tag, so the caller's loop goes on with the next sibling.
    QString text = r.readElementText(QXmlStreamReader::IncludeChildElements);
    // Only space, tab and LF count as layout. For example "\n  " reads as empty, while " a " keeps
    // its blanks, since nothing is trimmed.
    for (QChar c : std::as_const(text))
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n'))
            return text;
    return {};
}

// Reads the children of the current element: the first child of each name in `names` gives its
// text in `out`; every other child goes to other(name), which reads it and returns true, or
// returns false to have it skipped.
template <size_t N, class Other>
void readGroup(QXmlStreamReader &r, const std::array<const char *, N> &names, std::array<QString, N> &out, Other &&other)
{
    // Each known name takes one bit of `seen`, so at most 32 names fit.
    static_assert(N <= 32);
    quint32 seen = 0;
    while (r.readNextStartElement()) {
        const QStringView name = r.name();
        bool done = false;
        for (size_t i = 0; i < N; ++i) {
            if (name == QL(names[i])) {
                // A repeated known name leaves `done` false and goes to `other`. Every `other` in
                // this file returns false for the names in its group's own list, so a repeat is
                // skipped and the first occurrence wins.
                if (!(seen & (1u << i))) {
                    seen |= 1u << i;
                    out[i] = leafText(r);
                    done = true;
                }
                // Stops at the first matching name; the name arrays hold no duplicates, so no
                // later index could match.
                break;
            }
        }
        // Whatever is neither taken nor read by `other` must be skipped here, or the next
        // `readNextStartElement` would descend into it.
        if (!done && !other(name))
            r.skipCurrentElement();
    }
}

template <size_t N>
void readGroup(QXmlStreamReader &r, const std::array<const char *, N> &names, std::array<QString, N> &out)
{
    // The default `other` reads nothing, so every child not in `names` is skipped.
    readGroup(r, names, out, [](QStringView) { return false; });
}

// Every child of the given name, in order, each read by `each`.
template <class Each>
void readList(QXmlStreamReader &r, QL itemName, Each &&each)
{
    // `each` must consume its element up to the end tag; `readAdds` and the item readers do this
    // through `skipCurrentElement` or a nested `readGroup`.
    while (r.readNextStartElement()) {
        if (r.name() == itemName)
            each();
        else
            r.skipCurrentElement();
    }
}

// The order of every name array fixes the indices the convert functions use, and the size must
// equal the matching `RawCertificate` array, because `readGroup` takes both with one `N`.
const std::array<const char *, 8> AttributeNames = {"id", "type", "status", "number", "regdate", "sentdate", "confirmdate", "rejectdate"};
const std::array<const char *, 6> LeafNames = {"rejectedby", "rejectedmsg", "invoiceno", "remark", "proddescription", "management"};
const std::array<const char *, 4> HeaderNames = {"message", "sendstatuschange", "attachpdffile", "importcountry"};
const std::array<const char *, 10> ValidationNames = {"no", "name", "address", "tel", "email", "employee", "sign", "signdate", "signatureimage", "stamp"};
const std::array<const char *, 5> ExportedNames = {"name", "address", "sign", "signdate", "signatureimageid"};
const std::array<const char *, 7> TransportNames = {"departurecountry", "departureplace", "vessel", "flight", "truck", "railway", "other"};
const std::array<const char *, 5> ImporterNames = {"nameandaddress", "date", "seal", "prodcncode", "signatureimageid"};
const std::array<const char *, 6> TransshipmentNames = {"shipdate", "area", "position", "port", "portdate", "weight"};
const std::array<const char *, 4> ReceivingNames = {"name", "callsign", "imo", "master"};
const std::array<const char *, 6> TripNames = {"start", "end", "management", "logbookno", "master", "catcharea"};
const std::array<const char *, 5> RowVesselNames = {"name", "regno", "callsign", "licensno", "licensvalidto"};
const std::array<const char *, 3> ProductNames = {"code", "species", "weight"};
const std::array<const char *, 6> VesselNames = {"name", "regno", "callsign", "licensno", "licensvalidto", "weight"};

// Indices into `LeafNames` and `RawCertificate::leaves`; they must keep the same order as that
// array.
enum Leaf { RejectedBy, RejectedMsg, InvoiceNo, Remark, ProdDescription, Management };

struct RawItem
{
    // Indexed like `TripNames`, `RowVesselNames` and `ProductNames`.
    std::array<QString, 6> trip;
    std::array<QString, 5> vessel;
    std::array<QString, 3> product;
};

struct RawCertificate
{
    // Every array holds one text per name, and a name absent from the file leaves an empty string.
    std::array<QString, 8> attributes;
    std::array<QString, 6> leaves;
    std::array<QString, 4> header;
    std::array<QString, 10> validation;
    std::array<QString, 5> exported;
    std::array<QString, 7> transport;
    QStringList companies, containers;
    std::array<QString, 5> importer;
    std::array<QString, 6> transshipment;
    std::array<QString, 4> receiving;
    std::vector<RawItem> items;
    std::vector<std::array<QString, 3>> products;
    std::vector<std::array<QString, 6>> vessels;
};

// The attribute of every "add" in the current element.
void readAdds(QXmlStreamReader &r, QStringList &out, QL attribute)
{
    readList(r, QL("add"), [&] {
        // An "add" without the attribute still gives an entry, as an empty string, so the list
        // keeps one entry per element.
        out << r.attributes().value(attribute).toString();
        r.skipCurrentElement();
    });
}

// The reader must stand on the certificate's start element; the attributes are taken first because
// reading the children moves the reader past them.
RawCertificate readRaw(QXmlStreamReader &r)
{
    RawCertificate raw;
    const QXmlStreamAttributes attributes = r.attributes();
    for (size_t i = 0; i < AttributeNames.size(); ++i)
        raw.attributes[i] = attributes.value(QL(AttributeNames[i])).toString();

    bool header = false, validation = false, exported = false, transport = false, importer = false,
         transshipment = false, items = false, products = false, vessels = false;
    // True only on the first call for a flag, so a second "header" or "items" group is skipped
    // instead of being read again.
    auto first = [](bool &flag) {
        const bool was = flag;
        flag = true;
        return !was;
    };
    readGroup(r, LeafNames, raw.leaves, [&](QStringView name) {
        if (name == QL("header") && first(header)) {
            readGroup(r, HeaderNames, raw.header);
        } else if (name == QL("validation") && first(validation)) {
            readGroup(r, ValidationNames, raw.validation);
        } else if (name == QL("exportedby") && first(exported)) {
            readGroup(r, ExportedNames, raw.exported);
        } else if (name == QL("transport") && first(transport)) {
            bool container = false, exporter = false;
            readGroup(r, TransportNames, raw.transport, [&](QStringView inner) {
                if (inner == QL("container") && first(container))
                    readAdds(r, raw.containers, QL("id"));
                else if (inner == QL("exporter") && first(exporter))
                    readAdds(r, raw.companies, QL("addr"));
                else
                    return false;
                return true;
            });
        } else if (name == QL("importerdec") && first(importer)) {
            readGroup(r, ImporterNames, raw.importer);
        } else if (name == QL("transshipment") && first(transshipment)) {
            bool receiving = false;
            readGroup(r, TransshipmentNames, raw.transshipment, [&](QStringView inner) {
                if (inner != QL("receivingvessel") || !first(receiving))
                    return false;
                readGroup(r, ReceivingNames, raw.receiving);
                return true;
            });
        } else if (name == QL("items") && first(items)) {
            readList(r, QL("item"), [&] {
                RawItem item;
                bool trip = false, vessel = false, product = false;
                std::array<QString, 0> noLeaves;
                // An item has no leaves of its own, so every child goes to the handler, and
                // anything but trip, vessel or product is skipped.
                readGroup(r, std::array<const char *, 0>{}, noLeaves, [&](QStringView inner) {
                    if (inner == QL("trip") && first(trip))
                        readGroup(r, TripNames, item.trip);
                    else if (inner == QL("vessel") && first(vessel))
                        readGroup(r, RowVesselNames, item.vessel);
                    else if (inner == QL("product") && first(product))
                        readGroup(r, ProductNames, item.product);
                    else
                        return false;
                    return true;
                });
                // An item is kept even when all three groups are missing, giving a row of empty
                // texts.
                raw.items.push_back(std::move(item));
            });
        } else if (name == QL("products") && first(products)) {
            readList(r, QL("product"), [&] {
                // The entry is added before it is read so that `readGroup` fills it in place.
                raw.products.emplace_back();
                readGroup(r, ProductNames, raw.products.back());
            });
        } else if (name == QL("vessels") && first(vessels)) {
            readList(r, QL("vessel"), [&] {
                raw.vessels.emplace_back();
                readGroup(r, VesselNames, raw.vessels.back());
            });
        } else {
            return false;
        }
        return true;
    });
    return raw;
}

// Blank text becomes 0 instead of going to `StrToInt`. It is used for the fields the writer may
// leave empty: IMO, invoice number and the validation image and stamp ids.
int intOrZero(const QString &text) { return text.trimmed().isEmpty() ? 0 : StrToInt(text); }

// Any failing conversion throws out of here, and `take` wraps it with the certificate's id.
void convertAdvanced(const RawCertificate &raw, TAdvSertificate *c)
{
    const auto &ts = raw.transshipment;
    c->TransshipmentShipDate = ParseXmlDateTime(ts[0]);
    c->TransshipmentArea = ts[1];
    c->TransshipmentPosition = ts[2];
    c->TransshipmentPort = ts[3];
    c->TransshipmentPortDate = ParseXmlDateTime(ts[4]);
    c->TransshipmentWeight = ParseXmlNumber(ts[5]);
    const auto &rv = raw.receiving;
    c->ReceivingVesselName = rv[0];
    c->ReceivingVesselCallSign = rv[1];
    c->ReceivingVesselImo = intOrZero(rv[2]);
    c->ReceivingVesselMaster = rv[3];

    for (const RawItem &item : raw.items) {
        auto r = std::make_unique<TRowAdvanced>();
        r->TripStart = ParseXmlDateTime(item.trip[0]);
        r->TripEnd = ParseXmlDateTime(item.trip[1]);
        r->Management = item.trip[2];
        // Unlike the IMO, the logbook and licence numbers go straight to `StrToInt`, since the
        // writer always gives them a number.
        r->LogbookNo = StrToInt(item.trip[3]);
        r->Master = item.trip[4];
        r->CatchArea = item.trip[5];
        r->VesselName = item.vessel[0];
        r->RegNo = item.vessel[1];
        r->CallSign = item.vessel[2];
        r->LicensNo = StrToInt(item.vessel[3]);
        r->LicensValidTo = ParseXmlDateTime(item.vessel[4]);
        r->ProductCode = item.product[0];
        r->Species = item.product[1];
        r->Weight = ParseXmlNumber(item.product[2]);
        c->Rows.Add(std::move(r));
    }
}

void convertSimple(const RawCertificate &raw, TSimpleSertificate *c)
{
    // A simple certificate reads both of these top-level leaves; the advanced converter ignores
    // them.
    c->ProdDescription = raw.leaves[ProdDescription];
    c->Management = raw.leaves[Management];
    for (const auto &v : raw.vessels) {
        auto line = std::make_unique<TVesselSimple>();
        line->Name = v[0];
        line->RegNo = v[1];
        line->CallSign = v[2];
        line->LicensNo = StrToInt(v[3]);
        line->LicensValidTo = ParseXmlDateTime(v[4]);
        line->Weight = ParseXmlNumber(v[5]);
        c->Vessels.Add(std::move(line));
    }
    for (const auto &p : raw.products) {
        auto line = std::make_unique<TProductSimple>();
        line->Code = p[0];
        line->Species = p[1];
        line->Weight = ParseXmlNumber(p[2]);
        c->Products.Add(std::move(line));
    }
}

// Runs after the subtype's converter, so a bad row value is reported before a bad shared field of
// the same certificate.
void convertShared(const RawCertificate &raw, TGenericSertificate *c)
{
    const auto &a = raw.attributes;
    // The id is kept as text exactly as read; an absent id attribute gives an empty id.
    c->Id = a[0];
    c->RegDate = ParseXmlDateTime(a[4]);
    c->SentDate = ParseXmlDateTime(a[5]);
    c->ConfirmDate = ParseXmlDateTime(a[6]);
    c->RejectDate = ParseXmlDateTime(a[7]);
    c->Number = StrToInt(a[3]);
    c->Status = StrToCertStatus(a[2]);

    c->Message = raw.header[0];
    // Only the exact text "yes" sets the flag, matching what `yesNo` writes.
    c->SendStatusChange = raw.header[1] == QL("yes");
    c->AttachPdfFile = raw.header[2] == QL("yes");
    c->ImportCountry = StrToImportCountry(raw.header[3]);

    const auto &v = raw.validation;
    c->ValidationNo = v[0];
    c->ValidationName = v[1];
    c->ValidationAddress = v[2];
    c->ValidationTel = v[3];
    c->ValidationEmail = v[4];
    c->ValidationEmployee = v[5];
    c->ValidationSign = v[6];
    c->ValidationSignatureImageId = intOrZero(v[8]);
    c->ValidationStampId = intOrZero(v[9]);
    c->ValidationSignDate = ParseXmlDateTime(v[7]);

    const auto &e = raw.exported;
    c->ExporterName = e[0];
    c->ExporterAddress = e[1];
    c->ExporterSign = e[2];
    c->ExporterSignDate = ParseXmlDateTime(e[3]);
    c->ExporterSignatureImageId = e[4];

    const auto &t = raw.transport;
    c->DepartureCountry = t[0];
    c->DeparturePlace = t[1];
    c->TransportCompanies = raw.companies;
    c->Containers = raw.containers;
    c->TransportVessel = t[2];
    c->TransportFlight = t[3];
    c->TransportTruck = t[4];
    c->TransportRailway = t[5];
    c->TransportOther = t[6];

    c->RejectedBy = raw.leaves[RejectedBy];
    c->RejectedMsg = raw.leaves[RejectedMsg];
    c->InvoiceNo = intOrZero(raw.leaves[InvoiceNo]);

    const auto &i = raw.importer;
    c->ImporterNameAndAddress = i[0];
    c->ImporterDate = ParseXmlDateTime(i[1]);
    c->ImporterSeal = i[2];
    c->ImporterProdCnCode = i[3];
    c->ImporterSignatureImageId = i[4];
    c->Remark = raw.leaves[Remark];
}

} // namespace

// Kept out of the header, so the header does not need the `RawCertificate` type.
struct CertificateReader::Pending
{
    std::vector<RawCertificate> raws;
};

CertificateReader::CertificateReader() : m_pending(std::make_unique<Pending>()) {}
CertificateReader::~CertificateReader() = default;

// Reads one certificate element to its end and converts nothing yet.
void CertificateReader::read(QXmlStreamReader &reader)
{
    m_pending->raws.push_back(readRaw(reader));
}

// Any type text other than the simple one gives an advanced certificate.
std::unique_ptr<TGenericSertificateList> CertificateReader::take()
{
    auto list = std::make_unique<TGenericSertificateList>();
    QHash<QString, int> seen; // how many certificates of each id came before
    for (const RawCertificate &raw : m_pending->raws) {
        std::unique_ptr<TGenericSertificate> c;
        // If a conversion throws, the partly built list is freed and `m_pending` is not cleared,
        // so the raw texts are still queued.
        try {
            const TCertType type = StrToCertType(raw.attributes[1]);
            if (type == ctSimple) {
                auto simple = std::make_unique<TSimpleSertificate>();
                convertSimple(raw, simple.get());
                c = std::move(simple);
            } else {
                auto adv = std::make_unique<TAdvSertificate>();
                convertAdvanced(raw, adv.get());
                c = std::move(adv);
            }
            c->CertType = type;
            convertShared(raw, c.get());
        } catch (const EAppError &e) {
            // The message holds the raw id attribute and the message of the original error.
            throw CertError(QString::fromUtf8("veiðuváttanin við ID %1: %2").arg(raw.attributes[0], e.message()));
        }
        // A copied or hand-edited file may hold one id twice; each stays its own certificate.
        int &before = seen[c->Id];
        c->Occurrence = before++;
        if (c->Occurrence > 0)
            qWarning().noquote() << QStringLiteral("data.xml holds the certificate id %1 more than once (number %2 "
                                                   "is copy %3 of it)")
                                        .arg(c->Id, QString::number(c->Number), QString::number(c->Occurrence + 1));
        list->Add(std::move(c));
    }
    // Clears the queue, so a second `take` without new `read` calls returns an empty list.
    m_pending->raws.clear();
    return list;
}
