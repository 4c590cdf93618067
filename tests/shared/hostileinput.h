#pragma once
// Pages and documents the tests and the benchmark of hostile input share: hostile shapes, and real
// ones of the size a busy day gives.
#include <QString>

namespace hostileinput {

// Elements nested depth deep, as an XML document.
inline QString nestedElements(int depth)
{
    return QStringLiteral("<a>").repeated(depth) + QStringLiteral("</a>").repeated(depth);
}

// The market's species list as the service writes it: compact, one element per record with its
// fields.
inline QString fishNames(int count)
{
    return QStringLiteral("<fishnames>")
           + QStringLiteral("<fishname><id>1</id><faroesesname>Toskur</faroesesname><fishgroupid>1</fishgroupid>"
                            "<faocode>COD</faocode></fishname>")
                 .repeated(count)
           + QStringLiteral("</fishnames>");
}

// Tables nested depth deep, as a page.
inline QString nestedTables(int depth)
{
    return QStringLiteral("<table border=1><tr><td>x").repeated(depth) + QStringLiteral("</td></tr></table>").repeated(depth);
}

// The price response of a day as the report writes it: a table per round, holding the round's
// table and its bidders' table.
inline QString priceResponse(int rounds, int bidders)
{
    const QString round = QStringLiteral("<table border=\"0\" width=\"100%\"><tr>  <td><table border=\"1\" width=\"400\">")
                          + QStringLiteral("<tr><td><b>Lot:</b></td><td>Toskur 3</td></tr>").repeated(8)
                          + QStringLiteral("</table></td></tr><tr>  <td><table border=\"1\" width=\"800px\"><tr>  <td "
                                           "colspan=\"5\"><b>Klient response</b></td></tr>")
                          + QStringLiteral("<tr>  <td>1001</td>  <td>Keypari</td>  <td>12,50</td>  <td>11,00</td>  <td>pc "
                                           "(PC-1)</td></tr>")
                                .repeated(bidders)
                          + QStringLiteral("</table></td></tr></table><hr>");
    return QStringLiteral("<html>") + round.repeated(rounds) + QStringLiteral("</html>");
}

} // namespace hostileinput
