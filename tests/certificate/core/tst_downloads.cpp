// The market downloads of the catch-certificate program: what they send, how they read the three
// answers into records, and that every failure gives one error box and no list.
#include "certificate/core/CertDownloads.h"
#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_datetime.h"
#include "standins/soapserver/soapserver.h"
#include "support/testdoubles.h"
#include "platform/ServiceInterfaceKavrin.h"
#include "shared/xmlguard.h"

#include "shared/peakmemory.h"

#include <QDomDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

const QString kPath = QStringLiteral("/kavrin/webservice.exe/soap/IServiceInterface");
// The SOAP namespace the server is built with; saleDataRequestSendsWholeDays expects it both as
// the request's namespace and as the prefix of its SOAPAction.
const QString kNs = QStringLiteral("urn:serviceInterface-IServiceInterface");

// Builds one sale row whose eight identifying fields are fixed (ship 101, sale 7, landing 70,
// buyer 1234, fish 1 and so on) and appends the given fields after them. Tests that need another
// sample value strip "<sample>0</sample>" from the result with replace and pass their own sample
// instead.
QString row(const QString &fields)
{
    return QStringLiteral("<row><shipid>101</shipid><saleid>7</saleid><landingid>70</landingid><catchlineid>1</catchlineid>"
                          "<lotid>11</lotid><sample>0</sample><buyerid>1234</buyerid><fishid>1</fishid>%1</row>").arg(fields);
}

// Returns the text unchanged, so the Parse* calls below get the answer text exactly as written.
QString doc(const QString &text)
{
    return text;
}

} // namespace

// Each test slot runs between init and cleanup, so every test gets a fresh server, an empty answer
// table and a fresh prompter.
class TestDownloads : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void saleRowsReadWithTheirConversions();
    void saleDataWithoutRowsIsEmpty();
    void suppliersAndSpecies();
    void saleDataRequestSendsWholeDays();
    void failuresShowOneBoxAndGiveNoList_data();
    void failuresShowOneBoxAndGiveNoList();
    void standinAnswersEndToEnd();
    void largestSaleDataStaysInItsMemory_data();
    void largestSaleDataStaysInItsMemory();

private:
    SoapHttpServer *m_server = nullptr;
    // Answer text per SOAP method name. A method with no entry is answered with an empty string,
    // because QHash::value returns a default QString.
    QHash<QString, QString> m_answers;
    // Records every prompt the code under test shows, in seen, and supplies the canned answers the
    // tests set.
    ScopedPrompter *m_prompter = nullptr;
};

void TestDownloads::init()
{
    m_server = new SoapHttpServer(kPath, kNs);
    // Port 0 lets the system pick a free port, so tests read the address back through url() and
    // never hard-code it.
    QVERIFY(m_server->listen(0));
    m_answers.clear();
    // The handler looks answers up by r.method at request time, so answers inserted after init are
    // still served.
    m_server->setHandler([this](const SoapServerRequest &r) { return m_answers.value(r.method); });
    m_prompter = new ScopedPrompter;
}

void TestDownloads::cleanup()
{
    delete m_prompter;
    delete m_server;
    // saleRowsReadWithTheirConversions sets a Faroese default locale. Without this reset, every
    // later test would run under it.
    QLocale::setDefault(QLocale::c());
}

