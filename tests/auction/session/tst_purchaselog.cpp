#include "auction/session/purchaselog.h"

#include "auction/net/bidmoorutils.h"
#include "shared/apppaths.h"
#include "shared/clock.h"
#include "support/fixtures.h"
#include "support/oddfiles.h"
#include "shared/peakmemory.h"
#include "shared/safefile.h"
#include "shared/systemreason.h"
#include "shared/xmlguard.h"

#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <thread>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const TDateTime Jan1 = 45292; // 2024-01-01
// What reading the largest day may cost at its peak: the machine's memory is far above it.
constexpr qint64 LargestDayBudgetMb = 256;
const QDateTime TenPast = QDateTime(QDate(2024, 1, 1), QTime(10, 11, 12));

using fixtures::readAll;
void writeFile(const QString &path, const QByteArray &bytes) { fixtures::writeAll(path, bytes); }

// The lstat kind of path itself (a link is a link), 0 for nothing.
unsigned ownKindAt(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & S_IFMT) : 0u;
}

void blockDayFile(const QString &dayFile) { fixtures::blockPurchaseLogDay(dayFile); }

void clearTheWay(const QString &dayFile) { QVERIFY(QDir().rmdir(dayFile)); }

QStringList textsOf(const QList<PurchaseLogItem> &items)
{
    QStringList texts;
    for (const PurchaseLogItem &item : items)
        texts << item.text;
    return texts;
}

// The held files beside a day's file.
QStringList heldFilesIn(const QString &folder)
{
    return QDir(folder).entryList({"*.held-*"}, QDir::Files | QDir::System, QDir::Name);
}

// Waits until the log file reads as at least count items, and gives them: the writer replaces a
// log whole, so every read sees one whole. False when it does not within timeoutMs.
bool waitForItems(const QString &path, qsizetype count, QList<PurchaseLogItem> *items = nullptr, int timeoutMs = 15000)
{
    QList<PurchaseLogItem> read;
    const bool reached = fixtures::waitFor([&] {
        read.clear();
        return PurchaseLog::ReadItems(path, &read) && read.size() >= count;
    }, timeoutMs);
    if (items)
        *items = read;
    return reached;
}

// How many items a spy on purchasesHeld has been told were held.
qsizetype heldIn(const QSignalSpy &held)
{
    qsizetype count = 0;
    for (const QList<QVariant> &signal : held)
        count += signal.at(0).value<QList<PurchaseLogItem>>().size();
    return count;
}

// HOME set for the life of the guard (the home folder is a place for held files).
class ScopedHome
{
public:
    explicit ScopedHome(const QString &home) : m_before(qgetenv("HOME")) { qputenv("HOME", QFile::encodeName(home)); }
    ~ScopedHome() { qputenv("HOME", m_before); }
    ScopedHome(const ScopedHome &) = delete;
    ScopedHome &operator=(const ScopedHome &) = delete;

private:
    QByteArray m_before;
};

} // namespace

class TestPurchaseLog : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        Clock::reset();
        AppPaths::reset();
    }
    void logKeepsOneFilePerSaleDay();
    void dayFileThatCannotBeReadIsKeptAside_data();
    void dayFileThatCannotBeReadIsKeptAside();
    void keepingAsideNeverGoesThroughALink();
    void appendWritesInOrderOnItsOwnThread();
    void folderThatCannotBeMadeHoldsItsPurchases_data();
    void folderThatCannotBeMadeHoldsItsPurchases();
    void chooserListsDaysNewestFirst();
    void failedWritesStandInAHeldFileUntilTheyCatchUp();
    void heldItemsRetriedAreTakenOverAtTheEnd();
    void twoLogsOnOneFolderKeepEveryItem_data();
    void twoLogsOnOneFolderKeepEveryItem();
    void itemAttributesInOneOrder();
    void settleHandsBackWhatIsStillHeld();
    void heldFileIsNamedOnlyForWhatItHolds_data();
    void heldFileIsNamedOnlyForWhatItHolds();
    void dayFileIsNeverWrittenThroughALink();
    void heldFileGoesToTheFirstFolderThatTakesIt_data();
    void heldFileGoesToTheFirstFolderThatTakesIt();
    void temporaryFolderTakesWhatNoOtherFolderCan();
    void closingBoxSaysWhereThePurchasesAre_data();
    void closingBoxSaysWhereThePurchasesAre();
    void fullDiskIsSaidSo_data();
    void fullDiskIsSaidSo();
    void settlingFromAnotherThreadNeverWaitsOnALock();
    void logEndsWithoutWaitingOnALock();
    void largestDayIsWrittenAndReadBack();
    void readOnlyFolderIsNotSaidFull();
    void replayReadsOnlyWhatTheWriterWrites();
    void settlingDuringWritesWritesEachItemOnce();
};

void TestPurchaseLog::logKeepsOneFilePerSaleDay()
{
    QTemporaryDir dir;
    PurchaseLog log(dir.filePath("a/Keyp"));
    SaleData d;
    d.TLFSale = std::make_unique<TSale>();
    d.GOLVSale = std::make_unique<TSale>();
    d.GOLVSale->SaleDate = Jan1;
    d.GOLVSale->SaleTime = 0.9;
    QCOMPARE(PurchaseLogSaleTime(d), Jan1 + 0.9); // no telephone sale id: the floor sale's time
    d.TLFSale->SaleId = 3;
    d.TLFSale->SaleDate = Jan1;
    d.TLFSale->SaleTime = 0.95;

    // Lines written before and after midnight of the same sale go to the sale day's file.
    QCOMPARE(log.Append("Þórshavn 23:59 ĳ & \"<>\"", 1, PurchaseLogSaleTime(d)), PurchaseLog::Result::Queued);
    QCOMPARE(log.Append("eftir midnátt", 0, PurchaseLogSaleTime(d)), PurchaseLog::Result::Queued);
    QCOMPARE(log.Append("ongin søla", 1, 0), PurchaseLog::Result::Skipped);
    QVERIFY(waitForItems(log.FileFor(Jan1), 2));
    // Its lock goes once the writer lets go of it.
    QVERIFY(fixtures::waitFor([&] { return QDir(log.Folder()).entryList(QDir::Files) == QStringList{"20240101.xml"}; }));

    const QByteArray bytes = readAll(log.FileFor(Jan1));
    QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"));
    QVERIFY(bytes.contains("\xde\xf3rshavn")); // Latin-1 bytes, not UTF-8
    QList<PurchaseLogItem> items;
    QVERIFY(PurchaseLog::ReadItems(log.FileFor(Jan1), &items));
    QCOMPARE(items, (QList<PurchaseLogItem>{{"Þórshavn 23:59 ĳ & \"<>\"", 1}, {"eftir midnátt", 0}}));
}

