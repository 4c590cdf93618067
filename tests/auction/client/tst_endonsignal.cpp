// A session's logout or a shutdown ends Bidmoor with SIGTERM (Ctrl+C with SIGINT, a closed
// terminal with SIGHUP, Ctrl+\\ with SIGQUIT). The program as main() makes it runs in a child
// process of this test, logged in to the stand-in server, with two purchases that its day's file
// (a named pipe that cannot be kept aside) does not take: they stand in a held file and in
// Bidmoor.log before anything ends the program, and the signal ends it through its own ending
// routine (the last try, the log lines, every purchase on stderr) whatever window is open, and
// without waiting on a box.
#include "auction/client/cliMain.h"
#include "auction/client/htmlshow.h"
#include "auction/client/terms.h"
#include "auction/session/purchaselog.h"
#include "clientprogram.h"
#include "standins/auction_server/auctionserver.h"
#include "auction/net/buyerkeys.h"
#include "shared/apppaths.h"
#include "shared/cp1252.h"
#include "shared/endonsignal.h"
#include "shared/safefile.h"
#include "shared/ui/WidgetPrompter.h"
#include "support/buyerkeysettings.h"
#include "support/children.h"
#include "support/fixedclock.h"
#include "support/fixtures.h"
#include "support/oddfiles.h"
#include "support/testdoubles.h"
#include "support/ui/modalwindows.h"
#include "support/ui/scriptedlogin.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

// With place markers: every log line and box holds the text as it came.
const QString Buyer = QStringLiteral("Jóan við Á 100% / %1");

// What is open when the signal comes. Busy: the user-interface thread is held by long work;
// Teardown: the ending has run and the program is tearing its parts down, held there until the
// test writes a line to its input. FileSizeLimit: nothing open, but the purchases are held because
// a limit on the size of the files the program writes keeps them from every file (the signal of a
// write past it left as the program has it); "HELD -", as no file holds them.
enum class Open { Nothing, ClosingBox, ModalBox, Busy, Teardown, FileSizeLimit };

// Prints "TEARDOWN" as the main window's parts go, then waits for a line on stdin (30 s at most).
class TeardownHold : public QObject
{
public:
    using QObject::QObject;
    ~TeardownHold() override
    {
        std::printf("TEARDOWN\n");
        std::fflush(stdout);
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, 30000) == 1) {
            char byte = 0;
            [[maybe_unused]] const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
        }
    }
};

// Prints "BOX" once, as the first modal window of the program comes up.
class BoxWatch
{
public:
    BoxWatch()
        : m_watcher([this](QWidget *) {
              if (m_told)
                  return;
              m_told = true;
              std::printf("BOX\n");
              std::fflush(stdout);
          })
    {
    }

private:
    bool m_told = false;
    ModalWatcher m_watcher;
};

