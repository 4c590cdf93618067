// The market stand-in in-process: what it answers to each call the programs make, how it checks a
// buyer, which sale rows a period gives, the version answer, and the failures tests switch on.
#include "platform/ServiceInterfaceKavrin.h"
#include "standins/market_service/marketservice.h"

#include <QDir>
#include <QDomDocument>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Built so that each period test has one row just outside each edge: row1 and row2 fall in May
// 2010 for buyer 1234, early is one second before May 1, late is June 1 at midnight, and other
// belongs to buyer 999.
QJsonObject scenario()
{
    QJsonObject row1{{"shipid", 101}, {"saleid", 1}, {"saledate", "2010-05-01T06:30:00"}, {"buyerid", 1234},
                     {"fishid", 1}, {"weight", 1234.5}, {"saletype", "G"}, {"landingid", 100000}};
    QJsonObject row2{{"shipid", 102}, {"saleid", 2}, {"saledate", "2010-05-31T15:00:00"}, {"buyerid", 1234},
                     {"fishid", 2}, {"weight", 10}};
    QJsonObject early{{"shipid", 102}, {"saleid", 3}, {"saledate", "2010-04-30T23:59:59"}, {"buyerid", 1234}};
    QJsonObject late{{"shipid", 102}, {"saleid", 4}, {"saledate", "2010-06-01T00:00:00"}, {"buyerid", 1234}};
    QJsonObject other{{"shipid", 102}, {"saleid", 5}, {"saledate", "2010-05-10T10:00:00"}, {"buyerid", 999}};
    return QJsonObject{
        {"hello", "market here"},
        {"buyers", QJsonArray{QJsonObject{{"number", 1234}, {"password", "toskur"}}}},
        {"suppliers", QJsonArray{QJsonObject{{"id", 101}, {"name", "Norðborg"}, {"over12m", "1"}},
                                 QJsonObject{{"id", 102}, {"name", "Lítla Dímun"}}}},
        {"fishnames", QJsonArray{QJsonObject{{"id", 1}, {"faroesesname", "Toskur"}, {"fishgroupid", 1}, {"faocode", "COD"}}}},
        {"ports", QJsonArray{QJsonObject{{"id", 1}, {"name", "Tórshavn"}}}},
        {"catchmethods", QJsonArray{QJsonObject{{"id", 1}, {"name", "Trol"}}}},
        {"saledata", QJsonArray{row1, row2, early, late, other}},
        {"version", QJsonObject{{"latestBuild", 5}, {"msg", "Nýggj útgáva"}, {"url", "http://127.0.0.1/new.exe"},
                                {"dltype", "REDIRECT"}, {"force", true},
                                {"sha256", "ab12"}}},
    };
}

// A document that does not parse only warns and gives a null element, so later comparisons fail
// with empty lists instead of stopping the test.
QDomElement root(const QString &document)
{
    QDomDocument doc;
    const auto parsed = doc.setContent(document);
    if (!parsed)
        qWarning() << "answer is not XML:" << document.left(200);
    return doc.documentElement();
}

// For each direct child named item, the text of its first field child; a missing field gives "",
// so positions line up across columns.
QStringList childTexts(const QDomElement &parent, const QString &item, const QString &field)
{
    QStringList out;
    for (QDomElement e = parent.firstChildElement(item); !e.isNull(); e = e.nextSiblingElement(item))
        out << e.firstChildElement(field).text();
    return out;
}

} // namespace

class TestMarketService : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void helloAndLists();
    void saleDataForAWholePeriod();
    void saleDataChecksTheBuyer_data();
    void saleDataChecksTheBuyer();
    void versionAnswer_data();
    void versionAnswer();
    void failuresFromTheScenario_data();
    void failuresFromTheScenario();
    void recordsEveryRequest();
    void servesTheProgramsDefaultPaths_data();
    void servesTheProgramsDefaultPaths();
    void wrongSoapActionIsAFault();
    void oversizedBodyIsRefusedBeforeItIsRead();
    void largeRequestsAreNotHeldOnceAnswered_data();
    void largeRequestsAreNotHeldOnceAnswered();
    void unfinishedRequestIsDroppedAtItsDeadline();
    void unfinishedRequestsAreBoundedInAll();
    void headerIsReadOnce_data();
    void headerIsReadOnce();
    void demoBuyersHaveSaleRows();

