/*
 * Builds the logged-in user's summaries for the sale-list frame. The aggregation functions walk
 * SaleData's telephone landings or floor lines, filter by user (and by place for the floor), and
 * group by FishId into lists of value copies. The grid functions turn such a list into a
 * GridContent: a header row, one row per item, and a totals or blank last row, each number
 * formatted for the ScreenFormat. Callers aggregate first and pass the result to the matching grid
 * function. BuildOnlineList and CompareOnlineRows build and order the list of users who are on
 * line.
 */
#include "salelistgrids.h"

#include "auction/net/bidmoorutils.h"
#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_datetime.h"
#include "shared/numberpattern.h"

#include <algorithm>

namespace {

QString pattern(const char *picture, double value, const ScreenFormat &format)
{
    return FormatPattern(QLatin1String(picture), value, format);
}
// "Rounded": to the currency's hundredths first.
QString rounded(const char *picture, double value, const ScreenFormat &format)
{
    return pattern(picture, RoundCurrency2(value), format);
}

// Species totals: groups in the order of their first item, then by FishId (a stable sort).
template <class Total>
Total &groupOf(QList<Total> &totals, qint32 fishId, const QString &name)
{
    // Linear search, so groups stay in the order their FishId was first met.
    for (Total &t : totals)
        if (t.FishId == fishId)
            return t;
    Total t;
    t.FishId = fishId;
    // The requires-expression picks FishName for total types that have it (FloorTotal) and Name
    // for the others (TOKeypMe).
    if constexpr (requires { t.FishName; })
        t.FishName = name;
    else
        t.Name = name;
    totals.append(t);
    // The reference stays usable only until the next append to totals, so callers add to it at
    // once.
    return totals.last();
}

template <class T>
void sortByFishId(QList<T> &items)
{
    // Stable, so items with the same FishId keep their first-seen order.
    std::stable_sort(items.begin(), items.end(), [](const T &a, const T &b) { return a.FishId < b.FishId; });
}

template <class T, class KeyOf>
void sortByText(QList<T> &items, KeyOf keyOf)
{
    std::stable_sort(items.begin(), items.end(), [&](const T &a, const T &b) {
        // Keys are compared as text, case-insensitively and without locale rules, so a FishId of
        // 10 sorts before 9.
        return QString::compare(keyOf(a), keyOf(b), Qt::CaseInsensitive) < 0;
    });
}

GridContent messageGrid(const QString &text)
{
    GridContent grid;
    grid.columns = 1;
    grid.widths = {300};
    grid.rows = {{text}};
    // The message flag makes fixedCell and leftAligned true for the single cell.
    grid.message = true;
    return grid;
}

GridContent grid(const QStringList &headers, QList<int> widths, int leftAligned)
{
    GridContent g;
    g.columns = int(headers.size());
    // Missing widths are padded with -1; four headers with {150} give {150, -1, -1, -1}. The
    // headers become row 0.
    while (widths.size() < g.columns)
        widths.append(-1);
    g.widths = widths;
    g.leftAlignedColumns = leftAligned;
    g.rows.append(headers);
    return g;
}

const QString BoughtNothing = QStringLiteral("Tú hevur onki keypt enn á hesari søluni");
const QString SellsNothing = QStringLiteral("Tú eigur onki at selja á hesari søluni");

GridContent floorTotalsGrid(const QList<FloorTotal> &totals, const QStringList &headers, const QString &empty,
                            const ScreenFormat &format)
{
    if (totals.isEmpty())
        return messageGrid(empty);
    GridContent g = grid(headers, {150}, 1);
    double kg = 0, amount = 0;
    for (const FloorTotal &t : totals) {
        // The price column is Amount / Qty, shown as "0" when Qty is 0.
        g.rows.append({t.FishName, FormatNumber(0, t.Qty, format),
                       t.Qty == 0 ? QStringLiteral("0") : FormatNumber(2, t.Amount / t.Qty, format),
                       FormatNumber(0, t.Amount, format)});
        kg += t.Qty;
        amount += t.Amount;
    }
    // The totals row leaves the name blank. Its price is the kg-weighted average amount / kg, left
    // empty when kg is 0.
    g.rows.append({QString(), FormatNumber(0, kg, format), kg == 0 ? QString() : FormatNumber(2, amount / kg, format),
                   FormatNumber(0, amount, format)});
    return g;
}

} // namespace

