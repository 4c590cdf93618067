// Confirmed answers applied while signature.xml already holds the pictures of a long history (two
// pictures of some 3.2 kB of base64 per certificate, as the inspection sends them), beside one
// plain QXmlStreamReader pass over the same file measured in the same run.
//
// "cold": the first fetch after the start, which reads signature.xml; "warm": a later one, the
// file already in memory. data.xml holds only the certificates that wait, so that the figures
// are those of the pictures (bench_answers measures data.xml). Processor time of the thread,
// the best of three rounds, each on files made afresh.
#include "certificate/app/certoperations.h"
#include "certificate/core/certcontext.h"
#include "certificate/core/certfiles.h"
#include "shared/MimeEncodeDecode.h"
#include "support/benchtiming.h"
#include "support/certgenerator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cstdio>

namespace {

// What stands in for a JPEG: the store never decodes it, only its size and alphabet matter.
QByteArray pictureText()
{
    QByteArray bytes(2400, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (char &b : bytes)
        b = char(random.bounded(256));
    return Base64Encode(bytes);
}

QByteArray pictureElement(int id, const QByteArray &text)
{
    return "    <signature id=\"" + QByteArray::number(id) +
           "\" extension=\"jpg\" encoding=\"Convert.FromBase64String\"><![CDATA[" + text + "]]></signature>\n";
}

void writeHistory(const QString &path, int certificates, const QByteArray &text)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<data>\n  <version>1</version>\n  <signatures>\n";
    xml.reserve(qsizetype(certificates) * 2 * (text.size() + 100));
    for (int i = 1; i <= 2 * certificates; ++i)
        xml += pictureElement(i, text);
    xml += "  </signatures>\n</data>\n";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(xml) != xml.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A program folder whose certificates all wait, with the answer that confirms each of them.
struct Day
{
    QTemporaryDir dir;
    std::unique_ptr<CertContext> context;
    QStringList waiting;
    QString answer;

    Day(int history, int answers, const QByteArray &text)
    {
        writeHistory(certfiles::InFolder(dir.path(), certfiles::Signature), history, text);
        certgen::writeDataFile(certfiles::InFolder(dir.path(), certfiles::Data), answers);
        context = std::make_unique<CertContext>(dir.path());
        context->LoadAllData();
        context->store().Batch([&] {
            for (TGenericSertificate *c : context->Certificates()) {
                c->Status = csWaiting;
                context->store().UpdateCertificate(c);
                waiting << c->Id;
            }
        });
        answer = QStringLiteral("<responses>");
        const QString picture = QString::fromLatin1(text);
        for (int i = 0; i < waiting.size(); ++i)
            answer += QStringLiteral("<response requestid=\"%1\" status=\"confirmed\" regtime=\"2024-05-20T10:00:00\">"
                                     "<documentno>2024-%2</documentno><authority><name>FVE</name>"
                                     "<signatureimage id=\"%3\">%5</signatureimage><stamp id=\"%4\">%5</stamp>"
                                     "</authority></response>")
                          .arg(waiting[i])
                          .arg(i)
                          .arg(1000000 + 2 * i)
                          .arg(1000001 + 2 * i)
                          .arg(picture);
        answer += QStringLiteral("</responses>");
    }
    QString pictures() const { return certfiles::InFolder(dir.path(), certfiles::Signature); }
    double apply()
    {
        const double start = benchtiming::threadCpuMs();
        const AnswerCounts counts = ApplyInspectionAnswers(*context, answer, waiting);
        const double ms = benchtiming::threadCpuMs() - start;
        if (counts.confirmed != waiting.size())
            qFatal("%d of %d answers applied", counts.confirmed, int(waiting.size()));
        return ms;
    }
};

double passMs(const QString &path)
{
    const double start = benchtiming::threadCpuMs();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    QXmlStreamReader r(&f);
    while (!r.atEnd())
        r.readNext();
    return benchtiming::threadCpuMs() - start;
}

struct Figures
{
    double mb = 0, pass = 1e9, cold = 1e9, warm = 1e9;
};

Figures measure(int history, int answers, const QByteArray &text)
{
    Figures f;
    for (int round = 0; round < 3; ++round) {
        Day cold(history, answers, text);
        f.mb = double(QFileInfo(cold.pictures()).size()) / 1e6;
        f.pass = std::min(f.pass, passMs(cold.pictures()));
        f.cold = std::min(f.cold, cold.apply());

        Day warm(history, answers, text);
        // A print or an earlier fetch read the file; the check after it has seen it unchanged.
        warm.context->signatures().Count();
        warm.context->signatures().Count();
        f.warm = std::min(f.warm, warm.apply());
    }
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QByteArray text = pictureText();
    std::printf("confirmed answers applied with the pictures of a history stored (thread CPU ms, best of 3)\n");
    std::printf("  %13s %8s %9s %9s %9s %9s %10s %10s\n", "certificates", "answers", "file MB", "pass", "cold", "warm",
                "cold/pass", "warm/pass");
    struct Run
    {
        int history, answers;
    };
    const Run runs[] = {{2500, 100}, {5000, 100}, {10000, 50}, {10000, 100}, {10000, 200}, {2500, 200}, {2500, 50}};
    double warm[2][2] = {}; // [history 2,500 / 10,000][answers 50 / 200]
    for (const Run &run : runs) {
        const Figures f = measure(run.history, run.answers, text);
        std::printf("  %13d %8d %9.1f %9.1f %9.1f %9.1f %10.2f %10.2f\n", run.history, run.answers, f.mb, f.pass, f.cold,
                    f.warm, f.cold / f.pass, f.warm / f.pass);
        if ((run.history == 2500 || run.history == 10000) && (run.answers == 50 || run.answers == 200))
            warm[run.history == 10000][run.answers == 200] = f.warm;
    }
    std::printf("  each further answer, warm: %.3f ms with 2,500 certificates' pictures stored, %.3f ms with 10,000\n",
                (warm[0][1] - warm[0][0]) / 150, (warm[1][1] - warm[1][0]) / 150);
    return 0;
}
