#include "pageshape.h"
#include "htmlreferences.h"

#include <QList>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

bool isOneOf(const QString &name, std::initializer_list<const char *> names)
{
    for (const char *n : names)
        if (name == QLatin1String(n))
            return true;
    return false;
}

// One piece of a page: a run of text, or a tag with its name in lower case (its attributes are
// passed over: a tag of millions of them costs no memory).
struct Piece
{
    enum Kind { Text, Open, Close, End } kind = End;
    QStringView text; // Text: the characters as written
    QString name;     // Open, Close
};

// Cuts a page into pieces for its words: "<" begins a tag (a name may follow blanks), "<!--" a
// comment to "-->", any other "<!" a declaration to ">"; an attribute's name and value are words,
// quoted or not; a tag ends at the first ">" after its attributes. Only text comes of it, so a
// piece read otherwise than a browser would costs no more than its characters.
class Pieces
{
public:
    explicit Pieces(const QString &html) : m_s(html) {}

    Piece next()
    {
        Piece piece;
        while (true) {
            const qsizetype start = m_pos;
            while (m_pos < size() && at() != u'<')
                ++m_pos;
            if (m_pos > start) {
                piece.kind = Piece::Text;
                piece.text = m_s.mid(start, m_pos - start);
                return piece;
            }
            if (m_pos >= size())
                return piece;
            ++m_pos;
            skipSpace();
            if (m_pos < size() && at() == u'!') {
                ++m_pos;
                if (m_s.mid(m_pos).startsWith(u"--")) {
                    const qsizetype end = m_s.indexOf(u"-->", m_pos + 2);
                    m_pos = end < 0 ? size() : end + 3;
                } else {
                    skipPastTagEnd();
                }
                continue;
            }
            if (m_pos < size() && at() == u'/') {
                ++m_pos;
                piece.kind = Piece::Close;
                piece.name = word().toLower().trimmed();
                skipPastTagEnd();
                return piece;
            }
            piece.kind = Piece::Open;
            piece.name = word().toLower();
            if (m_pos < size() && at().isSpace())
                skipAttributes();
            skipPastTagEnd();
            return piece;
        }
    }

private:
    qsizetype size() const { return m_s.size(); }
    QChar at() const { return m_s.at(m_pos); }
    void skipSpace()
    {
        while (m_pos < size() && at().isSpace())
            ++m_pos;
    }
    void skipPastTagEnd()
    {
        const qsizetype end = m_s.indexOf(u'>', m_pos);
        m_pos = end < 0 ? size() : end + 1;
    }
    QString word()
    {
        const qsizetype start = m_pos;
        if (m_pos < size() && (at() == u'"' || at() == u'\'')) {
            const QChar quote = at();
            ++m_pos;
            while (m_pos < size()) {
                const QChar c = at();
                ++m_pos;
                if (c == quote)
                    return m_s.mid(start + 1, m_pos - start - 2).toString();
            }
            return m_s.mid(start + 1).toString();
        }
        while (m_pos < size()) {
            const QChar c = at();
            if (c == u'>' || c == u'<' || c == u'=' || c.isSpace()
                || (c == u'/' && m_pos + 1 < size() && m_s.at(m_pos + 1) == u'>'))
                break;
            ++m_pos;
        }
        return m_s.mid(start, m_pos - start).toString();
    }
    void skipAttributes()
    {
        while (m_pos < size()) {
            skipSpace();
            if (m_pos >= size() || at() == u'>' || at() == u'/')
                return;
            if (word().isEmpty())
                return;
            skipSpace();
            if (m_pos < size() && at() == u'=') {
                ++m_pos;
                skipSpace();
                word();
            }
        }
    }

    QStringView m_s;
    qsizetype m_pos = 0;
};

} // namespace

namespace {

// Appends text with its references read and its blanks folded into one.
void appendText(QString &out, QStringView text)
{
    QString decoded;
    htmlreferences::decodeInto(decoded, text);
    for (const QChar c : std::as_const(decoded)) {
        if (c.isSpace()) {
            if (!out.isEmpty() && !out.back().isSpace())
                out += u' ';
            continue;
        }
        out += c;
    }
}

// Ends the line, and with blankLine leaves an empty one after it.
void breakLine(QString &out, bool blankLine)
{
    while (out.endsWith(u' ') || out.endsWith(u'\t'))
        out.chop(1);
    if (out.isEmpty())
        return;
    if (!out.endsWith(u'\n'))
        out += u'\n';
    if (blankLine && !out.endsWith(QLatin1String("\n\n")))
        out += u'\n';
}

// The text with its long lines broken (at a blank where there is one) and cut at MaxText
// characters or MaxTextLines lines.
QString showable(const QString &text)
{
    QString out;
    qsizetype lineStart = 0, lines = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (out.size() >= MaxText || lines >= MaxTextLines) {
            out += QString::fromUtf8("\n\n(Restin av síðuni er ikki víst: hon er ov stór.)");
            break;
        }
        const QChar c = text.at(i);
        if (c == u'\n') {
            out += c;
            lineStart = out.size();
            ++lines;
            continue;
        }
        if (out.size() - lineStart >= MaxTextLine) {
            // Only the line being made is looked at: a blank before it is no place to break it.
            const qsizetype blank = QStringView(out).sliced(lineStart).lastIndexOf(u' ');
            if (blank > 0) {
                out[lineStart + blank] = u'\n';
                lineStart += blank + 1;
            } else {
                out += u'\n';
                lineStart = out.size();
            }
            ++lines;
        }
        out += c;
    }
    return out;
}

} // namespace

QString pageText(const QString &html)
{
    Pieces pieces(html);
    QString out;
    QString skipping; // an element whose content is not text for the reader
    for (Piece piece = pieces.next(); piece.kind != Piece::End; piece = pieces.next()) {
        if (!skipping.isEmpty()) {
            if (piece.kind == Piece::Close && piece.name == skipping)
                skipping.clear();
            continue;
        }
        if (piece.kind == Piece::Text) {
            appendText(out, piece.text);
            continue;
        }
        if (piece.kind == Piece::Open && isOneOf(piece.name, {"style", "script", "title"})) {
            skipping = piece.name;
            continue;
        }
        if (isOneOf(piece.name, {"p", "h1", "h2", "h3", "h4", "h5", "h6", "table", "blockquote", "pre", "hr", "ul", "ol", "dl"}))
            breakLine(out, true);
        else if (isOneOf(piece.name, {"div", "br", "tr", "li", "dt", "dd"}))
            breakLine(out, false);
        else if ((piece.name == QLatin1String("td") || piece.name == QLatin1String("th")) && piece.kind == Piece::Open
                 && !out.isEmpty() && !out.endsWith(u'\n'))
            out += u'\t';
    }
    return showable(out.trimmed());
}
