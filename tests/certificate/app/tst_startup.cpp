// Ledgrin's start-up against the market stand-in in the same process: which roads give the main
// window, which boxes each shows, the exit code, and the version report as the market received it.
#include "certificate/app/frmmain.h"
#include "certificate/app/ledgrinapp.h"
#include "certificate/app/ledgrinservices.h"
#include "certificate/core/DataFolderLock.h"
#include "certificate/core/certcontext.h"
#include "shared/safefile.h"
#include "standins/market_service/marketservice.h"
#include "support/fixtures.h"
#include "support/oddfiles.h"
#include "support/testdoubles.h"

#include "certfixture.h"

#include <QDomDocument>
#include <QtTest>

#include <cerrno>
#include <system_error>

namespace {

// Arguments that lead to the main window in startupRoads: a numeric /usr, a password, a name with
// accented letters and /startup:Bidmoor; rows that drop or change /startup expect a silent end
// instead.
const QStringList FromBidmoor{QStringLiteral("/usr:1234"), QStringLiteral("/pwd:toskur"),
                              QStringLiteral("/name:Jóan við Á"), QStringLiteral("/startup:Bidmoor")};

// Kinds of harm done to the folder before a start; the data columns carry it as an int, and only
// startupRoads acts on it.
enum class Damage { None, DataWithBackup, DataWithoutBackup, SettingsWithBackup, Locked };

// A folder with the small set of certificates and the market stand-in's address in its settings.
void prepareStart(ProgramFolder &folder, MarketService &market, int latestBuild = 0, bool force = false)
{
    QString error;
    // The version answer's force flag and latestBuild come from the arguments; the defaults of 0
    // and false are used by every caller except updateEndingTheProgramEndsTheStart.
    QVERIFY2(market.loadScenario(QJsonObject{{"hello", "market here"},
                                             {"version", QJsonObject{{"latestBuild", latestBuild},
                                                                     {"msg", "Nýggj útgáva"},
                                                                     {"url", "https://127.0.0.1/Ledgrin"},
                                                                     {"dltype", "REDIRECT"},
                                                                     {"force", force}}}},
                                 &error),
             qPrintable(error));
    // Port 0 lets the system pick a free port, so market.url() is only valid after this call.
    QVERIFY(market.listen(0));
    certfixture::prepareFolderForWindow(folder.path());
    certfixture::writeCertificates(folder.path(), certfixture::smallSet());
    CertContext context(folder.path());
    context.Settings().SetKavrinUrl(market.url());
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    // Each _data slot fills the table that QTest feeds, row by row, to the slot of the same name
    // declared right after it.
    void startupRoads_data();
    void startupRoads();
    void versionReportAsReceived();
    void versionAnswerReading_data();
    void versionAnswerReading();
    void unhandledErrors_data();
    void unhandledErrors();
    void damagedDataKinds_data();
    void damagedDataKinds();
    void oddThingWhereAFileBelongs_data();
    void oddThingWhereAFileBelongs();
    void updateEndingTheProgramEndsTheStart();
};

void TestStartup::startupRoads_data()
{
    QTest::addColumn<QString>("hello");       // "ok", "empty", "fault"
    QTest::addColumn<QString>("version");     // "no", "yes", "fault"
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("damage");
    // ModalResult values stored as ints; they answer only the questions, and the error boxes that
    // follow get mrOk in startupRoads.
    QTest::addColumn<QList<int>>("answers");  // to the questions, in order
    QTest::addColumn<bool>("window");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("prompts"); // a part of each prompt's text, in order
    QTest::addColumn<bool>("reportSent");
    QTest::addColumn<bool>("updateOffered");

    const QList<int> none;
    const QStringList noPrompts;
    // With all three parts working and /startup:Bidmoor, the version report is sent and the window
    // opens with exit code 0.
    QTest::newRow("from the auction client: the window") << "ok" << "no" << FromBidmoor << int(Damage::None) << none
                                                         << true << 0 << noPrompts << true << false;
    QTest::newRow("without /startup: silent end after the report")
        << "ok" << "no" << QStringList{"/usr:1234", "/name:Jóan"} << int(Damage::None) << none << false << 0 << noPrompts
        << true << false;
    QTest::newRow("another /startup value: silent end") << "ok" << "no" << QStringList{"/startup:Ledgrin"}
                                                        << int(Damage::None) << none << false << 0 << noPrompts << true << false;
    // An empty hello stops the start before the version report, so the market never receives
    // ChkLedgrinSystemVersionNumber.
    QTest::newRow("empty hello: the box, code 1, no report")
        << "empty" << "no" << FromBidmoor << int(Damage::None) << none << false << 1
        << QStringList{"Unable to esablish connection to Kavrin"} << false << false;
    QTest::newRow("hello fault: its text in the box") << "fault" << "no" << FromBidmoor << int(Damage::None) << none
                                                      << false << 1 << QStringList{"market is down"} << false << false;
    QTest::newRow("new version offered: the update hook, then the window")
        << "ok" << "yes" << FromBidmoor << int(Damage::None) << none << true << 0 << noPrompts << true << true;
    QTest::newRow("new version offered without /startup: hook, then silent end")
        << "ok" << "yes" << QStringList{} << int(Damage::None) << none << false << 0 << noPrompts << true << true;
    QTest::newRow("version report fault: the box, code 1") << "ok" << "fault" << FromBidmoor << int(Damage::None) << none
                                                           << false << 1 << QStringList{"no version today"} << true << false;
    // The /usr value is converted before anything is sent, so the conversion error ends the start
    // with no report.
    QTest::newRow("/usr not a number: the conversion error, code 1")
        << "ok" << "no" << QStringList{"/usr:abc", "/startup:Bidmoor"} << int(Damage::None) << none << false << 1
        << QStringList{"'abc' is not a valid integer value"} << false << false;
    // One mrYes accepts the restore question, the backup replaces the damaged file, and the report
    // still goes out.
    QTest::newRow("damaged data.xml, backup restored: the window")
        << "ok" << "no" << FromBidmoor << int(Damage::DataWithBackup) << QList<int>{mrYes} << true << 0
        << QStringList{"data.xml kann ikki lesast"} << true << false;
    QTest::newRow("damaged data.xml, restore refused: code 1")
        << "ok" << "no" << FromBidmoor << int(Damage::DataWithBackup) << QList<int>{mrNo} << false << 1
        << QStringList{"data.xml kann ikki lesast"} << false << false;
    QTest::newRow("damaged data.xml without backup: the box, code 1")
        << "ok" << "no" << FromBidmoor << int(Damage::DataWithoutBackup) << none << false << 1
        << QStringList{"data.xml kann ikki lesast"} << false << false;
    QTest::newRow("damaged settings, backup restored: the window")
        << "ok" << "no" << FromBidmoor << int(Damage::SettingsWithBackup) << QList<int>{mrYes} << true << 0
        << QStringList{"settings_es_cert.xml kann ikki lesast"} << true << false;
    QTest::newRow("folder locked by another copy: the box, code 1")
        << "ok" << "no" << FromBidmoor << int(Damage::Locked) << none << false << 1 << QStringList{"Ledgrin koyrir longu"}
        << false << false;
}

void TestStartup::startupRoads()
{
    QFETCH(QString, hello);
    QFETCH(QString, version);
    QFETCH(QStringList, arguments);
    QFETCH(int, damage);
    QFETCH(QList<int>, answers);
    QFETCH(bool, window);
    QFETCH(int, exitCode);
    QFETCH(QStringList, prompts);
    QFETCH(bool, reportSent);
    QFETCH(bool, updateOffered);

    ProgramFolder folder;
    MarketService market;
    // Rows with version "yes" set latestBuild to 100000 and expect the update hook to be called
    // once; every other row sets 0 and expects no offer.
    QJsonObject scenario{{"hello", "market here"},
                         {"version", QJsonObject{{"latestBuild", version == "yes" ? 100000 : 0},
                                                 {"msg", "Nýggj útgáva"},
                                                 {"url", "http://127.0.0.1/Ledgrin"},
                                                 {"dltype", "DOWNLOAD"},
                                                 {"force", false}}}};
    // Failures are keyed by the name of the market call; an empty object leaves every call
    // answering normally.
    QJsonObject failures;
    if (hello == "empty")
        failures["hello"] = QJsonObject{{"mode", "empty"}};
    if (hello == "fault")
        failures["hello"] = QJsonObject{{"mode", "fault"}, {"text", "market is down"}};
    if (version == "fault")
        failures["ChkLedgrinSystemVersionNumber"] = QJsonObject{{"mode", "fault"}, {"text", "no version today"}};
    scenario["failures"] = failures;
    QString error;
    QVERIFY2(market.loadScenario(scenario, &error), qPrintable(error));
    QVERIFY(market.listen(0));

    certfixture::prepareFolderForWindow(folder.path());
    certfixture::writeCertificates(folder.path(), certfixture::smallSet());
    {
        // Scoped so that this context is gone before any later context or the start under test
        // opens the same folder.
        CertContext context(folder.path());
        context.Settings().SetKavrinUrl(market.url());
    }
    if (damage == int(Damage::SettingsWithBackup)) {
        {
            // One more save, so that the backup holds the stand-in's address too.
            CertContext context(folder.path());
            context.Settings().SetFveUserKey(QStringLiteral("KEY"));
        }
        // The settings file is cut off mid-tag, so it no longer parses while the backup from the
        // earlier saves stays whole.
        fixtures::writeAll(folder.file("settings_es_cert.xml"), "<settings><version>1</ver");
    }
    const QString data = folder.file("data.xml");
    // The intact bytes are kept so that the end of the test can tell a restored file from one left
    // as it was.
    const QByteArray good = fixtures::readAll(data);
    if (damage == int(Damage::DataWithBackup) || damage == int(Damage::DataWithoutBackup)) {
        // The backup is written in both data cases and then removed again for DataWithoutBackup,
        // so a leftover backup from setup cannot be offered.
        fixtures::writeAll(safefile::backupPath(data), good);
        if (damage == int(Damage::DataWithoutBackup))
            QFile::remove(safefile::backupPath(data));
        // Half the file is kept, which the rows expect to fail to parse; a 1000-byte data.xml
        // would become its first 500 bytes.
        fixtures::writeAll(data, good.left(good.size() / 2));
    }
    // Declared outside the block below so that the lock stays held until the test function
    // returns, after the start has been checked.
    std::unique_ptr<DataFolderLock> otherCopy;
    if (damage == int(Damage::Locked)) {
        otherCopy = std::make_unique<DataFolderLock>(folder.path());
        QVERIFY(otherCopy->tryLock());
        // Our start-up makes a second lock object on the same file in this process; QLockFile
        // sees the lock held (tryLock of another object fails) as long as the first one holds it.
    }

    // Answers are queued in the order the prompts are expected: the given replies to questions
    // first, then one mrOk for each remaining prompt. With empty hello, answers is empty and
    // prompts has one entry, so a single mrOk is queued.
    ScopedPrompter prompter;
    for (int a : answers)
        prompter->answer(ModalResult(a));
    for (qsizetype i = answers.size(); i < prompts.size(); ++i)
        prompter->answer(mrOk); // the error boxes
    QList<UpdateOffer> offers;
    // Each offer passed to the update hook is recorded; the hook is cleared again after the start
    // so later tests do not add to this list.
    SetUpdateWindowHook([&](const UpdateOffer &offer) { offers << offer; });

    {
        // The start lives in its own block so that its window, context and folder lock are
        // released before the files and prompts are checked.
        LedgrinStartup startup(folder.path());
        const bool shown = startup.start(arguments);
        QCOMPARE(shown, window);
        QCOMPARE(startup.exitCode(), exitCode);
        // start(), exitCode() and mainWindow() must agree: a window exists exactly in the rows
        // that expect start() to return true.
        QCOMPARE(startup.mainWindow() != nullptr, window);
        if (window) {
            QVERIFY(startup.mainWindow()->isVisible());
            QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("DE Rirededadar"));
            QVERIFY(startup.mainWindow()->windowTitle().startsWith(QString::fromUtf8("ES veiðuváttan ")));
            // The small certificate set holds eight certificates, the same number the version
            // report gives as certcount.
            QCOMPARE(startup.context()->Certificates().Count(), 8);
        }
    }
    SetUpdateWindowHook({});

