#pragma once
// Writer of Ledgrin's XML files and of the documents it sends, so that the same content gives the
// same bytes on every run. QDom keeps attributes in a hash whose order changes from one run to the
// next; here every element we know writes its attributes in its fixed order (a certificate: id,
// type, status, number, the four dates, systembuild; a counter: name, value; a picture: guid, use
// or id, extension, encoding; the version report in its order), and any other attribute follows
// sorted by name.
// The text follows the Latin-1 rules of shared/latin1xml: declared ISO-8859-1, characters above
// U+00FF as "&#N;", CR as "&#13;" (a parser would read a raw CR back as LF), and characters that
// XML does not allow (control characters, lone surrogates, U+FFFE/U+FFFF) left out.
#include <QByteArray>
#include <QString>

class QDomDocument;
class QDomElement;

namespace orderedxml {

// The whole document: the ISO-8859-1 declaration (whatever declaration the document holds),
// then its nodes, indented by two blanks per level.
QByteArray serialize(const QDomDocument &doc);

// One element as Latin-1 bytes, its children indented as if the element stood at the given level
// (the element's own first line is not indented).
QByteArray element(const QDomElement &element, int level = 0);

// Text and attribute values escaped by the rules above.
void appendEscaped(QByteArray &out, QStringView text, bool attribute);

} // namespace orderedxml
