/*
 * Builds the HTML text of the four sales report pages and maps each report kind to who may run it,
 * its file name and its window caption. Each page function hands a header text, a page title and a
 * lambda for the details tables to render, which answers the tags of RenderReportTemplate; the
 * lambda runs only when the template reaches its "details" tag. The tables are raw HTML strings
 * joined by small cell and row helpers. Names from the data pass through HtmlText, and figures
 * pass through the shared number formatters.
 */
#include "htmlrepsales.h"

#include "htmlrepshared.h"
#include "reportpages.h"

#include "shared/Pelmor_conversions.h"

#include <algorithm>

bool SalesReportRunsFor(SalesReport report, std::optional<UserRole> role)
{
    // A missing role runs no report at all.
    if (!role)
        return false;
    switch (report) {
    case SalesReport::KeyptTLF:
    // Both telephone reports share one rule: any role other than these two runs them.
    case SalesReport::SeltTLF: return *role != UserRole::AuctionHolder && *role != UserRole::Accounting;
    case SalesReport::KeyptGOLV: return *role == UserRole::Buyer;
    case SalesReport::SeltGOLV: return *role == UserRole::Seller;
    }
    // Reached only for a value outside the four enumerators, which then runs for nobody.
    return false;
}

QString SalesReportFile(SalesReport report)
{
    switch (report) {
    case SalesReport::KeyptTLF: return QStringLiteral("htmlRep.html");
    case SalesReport::SeltTLF: return QStringLiteral("htmlRep2.html");
    case SalesReport::KeyptGOLV: return QStringLiteral("htmlRep3.html");
    case SalesReport::SeltGOLV: return QStringLiteral("htmlRep4.html");
    }
    // As above: an unknown report kind gets an empty file name.
    return QString();
}

QString SalesReportCaption(SalesReport report, const QString &userName, qint32 saleId)
{
    // The two purchase reports say "keypt" and the two sales reports say "selt"; for example user
    // "A" on sale 12 buying gives "A keypt á sølu: 12". The user name goes in as given, without
    // HtmlText.
    const bool bought = report == SalesReport::KeyptTLF || report == SalesReport::KeyptGOLV;
    return userName + (bought ? QStringLiteral(" keypt á sølu: ") : QStringLiteral(" selt á sølu: ")) + QString::number(saleId);
}

