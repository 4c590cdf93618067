/*
 * Reads a scenario from JSON into an AuctionScenario and stops at the first fault, with a message
 * that names the key and the index. Plain fields are read with defaults. Users and every record
 * list are checked by encoding each object against its wire layout, but the JSON object itself is
 * what is kept. Each sale is a "sale" header plus lists, read only when its key holds an object.
 * load prefixes any error with the path. messageLine builds one line of the received-messages
 * report, and findUser looks a user up by number and seller side.
 */
#include "auctionscenario.h"

#include "auction/net/auctionroles.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Reads a list of record objects, checking every one against its wire layout.
bool readList(const QJsonObject &parent, const QString &key, Rec rec, QList<QJsonObject> *out,
              QString *error)
{
    // A missing or null key is an empty list and no fault; only a value that is present but not an
    // array fails.
    const QJsonValue v = parent.value(key);
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isArray()) {
        *error = QStringLiteral("\"%1\" must be a list").arg(key);
        return false;
    }
    const QJsonArray a = v.toArray();
    for (int i = 0; i < a.size(); ++i) {
        if (!a.at(i).isObject()) {
            *error = QStringLiteral("\"%1\"[%2] must be an object").arg(key, QString::number(i));
            return false;
        }
        // The encoded bytes are thrown away: the call serves only to check the fields, and a
        // non-empty why means some field does not fit the layout.
        QString why;
        encodeRecord(rec, a.at(i).toObject(), &why);
        if (!why.isEmpty()) {
            *error = QStringLiteral("\"%1\"[%2]: %3").arg(key, QString::number(i), why);
            return false;
        }
        out->append(a.at(i).toObject());
    }
    return true;
}

// Unlike readList, a missing key fails here, since an undefined value is not an object.
bool readRecord(const QJsonObject &parent, const QString &key, Rec rec, QJsonObject *out, QString *error)
{
    const QJsonValue v = parent.value(key);
    if (!v.isObject()) {
        *error = QStringLiteral("\"%1\" must be an object").arg(key);
        return false;
    }
    QString why;
    encodeRecord(rec, v.toObject(), &why);
    if (!why.isEmpty()) {
        *error = QStringLiteral("\"%1\": %2").arg(key, why);
        return false;
    }
    *out = v.toObject();
    return true;
}

} // namespace

