#include "pagereader.h"
#include "htmlreferences.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace pagereader {
namespace {

// --- characters and references ---

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

QString decoded(QStringView in, bool inAttribute = true)
{
    if (!in.contains(u'&') && std::none_of(in.begin(), in.end(), [](QChar c) { return c.unicode() < 0x20; }))
        return in.toString();
    QString out;
    htmlreferences::decodeInto(out, in, inAttribute);
    return out;
}

// Text as it stands in the page written back.
void appendEscaped(QString &out, QStringView text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        default: out += c;
        }
    }
}

QString number(double v)
{
    QString s = QString::number(v, 'f', 2);
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

// --- lengths and the other values a page may give ---

struct Length
{
    double px = 0;       // the length in pixels, or the percentage
    bool percent = false;
    bool point = false;  // written in points
};

// A CSS or attribute length: a number (its sign, digits, a fraction) and a unit; none for
// anything else. A bare number is in pixels.
std::optional<Length> parseLength(QStringView s)
{
    s = s.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s.at(i) == u'-' || s.at(i) == u'+'))
        negative = s.at(i++) == u'-';
    double value = 0;
    bool any = false;
    for (; i < s.size() && isAsciiDigit(s.at(i)); ++i, any = true)
        value = std::min(value * 10 + (s.at(i).unicode() - u'0'), 1e9);
    if (i < s.size() && s.at(i) == u'.') {
        double scale = 0.1;
        for (++i; i < s.size() && isAsciiDigit(s.at(i)); ++i, any = true, scale /= 10)
            value += (s.at(i).unicode() - u'0') * scale;
    }
    if (!any)
        return std::nullopt;
    if (negative)
        value = -value;
    const QString unit = s.sliced(i).trimmed().toString().toLower();
    Length l;
    if (unit.isEmpty() || unit == QLatin1String("px"))
        l.px = value;
    else if (unit == QLatin1String("%"))
        l.px = value, l.percent = true;
    else if (unit == QLatin1String("pt"))
        l.px = value * 4 / 3, l.point = true;
    else if (unit == QLatin1String("pc"))
        l.px = value * 16;
    else if (unit == QLatin1String("in"))
        l.px = value * 96;
    else if (unit == QLatin1String("cm"))
        l.px = value * 96 / 2.54;
    else if (unit == QLatin1String("mm"))
        l.px = value * 96 / 25.4;
    else if (unit == QLatin1String("em") || unit == QLatin1String("rem"))
        l.px = value * 16;
    else if (unit == QLatin1String("ex"))
        l.px = value * 8;
    else
        return std::nullopt;
    return l;
}

// The length within [low, high] pixels (percentages within 0 to 100), written as CSS in pixels;
// a font size written in points stays in points (the engine keeps a point size as one). The
// engine reads no other length in points: a margin of "8pt" would be none.
QString cssLength(Length l, double low, double high, bool percentAllowed, double *px, bool fontSize = false)
{
    if (l.percent) {
        if (!percentAllowed)
            return QString();
        const double p = std::clamp(l.px, 0.0, 100.0);
        *px = 0;
        return number(p) + u'%';
    }
    const double v = std::clamp(l.px, low, high);
    *px = v;
    if (l.point && fontSize)
        return number(v * 3 / 4) + QLatin1String("pt");
    return number(v) + QLatin1String("px");
}

