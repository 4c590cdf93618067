/*
 * Builds the JSON text of the telephone sale's purchases for the day file. Each purchase is joined
 * to its sale line by LineId, and that line to its landing by LandingId, using a linear search. A
 * purchase is dropped when its line or landing is not found, when the landing is cancelled, or
 * when its Qty or Price is not finite. Every kept purchase carries the same saleDate, built once
 * from the sale record. The landing and catch dates are formatted separately and are left empty
 * when their wire value is 0.
 */
#include "daypurchases.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

namespace {

QString lit(const char *text)
{
    return QString::fromUtf8(text);
}

QString dateText(const QJsonValue &value, const char *pattern)
{
    // wireDateTime gives 0 for a missing, null or unreadable value, so such a value becomes an
    // empty string instead of the epoch's date.
    const double wire = wireDateTime(value);
    return wire == 0 ? QString() : dateTimeOfWire(wire).toString(lit(pattern));
}

// Returns the first object whose key matches, or null. The pointer refers into items and is valid
// only while that list is unchanged. A missing key reads as 0 through toInt, so id 0 also matches
// records that lack the key.
const QJsonObject *withId(const QList<QJsonObject> &items, const char *key, qint32 id)
{
    for (const QJsonObject &o : items)
        if (o.value(QLatin1String(key)).toInt() == id)
            return &o;
    return nullptr;
}

} // namespace

QByteArray dayPurchasesJson(const AuctionScenario &scenario)
{
    QJsonArray purchases;
    if (const auto &t = scenario.telephoneSale) {
        // The sale's day with the sale's time, as the market dates its sale rows.
        const double day = std::floor(wireDateTime(t->sale.value(lit("SaleDate"))));
        // Only the fraction of SaleTime is kept. For example, SaleDate 45000.9 and SaleTime 3.25
        // give floor 45000 plus 0.25, which is that day at 06:00.
        const double time = wireDateTime(t->sale.value(lit("SaleTime")));
        const QString saleDate = dateTimeOfWire(day + (time - std::floor(time))).toString(lit("yyyy-MM-ddTHH:mm:ss"));
        for (const QJsonObject &p : t->purchases) {
            const QJsonObject *line = withId(t->lines, "Id", p.value(lit("LineId")).toInt());
            const QJsonObject *landing = line ? withId(t->landings, "Id", line->value(lit("LandingId")).toInt()) : nullptr;
            if (!landing || landing->value(lit("Cancelled")).toBool())
                continue;
            const double weight = p.value(lit("Qty")).toDouble();
            const double price = p.value(lit("Price")).toDouble();
            if (!std::isfinite(weight) || !std::isfinite(price))
                continue;
            purchases.append(QJsonObject{
                {lit("purchaseId"), p.value(lit("Id")).toInt()},
                {lit("lineId"), line->value(lit("Id")).toInt()},
                {lit("landingId"), landing->value(lit("Id")).toInt()},
                {lit("saleId"), t->sale.value(lit("SaleId")).toInt()},
                {lit("saleDate"), saleDate},
                {lit("fishId"), line->value(lit("FishId")).toInt()},
                {lit("fishName"), line->value(lit("FishName")).toString()},
                {lit("vesselName"), landing->value(lit("VesselName")).toString()},
                {lit("vesselCode"), landing->value(lit("VesselCode")).toString()},
                {lit("sellerNo"), landing->value(lit("SellerNo")).toInt()},
                {lit("landingDate"), dateText(landing->value(lit("LandingTime")), "yyyy-MM-ddTHH:mm:ss")},
                {lit("catchStart"), dateText(landing->value(lit("FishingStart")), "yyyy-MM-dd")},
                {lit("catchEnd"), dateText(landing->value(lit("FishingEnd")), "yyyy-MM-dd")},
                {lit("sampled"), line->value(lit("Sampled")).toBool()},
                {lit("buyerNo"), p.value(lit("BuyerNo")).toInt()},
                {lit("buyerName"), p.value(lit("BuyerName")).toString()},
                {lit("weight"), weight},
                {lit("price"), price}});
        }
    }
    // With no telephone sale in the scenario, the text is still an object holding an empty
    // purchases array.
    return QJsonDocument(QJsonObject{{lit("purchases"), purchases}}).toJson(QJsonDocument::Indented);
}
