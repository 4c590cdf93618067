#include "auction/session/purchaselist.h"
#include "auction/session/salelistchain.h"

#include "shared/clock.h"
#include "support/fixtures.h"

#include <QAbstractItemModelTester>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <sys/stat.h>

namespace {

const TDateTime Jan1 = 45292; // 2024-01-01

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

bool makeFifo(const QString &path) { return fixtures::putInTheWay(QStringLiteral("named pipe"), path); }
bool isFifo(const QString &path) { return fixtures::kindAt(path) == S_IFIFO; }

} // namespace

class TestPurchaseList : public QObject
{
    Q_OBJECT
private slots:
    void wrapping_data();
    void wrapping();
    void separatorsAndVisibility();
    void modelFollowsTheList();
    void logKeepsOneFilePerSaleDay();
    void cleanup() { Clock::reset(); }
    void damagedDayFileIsKeptAside_data();
    void damagedDayFileIsKeptAside();
    void dayFileThatIsNoFileIsLeftAsItIs_data();
    void dayFileThatIsNoFileIsLeftAsItIs();
    void retryRunsLaterWithoutBlocking();
    void appendWritesInOrderOnItsOwnThread();
    void folderThatCannotBeMadeEndsLogging();
    void chooserListsDaysNewestFirst();
    void failedWritesAreKeptUntilTheyCatchUp();
    void twoLogsOnOneFolderKeepEveryItem_data();
    void twoLogsOnOneFolderKeepEveryItem();
    void itemAttributesInOneOrder();
    void heldItemsGoToAFileOfTheirOwnAtTheEnd_data();
    void heldItemsGoToAFileOfTheirOwnAtTheEnd();
};

void TestPurchaseList::wrapping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("pieces");

    // 667 px hold 100 characters: the piece ends at the first blank or comma after the 100th.
    const QString a100 = QString(100, 'a');
    QTest::newRow("break after the 100th character") << a100 + "bb cc" << 667 << QStringList{a100 + "bb ", "cc"};
    QTest::newRow("a blank at the 100th does not break") << QString(99, 'a') + " bcd" << 667
                                                          << QStringList{QString(99, 'a') + " bcd"};
    QTest::newRow("a comma at the 101st breaks") << a100 + ",x" << 667 << QStringList{a100 + ",", "x"};
    const QString line200 = QString(100, 'k') + " " + QString(99, 'm') + ",z";
    QTest::newRow("200 characters") << line200 << 667
                                    << QStringList{QString(100, 'k') + " ", QString(99, 'm') + ",z"};
    QTest::newRow("narrow list") << "ab cd ef" << 13 << QStringList{"ab ", "cd ", "ef"};
}

void TestPurchaseList::wrapping()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QStringList, pieces);
    QCOMPARE(WrapPurchaseText(text, width), pieces);
    QCOMPARE(pieces.join(QString()), text);
}

void TestPurchaseList::separatorsAndVisibility()
{
    PurchaseList list;
    list.Add("fyrst", PurchaseNew, 13, true);
    list.Add("Skilji", PurchaseSeparator, 667, false); // separators show in a mackerel sale too
    list.Add(QString(), PurchaseBanner, 667, false);
    list.Add("ab cd", PurchaseChanged, 13, false);     // a purchase does not
    list.Add("ab cd", 7, 13, true);                    // an unknown event in black
    // Each message's lines share its group, numbered in the order added; the hidden purchase
    // got none.
    const QList<PurchaseListLine> expected{
        {"ab ", PurchaseColour::Black, 4},   {"cd", PurchaseColour::Black, 4},
        {"", PurchaseColour::Maroon, 3},     {"* * *  NÝGGJUR SØLULISTI  * * *", PurchaseColour::Maroon, 3},
        {"", PurchaseColour::Maroon, 3},     {"", PurchaseColour::Black, 2},
        {"Skilji", PurchaseColour::Black, 2}, {"", PurchaseColour::Black, 2},
        {"fyrst", PurchaseColour::Green, 1},
    };
    QCOMPARE(list.Lines(), expected);

    SaleData d;
    QVERIFY(PurchasesVisible(d, UserRole::Buyer));
    d.TLFSale = std::make_unique<TSale>();
    d.TLFSale->MackerelSale = true;
    QVERIFY(!PurchasesVisible(d, UserRole::Buyer));
    QVERIFY(PurchasesVisible(d, UserRole::Accounting));
    QVERIFY(!PurchaseLogAllowed(d, UserRole::Accounting));
    QVERIFY(PurchaseLogAllowed(d, UserRole::AuctionHolder));
}

