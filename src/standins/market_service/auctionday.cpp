#include "auctionday.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>
#include <functional>

namespace {

QString lit(const char *text)
{
    return QString::fromUtf8(text);
}

// Compares trimmed texts without case; a blank b never matches, so a purchase with no vessel name
// matches no supplier by name.
bool sameText(const QJsonValue &a, const QString &b)
{
    return !b.trimmed().isEmpty() && a.toString().trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// The first item that matches gives its id; with none, the auction's own number is used.
QJsonValue marketId(const QJsonArray &list, const std::function<bool(const QJsonObject &)> &matches, int fallback)
{
    for (const QJsonValue &v : list)
        if (matches(v.toObject()))
            return v.toObject().value(lit("id"));
    return fallback;
}

// The file is ours but lies in a folder others can write; a day is a few hundred purchases.
constexpr qint64 MaxDayFileBytes = 16 * 1024 * 1024;

} // namespace

QJsonArray auctionDayRows(const QString &path, const QJsonArray &suppliers, const QJsonArray &fishnames, QString *error)
{
    QFile file(path);
    // No file means no purchases and no error.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        *error = lit("%1: %2").arg(path, file.errorString());
        return {};
    }
    if (file.size() > MaxDayFileBytes) {
        *error = lit("%1: %2 bytes is more than a day's purchases").arg(path, QString::number(file.size()));
        return {};
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = lit("%1: not a day of purchases (%2)").arg(path, parse.errorString());
        return {};
    }
    QJsonArray rows;
    for (const QJsonValue &v : doc.object().value(lit("purchases")).toArray()) {
        const QJsonObject p = v.toObject();
        const double weight = p.value(lit("weight")).toDouble(NAN);
        const double price = p.value(lit("price")).toDouble(NAN);
        const int buyer = p.value(lit("buyerNo")).toInt();
        if (!std::isfinite(weight) || !std::isfinite(price) || buyer <= 0) {
            *error = lit("%1: purchase %2 left out, its buyer, weight or price is not a number")
                         .arg(path, QString::number(p.value(lit("purchaseId")).toInt()));
            // The other purchases still become rows; *error holds only the last purchase left out.
            continue;
        }
        const QString vessel = p.value(lit("vesselName")).toString();
        const QString code = p.value(lit("vesselCode")).toString();
        const QString fish = p.value(lit("fishName")).toString();
        rows.append(QJsonObject{
            {lit("shipid"), marketId(suppliers,
                                     [&](const QJsonObject &s) {
                                         // The official number is tried only when the vessel name
                                         // is blank, so a named vessel the market does not know
                                         // keeps the seller's number.
                                         return sameText(s.value(lit("name")), vessel)
                                             || (vessel.trimmed().isEmpty() && sameText(s.value(lit("officialnumber")), code));
                                     },
                                     p.value(lit("sellerNo")).toInt())},
            {lit("saleid"), p.value(lit("saleId")).toInt()},
            {lit("saledate"), p.value(lit("saleDate")).toString()},
            {lit("saletype"), lit("T")},
            {lit("landingid"), p.value(lit("landingId")).toInt()},
            {lit("catchstart"), p.value(lit("catchStart")).toString()},
            {lit("catchend"), p.value(lit("catchEnd")).toString()},
            {lit("landingdate"), p.value(lit("landingDate")).toString()},
            {lit("catchlineid"), p.value(lit("lineId")).toInt()},
            {lit("lotid"), p.value(lit("purchaseId")).toInt()},
            {lit("sample"), p.value(lit("sampled")).toBool() ? 1 : 0},
            {lit("buyerid"), buyer},
            {lit("fishid"), marketId(fishnames, [&](const QJsonObject &f) { return sameText(f.value(lit("faroesesname")), fish); },
                                     p.value(lit("fishId")).toInt())},
            {lit("weight"), weight},
            {lit("price"), price}});
    }
    return rows;
}
