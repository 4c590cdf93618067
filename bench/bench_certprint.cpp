// An advanced certificate of 2,000 catch rows printed to PDF: the form's set-up (bands and
// pagination) and the PDF file, with the pages and the process's peak memory. Targets: the whole
// under 2 s and the peak under 300 MB.
#include "certificate/app/qrcertificate.h"
#include "certificate/core/SignatureUser.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

#include "support/benchtiming.h"

using benchtiming::bestMs;

namespace {

// Builds a confirmed advanced certificate of `rows` catch rows whose fields repeat over 40 vessels
// and 30 trip starts, while weight and logbook number grow with each row: row 41, for example,
// gets "Norðborg 1" and weight 1000 + 41 × 3.5 = 1143.5.
std::unique_ptr<TAdvSertificate> certificate(int rows)
{
    auto c = std::make_unique<TAdvSertificate>();
    c->Number = 4711;
    c->Status = csConfirmed;
    c->ValidationNo = QStringLiteral("2024-1234");
    c->ExporterName = QStringLiteral("P/F Fiskavirkið");
    c->Containers = QStringList{QStringLiteral("MSKU 123456-7"), QStringLiteral("MSKU 765432-1")};
    for (int i = 0; i < rows; ++i) {
        auto *r = new TRowAdvanced;
        r->VesselName = QStringLiteral("Norðborg %1").arg(i % 40);
        r->RegNo = QStringLiteral("KG %1").arg(i % 40);
        r->CallSign = QStringLiteral("OW%1").arg(2000 + i % 40);
        r->CatchArea = QStringLiteral("Vb1");
        r->LicensNo = 1000 + i % 40;
        r->LicensValidTo = 46387;
        r->TripStart = 46000 + i % 30;
        r->TripEnd = 46005 + i % 30;
        // Odd rows are cod and even rows haddock, so the species alternate down the table.
        r->Species = i % 2 ? QStringLiteral("COD") : QStringLiteral("HAD");
        r->ProductCode = QStringLiteral("0302 51");
        r->Weight = 1000 + i * 3.5;
        r->Management = QStringLiteral("Fiskidagar");
        r->LogbookNo = 500 + i;
        r->Master = QStringLiteral("Jógvan við Á");
        c->Rows.Add(r);
    }
    return c;
}

// ru_maxrss is the process's high-water mark and never falls; on Linux it is given in kilobytes,
// hence the division to megabytes.
long peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

int main(int argc, char **argv)
{
    // An explicitly chosen platform is kept; otherwise offscreen lets the form paint without a
    // display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("certificate.pdf"));
    const auto c = certificate(2000);
    TSignatureUserList exporters, importers;
    TqrAdvanced form(exporters, importers);
    // Taken after the 2,000 rows exist but before any printing, so the gap to the final figure is
    // what printing adds.
    const long before = peakMegabytes();

    // Each of the three rounds runs the set-up again on the same form.
    const double setUp = bestMs(3, [&] { form.SetUpReport(*c, QString(), QString()); });
    const double write = bestMs(3, [&] { report::writePdf(form.Pages(), pdf); });
    // Set-up and writing are timed together as one round rather than adding the two best figures.
    const double whole = bestMs(3, [&] {
        form.SetUpReport(*c, QString(), QString());
        report::writePdf(form.Pages(), pdf);
    });
    std::printf("advanced certificate of 2,000 rows to PDF (best of 3 rounds, processor time of the thread)\n");
    std::printf("%-40s %10.1f\n", "set-up: bands and pagination, ms", setUp);
    std::printf("%-40s %10.1f\n", "PDF file, ms", write);
    std::printf("%-40s %10.1f   target < 2000\n", "whole, ms", whole);
    // The page count is the one left by the last set-up.
    std::printf("%-40s %10d\n", "pages", form.TotalPages());
    std::printf("%-40s %10lld\n", "PDF size, kB", QFileInfo(pdf).size() / 1024);
    std::printf("%-40s %10ld\n", "peak memory before printing, MB", before);
    std::printf("%-40s %10ld   target < 300\n", "peak memory, MB", peakMegabytes());
    return 0;
}