std::optional<QList<TOKeypMe>> BoughtTLFTotals(const SaleData &data, qint32 userNo, bool showStikk)
{
    // nullopt, rather than an empty list, tells "no telephone sale" apart from "bought nothing".
    if (!data.TLFLandings)
        return std::nullopt;
    QList<TOKeypMe> totals;
    auto count = [&](qint32 fishId, const QString &name, double qty, double price) {
        TOKeypMe &t = groupOf(totals, fishId, name);
        t.Qty += qty;
        t.Amount += price * qty;
    };
    for (const auto &landing : data.TLFLandings->Landings()) {
        if (landing->Cancelled())
            continue;
        for (const auto &line : landing->Lines())
            for (const auto &purchase : line->Purchases()) {
                if (purchase->BuyerNo() != userNo)
                    continue;
                // With showStikk set, or on an unsampled line, the purchase counts whole under the
                // line's species.
                if (showStikk || !line->Sampled()) {
                    count(line->FishId(), line->FishName(), purchase->Qty(), purchase->Price());
                    continue;
                }
                // Otherwise the purchase is split over the line's details. For a 1000 kg purchase
                // at BasePrice 10 and a detail of 30% with PriceAdd 2, 300 kg at 12 is counted
                // under the detail's FishId.
                for (const auto &detail : line->Details())
                    count(detail->FishId(), detail->FishName(), detail->Percent() / 100 * purchase->Qty(),
                          purchase->BasePrice() + detail->PriceAdd());
            }
    }
    // The price is derived only after all summing, so it is the quantity-weighted average; a zero
    // Qty gives 0.
    for (TOKeypMe &t : totals)
        t.Price = t.Qty == 0 ? 0 : t.Amount / t.Qty;
    sortByFishId(totals);
    return totals;
}

std::optional<QList<BoughtPurchaseRow>> BoughtTLFPurchases(const SaleData &data, qint32 userNo)
{
    if (!data.TLFLandings)
        return std::nullopt;
    QList<BoughtPurchaseRow> rows;
    for (const auto &landing : data.TLFLandings->Landings()) {
        if (landing->Cancelled())
            continue;
        for (const auto &line : landing->Lines())
            for (const auto &purchase : line->Purchases())
                if (purchase->BuyerNo() == userNo)
                    rows.append({landing->Caption(), landing->FishingEnd(), line->FishName(), line->FishId(),
                                 purchase->Qty(), purchase->Price()});
    }
    // The FishId is appended as text, so it sorts as text within a caption.
    sortByText(rows, [](const BoughtPurchaseRow &r) { return r.Caption + QLatin1Char(' ') + QString::number(r.FishId); });
    return rows;
}

QList<TOSaleMe> SoldTLFLines(const SaleData &data, const TOUser &user)
{
    QList<TOSaleMe> lines;
    // A non-seller and a missing telephone sale both give an empty list, not nullopt.
    if (user.role() != UserRole::Seller || !data.TLFLandings)
        return lines;
    for (const auto &landing : data.TLFLandings->Landings()) {
        if (landing->SellerNo() != user.UserNo)
            continue;
        for (const auto &line : landing->Lines()) {
            TOSaleMe s;
            s.FishId = line->FishId();
            // A positive LineNo is shown as a prefix, e.g. "3. " before the fish name.
            s.Name = line->LineNo() > 0 ? QString::number(line->LineNo()) + QStringLiteral(". ") + line->FishName()
                                        : line->FishName();
            s.MinPrice = line->MinPrice();
            s.Offered = line->Qty();
            s.SoldQty = line->SoldQty();
            s.Remaining = line->Remaining();
            s.LineNo = line->LineNo();
            s.Amount = line->SoldAmount();
            s.AvgPrice = s.SoldQty == 0 ? 0 : s.Amount / s.SoldQty;
            // The status is left at 0 while nothing is sold (average 0) instead of showing a
            // negative gap.
            s.PriceStatus = s.AvgPrice != 0 ? s.AvgPrice - s.MinPrice : 0;
            lines.append(s);
        }
    }
    std::stable_sort(lines.begin(), lines.end(), [](const TOSaleMe &a, const TOSaleMe &b) {
        return a.FishId != b.FishId ? a.FishId < b.FishId : a.LineNo < b.LineNo;
    });
    return lines;
}

