/*
 * Checks the conversions between QDateTime, screen text, XML text and date values counted in days
 * from 30 December 1899, and how numbers are rounded, written and read for screen and XML. The
 * default screen format writes day-month-year dates with dashes and numbers with a decimal comma
 * and point grouping. englishFormat() gives the opposite, and tests that install it rely on
 * cleanup() to put the default back. at() builds the date values that every comparison is made
 * against.
 */
#include "shared/Pelmor_conversions.h"
#include "shared/clock.h"
#include "support/testdoubles.h"

#include <QDomDocument>
#include <QtTest>
#include <clocale>

namespace {
// Aborts the run on an impossible date, so a typo in a test date cannot pass as a zero value.
TDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    TDateTime v = 0;
    if (!TryEncodeDateTime(y, mo, d, h, mi, s, ms, v))
        qFatal("bad test date");
    return v;
}

// Point decimals, comma grouping, slash dates and a point between hours and minutes: each differs
// from the default, so tests can tell which format was used.
ScreenFormat englishFormat()
{
    ScreenFormat f;
    f.decimalSeparator = QLatin1Char('.');
    f.thousandSeparator = QLatin1Char(',');
    f.dateSeparator = QLatin1Char('/');
    f.timeSeparator = QLatin1Char('.');
    f.shortDateFormat = QStringLiteral("mm/dd/yyyy");
    return f;
}
}

