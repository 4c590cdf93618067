/*
 * Holds the process-wide current ScreenFormat and turns doubles into decimal text without any
 * locale. ToDecimalText takes 15 significant digits from std::to_chars, rounds them half away from
 * zero at the asked decimal, and returns sign, whole digits and fraction digits apart.
 * JoinDecimalText lays these parts out with the chosen separators. RoundHalfAway reads them back
 * as a double with std::from_chars.
 */
#include "Pelmor_screenformat.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

// A function-local static, built with the default format on first use; current() returns a
// reference to it, so a later setCurrent or reset changes what earlier callers see.
ScreenFormat &held()
{
    static ScreenFormat format;
    return format;
}

// Decimals outside 0..18 are pulled into that range.
int clampDecimals(int decimals) { return decimals < 0 ? 0 : (decimals > 18 ? 18 : decimals); }

// The value as 15 significant decimal digits: digits "d0d1...d14" and the power of ten of d0.
// Exact decimal conversion (to_chars), free of any locale.
void significantDigits(double value, std::string &digits, int &exponent)
{
    char buffer[64];
    // Precision 14 in scientific form gives one digit, the point and 14 more: 1234.5 gives
    // "1.23450000000000e+03", so digits "123450000000000" and exponent 3.
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                   std::chars_format::scientific, 14);
    const std::string text(buffer, res.ptr);
    const auto e = text.find('e');
    digits.clear();
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.')
            digits.push_back(text[i]);
    exponent = std::stoi(text.substr(e + 1));
}

} // namespace

const ScreenFormat &ScreenFormat::current() { return held(); }
void ScreenFormat::setCurrent(const ScreenFormat &format) { held() = format; }
void ScreenFormat::reset() { held() = ScreenFormat(); }

DecimalText ToDecimalText(double value, int decimals)
{
    decimals = clampDecimals(decimals);
    DecimalText out;
    if (std::isnan(value)) {
        out.whole = QStringLiteral("NAN");
        return out;
    }
    if (std::isinf(value)) {
        out.negative = value < 0;
        out.whole = QStringLiteral("INF");
        return out;
    }
    // Zero, including -0.0, gives "0" with the asked number of zero decimals and no sign.
    if (value == 0) {
        out.whole = QStringLiteral("0");
        out.fraction = QString(decimals, QLatin1Char('0'));
        return out;
    }

    std::string digits;
    int exponent = 0;
    significantDigits(value, digits, exponent);
    // Digits before the point, then the number of digits kept after rounding.
    int wholeDigits = exponent + 1;
    const int keep = wholeDigits + decimals;
    std::string kept;
    // For 0.0004 at 2 decimals the exponent is -4, so keep is -1 and the result is 0.00. For 0.006
    // keep is 0, the else branch sees the digit 6, carries into an empty string and gives "1",
    // that is 0.01.
    if (keep < 0) {
        kept.clear(); // far below the last decimal: rounds to zero
    } else if (keep >= int(digits.size())) {
        // Precision beyond 15 significant digits is filled with zeros rather than taken from the
        // binary value.
        kept = digits + std::string(keep - digits.size(), '0');
    } else {
        kept = digits.substr(0, keep);
        // Rounding on the 15 significant digits hides the binary error: 9.995 reads as
        // "999500000000000", so at 2 decimals "999" carries to "1000" and the text is 10.00.
        if (digits[keep] >= '5') { // half away from zero on the decimal digits
            int i = keep - 1;
            for (; i >= 0; --i) {
                if (kept[i] == '9') {
                    kept[i] = '0';
                } else {
                    ++kept[i];
                    break;
                }
            }
            if (i < 0) {
                kept.insert(kept.begin(), '1');
                ++wholeDigits;
            }
        }
    }

    // Lay the kept digits out around the point.
    std::string whole, fraction;
    // For 0.01 at 2 decimals kept is "1", keptWhole is -1, and the fraction becomes "0" + "1" =
    // "01".
    const int keptWhole = int(kept.size()) - decimals; // may be <= 0
    if (keptWhole > 0) {
        whole = kept.substr(0, keptWhole);
        fraction = kept.substr(keptWhole);
    } else {
        whole = "0";
        fraction = std::string(-keptWhole, '0') + kept;
    }
    if (int(fraction.size()) > decimals) // kept was empty and keep < 0
        fraction = fraction.substr(fraction.size() - decimals);
    while (int(fraction.size()) < decimals)
        fraction.insert(fraction.begin(), '0');
    // The whole part loses leading zeros and is "0" when it has no other digit.
    const auto firstNonZero = whole.find_first_not_of('0');
    whole = firstNonZero == std::string::npos ? "0" : whole.substr(firstNonZero);

    out.whole = QString::fromLatin1(whole.data(), int(whole.size()));
    out.fraction = QString::fromLatin1(fraction.data(), int(fraction.size()));
    // A value that rounds to all zeros loses its sign, so -0.001 at 2 decimals is "0.00", not
    // "-0.00".
    const bool zero = whole == "0" && fraction.find_first_not_of('0') == std::string::npos;
    out.negative = value < 0 && !zero;
    return out;
}

QString JoinDecimalText(const DecimalText &parts, QChar decimalSeparator, QChar thousandSeparator)
{
    QString text;
    if (parts.negative)
        text += QLatin1Char('-');
    // Grouping runs from the right: "1234567" gives "1" then ",234" and ",567", while "123456" has
    // no lead group and no separator before its first three digits.
    if (thousandSeparator.isNull() || parts.whole.size() <= 3) {
        text += parts.whole;
    } else {
        const int lead = parts.whole.size() % 3;
        if (lead)
            text += parts.whole.left(lead);
        for (int i = lead; i < parts.whole.size(); i += 3) {
            if (i)
                text += thousandSeparator;
            text += QStringView(parts.whole).mid(i, 3);
        }
    }
    // Without decimals there is no decimal separator at all.
    if (!parts.fraction.isEmpty())
        text += decimalSeparator + parts.fraction;
    return text;
}

double RoundHalfAway(double value, int decimals)
{
    // NaN, infinity and zero come back as they are, so -0.0 keeps its sign.
    if (!std::isfinite(value) || value == 0)
        return value;
    const DecimalText parts = ToDecimalText(value, decimals);
    std::string text = parts.whole.toStdString();
    if (!parts.fraction.isEmpty())
        text += "." + parts.fraction.toStdString();
    double result = 0;
    // The text is the unsigned magnitude in C-locale form and the sign is put back afterwards:
    // RoundHalfAway(-2.5, 0) reads "3" and returns -3.
    std::from_chars(text.data(), text.data() + text.size(), result);
    return parts.negative ? -result : result;
}