private:
    // Created in init and deleted in cleanup, so each test function gets a fresh service and an
    // empty request record.
    MarketService *m_service = nullptr;
    // Client for the market interface pointed at the service's own URL; reset before the service
    // is deleted.
    std::unique_ptr<IServiceInterfaceKavrin> m_kavrin;
};

// The service listens on a free port (0) after the scenario above has loaded.
void TestMarketService::init()
{
    m_service = new MarketService;
    QString error;
    QVERIFY2(m_service->loadScenario(scenario(), &error), qPrintable(error));
    QVERIFY(m_service->listen(0));
    m_kavrin = GetIServiceInterfaceKavrin(false, m_service->url());
    // A 2 s timeout keeps a test from hanging when the service does not answer.
    m_kavrin->client().setTimeoutMs(2000);
}

void TestMarketService::cleanup()
{
    // The client goes before the service it talks to.
    m_kavrin.reset();
    delete m_service;
}

void TestMarketService::helloAndLists()
{
    QCOMPARE(m_kavrin->hello(), QStringLiteral("market here"));

    // Each list comes back as an XML document whose root names the list and whose children hold
    // the fields as elements.
    const QDomElement suppliers = root(m_kavrin->getSuppliers());
    QCOMPARE(suppliers.tagName(), QStringLiteral("suppliers"));
    QCOMPARE(childTexts(suppliers, "supplier", "name"), (QStringList{"Norðborg", "Lítla Dímun"}));
    QCOMPARE(childTexts(suppliers, "supplier", "over12m"), (QStringList{"1", ""}));

    const QDomElement fish = root(m_kavrin->getFishNames());
    QCOMPARE(childTexts(fish, "fishname", "faroesesname"), QStringList{"Toskur"});
    QCOMPARE(childTexts(fish, "fishname", "fishgroupid"), QStringList{"1"});
    QCOMPARE(childTexts(root(m_kavrin->getPorts()), "port", "name"), QStringList{"Tórshavn"});
    QCOMPARE(childTexts(root(m_kavrin->getCatchMethods()), "catchmethod", "name"), QStringList{"Trol"});
}

void TestMarketService::saleDataForAWholePeriod()
{
    // Both dates come at 00:00:00; a sale in the afternoon of the last day still belongs to the period.
    const QDomElement rows = root(m_kavrin->DownloadSaledata(1234, "toskur", "2010-05-01T00:00:00", "2010-05-31T00:00:00"));
    // early, late and buyer 999's row are left out, leaving sale 1 and sale 2 in their scenario
    // order.
    QCOMPARE(childTexts(rows, "row", "saleid"), (QStringList{"1", "2"}));
    QCOMPARE(childTexts(rows, "row", "weight"), (QStringList{"1234.5", "10"}));
    QCOMPARE(childTexts(rows, "row", "saletype"), (QStringList{"G", ""}));
    QCOMPARE(childTexts(rows, "row", "landingid"), (QStringList{"100000", ""}));   // digits, no exponent
    // One day, given as a date alone.
    QCOMPARE(childTexts(root(m_kavrin->DownloadSaledata(1234, "toskur", "2010-05-31", "2010-05-31")), "row", "saleid"),
             QStringList{"2"});
    // A period with no sale gives the root alone.
    const QDomElement none = root(m_kavrin->DownloadSaledata(1234, "toskur", "2011-01-01T00:00:00", "2011-01-02T00:00:00"));
    // With no row the root element is still "saledata", with no child at all.
    QCOMPARE(none.tagName(), QStringLiteral("saledata"));
    QVERIFY(none.firstChildElement().isNull());
}

// Each row gives a bad input and the start of the fault message it must produce.
void TestMarketService::saleDataChecksTheBuyer_data()
{
    QTest::addColumn<int>("buyer");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong password") << 1234 << "hysa" << "2010-05-01T00:00:00" << "Invalid buyer number or password";
    // An unknown buyer gets the same message as a wrong password.
    QTest::newRow("unknown buyer") << 999 << "toskur" << "2010-05-01T00:00:00" << "Invalid buyer number or password";
    // A day-month-year date is not taken as a date, and the fault names the argument.
    QTest::newRow("bad date") << 1234 << "toskur" << "01-05-2010" << "SaleDateFrom is not a date";
}

