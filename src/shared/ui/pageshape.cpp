#include "pageshape.h"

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

// One piece of a page: a run of text, or a tag with its name in lower case and its attributes.
struct Piece
{
    enum Kind { Text, Open, Close, End } kind = End;
    QStringView text; // Text: the characters as written
    QString name;     // Open, Close
    QList<std::pair<QString, QString>> attributes; // Open: names in lower case, values as written
};

// Cuts a page into pieces by the text parser's own reading, step for step, since a page that the
// parser and this pass read apart could hide its tables from the count: "<" always begins a tag
// (a name may follow blanks), "<!--" a comment to "-->", any other "<!" a declaration to ">"; an
// attribute's name and value are words, quoted or not (a character reference the parser reads in
// a word is letters and digits, so it never ends one); a tag ends at the first ">" after its
// attributes, quoted or not.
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
                attributes(piece.attributes);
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
    void attributes(QList<std::pair<QString, QString>> &out)
    {
        while (m_pos < size()) {
            skipSpace();
            if (m_pos >= size() || at() == u'>' || at() == u'/')
                return;
            const QString name = word().toLower();
            if (name.isEmpty())
                return;
            skipSpace();
            QString value = QStringLiteral("1");
            if (m_pos < size() && at() == u'=') {
                ++m_pos;
                skipSpace();
                value = word();
            }
            if (!value.isEmpty())
                out.append({name, value});
        }
    }

    QStringView m_s;
    qsizetype m_pos = 0;
};

// Pictures a piece of style may name: each "url" (a picture or a sheet), and each escape, which
// can spell one.
qint64 pictureReferences(QStringView style)
{
    qint64 count = style.count(u'\\');
    for (qsizetype at = style.indexOf(u"url", 0, Qt::CaseInsensitive); at >= 0;
         at = style.indexOf(u"url", at + 3, Qt::CaseInsensitive))
        ++count;
    return count;
}

// The elements open at a point of the page, innermost last, nested as the HTML parser nests them:
// a paragraph ends the paragraph it would fall in, a list item the item it stands in, a cell or
// row finds its row or table (the parser makes one when there is none). Where the parser's rule
// is not plain (a tag closed by its own "/", an element without its context), the element is
// taken as nested: the count may come out deeper, never shallower.
class Nesting
{
public:
    int depth() const { return int(m_open.size()); }
    int tableDepth() const { return m_open.empty() ? 0 : m_open.back().tables; }
    const QString &innermost() const
    {
        static const QString none;
        return m_open.empty() ? none : m_open.back().name;
    }

    void open(const QString &name)
    {
        if (name == QLatin1String("p")) {
            auto outer = std::find_if(m_open.rbegin(), m_open.rend(), [](const Open &o) { return !isInline(o.name); });
            if (outer != m_open.rend() && outer->name == QLatin1String("p"))
                m_open.erase(std::prev(outer.base()), m_open.end());
        } else if (name == QLatin1String("li")) {
            if (innermost() == QLatin1String("li"))
                m_open.pop_back();
        } else if (name == QLatin1String("td") || name == QLatin1String("th")) {
            if (!closeAbove({"tr"})) {
                push(QStringLiteral("table"));
                push(QStringLiteral("tr"));
            }
        } else if (name == QLatin1String("tr")) {
            if (!closeAbove({"table", "thead", "tbody", "tfoot"}))
                push(QStringLiteral("table"));
        } else if (isOneOf(name, {"thead", "tbody", "tfoot", "caption"})) {
            closeAbove({"table"});
        } else if (name == QLatin1String("dt")) {
            closeAbove({"dl"});
        } else if (name == QLatin1String("dd")) {
            closeAbove({"dt", "dl"});
        }
        push(name);
    }

    // False when no element of the name is open (the parser passes over such an end tag).
    bool close(const QString &name)
    {
        const auto match = std::find_if(m_open.rbegin(), m_open.rend(), [&](const Open &o) { return o.name == name; });
        if (match == m_open.rend())
            return false;
        m_open.erase(std::prev(match.base()), m_open.end());
        return true;
    }

private:
    struct Open
    {
        QString name;
        int tables;   // tables open here, this element included
    };
    // Text-level elements, which a new paragraph ends with the paragraph they stand in. The parser
    // takes more for such (any name it does not know); a name not here only makes the count deeper.
    static bool isInline(const QString &name)
    {
        return isOneOf(name, {"b", "i", "u", "s", "em", "strong", "font", "span", "a", "big", "small", "sub", "sup", "code",
                              "tt", "cite", "kbd", "samp", "var", "dfn", "nobr", "q"});
    }
    void push(const QString &name)
    {
        m_open.push_back({name, tableDepth() + (name == QLatin1String("table") ? 1 : 0)});
    }
    // Closes what lies inside the innermost open element of those names; false when none is open.
    bool closeAbove(std::initializer_list<const char *> names)
    {
        for (auto o = m_open.rbegin(); o != m_open.rend(); ++o)
            if (isOneOf(o->name, names)) {
                m_open.erase(o.base(), m_open.end());
                return true;
            }
        return false;
    }

    std::vector<Open> m_open;
};

// Elements that never hold others, for the parser as for us.
bool isEmptyElement(const QString &name)
{
    return isOneOf(name, {"br", "img", "hr", "meta"});
}

// Elements whose start and end begin a new paragraph. A line break does not (the lines it makes are
// laid out as one paragraph), nor does a name not here: the paragraphs may come out longer, never
// shorter.
bool endsParagraph(const QString &name)
{
    return isOneOf(name, {"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "li", "td", "th", "pre", "blockquote", "dt",
                          "dd", "center", "hr"});
}

} // namespace