// A day's file that cannot be read as a log (a crash while it was copied, a hand edit, or
// something that is no file at all: a named pipe would hold the writer for good, /dev/zero would
// never end) must not stop the day's log: it is kept aside under a name of its own, whole and
// unopened, a new file takes its place, and that is said once. What is kept aside is no day in
// the chooser, which could not read it.
void TestPurchaseLog::dayFileThatCannotBeReadIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("size"); // the file grown to this size; 0: as written
    QTest::addColumn<int>("odd");     // an odd file's kind instead; -1: a file of bytes
    QTest::newRow("empty") << QByteArray() << qint64(0) << -1;
    QTest::newRow("cut short") << QByteArray("<?xml version=\"1.0\"?><log><item str=\"keyp 1\" evt=\"1\"/><item str=") << qint64(0) << -1;
    QTest::newRow("not XML") << QByteArray("keyp 1: 200 kg\r\n") << qint64(0) << -1;
    QTest::newRow("another document") << QByteArray("<?xml version=\"1.0\"?><resonses/>") << qint64(0) << -1;
    QTest::newRow("past the cap") << QByteArray("<log>") << PurchaseLog::ReadCap + 1 << -1;
    // Within the byte cap, but a tree far past any day's: measured and refused before it is built.
    QTest::newRow("nested thousands deep")
        << "<?xml version=\"1.0\"?><log>" + QByteArray("<item>").repeated(5000) + QByteArray("</item>").repeated(5000) + "</log>"
        << qint64(0) << -1;
    QTest::newRow("items past any day's")
        << "<?xml version=\"1.0\"?><log>" + QByteArray("<item str=\"k\" evt=\"1\"/>").repeated(150000) + "</log>"
        << qint64(0) << -1;
    for (const oddfiles::Kind kind : {oddfiles::Kind::Pipe, oddfiles::Kind::Folder, oddfiles::Kind::DeviceLink})
        QTest::newRow(oddfiles::name(kind)) << QByteArray() << qint64(0) << int(kind);
}

void TestPurchaseLog::dayFileThatCannotBeReadIsKeptAside()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, size);
    QFETCH(int, odd);
    QTemporaryDir dir;
    Clock::setFixed(TenPast);
    PurchaseLog log(dir.path());
    QSignalSpy setAside(&log, &PurchaseLog::dayFileSetAside);
    QSignalSpy held(&log, &PurchaseLog::purchasesHeld);
    const QString dayFile = log.FileFor(Jan1);
    QString error;
    if (odd >= 0)
        QVERIFY2(oddfiles::make(oddfiles::Kind(odd), dayFile, &error), qPrintable(error));
    else
        writeFile(dayFile, bytes);
    if (size > 0)
        QVERIFY(QFile::resize(dayFile, size));
    const unsigned kind = ownKindAt(dayFile);
    PipeWatch watch(odd == int(oddfiles::Kind::Pipe) ? QStringList{dayFile} : QStringList{});

    log.Append("keyp 2", 1, Jan1);
    // Only once it is set aside is the day's name read here: a pipe there would hold this reader.
    QVERIFY(fixtures::waitFor([&] { return !setAside.isEmpty(); }));
    QVERIFY(waitForItems(dayFile, 1));
    QCOMPARE(setAside.size(), 1);
    const QString aside = dir.filePath("20240101.xml.damaged-20240101101112");
    QCOMPARE(setAside.first().at(0).toString(), dayFile);
    QCOMPARE(setAside.first().at(1).toString(), aside);
    QCOMPARE(ownKindAt(aside), kind);
    if (odd == int(oddfiles::Kind::Pipe) || odd == int(oddfiles::Kind::Folder))
        QVERIFY(oddfiles::stillThere(oddfiles::Kind(odd), aside));
    else if (size > 0)
        QCOMPARE(QFileInfo(aside).size(), size);
    else if (odd < 0)
        QCOMPARE(readAll(aside), bytes);
    log.Append("keyp 3", 0, Jan1);
    QList<PurchaseLogItem> items;
    QVERIFY(waitForItems(dayFile, 2, &items));
    QCoreApplication::processEvents();
    QCOMPARE(setAside.size(), 1);
    QVERIFY(held.isEmpty());
    QCOMPARE(items, (QList<PurchaseLogItem>{{"keyp 2", 1}, {"keyp 3", 0}}));
    const QList<PurchaseLogDay> days = ListPurchaseLogs(dir.path());
    QCOMPARE(days.size(), 1);
    QCOMPARE(days.first().fileName, QStringLiteral("20240101.xml"));
    QVERIFY(!watch.fired());
}

// A link planted at the name a damaged day's file would be kept aside under (one that leads
// nowhere, outside the log folder) is a name taken like any other: the damaged bytes go to the
// next free name in the log folder, and nothing is written where the link leads.
void TestPurchaseLog::keepingAsideNeverGoesThroughALink()
{
    QTemporaryDir dir;
    Clock::setFixed(TenPast);
    const QString keyp = dir.filePath("Keyp");
    QVERIFY(QDir().mkpath(keyp));
    PurchaseLog log(keyp);
    const QString dayFile = log.FileFor(Jan1);
    writeFile(dayFile, "damaged");
    const QString outside = dir.filePath("outside.xml");
    const QString planted = dayFile + ".damaged-20240101101112";
    QVERIFY(QFile::link(outside, planted));
    QCOMPARE(FreeLogName(keyp, QFileInfo(planted).fileName(), QString()), QFileInfo(planted).fileName() + "_1");

    log.Append("keyp", 1, Jan1);
    QVERIFY(waitForItems(dayFile, 1));
    QVERIFY(!QFileInfo::exists(outside));
    QCOMPARE(ownKindAt(planted), unsigned(S_IFLNK));
    QCOMPARE(readAll(planted + "_1"), QByteArray("damaged"));
    QList<PurchaseLogItem> items;
    QVERIFY(PurchaseLog::ReadItems(dayFile, &items));
    QCOMPARE(textsOf(items), QStringList{"keyp"});

    // The rename itself never replaces what stands at its target, a link that leads nowhere least.
    writeFile(dir.filePath("a"), "a");
    QString why;
    QVERIFY(!safefile::renameNoReplace(dir.filePath("a"), planted, &why));
    QVERIFY(!why.isEmpty());
    QVERIFY(!QFileInfo::exists(outside));
    QCOMPARE(readAll(dir.filePath("a")), QByteArray("a"));
}

void TestPurchaseLog::appendWritesInOrderOnItsOwnThread()
{
    QTemporaryDir dir;
    {
        PurchaseLog log(dir.filePath("Keyp"));
        for (int i = 0; i < 20; ++i)
            QCOMPARE(log.Append(QStringLiteral("keyp %1").arg(i), i % 3, Jan1), PurchaseLog::Result::Queued);
        QList<PurchaseLogItem> items;
        QVERIFY(waitForItems(log.FileFor(Jan1), 20, &items));
        QCOMPARE(items.size(), 20);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(items.at(i), (PurchaseLogItem{QStringLiteral("keyp %1").arg(i), i % 3}));

        // A burst whose items alternate between two days: each day's file gets its own, in order.
        for (int i = 0; i < 10; ++i)
            log.Append(QStringLiteral("dag %1").arg(i), 1, i % 2 ? Jan1 + 2 : Jan1 + 3);
        for (int day = 2; day <= 3; ++day) {
            QList<PurchaseLogItem> dayItems;
            QVERIFY(waitForItems(log.FileFor(Jan1 + day), 5, &dayItems));
            const QStringList expected = day == 2 ? QStringList{"dag 1", "dag 3", "dag 5", "dag 7", "dag 9"}
                                                  : QStringList{"dag 0", "dag 2", "dag 4", "dag 6", "dag 8"};
            QCOMPARE(textsOf(dayItems), expected);
        }
        // Appended just before the log goes: written all the same.
        log.Append("last", 2, Jan1);
    }
    QList<PurchaseLogItem> items;
    QVERIFY(PurchaseLog::ReadItems(dir.filePath("Keyp/20240101.xml"), &items));
    QCOMPARE(items.last(), (PurchaseLogItem{"last", 2}));
}

