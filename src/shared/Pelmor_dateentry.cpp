/*
 * Turns short typed date entries into complete screen date-time texts. ParseDateEntryAt cuts the
 * trimmed text at its first blank into a date part and a time part. It reads the time by separator
 * or by digit count, and the date by its length and the position of its first dash, taking a
 * missing month or year from the reference. The fields are then built with TryEncodeDateTime and
 * printed with DateTimeToStr. TryDateEntry and DateEntryToField read that screen text back through
 * TryStrToDateTime and turn every exception into false.
 */
#include "Pelmor_dateentry.h"

#include "Pelmor_conversions.h"
#include "Pelmor_screenformat.h"
#include "clock.h"

namespace {

// Positions count from 1 as in the table below; StrToInt raises EConvertError when the piece is
// not a number, so "0x06" raises rather than giving a date.
int piece(const QString &s, int from, int count) // positions count from 1
{
    return StrToInt(s.mid(from - 1, count));
}

} // namespace

int PivotYear(int twoDigitYear)
{
    // The pivot is 80: 79 gives 2079 and 80 gives 1980.
    return twoDigitYear < 80 ? 2000 + twoDigitYear : 1900 + twoDigitYear;
}

QString ParseDateEntryAt(const QString &text, TDateTime reference)
{
    return ParseDateEntryAt(text, reference, ScreenFormat::current());
}

QString ParseDateEntryAt(const QString &text, TDateTime reference, const ScreenFormat &format)
{
    // Only the reference's month and year are used, to fill entries that leave them out.
    const QDate ref = DateTimeToQDate(reference);
    int hour = 0, minute = 0, second = 0;
    int day = 0, month = 0, year = 0;

    const QString trimmed = text.trimmed();
    QString datePart = text;
    QString timePart;
    bool hasTime = false;
    // Only the first blank splits: everything after it (up to 500 characters) is the time, so
    // "03-06-2010 14 30" has the time text "14 30".
    const int blank = trimmed.indexOf(QLatin1Char(' '));
    if (blank >= 0) {
        datePart = trimmed.left(blank).trimmed();
        timePart = trimmed.mid(blank + 1, 500).trimmed();
        hasTime = true;
    }

    if (hasTime) {
        QChar separator;
        // The format's own time separator wins over "." and ":", so a format using "." and a text
        // "14.30" agree.
        if (timePart.contains(format.timeSeparator))
            separator = format.timeSeparator;
        else if (timePart.contains(QLatin1Char('.')))
            separator = QLatin1Char('.');
        else if (timePart.contains(QLatin1Char(':')))
            separator = QLatin1Char(':');
        if (!separator.isNull()) {
            // Pieces that are not numbers count as 0 rather than failing ("14:xx" is 14:00), and
            // any pieces after the third are ignored.
            const QStringList pieces = (timePart + separator).split(separator);
            int *fields[] = {&hour, &minute, &second};
            for (int i = 0; i < 3 && i < pieces.size(); ++i) {
                int v = 0;
                *fields[i] = TryStrToInt(pieces[i].trimmed(), v) ? v : 0;
            }
        } else {
            // Without a separator the digits are read in pairs from the left: "9" is 09:00, "143"
            // is 14:03, "1430" is 14:30 and "143005" is 14:30:05.
            switch (timePart.size()) {
            case 1: case 2:
                hour = StrToInt(timePart);
                break;
            case 3: case 4:
                hour = piece(timePart, 1, 2);
                minute = StrToInt(timePart.mid(2));
                break;
            case 5: case 6:
                hour = piece(timePart, 1, 2);
                minute = piece(timePart, 3, 2);
                second = StrToInt(timePart.mid(4));
                break;
            default: // no such time: every complete date becomes impossible
                hour = 25;
                minute = 61;
                second = 61;
                break;
            }
        }
    }

    // A part that has letters is a day word. Any time typed after it is dropped, and the result is
    // a date without time.
    if (datePart.toUpper() != datePart.toLower()) {
        const QString word = datePart.toUpper();
        int offset = 0;
        if (word == QLatin1String("F"))
            offset = -2;
        else if (word == QLatin1String("G"))
            offset = -1;
        else if (word == QLatin1String("D"))
            offset = 0;
        else if (word == QLatin1String("M"))
            offset = 1;
        else if (word == QLatin1String("O"))
            offset = 2;
        else
            throw EAbort();
        // The offset counts from the clock's today, not from the reference, so ParseDateEntryAt
        // gives the same answer for a letter whatever reference it gets.
        return DateToStr(QDateToDateTime(Clock::today().addDays(offset)), format);
    }

    const int length = datePart.size();
    // A value of 3 means the text starts "dd-". Shapes such as "3-6-2010" or a seven-character
    // text match no branch and leave the fields at 0.
    const int dash = datePart.indexOf(QLatin1Char('-')) + 1; // 0: none
    if (length == 1) {
        day = StrToInt(datePart);
        month = ref.month();
        year = ref.year();
    } else if (length == 2 && dash == 0) {
        day = piece(datePart, 1, 2);
        month = ref.month();
        year = ref.year();
    } else if (length == 4 && dash == 0) {
        day = piece(datePart, 1, 2);
        month = piece(datePart, 3, 2);
        year = ref.year();
    } else if (length == 6 && dash == 0) {
        day = piece(datePart, 1, 2);
        month = piece(datePart, 3, 2);
        year = PivotYear(piece(datePart, 5, 2));
    } else if (length == 8 && dash == 0) {
        day = piece(datePart, 1, 2);
        month = piece(datePart, 3, 2);
        year = piece(datePart, 5, 4);
    } else if (length == 5 && dash == 3) {
        day = piece(datePart, 1, 2);
        month = piece(datePart, 4, 2);
        year = ref.year();
    } else if (length == 8 && dash == 3) {
        day = piece(datePart, 1, 2);
        month = piece(datePart, 4, 2);
        year = PivotYear(piece(datePart, 7, 2));
    } else if (length == 10 && dash == 3) {
        day = piece(datePart, 1, 2);
        month = piece(datePart, 4, 2);
        year = piece(datePart, 7, 4);
    }

    // The original text, untrimmed, comes back when any field is 0, which also covers a typed "00"
    // day or month.
    if (day == 0 || month == 0 || year == 0)
        return text;
    TDateTime value = 0;
    // Fields that make no real date or time, such as 31-02 or the hour 25 set above, raise here
    // instead of returning the text.
    if (!TryEncodeDateTime(year, month, day, hour, minute, second, 0, value))
        throw EAppError(QStringLiteral("Skeiv dagfesting: ") + datePart);
    return DateTimeToStr(value, format);
}

