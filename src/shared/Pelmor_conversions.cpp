/*
 * Converts between text and numbers, dates, times and booleans in three styles: a screen style
 * taken from a ScreenFormat (ScreenFormat::current() for overloads that omit it), a fixed XML
 * style and a comma-decimal style. Every number read goes through the strict parseCNumber. Dates
 * are read by scanDate and scanTime, joined by scanDateTime, and TryEncodeDateTime turns the parts
 * into a TDateTime. Try functions report failure by returning false, and the others throw
 * EConvertError. The file also builds HTML table cells for numbers and checks IMO numbers.
 */
#include "Pelmor_conversions.h"

#include "Pelmor_dialogs.h"
#include "clock.h"

#include <QDomElement>
#include <charconv>
#include <cmath>
#include <string>

namespace {

// Empty text fails, so an empty piece, such as the one between two adjacent separators, is
// rejected; only ASCII 0-9 count.
bool allDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// A C-locale number: [+-]digits[.digits][e[+-]digits], at least one digit in the mantissa.
bool parseCNumber(const QString &text, double &value)
{
    // The sign is stepped over and left out of the text given to std::from_chars, which takes no
    // '+', then put back at the end. Example: " -1.5e3 " is trimmed, "1.5e3" parses to 1500, and
    // -1500 is returned; ".5" and "5." pass, while ".", "1e" and "1.5x" fail.
    const QString t = text.trimmed();
    int i = 0;
    const int n = t.size();
    if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        ++i;
    const int mantissaStart = i;
    int digits = 0;
    // isDigit alone would let non-ASCII digits through, which from_chars cannot read.
    while (i < n && t[i].isDigit() && t[i].unicode() < 128) { ++i; ++digits; }
    if (i < n && t[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && t[i].isDigit() && t[i].unicode() < 128) { ++i; ++digits; }
    }
    if (digits == 0)
        return false;
    if (i < n && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
            ++i;
        if (!(i < n && t[i].isDigit() && t[i].unicode() < 128))
            return false;
        while (i < n && t[i].isDigit() && t[i].unicode() < 128)
            ++i;
    }
    // Anything left after the number, even one character, rejects the whole text.
    if (i != n)
        return false;
    const std::string s = t.mid(mantissaStart).toStdString();
    double parsed = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), parsed);
    // A value beyond the double range fails here through the error code or the finiteness check,
    // instead of giving infinity.
    if (res.ec != std::errc() || !std::isfinite(parsed))
        return false;
    value = (n > 0 && t[0] == QLatin1Char('-')) ? -parsed : parsed;
    return true;
}

enum class DateOrder { DMY, MDY, YMD };

DateOrder orderOf(const QString &shortDateFormat)
{
    // The first 'd', 'm' and 'y' in the format decide: "yyyy-mm-dd" gives YMD, "m/d/yyyy" gives
    // MDY, and "dd.mm.yyyy", or a format with none of these letters, gives DMY.
    const QString f = shortDateFormat.toLower();
    const int d = f.indexOf(QLatin1Char('d')), m = f.indexOf(QLatin1Char('m')), y = f.indexOf(QLatin1Char('y'));
    if (y >= 0 && (d < 0 || y < d) && (m < 0 || y < m))
        return DateOrder::YMD;
    if (m >= 0 && d >= 0 && m < d)
        return DateOrder::MDY;
    return DateOrder::DMY;
}

// Two-digit years fall within fifty years before and after this year.
int expandYear(int year, int digits)
{
    // Only the count of written digits matters, so "0045" stays year 45 while "45" is expanded.
    if (digits > 2)
        return year;
    // The result lies from base to base plus 99: with base 1980, 45 first becomes 1945, which is
    // below the base and so moves to 2045, while 85 stays 1985.
    const int base = Clock::today().year() - 50;
    year += base / 100 * 100;
    if (year < base)
        year += 100;
    return year;
}

