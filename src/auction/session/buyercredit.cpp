/*
 * Works out buyers' credit from the day's purchases. ComputeDayPurchase and FillAdminCreditList
 * fill a shared TDayPurchaseList with one entry per sale, kind and buyer, each replacing any older
 * one. Floor purchases come from the sale's partis, with container fees looked up by container and
 * landing place. Telephone purchases come from the landings that are not cancelled, split into
 * own-vessel and other amounts. ComputeCredit sums one user's entries into CreditFigures, which
 * feed the frame rows and their alert. FillAdminCreditList makes the same sums per credit for the
 * administrators' lists, sorted by what is available. TakeOwnCredit and TakeCreditUpdate copy a
 * credit record into the user.
 */
#include "buyercredit.h"

#include "auction/net/bidmoorutils.h"
#include "shared/Pelmor_conversions.h"

#include <QHash>
#include <QPair>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

// A missing header counts as an ordinary sale: the standard commission, with Lms and Kms charged.
bool mackerel(const TSale *sale) { return sale && sale->MackerelSale; }
bool noLmsKms(const TSale *sale) { return sale && (sale->MackerelSale || sale->NoFees); }

// The sale day as a whole day number; the date part of the header's date. A date no calendar
// holds (a damaged header) is no day at all, rather than a conversion without a defined result.
qint64 saleDay(const TSale &sale)
{
    // Example: 45000.75 gives day 45000; a date that is not finite or at least 1e9 in size gives
    // 0, which no credit list date is compared to in practice.
    const double day = std::floor(sale.SaleDate);
    return std::isfinite(day) && std::fabs(day) < 1e9 ? qint64(day) : 0;
}

// The own vessels of each of the buyers (opcode 337: the first entry of the buyer's number).
QHash<qint32, QSet<qint32>> ownVesselsOf(const TKeypariNrSkipaNrList *list, const QSet<qint32> &buyers)
{
    // Vessel numbers that do not parse are dropped. A buyer whose first entry parses to nothing
    // still gets an empty set, and that set blocks the buyer's later entries.
    QHash<qint32, QSet<qint32>> out;
    if (!list)
        return out;
    for (int i = 0; i < list->Count(); ++i) {
        const TKeypariNrSkipaNr &entry = list->Items(i);
        if (!buyers.contains(entry.KeypariNr) || out.contains(entry.KeypariNr))
            continue;
        QSet<qint32> &vessels = out[entry.KeypariNr];
        for (const QString &v : SplitCommaText(entry.SkipaNr)) {
            int n = 0;
            if (TryStrToInt(v, n))
                vessels.insert(n);
        }
    }
    return out;
}

// The telephone purchases of several buyers in one walk over the day: a busy day has thousands of
// lines, and the administrators' list asks for hundreds of buyers after every purchase.
QHash<qint32, TDayPurchase> telephonePurchases(const TTLFLandingList &landings, const QSet<qint32> &buyers,
                                               const TKeypariNrSkipaNrList *ownVesselList)
{
    const QHash<qint32, QSet<qint32>> ownVessels = ownVesselsOf(ownVesselList, buyers);
    QHash<qint32, TDayPurchase> sums;
    // One pass over every landing, line and purchase; buyers outside the set cost only the lookup.
    for (const auto &landing : landings.Landings()) {
        if (landing->Cancelled())
            continue;
        for (const auto &line : landing->Lines()) {
            for (const auto &purchase : line->Purchases()) {
                if (!buyers.contains(purchase->BuyerNo()))
                    continue;
                double amount = 0, kg = 0;
                // Example: Qty 1000, base price 10, details at 60% with add 2 and 40% with add 5
                // give amount 600*12 + 400*15 = 13200 and 1000 kg. If the percents do not sum to
                // 100, kg follows them rather than Qty.
                if (line->Sampled()) {
                    for (const auto &detail : line->Details()) {
                        const double share = detail->Percent() / 100 * purchase->Qty();
                        amount += (purchase->BasePrice() + detail->PriceAdd()) * share;
                        kg += share;
                    }
                } else {
                    amount = purchase->Qty() * purchase->Price();
                    kg = purchase->Qty();
                }
                TDayPurchase &dp = sums[purchase->BuyerNo()];
                const auto own = ownVessels.constFind(purchase->BuyerNo());
                // A landing by one of the buyer's own vessels goes to the own-vessel sums, which
                // feesOf charges at twice the commission.
                if (own != ownVessels.constEnd() && own->contains(landing->SellerNo())) {
                    dp.OwnVesselAmount += amount;
                    dp.OwnVesselKg += kg;
                } else {
                    dp.Amount += amount;
                    dp.Kg += kg;
                }
            }
        }
    }
    return sums;
}

