/*
 * Exercises the rate-limited error log, size-based log rotation and the move-aside of a full error
 * log. Each test works in a fresh ProgramFolder, with the clock pinned through Clock::set to a
 * local QDateTime that the test advances by hand. Files are read back with logLines and compared
 * as exact timestamped text.
 */
#include "auction/net/bidmoorutils.h"

#include "shared/clock.h"
#include "support/fixtures.h"

#include <QDir>
#include <QtTest>

namespace {

QStringList logLines(const ProgramFolder &folder, const QString &name)
{
    return QString::fromUtf8(fixtures::readAll(folder.file(name))).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

} // namespace

class ErrorLogTest : public QObject
{
    Q_OBJECT
private slots:
    // The clock lambdas capture a test-local QDateTime by reference, so the clock must be reset
    // after every test, before that local is gone.
    void cleanup() { Clock::reset(); }

    void repeatedLinesAreSummedUp()
    {
        ProgramFolder folder;
        QDateTime now(QDate(2026, 3, 1), QTime(10, 0));
        Clock::set([&] { return now; });
        {
            // At most 3 lines per kind per 60000 ms: only frames 0 to 2 reach the file, and the
            // other 99997 writes are only counted.
            ErrorLogLimiter log(QStringLiteral("x.log"), 3, 60000);
            for (int i = 0; i < 100000; ++i)
                log.write(QStringLiteral("short frame"), QStringLiteral("frame %1 dropped").arg(i), 3);
            // A different kind has its own allowance, so this line is written as the fourth.
            log.write(QStringLiteral("other"), QStringLiteral("another kind"), 4);
            QCOMPARE(log.suppressed(), 99997);
            QCOMPARE(logLines(folder, QStringLiteral("x.log")).size(), 4);

            // After the interval: the count so far, then the next lines of the new interval.
            now = now.addSecs(61);
            // 61 s on, the interval is over. This write first emits the summary for the counted
            // kind, which carries their ix 3 rather than 5, and then writes its own line.
            log.write(QStringLiteral("short frame"), QStringLiteral("frame late dropped"), 5);
        }
        const QStringList lines = logLines(folder, QStringLiteral("x.log"));
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines[0], QStringLiteral("01-03-2026 10:00:00 frame 0 dropped ix: 3"));
        QCOMPARE(lines[2], QStringLiteral("01-03-2026 10:00:00 frame 2 dropped ix: 3"));
        QCOMPARE(lines[3], QStringLiteral("01-03-2026 10:00:00 another kind ix: 4"));
        QCOMPARE(lines[4], QStringLiteral("01-03-2026 10:01:01 short frame: 99997 more ix: 3"));
        QCOMPARE(lines[5], QStringLiteral("01-03-2026 10:01:01 frame late dropped ix: 5"));

        // Lines still counted when the limiter goes are summed up then.
        {
            // Allowance 1: one line is written and the nine others are counted, until the
            // destructor at the end of the block writes the summary.
            ErrorLogLimiter log(QStringLiteral("y.log"), 1, 60000);
            for (int i = 0; i < 10; ++i)
                log.write(QStringLiteral("k"), QStringLiteral("line"), 1);
        }
        QCOMPARE(logLines(folder, QStringLiteral("y.log")).last(), QStringLiteral("01-03-2026 10:01:01 k: 9 more ix: 1"));
    }

    void rotationKeepsABoundedNumberOfFiles()
    {
        ProgramFolder folder;
        QDateTime now(QDate(2026, 3, 1), QTime(10, 0));
        Clock::set([&] { return now; });
        const QString name = QStringLiteral("TClientThread.log");
        for (int i = 0; i < 10; ++i) {
            fixtures::writeAll(folder.file(name), QByteArray(100, char('a' + i)));
            // Limit 100 bytes, three rotated files kept. Each round wrote exactly 100 bytes of its
            // own letter, so every round rotates.
            QVERIFY(RotateLogFile(folder.path(), name, 100, 3));
            QVERIFY(!QFile::exists(folder.file(name)));
            // Advancing only after odd rounds makes rounds 8 and 9 both rotate at 10:00:00.004, so
            // the second of them gets the _1 suffix checked below.
            if (i % 2)
                now = now.addMSecs(1); // two rotations in one millisecond must not clash
        }
        const QStringList rotated =
            QDir(folder.path()).entryList({QStringLiteral("TClientThread_*.log")}, QDir::Files, QDir::Name);
        QCOMPARE(rotated.size(), 3);
        // The newest three are kept.
        QCOMPARE(fixtures::readAll(folder.file(rotated[0])), QByteArray(100, 'h'));
        QCOMPARE(fixtures::readAll(folder.file(rotated[2])), QByteArray(100, 'j'));
        QCOMPARE(rotated[2], QStringLiteral("TClientThread_20260301_100000004_1.log"));

        // Under the size nothing moves; the other logs are not touched.
        fixtures::writeAll(folder.file(name), QByteArray(99, 'z'));
        fixtures::writeAll(folder.file(QStringLiteral("DispatchInBound.log")), QByteArray(500, 'd'));
        // 99 bytes is under the limit, and only the named log is considered, so the 500-byte log
        // stays where it is.
        QVERIFY(RotateLogFile(folder.path(), name, 100, 3));
        QVERIFY(QFile::exists(folder.file(name)));
        QVERIFY(QFile::exists(folder.file(QStringLiteral("DispatchInBound.log"))));
    }

    void errorLogMovesAsideWhenFull()
    {
        ProgramFolder folder;
        // A file already at ErrorLogRotateSize is moved aside before the append, so the new file
        // holds only the fresh line.
        fixtures::writeAll(folder.file(QStringLiteral("DispatchInBound.log")), QByteArray(ErrorLogRotateSize, 'x'));
        QVERIFY(AppendErrorLog(QStringLiteral("DispatchInBound.log"), QStringLiteral("fresh"), 1));
        QCOMPARE(logLines(folder, QStringLiteral("DispatchInBound.log")).size(), 1);
        QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("DispatchInBound_*.log")}).size(), 1);
    }
};

QTEST_GUILESS_MAIN(ErrorLogTest)
#include "tst_errorlog.moc"