bool scanDate(QStringView s, DateOrder order, QChar separator, int &year, int &month, int &day)
{
    const auto pieces = s.split(separator);
    if (pieces.size() < 2 || pieces.size() > 3)
        return false;
    for (auto p : pieces)
        if (!allDigits(p) || p.size() > 4)
            return false;
    // With two pieces, YMD and MDY both read month then day, and DMY reads day then month.
    if (pieces.size() == 2) { // no year: this year
        if (order == DateOrder::MDY) {
            month = pieces[0].toInt();
            day = pieces[1].toInt();
        } else {
            day = order == DateOrder::DMY ? pieces[0].toInt() : pieces[1].toInt();
            month = order == DateOrder::DMY ? pieces[1].toInt() : pieces[0].toInt();
        }
        year = Clock::today().year();
        return true;
    }
    // Pieces are only checked for digits and length here; whether month and day form a real date
    // is left to the encoding step after this.
    QStringView y;
    switch (order) {
    case DateOrder::DMY: day = pieces[0].toInt(); month = pieces[1].toInt(); y = pieces[2]; break;
    case DateOrder::MDY: month = pieces[0].toInt(); day = pieces[1].toInt(); y = pieces[2]; break;
    case DateOrder::YMD: y = pieces[0]; month = pieces[1].toInt(); day = pieces[2].toInt(); break;
    }
    year = expandYear(y.toInt(), int(y.size()));
    return true;
}

// h:n[:s[.z]]
bool scanTime(QStringView s, QChar separator, int &hour, int &minute, int &second, int &msec)
{
    // Zeroed first so that a time without seconds or fraction leaves those parts at zero.
    hour = minute = second = msec = 0;
    auto pieces = s.split(separator);
    if (pieces.size() < 2 || pieces.size() > 3)
        return false;
    QStringView last = pieces.last();
    const int dot = last.indexOf(QLatin1Char('.'));
    // A fraction is only taken off the seconds; a dot in the minutes fails the digit check below.
    if (pieces.size() == 3 && dot >= 0) {
        const QStringView ms = last.mid(dot + 1);
        if (!allDigits(ms) || ms.size() > 3)
            return false;
        // The fraction is read as decimal places: ".5" gives 500 ms, ".05" gives 50, ".123" gives
        // 123.
        msec = ms.toInt() * (ms.size() == 1 ? 100 : ms.size() == 2 ? 10 : 1);
        pieces.last() = last.left(dot);
    }
    for (auto p : pieces)
        if (!allDigits(p) || p.size() > 2)
            return false;
    hour = pieces[0].toInt();
    minute = pieces[1].toInt();
    if (pieces.size() == 3)
        second = pieces[2].toInt();
    return true;
}

bool scanDateTime(const QString &text, DateOrder order, QChar dateSeparator, QChar timeSeparator,
                  TDateTime &value)
{
    const QString t = text.trimmed();
    // Only the first blank splits date from time; the time part is trimmed, so extra blanks
    // between them are allowed. With no blank the time is midnight.
    const int blank = t.indexOf(QLatin1Char(' '));
    const QStringView datePart = blank < 0 ? QStringView(t) : QStringView(t).left(blank);
    int year, month, day, hour = 0, minute = 0, second = 0, msec = 0;
    if (!scanDate(datePart, order, dateSeparator, year, month, day))
        return false;
    if (blank >= 0 && !scanTime(QStringView(t).mid(blank + 1).trimmed(), timeSeparator, hour, minute, second, msec))
        return false;
    return TryEncodeDateTime(year, month, day, hour, minute, second, msec, value);
}

EConvertError dateError(const QString &text)
{
    return EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
}

} // namespace

QString FormatNumber(int decimals, double value)
{
    return FormatNumber(decimals, value, ScreenFormat::current());
}

QString FormatNumber(int decimals, double value, const ScreenFormat &format)
{
    return JoinDecimalText(ToDecimalText(value, decimals), format.decimalSeparator, format.thousandSeparator);
}

double AbsDiff(double a, double b)
{
    // The equality shortcut gives 0 for two equal infinities, where the subtraction would give
    // NaN.
    return a == b ? 0.0 : std::fabs(a - b);
}

QString FormatDateDMY(const QString &timeFormat, TDateTime value)
{
    return FormatDateDMY(timeFormat, value, ScreenFormat::current());
}

