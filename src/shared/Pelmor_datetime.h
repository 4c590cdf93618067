#pragma once
// The date-time value of both programs: days since 30 December 1899 with the time of day as the
// fraction, as on the wire and in the files. 0 means "not set". There are no time zones here: a
// value is a wall-clock date and time, and this file is the one place that turns it into Qt
// types and back.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

struct ScreenFormat;

using TDateTime = double;

// Wall-clock conversions. Values before the epoch keep the time of day as the absolute fraction
// (-1.25 is 29 December 1899 06:00), as the stored values do. The time is rounded to the
// millisecond. An invalid QDate/QDateTime gives 0.
QDate DateTimeToQDate(TDateTime value);
QTime DateTimeToQTime(TDateTime value);
QDateTime DateTimeToQDateTime(TDateTime value); // local time, fields taken as they are
TDateTime QDateToDateTime(const QDate &date);
TDateTime QDateTimeToDateTime(const QDateTime &dateTime); // reads date() and time(), no zone shift
TDateTime QDateTimeToDateTime(const QDate &date, const QTime &time);

// Builds a value from its fields; false (and value untouched) when they make no valid date/time.
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime &value);
// The whole days of a value (the time cut off) and the time of day alone.
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);
// "Now" and "today" from the injectable clock.
TDateTime NowDateTime();
TDateTime TodayDateTime();

// Formats a value with the date patterns of the programs' file names and logs (not Qt's): yyyy/yy, m/mm (minutes right after an
// h/hh, otherwise month), d/dd, ddddd (short date), h/hh, n/nn, s/ss, z/zzz; ":" prints the
// format's time separator and "/" its date separator; text in single or double quotes is copied.
// So "yyyymmddhhnnssms" gives year to second and then the month and the second without leading
// zeros. An empty pattern gives DateTimeToStr.
QString FormatDateTimePattern(const QString &pattern, TDateTime value);
QString FormatDateTimePattern(const QString &pattern, TDateTime value, const ScreenFormat &format);

// The screen texts: short date, and short date plus long time when the time is not midnight.
QString DateToStr(TDateTime value);
QString DateToStr(TDateTime value, const ScreenFormat &format);
QString DateTimeToStr(TDateTime value);
QString DateTimeToStr(TDateTime value, const ScreenFormat &format);
