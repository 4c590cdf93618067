#pragma once
// Small HTML pieces for pages and clipboard copies: colours as hex digits, a cell text wrapped in
// its font, entities, and the header of the Windows "HTML Format" clipboard flavour.
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QString>

// Six upper-case hex digits, red, green, blue. An invalid colour (a palette colour not resolved by
// the caller) gives black, so the page never carries a broken attribute.
QString ColorToHtmlHex(const QColor &color);

// The size code of the font element for a font of this many points (negative: a pixel-sized font).
QString HtmlFontSizeCode(int points);

// The text inside <font face size color>, with <b>, <i>, <u> inside it as the font asks; an empty
// text becomes "&nbsp;" so the cell keeps its height. The text must already be escaped.
QString HtmlFontWrap(const QString &text, const QFont &font, const QColor &color);

// Escapes &, <, > and " (cell texts are user data and must never become markup), then writes each
// Latin-1 letter from 192 to 255 (not 215, 247) as its named entity, such as "&eth;".
QString HtmlEntities(const QString &text);

// The Windows clipboard header for html (UTF-8): six lines, numbers of ten digits, offsets counted
// in bytes from the start of the header. Only Windows reads it; on Linux text/html goes bare.
QByteArray MakeCfHtmlHeader(const QByteArray &html);