// A Keyp folder that cannot be made (a file stands at its name) is said once, at the first
// purchase; that purchase and every later one are held like any others the day's file cannot
// take: in a held file in the home folder, or, where none can be made, handed back at the end
// without a file, for the closing box to list with their texts.
void TestPurchaseLog::folderThatCannotBeMadeHoldsItsPurchases_data()
{
    QTest::addColumn<bool>("homeWritable");
    QTest::newRow("the home folder takes them") << true;
    QTest::newRow("no folder takes them") << false;
}

void TestPurchaseLog::folderThatCannotBeMadeHoldsItsPurchases()
{
    QFETCH(bool, homeWritable);
    QTemporaryDir dir;
    Clock::setFixed(TenPast);
    writeFile(dir.filePath("fila"), "x");
    const QString home = homeWritable ? dir.filePath("home") : dir.filePath("fila/home");
    const ScopedHome scopedHome(home);
    AppPaths::setTempFolder(dir.filePath("fila/tmp"));
    const QString keyp = dir.filePath("fila/Keyp");
    PurchaseLog log(keyp);
    QSignalSpy held(&log, &PurchaseLog::purchasesHeld);
    QString error;
    QCOMPARE(log.Append("keyp 1", 1, Jan1, &error), PurchaseLog::Result::FolderFailed);
    QCOMPARE(error, "Failed to ForceDirectories " + keyp);
    error.clear();
    QCOMPARE(log.Append("keyp 2", 2, Jan1, &error), PurchaseLog::Result::Queued);
    QVERIFY(error.isEmpty());
    QVERIFY(fixtures::waitFor([&] { return heldIn(held) == 2; }));

    const PurchaseLog::Settled settled = log.Settle();
    QCOMPARE(settled.items.size(), 2);
    QCOMPARE(settled.items.at(0).item, (PurchaseLogItem{"keyp 1", 1}));
    QCOMPARE(settled.items.at(1).item, (PurchaseLogItem{"keyp 2", 2}));
    QVERIFY2(settled.reason.contains(keyp), qPrintable(settled.reason));
    if (homeWritable) {
        QVERIFY(settled.allInFiles);
        QCOMPARE(settled.files, QStringList{QDir(home).filePath(heldFilesIn(home).value(0))});
        QList<PurchaseLogItem> items;
        QVERIFY(PurchaseLog::ReadItems(settled.files.first(), &items));
        QCOMPARE(textsOf(items), (QStringList{"keyp 1", "keyp 2"}));
        return;
    }
    QVERIFY(!settled.allInFiles);
    QVERIFY(settled.files.isEmpty());
    const QString box = PurchaseLogHeldText(settled, false);
    QVERIFY2(box.contains("\n1. keyp 1") && box.contains("\n2. keyp 2"), qPrintable(box));
}

// The day chooser: the days newest first; a held file shows as what it is, after its day's own file.
void TestPurchaseLog::chooserListsDaysNewestFirst()
{
    QTemporaryDir dir;
    for (const char *name : {"20240102.XML", "20240103.held-20240103101112.xml", "20240103.xml", "notes.txt",
                             "uppskrift.xml", "20241399.xml", "20240103.xml.damaged-20240103101112"})
        writeFile(dir.filePath(name), "<log/>");
    QVERIFY(QDir(dir.path()).mkdir("20240105.xml")); // a folder is not a log
    QTest::ignoreMessage(QtWarningMsg, "Purchase logs: 20241399.xml is not named by a sale day; skipped");
    QTest::ignoreMessage(QtWarningMsg, "Purchase logs: uppskrift.xml is not named by a sale day; skipped");
    const QList<PurchaseLogDay> days = ListPurchaseLogs(dir.path());
    QCOMPARE(days.size(), 3);
    QCOMPARE(days.at(0).caption(), QStringLiteral("03-01-2024"));
    QCOMPARE(days.at(0).fileName, QStringLiteral("20240103.xml"));
    QCOMPARE(days.at(1).caption(), QStringLiteral("03-01-2024 (goymd við endan)"));
    QCOMPARE(days.at(1).fileName, QStringLiteral("20240103.held-20240103101112.xml"));
    QCOMPARE(days.at(2).caption(), QStringLiteral("02-01-2024"));
    QCOMPARE(days.at(2).fileName, QStringLiteral("20240102.XML"));
}

// A day's file that cannot take purchases for a while (a full disk, a lock another program holds;
// here a folder that cannot be kept aside): every purchase appended meanwhile is held in order and
// stands, with every other held purchase of its day, in a held file beside the day's file from the
// moment it is held, not only at the end of the run. The failure is reported once. When writing
// works again, all of it goes to the day's file, before anything
// newer, and the held file goes.
void TestPurchaseLog::failedWritesStandInAHeldFileUntilTheyCatchUp()
{
    QTemporaryDir dir;
    Clock::setFixed(TenPast);
    PurchaseLog log(dir.path());
    QSignalSpy failed(&log, &PurchaseLog::writeFailed);
    QSignalSpy held(&log, &PurchaseLog::purchasesHeld);
    QSignalSpy caughtUp(&log, &PurchaseLog::caughtUp);
    blockDayFile(log.FileFor(Jan1));
    for (int i = 0; i < 5; ++i)
        log.Append(QStringLiteral("keyp %1").arg(i), 1, Jan1);
    QVERIFY(fixtures::waitFor([&] { return heldIn(held) == 5 && !failed.isEmpty(); }));
    QCOMPARE(failed.size(), 1);
    QStringList heldFiles = heldFilesIn(dir.path());
    QCOMPARE(heldFiles.size(), 1);
    QList<PurchaseLogItem> items;
    QVERIFY(PurchaseLog::ReadItems(dir.filePath(heldFiles.first()), &items));
    QCOMPARE(items.size(), 5);
    // The file said when the first purchase was held is the one that holds them.
    const QString heldFile = dir.filePath(heldFiles.first());
    QCOMPARE(held.first().at(1).toString(), heldFile);

    for (int i = 5; i < 8; ++i)
        log.Append(QStringLiteral("keyp %1").arg(i), 1, Jan1);
    QVERIFY(fixtures::waitFor([&] { return heldIn(held) == 8; }));
    // One held file, holding all eight, in order, under the name said for the first.
    QCOMPARE(heldFilesIn(dir.path()), heldFiles);
    for (const QList<QVariant> &signal : std::as_const(held))
        QCOMPARE(signal.at(1).toString(), heldFile);
    QVERIFY(PurchaseLog::ReadItems(heldFile, &items));
    QCOMPARE(items.size(), 8);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(items.at(i), (PurchaseLogItem{QStringLiteral("keyp %1").arg(i), 1}));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(caughtUp.size(), 0);

    // The next purchase once the way is clear takes the held ones with it.
    clearTheWay(log.FileFor(Jan1));
    log.Append("keyp 8", 2, Jan1);
    // Told once every held item is written: the report reaches this thread as a queued signal.
    QVERIFY(fixtures::waitFor([&] { return !caughtUp.isEmpty(); }));
    QCOMPARE(caughtUp.size(), 1);
    QCOMPARE(heldFilesIn(dir.path()), QStringList());
    QVERIFY(PurchaseLog::ReadItems(log.FileFor(Jan1), &items));
    QCOMPARE(items.size(), 9);
    for (int i = 0; i < 9; ++i)
        QCOMPARE(items.at(i).text, QStringLiteral("keyp %1").arg(i));
    QCOMPARE(failed.size(), 1);
}

