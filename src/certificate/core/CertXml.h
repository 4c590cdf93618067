#pragma once
// What the certificate files share: the text forms of their values, the "take a child by name"
// access of their documents, and reading and saving whole documents safely.
#include "CertTypes.h"

#include <QDateTime>
#include <QDomDocument>
#include <QDomElement>

namespace certxml {

// ---- Text forms of values
QString XmlDateTime(TDateTime value);      // yyyy-mm-ddThh:nn:ss; 0 gives 1899-12-30T00:00:00
TDateTime ParseXmlDateTime(const QString &text); // blank gives 0; date alone or date "T" time
QString XmlNumber2(double value);          // "." and exactly two decimals, no thousands separator
double ParseXmlNumber(const QString &text); // blank gives 0
QString XmlBool(bool value);               // "true" / "false"
bool ParseXmlBool(const QString &text);    // trimmed "true" or "1"
// Whole number with the screen's thousands separator (".").
QString FormatNumber0(double value);

QByteArray Base64Encode(const QByteArray &bytes); // 76-character lines separated by CR LF
// Strict: only the base64 alphabet, padding and line breaks; false for anything else.
bool Base64Decode(const QString &text, QByteArray *bytes);

TDateTime ToDateTime(const QDateTime &at);
QDateTime FromDateTime(TDateTime value);

// ---- Documents
// The child element of that name; created at the end of parent when absent (as the writers need).
QDomElement child(QDomElement parent, const QString &name);
// The text of a child, empty when absent; never changes the document.
QString childText(const QDomElement &parent, const QString &name);
QString childText(const QDomElement &parent, const QString &name, const QString &name2);
// Replaces every child of the element by one text (none when the text is empty).
void setText(QDomElement element, const QString &text);
// Takes the child by name (creating it) and sets its text.
void setChildText(QDomElement parent, const QString &name, const QString &text);
void SetXmlAttribute(QDomElement element, const QString &name, const QString &value);

// Reads and parses a whole file. A file that is missing raises CertError(path + " not found");
// one that cannot be read or parsed raises DataFileError (the file is left alone).
QDomDocument loadDocument(const QString &path);
// Parses text that we made ourselves (templates); raises CertError when it does not parse.
QDomDocument parseText(const QString &text);
// Writes the document as ISO-8859-1 through an atomic save that keeps a .bak copy; raises CertError.
void saveDocument(const QDomDocument &doc, const QString &path);
void saveBytes(const QByteArray &bytes, const QString &path);

} // namespace certxml
