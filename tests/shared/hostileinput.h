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

// The auction server's price response of a day, as it writes it: a line a round and a line a
// join, each join of another buyer, with names of the length real buyers, their users and their
// computers have.
inline QString priceResponseAnswer(int rounds, int joins)
{
    QString out = QStringLiteral("<?xml version=\"1.0\"?>\r\n<pricereport>\r\n");
    out.reserve(qsizetype(rounds) * (330 + qsizetype(joins) * 175));
    for (int r = 0; r < rounds; ++r) {
        const QString time = QStringLiteral("2024-03-05T%1:%2:%3")
                                 .arg(6 + r / 200, 2, 10, QLatin1Char('0'))
                                 .arg(r / 4 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(r * 15 % 60, 2, 10, QLatin1Char('0'));
        out += QStringLiteral("<lot recid=\"%1\" text=\"Toskur 3 - N\u00f8r\u00f0borg KG 512 - 2.340 kg\" pricebegin=\"24.5\""
                              " intervalldown=\"0.5\" intervallup=\"0.25\" pricefinally=\"18.75\""
                              " buyername=\"P/F Fiskavirki\u00f0 \u00ed Nor\u00f0rag\u00f8tu\" inserted=\"%2\" updated=\"%2\">\r\n")
                   .arg(QString::number(100000 + r), time);
        for (int j = 0; j < joins; ++j)
            out += QStringLiteral("  <state buyerid=\"%1\" buyername=\"Fiskavirki\u00f0 Nor\u00f0borg %1\""
                                  " price_begin=\"24.25\" price_end=\"18.75\" ntuser=\"joan%1\""
                                  " computername=\"KEYP-PC%1\"/>\r\n")
                       .arg(QString::number(101 + j));
        out += QStringLiteral("</lot>\r\n");
    }
    out += QStringLiteral("</pricereport>\r\n");
    return out;
}

// A price response of rounds whose texts are quotes, which a page writes as six characters each:
// as many texts of quotes as the longest text the page shows holds, some `quotes` in all.
inline QString quotedRounds(qsizetype quotes, qsizetype perText = 1000)
{
    const QString text = QString(perText, QLatin1Char('"'));
    const QString round = QStringLiteral("<lot text='%1' buyername='%1'>").arg(text)
                          + QStringLiteral("<state buyername='%1' ntuser='%1' computername='%1'/>").arg(text).repeated(10)
                          + QStringLiteral("</lot>");
    return QStringLiteral("<r>") + round.repeated(quotes / (perText * 32)) + QStringLiteral("</r>");
}

// The longest day the market runs, as the auction server writes its price response.
constexpr int LongestDayRounds = 2000;
constexpr int LongestDayJoins = 50; // a round

} // namespace hostileinput