namespace {

template <class Take>
void forFloorLines(const SaleData &data, qint32 placeId, Take take)
{
    if (!data.GOLVLines)
        return;
    // Lines are chosen by PlaceId alone; any further filtering is done by the take callback.
    for (int i = 0; i < data.GOLVLines->Count(); ++i)
        if (const TSaleLineGOLV &line = data.GOLVLines->Items(i); line.PlaceId == placeId)
            take(line);
}

void addFloorTotal(QList<FloorTotal> &totals, const TSaleLineGOLV &line)
{
    FloorTotal &t = groupOf(totals, line.FishId, line.FishName);
    t.Qty += line.Qty;
    // Amount adds up Price x Qty line by line.
    t.Amount += line.Price * line.Qty;
}

} // namespace

QList<FloorTotal> BoughtGOLVTotals(const SaleData &data, qint32 userNo, qint32 placeId)
{
    QList<FloorTotal> totals;
    forFloorLines(data, placeId, [&](const TSaleLineGOLV &line) {
        if (line.BuyerNo == userNo && line.FishId > 0)
            addFloorTotal(totals, line);
    });
    sortByFishId(totals);
    return totals;
}

QList<TSaleLineGOLV> BoughtGOLVLines(const SaleData &data, qint32 userNo, qint32 placeId)
{
    QList<TSaleLineGOLV> named, unnamed;
    forFloorLines(data, placeId, [&](const TSaleLineGOLV &line) {
        if (line.BuyerNo == userNo && line.FishId > 0)
            (line.VesselName.isEmpty() ? unnamed : named).append(line);
    });
    sortByText(named, [](const TSaleLineGOLV &l) { return l.VesselName + QLatin1Char(' ') + QString::number(l.FishId); });
    sortByText(unnamed, [](const TSaleLineGOLV &l) { return QString::number(l.FishId); });
    return named + unnamed;
}

QList<FloorTotal> SoldGOLVTotals(const SaleData &data, qint32 userNo, qint32 placeId)
{
    QList<FloorTotal> totals;
    forFloorLines(data, placeId, [&](const TSaleLineGOLV &line) {
        // A line that has sub-lines counts only through its sub-lines whose SellerNo matches; the
        // parent's own SellerNo is not checked.
        if (!line.HasSubLines()) {
            if (line.SellerNo == userNo)
                addFloorTotal(totals, line);
            return;
        }
        for (const TSaleLineGOLV &sub : line.SubLines)
            if (sub.SellerNo == userNo)
                addFloorTotal(totals, sub);
    });
    sortByFishId(totals);
    return totals;
}

GridContent BoughtGOLVGrid(const QList<FloorTotal> &totals, const ScreenFormat &format)
{
    return floorTotalsGrid(totals, {QStringLiteral("Keypt á søluni"), QStringLiteral("Kg"), QStringLiteral("Kr"),
                                    QStringLiteral("Tils kr")},
                           BoughtNothing, format);
}

