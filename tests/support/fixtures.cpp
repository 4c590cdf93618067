/*
 * Helpers shared by the tests. They find fixture data under TESTDATA_DIR or a build-time fallback,
 * copy and read files, put obstacles where a file belongs, take up every spare name beside a
 * purchase log, wait on conditions while serving events, and build a JPEG by hand. ProgramFolder
 * points AppPaths at a temporary folder for its lifetime.
 */
#include "fixtures.h"
#include "oddfiles.h"

#include "auction/net/bidmoorutils.h"
#include "shared/apppaths.h"
#include "shared/clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtTest/QTest>

#include <list>
#include <memory>
#include <mutex>

#include <sys/stat.h>

namespace fixtures {

QString dataPath(const QString &relative)
{
    // The environment variable wins, and the build-time TESTDATA_FALLBACK is used only when it is
    // unset or empty.
    QString root = qEnvironmentVariable("TESTDATA_DIR");
    if (root.isEmpty())
        root = QStringLiteral(TESTDATA_FALLBACK);
    return QDir(root).filePath(relative);
}

QString demoScenarioPath()
{
    return QDir::cleanPath(dataPath(QStringLiteral("../../resources/standins/auction-demo.json")));
}

QString copyInto(const QString &relative, const QString &folder)
{
    const QString from = dataPath(relative);
    const QString to = QDir(folder).filePath(QFileInfo(from).fileName());
    // QFile::copy does not overwrite an existing file, so any earlier copy is removed first. The
    // owner then gets write permission, so the test can change the copy.
    QFile::remove(to);
    if (!QFile::copy(from, to))
        qFatal("fixture %s could not be copied", qPrintable(from));
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return to;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

bool putInTheWay(const QString &what, const QString &path, qint64 cap)
{
    for (const oddfiles::Kind kind : oddfiles::AllKinds) {
        if (what != QLatin1String(oddfiles::name(kind)))
            continue;
        QString error;
        // The parent folders are made first. cap + 1 makes a past-cap file exactly one byte over
        // the cap.
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !oddfiles::make(kind, path, &error, cap + 1))
            return false;
        if (kind == oddfiles::Kind::Pipe) {
            // Watched for the rest of the run: a reader that blocks on it fails, not hangs.
            static std::mutex lock;
            // Static, so the watches live until the program exits. The mutex serialises additions
            // from several threads.
            static std::list<std::unique_ptr<PipeWatch>> watches;
            const std::lock_guard<std::mutex> guard(lock);
            watches.push_back(std::make_unique<PipeWatch>(QStringList{path}));
        }
        return true;
    }
    return false;
}

void addObstacleRows(const QString &capText)
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("reason");
    // The three obstacle rows are always added. The past-cap row joins its reason and capText with
    // a space, for example the reason followed by "1 MB".
    for (const oddfiles::Kind kind : {oddfiles::Kind::Pipe, oddfiles::Kind::Folder, oddfiles::Kind::DeviceLink})
        QTest::newRow(oddfiles::name(kind)) << QString::fromLatin1(oddfiles::name(kind)) << oddfiles::reasonWord(kind);
    if (!capText.isEmpty())
        QTest::newRow(oddfiles::name(oddfiles::Kind::PastCap))
            << QString::fromLatin1(oddfiles::name(oddfiles::Kind::PastCap))
            << oddfiles::reasonWord(oddfiles::Kind::PastCap) + QLatin1Char(' ') + capText;
}

void takeFreeNames(const QString &folder, const QString &stem, const QString &ext)
{
    const QDir dir(folder);
    writeAll(dir.filePath(stem + ext), "x");
    // Takes stem+ext and stem_1 through stem_<FreeLogNameTries>+ext.
    for (int n = 1; n <= FreeLogNameTries; ++n)
        writeAll(dir.filePath(stem + QLatin1Char('_') + QString::number(n) + ext), "x");
}

