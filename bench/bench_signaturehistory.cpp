// Confirmed answers applied while signature.xml already holds the pictures of a long history (two
// pictures of some 3.2 kB of base64 per certificate, as the inspection sends them), beside one
// plain QXmlStreamReader pass over the same file measured in the same run.
//
// "first": the first fetch after the start, which reads signature.xml once; "later": the next
// fetch, the file in memory (it only checks the file on disk against what it saved). data.xml
// holds only the certificates that wait, so that the figures are those of the pictures
// (bench_answers measures data.xml). Processor time of the thread, the best of three rounds, each
// on files made afresh.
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

// A program folder whose certificates all wait, and two answers that confirm half of them each.
struct Day
{
    QTemporaryDir dir;
    std::unique_ptr<CertContext> context;
    QList<WaitingCertificate> waiting;
    QString answers[2];

    Day(int history, int answers, const QByteArray &text)
    {
        writeHistory(certfiles::InFolder(dir.path(), certfiles::Signature), history, text);
        certgen::writeDataFile(certfiles::InFolder(dir.path(), certfiles::Data), 2 * answers);
        context = std::make_unique<CertContext>(dir.path());
        context->LoadAllData();
        context->store().Batch([&] {
            for (TGenericSertificate *c : context->Certificates()) {
                c->Status = csWaiting;
                context->store().UpdateCertificate(c);
                waiting.append({c->Id, c->Occurrence});
            }
        });
        const QString picture = QString::fromLatin1(text);
        for (int i = 0; i < waiting.size(); ++i)
            this->answers[i % 2] +=
                QStringLiteral("<response requestid=\"%1\" status=\"confirmed\" regtime=\"2024-05-20T10:00:00\">"
                               "<documentno>2024-%2</documentno><authority><name>FVE</name>"
                               "<signatureimage id=\"%3\">%5</signatureimage><stamp id=\"%4\">%5</stamp>"
                               "</authority></response>")
                    .arg(waiting[i].id)
                    .arg(i)
                    .arg(1000000 + 2 * i)
                    .arg(1000001 + 2 * i)
                    .arg(picture);
        for (QString &a : this->answers)
            a = QStringLiteral("<responses>") + a + QStringLiteral("</responses>");
    }
    QString pictures() const { return certfiles::InFolder(dir.path(), certfiles::Signature); }
    double apply(int which)
    {
        const double start = benchtiming::threadCpuMs();
        const AnswerCounts counts = ApplyInspectionAnswers(*context, answers[which], waiting);
        const double ms = benchtiming::threadCpuMs() - start;
        if (counts.confirmed != waiting.size() / 2)
            qFatal("%d of %d answers applied", counts.confirmed, int(waiting.size() / 2));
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
    double mb = 0, pass = 1e9, first = 1e9, later = 1e9;
};

Figures measure(int history, int answers, const QByteArray &text)
{
    Figures f;
    for (int round = 0; round < 3; ++round) {
        Day day(history, answers, text);
        f.mb = double(QFileInfo(day.pictures()).size()) / 1e6;
        f.pass = std::min(f.pass, passMs(day.pictures()));
        f.first = std::min(f.first, day.apply(0));
        f.later = std::min(f.later, day.apply(1));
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
    std::printf("  %13s %8s %9s %9s %9s %9s %11s %11s\n", "certificates", "answers", "file MB", "pass", "first", "later",
                "first/pass", "later/pass");
    struct Run
    {
        int history, answers;
    };
    const Run runs[] = {{2500, 100}, {5000, 100}, {10000, 50}, {10000, 100}, {10000, 200}, {2500, 200}, {2500, 50}};
    double later[2][2] = {}; // [history 2,500 / 10,000][answers 50 / 200]
    for (const Run &run : runs) {
        const Figures f = measure(run.history, run.answers, text);
        std::printf("  %13d %8d %9.1f %9.1f %9.1f %9.1f %11.2f %11.2f\n", run.history, run.answers, f.mb, f.pass,
                    f.first, f.later, f.first / f.pass, f.later / f.pass);
        if ((run.history == 2500 || run.history == 10000) && (run.answers == 50 || run.answers == 200))
            later[run.history == 10000][run.answers == 200] = f.later;
    }
    std::printf("  each further answer in a later fetch: %.3f ms with 2,500 certificates' pictures stored, %.3f ms with "
                "10,000\n",
                (later[0][1] - later[0][0]) / 150, (later[1][1] - later[1][0]) / 150);
    return 0;
}
