/*
 * Turns serialised XML text into ISO-8859-1 bytes. encode walks the text once, tracking whether it
 * is inside a CDATA section; it keeps Latin-1 characters as bytes and writes the rest as numeric
 * references, while isDroppedChar decides what XML cannot hold. serialize strips Qt's declaration
 * and puts Declaration before the encoded text.
 */
#include "latin1xml.h"

#include <QDomDocument>

namespace latin1xml {

bool isDroppedChar(char32_t code)
{
    // Below U+0020 only tab, LF and CR survive, so U+000B is dropped while U+0009 is kept.
    if (code < 0x20)
        return code != 0x09 && code != 0x0A && code != 0x0D;
    return (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF || code > 0x10FFFF;
}

void appendAttributeText(QString &out, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A valid pair is copied whole, so only a lone surrogate ever reaches isDroppedChar and is
        // dropped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        if (isDroppedChar(c.unicode()))
            continue;
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        // Tab, LF and CR become references because a reader would normalise them to spaces inside
        // an attribute value.
        case '\t': out += QLatin1String("&#9;"); break;
        case '\n': out += QLatin1String("&#10;"); break;
        case '\r': out += QLatin1String("&#13;"); break;
        default: out += c;
        }
    }
}

QByteArray encode(const QString &xmlText)
{
    static const QLatin1String cdataStart("<![CDATA[");
    static const QLatin1String cdataEnd("]]>");
    QByteArray out;
    out.reserve(xmlText.size());
    bool inCData = false;
    for (qsizetype i = 0; i < xmlText.size(); ++i) {
        const QChar c = xmlText.at(i);
        char32_t code = c.unicode();
        // In serialised text a "<" is always markup, so a CDATA section starts only here.
        if (!inCData && code == '<' && QStringView(xmlText).mid(i).startsWith(cdataStart)) {
            out.append(cdataStart.data(), cdataStart.size());
            // The loop's own ++i adds the last step, so the index lands just past the
            // nine-character opener.
            i += cdataStart.size() - 1;
            inCData = true;
            continue;
        }
        if (inCData && code == ']' && QStringView(xmlText).mid(i).startsWith(cdataEnd)) {
            out.append(cdataEnd.data(), cdataEnd.size());
            i += cdataEnd.size() - 1;
            inCData = false;
            continue;
        }
        if (c.isHighSurrogate() && i + 1 < xmlText.size() && xmlText.at(i + 1).isLowSurrogate()) {
            // The pair becomes one code point, for example U+1F600, which exceeds 0xFF and is
            // written below as a reference.
            code = QChar::surrogateToUcs4(c, xmlText.at(i + 1));
            ++i;
        }
        if (isDroppedChar(code))
            continue;
        // CR is tested before the Latin-1 branch so that it becomes a reference outside CDATA;
        // inside CDATA it is written as a raw byte.
        if (code == '\r' && !inCData) {
            out.append("&#13;");
        } else if (code <= 0xFF) {
            out.append(char(code));
        } else if (inCData) {
            // A reference means nothing inside CDATA: the section is closed around it, so that the
            // text reads back as the same characters.
            out.append("]]>&#");
            out.append(QByteArray::number(uint(code)));
            out.append(";<![CDATA[");
        } else {
            out.append("&#");
            out.append(QByteArray::number(uint(code)));
            out.append(';');
        }
    }
    return out;
}

QByteArray serialize(const QDomDocument &doc, int indent)
{
    QString text = doc.toString(indent);
    // Drop whatever declaration the document carried; ours states the encoding we really write.
    if (text.startsWith(QLatin1String("<?xml"))) {
        // Removes everything up to and including "?>" and the line breaks after it, so no empty
        // line follows the new declaration.
        const int end = text.indexOf(QLatin1String("?>"));
        if (end >= 0) {
            text.remove(0, end + 2);
            while (!text.isEmpty() && (text.at(0) == QLatin1Char('\n') || text.at(0) == QLatin1Char('\r')))
                text.remove(0, 1);
        }
    }
    QByteArray out(Declaration);
    out.append('\n');
    out.append(encode(text));
    return out;
}

} // namespace latin1xml