// The child: the program logged in as buyer 101, two purchases held; prints "HELD <file>" and runs
// until it ends, then prints how many boxes it was shown. With a box open (the real boxes, then),
// prints "BOX" once it is up.
int runHeldProgram(const QString &folder, Open open)
{
    AppPaths::setProgramFolder(folder);
    AppPaths::setTempFolder(folder);
    const FixedClock clock(QDateTime::currentDateTime());
    const ScopedBuyerKeySettings keySettings;
    std::optional<ScopedPrompter> prompter;
    if (open != Open::ClosingBox && open != Open::ModalBox) {
        prompter.emplace();
        prompter->get().allowUnexpected();
    } else {
        InstallWidgetPrompter();
    }
    ScriptedLogin login;
    login.entries = {{QStringLiteral("101"), QStringLiteral("keyp101"), false}};
    LoginProvider::setCurrent(&login);
    QString error;
    auto scenario = AuctionScenario::load(fixtures::demoScenarioPath(), &error);
    if (!scenario)
        return 2;
    scenario->terms.clear();
    AuctionServer server(*scenario);
    if (!server.start(0, &error))
        return 3;
    fixtures::writeAll(QDir(folder).filePath("Bidmoor.ini"),
                       QStringLiteral("Server=127.0.0.1\r\nPort=%1\r\n").arg(server.port()).toLatin1());
    int boxes = 0;
    {
        BidmoorProgram program(false, folder);
        SessionSaleLists &lists = program.session().saleLists();
        if (!fixtures::waitFor([&] { return program.window().SaleListFrame() && lists.sale(); }, 30000))
            return 4;
        const QString dayFile = lists.purchaseLogFiles().FileFor(PurchaseLogSaleTime(*lists.sale()));
        if (open == Open::FileSizeLimit) {
            rlimit limit {};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 64;
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 5;
        } else {
            QDir().mkpath(QFileInfo(dayFile).path());
            if (!oddfiles::make(oddfiles::Kind::Pipe, dayFile, &error))
                return 5;
            fixtures::takeFreeNames(QFileInfo(dayFile).path(),
                                    QFileInfo(dayFile).fileName() + QStringLiteral(".damaged-")
                                        + Clock::now().toString(QStringLiteral("yyyyMMddHHmmss")),
                                    QString());
        }
        qsizetype heldItems = 0; // as the log tells of them
        QObject::connect(&lists.purchaseLogFiles(), &PurchaseLog::purchasesHeld, &lists.purchaseLogFiles(),
                         [&](const QList<PurchaseLogItem> &items, const QString &, const QString &) { heldItems += items.size(); });
        for (int id : {9101, 9102})
            server.sendTelephonePurchase(1, QJsonObject{{"Id", id}, {"LineId", 1001}, {"BuyerNo", 101}, {"BuyerName", Buyer},
                                                        {"Qty", 100 + id % 100}, {"Price", 20.0}, {"BasePrice", 20.0}});
        // Both in one held file (the list of held items is whole a moment before their file).
        QString heldFile = QStringLiteral("-");
        const bool held = fixtures::waitFor([&] {
            if (open == Open::FileSizeLimit)
                return heldItems == 2;
            const QStringList files = QFileInfo(dayFile).dir().entryList({QStringLiteral("*.held-*.xml")}, QDir::Files);
            QList<PurchaseLogItem> items;
            heldFile = files.size() == 1 ? QFileInfo(dayFile).dir().filePath(files.first()) : QString();
            return !heldFile.isEmpty() && PurchaseLog::ReadItems(heldFile, &items) && items.size() == 2
                   && fixtures::readAll(QDir(folder).filePath(QStringLiteral("Bidmoor.log"))).count("Purchase log: held") == 2;
        }, 30000);
        if (!held)
            return 6;
        std::printf("HELD %s\n", qPrintable(heldFile));
        std::fflush(stdout);
        const BoxWatch boxWatch;
        if (open == Open::ClosingBox) {
            QTimer::singleShot(0, &program.window(), [&program] { program.window().close(); });
        } else if (open == Open::ModalBox) {
            QTimer::singleShot(0, [] { ShowPlainMessage(QStringLiteral("Ein boð")); });
        } else if (open == Open::Busy) {
            QTimer::singleShot(0, [] {
                std::printf("BUSY\n");
                std::fflush(stdout);
                std::this_thread::sleep_for(std::chrono::minutes(2));
            });
        } else if (open == Open::Teardown) {
            new TeardownHold(&program.window());
        }
        QApplication::exec();
        boxes = prompter ? int(prompter->get().seen.size()) : 0;
    }
    std::printf("BOXES %d\n", boxes);
    std::fflush(stdout);
    LoginProvider::setCurrent(nullptr);
    return 0;
}

// The child: the program started as main() starts it, its settings file a folder, so that a box
// says so before the message loop runs; prints "BOX" once it is up.
int runStartBox(const QString &folder)
{
    AppPaths::setProgramFolder(folder);
    const ScopedBuyerKeySettings keySettings;
    QFile::remove(TBuyerKeyRegistry::FileName());
    if (!QDir().mkpath(TBuyerKeyRegistry::FileName()))
        return 2;
    // A port where nothing listens.
    fixtures::writeAll(QDir(folder).filePath("Bidmoor.ini"), "Server=127.0.0.1\r\nPort=1\r\n");
    InstallWidgetPrompter();
    const BoxWatch boxWatch;
    return RunBidmoorProgram(false, folder);
}

