#include "certificate/core/CertUtils.h"
#include "certificate/core/certcontext.h"
#include "certificate/core/CertXml.h"
#include "certificate/core/DataFolderLock.h"
#include "certificate/core/SignatureUser.h"

#include "shared/apppaths.h"
#include "support/fixtures.h"
#include "shared/safefile.h"
#include "support/oddfiles.h"
#include "support/testdoubles.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QDomDocument parseFile(const QString &path)
{
    QDomDocument doc;
    if (!doc.setContent(fixtures::readAll(path)))
        qFatal("%s does not parse", qPrintable(path));
    return doc;
}

// The first element along a path of names below the element ("header/message").
QDomElement at(QDomElement e, const QString &path)
{
    for (const QString &name : path.split(QLatin1Char('/')))
        e = e.firstChildElement(name);
    return e;
}

QDomElement storedCertificate(int index = 0)
{
    QDomElement e = at(parseFile(DataFileName()).documentElement(), QStringLiteral("certificates/certificate"));
    for (int i = 0; i < index; ++i)
        e = e.nextSiblingElement(QStringLiteral("certificate"));
    return e;
}

// Same names, same attributes (but the build that wrote them), same children in the same order,
// same text in the leaves.
bool sameElement(const QDomElement &a, const QDomElement &b, QString *where)
{
    const QString here = *where + QLatin1Char('/') + a.tagName();
    auto differ = [&](const QString &what) {
        *where = here + QStringLiteral(": ") + what;
        return false;
    };
    if (a.tagName() != b.tagName())
        return differ(QStringLiteral("element %1 against %2").arg(a.tagName(), b.tagName()));
    const QDomNamedNodeMap aa = a.attributes(), ba = b.attributes();
    if (aa.count() != ba.count())
        return differ(QStringLiteral("attribute count"));
    for (int i = 0; i < aa.count(); ++i) {
        const QDomAttr attr = aa.item(i).toAttr();
        if (attr.name() == QLatin1String("systembuild"))
            continue;
        if (!b.hasAttribute(attr.name()) || b.attribute(attr.name()) != attr.value())
            return differ(QStringLiteral("attribute %1: %2 against %3").arg(attr.name(), attr.value(), b.attribute(attr.name())));
    }
    QDomElement ca = a.firstChildElement(), cb = b.firstChildElement();
    if (ca.isNull() && cb.isNull())
        return a.text() == b.text() ? true : differ(QStringLiteral("text '%1' against '%2'").arg(a.text(), b.text()));
    for (; !ca.isNull() || !cb.isNull(); ca = ca.nextSiblingElement(), cb = cb.nextSiblingElement()) {
        if (ca.isNull() || cb.isNull())
            return differ(QStringLiteral("number of children"));
        QString inner = here;
        if (!sameElement(ca, cb, &inner)) {
            *where = inner;
            return false;
        }
    }
    return true;
}

TAdvSertificate *zeroAdvanced(const QString &id)
{
    auto c = new TAdvSertificate;
    c->Id = id;
    c->Rows.Add(new TRowAdvanced);
    return c;
}

// Child mode: saves a large data.xml over and over until it is killed.
int saveLoop(const QString &folder)
{
    CertStore store(QDir(folder).filePath(QStringLiteral("data.xml")));
    store.CreateDataFile();
    auto c = std::make_unique<TAdvSertificate>();
    c->Id = QStringLiteral("{LOOP}");
    for (int i = 0; i < 400; ++i) {
        auto r = new TRowAdvanced;
        r->VesselName = QStringLiteral("Vessel %1 with a long name to make the file big").arg(i);
        r->Weight = i;
        r->LogbookNo = i;
        c->Rows.Add(r);
    }
    store.AddCertificate(c.get());
    // Each save's generation is the certificate's number, reported once the save has completed.
    for (int round = 1;; ++round) {
        c->Number = round;
        store.UpdateCertificate(c.get());
        fprintf(stdout, "saved %d\n", round);
        fflush(stdout);
    }
}

// Child mode: under a file-size limit, adds a certificate too big for it to the data file (made
// before the limit). Prints the error and exits 0 when the save failed as it should.
int addUnderSizeLimit(const QString &folder, qint64 limit)
{
    AppPaths::setProgramFolder(folder);
    // The limit makes write() fail with EFBIG instead of ending the process with SIGXFSZ. This works
    // for root too, which writes into read-only folders.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit rl{rlim_t(limit), rlim_t(limit)};
    if (::setrlimit(RLIMIT_FSIZE, &rl) != 0)
        return 3;
    auto c = std::make_unique<TAdvSertificate>();
    c->Id = QStringLiteral("{BIG}");
    for (int i = 0; i < 400; ++i) {
        auto r = new TRowAdvanced;
        r->VesselName = QStringLiteral("Vessel %1 with a long name to make the file big").arg(i);
        c->Rows.Add(r);
    }
    try {
        CertStore store(QDir(folder).filePath(QStringLiteral("data.xml")));
        store.AddCertificate(c.get());
    } catch (const CertError &e) {
        fprintf(stdout, "%s\n", qPrintable(e.message()));
        return 0;
    }
    return 1;
}