// Three rows are separated by a comment, stray text and a processing instruction; the count of 3
// shows that the reader skips every node that is not a row.
void TestDownloads::saleRowsReadWithTheirConversions()
{
    // Numbers read with "." whatever the user's locale says.
    QLocale::setDefault(QLocale(QLocale::Faroese, QLocale::FaroeIslands));
    // The first row carries every optional field. The second drops sample 0 for sample 1 and has a
    // blank licensid. The third has only sample 2 and no saletype.
    const QString answer =
        "<?xml version=\"1.0\"?><saledata><!-- day one -->"
        + row("<saledate>2010-05-12T14:03:09</saledate><saletype>G</saletype><licensid>7701</licensid>"
              "<licensvalidto>2011-12-31</licensvalidto><catchstart></catchstart><logbookid> 950 </logbookid>"
              "<master>Jógvan á Lakjuni</master><weight>1234.5</weight><price>21.75</price><area>Vb</area>"
              "<management>Føroyar</management>")
        + "text between rows" + row("<saletype>g</saletype><licensid>  </licensid><sample>1</sample>").replace("<sample>0</sample>", "")
        + "<?pi skipped?>" + row("<sample>2</sample>").replace("<sample>0</sample>", "")
        + "</saledata>";
    m_answers.insert("DownloadSaledata", answer);
    // Both callbacks are left empty here; the two TDateTime bounds are only passed through to the
    // request.
    const auto list = DownloadSaleData(m_server->url(), 1234, "pw", 40300, 40330, {}, {});
    QVERIFY(list);
    QCOMPARE(list->Count(), 3);
    // A successful download shows no prompt at all.
    QCOMPARE(m_prompter->get().seen.size(), 0);

    const TSaleData *a = list->GetItem(0);
    QCOMPARE(a->ShipId, 101);
    QCOMPARE(a->SaleId, 7);
    QCOMPARE(a->LandingId, 70);
    QCOMPARE(a->SaleDate, QDateTimeToDateTime(QDate(2010, 5, 12), QTime(14, 3, 9)));
    QCOMPARE(a->SaleType, (unsigned char)0);
    QCOMPARE(a->LicensId, 7701);
    QCOMPARE(a->LicensValidTo, QDateToDateTime(QDate(2011, 12, 31)));
    // An empty catchstart reads as 0.0, the same value as a catchend element that is absent.
    QCOMPARE(a->CatchStart, 0.0);
    QCOMPARE(a->CatchEnd, 0.0);
    // The spaces around 950 are trimmed before the number is read.
    QCOMPARE(a->LogbookId, 950);
    QCOMPARE(a->Master, QStringLiteral("Jógvan á Lakjuni"));
    QCOMPARE(a->Weight, 1234.5);
    QCOMPARE(a->Price, 21.75);
    QCOMPARE(a->Area, QStringLiteral("Vb"));
    QCOMPARE(a->Management, QStringLiteral("Føroyar"));
    QCOMPARE(a->Sample, false);
    QCOMPARE(a->BuyerId, 1234);
    QCOMPARE(a->FishId, 1);
    // A field absent from the row leaves its string empty.
    QVERIFY(a->ProductCode.isEmpty());

    const TSaleData *b = list->GetItem(1);
    QCOMPARE(b->SaleType, (unsigned char)1);   // only "G" is G
    // A licensid of only spaces counts as missing and gives 0, not an error.
    QCOMPARE(b->LicensId, 0);
    QCOMPARE(b->LogbookId, 0);
    QCOMPARE(b->Sample, true);
    // Weight is absent from this row, so it reads as 0.0.
    QCOMPARE(b->Weight, 0.0);

    const TSaleData *c = list->GetItem(2);
    QCOMPARE(c->SaleType, (unsigned char)1);   // no saletype at all
    QCOMPARE(c->Sample, false);                // 2 is not a sample
}

void TestDownloads::saleDataWithoutRowsIsEmpty()
{
    // A saledata element with no rows and a document with no saledata element at all both give a
    // non-null list with zero rows.
    for (const QString &answer : {QStringLiteral("<saledata/>"), QStringLiteral("<x><other>1</other></x>")}) {
        const auto list = ParseSaleData(doc(answer));
        QVERIFY(list);
        QCOMPARE(list->Count(), 0);
    }
    m_answers.insert("DownloadSaledata", "<saledata/>");
    // An empty password and zero dates still produce a request and an empty list, with no prompt.
    const auto list = DownloadSaleData(m_server->url(), 1, "", 0, 0, {}, {});
    QVERIFY(list);
    QCOMPARE(list->Count(), 0);
    QCOMPARE(m_prompter->get().seen.size(), 0);
}

void TestDownloads::suppliersAndSpecies()
{
    const auto suppliers = ParseSuppliers(doc(
        "<any><supplier><id>101</id><name>Norðborg</name><name2>N2</name2><name3>N3</name3><name4>N4</name4>"
        "<officialnumber>KG 690</officialnumber><callsign>OW2171</callsign><over12m>1</over12m>"
        "<homecountry>FO</homecountry></supplier><!-- c --><supplier><id>102</id><over12m>true</over12m></supplier>"
        "<supplier><id>103</id></supplier></any>"));
    // All three suppliers are read, even the one with only an id and the one after a comment.
    QCOMPARE(suppliers->Count(), 3);
    const TSupplier *s = suppliers->FindById(101);
    QVERIFY(s);
    QCOMPARE(QStringList({s->Name, s->Name2, s->Name3, s->Name4, s->OfficialNumber, s->CallSign, s->HomeCountry}),
             QStringList({"Norðborg", "N2", "N3", "N4", "KG 690", "OW2171", "FO"}));
    QVERIFY(s->Over12m);
    // The text "true" does not set Over12m.
    QVERIFY(!suppliers->FindById(102)->Over12m);   // only "1" is over 12 m
    QVERIFY(!suppliers->FindById(103)->Over12m);   // and a missing element is not

    const auto fish = ParseFishNames(doc("<f><fishname><id>1</id><faroesesname>Toskur</faroesesname>"
                                         "<fishgroupid>3</fishgroupid><faocode>COD</faocode></fishname></f>"));
    QCOMPARE(fish->Count(), 1);
    QCOMPARE(fish->GetItem(0)->FaroeseName, QStringLiteral("Toskur"));
    QCOMPARE(fish->GetItem(0)->FishGroupId, 3);
    QCOMPARE(fish->GetItem(0)->FaoCode, QStringLiteral("COD"));
}