// The child: the program's signal handling in place, as both programs have it, saves the report of
// folder/report.html as folder/report.pdf under the file-size limit its parent gave it (a disk
// that fills); prints "SAVED 0" or "SAVED 1" and the box it was shown.
int runPdfPastFileLimit(const QString &folder)
{
    ScopedPrompter prompter;
    prompter->allowUnexpected();
    EndOnSignal::install();
    TformHtmlShow window;
    window.Navigate(QDir(folder).filePath(QStringLiteral("report.html")));
    const bool saved = window.SavePdf(QDir(folder).filePath(QStringLiteral("report.pdf")));
    std::printf("SAVED %d\nBOX %s\n", int(saved), qPrintable(prompter->lastText()));
    std::fflush(stdout);
    return 0;
}

// The child: the program's signal handling in place, a file being written over folder/report.pdf
// by a writer whose work holds the user-interface thread far past the ending's time (a long report
// drawn into it); prints "WRITING" once the new file holds bytes.
int runSlowSave(const QString &folder)
{
    EndOnSignal::install();
    safefile::Writer out(QDir(folder).filePath(QStringLiteral("report.pdf")));
    QString why;
    if (!out.open(&why)) {
        std::printf("NOT OPEN %s\n", qPrintable(why));
        return 2;
    }
    out.device()->write(QByteArray(256 * 1024, 'p'));
    std::printf("WRITING\n");
    std::fflush(stdout);
    for (QDeadlineTimer busy(60000); !busy.hasExpired();)
        QThread::msleep(50);
    return out.finish() ? 0 : 3;
}

// The child started with a clean environment of the test's own, its output read as it comes.
struct Child
{
    QProcess process;
    QByteArray out, err;

    Child(const QTemporaryDir &folder, const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), folder.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationFilePath(), arguments);
    }
    ~Child()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    // What the child wrote so far, in out and err.
    void read()
    {
        out += process.readAllStandardOutput();
        err += process.readAllStandardError();
    }
    // Waits until the output holds line (whole); false when the child ended or the time ran out.
    bool waitForLine(const QByteArray &line)
    {
        return fixtures::waitFor([&] {
            read();
            return out.startsWith(line + '\n') || out.contains('\n' + line + '\n') || process.state() == QProcess::NotRunning;
        }, 60000) && (out.startsWith(line + '\n') || out.contains('\n' + line + '\n'));
    }
    QString why()
    {
        read();
        return QString::fromLocal8Bit(out + err);
    }
};

} // namespace

class EndOnSignalTest : public QObject
{
    Q_OBJECT

private slots:
    void signalEndsTheRunWithHeldPurchasesOnDisk_data()
    {
        QTest::addColumn<int>("signo");
        QTest::addColumn<int>("open");
        for (const int signo : EndOnSignal::Signals)
            QTest::addRow("%s", strsignal(signo)) << signo << int(Open::Nothing);
        // The program's own ending already under way, its closing box open: the signal ends it.
        QTest::newRow("SIGTERM, closing box open") << int(SIGTERM) << int(Open::ClosingBox);
        QTest::newRow("SIGINT, closing box open") << int(SIGINT) << int(Open::ClosingBox);
        QTest::newRow("SIGHUP, a box open") << int(SIGHUP) << int(Open::ModalBox);
        QTest::newRow("SIGQUIT, a box open") << int(SIGQUIT) << int(Open::ModalBox);
        // The user-interface thread never comes to the ending: the watch ends the program, the
        // purchases settled from its thread.
        QTest::newRow("SIGTERM, user-interface thread busy") << int(SIGTERM) << int(Open::Busy);
        QTest::newRow("SIGQUIT, user-interface thread busy") << int(SIGQUIT) << int(Open::Busy);
        // A second signal while the program tears its parts down changes nothing.
        QTest::newRow("SIGTERM twice, the second in the teardown") << int(SIGTERM) << int(Open::Teardown);
        QTest::newRow("SIGQUIT twice, the second in the teardown") << int(SIGQUIT) << int(Open::Teardown);
    }

