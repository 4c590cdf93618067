// The inspection's answers of a whole period, fetched through the main window from the inspection
// stand-in running as its own program: every request of the period answered, each confirmation
// with its scanned signature and stamp, read as it streams within the memory budget; and answers
// past the bounds refused with the way out.
#include "certificate/app/certoperations.h"
#include "certificate/app/fveexchange.h"
#include "certificate/app/frmmain.h"
#include "certificate/app/ledgrincontroller.h"
#include "certificate/app/modalrunner.h"
#include "certificate/core/ServiceInterfaceFVE.h"
#include "certificate/core/certcontext.h"
#include "certificate/core/fveanswers.h"
#include "certificate/core/signaturestore.h"
#include "standins/soapserver/soapserver.h"
#include "shared/peakmemory.h"
#include "shared/xmlguard.h"
#include "support/certgenerator.h"
#include "support/answermaker.h"
#include "support/fixtures.h"
#include "support/testdoubles.h"

#include "certfixture.h"

#include <QAction>
#include <QApplication>
#include <QDomDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QtTest>

namespace {

using namespace answermaker;

// A JSON string's body, for the few characters an answer holds that JSON escapes.
QByteArray jsonText(const QByteArray &text)
{
    QByteArray out = text;
    out.replace('\\', "\\\\").replace('"', "\\\"").replace("\r", "\\r").replace("\n", "\\n");
    return out;
}

// The inspection stand-in as its own program, ended when the guard goes.
class RunningInspection
{
public:
    ~RunningInspection()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // The service's address, or empty when it did not start.
    QString start(const QString &scenario)
    {
        process.start(qEnvironmentVariable("STANDIN_BIN_DIR") + QStringLiteral("/fve-service"),
                      {"--scenario", scenario, "--port", "0"});
        if (!process.waitForStarted(10000))
            return {};
        QByteArray out;
        while (!out.contains('\n') && process.waitForReadyRead(30000))
            out += process.readAllStandardOutput();
        const auto m = QRegularExpression(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)\\n")).match(QString::fromLatin1(out));
        if (!m.hasMatch())
            return {};
        return QStringLiteral("http://127.0.0.1:%1/fvewebservice/webservice.exe/soap/FVEServiceInterface").arg(m.captured(1));
    }
    QProcess process;
};

// An HTTP server that answers every post with what a test gives: a header announcing a length,
// then bytes without end (until the client goes).
class EndlessAnswer : public QTcpServer
{
public:
    explicit EndlessAnswer(const QByteArray &header) : m_header(header)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    if (!m_request.contains("\r\n\r\n") || socket->property("answering").toBool())
                        return;
                    socket->setProperty("answering", true);
                    socket->write(m_header);
                    more(socket);
                });
                connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] {
                    if (socket->bytesToWrite() < (1 << 20))
                        more(socket);
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    qint64 sent = 0;

private:
    void more(QTcpSocket *socket)
    {
        // Bounded all the same: the client must have refused long before.
        if (sent > (qint64(1) << 30))
            return socket->close();
        const QByteArray piece(1 << 20, 'x');
        socket->write(piece);
        sent += piece.size();
    }
    QByteArray m_header;
    QByteArray m_request;
};

} // namespace

class TestFveExchangePeriod : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void periodOfFiveHundredConfirmations();
    void answerPastTheCapRefused_data();
    void answerPastTheCapRefused();
    void envelopeReadAsTheTreeReadsIt_data();
    void envelopeReadAsTheTreeReadsIt();

private:
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<ScopedPrompter> m_prompter;
};

void TestFveExchangePeriod::init()
{
    m_folder = std::make_unique<ProgramFolder>();
    certfixture::prepareFolderForWindow(m_folder->path());
    m_prompter = std::make_unique<ScopedPrompter>();
}

void TestFveExchangePeriod::cleanup()
{
    QCOMPARE(m_prompter->get().unexpected, 0);
    m_prompter.reset();
    m_folder.reset();
}

