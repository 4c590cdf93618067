// The inspection's answers applied to a data file of 10,000 made-up certificates: 100 answers
// (half confirmed with their two pictures, half rejected) in one save of data.xml, beside one
// plain QXmlStreamReader pass over the same file measured in the same run. Then the worst answers
// the reading admits, each read from its downloaded envelope as Ledgrin reads it, with the time
// and the peak memory: a period's answer at the download cap, every confirmation for a
// certificate that waits, with its signature and stamp scanned at 300 dpi; and a thousand
// confirmations for one certificate, each with a costly picture of its own.
#include "certificate/app/certoperations.h"
#include "certificate/core/certcontext.h"
#include "certificate/core/certfiles.h"
#include "certificate/core/ServiceInterfaceFVE.h"
#include "certificate/core/inspectionanswers.h"
#include "shared/peakmemory.h"
#include "shared/xmlguard.h"
#include "support/certgenerator.h"
#include "support/answermaker.h"
#include "support/jpegmaker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cstdio>

namespace {

double passMs(const QString &path)
{
    QElapsedTimer t;
    t.start();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    QXmlStreamReader r(&f);
    while (!r.atEnd())
        r.readNext();
    return double(t.nsecsElapsed()) / 1e6;
}

QString jpegBase64()
{
    QImage image(120, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return QString::fromLatin1(bytes.toBase64());
}

// The SOAP envelope of an answer, its text escaped as a SOAP server writes it, written piece by
// piece: the answer itself is never whole in memory.
class EnvelopeWriter
{
public:
    explicit EnvelopeWriter(QIODevice *out) : m_out(out)
    {
        write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
              "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body><NS1:"
              "DownloadLedgrinValidationResponse xmlns:NS1=\"urn:ServiceInterface-FVEServiceInterface\"><return>");
    }
    void text(const QByteArray &xml)
    {
        QByteArray escaped = xml;
        escaped.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;");
        write(escaped);
    }
    void close() { write("</return></NS1:DownloadLedgrinValidationResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>"); }
    qint64 size() const { return m_size; }

private:
    void write(const QByteArray &bytes)
    {
        m_out->write(bytes);
        m_size += bytes.size();
    }
    QIODevice *m_out;
    qint64 m_size = 0;
};

// Reads the envelope as the fetch does, for the certificates that wait, and prints what it cost.
void readWorst(const char *what, CertContext &context, QFile &envelope, const QList<WaitingCertificate> &waiting)
{
    envelope.seek(0);
    xmlguard::releaseFreedMemory();
    const peakmemory::Meter meter;
    QElapsedTimer t;
    t.start();
    InspectionAnswerReader reader(&envelope);
    const AnswerCounts counts = ApplyInspectionAnswers(context, reader, waiting);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    std::printf("  %-58s %9.1f ms, peak %4lld MB; %.1f MB answer, %d confirmed, %lld lines for the user%s\n", what, ms,
                meter.growthMb(), double(envelope.size()) / 1e6, counts.confirmed, qlonglong(counts.refused.size()),
                counts.stopped ? " (stopped)" : "");
}

// Every certificate of a new data file of `count`, waiting.
QList<WaitingCertificate> allWaiting(CertContext &context, int count)
{
    certgen::writeDataFile(context.file(certfiles::Data), count, 7);
    context.LoadAllData();
    QList<WaitingCertificate> waiting;
    context.store().Batch([&] {
        for (TGenericSertificate *c : context.Certificates()) {
            c->Status = csWaiting;
            context.store().UpdateCertificate(c);
            waiting.append(CertRef::of(*c));
        }
    });
    return waiting;
}

void worstAnswers()
{
    std::printf("worst admitted answers, read from their envelope:\n");
    {
        // The period at the cap: as many confirmations of scanned pictures as it holds.
        QTemporaryDir dir;
        CertContext context(dir.path());
        const QByteArray signature = answermaker::scannedSignature(), stamp = answermaker::scannedStamp();
        const qint64 each = answermaker::confirmationXml(QStringLiteral("{00000000-0000-0000-0000-000000000000}"), 0,
                                            answermaker::numbered(signature, 0), answermaker::numbered(stamp, 0))
                                .size();
        const int count = qEnvironmentVariableIntValue("BENCH_PERIOD_ANSWERS") > 0
                              ? qEnvironmentVariableIntValue("BENCH_PERIOD_ANSWERS")
                              : int(FVEServiceInterface::MaxValidationDownloadBytes / (each + each / 10));
        const QList<WaitingCertificate> waiting = allWaiting(context, count);
        QFile envelope(dir.filePath(QStringLiteral("envelope.xml")));
        envelope.open(QIODevice::ReadWrite);
        EnvelopeWriter w(&envelope);
        w.text("<?xml version=\"1.0\" encoding=\"utf-8\"?><responses>");
        for (int n = 0; n < count; ++n)
            w.text(answermaker::confirmationXml(waiting[n].id, n, answermaker::numbered(signature, n), answermaker::numbered(stamp, n)));
        w.text("</responses>");
        w.close();
        readWorst(qPrintable(QStringLiteral("a period at the cap: %1 scanned confirmations").arg(count)), context,
                  envelope, waiting);
    }
    {
        // A thousand confirmations of one certificate, each picture a progressive grey 4000 x 4000
        // whose first scan stands again and again: some hundred bytes that decode millions of blocks.
        QTemporaryDir dir;
        CertContext context(dir.path());
        const QList<WaitingCertificate> waiting = allWaiting(context, 1);
        const QByteArray costly = jpegmaker::firstScanRepeated(
            jpegmaker::encode({.width = 4000, .height = 4000, .pixel = QByteArray(1, '\x80'), .space = JCS_GRAYSCALE,
                               .pattern = false, .progressive = true, .arithmetic = true}),
            30);
        QFile envelope(dir.filePath(QStringLiteral("envelope.xml")));
        envelope.open(QIODevice::ReadWrite);
        EnvelopeWriter w(&envelope);
        w.text("<responses>");
        for (int n = 0; n < 1000; ++n)
            w.text(answermaker::confirmationXml(waiting[0].id, n, answermaker::numbered(costly, 2 * n), answermaker::numbered(costly, 2 * n + 1)));
        w.text("</responses>");
        w.close();
        readWorst("1,000 confirmations of one certificate, costly pictures", context, envelope, waiting);
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = 10000, answers = 100;
    QTemporaryDir dir;
    CertContext context(dir.path());
    certgen::writeDataFile(context.file(certfiles::Data), count);
    context.LoadAllData();

    // The certificates that wait for an answer: every hundredth.
    QList<WaitingCertificate> waiting;
    context.store().Batch([&] {
        for (int i = 0; i < answers; ++i) {
            TGenericSertificate *c = context.Certificates()[i * (count / answers)];
            c->Status = csWaiting;
            context.store().UpdateCertificate(c);
            waiting.append(CertRef::of(*c));
        }
    });
    const QString picture = jpegBase64();
    QString text = QStringLiteral("<responses>");
    for (int i = 0; i < answers; ++i) {
        if (i % 2 == 0)
            text += QStringLiteral("<response requestid=\"%1\" status=\"confirmed\" regtime=\"2024-05-20T10:00:00\">"
                                   "<documentno>2024-%2</documentno><authority><name>FVE</name>"
                                   "<signatureimage id=\"%3\">%5</signatureimage><stamp id=\"%4\">%5</stamp>"
                                   "</authority></response>")
                        .arg(waiting[i].id)
                        .arg(i)
                        .arg(2 * i + 1000)
                        .arg(2 * i + 1001)
                        .arg(picture);
        else
            text += QStringLiteral("<response requestid=\"%1\" status=\"rejected\" regtime=\"2024-05-20\">"
                                   "<rejectedby>X</rejectedby><rejectmessage>Y</rejectmessage></response>")
                        .arg(waiting[i].id);
    }
    text += QStringLiteral("</responses>");

    const QString data = context.file(certfiles::Data);
    const double pass = passMs(data);
    QElapsedTimer t;
    t.start();
    const AnswerCounts counts = ApplyInspectionAnswers(context, text, waiting);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    std::printf("%d certificates, %.1f MB; %d answers (%d confirmed, %d rejected)\n", count,
                double(QFileInfo(data).size()) / 1e6, answers, counts.confirmed, counts.rejected);
    std::printf("  %-34s %9.1f ms\n", "QXmlStreamReader pass", pass);
    std::printf("  %-34s %9.1f ms  = %5.2f x pass\n", "answers applied, one save", ms, ms / pass);
    worstAnswers();
    return counts.confirmed + counts.rejected == answers ? 0 : 1;
}