// The two bounds carry times of day (13:45:10 and 23:59:59), and both are expected to be sent as
// midnight of their own day, never rounded up to the next day.
void TestDownloads::saleDataRequestSendsWholeDays()
{
    m_answers.insert("DownloadSaledata", "<saledata/>");
    int posts = 0;
    QList<qint64> received;
    const TDateTime from = QDateTimeToDateTime(QDate(2010, 5, 1), QTime(13, 45, 10));
    const TDateTime to = QDateTimeToDateTime(QDate(2010, 5, 31), QTime(23, 59, 59));
    // The first callback runs before each post and also sets a 5 s timeout. The second records the
    // received byte counts.
    const auto list = DownloadSaleData(
        m_server->url(), 1234, "toskur", from, to, [&](SoapClient &c) { ++posts; c.setTimeoutMs(5000); },
        [&](qint64 got, qint64) { received << got; });
    QVERIFY(list);
    // Exactly one post was made, so the download sends a single request and does not retry.
    QCOMPARE(posts, 1);
    QVERIFY(!received.isEmpty());

    // If no request was recorded, value(0) returns a default request, so the comparisons below
    // fail instead of indexing out of range.
    const SoapServerRequest r = m_server->requests().value(0);
    QCOMPARE(r.soapAction, QByteArray("urn:serviceInterface-IServiceInterface#DownloadSaledata"));
    QCOMPARE(r.nameSpace, kNs);
    QCOMPARE(r.method, QStringLiteral("DownloadSaledata"));
    QStringList seen;
    for (const SoapArg &a : r.args)
        seen << a.name + "=" + a.type + ":" + a.text;
    // The arguments are compared as one list, so both their order and their xsd types are part of
    // the expected request.
    QCOMPARE(seen, (QStringList{"BuyerNumber=xsd:int:1234", "Password=xsd:string:toskur",
                                "SaleDateFrom=xsd:string:2010-05-01T00:00:00",
                                "SaleDateTo=xsd:string:2010-05-31T00:00:00"}));
}

// which picks the download to call, failure picks how the server misbehaves, and message is a
// substring the single error box must contain.
void TestDownloads::failuresShowOneBoxAndGiveNoList_data()
{
    QTest::addColumn<QString>("which");   // suppliers, fish, sale
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("message");

    const int none = int(SoapFailureMode::None);
    // Unlike sale data, an empty supplier or fish list is an error: reading the missing id reports
    // an empty string as an invalid integer.
    QTest::newRow("no supplier") << "suppliers" << "<suppliers><!-- none --></suppliers>" << none
                                 << "'' is not a valid integer value";
    QTest::newRow("no species") << "fish" << "<fishnames/>" << none << "'' is not a valid integer value";
    QTest::newRow("second supplier without id") << "suppliers"
                                                << "<s><supplier><id>1</id></supplier><supplier><id>x</id></supplier></s>"
                                                << none << "'x' is not a valid integer value";
    // A bad second row fails the whole download even though the first row was good; no partial
    // list is returned.
    QTest::newRow("empty sample after a good row") << "sale" << "<d>" + row("") + row("").replace("<sample>0</sample>", "<sample/>") + "</d>"
                                                   << none << "'' is not a valid integer value";
    QTest::newRow("bad date") << "sale" << "<d>" + row("<saledate>12-05-2010</saledate>") + "</d>" << none
                              << "'12-05-2010' is not a valid date and time";
    // A comma decimal with a dot grouping separator is rejected, not read under some locale.
    QTest::newRow("bad weight") << "sale" << "<d>" + row("<weight>1.234,5</weight>") + "</d>" << none
                                << "'1.234,5' is not a valid floating point value";
    // 1e308 is a valid number but fails a separate bound check on weight, which has its own
    // message.
    QTest::newRow("weight beyond all bounds") << "sale" << "<d>" + row("<weight>1e308</weight>") + "</d>" << none
                                              << QString::fromUtf8("'1e308' er ikki ein gild vekt");
    QTest::newRow("infinite weight") << "sale" << "<d>" + row("<weight>INF</weight>") + "</d>" << none
                                     << "'INF' is not a valid floating point value";
    // The document is rejected because of its DTD, before the entity is used in id.
    QTest::newRow("a document type with entities")
        << "fish" << "<!DOCTYPE f [<!ENTITY a \"aaaaaaaa\">]><fishnames><fishname><id>&a;</id></fishname></fishnames>"
        << none << QString::fromUtf8("DTD-yvirlýsingar eru ikki loyvdar");
    QTest::newRow("answer not xml") << "fish" << "<fishnames><fishname>" << none << QString::fromUtf8("Svarið frá Kavrin er ikki XML");
    // An empty body is reported with the same message as unclosed XML.
    QTest::newRow("empty answer") << "suppliers" << "" << int(SoapFailureMode::Empty) << QString::fromUtf8("Svarið frá Kavrin er ikki XML");
    // The fault text set in failureShowOneBoxAndGiveNoList starts with "Invalid buyer", which is
    // all this row checks.
    QTest::newRow("soap fault") << "sale" << "" << int(SoapFailureMode::Fault) << "Invalid buyer";
    QTest::newRow("http 500") << "suppliers" << "" << int(SoapFailureMode::Http500) << QString::fromUtf8("HTTP støða 500");
    QTest::newRow("malformed envelope") << "fish" << "" << int(SoapFailureMode::Malformed) << QString::fromUtf8("óskilligt svar");
    // The server delays longer than the 200 ms client timeout that shortWait sets, so the message
    // names 0.2 seconds.
    QTest::newRow("time-out") << "sale" << "" << int(SoapFailureMode::Delay) << QString::fromUtf8("einki svar eftir 0.2 sekund");
}