void TestPurchaseList::modelFollowsTheList()
{
    PurchaseListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.Add("ab cd", PurchaseNew, 13, true);
    model.Add("hidden", PurchaseNew, 13, false); // no rows, no signal
    model.Add(QString(), PurchaseBanner, 667, false);
    QCOMPARE(inserted.size(), 2);
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.index(1, 0).data().toString(), salelisttexts::NewSaleListBanner);
    QCOMPARE(model.index(1, 0).data(PurchaseListModel::ColourRole).toInt(), int(PurchaseColour::Maroon));
    QCOMPARE(model.index(3, 0).data().toString(), QStringLiteral("ab "));
    QCOMPARE(model.index(3, 0).data(PurchaseListModel::GroupRole).toInt(), 1);
    QCOMPARE(model.index(0, 0).data(PurchaseListModel::GroupRole).toInt(), 2);
    model.Clear();
    QCOMPARE(model.rowCount(), 0);
}

void TestPurchaseList::logKeepsOneFilePerSaleDay()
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
    QCOMPARE(log.Write("Þórshavn 23:59 ĳ & \"<>\"", 1, PurchaseLogSaleTime(d)), PurchaseLog::Result::Written);
    QCOMPARE(log.Write("eftir midnátt", 0, PurchaseLogSaleTime(d)), PurchaseLog::Result::Written);
    QCOMPARE(log.Write("ongin søla", 1, 0), PurchaseLog::Result::Skipped);
    QCOMPARE(QDir(log.Folder()).entryList(QDir::Files), QStringList{"20240101.xml"});

    const QByteArray bytes = readAll(log.FileFor(Jan1));
    QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"));
    QVERIFY(bytes.contains("\xde\xf3rshavn")); // Latin-1 bytes, not UTF-8
    QList<PurchaseLogItem> items;
    QVERIFY(PurchaseLog::ReadItems(log.FileFor(Jan1), &items));
    QCOMPARE(items, (QList<PurchaseLogItem>{{"Þórshavn 23:59 ĳ & \"<>\"", 1}, {"eftir midnátt", 0}}));
}

// A day's file that is damaged (a crash while it was copied, a hand edit) must not stop the day's
// log: it is kept aside under a name of its own, whole, a new file takes its place, and that is
// said once. The file kept aside is no day in the chooser, which could not read it.
void TestPurchaseList::damagedDayFileIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("size"); // the file grown to this size; 0: as written
    QTest::newRow("empty") << QByteArray() << qint64(0);
    QTest::newRow("cut short") << QByteArray("<?xml version=\"1.0\"?><log><item str=\"keyp 1\" evt=\"1\"/><item str=") << qint64(0);
    QTest::newRow("not XML") << QByteArray("keyp 1: 200 kg\r\n") << qint64(0);
    QTest::newRow("another document") << QByteArray("<?xml version=\"1.0\"?><resonses/>") << qint64(0);
    QTest::newRow("past the cap") << QByteArray("<log>") << PurchaseLog::ReadCap + 1;
}