double partiContainerFee(const SaleData &sale, const TParti &parti)
{
    // The fee is the rate for the parti's container at the place of the landing of its first item.
    // Any missing list, container, landing or rate gives 0, and the first matching rate wins.
    if (!sale.IlotRates || !sale.Ilots || !sale.Avrs || parti.Items.isEmpty())
        return 0;
    const TIlot *ilot = nullptr;
    for (int i = 0; i < sale.Ilots->Count() && !ilot; ++i)
        if (sale.Ilots->Items(i).IlotId == parti.IlotId)
            ilot = &sale.Ilots->Items(i);
    const TAvr *landing = sale.FindAvr(parti.Items.first().AvrId);
    if (!ilot || !landing)
        return 0;
    for (int i = 0; i < sale.IlotRates->Count(); ++i) {
        const TOilotRateGOLV &rate = sale.IlotRates->Items(i);
        if (rate.RateIlotId == ilot->IlotId && rate.RatePlaceId == qint32(landing->PlaceId))
            return rate.Rate;
    }
    return 0;
}

void addFloorPurchases(TDayPurchase &dp, const SaleData &sale)
{
    // Partis is set here, since computableSale gives no header for a floor sale without it.
    for (int i = 0; i < sale.Partis->Count(); ++i) {
        const TParti &parti = sale.Partis->Items(i);
        if (parti.BuyerNo != dp.BuyerNo)
            continue;
        dp.Kg += parti.QtySum();
        dp.Amount += parti.RatedSum();
        dp.ContainerCost += partiContainerFee(sale, parti);
    }
}

// The fees of the sums, as the frame and the administrators' list both work them out.
struct Fees
{
    double Commission, Lms, Kms, Vat;
};
Fees feesOf(double boughtAmount, double ownVesselAmount, double kg, const TSale *sale)
{
    const double rate = mackerel(sale) ? CreditRates::MackerelCommission : CreditRates::Commission;
    Fees f{};
    // Example with a rate of 0.01: 100000 bought and 20000 from own vessels give 1000 + 400 =
    // 1400. Lms and Kms go by kg, and VAT is on the three fees, not on the purchases.
    f.Commission = boughtAmount * rate + ownVesselAmount * 2 * rate;
    f.Lms = noLmsKms(sale) ? 0 : kg * CreditRates::Lms;
    f.Kms = noLmsKms(sale) ? 0 : kg * CreditRates::Kms;
    f.Vat = (f.Commission + f.Lms + f.Kms) * CreditRates::Vat;
    return f;
}

// A figure that is no number (sums of hostile records) shows as "-", never as "NAN" or "INF".
QString whole(double v) { return std::isfinite(v) ? FormatNumber(0, v) : QStringLiteral("-"); }

QStringList changeMessage(const QString &raised, const QString &lowered, int decimals, double old, double now)
{
    // No message for an unchanged figure. Otherwise the raised or lowered text comes first, then
    // the old and new figures with the given decimals.
    if (now == old)
        return {};
    return {(now > old ? raised : lowered) + FormatNumber(decimals, old) + QStringLiteral(" til ")
            + FormatNumber(decimals, now)};
}

} // namespace

namespace {

// The sale header whose purchases of the day are computed; none when its list is missing or the
// sale is of another day than the credit list.
const TSale *computableSale(const SaleData *sale, std::optional<qint64> creditListDate, DayPurchaseKind kind)
{
    if (!sale)
        return nullptr;
    const bool telephone = kind == DayPurchaseKind::Telephone;
    const TSale *header = telephone ? sale->TLFSale.get() : sale->GOLVSale.get();
    const bool hasList = telephone ? bool(sale->TLFLandings) : bool(sale->Partis);
    // A missing credit list date, or a sale of another day, gives nothing, so purchases of an
    // earlier sale are not added to today's credit.
    if (!header || !hasList || !creditListDate || saleDay(*header) != *creditListDate)
        return nullptr;
    return header;
}

void replaceDayPurchase(TDayPurchaseList &purchases, const TDayPurchase &dp)
{
    // Only the first entry with the same sale, kind and buyer is removed, so a recomputed buyer is
    // replaced, not added twice. The new entry goes to the end of the list.
    for (int i = 0; i < purchases.Count(); ++i) {
        const TDayPurchase &old = purchases.Items(i);
        if (old.SaleId == dp.SaleId && old.SaleKind == dp.SaleKind && old.BuyerNo == dp.BuyerNo) {
            purchases.RemoveAt(i);
            break;
        }
    }
    purchases.Add(dp);
}

void computeTelephoneDayPurchases(TDayPurchaseList &purchases, const SaleData &sale, const TSale &header,
                                  const TKeypariNrSkipaNrList *ownVessels, const QList<QPair<qint32, QString>> &buyers)
{
    QSet<qint32> numbers;
    for (const auto &b : buyers)
        numbers.insert(b.first);
    const QHash<qint32, TDayPurchase> sums = telephonePurchases(*sale.TLFLandings, numbers, ownVessels);
    for (const auto &[buyerNo, name] : buyers) {
        // A buyer with no purchase gets the default entry from value(), which still replaces any
        // older entry for the same sale.
        TDayPurchase dp = sums.value(buyerNo);
        dp.BuyerNo = buyerNo;
        // The name is cut to 51 characters.
        dp.BuyerName = name.left(51);
        dp.SaleId = header.SaleId;
        dp.SaleKind = qint32(DayPurchaseKind::Telephone);
        replaceDayPurchase(purchases, dp);
    }
}

} // namespace