void TestDownloads::failuresShowOneBoxAndGiveNoList()
{
    QFETCH(QString, which);
    QFETCH(QString, answer);
    QFETCH(int, failure);
    QFETCH(QString, message);
    // Maps each row's download to the SOAP method name the server answers, so the answer is stored
    // under the name the request will use.
    const QString method = which == "suppliers" ? "getSuppliers" : which == "fish" ? "getFishNames" : "DownloadSaledata";
    m_answers.insert(method, answer);
    // "*" applies the failure mode to every method, so the choice of download does not change how
    // the server fails.
    m_server->setFailure("*", {SoapFailureMode(failure), 3000, "Invalid buyer number or password"});
    m_prompter->get().answer(mrOk);
    const SoapBeforePost shortWait = [](SoapClient &c) { c.setTimeoutMs(200); };

    // gotList starts true, so the check below passes only if the chosen download really returned
    // no list.
    bool gotList = true;
    if (which == "suppliers")
        gotList = bool(DownloadSuppliers(m_server->url(), shortWait, {}));
    else if (which == "fish")
        gotList = bool(DownloadFishNames(m_server->url(), shortWait, {}));
    else
        gotList = bool(DownloadSaleData(m_server->url(), 1234, "pw", 40300, 40330, shortWait, {}));
    QVERIFY(!gotList);

    const auto &seen = m_prompter->get().seen;
    // Exactly one box is shown, even when the failure passes through several layers.
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].kind, PromptKind::Error);
    QCOMPARE(seen[0].caption, QStringLiteral("Feilboð"));
    QVERIFY2(seen[0].text.contains(message), qPrintable(seen[0].text));
    // No prompt appeared beyond those the prompter was told to answer.
    QCOMPARE(m_prompter->get().unexpected, 0);
}

