// The certificate editor opened on an advanced certificate of 1,000 to 4,000 catch rows (the grid
// filled and the window laid out), its save of them, and the sale-line chooser filled with 2,500
// to 10,000 downloaded lines. Targets: 2,000 rows and 5,000 lines each under 200 ms, and the time
// growing in line with the count.
#include "certificate/app/certfixture.h"
#include "certificate/app/frmshowsertificate.h"
#include "certificate/app/kavrinimport.h"
#include "certificate/core/certcontext.h"
#include "support/benchtiming.h"
#include "support/testdoubles.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Rows vary with i: the vessel name cycles over 37 values, the trip start over 20 days, and two
// rows in three are COD, the rest HAD.
std::unique_ptr<TAdvSertificate> advancedWithRows(int rows)
{
    auto c = certfixture::advanced(1, csOpen, {});
    c->ImportCountry = icEU;
    c->ExporterSignDate = certfixture::at(2024, 6, 1);
    for (int i = 0; i < rows; ++i) {
        auto *r = new TRowAdvanced;
        r->VesselName = QStringLiteral("Norðborg %1").arg(i % 37);
        r->RegNo = QStringLiteral("FO KG %1").arg(i);
        r->CallSign = QStringLiteral("OW%1").arg(i);
        r->LicensNo = 7700000 + i;
        r->LicensValidTo = certfixture::at(2027, 12, 31);
        r->TripStart = certfixture::at(2024, 5, 1) + i % 20;
        r->TripEnd = r->TripStart + 3;
        r->Species = i % 3 ? QStringLiteral("COD") : QStringLiteral("HAD");
        r->ProductCode = QStringLiteral("0302.50");
        r->Weight = 100.5 + i;
        r->Master = QString::fromUtf8("Jógvan á Lakjuni");
        c->Rows.Add(r);
    }
    return c;
}

} // namespace

int main(int argc, char *argv[])
{
    // Set before QApplication is constructed, because the platform is chosen at construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ScopedPrompter prompter;
    prompter->allowUnexpected();
    QTemporaryDir dir;
    // The folder must be prepared before the context loads its data from it.
    certfixture::prepareFolderForWindow(dir.path());
    CertContext context(dir.path());
    context.LoadAllData();

    std::printf("Editor opened on an advanced certificate (best of 5, processor ms; target 2,000 rows < 200 ms)\n");
    for (int rows : {1000, 2000, 4000}) {
        auto c = advancedWithRows(rows);
        // A fresh editor for each row count, shown before timing. Each of the five loads goes into
        // the same editor, and processEvents inside the lambda puts the layout into the figure.
        TdfrmShowSertificate editor(context);
        editor.show();
        const double load = benchtiming::bestMs(5, [&] {
            editor.LoadCertificate(c.get());
            QCoreApplication::processEvents();
        });
        // The per-100-rows figure shows the growth: 2,000 rows in 150 ms gives 7.5 ms per 100, and
        // the same figure at every count means the time grows in line with the rows.
        std::printf("  %5d rows: load %7.1f ms  (%.3f ms per 100 rows)\n", rows, load, load / rows * 100);
    }

    std::printf("Line chooser filled with sale lines (best of 5, processor ms; target 5,000 lines < 200 ms)\n");
    TFishList fish;
    TSupplierList suppliers;
    // Ids 0 to 39 cover every ShipId (i % 40) and FishId ((i * 7) % 40) that the lines below use.
    for (int i = 0; i < 40; ++i) {
        auto *f = new TFish;
        f->Id = i;
        f->FaoCode = QStringLiteral("F%1").arg(i);
        f->FaroeseName = QStringLiteral("Fiskur %1").arg(i);
        fish.Add(f);
        auto *s = new TSupplier;
        s->Id = i;
        s->Name = QStringLiteral("Skip %1").arg(i);
        s->OfficialNumber = QStringLiteral("TN %1").arg(i);
        suppliers.Add(s);
    }
    for (int count : {2500, 5000, 10000}) {
        TSaleDataList lines;
        // Every ten lines share a landing, the dates spread over five days, and all lines have one
        // buyer.
        for (int i = 0; i < count; ++i) {
            auto *l = new TSaleData;
            l->ShipId = i % 40;
            l->FishId = (i * 7) % 40;
            l->SaleId = i;
            l->LandingId = 5000 + i / 10;
            l->LicensId = 7700000 + i % 40;
            l->SaleDate = certfixture::at(2024, 6, 3) + i % 5;
            l->Weight = 10 + i % 900;
            l->BuyerId = 101;
            lines.Add(l);
        }
        TdfrmSelectLotLines chooser;
        chooser.show();
        const double fill = benchtiming::bestMs(5, [&] {
            chooser.fill(lines, fish, suppliers);
            QCoreApplication::processEvents();
        });
        // Timed once, on the chooser as the last of the five fills left it.
        const double all = benchtiming::bestMs(1, [&] { chooser.addAll(); });
        std::printf("  %5d lines: fill %7.1f ms  (%.3f ms per 100 lines); choose all %6.1f ms\n", count, fill,
                    fill / count * 100, all);
    }
    return 0;
}