    // Prompts are matched by position, and each expected text needs only to appear somewhere in
    // the prompt shown.
    QCOMPARE(prompter->seen.size(), prompts.size());
    for (int i = 0; i < prompts.size(); ++i)
        QVERIFY2(prompter->seen[i].text.contains(prompts[i]), qPrintable(prompter->seen[i].text));
    // The prompter's unexpected counter must stay zero in every row.
    QCOMPARE(prompter->unexpected, 0);
    if (damage == int(Damage::DataWithBackup) || damage == int(Damage::DataWithoutBackup)) {
        // The first prompt must name data.xml by its path with the platform's separators.
        QVERIFY(prompter->seen[0].text.contains(QDir::toNativeSeparators(data)));
        // Nothing is lost: a refused or impossible restore leaves the damaged file as it was.
        if (!window)
            QCOMPARE(fixtures::readAll(data), good.left(good.size() / 2));
        else
            QCOMPARE(fixtures::readAll(data), good);
    }
    // Every end after an error is announced in an error box (or the restore question before it).
    if (exitCode != 0)
        QVERIFY(prompter->seen.last().kind == PromptKind::Error || prompter->seen.last().kind == PromptKind::Confirmation);

    // The version report counts as sent when any recorded request used the
    // ChkLedgrinSystemVersionNumber method.
    bool sent = false;
    for (const SoapServerRequest &r : market.requests())
        sent = sent || r.method == QLatin1String("ChkLedgrinSystemVersionNumber");
    QCOMPARE(sent, reportSent);
    QCOMPARE(offers.size(), updateOffered ? 1 : 0);
    // The offer must carry the url, dltype and msg of this test's scenario unchanged, with force
    // false.
    if (updateOffered) {
        QCOMPARE(offers[0].url, QStringLiteral("http://127.0.0.1/Ledgrin"));
        QCOMPARE(offers[0].dltype, QStringLiteral("DOWNLOAD"));
        QCOMPARE(offers[0].msg, QString::fromUtf8("Nýggj útgáva"));
        QVERIFY(!offers[0].force);
    }
}