namespace {

// Opens a table whose first row holds the given heading cells on a coloured background, then
// switches to a smaller font for the body rows; every table is closed with TableEnd.
QString tableStart(const QString &headerCells)
{
    return QStringLiteral("<font face='Arial' color='#000000'><table width='90%' cellspacing='0' cellpadding='2'align='center'>"
                          "<tr bgcolor='#53A6A6'>")
           + headerCells + QStringLiteral("</tr></font><font face='Arial' size='-1'>");
}

const QString TableEnd = QStringLiteral("</table></font>");
const QString LinesTitle = QStringLiteral("<p align=\"center\"><b>Linjur</b></p><br>");

// Heading cells come in three widths: headA is a narrow column, headB a 60-wide one, and headC
// right-aligned so it lines up with numCell and boldCell columns.
QString headA(const QString &title)
{
    return QStringLiteral("<td width='10' style='border-bottom : thin solid Black; Font-Size:-2;'>") + title + QStringLiteral("</td>");
}
QString headB(const QString &title)
{
    return QStringLiteral("<td width='60' style='border-bottom : thin solid Black;'><font size='-2'>") + title + QStringLiteral("</td>");
}
QString headC(const QString &title)
{
    return QStringLiteral("<td align = 'right' style='border-bottom : thin solid Black;'><font size='-2'>") + title
           + QStringLiteral("</td>");
}
// These helpers do no escaping; callers pass text through HtmlText first.
QString textCell(const QString &text) { return QStringLiteral("<td>") + text + QStringLiteral("</td>"); }
QString numCell(const QString &number) { return QStringLiteral("<td align = right>") + number + QStringLiteral("</td>"); }
QString boldCell(const QString &number) { return QStringLiteral("<td align = right><b>") + number + QStringLiteral("</b></td>"); }
QString row(const QString &cells) { return QStringLiteral("<tr>") + cells + QStringLiteral("</tr>"); }
QString totalsRow(const QString &cells) { return QStringLiteral("<TR> ") + cells + QStringLiteral("</TR>"); }

// The average price of a totals row: only when there are kg to divide by (and an amount to
// divide), else "0".
QString averageCell(double amount, double kg, const QString &averageText)
{
    // averageText is computed by the caller before this test runs, so the caller must itself avoid
    // dividing by a zero kg.
    if (amount != 0 && kg != 0)
        return QStringLiteral("<td align = right> <b>") + averageText + QStringLiteral("</b></td>");
    return QStringLiteral("<td align = right><b>0</b></td>");
}

// The centred page heading: the given text, a line break, then the user number and the escaped
// user name, for example "… <br> 7 name".
QString title(const QString &what, const SalesReportHeader &h)
{
    return QStringLiteral("<div align='center'><font size='+2' color='#000080'>") + what + QStringLiteral(" <br> ")
           + QString::number(h.userNo) + QLatin1Char(' ') + HtmlText(h.userName) + QStringLiteral("</font><br><br></div>");
}

// The template with the four tags answered; any other tag is empty.
QString render(int extraEmptyLines, const SalesReportHeader &h, const QString &header, const QString &pageTitle,
               const std::function<QString()> &details)
{
    // The lambda holds references to the arguments, so it must be used within this call. details()
    // is called only when the "details" tag is met, so the page's tables are built during
    // rendering.
    return RenderReportTemplate(extraEmptyLines, [&](const QString &tag) -> QString {
        if (tag == QLatin1String("pageHeader"))
            return header;
        if (tag == QLatin1String("pageTitle"))
            return pageTitle;
        if (tag == QLatin1String("details"))
            return details();
        if (tag == QLatin1String("pageFooter"))
            return ReportPageFooter(h.now);
        return QString();
    });
}

// The species totals of a floor page and its totals row.
QString floorTotals(const QList<FloorTotal> &totals, const QString &priceTitle)
{
    // Floor totals print their figures with FormatNumber directly, so a zero kg shows "0" here,
    // where the NumThousands forms would show an empty cell.
    QString out = tableStart(headA(QStringLiteral("Nr")) + headB(QStringLiteral("Fiskaslag")) + headC(QStringLiteral("Kg"))
                             + headC(priceTitle) + headC(QStringLiteral("Tils")));
    double kg = 0, amount = 0;
    // Each species row shows kg, average price (Amount / Qty, "0" when Qty is zero) and amount,
    // and the sums feed the totals row. Example: rows of 100 kg for 1500 and 50 kg for 500 give a
    // total of 150 kg, 2000 and an average of 2000 / 150, shown with two decimals as 13.33.
    for (const FloorTotal &t : totals) {
        out += row(textCell(QString::number(t.FishId)) + textCell(HtmlText(t.FishName)) + numCell(FormatNumber(0, t.Qty))
                   + (t.Qty != 0 ? numCell(FormatNumber(2, t.Amount / t.Qty)) : numCell(QStringLiteral("0")))
                   + numCell(FormatNumber(0, t.Amount)));
        kg += t.Qty;
        amount += t.Amount;
    }
    // Unlike averageCell, this average is guarded by kg alone, so a zero amount over nonzero kg
    // still shows a computed 0.00.
    out += totalsRow(QStringLiteral("<td><b>Tils.</b></td><td></td>") + boldCell(FormatNumber(0, kg))
                     + (kg != 0 ? QStringLiteral("<td align = right> <b>") + FormatNumber(2, amount / kg) + QStringLiteral("</b></td>")
                                : QStringLiteral("<td align = right><b>0</b></td>"))
                     + boldCell(FormatNumber(0, amount)));
    return out + TableEnd;
}

// A floor line with sub-lines shows its own Text as the seller; any other line shows "vessel name
// - vessel code".
QString floorSeller(const TSaleLineGOLV &line)
{
    return line.HasSubLines() ? line.Text : line.VesselName + QStringLiteral(" - ") + line.VesselCode;
}

} // namespace