QString ParseDateEntry(const QString &text)
{
    return ParseDateEntry(text, ScreenFormat::current());
}

QString ParseDateEntry(const QString &text, const ScreenFormat &format)
{
    // Now from the injectable clock is the reference, so tests that set the clock fix the month
    // and year filled in.
    return ParseDateEntryAt(text, NowDateTime(), format);
}

bool TryDateEntry(const QString &text, TDateTime &value, const ScreenFormat &format)
{
    try {
        // EAbort, EAppError and EConvertError all derive from std::runtime_error, so unknown
        // words, impossible dates and non-numbers all end as false here. Text that ParseDateEntry
        // hands back unchanged is still tried as a screen date.
        return TryStrToDateTime(ParseDateEntry(text, format), value, format);
    } catch (const std::exception &) {
        return false; // an invalid typed date simply stays as typed
    }
}

bool DateEntryToField(TDateTime &field, const QString &text, bool withTime)
{
    return DateEntryToField(field, text, withTime, ScreenFormat::current());
}

bool DateEntryToField(TDateTime &field, const QString &text, bool withTime, const ScreenFormat &format)
{
    TDateTime value = 0;
    if (!TryDateEntry(text, value, format))
        return false;
    // DateOf cuts toward zero, so a value before the epoch keeps its own day rather than moving
    // one day back.
    field = withTime ? value : DateOf(value);
    return true;
}
