// Ledgrin with 10,000 certificates: the start-up to the shown main window (against the market
// stand-in in the same process) beside one plain QXmlStreamReader pass over the same data.xml, and
// the refill of the four lists on each keystroke of a search.
#include "certificate/app/certfixture.h"
#include "certificate/app/frmmain.h"
#include "certificate/app/ledgrinapp.h"
#include "certificate/core/certcontext.h"
#include "standins/market_service/marketservice.h"
#include "support/certgenerator.h"
#include "support/testdoubles.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>

namespace {

// Times opening the file and reading every token to its end, counting only start elements. Returns
// -1 if the file cannot be opened, which would make the later ratio meaningless.
double xmlPassMs(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    QXmlStreamReader reader(&file);
    qint64 elements = 0;
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement)
            ++elements;
    // The time is taken before the element count is printed, so printing is not part of the
    // figure.
    const double ms = timer.nsecsElapsed() / 1e6;
    std::printf("  (%lld elements)\n", elements);
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int count = 10000;
    QTemporaryDir dir;
    const QString folder = dir.path();
    certfixture::prepareFolderForWindow(folder);
    certgen::writeDataFile(QDir(folder).filePath(QStringLiteral("data.xml")), count);
    const qint64 size = QFileInfo(QDir(folder).filePath(QStringLiteral("data.xml"))).size();

    MarketService market;
    QString error;
    market.loadScenario(QJsonObject{{"hello", "market here"}}, &error);
    market.listen(0);
    {
        CertContext context(folder);
        context.Settings().SetKavrinUrl(market.url());
    }
    ScopedPrompter prompter; // nothing should ask; a prompt would be counted

    std::printf("bench_ledgrin: %d certificates, data.xml %.1f MB\n", count, size / 1e6);
    // The XML pass runs before the start-up timer starts, so its time is the baseline that
    // start-up is measured against.
    const double xml = xmlPassMs(QDir(folder).filePath(QStringLiteral("data.xml")));

    QElapsedTimer timer;
    timer.start();
    LedgrinStartup startup(folder);
    const bool shown = startup.start({"/usr:1234", "/name:Bench", "/startup:Bidmoor"});
    // Events posted while starting and showing the window are handled inside the timed span.
    QCoreApplication::processEvents();
    const double startMs = timer.nsecsElapsed() / 1e6;
    if (!shown) {
        std::printf("start-up failed (exit code %d)\n", startup.exitCode());
        return 1;
    }
    std::printf("  one QXmlStreamReader pass:        %8.1f ms\n", xml);
    // Ratio example: a start-up of 600 ms against a pass of 200 ms prints 3.00 x, which just meets
    // the target.
    std::printf("  start-up to the shown main window: %8.1f ms  (%.2f x the pass; target <= 3 x)\n", startMs,
                startMs / xml);

    TdfrmMain *window = startup.mainWindow();
    window->findChild<QAction *>(QStringLiteral("acSearch"))->trigger();
    auto *find = window->findChild<QLineEdit *>(QStringLiteral("edtFind"));
    // Twenty entries of growing and shrinking prefixes, with "" between the groups. Each entry
    // differs from the one before it, so every setText is a change of text.
    const QStringList typed{"1", "12", "123", "12", "1", "", "e", "eu", "e", "", "C", "Co", "Cod", "Co", "C", "",
                            "0", "03", "03-", "03-0"};
    std::vector<double> times;
    for (const QString &text : typed) {
        timer.restart();
        find->setText(text); // each change refills the four lists
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("  per keystroke (ms):");
    for (size_t i = 0; i < times.size(); ++i)
        std::printf(" \"%s\" %.0f", qPrintable(typed[qsizetype(i)]), times[i]);
    std::printf("\n");
    // After sorting, times[size/2] is the median; with 20 keystrokes that is index 10, the upper
    // of the two middle values.
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times)
        sum += t;
    std::printf("  four-list refill per keystroke:    %8.1f ms mean, %.1f ms median, %.1f ms worst over %zu "
                "keystrokes (target < 50 ms)\n",
                sum / double(times.size()), times[times.size() / 2], times.back(), times.size());
    std::printf("  prompts during the run: %lld\n", qlonglong(prompter->seen.size()));
    return 0;
}
