// Number texts by picture pattern, on the Faroese screen format and on another.
#include "shared/numberpattern.h"

#include <QtTest>

// Checks FormatPattern both with a screen format passed in and with the current one.
class NumberPattern : public QObject
{
    Q_OBJECT
private slots:
    // The Faroese format groups thousands with "." and writes decimals after ",". A pattern of "#"
    // alone gives empty text for any value that rounds to zero, including 0.4 and -0.4, while a
    // trailing "0" always leaves a digit. Halves round away from zero, so 2.5 gives 3. "%" is
    // written after the rounded value without scaling it, so 33.33 gives 33%. Optional "#"
    // decimals are dropped when they are zero, and text around the digits is kept.
    void faroese_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("kg grouped") << "#,###" << 1234567.0 << "1.234.567";
        QTest::newRow("kg zero is empty") << "#,###" << 0.0 << "";
        QTest::newRow("kg under a half is empty") << "#,###" << 0.4 << "";
        QTest::newRow("kg half rounds away from zero") << "#,###" << 2.5 << "3";
        QTest::newRow("kg negative") << "#,###" << -1500.0 << "-1.500";
        QTest::newRow("kg small negative is empty") << "#,###" << -0.4 << "";
        QTest::newRow("whole zero is 0") << "#,###0" << 0.0 << "0";
        QTest::newRow("whole grouped") << "#,###0" << 3000.0 << "3.000";
        QTest::newRow("price zero") << "#,###0.00" << 0.0 << "0,00";
        QTest::newRow("price") << "#,###0.00" << 15.0 << "15,00";
        QTest::newRow("price grouped") << "#,###0.00" << 1234.5 << "1.234,50";
        QTest::newRow("price rounds decimal half up") << "#,###0.00" << 2.345 << "2,35";
        QTest::newRow("price below one") << "#,###0.00" << 0.5 << "0,50";
        QTest::newRow("price negative") << "#,###0.00" << -3.456 << "-3,46";
        QTest::newRow("share") << "#,###%" << 100.0 / 3 << "33%";
        QTest::newRow("optional decimals dropped") << "#,##0.##" << 12.5 << "12,5";
        QTest::newRow("optional decimals all zero") << "#,##0.##" << 12.0 << "12";
        QTest::newRow("prefix and suffix") << "um #,### kg" << 1200.0 << "um 1.200 kg";
    }
    void faroese()
    {
        QFETCH(QString, pattern);
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(FormatPattern(pattern, value, ScreenFormat::faroese()), text);
    }

    // The separators come from the format passed in, not from the pattern's "," and ".". A pattern
    // without "," groups nothing.
    void otherSeparators()
    {
        ScreenFormat f;
        f.decimalSeparator = QLatin1Char('.');
        f.thousandSeparator = QLatin1Char(',');
        QCOMPARE(FormatPattern(QStringLiteral("#,###0.00"), 1234.5, f), QStringLiteral("1,234.50"));
        QCOMPARE(FormatPattern(QStringLiteral("###0.00"), 1234.5, f), QStringLiteral("1234.50"));
    }

    // Without a format argument, FormatPattern uses the one set with setCurrent. reset runs before
    // the compare, so a failing compare does not leave the blank separator in place for later
    // tests.
    void currentFormatByDefault()
    {
        ScreenFormat f;
        f.thousandSeparator = QLatin1Char(' ');
        ScreenFormat::setCurrent(f);
        const QString text = FormatPattern(QStringLiteral("#,###"), 12345);
        ScreenFormat::reset();
        QCOMPARE(text, QStringLiteral("12 345"));
    }
};

QTEST_GUILESS_MAIN(NumberPattern)
#include "tst_numberpattern.moc"
