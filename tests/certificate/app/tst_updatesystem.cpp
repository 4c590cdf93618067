// The self-update window against a dummy program in a temporary program folder and the market
// stand-in's download route.
#include "certificate/app/frmupdatesystem.h"
#include "certificate/app/ledgrinapp.h"
#include "certificate/core/certcontext.h"
#include "standins/market_service/downloadroute.h"
#include "standins/market_service/marketservice.h"
#include "support/fixedclock.h"
#include "support/fixtures.h"
#include "support/testdoubles.h"

#include "certfixture.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QPushButton>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

using certfixture::builtProgram;

namespace {

QByteArray program(const char *tag)
{
    QByteArray bytes("\x7f" "ELF", 4);
    bytes += tag;
    while (bytes.size() < 200000)
        bytes += QByteArray::number(bytes.size()) + tag;
    return bytes;
}

// A real program of the system: the new version must run with the version switch.
QString systemProgramPath(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

QByteArray systemProgram(const char *name)
{
    return fixtures::readAll(systemProgramPath(name));
}

// A shell script in the folder, run for the version switch like a downloaded program.
QString script(const QTemporaryDir &dir, const QByteArray &body)
{
    const QString path = dir.filePath(QStringLiteral("script"));
    fixtures::writeAll(path, "#!/bin/sh\n" + body + "\n");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// The line this build's program prints for the version switch.
QByteArray ourVersionLine()
{
    QProcess ours;
    ours.start(builtProgram("Ledgrin"), {QStringLiteral("--version")});
    ours.waitForFinished(30000);
    return ours.readAllStandardOutput().trimmed();
}

// Of the pids written in the folder's files (of the names given, or all), those whose process
// still runs, by their file's name. A zombie that is not ours to reap has ended; one of ours
// would be a process we failed to reap.
QMap<QString, pid_t> running(const QString &pidFolder, const QStringList &names = {})
{
    QMap<QString, pid_t> found;
    const QDir folder(pidFolder);
    for (const QString &name : folder.entryList(QDir::Files)) {
        if (!names.isEmpty() && !names.contains(name))
            continue;
        const pid_t pid = fixtures::readAll(folder.filePath(name)).trimmed().toInt();
        const QByteArray stat = fixtures::readAll(QStringLiteral("/proc/%1/stat").arg(pid));
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (pid > 0 && fields.size() >= 2 && !(fields[0] == "Z" && fields[1].toInt() != ::getpid()))
            found.insert(name, pid);
    }
    return found;
}

// The names of those still running; each is ended, so that no test leaves one behind.
QStringList stillRunning(const QString &pidFolder, const QStringList &names = {})
{
    const QMap<QString, pid_t> found = running(pidFolder, names);
    for (pid_t pid : found)
        ::kill(pid, SIGKILL);
    return found.keys();
}

// A small program that stands as the download: for the version switch it runs the script in
// VERSION_TRIAL.
QByteArray versionTrial()
{
    return fixtures::readAll(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("versiontrial")));
}

// The script for it that writes its pid and that of the check's process, starts a child in a
// session of its own, and never answers.
const char *const NeverAnswers = "echo $$ > \"$PIDS/program\"; echo $PPID > \"$PIDS/check\"\n"
                                 "setsid sh -c 'echo $$ > \"$PIDS/sleeper\"; exec sleep 300' </dev/null >/dev/null 2>&1 &\n"
                                 "exec sleep 300";

// The most this process has held so far, in KB.
qint64 peakMemoryKb()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

class TestUpdateSystem : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void versionCheck_data();
    void versionCheck();
    void nothingItStartsOutlivesTheCheck_data();
    void nothingItStartsOutlivesTheCheck();
    void checkWaitsWithTheEventLoopRunning_data();
    void checkWaitsWithTheEventLoopRunning();
    void cancelEndsTheDownloadAndKeepsTheProgram();
    void download_data();
    void download();
    void kinds_data();
    void kinds();
    void forcedUpdateEndsProgramOnClose();
    void childOfTheOldProgramRunsOnAfterTheSwap();
    void httpsDownload_data();
    void httpsDownload();
    void programEndEndsTheCheckFirst();
    void signalEndsLedgrin_data();
    void signalEndsLedgrin();

private:
    QString programFile() const { return m_dir->filePath(QStringLiteral("Ledgrin")); }
    // The window offers what the route serves as "Ledgrin", to replace programFile().
    void offerFromTheRoute(TdfrmUpdateSystem &window) const
    {
        window.ProgramFile = programFile();
        window.DownloadUrl = m_route->url(QStringLiteral("Ledgrin"));
        window.DownloadType = QStringLiteral("DOWNLOAD");
    }
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DownloadRoute> m_route;
    std::unique_ptr<ScopedPrompter> m_prompter;
    std::unique_ptr<ScopedExit> m_exit;
    std::unique_ptr<ScopedDesktop> m_desktop;
    std::unique_ptr<FixedClock> m_clock;
    QByteArray m_old, m_new;
};

void TestUpdateSystem::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_old = program("old");
    m_new = fixtures::readAll(builtProgram("Ledgrin"));
    QVERIFY2(m_new.startsWith("\x7f" "ELF"), qPrintable(builtProgram("Ledgrin")));
    fixtures::writeAll(programFile(), m_old);
    QFile::setPermissions(programFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_route = std::make_unique<DownloadRoute>();
    QVERIFY(m_route->listen(0));
    m_prompter = std::make_unique<ScopedPrompter>();
    m_exit = std::make_unique<ScopedExit>();
    m_desktop = std::make_unique<ScopedDesktop>();
    m_clock = std::make_unique<FixedClock>(QDateTime(QDate(2026, 3, 4), QTime(10, 5, 33)));
}

void TestUpdateSystem::cleanup()
{
    QCOMPARE(m_prompter->get().unexpected, 0);
    m_clock.reset();
    m_desktop.reset();
    m_exit.reset();
    m_prompter.reset();
    m_route.reset();
    m_dir.reset();
}

void TestUpdateSystem::versionCheck_data()
{
    QTest::addColumn<QString>("kind"); // "built", "system" or "script"
    QTest::addColumn<QString>("what"); // the program's name, or the script's body
    QTest::addColumn<QString>("refusal"); // part of the reason; empty: the file passes
    const QString notOurs = QString::fromUtf8("er ikki Ledgrin");
    QTest::newRow("our own program") << "built" << "Ledgrin" << "";
    QTest::newRow("a script printing our line exactly") << "script" << "printf '%s\\n' \"$OUR_LINE\"" << "";
    QTest::newRow("true: ends 0 with its own version line") << "system" << "true" << notOurs;
    QTest::newRow("ends 0 and prints nothing") << "script" << "exit 0" << notOurs;
    QTest::newRow("our other program") << "built" << "Bidmoor" << notOurs;
    QTest::newRow("our name without a version") << "script" << "echo Ledgrin" << notOurs;
    QTest::newRow("a name that only begins with ours") << "script" << "echo 'Ledgrinx 2.1.0 (Build 37)'" << notOurs;
    QTest::newRow("our line on the error channel only") << "script" << "printf '%s\\n' \"$OUR_LINE\" >&2" << notOurs;
    QTest::newRow("fails") << "system" << "false" << QString::fromUtf8("feilaði");
    QTest::newRow("run in an empty folder of its own")
        << "script" << "[ -z \"$(ls -A)\" ] && [ \"$(stat -c %a .)\" = 700 ] && printf '%s\\n' \"$OUR_LINE\"" << "";
    // Of the output only the first line is kept: a program that prints on is ended.
    QTest::newRow("our line, then 300 MB") << "script"
                                            << "printf '%s\\n' \"$OUR_LINE\"; exec head -c 300000000 /dev/zero"
                                            << QString::fromUtf8("feilaði");
    QTest::newRow("300 MB without a line break") << "script" << "exec head -c 300000000 /dev/zero"
                                                 << QString::fromUtf8("feilaði");
}

void TestUpdateSystem::versionCheck()
{
    QFETCH(QString, kind);
    QFETCH(QString, what);
    QFETCH(QString, refusal);
    // The line our program prints, for the scripts that copy it.
    const QByteArray ourLine = ourVersionLine();
    QVERIFY2(ourLine.startsWith("Ledgrin "), ourLine.constData());
    qputenv("OUR_LINE", ourLine);
    const auto unset = qScopeGuard([] { qunsetenv("OUR_LINE"); });

    const QString file = kind == QLatin1String("built")    ? builtProgram(qPrintable(what))
                         : kind == QLatin1String("system") ? systemProgramPath(qPrintable(what))
                                                           : script(*m_dir, what.toUtf8());
    QVERIFY2(QFile::exists(file), qPrintable(file));
    const qint64 peakBefore = peakMemoryKb();
    const QString why = downloadcheck::runsWithVersionSwitch(file, QStringLiteral("Ledgrin"), 30000);
    if (refusal.isEmpty())
        QVERIFY2(why.isEmpty(), qPrintable(why));
    else
        QVERIFY2(why.contains(refusal), qPrintable(why));
    // Far from what the output could take.
    QVERIFY2(peakMemoryKb() - peakBefore < 64 * 1024, qPrintable(QString::number(peakMemoryKb() - peakBefore)));
}

void TestUpdateSystem::nothingItStartsOutlivesTheCheck_data()
{
    // Each script starts sleep 300, which writes its pid to $PIDS/sleeper, before it answers; the
    // hostile ones write their own pid and that of the check's process as well.
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("refusal"); // empty: the check passes
    const QString sleeper =
        QStringLiteral("sh -c 'echo $$ > \"$PIDS/sleeper\"; exec sleep 300' </dev/null >/dev/null 2>&1");
    const QString waitForIt = QStringLiteral("\nwhile [ ! -s \"$PIDS/sleeper\" ]; do sleep 0.05; done\n");
    const QString ourLine = QStringLiteral("printf '%s\\n' \"$OUR_LINE\"");
    const QString itself = QStringLiteral("echo $$ > \"$PIDS/program\"; echo $PPID > \"$PIDS/check\"\n");
    QTest::newRow("a child in the background, our line")
        << sleeper + QStringLiteral(" &") + waitForIt + ourLine << 30000 << "";
    QTest::newRow("a child in a session of its own")
        << QStringLiteral("setsid ") + sleeper + QStringLiteral(" &") + waitForIt + ourLine << 30000 << "";
    QTest::newRow("a daemon that left by a second fork")
        << QStringLiteral("( setsid ") + sleeper + QStringLiteral(" & )") + waitForIt + ourLine << 30000 << "";
    QTest::newRow("fails after starting a child")
        << sleeper + QStringLiteral(" &") + waitForIt + QStringLiteral("exit 3") << 30000 << QString::fromUtf8("feilaði");
    // Only the program that never ends waits out the time.
    QTest::newRow("never ends, nor does its child")
        << sleeper + QStringLiteral(" &") + waitForIt + ourLine + QStringLiteral("; exec sleep 300") << 2000
        << QString::fromUtf8("svaraði ikki");
    // What checks the program cannot report any more: the wait ends at once all the same, and what
    // the program left, now without the check's process, ends too.
    QTest::newRow("stops what checks it")
        << itself + QStringLiteral("setsid ") + sleeper + QStringLiteral(" &") + waitForIt + QStringLiteral("kill -STOP $PPID; ")
               + ourLine + QStringLiteral("; exec sleep 300")
        << 30000 << QString::fromUtf8("royndin av nýggja forritinum miseydnaðist: forritið steðgaði royndini");
    QTest::newRow("kills what checks it")
        << itself + QStringLiteral("setsid ") + sleeper + QStringLiteral(" &") + waitForIt + QStringLiteral("kill -KILL $PPID; ")
               + ourLine + QStringLiteral("; exec sleep 300")
        << 30000 << QString::fromUtf8("royndin av nýggja forritinum miseydnaðist: forritið endaði royndina");
    QTest::newRow("kills what checks it, with 200 children in sessions of their own")
        << itself + QStringLiteral("setsid ") + sleeper + QStringLiteral(" &") + waitForIt
               + QStringLiteral("for i in $(seq 200); do setsid sh -c \"echo \\$\\$ > $PIDS/child-$i; exec sleep 300\" "
                                "</dev/null >/dev/null 2>&1 & done\n"
                                "while [ $(ls \"$PIDS\" | grep -c child-) -lt 200 ]; do sleep 0.05; done\n"
                                "kill -KILL $PPID")
        << 60000 << QString::fromUtf8("royndin av nýggja forritinum miseydnaðist: forritið endaði royndina");
    QTest::newRow("kills what checks it after our line")
        << itself + QStringLiteral("setsid ") + sleeper + QStringLiteral(" &") + waitForIt + ourLine
               + QStringLiteral("; kill -KILL $PPID")
        << 30000 << QString::fromUtf8("royndin av nýggja forritinum miseydnaðist: forritið endaði royndina");
}

void TestUpdateSystem::nothingItStartsOutlivesTheCheck()
{
    QFETCH(QString, body);
    QFETCH(int, timeoutMs);
    QFETCH(QString, refusal);
    QTemporaryDir pids;
    qputenv("PIDS", QFile::encodeName(pids.path()));
    qputenv("OUR_LINE", ourVersionLine());
    const auto unset = qScopeGuard([&pids] {
        qunsetenv("PIDS");
        qunsetenv("OUR_LINE");
        stillRunning(pids.path());
    });
    bool ranMeanwhile = false;
    QTimer::singleShot(0, this, [&] { ranMeanwhile = true; });
    const QString why =
        downloadcheck::runsWithVersionSwitch(script(*m_dir, body.toUtf8()), QStringLiteral("Ledgrin"), timeoutMs);
    QVERIFY(ranMeanwhile);
    if (refusal.isEmpty())
        QVERIFY2(why.isEmpty(), qPrintable(why));
    else
        QVERIFY2(why.contains(refusal), qPrintable(why));
    QVERIFY(QFile::exists(pids.filePath(QStringLiteral("sleeper"))));
    const QStringList left = stillRunning(pids.path());
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
}

void TestUpdateSystem::checkWaitsWithTheEventLoopRunning_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("answers after a second") << false << "";
    QTest::newRow("cancelled while it waits") << true << QString::fromUtf8("steðgað");
}

