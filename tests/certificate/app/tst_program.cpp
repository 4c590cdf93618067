// The Ledgrin program itself, copied into a folder of its own (its program folder): started
// without the auction client's /startup it tests the market, sends the version report, makes its
// data files and ends with code 0 without a window.
#include "certificate/core/certcontext.h"
#include "standins/market_service/marketservice.h"
#include "support/fixtures.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestProgram : public QObject
{
    Q_OBJECT
private slots:
    void withoutStartupEndsSilentlyAfterTheReport();
};

void TestProgram::withoutStartupEndsSilentlyAfterTheReport()
{
    const QString built = QDir(qEnvironmentVariable("STANDIN_BIN_DIR")).filePath(QStringLiteral("../certificate/app/Ledgrin"));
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

QTEST_MAIN(TestProgram)
#include "tst_program.moc"
