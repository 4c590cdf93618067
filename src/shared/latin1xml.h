#pragma once
// Writer for XML files and documents declared ISO-8859-1. Qt's own serialisers would write UTF-8
// under that declaration (or '?' for what Latin-1 lacks), which corrupts names such as "Þórshavn"
// for every other reader; we encode Latin-1 and write anything beyond it as a character reference.
#include <QByteArray>
#include <QString>

class QDomDocument;

namespace latin1xml {

inline constexpr const char *Declaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";

// Encodes serialised XML text: characters above U+00FF become "&#N;" (N the code point); inside a
// CDATA section, where a reference would be read as its own letters, the section is closed before
// the reference and opened again after it.
//
// Whatever a user types or pastes must load again, or the program cannot start on its own file.
// XML 1.0 cannot hold the C0 controls other than tab, LF and CR, nor U+FFFE, U+FFFF or a lone
// surrogate, not even as character references, so these are dropped. Dropped rather than turned
// into blanks: they are invisible in the field they came from (a pasted manual line break, U+000B,
// shows as nothing), so the stored text is the text the user saw, and a blank would add a
// character to numbers and codes that the user never typed. Tab and LF are kept as they are; a CR
// outside CDATA becomes "&#13;" so that the reader does not fold it into a line end.
QByteArray encode(const QString &xmlText);

// Appends an attribute's value as serialised text: markup and the white space a reader would
// normalise become references; what XML cannot hold at all is dropped (encode()'s rule), pairs of
// surrogates are kept.
void appendAttributeText(QString &out, const QString &value);

// True for the characters that encode() drops (a surrogate counts alone, outside its pair).
bool isDroppedChar(char32_t code);

// Serialises a document with the ISO-8859-1 declaration (replacing any declaration it holds).
QByteArray serialize(const QDomDocument &doc, int indent = 2);

} // namespace latin1xml