void TestMarketService::saleDataChecksTheBuyer()
{
    QFETCH(int, buyer);
    QFETCH(QString, password);
    QFETCH(QString, from);
    QFETCH(QString, message);
    // Any answer counts as a failure; only a SOAP fault passes.
    try {
        m_kavrin->DownloadSaledata(buyer, password, from, "2010-05-31T00:00:00");
        QFAIL("no fault");
    } catch (const ESoapError &e) {
        QCOMPARE(e.kind(), ESoapError::Fault);
        // startsWith lets the service add text after the expected message.
        QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
    }
}

void TestMarketService::versionAnswer_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QStringList>("attributes");   // newveravailabe, forceupdate, msg, newverurl, dltype, sha256
    const QString head = QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><req buildno=\"%1\" log=\"yes\" "
                                        "certcount=\"0\" kavrinid=\"1234\"/>");
    // Build 1 is older than latestBuild 5, so an update is offered and forced, with every version
    // field filled in.
    QTest::newRow("older build") << head.arg(1)
                                 << QStringList{"yes", "yes", "Nýggj útgáva", "http://127.0.0.1/new.exe", "REDIRECT", "ab12"};
    // Build 5 is current: no update, msg and url empty, dltype still given and sha256 left out
    // entirely.
    QTest::newRow("current build") << head.arg(5) << QStringList{"no", "no", "", "", "REDIRECT", "<missing>"};
}

void TestMarketService::versionAnswer()
{
    QFETCH(QString, report);
    QFETCH(QStringList, attributes);
    const QDomElement ans = root(m_kavrin->ChkLedgrinSystemVersionNumber(report));
    QStringList seen;
    // The "<missing>" default tells an absent attribute from an empty one.
    for (const char *name : {"newveravailabe", "forceupdate", "msg", "newverurl", "dltype", "sha256"})
        seen << ans.attribute(QString::fromLatin1(name), "<missing>");
    QCOMPARE(seen, attributes);

    // A report that is not XML must be answered with a fault, which the client throws.
    QVERIFY_THROWS_EXCEPTION(ESoapError, m_kavrin->ChkLedgrinSystemVersionNumber("not a report"));
}

void TestMarketService::failuresFromTheScenario_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("kind");   // -1: no error, an empty answer
    QTest::newRow("empty") << "empty" << -1;
    QTest::newRow("fault") << "fault" << int(ESoapError::Fault);
    QTest::newRow("http500") << "http500" << int(ESoapError::HttpStatus);
    QTest::newRow("malformed") << "malformed" << int(ESoapError::Malformed);
    QTest::newRow("delay") << "delay" << int(ESoapError::Timeout);
}

// Loading a new scenario into the running service switches hello's failure on without restarting
// it.
void TestMarketService::failuresFromTheScenario()
{
    QFETCH(QString, mode);
    QFETCH(int, kind);
    QJsonObject s = scenario();
    // delayMs 2000 only matters to the delay row, where it outlasts the client's 300 ms timeout.
    s.insert("failures", QJsonObject{{"hello", QJsonObject{{"mode", mode}, {"delayMs", 2000}}}});
    QString error;
    QVERIFY2(m_service->loadScenario(s, &error), qPrintable(error));
    m_kavrin->client().setTimeoutMs(300);
    try {
        const QString answer = m_kavrin->hello();
        // A call that returns must belong to the -1 row; a call that throws must throw that row's
        // kind.
        QCOMPARE(kind, -1);
        QCOMPARE(answer, QString());
    } catch (const ESoapError &e) {
        QCOMPARE(int(e.kind()), kind);
    }
    // Only hello fails.
    QCOMPARE(childTexts(root(m_kavrin->getPorts()), "port", "id"), QStringList{"1"});

    // An unknown failure mode makes loadScenario fail with an error naming the mode.
    s.insert("failures", QJsonObject{{"hello", QJsonObject{{"mode", "sometimes"}}}});
    QVERIFY(!m_service->loadScenario(s, &error));
    QVERIFY2(error.contains("sometimes"), qPrintable(error));
}

