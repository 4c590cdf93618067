// The inspection service interface: the requests it puts on the wire and its default address.
#include "certificate/core/ServiceInterfaceFVE.h"
#include "standins/soapserver/soapserver.h"

#include <QtTest>

class TestFveInterface : public QObject
{
    Q_OBJECT
private slots:
    void requestsOnTheWire_data();
    void requestsOnTheWire();
    void defaultAddress();
};

// Each row pairs a call on the interface with the SOAP method the server must see and its
// arguments as name=value strings, in the order they must arrive on the wire.
void TestFveInterface::requestsOnTheWire_data()
{
    using Call = std::function<QString(FVEServiceInterface &)>;
    QTest::addColumn<Call>("call");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("hello") << Call([](FVEServiceInterface &f) { return f.hello(); }) << "hello" << QStringList();
    QTest::newRow("UploadLedgrin")
        << Call([](FVEServiceInterface &f) { return f.UploadLedgrin("KEY", "<certrequest id=\"{1}\"/>"); })
        << "UploadLedgrin" << QStringList{"UserKey=KEY", "XMLText=<certrequest id=\"{1}\"/>"};
    // The request's base64 pictures come in CR LF lines, and they must arrive as stored.
    QTest::newRow("UploadLedgrin with picture lines")
        << Call([](FVEServiceInterface &f) {
               // The expected argument keeps the CR LF inside the picture, so this row fails if
               // the client turns CR LF into LF anywhere on the way out.
               return f.UploadLedgrin("KEY", "<certrequest><signatureimage>QUJD\r\nREVG</signatureimage></certrequest>");
           })
        << "UploadLedgrin"
        << QStringList{"UserKey=KEY", "XMLText=<certrequest><signatureimage>QUJD\r\nREVG</signatureimage></certrequest>"};
    QTest::newRow("UploadLanding") << Call([](FVEServiceInterface &f) { return f.UploadLanding("K", "x"); })
                                   << "UploadLanding" << QStringList{"UserKey=K", "XMLText=x"};
    QTest::newRow("DownloadLedgrinValidation")
        << Call([](FVEServiceInterface &f) {
               // The dates go out as plain strings: the expected list has SentDateFrom before
               // SentDateTo, both unchanged.
               return f.DownloadLedgrinValidation("KEY", "2010-05-01T00:00:00", "2010-05-31T00:00:00");
           })
        << "DownloadLedgrinValidation"
        << QStringList{"UserKey=KEY", "SentDateFrom=2010-05-01T00:00:00", "SentDateTo=2010-05-31T00:00:00"};
}

void TestFveInterface::requestsOnTheWire()
{
    QFETCH(std::function<QString(FVEServiceInterface &)>, call);
    QFETCH(QString, method);
    QFETCH(QStringList, args);
    // listen(0) lets the system pick a free port, and server.url() then carries that port, so the
    // client below reaches this server.
    SoapHttpServer server("/fvewebservice/webservice.exe/soap/FVEServiceInterface",
                          "urn:ServiceInterface-FVEServiceInterface");
    QVERIFY(server.listen(0));
    // Replying with the method's name lets the compare below show that the response was parsed and
    // handed back to the caller, and not just that the request went out.
    server.setHandler([](const SoapServerRequest &r) { return "ok " + r.method; });
    // false leaves WSDL out, as defaultAddress shows, and the URL points the client at the test
    // server instead of the default address.
    auto fve = GetFVEServiceInterface(false, server.url());
    QCOMPARE(call(*fve), "ok " + method);

    // value(0) gives a default request when none was recorded, so the compares below fail instead
    // of reading past the end.
    const SoapServerRequest r = server.requests().value(0);
    QCOMPARE(r.nameSpace, QStringLiteral("urn:ServiceInterface-FVEServiceInterface"));
    QCOMPARE(r.method, method);
    // SOAPAction is the namespace, '#' and the method, for example
    // "urn:ServiceInterface-FVEServiceInterface#hello".
    QCOMPARE(r.soapAction, ("urn:ServiceInterface-FVEServiceInterface#" + method).toUtf8());
    QStringList seen;
    // Every argument must be typed xsd:string. Since seen is built in wire order, the compare
    // below checks order and count as well as values, and hello must send none.
    for (const SoapArg &a : r.args) {
        QCOMPARE(a.type, QStringLiteral("xsd:string"));
        seen << a.name + "=" + a.text;
    }
    QCOMPARE(seen, args);
}

void TestFveInterface::defaultAddress()
{
    auto fve = GetFVEServiceInterface();
    QCOMPARE(fve->url(), QUrl("http://127.0.0.1/fvewebservice/webservice.exe/soap/FVEServiceInterface"));
    // With true the address is read from the WSDL, whose path has /wsdl/ where the SOAP address
    // has /soap/.
    auto wsdl = GetFVEServiceInterface(true);
    QCOMPARE(wsdl->wsdlLocation(), QStringLiteral("http://127.0.0.1/fvewebservice/webservice.exe/wsdl/FVEServiceInterface"));
    QCOMPARE(wsdl->serviceName(), QStringLiteral("FVEServiceInterfaceservice"));
    QCOMPARE(wsdl->portName(), QStringLiteral("FVEServiceInterfacePort"));
    SoapClient mine;
    // A client passed in is used as it is and stays the caller's. Port 1 is never contacted,
    // because no call is made.
    auto bound = GetFVEServiceInterface(false, "http://127.0.0.1:1/x", &mine);
    QCOMPARE(&bound->client(), &mine);
    QVERIFY(!bound->ownsClient());
}

QTEST_GUILESS_MAIN(TestFveInterface)
#include "tst_downloads_fveinterface.moc"
