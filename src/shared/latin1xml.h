#pragma once
// Writer for XML files and documents declared ISO-8859-1. Qt's own serialisers would write UTF-8
// under that declaration (or '?' for what Latin-1 lacks), which corrupts names such as "Þórshavn"
// for every other reader; we encode Latin-1 and write anything beyond it as a character reference.
#include <QByteArray>
#include <QString>

class QDomDocument;

namespace latin1xml {

inline constexpr const char *Declaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";

// Encodes serialised XML text: characters above U+00FF become "&#N;" (N the code point).
// Only valid in text and attribute values, which is where such characters can occur in our
// documents (pictures travel as base64 in CDATA).
QByteArray encode(const QString &xmlText);

// Serialises a document with the ISO-8859-1 declaration (replacing any declaration it holds).
QByteArray serialize(const QDomDocument &doc, int indent = 2);

} // namespace latin1xml
