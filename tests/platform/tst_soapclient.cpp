// The SOAP client against a real loopback HTTP server: what goes on the wire for each method, how
// answers are read, and that every way a service can fail raises one ESoapError with a clear message.
#include "platform/ServiceInterfaceKavrin.h"
#include "platform/soapclient.h"
#include "shared/hostileinput.h"
#include "shared/peakmemory.h"
#include "standins/soapserver/soapserver.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QXmlStreamReader>
#include <QtTest>
#include <ctime>
#include <optional>

namespace {

// Path the test server is mounted at and the client posts to. Requests are checked against it, and
// the raw servers below build their URLs from it, so every server answers on the same path.
const char *kKavrinPath = "/kavrin/webservice.exe/soap/IServiceInterface";
// Namespace of the request element and prefix of the SOAPAction header, e.g.
// "urn:serviceInterface-IServiceInterface#hello".
const QString kKavrinNs = QStringLiteral("urn:serviceInterface-IServiceInterface");

// The request element's namespace and name and each child's name, xsi:type and text, read
// independently of the client's own writer.
struct WireCall
{
    // Namespace URI and local name of the element at depth 3, the element inside Envelope and
    // Body.
    QString nameSpace, method;
    // Parallel lists with one entry per parameter element, in document order; an absent xsi:type
    // gives an empty string, so the lists stay aligned.
    QStringList names, types, texts;
};

// Parses the request with QXmlStreamReader rather than the client's writer, counting element
// depth. Depth 1 is the Envelope, 2 the Body, 3 the method element and 4 each parameter. If a
// later start element reaches depth 3, it overwrites nameSpace and method.
WireCall readWire(const QByteArray &body)
{
    WireCall c;
    QXmlStreamReader r(body);
    int depth = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            // The method element is recognised by depth alone, so its name and namespace are
            // whatever the client wrote there.
            if (depth == 3) {
                c.nameSpace = r.namespaceUri().toString();
                c.method = r.name().toString();
            } else if (depth == 4) {
                c.names << r.name().toString();
                // xsi:type is looked up by namespace URI, not prefix, so any prefix the client
                // declares for it matches; the value keeps its own prefix, hence "xsd:string" in
                // the expectations.
                c.types << r.attributes().value(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"),
                                                QStringLiteral("type")).toString();
                // readElementText consumes the parameter's end tag, so no EndElement event reaches
                // the branch below for it. It also fails if a parameter holds child elements, so
                // XML passed as a parameter must arrive escaped as text.
                c.texts << r.readElementText();
                // Balances the ++depth above, because the end tag was already consumed.
                --depth;
            }
        } else if (r.isEndElement()) {
            --depth;
        }
    }
    // A broken request only warns and returns what was read so far; the comparisons in the caller
    // then fail on the missing entries.
    if (r.hasError())
        qWarning() << "request is not well-formed:" << r.errorString();
    return c;
}

} // namespace

// Each test function gets a fresh server from init() and loses it in cleanup(), so recorded
// requests, handlers and failures never carry over from one test to the next.
class TestSoapClient : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void kavrinRequestsOnTheWire_data();
    void kavrinRequestsOnTheWire();
    void parameterTypes();
    void answerTextIsUnescaped();
    void failuresRaiseOneClearError_data();
    void failuresRaiseOneClearError();
    void brokenAnswerIsATransportError();
    void timeoutSetBeforePostIsUsed();
    void hostileAnswersEndTheCall_data();
    void hostileAnswersEndTheCall();
    void answersAreHeldToTheirMethodsBounds_data();
    void answersAreHeldToTheirMethodsBounds();
    void largestEnvelopeStaysInItsMemory();
    void progressReachesTheHandlerAndSignal();
    void defaultAddresses();
    void callersClientIsLeftToTheCaller();
    void dateTextsReadWhateverTheZone_data();
    void dateTextsReadWhateverTheZone();
    void proxyFromTheEnvironment_data();
    void proxyFromTheEnvironment();
    void callsGoThroughTheProxy_data();
    void callsGoThroughTheProxy();

private:
    // Created in init() and deleted in cleanup(); tests read its requests() to see exactly what
    // the client sent.
    SoapHttpServer *m_server = nullptr;
};

void TestSoapClient::init()
{
    // Port 0 lets the system pick a free port; m_server->url() and port() then carry that port.
    m_server = new SoapHttpServer(QString::fromLatin1(kKavrinPath), kKavrinNs);
    QVERIFY(m_server->listen(0));
    // The default answer names the called method, so a test can tell which method was answered,
    // e.g. hello gives "answer to hello".
    m_server->setHandler([](const SoapServerRequest &r) { return QStringLiteral("answer to ") + r.method; });
}

void TestSoapClient::cleanup()
{
    delete m_server;
    m_server = nullptr;
}

