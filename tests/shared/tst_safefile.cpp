#include "support/fixtures.h"
#include "support/oddfiles.h"
#include "shared/safefile.h"
#include "shared/systemreason.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <QTemporaryDir>
#include <atomic>
#include <fcntl.h>
#include <thread>
#include <QProcess>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

class SafeFile : public QObject
{
    Q_OBJECT
private slots:
    void saveKeepsPreviousCopy()
    {
        ProgramFolder folder;
        const QString path = folder.file(QStringLiteral("data.xml"));
        QString error;
        QVERIFY2(safefile::save(path, "first", &error), qPrintable(error));
        QVERIFY(!QFile::exists(safefile::backupPath(path)));
        QVERIFY2(safefile::save(path, "second", &error), qPrintable(error));
        QCOMPARE(fixtures::readAll(path), QByteArray("second"));
        QCOMPARE(fixtures::readAll(safefile::backupPath(path)), QByteArray("first"));
    }

    // A save that fails leaves the file as it was and says why, naming the file. The size limit and
    // the target under a regular file fail for root too (CI runs as root).
    void failingSaveLeavesFileAlone_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("file size limit") << "limit";
        // Bytes the file layer holds until the file is closed: only the close finds that they
        // do not fit, and the rename that follows must not happen.
        QTest::newRow("file size limit, a save held until the close") << "limit, held";
        QTest::newRow("file size limit below the backup copy") << "limit for backup";
        QTest::newRow("target under a regular file") << "under file";
        if (geteuid() != 0) // root writes into read-only folders
            QTest::newRow("read-only folder") << "read-only";
    }
    void failingSaveLeavesFileAlone()
    {
        QFETCH(QString, how);
        ProgramFolder folder;
        QString path = folder.file(QStringLiteral("data.xml"));
        const QByteArray good(3000, 'g');
        QVERIFY(safefile::save(path, good));
        QString error;
        if (how.startsWith(QLatin1String("limit"))) {
            const qint64 limit = how == QLatin1String("limit for backup") ? 100 : good.size() + 1000;
            const int size = how == QLatin1String("limit, held") ? 8000 : 64 * 1024;
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--save-limited"), path, QString::number(limit), QString::number(size)});
            QVERIFY(child.waitForFinished(60000));
            error = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
            QVERIFY2(child.exitCode() == 0,
                     qPrintable(QStringLiteral("exit %1: %2 (stderr: %3); %4 holds %5 bytes, %6 before")
                                    .arg(child.exitCode())
                                    .arg(error, QString::fromLocal8Bit(child.readAllStandardError()).trimmed(), path)
                                    .arg(QFileInfo(path).size())
                                    .arg(good.size())));
        } else if (how == QLatin1String("under file")) {
            path += QStringLiteral("/inner.xml");
            QVERIFY(!safefile::save(path, "lost?", &error));
            path = folder.file(QStringLiteral("data.xml"));
        } else {
            QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner);
            QVERIFY(!safefile::save(path, "lost?", &error));
            QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QVERIFY2(error.contains(QStringLiteral("data.xml")), qPrintable(error));
        QVERIFY2(!error.contains(QStringLiteral("Unknown error")), qPrintable(error));
        if (how.startsWith(QLatin1String("limit")))
            QVERIFY2(error.contains(systemreason::text(EFBIG)), qPrintable(error));
        QCOMPARE(fixtures::readAll(path), good);
        // Nothing half-written is left beside it.
        QStringList left = QDir(folder.path()).entryList(QDir::Files);
        left.removeAll(QStringLiteral("data.xml.bak"));
        QCOMPARE(left, QStringList{QStringLiteral("data.xml")});
    }

    // What the user reads for a failed write: a full disk is said to be one, also when the file
    // layer has no better word for it than "Unknown error".
    void writeErrorTexts_data()
    {
        QTest::addColumn<int>("fileError");
        QTest::addColumn<QString>("systemText");
        QTest::addColumn<int>("systemErrno");
        QTest::addColumn<qint64>("available");
        QTest::addColumn<QString>("text");
        const int write = QFileDevice::WriteError;
        const qint64 room = qint64(1) << 30;
        auto full = [](const char *kb) { return QString::fromUtf8("diskurin er fullur (%1 KB eru leys)").arg(QLatin1String(kb)); };
        QTest::newRow("no space left") << write << "Unknown error" << ENOSPC << room << full("1048576");
        QTest::newRow("resource error") << int(QFileDevice::ResourceError) << "No space left on device" << 0 << qint64(-1) << full("0");
        QTest::newRow("unknown error on a full disk") << write << "Unknown error" << 0 << qint64(1200) << full("1");
        // The room a write needs besides its own bytes (a lock file, a temporary copy, the file
        // system's own blocks): the rule the purchase log has always used.
        QTest::newRow("unknown error, room for the bytes only") << write << "Unknown error" << 0 << qint64(500000) << full("488");
        QTest::newRow("a reason given on a nearly full disk") << write << "Permission denied" << EACCES << qint64(1200)
                                                              << QString::fromUtf8("loyvi manglar");
        QTest::newRow("quota") << write << "Unknown error" << EDQUOT << room << QString::fromUtf8("diskkvotan er brúkt upp");
        QTest::newRow("unknown error, errno known") << write << "Unknown error" << EFBIG << room << QString::fromUtf8("fílan er ov stór");
        QTest::newRow("nothing known") << write << "" << 0 << qint64(-1) << QString::fromUtf8("fílan kundi ikki skrivast");
        QTest::newRow("a common reason, in Faroese") << write << "Permission denied" << EACCES << room
                                                     << QString::fromUtf8("loyvi manglar");
        // Every reason in Faroese: one the system gives in words of its own goes to the log.
        QTest::newRow("a folder where the file goes") << write << "Is a directory" << EISDIR << room
                                                      << QString::fromUtf8("hetta er ein mappa, ikki ein fíla");
        QTest::newRow("an uncommon reason") << write << "Invalid cross-device link" << EXDEV << room
                                            << QString::fromUtf8("fílan kundi ikki skrivast");
        QTest::newRow("an uncommon reason in words only") << write << "Text file busy" << 0 << room
                                                          << QString::fromUtf8("fílan kundi ikki skrivast");
    }
    void writeErrorTexts()
    {
        QFETCH(int, fileError);
        QFETCH(QString, systemText);
        QFETCH(int, systemErrno);
        QFETCH(qint64, available);
        QFETCH(QString, text);
        if (text == QString::fromUtf8("fílan kundi ikki skrivast") && !systemText.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(systemText)));
        const QString said = safefile::writeErrorText(fileError, systemText, systemErrno, available, 5000);
        QCOMPARE(said, text);
    }

    void missingFileIsReported()
    {
        ProgramFolder folder;
        QByteArray bytes;
        QString error;
        QVERIFY(!safefile::load(folder.file(QStringLiteral("nothing.xml")), &bytes, &error));
        QVERIFY(error.contains(QStringLiteral("nothing.xml")));
    }

    // What stands where a file belongs may be no file at all. A named pipe without a writer would
    // hold open() or read() for good, /dev/zero never ends, and a file past the cap is not read:
    // each is refused at once with the reason, and nothing is created or replaced.
    void onlyRegularFilesAreRead_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("reason");
        QTest::newRow("named pipe") << "fifo" << "FIFO";
        QTest::newRow("folder") << "folder" << "mappa";
        QTest::newRow("link to /dev/zero") << "zero" << "eind";
        QTest::newRow("link to a named pipe") << "fifo link" << "FIFO";
        QTest::newRow("past the cap") << "large" << "størri enn 1024 bytes";
        QTest::newRow("dangling link") << "dangling" << "";
    }
    void onlyRegularFilesAreRead()
    {
        QFETCH(QString, what);
        QFETCH(QString, reason);
        ProgramFolder folder;
        const QString path = folder.file(QStringLiteral("settings.xml"));
        const QString pipe = folder.file(QStringLiteral("pipe"));
        QString made;
        if (what == QLatin1String("fifo"))
            QVERIFY2(oddfiles::make(oddfiles::Kind::Pipe, path, &made), qPrintable(made));
        else if (what == QLatin1String("folder"))
            QVERIFY2(oddfiles::make(oddfiles::Kind::Folder, path, &made), qPrintable(made));
        else if (what == QLatin1String("zero"))
            QVERIFY2(oddfiles::make(oddfiles::Kind::DeviceLink, path, &made), qPrintable(made));
        else if (what == QLatin1String("fifo link")) {
            QVERIFY2(oddfiles::make(oddfiles::Kind::Pipe, pipe, &made), qPrintable(made));
            QVERIFY(QFile::link(pipe, path));
        } else if (what == QLatin1String("large"))
            QVERIFY(safefile::save(path, QByteArray(1025, 'x')));
        else
            QVERIFY(QFile::link(folder.file(QStringLiteral("gone.xml")), path));
        const qint64 cap = 1024;

        QByteArray bytes("untouched");
        QString error;
        QVERIFY(!safefile::load(path, &bytes, &error, cap));
        QCOMPARE(bytes, QByteArray("untouched"));
        QVERIFY2(error.contains(QStringLiteral("settings.xml")) && error.contains(reason), qPrintable(error));
        QVERIFY(!safefile::regularOrAbsent(path, &error, cap));
        QVERIFY2(error.contains(reason), qPrintable(error));
        if (what != QLatin1String("large") && what != QLatin1String("dangling")) {
            QFile log;
            QVERIFY(!safefile::openForAppend(&log, path, &error));
            QVERIFY2(error.contains(reason), qPrintable(error));
            QVERIFY(!safefile::save(path, "new", &error));
            QVERIFY2(error.contains(reason), qPrintable(error));
        }
        QVERIFY(!QFile::exists(safefile::backupPath(path)));
    }

    // A small file costs little memory to read, however high the cap: a reader that set aside the
    // whole cap first failed under a memory limit of the process (and was slow to start with).
    void smallFileUnderAMemoryLimit()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the address sanitizer reserves far more address space than any limit here");
