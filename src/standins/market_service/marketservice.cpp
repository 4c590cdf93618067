/*
 * Stands in for the market's SOAP service. handle dispatches by method name: it turns the
 * scenario's suppliers, fish names, ports and catch methods into list documents, checks buyer
 * number and password before DownloadSaledata, and compares a reported build number for the
 * version check. listDocument writes every list the same way, named keys first in a fixed order
 * and the rest after them, with valueText giving each value's text. Sale data joins the scenario's
 * rows with those of an auction day file when one was set, then keeps the buyer's rows in the
 * period.
 */
#include "marketservice.h"
#include "auctionday.h"

#include <QLocale>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "platform/soapclient.h"
#include "shared/xmlguard.h"

const QString MarketService::Path = QStringLiteral("/kavrin/webservice.exe/soap/IServiceInterface");
const QStringList MarketService::SettingsPaths{
    QStringLiteral("/webservice/webservice.exe/soap/IServiceInterface"),
    QStringLiteral("/kavrinwebservice/webservice.exe/soap/IServiceInterface")};
const QString MarketService::NameSpace = QStringLiteral("urn:serviceInterface-IServiceInterface");

namespace {

// Child elements in the order the service writes them; keys not named here follow alphabetically.
const QStringList kSupplierOrder{"id", "name", "name2", "name3", "name4", "officialnumber", "callsign", "over12m",
                                 "homecountry"};
const QStringList kFishOrder{"id", "faroesesname", "fishgroupid", "faocode"};
const QStringList kRowOrder{"shipid", "saleid", "saledate", "saletype", "landingid", "licensid", "licensvalidto",
                            "catchstart", "catchend", "landingdate", "logbookid", "master", "catchlineid", "lotid",
                            "sample", "buyerid", "fishid", "weight", "price", "area", "management"};

// Booleans become 1 or 0 and numbers plain shortest digits, so 12.5 stays "12.5". Null, arrays and
// objects give empty text, so their element is still written, but empty.
QString valueText(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QJsonValue::Double:
        // Plain digits: the readers take ids as whole numbers, and 100000 must not become "1e+05".
        return QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest);
    case QJsonValue::String:
        return v.toString();
    default:
        return {};
    }
}