void TestUpdateSystem::checkWaitsWithTheEventLoopRunning()
{
    QFETCH(bool, cancel);
    QFETCH(QString, refusal);
    qputenv("OUR_LINE", ourVersionLine());
    const auto unset = qScopeGuard([] { qunsetenv("OUR_LINE"); });
    bool ranMeanwhile = false, cancelled = false;
    QTimer::singleShot(100, this, [&] {
        ranMeanwhile = true;
        cancelled = cancel;
    });
    const QString why = downloadcheck::runsWithVersionSwitch(
        script(*m_dir, cancel ? "sleep 20; printf '%s\n' \"$OUR_LINE\"" : "sleep 1; printf '%s\n' \"$OUR_LINE\""),
        QStringLiteral("Ledgrin"), 30000, [&] { return cancelled; });
    QVERIFY(ranMeanwhile);
    if (refusal.isEmpty())
        QVERIFY2(why.isEmpty(), qPrintable(why));
    else
        QVERIFY2(why.contains(refusal), qPrintable(why));
}

void TestUpdateSystem::cancelEndsTheDownloadAndKeepsTheProgram()
{
    // Half the program comes, then nothing, well inside the stall time: "Angra" ends it.
    m_route->serve(QStringLiteral("Ledgrin"), m_new);
    m_route->setMode(DownloadRoute::Stall);
    TdfrmUpdateSystem window;
    offerFromTheRoute(window);
    window.StallMs = 20000;
    window.show();
    auto *cancel = window.findChild<QPushButton *>(QStringLiteral("btnCancel"));
    auto *download = window.findChild<QPushButton *>(QStringLiteral("btnDLNewVer"));
    QVERIFY(cancel);
    QVERIFY(!cancel->isVisible());
    bool shownDuring = false;
    QTimer::singleShot(300, &window, [&] {
        shownDuring = cancel->isVisible() && cancel->text() == QLatin1String("Angra");
        cancel->click();
    });
    download->click();
    QVERIFY(shownDuring);
    QVERIFY(m_prompter->get().seen.isEmpty());
    QVERIFY(window.canClose());
    QVERIFY(window.isVisible());
    QVERIFY(download->isEnabled());
    QVERIFY(!cancel->isVisible());
    QCOMPARE(fixtures::readAll(programFile()), m_old);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"Ledgrin"});
    QVERIFY(m_exit->get().codes.isEmpty());
}

