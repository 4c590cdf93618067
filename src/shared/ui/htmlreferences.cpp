#include "htmlreferences.h"
#include "htmlreferences_names.h"

#include "shared/cp1252.h"

#include <algorithm>
#include <cstring>

namespace htmlreferences {
namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isAsciiAlnum(QChar c)
{
    return isAsciiLetter(c) || isAsciiDigit(c);
}

// The longest name in the table, its ";" included.
constexpr qsizetype LongestName = 33;
// The longest of the older names a page may write without ";".
constexpr qsizetype LongestBareName = 6;

// The reference of that name (ASCII letters and digits, and a ";" where written), or none.
const NamedReference *find(QStringView name)
{
    if (name.isEmpty() || name.size() > LongestName)
        return nullptr;
    char key[LongestName + 1];
    for (qsizetype i = 0; i < name.size(); ++i)
        key[i] = char(name.at(i).unicode());
    key[name.size()] = 0;
    const NamedReference *end = NamedReferences + NamedReferenceCount;
    const NamedReference *at = std::lower_bound(NamedReferences, end, key, [](const NamedReference &r, const char *k) {
        return std::strcmp(r.name, k) < 0;
    });
    return at != end && std::strcmp(at->name, key) == 0 ? at : nullptr;
}

void appendCharacter(QString &out, char32_t c)
{
    // What no page shows as a character (a NUL, a control, a half of a pair, past the last) is the
    // replacement character; the blanks of text stay as they are.
    if (c == 0 || c > 0x10FFFF || QChar::isSurrogate(c) || (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
        || (c >= 0x7F && c < 0xA0))
        c = 0xFFFD;
    if (QChar::requiresSurrogates(c)) {
        out += QChar(QChar::highSurrogate(c));
        out += QChar(QChar::lowSurrogate(c));
    } else {
        out += QChar(char16_t(c));
    }
}

// At "&#" of in, position i: appends the character and returns the position of the reference's
// last character; -1 when it is none (no digits).
qsizetype numeric(QString &out, QStringView in, qsizetype i)
{
    qsizetype j = i + 2;
    const bool hex = j < in.size() && (in.at(j) == u'x' || in.at(j) == u'X');
    if (hex)
        ++j;
    const qsizetype digits = j;
    quint64 value = 0;
    for (; j < in.size(); ++j) {
        const QChar d = in.at(j);
        int v = -1;
        if (isAsciiDigit(d))
            v = d.unicode() - u'0';
        else if (hex && d >= u'a' && d <= u'f')
            v = d.unicode() - u'a' + 10;
        else if (hex && d >= u'A' && d <= u'F')
            v = d.unicode() - u'A' + 10;
        if (v < 0)
            break;
        value = std::min<quint64>(value * (hex ? 16 : 10) + quint64(v), 0x110000);
    }
    if (j == digits)
        return -1;
    // Older editors wrote the Windows code page's numbers for its characters (128 is the euro);
    // browsers read them so.
    if (value >= 0x80 && value <= 0x9F)
        value = cp1252::decodeChar(uchar(value)).unicode();
    appendCharacter(out, char32_t(value));
    return j < in.size() && in.at(j) == u';' ? j : j - 1;
}

// At "&" and a letter or digit, position i: appends the characters of the longest name the table
// holds there and returns the position of its last character; -1 when none is read.
qsizetype named(QString &out, QStringView in, qsizetype i, bool inAttribute)
{
    qsizetype j = i + 1;
    while (j < in.size() && j - i - 1 < LongestName && isAsciiAlnum(in.at(j)))
        ++j;
    const NamedReference *reference = nullptr;
    qsizetype last = -1;
    if (j < in.size() && in.at(j) == u';') {
        reference = find(in.sliced(i + 1, j - i));
        last = j;
    }
    if (!reference) {
        for (qsizetype length = std::min(j - i - 1, LongestBareName); length >= 2 && !reference; --length) {
            reference = find(in.sliced(i + 1, length));
            last = i + length;
        }
        if (!reference)
            return -1;
        // In a value ("?a=1&copy=2") such a name is part of the text.
        if (inAttribute && last + 1 < in.size() && (isAsciiAlnum(in.at(last + 1)) || in.at(last + 1) == u'='))
            return -1;
    }
    appendCharacter(out, reference->first);
    if (reference->second)
        appendCharacter(out, reference->second);
    return last;
}

} // namespace

void decodeInto(QString &out, QStringView in, bool inAttribute)
{
    for (qsizetype i = 0; i < in.size(); ++i) {
        const QChar c = in.at(i);
        if (c == u'&' && i + 1 < in.size()) {
            const qsizetype last = in.at(i + 1) == u'#' ? numeric(out, in, i)
                                   : isAsciiAlnum(in.at(i + 1)) ? named(out, in, i, inAttribute)
                                                                : -1;
            if (last >= 0) {
                i = last;
                continue;
            }
        }
        const char16_t u = c.unicode();
        if (u == 0 || (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r'))
            continue;
        out += c;
    }
}

} // namespace htmlreferences
