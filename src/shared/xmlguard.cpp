#include "xmlguard.h"

#include <QDomDocument>
#include <QXmlStreamReader>

namespace xmlguard {

namespace {

bool prologDeclaresDocType(QXmlStreamReader &r)
{
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            return true;
        case QXmlStreamReader::StartElement:
        case QXmlStreamReader::Invalid:
            // A malformed prolog is left to the real parse, which reports it with its position.
            return false;
        default:
            break;
        }
    }
    return false;
}

template <typename Text>
bool guardedSetContent(QDomDocument &doc, const Text &text, QString *message, int *line, int *column)
{
    if (declaresDocType(text)) {
        if (message)
            *message = docTypeRefusedText();
        if (line)
            *line = 0;
        if (column)
            *column = 0;
        doc.clear();
        return false;
    }
    return doc.setContent(text, message, line, column);
}

} // namespace

QString docTypeRefusedText()
{
    return QString::fromUtf8("DTD-yvirlýsingar eru ikki loyvdar");
}

bool declaresDocType(const QByteArray &bytes)
{
    QXmlStreamReader r(bytes);
    return prologDeclaresDocType(r);
}

bool declaresDocType(const QString &text)
{
    QXmlStreamReader r(text);
    return prologDeclaresDocType(r);
}

bool setContent(QDomDocument &doc, const QByteArray &bytes, QString *message, int *line, int *column)
{
    return guardedSetContent(doc, bytes, message, line, column);
}

bool setContent(QDomDocument &doc, const QString &text, QString *message, int *line, int *column)
{
    return guardedSetContent(doc, text, message, line, column);
}

} // namespace xmlguard