// A period of 500 confirmations of our own requests and 100 of others', each with its signature
// and stamp as 300-dpi scans (some 27 KB and 43 KB): far past what the answer of a period could
// be when it was read whole. Every one is confirmed, within the memory budget.
void TestFveExchangePeriod::periodOfFiveHundredConfirmations()
{
    const int ours = 500, others = 100;
    const QString data = QDir(m_folder->path()).filePath(QStringLiteral("data.xml"));
    certgen::writeDataFile(data, ours);
    QStringList ids;
    {
        CertContext context(m_folder->path());
        context.LoadAllData();
        context.Settings().SetFveUserKey(QStringLiteral("KEY-7"));
        context.store().Batch([&] {
            for (TGenericSertificate *c : context.Certificates()) {
                c->Status = csWaiting;
                c->SentDate = certfixture::at(2024, 5, 2);
                context.store().UpdateCertificate(c);
                ids << c->Id;
            }
        });
    }
    QCOMPARE(ids.size(), ours);

    const QByteArray signature = scannedSignature(), stamp = scannedStamp();
    const QString scenario = QDir(m_folder->path()).filePath(QStringLiteral("scenario.json"));
    qint64 answerBytes = 0;
    {
        QFile file(scenario);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"userKeys": ["KEY-7"], "rawAnswer": ")");
        const QByteArray head = "<?xml version=\"1.0\" encoding=\"utf-8\"?><responses>";
        file.write(jsonText(head));
        answerBytes += head.size();
        for (int n = 0; n < ours + others; ++n) {
            const QString id = n < ours ? ids[n] : QStringLiteral("{00000000-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0'));
            const QByteArray response = confirmationXml(id, n, numbered(signature, n), numbered(stamp, n));
            file.write(jsonText(response));
            answerBytes += response.size();
        }
        file.write(jsonText("</responses>") + "\"}");
    }
    // Beyond what one answer could be when it was read whole.
    QVERIFY2(answerBytes > 2 * FVEServiceInterface::MaxValidationAnswerBytes, qPrintable(QString::number(answerBytes)));

    RunningInspection inspection;
    const QString url = inspection.start(scenario);
    QVERIFY2(!url.isEmpty(), qPrintable(inspection.process.readAllStandardError()));

    CertContext context(m_folder->path());
    context.LoadAllData();
    context.Settings().SetFveUrl(url);
    LedgrinController controller(context);
    controller.mainWindow().RefreshAllLists();
    ScopedModalRunner runner([](QDialog &dialog) {
        return dialog.objectName() == QLatin1String("TdfrmImportCertReqFVEPAram") ? int(QDialog::Accepted)
                                                                                  : int(QDialog::Rejected);
    });
    m_prompter->get().answer(mrOk);
    xmlguard::releaseFreedMemory();
    const peakmemory::Meter meter;
    controller.findChild<QAction *>(QStringLiteral("acFVESendeReceive"))->trigger();
    const qint64 peak = meter.growthMb();
    qInfo("an answer of %lld MB applied with a peak of %lld MB", answerBytes >> 20, peak);

    const auto &seen = m_prompter->get().seen;
    QCOMPARE(seen.size(), 1);
    QVERIFY2(seen[0].text.contains(QString::fromUtf8("%1 umbønir góðtiknar.").arg(ours)), qPrintable(seen[0].text));
    QVERIFY2(meter.below(256), qPrintable(QStringLiteral("%1 MB for an answer of %2 MB").arg(peak).arg(answerBytes >> 20)));
    QCOMPARE(controller.mainWindow().listModel(CertList::Waiting)->rowCount(), 0);
    CertContext reread(m_folder->path());
    reread.LoadAllData();
    SignatureStore pictures(reread.file(certfiles::Signature));
    QCOMPARE(pictures.Count(), 2 * ours);
    for (const TGenericSertificate *c : reread.Certificates())
        QCOMPARE(c->Status, csConfirmed);
    const TGenericSertificate *last = reread.Certificates().FindById(ids.last());
    QCOMPARE(last->ValidationName, QString::fromUtf8("Fiskiveiðieftirlitið"));
    QCOMPARE(QByteArray::fromBase64(pictures.GetSignatureData(last->ValidationStampId).toLatin1()),
             numbered(stamp, ours - 1));
}

// An answer past the cap is refused as it comes, whether its length is announced or not, with the
// way out for the user; what came is not held.
void TestFveExchangePeriod::answerPastTheCapRefused_data()
{
    QTest::addColumn<QByteArray>("header");
    const qint64 cap = FVEServiceInterface::MaxValidationDownloadBytes;
    QTest::newRow("a length past the cap")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + QByteArray::number(cap + 1) + "\r\n\r\n");
    QTest::newRow("no length, bytes without end")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n");
}

