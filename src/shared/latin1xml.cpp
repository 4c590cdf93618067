#include "latin1xml.h"

#include <QDomDocument>

namespace latin1xml {

QByteArray encode(const QString &xmlText)
{
    QByteArray out;
    out.reserve(xmlText.size());
    for (int i = 0; i < xmlText.size(); ++i) {
        const QChar c = xmlText.at(i);
        uint code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < xmlText.size() && xmlText.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, xmlText.at(i + 1));
            ++i;
        }
        if (code <= 0xFF) {
            out.append(char(code));
        } else {
            out.append("&#");
            out.append(QByteArray::number(code));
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