void blockPurchaseLogDay(const QString &dayFile, bool withHeldFiles)
{
    // mkpath on the file's own path puts a folder where the file belongs. The stamp is the clock's
    // present second, so the clock must be fixed for the program to reach the same names.
    QDir().mkpath(dayFile);
    const QFileInfo info(dayFile);
    const QString stamp = Clock::now().toString(QStringLiteral("yyyyMMddHHmmss"));
    takeFreeNames(info.absolutePath(), info.fileName() + QStringLiteral(".damaged-") + stamp, QString());
    if (withHeldFiles)
        takeFreeNames(info.absolutePath(), info.completeBaseName() + QStringLiteral(".held-") + stamp, QStringLiteral(".xml"));
}

unsigned kindAt(const QString &path)
{
    struct stat st {};
    // stat follows links, so a link reports what it points to. Only the file-type bits are kept,
    // and 0 means stat failed.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & S_IFMT) : 0u;
}

bool waitFor(const std::function<bool()> &pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        // pred is asked once more after the deadline, so a condition that turned true at the last
        // moment still counts.
        if (deadline.hasExpired())
            return pred();
        // Events are served for up to 10 ms per turn, and the 1 ms sleep keeps the loop from
        // spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

QByteArray flatJpeg(int width, int height)
{
    auto segment = [](quint8 marker, const QByteArray &body) {
        // A segment's big-endian length includes its own two length bytes but not the marker.
        const int length = int(body.size()) + 2;
        return QByteArray("\xFF", 1) + char(marker) + char(length >> 8) + char(length & 0xFF) + body;
    };
    auto two = [](int value) { return QByteArray(1, char(value >> 8)) + char(value & 0xFF); };
    QByteArray jpeg("\xFF\xD8", 2);
    // Table 0 holds 64 entries that are all 1.
    jpeg += segment(0xDB, QByteArray(1, '\0') + QByteArray(64, '\x01'));                     // quantisation table 0
    // 8-bit precision, the height before the width, and one component with id 1, 1x1 sampling and
    // quantisation table 0.
    jpeg += segment(0xC0, QByteArray(1, 8) + two(height) + two(width) + QByteArray("\x01\x01\x11\x00", 4)); // one grey component
    QByteArray oneCode(16, '\0');
    oneCode[0] = 1; // one code of one bit, for symbol 0: a DC difference of 0, and end of block
    jpeg += segment(0xC4, QByteArray(1, '\0') + oneCode + QByteArray(1, '\0'));
    // The first table is a DC table (class 0), the second an AC table (byte 0x10: class 1, id 0).
    // The bit 0 is the only code in each and stands for symbol 0.
    jpeg += segment(0xC4, QByteArray(1, '\x10') + oneCode + QByteArray(1, '\0'));
    // The scan covers component 1 with DC and AC table 0 and spectral range 0 to 63, with no
    // successive approximation.
    jpeg += segment(0xDA, QByteArray("\x01\x01\x00\x00\x3F\x00", 6));
    // Partial blocks count as whole blocks. For 20000 x 20000 that is 2500 x 2500 = 6,250,000
    // blocks, 12,500,000 bits and 1,562,500 bytes.
    const qint64 blocks = qint64((width + 7) / 8) * ((height + 7) / 8);
    const qint64 bits = blocks * 2;
    QByteArray scan(qsizetype((bits + 7) / 8), '\0');
    if (bits % 8 != 0)
        scan[scan.size() - 1] = char((1 << (8 - bits % 8)) - 1); // the last byte is filled up with ones
    return jpeg + scan + QByteArray("\xFF\xD9", 2);
}

} // namespace fixtures

ProgramFolder::ProgramFolder()
{
    AppPaths::setProgramFolder(m_dir.path());
    // The tmp subfolder is made before AppPaths is pointed at it.
    QDir(m_dir.path()).mkpath(QStringLiteral("tmp"));
    AppPaths::setTempFolder(m_dir.filePath(QStringLiteral("tmp")));
}

ProgramFolder::~ProgramFolder()
{
    // The destructor body runs before m_dir removes the folder, so AppPaths is reset before its
    // folders go away.
    AppPaths::reset();
}