void TestMarketService::recordsEveryRequest()
{
    // One successful call and one that faults; both must be recorded, in order.
    m_kavrin->hello();
    try {
        m_kavrin->DownloadSaledata(1234, "wrong", "2010-05-01T00:00:00", "2010-05-02T00:00:00");
    } catch (const ESoapError &) {
    }
    const QList<SoapServerRequest> seen = m_service->requests();
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0].method, QStringLiteral("hello"));
    QCOMPARE(seen[1].method, QStringLiteral("DownloadSaledata"));
    // The recorded action is kept as the raw header value, as bytes.
    QCOMPARE(seen[1].soapAction, QByteArray("urn:serviceInterface-IServiceInterface#DownloadSaledata"));
    // Arguments are recorded by name, with their values as the client sent them.
    QCOMPARE(seen[1].arg("Password"), QStringLiteral("wrong"));
    QVERIFY(seen[1].time.isValid());
}

namespace {

// One raw HTTP exchange: the request as given, the answer until the server closes.
QByteArray rawExchange(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write(request);
    // The service runs in this thread: wait with the event loop running.
    QByteArray answer;
    // Answer bytes are collected while the event loop runs, for up to 10 s, until the service
    // closes the connection.
    const bool closed = QTest::qWaitFor([&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }, 10000);
    // Whatever came is still returned when the service keeps the connection open; the test's own
    // checks decide.
    if (!closed)
        qWarning("the service did not close the connection");
    return answer + socket.readAll();
}

} // namespace

// The three paths the programs may use for the market service; each must be served.
void TestMarketService::servesTheProgramsDefaultPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("interface default") << "/kavrin/webservice.exe/soap/IServiceInterface";
    QTest::newRow("settings file and Bidmoor.ini") << "/webservice/webservice.exe/soap/IServiceInterface";
    QTest::newRow("settings file's other address") << "/kavrinwebservice/webservice.exe/soap/IServiceInterface";
}

void TestMarketService::servesTheProgramsDefaultPaths()
{
    QFETCH(QString, path);
    // The same service and port, reached through each path in turn.
    auto kavrin = GetIServiceInterfaceKavrin(false, QStringLiteral("http://127.0.0.1:%1%2").arg(m_service->port()).arg(path));
    QCOMPARE(kavrin->hello(), QStringLiteral("market here"));
    // Putting "/other" before a served path gives a path the service does not serve, which must
    // give HTTP status 404.
    auto elsewhere = GetIServiceInterfaceKavrin(false, QStringLiteral("http://127.0.0.1:%1/other%2").arg(m_service->port()).arg(path));
    try {
        elsewhere->hello();
        QFAIL("an answer at a path the service does not serve");
    } catch (const ESoapError &e) {
        QCOMPARE(e.httpStatus(), 404);
    }
}

void TestMarketService::wrongSoapActionIsAFault()
{
    // The body is a valid hello call; head stops before the SOAPAction line and the blank line,
    // which each exchange adds.
    const QByteArray body = SoapClient::buildRequest(MarketService::NameSpace, QStringLiteral("hello"), {});
    const QByteArray head = "POST " + MarketService::Path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                            "Content-Type: text/xml; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    const QByteArray right = rawExchange(m_service->port(), head + "SOAPAction: \"urn:serviceInterface-IServiceInterface#hello\"\r\n\r\n" + body);
    QVERIFY2(right.startsWith("HTTP/1.1 200"), right.left(200).constData());
    QVERIFY(right.contains("market here"));
    // Three wrong cases: another operation's action, another namespace, and no SOAPAction header
    // at all.
    for (const QByteArray &action : {QByteArray("SOAPAction: \"urn:serviceInterface-IServiceInterface#getPorts\"\r\n"),
                                     QByteArray("SOAPAction: \"urn:other#hello\"\r\n"), QByteArray()}) {
        const QByteArray wrong = rawExchange(m_service->port(), head + action + "\r\n" + body);
        // Each wrong case is a 500 fault that mentions SOAPAction and never carries hello's
        // answer.
        QVERIFY2(wrong.startsWith("HTTP/1.1 500"), wrong.left(200).constData());
        QVERIFY2(wrong.contains("Fault") && wrong.contains("SOAPAction"), wrong.constData());
        QVERIFY(!wrong.contains("market here"));
    }
}

