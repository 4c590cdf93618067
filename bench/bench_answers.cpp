// The inspection's answers applied to a data file of 10,000 made-up certificates: 100 answers
// (half confirmed with their two pictures, half rejected) in one save of data.xml, beside one
// plain QXmlStreamReader pass over the same file measured in the same run.
#include "certificate/app/certoperations.h"
#include "certificate/core/certcontext.h"
#include "certificate/core/certfiles.h"
#include "support/certgenerator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QBuffer>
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
            waiting.append({c->Id, c->Occurrence});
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
    return counts.confirmed + counts.rejected == answers ? 0 : 1;
}