namespace {

// Another program holding the lock of a day's file until it is let go (its stdin closed).
class LockHolder
{
public:
    explicit LockHolder(const QString &dayFile)
    {
        m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-lock"), dayFile + ".lock"});
    }
    bool holds()
    {
        return m_process.waitForReadyRead(30000) && m_process.readAll().startsWith("locked");
    }
    ~LockHolder()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000))
            m_process.kill();
    }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

private:
    QProcess m_process;
};

// Every text in the day's file and the held files beside it, with how often each file has it.
QHash<QString, QList<int>> textsOnDisk(const QString &folder, const QString &dayFile)
{
    QHash<QString, QList<int>> seen;
    QStringList files{dayFile};
    for (const QString &name : heldFilesIn(folder))
        files << QDir(folder).filePath(name);
    for (qsizetype f = 0; f < files.size(); ++f) {
        QList<PurchaseLogItem> items;
        if (!QFileInfo::exists(files.at(f)) || !PurchaseLog::ReadItems(files.at(f), &items))
            continue;
        for (const PurchaseLogItem &item : std::as_const(items)) {
            QList<int> &counts = seen[item.text];
            counts.resize(files.size());
            ++counts[f];
        }
    }
    return seen;
}

} // namespace

// A round that tries held items again, held still inside its try by the day's lock (which another
// program, here the test, holds): the end of the run takes them over all the same, with the item
// that started the round, and the round writes none of them once the lock is free.
void TestPurchaseLog::heldItemsRetriedAreTakenOverAtTheEnd()
{
    QTemporaryDir dir;
    Clock::setFixed(TenPast);
    PurchaseLog log(dir.path());
    QSignalSpy held(&log, &PurchaseLog::purchasesHeld);
    blockDayFile(log.FileFor(Jan1));
    log.Append("keyp 0", 1, Jan1);
    log.Append("keyp 1", 1, Jan1);
    // Both held, in one round or in two: the writer may take the first before the second comes.
    const auto heldTexts = [&] {
        QStringList texts;
        for (const QList<QVariant> &args : std::as_const(held))
            texts << textsOf(args.at(0).value<QList<PurchaseLogItem>>());
        return texts;
    };
    QTRY_COMPARE_WITH_TIMEOUT(heldTexts(), (QStringList{"keyp 0", "keyp 1"}), 30000);

    auto other = std::make_unique<LockHolder>(log.FileFor(Jan1));
    QVERIFY(other->holds());
    clearTheWay(log.FileFor(Jan1));
    log.Append("keyp 2", 1, Jan1); // starts a round, which waits for the lock
    const PurchaseLog::Settled settled = log.SettleFromAnyThread(2000);
    QList<PurchaseLogItem> items;
    for (const PurchaseLog::HeldItem &h : settled.items)
        items << h.item;
    QCOMPARE(textsOf(items), (QStringList{"keyp 0", "keyp 1", "keyp 2"}));
    QVERIFY2(settled.allInFiles, qPrintable(settled.reason));
    QCOMPARE(settled.files.size(), 1);
    QVERIFY(PurchaseLog::ReadItems(settled.files.first(), &items));
    QCOMPARE(textsOf(items), (QStringList{"keyp 0", "keyp 1", "keyp 2"}));
    other.reset();
    log.Append("keyp 3", 1, Jan1);
    QVERIFY(fixtures::waitFor([&] { return PurchaseLog::ReadItems(log.FileFor(Jan1), &items); }, 30000));
    QCOMPARE(textsOf(items), QStringList{"keyp 3"});
}

// Two programs on one program folder (two buyers at one desk) log the same day at the same time,
// each from its own writer thread: the day's file is locked from reading to saving, so neither
// writes over the other's items.
void TestPurchaseLog::twoLogsOnOneFolderKeepEveryItem_data()
{
    QTest::addColumn<bool>("apart");
    QTest::newRow("two programs on one folder") << true;
    QTest::newRow("two logs in one program") << false;
}

void TestPurchaseLog::twoLogsOnOneFolderKeepEveryItem()
{
    QFETCH(bool, apart);
    QTemporaryDir dir;
    constexpr int perLog = 300;
    if (apart) {
        // This test program itself, started twice as a writer of its own.
        QProcess first, second;
        for (auto [process, tag, event] : {std::tuple{&first, "a", 1}, std::tuple{&second, "b", 2}})
            process->start(QCoreApplication::applicationFilePath(),
                           {QStringLiteral("--write-log"), dir.path(), QLatin1String(tag), QString::number(event),
                            QString::number(perLog)});
        for (QProcess *process : {&first, &second}) {
            QVERIFY(process->waitForFinished(60000));
            QCOMPARE(process->exitCode(), 0);
        }
    } else {
        PurchaseLog first(dir.path());
        PurchaseLog second(dir.path());
        QSignalSpy firstHeld(&first, &PurchaseLog::purchasesHeld);
        QSignalSpy secondHeld(&second, &PurchaseLog::purchasesHeld);
        for (int i = 0; i < perLog; ++i) {
            first.Append(QStringLiteral("a %1").arg(i), 1, Jan1);
            second.Append(QStringLiteral("b %1").arg(i), 2, Jan1);
            // Many small writing rounds rather than one each, so that the two really meet.
            if (i % 10 == 0)
                QThread::msleep(1);
        }
        QVERIFY(waitForItems(first.FileFor(Jan1), 2 * perLog, nullptr, 60000));
        QCoreApplication::processEvents();
        QVERIFY(firstHeld.isEmpty());
        QVERIFY(secondHeld.isEmpty());
    }
    QList<PurchaseLogItem> items;
    QVERIFY(PurchaseLog::ReadItems(PurchaseLog(dir.path()).FileFor(Jan1), &items));
    QCOMPARE(items.size(), 2 * perLog);
    // Each program's items in its own order.
    int a = 0, b = 0;
    for (const PurchaseLogItem &item : std::as_const(items)) {
        if (item.event == 1)
            QCOMPARE(item.text, QStringLiteral("a %1").arg(a++));
        else
            QCOMPARE(item.text, QStringLiteral("b %1").arg(b++));
    }
    QCOMPARE(a, perLog);
    QCOMPARE(b, perLog);
    QVERIFY(fixtures::waitFor([&] { return !QFileInfo::exists(PurchaseLog(dir.path()).FileFor(Jan1) + ".lock"); }));
}

// The same day gives the same bytes in every run: "str" before "evt" in every item, also in the
// items that were in the file before.
void TestPurchaseLog::itemAttributesInOneOrder()
{
    QTemporaryDir dir;
    PurchaseLog log(dir.path());
    writeFile(log.FileFor(Jan1), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><log><item evt=\"0\" str=\"fyrr\"/></log>");
    log.Append("Þórshavn \"1\" & <2>", 1, Jan1);
    log.Append("Čapek", -2, Jan1);
    QVERIFY(waitForItems(log.FileFor(Jan1), 3));
    QCOMPARE(readAll(log.FileFor(Jan1)),
             QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<log><item str=\"fyrr\" evt=\"0\"/>"
                        "<item str=\"\xde\xf3rshavn &quot;1&quot; &amp; &lt;2&gt;\" evt=\"1\"/>"
                        "<item str=\"&#268;apek\" evt=\"-2\"/></log>"));
}