// Two tables: the telephone totals per species, then each purchase. No extra empty lines follow
// the template.
QString KeyptTLFPage(const SalesReportHeader &h, const QList<TOKeypMe> &totals, const QList<BoughtPurchaseRow> &purchases,
                     bool mackerelSale)
{
    const QString sale = QString::number(h.saleId);
    // The sale id goes both into the <title> tag (pageHeader) and into the visible page title.
    return render(0, h, QStringLiteral("Fyribyls keyp á sølu:") + sale, title(QStringLiteral("Fyribyls keyp á sølu: ") + sale, h), [&] {
        QString out = tableStart(headA(QStringLiteral("Nr")) + headB(QStringLiteral("Fiskaslag")) + headC(QStringLiteral("Kg"))
                                 + headC(QStringLiteral("Prísur")) + headC(QStringLiteral("Tils")));
        double kg = 0, amount = 0;
        for (const TOKeypMe &t : totals) {
            // NumThousands leaves a zero kg cell empty, and the Rounded forms take price and
            // amount to whole cents before formatting.
            out += row(textCell(QString::number(t.FishId)) + textCell(HtmlText(t.Name)) + numCell(NumThousands(t.Qty))
                       + numCell(RoundedPrice(t.Price)) + numCell(RoundedThousands(t.Amount)));
            kg += t.Qty;
            amount += t.Amount;
        }
        // The conditional keeps amount / kg from being computed when kg is zero; averageCell then
        // prints 0 whenever either total is zero.
        out += totalsRow(QStringLiteral("<td><b>Tils.</b></td><td></td>") + boldCell(NumThousands(kg))
                         + averageCell(amount, kg, kg != 0 ? RoundedPrice(amount / kg) : QString())
                         + boldCell(RoundedThousands(amount)));
        // Ends the totals table and puts the "Linjur" heading before the second table.
        out += TableEnd + LinesTitle;
        out += tableStart(headA(QStringLiteral("Seljari")) + headC(QStringLiteral("Avr.dagur")) + headB(QStringLiteral("Fiskaslag"))
                          + headC(QStringLiteral("Kg")) + headC(QStringLiteral("Prísur")) + headC(QStringLiteral("Tils")));
        for (const BoughtPurchaseRow &p : purchases) {
            // In a mackerel sale the day cell holds only a non-breaking space, so the column keeps
            // its place. Otherwise FishingEnd is formatted with the given pattern.
            const QString day = mackerelSale ? QStringLiteral("&nbsp;")
                                             : FormatDateTimePattern(QStringLiteral("dd\".\"mm"), p.FishingEnd);
            // The line amount is derived as price times kg, then rounded to cents.
            out += row(textCell(HtmlText(p.Caption)) + numCell(day) + textCell(HtmlText(p.FishName)) + numCell(NumThousands(p.Qty))
                       + numCell(RoundedPrice(p.Price)) + numCell(RoundedThousands(p.Price * p.Qty)));
        }
        return out + TableEnd;
    });
}

