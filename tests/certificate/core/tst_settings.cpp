/*
 * Checks TSettings, which keeps its settings in an XML file grouped by section. The constructor
 * writes a default file when none is found. Each setter saves at once, and reading a setting with
 * no stored value can write its default. A file of another version is copied to a name from the
 * clock and replaced by defaults. A file that does not parse throws DataFileError and is left as
 * it is, a version that is not a number throws EConvertError, and an unknown import country throws
 * only when that setting is read.
 */
#include "certificate/core/CertUtils.h"
#include "certificate/core/XMLSettings.h"

#include "support/fixedclock.h"
#include "support/fixtures.h"

#include <QDomDocument>
#include <QtTest>

namespace {

QString fileText(const QString &group, const QString &key)
{
    QDomDocument doc;
    doc.setContent(fixtures::readAll(SettingsFileName()));
    // The key is looked up under its group, which sits under the root element.
    const QDomElement e = doc.documentElement().firstChildElement(group).firstChildElement(key);
    // The marker tells a missing element apart from one that is present but empty.
    return e.isNull() ? QStringLiteral("<absent>") : e.text();
}

QByteArray settingsWith(const QByteArray &version, const QByteArray &fve, const QByteArray &miscl = {})
{
    // Builds an ISO-8859-1 file with the given version, with the fve fragment after a timeout of
    // 1000 and an exporter name. miscl is inserted as raw markup at the end of the root.
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><settings><version>" + version +
           "</version><fvewebservice><timeoutinms>1000</timeoutinms>" + fve + "</fvewebservice><exporter><name>Old "
           "name</name></exporter>" + miscl + "</settings>";
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_folder = std::make_unique<ProgramFolder>(); }
    void cleanup()
    {
        m_folder.reset();
    }

    void defaults()
    {
        TSettings settings;
        // A fresh file is written with CR LF line ends and a two-space indent.
        const QByteArray bytes = fixtures::readAll(SettingsFileName());
        QVERIFY(bytes.contains("\r\n  <kavrinwebservice>\r\n"));
        QCOMPARE(settings.GetFveUserKey(), QString());
        QCOMPARE(settings.GetFveSendStatusUpdates(), false);
        QCOMPARE(settings.GetFveAttachPdfFile(), false);
        QCOMPARE(settings.GetImportCountryIsSet(), false);
        // Both web-service timeouts default to 600000 ms.
        QCOMPARE(settings.GetKavrinTimeout(), 600000);
        QCOMPARE(settings.GetFveTimeout(), 600000);
        QVERIFY(settings.GetKavrinUrl().endsWith(QStringLiteral("/webservice/webservice.exe/soap/IServiceInterface")));
        QVERIFY(settings.GetFveUrl().endsWith(QStringLiteral("/webservice.exe/soap/IServiceInterface")));
        // attachpdffile and importcountry are not written into a fresh file.
        QCOMPARE(fileText(QStringLiteral("fvewebservice"), QStringLiteral("attachpdffile")), QStringLiteral("<absent>"));
        QCOMPARE(fileText(QStringLiteral("miscl"), QStringLiteral("importcountry")), QStringLiteral("<absent>"));

        // Reading the import country gives EU and writes EU into the file, where before it was
        // absent.
        QCOMPARE(settings.GetImportCountry(), icEU);
        QCOMPARE(fileText(QStringLiteral("miscl"), QStringLiteral("importcountry")), QStringLiteral("EU"));
    }

    void settersSaveAtOnce()
    {
        {
            TSettings settings;
            settings.SetFveUserKey(QStringLiteral("key-1"));
            settings.SetExporterName(QString::fromUtf8("Fiskavirkið – €"));
            settings.SetFveAttachPdfFile(true);
            settings.SetImportCountry(icJapan);
            settings.SetImportCountryIsSet(true);
            settings.SetExporterAddress(QString());
        }
        // The booleans are written in different words: attachpdffile as yes, importcountryisset as
        // true.
        QCOMPARE(fileText(QStringLiteral("fvewebservice"), QStringLiteral("attachpdffile")), QStringLiteral("yes"));
        QCOMPARE(fileText(QStringLiteral("miscl"), QStringLiteral("importcountryisset")), QStringLiteral("true"));
        // An empty address is written as an empty element, not left out.
        QCOMPARE(fileText(QStringLiteral("exporter"), QStringLiteral("address")), QString());
        TSettings again;
        QCOMPARE(again.GetFveUserKey(), QStringLiteral("key-1"));
        QCOMPARE(again.GetExporterName(), QString::fromUtf8("Fiskavirkið – €"));
        // icJapan set through the setter reads back, unlike the text Japan written by hand in
        // badFiles.
        QCOMPARE(again.GetImportCountry(), icJapan);
        QCOMPARE(again.GetImportCountryIsSet(), true);
    }

