// The two service stand-ins as programs: started from the command line with a scenario and port 0,
// they say where they listen and answer as the scenario says (the demo scenarios included).
#include "platform/soapclient.h"

#include <QDomDocument>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

struct Program
{
    QString exe, path, nameSpace;
};

// Only the exact name "market" selects the market service; every other name, including a misspelt
// one, falls through to the fve program.
Program program(const QString &name)
{
    // The variable must name the directory that holds both built executables, or start() cannot
    // find the program and returns 0.
    const QString dir = qEnvironmentVariable("STANDIN_BIN_DIR");
    if (name == QLatin1String("market"))
        return {dir + "/market-service", "/kavrin/webservice.exe/soap/IServiceInterface",
                "urn:serviceInterface-IServiceInterface"};
    return {dir + "/fve-service", "/fvewebservice/webservice.exe/soap/FVEServiceInterface",
            "urn:ServiceInterface-FVEServiceInterface"};
}

QString demoScenario(const QString &name)
{
    // The "../.." climbs from TESTDATA_DIR, e.g. "/a/b/testdata" gives
    // "/a/resources/standins/market-demo.json" once cleanPath has resolved the dots.
    return QDir::cleanPath(qEnvironmentVariable("TESTDATA_DIR") + "/../../resources/standins/" + name + "-demo.json");
}

// A started stand-in, ended when the guard goes.
class Running
{
public:
    // The child is killed only while it still runs (a bad scenario may already have ended it), and
    // the wait of up to 5 s keeps it from outliving the test.
    ~Running()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Starts the program; the port it prints, or 0 when it stopped or said nothing.
    quint16 start(const QString &exe, const QString &scenario, int openFiles = 0)
    {
        if (openFiles > 0)
            process.setChildProcessModifier([openFiles] {
                const rlimit files{rlim_t(openFiles), rlim_t(openFiles)};
                ::setrlimit(RLIMIT_NOFILE, &files);
            });
        // Port 0 lets the system choose a free port; the program reports the one it got as its
        // first line of output.
        process.start(exe, {"--scenario", scenario, "--port", "0"});
        // A program that cannot be started gives 0, the same as one that says nothing.
        if (!process.waitForStarted(5000))
            return 0;
        QByteArray out;
        // Output is gathered until a newline arrives or 5 s pass without any; a program that exits
        // ends the wait early, leaving out empty or partial.
        while (!out.contains('\n') && process.waitForReadyRead(5000))
            out += process.readAllStandardOutput();
        const auto m = QRegularExpression("^listening on 127\\.0\\.0\\.1:(\\d+)\\n").match(QString::fromLatin1(out));
        return m.hasMatch() ? quint16(m.captured(1).toUInt()) : 0;
    }
    // Left public so the tests can read the program's standard error, state and exit status.
    QProcess process;
};

} // namespace

// Runs the built market and fve programs as separate processes and talks to them over HTTP, so the
// command line, the scenario files and the port report are tested as users meet them.
class TestStandinPrograms : public QObject
{
    Q_OBJECT
private slots:
    void demoScenarioAnswers_data();
    void demoScenarioAnswers();
    void failuresFromTheScenarioFile_data();
    void failuresFromTheScenarioFile();
    void badScenarioStopsTheProgram_data();
    void badScenarioStopsTheProgram();
    void idleConnectionsPastTheFilesAllowed();
    void callersAtTheCapAreNotTakenForIdle();
};

// Two rows, one per program; badScenarioStopsTheProgram reuses them.
void TestStandinPrograms::demoScenarioAnswers_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("market") << "market";
    QTest::newRow("fve") << "fve";
}

