// The inspection stand-in in-process: uploads checked and kept by request id, answers for a period
// confirmed or rejected as the scenario says, with authority data and JPEG pictures.
#include "standins/fve_service/fveservice.h"
#include "platform/soapclient.h"

#include <QDomDocument>
#include <QImage>
#include <QtTest>

namespace {

// Drives the inspection service in-process over SOAP: each test gets a fresh service loaded with a
// scenario (one valid user key, one refused request id, one id answered as rejected, authority and
// rejection texts), a clock read from m_now, and a client bound to the service's own URL. Uploads
// go through UploadLedgrin and downloads through DownloadLedgrinValidation, both sending the
// interface info in kFve. The tests then check the service's kept requests or parse the download's
// XML with QDomDocument. Because the clock lambda reads m_now on every call, assigning m_now
// between calls moves the service's time, which is how registration times and document numbers are
// checked.
const SoapInterfaceInfo kFve{QStringLiteral("urn:ServiceInterface-FVEServiceInterface"),
                             QStringLiteral("urn:ServiceInterface-FVEServiceInterface#%operationName%")};

// Builds the smallest certrequest the tests upload: only the id attribute varies, so the cases
// that compare kept XML or response ids differ by id alone.
QString request(const QString &id)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><certrequest id=\"%1\" status=\"open\">"
                          "<exportedby><signatureimage extension=\"jpg\" encoding=\"Convert.FromBase64String\"/>"
                          "</exportedby></certrequest>").arg(id);
}

} // namespace

// QtTest runs init before and cleanup after each test function and each data row, so no case sees
// the uploads, scenario changes or clock moves of another.
class TestInspectionService : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void uploadsAreCheckedAndKept_data();
    void uploadsAreCheckedAndKept();
    void answersForAPeriod();
    void answersNeedTheKey();
    void emptyHelloFromTheScenario();
    void documentNumbersAroundTheLogoChange();
    void servesTheSettingsPaths_data();
    void servesTheSettingsPaths();

private:
    QString upload(const QString &key, const QString &xml);
    QString download(const QString &key, const QString &from, const QString &to);

    InspectionService *m_service = nullptr;
    SoapClient *m_client = nullptr;
    // The time the service sees; a new value takes effect at the service's next request, not
    // retroactively.
    QDateTime m_now;
};

void TestInspectionService::init()
{
    // The scenario is loaded before listening, and listen(0) takes any free port, so the client is
    // pointed at url() rather than a fixed port.
    m_service = new InspectionService;
    const QJsonObject scenario{
        {"userKeys", QJsonArray{"KEY-1"}},
        {"refuse", QJsonObject{{"{refused}", "Vessel unknown to the inspection"}}},
        {"answers", QJsonObject{{"{B}", "rejected"}}},
        {"authority", QJsonObject{{"name", "Fiskiveiðieftirlitið"}, {"signedby", "Hanus"}}},
        {"rejectedby", "Rógvi"},
        {"rejectmessage", "Veiðidagbók manglar"},
    };
    QString error;
    // A scenario that fails to load aborts the case with the service's own error text.
    QVERIFY2(m_service->loadScenario(scenario, &error), qPrintable(error));
    m_now = QDateTime(QDate(2010, 5, 12), QTime(16, 45, 0));
    // The lambda captures this; it stays valid because cleanup deletes the service along with the
    // fixture's state.
    m_service->setClock([this] { return m_now; });
    QVERIFY(m_service->listen(0));
    m_client = new SoapClient;
    m_client->setUrl(QUrl(m_service->url()));
    m_client->setTimeoutMs(2000);
}

void TestInspectionService::cleanup()
{
    delete m_client;
    delete m_service;
}

QString TestInspectionService::upload(const QString &key, const QString &xml)
{
    // Returns the SOAP result text: empty for an accepted upload, otherwise a message that starts
    // with the reason.
    return m_client->call(kFve, "UploadLedgrin", {{"UserKey", key}, {"XMLText", xml}});
}

QString TestInspectionService::download(const QString &key, const QString &from, const QString &to)
{
    // Returns the response document as text, parsed by the callers; a wrong key raises a fault
    // here instead of a string.
    return m_client->call(kFve, "DownloadLedgrinValidation", {{"UserKey", key}, {"SentDateFrom", from}, {"SentDateTo", to}});
}

void TestInspectionService::uploadsAreCheckedAndKept_data()
{
    // Each row pairs a key and a document with the expected start of the answer, where empty means
    // accepted.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("answer");
    QTest::newRow("accepted") << "KEY-1" << request("{A}") << "";
    // A key outside the scenario's userKeys fails, and so does the empty key.
    QTest::newRow("wrong key") << "KEY-2" << request("{A}") << "Invalid user key";
    QTest::newRow("empty key") << "" << request("{A}") << "Invalid user key";
    // The id is named in the scenario's refuse map, whose text becomes the whole answer.
    QTest::newRow("refused by scenario") << "KEY-1" << request("{refused}") << "Vessel unknown to the inspection";
    QTest::newRow("not a request") << "KEY-1" << "<certificate id=\"{A}\"/>" << "The request is not a certrequest document with an id";
    QTest::newRow("broken xml") << "KEY-1" << "<certrequest id=\"{A}\"><x></certrequest>" << "The request is not well-formed XML";
}