void TestUpdateSystem::download_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("served"); // "ledgrin" (this build's program), "true", "false", "html"
    QTest::addColumn<QString>("sha"); // "", "right" or "wrong"
    QTest::addColumn<QString>("error"); // empty: the update succeeds
    QTest::addColumn<QString>("fault"); // "", "empty body", "rename fails", "no room"
    QTest::newRow("whole") << int(DownloadRoute::Whole) << "ledgrin" << "" << "" << "";
    QTest::newRow("whole, digest matches") << int(DownloadRoute::Whole) << "ledgrin" << "right" << "" << "";
    QTest::newRow("no length") << int(DownloadRoute::NoLength) << "ledgrin" << "" << "" << "";
    QTest::newRow("404") << int(DownloadRoute::NotFound) << "ledgrin" << "" << QString::fromUtf8("støðu 404") << "";
    QTest::newRow("truncated") << int(DownloadRoute::Truncated) << "ledgrin" << "" << "bytes komu" << "";
    QTest::newRow("reset") << int(DownloadRoute::Reset) << "ledgrin" << "" << "" << "";
    QTest::newRow("cut, no length") << int(DownloadRoute::Cut) << "ledgrin" << "" << "ikki heilt" << "";
    QTest::newRow("stalled") << int(DownloadRoute::Stall) << "ledgrin" << "" << QString::fromUtf8("ongar dátur komu")
                             << "";
    QTest::newRow("endless") << int(DownloadRoute::Endless) << "ledgrin" << "" << QString::fromUtf8("ov stór") << "";
    QTest::newRow("announced larger than the cap") << int(DownloadRoute::Whole) << "ledgrin" << ""
                                                   << QString::fromUtf8("servarin boðar frá") << "no room";
    QTest::newRow("no length, digest differs") << int(DownloadRoute::NoLength) << "ledgrin" << "wrong" << "SHA-256"
                                               << "";
    QTest::newRow("not a program") << int(DownloadRoute::Whole) << "html" << "" << "ikki eitt forrit" << "";
    QTest::newRow("a program that fails to run") << int(DownloadRoute::Whole) << "false" << ""
                                                 << QString::fromUtf8("feilaði") << "";
    QTest::newRow("another program that ends 0") << int(DownloadRoute::Whole) << "true" << ""
                                                 << "er ikki Ledgrin" << "";
    QTest::newRow("empty body") << int(DownloadRoute::Whole) << "ledgrin" << "" << "ikki eitt forrit"
                                << "empty body";
    QTest::newRow("final rename fails") << int(DownloadRoute::Whole) << "ledgrin" << ""
                                        << "Failed to rename new file" << "rename fails";
}

