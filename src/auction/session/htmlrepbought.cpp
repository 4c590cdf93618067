/*
 * Builds the logged-in user's purchases of the day from the merged sale list and renders them as
 * HTML. Telephone lines come from each purchase on a TLF lot, and floor lines come from GOLV lots
 * bought by the user. PlaceTable sums them by species and place. LinesTable lists them one by one
 * after sorting. Both tables are filtered by the sale type given to the constructor, and each
 * resets the shared m_alternate flag so its row striping starts fresh. BuildGroupedByPlacePage
 * chooses which tables to emit and wraps them with WrapPage.
 */
#include "htmlrepbought.h"

#include "htmlrepshared.h"
#include "reportpages.h"

#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_errors.h"

#include <QHash>
#include <algorithm>

// sstBoth counts every line, sstTelephone only kind 0 and sstFloor only kind 1. Any other sale
// type counts nothing, so the sums over it are 0.
bool CountsForSaleType(quint8 saleKind, int saleType)
{
    return saleType == sstBoth || (saleType == sstTelephone && saleKind == 0) || (saleType == sstFloor && saleKind == 1);
}

void TPurchaseLineList::Sort()
{
    // Being stable, the sort keeps lines that tie on name, FishId and Date in the order
    // BuildPurchaseLines produced them, which follows the sale list.
    std::stable_sort(m_lines.begin(), m_lines.end(), [](const auto &a, const auto &b) {
        const int byName = QString::localeAwareCompare(a->VesselName, b->VesselName);
        if (byName != 0)
            return byName < 0;
        if (a->FishId != b->FishId)
            return a->FishId < b->FishId;
        return a->Date < b->Date;
    });
}

double TPurchaseLineList::SumQuantity(int saleType) const
{
    // Lines outside the sale type are skipped. Example: 100 kg telephone plus 50 kg floor with
    // sstTelephone gives 100.
    double sum = 0;
    for (const auto &l : m_lines)
        if (CountsForSaleType(l->SaleKind, saleType))
            sum += l->Qty;
    return sum;
}

double TPurchaseLineList::SumAmount(int saleType) const
{
    // Each line adds Qty * Price unrounded. Example: 100 kg at 12.5 plus 50 kg at 10 with sstBoth
    // gives 1250 + 500 = 1750.
    double sum = 0;
    for (const auto &l : m_lines)
        if (CountsForSaleType(l->SaleKind, saleType))
            sum += l->Qty * l->Price;
    return sum;
}

THTMLRepBoughtGroupedByPlace::THTMLRepBoughtGroupedByPlace(const TMergedSaleList *mergedSaleList, const TOUser *user,
                                                           quint8 saleType)
    : m_mergedSaleList(mergedSaleList), m_user(user), m_saleType(saleType)
{
    // Only the merged list is required. A null user is allowed and later matches buyer number 0.
    if (!m_mergedSaleList)
        throw EAppError(QStringLiteral("Error, not assigned to FMergedSaleList"));
}

QString THTMLRepBoughtGroupedByPlace::WrapPage(const QString &body)
{
    return QStringLiteral("<html><head>") + HtmlReportStyle() + QStringLiteral("</head><body class=\"BodyMargin0\">") + body
           + QStringLiteral("</body></html>");
}

QString THTMLRepBoughtGroupedByPlace::HeaderTriple()
{
    return QStringLiteral("<td class=\"tdBorderBottom\" align=\"right\"><b>Kg</b></td><td class=\"tdBorderBottom\" "
                          "align=\"right\"><b>Kr</b></td><td class=\"tdBorderBottom\" align=\"right\"><b>Tils.</b></td>");
}

// The first call after m_alternate is cleared returns an empty string, the next returns the
// alternateColor class, and so on in turn.
QString THTMLRepBoughtGroupedByPlace::NextRowClass()
{
    const QString out = m_alternate ? QStringLiteral(" class=\"alternateColor\"") : QString();
    m_alternate = !m_alternate;
    return out;
}

