// The certificate store with 1,000 and 10,000 made-up certificates: the start-up reading, one
// update, and 100 updates in one batch (each update saving as the program does: atomic, with the
// backup kept and the data flushed to the disk), each beside one plain QXmlStreamReader pass over
// the same file (read from the disk and tokenised) measured in the same run.
#include "certificate/core/certstore.h"
#include "support/certgenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The median of a few runs, in milliseconds.
double medianMs(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

qint64 streamPass(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    QXmlStreamReader r(f.readAll());
    qint64 tokens = 0;
    while (!r.atEnd()) {
        r.readNext();
        ++tokens;
    }
    if (r.hasError())
        qFatal("%s does not parse", qPrintable(path));
    return tokens;
}

void line(const char *what, double ms, double pass, double target)
{
    std::printf("  %-28s %9.1f ms  = %5.2f x pass   (target <= %.1f x: %s)\n", what, ms, ms / pass, target,
                ms / pass <= target ? "met" : "NOT MET");
}

void run(const QString &folder, int count)
{
    const QString path = QDir(folder).filePath(QStringLiteral("data-%1.xml").arg(count));
    certgen::writeDataFile(path, count);
    const double mb = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
    std::printf("%d certificates, %.1f MB\n", count, mb);

    streamPass(path); // warm the page cache the same way for everything that follows
    const double pass = medianMs(5, [&] { streamPass(path); });
    std::printf("  %-28s %9.1f ms\n", "QXmlStreamReader pass", pass);

    const double load = medianMs(3, [&] {
        CertStore store(path);
        const auto list = store.LoadCertificates();
        if (list->Count() != count)
            qFatal("read %d of %d certificates", list->Count(), count);
    });
    line("start-up load", load, pass, 3.0);

    CertStore store(path);
    auto list = store.LoadCertificates();
    int round = 0;
    const double one = medianMs(5, [&] {
        TGenericSertificate *c = list->GetItem(count / 2);
        c->Remark = QStringLiteral("update %1").arg(++round);
        store.UpdateCertificate(c);
    });
    line("one update", one, pass, 1.0);

    const double batch = medianMs(3, [&] {
        ++round;
        store.Batch([&] {
            for (int i = 0; i < 100; ++i) {
                TGenericSertificate *c = list->GetItem((i * 97) % count);
                c->Remark = QStringLiteral("batch %1").arg(round);
                store.UpdateCertificate(c);
            }
        });
    });
    line("100 updates in one batch", batch, pass, 1.5);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // On the disk of the build, not in a memory file system: flushing to the disk is part of a save.
    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("bench_certstore-XXXXXX")));
    if (!dir.isValid())
        qFatal("no temporary folder");
    for (int count : {1000, 10000})
        run(dir.path(), count);
    return 0;
}