void TestUpdateSystem::download()
{
    QFETCH(int, mode);
    QFETCH(QString, served);
    QFETCH(QString, sha);
    QFETCH(QString, error);
    QFETCH(QString, fault);
    const bool fails = !error.isEmpty() || mode == DownloadRoute::Reset;
    const QByteArray body = fault == QLatin1String("empty body") ? QByteArray()
                            : served == QLatin1String("html")    ? QByteArray("<html>sorry</html>")
                            : served == QLatin1String("false")   ? systemProgram("false")
                            : served == QLatin1String("true")    ? systemProgram("true")
                                                                 : m_new;
    m_route->serve(QStringLiteral("Ledgrin"), body);
    m_route->setMode(DownloadRoute::Mode(mode));

    TdfrmUpdateSystem window;
    offerFromTheRoute(window);
    window.StallMs = 500;
    window.MaxBytes = fault == QLatin1String("no room") ? body.size() - 1 : qMax<qint64>(4 * 1024 * 1024, 2 * body.size());
    if (fault == QLatin1String("rename fails"))
        window.RenameFile = [](const char *, const char *) { return -1; };
    if (sha == QLatin1String("right"))
        window.Sha256 = QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
    else if (sha == QLatin1String("wrong"))
        window.Sha256 = QString(64, QLatin1Char('a'));
    auto *button = window.findChild<QPushButton *>(QStringLiteral("btnDLNewVer"));

    // While the data comes, the button is off and the window refuses to close.
    bool checkedDuring = false;
    bool buttonDuring = true, closableDuring = true;
    connect(window.findChild<QProgressBar *>(QStringLiteral("ProgressBar1")), &QProgressBar::valueChanged, this, [&] {
        if (checkedDuring)
            return;
        checkedDuring = true;
        buttonDuring = button->isEnabled();
        m_prompter->get().answer(mrOk);
        window.reject();
        closableDuring = window.canClose();
    });
    m_prompter->get().answer(mrOk); // the error or the information box
    button->click();

    QVERIFY(checkedDuring || mode != DownloadRoute::Whole || !fault.isEmpty());
    if (checkedDuring) {
        QVERIFY(!buttonDuring);
        QVERIFY(!closableDuring);
        QCOMPARE(m_prompter->get().seen[0].text,
                 QString::fromUtf8("Vinarliga bíða inntil skipanin er liðug at dagføra seg"));
    }
    const QString last = m_prompter->get().lastText();
    QVERIFY(!QFile::exists(programFile() + QStringLiteral(".new")));
    QVERIFY(window.canClose());
    if (fails) {
        QCOMPARE(m_prompter->get().seen.last().kind, PromptKind::Error);
        QVERIFY2(last.contains(error), qPrintable(last));
        if (fault != QLatin1String("rename fails"))
            QVERIFY2(last.startsWith(QString::fromUtf8("Nýggja útgávan kundi ikki downloadast: ")), qPrintable(last));
        QCOMPARE(fixtures::readAll(programFile()), m_old);
        QVERIFY(button->isEnabled());
        QVERIFY(m_exit->get().codes.isEmpty());
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"Ledgrin"});
    } else {
        QCOMPARE(last, QString::fromUtf8("Skipanin er nú dagførd, vinarliga endurstarta"));
        QCOMPARE(fixtures::readAll(programFile()), m_new);
        QCOMPARE(fixtures::readAll(m_dir->filePath(QStringLiteral("202603041005Ledgrin"))), m_old);
        QCOMPARE(QFileInfo(programFile()).permissions() & 0x7077,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                     QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
        QCOMPARE(m_exit->get().codes, QList<int>{0});
    }
}