void TestInspectionService::uploadsAreCheckedAndKept()
{
    QFETCH(QString, key);
    QFETCH(QString, xml);
    QFETCH(QString, answer);
    const QString got = upload(key, xml);
    if (answer.isEmpty())
        QVERIFY2(got.isEmpty(), qPrintable(got));
    else
        QVERIFY2(got.startsWith(answer), qPrintable(got));
    // Only an accepted upload is kept, stamped with the clock's time and holding the exact XML
    // that was sent.
    const auto kept = m_service->keptRequests();
    if (answer.isEmpty()) {
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept[0].id, QStringLiteral("{A}"));
        QCOMPARE(kept[0].time, m_now);
        QCOMPARE(kept[0].xml, xml);
    } else {
        QVERIFY(kept.isEmpty());
    }
    // requests() counts every upload received, accepted or not, so each row sees exactly one
    // because init made a new service.
    QCOMPARE(m_service->requests().size(), 1);
}

void TestInspectionService::answersForAPeriod()
{
    // {A} and {B} go up at the same moment, {C} two days later after the clock is moved.
    QCOMPARE(upload("KEY-1", request("{A}")), QString());
    QCOMPARE(upload("KEY-1", request("{B}")), QString());
    m_now = QDateTime(QDate(2010, 5, 14), QTime(9, 0));
    QCOMPARE(upload("KEY-1", request("{C}")), QString());

    // The whole last day counts, though the dates arrive at midnight.
    QDomDocument doc;
    // From and to are the same midnight, yet both {A} and {B} come back while {C}, uploaded later,
    // does not.
    QVERIFY(doc.setContent(download("KEY-1", "2010-05-12T00:00:00", "2010-05-12T00:00:00")));
    QDomElement a = doc.documentElement().firstChildElement("response");
    QDomElement b = a.nextSiblingElement("response");
    // Exactly two responses, in upload order.
    QVERIFY(b.nextSiblingElement().isNull());

    QCOMPARE(a.attribute("requestid"), QStringLiteral("{A}"));
    QCOMPARE(a.attribute("status"), QStringLiteral("confirmed"));
    // Registered when it was accepted, whatever the time of the download.
    QCOMPARE(a.attribute("regtime"), QStringLiteral("2010-05-12T16:45:00"));
    // documentno is the year, a dash and a running count of confirmed requests: {A} is the first
    // confirmed one, so 1; {B} is rejected and takes no number, so {C} later gets 2.
    QCOMPARE(a.firstChildElement("documentno").text(), QStringLiteral("2010-1"));
    QCOMPARE(a.firstChildElement("authority").firstChildElement("signeddate").text(), QStringLiteral("2010-05-12T16:45:00"));
    const QDomElement authority = a.firstChildElement("authority");
    QCOMPARE(authority.firstChildElement("name").text(), QStringLiteral("Fiskiveiðieftirlitið"));
    QCOMPARE(authority.firstChildElement("signedby").text(), QStringLiteral("Hanus"));
    // Both pictures need a numeric id, the JPEG attributes, and base64 text that decodes to bytes
    // opening with the JPEG start-of-image marker FF D8 and that QImage can load.
    for (const char *name : {"signatureimage", "stamp"}) {
        const QDomElement pic = authority.firstChildElement(name);
        bool ok = false;
        pic.attribute("id").toInt(&ok);
        QVERIFY2(ok, name);
        QCOMPARE(pic.attribute("extension"), QStringLiteral("jpg"));
        QCOMPARE(pic.attribute("encoding"), QStringLiteral("Convert.FromBase64String"));
        const QByteArray jpeg = QByteArray::fromBase64(pic.text().toLatin1());
        QVERIFY2(jpeg.startsWith("\xFF\xD8"), name);
        QVERIFY2(!QImage::fromData(jpeg, "JPG").isNull(), name);
    }

    QCOMPARE(b.attribute("requestid"), QStringLiteral("{B}"));
    // {B} is rejected because the scenario's answers map names it; the rejecter and message come
    // from the scenario and no authority block is written.
    QCOMPARE(b.attribute("status"), QStringLiteral("rejected"));
    QCOMPARE(b.firstChildElement("rejectedby").text(), QStringLiteral("Rógvi"));
    QCOMPARE(b.firstChildElement("rejectmessage").text(), QStringLiteral("Veiðidagbók manglar"));
    QVERIFY(b.firstChildElement("authority").isNull());

    // A period starting after the first day holds only {C}.
    QVERIFY(doc.setContent(download("KEY-1", "2010-05-13T00:00:00", "2010-05-31T00:00:00")));
    const QDomElement c = doc.documentElement().firstChildElement("response");
    QCOMPARE(c.attribute("requestid"), QStringLiteral("{C}"));
    QCOMPARE(c.attribute("regtime"), QStringLiteral("2010-05-14T09:00:00"));
    QCOMPARE(c.firstChildElement("documentno").text(), QStringLiteral("2010-2"));
    QVERIFY(c.nextSiblingElement().isNull());

    // A later download gives the same registration and the same number.
    m_now = QDateTime(QDate(2010, 6, 1), QTime(8, 0));
    QVERIFY(doc.setContent(download("KEY-1", "2010-05-12T00:00:00", "2010-05-12T00:00:00")));
    a = doc.documentElement().firstChildElement("response");
    QCOMPARE(a.attribute("regtime"), QStringLiteral("2010-05-12T16:45:00"));
    QCOMPARE(a.firstChildElement("documentno").text(), QStringLiteral("2010-1"));
}

