#pragma once
// Dates typed in short forms: "3" is the 3rd of the reference month, "0306" the 3rd of June,
// "030611" 2011, "03-06-2010 1430" with a time, and the letters F, G, D, M, O for the day before
// yesterday, yesterday, today, tomorrow and the day after tomorrow.
#include "Pelmor_datetime.h"
#include "Pelmor_errors.h"

#include <QString>

struct ScreenFormat;

// Gives the complete date-time as a screen text (date, and the time when not midnight), a letter
// as the screen date counted from the clock's today, and any text that makes no complete date
// unchanged. Raises EAppError "Skeiv dagfesting: " + date part for an impossible date or time,
// EAbort for any other word and EConvertError for a piece that is not a number.
QString ParseDateEntryAt(const QString &text, TDateTime reference);
QString ParseDateEntryAt(const QString &text, TDateTime reference, const ScreenFormat &format);
// The same with now (the clock) as the reference.
QString ParseDateEntry(const QString &text);
QString ParseDateEntry(const QString &text, const ScreenFormat &format);
// Two-digit years below 80 are 20xx, the rest 19xx.
int PivotYear(int twoDigitYear);

// Reads a typed date into the value: the whole value or, without withTime, only its whole days.
// False, and the value untouched, for anything that does not give a date.
bool DateEntryToField(TDateTime &field, const QString &text, bool withTime);
bool DateEntryToField(TDateTime &field, const QString &text, bool withTime, const ScreenFormat &format);
// The typed text read to a value; false for anything that does not give a date.
bool TryDateEntry(const QString &text, TDateTime &value, const ScreenFormat &format);