void TestUpdateSystem::kinds_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("error");
    QTest::newRow("lower-case download") << "download" << "https://example.invalid/Ledgrin" << ""
                                         << "unknown download type: download";
    QTest::newRow("redirect to a page") << "REDIRECT" << "https://example.invalid/new" << "https://example.invalid/new"
                                        << "";
    QTest::newRow("redirect to a file") << "REDIRECT" << "file:///bin/sh" << "" << "ikki ein netadressa";
    QTest::newRow("download over plain http elsewhere")
        << "DOWNLOAD" << "http://example.invalid/Ledgrin" << "http://example.invalid/Ledgrin" << "";
    QTest::newRow("download from a file address") << "DOWNLOAD" << "file:///bin/sh" << "" << "ikki ein netadressa";
}

void TestUpdateSystem::kinds()
{
    QFETCH(QString, type);
    QFETCH(QString, url);
    QFETCH(QString, opened);
    QFETCH(QString, error);
    TdfrmUpdateSystem window;
    window.ProgramFile = programFile();
    window.DownloadUrl = url;
    window.DownloadType = type;
    window.show();
    if (!error.isEmpty())
        m_prompter->get().answer(mrOk);
    window.findChild<QPushButton *>(QStringLiteral("btnDLNewVer"))->click();
    QCOMPARE(m_desktop->get().opened, opened.isEmpty() ? QStringList{} : QStringList{opened});
    QCOMPARE(window.isVisible(), opened.isEmpty());
    if (!error.isEmpty())
        QVERIFY2(m_prompter->get().lastText().contains(error), qPrintable(m_prompter->get().lastText()));
    QCOMPARE(m_route->requestCount(), 0);
    QCOMPARE(fixtures::readAll(programFile()), m_old);
    QVERIFY(m_exit->get().codes.isEmpty());
}

