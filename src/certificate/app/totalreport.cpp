#include "totalreport.h"

#include "shared/Pelmor_conversions.h"

#include <vector>

namespace {

struct SpeciesSum
{
    QString shown; // as first written
    QString key;   // upper-cased
    double weight = 0;
};

// The species fold case (one row for "cod" and "COD"), so the weights must too: summing them
// case-sensitively would leave the second spelling's weight out of its row and make the total
// disagree with the certificate's weight.
template <class List, class Line>
std::vector<SpeciesSum> sumBySpecies(const List &lines, QString Line::*species, double Line::*weight)
{
    std::vector<SpeciesSum> sums;
    for (const Line *line : lines) {
        const QString key = (line->*species).toUpper();
        auto it = std::find_if(sums.begin(), sums.end(), [&](const SpeciesSum &s) { return s.key == key; });
        if (it == sums.end())
            it = sums.insert(sums.end(), SpeciesSum{line->*species, key, 0});
        it->weight += line->*weight;
    }
    return sums;
}

} // namespace

QString TTotalReport::GetHtml() const
{
    QString html = QStringLiteral(
        "<table border=\"1\" width=\"125px\" style=\"border-collapse: collapse; font-family:Times New Roman; "
        "font-size:10pt\" bordercolor=\"#000000\"><tr>\t<td width=\"75px\"><b>Fiskaslag</b></td>\t"
        "<td width=\"50px\"><b>Kg</b></td></tr>");
    std::vector<SpeciesSum> sums;
    bool known = true;
    if (const auto *advanced = dynamic_cast<const TAdvSertificate *>(m_certificate))
        sums = sumBySpecies(advanced->Rows, &TRowAdvanced::Species, &TRowAdvanced::Weight);
    else if (const auto *simple = dynamic_cast<const TSimpleSertificate *>(m_certificate))
        sums = sumBySpecies(simple->Products, &TProductSimple::Species, &TProductSimple::Weight);
    else
        known = false;
    if (known) {
        double total = 0;
        for (const SpeciesSum &s : sums) {
            // Species texts come from users and the market: they are text, never markup.
            html += QStringLiteral("<tr><td>") + s.shown.toHtmlEscaped() + QStringLiteral("</td>")
                + HtmlNumberCell(false, 0, QString(), s.weight) + QStringLiteral("</tr>");
            total += s.weight;
        }
        html += QStringLiteral("<tr><td><b>Tils.</b></td>") + HtmlNumberCell(true, 0, QString(), total)
            + QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");
    return html;
}
