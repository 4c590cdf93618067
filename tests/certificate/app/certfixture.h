#pragma once
// Certificates for the application tests: a small set in every state and kind, written to the
// data.xml of a folder, and a folder made ready for the main window (exporter data and a
// signature picture in use, so creating the window asks nothing); and where the built programs are.
#include "certificate/core/CertTypes.h"
#include "certificate/core/SignatureUser.h"
#include "certificate/core/certcontext.h"
#include "certificate/core/certfiles.h"
#include "shared/Pelmor_datetime.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QTest>

#include <functional>

namespace certfixture {

inline TDateTime at(int y, int m, int d, int h = 0, int n = 0)
{
    return QDateTimeToDateTime(QDate(y, m, d), QTime(h, n));
}

// The built program "Ledgrin" or "Bidmoor": the tests that run one depend on both.
inline QString builtProgram(const char *name)
{
    const QString relative = qstrcmp(name, "Ledgrin") == 0 ? QStringLiteral("../certificate/app/Ledgrin")
                                                           : QStringLiteral("../auction/client/Bidmoor");
    return QDir(qEnvironmentVariable("STANDIN_BIN_DIR")).filePath(relative);
}

// The id the set gives the certificate of that number.
inline QString certificateId(int number)
{
    return QStringLiteral("{00000000-0000-0000-0000-%1}").arg(number, 12, 10, QLatin1Char('0'));
}

inline std::unique_ptr<TAdvSertificate> advanced(int number, TCertStatus status, QList<QPair<QString, double>> rows)
{
    auto c = std::make_unique<TAdvSertificate>();
    c->Id = certificateId(number);
    c->Number = number;
    c->Status = status;
    c->RegDate = at(2024, 3, number % 28 + 1, 10, 20);
    for (const auto &[species, weight] : rows) {
        auto *r = new TRowAdvanced;
        r->Species = species;
        r->Weight = weight;
        r->VesselName = QStringLiteral("Norðborg");
        c->Rows.Add(r);
    }
    return c;
}

inline std::unique_ptr<TSimpleSertificate> simple(int number, TCertStatus status, QList<QPair<QString, double>> products,
                                                  int vessels)
{
    auto c = std::make_unique<TSimpleSertificate>();
    c->Id = certificateId(number);
    c->Number = number;
    c->Status = status;
    c->RegDate = at(2024, 4, number % 28 + 1, 8, 5);
    for (const auto &[species, weight] : products) {
        auto *p = new TProductSimple;
        p->Species = species;
        p->Weight = weight;
        c->Products.Add(p);
    }
    for (int i = 0; i < vessels; ++i) {
        auto *v = new TVesselSimple;
        v->Name = QStringLiteral("Vessel %1").arg(i);
        v->Weight = 1;
        c->Vessels.Add(v);
    }
    return c;
}

// The set of the list tests: open 3 (one of them simple), waiting 2, confirmed 1, rejected 2.
inline std::vector<std::unique_ptr<TGenericSertificate>> smallSet()
{
    std::vector<std::unique_ptr<TGenericSertificate>> out;
    auto o1 = advanced(9, csOpen, {{"COD", 1200}, {"cod", 300}, {"HAD", 500}});
    o1->Remark = QStringLiteral("Til Hull, kunda <b>Ltd</b>");
    o1->InvoiceNo = 0;
    o1->ImportCountry = icUK;
    auto o2 = simple(10, csOpen, {{"COD", 100}, {"HAD", 200}, {"POK", 300}}, 2);
    o2->InvoiceNo = 4711;
    o2->ImportCountry = icEU;
    auto o3 = advanced(2, csOpen, {{"COD", 1}});
    o3->ImportCountry = icJapan;
    o3->InvoiceNo = 12;
    auto w1 = advanced(4, csWaiting, {{"COD", 10}});
    w1->SentDate = at(2024, 5, 2, 9, 30);
    auto w2 = simple(5, csWaiting, {{"COD", 10}}, 1);
    w2->SentDate = at(2024, 5, 3, 14, 0);
    auto c1 = advanced(6, csConfirmed, {{"COD", 10}});
    c1->SentDate = at(2024, 5, 1);
    c1->ConfirmDate = at(2024, 5, 4, 11, 0);
    c1->ValidationNo = QStringLiteral("2024-0815");
    auto r1 = advanced(7, csRejected, {{"COD", 10}});
    r1->RejectDate = at(2024, 5, 6);
    r1->RejectedBy = QStringLiteral("Hanna Olsen");
    r1->RejectedMsg = QStringLiteral("Manglar undirskrift");
    auto r2 = simple(8, csRejected, {{"COD", 10}}, 1);
    r2->RejectedMsg = QStringLiteral("Skeiv vekt");
    for (auto *c : std::initializer_list<TGenericSertificate *>{o1.release(), o2.release(), o3.release(), w1.release(),
                                                                w2.release(), c1.release(), r1.release(), r2.release()})
        out.emplace_back(c);
    return out;
}

// Writes the certificates to the folder's data.xml (created when missing).
inline void writeCertificates(const QString &folder, const std::vector<std::unique_ptr<TGenericSertificate>> &certificates)
{
    CertContext context(folder);
    context.LoadAllData();
    context.store().Batch([&] {
        for (const auto &c : certificates)
            context.store().AddCertificate(c.get());
    });
}

// Appends to the context's data.xml an advanced certificate for each state given, numbered from
// firstNumber on and all carrying the id of the first, as a copied or hand-edited file may hold
// them; change (when given) sees each, with its place among them, before it is stored.
inline void addUnderOneId(CertContext &context, int firstNumber, const QList<int> &statuses,
                          const std::function<void(TGenericSertificate &, int)> &change = {})
{
    context.store().Batch([&] {
        for (int i = 0; i < statuses.size(); ++i) {
            auto c = advanced(firstNumber + i, TCertStatus(statuses[i]), {{"COD", 10}});
            c->Id = certificateId(firstNumber);
            if (change)
                change(*c, i);
            context.store().AddCertificate(c.get());
        }
    });
}

// Every reading of such a file warns once for each certificate after the first of the id.
inline void expectRepeatedIdWarnings(int firstNumber, int count)
{
    for (int i = 1; i < count; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("id \\{.*%1\\} more than once").arg(firstNumber)));
}

// Exporter data and one exporter picture in use.
inline void prepareFolderForWindow(const QString &folder)
{
    CertContext context(folder);
    context.LoadAllData();
    TSettings &s = context.Settings();
    s.SetExporterName(QStringLiteral("Fiskavirkið P/F"));
    s.SetExporterAddress(QStringLiteral("Vestara Bryggja 1"));
    s.SetExporterSignature(QStringLiteral("Jógvan"));
    const QString jpeg = QDir(folder).filePath(QStringLiteral("signature-picture.jpg"));
    QImage image(170, 50, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.save(jpeg, "JPG");
    AddSignatureUser(jpeg, true, context.file(certfiles::SignatureUser));
}

} // namespace certfixture