void TestUpdateSystem::forcedUpdateEndsProgramOnClose()
{
    TdfrmUpdateSystem window;
    window.ForceUpdate = true;
    window.DownloadType = QStringLiteral("REDIRECT");
    window.DownloadUrl = QStringLiteral("https://example.invalid/new");
    window.show();
    window.findChild<QPushButton *>(QStringLiteral("btnDLNewVer"))->click();
    QCOMPARE(m_desktop->get().opened.size(), 1);
    QCOMPARE(m_exit->get().codes, QList<int>{0});
    QVERIFY(!window.isVisible());

    TdfrmUpdateSystem plain;
    plain.show();
    plain.findChild<QPushButton *>(QStringLiteral("btnClose"))->click();
    QVERIFY(!plain.isVisible());
    QCOMPARE(m_exit->get().codes.size(), 1); // not compulsory: the program goes on

    // A compulsory download that fails leaves the old program and a window that can be closed,
    // and closing it still ends the program.
    m_route->serve(QStringLiteral("Ledgrin"), m_new);
    m_route->setMode(DownloadRoute::Cut);
    TdfrmUpdateSystem failed;
    failed.ProgramFile = programFile();
    failed.ForceUpdate = true;
    failed.DownloadType = QStringLiteral("DOWNLOAD");
    failed.DownloadUrl = m_route->url(QStringLiteral("Ledgrin"));
    failed.show();
    m_prompter->get().answer(mrOk);
    failed.findChild<QPushButton *>(QStringLiteral("btnDLNewVer"))->click();
    QCOMPARE(m_prompter->get().seen.last().kind, PromptKind::Error);
    QCOMPARE(m_exit->get().codes.size(), 1);
    QVERIFY(failed.canClose());
    failed.findChild<QPushButton *>(QStringLiteral("btnClose"))->click();
    QVERIFY(!failed.isVisible());
    QCOMPARE(m_exit->get().codes, (QList<int>{0, 0}));
    QCOMPARE(fixtures::readAll(programFile()), m_old);
}

void TestUpdateSystem::childOfTheOldProgramRunsOnAfterTheSwap()
{
    // Real programs this time: the old one sleeps, the new one is this build's.
    const QByteArray sleeper = systemProgram("sleep");
    QVERIFY(sleeper.startsWith("\x7f" "ELF"));
    fixtures::writeAll(programFile(), sleeper);
    QFile::setPermissions(programFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess child;
    child.start(programFile(), {QStringLiteral("60")});
    QVERIFY(child.waitForStarted());
    m_route->serve(QStringLiteral("Ledgrin"), m_new);

    TdfrmUpdateSystem window;
    offerFromTheRoute(window);
    m_prompter->get().answer(mrOk);
    window.findChild<QPushButton *>(QStringLiteral("btnDLNewVer"))->click();
    QCOMPARE(m_prompter->get().lastText(), QString::fromUtf8("Skipanin er nú dagførd, vinarliga endurstarta"));

    QCOMPARE(child.state(), QProcess::Running); // the old program runs on from its kept file
    QProcess fresh;
    fresh.start(programFile(), {QStringLiteral("--version")});
    QVERIFY(fresh.waitForFinished());
    QVERIFY(fresh.readAllStandardOutput().startsWith("Ledgrin "));
    child.kill();
    child.waitForFinished();
}

void TestUpdateSystem::httpsDownload_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::newRow("certificate trusted") << true;
    QTest::newRow("certificate unknown") << false;
}

void TestUpdateSystem::httpsDownload()
{
    QFETCH(bool, trusted);
    // A certificate for 127.0.0.1 made for this run only; no key is kept anywhere.
    QTemporaryDir keys;
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                   "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", keys.filePath("key.pem"), "-out",
                   keys.filePath("cert.pem")});
    if (!openssl.waitForStarted())
        QSKIP("openssl is not installed");
    QVERIFY(openssl.waitForFinished(60000));
    QCOMPARE(openssl.exitCode(), 0);
    const QSslCertificate certificate(fixtures::readAll(keys.filePath("cert.pem")), QSsl::Pem);
    const QSslKey key(fixtures::readAll(keys.filePath("key.pem")), QSsl::Rsa, QSsl::Pem);
    QVERIFY(!certificate.isNull() && !key.isNull());

    DownloadRoute route;
    QVERIFY(route.listenTls(certificate, key));
    route.serve(QStringLiteral("Ledgrin"), m_new);
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    const auto restore = qScopeGuard([&before] { QSslConfiguration::setDefaultConfiguration(before); });
    if (trusted) {
        QSslConfiguration tls = before;
        tls.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(tls);
    }

    TdfrmUpdateSystem window;
    window.ProgramFile = programFile();
    window.DownloadUrl = route.url(QStringLiteral("Ledgrin"));
    window.DownloadType = QStringLiteral("DOWNLOAD");
    QVERIFY(window.DownloadUrl.startsWith(QLatin1String("https://127.0.0.1:")));
    m_prompter->get().answer(mrOk);
    window.findChild<QPushButton *>(QStringLiteral("btnDLNewVer"))->click();
    QVERIFY(!QFile::exists(programFile() + QStringLiteral(".new")));
    QVERIFY(window.canClose());
    if (trusted) {
        QCOMPARE(m_prompter->get().lastText(), QString::fromUtf8("Skipanin er nú dagførd, vinarliga endurstarta"));
        QCOMPARE(fixtures::readAll(programFile()), m_new);
    } else {
        QCOMPARE(m_prompter->get().seen.last().kind, PromptKind::Error);
        QCOMPARE(fixtures::readAll(programFile()), m_old);
        QCOMPARE(route.requestCount(), 0); // nothing was asked over a connection it could not trust
    }
}