// One table of the seller's telephone lines with a totals row; one extra empty line follows the
// template.
QString SeltTLFPage(const SalesReportHeader &h, const QList<TOSaleMe> &lines)
{
    const QString sale = QString::number(h.saleId);
    return render(1, h, QStringLiteral("Fyribyls søla á sølu:") + sale, title(QStringLiteral("Fyribyls søla á sølu: ") + sale, h), [&] {
        QString out = tableStart(headA(QStringLiteral("Fiskaslag")) + headB(QStringLiteral("Ásettur MP")) + headC(QStringLiteral("Fingin MP"))
                                 + headC(QStringLiteral("Status MP")) + headC(QStringLiteral("Nøgd fráb.")) + headC(QStringLiteral("Nøgd seld"))
                                 + headC(QStringLiteral("Nøgd eftir")) + headC(QStringLiteral("Tils kr")));
        // Running totals: o offered kg, s sold kg, a amount, and m the minimum prices weighted by
        // offered kg.
        double o = 0, s = 0, a = 0, m = 0;
        for (const TOSaleMe &l : lines) {
            out += row(textCell(HtmlText(l.Name)) + numCell(NumPrice(l.MinPrice)) + numCell(NumPrice(l.AvgPrice))
                       + numCell(NumPrice(l.PriceStatus)) + numCell(NumThousands0(l.Offered)) + numCell(NumThousands0(l.SoldQty))
                       + numCell(NumThousands0(l.Remaining)) + numCell(RoundedThousands0(l.Amount)));
            o += l.Offered;
            s += l.SoldQty;
            a += l.Amount;
            m += l.MinPrice * l.Offered;
        }
        const QString empty = QStringLiteral("<td align = right><b></b></td>");
        // The totals minimum price is the offered-weighted average. Example: min price 10 on 100
        // kg and 20 on 300 kg gives m = 7000 and o = 400, so 17.50; with nothing offered the cell
        // is left blank.
        QString cells = QStringLiteral("<td><b></b></td>") + (o != 0 ? boldCell(NumPrice(m / o)) : empty);
        // The average sold price is a / s, and the status is that average less the weighted
        // minimum. Continuing the example, 200 kg sold for 4000 gives 20.00 and 2.50; with nothing
        // sold both cells stay blank.
        if (s != 0)
            cells += boldCell(NumPrice(a / s)) + (o != 0 ? boldCell(NumPrice(a / s - m / o)) : empty);
        else
            cells += empty + empty;
        // The remaining total is offered minus sold, not a sum of the lines' Remaining. The totals
        // use the blank-on-zero forms, while the lines use the forms that print 0.
        cells += boldCell(NumThousands(o)) + boldCell(NumThousands(s)) + boldCell(NumThousands(o - s))
                 + boldCell(RoundedThousands(a));
        return out + totalsRow(cells) + TableEnd;
    });
}

QString KeyptGOLVPage(const SalesReportHeader &h, const std::optional<QString> &placeName, const QList<FloorTotal> &totals,
                      const QList<TSaleLineGOLV> &lines)
{
    // Without a sale place the page is still the full template, with every tag empty and the same
    // extra empty lines as a normal page.
    if (!placeName)
        return RenderReportTemplate(1, [](const QString &) { return QString(); });
    // The escaped place name goes in brackets after the sale id, for example "12 (Name)", in both
    // titles.
    const QString what = QString::number(h.saleId) + QStringLiteral(" (") + HtmlText(*placeName) + QLatin1Char(')');
    return render(1, h, QStringLiteral("Keyp á sølu:") + what, title(QStringLiteral("Keyp á sølu: ") + what, h), [&] {
        // The species totals come first, then the "Linjur" heading and the floor lines.
        QString out = floorTotals(totals, QStringLiteral("Prísur")) + LinesTitle;
        out += tableStart(headA(QStringLiteral("Seljari")) + headB(QStringLiteral("Fiskaslag")) + headC(QStringLiteral("Kg"))
                          + headC(QStringLiteral("Prísur")) + headC(QStringLiteral("Tils")));
        // Each line's amount is kg times price, rounded to cents, and the seller comes from
        // floorSeller.
        for (const TSaleLineGOLV &l : lines)
            out += row(textCell(HtmlText(floorSeller(l))) + textCell(HtmlText(l.FishName)) + numCell(RoundedThousands(l.Qty))
                       + numCell(RoundedPrice(l.Price)) + numCell(RoundedThousands(l.Qty * l.Price)));
        return out + TableEnd;
    });
}

QString SeltGOLVPage(const SalesReportHeader &h, const std::optional<QString> &placeName, const QList<FloorTotal> &totals)
{
    // Same empty-template case as for purchases, here with two extra empty lines.
    if (!placeName)
        return RenderReportTemplate(2, [](const QString &) { return QString(); });
    const QString what = QString::number(h.saleId) + QStringLiteral(" (") + HtmlText(*placeName) + QLatin1Char(')');
    // The sales page has only the totals table, with the price column headed "M.Prísur".
    return render(2, h, QStringLiteral("Selt á sølu:") + what, title(QStringLiteral("Selt á sølu: ") + what, h),
                  [&] { return floorTotals(totals, QStringLiteral("M.Prísur")); });
}