void TestPurchaseList::damagedDayFileIsKeptAside()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, size);
    QTemporaryDir dir;
    Clock::setFixed(QDateTime(QDate(2024, 1, 1), QTime(10, 11, 12)));
    PurchaseLog log(dir.path());
    QSignalSpy setAside(&log, &PurchaseLog::dayFileSetAside);
    const QString dayFile = log.FileFor(Jan1);
    writeFile(dayFile, bytes);
    if (size > 0)
        QVERIFY(QFile::resize(dayFile, size));

    QString error;
    QCOMPARE(log.Write("keyp 2", 1, Jan1, &error), PurchaseLog::Result::Written);
    QCOMPARE(setAside.size(), 1);
    const QString aside = dir.filePath("20240101.xml.damaged-20240101101112");
    QCOMPARE(setAside.first().at(0).toString(), dayFile);
    QCOMPARE(setAside.first().at(1).toString(), aside);
    if (size > 0)
        QCOMPARE(QFileInfo(aside).size(), size);
    else
        QCOMPARE(readAll(aside), bytes);
    QCOMPARE(log.Write("keyp 3", 0, Jan1, &error), PurchaseLog::Result::Written);
    QCOMPARE(setAside.size(), 1);
    QList<PurchaseLogItem> items;
    QVERIFY(PurchaseLog::ReadItems(dayFile, &items, &error));
    QCOMPARE(items, (QList<PurchaseLogItem>{{"keyp 2", 1}, {"keyp 3", 0}}));
    const QList<PurchaseLogDay> days = ListPurchaseLogs(dir.path());
    QCOMPARE(days.size(), 1);
    QCOMPARE(days.first().fileName, QStringLiteral("20240101.xml"));
}

// Something other than a file where a day's file belongs is not damage to keep aside: it is never
// opened (a named pipe would hold the writer for good, /dev/zero would never end), the write fails
// with the reason, and it is left as it was.
void TestPurchaseList::dayFileThatIsNoFileIsLeftAsItIs_data()
{
    fixtures::addObstacleRows();
}

void TestPurchaseList::dayFileThatIsNoFileIsLeftAsItIs()
{
    QFETCH(QString, what);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    PurchaseLog log(dir.path());
    QSignalSpy setAside(&log, &PurchaseLog::dayFileSetAside);
    QVERIFY(fixtures::putInTheWay(what, log.FileFor(Jan1)));
    const unsigned kind = fixtures::kindAt(log.FileFor(Jan1));
    QString error;
    QCOMPARE(log.Write("keyp", 1, Jan1, &error), PurchaseLog::Result::Failed);
    QVERIFY2(error.contains("20240101.xml") && error.contains(reason), qPrintable(error));
    QCOMPARE(fixtures::kindAt(log.FileFor(Jan1)), kind);
    QCOMPARE(setAside.size(), 0);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), QStringList{"20240101.xml"});
}

void TestPurchaseList::appendWritesInOrderOnItsOwnThread()
{
    QTemporaryDir dir;
    {
        PurchaseLog log(dir.filePath("Keyp"));
        QSignalSpy failed(&log, &PurchaseLog::writeFailed);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(log.Append(QStringLiteral("keyp %1").arg(i), i % 3, Jan1), PurchaseLog::Result::Queued);
        QCOMPARE(log.Append("no day", 1, 0), PurchaseLog::Result::Skipped);
        QVERIFY(log.WaitWritten());
        QList<PurchaseLogItem> items;
        QVERIFY(PurchaseLog::ReadItems(log.FileFor(Jan1), &items));
        QCOMPARE(items.size(), 20);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(items.at(i), (PurchaseLogItem{QStringLiteral("keyp %1").arg(i), i % 3}));

        // A burst whose items alternate between two days: each day's file gets its own, in order.
        for (int i = 0; i < 10; ++i)
            log.Append(QStringLiteral("dag %1").arg(i), 1, i % 2 ? Jan1 + 2 : Jan1 + 3);
        QVERIFY(log.WaitWritten());
        for (int day = 2; day <= 3; ++day) {
            QList<PurchaseLogItem> dayItems;
            QVERIFY(PurchaseLog::ReadItems(log.FileFor(Jan1 + day), &dayItems));
            QStringList texts;
            for (const PurchaseLogItem &item : dayItems)
                texts << item.text;
            const QStringList expected = day == 2 ? QStringList{"dag 1", "dag 3", "dag 5", "dag 7", "dag 9"}
                                                  : QStringList{"dag 0", "dag 2", "dag 4", "dag 6", "dag 8"};
            QCOMPARE(texts, expected);
        }

        // A named pipe where a day's file belongs is never waited on: it stays as it is, after a
        // second try, and that is said with the reason.
        QVERIFY(makeFifo(log.FileFor(Jan1 + 1)));
        QCOMPARE(log.Append("keyp", 1, Jan1 + 1), PurchaseLog::Result::Queued);
        QVERIFY(log.WaitWritten());
        QCOMPARE(failed.size(), 1);
        const QString reason = failed.first().first().toString();
        QVERIFY2(reason.contains("20240102.xml") && reason.contains("FIFO"), qPrintable(reason));
        QVERIFY(isFifo(log.FileFor(Jan1 + 1)));
        QCOMPARE(log.Held(), 1); // kept, for when the file is mended
        // Appended just before the log goes: written all the same.
        log.Append("last", 2, Jan1);
    }
    QList<PurchaseLogItem> items;
    QVERIFY(PurchaseLog::ReadItems(dir.filePath("Keyp/20240101.xml"), &items));
    QCOMPARE(items.last(), (PurchaseLogItem{"last", 2}));
}