    void otherVersionIsBackedUpAndReplaced_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::newRow("2") << QByteArray("2");
        // An empty version is treated like any version other than 1.
        QTest::newRow("empty") << QByteArray();
    }

    void otherVersionIsBackedUpAndReplaced()
    {
        QFETCH(QByteArray, version);
        // The fixed clock fixes the backup name: the clock's time as year, month, day, hour,
        // minute and second digits, with .xml added.
        FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
        fixtures::writeAll(SettingsFileName(), settingsWith(version, "<userkey>secret</userkey>"));
        TSettings settings;
        // The old values are not carried over: both the user key and the exporter name come back
        // empty.
        QCOMPARE(settings.GetFveUserKey(), QString());
        QCOMPARE(settings.GetExporterName(), QString());
        const QString backup = m_folder->file(QStringLiteral("20240305070809.xml"));
        QVERIFY(QFile::exists(backup));
        // The backup keeps the old file's values.
        QVERIFY(fixtures::readAll(backup).contains("<userkey>secret</userkey>"));
    }

    void textsOfTheFile()
    {
        fixtures::writeAll(SettingsFileName(),
                           settingsWith("1", "<sendstatusupdates>Yes</sendstatusupdates><attachpdffile>yes</attachpdffile>",
                                        "<miscl><importcountryisset> 1 </importcountryisset></miscl>"));
        TSettings settings;
        // Yes with a capital letter reads false for sendstatusupdates, while lower-case yes reads
        // true for attachpdffile. A value of 1 with spaces round it reads true for
        // importcountryisset.
        QCOMPARE(settings.GetFveSendStatusUpdates(), false);
        QCOMPARE(settings.GetFveAttachPdfFile(), true);
        QCOMPARE(settings.GetImportCountryIsSet(), true);
        // The timeout is taken from the file (1000) instead of the default.
        QCOMPARE(settings.GetFveTimeout(), 1000);
        settings.SetImportCountryIsSet(false);
        settings.SetFveSendStatusUpdates(true);
        // The setter writes lower-case yes.
        QCOMPARE(fileText(QStringLiteral("fvewebservice"), QStringLiteral("sendstatusupdates")), QStringLiteral("yes"));
    }

    void badFiles()
    {
        const QByteArray broken = "<settings><version>1</version><fvewebservice>";
        fixtures::writeAll(SettingsFileName(), broken);
        try {
            // The constructor itself throws; the error carries the settings file's path.
            TSettings settings;
            QFAIL("a damaged settings file must be refused");
        } catch (const DataFileError &error) {
            QCOMPARE(error.path(), SettingsFileName());
        }
        // The damaged file is not rewritten.
        QCOMPARE(fixtures::readAll(SettingsFileName()), broken);

        fixtures::writeAll(SettingsFileName(), settingsWith("one", ""));
        // A version text that is not a number throws EConvertError and does not count as another
        // version.
        QVERIFY_THROWS_EXCEPTION(EConvertError, TSettings());

        fixtures::writeAll(SettingsFileName(), settingsWith("1", "", "<miscl><importcountry>Japan</importcountry></miscl>"));
        // The constructor accepts an unknown country text. Only GetImportCountry throws, with the
        // text quoted in the message.
        TSettings settings;
        try {
            settings.GetImportCountry();
            QFAIL("Japan is not a stored import country");
        } catch (const CertError &error) {
            QCOMPARE(error.message(), QStringLiteral("Invalid CertImportCountry: Japan"));
        }
    }

private:
    std::unique_ptr<ProgramFolder> m_folder;
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