// At the end of a run the held items are tried once more; those still not written are handed
// back with the held file that already holds them, which stays.
void TestPurchaseLog::settleHandsBackWhatIsStillHeld()
{
    for (const bool wayCleared : {false, true}) {
        QTemporaryDir dir;
        Clock::setFixed(TenPast);
        PurchaseLog log(dir.path());
        QSignalSpy held(&log, &PurchaseLog::purchasesHeld);
        blockDayFile(log.FileFor(Jan1));
        log.Append("keyp 1", 1, Jan1);
        log.Append("keyp 2", 2, Jan1);
        QVERIFY(fixtures::waitFor([&] { return heldIn(held) == 2; }));
        if (wayCleared)
            clearTheWay(log.FileFor(Jan1));
        const PurchaseLog::Settled settled = log.Settle();
        // What the settling handed back is no longer held: a second one has nothing left.
        QVERIFY(log.Settle().items.isEmpty());
        QList<PurchaseLogItem> items;
        const QList<PurchaseLogItem> purchases{{"keyp 1", 1}, {"keyp 2", 2}};
        if (wayCleared) {
            QVERIFY(settled.items.isEmpty());
            QVERIFY(PurchaseLog::ReadItems(log.FileFor(Jan1), &items));
            QCOMPARE(items, purchases);
            QCOMPARE(heldFilesIn(dir.path()), QStringList());
            continue;
        }
        QCOMPARE(settled.items.size(), 2);
        QVERIFY2(settled.reason.contains("20240101.xml"), qPrintable(settled.reason));
        QVERIFY(settled.allInFiles);
        // However many rounds held them: the file named when the first was held, alone.
        QVERIFY(!held.isEmpty());
        QCOMPARE(settled.files, QStringList{held.first().at(1).toString()});
        QCOMPARE(QStringList{dir.filePath(heldFilesIn(dir.path()).value(0))}, settled.files);
        for (const PurchaseLog::HeldItem &h : settled.items)
            QCOMPARE(h.heldFile, settled.files.first());
        QVERIFY(PurchaseLog::ReadItems(settled.files.first(), &items));
        QCOMPARE(items, purchases);
    }
}

// A volume that takes the held file with the first purchase and no bigger one after it (a
// file-size limit in a program of its own, as a nearly full disk would): the first purchase is
// named as in that file, the second is not, and is listed for the user; a later round with no
// new purchase (the one at the end of the run) puts both in a file once there is room.
void TestPurchaseLog::heldFileIsNamedOnlyForWhatItHolds_data()
{
    QTest::addColumn<bool>("roomAtTheEnd");
    QTest::newRow("still full at the end") << false;
    QTest::newRow("room at the end") << true;
}

void TestPurchaseLog::heldFileIsNamedOnlyForWhatItHolds()
{
    QFETCH(bool, roomAtTheEnd);
    QTemporaryDir dir;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", dir.path());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--held-past-a-limit"), dir.path(), roomAtTheEnd ? "1" : "0"});
    QVERIFY(child.waitForFinished(60000));
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(errors));
    // "ITEM <text> <file>" per item handed back, then the closing box's text.
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const qsizetype boxAt = out.indexOf("BOX\n");
    QVERIFY2(boxAt > 0, qPrintable(out + errors));
    const QString box = out.mid(boxAt + 4);
    QMap<QString, QString> fileOf;
    for (const QString &line : out.left(boxAt).split('\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split('\t');
        QCOMPARE(parts.size(), 3);
        fileOf.insert(parts.at(1), parts.at(2));
    }
    QCOMPARE(fileOf.keys(), (QStringList{"keyp 1", "keyp 2"}));
    // Every purchase named as in a file is in it.
    for (auto i = fileOf.cbegin(); i != fileOf.cend(); ++i) {
        if (i.value().isEmpty())
            continue;
        QList<PurchaseLogItem> items;
        QVERIFY(PurchaseLog::ReadItems(i.value(), &items));
        QStringList held;
        for (const QString &text : textsOf(items))
            held << text.section('\t', 0, 0);
        QVERIFY2(held.contains(i.key()), qPrintable(i.key() + " is not in " + i.value()));
    }
    QVERIFY(!fileOf.value("keyp 1").isEmpty());
    if (roomAtTheEnd) {
        QCOMPARE(fileOf.value("keyp 2"), fileOf.value("keyp 1"));
        QVERIFY2(!box.contains("Skriva tey av"), qPrintable(box));
        return;
    }
    QVERIFY(fileOf.value("keyp 2").isEmpty());
    QVERIFY2(box.contains("Summi eru goymd í " + fileOf.value("keyp 1")), qPrintable(box));
    QVERIFY2(box.contains("\n1. keyp 2") && !box.contains(". keyp 1"), qPrintable(box));
}

// The day's file is the log's own: a link put at its name, before the log looks or while it
// writes, is never written through; the file it leads to stays as it was. One found there is kept
// aside as it is, a link, like anything else that is no day's file.
void TestPurchaseLog::dayFileIsNeverWrittenThroughALink()
{
    QTemporaryDir dir;
    Clock::setFixed(TenPast);
    const QString keyp = dir.filePath("Keyp");
    QVERIFY(QDir().mkpath(keyp));
    PurchaseLog log(keyp);
    QSignalSpy setAside(&log, &PurchaseLog::dayFileSetAside);
    const QString dayFile = log.FileFor(Jan1);
    const QString outside = dir.filePath("outside.xml");
    const QByteArray outsideBytes = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<log><item str=\"uttan\" evt=\"1\"/></log>";
    writeFile(outside, outsideBytes);
    QVERIFY(QFile::link(outside, dayFile));
    log.Append("keyp 1", 1, Jan1);
    QVERIFY(fixtures::waitFor([&] { return !setAside.isEmpty(); }));
    QVERIFY(waitForItems(dayFile, 1));
    QCOMPARE(readAll(outside), outsideBytes);
    QCOMPARE(ownKindAt(dayFile), unsigned(S_IFREG));
    QCOMPARE(setAside.size(), 1);
    QCOMPARE(ownKindAt(setAside.first().at(1).toString()), unsigned(S_IFLNK));
    QList<PurchaseLogItem> items;
    QVERIFY(PurchaseLog::ReadItems(dayFile, &items));
    QCOMPARE(textsOf(items), QStringList{"keyp 1"});

    // Swapped in again and again, until the last purchase is written: the race lasts as long as
    // the writes do.
    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        const QByteArray target = QFile::encodeName(outside);
        const QByteArray planted = QFile::encodeName(dir.filePath("planted"));
        const QByteArray day = QFile::encodeName(dayFile);
        while (!stop) {
            if (::symlink(target.constData(), planted.constData()) != 0 || ::rename(planted.constData(), day.constData()) != 0)
                break;
            ++swaps;
            std::this_thread::yield();
        }
    });
    // Each purchase is settled at once, as at the end of a run: a write of its own, done when
    // Settle returns, whatever stands at the day's name meanwhile.
    for (int i = 2; i < 32; ++i) {
        log.Append(QStringLiteral("keyp %1").arg(i), 1, Jan1);
        log.Settle();
    }
    stop = true;
    swapper.join();
    QCOMPARE(readAll(outside), outsideBytes);
    QVERIFY2(swaps > 30, qPrintable(QStringLiteral("%1 swaps").arg(swaps.load())));
}

