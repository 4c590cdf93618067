/*
 * Converts the TDateTime double to and from Qt's date and time types, builds values from their
 * fields, and formats them with the programs' pattern language. The private split is the one place
 * that decodes a value into day and milliseconds; every reading conversion goes through it, so its
 * rounding and its handling of negative values hold everywhere. DateToStr and DateTimeToStr are
 * FormatDateTimePattern run with the ScreenFormat's short date and long time patterns.
 */
#include "Pelmor_datetime.h"

#include "Pelmor_screenformat.h"
#include "clock.h"

#include <cmath>

namespace {

// Day 0 of every value; QDate::addDays and daysTo against it give the whole part.
const QDate kEpoch(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;

// Splits a value into its calendar day (counted from the epoch) and the milliseconds of the day.
void split(TDateTime value, qint64 &day, qint64 &ms)
{
    // Such values, and NaN or infinity, read as day 0 at 00:00, that is 30-12-1899.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6) { // far outside any calendar we show
        day = 0;
        ms = 0;
        return;
    }
    const double whole = std::trunc(value);
    day = qint64(whole);
    // The fraction is taken as its absolute value, so -1.25 is day -1 with 21600000 ms, 06:00 on
    // 29 December 1899.
    ms = qint64(std::llround(std::fabs(value - whole) * double(kMsPerDay)));
    // For example 0.99999999999 rounds to 86400000 ms and becomes 00:00 of day 1, not an invalid
    // time.
    if (ms >= kMsPerDay) { // rounding reached midnight: the next calendar day
        ms -= kMsPerDay;
        ++day;
    }
}

// pad(7, 2) is "07"; a value wider than the width is not cut.
QString pad(int value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

} // namespace

QDate DateTimeToQDate(TDateTime value)
{
    qint64 day, ms;
    split(value, day, ms);
    return kEpoch.addDays(day);
}

QTime DateTimeToQTime(TDateTime value)
{
    qint64 day, ms;
    split(value, day, ms);
    // split keeps ms below one day, so the int conversion cannot overflow.
    return QTime::fromMSecsSinceStartOfDay(int(ms));
}

QDateTime DateTimeToQDateTime(TDateTime value)
{
    return QDateTime(DateTimeToQDate(value), DateTimeToQTime(value));
}

TDateTime QDateToDateTime(const QDate &date)
{
    return date.isValid() ? double(kEpoch.daysTo(date)) : 0.0;
}

TDateTime QDateTimeToDateTime(const QDate &date, const QTime &time)
{
    if (!date.isValid())
        return 0.0;
    const double day = double(kEpoch.daysTo(date));
    const double fraction = time.isValid() ? double(time.msecsSinceStartOfDay()) / double(kMsPerDay) : 0.0;
    // This mirrors split: before the epoch the fraction is subtracted, so 29 December 1899 06:00
    // gives -1 - 0.25 = -1.25.
    return day < 0 ? day - fraction : day + fraction;
}

TDateTime QDateTimeToDateTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return 0.0;
    return QDateTimeToDateTime(dateTime.date(), dateTime.time());
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime &value)
{
    // Qt accepts years outside 1..9999 and year 0 is meaningless for QDate, so the range is
    // checked first; on false the value is left as it was.
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day)
        || !QTime::isValid(hour, minute, second, msec))
        return false;
    value = QDateTimeToDateTime(QDate(year, month, day), QTime(hour, minute, second, msec));
    return true;
}

// Both cut toward zero: DateOf(-1.25) is -1 and TimeOf(-1.25) is 0.25, matching split.
TDateTime DateOf(TDateTime value) { return std::trunc(value); }
TDateTime TimeOf(TDateTime value) { return std::fabs(value - std::trunc(value)); }

TDateTime NowDateTime() { return QDateTimeToDateTime(Clock::now()); }
TDateTime TodayDateTime() { return QDateToDateTime(Clock::today()); }

