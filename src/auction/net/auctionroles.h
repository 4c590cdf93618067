#pragma once
// The two small enumerations the wire carries as plain integers: a user's role (TOUser.Role, the
// login's N1) and a bidder's state (TOUser.BidState, the state packets). Everything above the wire
// layer compares against these names, never against the numbers.
#include <QtGlobal>

enum class UserRole : qint32 {
    Guest = 0,
    Buyer = 1,
    AuctionHolder = 2,
    Seller = 3,
    Accounting = 4,
};

enum class BidState : quint8 {
    Bidding = 0,
    LostConnection = 1,
    NotBidding = 2,
};

constexpr qint32 roleValue(UserRole r) { return static_cast<qint32>(r); }
constexpr quint8 bidStateValue(BidState s) { return static_cast<quint8>(s); }
