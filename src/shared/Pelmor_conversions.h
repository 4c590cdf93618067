#pragma once
// Numbers, dates and booleans as screen texts and XML texts. Screen texts follow a ScreenFormat
// (the current one unless given); XML texts are always the C locale ("." and no grouping,
// "yyyy-mm-ddThh:nn:ss"). Readers raise EConvertError on malformed input and change nothing.
#include "Pelmor_datetime.h"
#include "Pelmor_errors.h"
#include "Pelmor_screenformat.h"

#include <QString>

class QDomElement;

// The number with exactly `decimals` decimals and thousands separators (rounded as RoundHalfAway).
QString FormatNumber(int decimals, double value);
QString FormatNumber(int decimals, double value, const ScreenFormat &format);
// |a - b|, and exactly 0 when equal.
double AbsDiff(double a, double b);

// "dd-mm-yyyy", or "dd-mm-yyyy " + timeFormat when that is not empty (its ":" printing the
// format's time separator).
QString FormatDateDMY(const QString &timeFormat, TDateTime value);
QString FormatDateDMY(const QString &timeFormat, TDateTime value, const ScreenFormat &format);
// Reads "dd-mm-yyyy" optionally followed by a blank and a time (h:n[:s[.z]] with the format's
// time separator). timeFormat is accepted for the callers' sake; times read the same either way.
TDateTime StrToDateTimeDMY(const QString &text, const QString &timeFormat);
TDateTime StrToDateTimeDMY(const QString &text, const QString &timeFormat, const ScreenFormat &format);
// Reads a screen date-time in the format's short date order and separator, an optional time after
// a blank; false for anything else.
bool TryStrToDateTime(const QString &text, TDateTime &value, const ScreenFormat &format);
bool TryStrToDateTime(const QString &text, TDateTime &value);

// "yyyy-mm-dd", with withTime "yyyy-mm-ddThh:nn:ss".
QString XmlDate(bool withTime, TDateTime value);
QString XmlDateTime(TDateTime value);
// Blank text gives 0; the part before "T" is a yyyy-mm-dd date, the 8 characters after it a
// hh:nn:ss time.
TDateTime ParseXmlDateTime(const QString &text);

// The number with "." and no grouping, e.g. "1234.50".
QString XmlNumber(int decimals, double value);
QString XmlNumber2(double value);
// Blank text gives 0; otherwise a C-locale number ([+-]digits[.digits][e[+-]digits]).
double ParseXmlNumber(const QString &text);

QString XmlBool(bool value);
// True only for "true" or "1" (after trimming; case matters).
bool ParseXmlBool(const QString &text);

// Reads a number typed with "," as decimal separator, every "." removed first (so 1.234,5 is
// 1234.5). Blank text: false, no message. A bad number: false, and with showError the error box
// "Invalid floatvalue: " + text captioned "Feilboð" first.
bool TryParseCommaNumber(double &value, const QString &text, bool showError);
// Reads a number written with the given separators: every thousands separator is removed, the
// decimal separator stands for the point, blanks around are allowed; no message, no exception.
bool TryReadNumber(const QString &text, QChar decimalSeparator, QChar thousandSeparator, double &value);
// The text TryParseCommaNumber reads back to the same value: "," decimals, "." thousands.
QString FormatCommaNumber(int decimals, double value);

// Sets or replaces the attribute.
void SetXmlAttribute(QDomElement &node, const QString &name, const QString &value);

// Integer reading as stored files and typed fields expect it (leading blanks and a sign allowed, nothing after
// the digits); raises EConvertError "'%s' is not a valid integer value".
int StrToInt(const QString &text);
bool TryStrToInt(const QString &text, int &value);

// A right-aligned HTML table cell with FormatNumber(decimals, value), bold when asked; a zero
// value gives an empty cell (&nbsp;). A non-empty cssClass adds class="...".
QString HtmlNumberCell(bool bold, int decimals, const QString &cssClass, double value);
QString HtmlNumberCell(bool bold, int decimals, const QString &cssClass, double value, const ScreenFormat &format);

// Empty for a valid IMO ship number (seven digits, the last the check digit), else the error
// text to show: "Longdin á einum IMO nummarið eigur at verða 7 tøl." or "IMO nummar er skeivt.".
QString CheckIMONumber(int number);