// A held file goes beside the day's file, else in the next folder, never over another file, in
// the form of a day's log so that it can be read back.
void TestPurchaseLog::heldFileGoesToTheFirstFolderThatTakesIt_data()
{
    QTest::addColumn<bool>("besideWritable");
    QTest::addColumn<bool>("homeWritable");
    QTest::addColumn<bool>("earlierHeldFile"); // an earlier run left its held purchases beside
    QTest::addColumn<QString>("expected");     // where they end: beside, home or nowhere
    QTest::newRow("beside the day's file") << true << true << false << "beside";
    QTest::newRow("beside an earlier run's") << true << true << true << "beside";
    QTest::newRow("only the home folder") << false << true << false << "home";
    QTest::newRow("nowhere") << false << false << false << "nowhere";
}

void TestPurchaseLog::heldFileGoesToTheFirstFolderThatTakesIt()
{
    QFETCH(bool, besideWritable);
    QFETCH(bool, homeWritable);
    QFETCH(bool, earlierHeldFile);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    Clock::setFixed(TenPast);
    const QString keyp = dir.filePath("Keyp");
    QVERIFY(QDir().mkpath(keyp));
    writeFile(dir.filePath("fila"), "x");
    const QString home = homeWritable ? dir.filePath("home") : dir.filePath("fila/home");
    const QString beside = besideWritable ? keyp : dir.filePath("fila/Keyp");
    const QString earlier = QDir(keyp).filePath("20240101.held-20240101101112.xml");
    if (earlierHeldFile)
        writeFile(earlier, "earlier");
    const QList<PurchaseLogItem> purchases{{"keyp 1", 1}, {"keyp 2", 2}};
    QString error;
    const QString written = PurchaseLog::WriteHeldFile(QDir(keyp).filePath("20240101.xml"), purchases, {beside, home}, &error);
    if (expected == QLatin1String("nowhere")) {
        QVERIFY(written.isEmpty());
        QVERIFY2(error.contains("home"), qPrintable(error));
        return;
    }
    const QString name = earlierHeldFile ? "20240101.held-20240101101112_1.xml" : "20240101.held-20240101101112.xml";
    QCOMPARE(written, QDir(expected == QLatin1String("home") ? home : keyp).filePath(name));
    QList<PurchaseLogItem> items;
    QVERIFY(PurchaseLog::ReadItems(written, &items, &error));
    QCOMPARE(items, purchases);
    if (earlierHeldFile)
        QCOMPARE(readAll(earlier), QByteArray("earlier"));
}

namespace {

// Folders made what the test needs for as long as it lives: without privileges by their modes; as
// root (whom modes do not stop) each is a small volume of its own, of one kind and one name.
class Volumes
{
public:
    bool make(const QString &folder, bool writable)
    {
        if (::geteuid() != 0)
            return writable || QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", writable ? 0 : MS_RDONLY, "size=256k") != 0)
            return false;
        m_mounted << folder;
        return true;
    }
    ~Volumes()
    {
        for (const QString &folder : std::as_const(m_mounted))
            ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    }

private:
    QStringList m_mounted;
};

} // namespace

// The day's folder and the home folder cannot be written, the temporary folder can, on a volume
// of the same kind (and the same name) as theirs: the held file goes there.
void TestPurchaseLog::temporaryFolderTakesWhatNoOtherFolderCan()
{
    QTemporaryDir dir;
    Clock::setFixed(TenPast);
    const QString keyp = dir.filePath("Keyp"), home = dir.filePath("home"), temp = dir.filePath("temp");
    for (const QString &folder : {keyp, home, temp})
        QVERIFY(QDir().mkpath(folder));
    const auto writable = [](const QString &folder) {
        QFileInfo(folder).dir().mkpath(folder);
        return QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    {
        Volumes volumes;
        if (!volumes.make(keyp, false) || !volumes.make(home, false) || !volumes.make(temp, true))
            QSKIP("the folders cannot be made unwritable here");
        ScopedHome scopedHome(home);
        AppPaths::setTempFolder(temp);
        const QString dayFile = QDir(keyp).filePath("20240101.xml");
        QCOMPARE(PurchaseLog::HeldFolders(dayFile), (QStringList{keyp, home, temp}));
        QString why;
        const QString written = PurchaseLog::WriteHeldFile(dayFile, {{"keyp 1", 1}}, PurchaseLog::HeldFolders(dayFile), &why);
        QVERIFY2(QFileInfo(written).absolutePath() == temp,
                 qPrintable(QStringLiteral("written to \"%1\"; why not elsewhere: %2").arg(written, why)));
        QList<PurchaseLogItem> items;
        QVERIFY(PurchaseLog::ReadItems(written, &items));
        QCOMPARE(textsOf(items), QStringList{"keyp 1"});
    }
    QVERIFY(writable(keyp) && writable(home));
}

// A read-only log folder on a volume with less room than a full disk leaves: the system's reason
// (read-only) is said, not a full disk, by the day's log and by a held file alike.
void TestPurchaseLog::readOnlyFolderIsNotSaidFull()
{
    QTemporaryDir dir;
    const QString keyp = dir.filePath("Keyp");
    QVERIFY(QDir().mkpath(keyp));
    Volumes volumes;
    if (::geteuid() != 0 || !volumes.make(keyp, false))
        QSKIP("a small read-only volume cannot be mounted here");
    QVERIFY(safefile::bytesAvailableAt(keyp) < safefile::NearlyFullBytes);
    AppPaths::setTempFolder(keyp);
    ScopedHome home(keyp);
    PurchaseLog log(keyp);
    QSignalSpy failed(&log, &PurchaseLog::writeFailed);
    log.Append("keyp 1", 1, Jan1);
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 30000);
    const QString readOnly = systemreason::text(EROFS);
    for (const QString &error : {failed.first().first().toString(), log.Settle().reason}) {
        QVERIFY2(error.contains(readOnly) && !error.contains(safefile::diskFullText(0).section(' ', 0, 2)),
                 qPrintable(error));
    }
    QString why;
    QVERIFY(PurchaseLog::WriteHeldFile(log.FileFor(Jan1), {{"keyp 1", 1}}, {keyp}, &why).isEmpty());
    QVERIFY2(why.contains(readOnly), qPrintable(why));
}

// The box at the end of a run says only where the purchases really are; where they are nowhere on
// disk it says so and lists them for the user to copy.
void TestPurchaseLog::closingBoxSaysWhereThePurchasesAre_data()
{
    QTest::addColumn<bool>("inFile");
    QTest::addColumn<bool>("inProgramLog");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<QStringList>("notSaid");
    const QString file = QStringLiteral("/keyp/20240101.held-20240101101112.xml");
    QTest::newRow("held file and program log") << true << true << QStringList{"Tey eru goymd í " + file, "Bidmoor.log"}
                                               << QStringList{"Skriva tey av"};
    QTest::newRow("held file only") << true << false << QStringList{"Tey eru goymd í " + file}
                                    << QStringList{"Bidmoor.log", "Skriva tey av"};
    QTest::newRow("program log only") << false << true << QStringList{"standa í Bidmoor.log"}
                                      << QStringList{"goymd í", "Skriva tey av"};
    QTest::newRow("nowhere on disk")
        << false << false
        << QStringList{"ikki goymd nakrastaðni á diskinum", "1. Upsi (Norðborg): 100% / %1 kassar 1.200 kg á 12,50 kr",
                       "2. Hýsa 300 kg á 9,00 kr"}
        << QStringList{"Bidmoor.log", "goymd í"};
}

