#pragma once
// XML that reaches us from a file, the auction server or a web service may carry a document type
// declaration, and with it entities: one short entity referenced a few thousand times expands to
// gigabytes inside the parser and freezes the program. None of our documents needs a DTD, so every
// reader refuses a document that declares one before any of it is parsed.
#include <QByteArray>
#include <QString>

class QDomDocument;

namespace xmlguard {

// The reason given for a refused document, in the parsers' own (English) voice.
QString docTypeRefusedText();

// True when the prolog declares a document type. Only the prolog is read (up to the root element),
// and declared entities are never expanded.
bool declaresDocType(const QByteArray &bytes);
bool declaresDocType(const QString &text);

// QDomDocument::setContent with a DTD refused first: false with docTypeRefusedText() in *message.
bool setContent(QDomDocument &doc, const QByteArray &bytes, QString *message = nullptr, int *line = nullptr,
                int *column = nullptr);
bool setContent(QDomDocument &doc, const QString &text, QString *message = nullptr, int *line = nullptr,
                int *column = nullptr);

} // namespace xmlguard