// Starts a program on its shipped demo scenario and checks a greeting plus one real operation per
// service.
void TestStandinPrograms::demoScenarioAnswers()
{
    QFETCH(QString, name);
    const Program p = program(name);
    Running running;
    const quint16 port = running.start(p.exe, demoScenario(name));
    // On failure the program's standard error is shown, which usually says why it did not listen.
    QVERIFY2(port != 0, qPrintable(running.process.readAllStandardError()));

    SoapClient client;
    client.setUrl(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(p.path)));
    client.setTimeoutMs(5000);
    // The action is the namespace, "#" and the operation name, the form recorded as
    // "urn:serviceInterface-IServiceInterface#DownloadSaledata" in the in-process tests.
    const SoapInterfaceInfo info{p.nameSpace, p.nameSpace + "#%operationName%"};
    QVERIFY(client.call(info, "hello", {}).contains("(demo)"));

    QDomDocument doc;
    if (name == QLatin1String("market")) {
        // The market demo must know buyer 1234 with password "toskur" and give exactly three sale
        // rows for that one day.
        QVERIFY(doc.setContent(client.call(info, "DownloadSaledata",
                                           {{"BuyerNumber", 1234}, {"Password", "toskur"},
                                            {"SaleDateFrom", "2026-12-07T00:00:00"}, {"SaleDateTo", "2026-12-08T00:00:00"}})));
        QCOMPARE(doc.documentElement().elementsByTagName("row").size(), 3);
    } else {
        // The fve demo answers an upload with an empty string, then lists the uploaded request's
        // id as confirmed.
        const QString req = "<certrequest id=\"{demo}\"/>";
        QCOMPARE(client.call(info, "UploadLedgrin", {{"UserKey", "DEMO-FVE-KEY"}, {"XMLText", req}}), QString());
        // Both bounds are today at midnight, so an upload made just now must fall inside a period
        // of one day.
        const QString today = soapDateTimeText(QDateTime(QDate::currentDate(), QTime(0, 0)));
        QVERIFY(doc.setContent(client.call(info, "DownloadLedgrinValidation",
                                           {{"UserKey", "DEMO-FVE-KEY"}, {"SentDateFrom", today}, {"SentDateTo", today}})));
        const QDomElement response = doc.documentElement().firstChildElement("response");
        QCOMPARE(response.attribute("requestid"), QStringLiteral("{demo}"));
        QCOMPARE(response.attribute("status"), QStringLiteral("confirmed"));
    }
}

// Each row writes a scenario that makes hello fail in one way and names the client error expected.
void TestStandinPrograms::failuresFromTheScenarioFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("kind");   // -1: an empty answer
    QTest::newRow("market empty hello") << "market" << "empty" << -1;
    QTest::newRow("market http500") << "market" << "http500" << int(ESoapError::HttpStatus);
    QTest::newRow("inspection fault") << "fve" << "fault" << int(ESoapError::Fault);
    QTest::newRow("inspection malformed") << "fve" << "malformed" << int(ESoapError::Malformed);
    // The delay row works because the scenario's 3000 ms delay outlasts the client's 400 ms
    // timeout.
    QTest::newRow("inspection delay") << "fve" << "delay" << int(ESoapError::Timeout);
}

void TestStandinPrograms::failuresFromTheScenarioFile()
{
    QFETCH(QString, name);
    QFETCH(QString, mode);
    QFETCH(int, kind);
    const Program p = program(name);
    QTemporaryDir dir;
    const QString file = dir.filePath("scenario.json");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // delayMs is written in every row; only the delay mode needs it.
    f.write(QStringLiteral("{\"failures\": {\"hello\": {\"mode\": \"%1\", \"delayMs\": 3000}}}").arg(mode).toUtf8());
    f.close();

    Running running;
    const quint16 port = running.start(p.exe, file);
    QVERIFY2(port != 0, qPrintable(running.process.readAllStandardError()));
    SoapClient client;
    client.setUrl(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(p.path)));
    client.setTimeoutMs(400);
    // A call that returns must belong to the -1 row and be empty; a call that throws must throw
    // the row's kind, and a -1 row that throws fails, since no kind is -1.
    try {
        const QString answer = client.call({p.nameSpace, p.nameSpace + "#%operationName%"}, "hello", {});
        QCOMPARE(kind, -1);
        QVERIFY(answer.isEmpty());
    } catch (const ESoapError &e) {
        QCOMPARE(int(e.kind()), kind);
    }
}