void ComputeDayPurchase(TDayPurchaseList &purchases, const SaleData *sale, std::optional<qint64> creditListDate,
                        const TKeypariNrSkipaNrList *ownVessels, DayPurchaseKind kind, qint32 buyerNo,
                        const QString &buyerName)
{
    const TSale *header = computableSale(sale, creditListDate, kind);
    if (!header)
        return;
    if (kind == DayPurchaseKind::Telephone) {
        computeTelephoneDayPurchases(purchases, *sale, *header, ownVessels, {{buyerNo, buyerName}});
        return;
    }
    // Floor purchases are summed per buyer, one parti at a time, into a fresh entry.
    TDayPurchase dp;
    dp.BuyerNo = buyerNo;
    dp.BuyerName = buyerName.left(51);
    dp.SaleId = header->SaleId;
    dp.SaleKind = qint32(kind);
    addFloorPurchases(dp, *sale);
    replaceDayPurchase(purchases, dp);
}

double CreditFigures::Available() const
{
    // A limit or a cost that is no finite number gives no credit: a comparison with NaN is false,
    // so "available < cost" would let the buyer bid.
    const double available = Limit - TotalCost;
    return std::isfinite(available) ? available : 0;
}

double CreditFigures::UsedShare() const
{
    // A zero limit counts as fully used. Example: a cost of 45000 on a limit of 50000 gives 90,
    // which CreditLastRowAlert shows as Yellow.
    const double used = Limit == 0 ? 100 : TotalCost / Limit * 100;
    return std::isfinite(used) ? used : 100;
}

CreditFigures ComputeCredit(const TOUser &user, const TDayPurchaseList *purchases, const TSale *saleHeader)
{
    CreditFigures f;
    if (purchases) {
        const QStringList numbers = user.BuyerNumberList();
        for (int i = 0; i < purchases->Count(); ++i) {
            const TDayPurchase &dp = purchases->Items(i);
            // The buyer number is compared as text, so 7 matches "7" in the user's list but not
            // "07".
            if (!numbers.contains(QString::number(dp.BuyerNo)))
                continue;
            if (dp.SaleKind == qint32(DayPurchaseKind::Floor)) {
                f.FloorAmount += dp.Amount;
                f.FloorContainerFees += dp.ContainerCost;
                f.FloorKg += dp.Kg;
            } else if (dp.SaleKind == qint32(DayPurchaseKind::Telephone)) {
                f.OwnVesselAmount += dp.OwnVesselAmount;
                f.TelephoneAmount += dp.Amount;
                f.TelephoneKg += dp.Kg;
            }
        }
    }
    // Telephone containers are the user's rate per kg; floor containers are the fees found per
    // parti. A mackerel header drops both.
    f.Containers = mackerel(saleHeader) ? 0 : f.TelephoneKg * user.ContainerRate + f.FloorContainerFees;
    const Fees fees = feesOf(f.FloorAmount + f.TelephoneAmount, f.OwnVesselAmount, f.FloorKg + f.TelephoneKg, saleHeader);
    f.Commission = fees.Commission;
    f.Lms = fees.Lms;
    f.Kms = fees.Kms;
    f.Vat = fees.Vat;
    f.StartBalance = user.StartBalance;
    f.Guarantee = user.Guarantee;
    // The limit is guarantee plus start balance. TotalCost adds the purchases, containers and all
    // fees, so Available is what is left of it.
    f.Limit = user.Guarantee + user.StartBalance;
    f.TotalCost = f.FloorAmount + f.TelephoneAmount + f.Containers + f.Commission + f.Lms + f.Kms + f.Vat;
    return f;
}