void TestPurchaseLog::closingBoxSaysWhereThePurchasesAre()
{
    QFETCH(bool, inFile);
    QFETCH(bool, inProgramLog);
    QFETCH(QStringList, said);
    QFETCH(QStringList, notSaid);
    PurchaseLog::Settled settled;
    const QString day = QStringLiteral("/keyp/20240101.xml");
    settled.items = {{day, {"Upsi (Norðborg): 100% / %1 kassar 1.200 kg á 12,50 kr", 1}, {}},
                     {day, {"Hýsa 300 kg á 9,00 kr", 1}, {}}};
    settled.reason = QStringLiteral("diskurin er fullur");
    settled.allInFiles = inFile;
    if (inFile) {
        settled.files = {QStringLiteral("/keyp/20240101.held-20240101101112.xml")};
        for (PurchaseLog::HeldItem &h : settled.items)
            h.heldFile = settled.files.first();
    }
    const QString text = PurchaseLogHeldText(settled, inProgramLog);
    QVERIFY2(text.startsWith("2 keyp kundu ikki skrivast í keypsloggin: diskurin er fullur."), qPrintable(text));
    for (const QString &s : said)
        QVERIFY2(text.contains(s), qPrintable(text));
    for (const QString &s : notSaid)
        QVERIFY2(!text.contains(s), qPrintable(text));
}

// A volume with almost nothing left is a full disk (the log's lock file and its temporary copy need
// room of their own besides the bytes of the log), and is said so with what is left, not with the
// first file that could not be made (the lock file) nor with a figure of 0 where some is left.
void TestPurchaseLog::fullDiskIsSaidSo_data()
{
    QTest::addColumn<qint64>("available");
    QTest::addColumn<qint64>("needed");
    QTest::addColumn<bool>("full");
    QTest::newRow("420 KB left") << qint64(420 * 1024) << qint64(0) << true;
    QTest::newRow("less than the file needs") << qint64(2 << 20) << qint64(3 << 20) << true;
    QTest::newRow("room") << qint64(200 << 20) << qint64(3 << 20) << false;
    QTest::newRow("not known") << qint64(-1) << qint64(0) << false;
}

void TestPurchaseLog::fullDiskIsSaidSo()
{
    QFETCH(qint64, available);
    QFETCH(qint64, needed);
    QFETCH(bool, full);
    QCOMPARE(safefile::diskFull(available, needed), full);
    if (full) {
        const QString text = safefile::diskFullText(available);
        QVERIFY2(text.contains("diskurin er fullur") && text.contains(QString::number(available / 1024) + " KB"),
                 qPrintable(text));
    }
}


// Another program holds the day's lock, so the writer waits on it: the end of the run, called from
// a thread of its own as a watch thread would, does not wait for the writer nor for the lock, puts
// the purchases in a held file, and the writer, when the lock is let go, writes none of them again.
void TestPurchaseLog::settlingFromAnotherThreadNeverWaitsOnALock()
{
    QTemporaryDir dir;
    Clock::setFixed(TenPast);
    PurchaseLog log(dir.path());
    const QString dayFile = log.FileFor(Jan1);
    PurchaseLog::Settled settled;
    {
        LockHolder other(dayFile);
        QVERIFY(other.holds());
        for (int i = 1; i <= 3; ++i)
            log.Append(QStringLiteral("keyp %1").arg(i), i, Jan1);
        std::atomic<bool> returned = false;
        std::thread watch([&] {
            settled = log.Settle();
            returned = true;
        });
        // The writer waits on the lock far longer than this; the settling must not.
        const bool inTime = fixtures::waitFor([&] { return returned.load(); }, 4000);
        watch.join();
        QVERIFY2(inTime, "the settling waited on the other program's lock");
    }
    QCOMPARE(settled.items.size(), 3);
    QVERIFY2(settled.allInFiles, qPrintable(settled.reason));
    QVERIFY2(settled.reason.contains("20240101.xml"), qPrintable(settled.reason));
    QCOMPARE(settled.files.size(), 1);
    QList<PurchaseLogItem> items;
    QVERIFY(PurchaseLog::ReadItems(settled.files.first(), &items));
    QCOMPARE(textsOf(items), (QStringList{"keyp 1", "keyp 2", "keyp 3"}));
    // The lock is free now: a later purchase is written, and alone.
    log.Append("keyp 4", 4, Jan1);
    QVERIFY(fixtures::waitFor([&] { return PurchaseLog::ReadItems(dayFile, &items); }, 30000));
    QCOMPARE(textsOf(items), QStringList{"keyp 4"});
}

// The log goes (the program ends) while another program holds the day's lock and its writer waits
// on it: the log does not wait for the writer nor for the lock; its purchases stand in a held file.
void TestPurchaseLog::logEndsWithoutWaitingOnALock()
{
    QTemporaryDir dir;
    Clock::setFixed(TenPast);
    const QString dayFile = PurchaseLog(dir.path()).FileFor(Jan1);
    auto other = std::make_unique<LockHolder>(dayFile);
    QVERIFY(other->holds());
    std::atomic<bool> ended = false;
    // A thread of its own, so that a log that waits can be seen waiting.
    std::thread program([&] {
        {
            PurchaseLog log(dir.path());
            log.Append("keyp 1", 1, Jan1);
            log.Append("keyp 2", 2, Jan1);
        }
        ended = true;
    });
    const bool inTime = fixtures::waitFor([&] { return ended.load(); }, 4000);
    other.reset();
    program.join();
    QVERIFY2(inTime, "the log's end waited on the other program's lock");
    const QStringList held = heldFilesIn(dir.path());
    QCOMPARE(held.size(), 1);
    QList<PurchaseLogItem> items;
    QVERIFY(PurchaseLog::ReadItems(dir.filePath(held.first()), &items));
    QCOMPARE(textsOf(items), (QStringList{"keyp 1", "keyp 2"}));
}

// The end of the run taken again and again from another thread while purchases are appended and
// written: every purchase stands on disk, and none twice in one file.
void TestPurchaseLog::settlingDuringWritesWritesEachItemOnce()
{
    QTemporaryDir dir;
    Clock::setFixed(TenPast);
    PurchaseLog log(dir.path());
    constexpr int count = 400;
    std::atomic<bool> appending = true;
    QList<PurchaseLog::Settled> settles;
    std::thread watch([&] {
        while (appending)
            settles << log.SettleFromAnyThread(5000);
    });
    for (int i = 0; i < count; ++i) {
        log.Append(QStringLiteral("keyp %1").arg(i), i, Jan1);
        if (i % 20 == 0)
            QThread::msleep(1);
    }
    appending = false;
    watch.join();
    settles << log.SettleFromAnyThread(5000);
    const QHash<QString, QList<int>> seen = textsOnDisk(dir.path(), log.FileFor(Jan1));
    for (int i = 0; i < count; ++i) {
        const QString text = QStringLiteral("keyp %1").arg(i);
        QVERIFY2(seen.contains(text), qPrintable(text + " is nowhere on disk"));
        for (int n : seen.value(text))
            QVERIFY2(n <= 1, qPrintable(QStringLiteral("%1 is %2 times in one file").arg(text).arg(n)));
    }
    QVERIFY(settles.size() > 1);
}

