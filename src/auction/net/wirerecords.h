/*
 * Collects every wire record type into one X-macro list and builds from it a name per type, a
 * compile-time type list and a table of names and sizes. BIDMOOR_WIRE_RECORDS is expanded with a
 * caller's macro, here once for wireRecordName and once for AllWireRecords. AllWireRecords then
 * lets code visit each type in list order through forEach, or read all names and sizes at once
 * through infos().
 */
#pragma once
// Every record type that travels on the wire, in one list. The width check, the record fuzz target
// and the tests walk this list, so a record added here is checked and fuzzed everywhere at once,
// and a record that is not here is not a wire record.
#include "bidrecords.h"
#include "buyerkeyrequests.h"
#include "buyerkeys.h"
#include "floorsale.h"
#include "lotrecords.h"
#include "qlxpacket.h"
#include "qlxtypes.h"
#include "salerecords.h"

#include <array>
#include <type_traits>

// Each entry is X(Type), and the expanding macros both stringize it and use it as a type, so it
// must be the plain type name and the type must have a static Size. The order here is the order of
// forEach and infos().
#define BIDMOOR_WIRE_RECORDS(X)                                                                     \
    X(TQlxHeader)                                                                                  \
    X(TQlxVersion)                                                                                 \
    X(TOUser)                                                                                      \
    X(TSale)                                                                                       \
    X(TOBuyerCredit)                                                                               \
    X(TDayPurchase)                                                                                \
    X(TKeypariNrSkipaNr)                                                                           \
    X(TBuyerKey)                                                                                   \
    X(TBuyerLock)                                                                                  \
    X(TAvrLine)                                                                                    \
    X(TParti)                                                                                      \
    X(TAvr)                                                                                        \
    X(TBuyer)                                                                                      \
    X(TCatchMethod)                                                                                \
    X(TIlot)                                                                                       \
    X(TPlaceName)                                                                                  \
    X(TFishName)                                                                                   \
    X(TPortName)                                                                                   \
    X(TFishGroup)                                                                                  \
    X(TOilotRateGOLV)                                                                              \
    X(TLotInfo)                                                                                    \
    X(TAuctionUser)                                                                                \
    X(TIntervallPrice)                                                                             \
    X(TTLFLandingRec)                                                                              \
    X(TTLFSaleLineRec)                                                                             \
    X(TTLFPurchaseRec)                                                                             \
    X(TStikkDetailsRec)                                                                            \
    X(TTLFPurchaseUpdate)                                                                          \
    X(TFloorPurchaseHead)                                                                          \
    X(TSaleListSort)                                                                               \
    X(TBidRequest)                                                                                 \
    X(TRoundResult)                                                                                \
    X(TBuyerKeyCheck)                                                                              \
    X(TBuyerKeyChange)

// The record's type name, for logs and test rows.
template <class T>
constexpr const char *wireRecordName() = delete;
// The primary template is deleted, so wireRecordName<T>() compiles only for a type this macro
// specialised, that is, only for a listed record.
#define BIDMOOR_WIRE_RECORD_NAME(T)                                                                 \
    template <>                                                                                    \
    constexpr const char *wireRecordName<T>()                                                      \
    {                                                                                              \
        return #T;                                                                                 \
    }
// One specialisation per list entry, so a type listed twice is specialised twice and stops the
// build.
BIDMOOR_WIRE_RECORDS(BIDMOOR_WIRE_RECORD_NAME)
#undef BIDMOOR_WIRE_RECORD_NAME

// What a test or a log needs to know of a record without its type.
struct WireRecordInfo
{
    // The stringized type name from wireRecordName, a literal with static lifetime.
    const char *name;
    int size;
};

// A pack of types carried only in its template arguments. It holds no data, so an instance is an
// empty tag used for its type.
template <class... Ts>
struct WireRecordTypes
{
    // The number of types in the pack, e.g. 34 for the full list above.
    static constexpr int count = sizeof...(Ts);

    // Calls f.template operator()<T>() for every type, in list order:
    //     AllWireRecords::forEach([&]<class T>() { ... T::Size ... wireRecordName<T>() ... });
    template <class F>
    static void forEach(F &&f)
    {
        (f.template operator()<Ts>(), ...);
    }

    // Built at compile time with one entry per type in pack order. Each entry pairs
    // wireRecordName<T>() with T::Size, which must convert to int.
    static constexpr std::array<WireRecordInfo, sizeof...(Ts)> infos()
    {
        return {WireRecordInfo{wireRecordName<Ts>(), Ts::Size}...};
    }
};

// Concatenates two packs, left then right, e.g. WireRecordTypes<A> + WireRecordTypes<B, C> gives
// WireRecordTypes<A, B, C>. Only the return type matters.
template <class... As, class... Bs>
constexpr WireRecordTypes<As..., Bs...> operator+(WireRecordTypes<As...>, WireRecordTypes<Bs...>)
{
    return {};
}

// Each list entry expands to +WireRecordTypes<T>{}, so for a list of A and B the expression reads
// WireRecordTypes<>{} +WireRecordTypes<A>{} +WireRecordTypes<B>{}. The decltype of that
// left-to-right sum is WireRecordTypes<A, B>, and the empty pack in front gives the first + its
// left operand.
#define BIDMOOR_WIRE_RECORD_TYPE(T) +WireRecordTypes<T>{}
using AllWireRecords = decltype(WireRecordTypes<>{} BIDMOOR_WIRE_RECORDS(BIDMOOR_WIRE_RECORD_TYPE));
#undef BIDMOOR_WIRE_RECORD_TYPE