QString listDocument(const QString &root, const QString &item, const QStringList &order, const QJsonArray &items)
{
    QString out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement(root);
    for (const QJsonValue &v : items) {
        const QJsonObject o = v.toObject();
        // The named keys come first in the given order, then the object's other keys, which
        // QJsonObject keeps sorted. With order id, price and keys zeta, price, id, the elements
        // are id, price, zeta. Named keys the object lacks are left out.
        QStringList keys = order;
        QStringList rest = o.keys();
        rest.removeIf([&](const QString &k) { return order.contains(k); });
        keys += rest;
        w.writeStartElement(item);
        for (const QString &k : keys)
            if (o.contains(k))
                w.writeTextElement(k, valueText(o.value(k)));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Only the day of the argument is used; text that is not a date time ends the call with a client
// fault naming the argument.
QDate dateArg(const SoapServerRequest &r, const QString &name)
{
    const QDateTime t = soapDateTimeFromText(r.arg(name));
    if (!t.isValid())
        throw SoapFaultAnswer{QStringLiteral("SOAP-ENV:Client"),
                              QStringLiteral("%1 is not a date: \"%2\"").arg(name, r.arg(name))};
    return t.date();
}

} // namespace

MarketService::MarketService(QObject *parent) : SoapStandin(Path, NameSpace, parent)
{
    for (const QString &path : SettingsPaths)
        addPath(path);
}

QString MarketService::suppliersDocument() const
{
    return listDocument(QStringLiteral("suppliers"), QStringLiteral("supplier"), kSupplierOrder,
                        scenario().value(QStringLiteral("suppliers")).toArray());
}

QString MarketService::fishNamesDocument() const
{
    return listDocument(QStringLiteral("fishnames"), QStringLiteral("fishname"), kFishOrder,
                        scenario().value(QStringLiteral("fishnames")).toArray());
}

QString MarketService::saleDataDocument(int buyer, const QDate &from, const QDate &to) const
{
    QJsonArray all = scenario().value(QStringLiteral("saledata")).toArray();
    // The day file is read anew on every request, so purchases added during the run show up; a
    // read problem is logged and the other rows are still served.
    if (!m_auctionDayFile.isEmpty()) {
        QString error;
        for (const QJsonValue &row : auctionDayRows(m_auctionDayFile, scenario().value(QStringLiteral("suppliers")).toArray(),
                                                    scenario().value(QStringLiteral("fishnames")).toArray(), &error))
            all.append(row);
        if (!error.isEmpty())
            qWarning("market-service: %s", qPrintable(error));
    }
    QJsonArray rows;
    for (const QJsonValue &v : std::as_const(all)) {
        const QJsonObject o = v.toObject();
        // buyerid is compared as text, so 7, 7.0 and "7" in a row all match buyer 7.
        if (valueText(o.value(QStringLiteral("buyerid"))) != QString::number(buyer))
            continue;
        // The whole "to" day counts: a sale at 15:00 on the last day is in the period.
        const QDate day = soapDateTimeFromText(o.value(QStringLiteral("saledate")).toString()).date();
        // A row without a readable saledate is never listed.
        if (day.isValid() && day >= from && day <= to)
            rows.append(o);
    }
    return listDocument(QStringLiteral("saledata"), QStringLiteral("row"), kRowOrder, rows);
}

QString MarketService::versionAnswer(const QString &versionInfo) const
{
    xmlguard::BoundedReader guarded(versionInfo, xmlguard::DefaultBounds); // counted before the parser reads
    QXmlStreamReader &r = guarded.xml();
    while (!r.atEnd() && !r.isStartElement())
        r.readNext();
    // The first start element must be req with an integer buildno attribute; anything else is a
    // client fault.
    if (r.hasError() || r.name() != QLatin1String("req"))
        throw SoapFaultAnswer{QStringLiteral("SOAP-ENV:Client"), QStringLiteral("VersionInfo is not a version report")};
    bool ok = false;
    const int build = r.attributes().value(QStringLiteral("buildno")).toInt(&ok);
    if (!ok)
        throw SoapFaultAnswer{QStringLiteral("SOAP-ENV:Client"), QStringLiteral("VersionInfo has no build number")};

    const QJsonObject v = scenario().value(QStringLiteral("version")).toObject();
    // Newer only when the reported build is below latestBuild. Without a version object
    // latestBuild is 0, so no non-negative build is told of an update.
    const bool newer = build < v.value(QStringLiteral("latestBuild")).toInt(0);
    QString out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("ans"));
    w.writeAttribute(QStringLiteral("newveravailabe"), newer ? QStringLiteral("yes") : QStringLiteral("no"));
    // force, msg and url are sent only with a newer version; dltype is always sent, DOWNLOAD by
    // default.
    w.writeAttribute(QStringLiteral("forceupdate"),
                     newer && v.value(QStringLiteral("force")).toBool() ? QStringLiteral("yes") : QStringLiteral("no"));
    w.writeAttribute(QStringLiteral("msg"), newer ? v.value(QStringLiteral("msg")).toString() : QString());
    w.writeAttribute(QStringLiteral("newverurl"), newer ? v.value(QStringLiteral("url")).toString() : QString());
    w.writeAttribute(QStringLiteral("dltype"), v.value(QStringLiteral("dltype")).toString(QStringLiteral("DOWNLOAD")));
    // The new program's SHA-256 in hex, so the client can tell a whole download from a damaged one.
    if (newer && v.contains(QStringLiteral("sha256")))
        w.writeAttribute(QStringLiteral("sha256"), v.value(QStringLiteral("sha256")).toString());
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QString MarketService::handle(const SoapServerRequest &r)
{
    const QString &m = r.method;
    if (m == QLatin1String("hello"))
        return scenario().value(QStringLiteral("hello")).toString(QStringLiteral("Kavrin market service"));
    if (m == QLatin1String("getSuppliers"))
        return suppliersDocument();
    if (m == QLatin1String("getFishNames"))
        return fishNamesDocument();
    // Ports and catch methods have no fixed order, so all their keys come alphabetically.
    if (m == QLatin1String("getPorts"))
        return listDocument(QStringLiteral("ports"), QStringLiteral("port"), {},
                            scenario().value(QStringLiteral("ports")).toArray());
    if (m == QLatin1String("getCatchMethods"))
        return listDocument(QStringLiteral("catchmethods"), QStringLiteral("catchmethod"), {},
                            scenario().value(QStringLiteral("catchmethods")).toArray());
    if (m == QLatin1String("DownloadSaledata")) {
        bool ok = false;
        const int buyer = r.arg(QStringLiteral("BuyerNumber")).toInt(&ok);
        bool known = false;
        // Every buyer entry is checked, and one with the same number and password is enough; a
        // BuyerNumber that is not an integer matches none.
        for (const QJsonValue &b : scenario().value(QStringLiteral("buyers")).toArray()) {
            const QJsonObject o = b.toObject();
            known = known || (ok && o.value(QStringLiteral("number")).toInt() == buyer &&
                              o.value(QStringLiteral("password")).toString() == r.arg(QStringLiteral("Password")));
        }
        if (!known)
            throw SoapFaultAnswer{QStringLiteral("SOAP-ENV:Client"), QStringLiteral("Invalid buyer number or password")};
        // Credentials are checked before the dates, so a bad password is reported even when a date
        // is also bad.
        return saleDataDocument(buyer, dateArg(r, QStringLiteral("SaleDateFrom")), dateArg(r, QStringLiteral("SaleDateTo")));
    }
    if (m == QLatin1String("ChkLedgrinSystemVersionNumber"))
        return versionAnswer(r.arg(QStringLiteral("VersionInfo")));
    // Any other method is a client fault naming it.
    throw SoapFaultAnswer{QStringLiteral("SOAP-ENV:Client"), QStringLiteral("Method %1 is not offered here").arg(m)};
}