void TestMarketService::oversizedBodyIsRefusedBeforeItIsRead()
{
    // 32 MiB announced, beyond the body limit.
    const qint64 announced = 32ll * 1024 * 1024;
    const QByteArray head = "POST " + MarketService::Path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                            "SOAPAction: \"urn:serviceInterface-IServiceInterface#hello\"\r\n"
                            "Content-Type: text/xml\r\nContent-Length: " + QByteArray::number(announced) + "\r\n\r\n";
    // No byte of the announced body is sent: the answer must come on the header alone.
    const QByteArray answer = rawExchange(m_service->port(), head);
    // Refused with 413 before any body arrives, and not recorded as a request.
    QVERIFY2(answer.startsWith("HTTP/1.1 413"), answer.left(200).constData());
    QCOMPARE(m_service->requests().size(), 0);
    // A body at the limit's side is still served.
    QVERIFY(SoapHttpServer::MaxBodyBytes >= 4 * 1024 * 1024);
    QCOMPARE(m_kavrin->hello(), QStringLiteral("market here"));
}

// Posts near the body limit, to the service and to a path it does not serve: each is answered and
// its body is not held afterwards; the record still tells what came.
void TestMarketService::largeRequestsAreNotHeldOnceAnswered_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("status");
    QTest::newRow("calls of the service") << MarketService::Path << QByteArray("200");
    QTest::newRow("a path the service does not serve") << QStringLiteral("/nowhere") << QByteArray("404");
}

void TestMarketService::largeRequestsAreNotHeldOnceAnswered()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, status);
    // A hello call with an extra argument x of MaxBodyBytes - 1024 letters, leaving 1024 bytes for
    // the envelope around it.
    const QByteArray body = SoapClient::buildRequest(
        MarketService::NameSpace, QStringLiteral("hello"),
        {{QStringLiteral("x"), QString(SoapHttpServer::MaxBodyBytes - 1024, QLatin1Char('a'))}});
    QVERIFY(body.size() <= SoapHttpServer::MaxBodyBytes);
    const QByteArray request = "POST " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                               "SOAPAction: \"urn:serviceInterface-IServiceInterface#hello\"\r\n"
                               "Content-Type: text/xml; charset=utf-8\r\nContent-Length: "
                               + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    constexpr int posts = 6;
    for (int i = 0; i < posts; ++i) {
        const QByteArray answer = rawExchange(m_service->port(), request);
        QVERIFY2(answer.startsWith("HTTP/1.1 " + status), answer.left(200).constData());
        // After each answer, what the server still holds of request bytes must be within
        // RequestBytesKept, even though the body was near the limit.
        QVERIFY2(m_service->server().requestBytesHeld() <= SoapHttpServer::RequestBytesKept,
                 qPrintable(QString::number(m_service->server().requestBytesHeld())));
    }
    const QList<SoapServerRequest> seen = m_service->requests();
    QCOMPARE(seen.size(), posts);
    // The record keeps the path and the whole body's size although the body itself is not kept.
    QCOMPARE(seen.last().path, path);
    QCOMPARE(seen.last().bodySize, qint64(body.size()));

    // A call of the programs' size is kept whole, as their tests read it.
    QCOMPARE(m_kavrin->hello(), QStringLiteral("market here"));
    QCOMPARE(m_service->requests().size(), posts + 1);
    // A small call is recorded with its whole body, so body size and bodySize agree.
    QCOMPARE(m_service->requests().last().body.size(), m_service->requests().last().bodySize);
}

// A body that stops short of its length, or trickles: at the deadline the request is answered 408
// and what it sent is not held any more.
void TestMarketService::unfinishedRequestIsDroppedAtItsDeadline()
{
    // The deadline is cut to 500 ms so the test does not wait long.
    m_service->server().setRequestDeadlineMs(500);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_service->port());
    // The header announces 4 MiB but only the first MiB follows, and then nothing.
    const QByteArray part(1024 * 1024, 'a');
    socket.write("POST " + MarketService::Path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                 "SOAPAction: \"urn:serviceInterface-IServiceInterface#hello\"\r\nContent-Length: "
                 + QByteArray::number(4 * part.size()) + "\r\n\r\n" + part);
    QByteArray answer;
    QVERIFY(QTest::qWaitFor([&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }, 20000));
    answer += socket.readAll();
    QVERIFY2(answer.startsWith("HTTP/1.1 408"), answer.left(200).constData());
    // After the 408 nothing of the request is held, and an unfinished request is not recorded.
    QCOMPARE(m_service->server().requestBytesHeld(), 0);
    QVERIFY(m_service->requests().isEmpty());
    QCOMPARE(m_kavrin->hello(), QStringLiteral("market here")); // a whole request is answered as before
}

