// The data.xml store kept in memory, its batches, the context that owns it, and the writer that
// gives the same bytes on every run.
#include "certificate/core/CertXml.h"
#include "certificate/core/certcontext.h"
#include "certificate/core/orderedxml.h"

#include "shared/safefile.h"
#include "support/certgenerator.h"
#include "support/fixtures.h"
#include "support/jpegmaker.h"
#include "support/testdoubles.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <limits>

namespace {

// Builds a simple certificate with only its id, number and remark set; the unique_ptr keeps
// ownership in the test, so each call site passes .get() to the store and the object is freed when
// the test's scope ends.
std::unique_ptr<TSimpleSertificate> simple(const QString &id, int number, const QString &remark = {})
{
    auto c = std::make_unique<TSimpleSertificate>();
    c->Id = id;
    c->Number = number;
    c->Remark = remark;
    return c;
}

// Lists each certificate as id, "=" and remark, in the order LoadCertificates returns them; for
// example {A} with remark a gives "{A}=a", and an empty remark gives "{A}=", which is how later
// checks see a remark that never reached the file.
QStringList remarks(CertStore &store)
{
    QStringList out;
    const auto list = store.LoadCertificates();
    for (TGenericSertificate *c : *list)
        out << c->Id + QLatin1Char('=') + c->Remark;
    return out;
}

// What another program reading the file finds, independent of the store's memory.
QStringList remarksOnDisk(const QString &path)
{
    // A second CertStore opened on the same path has only the file to go by, so any change that
    // stayed in the first store's memory is not in this answer.
    CertStore fresh(path);
    return remarks(fresh);
}

// Child mode: writes the same certificates, counters and pictures in a fresh folder, and the
// request text of one certificate beside them.
int writeFiles(const QString &folder)
{
    // Runs in the child process started by sameBytesInEveryProcessInTheFixedOrder; each step below
    // produces one of the files the parent compares across runs, so every value written here has
    // to come out the same whatever the hash seed.
    CertContext context(folder);
    context.LoadAllData();
    const auto list = certgen::makeCertificates(6, 7);
    // Ids are set from each certificate's number, so {ID-3} below names the certificate numbered 3
    // in every child.
    for (TGenericSertificate *c : *list)
        c->Id = QStringLiteral("{ID-%1}").arg(c->Number);
    // All six adds happen in one batch, so the file is written once at the batch's end rather than
    // after each add.
    context.store().Batch([&] {
        for (TGenericSertificate *c : *list)
            context.store().AddCertificate(c);
    });
    // The parent expects <remark>changed</remark> in the request text taken from {ID-3}, so the
    // third generated certificate has to be the one numbered 3; the update after the batch is a
    // second save.
    list->GetItem(2)->Remark = QStringLiteral("changed");
    context.store().UpdateCertificate(list->GetItem(2));
    // One call to the counter; the parent then expects seq.xml to hold the CERTID entry with value
    // 8.
    context.Seq().NextCertNumber();
    // The request text is the stored {ID-3} element as XML text, written as Latin-1 bytes.
    fixtures::writeAll(context.file("request.xml"),
                       context.store().FindCertificateNode(QStringLiteral("{ID-3}")).xmlText().toLatin1());

    // A throwaway document holds a signatureimage element for StoreSignature; the parent expects
    // signature.xml to show a signature tag carrying id, extension and encoding in exactly that
    // order.
    QDomDocument answer;
    QDomElement picture = answer.createElement(QStringLiteral("signatureimage"));
    picture.setAttribute(QStringLiteral("id"), QStringLiteral("12"));
    picture.setAttribute(QStringLiteral("extension"), QStringLiteral("jpg"));
    picture.setAttribute(QStringLiteral("encoding"), QStringLiteral("base64"));
    picture.appendChild(answer.createTextNode(QStringLiteral("QUJD")));
    answer.appendChild(picture);
    StoreSignature(picture, context.file(certfiles::Signature));
    // The parent matches signatureuser.xml only against a pattern of a braced 36-character guid
    // with use="true", because the guid can differ between runs while every other file is compared
    // byte for byte.
    AddSignaturePicture("not decoded when added", true, context.file(certfiles::SignatureUser));
    return 0;
}

} // namespace

class TestCertStore : public QObject
{
    Q_OBJECT
private slots:
    // Every test gets a new program folder and a store on its data.xml, and the file is created
    // before the test body runs.
    void init()
    {
        m_folder = std::make_unique<ProgramFolder>();
        m_store = std::make_unique<CertStore>(m_folder->file(QStringLiteral("data.xml")));
        m_store->CreateDataFile();
    }
    // Released in the reverse order of init, so the store goes before the folder it works in.
    void cleanup()
    {
        m_store.reset();
        m_folder.reset();
    }