void TestStandinPrograms::badScenarioStopsTheProgram_data()
{
    demoScenarioAnswers_data();
}

void TestStandinPrograms::badScenarioStopsTheProgram()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString file = dir.filePath("broken.json");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A file cut off in the middle of its JSON, so the scenario cannot be parsed.
    f.write("{\"failures\": ");
    f.close();

    Running running;
    // The program never prints its listening line, so start() gives 0.
    QCOMPARE(running.start(program(name).exe, file), quint16(0));
    // The program may still be shutting down when start() returns; it gets up to 5 s to end.
    QVERIFY(running.process.state() == QProcess::NotRunning || running.process.waitForFinished(5000));
    // It must end by exiting on its own, not by a crash, with a nonzero code and the file's name
    // in its error text.
    QCOMPARE(running.process.exitStatus(), QProcess::NormalExit);
    QVERIFY(running.process.exitCode() != 0);
    QVERIFY(running.process.readAllStandardError().contains("broken.json"));
}

namespace {

// Processor time the process has used, in clock ticks.
qint64 cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The command name in parentheses may hold spaces, so fields are split after the last ')' (+2
    // skips ") "); from there index 0 is the state, so 11 and 12 are utime and stime, and fewer
    // than 14 fields gives -1.
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return f.size() > 13 ? f.at(11).toLongLong() + f.at(12).toLongLong() : -1; // utime, stime
}

// Opens a TCP connection to the loopback port that never sends anything; gives the descriptor,
// which the caller must close, or -1.
int idleConnection(quint16 port)
{
    // When socket() fails, fd is -1; both later checks skip it and -1 is returned.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Not waited for: past the service's listen queue a connection would wait for it in the system.
    if (fd >= 0)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // EINPROGRESS counts as success, since the connection is still being made in the background;
    // any other error closes the descriptor.
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// More idle connections than the service may open files (with the 1,024 a session usually has,
// the same happens past a thousand): the service neither spins on the connections it cannot
// take nor shuts out a client that calls; the idle ones make room.
void TestStandinPrograms::idleConnectionsPastTheFilesAllowed()
{
    // The service may open only 128 files, so 300 connections are well past what it can take.
    const Program p = program(QStringLiteral("market"));
    Running running;
    const quint16 port = running.start(p.exe, demoScenario(QStringLiteral("market")), 128);
    QVERIFY2(port != 0, qPrintable(running.process.readAllStandardError()));
    std::vector<int> fds;
    const auto closeFds = qScopeGuard([&] {
        for (const int fd : fds)
            ::close(fd);
    });
    // Connections that fail outright are skipped, so fewer than 300 may be held; the test does not
    // depend on the count.
    for (int i = 0; i < 300; ++i)
        if (const int fd = idleConnection(port); fd >= 0)
            fds.push_back(fd);
    QTest::qWait(300); // the service sees them all
    // Processor time is measured over two seconds after the service has had 300 ms to meet the
    // crowd.
    const qint64 before = cpuTicks(running.process.processId());
    QTest::qWait(2000);
    const qint64 spent = cpuTicks(running.process.processId()) - before;
    // Checked after the wait so that a missing stat file (-1) fails here, not as an odd tick
    // count.
    QVERIFY(before >= 0);
    // A service that spins uses the whole two seconds (some 200 ticks).
    QVERIFY2(spent < 50, qPrintable(QStringLiteral("%1 ticks of processor time while idle").arg(spent)));

    SoapClient client;
    client.setUrl(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(p.path)));
    // The long timeout gives the service time to make room among the idle connections before it
    // answers.
    client.setTimeoutMs(10000);
    const SoapInterfaceInfo info{p.nameSpace, p.nameSpace + "#%operationName%"};
    // Three calls in a row, each of which must succeed while the idle crowd is still connected.
    for (int i = 0; i < 3; ++i) {
        try {
            QVERIFY(client.call(info, "hello", {}).contains("(demo)"));
        } catch (const ESoapError &e) {
            QFAIL(qPrintable(QStringLiteral("call %1 among the idle connections: %2").arg(i).arg(e.message())));
        }
    }
    // The service must still be running after all this, not have exited on the crowd.
    QCOMPARE(running.process.state(), QProcess::Running);
}

// Callers that have begun their requests fill the service's connections (six under a limit of 70
// files) when a crowd of idle connections comes, all while the service is held: it meets the
// crowd before it has read what the callers sent, and must still not take them for idle.
void TestStandinPrograms::callersAtTheCapAreNotTakenForIdle()
{
    // A limit of 70 files leaves room for the six callers but not for the crowd as well.
    const Program p = program(QStringLiteral("market"));
    Running running;
    const quint16 port = running.start(p.exe, demoScenario(QStringLiteral("market")), 70);
    QVERIFY2(port != 0, qPrintable(running.process.readAllStandardError()));
    std::vector<int> fds;
    // The guard also resumes the service, so a failed check between SIGSTOP and SIGCONT does not
    // leave it stopped.
    const auto closeFds = qScopeGuard([&] {
        for (const int fd : fds)
            ::close(fd);
        ::kill(pid_t(running.process.processId()), SIGCONT);
    });
    // A small POST to a path the service does not serve; a full answer starts "HTTP/1.1 404".
    const QByteArray body = "<?xml version=\"1.0\"?><e/>";
    const QByteArray request = "POST /nowhere HTTP/1.1\r\nContent-Length: " + QByteArray::number(body.size())
                               + "\r\n\r\n" + body;
    constexpr int callers = 6;
    // All six callers must connect, or the later counts mean nothing.
    for (int i = 0; i < callers; ++i)
        if (const int fd = idleConnection(port); fd >= 0)
            fds.push_back(fd);
    QCOMPARE(int(fds.size()), callers);
    // The service takes the six connections in before it is frozen.
    QTest::qWait(300); // taken in
    // SIGSTOP freezes the service, so nothing sent from here on is read until SIGCONT.
    QCOMPARE(::kill(pid_t(running.process.processId()), SIGSTOP), 0);
    for (const int fd : fds)
        QCOMPARE(::send(fd, request.constData(), 10, MSG_NOSIGNAL), ssize_t(10));
    std::vector<int> crowd;
    // The crowd connects while the service is frozen and waits in the system's queue together with
    // the callers' bytes.
    for (int i = 0; i < 40; ++i)
        if (const int fd = idleConnection(port); fd >= 0)
            crowd.push_back(fd);
    // On resuming, the service meets the crowd and the callers' unread bytes at once.
    QCOMPARE(::kill(pid_t(running.process.processId()), SIGCONT), 0);
    QTest::qWait(300);
    // The crowd is closed only after the service has had 300 ms to deal with it.
    for (const int fd : crowd)
        ::close(fd);
    int answered = 0;
    for (const int fd : fds) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        const timeval wait{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        // The rest of the request is sent; a caller whose send fails is not counted as answered.
        if (::send(fd, request.constData() + 10, size_t(request.size() - 10), MSG_NOSIGNAL) < 0)
            continue;
        char head[12] = {};
        // MSG_WAITALL waits for all 12 bytes, and only an exact "HTTP/1.1 404" counts.
        if (::recv(fd, head, sizeof head, MSG_WAITALL) == ssize_t(sizeof head) && QByteArray(head, 12) == "HTTP/1.1 404")
            ++answered;
    }
    // Every caller must have been answered, i.e. none was taken for idle and dropped.
    QCOMPARE(answered, callers);
}

QTEST_GUILESS_MAIN(TestStandinPrograms)
#include "tst_market_fve_programs.moc"