GridContent SoldGOLVGrid(const QList<FloorTotal> &totals, const ScreenFormat &format)
{
    // Same builder as the bought grid. Only the headers and the empty message differ, so the third
    // column still holds Amount / Qty.
    return floorTotalsGrid(totals, {QStringLiteral("Selt á søluni"), QStringLiteral("Kg"), QStringLiteral("M.prísur"),
                                    QStringLiteral("Tils kr")},
                           SellsNothing, format);
}

GridContent BoughtLinesGOLVGrid(const QList<TSaleLineGOLV> &lines, const ScreenFormat &format)
{
    GridContent g = grid({QStringLiteral("Seljari"), QStringLiteral("Fiskaslag"), QStringLiteral("Kg"),
                          QStringLiteral("Kr"), QStringLiteral("Tils")},
                         {150, 150}, 2);
    // A line with sub-lines shows its Text as the seller, and any other line shows vessel name and
    // code. Each number is rounded to hundredths before it is formatted.
    for (const TSaleLineGOLV &l : lines)
        g.rows.append({l.HasSubLines() ? l.Text : l.VesselName + QStringLiteral(" - ") + l.VesselCode, l.FishName,
                       rounded("#,###", l.Qty, format), rounded("#,###0.00", l.Price, format),
                       rounded("#,###", l.Qty * l.Price, format)});
    // The blank last row takes the fixed styling that fixedCell gives the last row, so no purchase
    // row is shown fixed.
    g.rows.append(QStringList(g.columns, QString()));
    return g;
}

GridContent BoughtTLFGrid(const QList<TOKeypMe> &totals, const ScreenFormat &format)
{
    if (totals.isEmpty())
        return messageGrid(BoughtNothing);
    GridContent g = grid({QStringLiteral("Keypt á søluni"), QStringLiteral("Kg"), QStringLiteral("Kr"),
                          QStringLiteral("Tils kr")},
                         {150}, 1);
    double kg = 0, amount = 0;
    for (const TOKeypMe &t : totals) {
        g.rows.append({t.Name, pattern("#,###", t.Qty, format), rounded("#,###0.00", t.Price, format),
                       rounded("#,###", t.Amount, format)});
        kg += t.Qty;
        amount += t.Amount;
    }
    // The kg total is formatted unrounded, while the price and the amount are rounded to
    // hundredths.
    g.rows.append({QString(), pattern("#,###", kg, format), kg == 0 ? QString() : rounded("#,###0.00", amount / kg, format),
                   rounded("#,###", amount, format)});
    return g;
}

GridContent BoughtLinesTLFGrid(const QList<BoughtPurchaseRow> &purchases, bool mackerel, const ScreenFormat &format)
{
    GridContent g = grid({QStringLiteral("Seljari"), QStringLiteral("Avr.dagur"), QStringLiteral("Fiskaslag"),
                          QStringLiteral("Kg"), QStringLiteral("Kr"), QStringLiteral("Tils")},
                         {200, -1, 150}, 3);
    for (const BoughtPurchaseRow &p : purchases)
        g.rows.append({p.Caption, mackerel ? QString() : FormatDateTimePattern(QStringLiteral("dd.mm"), p.FishingEnd, format),
                       p.FishName, rounded("#,###", p.Qty, format), rounded("#,###0.00", p.Price, format),
                       rounded("#,###", p.Qty * p.Price, format)});
    g.rows.append(QStringList(g.columns, QString()));
    return g;
}