void TestStartup::versionReportAsReceived()
{
    ProgramFolder folder;
    MarketService market;
    QString error;
    // A scenario with only a hello; the test reads the report the market received.
    QVERIFY(market.loadScenario(QJsonObject{{"hello", "x"}}, &error));
    QVERIFY(market.listen(0));
    certfixture::prepareFolderForWindow(folder.path());
    certfixture::writeCertificates(folder.path(), certfixture::smallSet());
    {
        CertContext context(folder.path());
        context.Settings().SetKavrinUrl(market.url());
    }
    ScopedPrompter prompter;
    LedgrinStartup startup(folder.path());
    // Without /startup the start ends quietly with code 0 after the report has gone out.
    QVERIFY(!startup.start({"/usr:1234", "/name:Jóan við Á Þór"}));
    QCOMPARE(startup.exitCode(), 0);

    QString report;
    // When the method appears more than once, the VersionInfo of the last such request is kept.
    for (const SoapServerRequest &r : market.requests())
        if (r.method == QLatin1String("ChkLedgrinSystemVersionNumber"))
            report = r.arg(QStringLiteral("VersionInfo"));
    // The report declares ISO-8859-1 and opens with a req element that has attributes.
    QVERIFY(report.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><req ")));
    // Characters outside Latin-1 travel as references.
    QVERIFY(report.contains(QStringLiteral("&#222;")) || report.contains(QString::fromUtf8("Þ")));
    QDomDocument doc;
    QVERIFY(doc.setContent(report));
    const QDomElement req = doc.documentElement();
    QCOMPARE(req.tagName(), QStringLiteral("req"));
    QCOMPARE(req.attribute("buildno"), QStringLiteral("1"));
    QCOMPARE(req.attribute("log"), QStringLiteral("yes"));
    // The small set splits as 3 open, 2 waiting, 2 rejected and 1 confirmed, which adds up to the
    // 8 in certcount.
    QCOMPARE(req.attribute("certcount"), QStringLiteral("8"));
    QCOMPARE(req.attribute("opencount"), QStringLiteral("3"));
    QCOMPARE(req.attribute("waitcount"), QStringLiteral("2"));
    QCOMPARE(req.attribute("rejectcount"), QStringLiteral("2"));
    QCOMPARE(req.attribute("confcount"), QStringLiteral("1"));
    QCOMPARE(req.attribute("kavrinid"), QStringLiteral("1234"));
    QCOMPARE(req.attribute("kavrinname"), QString::fromUtf8("Jóan við Á Þór"));
    // datafilesize must equal the size of data.xml on disk when the checks run.
    QCOMPARE(req.attribute("datafilesize"), QString::number(QFileInfo(folder.file("data.xml")).size()));
    QVERIFY(!req.attribute("computername").isEmpty());
    QVERIFY(!req.attribute("os").isEmpty());
    // The attributes in their fixed order.
    QStringList order;
    // QXmlStreamReader reports attributes in the order they are written, which a QDomElement does
    // not promise.
    QXmlStreamReader r(report);
    // The empty loop skips the declaration and stops at the first start element, req, or at the
    // end of the text.
    while (r.readNext() != QXmlStreamReader::StartElement && !r.atEnd()) {
    }
    for (const QXmlStreamAttribute &a : r.attributes())
        order << a.name().toString();
    QCOMPARE(order, (QStringList{"buildno", "log", "certcount", "opencount", "waitcount", "rejectcount", "confcount",
                                 "computername", "username", "ip", "kavrinid", "kavrinname", "datafilesize", "os"}));
}

void TestStartup::versionAnswerReading_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<bool>("force");
    // Only the exact lowercase value "yes" counts. forceupdate is read on its own, so the second
    // row expects force true even though no new version is offered.
    QTest::newRow("yes and forced") << "<a newveravailabe=\"yes\" forceupdate=\"yes\" newverurl=\"u\"/>" << true << true;
    QTest::newRow("YES in capitals is no") << "<a newveravailabe=\"YES\" forceupdate=\"yes\"/>" << false << true;
    QTest::newRow("missing attributes") << "<a/>" << false << false;
}

