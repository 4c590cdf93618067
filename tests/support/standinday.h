#pragma once
// A made-up sale day (support/saleday.h) as the stand-in auction server holds it: the scenario's
// telephone and floor sales replaced by the day's records, decoded from the wire as the server
// reads a scenario. Header only: the programs that use it link the stand-in server.
#include "standins/auction_server/auctionscenario.h"
#include "standins/auction_server/wirelayouts.h"
#include "support/saleday.h"

namespace standinday {

inline QList<QJsonObject> decoded(Rec rec, const SalePayload &p)
{
    const int size = wireLayout(rec).size;
    QList<QJsonObject> out;
    out.reserve(p.count);
    for (int i = 0; i < p.count; ++i)
        out.append(decodeRecord(rec, p.bytes.mid(qsizetype(i) * size, size)));
    return out;
}

// The scenario with the day's sale lists (and sort order) in place of its own.
inline AuctionScenario withSaleDay(AuctionScenario s, const SaleDaySize &size)
{
    const SaleDay day = makeSaleDay(size);
    s.sortOrder = decoded(Rec::SaleListSort, day.sorts);
    TelephoneSale t;
    t.sale = decodeRecord(Rec::Sale, day.tlfSale);
    t.landings = decoded(Rec::Landing, day.landings);
    t.fishGroups = decoded(Rec::FishGroup, day.fishGroups);
    t.lines = decoded(Rec::SaleLine, day.lines);
    t.purchases = decoded(Rec::Purchase, day.purchases);
    t.details = decoded(Rec::Detail, day.details);
    s.telephoneSale = t;
    FloorSale f;
    f.sale = decodeRecord(Rec::Sale, day.golvSale);
    f.partis = decoded(Rec::Parti, day.partis);
    f.buyers = decoded(Rec::FloorBuyer, day.buyers);
    f.landingLines = decoded(Rec::LandingLine, day.avrLines);
    f.landings = decoded(Rec::FloorLanding, day.avrs);
    f.containers = decoded(Rec::Container, day.ilots);
    f.places = decoded(Rec::SalePlace, day.salePlaces);
    f.fishGroups = t.fishGroups;
    f.fishNames = decoded(Rec::FishName, day.fishNames);
    f.ports = decoded(Rec::Port, day.ports);
    f.catchMethods = decoded(Rec::CatchMethod, day.catchMethods);
    s.floorSale = f;
    return s;
}

} // namespace standinday