// Each row holds a call through the interface, the method name expected on the wire, and the
// expected child names, xsi:types and texts as parallel lists.
void TestSoapClient::kavrinRequestsOnTheWire_data()
{
    using Call = std::function<QString(IServiceInterfaceKavrin &)>;
    QTest::addColumn<Call>("call");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QStringList>("texts");

    // Expected xsi:type values, with the prefix as the client writes it.
    const QString s = QStringLiteral("xsd:string"), i = QStringLiteral("xsd:int");
    QTest::newRow("hello") << Call([](IServiceInterfaceKavrin &k) { return k.hello(); }) << "hello"
                           << QStringList() << QStringList() << QStringList();
    QTest::newRow("getSuppliers") << Call([](IServiceInterfaceKavrin &k) { return k.getSuppliers(); })
                                  << "getSuppliers" << QStringList() << QStringList() << QStringList();
    QTest::newRow("DownloadSaledata")
        << Call([](IServiceInterfaceKavrin &k) {
               // The password holds &, < and >; readWire unescapes them, so the text matches the
               // raw string only if the client escaped them and the request stayed well-formed.
               return k.DownloadSaledata(1234, QStringLiteral("pw&<x>"), QStringLiteral("2010-05-01T00:00:00"),
                                         QStringLiteral("2010-05-31T00:00:00"));
           })
        << "DownloadSaledata" << QStringList{"BuyerNumber", "Password", "SaleDateFrom", "SaleDateTo"}
        << QStringList{i, s, s, s} << QStringList{"1234", "pw&<x>", "2010-05-01T00:00:00", "2010-05-31T00:00:00"};
    // A negative int travels as plain decimal text, "-7".
    QTest::newRow("downloadOrders")
        << Call([](IServiceInterfaceKavrin &k) { return k.downloadOrders(-7, QStringLiteral("key")); })
        << "downloadOrders" << QStringList{"SaleDate", "userKey"} << QStringList{i, s} << QStringList{"-7", "key"};
    QTest::newRow("uploadGraderRegistrations")
        << Call([](IServiceInterfaceKavrin &k) {
               // XML passed as a string parameter must arrive as escaped text; as child elements,
               // readElementText would fail on it.
               return k.uploadGraderRegistrations(QStringLiteral("k"), QStringLiteral("n"), QStringLiteral("<x/>"));
           })
        << "uploadGraderRegistrations" << QStringList{"userKey", "aNote", "xmlText"} << QStringList{s, s, s}
        << QStringList{"k", "n", "<x/>"};
    // Carriage returns survive the trip (XML parsers would fold a bare one into a line feed).
    QTest::newRow("uploadCargoStatement with CR LF lines")
        << Call([](IServiceInterfaceKavrin &k) {
               // The text ends in a lone CR as well as holding a CR LF pair, so both forms are
               // checked.
               return k.uploadCargoStatement(QStringLiteral("k"), QStringLiteral("line 1\r\nline 2\r"));
           })
        << "uploadCargoStatement" << QStringList{"userKey", "xmlText"} << QStringList{s, s}
        << QStringList{"k", "line 1\r\nline 2\r"};
    QTest::newRow("ChkLedgrinSystemVersionNumber")
        << Call([](IServiceInterfaceKavrin &k) {
               // Double quotes inside a parameter's text come back unchanged.
               return k.ChkLedgrinSystemVersionNumber(QStringLiteral("<req buildno=\"1\"/>"));
           })
        << "ChkLedgrinSystemVersionNumber" << QStringList{"VersionInfo"} << QStringList{s}
        << QStringList{"<req buildno=\"1\"/>"};
}

void TestSoapClient::kavrinRequestsOnTheWire()
{
    // The call is stored as a std::function taking the interface, so one test body serves every
    // method.
    QFETCH(std::function<QString(IServiceInterfaceKavrin &)>, call);
    QFETCH(QString, method);
    // false selects the direct form bound to the given address rather than the description form.
    auto kavrin = GetIServiceInterfaceKavrin(false, m_server->url());
    // The default handler's echo proves the answer was read for this very method.
    QCOMPARE(call(*kavrin), QStringLiteral("answer to ") + method);

    // Exactly one request per call, so nothing is retried or fetched beforehand.
    QCOMPARE(m_server->requests().size(), 1);
    const SoapServerRequest r = m_server->requests().first();
    QCOMPARE(r.path, QString::fromLatin1(kKavrinPath));
    // Compared as bytes: namespace, '#', method name.
    QCOMPARE(r.soapAction, (kKavrinNs + "#" + method).toUtf8());
    // startsWith lets a charset parameter follow the media type.
    QVERIFY2(r.contentType.startsWith("text/xml"), r.contentType.constData());
    const WireCall wire = readWire(r.body);
    QCOMPARE(wire.nameSpace, kKavrinNs);
    QCOMPARE(wire.method, method);
    // QTEST compares against the current row's column of that name.
    QTEST(wire.names, "names");
    QTEST(wire.types, "types");
    QTEST(wire.texts, "texts");
}

// A bare SoapClient is used, so the QVariant-to-xsd mapping is checked without the interface's own
// parameter code.
void TestSoapClient::parameterTypes()
{
    SoapClient client;
    client.setUrl(QUrl(m_server->url()));
    const QList<SoapParam> params{
        {"s", QVariant(QStringLiteral("Tórshavn"))},
        {"i", QVariant(-42)},
        {"d", QVariant(1234.5)},
        {"b", QVariant(true)},
        {"t", QVariant(QDateTime(QDate(2010, 5, 12), QTime(14, 3, 9)))},
    };
    // The method name "typed" only needs to reach the server; the default handler answers any
    // method.
    client.call(IServiceInterfaceKavrin::registration(), QStringLiteral("typed"), params);
    const WireCall wire = readWire(m_server->requests().last().body);
    // QString maps to xsd:string, int to xsd:int, double to xsd:double, bool to xsd:boolean and
    // QDateTime to xsd:dateTime, in the order the parameters were given.
    QCOMPARE(wire.types, (QStringList{"xsd:string", "xsd:int", "xsd:double", "xsd:boolean", "xsd:dateTime"}));
    // 1234.5 is written without trailing zeros, the bool in lower case, and the date-time with no
    // zone suffix or fraction; non-ASCII text arrives intact.
    QCOMPARE(wire.texts, (QStringList{"Tórshavn", "-42", "1234.5", "true", "2010-05-12T14:03:09"}));

    // A value of a type the wire cannot carry is refused before anything is sent.
    const int before = m_server->requests().size();
    // A QByteArray has no mapping, so the call must throw a Usage error that names the parameter,
    // here "x".
    try {
        client.call(IServiceInterfaceKavrin::registration(), QStringLiteral("typed"),
                    {{"x", QVariant(QByteArray("raw"))}});
        QFAIL("no error for a byte-array parameter");
    } catch (const ESoapError &e) {
        QCOMPARE(e.kind(), ESoapError::Usage);
        QVERIFY2(e.message().contains("x"), qPrintable(e.message()));
    }
    // An unchanged request count shows the refusal happened before any connection was made.
    QCOMPARE(m_server->requests().size(), before);
}