// The largest day the log writes: as many items as a day's file takes, their texts as long as
// fill it to its size cap. It is written and read back whole (the day chooser lists it, the
// replay reads every item) at a cost in memory far below the machine's; the next purchase is held,
// and the day's file is not taken for damaged.
void TestPurchaseLog::largestDayIsWrittenAndReadBack()
{
    QTemporaryDir dir;
    Clock::setFixed(TenPast);
    PurchaseLog log(dir.path());
    QSignalSpy setAside(&log, &PurchaseLog::dayFileSetAside);
    const QString dayFile = log.FileFor(Jan1);
    // An item's element besides its text: <item str="" evt="1"/> and the number in front.
    const QString filler(int(PurchaseLog::ReadCap / PurchaseLog::MaxDayItems) - 40, QLatin1Char('k'));
    for (qsizetype i = 0; i < PurchaseLog::MaxDayItems; ++i)
        log.Append(QStringLiteral("%1 ").arg(i, 6, 10, QLatin1Char('0')) + filler, 1, Jan1);
    PurchaseLog::Settled settled = log.SettleFromAnyThread(600000);
    QVERIFY2(settled.items.isEmpty(), qPrintable(settled.reason));
    QCOMPARE(setAside.size(), 0);
    const qint64 size = QFileInfo(dayFile).size();
    QVERIFY2(size > PurchaseLog::ReadCap * 9 / 10 && size <= PurchaseLog::ReadCap, qPrintable(QString::number(size)));

    log.Append("eitt keyp afturat", 1, Jan1);
    settled = log.SettleFromAnyThread(600000);
    {
        QList<PurchaseLogItem> items;
        PurchaseLog::ReadItems(dayFile, &items);
        QCOMPARE(items.size(), PurchaseLog::MaxDayItems);
    }
    QCOMPARE(settled.items.size(), 1);
    QVERIFY2(settled.reason.contains(QString::fromUtf8("er fullur")), qPrintable(settled.reason));
    QCOMPARE(setAside.size(), 0);

    xmlguard::releaseFreedMemory();
    const peakmemory::Meter meter;
    {
        QList<PurchaseLogItem> items;
        QString error;
        QVERIFY2(PurchaseLog::ReadItems(dayFile, &items, &error), qPrintable(error));
        QCOMPARE(items.size(), PurchaseLog::MaxDayItems);
        QCOMPARE(items.last().text, QStringLiteral("%1 ").arg(PurchaseLog::MaxDayItems - 1, 6, 10, QLatin1Char('0')) + filler);
    }
    qInfo("reading the largest day (%lld bytes) held %lld MB at its peak", size, meter.growthMb());
    QVERIFY2(meter.below(LargestDayBudgetMb), qPrintable(QStringLiteral("%1 MB").arg(meter.growthMb())));
    const QList<PurchaseLogDay> days = ListPurchaseLogs(dir.path());
    QCOMPARE(days.size(), 2);
    QCOMPARE(days.first().fileName, QStringLiteral("20240101.xml"));
    QVERIFY(days.last().held);
}

// A link planted at a day's name in the log folder (to a log elsewhere) is no day of the log's: the
// chooser does not list it and the replay does not read through it, as the writer does not write
// through it.
void TestPurchaseLog::replayReadsOnlyWhatTheWriterWrites()
{
    QTemporaryDir dir, elsewhere;
    const QString outside = elsewhere.filePath("20240102.xml");
    writeFile(outside, "<?xml version=\"1.0\"?><log><item str=\"annars manns keyp\" evt=\"1\"/></log>");
    writeFile(dir.filePath("20240101.xml"), "<?xml version=\"1.0\"?><log><item str=\"keyp 1\" evt=\"1\"/></log>");
    QVERIFY(QFile::link(outside, dir.filePath("20240102.xml")));
    QVERIFY(QFile::link(outside, dir.filePath("20240103.held-20240103101112.xml")));
    QStringList listed;
    for (const PurchaseLogDay &day : ListPurchaseLogs(dir.path()))
        listed << day.fileName;
    QCOMPARE(listed, QStringList{"20240101.xml"});
    QList<PurchaseLogItem> items;
    QString error;
    QVERIFY2(!PurchaseLog::ReadItems(dir.filePath("20240102.xml"), &items, &error),
             qPrintable(QStringLiteral("read through the link: %1").arg(textsOf(items).join(", "))));
    QVERIFY2(error.contains("symbolic link"), qPrintable(error));
    QVERIFY(items.isEmpty());
}

// Started by the settling test: holds the lock of a day's file as another program would, until
// its stdin closes.
int holdLock(const QString &lockPath)
{
    QLockFile lock(lockPath);
    if (!lock.tryLock(0))
        return 2;
    QTextStream(stdout) << "locked" << Qt::endl;
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return 3;
    in.readAll();
    return 0;
}

// Started by the held-file test: a file-size limit that a held file of the first purchase fits
// under and one of both does not; prints each purchase handed back at the end with the file it is
// named as in, then the closing box's text.
int holdPastALimit(const QString &folder, bool roomAtTheEnd)
{
    std::signal(SIGXFSZ, SIG_IGN);
    Clock::setFixed(TenPast);
    AppPaths::setTempFolder(folder);
    PurchaseLog log(folder);
    blockDayFile(log.FileFor(Jan1));
    const QString padding(300, QLatin1Char('k'));
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit before = limit;
    limit.rlim_cur = 600;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 2;
    QSignalSpy held(&log, &PurchaseLog::purchasesHeld);
    log.Append("keyp 1\t" + padding, 1, Jan1);
    if (!fixtures::waitFor([&] { return heldIn(held) == 1; }))
        return 3;
    log.Append("keyp 2\t" + padding, 1, Jan1);
    if (!fixtures::waitFor([&] { return heldIn(held) == 2; }))
        return 4;
    if (roomAtTheEnd && ::setrlimit(RLIMIT_FSIZE, &before) != 0)
        return 5;
    const PurchaseLog::Settled settled = log.Settle();
    QTextStream out(stdout);
    for (const PurchaseLog::HeldItem &h : settled.items)
        out << "ITEM\t" << h.item.text.section('\t', 0, 0) << '\t' << h.heldFile << '\n';
    out << "BOX\n" << PurchaseLogHeldText(settled, false).replace("\t" + padding, QString()) << Qt::endl;
    return 0;
}

// Started by the two-programs test: writes count items "<tag> i" of the event into the folder's log
// of one day, as a program of its own would, in many small writing rounds.
int writeAsAProgram(const QString &folder, const QString &tag, int event, int count)
{
    PurchaseLog log(folder);
    QSignalSpy held(&log, &PurchaseLog::purchasesHeld);
    for (int i = 0; i < count; ++i) {
        log.Append(QStringLiteral("%1 %2").arg(tag).arg(i), event, Jan1);
        if (i % 10 == 0)
            QThread::msleep(1);
    }
    // Done when the day's file holds every one of this program's items; none may have been held.
    const bool allWritten = fixtures::waitFor([&] {
        QList<PurchaseLogItem> items;
        return PurchaseLog::ReadItems(log.FileFor(Jan1), &items)
            && std::count_if(items.cbegin(), items.cend(), [&](const PurchaseLogItem &item) { return item.event == event; }) == count;
    }, 60000);
    return allWritten && held.isEmpty() ? 0 : 1;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 6 && args[1] == QLatin1String("--write-log"))
        return writeAsAProgram(args[2], args[3], args[4].toInt(), args[5].toInt());
    if (args.size() == 3 && args[1] == QLatin1String("--hold-lock"))
        return holdLock(args[2]);
    if (args.size() == 4 && args[1] == QLatin1String("--held-past-a-limit"))
        return holdPastALimit(args[2], args[3] == QLatin1String("1"));
    TestPurchaseLog test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_purchaselog.moc"