void TestDownloads::standinAnswersEndToEnd()
{
    // The market stand-in program with its demo scenario.
    QProcess market;
    // Both TESTDATA_DIR and STANDIN_BIN_DIR must be set in the environment for this test to find
    // the scenario and the program.
    const QString scenario = QDir::cleanPath(qEnvironmentVariable("TESTDATA_DIR") + "/../../resources/standins/market-demo.json");
    market.start(qEnvironmentVariable("STANDIN_BIN_DIR") + "/market-service", {"--scenario", scenario, "--port", "0"});
    QVERIFY(market.waitForStarted(5000));
    QByteArray out;
    // Reads standard output until its first full line arrives, or until no output comes for 5 s;
    // that line carries the chosen port.
    while (!out.contains('\n') && market.waitForReadyRead(5000))
        out += market.readAllStandardOutput();
    const auto m = QRegularExpression("listening on 127\\.0\\.0\\.1:(\\d+)").match(QString::fromLatin1(out));
    // If no port was printed, the program's standard error becomes the failure message.
    QVERIFY2(m.hasMatch(), market.readAllStandardError().constData());
    const QString url = "http://127.0.0.1:" + m.captured(1) + kPath;

    const auto suppliers = DownloadSuppliers(url, {}, {});
    const auto fish = DownloadFishNames(url, {}, {});
    const auto sales = DownloadSaleData(url, 1234, "toskur", QDateToDateTime(QDate(2026, 12, 1)),
                                        QDateToDateTime(QDate(2026, 12, 31)), {}, {});
    // The process is stopped before any check, so a failing QVERIFY, which returns at once, cannot
    // leave it running.
    market.kill();
    market.waitForFinished(5000);
    QVERIFY(suppliers && fish && sales);
    QCOMPARE(m_prompter->get().seen.size(), 0);
    QCOMPARE(suppliers->Count(), 5);
    QCOMPARE(fish->Count(), 7);
    QCOMPARE(sales->Count(), 5);
    // Every sale must refer to a downloaded supplier and fish and belong to the buyer that made
    // the request.
    for (const TSaleData *d : *sales) {
        QVERIFY(suppliers->FindById(d->ShipId));
        QVERIFY(fish->FindById(d->FishId));
        QCOMPARE(d->BuyerId, 1234);
    }
    const TSaleData *first = sales->GetItem(0);
    QCOMPARE(first->Weight, 1250.5);
    QCOMPARE(first->SaleDate, QDateTimeToDateTime(QDate(2026, 12, 7), QTime(6, 30)));
    QCOMPARE(first->SaleType, (unsigned char)0);
    QCOMPARE(sales->GetItem(2)->SaleType, (unsigned char)1);
    QVERIFY(suppliers->FindById(101)->Over12m);
    QVERIFY(!suppliers->FindById(103)->Over12m);
    QCOMPARE(fish->FindById(2)->FaroeseName, QStringLiteral("Hýsa"));
}

// The sale lines of a hundred days are read into records as they come, never as a tree: the
// largest answer the method admits, in the shapes that cost most, is read under 256 MB (its own
// text counted).
void TestDownloads::largestSaleDataStaysInItsMemory_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("rows");
    const QString method = QStringLiteral("DownloadSaledata");
    // The node bound this method's answers may not exceed, taken from the service interface
    // itself.
    const qint64 nodes = IServiceInterfaceKavrin::answerBounds(method).maxNodes;
    const QString least = row(QString());  // the required fields alone: 17 nodes
    // One node is kept for the root element. If maxNodes were 1000, (1000 - 1) / 17 = 58 rows
    // would give 986 row nodes plus the root, 987 in all.
    QTest::newRow("rows of their required fields up to the node bound")
        << QStringLiteral("<d>") + least.repeated((nodes - 1) / 17) + QStringLiteral("</d>") << int((nodes - 1) / 17);
    // The answer travels as text in the envelope, so its own size is under the method's cap.
    QTest::newRow("one text up to the cap")
        << QStringLiteral("<d>") + row(QStringLiteral("<master>") + QString(16 << 20, QLatin1Char('x')) + QStringLiteral("</master>"))
               + QStringLiteral("</d>")
        << 1;
    // The row carries typical optional fields to give a realistic shape at volume.
    QTest::newRow("real: 20,000 sale lines")
        << QStringLiteral("<d>")
               + row(QStringLiteral("<saledate>2010-05-12T14:03:09</saledate><saletype>G</saletype><master>J\u00f3gvan</master>"
                                    "<weight>1234.5</weight><price>21.75</price><area>Vb</area>"))
                     .repeated(20000)
               + QStringLiteral("</d>")
        << 20000;
}

void TestDownloads::largestSaleDataStaysInItsMemory()
{
    QFETCH(QString, answer);
    QFETCH(int, rows);
    // A QString holds two bytes per UTF-16 unit, so this is the answer's own size in MB. For the
    // 16 << 20 character row it is about 32, which leaves 224 MB for parsing.
    const qint64 textMb = qint64(answer.size()) * 2 >> 20;
    // Called before the meter is made, so the meter's starting point follows it.
    xmlguard::releaseFreedMemory();
    const peakmemory::Meter meter;
    {
        // The list is destroyed at the closing brace, before the peak is checked.
        const auto list = ParseSaleData(answer);
        QCOMPARE(list->Count(), rows);
    }
    // The bound is 256 MB less the answer text already held, so only the growth from parsing is
    // limited.
    QVERIFY2(meter.below(256 - textMb), qPrintable(QStringLiteral("%1 MB besides the answer's %2 MB").arg(meter.growthMb()).arg(textMb)));
}

// Runs the test object without a GUI application.
QTEST_GUILESS_MAIN(TestDownloads)
#include "tst_downloads.moc"
