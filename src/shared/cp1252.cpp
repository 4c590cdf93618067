#include "cp1252.h"

namespace {
// 0x80..0x9F; the five unassigned bytes map to the C1 control of the same value, as Windows does.
const char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}

namespace cp1252 {

QChar decodeChar(unsigned char b)
{
    if (b >= 0x80 && b <= 0x9F)
        return QChar(kHigh[b - 0x80]);
    return QChar(char16_t(b));
}

char encodeChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return char(u);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == u)
            return char(0x80 + i);
    return '?';
}

QByteArray encode(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        // A surrogate pair is one character beyond the code page: one '?', not two.
        if (c.isLowSurrogate())
            continue;
        out.append(encodeChar(c));
    }
    return out;
}

QString decode(const char *data, int size)
{
    QString out;
    out.reserve(size);
    for (int i = 0; i < size; ++i)
        out.append(decodeChar(static_cast<unsigned char>(data[i])));
    return out;
}

QString decode(const QByteArray &bytes)
{
    return decode(bytes.constData(), int(bytes.size()));
}

} // namespace cp1252
