#pragma once
// Number texts by picture pattern, as the grids and trees of the auction client write them:
// "#,###" (whole kilograms; a value that rounds to zero gives nothing), "#,###0" (the same, but
// zero gives "0"), "#,###0.00" (prices), "#,###%" (shares). One place, on the one screen format,
// so that no view builds these texts with its own rounding or separators.
//
// The pattern: an optional literal prefix, then the picture of '#', '0', ',' and '.', then an
// optional literal suffix. '0' is a digit always written, '#' a digit written only when it is not a
// leading or trailing zero, ',' anywhere before the point asks for thousands separators, '.' is
// the decimal point. The value rounds half away from zero (RoundHalfAway) to the picture's
// decimals. When no digit remains to be written, the whole text is empty.
#include "Pelmor_screenformat.h"

#include <QString>

QString FormatPattern(const QString &pattern, double value, const ScreenFormat &format = ScreenFormat::current());
