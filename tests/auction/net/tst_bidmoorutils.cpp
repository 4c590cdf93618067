/*
 * Tests the shared helpers of the network layer: appending lines to log files, formatting
 * error-log lines, the version caption, rounding money to cents, numbers typed with local
 * separators, temp file names, and a key list sorted by key. Log text is written as code page 1252
 * bytes, one line per call, each ending in CR LF. ProgramFolder gives each test its own folder,
 * and AppendErrorLog writes there, as the reads through folder.file show. Error boxes from number
 * parsing go to a ScopedPrompter, which records them in seen so the test can count them.
 */
#include "auction/net/bidmoorutils.h"

#include "shared/Pelmor_environment.h"
#include "shared/apppaths.h"
#include "support/fixedclock.h"
#include "support/fixtures.h"
#include "support/testdoubles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

class BidmoorUtilsTest : public QObject
{
    Q_OBJECT
private slots:
    // A second call adds to the same file rather than replacing it, and the ó of the second line
    // is written as a single byte.
    void appendToLogFileAppendsLines()
    {
        ProgramFolder folder;
        AppendToLogFile(folder.path(), QStringLiteral("a.log"), QStringLiteral("first"));
        AppendToLogFile(folder.path(), QStringLiteral("a.log"), QStringLiteral("Tórshavn"));
        QCOMPARE(fixtures::readAll(folder.file(QStringLiteral("a.log"))), QByteArray("first\r\nT\xf3rshavn\r\n"));
    }

