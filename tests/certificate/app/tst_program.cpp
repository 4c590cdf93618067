// The built programs themselves. Ledgrin, copied into a folder of its own (its program folder):
// started without the auction client's /startup it tests the market, sends the version report,
// makes its data files and ends with code 0 without a window; offered a compulsory update whose
// window is closed, it ends there. Both programs print their version for the version switch
// without touching a display.
#include "certificate/core/certcontext.h"
#include "platform/xserver.h"
#include "standins/market_service/marketservice.h"
#include "support/fixtures.h"

#include "certfixture.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using certfixture::builtProgram;

namespace {

// An X server of the test's own (the programs' offscreen platform takes no input from outside),
// and xdotool to act on it as a user would. The server must not reset when its last client
// leaves: an xdotool query ending just as the program connects would have the program refused.
class VirtualDisplay
{
public:
    bool start()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            return false;
        m_server = std::make_unique<XServer>(XServer::LeaveThisProcessAlone);
        return m_server->running();
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_server->display()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return environment;
    }

    // What xdotool printed, trimmed; empty when it failed.
    QString xdotool(const QStringList &arguments) const
    {
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.start(QStringLiteral("xdotool"), arguments);
        if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
            return {};
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

private:
    std::unique_ptr<XServer> m_server;
};

} // namespace

class TestProgram : public QObject
{
    Q_OBJECT
private slots:
    void withoutStartupEndsSilentlyAfterTheReport();
    void versionSwitchPrintsAndEnds_data();
    void versionSwitchPrintsAndEnds();
    void compulsoryUpdateClosedEndsTheProgram();
};

void TestProgram::withoutStartupEndsSilentlyAfterTheReport()
{
    const QString built = builtProgram("Ledgrin");
    if (!QFile::exists(built))
        QSKIP("the Ledgrin program is not built");
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("Ledgrin"));
    QVERIFY(QFile::copy(built, program));

    MarketService market;
    QString error;
    QVERIFY(market.loadScenario(QJsonObject{{"hello", "market here"}}, &error));
    QVERIFY(market.listen(0));
    {
        CertContext context(folder.path());
        context.Settings().SetKavrinUrl(market.url());
    }

    QProcess process;
    process.setWorkingDirectory(folder.path());
    process.start(program, {"/usr:1234", "/pwd:toskur", "/name:Jóan"});
    QVERIFY(process.waitForStarted());
    // The market answers from this process's event loop while the program runs.
    QVERIFY(fixtures::waitFor([&] { return process.state() == QProcess::NotRunning; }, 30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);

    QStringList methods;
    for (const SoapServerRequest &r : market.requests())
        methods << r.method;
    QCOMPARE(methods, (QStringList{"hello", "ChkLedgrinSystemVersionNumber"}));
    for (const char *file : {"data.xml", "signatureuser.xml", "signatureimporter.xml", "signature.xml"})
        QVERIFY2(QFile::exists(folder.filePath(QString::fromLatin1(file))), file);
}

void TestProgram::versionSwitchPrintsAndEnds_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("Ledgrin") << "Ledgrin";
    QTest::newRow("Bidmoor") << "Bidmoor";
}

void TestProgram::versionSwitchPrintsAndEnds()
{
    QFETCH(QString, program);
    const QString built = builtProgram(qPrintable(program));
    if (!QFile::exists(built))
        QSKIP("the program is not built");
    // No display at all, and the platform that needs one: a program that made its application
    // object would abort here.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QTemporaryDir folder;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder.path());
    process.start(built, {QStringLiteral("--version")});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QString printed = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY2(QRegularExpression(QStringLiteral("^%1 \\d+\\.\\d+\\.\\d+ \\(Build \\d+\\)\\n$").arg(program))
                 .match(printed)
                 .hasMatch(),
             qPrintable(printed));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{}); // no data file made
}

void TestProgram::compulsoryUpdateClosedEndsTheProgram()
{
    const QString built = builtProgram("Ledgrin");
    if (!QFile::exists(built))
        QSKIP("the Ledgrin program is not built");
    VirtualDisplay display;
    if (!display.start())
        QSKIP("Xvfb and xdotool are needed to close the window as a user does");
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("Ledgrin"));
    QVERIFY(QFile::copy(built, program));

    MarketService market;
    QString error;
    QVERIFY(market.loadScenario(QJsonObject{{"hello", "market here"},
                                            {"version", QJsonObject{{"latestBuild", 1000000},
                                                                    {"force", true},
                                                                    {"msg", QString::fromUtf8("Nýggj útgáva má takast")},
                                                                    {"url", "https://127.0.0.1/new"},
                                                                    {"dltype", "REDIRECT"}}}},
                                &error));
    QVERIFY(market.listen(0));
    {
        CertContext context(folder.path());
        context.Settings().SetKavrinUrl(market.url());
    }

    // Under the leak checker: on a real display Qt talks to the session bus, and the bus library
    // keeps a buffer it never frees; that would end the program with the checker's code, not ours.
    QProcessEnvironment environment = display.environment();
    QTemporaryDir checkerFolder;
    const QString suppressions = checkerFolder.filePath(QStringLiteral("leaks.supp"));
    fixtures::writeAll(suppressions, "leak:libdbus-1.so\n");
    const QString leakOptions = environment.value(QStringLiteral("LSAN_OPTIONS"));
    environment.insert(QStringLiteral("LSAN_OPTIONS"),
                       (leakOptions.isEmpty() ? QString() : leakOptions + QLatin1Char(':'))
                           + QStringLiteral("suppressions=") + suppressions);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder.path());
    process.start(program, {"/usr:1234", "/pwd:toskur", QString::fromUtf8("/name:Jóan"), "/startup:Bidmoor"});
    QVERIFY(process.waitForStarted());
    // The market answers from this process's event loop while the program starts.
    QString window;
    QVERIFY(fixtures::waitFor([&] {
        window = display.xdotool({"search", "--name", "^Dagf.*skipan$"}).section('\n', 0, 0);
        return !window.isEmpty() || process.state() == QProcess::NotRunning;
    }, 30000));
    QVERIFY2(!window.isEmpty(), "the update window did not open");
    // Closed the way the window allows, with Escape: the program must end, its main window never shown.
    display.xdotool({"windowfocus", "--sync", window});
    display.xdotool({"key", "--window", window, "Escape"});
    QVERIFY(fixtures::waitFor([&] { return process.state() == QProcess::NotRunning; }, 15000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QStringList methods;
    for (const SoapServerRequest &r : market.requests())
        methods << r.method;
    QCOMPARE(methods, (QStringList{"hello", "ChkLedgrinSystemVersionNumber"}));
}

QTEST_MAIN(TestProgram)
#include "tst_program.moc"
