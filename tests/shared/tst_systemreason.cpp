// The system's reasons as a Faroese box shows them.
#include "shared/systemreason.h"

#include <QtTest>

#include <cerrno>
#include <cstring>

// Table-driven checks of systemreason: byNumber maps an errno value to the Faroese reason, and
// inText swaps a known English system phrase inside a longer message for its Faroese form.
class TestSystemReason : public QObject
{
    Q_OBJECT
private slots:
    void byNumber_data()
    {
        QTest::addColumn<int>("systemErrno");
        QTest::addColumn<QString>("shown");
        QTest::newRow("missing") << ENOENT << QString::fromUtf8("fílan ella mappan er ikki til");
        QTest::newRow("no access") << EACCES << QString::fromUtf8("loyvi manglar");
        QTest::newRow("full disk") << ENOSPC << QString::fromUtf8("diskurin er fullur");
        QTest::newRow("file size limit") << EFBIG << QString::fromUtf8("fílan er ov stór");
        QTest::newRow("name taken") << EEXIST << QString::fromUtf8("fílan er longu til");
        QTest::newRow("refused") << ECONNREFUSED << QString::fromUtf8("sambandið varð noktað");
        // For an errno with no Faroese entry the expected text is the C library's own strerror
        // text decoded with the local 8-bit codec, so this row follows the platform locale rather
        // than a fixed string.
        QTest::newRow("another: the system's text") << EXDEV << QString::fromLocal8Bit(std::strerror(EXDEV));
    }
    void byNumber()
    {
        QFETCH(int, systemErrno);
        QFETCH(QString, shown);
        QCOMPARE(systemreason::text(systemErrno), shown);
    }

    void inText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // Only the trailing system phrase is replaced; the Faroese prefix before it is kept
        // verbatim.
        QTest::newRow("file") << "data.xml kundi ikki lesast: No such file or directory"
                              << QString::fromUtf8("data.xml kundi ikki lesast: fílan ella mappan er ikki til");
        QTest::newRow("connection") << "ikki ber til at fáa samband við x: Connection refused"
                                    << QString::fromUtf8("ikki ber til at fáa samband við x: sambandið varð noktað");
        // A message that is nothing but the phrase is replaced as a whole.
        QTest::newRow("time out") << "Connection timed out" << QString::fromUtf8("sambandið svaraði ikki í tíð");
        QTest::newRow("socket time out") << "Socket operation timed out"
                                         << QString::fromUtf8("sambandið svaraði ikki í tíð");
        // The host name inside the phrase carries over into the Faroese sentence.
        QTest::newRow("host") << "Host fve.example not found"
                              << QString::fromUtf8("netstaðurin fve.example varð ikki funnin");
        // Everything after the JPEG phrase, byte values included, is gone from the expected
        // result, so the replacement runs to the end of the text.
        QTest::newRow("picture") << "JPG myndin kann ikki lesast: Not a JPEG file: starts with 0x3c 0x68"
                                 << QString::fromUtf8("JPG myndin kann ikki lesast: hetta er ikki ein JPEG mynd");
        // Text holding no known phrase passes through unchanged, non-ASCII letters included.
        QTest::newRow("no system reason") << QString::fromUtf8("Navn skal ásetast")
                                          << QString::fromUtf8("Navn skal ásetast");
        // An English phrase outside the known set is kept as it is.
        QTest::newRow("another reason kept") << "Too many open files" << "Too many open files";
    }
    void inText()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(systemreason::inText(text), shown);
    }
};

QTEST_MAIN(TestSystemReason)
#include "tst_systemreason.moc"
