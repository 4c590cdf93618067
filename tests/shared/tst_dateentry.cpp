/*
 * Tests date entry: typed short forms are expanded into "dd-mm-yyyy" text, with an optional time,
 * against a reference moment. init fixes the Clock before each test so that ParseDateEntry and the
 * letter shortcuts see a known today, and cleanup restores both Clock and ScreenFormat afterwards.
 * The data-driven slots pair each typed text with its expected text or error message. Other slots
 * check which exception type each kind of failure raises, the two-digit year pivot, and that
 * DateEntryToField writes its field only when the entry can be read.
 */
#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_dateentry.h"
#include "shared/clock.h"

#include <QtTest>

namespace {
// Builds a TDateTime from calendar parts, with hour, minute and second defaulting to zero. If the
// parts cannot be encoded, qFatal ends the whole run, so no row is checked against a zero value
// that stands for nothing.
TDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    TDateTime v = 0;
    if (!TryEncodeDateTime(y, mo, d, h, mi, s, 0, v))
        qFatal("bad test date");
    return v;
}
}

class DateEntry : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function. Fixing now at 12-05-2010 09:15 makes every row that leaves
    // out month, year or day give a known result; for example "3" becomes 03-05-2010, taking May
    // and 2010 from this moment.
    void init() { Clock::setFixed(QDateTime(QDate(2010, 5, 12), QTime(9, 15))); }
    void cleanup()
    {
        // Runs after every test function, so a clock or screen format changed by one test never
        // reaches the next.
        Clock::reset();
        ScreenFormat::reset();
    }

    void shortForms_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        // Digits alone are split by their count. One or two digits give a day in the reference
        // month and year, four give day and month, and six or eight add a two- or four-digit year.
        QTest::newRow("d") << "3" << "03-05-2010";
        QTest::newRow("dd") << "25" << "25-05-2010";
        QTest::newRow("ddmm") << "0306" << "03-06-2010";
        QTest::newRow("ddmmyy") << "030611" << "03-06-2011";
        QTest::newRow("ddmmyyyy") << "03061999" << "03-06-1999";
        QTest::newRow("dd-mm") << "03-06" << "03-06-2010";
        // Two-digit years are split at 80, as the pivotYear slot checks directly: 79 reads as 2079
        // and 80 as 1980.
        QTest::newRow("pivot 79") << "03-06-79" << "03-06-2079";
        QTest::newRow("pivot 80") << "03-06-80" << "03-06-1980";
        QTest::newRow("dd-mm-yyyy") << "03-06-2010" << "03-06-2010";
        // Going by the row's name, the character in the sixth position is not examined, so "/"
        // there reads as if it were "-".
        QTest::newRow("sixth character not examined") << "03-06/2010" << "03-06-2010";
        // A time follows a blank. Four digits are hhmm, three are h followed by mm ("123" gives
        // 12:03, not 1:23), one digit is the hour alone, and six are hhmmss.
        QTest::newRow("time hhmm") << "03-06-2010 1430" << "03-06-2010 14:30:00";
        QTest::newRow("time hmm") << "03-06-2010 123" << "03-06-2010 12:03:00";
        QTest::newRow("time h") << "03-06-2010 7" << "03-06-2010 07:00:00";
        QTest::newRow("time hhmmss") << "03-06-2010 143015" << "03-06-2010 14:30:15";
        // Points and colons may separate the pieces of the time, and the result is always written
        // with colons.
        QTest::newRow("time with points") << "03-06-2010 14.30.15" << "03-06-2010 14:30:15";
        QTest::newRow("time with colons") << "03-06-2010 14:30" << "03-06-2010 14:30:00";
        // A piece that is not a number counts as 0, so "14:x:15" gives 14:00:15 instead of an
        // error.
        QTest::newRow("bad pieces count 0") << "03-06-2010 14:x:15" << "03-06-2010 14:00:15";
        // A time of exactly 00:00 leaves only the date in the result text.
        QTest::newRow("midnight shows date only") << "03-06-2010 0000" << "03-06-2010";
        // Blanks before, between and after the date and time parts are dropped.
        QTest::newRow("blanks around") << "  0306   1430 " << "03-06-2010 14:30:00";
        // Letters are shortcuts that count from today, 12-05-2010. Going by these rows, f is two
        // days back, G one day back, d today, m one day ahead and O two days ahead, and case does
        // not matter. A time after a letter is dropped.
        QTest::newRow("letter d is today") << "d" << "12-05-2010";
        QTest::newRow("letter f") << "f" << "10-05-2010";
        QTest::newRow("letter G") << "G" << "11-05-2010";
        QTest::newRow("letter m") << "m" << "13-05-2010";
        QTest::newRow("letter O ignores time") << "O 1430" << "14-05-2010";
        // Text that fits no form comes back exactly as typed, with no error: three digits, two
        // digits and a blank, empty text, day 00, and seven characters.
        QTest::newRow("three digits unchanged") << "123" << "123";
        QTest::newRow("two digits and blank unchanged") << "12 " << "12 ";
        QTest::newRow("empty unchanged") << "" << "";
        QTest::newRow("day zero unchanged") << "00" << "00";
        QTest::newRow("seven characters unchanged") << "0306201" << "0306201";
    }
    // Each row is checked twice: once with the reference passed in explicitly, and once through
    // ParseDateEntry, which must take the same moment from the fixed clock.
    void shortForms()
    {
        QFETCH(QString, typed);
        QFETCH(QString, result);
        QCOMPARE(ParseDateEntryAt(typed, at(2010, 5, 12)), result);
        QCOMPARE(ParseDateEntry(typed), result); // the clock's now gives the same reference
    }

    // Even when the reference is 01-01-1999, a letter still counts from the clock's today. A bare
    // day, by contrast, takes its month and year from the reference.
    void lettersCountFromTodayNotReference()
    {
        QCOMPARE(ParseDateEntryAt(QStringLiteral("D"), at(1999, 1, 1)), QStringLiteral("12-05-2010"));
        QCOMPARE(ParseDateEntryAt(QStringLiteral("3"), at(1999, 1, 1)), QStringLiteral("03-01-1999"));
    }

    // Dates that parse but cannot exist raise EAppError with this message. When only the time is
    // impossible (hour 25, or a seven-digit time), the message quotes just the date part.
    void impossibleDates_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("31 February") << "3102" << "Skeiv dagfesting: 3102";
        QTest::newRow("hour 25") << "03-06-2010 25:00" << "Skeiv dagfesting: 03-06-2010";
        QTest::newRow("seven-digit time") << "03-06-2010 1234567" << "Skeiv dagfesting: 03-06-2010";
        QTest::newRow("negative month") << "12--1-2010" << "Skeiv dagfesting: 12--1-2010";
    }
    // The EConvertError handler comes first, so a conversion error fails the row before the
    // EAppError comparison is reached, whatever the relation between the two exception types.
    void impossibleDates()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        try {
            ParseDateEntryAt(typed, at(2010, 5, 12));
            QFAIL("no error");
        } catch (const EConvertError &) {
            QFAIL("conversion error in place of the date message");
        } catch (const EAppError &e) {
            QCOMPARE(e.message(), message);
        }
    }

    // An unknown letter and a doubled letter raise EAbort. A stray comma after the digits, or a
    // letter inside the time, raises EConvertError instead.
    void otherFailures()
    {
        QVERIFY_THROWS_EXCEPTION(EAbort, ParseDateEntryAt(QStringLiteral("x"), at(2010, 5, 12)));
        QVERIFY_THROWS_EXCEPTION(EAbort, ParseDateEntryAt(QStringLiteral("DD"), at(2010, 5, 12)));
        QVERIFY_THROWS_EXCEPTION(EConvertError, ParseDateEntryAt(QStringLiteral("3,"), at(2010, 5, 12)));
        QVERIFY_THROWS_EXCEPTION(EConvertError, ParseDateEntryAt(QStringLiteral("0306 14x3"), at(2010, 5, 12)));
    }

    // Both edges of the split are checked: 0 through 79 go into the 2000s, and 80 through 99 into
    // the 1900s.
    void pivotYear()
    {
        QCOMPARE(PivotYear(0), 2000);
        QCOMPARE(PivotYear(79), 2079);
        QCOMPARE(PivotYear(80), 1980);
        QCOMPARE(PivotYear(99), 1999);
    }

    // withTime chooses whether the time part is kept in the field; value is what the field must
    // hold when ok is true, built with the at helper.
    void intoField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("withTime");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("date and time") << "0306 1430" << true << true << at(2010, 6, 3, 14, 30);
        QTest::newRow("time cut off") << "0306 1430" << false << true << at(2010, 6, 3);
        QTest::newRow("letter") << "g" << true << true << at(2010, 5, 11);
        QTest::newRow("full date typed as is") << "03-06-2010 14:30:15" << true << true << at(2010, 6, 3, 14, 30, 15);
        QTest::newRow("impossible") << "3102" << true << false << 0.0;
        QTest::newRow("word") << "x" << true << false << 0.0;
        // "123" comes back unchanged from the parser, so it cannot be stored as a date and the
        // call returns false.
        QTest::newRow("unreadable leftover") << "123" << true << false << 0.0;
        QTest::newRow("not a number") << "3," << true << false << 0.0;
    }
    void intoField()
    {
        QFETCH(QString, typed);
        QFETCH(bool, withTime);
        QFETCH(bool, ok);
        QFETCH(double, value);
        // The field starts at -5, a value no row expects, so the last compare shows that a failed
        // entry left the field untouched.
        TDateTime field = -5;
        QCOMPARE(DateEntryToField(field, typed, withTime), ok);
        QCOMPARE(field, ok ? value : -5.0);
    }
};

QTEST_GUILESS_MAIN(DateEntry)
#include "tst_dateentry.moc"