#endif
        ProgramFolder folder;
        const QString path = folder.file(QStringLiteral("seq.xml"));
        QVERIFY(safefile::save(path, QByteArray(1001, ' ')));
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--load-limited"), path});
        QVERIFY(child.waitForFinished(60000));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(QString::fromLocal8Bit(child.readAll())));
    }

    void regularFilesAndAbsentOnesPass()
    {
        ProgramFolder folder;
        const QString path = folder.file(QStringLiteral("Bidmoor.log"));
        QString error;
        QVERIFY2(safefile::regularOrAbsent(path, &error), qPrintable(error));
        QFile log;
        QVERIFY2(safefile::openForAppend(&log, path, &error), qPrintable(error));
        QCOMPARE(log.write("one\n"), 4);
        log.close();
        QVERIFY2(safefile::openForAppend(&log, path, &error), qPrintable(error));
        QCOMPARE(log.write("two\n"), 4);
        log.close();
        QByteArray bytes;
        QVERIFY2(safefile::load(path, &bytes, &error), qPrintable(error));
        QCOMPARE(bytes, QByteArray("one\ntwo\n"));
        QVERIFY2(safefile::regularOrAbsent(path, &error, 8), qPrintable(error));
    }

    // One writer for every file, with one choice: a symbolic link at the name is written through
    // (a user's link to where he keeps his files) or replaced (a name only the program writes,
    // where a link was planted). Either way the file is whole or as it was, nothing but a regular
    // file is replaced, a named pipe never holds the write, and nothing is left beside it.
    void writerTreatsWhatStandsAtTheName_data()
    {
        QTest::addColumn<QString>("standing");
        QTest::addColumn<bool>("throughLinks");
        // Where the new bytes are read afterwards, relative to the folder; empty: refused.
        QTest::addColumn<QString>("newAt");
        // What the file the link led to holds afterwards ("" where there was none).
        QTest::addColumn<QByteArray>("leadToHolds");
        QTest::addColumn<bool>("linkStays");
        for (const bool through : {true, false}) {
            const char *how = through ? "written through" : "replaced";
            auto row = [&](const char *standing) {
                return &QTest::addRow("%s, links %s", standing, how);
            };
            *row("nothing") << "nothing" << through << "data.xml" << QByteArray() << false;
            *row("a file") << "file" << through << "data.xml" << QByteArray() << false;
            *row("a link to a file") << "link" << through << (through ? "kept/real.xml" : "data.xml")
                                     << QByteArray(through ? "new" : "old") << through;
            *row("a link to nothing") << "dangling" << through << (through ? "kept/absent.xml" : "data.xml")
                                      << QByteArray(through ? "new" : "") << through;
            *row("a chain of links") << "chain" << through << (through ? "kept/real.xml" : "data.xml")
                                     << QByteArray(through ? "new" : "old") << through;
            *row("a folder") << "folder" << through << "" << QByteArray() << false;
            *row("a named pipe") << "fifo" << through << "" << QByteArray() << false;
            // Root writes any file whatever its permissions; the row needs a user.
            if (geteuid() != 0)
                *row("a read-only file") << "read-only" << through << (through ? "" : "data.xml") << QByteArray() << false;
        }
    }
    void writerTreatsWhatStandsAtTheName()
    {
        QFETCH(QString, standing);
        QFETCH(bool, throughLinks);
        QFETCH(QString, newAt);
        QFETCH(QByteArray, leadToHolds);
        QFETCH(bool, linkStays);
        ProgramFolder folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("kept")));
        const QString path = folder.file(QStringLiteral("data.xml"));
        const QString real = folder.file(QStringLiteral("kept/real.xml"));
        const QString absent = folder.file(QStringLiteral("kept/absent.xml"));
        fixtures::writeAll(real, "old");
        QString made;
        if (standing == QLatin1String("file") || standing == QLatin1String("read-only")) {
            fixtures::writeAll(path, "old");
            // The file keeps the permissions it had.
            QVERIFY(QFile::setPermissions(path, standing == QLatin1String("file") ? QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                                                   : QFile::ReadOwner | QFile::ReadGroup));
        } else if (standing == QLatin1String("link")) {
            QVERIFY(QFile::link(real, path));
        } else if (standing == QLatin1String("dangling")) {
            QVERIFY(QFile::link(absent, path));
        } else if (standing == QLatin1String("chain")) {
            // Relative, as a user's links often are: each is read from its own folder.
            QCOMPARE(::symlink("real.xml", QFile::encodeName(folder.file(QStringLiteral("kept/middle.xml"))).constData()), 0);
            QCOMPARE(::symlink("kept/middle.xml", QFile::encodeName(path).constData()), 0);
        } else if (standing == QLatin1String("folder")) {
            QVERIFY2(oddfiles::make(oddfiles::Kind::Folder, path, &made), qPrintable(made));
        } else if (standing == QLatin1String("fifo")) {
            QVERIFY2(oddfiles::make(oddfiles::Kind::Pipe, path, &made), qPrintable(made));
        }
        const unsigned kindBefore = fixtures::kindAt(path);
        const QFile::Permissions permissionsBefore = QFileInfo(path).permissions();

        QString reason;
        const bool written =
            safefile::write(path, "new", &reason, throughLinks ? safefile::AtLink::WriteThrough : safefile::AtLink::Replace);
        const QString said = QStringLiteral("write() returned %1 (\"%2\"); %3 is now a %4 holding \"%5\"")
                                 .arg(written ? QStringLiteral("true") : QStringLiteral("false"), reason, path,
                                      QFileInfo(path).isSymLink() ? QStringLiteral("link") : QStringLiteral("non-link"),
                                      QString::fromLatin1(QFileInfo(path).isFile() ? fixtures::readAll(path) : QByteArray()));
        QVERIFY2(written == !newAt.isEmpty(), qPrintable(said));
        if (written) {
            QCOMPARE(fixtures::readAll(folder.file(newAt)), QByteArray("new"));
            QVERIFY2(QFileInfo(path).isSymLink() == linkStays, qPrintable(said));
            if (standing == QLatin1String("file") || standing == QLatin1String("read-only"))
                QCOMPARE(QFileInfo(path).permissions(), permissionsBefore);
        } else {
            QVERIFY2(!reason.isEmpty(), qPrintable(said));
            QCOMPARE(fixtures::kindAt(path), kindBefore);
            if (standing == QLatin1String("read-only"))
                QCOMPARE(fixtures::readAll(path), QByteArray("old"));
        }
        if (standing == QLatin1String("dangling"))
            QCOMPARE(QFileInfo::exists(absent) ? fixtures::readAll(absent) : QByteArray(), leadToHolds);
        else if (!leadToHolds.isEmpty())
            QCOMPARE(fixtures::readAll(real), leadToHolds);
        // Nothing half-made is left beside the name or beside the file a link leads to.
        for (const QString &where : {folder.path(), folder.file(QStringLiteral("kept"))}) {
            const QStringList left = QDir(where).entryList({QStringLiteral("*.tmp-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
            QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
        }
    }

    // A name as long as the file system allows (255 bytes, in letters of one byte and of two) is
    // written like any other, by a writer and by a save: the new file beside it, named after it, must
    // not be refused as a name too long. Nothing is left beside it.
    void longestNamesAreWritten_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("255 bytes") << QString(251, QLatin1Char('k')) + QStringLiteral(".pdf");
        QTest::newRow("255 bytes, two-byte letters") << QString(125, QChar(0xF0)) + QStringLiteral("x.pdf");
        QTest::newRow("250 bytes") << QString(246, QLatin1Char('d')) + QStringLiteral(".xml");
    }
    void longestNamesAreWritten()
    {
        QFETCH(QString, name);
        ProgramFolder folder;
        const QString path = folder.file(name);
        QString reason;
        QVERIFY2(safefile::write(path, "first", &reason), qPrintable(reason));
        QVERIFY2(safefile::write(path, "second", &reason, safefile::AtLink::Replace), qPrintable(reason));
        QCOMPARE(fixtures::readAll(path), QByteArray("second"));
        QVERIFY2(safefile::save(path, "third", &reason, false), qPrintable(reason));
        QCOMPARE(fixtures::readAll(path), QByteArray("third"));
        const QStringList left = QDir(folder.path()).entryList({QStringLiteral("*.tmp-*")}, QDir::AllEntries | QDir::Hidden);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }

    // A volume that has some room, not enough: the reason tells the room there is, which the new
    // file begun for the write took for itself until it went.
    void fullVolumeTellsTheRoomLeft()
    {
        ProgramFolder folder;
        const QString volume = folder.file(QStringLiteral("volume"));
        QVERIFY(QDir().mkpath(volume));
        if (::mount("tmpfs", QFile::encodeName(volume).constData(), "tmpfs", 0, "size=128k") != 0)
            QSKIP(qPrintable(QStringLiteral("a small volume cannot be mounted here (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)))));
        struct Unmount
        {
            QByteArray path;
            ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
        } unmount{QFile::encodeName(volume)};
        const QString path = QDir(volume).filePath(QStringLiteral("data.xml"));
        fixtures::writeAll(path, "old");
        fixtures::writeAll(QDir(volume).filePath(QStringLiteral("filler")), QByteArray(96 * 1024, 'f'));
        const qint64 room = safefile::bytesAvailableAt(path);
        QVERIFY2(room > 0, qPrintable(QString::number(room)));
        QString reason;
        QVERIFY(!safefile::write(path, QByteArray(256 * 1024, 'n'), &reason));
        QCOMPARE(reason, safefile::diskFullText(room));
        QCOMPARE(fixtures::readAll(path), QByteArray("old"));
    }

    // A user's file saved by the program run as root (from sudo, by an administrator): it stays
    // his, with its permissions, so that he can still read and write it afterwards.
    void ownerAndPermissionsStay()
    {
        if (geteuid() != 0)
            QSKIP("only root can save a file that another user owns");
        ProgramFolder folder;
        const QString path = folder.file(QStringLiteral("data.xml"));
        fixtures::writeAll(path, "old");
        const QByteArray name = QFile::encodeName(path);
        QCOMPARE(::chown(name.constData(), 65534, 65534), 0);
        QCOMPARE(::chmod(name.constData(), 0640), 0);
        QString error;
        QVERIFY2(safefile::save(path, "new", &error), qPrintable(error));
        struct stat st {};
        QCOMPARE(::stat(name.constData(), &st), 0);
        QCOMPARE(fixtures::readAll(path), QByteArray("new"));
        QCOMPARE(st.st_uid, uid_t(65534));
        QCOMPARE(st.st_gid, gid_t(65534));
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
    }

    // A file written under a new name only: a name taken meanwhile (another run's file) is never
    // replaced, and the written file waits for the next name. A writer that is never finished
    // leaves nothing, and one that finishes after a failed write says why and names nothing.
    void newNameIsNeverTakenOver()
    {
        ProgramFolder folder;
        const QString taken = folder.file(QStringLiteral("held.xml"));
        {
            safefile::Writer out(taken, safefile::AtLink::Replace);
            QString reason;
            QVERIFY2(out.open(&reason), qPrintable(reason));
            out.device()->write("mine");
            fixtures::writeAll(taken, "another run's");
            QVERIFY(!out.finishUnder(QStringLiteral("held.xml"), &reason));
            QVERIFY2(out.nameTaken(), qPrintable(reason));
            QCOMPARE(reason, systemreason::text(EEXIST));
            QVERIFY2(out.finishUnder(QStringLiteral("held_1.xml"), &reason), qPrintable(reason));
            QCOMPARE(out.target(), folder.file(QStringLiteral("held_1.xml")));
        }
        QCOMPARE(fixtures::readAll(taken), QByteArray("another run's"));
        QCOMPARE(fixtures::readAll(folder.file(QStringLiteral("held_1.xml"))), QByteArray("mine"));
        {
            safefile::Writer out(folder.file(QStringLiteral("never.xml")));
            QVERIFY(out.open());
            out.device()->write("lost on purpose");
        }
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{QStringLiteral("held.xml"), QStringLiteral("held_1.xml")}));
    }

    // A rename that finds its target taken leaves both files and says why in the user's words,
    // since the reason reaches a box.
    void renameNoReplaceSaysWhyInFaroese()
    {
        ProgramFolder folder;
        fixtures::writeAll(folder.file(QStringLiteral("a.log")), "a");
        fixtures::writeAll(folder.file(QStringLiteral("b.log")), "b");
        QString why;
        QVERIFY(!safefile::renameNoReplace(folder.file(QStringLiteral("a.log")), folder.file(QStringLiteral("b.log")), &why));
        QCOMPARE(why, QString::fromUtf8("fílan er longu til"));
        QCOMPARE(fixtures::readAll(folder.file(QStringLiteral("a.log"))), QByteArray("a"));
        QCOMPARE(fixtures::readAll(folder.file(QStringLiteral("b.log"))), QByteArray("b"));
    }

    // A stored file may be a link to where the user keeps it. The save writes the file the link
    // points to, the link stays, and the backup holds the previous content: a backup that were a
    // second link would show the new content and the good copy would be gone.
    void saveThroughLinkKeepsPreviousContent()
    {
        ProgramFolder folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("kept")));
        const QString real = folder.file(QStringLiteral("kept/data.xml"));
        const QString path = folder.file(QStringLiteral("data.xml"));
        QVERIFY(safefile::save(real, "first"));
        QVERIFY(QFile::link(real, path));
        QString error;
        QVERIFY2(safefile::save(path, "second", &error), qPrintable(error));
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(fixtures::readAll(real), QByteArray("second"));
        const QString bak = safefile::backupPath(path);
        QVERIFY(!QFileInfo(bak).isSymLink());
        QCOMPARE(fixtures::readAll(bak), QByteArray("first"));
        QVERIFY2(safefile::save(path, "third", &error), qPrintable(error));
        QCOMPARE(fixtures::readAll(bak), QByteArray("second"));
        QCOMPARE(fixtures::readAll(path), QByteArray("third"));
    }

    // Where the backup cannot be a hard link (here the file lies on another volume than the
    // folder), the old content is read and copied. Another hand swaps the file for a named pipe
    // and back all the while, and opens the pipe for writing now and then, which ends the wait of
    // any reader held by it with nothing read: a save never waits on the pipe, and no backup is
    // ever empty.
    void backupCopyNeverReadsAPipeSwappedIn()
    {
        QTemporaryDir elsewhere(QStringLiteral("/dev/shm/tst_safefile-XXXXXX"));
        ProgramFolder folder;
        struct stat here {}, there {};
        if (!elsewhere.isValid() || ::stat(QFile::encodeName(elsewhere.path()).constData(), &there) != 0 ||
            ::stat(QFile::encodeName(folder.path()).constData(), &here) != 0 || here.st_dev == there.st_dev)
            QSKIP("no second volume to keep the file on");
        const QString path = folder.file(QStringLiteral("data.xml"));
        const QByteArray link = QFile::encodeName(path), swap = QFile::encodeName(path + QStringLiteral(".swap"));
        const QByteArray regular = QFile::encodeName(elsewhere.filePath(QStringLiteral("data.xml")));
        const QByteArray pipe = QFile::encodeName(elsewhere.filePath(QStringLiteral("pipe")));
        QVERIFY(safefile::save(QFile::decodeName(regular), "old content", nullptr, false));
        QCOMPARE(::symlink(regular.constData(), link.constData()), 0);
        std::atomic<bool> done{false};
        std::thread swapper([&] {
            while (!done) {
                for (const QByteArray *target : {&pipe, &regular}) {
                    struct stat st {};
                    if (target == &pipe && (::lstat(pipe.constData(), &st) != 0 || !S_ISFIFO(st.st_mode))) {
                        ::unlink(pipe.constData());
                        ::mkfifo(pipe.constData(), 0600);
                    }
                    ::unlink(swap.constData());
                    if (::symlink(target->constData(), swap.constData()) == 0)
                        ::rename(swap.constData(), link.constData());
                }
                const int fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
            }
        });
        int refusedAtTheCopy = 0;
        int emptyBackups = 0;
        for (int i = 0; i < 5000 && refusedAtTheCopy < 5; ++i) {
            QString error;
            if (safefile::save(path, "new content", &error)) {
                if (fixtures::readAll(safefile::backupPath(path)).isEmpty())
                    ++emptyBackups;
            } else if (error.contains(QString::fromUtf8("til trygdaravrit (hetta er eitt rør"))) {
                ++refusedAtTheCopy;
            }
        }
        done = true;
        swapper.join();
        QVERIFY2(emptyBackups == 0, qPrintable(QStringLiteral("%1 empty backups").arg(emptyBackups)));
        if (refusedAtTheCopy == 0)
            QSKIP("the swaps never fell between the save's check and its copy");
    }
};

