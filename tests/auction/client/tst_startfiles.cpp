// Bidmoor's start-up files: the debug argument, Bidmoor.ini and the logs.
#include "auction/client/bidmoorapp.h"
#include "auction/client/cliMain.h"
#include "auction/net/buyerkeys.h"
#include "auction/session/bidmoorini.h"
#include "auction/session/bidmoorlog.h"
#include "auction/net/bidmoorutils.h"

#include "shared/apppaths.h"
#include "shared/clock.h"
#include "support/buyerkeysettings.h"
#include "support/fixtures.h"
#include "support/oddfiles.h"
#include "support/testdoubles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

namespace {

// The process's stderr into a file while it lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        m_file.open();
        std::fflush(stderr);
        m_saved = ::dup(2);
        ::dup2(m_file.handle(), 2);
    }
    ~StderrCapture() { restore(); }
    QByteArray take()
    {
        restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace

class StartFiles : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { Clock::reset(); }

    void debugFlag_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("debug");
        QTest::newRow("none") << QStringList{"/opt/bidmoor/Bidmoor"} << false;
        QTest::newRow("true") << QStringList{"Bidmoor", "debug:true"} << true;
        QTest::newRow("trimmed and any case") << QStringList{"Bidmoor", "DEBUG:  True "} << true;
        QTest::newRow("last wins") << QStringList{"Bidmoor", "debug:true", "Debug: FALSE"} << false;
        QTest::newRow("path looked at first") << QStringList{"/home/debug:x/Bidmoor", "debug:true"} << true;
        QTest::newRow("no colon") << QStringList{"Bidmoor", "debug:true", "debug"} << false;
        QTest::newRow("text after first colon") << QStringList{"Bidmoor", "debug:true:x"} << false;
    }
    void debugFlag()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, debug);
        QCOMPARE(ParseDebugFlag(args), debug);
    }

    // The defaults where no settings are yet: in a new file, or through the user's link to where he
    // keeps his settings, made there (a chain of relative links; the links stay).
    void iniWrittenWithDefaultsWhenMissing_data()
    {
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QString>("made");
        QTest::newRow("no file") << QStringList() << QStringLiteral("Bidmoor.ini");
        QTest::newRow("link to nothing") << QStringList{QStringLiteral("Bidmoor.ini"), QStringLiteral("mine/Bidmoor.ini")}
                                         << QStringLiteral("mine/Bidmoor.ini");
        QTest::newRow("chain of links to nothing")
            << QStringList{QStringLiteral("Bidmoor.ini"), QStringLiteral("mine/a.ini"), QStringLiteral("mine/a.ini"),
                           QStringLiteral("../b.ini"), QStringLiteral("b.ini"), QStringLiteral("mine/settings.ini")}
            << QStringLiteral("mine/settings.ini");
    }
    void iniWrittenWithDefaultsWhenMissing()
    {
        QFETCH(QStringList, links);
        QFETCH(QString, made);
        ProgramFolder folder;
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("mine")));
        // Pairs of a link's place and what it says, each relative to the link's own folder.
        for (qsizetype i = 0; i + 1 < links.size(); i += 2)
            QVERIFY(QFile::link(links.at(i + 1), folder.file(links.at(i))));
        QString error, writeError;
        const TBidmoorIni ini = TBidmoorIni::loadOrCreate(folder.path(), &error, &writeError);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(writeError.isEmpty(), qPrintable(writeError));
        QCOMPARE(ini.port(), QStringLiteral("3300"));
        QVERIFY(!ini.server().isEmpty());
        QVERIFY(ini.wsUrl().endsWith(QLatin1String("/webservice/webservice.exe/soap/IServiceInterface")));
        for (qsizetype i = 0; i + 1 < links.size(); i += 2)
            QVERIFY(QFileInfo(folder.file(links.at(i))).isSymLink());
        QVERIFY(QFileInfo(folder.file(made)).isFile() && !QFileInfo(folder.file(made)).isSymLink());
        const QByteArray written = fixtures::readAll(folder.file("Bidmoor.ini"));
        QCOMPARE(written.count("\r\n"), 3);
        QVERIFY(written.startsWith("Server="));
        QVERIFY(written.contains("\r\nPort=3300\r\nWSURL=http"));
    }

    // A link to a folder that is not there (a share not mounted): the user is told which file, and
    // no defaults stand in for his settings.
    void iniLinkWhereNothingCanBeMadeIsRefused()
    {
        ProgramFolder folder;
        QVERIFY(QFile::link(QStringLiteral("share/Bidmoor.ini"), folder.file("Bidmoor.ini")));
        QString error, writeError;
        const TBidmoorIni ini = TBidmoorIni::loadOrCreate(folder.path(), &error, &writeError);
        QVERIFY(ini.lines().isEmpty());
        QVERIFY2(error.contains(folder.file("Bidmoor.ini")), qPrintable(error));
        QVERIFY(!QFileInfo::exists(folder.file("share")));
    }

    void iniReadAsWrittenAndNeverRewritten()
    {
        ProgramFolder folder;
        const QByteArray text = "port=4100\nServer=10.1.2.3\nWSURL=http://h/x=y\nServer=other\n";
        fixtures::writeAll(folder.file("Bidmoor.ini"), text);
        const TBidmoorIni ini = TBidmoorIni::loadOrCreate(folder.path());
        QCOMPARE(ini.server(), QStringLiteral("10.1.2.3"));      // the first line wins
        QCOMPARE(ini.port(), QStringLiteral("4100"));            // names ignore case
        QCOMPARE(ini.wsUrl(), QStringLiteral("http://h/x=y"));   // the value keeps its own '='
        QCOMPARE(ini.value("Missing"), QString());
        QCOMPARE(fixtures::readAll(folder.file("Bidmoor.ini")), text);
    }

    // Something other than the settings file where Bidmoor.ini belongs: the start is never held
    // (a named pipe held it for good, before any window) and never fills the memory (/dev/zero);
    // the settings stay empty, the user's reason names the file, and nothing is written over it.
    void iniThatIsNoFileIsRefused_data() { fixtures::addObstacleRows(QStringLiteral("1 MB")); }
    void iniThatIsNoFileIsRefused()
    {
        QFETCH(QString, what);
        QFETCH(QString, reason);
        ProgramFolder folder;
        const QString path = folder.file("Bidmoor.ini");
        QVERIFY(fixtures::putInTheWay(what, path, TBidmoorIni::ReadCap));
        const unsigned kind = fixtures::kindAt(path);
        QString error, writeError;
        const TBidmoorIni ini = TBidmoorIni::loadOrCreate(folder.path(), &error, &writeError);
        QVERIFY(ini.lines().isEmpty());
        QVERIFY2(error.contains(path) && error.contains(reason), qPrintable(error));
        QVERIFY(writeError.isEmpty());
        QCOMPARE(fixtures::kindAt(path), kind);
    }

    // A start with a settings file that is no file: the program comes up, never held (a named
    // pipe held it for good with no window), and an error box says which file it could not read
    // and why: without Bidmoor.ini it has no server, without its settings file no remembered key.
    void startWithSettingsThatAreNoFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("reason");
        for (const char *file : {"Bidmoor.ini", "Bidmoor.conf"})
            for (const oddfiles::Kind kind : {oddfiles::Kind::Pipe, oddfiles::Kind::DeviceLink, oddfiles::Kind::Folder})
                QTest::addRow("%s a %s", file, oddfiles::name(kind))
                    << QString::fromLatin1(file) << QString::fromLatin1(oddfiles::name(kind)) << oddfiles::reasonWord(kind);
    }
    void startWithSettingsThatAreNoFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, what);
        QFETCH(QString, reason);
        ProgramFolder folder;
        ScopedBuyerKeySettings keys;
        ScopedPrompter prompter;
        prompter->allowUnexpected(); // the server the settings name is not there
        ScopedExit exit;
        // A port where nothing listens: the connection fails, as it would without settings.
        fixtures::writeAll(folder.file("Bidmoor.ini"), "Server=127.0.0.1\r\nPort=1\r\n");
        const QString path = file == QLatin1String("Bidmoor.ini") ? folder.file(file) : TBuyerKeyRegistry::FileName();
        QVERIFY(QFile::remove(path));
        QVERIFY(fixtures::putInTheWay(what, path));
        {
            BidmoorProgram program(false, folder.path());
            QVERIFY(program.window().IniSettings().lines().isEmpty() == (file == QLatin1String("Bidmoor.ini")));
        }
        QStringList errors;
        for (const ScriptedPrompter::Seen &seen : std::as_const(prompter->seen))
            if (seen.kind == PromptKind::Error && seen.text.contains(path))
                errors << seen.text;
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(reason), qPrintable(errors.first()));
        QCOMPARE(exit->codes, QList<int>());
    }

    // A log whose place holds something other than a file: no line goes there, nothing waits on
    // it (a named pipe held the program once its buffer was full), and one line on stderr says so,
    // not one per line logged. The program log, the message log and the network layer's error
    // logs all append through the same routine.
    void logThatIsNoFileIsSkipped_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("log");
        for (const char *what : {"named pipe", "folder", "link to /dev/zero"})
            for (const char *log : {"Bidmoor.log", "Messages.log", "xEvent.log"})
                QTest::addRow("%s as %s", what, log) << what << log;
    }
    void logThatIsNoFileIsSkipped()
    {
        QFETCH(QString, what);
        QFETCH(QString, log);
        ProgramFolder folder;
        const QString path = folder.file(log);
        QVERIFY(fixtures::putInTheWay(what, path));
        const unsigned kind = fixtures::kindAt(path);
        StderrCapture stderrLines;
        for (int i = 0; i < 70000 / 40; ++i) { // more than a pipe's buffer holds
            const QString line = QStringLiteral("line %1 of a busy day, long enough to fill").arg(i, 4);
            if (log == QLatin1String("Bidmoor.log"))
                TBidmoorLog().write(line);
            else if (log == QLatin1String("Messages.log"))
                TBidmoorLog().appendMessageLog(line);
            else
                QVERIFY(!AppendErrorLog(log, line, 1));
        }
        const QByteArray said = stderrLines.take();
        QCOMPARE(said.count('\n'), 1);
        QVERIFY2(said.contains(QFile::encodeName(log)), said.constData());
        QCOMPARE(fixtures::kindAt(path), kind);
        QVERIFY_THROWS_EXCEPTION(LogFileError, AppendToLogFile(folder.path(), log, QStringLiteral("one more")));
    }

    void logLineFormat()
    {
        ProgramFolder folder;
        Clock::setFixed(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
        QStringList memo;
        TBidmoorLog log;
        log.setSink([&](const QString &l) { memo << l; });
        log.write(QStringLiteral("evSessionConnected"));
        log.write(QStringLiteral("only in the memo"), false);
        log.appendMessageLog(QStringLiteral("<Jógvan> hey"));
        QCOMPARE(memo, QStringList({"04-03-2026 05:06:07 evSessionConnected", "04-03-2026 05:06:07 only in the memo"}));
        QCOMPARE(fixtures::readAll(folder.file("Bidmoor.log")), QByteArray("04-03-2026 05:06:07 evSessionConnected\r\n"));
        QCOMPARE(fixtures::readAll(folder.file("Messages.log")), QByteArray("04-03-2026 05:06:07 <J\xf3gvan> hey\r\n"));
        // Both logs are code page 1252, as the readers of these files expect.
        log.write(QStringLiteral("Høvuðsfiskasløg € 漢"));
        QVERIFY(fixtures::readAll(folder.file("Bidmoor.log")).endsWith(" H\xf8vu\xf0sfiskasl\xf8g \x80 ?\r\n"));
    }

    // A flood (another user's chat, a busy day's packets) moves each log aside again and again;
    // only the newest few moved-aside copies stay, and files the program did not make are left.
    void movedAsideLogsAreBounded_data()
    {
        QTest::addColumn<QString>("log");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("movedAside");
        QTest::newRow("program log") << "Bidmoor.log" << bidmoorlog::RotateSize << "Bidmoor_*.log";
        QTest::newRow("message log") << "Messages.log" << bidmoorlog::MessageLogRotateSize << "Messages_*.log";
    }
    void movedAsideLogsAreBounded()
    {
        QFETCH(QString, log);
        QFETCH(qint64, size);
        QFETCH(QString, movedAside);
        ProgramFolder folder;
        fixtures::writeAll(folder.file("Bidmoor_notes.log"), "mine");
        fixtures::writeAll(folder.file("Messages_2019.log"), "mine too");
        QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7));
        Clock::set([&] { return now; });
        TBidmoorLog writer;
        const int rounds = bidmoorlog::RotatedKept + 5;
        for (int i = 0; i < rounds; ++i) {
            {
                QFile f(folder.file(log));
                QVERIFY(f.open(QIODevice::WriteOnly));
                QVERIFY(f.write(QByteArray::number(i).rightJustified(8, '0') + "\r\n") > 0);
                QVERIFY(f.resize(size));
            }
            if (log == QLatin1String("Bidmoor.log"))
                writer.write(QStringLiteral("line %1").arg(i));
            else
                writer.appendMessageLog(QStringLiteral("line %1").arg(i));
            // Two moves within one second (and one millisecond) must not clash or stop the moving.
            if (i % 3 == 2)
                now = now.addSecs(1);
        }
        QVERIFY(!writer.rotateFailed());
        QStringList kept = QDir(folder.path()).entryList({movedAside}, QDir::Files, QDir::Name);
        kept.removeAll(QStringLiteral("Bidmoor_notes.log"));
        kept.removeAll(QStringLiteral("Messages_2019.log"));
        QCOMPARE(kept.size(), bidmoorlog::RotatedKept);
        // The newest copies are the ones kept: the moved files' first lines are the last rounds'.
        QStringList firstLines;
        for (const QString &name : kept)
            firstLines << QString::fromLatin1(fixtures::readAll(folder.file(name)).left(8));
        QStringList expected;
        for (int i = rounds - bidmoorlog::RotatedKept; i < rounds; ++i)
            expected << QString::number(i).rightJustified(8, QLatin1Char('0'));
        QCOMPARE(firstLines, expected);
        QVERIFY(fixtures::readAll(folder.file(log)).endsWith(QStringLiteral("line %1\r\n").arg(rounds - 1).toLatin1()));
        QCOMPARE(fixtures::readAll(folder.file("Bidmoor_notes.log")), QByteArray("mine"));
        QCOMPARE(fixtures::readAll(folder.file("Messages_2019.log")), QByteArray("mine too"));
    }

    // Lines are stamped from the system clock's second, also when many come within one second
    // and the stamp is made once for all of them.
    void logStampFollowsTheSystemClock()
    {
        ProgramFolder folder;
        QStringList memo;
        TBidmoorLog log;
        log.setSink([&](const QString &l) { memo << l; });
        const auto stamp = [](const QDateTime &at) { return at.toString(QStringLiteral("dd-MM-yyyy HH:mm:ss")); };
        QStringList around;
        for (int i = 0; i < 3; ++i) {
            const QDateTime before = QDateTime::currentDateTime();
            log.write(QStringLiteral("tick"), false);
            log.write(QStringLiteral("tick"), false);
            around << stamp(before) << stamp(QDateTime::currentDateTime());
            QTest::qSleep(600); // the next round falls in another second
        }
        QCOMPARE(memo.size(), 6);
        for (int i = 0; i < memo.size(); ++i) {
            const QString written = memo.at(i).left(19);
            QVERIFY2(written == around.at(i / 2 * 2) || written == around.at(i / 2 * 2 + 1),
                     qPrintable(memo.at(i) + QLatin1String(" not within ") + around.join(QLatin1Char(','))));
        }
        QVERIFY2(memo.first().left(19) != memo.last().left(19), qPrintable(memo.join(QLatin1Char(','))));
        // A time a test sets is taken at once, within the same second of the system clock.
        Clock::setFixed(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
        log.write(QStringLiteral("fixed"), false);
        QCOMPARE(memo.last(), QStringLiteral("04-03-2026 05:06:07 fixed"));
    }

    void logRotatedAtItsSize()
    {
        ProgramFolder folder;
        Clock::setFixed(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
        {
            QFile f(folder.file("Bidmoor.log"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(bidmoorlog::RotateSize));
        }
        TBidmoorLog log;
        log.write(QStringLiteral("next"));
        // The month and the second at the end carry no leading zeros.
        const QString moved = folder.file("Bidmoor_20260304_05060737.log");
        QVERIFY2(QFile::exists(moved), qPrintable(QDir(folder.path()).entryList().join(',')));
        QCOMPARE(QFileInfo(moved).size(), bidmoorlog::RotateSize);
        QCOMPARE(fixtures::readAll(folder.file("Bidmoor.log")), QByteArray("04-03-2026 05:06:07 next\r\n"));
        QVERIFY(!log.rotateFailed());
    }

    void failedRotationWritesOn()
    {
        ProgramFolder folder;
        Clock::setFixed(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
        {
            QFile f(folder.file("Bidmoor.log"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(bidmoorlog::RotateSize));
        }
        // Every name the move could take is a folder: the move cannot succeed.
        QVERIFY(QDir(folder.path()).mkdir("Bidmoor_20260304_05060737.log"));
        for (int n = 1; n <= FreeLogNameTries; ++n)
            QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("Bidmoor_20260304_05060737_%1.log").arg(n)));
        TBidmoorLog log;
        log.write(QStringLiteral("a"));
        QVERIFY(log.rotateFailed());
        log.write(QStringLiteral("b"));
        QCOMPARE(QFileInfo(folder.file("Bidmoor.log")).size(), bidmoorlog::RotateSize + 2 * 23);
    }

    void logJustBelowSizeNotRotated()
    {
        ProgramFolder folder;
        {
            QFile f(folder.file("Bidmoor.log"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(bidmoorlog::RotateSize - 1));
        }
        TBidmoorLog log;
        log.write(QStringLiteral("next"));
        QCOMPARE(QDir(folder.path()).entryList({"Bidmoor*.log"}, QDir::Files), QStringList{"Bidmoor.log"});
    }

    void debugRunHasItsOwnFile()
    {
        ProgramFolder folder;
        Clock::setFixed(QDateTime(QDate(2026, 12, 24), QTime(13, 14, 15, 16)));
        TBidmoorLog log;
        log.setDebug(true);
        log.write(QStringLiteral("one"));
        Clock::setFixed(QDateTime(QDate(2026, 12, 24), QTime(13, 14, 16)));
        log.write(QStringLiteral("two"));
        QCOMPARE(log.logFileName(), folder.file("Bidmoor20261224_131415016.log"));
        QCOMPARE(fixtures::readAll(log.logFileName()).count("\r\n"), 2);
        QVERIFY(!QFile::exists(folder.file("Bidmoor.log")));
    }

    void unwritableLogNeverRaises()
    {
        ProgramFolder folder;
        AppPaths::setProgramFolder(folder.file("missing/folder"));
        TBidmoorLog log;
        log.write(QStringLiteral("lost"));
        log.appendMessageLog(QStringLiteral("lost too"));
        QVERIFY(!QFile::exists(folder.file("missing")));
    }
};

QTEST_MAIN(StartFiles)
#include "tst_startfiles.moc"