class Conversions : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls this after every test function, so a screen format or clock that one test sets
    // never reaches the next.
    void cleanup()
    {
        ScreenFormat::reset();
        Clock::reset();
    }

    void dateTimeValue_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QDateTime>("wall");
        QTest::newRow("epoch") << 0.0 << QDateTime(QDate(1899, 12, 30), QTime(0, 0));
        // The whole part counts days from the epoch and the fraction is the time of day: 40310.5
        // is noon on 12 May 2010.
        QTest::newRow("day and noon") << 40310.5 << QDateTime(QDate(2010, 5, 12), QTime(12, 0));
        // -1.25 goes back one day to 29 December, but its fraction .25 still counts forward from
        // midnight, giving 06:00 rather than 18:00.
        QTest::newRow("before epoch keeps time") << -1.25 << QDateTime(QDate(1899, 12, 29), QTime(6, 0));
        // 0.6 of a millisecond rounds up to a whole one.
        QTest::newRow("rounds to the ms") << 40310.0 + 1.0 / 86400000 * 0.6 << QDateTime(QDate(2010, 5, 12), QTime(0, 0, 0, 1));
        // Less than a millisecond short of midnight rounds into the next day.
        QTest::newRow("rounding reaches next day") << 40310.99999999999 << QDateTime(QDate(2010, 5, 13), QTime(0, 0));
    }
    void dateTimeValue()
    {
        QFETCH(double, value);
        QFETCH(QDateTime, wall);
        QCOMPARE(DateTimeToQDateTime(value), wall);
        // The bounds leave out the row before the epoch and the row that rounds into the next day.
        if (value > -1 && value < 40310.9) // round trip where no rounding loses anything
            QCOMPARE(QDateTimeToDateTime(wall), value);
    }

    void dateTimeValueIgnoresZones()
    {
        // Only the wall-clock fields count, whatever zone the QDateTime carries.
        const QDateTime utc(QDate(2010, 5, 12), QTime(14, 3, 9), Qt::UTC);
        const QDateTime offset(QDate(2010, 5, 12), QTime(14, 3, 9), Qt::OffsetFromUTC, 3600 * 5);
        QCOMPARE(QDateTimeToDateTime(utc), at(2010, 5, 12, 14, 3, 9));
        QCOMPARE(QDateTimeToDateTime(offset), at(2010, 5, 12, 14, 3, 9));
        // An invalid QDateTime gives 0, which is the epoch itself.
        QCOMPARE(QDateTimeToDateTime(QDateTime()), 0.0);
        // A date or time that TryEncodeDateTime refuses leaves the output untouched, so 7 survives
        // both calls.
        TDateTime v = 7;
        QVERIFY(!TryEncodeDateTime(2010, 2, 30, 0, 0, 0, 0, v));
        QVERIFY(!TryEncodeDateTime(2010, 2, 3, 25, 0, 0, 0, v));
        QCOMPARE(v, 7.0);
        QCOMPARE(DateOf(at(2010, 5, 12, 14, 3)), at(2010, 5, 12));
    }

    void datePattern_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        // 12 May 2010 14:03:09.045
        QTest::newRow("file name") << "yyyymmddhhnnssms" << "2010051214030959";
        // mm is minutes when it follows an hour, even past a separator; elsewhere it is the month.
        QTest::newRow("mm after hh is minutes") << "hh:mm" << "14:03";
        QTest::newRow("mm after hh past separator") << "dd-mm-yyyy hh.mm" << "12-05-2010 14.03";
        // Single letters drop the leading zero: month 5, minute 3, second 9.
        QTest::newRow("short forms") << "d/m/yy h:n:s" << "12-5-10 14:3:9";
        // zzz writes the milliseconds in three digits and z without padding: 045 and 45.
        QTest::newRow("milliseconds") << "ss.zzz z" << "09.045 45";
        // Text in single or double quotes is copied as it stands, so mmdd and hh stay letters.
        QTest::newRow("quoted text") << "yyyy'mmdd'\"hh\"" << "2010mmddhh";
        QTest::newRow("upper case") << "YYYY-MM-DD HH:NN" << "2010-05-12 14:03";
        // ddddd is the short date of the screen format.
        QTest::newRow("short date token") << "ddddd" << "12-05-2010";
        QTest::newRow("empty is date and time") << "" << "12-05-2010 14:03:09";
    }
    void datePattern()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QCOMPARE(FormatDateTimePattern(pattern, at(2010, 5, 12, 14, 3, 9, 45)), text);
    }

    void screenDateTimes()
    {
        // Exactly midnight writes the date alone; one second past adds the time with seconds.
        QCOMPARE(DateTimeToStr(at(2010, 5, 12)), QStringLiteral("12-05-2010"));
        QCOMPARE(DateTimeToStr(at(2010, 5, 12, 0, 0, 1)), QStringLiteral("12-05-2010 00:00:01"));
        QCOMPARE(FormatDateDMY(QString(), at(2010, 5, 12, 14, 3)), QStringLiteral("12-05-2010"));
        // Under the English format the date keeps day-month-year with dashes, while the time takes
        // the format's point separator.
        QCOMPARE(FormatDateDMY(QStringLiteral("hh:nn"), at(2010, 5, 12, 14, 3), englishFormat()),
                 QStringLiteral("12-05-2010 14.03"));
        // Seconds are read even though the pattern names only hours and minutes.
        QCOMPARE(StrToDateTimeDMY(QStringLiteral("12-05-2010 14:03:09"), QStringLiteral("hh:nn")),
                 at(2010, 5, 12, 14, 3, 9));
        // Surrounding blanks are dropped, and a single-digit day and month are accepted.
        QCOMPARE(StrToDateTimeDMY(QStringLiteral(" 3-6-2010 "), QString()), at(2010, 6, 3));
        TDateTime v = 0;
        // TryStrToDateTime follows the given format, so 05/12 reads month first.
        QVERIFY(TryStrToDateTime(QStringLiteral("05/12/2010 14.03"), v, englishFormat()));
        QCOMPARE(v, at(2010, 5, 12, 14, 3));
    }

    void strToDateTimeDMYRejects_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("impossible day") << "31-02-2010";
        QTest::newRow("letters") << "1x-05-2010";
        QTest::newRow("bad time") << "12-05-2010 25:00";
        QTest::newRow("year first") << "2010/05/12";
    }
    void strToDateTimeDMYRejects()
    {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(EConvertError, StrToDateTimeDMY(text, QStringLiteral("hh:nn")));
    }

    void formatNumber_data()
    {
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("xml");
        // Screen text groups thousands with points and writes a decimal comma; XML text never
        // groups and always writes a point.
        QTest::newRow("grouping") << 2 << 1234.5 << "1.234,50" << "1234.50";
        QTest::newRow("decimal tie 2.345") << 2 << 2.345 << "2,35" << "2.35";
        // 1.005 is stored just below 1.005 yet rounds to 1.01, so ties are settled on the decimal
        // value, and away from zero for negatives too.
        QTest::newRow("decimal tie 1.005") << 2 << 1.005 << "1,01" << "1.01";
        QTest::newRow("negative tie away from zero") << 2 << -1.005 << "-1,01" << "-1.01";
        QTest::newRow("tie to whole") << 0 << 2.5 << "3" << "3";
        // The carry adds a digit and a group: 999999.995 becomes 1.000.000,00.
        QTest::newRow("carry into new digit") << 2 << 999999.995 << "1.000.000,00" << "1000000.00";
        // A value that rounds to zero loses its minus sign.
        QTest::newRow("negative rounds to zero") << 2 << -0.001 << "0,00" << "0.00";
        QTest::newRow("tiny") << 3 << 1e-20 << "0,000" << "0.000";
        QTest::newRow("zero") << 1 << 0.0 << "0,0" << "0.0";
        QTest::newRow("large") << 0 << 1234567890123.0 << "1.234.567.890.123" << "1234567890123";
        // Digits past the fifteenth significant one are written as zeros: ...4567 becomes ...4600.
        QTest::newRow("beyond 15 digits") << 2 << 12345678901234567.0 << "12.345.678.901.234.600,00" << "12345678901234600.00";
        QTest::newRow("three digits") << 0 << -123.0 << "-123" << "-123";
    }
    void formatNumber()
    {
        QFETCH(int, decimals);
        QFETCH(double, value);
        QFETCH(QString, screen);
        QFETCH(QString, xml);
        QCOMPARE(FormatNumber(decimals, value), screen);
        QCOMPARE(XmlNumber(decimals, value), xml);
    }

    void roundingReturnsTheDecimalValue()
    {
        // The result is the double nearest the decimal answer, so it compares equal to literals
        // such as 2.35 or -2.68.
        QCOMPARE(RoundHalfAway(2.345, 2), 2.35);
        QCOMPARE(RoundHalfAway(1.005, 2), 1.01);
        QCOMPARE(RoundHalfAway(-2.675, 2), -2.68);
        QCOMPARE(RoundHalfAway(0.125, 2), 0.13);
        QCOMPARE(RoundHalfAway(1234.4999, 0), 1234.0);
        QCOMPARE(RoundHalfAway(1234.5, -3), 1235.0); // decimals below 0 count as 0
    }

    void xmlNumbersIgnoreProcessLocale()
    {
        // A Faroese or German user environment makes the C library write ","; we never ask it.
        const char *old = std::setlocale(LC_NUMERIC, nullptr);
        // setlocale may overwrite the string it returned on a later call, so the old name is
        // copied before switching.
        const QByteArray saved = old ? QByteArray(old) : QByteArray("C");
        // Either locale that writes a decimal comma will do; if neither is installed, the checks
        // run under the C locale.
        const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fo_FO.UTF-8");
        QCOMPARE(XmlNumber2(1234.5), QStringLiteral("1234.50"));
        QCOMPARE(ParseXmlNumber(QStringLiteral("1234.5")), 1234.5);
        std::setlocale(LC_NUMERIC, saved.constData());
        if (!switched)
            qInfo("no other locale installed; checked under the C locale only");
        // Changing the screen format changes screen text but leaves XML numbers and dates as they
        // were.
        ScreenFormat::setCurrent(englishFormat());
        QCOMPARE(XmlNumber2(1234.5), QStringLiteral("1234.50"));
        QCOMPARE(FormatNumber(2, 1234.5), QStringLiteral("1,234.50"));
        QCOMPARE(XmlDateTime(at(2010, 5, 12, 14, 3, 9)), QStringLiteral("2010-05-12T14:03:09"));
    }

    void xmlDates()
    {
        // With false, only the date is written.
        QCOMPARE(XmlDate(false, at(2010, 5, 12, 14, 3, 9)), QStringLiteral("2010-05-12"));
        QCOMPARE(XmlDateTime(at(2010, 5, 12, 14, 3, 9)), QStringLiteral("2010-05-12T14:03:09"));
        // Empty or blank text reads as 0 rather than failing.
        QCOMPARE(ParseXmlDateTime(QString()), 0.0);
        QCOMPARE(ParseXmlDateTime(QStringLiteral("   ")), 0.0);
        QCOMPARE(ParseXmlDateTime(QStringLiteral("2010-05-12")), at(2010, 5, 12));
        QCOMPARE(ParseXmlDateTime(QStringLiteral("2010-05-12T14:03:09")), at(2010, 5, 12, 14, 3, 9));
        // Fractions of a second and the zone offset are dropped; the wall-clock fields are kept.
        QCOMPARE(ParseXmlDateTime(QStringLiteral("2010-05-12T14:03:09.517+01:00")), at(2010, 5, 12, 14, 3, 9));
        // A date before the epoch survives writing and reading back.
        QCOMPARE(ParseXmlDateTime(XmlDateTime(at(1899, 12, 29, 6))), at(1899, 12, 29, 6));
    }

    void xmlDateRejects_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("screen date") << "12-05-2010";
        QTest::newRow("no date") << "T14:03:09";
        QTest::newRow("bad time") << "2010-05-12T14-03";
        QTest::newRow("hour 24") << "2010-05-12T24:00:00";
        QTest::newRow("month 13") << "2010-13-01";
    }
    void xmlDateRejects()
    {
        QFETCH(QString, text);
        try {
            ParseXmlDateTime(text);
            QFAIL("no error");
        } catch (const EConvertError &e) {
            // The message quotes the text exactly as it was given.
            QCOMPARE(e.message(), QStringLiteral("'%1' is not a valid date and time").arg(text));
        }
    }

    void xmlNumberReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        // Blank text reads as 0, as XML dates do.
        QTest::newRow("blank") << " " << true << 0.0;
        QTest::newRow("plain") << " -12.25 " << true << -12.25;
        QTest::newRow("plus and exponent") << "+1.5e3" << true << 1500.0;
        QTest::newRow("leading point") << ".5" << true << 0.5;
        // Only a point is a decimal separator here; commas, grouping, a second point, nan and
        // values beyond the range of a double are all refused.
        QTest::newRow("comma") << "12,5" << false << 0.0;
        QTest::newRow("grouping") << "1,234.5" << false << 0.0;
        QTest::newRow("two points") << "1.2.3" << false << 0.0;
        QTest::newRow("word") << "abc" << false << 0.0;
        QTest::newRow("nan") << "nan" << false << 0.0;
        QTest::newRow("overflow") << "1e999" << false << 0.0;
    }
    void xmlNumberReading()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        if (ok)
            QCOMPARE(ParseXmlNumber(text), value);
        else
            QVERIFY_THROWS_EXCEPTION(EConvertError, ParseXmlNumber(text));
    }

    void xmlBool_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("value");
        // Only true and 1 count, after blanks are trimmed; any other text, even True, is false
        // rather than an error.
        QTest::newRow("true") << "true" << true;
        QTest::newRow("one with blanks") << " 1 " << true;
        QTest::newRow("capital") << "True" << false;
        QTest::newRow("yes") << "yes" << false;
        QTest::newRow("empty") << "" << false;
    }
    void xmlBool()
    {
        QFETCH(QString, text);
        QFETCH(bool, value);
        QCOMPARE(ParseXmlBool(text), value);
        // What XmlBool writes reads back as the same value.
        QCOMPARE(ParseXmlBool(XmlBool(value)), value);
    }

    void commaNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        // The comma is the decimal separator and points are skipped as grouping wherever they
        // stand, so 1,234.5 reads as 1.2345.
        QTest::newRow("faroese") << "1.234,5" << true << 1234.5;
        QTest::newRow("english reads as decimals") << "1,234.5" << true << 1.2345;
        QTest::newRow("negative") << "-0,25" << true << -0.25;
        QTest::newRow("two commas") << "1,2,3" << false << 0.0;
        QTest::newRow("word") << "tólv" << false << 0.0;
    }
    void commaNumbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        // Catches any prompts; a failing row queues one answer for the error that the parse is
        // expected to show.
        ScopedPrompter prompter;
        if (!ok)
            prompter->answer(mrOk);
        // -99 shows that a failed parse leaves the output untouched.
        double read = -99;
        QCOMPARE(TryParseCommaNumber(read, text, true), ok);
        QCOMPARE(read, ok ? value : -99.0);
        if (!ok) {
            QCOMPARE(prompter->seen.size(), 1);
            QCOMPARE(prompter->seen[0].caption, QStringLiteral("Feilboð"));
            QCOMPARE(prompter->seen[0].kind, PromptKind::Error);
            QCOMPARE(prompter->seen[0].text, QStringLiteral("Invalid floatvalue: ") + text);
        }
        // No prompt beyond the answered one may appear.
        QCOMPARE(prompter->unexpected, 0);
    }

    void commaNumberQuietCases()
    {
        ScopedPrompter prompter;
        double v = 1;
        // Blank text fails without any prompt even when prompts are allowed, and with false as the
        // last argument even bad text shows none.
        QVERIFY(!TryParseCommaNumber(v, QStringLiteral("  "), true));
        QVERIFY(!TryParseCommaNumber(v, QStringLiteral("x"), false));
        QVERIFY(prompter->seen.isEmpty());
        QCOMPARE(v, 1.0);
        // What FormatCommaNumber writes reads back, whatever the screen format is.
        ScreenFormat::setCurrent(englishFormat());
        // Under the English format 1234567.891 is written to two decimals and reads back as
        // 1234567.89.
        QVERIFY(TryParseCommaNumber(v, FormatCommaNumber(2, 1234567.891), false));
        QCOMPARE(v, 1234567.89);
    }

    void readNumberWithOtherSeparators()
    {
        double v = 0;
        // The decimal and grouping separators are passed in, here point and comma, and surrounding
        // blanks are trimmed.
        QVERIFY(TryReadNumber(QStringLiteral(" 1,234.5 "), QLatin1Char('.'), QLatin1Char(','), v));
        QCOMPARE(v, 1234.5);
        QVERIFY(!TryReadNumber(QStringLiteral("1.234.5"), QLatin1Char('.'), QLatin1Char(','), v));
        // With no grouping separator, a blank inside the number is refused.
        QVERIFY(!TryReadNumber(QStringLiteral("1 234"), QLatin1Char(','), QChar(), v));
        // The failed reads left the earlier value in place.
        QCOMPARE(v, 1234.5);
    }

    void absDiffAndAttributes()
    {
        QCOMPARE(AbsDiff(2.5, 4.0), 1.5);
        QCOMPARE(AbsDiff(-3.0, -3.0), 0.0);
        QDomDocument doc;
        QDomElement e = doc.createElement(QStringLiteral("row"));
        SetXmlAttribute(e, QStringLiteral("Name"), QStringLiteral("Ólavur"));
        // Setting an attribute again replaces it rather than adding a second one.
        SetXmlAttribute(e, QStringLiteral("Name"), QStringLiteral("Jógvan"));
        QCOMPARE(e.attributes().count(), 1);
        QCOMPARE(e.attribute(QStringLiteral("Name")), QStringLiteral("Jógvan"));
    }

    void integers()
    {
        // Leading blanks and a sign are accepted; a trailing blank, empty text and values beyond
        // the int range throw.
        QCOMPARE(StrToInt(QStringLiteral("  -12")), -12);
        QCOMPARE(StrToInt(QStringLiteral("+7")), 7);
        QVERIFY_THROWS_EXCEPTION(EConvertError, StrToInt(QStringLiteral("12 ")));
        QVERIFY_THROWS_EXCEPTION(EConvertError, StrToInt(QStringLiteral("")));
        QVERIFY_THROWS_EXCEPTION(EConvertError, StrToInt(QStringLiteral("99999999999")));
    }
};

QTEST_GUILESS_MAIN(Conversions)
#include "tst_conversions.moc"