QString pageRefusal(const QString &html, const PageBounds &bounds)
{
    Pieces pieces(html);
    Nesting nesting;
    qint64 elements = 0, pictures = 0, work = 0, characters = 0, textWork = 0, paragraph = 0;
    bool sheetNamesPicture = false;
    for (Piece piece = pieces.next(); piece.kind != Piece::End; piece = pieces.next()) {
        if (piece.kind == Piece::Text) {
            // A picture in a style sheet may stand behind every element that follows.
            if (nesting.innermost() == QLatin1String("style") && pictureReferences(piece.text) > 0)
                sheetNamesPicture = true;
            characters += piece.text.size();
            paragraph += piece.text.size();
            if (characters > bounds.maxCharacters)
                return QStringLiteral("more than %1 characters").arg(bounds.maxCharacters);
            if (textWork + paragraph * paragraph > bounds.maxTextWork)
                return QStringLiteral("paragraphs that take more than %1 steps to break into lines (one of %2 characters)")
                    .arg(bounds.maxTextWork)
                    .arg(paragraph);
            continue;
        }
        const bool closed = piece.kind == Piece::Close && nesting.close(piece.name);
        if (endsParagraph(piece.name) && (piece.kind == Piece::Open || closed)) {
            textWork += paragraph * paragraph;
            paragraph = 0;
        }
        if (piece.kind == Piece::Close)
            continue;
        ++elements;
        if (piece.name == QLatin1String("img") || sheetNamesPicture)
            ++pictures;
        for (const auto &[name, value] : std::as_const(piece.attributes)) {
            if (name == QLatin1String("background"))
                ++pictures;
            else if (name == QLatin1String("style"))
                pictures += pictureReferences(value);
        }
        // A tag's closing "/" is not taken for an end: where the parser would nest what follows, the
        // count must not stop.
        if (!isEmptyElement(piece.name) && !piece.name.isEmpty())
            nesting.open(piece.name);
        work += qint64(1) << std::min(nesting.tableDepth(), 40);
        if (nesting.tableDepth() > bounds.maxTableDepth)
            return QStringLiteral("tables nested more than %1 deep").arg(bounds.maxTableDepth);
        if (nesting.depth() > bounds.maxDepth)
            return QStringLiteral("elements nested more than %1 deep").arg(bounds.maxDepth);
        if (elements > bounds.maxElements)
            return QStringLiteral("more than %1 elements").arg(bounds.maxElements);
        if (pictures > bounds.maxPictures)
            return QStringLiteral("more than %1 pictures").arg(bounds.maxPictures);
        if (work > bounds.maxLayoutWork)
            return QStringLiteral("tables that take more than %1 steps to lay out").arg(bounds.maxLayoutWork);
    }
    return {};
}

namespace {

// The character a reference names: the ones of markup, the blank, the Faroese letters; -1 for any
// other name (it is kept as written).
int namedCharacter(QStringView name)
{
    static const struct
    {
        const char *name;
        char16_t c;
    } names[] = {{"amp", u'&'},      {"lt", u'<'},       {"gt", u'>'},       {"quot", u'"'},     {"apos", u'\''},
                 {"nbsp", u' '},     {"aacute", u'á'},   {"Aacute", u'Á'},   {"eth", u'ð'},      {"ETH", u'Ð'},
                 {"iacute", u'í'},   {"Iacute", u'Í'},   {"oacute", u'ó'},   {"Oacute", u'Ó'},   {"uacute", u'ú'},
                 {"Uacute", u'Ú'},   {"yacute", u'ý'},   {"Yacute", u'Ý'},   {"aelig", u'æ'},    {"AElig", u'Æ'},
                 {"oslash", u'ø'},   {"Oslash", u'Ø'},   {"aring", u'å'},    {"Aring", u'Å'},    {"ouml", u'ö'},
                 {"Ouml", u'Ö'},     {"copy", u'©'},     {"euro", u'€'}};
    for (const auto &n : names)
        if (name == QLatin1String(n.name))
            return n.c;
    return -1;
}

// Appends text with its references read and its blanks folded into one.
void appendText(QString &out, QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text.at(i);
        if (c == u'&') {
            // A reference's name is at most 11 characters: only that far is looked at, so a page of
            // ampersands without an end costs one short look each.
            const qsizetype at = text.mid(i + 1, 12).indexOf(u';');
            const qsizetype semicolon = at < 0 ? -1 : i + 1 + at;
            if (semicolon > i + 1) {
                const QStringView name = text.mid(i + 1, semicolon - i - 1);
                int code = -1;
                bool ok = false;
                if (name.startsWith(u'#')) {
                    const uint n = name.size() > 1 && (name.at(1) == u'x' || name.at(1) == u'X')
                        ? name.mid(2).toUInt(&ok, 16)
                        : name.mid(1).toUInt(&ok, 10);
                    if (ok && n > 0 && n <= 0x10FFFF && !QChar::isSurrogate(n))
                        code = int(n);
                } else {
                    code = namedCharacter(name);
                }
                if (code >= 0) {
                    if (QChar::requiresSurrogates(uint(code))) {
                        out += QChar(QChar::highSurrogate(uint(code)));
                        out += QChar(QChar::lowSurrogate(uint(code)));
                    } else {
                        out += QChar(code);
                    }
                    i = semicolon;
                    continue;
                }
            }
        }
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