bool isWordOf(QStringView s, std::initializer_list<const char *> words)
{
    for (const char *w : words)
        if (s.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A colour as "#rrggbb", "#rgb", "rgb(r, g, b)" or a name; empty for anything else.
QString colour(QStringView s)
{
    s = s.trimmed();
    if (s.startsWith(u'#')) {
        const QStringView digits = s.sliced(1);
        if ((digits.size() == 3 || digits.size() == 6)
            && std::all_of(digits.begin(), digits.end(), [](QChar c) { return isAsciiDigit(c) || (c.toLower() >= u'a' && c.toLower() <= u'f'); }))
            return s.toString();
        return QString();
    }
    if (s.startsWith(QLatin1String("rgb("), Qt::CaseInsensitive) && s.endsWith(u')')) {
        const auto parts = s.sliced(4, s.size() - 5).split(u',');
        if (parts.size() != 3)
            return QString();
        QString out = QStringLiteral("#");
        for (const QStringView p : parts) {
            bool ok = false;
            const int v = p.trimmed().toInt(&ok);
            if (!ok)
                return QString();
            out += QStringLiteral("%1").arg(std::clamp(v, 0, 255), 2, 16, QLatin1Char('0'));
        }
        return out;
    }
    if (s.size() <= 24 && !s.isEmpty() && std::all_of(s.begin(), s.end(), isAsciiLetter))
        return s.toString();
    return QString();
}

// The font families a page has named so far. The engine looks each family up in the system's fonts
// (a search of its own for a name it does not have), so a page keeps only the first few it names.
struct Families
{
    QSet<QString> names; // in lower case, without quotes
};

// A list of font families (letters, digits, blanks, commas, hyphens and quotes), without those past
// the first clamp::Families distinct names of the page; for CSS (not a face attribute) a name of
// more than one word, or not beginning with a letter, in quotes.
QString fontFamilies(QStringView s, Families &families, bool css = true)
{
    s = s.trimmed();
    if (s.isEmpty() || s.size() > 120)
        return QString();
    for (const QChar c : s)
        if (!(c.isLetterOrNumber() || c == u' ' || c == u',' || c == u'-' || c == u'_' || c == u'\'' || c == u'"'))
            return QString();
    QStringList kept;
    for (QStringView name : s.split(u',', Qt::SkipEmptyParts)) {
        name = name.trimmed();
        while (name.startsWith(u'"') || name.startsWith(u'\''))
            name = name.sliced(1);
        while (name.endsWith(u'"') || name.endsWith(u'\''))
            name.chop(1);
        name = name.trimmed();
        if (name.isEmpty())
            continue;
        const QString key = name.toString().toLower().simplified();
        if (!families.names.contains(key)) {
            if (families.names.size() >= clamp::Families)
                continue;
            families.names.insert(key);
        }
        const bool quote = css && (name.contains(u' ') || !name.at(0).isLetter());
        kept << (quote ? u'\'' + name.toString() + u'\'' : name.toString());
    }
    return kept.join(QLatin1String(", "));
}

// --- styles ---

// A style, its declarations checked and clamped one by one, and what it adds to a page's height.
struct Style
{
    QString text;         // the declarations kept, "name: value; " each
    double room = 0;      // pixels it may add to the height of what it stands on
    double fontPx = 0;    // the font size it sets, 0 when none
    double widthPx = -1;  // the width it sets in pixels, or in percent; -1 when none
    double widthPercent = -1;
    void add(const char *name, const QString &value)
    {
        if (!value.isEmpty())
            text += QLatin1String(name) + QLatin1String(": ") + value + QLatin1String("; ");
    }
};

// One to four lengths (margins, paddings, border widths) within [0, high]; "auto" where allowed.
QString lengths(QStringView value, double high, bool autoAllowed, double *most)
{
    QStringList out;
    *most = 0;
    for (const QStringView part : value.split(u' ', Qt::SkipEmptyParts)) {
        if (out.size() == 4)
            return QString();
        if (autoAllowed && isWordOf(part, {"auto"})) {
            out << QStringLiteral("auto");
            continue;
        }
        double px = 0;
        QString l;
        if (isWordOf(part, {"thin", "medium", "thick"}) && high == clamp::Border)
            l = part.toString().toLower(), px = 5;
        else if (const auto length = parseLength(part))
            l = cssLength(*length, 0, high, false, &px);
        if (l.isEmpty())
            return QString();
        *most = std::max(*most, px);
        out << l;
    }
    return out.join(u' ');
}

QString fontSize(QStringView value, double *px)
{
    static const struct
    {
        const char *name;
        double px;
    } named[] = {{"xx-small", 9}, {"x-small", 10}, {"small", 13}, {"medium", 16}, {"large", 18}, {"x-large", 24}, {"xx-large", 32}};
    for (const auto &n : named)
        if (value.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) {
            *px = n.px;
            return QString::fromLatin1(n.name);
        }
    const auto length = parseLength(value);
    if (!length)
        return QString();
    Length l = *length;
    if (l.percent)
        l = Length{16 * l.px / 100, false, false};
    return cssLength(l, clamp::MinFontSize, clamp::FontSize, false, px, true);
}

// A border: its width, style and colour, in any order.
QString border(QStringView value, double *px)
{
    QStringList out;
    *px = 0;
    for (const QStringView part : value.split(u' ', Qt::SkipEmptyParts)) {
        if (out.size() == 3)
            return QString();
        QString kept;
        if (isWordOf(part, {"none", "hidden", "dotted", "dashed", "solid", "double", "groove", "ridge", "inset", "outset"}))
            kept = part.toString().toLower();
        else if (isAsciiDigit(part.at(0)) || part.at(0) == u'.' || part.at(0) == u'-' || isWordOf(part, {"thin", "medium", "thick"}))
            kept = lengths(part, clamp::Border, false, px);
        else
            kept = colour(part);
        if (kept.isEmpty())
            return QString();
        out << kept;
    }
    return out.join(u' ');
}

// The font shorthand as its parts: style and weight words, then the size (a line height after it
// is left out), then the families.
void fontShorthand(QStringView value, Style &style, Families &families)
{
    const auto parts = value.split(u' ', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QStringView part = parts.at(i);
        if (isWordOf(part, {"italic", "oblique"})) {
            style.add("font-style", part.toString().toLower());
        } else if (isWordOf(part, {"bold", "bolder", "lighter"})) {
            style.add("font-weight", part.toString().toLower());
        } else if (isWordOf(part, {"normal", "small-caps"})) {
        } else {
            double px = 0;
            const QString size = fontSize(part.split(u'/').first(), &px);
            if (size.isEmpty())
                return;
            style.add("font-size", size);
            style.fontPx = std::max(style.fontPx, px);
            QStringList rest;
            for (qsizetype j = i + 1; j < parts.size(); ++j)
                rest << parts.at(j).toString();
            style.add("font-family", fontFamilies(rest.join(u' '), families));
            return;
        }
    }
}

QString keyword(QStringView value, std::initializer_list<const char *> words)
{
    return isWordOf(value, words) ? value.toString().toLower() : QString();
}

void declaration(QStringView name, QStringView value, Style &style, Families &families)
{
    double px = 0;
    const auto is = [&](const char *n) { return name == QLatin1String(n); };
    if (is("color") || is("background-color") || is("border-color")) {
        style.add(name == QLatin1String("color") ? "color" : is("background-color") ? "background-color" : "border-color",
                  colour(value));
    } else if (is("background")) {
        for (const QStringView part : value.split(u' ', Qt::SkipEmptyParts))
            if (const QString c = colour(part); !c.isEmpty())
                style.add("background-color", c);
    } else if (is("font-family")) {
        style.add("font-family", fontFamilies(value, families));
    } else if (is("font-size")) {
        const QString size = fontSize(value, &px);
        style.add("font-size", size);
        if (!size.isEmpty())
            style.fontPx = std::max(style.fontPx, px);
    } else if (is("font")) {
        fontShorthand(value, style, families);
    } else if (is("font-weight")) {
        style.add("font-weight", keyword(value, {"normal", "bold", "bolder", "lighter", "100", "200", "300", "400", "500",
                                                 "600", "700", "800", "900"}));
    } else if (is("font-style")) {
        style.add("font-style", keyword(value, {"normal", "italic", "oblique"}));
    } else if (is("text-decoration")) {
        QStringList kept;
        for (const QStringView part : value.split(u' ', Qt::SkipEmptyParts))
            if (isWordOf(part, {"none", "underline", "overline", "line-through"}))
                kept << part.toString().toLower();
        style.add("text-decoration", kept.join(u' '));
    } else if (is("text-align")) {
        style.add("text-align", keyword(value, {"left", "right", "center", "justify"}));
    } else if (is("vertical-align")) {
        style.add("vertical-align", keyword(value, {"top", "middle", "bottom", "baseline", "sub", "super"}));
    } else if (is("white-space")) {
        style.add("white-space", keyword(value, {"normal", "pre", "nowrap", "pre-wrap"}));
    } else if (is("border-collapse")) {
        style.add("border-collapse", keyword(value, {"collapse", "separate"}));
    } else if (is("border-style")) {
        style.add("border-style", keyword(value, {"none", "dotted", "dashed", "solid", "double", "groove", "ridge", "inset", "outset"}));
    } else if (is("list-style-type") || is("list-style")) {
        style.add("list-style-type", keyword(value, {"none", "disc", "circle", "square", "decimal", "lower-alpha",
                                                     "upper-alpha", "lower-roman", "upper-roman"}));
    } else if (is("margin") || is("margin-top") || is("margin-bottom") || is("margin-left") || is("margin-right")
               || is("padding") || is("padding-top") || is("padding-bottom") || is("padding-left") || is("padding-right")) {
        const QString kept = lengths(value, clamp::Spacing, name.startsWith(u'm'), &px);
        if (!kept.isEmpty()) {
            style.text += name.toString() + QLatin1String(": ") + kept + QLatin1String("; ");
            style.room += 2 * px;
        }
    } else if (is("text-indent")) {
        if (const auto l = parseLength(value))
            style.add("text-indent", cssLength(*l, 0, clamp::Spacing, false, &px));
    } else if (is("width") || is("height")) {
        if (const auto l = parseLength(value)) {
            style.add(is("width") ? "width" : "height", cssLength(*l, 0, clamp::Width, true, &px));
            if (is("height"))
                style.room += px;
            else if (l->percent)
                style.widthPercent = std::clamp(l->px, 0.0, 100.0);
            else
                style.widthPx = px;
        }
    } else if (is("border-width") || is("border-top-width") || is("border-bottom-width") || is("border-left-width")
               || is("border-right-width")) {
        const QString kept = lengths(value, clamp::Border, false, &px);
        if (!kept.isEmpty()) {
            style.text += name.toString() + QLatin1String(": ") + kept + QLatin1String("; ");
            style.room += 2 * px;
        }
    } else if (is("border") || is("border-top") || is("border-bottom") || is("border-left") || is("border-right")) {
        const QString kept = border(value, &px);
        if (!kept.isEmpty()) {
            style.text += name.toString() + QLatin1String(": ") + kept + QLatin1String("; ");
            style.room += 2 * px;
        }
    }
}

// A style attribute's declarations, or a rule's. Escapes, addresses and expressions are never
// kept: a declaration holding a backslash or a parenthesis other than a colour's is left out.
Style readStyle(QStringView declarations, Families &families)
{
    Style style;
    for (const QStringView d : declarations.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = d.indexOf(u':');
        if (colon <= 0)
            continue;
        const QString name = d.first(colon).trimmed().toString().toLower();
        QStringView value = d.sliced(colon + 1).trimmed();
        if (value.endsWith(QLatin1String("!important"), Qt::CaseInsensitive))
            value = value.chopped(10).trimmed();
        if (value.contains(u'\\') || (value.contains(u'(') && !value.startsWith(QLatin1String("rgb("), Qt::CaseInsensitive)))
            continue;
        declaration(name, value, style, families);
    }
    return style;
}

// CSS text without its comments.
QString withoutComments(QStringView css)
{
    QString out;
    for (qsizetype i = 0; i < css.size(); ++i) {
        if (css.at(i) == u'/' && i + 1 < css.size() && css.at(i + 1) == u'*') {
            const qsizetype end = css.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                break;
            i = end + 1;
            out += u' ';
            continue;
        }
        out += css.at(i);
    }
    return out;
}

// Selectors of elements, classes and states: no attribute selectors, escapes or strings.
bool plainSelector(QStringView s)
{
    if (s.isEmpty() || s.size() > 200)
        return false;
    for (const QChar c : s)
        if (!(isAsciiLetter(c) || isAsciiDigit(c) || isBlank(c)
              || QStringView(u"_-.#:,*>+").contains(c)))
            return false;
    return true;
}

// --- selectors ---

// One step of a selector: an element (NoElement for any), classes, an id, a link's state.
struct Compound
{
    int element = -1;
    QStringList classes;
    QString id;
    bool link = false;
    bool never = false; // a state no page shows at once (hover, focus...), or an element we drop
};

// A rule of a style sheet for one selector: its steps from the outermost to the element itself,
// and between each step and the next whether the one is the other's parent (else an ancestor).
struct Rule
{
    std::vector<Compound> steps;
    std::vector<bool> child;
    int specificity = 0;
    Style style;
};

// The width of the column a window lays a page out in, for a page that does not say its own.
constexpr double PageWidth = 600;
// The average width of a character of text, in font sizes: wide for a text of words.
constexpr double AverageCharacterWidth = 0.6;
constexpr QChar ZeroWidthSpace(0x200B);

// --- elements ---

enum Kind : quint8 { Inline, Block, Void, Table, Row, Cell, List, Item, Term, Transparent, Raw };

enum Attribute : quint32 {
    AAlign = 1 << 0, AValign = 1 << 1, ABgcolor = 1 << 2, AColor = 1 << 3, AFace = 1 << 4, ASize = 1 << 5,
    AWidth = 1 << 6, AHeight = 1 << 7, ABorder = 1 << 8, ACellspacing = 1 << 9, ACellpadding = 1 << 10,
    AColspan = 1 << 11, ARowspan = 1 << 12, AHref = 1 << 13, AName = 1 << 14, ASrc = 1 << 15, AType = 1 << 16,
    AStart = 1 << 17, ANowrap = 1 << 18, ABordercolor = 1 << 19,
};

struct ElementInfo
{
    const char *name;
    Kind kind;
    quint32 attributes; // besides style and class, which every element keeps
    double fontPx;      // the font size the element sets of itself, 0 when none
};

const ElementInfo Elements[] = {
    {"a", Inline, AHref | AName, 0},
    {"b", Inline, 0, 0},
    {"i", Inline, 0, 0},
    {"u", Inline, 0, 0},
    {"s", Inline, 0, 0},
    {"strike", Inline, 0, 0},
    {"em", Inline, 0, 0},
    {"strong", Inline, 0, 0},
    {"font", Inline, AFace | ASize | AColor, 0},
    {"span", Inline, 0, 0},
    {"big", Inline, 0, 24},
    {"small", Inline, 0, 0},
    {"sub", Inline, 0, 0},
    {"sup", Inline, 0, 0},
    {"code", Inline, 0, 0},
    {"tt", Inline, 0, 0},
    {"cite", Inline, 0, 0},
    {"kbd", Inline, 0, 0},
    {"samp", Inline, 0, 0},
    {"var", Inline, 0, 0},
    {"dfn", Inline, 0, 0},
    {"nobr", Inline, 0, 0},
    {"p", Block, AAlign, 0},
    {"div", Block, AAlign, 0},
    {"center", Block, 0, 0},
    {"blockquote", Block, 0, 0},
    {"pre", Block, 0, 0},
    {"h1", Block, AAlign, 32},
    {"h2", Block, AAlign, 24},
    {"h3", Block, AAlign, 19},
    {"h4", Block, AAlign, 16},
    {"h5", Block, AAlign, 13},
    {"h6", Block, AAlign, 11},
    {"dl", Block, 0, 0},
    {"dt", Term, 0, 0},
    {"dd", Term, 0, 0},
    {"br", Void, 0, 0},
    {"hr", Void, AWidth, 0},
    {"img", Void, ASrc | AWidth | AHeight | AAlign, 0},
    {"table", Table, ABorder | ACellspacing | ACellpadding | AWidth | AHeight | ABgcolor | AAlign | ABordercolor, 0},
    {"tr", Row, ABgcolor | AAlign | AValign, 0},
    {"td", Cell, AColspan | ARowspan | AWidth | AHeight | ABgcolor | AAlign | AValign | ANowrap, 0},
    {"th", Cell, AColspan | ARowspan | AWidth | AHeight | ABgcolor | AAlign | AValign | ANowrap, 0},
    {"ul", List, AType, 0},
    {"ol", List, AType | AStart, 0},
    {"li", Item, 0, 0},
    {"html", Transparent, 0, 0},
    {"head", Transparent, 0, 0},
    {"body", Transparent, ABgcolor, 0},
    {"thead", Transparent, 0, 0},
    {"tbody", Transparent, 0, 0},
    {"tfoot", Transparent, 0, 0},
    {"script", Raw, 0, 0},
    {"style", Raw, 0, 0},
    {"title", Raw, 0, 0},
};

constexpr int NoElement = -1;

int elementOf(const QString &name)
{
    for (int i = 0; i < int(std::size(Elements)); ++i)
        if (name == QLatin1String(Elements[i].name))
            return i;
    return NoElement;
}

// The elements the reader places by name.
struct Named
{
    int p, tr, td, ul, li, dl, dd, hr, img, a, body, html;
    static const Named &get()
    {
        static const Named named{elementOf(QStringLiteral("p")),  elementOf(QStringLiteral("tr")),
                                 elementOf(QStringLiteral("td")), elementOf(QStringLiteral("ul")),
                                 elementOf(QStringLiteral("li")), elementOf(QStringLiteral("dl")),
                                 elementOf(QStringLiteral("dd")), elementOf(QStringLiteral("hr")),
                                 elementOf(QStringLiteral("img")),  elementOf(QStringLiteral("a")),
                                 elementOf(QStringLiteral("body")), elementOf(QStringLiteral("html"))};
        return named;
    }
};

// Elements that hold only their parts (rows, cells, items): anything else in them gets a part
// made for it.
bool holdsOnlyParts(int element)
{
    if (element == NoElement)
        return false;
    const Kind k = Elements[element].kind;
    return k == Table || k == Row || k == List || element == Named::get().dl;
}

// One selector of a group (checked by plainSelector) as the steps of a rule; none for a selector
// the engine would not match either (a sibling, an empty step).
std::optional<Rule> parseSelector(QStringView selector)
{
    Rule rule;
    bool child = false;
    qsizetype i = 0;
    const auto nameEnd = [&](qsizetype from) {
        while (from < selector.size() && (isAsciiLetter(selector.at(from)) || isAsciiDigit(selector.at(from))
                                          || selector.at(from) == u'-' || selector.at(from) == u'_'))
            ++from;
        return from;
    };
    while (i < selector.size()) {
        const QChar c = selector.at(i);
        if (isBlank(c)) {
            ++i;
            continue;
        }
        if (c == u'>') {
            if (rule.steps.empty() || child)
                return std::nullopt;
            child = true;
            ++i;
            continue;
        }
        if (c == u'+' || c == u',')
            return std::nullopt;
        Compound step;
        bool any = false;
        if (c == u'*') {
            any = true;
            ++i;
        } else if (isAsciiLetter(c)) {
            const qsizetype end = nameEnd(i);
            step.element = elementOf(selector.sliced(i, end - i).toString().toLower());
            // An element the reader drops is never in its stack: a step of it matches nothing.
            step.never = step.element == NoElement;
            any = true;
            i = end;
        }
        while (i < selector.size() && (selector.at(i) == u'.' || selector.at(i) == u'#' || selector.at(i) == u':')) {
            const QChar kind = selector.at(i);
            const qsizetype end = nameEnd(i + 1);
            if (end == i + 1)
                return std::nullopt;
            const QString name = selector.sliced(i + 1, end - i - 1).toString();
            if (kind == u'.') {
                step.classes << name;
                rule.specificity += 0x100;
            } else if (kind == u'#') {
                step.id = name;
                rule.specificity += 0x10000;
            } else {
                // The text engine shows a link as not yet visited, in no other state.
                if (name.compare(QLatin1String("link"), Qt::CaseInsensitive) == 0)
                    step.link = true;
                else
                    step.never = true;
                rule.specificity += 0x100;
            }
            any = true;
            i = end;
        }
        if (!any)
            return std::nullopt;
        if (step.element != NoElement)
            rule.specificity += 1;
        if (!rule.steps.empty())
            rule.child.push_back(child);
        child = false;
        rule.steps.push_back(std::move(step));
    }
    if (rule.steps.empty() || child)
        return std::nullopt;
    return rule;
}

// --- the model ---

struct Node
{
    int element = NoElement; // NoElement: a run of text
    int parent = -1;
    int firstChild = -1;
    int lastChild = -1;
    int next = -1;
    bool dropped = false; // a table or row that got no cell
    QString text;         // a text's characters; an element's attributes as written back
};

// An element open at a point of the page, with what is counted for it.
struct Open
{
    int node;
    int element;
    int tables;      // tables open here, this one included
    double fontPx;   // the largest font it or an element around it may set
    // The font its text is drawn in, as the page gives it: family, size, weight and slant.
    QString family = {}, size = {}, weight = {}, slant = {};
    double widthPx = PageWidth; // the width its text is laid out in, as far as the page says it
    bool widthGiven = false;
    // A table's grid: its rows with a cell, the most columns a row took, and what spanning cells
    // may add; a row's columns so far; a table's per-cell padding, spacing and borders.
    qint64 rows = 0, columns = 0, spanColumns = 0, extraRows = 0, cellRoom = 0;
    // What a style sheet's selectors match it by.
    QStringList classes = {};
    QString id = {};
    bool link = false; // an anchor with an address
};

class Reader
{
public:
    Reader(const QString &html, const Limits &limits) : m_s(html), m_limits(limits)
    {
        m_nodes.push_back(Node{});
        m_open.push_back(Open{0, NoElement, 0, 16});
        // The document's own margins and its first line.
        m_counts.room = 100;
    }

    Page run()
    {
        Page page;
        if (m_s.size() > m_limits.maxInput)
            page.refusal = QStringLiteral("more than %1 characters of page").arg(m_limits.maxInput);
        else
            read();
        while (page.refusal.isEmpty() && m_refusal.isEmpty() && m_open.size() > 1)
            closeTop();
        endParagraph();
        if (page.refusal.isEmpty())
            page.refusal = m_refusal;
        if (page.refusal.isEmpty()) {
            // The body's own style after the sheet's rules for it, as for any element. The engine
            // has a body for a sheet's rules only where the page writes one.
            const Style sheet = m_bodySeen ? sheetStyle(bodySubject(), true) : Style();
            m_bodyAttributes = attributeText(Named::get().body, m_bodyAttributeList, nullptr, sheet);
            if (!m_refusal.isEmpty())
                page.refusal = m_refusal;
        }
        page.counts = m_counts;
        if (page.refusal.isEmpty())
            page.html = write();
        return page;
    }

private:
    // --- reading ---

    void read()
    {
        while (m_pos < m_s.size() && m_refusal.isEmpty()) {
            const qsizetype lt = m_s.indexOf(u'<', m_pos);
            const qsizetype end = lt < 0 ? m_s.size() : lt;
            if (end > m_pos)
                text(m_s.sliced(m_pos, end - m_pos));
            m_pos = end;
            if (m_pos < m_s.size())
                markup();
        }
    }

    void skipPast(QLatin1String mark)
    {
        const qsizetype end = m_s.indexOf(mark, m_pos, Qt::CaseInsensitive);
        m_pos = end < 0 ? m_s.size() : end + mark.size();
    }

    // At "<": a comment, a declaration or instruction, a tag, or a "<" that is text.
    void markup()
    {
        const QStringView rest = m_s.sliced(m_pos);
        if (rest.startsWith(QLatin1String("<!--"))) {
            m_pos += 4;
            skipPast(QLatin1String("-->"));
        } else if (rest.startsWith(QLatin1String("<![CDATA["), Qt::CaseInsensitive)) {
            m_pos += 9;
            skipPast(QLatin1String("]]>"));
        } else if (rest.startsWith(QLatin1String("<!")) || rest.startsWith(QLatin1String("<?"))) {
            skipPast(QLatin1String(">"));
        } else if (rest.size() > 2 && rest.at(1) == u'/' && isAsciiLetter(rest.at(2))) {
            m_pos += 2;
            const QString name = tagName();
            skipPast(QLatin1String(">"));
            endTag(name);
        } else if (rest.startsWith(QLatin1String("</"))) {
            skipPast(QLatin1String(">"));
        } else if (rest.size() > 1 && isAsciiLetter(rest.at(1))) {
            ++m_pos;
            startTag();
        } else {
            text(rest.first(1));
            ++m_pos;
        }
    }

    // A name up to a blank, "/" or ">", its references read, in lower case.
    QString tagName()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_s.size() && !isBlank(m_s.at(m_pos)) && m_s.at(m_pos) != u'/' && m_s.at(m_pos) != u'>')
            ++m_pos;
        return decoded(m_s.sliced(start, m_pos - start)).toLower();
    }

    void skipBlanks()
    {
        while (m_pos < m_s.size() && (isBlank(m_s.at(m_pos)) || m_s.at(m_pos) == u'/' || m_s.at(m_pos).unicode() == 0))
            ++m_pos;
    }

    void startTag()
    {
        const QString name = tagName();
        const int element = elementOf(name);
        const quint32 known = element == NoElement ? 0 : Elements[element].attributes;
        std::vector<std::pair<QString, QString>> attributes;
        while (true) {
            skipBlanks();
            if (m_pos >= m_s.size())
                break;
            if (m_s.at(m_pos) == u'>') {
                ++m_pos;
                break;
            }
            const qsizetype start = m_pos;
            ++m_pos; // a name's first character may be "="
            while (m_pos < m_s.size() && !isBlank(m_s.at(m_pos)) && m_s.at(m_pos) != u'/' && m_s.at(m_pos) != u'>'
                   && m_s.at(m_pos) != u'=')
                ++m_pos;
            const QStringView attributeName = m_s.sliced(start, m_pos - start);
            while (m_pos < m_s.size() && isBlank(m_s.at(m_pos)))
                ++m_pos;
            QStringView value;
            if (m_pos < m_s.size() && m_s.at(m_pos) == u'=') {
                ++m_pos;
                while (m_pos < m_s.size() && isBlank(m_s.at(m_pos)))
                    ++m_pos;
                if (m_pos < m_s.size() && (m_s.at(m_pos) == u'"' || m_s.at(m_pos) == u'\'')) {
                    const QChar quote = m_s.at(m_pos++);
                    const qsizetype close = m_s.indexOf(quote, m_pos);
                    const qsizetype valueEnd = close < 0 ? m_s.size() : close;
                    value = m_s.sliced(m_pos, valueEnd - m_pos);
                    m_pos = close < 0 ? m_s.size() : close + 1;
                } else {
                    const qsizetype valueStart = m_pos;
                    while (m_pos < m_s.size() && !isBlank(m_s.at(m_pos)) && m_s.at(m_pos) != u'>')
                        ++m_pos;
                    value = m_s.sliced(valueStart, m_pos - valueStart);
                }
            }
            if (++m_counts.attributes > m_limits.maxAttributes) {
                m_refusal = QStringLiteral("more than %1 attributes").arg(m_limits.maxAttributes);
                return;
            }
            // Only a known attribute's name is decoded and kept, once.
            if (element == NoElement || attributeName.size() > 64 || attributes.size() >= 24)
                continue;
            const QString n = decoded(attributeName).toLower();
            if (std::any_of(attributes.begin(), attributes.end(), [&](const auto &a) { return a.first == n; }))
                continue;
            if (n == QLatin1String("style") || n == QLatin1String("class") || n == QLatin1String("id") || attributeBit(n) & known)
                attributes.emplace_back(n, decoded(value));
        }
        if (element == NoElement)
            return;
        const Kind kind = Elements[element].kind;
        if (kind == Raw) {
            rawContent(name);
            return;
        }
        if (kind == Transparent) {
            if (name == QLatin1String("body") && !m_bodySeen) {
                m_bodySeen = true;
                m_bodyAttributeList = attributes;
                for (const auto &[n, v] : attributes) {
                    if (n == QLatin1String("class"))
                        m_bodyClasses = v.simplified().split(u' ', Qt::SkipEmptyParts);
                    else if (n == QLatin1String("id"))
                        m_bodyId = v.trimmed();
                }
                bodyFont();
            }
            return;
        }
        open(element, attributes);
    }

    static quint32 attributeBit(const QString &n)
    {
        static const struct
        {
            const char *name;
            quint32 bit;
        } bits[] = {{"align", AAlign},     {"valign", AValign},   {"bgcolor", ABgcolor},
                    {"color", AColor},     {"face", AFace},       {"size", ASize},
                    {"width", AWidth},     {"height", AHeight},   {"border", ABorder},
                    {"cellspacing", ACellspacing}, {"cellpadding", ACellpadding}, {"colspan", AColspan},
                    {"rowspan", ARowspan}, {"href", AHref},       {"name", AName},
                    {"src", ASrc},         {"type", AType},       {"start", AStart},
                    {"nowrap", ANowrap},   {"bordercolor", ABordercolor}};
        for (const auto &b : bits)
            if (n == QLatin1String(b.name))
                return b.bit;
        return 0;
    }

    // What a script, style or title element holds, to its end tag: a style sheet is kept (checked
    // rule by rule), the rest is no text of the page.
    void rawContent(const QString &name)
    {
        const QString end = QLatin1String("</") + name;
        qsizetype at = m_pos;
        qsizetype close = -1;
        while ((close = m_s.indexOf(end, at, Qt::CaseInsensitive)) >= 0) {
            const qsizetype after = close + end.size();
            if (after >= m_s.size() || isBlank(m_s.at(after)) || m_s.at(after) == u'>' || m_s.at(after) == u'/')
                break;
            at = after;
        }
        const qsizetype contentEnd = close < 0 ? m_s.size() : close;
        if (name == QLatin1String("style"))
            sheet(m_s.sliced(m_pos, contentEnd - m_pos));
        m_pos = contentEnd;
        if (close >= 0) {
            m_pos += end.size();
            skipPast(QLatin1String(">"));
        }
    }

    void sheet(QStringView css)
    {
        // The text engine reads no rule of a sheet wrapped in HTML comment marks, as old pages
        // wrap theirs: neither do we, so the page looks as it did.
        if (css.contains(QLatin1String("<!--")) || css.contains(QLatin1String("-->")))
            return;
        const QString text = withoutComments(css);
        qsizetype i = 0;
        while (i < text.size() && int(m_rules.size()) < clamp::StyleRules) {
            while (i < text.size() && isBlank(text.at(i)))
                ++i;
            // An at-rule without a block (@charset, @import) ends at its ";". The sheet is read
            // once to the first "{" or ";" from here: a search for the one past a run of the
            // other would read the rest of the sheet again for every rule of the run.
            qsizetype brace = i;
            while (brace < text.size() && text.at(brace) != u'{' && !(text.at(i) == u'@' && text.at(brace) == u';'))
                ++brace;
            if (brace < text.size() && text.at(brace) == u';') {
                i = brace + 1;
                continue;
            }
            if (brace >= text.size())
                break;
            const QStringView selector = QStringView(text).sliced(i, brace - i).trimmed();
            // A block's end, blocks inside it (an at-rule's) counted.
            qsizetype j = brace + 1;
            for (int depth = 1; j < text.size() && depth > 0; ++j)
                depth += text.at(j) == u'{' ? 1 : text.at(j) == u'}' ? -1 : 0;
            const QStringView body = QStringView(text).sliced(brace + 1, std::max<qsizetype>(0, j - brace - 2));
            i = j;
            if (selector.startsWith(u'@') || !plainSelector(selector) || body.contains(u'{'))
                continue;
            const Style style = readStyle(body, m_families);
            if (style.text.isEmpty())
                continue;
            for (const QStringView one : selector.split(u',')) {
                std::optional<Rule> rule = parseSelector(one);
                if (!rule || int(m_rules.size()) >= clamp::StyleRules)
                    continue;
                rule->style = style;
                m_rules.push_back(std::move(*rule));
            }
        }
        bodyFont();
    }

    // The body's rules set the font the whole page inherits.
    void bodyFont()
    {
        if (m_bodySeen)
            m_open[0].fontPx = std::max(m_open[0].fontPx, sheetStyle(bodySubject(), true).fontPx);
    }

    // --- the style sheet, applied ---

    // What a selector's step is matched against: an open element, the body, or the element
    // being opened.
    struct Subject
    {
        int element;
        const QStringList *classes;
        const QString *id;
        bool link;
    };

    Subject subjectOf(const Open &o) const { return Subject{o.element, &o.classes, &o.id, o.link}; }
    Subject bodySubject() const { return Subject{Named::get().body, &m_bodyClasses, &m_bodyId, false}; }

    // The ancestors of the element being opened, the innermost first: the open elements, then
    // the body and the html element around every page. For the body itself, only the html.
    Subject ancestor(int k, bool forBody) const
    {
        static const QStringList noClasses;
        static const QString noId;
        const int open = forBody ? 0 : int(m_open.size()) - 1;
        if (k < open)
            return subjectOf(m_open[m_open.size() - 1 - k]);
        if (k == open && !forBody && m_bodySeen)
            return bodySubject();
        return Subject{Named::get().html, &noClasses, &noId, false};
    }
    int ancestorCount(bool forBody) const { return forBody ? 1 : int(m_open.size()) - 1 + (m_bodySeen ? 2 : 1); }

    bool stepMatches(const Compound &step, const Subject &subject)
    {
        ++m_counts.matching;
        if (step.never || (step.element != NoElement && step.element != subject.element) || (step.link && !subject.link))
            return false;
        if (!step.id.isEmpty() && step.id != *subject.id)
            return false;
        return std::all_of(step.classes.begin(), step.classes.end(), [&](const QString &c) { return subject.classes->contains(c); });
    }

    // Each step matched from the element outwards, a step for an ancestor on the nearest that
    // fits, as the text engine matches them; every step counted.
    bool ruleMatches(const Rule &rule, const Subject &subject, bool forBody)
    {
        if (!stepMatches(rule.steps.back(), subject))
            return false;
        int k = 0;
        const int count = ancestorCount(forBody);
        for (int s = int(rule.steps.size()) - 2; s >= 0; --s) {
            if (rule.child[s]) {
                if (k >= count || !stepMatches(rule.steps[s], ancestor(k, forBody)))
                    return false;
                ++k;
                continue;
            }
            bool found = false;
            while (k < count && !found)
                found = stepMatches(rule.steps[s], ancestor(k++, forBody));
            if (!found)
                return false;
        }
        return true;
    }

    // The declarations of the sheet's rules that match the element, the least specific first and,
    // of equal ones, the earlier: written before the element's own, the later of two wins, as in
    // the engine's cascade.
    Style sheetStyle(const Subject &subject, bool forBody)
    {
        Style out;
        if (m_rules.empty())
            return out;
        std::vector<const Rule *> matched;
        for (const Rule &rule : m_rules)
            if (ruleMatches(rule, subject, forBody))
                matched.push_back(&rule);
        if (m_counts.matching > m_limits.maxMatching)
            refuse(QStringLiteral("a style sheet that takes more than %1 steps to match").arg(m_limits.maxMatching));
        std::stable_sort(matched.begin(), matched.end(), [](const Rule *a, const Rule *b) { return a->specificity < b->specificity; });
        for (const Rule *rule : matched) {
            out.text += rule->style.text;
            out.room += rule->style.room;
            out.fontPx = std::max(out.fontPx, rule->style.fontPx);
            if (rule->style.widthPx >= 0 || rule->style.widthPercent >= 0) {
                out.widthPx = rule->style.widthPx;
                out.widthPercent = rule->style.widthPercent;
            }
        }
        return out;
    }

    // The element's attributes as written back, each checked and clamped; what they add to the
    // page's height goes to *room.
    QString attributeText(int element, const std::vector<std::pair<QString, QString>> &attributes, Open *open,
                          const Style &sheet = Style())
    {
        QString out;
        double room = 0;
        Style own;
        double widthPx = -1, widthPercent = -1;
        const auto put = [&](const QString &name, const QString &value) {
            if (value.isEmpty())
                return;
            out += u' ' + name + QLatin1String("=\"");
            appendEscaped(out, value);
            out += u'"';
        };
        const bool picture = Elements[element].kind == Void && QLatin1String(Elements[element].name) == QLatin1String("img");
        bool pictureHeight = false;
        for (const auto &[name, value] : attributes) {
            const quint32 bit = attributeBit(name);
            double px = 0;
            if (name == QLatin1String("style")) {
                own = readStyle(value, m_families);
            } else if (name == QLatin1String("id")) {
                // Only for the sheet's selectors: the engine gets no sheet to match it.
                if (open && value.size() <= 100)
                    open->id = value.trimmed();
            } else if (name == QLatin1String("class")) {
                const QString classes = value.simplified();
                if (classes.size() <= 100
                    && std::all_of(classes.begin(), classes.end(), [](QChar c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == u' ' || c == u'-' || c == u'_'; })) {
                    put(name, classes);
                    if (open)
                        open->classes = classes.split(u' ', Qt::SkipEmptyParts);
                }
            } else if (bit & (AAlign | AValign)) {
                put(name, keyword(value, {"left", "right", "center", "justify", "top", "middle", "bottom", "baseline"}));
            } else if (bit & (ABgcolor | AColor | ABordercolor)) {
                put(name, colour(value));
            } else if (bit & AFace) {
                put(name, fontFamilies(value, m_families, false));
                if (open)
                    open->family = fontFamilies(value, m_families, false);
            } else if (bit & ASize) {
                // A font's size: 1 to 7, or a step from the page's size.
                const QStringView v = QStringView(value).trimmed();
                const auto length = parseLength(v);
                if (length && !length->percent) {
                    const bool relative = v.startsWith(u'+') || v.startsWith(u'-');
                    const int size = relative ? std::clamp(int(length->px), -4, 4) : std::clamp(int(length->px), 1, 7);
                    put(name, relative && size >= 0 ? u'+' + QString::number(size) : QString::number(size));
                    if (open)
                        open->size += QLatin1String(" size ") + QString::number(size);
                    if (open)
                        open->fontPx = std::max(open->fontPx, 48.0);
                }
            } else if (bit & (AWidth | AHeight)) {
                if (const auto l = parseLength(value)) {
                    if (l->percent) {
                        put(name, number(std::clamp(l->px, 0.0, 100.0)) + u'%');
                        if (bit & AWidth)
                            widthPercent = std::clamp(l->px, 0.0, 100.0);
                    } else {
                        px = std::clamp(l->px, 0.0, clamp::Width);
                        put(name, number(std::round(px)));
                        if (bit & AHeight) {
                            room += px;
                            pictureHeight = true;
                        } else {
                            widthPx = std::round(px);
                        }
                    }
                }
            } else if (bit & ABorder) {
                if (const auto l = parseLength(value); l && !l->percent) {
                    px = std::clamp(std::round(l->px), 0.0, clamp::Border);
                    put(name, number(px));
                    if (open)
                        open->cellRoom += qint64(2 * px);
                }
            } else if (bit & (ACellspacing | ACellpadding)) {
                if (const auto l = parseLength(value); l && !l->percent) {
                    px = std::clamp(std::round(l->px), 0.0, clamp::CellSpacing);
                    put(name, number(px));
                    if (open)
                        open->cellRoom += qint64(2 * px);
                }
            } else if (bit & (AColspan | ARowspan)) {
                bool ok = false;
                const int span = std::clamp(QStringView(value).trimmed().toInt(&ok), 1, clamp::Span);
                if (ok && span > 1)
                    put(name, QString::number(span));
            } else if (bit & (AHref | ASrc)) {
                if (value.size() <= 2000)
                    put(name, value.trimmed());
            } else if (bit & AName) {
                if (value.size() <= 100)
                    put(name, value.trimmed());
            } else if (bit & AType) {
                put(name, keyword(value, {"1", "a", "i", "disc", "circle", "square"}).isEmpty() ? QString() : value.trimmed());
            } else if (bit & AStart) {
                bool ok = false;
                const int start = std::clamp(value.trimmed().toInt(&ok), 1, 100000);
                if (ok)
                    put(name, QString::number(start));
            } else if (bit & ANowrap) {
                put(name, name);
            }
        }
        // The sheet's declarations, then the element's own, in one style: the later of two wins.
        // Held here: the views the split gives must not outlive the text they look into.
        const QString styleText = sheet.text + own.text;
        put(QStringLiteral("style"), styleText.trimmed());
        if (open)
            for (const QStringView d : QStringView(styleText).split(u';', Qt::SkipEmptyParts)) {
                const qsizetype colon = d.indexOf(u':');
                if (colon < 0)
                    continue;
                const QStringView n = d.first(colon).trimmed();
                QString *part = n == QLatin1String("font-family") ? &open->family
                                : n == QLatin1String("font-size")  ? &open->size
                                : n == QLatin1String("font-weight") ? &open->weight
                                : n == QLatin1String("font-style")  ? &open->slant
                                                                    : nullptr;
                if (part)
                    *part = d.sliced(colon + 1).trimmed().toString();
            }
        room += sheet.room + own.room;
        for (const Style *style : {&sheet, const_cast<const Style *>(&own)})
            if (style->widthPx >= 0 || style->widthPercent >= 0)
                widthPx = style->widthPx, widthPercent = style->widthPercent;
        if (open) {
            open->fontPx = std::max({open->fontPx, std::min(sheet.fontPx, clamp::FontSize), std::min(own.fontPx, clamp::FontSize)});
            // The column its text is laid out in: what it says, within what holds it.
            const double around = m_open.back().widthPx;
            if (widthPx >= 0)
                open->widthPx = std::max(widthPx, 1.0), open->widthGiven = true;
            else if (widthPercent >= 0)
                open->widthPx = std::max(around * widthPercent / 100, 1.0), open->widthGiven = true;
        }
        // A picture without a height given is laid out as high as its width may make it.
        if (picture && !pictureHeight)
            room += clamp::Width;
        m_counts.room += qint64(room);
        return out;
    }

    // What the element itself does to the font of its text.
    static void intrinsicFont(int element, Open &o)
    {
        const QLatin1String name(Elements[element].name);
        const auto is = [&](std::initializer_list<const char *> names) {
            return std::any_of(names.begin(), names.end(), [&](const char *n) { return name == QLatin1String(n); });
        };
        if (is({"b", "strong", "th"}))
            o.weight = QStringLiteral("bold");
        else if (is({"i", "em", "cite", "var", "dfn"}))
            o.slant = QStringLiteral("italic");
        else if (is({"h1", "h2", "h3", "h4", "h5", "h6"}))
            o.size = name, o.weight = QStringLiteral("bold");
        else if (is({"big", "small", "sub", "sup"}))
            o.size += u' ' + name;
        else if (is({"code", "tt", "kbd", "samp", "pre"}))
            o.family = QStringLiteral("monospace");
    }

    // --- text ---

    void text(QStringView raw)
    {
        QString t;
        htmlreferences::decodeInto(t, raw);
        if (t.isEmpty())
            return;
        const qsizetype characters = t.size();
        breakLongWords(t);
        const bool blank = std::all_of(t.begin(), t.end(), isBlank);
        if (holdsOnlyParts(m_open.back().element)) {
            if (blank)
                return;
            impliedCell();
            if (!m_refusal.isEmpty())
                return;
        }
        m_counts.characters += characters;
        m_paragraph += characters;
        // The lines the text takes in its column, at the widest a character of its font may be
        // on average; in a column narrower than that, a line for each character.
        const double perLine = m_open.back().widthPx / (AverageCharacterWidth * std::max(m_open.back().fontPx, 1.0));
        const double lines = double(t.size()) / std::max(perLine, 1.0);
        m_counts.room += qint64(std::ceil(lines * double(lineHeight())));
        // A table lays out what it holds again for each table around it.
        m_counts.lines += qint64(std::ceil(lines)) << std::min(m_open.back().tables, 40);
        if (m_counts.characters > m_limits.maxCharacters)
            refuse(QStringLiteral("more than %1 characters of text").arg(m_limits.maxCharacters));
        else if (m_counts.lines > m_limits.maxLines)
            refuse(QStringLiteral("lines of text that take more than %1 steps to lay out").arg(m_limits.maxLines));
        else if (m_counts.textWork + m_paragraph * m_paragraph > m_limits.maxTextWork)
            refuse(QStringLiteral("paragraphs that take more than %1 steps to break into lines (one of %2 characters)")
                       .arg(m_limits.maxTextWork)
                       .arg(m_paragraph));
        checkRoom();
        if (!m_refusal.isEmpty())
            return;
        Node &parent = m_nodes[m_open.back().node];
        if (parent.lastChild >= 0 && m_nodes[parent.lastChild].element == NoElement) {
            m_nodes[parent.lastChild].text += t;
            return;
        }
        append(NoElement, std::move(t));
    }

    qint64 lineHeight() const
    {
        return qint64(std::ceil(1.25 * m_open.back().fontPx));
    }

    // A word longer than clamp::Word characters gets a place to break after every clamp::Word of
    // them (a zero-width space), as a browser breaks a word wider than its column: where the
    // column is wide enough nothing shows of it, and the engine's line breaker, which looks ahead
    // to the next place it may break for every line it makes, looks no further than that.
    void breakLongWords(QString &t)
    {
        qsizetype i = 0;
        for (; i < t.size(); ++i) {
            if (isBlank(t.at(i)) || t.at(i) == ZeroWidthSpace)
                m_run = 0;
            else if (++m_run > clamp::Word)
                break;
        }
        if (i == t.size())
            return;
        QString out = t.first(i);
        for (; i < t.size(); ++i) {
            const QChar c = t.at(i);
            if (isBlank(c) || c == ZeroWidthSpace) {
                m_run = 0;
            } else if (++m_run > clamp::Word) {
                out += ZeroWidthSpace;
                m_run = 1;
            }
            out += c;
        }
        t = out;
    }

    void checkRoom()
    {
        if (m_counts.room > m_limits.maxRoom && m_refusal.isEmpty())
            refuse(QStringLiteral("more than %1 pixels of height").arg(m_limits.maxRoom));
    }

    void endParagraph()
    {
        m_run = 0;
        m_counts.textWork += m_paragraph * m_paragraph;
        m_paragraph = 0;
    }

    // --- structure ---

    static Kind kindOf(int element) { return element == NoElement ? Block : Elements[element].kind; }

    void refuse(const QString &why)
    {
        if (m_refusal.isEmpty())
            m_refusal = why;
    }

    int append(int element, QString text)
    {
        const int index = int(m_nodes.size());
        Node node;
        node.element = element;
        node.parent = m_open.back().node;
        node.text = std::move(text);
        Node &parent = m_nodes[node.parent];
        if (parent.lastChild >= 0)
            m_nodes[parent.lastChild].next = index;
        else
            parent.firstChild = index;
        parent.lastChild = index;
        m_nodes.push_back(std::move(node));
        return index;
    }

    // The innermost open element of the kind, not looking past a table (nor a cell for what
    // stays inside one); -1 when there is none.
    int openIndex(int element, bool pastCells = false) const
    {
        for (int i = int(m_open.size()) - 1; i > 0; --i) {
            if (m_open[i].element == element)
                return i;
            const Kind k = kindOf(m_open[i].element);
            if (k == Table || (k == Cell && !pastCells))
                return -1;
        }
        return -1;
    }

    int innermostTable() const
    {
        for (int i = int(m_open.size()) - 1; i > 0; --i)
            if (kindOf(m_open[i].element) == Table)
                return i;
        return -1;
    }

    void closeTo(int index)
    {
        while (int(m_open.size()) > index)
            closeTop();
    }

    void closeTop()
    {
        const Open o = m_open.back();
        const Kind k = kindOf(o.element);
        if (k != Inline)
            endParagraph();
        m_open.pop_back();
        if (k == Table) {
            if (o.rows == 0) {
                m_nodes[o.node].dropped = true;
                return;
            }
            const qint64 grid = (o.rows + o.extraRows) * (o.columns + o.spanColumns);
            m_counts.cells += grid;
            if (m_counts.cells > m_limits.maxCells)
                refuse(QStringLiteral("tables of more than %1 cells").arg(m_limits.maxCells));
        } else if (k == Row) {
            Open &table = m_open.back();
            if (o.columns == 0) {
                m_nodes[o.node].dropped = true;
                return;
            }
            ++table.rows;
            table.columns = std::max(table.columns, o.columns);
        }
    }

    // A row of the innermost table, and a cell in it, for what a table holds outside its cells.
    void impliedCell()
    {
        if (kindOf(m_open.back().element) == Table)
            open(Named::get().tr, {});
        if (kindOf(m_open.back().element) == Row)
            open(Named::get().td, {});
        if (kindOf(m_open.back().element) == List)
            open(Named::get().li, {});
        if (m_open.back().element == Named::get().dl)
            open(Named::get().dd, {});
    }

    void open(int element, const std::vector<std::pair<QString, QString>> &attributes)
    {
        const Kind kind = Elements[element].kind;
        // Where the element goes: what it ends, and what it needs around it.
        // A paragraph ends the paragraph it would stand in; what else a page puts in one stays
        // there, as the text engine nests it.
        if (element == Named::get().p) {
            if (const int p = openIndex(Named::get().p); p > 0)
                closeTo(p);
        }
        switch (kind) {
        case Row: {
            const int table = innermostTable();
            if (table < 0)
                return;
            closeTo(table + 1);
            break;
        }
        case Cell: {
            const int table = innermostTable();
            if (table < 0)
                return;
            if (int(m_open.size()) > table + 1 && kindOf(m_open[table + 1].element) == Row)
                closeTo(table + 2);
            else
                closeTo(table + 1);
            break;
        }
        case Item: {
            const int item = openIndex(Named::get().li);
            int list = -1;
            for (int i = int(m_open.size()) - 1; i > 0 && list < 0; --i) {
                const Kind k = kindOf(m_open[i].element);
                if (k == List)
                    list = i;
                else if (k == Table || k == Cell)
                    break;
            }
            if (item > list && list > 0)
                closeTo(item);
            else if (list > 0)
                closeTo(list + 1);
            break;
        }
        case Term: {
            const int dl = openIndex(Named::get().dl);
            if (dl > 0)
                closeTo(dl + 1);
            break;
        }
        default: break;
        }
        if (!m_refusal.isEmpty())
            return;
        // Text-level markup between a table's rows (a font closed and opened again) makes no
        // cell: its text, if any, gets one as text does.
        if (kind == Inline && holdsOnlyParts(m_open.back().element))
            return;
        const Kind top = kindOf(m_open.back().element);
        if (kind == Cell) {
            if (top == Table)
                open(Named::get().tr, {});
        } else if (kind == Item) {
            if (top != List) {
                if (holdsOnlyParts(m_open.back().element))
                    impliedCell();
                open(Named::get().ul, {});
            }
        } else if (kind == Term && m_open.back().element == Named::get().dl) {
        } else if (kind != Row && holdsOnlyParts(m_open.back().element)) {
            impliedCell();
        }
        if (!m_refusal.isEmpty())
            return;

        Open o{0, element, m_open.back().tables + (kind == Table ? 1 : 0),
               std::max(m_open.back().fontPx, Elements[element].fontPx)};
        o.widthPx = m_open.back().widthPx;
        o.family = m_open.back().family, o.size = m_open.back().size, o.weight = m_open.back().weight, o.slant = m_open.back().slant;
        intrinsicFont(element, o);
        // What the sheet's selectors match: the element's classes, id and whether it is a link.
        for (const auto &[n, v] : attributes) {
            if (n == QLatin1String("class"))
                o.classes = v.simplified().split(u' ', Qt::SkipEmptyParts);
            else if (n == QLatin1String("id"))
                o.id = v.trimmed();
            else if (n == QLatin1String("href"))
                o.link = element == Named::get().a;
        }
        const Style sheet = sheetStyle(subjectOf(o), false);
        if (!m_refusal.isEmpty())
            return;
        QString attributeString = attributeText(element, attributes, &o, sheet);
        // A sheet's rules written into every element they match make the page written back
        // larger than the page as sent: what the engine reads is bounded as the page was.
        m_counts.written += attributeString.size();
        // Each font the engine draws text in is looked up once and kept.
        if (kind != Void && kind != Table && kind != Row) {
            m_fonts.insert(o.family + u'|' + o.size + u'|' + o.weight + u'|' + o.slant);
            m_counts.fonts = m_fonts.size();
        }
        if (m_counts.written > m_limits.maxInput)
            refuse(QStringLiteral("more than %1 characters of markup written back").arg(m_limits.maxInput));
        else if (m_counts.fonts > m_limits.maxFonts)
            refuse(QStringLiteral("more than %1 fonts").arg(m_limits.maxFonts));
        else if (element == Named::get().img && ++m_counts.pictures > m_limits.maxPictures)
            refuse(QStringLiteral("more than %1 pictures").arg(m_limits.maxPictures));
        if (kind == Cell) {
            // The cell's place in its row and table's grid.
            Open &row = m_open.back();
            Open &table = m_open[m_open.size() - 2];
            int colspan = 1, rowspan = 1;
            for (const auto &[n, v] : attributes) {
                bool ok = false;
                const int span = std::clamp(QStringView(v).trimmed().toInt(&ok), 1, clamp::Span);
                if (ok && n == QLatin1String("colspan"))
                    colspan = span;
                else if (ok && n == QLatin1String("rowspan"))
                    rowspan = span;
            }
            row.columns += colspan;
            if (rowspan > 1) {
                table.spanColumns += colspan;
                table.extraRows = std::max<qint64>(table.extraRows, rowspan - 1);
            }
            m_counts.room += table.cellRoom;
            if (!o.widthGiven)
                o.widthPx = std::max(1.0, table.widthPx * colspan / double(std::max(table.columns, row.columns)));
            // The grid so far, so that a table never closed is counted as it grows.
            if (m_counts.cells + (table.rows + 1 + table.extraRows) * (std::max(table.columns, row.columns) + table.spanColumns)
                > m_limits.maxCells)
                refuse(QStringLiteral("tables of more than %1 cells").arg(m_limits.maxCells));
        }
        m_counts.room += lineHeight();
        if (kind != Inline)
            endParagraph();
        ++m_counts.elements;
        m_counts.layoutWork += qint64(1) << std::min(o.tables, 40);
        m_counts.tableDepth = std::max(m_counts.tableDepth, o.tables);
        if (m_counts.elements > m_limits.maxElements)
            refuse(QStringLiteral("more than %1 elements").arg(m_limits.maxElements));
        else if (o.tables > m_limits.maxTableDepth)
            refuse(QStringLiteral("tables nested more than %1 deep").arg(m_limits.maxTableDepth));
        else if (m_counts.layoutWork > m_limits.maxLayoutWork)
            refuse(QStringLiteral("tables that take more than %1 steps to lay out").arg(m_limits.maxLayoutWork));
        checkRoom();
        if (!m_refusal.isEmpty())
            return;
        o.node = append(element, std::move(attributeString));
        if (kind == Void)
            return;
        m_open.push_back(o);
        m_counts.depth = std::max(m_counts.depth, int(m_open.size()) - 1);
        if (int(m_open.size()) - 1 > m_limits.maxDepth)
            refuse(QStringLiteral("elements nested more than %1 deep").arg(m_limits.maxDepth));
    }

    void endTag(const QString &name)
    {
        const int element = elementOf(name);
        if (element == NoElement)
            return;
        const Kind kind = Elements[element].kind;
        if (kind == Transparent || kind == Raw || kind == Void)
            return;
        if (kind == Table) {
            if (const int table = innermostTable(); table > 0)
                closeTo(table);
            return;
        }
        const int index = openIndex(element, kind == Row || kind == Cell);
        if (index > 0)
            closeTo(index);
    }

    // --- writing ---

    QString write() const
    {
        QString out = QStringLiteral("<html><head></head><body") + m_bodyAttributes + u'>';
        // Depth first, without recursion: a node's end is written once all below it are.
        int n = m_nodes[0].firstChild;
        while (n > 0) {
            const Node &node = m_nodes[n];
            if (!node.dropped) {
                if (node.element == NoElement) {
                    appendEscaped(out, node.text);
                } else {
                    out += u'<' + QLatin1String(Elements[node.element].name) + node.text + u'>';
                    if (node.firstChild > 0) {
                        n = node.firstChild;
                        continue;
                    }
                    writeEnd(out, n);
                }
            }
            while (n > 0 && m_nodes[n].next < 0) {
                n = m_nodes[n].parent;
                if (n > 0)
                    writeEnd(out, n);
            }
            if (n > 0)
                n = m_nodes[n].next;
        }
        out += QLatin1String("</body></html>");
        return out;
    }

    void writeEnd(QString &out, int n) const
    {
        if (kindOf(m_nodes[n].element) != Void)
            out += QLatin1String("</") + QLatin1String(Elements[m_nodes[n].element].name) + u'>';
    }

    QStringView m_s;
    const Limits &m_limits;
    qsizetype m_pos = 0;
    std::vector<Node> m_nodes;
    std::vector<Open> m_open;
    Counts m_counts;
    QString m_refusal;
    qint64 m_paragraph = 0;
    bool m_bodySeen = false;
    std::vector<std::pair<QString, QString>> m_bodyAttributeList;
    QStringList m_bodyClasses;
    QString m_bodyId;
    QString m_bodyAttributes;
    std::vector<Rule> m_rules;
    Families m_families;
    QSet<QString> m_fonts; // family, size, weight and slant of the fonts text is drawn in
    qint64 m_run = 0; // characters since the last place a line may break
};

} // namespace

Page read(const QString &html, const Limits &limits)
{
    return Reader(html, limits).run();
}

} // namespace pagereader
