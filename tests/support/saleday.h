#pragma once
// A made-up sale day as the server sends it: the telephone sale (landings, lines, purchases,
// sample details, fish groups) and the floor sale (partis with landing lines, landings, buyers and
// the lookups), as wire payloads. The same size and seed always give the same bytes.
#include "auction/session/saledata.h"

#include <QByteArray>

struct SaleDaySize
{
    int landings = 10;
    int linesPerLanding = 5;
    int partis = 20;

    // A day a test can reason about.
    static SaleDaySize small() { return {10, 5, 20}; }
    // A busy day: 5,000 telephone lines in 1,000 landings and 2,000 partis.
    static SaleDaySize large() { return {1000, 5, 2000}; }
    SaleDaySize times(int factor) const { return {landings * factor, linesPerLanding, partis * factor}; }
};

// Records back to back and how many there are (the header's Count).
struct SalePayload
{
    QByteArray bytes;
    int count = 0;
};

struct SaleDay
{
    QByteArray tlfSale;   // TSale
    QByteArray golvSale;  // TSale
    SalePayload sorts;    // TSaleListSort
    SalePayload landings; // TTLFLandingRec
    SalePayload fishGroups;
    SalePayload lines;    // TTLFSaleLineRec
    SalePayload purchases;
    SalePayload details;
    SalePayload partis;
    SalePayload buyers;
    SalePayload avrLines;
    SalePayload avrs;
    SalePayload ilots;
    SalePayload salePlaces;
    SalePayload fishNames;
    SalePayload ports;
    SalePayload catchMethods;
};

// Species 1..20 in fish groups 1..5 (species % 5 + 1); sale places 1..6; buyers 1..50.
// Landing k has Id 1000 + k; its line j (from 0) has Id 100000 + 10 k + j, LineNo j + 1, and its
// first two lines are main species; every 97th landing is cancelled; every 11th line is sampled
// and has three sample details. Parti p has PartiId 1 + p and one or two landing lines.
SaleDay makeSaleDay(const SaleDaySize &size, quint32 seed = 1);

// Fills the sale data as the downloads do. The floor lines are the plain form of each parti (one
// line per parti, from its first landing line), enough for the merged list and its sums.
void loadSaleDay(const SaleDay &day, SaleData &data);
