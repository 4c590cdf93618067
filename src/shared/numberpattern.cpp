/*
 * Splits a pattern into prefix, picture and suffix, and reads from the picture how many digits
 * must or may appear and whether to group. It then rounds through ToDecimalText and trims or pads
 * the digits before joining them with the screen format's separators.
 */
#include "numberpattern.h"

namespace {

bool isPictureChar(QChar c)
{
    return c == QLatin1Char('#') || c == QLatin1Char('0') || c == QLatin1Char(',') || c == QLatin1Char('.');
}

} // namespace

QString FormatPattern(const QString &pattern, double value, const ScreenFormat &format)
{
    // The picture is only the first run of picture characters; a later '#', '0', ',' or '.' stays
    // in the suffix as literal text.
    qsizetype begin = 0;
    while (begin < pattern.size() && !isPictureChar(pattern.at(begin)))
        ++begin;
    qsizetype end = begin;
    while (end < pattern.size() && isPictureChar(pattern.at(end)))
        ++end;
    const QStringView prefix = QStringView(pattern).left(begin);
    const QStringView picture = QStringView(pattern).mid(begin, end - begin);
    const QStringView suffix = QStringView(pattern).mid(end);

    const qsizetype point = picture.indexOf(QLatin1Char('.'));
    const QStringView wholePicture = point < 0 ? picture : picture.left(point);
    const QStringView fractionPicture = point < 0 ? QStringView() : picture.mid(point + 1);
    const bool grouped = wholePicture.contains(QLatin1Char(','));
    const int minWhole = int(wholePicture.count(QLatin1Char('0')));
    const int minDecimals = int(fractionPicture.count(QLatin1Char('0')));
    const int maxDecimals = minDecimals + int(fractionPicture.count(QLatin1Char('#')));

    DecimalText parts = ToDecimalText(value, maxDecimals);
    while (parts.fraction.size() > minDecimals && parts.fraction.endsWith(QLatin1Char('0')))
        parts.fraction.chop(1);
    // With "#,###", minWhole is 0, so 0.4 rounds to whole "0", which is cleared, and with no
    // fraction the result is empty; "#,###0" keeps the "0".
    if (parts.whole == QLatin1String("0") && minWhole == 0)
        parts.whole.clear();
    while (parts.whole.size() < minWhole)
        parts.whole.prepend(QLatin1Char('0'));
    if (parts.whole.isEmpty() && parts.fraction.isEmpty())
        return QString();
    const QString digits = JoinDecimalText(parts, format.decimalSeparator, grouped ? format.thousandSeparator : QChar());
    return prefix.toString() + digits + suffix.toString();
}