std::optional<AuctionScenario> AuctionScenario::fromJson(const QByteArray &json, QString *error)
{
    QString dummy;
    // When the caller passes no error, err refers to a local, so the code below can write it
    // without checks.
    QString &err = error ? *error : dummy;
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    // Text that is not JSON and JSON whose top level is not an object both end here; pe.error
    // tells the two apart in the message.
    if (!doc.isObject()) {
        err = pe.error != QJsonParseError::NoError
            ? QStringLiteral("not valid JSON at offset %1: %2").arg(pe.offset).arg(pe.errorString())
            : QStringLiteral("the scenario must be a JSON object");
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    AuctionScenario s;
    // A missing key, or one of another type, falls back to the default given to toBool or toInt,
    // e.g. tickIntervalMs 1000 and currentLot -1.
    s.compression = o.value(QStringLiteral("compression")).toBool(true);
    s.requiredBuild = o.value(QStringLiteral("requiredBuild")).toInt(0);
    s.downloadUrl = o.value(QStringLiteral("downloadUrl")).toString();
    s.creditWarning = o.value(QStringLiteral("creditWarning")).toString();
    s.terms = o.value(QStringLiteral("terms")).toString();
    s.helpUrl = o.value(QStringLiteral("helpUrl")).toString();
    s.pageIndex = o.value(QStringLiteral("pageIndex")).toInt(0);
    s.currentLot = o.value(QStringLiteral("currentLot")).toInt(-1);
    s.tickIntervalMs = o.value(QStringLiteral("tickIntervalMs")).toInt(1000);
    s.sendVersionRecord = o.value(QStringLiteral("sendVersionRecord")).toBool(true);
    // Only a present key replaces the struct's default text; a present value that is not a string
    // gives an empty text.
    if (o.contains(QStringLiteral("settingsSavedText")))
        s.settingsSavedText = o.value(QStringLiteral("settingsSavedText")).toString();
    if (o.contains(QStringLiteral("creditListDate"))) {
        bool ok = true;
        s.creditListDate = wireDateTime(o.value(QStringLiteral("creditListDate")), &ok);
        if (!ok) {
            err = QStringLiteral("\"creditListDate\" is not a date");
            return std::nullopt;
        }
    }
    const QJsonObject settings = o.value(QStringLiteral("settings")).toObject();
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        bool ok = false;
        const int n = it.key().toInt(&ok);
        if (!ok) {
            err = QStringLiteral("\"settings\": key \"%1\" is not a setting number").arg(it.key());
            return std::nullopt;
        }
        s.settings.insert(n, it.value().isString() ? it.value().toString()
                                                   : QString::number(it.value().toDouble()));
    }
    for (const QJsonValue &m : o.value(QStringLiteral("receivedMessages")).toArray()) {
        // An entry that is not an object is taken as a finished line; one that is not a string
        // either becomes an empty line.
        if (!m.isObject()) {
            s.receivedMessages.append(m.toString());
            continue;
        }
        const QJsonObject msg = m.toObject();
        bool ok = true;
        const double at = wireDateTime(msg.value(QStringLiteral("time")), &ok);
        if (!ok) {
            err = QStringLiteral("\"receivedMessages\": \"time\" is not a date");
            return std::nullopt;
        }
        // A message with no "online" key counts as sent while on-line.
        s.receivedMessages.append(messageLine(msg.value(QStringLiteral("online")).toBool(true), at,
                                              msg.value(QStringLiteral("sender")).toString(),
                                              msg.value(QStringLiteral("text")).toString()));
    }

    const QJsonArray users = o.value(QStringLiteral("users")).toArray();
    for (int i = 0; i < users.size(); ++i) {
        QJsonObject u = users.at(i).toObject();
        ScenarioUser su;
        // take removes the password, so the check below and the kept record hold only wire fields.
        su.password = u.take(QStringLiteral("password")).toString();
        QString why;
        encodeRecord(Rec::User, u, &why);
        if (!why.isEmpty()) {
            err = QStringLiteral("\"users\"[%1]: %2").arg(QString::number(i), why);
            return std::nullopt;
        }
        su.record = u;
        // Checked after encoding, because role() reads the stored record.
        if (su.role() < roleValue(UserRole::Guest) || su.role() > roleValue(UserRole::Accounting)) {
            err = QStringLiteral("\"users\"[%1]: Role must be 0 to 4").arg(i);
            return std::nullopt;
        }
        s.users.append(su);
    }

    // Pairs each top-level key with its record kind and the list of s that it fills.
    struct L { const char *key; Rec rec; QList<QJsonObject> *list; };
    const L lists[] = {
        {"credits", Rec::Credit, &s.credits},
        {"dayPurchases", Rec::DayPurchase, &s.dayPurchases},
        {"buyerSellerNos", Rec::BuyerSellerNos, &s.buyerSellerNos},
        {"buyerKeys", Rec::BuyerKey, &s.buyerKeys},
        {"buyerLocks", Rec::BuyerLock, &s.buyerLocks},
        {"intervalPrices", Rec::IntervalPrice, &s.intervalPrices},
        {"lots", Rec::Lot, &s.lots},
        {"sortOrder", Rec::SaleListSort, &s.sortOrder},
    };
    for (const L &l : lists)
        if (!readList(o, QString::fromLatin1(l.key), l.rec, l.list, &err))
            return std::nullopt;

    // A sale is its header and its lists; without the key there is no such sale today.
    auto readSale = [&](const char *key, QJsonObject *header, std::initializer_list<L> saleLists) {
        const QJsonObject sale = o.value(QString::fromLatin1(key)).toObject();
        // Within the sale object the header is required, so {"telephoneSale": {}} fails even
        // though the key is present.
        bool ok = readRecord(sale, QStringLiteral("sale"), Rec::Sale, header, &err);
        for (const L &l : saleLists)
            ok = ok && readList(sale, QString::fromLatin1(l.key), l.rec, l.list, &err);
        if (!ok)
            err.prepend(QString::fromLatin1(key) + QStringLiteral(": "));
        return ok;
    };
    // With no object here, telephoneSale stays empty, which the server answers as a sale list with
    // no records.
    if (o.value(QStringLiteral("telephoneSale")).isObject()) {
        TelephoneSale ts;
        if (!readSale("telephoneSale", &ts.sale,
                      {{"landings", Rec::Landing, &ts.landings},
                       {"fishGroups", Rec::FishGroup, &ts.fishGroups},
                       {"lines", Rec::SaleLine, &ts.lines},
                       {"purchases", Rec::Purchase, &ts.purchases},
                       {"details", Rec::Detail, &ts.details}}))
            return std::nullopt;
        s.telephoneSale = ts;
    }
    if (o.value(QStringLiteral("floorSale")).isObject()) {
        FloorSale fs;
        if (!readSale("floorSale", &fs.sale,
                      {{"partis", Rec::Parti, &fs.partis},
                       {"buyers", Rec::FloorBuyer, &fs.buyers},
                       {"landingLines", Rec::LandingLine, &fs.landingLines},
                       {"landings", Rec::FloorLanding, &fs.landings},
                       {"containers", Rec::Container, &fs.containers},
                       {"places", Rec::SalePlace, &fs.places},
                       {"containerRates", Rec::ContainerRate, &fs.containerRates},
                       {"fishGroups", Rec::FishGroup, &fs.fishGroups},
                       {"fishNames", Rec::FishName, &fs.fishNames},
                       {"ports", Rec::Port, &fs.ports},
                       {"catchMethods", Rec::CatchMethod, &fs.catchMethods}}))
            return std::nullopt;
        s.floorSale = fs;
    }
    return s;
}

std::optional<AuctionScenario> AuctionScenario::load(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = path + QStringLiteral(": ") + f.errorString();
        return std::nullopt;
    }
    QString why;
    // Both an open failure and a parse failure name the file, so the user sees which scenario was
    // at fault.
    auto s = fromJson(f.readAll(), &why);
    if (!s && error)
        *error = path + QStringLiteral(": ") + why;
    return s;
}

QString AuctionScenario::messageLine(bool online, double wireTime, const QString &sender, const QString &text)
{
    const QDateTime at = dateTimeOfWire(wireTime);
    // The flag digit is followed directly by the date with no separator, e.g. "1" + "05-03-2024
    // 14:02:11" + two blanks + "(3) Ann>hi".
    return (online ? QStringLiteral("1") : QStringLiteral("0")) + at.toString(QStringLiteral("dd-MM-yyyy hh:mm:ss"))
        + QStringLiteral("  ") + sender + QLatin1Char('>') + text;
}

const ScenarioUser *AuctionScenario::findUser(qint32 userNo, bool seller) const
{
    // Every role other than Seller counts as a buyer here, so a seller and a buyer may share a
    // number. The first match wins, and the pointer into users stays valid only while the list is
    // not changed.
    for (const ScenarioUser &u : users)
        if (u.userNo() == userNo && (u.role() == roleValue(UserRole::Seller)) == seller)
            return &u;
    return nullptr;
}