QList<CreditRow> CreditFrameRows(const CreditFigures &f)
{
    return {
        {QStringLiteral("Byrjunarsalda"), whole(f.StartBalance)},
        {QStringLiteral("Trygd"), whole(f.Guarantee)},
        {QStringLiteral("Keypt"), whole(RoundCurrency2(f.FloorAmount + f.TelephoneAmount))},
        {QStringLiteral("Íløt"), whole(f.Containers)},
        {QStringLiteral("Provisión"), whole(f.Commission)},
        {QStringLiteral("LMS gjald"), whole(f.Lms)},
        {QStringLiteral("KMS gjald"), whole(f.Kms)},
        {QStringLiteral("MVG"), whole(f.Vat)},
        {QStringLiteral("At keypa fyri í dag"), whole(RoundCurrency2(f.Available()))},
    };
}

CreditAlert CreditLastRowAlert(const CreditFigures &f)
{
    const double used = f.UsedShare();
    // At 100 the limit is reached or passed, and 90 warns before that.
    if (used >= 100)
        return CreditAlert::Red;
    if (used >= 90)
        return CreditAlert::Yellow;
    return CreditAlert::Normal;
}

void TakeOwnCredit(TOUser &user, const TOBuyerCredit &c)
{
    user.StartBalance = c.StartBalance;
    user.Guarantee = c.Guarantee;
    user.CreditValue3 = c.CreditValue3;
    user.ContainerRate = c.ContainerRate;
    user.CreditActive = c.CreditActive;
    // The credit's comma list becomes the numbers ComputeCredit matches purchases against.
    user.BuyerNumbers = SplitCommaText(c.BuyerNoList);
    user.CreditName = c.CreditName;
    user.CreditLimited = c.CreditLimited;
}

QStringList TakeCreditUpdate(TOUser &user, const TOBuyerCredit &c)
{
    QStringList messages;
    // Each message compares the user's old figure before it is overwritten below. Only three
    // figures are reported, though five are taken, and the buyer numbers, name and active flag are
    // left as they are.
    messages += changeMessage(QStringLiteral("Byrjunarsalda hækka frá: "), QStringLiteral("Byrjunarsalda lækka frá: "),
                              0, user.StartBalance, c.StartBalance);
    messages += changeMessage(QStringLiteral("Trygd hækka frá: "), QStringLiteral("Trygd lækka frá: "), 0,
                              user.Guarantee, c.Guarantee);
    messages += changeMessage(QStringLiteral("Íløt satstur hækkaður frá: "), QStringLiteral("Íløt satstur lækkaður frá: "),
                              2, user.ContainerRate, c.ContainerRate);
    user.StartBalance = c.StartBalance;
    user.Guarantee = c.Guarantee;
    user.ContainerRate = c.ContainerRate;
    user.CreditValue3 = c.CreditValue3;
    user.CreditLimited = c.CreditLimited;
    return messages;
}

bool HidesAsZeroBalance(double available)
{
    // Cut to whole units in floating point: an amount beyond the range of an int must not wrap
    // to 0 (or to anything else) on its way to the test.
    return std::isfinite(available) && std::trunc(available) == 0;
}

