/*
 * Tests environment helpers: IMO number checks that return an empty text or a Faroese message,
 * HTML table cells for numbers, and timestamp names in the temp folder that never collide. It also
 * covers file sizes, the local IPv4 address, and the version and machine texts. Tests that change
 * the temp folder do so through AppPaths::setTempFolder, and cleanup resets AppPaths after each
 * test so a folder set by one test never reaches the next.
 */
#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_environment.h"
#include "shared/apppaths.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class Environment : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { AppPaths::reset(); }

    // An empty message means the number is accepted. Going by the rows, the length check counts
    // the characters of the number as text with its sign: -123456 has seven characters, gets past
    // that check and fails on the check digit, while -1 and -1234567 fail on length.
    void imoNumbers_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("message");
        const QString wrong = QStringLiteral("IMO nummar er skeivt.");
        const QString length = QStringLiteral("Longdin á einum IMO nummarið eigur at verða 7 tøl.");
        QTest::newRow("valid") << 1234567 << QString();
        QTest::newRow("valid real ship") << 9074729 << QString();
        // 1234567 and 1234568 differ only in their last digit, so this row shows that the check
        // digit alone decides the first of the two messages.
        QTest::newRow("wrong check digit") << 1234568 << wrong;
        QTest::newRow("six digits") << 123456 << length;
        QTest::newRow("eight digits") << 12345678 << length;
        QTest::newRow("zero") << 0 << length;
        QTest::newRow("short negative") << -12 << length;
        QTest::newRow("minus one") << -1 << length;
        QTest::newRow("minus and six digits") << -123456 << wrong; // seven characters with the sign
        QTest::newRow("minus and six digits with a valid sum") << -123450 << wrong;
        QTest::newRow("negative seven digits") << -1234567 << length;
    }
    void imoNumbers()
    {
        QFETCH(int, number);
        QFETCH(QString, message);
        QCOMPARE(CheckIMONumber(number), message);
    }

    // HtmlNumberCell is called with 2 decimals. A nonzero value is right-aligned and grouped with
    // "." and ",", bold wraps it in <b>, and a class adds a class attribute. Zero gives an empty
    // cell holding &nbsp; with no alignment. Without a class a blank stays before ">", and the
    // compare is exact.
    void htmlNumberCells_data()
    {
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QString>("css");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("html");
        QTest::newRow("plain") << false << "" << 1234.5 << "<td align = \"right\" >1.234,50</td>";
        QTest::newRow("bold with class") << true << "sum" << -2.0 << "<td align = \"right\" class=\"sum\"><b>-2,00</b></td>";
        QTest::newRow("zero") << true << "" << 0.0 << "<td >&nbsp;</td>";
        QTest::newRow("zero with class") << false << "sum" << 0.0 << "<td class=\"sum\">&nbsp;</td>";
    }
    void htmlNumberCells()
    {
        QFETCH(bool, bold);
        QFETCH(QString, css);
        QFETCH(double, value);
        QFETCH(QString, html);
        QCOMPARE(HtmlNumberCell(bold, 2, css, value), html);
    }

    // Each name is the timestamp followed by the extension. The first call creates its file, so
    // the second call at the same moment finds the name taken and gets "_1" before the extension.
    void tempNamesNeverCollide()
    {
        QTemporaryDir dir;
        AppPaths::setTempFolder(dir.path());
        TDateTime time = 0;
        QVERIFY(TryEncodeDateTime(2010, 5, 12, 14, 3, 9, 0, time));
        const QString first = TempTimestampName(time, QStringLiteral(".html"));
        QCOMPARE(first, GetTempPathText() + QStringLiteral("2010051214030959.html"));
        // The file exists as soon as the name is returned, not only once something is written to
        // it. That is what makes the next call see the name as taken.
        QVERIFY(QFile::exists(first)); // reserved at once
        const QString second = TempTimestampName(time, QStringLiteral(".html"));
        QCOMPARE(second, GetTempPathText() + QStringLiteral("2010051214030959_1.html"));
        QVERIFY(second != first);
        // 1.0 / 86400 is one second as a fraction of a TDateTime day, so the seconds move from 09
        // to 10. This gives a new base name without a suffix, and an empty extension adds nothing.
        QCOMPARE(TempTimestampName(time + 1.0 / 86400, QString()), GetTempPathText() + QStringLiteral("20100512140310510"));
        // Names are formed by plain concatenation onto GetTempPathText, as the compares above do,
        // so the path must end with a slash.
        QVERIFY(GetTempPathText().endsWith(QLatin1Char('/')));
    }

    // Another user of a shared temp folder can put a link to nothing at the name of the coming
    // second: the name is passed over, so that nothing is written where the link leads.
    void tempNamePassesOverAPlantedLink()
    {
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        AppPaths::setTempFolder(dir.path());
        TDateTime time = 0;
        QVERIFY(TryEncodeDateTime(2010, 5, 12, 14, 3, 9, 0, time));
        const QString planted = GetTempPathText() + QStringLiteral("2010051214030959.html");
        const QString leadsTo = elsewhere.filePath(QStringLiteral("someone-elses-choice"));
        // QFile::link creates the link even though its target does not exist, so the first
        // candidate name is taken by a link that leads into another folder.
        QVERIFY(QFile::link(leadsTo, planted));
        const QString name = TempTimestampName(time, QStringLiteral(".html"));
        QCOMPARE(name, GetTempPathText() + QStringLiteral("2010051214030959_1.html"));
        // The returned name must be a regular file of its own, and the link's target must still be
        // missing, which shows that nothing was created through the link.
        QVERIFY(QFileInfo(name).isFile() && !QFileInfo(name).isSymLink());
        QVERIFY(!QFileInfo::exists(leadsTo));
    }

    // A file of 1234 bytes is written and closed before its size is read. A missing file and an
    // empty path both raise EInOutError instead of returning a size.
    void fileSizes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f.bin"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1234, 'x'));
        f.close();
        QCOMPARE(GetFileSizeOf(path), qint64(1234));
        QVERIFY_THROWS_EXCEPTION(EInOutError, GetFileSizeOf(dir.filePath(QStringLiteral("missing"))));
        QVERIFY_THROWS_EXCEPTION(EInOutError, GetFileSizeOf(QString()));
    }

    // Where an address is found, it must read as IPv4 and must not be loopback. A machine without
    // one may raise EAppError instead, which passes as long as the exception carries a message.
    void localAddressIsNeverLoopback()
    {
        try {
            const QString ip = GetLocalIP();
            QHostAddress address;
            QVERIFY(address.setAddress(ip));
            QCOMPARE(address.protocol(), QAbstractSocket::IPv4Protocol);
            QVERIFY2(!address.isLoopback(), qPrintable(ip));
        } catch (const EAppError &e) {
            QVERIFY(!e.message().isEmpty()); // a machine without a network: the caller shows "?"
        }
    }

    // The executable's four version parts, joined with points, must equal PROJECT_VERSION_TEXT, a
    // macro supplied at build time. The calls whose results go unchecked only have to return
    // without raising.
    void environmentTexts()
    {
        quint16 major = 0, minor = 0, release = 0, build = 0;
        GetExeVersion(major, minor, release, build);
        QCOMPARE(QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build),
                 QStringLiteral(PROJECT_VERSION_TEXT));
        GetUserNameText(); // never raises; empty only where the account has no name
        QVERIFY(!GetWindowsProductName().isEmpty());
        GetComputerNameText(); // never raises
        IsWordInstalled();
    }
};

QTEST_GUILESS_MAIN(Environment)
#include "tst_environment.moc"