// Many clients at once, each announcing a body near the limit and sending a part of it: together
// they claim no more than the bound; those past it are answered 503 and closed at once, the others
// are served when their bodies are whole, and afterwards nothing is held.
void TestMarketService::unfinishedRequestsAreBoundedInAll()
{
    // 7 MiB each, within the body limit, so no client is refused for its own size.
    const qint64 announced = 7ll * 1024 * 1024;
    QVERIFY(announced <= SoapHttpServer::MaxBodyBytes);
    const QByteArray head = "POST " + MarketService::Path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                            "SOAPAction: \"urn:serviceInterface-IServiceInterface#hello\"\r\nContent-Length: "
                            + QByteArray::number(announced) + "\r\n\r\n";
    const QByteArray part(1024 * 1024, 'a');
    constexpr int clients = 12;
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    std::vector<QByteArray> answers(clients);
    for (int i = 0; i < clients; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        QTcpSocket *socket = sockets.back().get();
        // Each socket adds what it reads to its own slot, by index.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &answers, i] { answers[i] += socket->readAll(); });
        socket->connectToHost(QHostAddress::LocalHost, m_service->port());
        socket->write(head + part);
    }
    SoapHttpServer &server = m_service->server();
    // How many whole claims (header plus announced body) fit in the bound; e.g. if the bound were
    // 32 MiB, four claims of just over 7 MiB would fit and eight of the twelve would be refused.
    const int admitted = int(SoapHttpServer::UnfinishedBytesInAll / (head.size() + announced));
    // At least one client must be past the bound, or nothing here is tested.
    QVERIFY(admitted < clients);
    const auto refused = [&] {
        return std::count_if(answers.begin(), answers.end(), [](const QByteArray &a) { return a.startsWith("HTTP/1.1 503"); });
    };
    QTRY_COMPARE_WITH_TIMEOUT(refused(), clients - admitted, 20000);
    // Each admitted client holds the one MiB it sent, and the refused ones hold nothing.
    QTRY_COMPARE_WITH_TIMEOUT(server.requestBytesHeld(), qint64(admitted) * part.size(), 20000);
    QVERIFY2(server.unfinishedBytesClaimed() <= SoapHttpServer::UnfinishedBytesInAll,
             qPrintable(QString::number(server.unfinishedBytesClaimed())));
    // Clients with no answer yet are the admitted ones; each gets the other six MiB in one MiB
    // pieces.
    for (int i = 0; i < clients; ++i)
        if (answers[i].isEmpty()) // admitted: the rest of its body
            for (qint64 sent = part.size(); sent < announced; sent += part.size())
                sockets[i]->write(part.left(int(qMin<qint64>(part.size(), announced - sent))));
    QTRY_VERIFY_WITH_TIMEOUT(std::none_of(answers.begin(), answers.end(), [](const QByteArray &a) { return a.isEmpty(); }),
                             20000);
    // The admitted bodies are all 'a', not a SOAP envelope, so they end in 500; the rest were
    // refused with 503.
    for (const QByteArray &a : answers)
        QVERIFY2(a.startsWith("HTTP/1.1 503") || a.startsWith("HTTP/1.1 500"), a.left(100).constData());
    // Once all are answered, nothing is claimed any more.
    QCOMPARE(server.unfinishedBytesClaimed(), 0);
    QCOMPARE(m_kavrin->hello(), QStringLiteral("market here"));
}

// A header near the largest taken, then the body in pieces, each waited for: once the header has
// ended, only the body is held (the header is not read again for every piece), wherever the
// blank line that ends it was split between pieces.
void TestMarketService::headerIsReadOnce_data()
{
    QTest::addColumn<int>("split");  // bytes of the header's blank line in its second piece
    QTest::addColumn<int>("pieces"); // of the body
    // pieces -1 sends the body one byte at a time.
    QTest::newRow("blank line whole, body a byte at a time") << 0 << -1;
    // split counts bytes from the header's end, so 3 puts "\n\r\n" in the second piece.
    QTest::newRow("blank line split after 1 byte") << 3 << 4;
    QTest::newRow("blank line split after 2 bytes") << 2 << 4;
    QTest::newRow("blank line split after 3 bytes") << 1 << 4;
}

