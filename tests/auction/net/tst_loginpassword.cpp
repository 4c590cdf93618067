/*
 * Checks that EncodePassword and DecodePassword round-trip passwords as uppercase hex: a length
 * byte, one byte per character, then padding up to the width, with the length byte counting
 * towards it. Padding comes from an optional generator. DecodePassword returns nullopt for
 * malformed input rather than a partial result.
 */
#include "auction/net/loginpassword.h"

#include <QRegularExpression>
#include <QtTest>

class LoginPassword : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("empty") << QString();
        QTest::newRow("digits") << QStringLiteral("1234");
        QTest::newRow("faroese") << QStringLiteral("ÆøðáíóúýÐØÅæ");
        QTest::newRow("mixed") << QStringLiteral("Tórshavn-2026!");
        QTest::newRow("blank and tilde") << QStringLiteral(" a~ ");
        QTest::newRow("twenty") << QStringLiteral("abcdefghijklmnopqrst");
        QTest::newRow("longer than width") << QStringLiteral("abcdefghijklmnopqrstuvwxyz");
        QTest::newRow("low control code") << QString(QChar(5)) + QStringLiteral("x");
        QTest::newRow("euro sign") << QStringLiteral("€uro");
    }
    void roundTrip()
    {
        QFETCH(QString, password);
        const QString encoded = EncodePassword(password, 20);
        // Width 20 means at least 20 bytes, which is 40 hex digits, even for the empty password.
        QVERIFY(encoded.size() >= 40);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]+$")).match(encoded).hasMatch());
        QCOMPARE(DecodePassword(encoded), std::optional<QString>(password));
    }

    void twoCharacterLayout()
    {
        // '1' is 0x31 -> 0x26, 'ð' is 0xF0 in code page 1252 -> 0xE5; padding 32 and 95.
        int n = 0;
        // The generator alternates 32 and 95, so the padding after the two characters starts 205F.
        const QString encoded = EncodePassword(QStringLiteral("1ð"), 20, [&] { return (n++ % 2) ? 95 : 32; });
        QCOMPARE(encoded.size(), 40);
        QCOMPARE(encoded.left(6), QStringLiteral("0226E5"));
        QCOMPARE(encoded.mid(6, 4), QStringLiteral("205F"));

        // Real padding stays within 32..95.
        const QString random = EncodePassword(QStringLiteral("ab"), 20);
        // From hex digit 6 on, past the length and the two characters, every pair is padding.
        for (int i = 6; i < random.size(); i += 2) {
            const int v = random.mid(i, 2).toInt(nullptr, 16);
            QVERIFY2(v >= 32 && v <= 95, qPrintable(random));
        }
    }

    void longPasswordIsNotCut()
    {
        const QString pw(25, QLatin1Char('x'));
        const QString encoded = EncodePassword(pw, 20);
        // 25 characters exceed the width of 20: the length byte 0x19 and all 25 bytes are kept, 52
        // digits in all.
        QCOMPARE(encoded.size(), 2 + 50);
        QCOMPARE(DecodePassword(encoded), std::optional<QString>(pw));
    }

    void malformedIsRejected_data()
    {
        QTest::addColumn<QString>("encoded");
        QTest::newRow("empty") << QString();
        QTest::newRow("one digit") << QStringLiteral("0");
        QTest::newRow("not hex length") << QStringLiteral("ZZ26");
        // The length says 3, but only two character bytes follow.
        QTest::newRow("shorter than length") << QStringLiteral("0326E5");
        QTest::newRow("not hex body") << QStringLiteral("02G6E5");
        // Pairs that a lenient number parse might accept, with a sign or a blank, must still be
        // refused.
        QTest::newRow("signed pair") << QStringLiteral("02-126");
        QTest::newRow("blank pair") << QStringLiteral("02 126");
    }
    void malformedIsRejected()
    {
        QFETCH(QString, encoded);
        QCOMPARE(DecodePassword(encoded), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(LoginPassword)
#include "tst_loginpassword.moc"