// The answer is itself an XML document with CR LF line ends, non-ASCII letters and its own &amp;.
// However the server wraps it, getSuppliers must return it character for character, so the client
// undoes the envelope's escaping exactly once.
void TestSoapClient::answerTextIsUnescaped()
{
    const QString document = QStringLiteral("<?xml version=\"1.0\"?>\r\n<suppliers><supplier><name>Fríðgerð &amp; "
                                            "Sjúrður</name><pic>QUJD\r\nREVG</pic></supplier></suppliers>\r\n");
    // Capturing by reference is fine because the handler only runs during the call below, while
    // document is alive.
    m_server->setHandler([&](const SoapServerRequest &) { return document; });
    auto kavrin = GetIServiceInterfaceKavrin(false, m_server->url());
    QCOMPARE(kavrin->getSuppliers(), document);
}

// Mode and kind are stored as int columns and cast back in the test; message is a fragment the
// error text must contain.
void TestSoapClient::failuresRaiseOneClearError_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");

    // A SOAP fault's own text must reach the error message unchanged.
    QTest::newRow("fault") << int(SoapFailureMode::Fault) << int(ESoapError::Fault) << "Buyer 1234 is locked";
    QTest::newRow("http 500") << int(SoapFailureMode::Http500) << int(ESoapError::HttpStatus) << QString::fromUtf8("HTTP støða 500");
    QTest::newRow("malformed") << int(SoapFailureMode::Malformed) << int(ESoapError::Malformed) << QString::fromUtf8("óskilligt svar frá");
    // "0.3" is the 300 ms time-out set in the test, shown in seconds.
    QTest::newRow("delay") << int(SoapFailureMode::Delay) << int(ESoapError::Timeout) << QString::fromUtf8("einki svar eftir 0.3 sekund");
}

// One failure mode per row, applied to getFishNames only.
void TestSoapClient::failuresRaiseOneClearError()
{
    QFETCH(int, mode);
    QFETCH(int, kind);
    QFETCH(QString, message);
    SoapFailure f;
    f.mode = SoapFailureMode(mode);
    f.text = QStringLiteral("Buyer 1234 is locked");
    // Only the Delay mode uses this: 3000 ms is ten times the 300 ms time-out, so the time-out
    // always fires first.
    f.delayMs = 3000;
    // The failure is tied to one method name, which is why hello below still succeeds on the same
    // server.
    m_server->setFailure(QStringLiteral("getFishNames"), f);

    auto kavrin = GetIServiceInterfaceKavrin(false, m_server->url());
    kavrin->client().setTimeoutMs(300);
    QCOMPARE(kavrin->hello(), QStringLiteral("answer to hello"));   // other methods unaffected
    try {
        kavrin->getFishNames();
        QFAIL("no error raised");
    } catch (const ESoapError &e) {
        QCOMPARE(int(e.kind()), kind);
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        // Errors other than a fault must name the server address, so the message shows where the
        // call went; a fault is only required to carry the server's text.
        if (e.kind() != ESoapError::Fault)
            QVERIFY2(e.message().contains(m_server->url()), qPrintable(e.message()));
    }
}

// Uses a hand-written QTcpServer because SoapHttpServer always sends complete answers.
void TestSoapClient::brokenAnswerIsATransportError()
{
    // A server that promises more than it sends and hangs up, and then a port nobody listens on.
    QTcpServer raw;
    QVERIFY(raw.listen(QHostAddress::LocalHost, 0));
    connect(&raw, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *s = raw.nextPendingConnection();
        // On the first data of the request, the raw server answers at once and hangs up.
        connect(s, &QTcpSocket::readyRead, s, [s] {
            s->readAll();
            // It announces 5000 bytes but sends only the 13 of "<SOAP-ENV:Env", so the body ends
            // early.
            s->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 5000\r\n\r\n<SOAP-ENV:Env");
            s->flush();
            s->disconnectFromHost();
        });
    });
    const QString url = QStringLiteral("http://127.0.0.1:%1%2").arg(raw.serverPort()).arg(kKavrinPath);
    auto kavrin = GetIServiceInterfaceKavrin(false, url);
    // QVERIFY_THROWS_EXCEPTION checks only the exception type, so the call is made again to
    // inspect kind and message; the raw server answers the second connection the same way.
    QVERIFY_THROWS_EXCEPTION(ESoapError, kavrin->hello());
    try {
        kavrin->hello();
    } catch (const ESoapError &e) {
        QCOMPARE(e.kind(), ESoapError::Transport);
        // The message is a fixed phrase followed directly by the address that was called.
        QVERIFY2(e.message().startsWith(QString::fromUtf8("ikki ber til at fáa samband við ") + url), qPrintable(e.message()));
    }

    // Saved before close(), because serverPort() no longer reports the port once the server stops
    // listening.
    const quint16 closedPort = raw.serverPort();
    raw.close();
    // Nothing listens on that port any more, so the connection is refused; this must also be
    // reported as Transport.
    auto nobody = GetIServiceInterfaceKavrin(false, QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort));
    try {
        nobody->hello();
        QFAIL("no error for a closed port");
    } catch (const ESoapError &e) {
        QCOMPARE(e.kind(), ESoapError::Transport);
    }
}