// Loading a second scenario over init's resets the numbering: documentYear and firstDocumentNumber
// start the count, so three confirmed uploads get 1466, 1467 and 1468 under the scenario's year,
// not the clock's.
void TestInspectionService::documentNumbersAroundTheLogoChange()
{
    // The print-outs change logo after number 1467 of 2013: a scenario can hand out numbers on
    // either side of it.
    QJsonObject scenario{{"userKeys", QJsonArray{"KEY-1"}}, {"documentYear", 2013}, {"firstDocumentNumber", 1466}};
    QString error;
    QVERIFY2(m_service->loadScenario(scenario, &error), qPrintable(error));
    for (const char *id : {"{A}", "{B}", "{C}"}) {
        QCOMPARE(upload("KEY-1", request(id)), QString());
        // One minute per upload keeps all three on the same day the download asks for, with
        // distinct registration times.
        m_now = m_now.addSecs(60);
    }
    QDomDocument doc;
    QVERIFY(doc.setContent(download("KEY-1", "2010-05-12T00:00:00", "2010-05-12T00:00:00")));
    QStringList numbers;
    for (QDomElement e = doc.documentElement().firstChildElement("response"); !e.isNull(); e = e.nextSiblingElement("response"))
        numbers << e.firstChildElement("documentno").text();
    QCOMPARE(numbers, (QStringList{"2013-1466", "2013-1467", "2013-1468"}));
}

// Three URL paths the service must answer on, each reached by a fresh client with the service's
// port spliced in.
void TestInspectionService::servesTheSettingsPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("interface default") << "/fvewebservice/webservice.exe/soap/FVEServiceInterface";
    QTest::newRow("settings file") << "/webservice.exe/soap/IServiceInterface";
    QTest::newRow("settings file's other address") << "/fvewebservice/webservice.exe/soap/IServiceInterface";
}

void TestInspectionService::servesTheSettingsPaths()
{
    QFETCH(QString, path);
    SoapClient client;
    client.setTimeoutMs(2000);
    client.setUrl(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_service->port()).arg(path)));
    // The default hello reply proves the path reached the service.
    QCOMPARE(client.call(kFve, "hello", {}), QStringLiteral("FVE inspection service"));
}

// Downloads check the key as uploads do, but report a wrong key as an ESoapError of kind Fault
// carrying the same text.
void TestInspectionService::answersNeedTheKey()
{
    upload("KEY-1", request("{A}"));
    try {
        download("KEY-9", "2010-05-12T00:00:00", "2010-05-12T00:00:00");
        QFAIL("no fault for a wrong key");
    } catch (const ESoapError &e) {
        QCOMPARE(e.kind(), ESoapError::Fault);
        QCOMPARE(e.message(), QStringLiteral("Invalid user key"));
    }
}

void TestInspectionService::emptyHelloFromTheScenario()
{
    QCOMPARE(m_client->call(kFve, "hello", {}), QStringLiteral("FVE inspection service"));
    QString error;
    // A scenario's failures map sets per-operation behaviour; mode empty makes hello answer an
    // empty string.
    QVERIFY(m_service->loadScenario(QJsonObject{{"failures", QJsonObject{{"hello", QJsonObject{{"mode", "empty"}}}}}}, &error));
    QCOMPARE(m_client->call(kFve, "hello", {}), QString());
    // Setting a failure on the server directly switches hello to a Fault whose message reaches the
    // client as the ESoapError text.
    m_service->server().setFailure("hello", {SoapFailureMode::Fault, 0, "Maintenance"});
    try {
        m_client->call(kFve, "hello", {});
        QFAIL("no fault");
    } catch (const ESoapError &e) {
        QCOMPARE(e.message(), QStringLiteral("Maintenance"));
    }
}

QTEST_GUILESS_MAIN(TestInspectionService)
#include "tst_fve_service.moc"