QString FormatDateTimePattern(const QString &pattern, TDateTime value)
{
    return FormatDateTimePattern(pattern, value, ScreenFormat::current());
}

QString FormatDateTimePattern(const QString &pattern, TDateTime value, const ScreenFormat &format)
{
    if (pattern.isEmpty())
        return DateTimeToStr(value, format);
    const QDate date = DateTimeToQDate(value);
    const QTime time = DateTimeToQTime(value);
    QString out;
    // Separators and quoted text do not change this, so in "hh:mm" and "hh mm" the "mm" still
    // follows an "h" and prints minutes.
    QChar last; // the last pattern letter, upper case: "m" after "h" means minutes
    int i = 0;
    const int n = pattern.size();
    while (i < n) {
        const QChar c = pattern.at(i);
        // A quote with no closing partner copies the rest of the pattern.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = pattern.indexOf(c, i + 1);
            const int stop = end < 0 ? n : end;
            out += QStringView(pattern).mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        if (c == QLatin1Char(':')) {
            out += format.timeSeparator;
            ++i;
            continue;
        }
        if (c == QLatin1Char('/')) {
            out += format.dateSeparator;
            ++i;
            continue;
        }
        QChar token = c.toUpper();
        if (token < QLatin1Char('A') || token > QLatin1Char('Z')) {
            out += c;
            ++i;
            continue;
        }
        // A run of one letter in either case is one token: "yyyy" has count 4 and "yY" has count
        // 2.
        int count = 1;
        while (i + count < n && pattern.at(i + count).toUpper() == token)
            ++count;
        if (token == QLatin1Char('M') && last == QLatin1Char('H'))
            token = QLatin1Char('N');
        last = token;
        switch (token.toLatin1()) {
        case 'Y':
            // Two or fewer y print the year modulo 100 (2024 gives "24"); three or more print four
            // digits.
            out += count <= 2 ? pad(date.year() % 100, 2) : pad(date.year(), 4);
            break;
        case 'M':
            out += count == 1 ? QString::number(date.month()) : pad(date.month(), 2);
            break;
        case 'D':
            // Four d still print the two-digit day; only five or more expand to the short date
            // pattern.
            if (count >= 5) {
                out += FormatDateTimePattern(format.shortDateFormat, value, format);
                break;
            }
            out += count == 1 ? QString::number(date.day()) : pad(date.day(), 2);
            break;
        case 'H':
            out += count == 1 ? QString::number(time.hour()) : pad(time.hour(), 2);
            break;
        case 'N':
            out += count == 1 ? QString::number(time.minute()) : pad(time.minute(), 2);
            break;
        case 'S':
            out += count == 1 ? QString::number(time.second()) : pad(time.second(), 2);
            break;
        case 'Z':
            // "z" and "zz" print the milliseconds without padding; "zzz" pads them to three
            // digits.
            out += count < 3 ? QString::number(time.msec()) : pad(time.msec(), 3);
            break;
        default: // letters without a meaning are copied as they stand
            out += QStringView(pattern).mid(i, count);
            break;
        }
        i += count;
    }
    return out;
}

QString DateToStr(TDateTime value) { return DateToStr(value, ScreenFormat::current()); }

QString DateToStr(TDateTime value, const ScreenFormat &format)
{
    return FormatDateTimePattern(format.shortDateFormat, value, format);
}

QString DateTimeToStr(TDateTime value) { return DateTimeToStr(value, ScreenFormat::current()); }

QString DateTimeToStr(TDateTime value, const ScreenFormat &format)
{
    QString text = DateToStr(value, format);
    // The test is on the rounded milliseconds, so a value within half a millisecond of midnight
    // shows the date alone.
    if (DateTimeToQTime(value).msecsSinceStartOfDay() != 0)
        text += QLatin1Char(' ') + FormatDateTimePattern(format.longTimeFormat, value, format);
    return text;
}