// Each row selects, by the serve key, how the raw server misbehaves after reading the request,
// plus the expected error kind and a message fragment.
void TestSoapClient::hostileAnswersEndTheCall_data()
{
    QTest::addColumn<QString>("serve"); // what the raw server does after the request
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    // A byte every 50 ms keeps the 300 ms idle time-out from firing, so only the 800 ms overall
    // deadline can end the call, and the message names 0.8.
    QTest::newRow("a byte now and then past the deadline") << "trickle" << int(ESoapError::Timeout)
                                                           << QString::fromUtf8("einki heilt svar innan 0.8 sekund");
    // A Content-Length of 314572800, which is 300 × 1048576, exceeds the 1 MiB cap set below, so
    // the client can refuse from the header.
    QTest::newRow("larger than the cap, announced") << "announced" << int(ESoapError::TooLarge)
                                                    << QString::fromUtf8("er størri enn 1048576 bytes");
    // With no length and a close-delimited body, the cap must be enforced on the bytes as they
    // arrive.
    QTest::newRow("larger than the cap, no length") << "endless" << int(ESoapError::TooLarge)
                                                    << QString::fromUtf8("er størri enn 1048576 bytes");
    // The entity is small; the refusal comes from the DTD being there at all.
    QTest::newRow("a document type with an entity") << "doctype" << int(ESoapError::Malformed)
                                                    << QString::fromUtf8("DTD-yvirlýsingar eru ikki loyvdar");
    // The reader compares each attribute of an element with each before it: minutes for these.
    QTest::newRow("an envelope of 50,000 attributes") << "attributes" << int(ESoapError::Malformed)
                                                      << QString::fromUtf8("meira enn 64 eginleikar");
}