QString FormatDateDMY(const QString &timeFormat, TDateTime value, const ScreenFormat &format)
{
    // The quoted "-" is a literal, so the format's date separator is not used; any time part
    // follows after one blank.
    QString pattern = QStringLiteral("dd\"-\"mm\"-\"yyyy");
    if (!timeFormat.isEmpty())
        pattern += QLatin1Char(' ') + timeFormat;
    return FormatDateTimePattern(pattern, value, format);
}

TDateTime StrToDateTimeDMY(const QString &text, const QString &timeFormat)
{
    return StrToDateTimeDMY(text, timeFormat, ScreenFormat::current());
}

TDateTime StrToDateTimeDMY(const QString &text, const QString &timeFormat, const ScreenFormat &format)
{
    // Reading needs no pattern: the date is DMY with "-", as FormatDateDMY writes it, and the time
    // is any h:n[:s[.z]] using the format's time separator.
    Q_UNUSED(timeFormat);
    TDateTime value = 0;
    if (!scanDateTime(text, DateOrder::DMY, QLatin1Char('-'), format.timeSeparator, value))
        throw dateError(text);
    return value;
}

bool TryStrToDateTime(const QString &text, TDateTime &value, const ScreenFormat &format)
{
    return scanDateTime(text, orderOf(format.shortDateFormat), format.dateSeparator, format.timeSeparator, value);
}

bool TryStrToDateTime(const QString &text, TDateTime &value)
{
    return TryStrToDateTime(text, value, ScreenFormat::current());
}

QString XmlDate(bool withTime, TDateTime value)
{
    static const ScreenFormat xml; // only its ":" matters here, and it never changes
    return FormatDateTimePattern(withTime ? QStringLiteral("yyyy\"-\"mm\"-\"dd\"T\"hh\":\"nn\":\"ss")
                                          : QStringLiteral("yyyy\"-\"mm\"-\"dd"),
                                 value, xml);
}

QString XmlDateTime(TDateTime value) { return XmlDate(true, value); }

TDateTime ParseXmlDateTime(const QString &text)
{
    const QString t = text.trimmed();
    // Blank text gives 0 rather than an error.
    if (t.isEmpty())
        return 0;
    const int tPos = t.indexOf(QLatin1Char('T'));
    const QStringView datePart = tPos < 0 ? QStringView(t) : QStringView(t).left(tPos);
    int year, month, day;
    TDateTime date = 0;
    // A two-digit year is expanded here just as in screen dates.
    if (!scanDate(datePart, DateOrder::YMD, QLatin1Char('-'), year, month, day)
        || !TryEncodeDateTime(year, month, day, 0, 0, 0, 0, date))
        throw dateError(text);
    if (tPos < 0)
        return date;
    int hour, minute, second, msec;
    TDateTime time = 0;
    // Only the eight characters after 'T' are read, so a fraction or zone suffix after hh:nn:ss is
    // ignored, and milliseconds are dropped. The time is encoded with the fixed date 1899-12-30.
    if (!scanTime(QStringView(t).mid(tPos + 1, 8), QLatin1Char(':'), hour, minute, second, msec)
        || !TryEncodeDateTime(1899, 12, 30, hour, minute, second, 0, time))
        throw dateError(text);
    // A negative date has the time taken away instead of added, so in both cases the time moves
    // the value further from zero.
    return date < 0 ? date - time : date + time;
}

QString XmlNumber(int decimals, double value)
{
    return JoinDecimalText(ToDecimalText(value, decimals), QLatin1Char('.'), QChar());
}

QString XmlNumber2(double value) { return XmlNumber(2, value); }