AdminCreditLists FillAdminCreditList(TDayPurchaseList &purchases, const AdminCreditInput &in)
{
    AdminCreditLists out;
    if (!in.Credits)
        return out;
    // The fees and containers go by the telephone header, whether or not its day matches the
    // credit list.
    const TSale *header = in.Sale ? in.Sale->TLFSale.get() : nullptr;
    // Every listed buyer's telephone purchases of today, rebuilt in one walk over the sale.
    if (const TSale *today = computableSale(in.Sale, in.CreditListDate, DayPurchaseKind::Telephone)) {
        // A buyer number under two credits is listed twice. The set makes one walk, and the second
        // replace keeps the same sums with the later credit's name.
        QList<QPair<qint32, QString>> buyers;
        for (int i = 0; i < in.Credits->Count(); ++i) {
            const TOBuyerCredit &c = in.Credits->Items(i);
            for (const QString &number : c.BuyerList()) {
                int buyerNo = 0;
                if (TryStrToInt(number, buyerNo))
                    buyers.append({buyerNo, c.CreditName});
            }
        }
        computeTelephoneDayPurchases(purchases, *in.Sale, *today, in.OwnVessels, buyers);
    }
    // The day purchases by buyer number, for the sums below.
    QHash<qint32, QList<const TDayPurchase *>> byBuyer;
    // Pointers into purchases, which nothing below changes while they are used.
    for (int k = 0; k < purchases.Count(); ++k)
        byBuyer[purchases.Items(k).BuyerNo].append(&purchases.Items(k));
    QList<TAdminCreditList> all;
    all.reserve(in.Credits->Count());
    for (int i = 0; i < in.Credits->Count(); ++i) {
        const TOBuyerCredit &c = in.Credits->Items(i);
        TAdminCreditList s;
        s.Id = c.CreditId;
        s.Name = c.CreditName;
        s.StartBalance = c.StartBalance;
        s.Guarantee = c.Guarantee;
        s.CreditValue3 = c.CreditValue3;
        s.ContainerRate = c.ContainerRate;
        s.Listed = c.CreditActive;
        s.Locked = c.IsLocked(in.Locks);
        s.Buyers = c.BuyerList();
        for (const QString &number : std::as_const(s.Buyers)) {
            int buyerNo = 0;
            if (!TryStrToInt(number, buyerNo))
                continue;
            for (const TDayPurchase *p : byBuyer.value(buyerNo)) {
                const TDayPurchase &dp = *p;
                if (dp.SaleKind == qint32(DayPurchaseKind::Telephone)) {
                    s.OwnVesselAmount += dp.OwnVesselAmount;
                    s.TelephoneAmount += dp.Amount;
                    s.TelephoneKg += dp.Kg;
                } else if (dp.SaleKind == qint32(DayPurchaseKind::Floor)) {
                    s.FloorAmount += dp.Amount;
                    s.FloorKg += dp.Kg;
                    s.FloorContainerFees += dp.ContainerCost;
                }
            }
        }
        // As ComputeCredit counts it, but with the credit's own container rate.
        const double telephoneContainers = mackerel(header) ? 0 : s.TelephoneKg * s.ContainerRate;
        const Fees fees = feesOf(s.TelephoneAmount + s.FloorAmount, s.OwnVesselAmount, s.TelephoneKg + s.FloorKg, header);
        s.Limit = s.StartBalance + s.Guarantee;
        s.TotalCost = s.TelephoneAmount + s.FloorAmount + telephoneContainers + s.FloorContainerFees + fees.Commission
                      + fees.Lms + fees.Kms + fees.Vat;
        s.Available = s.Limit - s.TotalCost;
        if (!std::isfinite(s.Available))
            s.Available = 0; // no credit, as the buyer's own frame counts it
        // The share is 0 when the limit is 0 or used up. Example: limit 50000 and cost 45000 give
        // an available 5000 and a share of 10, which AdminCreditRowColour shows Blue.
        s.AvailableShare = s.Limit != 0 && s.Limit > s.TotalCost ? s.Available / s.Limit * 100 : 0;
        all.append(s);
    }
    // The least available comes first; stable, so credits with equal figures keep their order in
    // the credit list.
    std::stable_sort(all.begin(), all.end(),
                     [](const TAdminCreditList &a, const TAdminCreditList &b) { return a.Available < b.Available; });
    for (const TAdminCreditList &s : std::as_const(all)) {
        // Credits that are not active are never shown. With HideZeroBalance on, any available
        // amount between -1 and 1, both excluded, is hidden.
        if (!s.Listed || (in.HideZeroBalance && HidesAsZeroBalance(s.Available)))
            continue;
        (s.Locked ? out.Locked : out.Listed).append(s);
    }
    return out;
}

AdminCreditRowTexts AdminCreditRow(const TAdminCreditList &s)
{
    // The share with two decimals and a percent sign, then the name and the whole available
    // amount.
    return {FormatNumber(2, s.AvailableShare) + QLatin1Char('%'), s.Name, whole(s.Available)};
}

AdminCreditColour AdminCreditRowColour(const TAdminCreditList &s)
{
    // Red covers every credit whose limit is 0 or used up, since their share is 0; Blue covers
    // shares up to 10.
    if (s.AvailableShare <= 0)
        return AdminCreditColour::Red;
    if (s.AvailableShare <= 10)
        return AdminCreditColour::Blue;
    return AdminCreditColour::Lime;
}

QString CreditWarningMessage(const TAdminCreditList &s)
{
    // The warning text, then the available amount as a whole number, or "-" when it is not finite.
    return QStringLiteral("Ávaring!\r\nTøkur peningur er við at fara niðurum minstamark, vinarliga ansa eftir!\r\n")
           + whole(s.Available);
}