// Child mode: holds the data folder lock until killed.
int holdLock(const QString &folder)
{
    DataFolderLock lock(folder);
    if (!lock.tryLock())
        return 3;
    fputs("locked\n", stdout);
    fflush(stdout);
    for (;;)
        ::pause();
}

} // namespace

class TestDataFile : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_folder = std::make_unique<ProgramFolder>();
        m_context = std::make_unique<CertContext>(m_folder->path());
    }
    void cleanup()
    {
        m_context.reset();
        m_folder.reset();
    }

    void everyFieldRoundTrips()
    {
        const QString fixture = fixtures::dataPath(QStringLiteral("certificate/data_full.xml"));
        auto list = LoadCertificates(fixture);
        QCOMPARE(list->Count(), 2);
        store().CreateDataFile();
        for (TGenericSertificate *c : *list)
            store().AddCertificate(c);

        QString where;
        QVERIFY2(sameElement(parseFile(fixture).documentElement(), parseFile(DataFileName()).documentElement(), &where),
                 qPrintable(where));
        // Characters outside Latin-1 travel as character references, and come back.
        const QByteArray bytes = fixtures::readAll(DataFileName());
        QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"));
        QVERIFY(bytes.contains("&#8364;"));
        QVERIFY(bytes.contains("&#8217;"));
        QVERIFY(storedCertificate().attribute(QStringLiteral("systembuild")) ==
                QStringLiteral("Kavrin ") + GetVersionText());

        // And the objects read back from what we wrote hold the same values.
        auto again = LoadCertificates(DataFileName());
        auto adv = dynamic_cast<TAdvSertificate *>(again->GetItem(0));
        auto simple = dynamic_cast<TSimpleSertificate *>(again->GetItem(1));
        QVERIFY(adv && simple);
        QCOMPARE(adv->Message, QString::fromUtf8("Boð til eftirlitið – price 5 €"));
        QCOMPARE(adv->Containers.last(), QString::fromUtf8("the driver’s box"));
        QCOMPARE(adv->Rows[1]->Weight, 0.35);
        QCOMPARE(adv->Rows[1]->LogbookNo, -2);
        QCOMPARE(adv->ReceivingVesselImo, 9123456);
        QCOMPARE(adv->ImportCountry, icUK);
        QCOMPARE(XmlDateTime(adv->Rows[0]->TripEnd), QStringLiteral("2024-02-10T18:30:00"));
        QCOMPARE(simple->Status, csRejected);
        QCOMPARE(simple->ImportCountry, icJapan);
        QCOMPARE(simple->Vessels[0]->Weight, 150.5);
        QCOMPARE(simple->AttachPdfFile, true);
        QCOMPARE(simple->SendStatusChange, false);
        QCOMPARE(simple->Remark, QStringLiteral("r"));
    }

    void startWithoutFiles()
    {
        m_context->LoadAllData();
        QCOMPARE(m_context->Certificates().Count(), 0);
        for (const QString &f : {DataFileName(), SignatureFileName(), SignatureUserFileName(), SignatureImporterFileName()})
            QVERIFY2(QFile::exists(f), qPrintable(f));
        QCOMPARE(m_context->UserSignatures().Count(), 0);
        QCOMPARE(m_context->ImporterSignatures().Count(), 0);
    }

    void zeroValues_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        const QString zero = QStringLiteral("1899-12-30T00:00:00");
        // Written always:
        for (const char *p : {"@regdate", "@sentdate", "@confirmdate", "@rejectdate", "exportedby/signdate",
                              "items/item/trip/start", "items/item/trip/end", "items/item/vessel/licensvalidto"})
            QTest::newRow(p) << QString::fromLatin1(p) << zero;
        // Empty when 0:
        for (const char *p : {"validation/signdate", "transshipment/shipdate", "transshipment/portdate",
                              "invoiceno", "transshipment/receivingvessel/imo"})
            QTest::newRow(p) << QString::fromLatin1(p) << QString();
        // Numbers that are 0 keep their form:
        QTest::newRow("row weight") << "items/item/product/weight" << "0.00";
        QTest::newRow("transshipment weight") << "transshipment/weight" << "0.00";
        QTest::newRow("signature image") << "validation/signatureimage" << "0";
        QTest::newRow("stamp") << "validation/stamp" << "0";
        QTest::newRow("logbook") << "items/item/trip/logbookno" << "0";
        QTest::newRow("booleans") << "header/sendstatuschange" << "no";
        QTest::newRow("import country") << "header/importcountry" << "EU";
        QTest::newRow("type") << "@type" << "advanced";
        QTest::newRow("status") << "@status" << "open";
    }

    void zeroValues()
    {
        QFETCH(QString, path);
        QFETCH(QString, text);
        store().CreateDataFile();
        std::unique_ptr<TAdvSertificate> c(zeroAdvanced(QStringLiteral("{Z}")));
        c->InvoiceNo = -5;
        store().AddCertificate(c.get());
        const QDomElement e = storedCertificate();
        if (path.startsWith(QLatin1Char('@'))) {
            QCOMPARE(e.attribute(path.mid(1)), text);
        } else {
            QVERIFY2(!at(e, path).isNull(), qPrintable(path));
            QCOMPARE(at(e, path).text(), text);
        }
        QVERIFY(at(e, QStringLiteral("importerdec/date")).isNull());

        auto back = LoadCertificates(DataFileName());
        auto adv = static_cast<TAdvSertificate *>(back->GetItem(0));
        QCOMPARE(adv->RegDate, 0.0);
        QCOMPARE(adv->ValidationSignDate, 0.0);
        QCOMPARE(adv->TransshipmentShipDate, 0.0);
        QCOMPARE(adv->ImporterDate, 0.0);
        QCOMPARE(adv->InvoiceNo, 0);
        QCOMPARE(adv->ReceivingVesselImo, 0);
        QCOMPARE(adv->Rows[0]->TripStart, 0.0);
    }

    void numbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("1234.5") << 1234.5 << "1234.50";
        QTest::newRow("no thousands separator") << 1234567.891 << "1234567.89";
        QTest::newRow("half rounds up") << 0.125 << "0.13";
        QTest::newRow("negative") << -3.0 << "-3.00";
        QTest::newRow("tiny negative is zero") << -0.001 << "0.00";
    }

    void numbers()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        store().CreateDataFile();
        TSimpleSertificate c;
        c.Id = QStringLiteral("{N}");
        auto p = new TProductSimple;
        p->Weight = value;
        c.Products.Add(p);
        store().AddCertificate(&c);
        QCOMPARE(at(storedCertificate(), QStringLiteral("products/product/weight")).text(), text);
        auto back = LoadCertificates(DataFileName());
        QCOMPARE(static_cast<TSimpleSertificate *>(back->GetItem(0))->Products[0]->Weight, text.toDouble());
    }

    void numberParsing()
    {
        QCOMPARE(ParseXmlNumber(QStringLiteral(" ")), 0.0);
        QVERIFY_THROWS_EXCEPTION(EConvertError, ParseXmlNumber(QStringLiteral("1,5")));
        QVERIFY_THROWS_EXCEPTION(EConvertError, ParseXmlNumber(QStringLiteral("1.234.5")));
        QCOMPARE(ParseXmlDateTime(QStringLiteral("2024-03-05")), ParseXmlDateTime(QStringLiteral("2024-03-05T00:00:00")));
        QVERIFY_THROWS_EXCEPTION(EConvertError, ParseXmlDateTime(QStringLiteral("05-03-2024")));
    }

    void textsOfStoredValues_data()
    {
        // element to change in a stored certificate, its new text, what the reader makes of it
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("yes") << "header/sendstatuschange" << "yes" << "SendStatusChange=1";
        QTest::newRow("Yes is not yes") << "header/sendstatuschange" << "Yes" << "SendStatusChange=0";
        QTest::newRow("pdf yes") << "header/attachpdffile" << "yes" << "AttachPdfFile=1";
        QTest::newRow("true is not yes") << "header/attachpdffile" << "true" << "AttachPdfFile=0";
        QTest::newRow("empty country") << "header/importcountry" << "" << "ImportCountry=0";
        QTest::newRow("UK") << "header/importcountry" << "UK" << "ImportCountry=1";
        QTest::newRow("Japan not in capitals") << "header/importcountry" << "Japan" << "error:Invalid CertImportCountry: Japan";
        QTest::newRow("type Simple") << "@type" << "Simple" << "CertType=1";
        QTest::newRow("odd type") << "@type" << "fancy" << "error:unknown certtype: fancy";
        QTest::newRow("status WAITING") << "@status" << "WAITING" << "Status=1";
        QTest::newRow("odd status") << "@status" << "sent" << "error:unknown certstatus: sent";
        QTest::newRow("empty licence") << "items/item/vessel/licensno" << "" << "error:'' is not a valid integer value";
        QTest::newRow("blank invoice") << "invoiceno" << "  " << "InvoiceNo=0";
        QTest::newRow("empty number") << "@number" << "" << "error:'' is not a valid integer value";
    }

    void textsOfStoredValues()
    {
        QFETCH(QString, path);
        QFETCH(QString, text);
        QFETCH(QString, outcome);
        store().CreateDataFile();
        std::unique_ptr<TAdvSertificate> c(zeroAdvanced(QStringLiteral("{T}")));
        store().AddCertificate(c.get());
        QDomDocument doc = parseFile(DataFileName());
        QDomElement e = at(doc.documentElement(), QStringLiteral("certificates/certificate"));
        if (path.startsWith(QLatin1Char('@')))
            e.setAttribute(path.mid(1), text);
        else
            certxml::setText(at(e, path), text);
        fixtures::writeAll(DataFileName(), doc.toByteArray());

        if (outcome.startsWith(QLatin1String("error:"))) {
            try {
                LoadCertificates(DataFileName());
                QFAIL("the reading should have failed");
            } catch (const DataFileError &error) {
                // A damaged file like one that does not parse: named, with the certificate and the value.
                QCOMPARE(error.path(), DataFileName());
                QCOMPARE(error.reason(), QString::fromUtf8("veiðuváttanin við ID {T}: ") + outcome.mid(6));
            }
            return;
        }
        auto list = LoadCertificates(DataFileName());
        TGenericSertificate *r = list->GetItem(0);
        const QString field = outcome.section(QLatin1Char('='), 0, 0);
        const int expected = outcome.section(QLatin1Char('='), 1).toInt();
        const QHash<QString, int> actual = {{QStringLiteral("SendStatusChange"), r->SendStatusChange},
                                            {QStringLiteral("AttachPdfFile"), r->AttachPdfFile},
                                            {QStringLiteral("ImportCountry"), r->ImportCountry},
                                            {QStringLiteral("CertType"), r->CertType},
                                            {QStringLiteral("Status"), r->Status},
                                            {QStringLiteral("InvoiceNo"), r->InvoiceNo}};
        QCOMPARE(actual.value(field, -99), expected);
    }

    void rewriteInPlace()
    {
        store().CreateDataFile();
        TSimpleSertificate c;
        c.Id = QStringLiteral("{S}");
        c.Containers = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        c.ImporterDate = 45000;
        store().AddCertificate(&c);

        // Someone else's element inside the certificate survives our rewrite.
        QDomDocument doc = parseFile(DataFileName());
        QDomElement e = at(doc.documentElement(), QStringLiteral("certificates/certificate"));
        QDomElement extra = doc.createElement(QStringLiteral("extension"));
        extra.setAttribute(QStringLiteral("kind"), QStringLiteral("later"));
        extra.appendChild(doc.createTextNode(QStringLiteral("keep me")));
        e.insertAfter(extra, e.firstChildElement(QStringLiteral("header")));
        fixtures::writeAll(DataFileName(), doc.toByteArray());

        c.Containers = {QStringLiteral("only")};
        c.ImporterDate = 0;
        c.Remark = QStringLiteral("changed");
        QVERIFY(store().UpdateCertificate(&c));

        const QDomElement stored = storedCertificate();
        QCOMPARE(at(stored, QStringLiteral("extension")).text(), QStringLiteral("keep me"));
        QCOMPARE(stored.firstChildElement().nextSiblingElement().tagName(), QStringLiteral("extension"));
        QCOMPARE(at(stored, QStringLiteral("transport/container")).childNodes().count(), 1);
        QCOMPARE(at(stored, QStringLiteral("transport/container/add")).attribute(QStringLiteral("id")), QStringLiteral("only"));
        QVERIFY(!at(stored, QStringLiteral("importerdec/date")).isNull());
        QCOMPARE(at(stored, QStringLiteral("importerdec/date")).text(), QString());
        auto back = LoadCertificates(DataFileName());
        QCOMPARE(back->GetItem(0)->ImporterDate, 0.0);
        QCOMPARE(back->GetItem(0)->Remark, QStringLiteral("changed"));
        QVERIFY(QFile::exists(safefile::backupPath(DataFileName())));
    }

    void findAndDelete()
    {
        store().CreateDataFile();
        TSimpleSertificate a, b;
        a.Id = QStringLiteral("{A}");
        b.Id = QStringLiteral("{B}");
        b.Number = 8;
        store().AddCertificate(&a);
        store().AddCertificate(&b);
        const CertificateNode found = store().FindCertificateNode(QStringLiteral("{B}"));
        QCOMPARE(found.element.attribute(QStringLiteral("number")), QStringLiteral("8"));
        // The element outlives the operation: its XML text is what the request is built from.
        const QString text = found.xmlText();
        QVERIFY(text.startsWith(QStringLiteral("<certificate ")));
        QVERIFY(text.contains(QStringLiteral("<header>")));
        QVERIFY(store().FindCertificateNode(QStringLiteral("{b}")).isNull());
        ScopedPrompter prompter;
        QVERIFY(store().DeleteCertificate(&a));
        QCOMPARE(LoadCertificates(DataFileName())->Count(), 1);
        QCOMPARE(prompter->seen.size(), 0);
    }

    void missingCertificateIsReported_data()
    {
        QTest::addColumn<bool>("update");
        QTest::addColumn<QString>("text");
        QTest::newRow("update") << true
                                << QString::fromUtf8("Veiðuváttan við ID: {GONE} er ikki funnin í datafílu. Onki bleiv dagført.");
        QTest::newRow("delete") << false
                                << QString::fromUtf8("Veiðuváttan við ID: {GONE} er ikki funnin í datafílu. Onki bleiv strika.");
    }

    void missingCertificateIsReported()
    {
        QFETCH(bool, update);
        QFETCH(QString, text);
        store().CreateDataFile();
        TSimpleSertificate kept;
        kept.Id = QStringLiteral("{KEPT}");
        store().AddCertificate(&kept);
        const QByteArray before = fixtures::readAll(DataFileName());
        TSimpleSertificate gone;
        gone.Id = QStringLiteral("{GONE}");
        ScopedPrompter prompter;
        prompter->answer(mrOk);
        QVERIFY(!(update ? store().UpdateCertificate(&gone) : store().DeleteCertificate(&gone)));
        QCOMPARE(prompter->seen.size(), 1);
        QCOMPARE(prompter->seen[0].caption, QString::fromUtf8("Upplýsing"));
        QCOMPARE(prompter->seen[0].text, text);
        QCOMPARE(fixtures::readAll(DataFileName()), before);
    }

    void damagedFileIsNeverOverwritten()
    {
        store().CreateDataFile();
        TSimpleSertificate c;
        c.Id = QStringLiteral("{C}");
        store().AddCertificate(&c); // leaves a backup of the empty file
        const QByteArray broken = "<?xml version=\"1.0\"?><data><certificates><certificate id=";
        fixtures::writeAll(DataFileName(), broken);
        try {
            m_context->LoadAllData();
            QFAIL("a damaged data.xml must stop the start");
        } catch (const DataFileError &error) {
            QCOMPARE(error.path(), DataFileName());
            QVERIFY(error.backupExists());
            QCOMPARE(error.backupPath(), safefile::backupPath(DataFileName()));
        }
        QVERIFY_THROWS_EXCEPTION(DataFileError, store().AddCertificate(&c));
        QVERIFY_THROWS_EXCEPTION(DataFileError, store().UpdateCertificate(&c));
        QCOMPARE(fixtures::readAll(DataFileName()), broken);

        // The user chose the backup: the damaged file is kept beside it.
        store().RestoreFromBackup();
        m_context->LoadAllData();
        QCOMPARE(m_context->Certificates().Count(), 0);
        const QStringList aside = QDir(m_folder->path()).entryList({QStringLiteral("data.xml.damaged-*")});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(fixtures::readAll(m_folder->file(aside.first())), broken);
    }

    void lostFileWithBackupIsNotStartedOver_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("certificates") << QStringLiteral("data.xml");
        QTest::newRow("exporter pictures") << QStringLiteral("signatureuser.xml");
        QTest::newRow("importer pictures") << QStringLiteral("signatureimporter.xml");
        QTest::newRow("signature") << QStringLiteral("signature.xml");
    }
    void lostFileWithBackupIsNotStartedOver()
    {
        QFETCH(QString, name);
        m_context->LoadAllData(); // a first start creates every file
        const QString path = m_folder->file(name);
        QVERIFY(QFile::exists(path));
        QVERIFY(QFile::copy(path, safefile::backupPath(path)));
        QFile::remove(path);
        try {
            m_context->LoadAllData();
            QFAIL("the file is gone but its backup is there");
        } catch (const DataFileError &error) {
            QCOMPARE(error.path(), path);
            QVERIFY(error.backupExists());
        }
        QVERIFY(!QFile::exists(path));
    }

    void failingSaveLosesNothing()
    {
        store().CreateDataFile();
        TSimpleSertificate a;
        a.Id = QStringLiteral("{A}");
        store().AddCertificate(&a);
        const QByteArray before = fixtures::readAll(DataFileName());

        // A folder where the backup must go makes the save fail (this works for root too).
        QFile::remove(safefile::backupPath(DataFileName()));
        QVERIFY(QDir().mkpath(safefile::backupPath(DataFileName()) + QStringLiteral("/blocked")));
        TSimpleSertificate b;
        b.Id = QStringLiteral("{B}");
        QVERIFY_THROWS_EXCEPTION(CertError, store().AddCertificate(&b));
        QCOMPARE(fixtures::readAll(DataFileName()), before);

        // A target whose folder is a file.
        QDomDocument doc = certxml::parseText(QStringLiteral("<data/>"));
        QVERIFY_THROWS_EXCEPTION(CertError, certxml::saveDocument(doc, DataFileName() + QStringLiteral("/inner.xml")));
        QCOMPARE(fixtures::readAll(DataFileName()), before);
    }

    // Every way a save can fail leaves the stored certificates whole. The file-size limit and the
    // target under a regular file fail for root as well, so they run in CI.
    void failingWriteLosesNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("file size limit") << "limit";
        QTest::newRow("target under a regular file") << "under file";
        if (::geteuid() != 0) // root writes into read-only folders
            QTest::newRow("read-only folder") << "read-only";
    }
    void failingWriteLosesNothing()
    {
        QFETCH(QString, how);
        store().CreateDataFile();
        TSimpleSertificate a;
        a.Id = QStringLiteral("{A}");
        store().AddCertificate(&a);
        const QByteArray before = fixtures::readAll(DataFileName());
        QString error;
        if (how == QLatin1String("limit")) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--add-limited"), m_folder->path(), QString::number(before.size() + 4096)});
            QVERIFY(child.waitForFinished(60000));
            error = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
            QVERIFY2(child.exitCode() == 0, qPrintable(QStringLiteral("exit %1: %2").arg(child.exitCode()).arg(error)));
        } else if (how == QLatin1String("under file")) {
            const QDomDocument doc = certxml::parseText(QStringLiteral("<data/>"));
            try {
                certxml::saveDocument(doc, DataFileName() + QStringLiteral("/inner.xml"));
                QFAIL("a save under a regular file succeeded");
            } catch (const CertError &e) {
                error = e.message();
            }
        } else {
            QFile::setPermissions(m_folder->path(), QFile::ReadOwner | QFile::ExeOwner);
            TSimpleSertificate b;
            b.Id = QStringLiteral("{B}");
            try {
                store().AddCertificate(&b);
            } catch (const CertError &e) {
                error = e.message();
            }
            QFile::setPermissions(m_folder->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QVERIFY2(error.contains(QString::fromUtf8("kundi ikki goymast")), qPrintable(error));
        QVERIFY2(!error.contains(QStringLiteral("Unknown error")), qPrintable(error));
        QCOMPARE(fixtures::readAll(DataFileName()), before);
        auto list = LoadCertificates(DataFileName());
        QCOMPARE(list->Count(), 1);
    }

    void killDuringSaveLeavesTheLastCompletedSave()
    {
        for (int delay : {150, 400, 700}) {
            QTemporaryDir dir;
            QProcess child;
            QByteArray output;
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--save-loop"), dir.path()});
            QVERIFY(child.waitForStarted());
            QVERIFY(fixtures::waitFor([&] { return (output += child.readAllStandardOutput()).contains("saved"); }, 20000));
            QTest::qWait(delay);
            child.kill(); // SIGKILL: no clean-up of any kind
            QVERIFY(child.waitForFinished());
            output += child.readAllStandardOutput();

            // The last generation the child reported as completed. The save after it may have
            // reached its rename before the kill without being reported: the file then holds that
            // one. Nothing older, and never a mixture.
            const QList<QByteArray> lines = output.trimmed().split('\n');
            const QList<QByteArray> last = lines.constLast().split(' ');
            QCOMPARE(last.value(0), QByteArray("saved"));
            bool ok = false;
            const int completed = last.value(1).toInt(&ok);
            QVERIFY2(ok, output.right(100).constData());

            auto list = LoadCertificates(QDir(dir.path()).filePath(QStringLiteral("data.xml")));
            QCOMPARE(list->Count(), 1);
            QCOMPARE(static_cast<TAdvSertificate *>(list->GetItem(0))->Rows.Count(), 400);
            const int stored = list->GetItem(0)->Number;
            QVERIFY2(stored == completed || stored == completed + 1,
                     qPrintable(QStringLiteral("stored %1, last completed %2").arg(stored).arg(completed)));
        }
    }

    void secondInstanceIsRefused()
    {
        store().CreateDataFile();
        const QByteArray before = fixtures::readAll(DataFileName());
        QProcess first;
        first.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-lock"), m_folder->path()});
        QVERIFY(first.waitForStarted());
        QVERIFY(fixtures::waitFor([&] { return first.readAllStandardOutput().contains("locked"); }, 20000));

        DataFolderLock second;
        QVERIFY(!second.tryLock());
        // The refusal is the program's own language, and names the folder and the copy holding it.
        const QString refusal = second.errorText();
        QVERIFY2(refusal.startsWith(QStringLiteral("Ledgrin koyrir longu við dátunum í ")), qPrintable(refusal));
        QVERIFY(refusal.contains(QDir::toNativeSeparators(m_folder->path())));
        QVERIFY2(refusal.contains(QStringLiteral("(prosess %1 á ").arg(first.processId())), qPrintable(refusal));
        QVERIFY(!refusal.contains(QStringLiteral("already running")));
        QCOMPARE(fixtures::readAll(DataFileName()), before);

        // A copy that died leaves its lock behind; the next start takes it over.
        first.kill();
        QVERIFY(first.waitForFinished());
        DataFolderLock next;
        QVERIFY(next.tryLock());
        QVERIFY(next.errorText().isEmpty());
    }

    // A copy killed between creating its lock file and writing its process id into it leaves a lock
    // that names nobody. Once it is a few seconds old it is dead, and the next start takes it over.
    void lockFileNamingNoHolder_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("takenOver");
        QTest::newRow("empty, two days old") << QByteArray() << 2 * 24 * 3600 << true;
        QTest::newRow("empty, a minute old") << QByteArray() << 60 << true;
        QTest::newRow("unreadable process id") << QByteArray("garbage\nLedgrin\nhost\n") << 600 << true;
        QTest::newRow("empty, just made") << QByteArray() << 0 << false;
    }
    void lockFileNamingNoHolder()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, ageSeconds);
        QFETCH(bool, takenOver);
        store().CreateDataFile();
        DataFolderLock lock;
        QFile file(lock.lockFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        QVERIFY(file.flush()); // before the time is set, or the write would set it again
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
        file.close();

        if (takenOver)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Removed the lock file")));
        QCOMPARE(lock.tryLock(), takenOver);
        if (!takenOver) {
            QVERIFY(lock.errorText().contains(QStringLiteral("júst við at byrja")));
            QVERIFY(!lock.errorText().contains(QStringLiteral("prosess 0")));
            QVERIFY(QFile::exists(lock.lockFilePath()));
        } else {
            QVERIFY(lock.errorText().isEmpty());
        }
    }

    // A folder, a named pipe, a link to a device or a file far too large where a stored file belongs:
    // every road that reads it names the file and why, without blocking or reading without end,
    // and leaves what stands there as it is.
    void oddThingWhereAFileBelongs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        for (const char *name : {"data.xml", "seq.xml", "seq.lock", "signature.xml", "settings_es_cert.xml",
                                 "signatureuser.xml", "transportcompanies.xml", "Ledgrin.lock", "picture.jpg"})
            for (oddfiles::Kind kind : oddfiles::AllKinds)
                QTest::addRow("%s: %s", name, oddfiles::name(kind)) << QString::fromLatin1(name) << int(kind);
    }
    void oddThingWhereAFileBelongs()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        m_context->LoadAllData(); // a first start: every file made
        m_context->Settings();
        const QString path = m_folder->file(name);
        QFile::remove(path);
        QString error;
        QVERIFY2(oddfiles::make(oddfiles::Kind(kind), path, &error), qPrintable(error));

        // What the user would be shown.
        QString shown;
        const auto attempt = [&](const std::function<void()> &work) {
            try {
                work();
                shown = QStringLiteral("(nothing raised)");
            } catch (const std::exception &e) {
                shown = QString::fromUtf8(e.what());
            }
        };
        PipeWatch watch({path});
        if (name == QLatin1String("data.xml")) {
            attempt([&] { store().LoadCertificates(); });
            TSimpleSertificate c;
            c.Id = QStringLiteral("{C}");
            QVERIFY_THROWS_EXCEPTION(DataFileError, store().AddCertificate(&c));
        } else if (name.startsWith(QLatin1String("seq."))) {
            attempt([&] { m_context->Seq().NextCertNumber(); });
        } else if (name == QLatin1String("signature.xml")) {
            attempt([&] { m_context->signatures().GetSignatureData(1); });
        } else if (name == QLatin1String("settings_es_cert.xml")) {
            attempt([&] { TSettings settings(path); });
        } else if (name == QLatin1String("signatureuser.xml")) {
            attempt([&] { LoadSignatureUsers(path); });
        } else if (name == QLatin1String("transportcompanies.xml")) {
            shown = LookupTables(m_folder->path()).load().join(QLatin1Char('\n'));
        } else if (name == QLatin1String("Ledgrin.lock")) {
            DataFolderLock lock(m_folder->path());
            QVERIFY(!lock.tryLock());
            shown = lock.errorText();
        } else { // a picture the user chose in the settings window
            attempt([&] { AddSignatureUser(path, true, m_context->file(certfiles::SignatureUser)); });
        }
        QVERIFY2(!watch.fired(), "blocked on the named pipe");
        QVERIFY2(shown.contains(path), qPrintable(shown));
        QVERIFY2(shown.contains(oddfiles::reasonWord(oddfiles::Kind(kind))), qPrintable(shown));
        QCOMPARE(shown.count(path), 1); // named once, not once per layer
        QVERIFY(oddfiles::stillThere(oddfiles::Kind(kind), path));
    }

    // A stored file kept elsewhere and reached through a symbolic link: each store's save writes the
    // file the link points to, the link stays, and the backup beside the link is a file of its own
    // holding the previous content (not a second link to the new one).
    void savedThroughALink_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("certificates") << QStringLiteral("data.xml");
        QTest::newRow("counters") << QStringLiteral("seq.xml");
        QTest::newRow("settings") << QStringLiteral("settings_es_cert.xml");
    }
    void savedThroughALink()
    {
        QFETCH(QString, name);
        m_context->LoadAllData();
        m_context->Settings();
        m_context->Seq().NextCertNumber();
        QTemporaryDir elsewhere;
        const QString path = m_folder->file(name);
        const QString target = QDir(elsewhere.path()).filePath(name);
        QVERIFY(QFile::rename(path, target));
        QVERIFY(QFile::link(target, path));
        QFile::remove(safefile::backupPath(path));
        const QByteArray previous = fixtures::readAll(target);

        if (name == QLatin1String("data.xml")) {
            TSimpleSertificate c;
            c.Id = QStringLiteral("{LINKED}");
            store().AddCertificate(&c);
        } else if (name == QLatin1String("seq.xml")) {
            QCOMPARE(m_context->Seq().NextCertNumber(), 2);
        } else {
            m_context->Settings().SetExporterName(QStringLiteral("LINKED"));
        }

        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(QFileInfo(path).symLinkTarget(), target);
        const QByteArray now = fixtures::readAll(target);
        QVERIFY(now != previous);
        QVERIFY2(now.contains("LINKED") || now.contains("value=\"3\""), now.constData());
        const QString bak = safefile::backupPath(path);
        QVERIFY2(!QFileInfo(bak).isSymLink(), "the backup is a link");
        QCOMPARE(fixtures::readAll(bak), previous);
        // The next start reads what was saved, through the link.
        CertContext again(m_folder->path());
        again.LoadAllData();
        if (name == QLatin1String("data.xml"))
            QVERIFY(again.Certificates().FindById(QStringLiteral("{LINKED}")));
        else if (name == QLatin1String("seq.xml"))
            QCOMPARE(again.Seq().NextCertNumber(), 3);
        else
            QCOMPARE(again.Settings().GetExporterName(), QStringLiteral("LINKED"));
    }

    // Restoring a damaged data.xml that is a link: the backup goes into the file the link points to,
    // the damaged content stays beside it there, and the link stays a link.
    void restoredThroughALink()
    {
        m_context->LoadAllData();
        TSimpleSertificate c;
        c.Id = QStringLiteral("{KEPT}");
        store().AddCertificate(&c);
        const QString path = DataFileName();
        const QByteArray good = fixtures::readAll(path);
        QTemporaryDir elsewhere;
        const QString target = QDir(elsewhere.path()).filePath(QStringLiteral("data.xml"));
        QVERIFY(QFile::rename(path, target));
        QVERIFY(QFile::link(target, path));
        fixtures::writeAll(safefile::backupPath(path), good);
        const QByteArray broken = good.left(good.size() / 2);
        fixtures::writeAll(target, broken);
        QVERIFY_THROWS_EXCEPTION(DataFileError, m_context->LoadAllData());

        store().RestoreFromBackup();
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(QFileInfo(path).symLinkTarget(), target);
        QCOMPARE(fixtures::readAll(target), good);
        const QStringList aside = QDir(elsewhere.path()).entryList({QStringLiteral("data.xml.damaged-*")});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(fixtures::readAll(QDir(elsewhere.path()).filePath(aside.first())), broken);
        m_context->LoadAllData();
        QVERIFY(m_context->Certificates().FindById(QStringLiteral("{KEPT}")));
    }

private:
    CertStore &store() { return m_context->store(); }

    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<CertContext> m_context;
};

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--save-loop") == 0) {
        QCoreApplication app(argc, argv);
        return saveLoop(QString::fromLocal8Bit(argv[2]));
    }
    if (argc >= 4 && qstrcmp(argv[1], "--add-limited") == 0) {
        QCoreApplication app(argc, argv);
        return addUnderSizeLimit(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toLongLong());
    }
    if (argc >= 3 && qstrcmp(argv[1], "--hold-lock") == 0) {
        QCoreApplication app(argc, argv);
        return holdLock(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestDataFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_datafile.moc"