void TestStartup::versionAnswerReading()
{
    QFETCH(QString, answer);
    QFETCH(bool, offered);
    QFETCH(bool, force);
    const UpdateOffer offer = ReadVersionAnswer(answer);
    QCOMPARE(offer.newVersion, offered);
    QCOMPARE(offer.force, force);
    // Text that is not XML at all must throw EAppError instead of returning an empty offer.
    QVERIFY_THROWS_EXCEPTION(EAppError, ReadVersionAnswer(QStringLiteral("not xml")));
}

void TestStartup::unhandledErrors_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown"); // empty: nothing shown
    // The kinds map to the throws below: 0 EAbort, 1 EACCES, 2 ENOENT, 3 and 5 EAppError, and 4
    // falls to the default, which throws a plain int.
    QTest::newRow("abort: silent") << 0 << "";
    QTest::newRow("access denied: silent") << 1 << "";
    QTest::newRow("another system error: its message") << 2 << "no such file";
    QTest::newRow("a field check: its Faroese text") << 3 << QString::fromUtf8("Navn skal ásetast");
    QTest::newRow("not even an exception") << 4 << QString::fromUtf8("Ókendur feilur");
    // The English system reason at the end of the message is expected in Faroese, while the text
    // before it stays as thrown.
    QTest::newRow("the system's reason inside: in Faroese")
        << 5 << QString::fromUtf8("ikki ber til at fáa samband við http://127.0.0.1:9/: sambandið varð noktað");
}