    // Every log of the program goes through this one writer; its lines are code page 1252 bytes.
    void logLinesInCodePage1252_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("Faroese letters, one byte each")
            << QStringLiteral("Ðá Øssur í Gøtu keypti hýsu") << QByteArray("\xd0\xe1 \xd8ssur \xed G\xf8tu keypti h\xfdsu");
        QTest::newRow("the code page's own signs above 0x7f") << QStringLiteral("€ – “ok” …") << QByteArray("\x80 \x96 \x93ok\x94 \x85");
        // Each character outside the code page becomes one '?', while the one letter inside it
        // keeps its single byte.
        QTest::newRow("outside the code page as ?") << QStringLiteral("Łódź 漢") << QByteArray("?\xf3" "d? ?");
        // The fish is one code point held in the QString as a surrogate pair of two QChars, yet it
        // yields a single '?'.
        QTest::newRow("a character beyond 16 bits is one ?") << QStringLiteral("fisk 🐟 !") << QByteArray("fisk ? !");
        QTest::newRow("a lone surrogate is one ?") << QString(QChar(0xd800)) + QStringLiteral("x") << QByteArray("?x");
    }
    void logLinesInCodePage1252()
    {
        QFETCH(QString, line);
        QFETCH(QByteArray, bytes);
        ProgramFolder folder;
        AppendToLogFile(folder.path(), QStringLiteral("a.log"), line);
        QCOMPARE(fixtures::readAll(folder.file(QStringLiteral("a.log"))), bytes + "\r\n");
        // The network layer's error logs are written by the same writer.
        QVERIFY(AppendErrorLog(QStringLiteral("TClientThread.log"), line, 3));
        // An error-log line is a time stamp, a space, the text, then " ix: " and the index;
        // endsWith skips the time stamp, which is pinned only in errorLogLineNeverRaises.
        QVERIFY(fixtures::readAll(folder.file(QStringLiteral("TClientThread.log"))).endsWith(" " + bytes + " ix: 3\r\n"));
    }

    void appendToLogFileRaises()
    {
        ProgramFolder folder;
        try {
            // Naming a folder that does not exist fails with the create message, so the writer
            // does not make missing folders.
            AppendToLogFile(folder.file(QStringLiteral("missing/deeper")), QStringLiteral("a.log"), QStringLiteral("x"));
            QFAIL("no exception");
        } catch (const LogFileError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Can't create logfile"));
        }
        // A device is no log file: it is not opened at all.
        try {
            AppendToLogFile(QStringLiteral("/dev"), QStringLiteral("full"), QStringLiteral("x"));
            QFAIL("no exception");
        } catch (const LogFileError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Can't create logfile"));
        }
        // A log that takes fewer bytes than the line (a full disk; here a file-size limit).
        struct rlimit before {};
        // The file-size limit is lowered to 10 bytes so that a 100-byte line can only be written
        // in part.
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
        // SIGXFSZ is ignored because going past the limit would otherwise end the process;
        // ignored, the write just fails.
        const auto signalBefore = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = before;
        small.rlim_cur = 10;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        QString what;
        try {
            AppendToLogFile(folder.path(), QStringLiteral("full.log"), QString(100, QLatin1Char('x')));
        } catch (const LogFileError &e) {
            what = QString::fromUtf8(e.what());
        }
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, signalBefore);
        QCOMPARE(what, QStringLiteral("Write to logfile failed"));
    }

    void errorLogLineNeverRaises()
    {
        ProgramFolder folder;
        // With the clock fixed, the stamp shows its layout: two-digit day, month, four-digit year,
        // then the time of day with seconds.
        FixedClock clock(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
        QVERIFY(AppendErrorLog(QStringLiteral("DispatchInBound.log"), QStringLiteral("boom"), 4));
        QCOMPARE(fixtures::readAll(folder.file(QStringLiteral("DispatchInBound.log"))),
                 QByteArray("04-03-2026 05:06:07 boom ix: 4\r\n"));
        // With the program folder pointed at a folder that does not exist, the call reports
        // failure through its result instead of throwing.
        AppPaths::setProgramFolder(folder.file(QStringLiteral("gone")));
        QVERIFY(!AppendErrorLog(QStringLiteral("x.log"), QStringLiteral("boom"), 1));
    }

    void versionCaption()
    {
        quint16 major = 0, minor = 0, release = 0, build = 0;
        GetExeVersion(major, minor, release, build);
        // The caption is major.minor.release, two spaces, then "(Build n)", all taken from what
        // GetExeVersion fills in by reference.
        QCOMPARE(GetVersionCaption(),
                 QStringLiteral("%1.%2.%3  (Build %4)").arg(major).arg(minor).arg(release).arg(build));
        QVERIFY(GetVersionCaption().contains(QStringLiteral("  (Build ")));
    }

    // Money is rounded to cents, half away from zero. The double nearest 1.005 is just below it,
    // yet it must still give 1.01. The value 1.5e14 is too large to hold cents and comes back
    // unchanged.
    void roundCurrency_data()
    {
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::newRow("half up") << 2.345 << 2.35;
        QTest::newRow("half away below zero") << -2.345 << -2.35;
        QTest::newRow("1.005") << 1.005 << 1.01;
        QTest::newRow("just below half") << 2.3449 << 2.34;
        QTest::newRow("half cent") << 0.005 << 0.01;
        QTest::newRow("tiny") << 1e-9 << 0.0;
        QTest::newRow("whole") << 1234.0 << 1234.0;
        QTest::newRow("large") << 123456789.125 << 123456789.13;
        QTest::newRow("beyond cents precision") << 1.5e14 << 1.5e14;
        QTest::newRow("zero") << 0.0 << 0.0;
    }
    void roundCurrency()
    {
        QFETCH(double, in);
        QFETCH(double, out);
        QCOMPARE(RoundCurrency2(in), out);
    }

    // A date is a day count whose fraction is the time of day: day 2 is the first day of 1900, day
    // 0 is still in 1899, and -0.5 lies half a day before day 0 and stays in 1899.
    void yearOfDate_data()
    {
        QTest::addColumn<double>("dateTime");
        QTest::addColumn<int>("year");
        QTest::newRow("epoch") << 0.0 << 1899;
        QTest::newRow("new year 1900") << 2.0 << 1900;
        QTest::newRow("2026-12-31 23:59") << 46387.999 << 2026;
        QTest::newRow("2027-01-01") << 46388.0 << 2027;
        QTest::newRow("before the epoch, with time") << -0.5 << 1899;
    }
    void yearOfDate()
    {
        QFETCH(double, dateTime);
        QFETCH(int, year);
        QCOMPARE(YearOfDate(dateTime), year);
    }

    void padLeft()
    {
        // The pad is added only up to the width, so a longer text such as "1234" is left as it is,
        // and an empty text becomes all pad.
        QCOMPARE(PadLeft(QStringLiteral("7"), 3, QLatin1Char('0')), QStringLiteral("007"));
        QCOMPARE(PadLeft(QStringLiteral("1234"), 3, QLatin1Char('0')), QStringLiteral("1234"));
        QCOMPARE(PadLeft(QString(), 2, QLatin1Char(' ')), QStringLiteral("  "));
    }

    void parseLocalNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        // A dot groups thousands and a comma separates decimals; blanks around the number are
        // ignored, and a second comma or any letter makes the text invalid.
        QTest::newRow("thousands and decimals") << QStringLiteral("1.234,50") << true << 1234.5;
        QTest::newRow("blanks around") << QStringLiteral("  -7,25 ") << true << -7.25;
        QTest::newRow("whole") << QStringLiteral("42") << true << 42.0;
        QTest::newRow("two decimal commas") << QStringLiteral("1,2,3") << false << 0.0;
        QTest::newRow("letters") << QStringLiteral("12a") << false << 0.0;
        QTest::newRow("not a number") << QStringLiteral("nan") << false << 0.0;
    }
    void parseLocalNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        ScopedPrompter prompter;
        // The error box for invalid text is expected here, so the prompter must allow it instead
        // of failing the test.
        prompter->allowUnexpected(); // the error box is checked below
        double v = -1;
        // With true, invalid text raises one error box and leaves v as it was, which is why v
        // starts at -1 and is checked again on failure.
        QCOMPARE(TryParseLocalNumber(text, true, &v), ok);
        if (ok) {
            QCOMPARE(v, value);
            QCOMPARE(prompter->seen.size(), 0);
        } else {
            QCOMPARE(prompter->seen.size(), 1);
            QCOMPARE(prompter->seen[0].kind, PromptKind::Error);
            QCOMPARE(prompter->seen[0].caption, QStringLiteral("Feilboð"));
            QCOMPARE(prompter->seen[0].text, QStringLiteral("Invalid floatvalue: ") + text);
            QCOMPARE(v, -1.0);
        }
        // With false there is no box even for invalid text, so the count of boxes seen stays as it
        // was before.
        QVERIFY(!TryParseLocalNumber(QStringLiteral("x"), false, &v));
        QCOMPARE(prompter->seen.size(), ok ? 0 : 1);
    }

    void parseBlankIsSilent()
    {
        ScopedPrompter prompter;
        double v = 0;
        // Blank text fails with no box even when boxes are asked for.
        QVERIFY(!TryParseLocalNumber(QStringLiteral("  "), true, &v));
        QVERIFY(prompter->seen.isEmpty());
    }

    void tempFileNames()
    {
        ProgramFolder folder;
        // Each call creates a new empty file whose name starts with "tmp" in
        // AppPaths::tempFolder(), so two calls give two different names.
        const QString a = GetTempFileNameText();
        const QString b = GetTempFileNameText();
        QVERIFY(a != b);
        QVERIFY(QFileInfo(a).fileName().startsWith(QStringLiteral("tmp")));
        QCOMPARE(QFileInfo(a).absolutePath() + QLatin1Char('/'), AppPaths::tempFolder());
        QVERIFY(QFile::exists(a));
        QCOMPARE(QFileInfo(a).size(), 0);

        AppPaths::setTempFolder(folder.file(QStringLiteral("no/such")));
        // A temp folder that does not exist makes the call throw EInOutError rather than return a
        // name.
        QVERIFY_THROWS_EXCEPTION(EInOutError, GetTempFileNameText());
    }

    void keySetListSortsLargestFirst()
    {
        TIntegerStringKeySetList list;
        list.Add({3, QStringLiteral("c")});
        list.Add({10, QStringLiteral("j")});
        list.Add({7, QStringLiteral("g")});
        // Sort puts the largest key first, giving 10, 7, 3 in that order.
        list.Sort();
        QCOMPARE(list.Count(), 3);
        QCOMPARE(list.Items(0).Key, 10);
        QCOMPARE(list.Items(1).Value, QStringLiteral("g"));
        QCOMPARE(list.Items(2).Key, 3);
        list.Clear();
        QCOMPARE(list.Count(), 0);
    }
};

QTEST_GUILESS_MAIN(BidmoorUtilsTest)
#include "tst_bidmoorutils.moc"