void TestPurchaseList::retryRunsLaterWithoutBlocking()
{
    QTemporaryDir dir;
    PurchaseLog log(dir.path());
    // The day's file cannot be read for a moment (a directory stands in its way).
    QVERIFY(QDir().mkpath(log.FileFor(Jan1)));
    QCOMPARE(log.WriteWithRetry("keyp", 1, Jan1), PurchaseLog::Result::Failed);
    // The way is cleared only once the call has returned: the item is written by a second try
    // that runs later, from the event loop.
    QVERIFY(QDir().rmdir(log.FileFor(Jan1)));
    QList<PurchaseLogItem> items;
    QTRY_VERIFY_WITH_TIMEOUT(PurchaseLog::ReadItems(log.FileFor(Jan1), &items), 5000);
    QCOMPARE(items, (QList<PurchaseLogItem>{{"keyp", 1}}));
}

void TestPurchaseList::folderThatCannotBeMadeEndsLogging()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("fila"), "x");
    PurchaseLog log(dir.filePath("fila/Keyp"));
    QString error;
    QCOMPARE(log.WriteWithRetry("keyp", 1, Jan1, &error), PurchaseLog::Result::FolderFailed);
    QVERIFY(error.startsWith("Failed to ForceDirectories "));
    QVERIFY(!log.Enabled());
    QCOMPARE(log.Write("keyp", 1, Jan1, &error), PurchaseLog::Result::Skipped);
}

void TestPurchaseList::chooserListsDaysNewestFirst()
{
    QTemporaryDir dir;
    for (const char *name : {"20240102.xml", "20240103.XML", "notes.txt", "uppskrift.xml", "20241399.xml"})
        writeFile(dir.filePath(name), "<log/>");
    QVERIFY(QDir(dir.path()).mkdir("20240105.xml")); // a folder is not a log
    QTest::ignoreMessage(QtWarningMsg, "Purchase logs: 20241399.xml is not named by a sale day; skipped");
    QTest::ignoreMessage(QtWarningMsg, "Purchase logs: uppskrift.xml is not named by a sale day; skipped");
    const QList<PurchaseLogDay> days = ListPurchaseLogs(dir.path());
    QCOMPARE(days.size(), 2);
    QCOMPARE(days.at(0).caption(), QStringLiteral("03-01-2024"));
    QCOMPARE(days.at(0).fileName, QStringLiteral("20240103.XML"));
    QCOMPARE(days.at(1).caption(), QStringLiteral("02-01-2024"));
}

