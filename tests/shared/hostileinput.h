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

// Attributes a0="v" .. of an element.
inline QString attributes(int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += QStringLiteral(" a%1=\"v\"").arg(i);
    return out;
}

// A buyer's sale lines as the market writes them: compact, one element a field.
inline QString saleRows(int rows)
{
    return QStringLiteral("<saledata>")
           + QStringLiteral("<row><shipid>101</shipid><saleid>7</saleid><saledate>2024-03-05T06:30:00</saledate>"
                            "<saletype>G</saletype><landingid>70</landingid><catchlineid>1</catchlineid><lotid>11</lotid>"
                            "<sample>0</sample><buyerid>1234</buyerid><fishid>1</fishid><weight>120.5</weight>"
                            "<price>21.75</price><master>J\u00f3gvan</master><area>Vb</area></row>")
                 .repeated(rows)
           + QStringLiteral("</saledata>");
}

// The auction server's price response of a day, as it writes it.
inline QString priceResponseAnswer(int rounds, int bidders)
{
    const QString state = QStringLiteral("  <state buyerid=\"101\" buyername=\"J\u00f3an Jacobsen\" price_begin=\"20\""
                                         " price_end=\"12.5\" ntuser=\"joan\" computername=\"PC-JOAN\"/>\r\n");
    const QString lot = QStringLiteral("<lot recid=\"17\" text=\"Toskur 3\" pricebegin=\"20.5\" intervalldown=\"0.5\""
                                       " intervallup=\"0.25\" pricefinally=\"12\" buyername=\"J\u00f3an\""
                                       " inserted=\"2024-03-05T10:00:05\" updated=\"2024-03-05T10:00:40\">\r\n")
                        + state.repeated(bidders) + QStringLiteral("</lot>\r\n");
    return QStringLiteral("<?xml version=\"1.0\"?>\r\n<pricereport>\r\n") + lot.repeated(rounds)
           + QStringLiteral("</pricereport>\r\n");
}

} // namespace hostileinput
