#pragma once
// How numbers and dates look on screen. One value, passed or held explicitly: nothing here ever
// touches the process locale (QCoreApplication sets LC_NUMERIC from the user's environment).
#include <QChar>
#include <QString>

struct ScreenFormat
{
    QChar decimalSeparator = QLatin1Char(',');
    QChar thousandSeparator = QLatin1Char('.');
    QChar dateSeparator = QLatin1Char('-');
    QChar timeSeparator = QLatin1Char(':');
    QString shortDateFormat = QStringLiteral("dd-mm-yyyy");
    QString longTimeFormat = QStringLiteral("hh:nn:ss");

    // The Faroese screen format the programs use.
    static ScreenFormat faroese() { return ScreenFormat(); }
    // The format the programs read; Faroese unless a program or a test sets another.
    static const ScreenFormat &current();
    static void setCurrent(const ScreenFormat &format);
    static void reset();
};

// Rounds half away from zero after taking the value to 15 significant decimal digits, so 2.345
// to 2 decimals is 2.35 and 1.005 is 1.01 (the binary tie rule would give 2.34 and 1.00). Money
// and screen numbers all round through here. Decimals are clamped to 0..18.
double RoundHalfAway(double value, int decimals);

// The value with exactly `decimals` decimals, rounded as RoundHalfAway, digits only: the whole
// part ungrouped and without sign, the fraction, and whether it is negative (never for a value
// that rounds to zero). The building block of every number text.
struct DecimalText
{
    bool negative = false;
    QString whole;    // at least "0"
    QString fraction; // exactly `decimals` digits
};
DecimalText ToDecimalText(double value, int decimals);

// Joins the parts with the given separators; a null thousands separator means no grouping.
QString JoinDecimalText(const DecimalText &parts, QChar decimalSeparator, QChar thousandSeparator);