void TestStartup::unhandledErrors()
{
    QFETCH(int, kind);
    QFETCH(QString, shown);
    ScopedPrompter prompter;
    // An answer is queued only in rows that expect a box, so the silent rows show nothing to
    // answer.
    if (!shown.isEmpty())
        prompter->answer(mrOk);
    try {
        switch (kind) {
        case 0: throw EAbort();
        case 1: throw std::system_error(EACCES, std::generic_category(), "denied");
        case 2: throw std::system_error(ENOENT, std::generic_category(), "no such file");
        case 3: throw EAppError(QString::fromUtf8("Navn skal ásetast"));
        case 5: throw EAppError(QString::fromUtf8("ikki ber til at fáa samband við http://127.0.0.1:9/: Connection refused"));
        default: throw 42;
        }
    } catch (...) {
        // Called inside the handler, where the exception just thrown is still the current one.
        ShowUnhandledError();
    }
    QCOMPARE(prompter->seen.size(), shown.isEmpty() ? 0 : 1);
    if (!shown.isEmpty()) {
        QVERIFY(prompter->seen[0].text.contains(shown));
        // Every box shown this way carries the caption Feilboð and is of the Error kind.
        QCOMPARE(prompter->seen[0].caption, QString::fromUtf8("Feilboð"));
        QCOMPARE(prompter->seen[0].kind, PromptKind::Error);
    }
}