TPurchaseLineList THTMLRepBoughtGroupedByPlace::BuildPurchaseLines() const
{
    TPurchaseLineList out;
    // Without a user, only purchases recorded under buyer number 0 are collected.
    const qint32 userNo = m_user ? m_user->UserNo : 0;
    // The sale places are fetched once here, for looking up the place names of floor lines below.
    const TSolostadList places = m_mergedSaleList->AllSalePlaces();
    for (int b = 0; b < m_mergedSaleList->Count(); ++b) {
        const TArticleList &block = m_mergedSaleList->Items(b);
        for (int a = 0; a < block.Count(); ++a) {
            const TArticle &article = block.Items(a);
            for (int i = 0; i < article.TLFLots.Count(); ++i) {
                const TTLFSaleLine *line = article.TLFLots.Items(i);
                if (!line)
                    continue;
                const TTLFLanding *landing = line->Landing();
                // Each of the user's purchases on a telephone line becomes its own purchase line
                // of kind 0. The seller, vessel and place all come from the line's landing.
                for (const auto &p : line->Purchases()) {
                    if (p->BuyerNo() != userNo)
                        continue;
                    auto l = std::make_unique<TPurchaseLine>();
                    l->FishId = line->FishId();
                    l->FishName = line->FishName();
                    l->SellerNo = landing->SellerNo();
                    l->VesselName = landing->VesselName();
                    l->VesselCode = landing->VesselCode();
                    // The date joins the day of the fishing end with the time of the landing.
                    l->Date = DateOf(landing->FishingEnd()) + TimeOf(landing->LandingTime());
                    l->PlaceId = landing->PlaceId();
                    l->PlaceName = landing->PlaceName();
                    l->SaleKind = 0;
                    l->Qty = p->Qty();
                    l->Price = p->Price();
                    out.Add(std::move(l));
                }
            }
            for (int i = 0; i < article.GOLVLots.Count(); ++i) {
                const TSaleLineGOLV *line = article.GOLVLots.Items(i);
                // A floor line carries a single buyer, so it yields at most one purchase line of
                // kind 1.
                if (!line || line->BuyerNo != userNo)
                    continue;
                auto l = std::make_unique<TPurchaseLine>();
                l->FishId = line->FishId;
                l->FishName = line->FishName;
                l->SellerNo = line->SellerNo;
                // A floor line with sub-lines shows its container text in place of a vessel, and
                // its VesselCode stays empty.
                if (line->HasSubLines()) {
                    l->VesselName = ContainerText(line->Text);
                } else {
                    l->VesselName = line->VesselName;
                    l->VesselCode = line->VesselCode;
                }
                l->Date = line->EarliestAvrDate();
                l->PlaceId = line->PlaceId;
                // A place missing from AllSalePlaces leaves PlaceName empty.
                if (const TSolostad *place = places.Find(line->PlaceId))
                    l->PlaceName = place->Name;
                l->SaleKind = 1;
                l->Qty = line->Qty;
                l->Price = line->Price;
                out.Add(std::move(l));
            }
        }
    }
    return out;
}