    void signalEndsTheRunWithHeldPurchasesOnDisk()
    {
        QFETCH(int, signo);
        QFETCH(int, open);
        QTemporaryDir folder;
        Child child(folder, {QStringLiteral("--held-program"), folder.path(), QString::number(open)});
        QVERIFY(child.process.waitForStarted());
        QVERIFY2(fixtures::waitFor([&] {
            child.read();
            return child.out.contains('\n') || child.process.state() == QProcess::NotRunning;
        }, 60000), qPrintable(child.why()));
        QVERIFY2(child.out.startsWith("HELD "), qPrintable(QStringLiteral("exit %1: ").arg(child.process.exitCode()) + child.why()));
        const QString heldFile = QString::fromLocal8Bit(child.out.mid(5, child.out.indexOf('\n') - 5));

        // On disk before anything ends the program.
        QList<PurchaseLogItem> items;
        QVERIFY(PurchaseLog::ReadItems(heldFile, &items));
        QCOMPARE(items.size(), 2);
        const QString programLog = folder.filePath(QStringLiteral("Bidmoor.log"));
        for (const PurchaseLogItem &item : std::as_const(items)) {
            QVERIFY(item.text.contains(Buyer));
            QVERIFY(fixtures::readAll(programLog).contains(cp1252::encode(item.text)));
        }
        if (Open(open) == Open::ClosingBox || Open(open) == Open::ModalBox)
            QVERIFY2(child.waitForLine("BOX"), qPrintable(child.why()));
        if (Open(open) == Open::Busy)
            QVERIFY2(child.waitForLine("BUSY"), qPrintable(child.why()));

        QVERIFY(::kill(pid_t(child.process.processId()), signo) == 0);
        if (Open(open) == Open::Teardown) {
            QVERIFY2(child.waitForLine("TEARDOWN"), qPrintable(child.why()));
            QVERIFY(::kill(pid_t(child.process.processId()), signo) == 0);
            child.process.write("\n");
        }
        QVERIFY2(child.process.waitForFinished(60000), qPrintable(child.why()));
        QVERIFY2(child.process.exitStatus() == QProcess::NormalExit, qPrintable(child.why()));
        child.read();
        if (Open(open) == Open::Busy) {
            // Ended by the watch, with the signal's status; what the log held is on stderr.
            QCOMPARE(child.process.exitCode(), 128 + signo);
            const QString errors = QString::fromLocal8Bit(child.err);
            for (const PurchaseLogItem &item : std::as_const(items))
                QVERIFY2(errors.contains(QStringLiteral(" at the end of the run: ") + item.text), qPrintable(errors));
            QVERIFY2(errors.contains(QStringLiteral("Tey eru goymd í ") + heldFile), qPrintable(errors));
            QVERIFY(!fixtures::readAll(programLog).contains("Program ends ("));
            QVERIFY(PurchaseLog::ReadItems(heldFile, &items));
            QCOMPARE(items.size(), 2);
            return;
        }
        QVERIFY2(child.process.exitCode() == 0, qPrintable(child.why()));
        QVERIFY2(child.out.contains("BOXES 0"), child.out.constData()); // nothing waited on a box
        const QString errors = QString::fromLocal8Bit(child.err);
        const QByteArray log = fixtures::readAll(programLog);
        QVERIFY(log.contains(QStringLiteral("Signal %1: the program ends").arg(signo).toLatin1()));
        QCOMPARE(log.count("Program ends ("), 1);
        QVERIFY(log.contains("Program ends (0)"));
        for (const PurchaseLogItem &item : std::as_const(items)) {
            QVERIFY2(errors.contains(item.text), qPrintable(errors));
            QVERIFY(log.contains(cp1252::encode(QStringLiteral(" at the end of the run: ") + item.text)));
        }
        QVERIFY2(errors.contains(QStringLiteral("Tey eru goymd í ") + heldFile), qPrintable(errors));
        // The held file stays, whole.
        QVERIFY(PurchaseLog::ReadItems(heldFile, &items));
        QCOMPARE(items.size(), 2);
    }

    // A write past a file-size limit fails as one on a full disk: the purchases are held in
    // memory, the program runs on, and the ending puts them on stderr.
    void fileSizeLimitHoldsThePurchases()
    {
        QTemporaryDir folder;
        Child child(folder, {QStringLiteral("--held-program"), folder.path(), QString::number(int(Open::FileSizeLimit))});
        QVERIFY(child.process.waitForStarted());
        QVERIFY2(child.waitForLine("HELD -"), qPrintable(QStringLiteral("exit %1/%2: ").arg(int(child.process.exitStatus())).arg(child.process.exitCode()) + child.why()));
        QVERIFY(::kill(pid_t(child.process.processId()), SIGTERM) == 0);
        QVERIFY2(child.process.waitForFinished(60000), qPrintable(child.why()));
        QVERIFY2(child.process.exitStatus() == QProcess::NormalExit && child.process.exitCode() == 0, qPrintable(child.why()));
        child.read();
        const QString errors = QString::fromLocal8Bit(child.err);
        // Each purchase with its text (the program log, which the limit keeps from its file too,
        // says it on stderr as well).
        QStringList said;
        for (const QString &line : errors.split(QLatin1Char('\n')))
            if (line.contains(QStringLiteral(" at the end of the run: ")) && line.contains(Buyer))
                said << line.section(QStringLiteral(" at the end of the run: "), 1);
        said.removeDuplicates();
        QVERIFY2(said.size() == 2 && said[0].contains(QStringLiteral(" 101 kg ")) && said[1].contains(QStringLiteral(" 102 kg ")),
                 qPrintable(errors));
        QVERIFY(child.out.contains("BOXES 0"));
    }