void TestStartup::damagedDataKinds_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason"); // empty: the file reads, the window opens
    QTest::newRow("an infinite weight") << "INF" << "'INF' is not a valid floating point value";
    QTest::newRow("a weight that is no number") << "NAN" << "'NAN' is not a valid floating point value";
    QTest::newRow("a document type with entities") << "DTD" << QString::fromUtf8("DTD-yvirlýsingar eru ikki loyvdar");
    // A duplicated certificate does not stop the start; both copies are loaded, so the count rises
    // from 8 to 9.
    QTest::newRow("one id twice: logged, both kept") << "twice" << "";
    // Missing, with its backup beside it: a lost file, not a damaged one.
    QTest::newRow("missing") << "missing" << QString::fromUtf8("er ikki til.");
}

void TestStartup::damagedDataKinds()
{
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    ProgramFolder folder;
    MarketService market;
    prepareStart(folder, market);
    const QString data = folder.file("data.xml");
    QByteArray bytes = fixtures::readAll(data);
    // A backup of the intact file sits beside data.xml in every row, so each damaged start offers
    // a restore.
    fixtures::writeAll(safefile::backupPath(data), bytes);
    if (damage == "DTD") {
        // The DOCTYPE goes right after the XML declaration, two bytes past the start of "?>".
        const qsizetype afterDeclaration = bytes.indexOf("?>") + 2;
        // Entity b expands to five copies of the ten-letter entity a, fifty letters in all.
        bytes.insert(afterDeclaration, "\n<!DOCTYPE data [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>");
        // QByteArray::replace changes every remark element, so each one refers to the entity.
        bytes.replace("<remark>", "<remark>&b;");
    } else if (damage == "twice") {
        // The first certificate element is copied whole, from its opening tag to the end of its
        // closing tag.
        const qsizetype start = bytes.indexOf("<certificate ");
        const qsizetype end = bytes.indexOf("</certificate>", start) + qsizetype(qstrlen("</certificate>"));
        QByteArray copy = bytes.mid(start, end - start);
        // In the copy a number="9" becomes 99, which is the number the expected warning names.
        copy.replace("number=\"9\"", "number=\"99\"");
        bytes.insert(end, "\n    " + copy);
    } else {
        // The INF and NAN rows, and the missing row, overwrite the text of the first weight
        // element; for missing this is harmless because the file is removed below.
        const qsizetype weight = bytes.indexOf("<weight>") + qsizetype(qstrlen("<weight>"));
        bytes.replace(weight, bytes.indexOf("</weight>", weight) - weight, damage.toLatin1());
    }
    // For missing only data.xml is deleted, and its backup stays beside it.
    if (damage == "missing")
        QVERIFY(QFile::remove(data));
    else
        fixtures::writeAll(data, bytes);

    ScopedPrompter prompter;
    // With a reason, one question is expected and answered No; without one, the duplicate warning
    // must be logged, or QTest fails the row.
    if (!reason.isEmpty())
        prompter->answer(mrNo); // the backup is offered; the user keeps the file as it is
    else
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("more than once.*number 99")));
    {
        LedgrinStartup startup(folder.path());
        // start() returns true exactly in the row without a reason, the one that opens the window.
        QCOMPARE(startup.start(FromBidmoor), reason.isEmpty());
        if (reason.isEmpty()) {
            QCOMPARE(startup.context()->Certificates().Count(), 9);
        } else {
            QCOMPARE(startup.exitCode(), 1);
            QCOMPARE(prompter->seen.size(), 1);
            QCOMPARE(prompter->seen[0].kind, PromptKind::Confirmation);
            QVERIFY2(prompter->seen[0].text.contains(QDir::toNativeSeparators(data)), qPrintable(prompter->seen[0].text));
            QVERIFY2(prompter->seen[0].text.contains(reason), qPrintable(prompter->seen[0].text));
            QVERIFY(prompter->seen[0].text.contains(QString::fromUtf8("Eitt trygdaravrit av henni er til")));
            // The question mentions the damaged file only when the file is there, not for a
            // missing one.
            QCOMPARE(prompter->seen[0].text.contains(QString::fromUtf8("Skadda fílan")), damage != "missing");
        }
    }
    QCOMPARE(prompter->unexpected, 0);
    // The start leaves the file untouched: still absent when it was missing, otherwise byte for
    // byte what was written.
    if (damage == "missing")
        QVERIFY(!QFile::exists(data));
    else
        QCOMPARE(fixtures::readAll(data), bytes);
}