    void sameBytesInEveryProcessInTheFixedOrder()
    {
        // Each child hashes differently, so an order taken from a hash would differ between them.
        QList<QByteArray> data, requests, seqs;
        // Each seed writes into its own subfolder, for example seed "2" into run2, so the three
        // runs cannot overwrite one another's files.
        for (const char *seed : {"1", "2", "3"}) {
            const QString folder = m_folder->file(QStringLiteral("run%1").arg(QLatin1String(seed)));
            QVERIFY(QDir().mkpath(folder));
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_HASH_SEED"), QString::fromLatin1(seed));
            child.setProcessEnvironment(env);
            // main sends "--write-files <folder>" to writeFiles, so the child writes the files and
            // runs no tests.
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--write-files"), folder});
            // A child that hangs fails the test after 60 seconds instead of blocking it.
            QVERIFY(child.waitForFinished(60000));
            QCOMPARE(child.exitCode(), 0);
            data << fixtures::readAll(QDir(folder).filePath(QStringLiteral("data.xml")));
            requests << fixtures::readAll(QDir(folder).filePath(QStringLiteral("request.xml")));
            seqs << fixtures::readAll(QDir(folder).filePath(QStringLiteral("seq.xml")));

            const QString pictures = QString::fromLatin1(fixtures::readAll(QDir(folder).filePath(QStringLiteral("signature.xml"))));
            QVERIFY2(pictures.contains(QStringLiteral("<signature id=\"12\" extension=\"jpg\" encoding=\"base64\">")),
                     qPrintable(pictures));
            const QString own = QString::fromLatin1(fixtures::readAll(QDir(folder).filePath(QStringLiteral("signatureuser.xml"))));
            QVERIFY2(QRegularExpression(QStringLiteral("<signature guid=\"\\{[0-9A-F-]{36}\\}\" use=\"true\">")).match(own).hasMatch(),
                     qPrintable(own));
        }
        // Runs 2 and 3 are each compared with run 1, so one differing byte in any of the three
        // files fails.
        for (int i = 1; i < data.size(); ++i) {
            QCOMPARE(data[i], data[0]);
            QCOMPARE(requests[i], requests[0]);
            QCOMPARE(seqs[i], seqs[0]);
        }
        // The pattern fixes the attribute order from id to systembuild; a certificate written in
        // any other order is not counted, and the count of 6 below fails.
        static const QRegularExpression certificateTag(
            QStringLiteral("<certificate id=\"[^\"]*\" type=\"[^\"]*\" status=\"[^\"]*\" number=\"[^\"]*\" regdate=\"[^\"]*\" "
                           "sentdate=\"[^\"]*\" confirmdate=\"[^\"]*\" rejectdate=\"[^\"]*\" systembuild=\"[^\"]*\">"));
        QCOMPARE(QString::fromLatin1(data[0]).count(certificateTag), 6);
        // The request text must begin with the certificate tag itself, with no declaration or
        // blank text before it.
        QVERIFY(certificateTag.match(QString::fromLatin1(requests[0])).capturedStart() == 0);
        QVERIFY(requests[0].contains("<remark>changed</remark>"));
        QVERIFY(seqs[0].contains("<seq name=\"CERTID\" value=\"8\">"));
    }

    void changesOnDiskAreSeen_data()
    {
        // The two ways another program can change the file: writing into it, or putting a new file
        // under its name.
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("rewritten in place") << true;
        QTest::newRow("replaced by another file") << false;
    }