    // A box of the start, before the message loop runs: the signal ends the program there, rather
    // than closing the box and leaving a program without a window running.
    void signalEndsTheStartWithABoxOpen()
    {
        QTemporaryDir folder;
        Child child(folder, {QStringLiteral("--start-box"), folder.path()});
        QVERIFY(child.process.waitForStarted());
        QVERIFY2(child.waitForLine("BOX"), qPrintable(child.why()));
        QVERIFY(::kill(pid_t(child.process.processId()), SIGTERM) == 0);
        QVERIFY2(child.process.waitForFinished(30000), qPrintable(child.why()));
        QCOMPARE(child.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.process.exitCode(), 0);
        const QByteArray log = fixtures::readAll(folder.filePath(QStringLiteral("Bidmoor.log")));
        QVERIFY2(log.contains("Signal 15: the program ends") && log.contains("Program ends (0)"), log.constData());
    }
    // A signal while a long save holds the program: the process ends once its time is out, the
    // file stands as it was, and the new file begun for it goes too.
    void signalDuringALongSaveLeavesTheFileAndNoNewOne()
    {
        QTemporaryDir folder;
        fixtures::writeAll(folder.filePath(QStringLiteral("report.pdf")), "old");
        Child child(folder, {QStringLiteral("--slow-save"), folder.path()});
        QVERIFY(child.process.waitForStarted());
        QVERIFY2(child.waitForLine("WRITING"), qPrintable(child.why()));
        QVERIFY(::kill(pid_t(child.process.processId()), SIGTERM) == 0);
        QVERIFY2(child.process.waitForFinished(60000), qPrintable(child.why()));
        QCOMPARE(child.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.process.exitCode(), 128 + SIGTERM);
        QCOMPARE(fixtures::readAll(folder.filePath(QStringLiteral("report.pdf"))), QByteArray("old"));
        const QStringList left = QDir(folder.path()).entryList({QStringLiteral("*.tmp-*")}, QDir::AllEntries | QDir::Hidden);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }

    // A disk that fills under a PDF being saved (here a file-size limit, which the kernel enforces
    // with SIGXFSZ): the save fails with a box and the program goes on, leaving no file begun.
    void pdfPastTheFileSizeLimitFailsAndTheProgramGoesOn()
    {
        QTemporaryDir folder;
        QString rows;
        for (int i = 0; i < 2000; ++i)
            rows += QStringLiteral("<tr><td>Røð %1</td></tr>").arg(i);
        fixtures::writeAll(folder.filePath(QStringLiteral("report.html")),
                           QStringLiteral("<html><table>%1</table></html>").arg(rows).toUtf8());
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.setChildProcessModifier([] {
            ::signal(SIGXFSZ, SIG_DFL);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 16 * 1024;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--pdf-past-limit"), folder.path()});
        QVERIFY(process.waitForFinished(120000));
        const QByteArray out = process.readAllStandardOutput() + process.readAllStandardError();
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(out.contains("SAVED 0\nBOX Tað bar ikki til at goyma PDF fíluna "), out.constData());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("report.html")});
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--held-program"))
        return runHeldProgram(args[2], Open(args[3].toInt()));
    if (args.size() == 3 && args[1] == QLatin1String("--pdf-past-limit"))
        return runPdfPastFileLimit(args[2]);
    if (args.size() == 3 && args[1] == QLatin1String("--start-box"))
        return runStartBox(args[2]);
    if (args.size() == 3 && args[1] == QLatin1String("--slow-save"))
        return runSlowSave(args[2]);

    EndOnSignalTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_endonsignal.moc"