QString THTMLRepBoughtGroupedByPlace::PlaceTable()
{
    m_alternate = false;
    const qint32 userNo = m_user ? m_user->UserNo : 0;
    // Rows come from the species the user bought and columns from the places, both restricted by
    // the sale type. The places are sorted before the columns are laid out.
    const TFiskaslagList species = m_mergedSaleList->BoughtSpecies(userNo, m_saleType);
    TSolostadList places = m_mergedSaleList->BoughtSalePlaces(userNo, m_saleType);
    places.Sort();

    // The kg and amounts per species and place in one pass over the purchases, rather than one
    // walk of the whole list per cell: the page is rebuilt after every purchase.
    struct Sum
    {
        double kg = 0;
        double amount = 0;
        void add(double q, double a)
        {
            kg += q;
            amount += a;
        }
    };
    QHash<QPair<qint32, qint32>, Sum> bySpeciesAndPlace;
    QHash<qint32, Sum> bySpecies;
    QHash<qint32, Sum> byPlace;
    const TPurchaseLineList lines = BuildPurchaseLines();
    // Only counted lines are summed. Each one adds to its cell, its species row total and its
    // place column total.
    for (int i = 0; i < lines.Count(); ++i) {
        const TPurchaseLine &l = lines.Items(i);
        if (!CountsForSaleType(l.SaleKind, m_saleType))
            continue;
        const double amount = l.Qty * l.Price;
        bySpeciesAndPlace[{l.FishId, l.PlaceId}].add(l.Qty, amount);
        bySpecies[l.FishId].add(l.Qty, amount);
        byPlace[l.PlaceId].add(l.Qty, amount);
    }
    // The price is the weighted average amount / kg, for example 2500 kr over 200 kg gives 12.50.
    // It is 0 when no kg was bought, which avoids a division by zero.
    const auto priceOf = [](const Sum &s) { return s.kg > 0 ? s.amount / s.kg : 0.0; };
    const QString none;
    const QString left = QStringLiteral("tdBorderLeft");
    const QString right = QStringLiteral("tdBorderRight");
    const QString top = QStringLiteral("tdBorderTop");

    // The first header row holds the sale type name, one three-column cell per place, and a blank
    // three-column cell above the totals.
    QString header = QStringLiteral("<tr>  <td><b>") + SumSaleTypeName(m_saleType) + QStringLiteral("</b></td>");
    for (int p = 0; p < places.Count(); ++p)
        header += QStringLiteral("<td colspan=\"3\" width=\"150px\" align=\"center\"><b>") + HtmlText(places.Items(p).Name)
                  + QStringLiteral("</b></td>");
    header += QStringLiteral("  <td colspan=\"3\" width=\"150px\" align=\"center\">&nbsp;</td></tr>");
    header += QStringLiteral("<tr>  <td class=\"tdBorderBottom\">") + HtmlText(SaleCaption(m_mergedSaleList->Data()))
              + QStringLiteral("</td>");
    // The loop runs to <= Count so the totals column also gets its Kg, Kr and Tils. headings.
    for (int p = 0; p <= places.Count(); ++p)
        header += HeaderTriple();
    header += QStringLiteral("</tr>");

    QString rows;
    for (int s = 0; s < species.Count(); ++s) {
        const TFiskaslag &f = species.Items(s);
        rows += QStringLiteral("<tr") + NextRowClass() + QStringLiteral("><td><b>") + HtmlText(f.Name) + QStringLiteral("</b></td>");
        for (int p = 0; p < places.Count(); ++p) {
            // A species and place pair with no purchases is absent from the hash, and value() then
            // yields a zero Sum, so the cell shows 0.
            const Sum sum = bySpeciesAndPlace.value({f.Id, places.Items(p).Id});
            rows += HtmlNumberCell(false, 0, left, sum.kg) + HtmlNumberCell(false, 2, none, priceOf(sum))
                    + HtmlNumberCell(false, 0, none, sum.amount);
        }
        // The row total is the species' sum over every counted line, read from bySpecies instead
        // of adding up the cells.
        const Sum total = bySpecies.value(f.Id);
        rows += HtmlNumberCell(false, 0, left, total.kg) + HtmlNumberCell(false, 2, none, priceOf(total))
                + HtmlNumberCell(false, 0, right, total.amount) + QStringLiteral("</tr>");
    }

    QString totals = QStringLiteral("<tr>  <td class=\"tdBorderTop\"><b>Tils.</b></td>");
    Sum grand;
    for (int p = 0; p < places.Count(); ++p) {
        const Sum sum = byPlace.value(places.Items(p).Id);
        totals += HtmlNumberCell(true, 0, top, sum.kg) + HtmlNumberCell(true, 2, top, priceOf(sum))
                  + HtmlNumberCell(true, 0, top, sum.amount);
        // The grand total adds up the place columns shown, and its price is recomputed from the
        // summed kg and amount rather than averaged from the column prices.
        grand.add(sum.kg, sum.amount);
    }
    totals += HtmlNumberCell(true, 0, top, grand.kg) + HtmlNumberCell(true, 2, top, priceOf(grand))
              + HtmlNumberCell(true, 0, top, grand.amount) + QStringLiteral("</tr>");
    return QStringLiteral("<table class=\"tableStyle1 fontStyle1\">") + header + rows + totals + QStringLiteral("</table>");
}

