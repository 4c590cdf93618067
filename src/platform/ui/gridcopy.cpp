/*
 * Builds the two clipboard texts for a grid from its columns and the rows' cell texts: a
 * tab-separated text, and an HTML document whose cells take each column's width, alignment,
 * colours and font through the inethelper functions. Both builders only read their inputs and
 * return a new string, and neither depends on the other.
 */
#include "gridcopy.h"

#include "inethelper.h"

namespace {

const QLatin1String kCrLf("\r\n");

// Estimates the length to reserve by counting every cell of every row at perCell characters, so
// two rows of three cells at 12 give 72. It is only a capacity hint, and the string still grows
// past it.
qsizetype roughSize(const QList<QStringList> &rows, qsizetype perCell)
{
    qsizetype n = 0;
    for (const QStringList &row : rows)
        n += row.size() * perCell;
    return n;
}

} // namespace

QString HtmlAlignName(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignRight)
        return QStringLiteral("right");
    if (alignment & Qt::AlignHCenter)
        return QStringLiteral("center");
    return QStringLiteral("left");
}

QString GridCopyText(const QList<GridCopyColumn> &columns, const QList<QStringList> &rows, bool titles)
{
    QString out;
    out.reserve(roughSize(rows, 12));
    // Every line ends with CR LF, the last one too. A row is joined as it stands, so a row with
    // more or fewer cells than there are columns keeps its own count here.
    const auto line = [&out](const QStringList &cells) {
        out += cells.join(QLatin1Char('\t'));
        out += kCrLf;
    };
    if (titles) {
        QStringList t;
        for (const GridCopyColumn &c : columns)
            t << c.title;
        line(t);
    }
    for (const QStringList &row : rows)
        line(row);
    return out;
}

QString GridCopyHtml(const QList<GridCopyColumn> &columns, const QList<QStringList> &rows, bool titles)
{
    QString out;
    out.reserve(roughSize(rows, 160) + 1024);
    for (const char *l : {"<html>", "<head>", "<meta http-equiv=Content-Type content=\"text/html\">",
                          "<meta name=Generator content=\"Trivex Grid copy\">",
                          "<title>Trivex -  Simple HTML table</title>", "</head>", "<body>",
                          "<!--StartFragment-->"}) {
        out += QLatin1String(l);
        out += kCrLf;
    }
    // Each column adds its width less one, so widths 64 and 100 give a table width of 162.
    int tableWidth = 0;
    for (const GridCopyColumn &c : columns)
        tableWidth += c.width - 1;
    out += QStringLiteral("<table border=\"1\" width=\"%1\" cellspacing=\"0\" cellpadding=\"0\">").arg(tableWidth);
    out += kCrLf;
    if (titles) {
        out += QLatin1String("<tr>");
        for (const GridCopyColumn &c : columns)
            out += QStringLiteral("<td width=\"%1\" nowrap  align=\"%2\"  bgcolor=\"#%3\">")
                       .arg(QString::number(c.width), HtmlAlignName(c.titleAlignment), ColorToHtmlHex(c.titleColor))
                + HtmlFontWrap(HtmlEntities(c.title), c.titleFont, c.titleFontColor) + QLatin1String("</td>");
        out += QLatin1String("</tr>");
        out += kCrLf;
    }
    // The cell's opening tag and font element depend on the column only: made once per column.
    QStringList opening;
    for (const GridCopyColumn &c : columns)
        opening << QStringLiteral("<td width=\"%1\" nowrap align=\"%2\"  bgcolor=\"#%3\">")
                       .arg(QString::number(c.width), HtmlAlignName(c.alignment), ColorToHtmlHex(c.color));
    for (const QStringList &row : rows) {
        out += QLatin1String("<tr>");
        out += kCrLf;
        // The loop walks the columns, not the row's cells. A missing cell reads as an empty text
        // and becomes "&nbsp;", and cells past the last column are dropped.
        for (qsizetype i = 0; i < columns.size(); ++i) {
            out += opening[i];
            out += HtmlFontWrap(HtmlEntities(row.value(i)), columns[i].font, columns[i].fontColor);
            out += QLatin1String("</td>");
        }
        out += kCrLf;
        out += QLatin1String("</tr>");
        out += kCrLf;
        out += kCrLf;
        out += kCrLf;
    }
    for (const char *l : {"</table>", "<!--EndFragment-->", "</body>", "</html>"}) {
        out += QLatin1String(l);
        out += kCrLf;
    }
    return out;
}