void TestFveExchangePeriod::answerPastTheCapRefused()
{
    QFETCH(QByteArray, header);
    EndlessAnswer server(header);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    CertContext context(m_folder->path());
    context.LoadAllData();
    context.Settings().SetFveUrl(QStringLiteral("http://127.0.0.1:%1/fve").arg(server.serverPort()));
    QTemporaryFile file;
    QVERIFY(file.open());
    QString message;
    const peakmemory::Meter meter;
    try {
        DownloadCertificateAnswersTo(file, context, QStringLiteral("KEY-7"), 0, 0);
    } catch (const ESoapError &e) {
        QCOMPARE(e.kind(), ESoapError::TooLarge);
        message = e.message();
    }
    QVERIFY2(message.contains(QString::fromUtf8("Vel eitt styttri tíðarskeið")), qPrintable(message));
    QVERIFY2(file.size() <= FVEServiceInterface::MaxValidationDownloadBytes, qPrintable(QString::number(file.size())));
    QVERIFY2(meter.below(64), qPrintable(QStringLiteral("%1 MB").arg(meter.growthMb())));
}

// The answer downloaded as its envelope and read from the file gives each response as a tree of
// the answer's text gives it: references, CDATA sections, line breaks, letters beyond Latin-1,
// and a document declared ISO-8859-1 inside the UTF-8 envelope.
void TestFveExchangePeriod::envelopeReadAsTheTreeReadsIt_data()
{
    QTest::addColumn<QString>("answer");
    const QString picture = QString::fromLatin1(scan(40, 20, 3).toBase64());
    const QString response = QString::fromUtf8(
        "<response requestid=\"{a}\" status=\"confirmed\" regtime=\"2024-05-20\"><documentno> 2024-7 </documentno>"
        "<authority><name>Fiskiveiðieftirlitið &amp; Co. &lt;FO&gt; \xe2\x82\xac \xf0\x9f\x90\x9f</name>"
        "<address>Line 1\r\nLine 2</address><signedby><![CDATA[<Hanna> & ]]>Jakobsen</signedby>"
        "<signatureimage id=\"7\" extension=\"jpg\" encoding=\"x\"><![CDATA[%1]]></signatureimage>"
        "<stamp id=\"8\" extension=\"jpg\" encoding=\"x\">%1</stamp></authority></response>"
        "<response requestid=\"{b}\" status=\"rejected\" regtime=\"2024-05-21\"><rejectedby>Óli</rejectedby>"
        "<rejectmessage>Vekt &#8364; manglar &#x1F41F;</rejectmessage></response>")
                                 .arg(picture);
    QTest::newRow("UTF-8") << QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><responses>") + response +
                                  QStringLiteral("</responses>");
    QTest::newRow("declared ISO-8859-1") << QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<r>") +
                                                response + QStringLiteral("</r>\r\n");
}

void TestFveExchangePeriod::envelopeReadAsTheTreeReadsIt()
{
    QFETCH(QString, answer);
    QFile file(QDir(m_folder->path()).filePath(QStringLiteral("envelope.xml")));
    QVERIFY(file.open(QIODevice::ReadWrite));
    file.write(SoapHttpServer::responseEnvelope(QStringLiteral("urn:ServiceInterface-FVEServiceInterface"),
                                                QStringLiteral("DownloadLedgrinValidation"), answer));
    QVERIFY(file.seek(0));
    InspectionAnswerReader reader(&file);
    QDomDocument tree;
    QVERIFY(tree.setContent(answer));
    InspectionResponse r;
    QDomElement e = tree.documentElement().firstChildElement(QStringLiteral("response"));
    int read = 0;
    while (reader.next(&r, [](const QString &) { return true; })) {
        QVERIFY(!e.isNull());
        const QDomElement authority = e.firstChildElement(QStringLiteral("authority"));
        QCOMPARE(r.requestId, e.attribute(QStringLiteral("requestid")));
        QCOMPARE(r.documentNo, e.firstChildElement(QStringLiteral("documentno")).text());
        QCOMPARE(r.name, authority.firstChildElement(QStringLiteral("name")).text());
        QCOMPARE(r.address, authority.firstChildElement(QStringLiteral("address")).text());
        QCOMPARE(r.signedBy, authority.firstChildElement(QStringLiteral("signedby")).text());
        QCOMPARE(QString::fromLatin1(r.signatureImage.base64),
                 authority.firstChildElement(QStringLiteral("signatureimage")).text());
        QCOMPARE(QString::fromLatin1(r.stamp.base64), authority.firstChildElement(QStringLiteral("stamp")).text());
        QCOMPARE(r.rejectMessage, e.firstChildElement(QStringLiteral("rejectmessage")).text());
        QCOMPARE(r.rejectedBy, e.firstChildElement(QStringLiteral("rejectedby")).text());
        e = e.nextSiblingElement();
        ++read;
    }
    QCOMPARE(read, 2);
    QVERIFY(e.isNull());
}

QTEST_MAIN(TestFveExchangePeriod)
#include "tst_fveexchangeperiod.moc"