void TestStartup::oddThingWhereAFileBelongs_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("restore"); // its backup is there and the user takes it
    // Every named file is crossed with every odd kind, with no backup to take; the two rows after
    // the loop add the restore case.
    for (const char *name : {"data.xml", "settings_es_cert.xml", "signature.xml", "signatureuser.xml", "seq.xml",
                             "seq.lock", "Ledgrin.lock"})
        for (oddfiles::Kind kind : oddfiles::AllKinds)
            QTest::addRow("%s: %s", name, oddfiles::name(kind)) << QString::fromLatin1(name) << int(kind) << false;
    QTest::newRow("data.xml: named pipe, backup restored") << "data.xml" << int(oddfiles::Kind::Pipe) << true;
    QTest::newRow("signature.xml: folder, backup restored") << "signature.xml" << int(oddfiles::Kind::Folder) << true;
}

void TestStartup::oddThingWhereAFileBelongs()
{
    // The start names the file and why, never blocks on it nor reads it without end, and leaves
    // it where it is (or, when the user takes the backup, beside the restored file).
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(bool, restore);
    ProgramFolder folder;
    MarketService market;
    prepareStart(folder, market);
    {
        CertContext context(folder.path());
        // Loading all data and drawing one number makes the seq files exist, so they can be
        // replaced like the others.
        context.LoadAllData();
        context.Seq().NextCertNumber(); // seq.xml and its lock are there too
    }
    const QString path = folder.file(name);
    const QString bak = safefile::backupPath(path);
    // The backup's bytes come from the existing backup when there is one, otherwise from the file
    // itself.
    const QByteArray backup = fixtures::readAll(QFile::exists(bak) ? bak : path);
    // The real file goes in every row; its backup is written again only when a restore is wanted
    // and removed otherwise.
    QFile::remove(path);
    if (restore)
        fixtures::writeAll(bak, backup);
    else
        QFile::remove(bak);
    QString error;
    // The odd thing is created where the file was, and the helper's reason is shown if that fails.
    QVERIFY2(oddfiles::make(oddfiles::Kind(kind), path, &error), qPrintable(error));

    ScopedPrompter prompter;
    // One answer in each row: mrYes to the restore question, or mrOk to the error box.
    prompter->answer(restore ? mrYes : mrOk);
    {
        // The watch is created before the start, and its firing is taken to mean that the start
        // blocked on the named pipe at this path.
        PipeWatch watch({path});
        LedgrinStartup startup(folder.path());
        const bool shown = startup.start(FromBidmoor);
        QVERIFY2(!watch.fired(), "blocked on the named pipe");
        QCOMPARE(shown, restore);
        QCOMPARE(startup.exitCode(), restore ? 0 : 1);
    }
    QCOMPARE(prompter->seen.size(), 1);
    const QString text = prompter->seen[0].text;
    QCOMPARE(prompter->seen[0].kind, restore ? PromptKind::Confirmation : PromptKind::Error);
    // Named once (the restore question names the backup beside it).
    QString withoutBackup = text;
    withoutBackup.remove(QDir::toNativeSeparators(bak));
    QVERIFY2(withoutBackup.count(QDir::toNativeSeparators(path)) == 1, qPrintable(text));
    QVERIFY2(text.contains(oddfiles::reasonWord(oddfiles::Kind(kind))), qPrintable(text));
    QCOMPARE(prompter->unexpected, 0);
    if (!restore) {
        QVERIFY(oddfiles::stillThere(oddfiles::Kind(kind), path));
    } else {
        QCOMPARE(fixtures::readAll(path), backup);
        // System and Hidden are included so that pipes and other entries that are not regular
        // files are listed too.
        const QStringList aside = QDir(folder.path()).entryList({name + QStringLiteral(".damaged-*")},
                                                                QDir::AllEntries | QDir::System | QDir::Hidden);
        QCOMPARE(aside.size(), 1);
        // The odd thing, moved aside under a .damaged- name, must still be the same kind of thing.
        QVERIFY(oddfiles::stillThere(oddfiles::Kind(kind), folder.file(aside.first())));
    }
}

