// A session's logout or a shutdown ends Bidmoor with SIGTERM (Ctrl+C with SIGINT). The program as
// main() makes it runs in a child process of this test, logged in to the stand-in server, with
// two purchases that its day's file (a named pipe that cannot be kept aside) does not take: they
// stand in a held file and in Bidmoor.log before anything ends the program, and the signal ends
// it through its own ending routine (the last try, the log lines, every purchase on stderr)
// without waiting on a box.
#include "auction/client/cliMain.h"
#include "auction/client/terms.h"
#include "auction/session/purchaselog.h"
#include "clientprogram.h"
#include "standins/auction_server/auctionserver.h"
#include "shared/apppaths.h"
#include "shared/cp1252.h"
#include "support/buyerkeysettings.h"
#include "support/children.h"
#include "support/fixedclock.h"
#include "support/fixtures.h"
#include "support/oddfiles.h"
#include "support/testdoubles.h"
#include "support/ui/modalwindows.h"
#include "support/ui/scriptedlogin.h"

#include <QApplication>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include <csignal>
#include <cstdio>

namespace {

// With place markers: every log line and box holds the text as it came.
const QString Buyer = QStringLiteral("Jóan við Á 100% / %1");

// The child: the program logged in as buyer 101, two purchases held; prints "HELD <file>" and runs
// until it ends, then prints how many boxes it was shown.
int runHeldProgram(const QString &folder)
{
    AppPaths::setProgramFolder(folder);
    AppPaths::setTempFolder(folder);
    const FixedClock clock(QDateTime::currentDateTime());
    const ScopedBuyerKeySettings keySettings;
    ScopedPrompter prompter;
    prompter->allowUnexpected();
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
        QDir().mkpath(QFileInfo(dayFile).path());
        if (!oddfiles::make(oddfiles::Kind::Pipe, dayFile, &error))
            return 5;
        fixtures::takeFreeNames(QFileInfo(dayFile).path(),
                                QFileInfo(dayFile).fileName() + QStringLiteral(".damaged-")
                                    + Clock::now().toString(QStringLiteral("yyyyMMddHHmmss")),
                                QString());
        for (int id : {9101, 9102})
            server.sendTelephonePurchase(1, QJsonObject{{"Id", id}, {"LineId", 1001}, {"BuyerNo", 101}, {"BuyerName", Buyer},
                                                        {"Qty", 100 + id % 100}, {"Price", 20.0}, {"BasePrice", 20.0}});
        // Both in one held file (the list of held items is whole a moment before their file).
        QString heldFile;
        const bool held = fixtures::waitFor([&] {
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
        QApplication::exec();
        boxes = int(prompter->seen.size());
    }
    std::printf("BOXES %d\n", boxes);
    std::fflush(stdout);
    LoginProvider::setCurrent(nullptr);
    return 0;
}

} // namespace

class EndOnSignalTest : public QObject
{
    Q_OBJECT

private slots:
    void signalEndsTheRunWithHeldPurchasesOnDisk_data()
    {
        QTest::addColumn<int>("signo");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void signalEndsTheRunWithHeldPurchasesOnDisk()
    {
        QFETCH(int, signo);
        QTemporaryDir folder;
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), folder.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--held-program"), folder.path()});
        QVERIFY(child.waitForStarted());
        QByteArray out;
        QVERIFY2(fixtures::waitFor([&] {
            out += child.readAllStandardOutput();
            return out.contains('\n') || child.state() == QProcess::NotRunning;
        }, 60000), qPrintable(QString::fromLocal8Bit(child.readAllStandardError())));
        QVERIFY2(out.startsWith("HELD "), qPrintable(QStringLiteral("exit %1: ").arg(child.exitCode())
                                                     + QString::fromLocal8Bit(out + child.readAllStandardError())));
        const QString heldFile = QString::fromLocal8Bit(out.mid(5, out.indexOf('\n') - 5));

        // On disk before anything ends the program.
        QList<PurchaseLogItem> items;
        QVERIFY(PurchaseLog::ReadItems(heldFile, &items));
        QCOMPARE(items.size(), 2);
        const QString programLog = folder.filePath(QStringLiteral("Bidmoor.log"));
        for (const PurchaseLogItem &item : std::as_const(items)) {
            QVERIFY(item.text.contains(Buyer));
            QVERIFY(fixtures::readAll(programLog).contains(cp1252::encode(item.text)));
        }

        QVERIFY(::kill(pid_t(child.processId()), signo) == 0);
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        out += child.readAllStandardOutput();
        QVERIFY2(out.contains("BOXES 0"), out.constData()); // nothing waited on a box
        const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
        const QByteArray log = fixtures::readAll(programLog);
        QVERIFY(log.contains(QStringLiteral("Signal %1: the program ends").arg(signo).toLatin1()));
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
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--held-program"))
        return runHeldProgram(args[2]);
    EndOnSignalTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_endonsignal.moc"