double ParseXmlNumber(const QString &text)
{
    // Blank text reads as 0; any other text must be a complete C-locale number, or an error is
    // thrown.
    if (text.trimmed().isEmpty())
        return 0;
    double value = 0;
    if (!parseCNumber(text, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
}

QString XmlBool(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

bool ParseXmlBool(const QString &text)
{
    // Case matters and nothing fails: "True", "yes" and "0" all give false.
    const QString t = text.trimmed();
    return t == QLatin1String("true") || t == QLatin1String("1");
}

bool TryReadNumber(const QString &text, QChar decimalSeparator, QChar thousandSeparator, double &value)
{
    QString c = text.trimmed();
    // Thousand separators are removed wherever they stand, not only between groups of three
    // digits: with ".", "1.2.3" reads as 123.
    if (!thousandSeparator.isNull())
        c.remove(thousandSeparator);
    // Only the decimal separator may stand for the point: a point left in the text is an error
    // unless it is the decimal separator itself.
    if (decimalSeparator != QLatin1Char('.')) {
        // Example from TryParseCommaNumber: "1.234,5" loses its "." and becomes "1234,5", then the
        // comma becomes a point, giving 1234.5. When the thousand separator is ".", this check
        // never trips, because the points are already gone.
        if (c.contains(QLatin1Char('.')))
            return false;
        c.replace(decimalSeparator, QLatin1Char('.'));
    }
    return parseCNumber(c, value);
}

bool TryParseCommaNumber(double &value, const QString &text, bool showError)
{
    // Blank text fails without a dialog, whatever showError says.
    if (text.trimmed().isEmpty())
        return false;
    if (TryReadNumber(text, QLatin1Char(','), QLatin1Char('.'), value))
        return true;
    if (showError)
        ShowErrorDialog(QStringLiteral("Invalid floatvalue: ") + text, QStringLiteral("Feilboð"));
    return false;
}

QString FormatCommaNumber(int decimals, double value)
{
    return JoinDecimalText(ToDecimalText(value, decimals), QLatin1Char(','), QLatin1Char('.'));
}

void SetXmlAttribute(QDomElement &node, const QString &name, const QString &value)
{
    node.setAttribute(name, value);
}

bool TryStrToInt(const QString &text, int &value)
{
    int i = 0;
    const int n = text.size();
    // Only leading blanks are skipped; a blank after the sign or at the end fails the digit check.
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    const QStringView digits = QStringView(text).mid(i);
    if (!allDigits(digits))
        return false;
    bool ok = false;
    // toLongLong fails on more digits than 64 bits hold, so such text fails rather than wrapping
    // around.
    const qint64 v = digits.toLongLong(&ok);
    // A negative number may go one further, so "-2147483648" is accepted and "2147483648" is
    // rejected.
    if (!ok || v > qint64(2147483647) + (negative ? 1 : 0))
        return false;
    value = int(negative ? -v : v);
    return true;
}

int StrToInt(const QString &text)
{
    int value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

QString HtmlNumberCell(bool bold, int decimals, const QString &cssClass, double value)
{
    return HtmlNumberCell(bold, decimals, cssClass, value, ScreenFormat::current());
}

QString HtmlNumberCell(bool bold, int decimals, const QString &cssClass, double value, const ScreenFormat &format)
{
    const QString classAttribute = cssClass.isEmpty() ? QString() : QStringLiteral("class=\"%1\"").arg(cssClass);
    // A zero value gives an empty cell with neither a number nor right alignment.
    if (value == 0)
        return QStringLiteral("<td ") + classAttribute + QStringLiteral(">&nbsp;</td>");
    const QString number = FormatNumber(decimals, value, format);
    return QStringLiteral("<td align = \"right\" ") + classAttribute + QLatin1Char('>')
        + (bold ? QStringLiteral("<b>") + number + QStringLiteral("</b>") : number) + QStringLiteral("</td>");
}

QString CheckIMONumber(int number)
{
    // The length is that of the written number, sign included, so 0 and short negative numbers get the
    // length message; a seven-character negative number is the right length but never a ship's number
    // (a "-" would otherwise be taken as a digit in the check sum).
    const QString digits = QString::number(number);
    if (digits.size() != 7)
        return QStringLiteral("Longdin á einum IMO nummarið eigur at verða %1 tøl.").arg(7);
    if (number < 0)
        return QStringLiteral("IMO nummar er skeivt.");
    // The first six digits are weighted 7 down to 2, and the last digit of the sum must equal the
    // seventh digit: for 9074729, 63+0+35+16+21+4 = 139, whose last digit 9 matches.
    int sum = 0;
    for (int i = 0; i < 6; ++i)
        sum += (7 - i) * digits[i].digitValue();
    return sum % 10 == digits[6].digitValue() ? QString() : QStringLiteral("IMO nummar er skeivt.");
}
