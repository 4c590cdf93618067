#pragma once
// A buyer's credit for the day, as the client works it out itself: the day purchases built from
// the sale data (ComputeDayPurchase), the buyer's own frame (Compute, its nine rows and the colour
// of the last), the changes a credit update makes to the user, and the administrators' summaries
// of every credit record (FillAdminCreditList), sorted and split into the listed and the locked.
//
// Everything here is a pure function of the lists it is given, so that the session, the windows,
// the tests and the benchmark compute the same figures.
#include "saledata.h"

#include "auction/net/buyerkeys.h"
#include "auction/net/qlxtypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The fee rates of the auction.
namespace CreditRates {
constexpr double Commission = 0.0075;
constexpr double MackerelCommission = 0.015;
constexpr double Lms = 0.15;
constexpr double Kms = 0.065;
constexpr double Vat = 0.25;
} // namespace CreditRates

enum class DayPurchaseKind { Telephone = 0, Floor = 1 };

// Rebuilds one buyer's day purchase of one sale from the sale data: the old record of that sale,
// kind and buyer is removed and a new one appended. Nothing happens without the sale's header and
// list, or when the sale is of another day than creditListDate (none: the credit list has not
// come, and no sale is of its day). ownVessels: the buyer and vessel numbers of opcode 337.
//
// The floor container fee of a parti: the container of the parti (its IlotId looked up in the
// container list), the sale place of the landing of its first landing line; the first rate of
// that container and place, once per parti whatever its quantity. A parti whose container, place
// or rate is not known adds no fee.
void ComputeDayPurchase(TDayPurchaseList &purchases, const SaleData *sale, std::optional<qint64> creditListDate,
                        const TKeypariNrSkipaNrList *ownVessels, DayPurchaseKind kind, qint32 buyerNo,
                        const QString &buyerName);

// The buyer's sums and fees (the credit frame's values).
struct CreditFigures
{
    double FloorAmount = 0, FloorKg = 0, FloorContainerFees = 0;
    double TelephoneAmount = 0, TelephoneKg = 0, OwnVesselAmount = 0;
    double Containers = 0, Commission = 0, Lms = 0, Kms = 0, Vat = 0;
    double StartBalance = 0, Guarantee = 0;
    double Limit = 0, TotalCost = 0;

    // Limit - TotalCost; 0 (no credit) when that is not a finite number.
    double Available() const;
    // Total cost as a share of the limit in percent; 100 when there is no limit or it is no number.
    double UsedShare() const;
};

// Compute of the credit frame for the logged-in buyer: every day purchase of one of his buyer
// numbers, the fees of the telephone sale's header (none: an ordinary sale).
CreditFigures ComputeCredit(const TOUser &user, const TDayPurchaseList *purchases, const TSale *saleHeader);

struct CreditRow
{
    QString Caption;
    QString Value;
    friend bool operator==(const CreditRow &, const CreditRow &) = default;
};
// The frame's nine rows, "Byrjunarsalda" to "At keypa fyri í dag".
QList<CreditRow> CreditFrameRows(const CreditFigures &figures);

// The last row's value: black, yellow from 90 % of the limit used, red from 100 %.
enum class CreditAlert { Normal, Yellow, Red };
CreditAlert CreditLastRowAlert(const CreditFigures &figures);

// The own credit record (opcode 336) taken over by the user.
void TakeOwnCredit(TOUser &user, const TOBuyerCredit &credit);
// The user takes the values of an updated credit record (opcode 330); the messages for the frame,
// in the order starting balance, guarantee, container rate.
QStringList TakeCreditUpdate(TOUser &user, const TOBuyerCredit &credit);

// One credit record as the administrators' list shows it.
struct TAdminCreditList
{
    qint32 Id = 0;
    QString Name;
    double StartBalance = 0, Guarantee = 0, CreditValue3 = 0, ContainerRate = 0;
    bool Listed = false;
    bool Locked = false;
    QStringList Buyers;
    double TelephoneAmount = 0, TelephoneKg = 0, OwnVesselAmount = 0;
    double FloorAmount = 0, FloorKg = 0, FloorContainerFees = 0;
    // Computed from the sums and the telephone sale's header.
    double Limit = 0, TotalCost = 0, Available = 0, AvailableShare = 0;
};

// Whether "Goym 0 saldo keyparar." hides a summary: its available amount, cut to whole units, is 0.
bool HidesAsZeroBalance(double available);

struct AdminCreditLists
{
    QList<TAdminCreditList> Listed; // lbAdminCreditList
    QList<TAdminCreditList> Locked; // lbLockedBuyers
};

struct AdminCreditInput
{
    const TOBuyerCreditList *Credits = nullptr;
    const TBuyerLockList *Locks = nullptr;
    const SaleData *Sale = nullptr;
    std::optional<qint64> CreditListDate;
    const TKeypariNrSkipaNrList *OwnVessels = nullptr;
    bool HideZeroBalance = true;
};
// FillAdminCreditList: each credit record's buyers get their telephone day purchase rebuilt in
// purchases, the summaries are sorted by available amount (least first) and split.
AdminCreditLists FillAdminCreditList(TDayPurchaseList &purchases, const AdminCreditInput &input);

// A row of the administrators' lists: the share, the name, the available amount.
struct AdminCreditRowTexts
{
    QString Share;
    QString Name;
    QString Available;
};
AdminCreditRowTexts AdminCreditRow(const TAdminCreditList &summary);
// The colour of a row of lbAdminCreditList: red at 0 % or less, blue up to 10 %, lime above.
enum class AdminCreditColour { Red, Blue, Lime };
AdminCreditColour AdminCreditRowColour(const TAdminCreditList &summary);

// The text of the warning sent to a buyer whose money runs low (opcode 332).
QString CreditWarningMessage(const TAdminCreditList &summary);