// A disk that cannot take the day's file for a while (full, read-only; here a folder stands where
// the file goes): every purchase appended meanwhile is kept in order, the failure is reported
// once, and all of it is written when writing works again, before anything newer.
void TestPurchaseList::failedWritesAreKeptUntilTheyCatchUp()
{
    QTemporaryDir dir;
    PurchaseLog log(dir.path());
    log.setRetryInterval(50);
    QSignalSpy failed(&log, &PurchaseLog::writeFailed);
    QSignalSpy caughtUp(&log, &PurchaseLog::caughtUp);
    QVERIFY(QDir().mkpath(log.FileFor(Jan1)));
    for (int i = 0; i < 5; ++i)
        log.Append(QStringLiteral("keyp %1").arg(i), 1, Jan1);
    QVERIFY(log.WaitWritten());
    QCOMPARE(log.Held(), 5);
    for (int i = 5; i < 8; ++i)
        log.Append(QStringLiteral("keyp %1").arg(i), 1, Jan1);
    QVERIFY(log.WaitWritten());
    QTRY_COMPARE(log.Held(), 8);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(caughtUp.size(), 0);

    QVERIFY(QDir().rmdir(log.FileFor(Jan1)));
    QTRY_COMPARE_WITH_TIMEOUT(caughtUp.size(), 1, 10000);
    QCOMPARE(log.Held(), 0);
    log.Append("keyp 8", 2, Jan1);
    QVERIFY(log.WaitWritten());
    QList<PurchaseLogItem> items;
    QVERIFY(PurchaseLog::ReadItems(log.FileFor(Jan1), &items));
    QCOMPARE(items.size(), 9);
    for (int i = 0; i < 9; ++i)
        QCOMPARE(items.at(i).text, QStringLiteral("keyp %1").arg(i));
    QCOMPARE(failed.size(), 1);
}

// Two programs on one program folder (two buyers at one desk) log the same day at the same time,
// each from its own writer thread: the day's file is locked from reading to saving, so neither
// writes over the other's items.
void TestPurchaseList::twoLogsOnOneFolderKeepEveryItem_data()
{
    QTest::addColumn<bool>("apart");
    QTest::newRow("two programs on one folder") << true;
    QTest::newRow("two logs in one program") << false;
}

void TestPurchaseList::twoLogsOnOneFolderKeepEveryItem()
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
        for (int i = 0; i < perLog; ++i) {
            first.Append(QStringLiteral("a %1").arg(i), 1, Jan1);
            second.Append(QStringLiteral("b %1").arg(i), 2, Jan1);
            // Many small writing rounds rather than one each, so that the two really meet.
            if (i % 10 == 0)
                QThread::msleep(1);
        }
        QVERIFY(first.WaitWritten(60000));
        QVERIFY(second.WaitWritten(60000));
        QCOMPARE(first.Held() + second.Held(), 0);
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
    QVERIFY(!QFileInfo::exists(PurchaseLog(dir.path()).FileFor(Jan1) + ".lock"));
}

// The same day gives the same bytes in every run: "str" before "evt" in every item, also in the
// items that were in the file before.
void TestPurchaseList::itemAttributesInOneOrder()
{
    QTemporaryDir dir;
    PurchaseLog log(dir.path());
    writeFile(log.FileFor(Jan1), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><log><item evt=\"0\" str=\"fyrr\"/></log>");
    QCOMPARE(log.Write("Þórshavn \"1\" & <2>", 1, Jan1), PurchaseLog::Result::Written);
    QCOMPARE(log.Write("Čapek", -2, Jan1), PurchaseLog::Result::Written);
    QCOMPARE(readAll(log.FileFor(Jan1)),
             QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<log><item str=\"fyrr\" evt=\"0\"/>"
                        "<item str=\"\xde\xf3rshavn &quot;1&quot; &amp; &lt;2&gt;\" evt=\"1\"/>"
                        "<item str=\"&#268;apek\" evt=\"-2\"/></log>"));
}

// At the end of a run the items that the day's file could not take are tried once more, and those
// still not written go to a file of their own: beside the day's file, else in the home folder,
// never over another file, in the form of a day's log so that they can be read back.
void TestPurchaseList::heldItemsGoToAFileOfTheirOwnAtTheEnd_data()
{
    QTest::addColumn<bool>("wayCleared");   // the day's file can be written at the last try
    QTest::addColumn<bool>("besideWritable");
    QTest::addColumn<bool>("homeWritable");
    QTest::addColumn<bool>("earlierHeldFile"); // an earlier run left its held purchases beside
    QTest::addColumn<QString>("expected");     // where they end: day, beside, home or nowhere
    QTest::newRow("written at the last try") << true << true << true << false << "day";
    QTest::newRow("beside the day's file") << false << true << true << false << "beside";
    QTest::newRow("beside an earlier run's") << false << true << true << true << "beside";
    QTest::newRow("only the home folder") << false << false << true << false << "home";
    QTest::newRow("nowhere") << false << false << false << false << "nowhere";
}

