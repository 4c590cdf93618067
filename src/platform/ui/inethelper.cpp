/*
 * Produces the small HTML pieces that pages and grid copies are built from: colours as hex digits,
 * font size codes, text wrapped in font tags, escaped text with named Latin-1 entities, and the
 * byte header of a Windows HTML clipboard copy. HtmlFontWrap builds on the colour and size
 * helpers, and callers escape text with HtmlEntities before wrapping it.
 */
#include "inethelper.h"

#include <array>

QString ColorToHtmlHex(const QColor &color)
{
    const QColor c = color.isValid() ? color.toRgb() : QColor(Qt::black);
    // Each channel becomes two zero-padded hex digits, upper-cased, so red 255, green 128, blue 0
    // gives "FF8000".
    return QStringLiteral("%1%2%3")
        .arg(c.red(), 2, 16, QLatin1Char('0'))
        .arg(c.green(), 2, 16, QLatin1Char('0'))
        .arg(c.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString HtmlFontSizeCode(int points)
{
    // Sizes map by range: 0 to 8 give 1, 9–10 give 2, 11–12 give 3, 13–14 give 4, 15–20 give 5 and
    // 21–28 give 7. A negative size or one above 28 gives 8.
    if (points < 0 || points > 28)
        return QStringLiteral("8");
    if (points <= 8)
        return QStringLiteral("1");
    if (points <= 10)
        return QStringLiteral("2");
    if (points <= 12)
        return QStringLiteral("3");
    if (points <= 14)
        return QStringLiteral("4");
    if (points <= 20)
        return QStringLiteral("5");
    return QStringLiteral("7");
}

QString HtmlFontWrap(const QString &text, const QFont &font, const QColor &color)
{
    QString s = text.isEmpty() ? QStringLiteral("&nbsp;") : text;
    // The tags nest with bold innermost and underline outermost, so a bold underlined text becomes
    // <u><b>text</b></u>.
    if (font.bold())
        s = QStringLiteral("<b>") + s + QStringLiteral("</b>");
    if (font.italic())
        s = QStringLiteral("<i>") + s + QStringLiteral("</i>");
    if (font.underline())
        s = QStringLiteral("<u>") + s + QStringLiteral("</u>");
    return QStringLiteral("<font face=\"%1\" size=\"%2\" color=\"#%3\">")
               .arg(font.family(), HtmlFontSizeCode(font.pointSize()), ColorToHtmlHex(color))
        + s + QStringLiteral("</font>");
}

namespace {

// HTML 4 names of the Latin-1 letters 192..255; empty for the two signs (215, 247) left as they are.
const std::array<const char *, 64> kLetterNames = {
    "Agrave", "Aacute", "Acirc", "Atilde", "Auml", "Aring", "AElig", "Ccedil",
    "Egrave", "Eacute", "Ecirc", "Euml", "Igrave", "Iacute", "Icirc", "Iuml",
    "ETH", "Ntilde", "Ograve", "Oacute", "Ocirc", "Otilde", "Ouml", "",
    "Oslash", "Ugrave", "Uacute", "Ucirc", "Uuml", "Yacute", "THORN", "szlig",
    "agrave", "aacute", "acirc", "atilde", "auml", "aring", "aelig", "ccedil",
    "egrave", "eacute", "ecirc", "euml", "igrave", "iacute", "icirc", "iuml",
    "eth", "ntilde", "ograve", "oacute", "ocirc", "otilde", "ouml", "",
    "oslash", "ugrave", "uacute", "ucirc", "uuml", "yacute", "thorn", "yuml"};

} // namespace

QString HtmlEntities(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        switch (u) {
        case u'&': out += QLatin1String("&amp;"); continue;
        case u'<': out += QLatin1String("&lt;"); continue;
        case u'>': out += QLatin1String("&gt;"); continue;
        case u'"': out += QLatin1String("&quot;"); continue;
        default: break;
        }
        // The empty names at 215 and 247 fail the first-character test, so those signs are copied
        // unchanged, as is anything above 255. For example, é (233) is index 41 and is written
        // "&eacute;".
        if (u >= 192 && u <= 255 && *kLetterNames[u - 192]) {
            out += QLatin1Char('&');
            out += QLatin1String(kLetterNames[u - 192]);
            out += QLatin1Char(';');
        } else {
            out += ch;
        }
    }
    return out;
}

QByteArray MakeCfHtmlHeader(const QByteArray &html)
{
    // Every number is padded to ten digits, so the header's length is fixed at 13 + 22 + 20 + 26 +
    // 24 + 2 = 107 bytes, and the HTML starts right after it.
    constexpr qsizetype kHeaderLength = 107;
    const qsizetype start = html.indexOf("<!--StartFragment-->");
    const qsizetype end = html.indexOf("<!--EndFragment-->");
    const auto number = [](qsizetype n) { return QByteArray::number(n).rightJustified(10, '0'); };
    QByteArray h;
    h += "Version:1.0\r\n";
    h += "StartHTML:" + number(kHeaderLength) + "\r\n";
    h += "EndHTML:" + number(kHeaderLength + html.size()) + "\r\n";
    // The fragment starts just past the 20 bytes of the start marker and ends where the end marker
    // begins. Without markers, it spans the whole html.
    h += "StartFragment:" + number(kHeaderLength + (start < 0 ? 0 : start + 20)) + "\r\n";
    h += "EndFragment:" + number(kHeaderLength + (end < 0 ? html.size() : end)) + "\r\n";
    h += "\r\n";
    return h;
}