// Child mode: under a file-size limit, saves more than the limit allows over the file. Prints the
// error and exits 0 when the save failed as it should.
static int saveUnderSizeLimit(const QString &path, qint64 limit, int size)
{
    // write() then fails with EFBIG instead of the process ending with SIGXFSZ; root included.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit rl{rlim_t(limit), rlim_t(limit)};
    if (::setrlimit(RLIMIT_FSIZE, &rl) != 0)
        return 3;
    QString error;
    if (safefile::save(path, QByteArray(size, 'n'), &error)) {
        fprintf(stdout, "save() returned true for %d bytes under a limit of %lld; the file holds %lld bytes\n", size,
                static_cast<long long>(limit), static_cast<long long>(QFileInfo(path).size()));
        return 1;
    }
    fprintf(stdout, "%s\n", qPrintable(error));
    return 0;
}

// Child mode: with room for 256 MB more address space than the process has now, reads a small
// file with the default cap 20 times. Exits 0 when every read gave the file's bytes.
static int loadUnderMemoryLimit(const QString &path)
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 3;
    const qint64 pages = statm.readAll().split(' ').value(0).toLongLong();
    const rlim_t limit = rlim_t(pages * ::sysconf(_SC_PAGESIZE) + (qint64(256) << 20));
    const rlimit rl{limit, limit};
    if (::setrlimit(RLIMIT_AS, &rl) != 0)
        return 4;
    for (int i = 0; i < 20; ++i) {
        QByteArray bytes;
        QString error;
        if (!safefile::load(path, &bytes, &error) || bytes.size() != 1001) {
            fprintf(stdout, "%s\n", qPrintable(error));
            return 1;
        }
    }
    return 0;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], "--load-limited") == 0)
        return loadUnderMemoryLimit(QString::fromLocal8Bit(argv[2]));
    if (argc >= 5 && qstrcmp(argv[1], "--save-limited") == 0)
        return saveUnderSizeLimit(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toLongLong(), QByteArray(argv[4]).toInt());
    SafeFile test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_safefile.moc"
