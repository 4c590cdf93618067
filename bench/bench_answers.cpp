// The inspection's answers applied to a data file of 10,000 made-up certificates: 100 answers
// (half confirmed with their two pictures, half rejected) in one save of data.xml, beside one
// plain QXmlStreamReader pass over the same file measured in the same run. Then the worst answers
// the reading admits, each read from its downloaded envelope as Ledgrin reads it, with the time
// and the peak memory: a period's answer at the download cap, every confirmation for a
// certificate that waits, with its signature and stamp scanned at 300 dpi; and a thousand
// confirmations for one certificate, each with a costly picture of its own.
// Besides, the auction server's price response read into its page: the longest day the market runs,
// the answers that cost most within the bounds, and an element of 80,000 attributes, each with its
// time and its peak memory (the answer's text not counted).
#include "auction/session/reportpages.h"
#include "auction/session/sessionreports.h"
#include "certificate/app/certoperations.h"
#include "certificate/core/ServiceInterfaceFVE.h"
#include "certificate/core/certcontext.h"
#include "certificate/core/certfiles.h"
#include "certificate/core/fveanswers.h"
#include "shared/hostileinput.h"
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

// Reads one price response into its page, as Bidmoor does when the answer arrives.
void priceResponseFigures(const char *what, QString answer)
{
    xmlguard::releaseFreedMemory();
    const double answerMb = double(answer.size()) / 1e6;
    const peakmemory::Meter meter;
    QElapsedTimer t;
    t.start();
    QString error;
    qsizetype pageChars = 0;
    {
        const std::optional<QString> page = PriceResponsePage(answer, &error);
        pageChars = page ? page->size() : 0;
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    std::printf("  %-52s %6.1f M chars  %8.1f ms  peak %4lld MB  %s\n", what, answerMb, ms, meter.growthMb(),
                error.isEmpty() ? qPrintable(QStringLiteral("page of %1 M chars").arg(double(pageChars) / 1e6, 0, 'f', 1))
                                : qPrintable(QStringLiteral("refused: ") + error.left(60)));
}

void priceResponses()
{
    using namespace hostileinput;
    const qint64 nodes = xmlguard::documents::PriceResponse.maxNodes;
    std::printf("price response (opcode 216) read into its page; bounds: %lld nodes, %d rounds, %lld clients, %lld page chars\n",
                nodes, MaxPriceResponseRounds, MaxPriceResponseClients, qint64(MaxPriceResponsePageChars));
    {
        const QString day = priceResponseAnswer(LongestDayRounds, LongestDayJoins);
        std::printf("  (the longest day is %.1f MB as the server sends it)\n", double(day.toLatin1().size()) / 1e6);
    }
    priceResponseFigures("longest day: 2,000 rounds of 50 joins", priceResponseAnswer(LongestDayRounds, LongestDayJoins));
    priceResponseFigures("empty clients up to their bound",
                         QStringLiteral("<r><lot>") + QStringLiteral("<state/>").repeated(MaxPriceResponseClients)
                             + QStringLiteral("</lot></r>"));
    priceResponseFigures("clients of 63 attributes up to the node bound",
                         QStringLiteral("<r><lot>")
                             + (QStringLiteral("<state") + attributes(63) + QStringLiteral("/>")).repeated((nodes - 3) / 64)
                             + QStringLiteral("</lot></r>"));
    priceResponseFigures("quotes up to the page's bound",
                         quotedRounds(MaxPriceResponsePageChars / 6 - 200000));
    priceResponseFigures("quotes up to the answer's cap (refused)",
                         quotedRounds(SessionReports::ReportAnswerCap - 200000));
    priceResponseFigures("one element of 80,000 attributes (refused)",
                         QStringLiteral("<r><lot") + attributes(80000) + QStringLiteral("/></r>"));
    priceResponseFigures("elements past the node bound (refused)",
                         QStringLiteral("<r><lot>") + QStringLiteral("<x/>").repeated(nodes) + QStringLiteral("</lot></r>"));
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
    priceResponses();
    return counts.confirmed + counts.rejected == answers ? 0 : 1;
}
