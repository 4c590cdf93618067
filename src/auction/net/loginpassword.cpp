#include "loginpassword.h"

#include "shared/cp1252.h"

#include <QRandomGenerator>

namespace {
QString hex2(int value)
{
    return QString::number(value & 0xFF, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

// Strictly two hex digits: no sign, blank or prefix that a lenient number parser would take.
int parseHex2(const QString &text, int at)
{
    int value = 0;
    for (int i = at; i < at + 2; ++i) {
        const QChar c = text.at(i);
        int d;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            d = c.unicode() - '0';
        else if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
            d = c.unicode() - 'A' + 10;
        else if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            d = c.unicode() - 'a' + 10;
        else
            return -1;
        value = value * 16 + d;
    }
    return value;
}
}

QString EncodePassword(const QString &text, int width, const std::function<int()> &randomByte)
{
    const QByteArray bytes = cp1252::encode(text);
    // The length field grows beyond two digits only for passwords of 256 characters or more,
    // which the fields that feed this never allow; keep every digit rather than wrap it.
    QString out = QString::number(bytes.size(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
    for (char c : bytes)
        out += hex2(int(quint8(c)) - 11);
    while (out.size() < 2 * width) {
        const int r = randomByte ? randomByte() : int(QRandomGenerator::global()->bounded(32, 96));
        out += hex2(r);
    }
    return out;
}

std::optional<QString> DecodePassword(const QString &encoded)
{
    if (encoded.size() < 2)
        return std::nullopt;
    const int length = parseHex2(encoded, 0);
    if (length < 0 || encoded.size() < 2 + 2 * length)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(length);
    for (int i = 0; i < length; ++i) {
        const int v = parseHex2(encoded, 2 + 2 * i);
        if (v < 0)
            return std::nullopt;
        bytes.append(char((v + 11) & 0xFF));
    }
    return cp1252::decode(bytes);
}
