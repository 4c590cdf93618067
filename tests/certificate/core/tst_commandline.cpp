#include "certificate/core/CertUtils.h"
#include "shared/Pelmor_environment.h"

#include <QtTest>

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("started");
        // The quotes around the name are gone by the time the arguments reach the program.
        QTest::newRow("from the auction client")
            << QStringList{"/usr:1234", "/pwd:s3cret", "/name:Jógvan Hansen", "/startup:Bidmoor"} << 1234
            << "s3cret" << QString::fromUtf8("Jógvan Hansen") << true;
        QTest::newRow("switch and value in capitals, blanks")
            << QStringList{"/STARTUP: BIDMOOR "} << 0 << "" << "" << true;
        QTest::newRow("other startup value") << QStringList{"/startup:Other"} << 0 << "" << "" << false;
        QTest::newRow("no startup") << QStringList{"/usr:7"} << 7 << "" << "" << false;
        QTest::newRow("password with colon") << QStringList{"/pwd:a:b:c"} << 0 << "a:b:c" << "" << false;
        // A value holding another switch is a value, nothing more.
        QTest::newRow("password holding /usr") << QStringList{"/pwd:x/usr/bin"} << 0 << "x/usr/bin" << "" << false;
        QTest::newRow("password holding /NAME") << QStringList{"/pwd:/NAME:me"} << 0 << "/NAME:me" << "" << false;
        QTest::newRow("value cut to 100") << QStringList{"/name:" + QString(150, QLatin1Char('n'))} << 0 << ""
                                          << QString(100, QLatin1Char('n')) << false;
        QTest::newRow("/name without colon") << QStringList{"/name"} << 0 << "" << "/name" << false;
        QTest::newRow("no arguments") << QStringList{} << 0 << "" << "" << false;
        QTest::newRow("later wins, flag stays") << QStringList{"/startup:bidmoor", "/usr:1", "/usr:2", "/startup:x"}
                                                << 2 << "" << "" << true;
        QTest::newRow("unknown arguments ignored") << QStringList{"-platform", "offscreen", "x/usr:5"} << 0 << ""
                                                   << "" << false;
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, number);
        QFETCH(QString, password);
        QFETCH(QString, name);
        QFETCH(bool, started);
        const CommandLine line = ParseCommandLine(arguments);
        QCOMPARE(line.CurrentUser.Number, number);
        QCOMPARE(line.CurrentUser.Password, password);
        QCOMPARE(line.CurrentUser.Name, name);
        QCOMPARE(line.StartedFromAuctionClient, started);
    }

    void buyerNumberMustBeANumber_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::newRow("empty") << "/usr:";
        QTest::newRow("letters") << "/usr:abc";
    }

    void buyerNumberMustBeANumber()
    {
        QFETCH(QString, argument);
        QVERIFY_THROWS_EXCEPTION(EConvertError, ParseCommandLine({argument}));
    }

    void versionText()
    {
        quint16 major = 0, minor = 0, release = 0, build = 0;
        GetExeVersion(major, minor, release, build);
        const QString expected = QStringLiteral("%1.%2.%3 (Build %4)").arg(major).arg(minor).arg(release).arg(build);
        QCOMPARE(GetVersionText(), expected);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