void TestPurchaseList::heldItemsGoToAFileOfTheirOwnAtTheEnd()
{
    QFETCH(bool, wayCleared);
    QFETCH(bool, besideWritable);
    QFETCH(bool, homeWritable);
    QFETCH(bool, earlierHeldFile);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    Clock::setFixed(QDateTime(QDate(2024, 1, 1), QTime(10, 11, 12)));
    const QString keyp = dir.filePath("Keyp");
    writeFile(dir.filePath("fila"), "x");
    const QString home = homeWritable ? dir.filePath("home") : dir.filePath("fila/home");
    const QString beside = besideWritable ? keyp : dir.filePath("fila/Keyp");
    const QString earlier = QDir(keyp).filePath("20240101.held-20240101101112.xml");

    PurchaseLog log(keyp);
    QVERIFY(QDir().mkpath(keyp));
    QVERIFY(makeFifo(log.FileFor(Jan1)));
    if (earlierHeldFile)
        writeFile(earlier, "earlier");
    log.Append("keyp 1", 1, Jan1);
    log.Append("keyp 2", 2, Jan1);
    QVERIFY(log.WaitWritten());
    QCOMPARE(log.Held(), 2);
    if (wayCleared)
        QVERIFY(QFile::remove(log.FileFor(Jan1)));

    QString reason;
    const QList<PurchaseLog::HeldItem> left = log.Settle(&reason);
    QCOMPARE(log.Held(), 0);
    const QList<PurchaseLogItem> purchases{{"keyp 1", 1}, {"keyp 2", 2}};
    QList<PurchaseLogItem> items;
    if (expected == QLatin1String("day")) {
        QVERIFY(left.isEmpty());
        QVERIFY(PurchaseLog::ReadItems(log.FileFor(Jan1), &items));
        QCOMPARE(items, purchases);
        return;
    }
    QCOMPARE(left.size(), 2);
    QVERIFY2(reason.contains("20240101.xml") && reason.contains("FIFO"), qPrintable(reason));
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(left.at(i).path, log.FileFor(Jan1));
        QCOMPARE(left.at(i).item, purchases.at(i));
    }

    QString error;
    const QString written = PurchaseLog::WriteHeldFile(log.FileFor(Jan1), purchases, {beside, home}, &error);
    if (expected == QLatin1String("nowhere")) {
        QVERIFY(written.isEmpty());
        QVERIFY2(error.contains("home"), qPrintable(error));
        return;
    }
    const QString name = earlierHeldFile ? "20240101.held-20240101101112_1.xml" : "20240101.held-20240101101112.xml";
    QCOMPARE(written, QDir(expected == QLatin1String("home") ? home : keyp).filePath(name));
    QVERIFY(PurchaseLog::ReadItems(written, &items, &error));
    QCOMPARE(items, purchases);
    if (earlierHeldFile)
        QCOMPARE(readAll(earlier), QByteArray("earlier"));
    QVERIFY(isFifo(log.FileFor(Jan1)));
}

// Started by the two-programs test: writes count items "<tag> i" of the event into the folder's log
// of one day, as a program of its own would, in many small writing rounds.
int writeAsAProgram(const QString &folder, const QString &tag, int event, int count)
{
    PurchaseLog log(folder);
    for (int i = 0; i < count; ++i) {
        log.Append(QStringLiteral("%1 %2").arg(tag).arg(i), event, Jan1);
        if (i % 10 == 0)
            QThread::msleep(1);
    }
    return log.WaitWritten(60000) && log.Held() == 0 ? 0 : 1;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 6 && args[1] == QLatin1String("--write-log"))
        return writeAsAProgram(args[2], args[3], args[4].toInt(), args[5].toInt());
    TestPurchaseList test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_purchaselist.moc"