void TestUpdateSystem::programEndEndsTheCheckFirst()
{
    // The download starts a child in a session of its own and never answers. The program ends
    // while the check waits: the check ends, nothing of it is left, and the window closes without
    // a word.
    QTemporaryDir pids;
    qputenv("PIDS", QFile::encodeName(pids.path()));
    qputenv("VERSION_TRIAL", NeverAnswers);
    const auto unset = qScopeGuard([&pids] {
        qunsetenv("PIDS");
        qunsetenv("VERSION_TRIAL");
        stillRunning(pids.path());
    });
    m_route->serve(QStringLiteral("Ledgrin"), versionTrial());
    TdfrmUpdateSystem window;
    offerFromTheRoute(window);
    window.VersionCheckMs = 120000;
    window.show();
    QTimer ending;
    connect(&ending, &QTimer::timeout, &window, [&] {
        if (running(pids.path(), {QStringLiteral("sleeper"), QStringLiteral("check")}).size() == 2) {
            ending.stop();
            window.endWithTheProgram();
        }
    });
    ending.start(20);
    window.findChild<QPushButton *>(QStringLiteral("btnDLNewVer"))->click();
    QVERIFY(!ending.isActive());
    QVERIFY(!window.isVisible());
    QVERIFY(m_prompter->get().seen.isEmpty());
    QVERIFY(m_exit->get().codes.isEmpty()); // the program's own ending asks for that
    QCOMPARE(fixtures::readAll(programFile()), m_old);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"Ledgrin"});
    const QStringList left = stillRunning(pids.path());
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
}

void TestUpdateSystem::signalEndsLedgrin_data()
{
    QTest::addColumn<int>("signo");
    QTest::addColumn<bool>("download"); // the user asks for it; otherwise the offer waits for him
    QTest::addColumn<QStringList>("mustEnd"); // of the download's processes; empty: all
    // No offer: the start asks for the exporter's missing picture while the main window is made,
    // before the program's event loop runs.
    QTest::addColumn<bool>("pictureAsked");
    QTest::addColumn<bool>("pastSizeLimit");
    QTest::newRow("SIGTERM while the offer waits") << int(SIGTERM) << false << QStringList{} << false << false;
    QTest::newRow("SIGTERM during the check") << int(SIGTERM) << true << QStringList{} << false << false;
    QTest::newRow("SIGINT during the check") << int(SIGINT) << true << QStringList{} << false << false;
    // Killed, the program ends nothing itself: the check's process and the program end with it;
    // what left their session is beyond reach.
    QTest::newRow("SIGKILL during the check") << int(SIGKILL) << true << QStringList{"check", "program"} << false << false;
    QTest::newRow("SIGTERM while the start asks for the picture") << int(SIGTERM) << false << QStringList{} << true << false;
    // A file size limit (ulimit -f) reached while the question waits: the write fails, as a full
    // disk's does, and the program goes on to its own end.
    QTest::newRow("SIGTERM after a write past the file size limit") << int(SIGTERM) << false << QStringList{} << true
                                                                    << true;
}

