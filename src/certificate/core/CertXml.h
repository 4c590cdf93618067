#pragma once
// What the certificate files share: the "take a child by name" access of their documents, and reading and saving whole documents safely.
#include "CertTypes.h"

#include <QDomDocument>
#include <QDomElement>

namespace certxml {

// True when the text is base64 and nothing else: its alphabet, optional padding at the end and line
// breaks. (The shared decoder skips anything else, which is right for our own files but not for
// pictures that arrive from outside.)
bool IsBase64Text(const QString &text);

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

// Reads and parses a whole file. A file that is missing raises CertError(path + " not found");
// one that cannot be read or parsed raises DataFileError (the file is left alone).
QDomDocument loadDocument(const QString &path);
// Parses text that we made ourselves (templates); raises CertError when it does not parse.
QDomDocument parseText(const QString &text);
// Writes the document as ISO-8859-1, the same bytes for the same content (orderedxml), through an
// atomic save that keeps a .bak copy; raises CertError.
void saveDocument(const QDomDocument &doc, const QString &path);
void saveBytes(const QByteArray &bytes, const QString &path);

} // namespace certxml
