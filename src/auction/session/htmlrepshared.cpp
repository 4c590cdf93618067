/*
 * Renders the fixed report template by replacing its "<#name>" tags through a caller's callback,
 * builds the shared page footer and the grouped pages' style sheet, and turns numbers into cell
 * texts. The template is a list of lines joined with CR LF. A regular expression finds each tag,
 * and the output is built by copying the text between matches and appending the callback's answer.
 * The number helpers layer rounding to cents on two-decimal and whole-number formatting.
 */
#include "htmlrepshared.h"

#include "reportpages.h"

#include "auction/net/bidmoorutils.h"
#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_screenformat.h"

#include <QRegularExpression>
#include <QStringList>

QString RenderReportTemplate(int extraEmptyLines, const std::function<QString(const QString &)> &tag)
{
    QStringList lines{
        QStringLiteral("<html>"),
        QStringLiteral("<head>"),
        QStringLiteral("<title><#pageHeader></title>"),
        QString(),
        QStringLiteral("<style>BODY {font-family : sans-serif;color : #000000;font : 12px; }TABLE {font-family : Arial, "
                       "Helvetica, sans-serif;font-size : 12px;border-bottom : thin solid Black;border-left : thin solid "
                       "Black;border-right : thin solid Black;border-top : thin solid Black;padding : 6 8 6 8;}"),
        QStringLiteral("A:link {text-decoration : none;\tcolor:\"#003399\";} A:visited {text-decoration : none;"
                       "color:\"#003399\";}A:hover {text-decoration : none;\tcolor:\"red\";}</style>"),
        QStringLiteral("</head><body>"),
        QString(),
        QStringLiteral("<#pageTitle>"),
        QStringLiteral("<#details>"),
        QStringLiteral("<#pageFooter>"),
        QString(),
        QStringLiteral("</body>"),
        QString(),
        QStringLiteral("</html>"),
    };
    // The extra lines follow "</html>". Example: 15 template lines plus 2 extra lines end the text
    // with "</html>\r\n\r\n\r\n".
    for (int i = 0; i < extraEmptyLines; ++i)
        lines << QString();
    const QString source = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");

    // Tags are replaced in one pass over the template, so a replacement text that itself holds
    // "<#...>" stays as it is.
    static const QRegularExpression tagPattern(QStringLiteral("<#([A-Za-z0-9_]+)[^>]*>"));
    QString out;
    qsizetype at = 0;
    for (auto it = tagPattern.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Copies the literal text from the end of the previous tag up to this one, then appends
        // the callback's text in the tag's place.
        out += source.mid(at, m.capturedStart() - at);
        out += tag(m.captured(1));
        at = m.capturedEnd();
    }
    // Whatever follows the last tag is kept as is.
    out += source.mid(at);
    return out;
}

QString ReportPageFooter(TDateTime now)
{
    const QString address = QLatin1String(MarketWebAddress);
    // The footer shows the page time in the current screen format's long time format, and
    // MarketWebAddress serves both as the link target and as its visible text.
    return QStringLiteral("<br><hr width='90%'><div align='center'><font size='-1' color='#000080'>Date: ")
           + FormatDateDMY(ScreenFormat::current().longTimeFormat, now) + QStringLiteral("<br><hr width='90%'><br>")
           + QStringLiteral("<a href=\"") + address + QStringLiteral("\">") + address + QStringLiteral("</a>")
           + QStringLiteral("</font></div>");
}

QString HtmlReportStyle()
{
    return QStringLiteral(
        "<style type=\"text/css\">  .BodyMargin0 {      margin-top: 0px;      margin-left: 0px;  }  .tableStyle1 {"
        "      border-collapse: collapse;      border: 0 solid;    }  .fontStyle1 {      font-family: Tahoma;"
        "      font-size: 8pt;      font-weight: normal;    }  .tdBorderBottom {      border-bottom: 1px solid #000000;"
        "  }  .tdBorderLeft {      border-left: 1px solid #000000;  }  .tdBorderRight {      border-right: 1px solid"
        " #000000;  }  .tdBorderTop {      border-top: 1px solid #000000;  }  .alternateColor {      background-color:"
        " #efefef;  }</style>");
}

// Zero is decided after rounding to whole units, so a value like 0.4 gives an empty text rather
// than a formatted 0.
QString NumThousands(double value) { return RoundHalfAway(value, 0) == 0 ? QString() : FormatNumber(0, value); }
QString NumThousands0(double value) { return FormatNumber(0, value); }
QString NumPrice(double value) { return FormatNumber(2, value); }
// The value is taken to cents first, so 0.004 becomes 0 and shows as empty.
QString RoundedThousands(double value) { return NumThousands(RoundCurrency2(value)); }
QString RoundedThousands0(double value) { return NumThousands0(RoundCurrency2(value)); }
QString RoundedPrice(double value) { return NumPrice(RoundCurrency2(value)); }