// Every row runs against its own raw server with the same time-out, deadline and size cap.
void TestSoapClient::hostileAnswersEndTheCall()
{
    QFETCH(QString, serve);
    QFETCH(int, kind);
    QFETCH(QString, message);
    QTcpServer raw;
    QVERIFY(raw.listen(QHostAddress::LocalHost, 0));
    // Declared outside the connection lambdas so it keeps ticking after the readyRead handler
    // returns; it stops when the test function ends.
    QTimer trickle;
    trickle.setInterval(50);
    connect(&raw, &QTcpServer::newConnection, this, [&] {
        // QPointer is used because the trickle timer's lambda also holds the socket.
        QPointer<QTcpSocket> s = raw.nextPendingConnection();
        // readyRead can fire several times while the request arrives; the server answers only once
        // data containing the closing Envelope tag has been read.
        connect(s, &QTcpSocket::readyRead, s, [&, s] {
            if (!s->readAll().contains("</SOAP-ENV:Envelope>"))
                return;
            if (serve == QLatin1String("trickle")) {
                // Announces 100000 bytes, which the one-byte ticks never come close to sending.
                s->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 100000\r\n\r\n");
                // The socket is the connection's context, so the tick stops writing if the socket
                // goes away.
                connect(&trickle, &QTimer::timeout, s, [s] { s->write("<"); });
                trickle.start();
            } else if (serve == QLatin1String("announced")) {
                // Only the header and five body bytes are sent; the client has to decide from the
                // announced length.
                s->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 314572800\r\n\r\n<SOAP");
            } else if (serve == QLatin1String("endless")) {
                s->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n");
                // Four times the cap at most, then the server gives up by itself.
                for (int i = 0; i < 64 && s->state() == QAbstractSocket::ConnectedState; ++i)
                    s->write(QByteArray(64 * 1024, ' '));
                s->disconnectFromHost();
            } else if (serve == QLatin1String("attributes")) {
                QByteArray body = "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"";
                // Attributes a0 to a49999 are all distinct, so only a count limit, not a duplicate
                // check, can stop them quickly.
                for (int i = 0; i < 50000; ++i)
                    body += " a" + QByteArray::number(i) + "=\"\"";
                body += "/>";
                s->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\n\r\n" + body);
            } else {
                // The DOCTYPE declares entity a, and the return text uses it four times.
                const QByteArray body =
                    "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaaaaaaaaaaaaaa\">]>"
                    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
                    "<NS1:helloResponse xmlns:NS1=\"urn:x\"><return>&a;&a;&a;&a;</return></NS1:helloResponse>"
                    "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
                s->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\n\r\n" + body);
            }
        });
    });
    auto kavrin = GetIServiceInterfaceKavrin(
        false, QStringLiteral("http://127.0.0.1:%1%2").arg(raw.serverPort()).arg(kKavrinPath));
    // Idle time-out 300 ms, whole-answer deadline 800 ms and answer cap 1 MiB; the expected
    // messages in the rows name these values.
    kavrin->client().setTimeoutMs(300);
    kavrin->client().setDeadlineMs(800);
    kavrin->client().setMaxAnswerBytes(1024 * 1024);
    QElapsedTimer clock;
    clock.start();
    try {
        kavrin->getFishNames();
        QFAIL("no error raised");
    } catch (const ESoapError &e) {
        QCOMPARE(int(e.kind()), kind);
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    // Each row must end within 10 s; the attributes row would take far longer if every attribute
    // were compared with all the earlier ones.
    QVERIFY(clock.elapsed() < 10000);
}

// The beforePost hook runs before each post, and the time-out it sets must already apply to the
// call being posted.
void TestSoapClient::timeoutSetBeforePostIsUsed()
{
    SoapFailure slow;
    slow.mode = SoapFailureMode::Delay;
    slow.delayMs = 3000;
    // "*" applies the delay to every method, here getSuppliers.
    m_server->setFailure(QStringLiteral("*"), slow);
    SoapClient client;
    int posts = 0;
    client.setBeforePost([&](SoapClient &c) {
        ++posts;
        c.setTimeoutMs(250);
    });
    // Passing the caller's client makes the interface post through it, so the hook runs.
    auto kavrin = GetIServiceInterfaceKavrin(false, m_server->url(), &client);
    try {
        kavrin->getSuppliers();
        QFAIL("no time-out");
    } catch (const ESoapError &e) {
        QCOMPARE(e.kind(), ESoapError::Timeout);
        // 0.25 s is the hook's 250 ms, not any time-out the client had before the hook ran.
        QVERIFY2(e.message().contains(QString::fromUtf8("einki svar eftir 0.25 sekund")), qPrintable(e.message()));
    }
    // One post only, so a timed-out call is not retried.
    QCOMPARE(posts, 1);

    // A delay inside the time-out is just a slow answer.
    slow.delayMs = 100;
    m_server->setFailure(QStringLiteral("*"), slow);
    QCOMPARE(kavrin->getSuppliers(), QStringLiteral("answer to getSuppliers"));
    // The hook ran again for the second call.
    QCOMPARE(posts, 2);
}

// Each row pairs a method with an answer of a given shape, and with either an empty refusal,
// meaning the answer must come back whole, or a fragment of the expected error.
void TestSoapClient::answersAreHeldToTheirMethodsBounds_data()
{
    using Call = std::function<QString(IServiceInterfaceKavrin &)>;
    QTest::addColumn<Call>("call");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("refusal"); // a word of the error; empty: the answer comes back whole
    const Call fish([](IServiceInterfaceKavrin &k) { return k.getFishNames(); });
    const Call version([](IServiceInterfaceKavrin &k) { return k.ChkLedgrinSystemVersionNumber(QStringLiteral("v")); });
    const Call saleData([](IServiceInterfaceKavrin &k) {
        return k.DownloadSaledata(1, QStringLiteral("p"), QStringLiteral("2010-05-01T00:00:00"), QStringLiteral("2010-05-31T00:00:00"));
    });
    using namespace hostileinput;
    // Shared fragment expected for answers refused for their nesting depth.
    const QString deep = QString::fromUtf8("ov djúpt");
    QTest::newRow("species of a real market") << fish << fishNames(2000) << QString();
    // At 35 KB this answer is far below the size cap, so only its 5000-deep nesting can cause the
    // refusal.
    QTest::newRow("species nested 5000 deep (35 KB)") << fish << nestedElements(5000) << deep;
    // 50000 names exceed this method's 4194304-byte cap, while 2000 names in the first row pass.
    QTest::newRow("species past their size") << fish << fishNames(50000) << QString::fromUtf8("er størri enn 4194304 bytes");
    QTest::newRow("a version answer as the service writes it")
        << version << QStringLiteral("<ans newveravailabe=\"no\" forceupdate=\"no\" msg=\"\" newverurl=\"\" dltype=\"DOWNLOAD\"/>")
        << QString();
    // A version answer is held to a much smaller depth than fish names: 20 levels are already
    // refused.
    QTest::newRow("a version answer nested 20 deep") << version << nestedElements(20) << deep;
    // At 700 KB this answer hits the version answer's 262144-byte cap before its depth can matter.
    QTest::newRow("a version answer nested 100,000 deep (700 KB)") << version << nestedElements(100000)
                                                                  << QString::fromUtf8("er størri enn 262144 bytes");
    QTest::newRow("a version answer of 1,000 attributes")
        << version << QStringLiteral("<ans") + QStringLiteral(" a=\"\"").repeated(1000) + QStringLiteral("/>")
        << QString::fromUtf8("eginleikar");
    QTest::newRow("sale data of 4 MB of small elements")
        << saleData << QStringLiteral("<r>") + QStringLiteral("<a/>").repeated(1 << 20) + QStringLiteral("</r>")
        << QString::fromUtf8("ov stórt");
    QTest::newRow("sale data of 16 MB of small elements")
        << saleData << QStringLiteral("<r>") + QStringLiteral("<a/>").repeated(4 << 20) + QStringLiteral("</r>")
        << QString::fromUtf8("er størri enn");
    QTest::newRow("a greeting is text, not a document")
        << Call([](IServiceInterfaceKavrin &k) { return k.hello(); }) << nestedElements(1000) << QString();
}

void TestSoapClient::answersAreHeldToTheirMethodsBounds()
{
    using Call = std::function<QString(IServiceInterfaceKavrin &)>;
    QFETCH(Call, call);
    QFETCH(QString, answer);
    QFETCH(QString, refusal);
    // The meter starts before the call, so its growth also includes the server's work, which runs
    // in this process.
    const peakmemory::Meter meter;
    m_server->setHandler([&](const SoapServerRequest &) { return answer; });
    auto kavrin = GetIServiceInterfaceKavrin(false, m_server->url());
    try {
        const QString got = call(*kavrin);
        QVERIFY2(refusal.isEmpty(), "the answer was not refused");
        QCOMPARE(got, answer);
    } catch (const ESoapError &e) {
        // Passing requires both that a refusal was expected and that the message contains its
        // fragment.
        QVERIFY2(!refusal.isEmpty() && e.message().contains(refusal), qPrintable(e.message()));
        // Every refusal in these rows, whether for depth, attributes or size, has the TooLarge
        // kind.
        QCOMPARE(e.kind(), ESoapError::TooLarge);
    }
    // The server's envelope of the answer is in this process too.
    QVERIFY2(meter.below(400), qPrintable(QStringLiteral("%1 MB").arg(meter.growthMb())));
}

// The envelope of the largest answer a call takes, its answer one text (a document escaped in it),
// is read under 256 MB, the envelope's bytes counted.
void TestSoapClient::largestEnvelopeStaysInItsMemory()
{
    const QByteArray head = "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                            "<SOAP-ENV:Body><NS1:answerResponse xmlns:NS1=\"urn:x\"><return>";
    const QByteArray tail = "</return></NS1:answerResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    QByteArray body = head;
    // The escaped fragment is repeated to fill roughly the client's default answer cap, leaving
    // room for head and tail.
    body += QByteArray("&lt;a&gt;x&lt;/a&gt;").repeated((SoapClient::DefaultMaxAnswerBytes - 256) / 19);
    body += tail;
    // The envelope's size in whole MiB, truncated by the shift; e.g. 5.9 MiB gives 5.
    const qint64 bodyMb = body.size() >> 20;
    const peakmemory::Meter meter;
    // parseResponse is static and is fed the bytes directly, so no network buffering enters the
    // measurement.
    const QString answer = SoapClient::parseResponse(body, QStringLiteral("here"));
    // The answer starts with the fragment unescaped exactly once.
    QVERIFY(answer.startsWith(QStringLiteral("<a>x</a>")));
    // The allowance is 256 MB minus the envelope's own MB, which were already allocated before the
    // meter started.
    QVERIFY2(meter.below(256 - bodyMb), qPrintable(QStringLiteral("%1 MB besides the envelope's %2 MB").arg(meter.growthMb()).arg(bodyMb)));
}

// The receivingData callback and the downloadProgress signal must report the same events, and the
// last report must be complete.
void TestSoapClient::progressReachesTheHandlerAndSignal()
{
    // A 200000-character answer is large enough to arrive in several reads.
    const QString big(200000, QLatin1Char('x'));
    m_server->setHandler([&](const SoapServerRequest &) { return big; });
    SoapClient client;
    QList<QPair<qint64, qint64>> seen;
    client.setReceivingData([&](qint64 received, qint64 total) { seen.append({received, total}); });
    QSignalSpy spy(&client, &SoapClient::downloadProgress);
    // The caller's client is passed in, so its callback and signal see this call's progress.
    auto kavrin = GetIServiceInterfaceKavrin(false, m_server->url(), &client);
    QCOMPARE(kavrin->getFishNames().size(), big.size());
    QVERIFY(!seen.isEmpty());
    // One callback per signal emission.
    QCOMPARE(seen.size(), spy.size());
    // The total counts the whole envelope, so it exceeds the bare answer's 200000 characters.
    QVERIFY(seen.last().second > big.size());
    // The final report has received equal to total, so the total was known and reached.
    QCOMPARE(seen.last().first, seen.last().second);
}

void TestSoapClient::defaultAddresses()
{
    // With no arguments: loopback address on the default HTTP port, direct form, with a client the
    // interface owns.
    auto soap = GetIServiceInterfaceKavrin();
    QCOMPARE(soap->url(), QUrl("http://127.0.0.1/kavrin/webservice.exe/soap/IServiceInterface"));
    QVERIFY(soap->ownsClient());
    QVERIFY(!soap->usesWsdl());

    auto wsdl = GetIServiceInterfaceKavrin(true);
    // The description form uses the /wsdl/ path in place of /soap/.
    QCOMPARE(wsdl->wsdlLocation(), QString("http://127.0.0.1/kavrin/webservice.exe/wsdl/IServiceInterface"));
    QCOMPARE(wsdl->serviceName(), QString("IServiceInterfaceservice"));
    QCOMPARE(wsdl->portName(), QString("IServiceInterfacePort"));
    // No caller binds through the description; trying it says so instead of calling somewhere else.
    try {
        // Calling through the description form must throw a Usage error rather than post anywhere.
        wsdl->hello();
        QFAIL("no error for the description form");
    } catch (const ESoapError &e) {
        QCOMPARE(e.kind(), ESoapError::Usage);
    }
    // The test server received nothing from either object.
    QCOMPARE(m_server->requests().size(), 0);
}

// A client passed in by the caller must survive the interface, even after a failed call.
void TestSoapClient::callersClientIsLeftToTheCaller()
{
    // QPointer turns null if the SoapClient is deleted, which the check after the block would
    // catch.
    QPointer<SoapClient> client = new SoapClient;
    {
        // hello fails with a fault whose text is "down".
        m_server->setFailure(QStringLiteral("hello"), {SoapFailureMode::Fault, 0, QStringLiteral("down")});
        auto kavrin = GetIServiceInterfaceKavrin(false, m_server->url(), client);
        QVERIFY(!kavrin->ownsClient());
        QVERIFY_THROWS_EXCEPTION(ESoapError, kavrin->hello());
    }
    // The interface has been destroyed at the end of the block, and the client is still alive.
    QVERIFY(!client.isNull());
    // The interface set its address on the caller's client, and the address stayed after the
    // interface was gone.
    QCOMPARE(client->url(), QUrl(m_server->url()));
    // Owned by the caller, so it is deleted here.
    delete client;
}

void TestSoapClient::dateTextsReadWhateverTheZone_data()
{
    // Each row runs under the given TZ value; an invalid expected value means the text must be
    // refused.
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");   // invalid: not a date text
    // Builds the expected values in UTC only to carry the date and time fields; the test compares
    // date() and time(), not the instant.
    const auto at = [](int y, int m, int d, int h, int n, int sec) { return QDateTime(QDate(y, m, d), QTime(h, n, sec), Qt::UTC); };
    // Times that local clocks skip when they change.
    QTest::newRow("spring-night gap") << QByteArray("Europe/Copenhagen") << "2010-03-28T02:30:00" << at(2010, 3, 28, 2, 30, 0);
    // Only a date: it must read as midnight of that day even in a zone where that day's midnight
    // is skipped.
    QTest::newRow("midnight gap, date alone") << QByteArray("America/Sao_Paulo") << "2018-11-04" << at(2018, 11, 4, 0, 0, 0);
    QTest::newRow("midnight gap, with time") << QByteArray("America/Sao_Paulo") << "2018-11-04T00:00:00"
                                            << at(2018, 11, 4, 0, 0, 0);
    // Surrounding blanks are trimmed before reading.
    QTest::newRow("blanks around") << QByteArray("UTC") << " 2010-05-12T14:03:09 " << at(2010, 5, 12, 14, 3, 9);
    // Each of these rows breaks the fixed yyyy-MM-ddTHH:mm:ss form or gives an impossible date or
    // time.
    QTest::newRow("no such day") << QByteArray("UTC") << "2010-02-30" << QDateTime();
    QTest::newRow("day first") << QByteArray("UTC") << "12-05-2010" << QDateTime();
    QTest::newRow("blank for T") << QByteArray("UTC") << "2010-05-12 14:03:09" << QDateTime();
    QTest::newRow("no such hour") << QByteArray("UTC") << "2010-05-12T24:00:00" << QDateTime();
    QTest::newRow("empty") << QByteArray("UTC") << "" << QDateTime();
}

void TestSoapClient::dateTextsReadWhateverTheZone()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    // qgetenv returns a null QByteArray when TZ is unset, which tells the restore below to unset
    // it again.
    const QByteArray before = qgetenv("TZ");
    qputenv("TZ", zone);
    // tzset makes the C library pick up the new TZ value for this conversion.
    tzset();
    const QDateTime got = soapDateTimeFromText(text);
    // TZ is restored before any QCOMPARE, because a failing comparison returns from the function
    // and would otherwise leave the zone changed.
    if (before.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", before);
    tzset();
    QCOMPARE(got.isValid(), expected.isValid());
    if (expected.isValid()) {
        QCOMPARE(got.date(), expected.date());
        QCOMPARE(got.time(), expected.time());
        // Writing the result back must reproduce the trimmed text; a 10-character date alone gains
        // "T00:00:00", e.g. "2018-11-04" becomes "2018-11-04T00:00:00".
        QCOMPARE(soapDateTimeText(got), text.trimmed().size() == 10 ? text.trimmed() + "T00:00:00" : text.trimmed());
    }
}

namespace {

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment
{
public:
    // The old value is saved only the first time a name is set, so setting a name twice still
    // restores the value from before the test. A null value unsets the variable; an empty non-null
    // value sets it to empty.
    void set(const char *name, const QByteArray &value)
    {
        if (!m_old.contains(name))
            m_old.insert(name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Each saved name is put back, or unset if it was unset before.
    ~ScopedEnvironment()
    {
        for (auto it = m_old.cbegin(); it != m_old.cend(); ++it)
            it.value() ? qputenv(it.key().constData(), *it.value()) : qunsetenv(it.key().constData());
    }
private:
    QHash<QByteArray, std::optional<QByteArray>> m_old;
};

// Lower- and upper-case forms are both unset, so nothing from the machine's environment leaks into
// a test.
void clearProxyEnvironment(ScopedEnvironment &env)
{
    for (const char *name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"})
        env.set(name, QByteArray());
}

// An HTTP proxy on loopback that records each request line and answers every call itself.
class RecordingProxy : public QObject
{
public:
    // Collects each connection's bytes until the headers and the Content-Length body are complete,
    // then records the request line and answers with a fixed hello envelope. It never forwards
    // anything.
    RecordingProxy()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *s = m_server.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, s, [this, s] {
                // One buffer per socket, since a request can arrive in several reads.
                QByteArray &buffer = m_buffers[s];
                buffer += s->readAll();
                const qsizetype head = buffer.indexOf("\r\n\r\n");
                if (head < 0)
                    return;
                const QByteArray headers = buffer.left(head).toLower();
                const qsizetype at = headers.indexOf("content-length:");
                // 15 is the length of "content-length:"; the value runs to the next CR. With no
                // such header, the body length counts as 0.
                const qsizetype length = at < 0 ? 0 : headers.mid(at + 15, headers.indexOf('\r', at) - at - 15).trimmed().toLongLong();
                // head + 4 is the end of the blank line that closes the headers.
                if (buffer.size() < head + 4 + length)
                    return;
                // Through a proxy, the request line carries the absolute URL, which
                // callsGoThroughTheProxy checks.
                requestLines << QString::fromLatin1(buffer.left(buffer.indexOf("\r\n")));
                const QByteArray body = SoapHttpServer::responseEnvelope(kKavrinNs, QStringLiteral("hello"),
                                                                        QStringLiteral("through the proxy"));
                s->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nConnection: close\r\n"
                         "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                s->disconnectFromHost();
                // The buffer is dropped once the request has been answered.
                m_buffers.remove(s);
            });
        });
    }
    // The form an http_proxy value takes: scheme, host and port.
    QByteArray address() const { return "http://127.0.0.1:" + QByteArray::number(m_server.serverPort()); }
    QStringList requestLines;
private:
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace

void TestSoapClient::proxyFromTheEnvironment_data()
{
    QTest::addColumn<QByteArray>("httpProxy");
    QTest::addColumn<QByteArray>("httpsProxy");
    QTest::addColumn<QByteArray>("noProxy");
    QTest::addColumn<QString>("url");
    // host:port of the proxy expected for the URL, or empty when the call must go direct.
    QTest::addColumn<QString>("proxy"); // host:port, empty for a direct call
    QTest::newRow("none set") << QByteArray() << QByteArray() << QByteArray() << "http://market.example/x" << "";
    QTest::newRow("http") << QByteArray("http://proxy.lan:3128") << QByteArray() << QByteArray() << "http://market.example/x" << "proxy.lan:3128";
    // A bare host name gets port 1080, as this row expects.
    QTest::newRow("without scheme or port") << QByteArray("proxy.lan") << QByteArray() << QByteArray() << "http://market.example/x" << "proxy.lan:1080";
    // An https URL takes https_proxy even when http_proxy is set.
    QTest::newRow("https has its own") << QByteArray("http://p1:1") << QByteArray("http://p2:2") << QByteArray() << "https://market.example/x" << "p2:2";
    QTest::newRow("no_proxy names the host") << QByteArray("http://p1:1") << QByteArray() << QByteArray("other.example, market.example") << "http://market.example/x" << "";
    QTest::newRow("no_proxy domain suffix") << QByteArray("http://p1:1") << QByteArray() << QByteArray(".example") << "http://ws.market.example/x" << "";
    // Suffixes match whole labels only: "ket.example" does not cover "market.example".
    QTest::newRow("no_proxy suffix is whole labels") << QByteArray("http://p1:1") << QByteArray() << QByteArray("ket.example") << "http://market.example/x" << "p1:1";
    QTest::newRow("no_proxy star") << QByteArray("http://p1:1") << QByteArray() << QByteArray("*") << "http://market.example/x" << "";
    QTest::newRow("no_proxy address range") << QByteArray("http://p1:1") << QByteArray() << QByteArray("10.0.0.0/8") << "http://10.2.3.4/x" << "";
    // An entry with a port covers only that port, so the URL on the default port is still proxied.
    QTest::newRow("no_proxy other port") << QByteArray("http://p1:1") << QByteArray() << QByteArray("market.example:8080") << "http://market.example/x" << "p1:1";
    // Loopback address literals go direct even with no no_proxy at all.
    QTest::newRow("loopback address always direct") << QByteArray("http://p1:1") << QByteArray() << QByteArray() << "http://127.0.0.1:8080/x" << "";
    QTest::newRow("loopback IPv6 always direct") << QByteArray("http://p1:1") << QByteArray() << QByteArray() << "http://[::1]:8080/x" << "";
}

void TestSoapClient::proxyFromTheEnvironment()
{
    QFETCH(QByteArray, httpProxy);
    QFETCH(QByteArray, httpsProxy);
    QFETCH(QByteArray, noProxy);
    QFETCH(QString, url);
    QFETCH(QString, proxy);
    ScopedEnvironment env;
    // All proxy variables are cleared first, then the row's three are set; null row values stay
    // unset.
    clearProxyEnvironment(env);
    env.set("http_proxy", httpProxy);
    env.set("https_proxy", httpsProxy);
    env.set("no_proxy", noProxy);
    // environmentProxyFor decides from the URL and the environment alone, so no network traffic is
    // involved.
    const QNetworkProxy got = environmentProxyFor(QUrl(url));
    if (proxy.isEmpty()) {
        QCOMPARE(got.type(), QNetworkProxy::NoProxy);
    } else {
        QCOMPARE(got.type(), QNetworkProxy::HttpProxy);
        QCOMPARE(QStringLiteral("%1:%2").arg(got.hostName()).arg(got.port()), proxy);
    }
}

// Checks the proxy choice on a real call, with and without a no_proxy entry for the host.
void TestSoapClient::callsGoThroughTheProxy_data()
{
    QTest::addColumn<QByteArray>("noProxy");
    QTest::addColumn<bool>("throughProxy");
    QTest::newRow("through the proxy") << QByteArray() << true;
    QTest::newRow("no_proxy for the host") << QByteArray("localhost") << false;
}

void TestSoapClient::callsGoThroughTheProxy()
{
    QFETCH(QByteArray, noProxy);
    QFETCH(bool, throughProxy);
    // Declared before env, so env's destructor restores the variables before the proxy stops.
    RecordingProxy proxy;
    ScopedEnvironment env;
    clearProxyEnvironment(env);
    env.set("http_proxy", proxy.address());
    env.set("no_proxy", noProxy);
    // By name: loopback addresses are always reached directly.
    const QString url = QStringLiteral("http://localhost:%1%2").arg(m_server->port()).arg(kKavrinPath);
    auto kavrin = GetIServiceInterfaceKavrin(false, url);
    const QString answer = kavrin->hello();
    if (throughProxy) {
        QCOMPARE(answer, QStringLiteral("through the proxy"));
        // The proxy, not the server, answered, and the request line holds the full URL.
        QCOMPARE(proxy.requestLines, QStringList{QStringLiteral("POST %1 HTTP/1.1").arg(url)});
        QVERIFY(m_server->requests().isEmpty());
    } else {
        QCOMPARE(answer, QStringLiteral("answer to hello"));
        QVERIFY(proxy.requestLines.isEmpty());
        // With localhost in no_proxy, the call reaches the test server directly, exactly once.
        QCOMPARE(m_server->requests().size(), 1);
    }
}

// Runs the tests under a QCoreApplication, so sockets and timers work without a GUI.
QTEST_GUILESS_MAIN(TestSoapClient)
#include "tst_soapclient.moc"