    // The store keeps the file in memory; this checks that it reads the changed file before its
    // next operation rather than working on its old copy.
    void changesOnDiskAreSeen()
    {
        QFETCH(bool, inPlace);
        auto a = simple(QStringLiteral("{A}"), 1, QStringLiteral("a"));
        m_store->AddCertificate(a.get());

        // Another program puts a file of the same size with another certificate in its place.
        const QString path = m_store->path();
        QByteArray other = fixtures::readAll(path);
        // {A} and {B} have the same length, so the file keeps its size and a check on size alone
        // would not show the change.
        other.replace("{A}", "{B}");
        if (inPlace) {
            fixtures::writeAll(path, other);
        } else {
            fixtures::writeAll(path + QStringLiteral(".new"), other);
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::rename(path + QStringLiteral(".new"), path));
        }
        // {A} no longer being found shows the store now works on the other program's content.
        QVERIFY(m_store->FindCertificateNode(QStringLiteral("{A}")).isNull());
        auto b = simple(QStringLiteral("{B}"), 2, QStringLiteral("b changed"));
        // The update finds {B} only in the changed file, and the result on disk holds {B} alone,
        // with no {A} brought back from memory.
        QVERIFY(m_store->UpdateCertificate(b.get()));
        QCOMPARE(remarksOnDisk(path), QStringList {QStringLiteral("{B}=b changed")});
    }

    void batchSavesOnceAtItsEnd()
    {
        auto a = simple(QStringLiteral("{A}"), 1), b = simple(QStringLiteral("{B}"), 2), c = simple(QStringLiteral("{C}"), 3);
        m_store->AddCertificate(a.get());
        m_store->AddCertificate(b.get());
        // These bytes are what the file must still hold inside the batch and what the backup must
        // hold after it.
        const QByteArray before = fixtures::readAll(m_store->path());
        ScopedPrompter prompter;
        // Every prompt is answered Ok, and exactly one prompt is expected during the whole batch.
        prompter->answer(mrOk);
        m_store->Batch([&] {
            a->Remark = QStringLiteral("a2");
            QVERIFY(m_store->UpdateCertificate(a.get()));
            QVERIFY(m_store->DeleteCertificate(b.get()));
            // {C} is added and then updated before any save, so the update has to find it in the
            // store's memory.
            m_store->AddCertificate(c.get());
            c->Remark = QStringLiteral("c2");
            QVERIFY(m_store->UpdateCertificate(c.get()));
            // {B} was deleted earlier in this batch, so the update returns false.
            QVERIFY(!m_store->UpdateCertificate(b.get())); // deleted above: reported, nothing else
            QCOMPARE(fixtures::readAll(m_store->path()), before);
        });
        // {B} is gone and both changed remarks are on disk after the batch ends.
        QCOMPARE(remarksOnDisk(m_store->path()), (QStringList {QStringLiteral("{A}=a2"), QStringLiteral("{C}=c2")}));
        // One save: the backup is the file from before the batch.
        QCOMPARE(fixtures::readAll(safefile::backupPath(m_store->path())), before);
        // The backup equal to the pre-batch bytes and a single prompt together show the five
        // changes led to one save.
        QCOMPARE(prompter->seen.size(), 1);
    }

    void copyOfAStoredCertificateInOneSave()
    {
        // The context works on the same folder as m_store, so both use the same data.xml.
        CertContext context(m_folder->path());
        auto a = simple(QStringLiteral("{A}"), 1, QStringLiteral("source"));
        a->Status = csConfirmed;
        a->ValidationNo = QStringLiteral("2024-7");
        context.store().AddCertificate(a.get());
        // Loaded after the add, so the context's list already holds {A}.
        context.LoadAllData();
        const QByteArray before = fixtures::readAll(context.store().path());

        context.store().Batch([&] {
            const CertificateNode source = context.store().FindCertificateNode(QStringLiteral("{A}"));
            // The deep clone brings the source's children, such as its remark and validation
            // number; only id, number and status are then replaced.
            QDomElement copy = source.element.cloneNode(true).toElement();
            copy.setAttribute(QStringLiteral("id"), QStringLiteral("{COPY}"));
            copy.setAttribute(QStringLiteral("number"), QStringLiteral("2"));
            copy.setAttribute(QStringLiteral("status"), QStringLiteral("open"));
            context.store().AppendCertificateElement(copy);
            context.ReloadCertificates(); // sees the copy before anything is saved
            // The copy is reachable through the context's list only because of the reload above,
            // made from the store's memory.
            TGenericSertificate *fresh = context.Certificates().FindById(QStringLiteral("{COPY}"));
            QVERIFY(fresh);
            // Only the copy loses its validation number; the results below show the source keeps
            // its own.
            fresh->ValidationNo.clear();
            QVERIFY(context.store().UpdateCertificate(fresh));
        });
        // The backup still holding the bytes from before the batch shows the append and the update
        // were saved together once.
        QCOMPARE(fixtures::readAll(safefile::backupPath(context.store().path())), before);
        const auto stored = LoadCertificates(context.store().path());
        QCOMPARE(stored->Count(), 2);
        QCOMPARE(stored->GetItem(0)->ValidationNo, QStringLiteral("2024-7"));
        QCOMPARE(stored->GetItem(1)->ValidationNo, QString());
        QCOMPARE(stored->GetItem(1)->Remark, QStringLiteral("source"));
        // The status text written into the copy reads back as csOpen, while the remark came over
        // from the source unchanged.
        QCOMPARE(stored->GetItem(1)->Status, csOpen);

        QDomDocument other;
        // An element other than a certificate is refused with a CertError.
        QVERIFY_THROWS_EXCEPTION(CertError, context.store().AppendCertificateElement(other.createElement(QStringLiteral("certrequest"))));
    }

    void failingBatchSavesWhatItApplied()
    {
        auto a = simple(QStringLiteral("{A}"), 1), b = simple(QStringLiteral("{B}"), 2);
        m_store->AddCertificate(a.get());
        m_store->AddCertificate(b.get());
        try {
            // An exception thrown inside the batch passes out unchanged, and what was applied
            // before it is still saved.
            m_store->Batch([&] {
                a->Remark = QStringLiteral("applied");
                m_store->UpdateCertificate(a.get());
                throw CertError(QStringLiteral("unknown certstatus: sent"));
            });
            QFAIL("the error must pass on");
        } catch (const CertError &error) {
            QCOMPARE(error.message(), QStringLiteral("unknown certstatus: sent"));
        }
        // {A} carries the change made before the throw; {B} keeps its empty remark.
        QCOMPARE(remarksOnDisk(m_store->path()), (QStringList {QStringLiteral("{A}=applied"), QStringLiteral("{B}=")}));
    }

    void failedSaveLeavesMemoryAsTheFile()
    {
        auto a = simple(QStringLiteral("{A}"), 1), b = simple(QStringLiteral("{B}"), 2);
        m_store->AddCertificate(a.get());
        m_store->AddCertificate(b.get());
        const QString bak = safefile::backupPath(m_store->path());
        // A directory with a subdirectory stands where the backup would be written, so each save
        // in this test fails until it is removed.
        QFile::remove(bak);
        QVERIFY(QDir().mkpath(bak + QStringLiteral("/blocked")));
        a->Remark = QStringLiteral("not saved");
        // The changed remark is not saved, and the exception reaches the caller.
        QVERIFY_THROWS_EXCEPTION(CertError, m_store->UpdateCertificate(a.get()));
        // The batch fails the same way; Count staying at 2 shows the delete was also taken back in
        // memory.
        QVERIFY_THROWS_EXCEPTION(CertError, m_store->Batch([&] { m_store->DeleteCertificate(b.get()); }));
        QCOMPARE(m_store->Count(), 2);

        // The next save that succeeds holds only its own change, not the failed ones.
        QVERIFY(QDir(bak).removeRecursively());
        // With the block gone, this save succeeds; {A} reads back with an empty remark, so neither
        // failed change was carried into it.
        b->Remark = QStringLiteral("saved");
        QVERIFY(m_store->UpdateCertificate(b.get()));
        QCOMPARE(remarksOnDisk(m_store->path()), (QStringList {QStringLiteral("{A}="), QStringLiteral("{B}=saved")}));
    }

    void whatTheProgramDoesNotKnowSurvives()
    {
        // The file carries what the program does not model: attributes on the root and the list, a
        // comment, an unknown element between certificates, an extra certificate attribute and an
        // element after the list.
        fixtures::writeAll(m_store->path(),
                           "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<data kind=\"x\">\n  <version>1</version>\n"
                           "  <certificates owner=\"me\">\n    <!-- note -->\n"
                           "    <certificate id=\"{A}\" type=\"simple\" status=\"open\" number=\"1\" extra=\"keep\"><remark>a</remark></certificate>\n"
                           "    <other>stays</other>\n"
                           "    <certificate id=\"{B}\" type=\"simple\" status=\"open\" number=\"2\"/>\n"
                           "  </certificates>\n  <later>also</later>\n</data>\n");
        const QByteArray original = fixtures::readAll(m_store->path());
        auto c = simple(QStringLiteral("{C}"), 3);
        // Adding {C} and deleting it again has to give back the exact bytes of the hand-written
        // file, declaration and layout included.
        m_store->AddCertificate(c.get());
        QVERIFY(m_store->DeleteCertificate(c.get()));
        QCOMPARE(fixtures::readAll(m_store->path()), original);

        auto b = simple(QStringLiteral("{B}"), 2, QStringLiteral("b"));
        QVERIFY(m_store->UpdateCertificate(b.get()));
        auto a = simple(QStringLiteral("{A}"), 1);
        QVERIFY(m_store->DeleteCertificate(a.get()));
        const QByteArray after = fixtures::readAll(m_store->path());
        // After real changes, each unknown part is still there, while {A} is gone.
        for (const char *kept : {"<data kind=\"x\">", "<certificates owner=\"me\">", "<!-- note -->", "<other>stays</other>",
                                 "<later>also</later>"})
            QVERIFY2(after.contains(kept), kept);
        QVERIFY(!after.contains("{A}"));
        QCOMPARE(remarks(*m_store), QStringList {QStringLiteral("{B}=b")});
    }

    void unknownAttributeOfACertificateStaysAfterItsOwn()
    {
        // The unknown attributes zeta and alpha stand before and after id in the file.
        fixtures::writeAll(m_store->path(),
                           "<data><certificates><certificate zeta=\"z\" id=\"{A}\" alpha=\"a\" type=\"simple\" "
                           "status=\"open\" number=\"1\"/></certificates></data>");
        auto a = simple(QStringLiteral("{A}"), 1);
        QVERIFY(m_store->UpdateCertificate(a.get()));
        // After the update the known attributes come first in their fixed order ending with
        // systembuild, then alpha before zeta, the reverse of their order in the file.
        QVERIFY(QString::fromLatin1(fixtures::readAll(m_store->path()))
                    .contains(QRegularExpression(QStringLiteral("rejectdate=\"[^\"]*\" systembuild=\"[^\"]*\" alpha=\"a\" zeta=\"z\">"))));
    }

    void filesWithoutTheListOrInOtherEncodings_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("firstRemark"); // of the certificate already there, when there is one
        // The first three rows hold no certificate, so only {Z} is expected after the add.
        QTest::newRow("empty root") << QByteArray("<data/>") << QString();
        QTest::newRow("no list") << QByteArray("<data><version>1</version></data>") << QString();
        QTest::newRow("empty list") << QByteArray("<?xml version=\"1.0\"?>\n<data><certificates/></data>") << QString();
        // Without a declaration the bytes are read as UTF-8, and the remark keeps its characters
        // beyond Latin-1.
        QTest::newRow("UTF-8 without declaration")
            << QString::fromUtf8("<data><certificates><certificate id=\"{A}\" type=\"simple\" status=\"open\" number=\"1\">"
                                 "<remark>Þórshavn – 5 €</remark></certificate></certificates></data>").toUtf8()
            << QString::fromUtf8("Þórshavn – 5 €");
        // The two high bytes of the remark must read back as the row's expected characters,
        // decoded by the declared encoding.
        QTest::newRow("windows-1252")
            << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\"?><data><certificates><certificate id=\"{A}\" "
                          "type=\"simple\" status=\"open\" number=\"1\"><remark>5 \x80 \xF0</remark></certificate></certificates></data>")
            << QString::fromUtf8("5 € ð");
    }

    void filesWithoutTheListOrInOtherEncodings()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, firstRemark);
        fixtures::writeAll(m_store->path(), content);
        // The added remark holds characters beyond Latin-1, so the writer cannot store them as
        // single bytes.
        auto z = simple(QStringLiteral("{Z}"), 9, QString::fromUtf8("ný – €"));
        m_store->AddCertificate(z.get());
        QStringList expected;
        if (!firstRemark.isEmpty())
            expected << QStringLiteral("{A}=") + firstRemark;
        expected << QString::fromUtf8("{Z}=ný – €");
        QCOMPARE(remarksOnDisk(m_store->path()), expected);
        const QByteArray bytes = fixtures::readAll(m_store->path());
        // The saved file starts with a Latin-1 declaration, a declaration without encoding, or the
        // root element itself.
        QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") ||
                bytes.startsWith("<?xml version=\"1.0\"?>") || bytes.startsWith("<data"));
        // The euro sign is written as a character reference, so its bytes stay within what a
        // Latin-1 declaration allows.
        QVERIFY(bytes.contains("&#8364;"));
        QVERIFY(!bytes.contains("\xE2\x82\xAC")); // no UTF-8 under the Latin-1 declaration
        QVERIFY(QDomDocument().setContent(bytes));
    }

    void damagedFileIsNotOverwritten()
    {
        auto a = simple(QStringLiteral("{A}"), 1);
        m_store->AddCertificate(a.get());
        // The file is cut off inside a remark, as after a write interrupted by another program.
        const QByteArray broken = "<data><certificates><certificate id=\"{A}\"><remark>";
        fixtures::writeAll(m_store->path(), broken);
        // Both a single change and a batched one throw DataFileError, and the broken bytes are
        // left as they are.
        QVERIFY_THROWS_EXCEPTION(DataFileError, m_store->UpdateCertificate(a.get()));
        QVERIFY_THROWS_EXCEPTION(DataFileError, m_store->Batch([&] { m_store->AddCertificate(a.get()); }));
        QCOMPARE(fixtures::readAll(m_store->path()), broken);

        // The restored backup is what the store works on from then on.
        m_store->RestoreFromBackup();
        QCOMPARE(m_store->Count(), 0);
    }

    void nonFiniteWeightIsNeverWritten_data()
    {
        QTest::addColumn<double>("weight");
        QTest::addColumn<bool>("update"); // of a stored certificate, or a new one added
        // Each row has one weight that is not a finite number, either in a new certificate or in
        // one already stored.
        QTest::newRow("infinite, added") << std::numeric_limits<double>::infinity() << false;
        QTest::newRow("minus infinite, updated") << -std::numeric_limits<double>::infinity() << true;
        QTest::newRow("no number, updated") << std::numeric_limits<double>::quiet_NaN() << true;
    }

    void nonFiniteWeightIsNeverWritten()
    {
        QFETCH(double, weight);
        QFETCH(bool, update);
        auto a = simple(QStringLiteral("{A}"), 1);
        auto *product = new TProductSimple;
        product->Species = QStringLiteral("COD");
        product->Weight = 10;
        a->Products.Add(product);
        m_store->AddCertificate(a.get());
        const QByteArray before = fixtures::readAll(m_store->path());
        const QByteArray backupBefore = fixtures::readAll(safefile::backupPath(m_store->path()));
        auto b = simple(QStringLiteral("{B}"), 2);
        // An update changes the stored {A}; otherwise {B} is a new certificate to add.
        TGenericSertificate *changed = update ? a.get() : b.get();
        auto *bad = new TProductSimple;
        bad->Weight = weight;
        // The cast holds because simple() built both certificates as TSimpleSertificate.
        static_cast<TSimpleSertificate *>(changed)->Products.Add(bad);
        if (update)
            QVERIFY_THROWS_EXCEPTION(CertError, m_store->UpdateCertificate(changed));
        else
            QVERIFY_THROWS_EXCEPTION(CertError, m_store->AddCertificate(changed));
        // The file, its backup, the content read from disk and the count are all unchanged, so the
        // refusal came before any save began.
        QCOMPARE(fixtures::readAll(m_store->path()), before);
        QCOMPARE(fixtures::readAll(safefile::backupPath(m_store->path())), backupBefore);
        QCOMPARE(remarksOnDisk(m_store->path()), QStringList{"{A}="});
        QCOMPARE(m_store->Count(), 1);
    }

    void repeatedIdIsChangedWhereItStands()
    {
        // A hand-edited file holds {A} twice; each operation takes the one it is given.
        for (int number : {1, 2, 3}) {
            // Numbers 1 and 2 both get {A}, number 3 gets {C}, with remarks r1 to r3.
            auto c = simple(number == 3 ? QStringLiteral("{C}") : QStringLiteral("{A}"), number, QStringLiteral("r%1").arg(number));
            m_store->AddCertificate(c.get());
        }
        // Loading warns about the repeated id; ignoreMessage expects the warning and keeps it out
        // of the test log.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("id \\{A\\} more than once \\(number 2 is copy 2")));
        auto list = m_store->LoadCertificates();
        // The second argument picks the {A} in that position in file order, 0 being the first, so
        // 1 gives the one numbered 2.
        TGenericSertificate *second = list->FindById(QStringLiteral("{A}"), 1);
        QVERIFY(second);
        QCOMPARE(second->Number, 2);
        second->Remark = QStringLiteral("changed");
        QVERIFY(m_store->UpdateCertificate(second));
        // Copy 1 still has number 2 after the update, so the second {A} was changed where it
        // stands.
        QCOMPARE(m_store->FindCertificateNode(QStringLiteral("{A}"), 1).element.attribute(QStringLiteral("number")),
                 QStringLiteral("2"));
        // The fresh store inside remarksOnDisk loads the file again and warns again.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("more than once")));
        QCOMPARE(remarksOnDisk(m_store->path()), (QStringList{"{A}=r1", "{A}=changed", "{C}=r3"}));
        // Deleting copy 0 removes the first {A}, r1, and leaves the changed one.
        QVERIFY(m_store->DeleteCertificate(list->FindById(QStringLiteral("{A}"), 0)));
        QCOMPARE(remarksOnDisk(m_store->path()), (QStringList{"{A}=changed", "{C}=r3"}));
    }

    void textsKeepTheirCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QString>("readBack");
        // The CR is written as a reference because a parser reads a raw CR LF as LF; the reference
        // brings the CR back.
        QTest::newRow("CR LF") << "one\r\ntwo" << QByteArray("one&#13;\ntwo") << "one\r\ntwo";
        QTest::newRow("beyond Latin-1") << QString::fromUtf8("5 € – ok") << QByteArray("5 &#8364; &#8211; ok")
                                        << QString::fromUtf8("5 € – ok");
        // Characters within Latin-1 are written as single bytes under the file's Latin-1 encoding.
        QTest::newRow("Latin-1 as bytes") << QString::fromUtf8("Fuglafjørður") << QByteArray("Fuglafj\xF8r\xF0ur")
                                          << QString::fromUtf8("Fuglafjørður");
        // Less-than, greater-than and ampersand are escaped in text; the double quote is written
        // as it stands.
        QTest::newRow("markup") << "<b> & \"q\"" << QByteArray("&lt;b&gt; &amp; \"q\"") << "<b> & \"q\"";
        // The control characters are left out of the file, so the text reads back as abc.
        QTest::newRow("control characters dropped") << QStringLiteral("a\x01" "b\x1F" "c") << QByteArray("abc") << "abc";
        // A character beyond the BMP is written as one reference to its whole code point.
        QTest::newRow("symbol beyond the BMP") << QString::fromUtf8("fish 🐟") << QByteArray("fish &#128031;")
                                               << QString::fromUtf8("fish 🐟");
    }

    void textsKeepTheirCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, written);
        QFETCH(QString, readBack);
        auto a = simple(QStringLiteral("{A}"), 1, text);
        m_store->AddCertificate(a.get());
        QVERIFY2(fixtures::readAll(m_store->path()).contains("<remark>" + written + "</remark>"),
                 fixtures::readAll(m_store->path()).constData());
        QCOMPARE(remarksOnDisk(m_store->path()), QStringList {QStringLiteral("{A}=") + readBack});
    }

    void layoutOnlyTextReadsEmpty_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("remark");
        // Text made only of blanks, tabs and line feeds reads as an empty remark.
        QTest::newRow("blanks and line feeds") << QByteArray("  \n\t ") << QString();
        // A CR given as a reference counts as content, so this remark keeps its CR LF.
        QTest::newRow("CR LF written by us") << QByteArray("&#13;\n") << "\r\n";
        // Blanks around real text are kept as they stand.
        QTest::newRow("blanks around text") << QByteArray(" x ") << " x ";
    }

    void layoutOnlyTextReadsEmpty()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, remark);
        fixtures::writeAll(m_store->path(), "<data><certificates><certificate id=\"{A}\" type=\"simple\" status=\"open\" "
                                            "number=\"1\"><remark>" + stored + "</remark></certificate></certificates></data>");
        QCOMPARE(remarks(*m_store), QStringList {QStringLiteral("{A}=") + remark});
    }

    void attributesAndPicturesAreEscaped()
    {
        QDomDocument doc;
        QDomElement root = doc.createElement(QStringLiteral("signature"));
        // Quote, less-than, CR, LF, tab and euro in an attribute must all become references; a raw
        // CR, LF or tab in an attribute value would read back as a blank.
        root.setAttribute(QStringLiteral("guid"), QString::fromUtf8("a\"b<\r\n\t€"));
        // The CDATA text contains "]]>", which would end the section early if written as it
        // stands; the read-back check below shows it is kept as text.
        root.appendChild(doc.createCDATASection(QString::fromUtf8("AB]]>CD€E\r\n")));
        doc.appendChild(root);
        const QByteArray bytes = orderedxml::serialize(doc);
        QVERIFY2(bytes.contains("guid=\"a&quot;b&lt;&#13;&#10;&#9;&#8364;\""), bytes.constData());
        QDomDocument back;
        QVERIFY(back.setContent(bytes));
        QCOMPARE(back.documentElement().attribute(QStringLiteral("guid")), QString::fromUtf8("a\"b<\r\n\t€"));
        QVERIFY(bytes.contains("E\r\n]]>")); // a picture's lines keep their CR LF in the file
        QCOMPARE(back.documentElement().text(), QString::fromUtf8("AB]]>CD€E\n")); // a parser reads CR LF as LF
    }

    void contextsAreIndependent()
    {
        ProgramFolder other;
        // Two contexts on two folders; nothing done through the first may appear in the second.
        CertContext first(m_folder->path()), second(other.path());
        first.LoadAllData();
        second.LoadAllData();
        auto a = simple(QStringLiteral("{A}"), 1);
        first.store().AddCertificate(a.get());
        first.ReloadCertificates();
        second.ReloadCertificates();
        QCOMPARE(first.Certificates().Count(), 1);
        QCOMPARE(second.Certificates().Count(), 0);
        // The user switch sets the current user's number to 12 and the startup switch sets the
        // started-from-auction-client flag, both on the first context only.
        first.ParseCommandLine({QStringLiteral("/usr:12"), QStringLiteral("/startup:Bidmoor")});
        QCOMPARE(first.CurrentUser().Number, 12);
        QVERIFY(first.StartedFromAuctionClient());
        QVERIFY(!second.StartedFromAuctionClient());
        // A key set in the first context's settings is not seen in the second's.
        first.Settings().SetFveUserKey(QStringLiteral("k1"));
        QCOMPARE(second.Settings().GetFveUserKey(), QString());
    }

    void failedReloadKeepsTheOldList_data()
    {
        QTest::addColumn<QString>("file");
        // Each row breaks one of the three files the context loads.
        QTest::newRow("certificates") << QString::fromLatin1(certfiles::Data);
        QTest::newRow("exporter pictures") << QString::fromLatin1(certfiles::SignatureUser);
        QTest::newRow("importer pictures") << QString::fromLatin1(certfiles::SignatureImporter);
    }

    void failedReloadKeepsTheOldList()
    {
        QFETCH(QString, file);
        CertContext context(m_folder->path());
        auto a = simple(QStringLiteral("{A}"), 1);
        context.store().AddCertificate(a.get());
        context.LoadAllData();
        // The list objects and the first certificate are taken by address, so the checks below
        // show a failed reload neither replaces nor frees them.
        const TGenericSertificateList *certificates = &context.Certificates();
        TGenericSertificate *kept = certificates->GetItem(0);
        const TSignatureUserList *own = &context.UserSignatures();
        const TSignatureUserList *importers = &context.ImporterSignatures();

        // The same broken content is written into whichever file the row names.
        fixtures::writeAll(m_folder->file(file), "<data><broken>");
        if (file == QLatin1String(certfiles::Data)) {
            QVERIFY_THROWS_EXCEPTION(DataFileError, context.ReloadCertificates());
        } else if (file == QLatin1String(certfiles::SignatureUser)) {
            QVERIFY_THROWS_EXCEPTION(DataFileError, context.ReloadUserSignatures());
        } else {
            QVERIFY_THROWS_EXCEPTION(DataFileError, context.ReloadImporterSignatures());
        }
        QCOMPARE(&context.Certificates(), certificates);
        QCOMPARE(context.Certificates().GetItem(0), kept);
        QCOMPARE(&context.UserSignatures(), own);
        QCOMPARE(&context.ImporterSignatures(), importers);
    }

    // A data file whose element carries more attributes than any of ours is refused before its
    // reader reads it: the reader compares each attribute of a tag with every earlier one.
    void attributeFloodIsRefusedBeforeItIsRead()
    {
        CertContext context(m_folder->path());
        context.LoadAllData();
        QByteArray flood = "<x";
        // 300 attributes on one element, each with an empty value.
        for (int i = 0; i < 300; ++i)
            flood += " a" + QByteArray::number(i) + "=\"\"";
        flood += "/>";
        fixtures::writeAll(m_folder->file(QString::fromLatin1(certfiles::Data)),
                           "<data><version>1</version>" + flood + "<certificates/></data>");
        try {
            context.ReloadCertificates();
            QFAIL("the file was read");
        } catch (const DataFileError &e) {
            // The refusal is recognised by a fixed word in its message, and the test prints the
            // message when it is missing.
            QVERIFY2(e.message().contains(QString::fromUtf8("eginleikar")), qPrintable(e.message()));
        }
    }

private:
    // Both are made anew by init and released by cleanup around each test.
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<CertStore> m_store;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Child mode needs the switch and a folder after it; any other arguments go to the test run.
    if (argc >= 3 && qstrcmp(argv[1], "--write-files") == 0)
        return writeFiles(QString::fromLocal8Bit(argv[2]));
    TestCertStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_certstore.moc"