void TestMarketService::headerIsReadOnce()
{
    QFETCH(int, split);
    QFETCH(int, pieces);
    const QByteArray body = SoapClient::buildRequest(MarketService::NameSpace, QStringLiteral("hello"), {});
    QByteArray head = "POST " + MarketService::Path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                      "SOAPAction: \"urn:serviceInterface-IServiceInterface#hello\"\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\n";
    // Fillers of about 62 bytes each are added until the header reaches 62 KiB.
    for (int i = 0; head.size() < 62 * 1024; ++i)
        head += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(40, 'f') + "\r\n";
    head += "\r\n";
    QTcpSocket socket;
    QByteArray answer;
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { answer += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, m_service->port());
    SoapHttpServer &server = m_service->server();
    // Writes bytes, then waits up to 10 s until the server holds exactly held bytes, so each piece
    // is taken in before the next goes out.
    const auto sendAndWait = [&](const QByteArray &bytes, qint64 held) {
        socket.write(bytes);
        return QTest::qWaitFor([&] { return server.requestBytesHeld() == held; }, 10000);
    };
    if (split > 0) {
        // Before its blank line has ended, the whole partial header is held.
        QVERIFY(sendAndWait(head.left(head.size() - split), head.size() - split)); // not ended yet
        // Once the header has ended, it is dropped and nothing is held, since no body byte has
        // come yet.
        QVERIFY(sendAndWait(head.right(split), 0));
    } else {
        QVERIFY(sendAndWait(head, 0));
    }
    // With four pieces the size is body/4 + 1, e.g. a 401-byte body gives pieces of 101: the loop
    // sends them at 0, 101 and 202 (held 101, 202, 303) and stops at 303.
    const qsizetype piece = pieces < 0 ? 1 : body.size() / pieces + 1;
    for (qsizetype at = 0; at + piece < body.size(); at += piece)
        QVERIFY2(sendAndWait(body.mid(at, piece), at + piece),
                 qPrintable(QStringLiteral("%1 bytes of the body sent, %2 held")
                                .arg(at + piece).arg(server.requestBytesHeld())));
    // The last piece starts at the last piece boundary, e.g. 400 / 101 * 101 = 303, giving the
    // final 98 bytes; this completes the body and the service answers and closes.
    socket.write(body.mid((body.size() - 1) / piece * piece));
    QVERIFY(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 10000));
    answer += socket.readAll();
    QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.left(200).constData());
    QVERIFY(answer.contains("market here"));
    // Nothing stays claimed after the answer.
    QCOMPARE(server.unfinishedBytesClaimed(), 0);
}

void TestMarketService::demoBuyersHaveSaleRows()
{
    // The auction demo's buyers start Ledgrin with their auction number and password, which it
    // passes on to the market service: the market demo must know them and have sale rows for them.
    const QString folder = QDir::cleanPath(qEnvironmentVariable("TESTDATA_DIR") + "/../../resources/standins");
    QJsonObject auction;
    QString error;
    QVERIFY2(readJsonScenario(folder + "/auction-demo.json", &auction, &error), qPrintable(error));
    // The market demo file replaces the test scenario in the running service.
    QVERIFY2(m_service->loadScenarioFile(folder + "/market-demo.json", &error), qPrintable(error));
    int buyers = 0;
    for (const QJsonValue &v : auction.value("users").toArray()) {
        const QJsonObject user = v.toObject();
        // Users with Role 1 are taken as the buyers.
        if (user.value("Role").toInt() != 1)
            continue;
        ++buyers;
        const int number = user.value("UserNo").toInt();
        const QString password = user.value("password").toString();
        // A period from 2000 to 2100 covers every row the demo could hold.
        const QDomElement rows = root(m_kavrin->DownloadSaledata(number, password, "2000-01-01T00:00:00", "2100-01-01T00:00:00"));
        const QStringList owners = childTexts(rows, "row", "buyerid");
        QVERIFY2(!owners.isEmpty(), qPrintable(QString::number(number)));
        // Every row given must belong to the buyer who asked.
        QCOMPARE(owners, QStringList(owners.size(), QString::number(number)));
        // The same buyer with a wrong password must be faulted.
        QVERIFY_THROWS_EXCEPTION(ESoapError, m_kavrin->DownloadSaledata(number, password + "x", "2000-01-01T00:00:00",
                                                                      "2100-01-01T00:00:00"));
    }
    // The demo must have at least three such buyers.
    QVERIFY(buyers >= 3);
}

QTEST_GUILESS_MAIN(TestMarketService)
#include "tst_market_service.moc"