void TestStartup::updateEndingTheProgramEndsTheStart()
{
    // The window of a compulsory update closed, or a new program put in place: the exit is asked
    // for before the main event loop runs, and the start ends there with code 0.
    ProgramFolder folder;
    MarketService market;
    // A newer build with force set, so the update hook is called during the start.
    prepareStart(folder, market, 100000, true);
    ScopedPrompter prompter;
    // Records the exit codes that are requested while the start runs.
    ScopedExit exit;
    QList<UpdateOffer> offers;
    SetUpdateWindowHook([&](const UpdateOffer &offer) {
        offers << offer;
        // The hook asks for exit code 0 from inside the start, before the main window is made.
        ExitHandler::current().exit(0);
    });
    {
        LedgrinStartup startup(folder.path());
        QVERIFY(!startup.start(FromBidmoor));
        QCOMPARE(startup.exitCode(), 0);
        QVERIFY(!startup.mainWindow());
    }
    SetUpdateWindowHook({});
    QCOMPARE(offers.size(), 1);
    QVERIFY(offers[0].force);
    // Exactly one exit, with code 0, and no box shown along the way.
    QCOMPARE(exit->codes, QList<int>{0});
    QVERIFY(prompter->seen.isEmpty());
}

// QTEST_MAIN creates the application object and runs the slots; the moc include is needed because
// the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
