#pragma once
// The server's changes to the day's sale lists between downloads: a telephone purchase added,
// changed or deleted (opcode 334), a floor purchase (329), a single telephone record (335) and a
// landing cancelled or valid again (333). Each applies the change to the sale data and returns
// what changed, by id, and the purchases-list line it makes (and counts the data's Revision); nothing here keeps a pointer into the
// lists after it returns, so the views rebuild from the ids.
#include "saledata.h"

#include "auction/net/auctionroles.h"

#include <QList>
#include <QString>
#include <optional>

// Who looks at the purchases list: decides the "*" marker.
struct PurchaseViewer
{
    UserRole role = UserRole::Guest;
    qint32 userNo = 0;
};

// Colours of the purchases list by event number.
enum PurchaseEvent : int {
    PurchaseSeparator = -2, // the text between two empty lines, black
    PurchaseBanner = -1,    // the new-sale-list banner between two empty lines, maroon
    PurchaseDeleted = 0,    // red
    PurchaseNew = 1,        // green
    PurchaseChanged = 2,    // blue
};

struct PurchaseNotice
{
    QString text;
    int event = 0;
    friend bool operator==(const PurchaseNotice &, const PurchaseNotice &) = default;
};

struct SaleUpdateResult
{
    bool changed = false;                 // the lists changed: the views rebuild
    std::optional<PurchaseNotice> notice; // the purchases line to add (and log)
    bool marked = false;                  // the change concerns this user: "*", beep
    bool refreshBought = false;           // the frame's bought page
    bool refreshSold = false;             // the frame's sold page
    QList<qint32> lineIds;                // telephone sale lines touched
    QList<qint32> partiIds;               // floor partis touched
    qint32 landingId = 0;                 // the landing of a cancel (333)
    // The day-purchase recalculations (buyer and name) the change needs, in order.
    QList<FloorBuyerRecalc> recalcs;
    // The buyers whose credit is checked after the purchase, in order.
    QList<qint32> creditChecks;
    // Why the record was refused for its figures (a quantity or price that is no number, or one
    // beyond any sale), for the program's log; empty when it was not.
    QString refused;
};

// "#,### kg" (nothing before " kg" for 0) and "#,###0.00 kr".
QString PurchaseQtyText(double qty);
QString PurchasePriceText(double price);

// Apply: the lists take the change. Describe: the lists hold it already (it came during a download
// whose answer includes it), and only its purchases line, recalculations and credit checks are
// made, from what the lists hold.
enum class UpdateMode { Apply, Describe };

// Opcode 334: N1 1 new, 2 change, 0 delete. Only while the telephone landings exist; a short
// record, a quantity or price that is no number or beyond any sale (refused says so), an unknown
// action or a purchase/line that is not there changes nothing and adds no line. earlier: the last
// update of the same purchase that the lists took, which gives a described change its old figures.
SaleUpdateResult ApplyTelephonePurchase(SaleData &data, const TQlxHeader &header, const QByteArray &payload,
                                        const PurchaseViewer &viewer, UpdateMode mode = UpdateMode::Apply,
                                        const std::optional<TTLFPurchaseUpdate> &earlier = std::nullopt);
// Opcode 329: Count 1 sets the buyer of the listed partis, 0 removes it. Only while the floor
// lines exist; a price that is no number or beyond any sale changes nothing (refused says so). A
// purchases line is made whether or not a parti was found (partiIds tells).
SaleUpdateResult ApplyFloorPurchase(SaleData &data, const TQlxHeader &header, const QByteArray &payload,
                                    const PurchaseViewer &viewer, UpdateMode mode = UpdateMode::Apply);
// Opcode 335, only while the telephone landings exist.
SaleUpdateResult ApplyTelephoneRecordUpdate(SaleData &data, const TQlxHeader &header, const QByteArray &payload);
// Opcode 333: Count 1 cancels the landing N1, 0 makes it valid again (other counts: nothing); the
// recalculations are the buyers of every line of the landing, each once.
SaleUpdateResult ApplyLandingCancel(SaleData &data, const TQlxHeader &header);
