#pragma once
// Names and a reading step the client and the server side of our SOAP calls share.
#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace soapxml {

inline const QString envelopeNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
inline const QString encodingNs = QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/");
inline const QString xsdNs = QStringLiteral("http://www.w3.org/2001/XMLSchema");
inline const QString xsiNs = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");

// Writes a string value as character data that reads back unchanged. A bare carriage return would
// reach the other side as a line feed (XML parsers fold CR LF and CR into LF), so texts with CR LF
// lines (base64 pictures, remarks) would arrive altered; it is written as a character reference.
inline void writeText(QXmlStreamWriter &w, const QString &text)
{
    qsizetype start = 0;
    for (qsizetype cr = text.indexOf(QLatin1Char('\r')); cr >= 0; cr = text.indexOf(QLatin1Char('\r'), start)) {
        w.writeCharacters(text.mid(start, cr - start));
        w.writeEntityReference(QStringLiteral("#13"));
        start = cr + 1;
    }
    w.writeCharacters(text.mid(start));
}

// Moves the reader to the next start element inside the current element; false at its end.
inline bool nextChildElement(QXmlStreamReader &r)
{
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement())
            return true;
        if (r.isEndElement())
            return false;
    }
    return false;
}

// Moves into the first element of the SOAP body of a whole envelope; false when there is none.
inline bool enterBody(QXmlStreamReader &r)
{
    if (!nextChildElement(r) || r.namespaceUri() != envelopeNs || r.name() != QLatin1String("Envelope"))
        return false;
    while (nextChildElement(r)) {
        if (r.namespaceUri() == envelopeNs && r.name() == QLatin1String("Body"))
            return nextChildElement(r);
        r.skipCurrentElement();
    }
    return false;
}

} // namespace soapxml