QString THTMLRepBoughtGroupedByPlace::LinesTable()
{
    m_alternate = false;
    // The whole list is sorted before the sale type filter is applied, so the filtered rows keep
    // the sorted order.
    TPurchaseLineList lines = BuildPurchaseLines();
    lines.Sort();
    QString rows;
    for (int i = 0; i < lines.Count(); ++i) {
        const TPurchaseLine &l = lines.Items(i);
        if (!CountsForSaleType(l.SaleKind, m_saleType))
            continue;
        // The seller cell reads "name - code". For a container line the code is empty, so the text
        // ends in " - ". The date is printed as day-month.
        rows += QStringLiteral("<tr") + NextRowClass() + QStringLiteral(">  <td>") + HtmlText(l.VesselName + QStringLiteral(" - ") + l.VesselCode)
                + QStringLiteral("</td>  <td>") + FormatDateTimePattern(QStringLiteral("dd\"-\"mm"), l.Date) + QStringLiteral("</td>  <td>")
                + HtmlText(l.FishName) + QStringLiteral("</td>  <td>") + HtmlText(l.PlaceName) + QStringLiteral("</td>")
                + HtmlNumberCell(false, 0, QString(), l.Qty) + HtmlNumberCell(false, 2, QString(), l.Price)
                + HtmlNumberCell(false, 0, QString(), l.Qty * l.Price) + QStringLiteral("</tr>");
    }
    // The totals are taken over the same counted lines as the rows above.
    const double kg = lines.SumQuantity(m_saleType);
    const double amount = lines.SumAmount(m_saleType);
    const double average = kg > 0 ? amount / kg : 0;
    const QString top = QStringLiteral("tdBorderTop");
    const QString totals =
        QStringLiteral("<tr>  <td class=\"tdBorderTop\">&nbsp;</td>  <td class=\"tdBorderTop\">&nbsp;</td>  <td "
                       "class=\"tdBorderTop\">&nbsp;</td>  <td class=\"tdBorderTop\">&nbsp;</td>")
        + HtmlNumberCell(true, 0, top, kg)
        + (average > 0 ? HtmlNumberCell(true, 2, top, average) : QStringLiteral("<td class=\"tdBorderTop\">&nbsp;</td>"))
        + HtmlNumberCell(true, 0, top, amount) + QStringLiteral("</tr>");
    const QString header = QStringLiteral(
        "<tr>  <td class=\"tdBorderBottom\" width=\"150\"><b>Seljari</b></td>  <td class=\"tdBorderBottom\" "
        "width=\"50\"><b>Avr. dagur</b></td>  <td class=\"tdBorderBottom\" width=\"150\"><b>Fiskaslag</b></td>  <td "
        "class=\"tdBorderBottom\" width=\"150\"><b>Sølustaður</b></td>  <td class=\"tdBorderBottom\" align=\"right\" "
        "width=\"50\"><b>Kg.</b></td>  <td class=\"tdBorderBottom\" align=\"right\" width=\"40\"><b>Kr.</b></td>  <td "
        "class=\"tdBorderBottom\" align=\"right\" width=\"60\"><b>Tils.</b></td></tr>");
    return QStringLiteral("<table class=\"tableStyle1 fontStyle1\">") + header + rows + totals + QStringLiteral("</table>");
}

quint8 SaleTypeOfItem(int itemIndex)
{
    switch (itemIndex) {
    case 0: return sstBoth;
    case 1: return sstTelephone;
    case 2: return sstFloor;
    // Only indexes 0 to 2 of the radio group are valid.
    default: throw EAppError(QStringLiteral("Invalid ItemIndex in rgrpSaleplaceTotalSaletype"));
    }
}

QString BuildGroupedByPlacePage(const TMergedSaleList *mergedSaleList, const TOUser *user, int itemIndex, bool linesOnly,
                                bool both)
{
    // The null check comes first, so a missing list or user gives an empty page rather than the
    // constructor's EAppError. An invalid item index still throws before any table is built.
    if (!mergedSaleList || !user)
        return QString();
    THTMLRepBoughtGroupedByPlace rep(mergedSaleList, user, SaleTypeOfItem(itemIndex));
    QString body;
    // both takes precedence over linesOnly. Each table call rebuilds the purchase lines on its
    // own.
    if (both)
        body = rep.PlaceTable() + QStringLiteral("<br/>") + rep.LinesTable();
    else if (linesOnly)
        body = rep.LinesTable();
    else
        body = rep.PlaceTable();
    return THTMLRepBoughtGroupedByPlace::WrapPage(body);
}