GridContent SoldTLFGrid(const QList<TOSaleMe> &lines, const ScreenFormat &format)
{
    if (lines.isEmpty())
        return messageGrid(SellsNothing);
    GridContent g = grid({QStringLiteral("Selt á søluni"), QStringLiteral("Ásettur MP"), QStringLiteral("Fingin MP"),
                          QStringLiteral("Status MP"), QStringLiteral("Nøgd fráb."), QStringLiteral("Nøgd seld"),
                          QStringLiteral("Nøgd eftir"), QStringLiteral("Tils. kr.")},
                         {150}, 1);
    double offered = 0, sold = 0, amount = 0, minimum = 0;
    for (const TOSaleMe &s : lines) {
        g.rows.append({s.Name, pattern("#,###0.00", s.MinPrice, format), pattern("#,###0.00", s.AvgPrice, format),
                       pattern("#,###0.00", s.PriceStatus, format), pattern("#,###0", s.Offered, format),
                       pattern("#,###0", s.SoldQty, format), pattern("#,###0", s.Remaining, format),
                       rounded("#,###0", s.Amount, format)});
        offered += s.Offered;
        sold += s.SoldQty;
        amount += s.Amount;
        // Summing MinPrice x Offered makes the totals row's minimum an offered-weighted average;
        // 100 kg at 10 and 300 kg at 14 give 5200 / 400 = 13.
        minimum += s.MinPrice * s.Offered;
    }
    QStringList last(g.columns, QString());
    // Each average is written only when its divisor is non-zero. The status needs both averages.
    if (offered != 0)
        last[1] = pattern("#,###0.00", minimum / offered, format);
    if (sold != 0) {
        last[2] = pattern("#,###0.00", amount / sold, format);
        if (offered != 0)
            last[3] = pattern("#,###0.00", amount / sold - minimum / offered, format);
    }
    last[4] = pattern("#,###", offered, format);
    last[5] = pattern("#,###", sold, format);
    // The remaining total is computed as offered minus sold, not as a sum of the lines' Remaining
    // values.
    last[6] = pattern("#,###", offered - sold, format);
    last[7] = rounded("#,###", amount, format);
    g.rows.append(last);
    return g;
}

QString OnlineList::caption() const
{
    // Shows the number of on-line rows and the summed client count.
    return QStringLiteral("On-line (%1/%2)").arg(rows.size()).arg(clients);
}

OnlineList BuildOnlineList(const TOUserList *users, const ScreenFormat &format)
{
    OnlineList list;
    // A null user list gives an empty list.
    for (int i = 0; users && i < users->Count(); ++i) {
        const TOUser &u = users->Items(i);
        if (!u.OnLine)
            continue;
        OnlineRow row;
        row.UserNo = u.UserNo;
        row.Role = u.Role;
        QString letter;
        // Roles 0 and 1 share one image and letter; any role not listed gets image -1 and an empty
        // letter.
        switch (u.Role) {
        case 0:
        case 1: row.Image = 2; letter = QStringLiteral("K"); break;
        case 2: row.Image = 17; letter = QStringLiteral("A"); break;
        case 3: row.Image = 16; letter = QStringLiteral("S"); break;
        case 4: row.Image = 6; letter = QStringLiteral("B"); break;
        default: row.Image = -1; break;
        }
        row.texts = {u.Name1, letter, FormatDateTimePattern(QStringLiteral("dd-mm-yyyy hh:nn:ss"), u.LoggedIn, format),
                     QString::number(u.Clients)};
        // Non-positive Clients are still shown in the row's text but are left out of the sum.
        if (u.Clients > 0)
            list.clients += u.Clients;
        list.rows.append(row);
    }
    // The initial order is by user name, locale-aware.
    std::stable_sort(list.rows.begin(), list.rows.end(), [](const OnlineRow &a, const OnlineRow &b) {
        return QString::localeAwareCompare(a.texts.at(0), b.texts.at(0)) < 0;
    });
    return list;
}

int CompareOnlineRows(const OnlineRow &a, const OnlineRow &b, int column, bool ascending)
{
    // Descending order is made by swapping the two rows, so the same comparison serves both
    // directions.
    const OnlineRow &x = ascending ? a : b;
    const OnlineRow &y = ascending ? b : a;
    const QString left = x.texts.value(column);
    const QString right = y.texts.value(column);
    // Columns 0 and 1 compare locale-aware; the others compare by character codes. A column past
    // the texts compares as empty.
    const int c = column <= 1 ? QString::localeAwareCompare(left, right) : QString::compare(left, right);
    // The result is folded to -1, 0 or 1 whatever magnitude the string comparison returns.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