void TestUpdateSystem::signalEndsLedgrin()
{
    // Ledgrin (a copy of this test program) in a child process, in a program folder of its own, is
    // offered a new version by the market stand-in; the download starts a child in a session of
    // its own and never answers. The signal comes while the offer or the check waits: the program
    // ends through its own close, with code 0, and no process of the download is left.
    QFETCH(int, signo);
    QTemporaryDir folder, pids;
    const auto endLeft = qScopeGuard([&pids] { stillRunning(pids.path()); });
    const QString ledgrin = folder.filePath(QStringLiteral("Ledgrin"));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), ledgrin));
    QVERIFY(QFile::setPermissions(ledgrin, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QByteArray ledgrinBytes = fixtures::readAll(ledgrin);
    m_route->serve(QStringLiteral("Ledgrin"), versionTrial());
    QFETCH(bool, pictureAsked);
    MarketService market;
    QString error;
    QJsonObject scenario{{"hello", "market here"}};
    if (!pictureAsked)
        scenario.insert(QStringLiteral("version"), QJsonObject{{"latestBuild", 1000000},
                                                               {"msg", "Nýggj útgáva"},
                                                               {"url", m_route->url(QStringLiteral("Ledgrin"))},
                                                               {"dltype", "DOWNLOAD"}});
    QVERIFY2(market.loadScenario(scenario, &error), qPrintable(error));
    QVERIFY(market.listen(0));
    certfixture::prepareFolderForWindow(folder.path());
    if (pictureAsked) {
        const QString pictures = folder.filePath(QString::fromLatin1(certfiles::SignatureUser));
        QVERIFY(QFile::remove(pictures));
        QFile::remove(pictures + QStringLiteral(".bak"));
    }
    {
        CertContext context(folder.path());
        context.Settings().SetKavrinUrl(market.url());
    }

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), folder.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
    QFETCH(bool, download);
    environment.insert(QStringLiteral("LEDGRIN_UNDER_TEST"), download       ? QStringLiteral("download")
                                                             : pictureAsked ? QStringLiteral("question")
                                                                            : QStringLiteral("offer"));
    environment.insert(QStringLiteral("VERSION_TRIAL"), QString::fromLatin1(NeverAnswers));
    environment.insert(QStringLiteral("PIDS"), pids.path());
    QFETCH(bool, pastSizeLimit);
    if (pastSizeLimit)
        environment.insert(QStringLiteral("WRITE_PAST_SIZE_LIMIT"), folder.filePath(QStringLiteral("past-the-limit")));
    child.setProcessEnvironment(environment);
    // As the auction client starts it: only then is the main window made.
    child.start(ledgrin, pictureAsked ? QStringList{"/usr:101", "/pwd:keyp101", "/name:Keypari", "/startup:Bidmoor"}
                                      : QStringList{});
    QVERIFY(child.waitForStarted());
    QByteArray out;
    const auto waiting = [&] {
        out += child.readAllStandardOutput();
        return download ? QFile::exists(pids.filePath(QStringLiteral("sleeper"))) && QFile::exists(pids.filePath(QStringLiteral("check")))
                        : out.contains(pictureAsked ? "ASKED" : "OFFERED");
    };
    QVERIFY2(fixtures::waitFor([&] { return waiting() || child.state() == QProcess::NotRunning; }, 120000) && waiting(),
             qPrintable(QString::fromLocal8Bit(child.readAllStandardError())));

    if (pictureAsked)
        QVERIFY2(QString::fromUtf8(out).contains(QString::fromUtf8("Mynd við undirskrift hjá útflytara manglar")), out.constData());
    if (pastSizeLimit)
        QVERIFY2(out.contains("WRITE REFUSED"), out.constData());
    QFETCH(QStringList, mustEnd);
    QVERIFY(::kill(pid_t(child.processId()), signo) == 0);
    QVERIFY(child.waitForFinished(30000));
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
    if (signo != SIGKILL) {
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.exitCode() == 0, qPrintable(QStringLiteral("code %1: %2").arg(child.exitCode()).arg(errors)));
        QVERIFY2(errors.contains(QStringLiteral("Ledgrin: signal %1: the program ends").arg(signo)), qPrintable(errors));
    }
    // Those killed with Ledgrin end a moment after it.
    fixtures::waitFor([&] { return running(pids.path(), mustEnd).isEmpty(); }, 10000);
    const QStringList left = stillRunning(pids.path(), mustEnd);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    // The program stays as it was, and the download went with the program's own ending.
    QCOMPARE(fixtures::readAll(ledgrin), ledgrinBytes);
    if (signo != SIGKILL)
        QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("Ledgrin*")}, QDir::Files), QStringList{"Ledgrin"});
}

namespace {

// In the child that is Ledgrin: once the offer is shown, the user asks for the download, or the
// child says that it waits.
void answerTheOffer()
{
    auto *look = new QTimer(QCoreApplication::instance());
    QObject::connect(look, &QTimer::timeout, look, [look] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *offer = qobject_cast<TdfrmUpdateSystem *>(window);
            if (!offer || !offer->isVisible())
                continue;
            look->stop();
            if (qEnvironmentVariable("LEDGRIN_UNDER_TEST") == QLatin1String("download")) {
                offer->findChild<QPushButton *>(QStringLiteral("btnDLNewVer"))->click();
            } else {
                std::printf("OFFERED\n");
                std::fflush(stdout);
            }
            return;
        }
    });
    look->start(20);
}

// In the child that is Ledgrin: says what the start asks the user, once it asks.
void sayWhenAsked()
{
    auto *look = new QTimer(QCoreApplication::instance());
    QObject::connect(look, &QTimer::timeout, look, [look] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            const auto *box = qobject_cast<QMessageBox *>(window);
            if (box && box->isVisible()) {
                look->stop();
                if (const QString past = qEnvironmentVariable("WRITE_PAST_SIZE_LIMIT"); !past.isEmpty()) {
                    const struct rlimit limit{64 << 10, 64 << 10};
                    ::setrlimit(RLIMIT_FSIZE, &limit);
                    QFile file(past);
                    const bool written = file.open(QIODevice::WriteOnly) && file.write(QByteArray(128 << 10, 'x')) == (128 << 10) && file.flush();
                    std::printf("WRITE %s\n", written ? "DONE" : "REFUSED");
                }
                std::printf("ASKED %s\n", box->text().toUtf8().constData());
                std::fflush(stdout);
                return;
            }
        }
    });
    look->start(20);
}

} // namespace

int main(int argc, char **argv)
{
    // A copy of this program is Ledgrin itself, started as the program is.
    if (qEnvironmentVariableIsSet("LEDGRIN_UNDER_TEST")) {
        qAddPreRoutine(qEnvironmentVariable("LEDGRIN_UNDER_TEST") == QLatin1String("question") ? sayWhenAsked
                                                                                                : answerTheOffer);
        return RunLedgrin(argc, argv);
    }
    QApplication app(argc, argv);
    TestUpdateSystem test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_updatesystem.moc"
