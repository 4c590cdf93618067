// Every writer of both programs and the auction stand-in on a disk that takes no more bytes: the
// file it writes keeps what it held, the failure is said as that writer says failures, and a
// purchase that could not be written is held, not lost. A file-size limit makes writes fail as a
// full disk does (with EFBIG) and needs no privileges; a small tmpfs shows the full disk itself
// where the test may mount one.
#include "auction/client/htmlshow.h"
#include "auction/net/bidmoorutils.h"
#include "auction/net/buyerkeys.h"
#include "auction/session/bidmoorini.h"
#include "auction/session/bidmoorlog.h"
#include "auction/session/bidresponselog.h"
#include "auction/session/purchaselog.h"
#include "certificate/app/fodtwriter.h"
#include "certificate/core/CertTypes.h"
#include "certificate/core/DataFolderLock.h"
#include "certificate/core/SignatureUser.h"
#include "certificate/core/XMLSettings.h"
#include "certificate/core/certfiles.h"
#include "certificate/core/certstore.h"
#include "certificate/core/signaturestore.h"
#include "certificate/core/uSeq.h"
#include "platform/ui/reportengine.h"
#include "shared/MimeEncodeDecode.h"
#include "shared/apppaths.h"
#include "shared/Pelmor_datetime.h"
#include "shared/safefile.h"
#include "standins/auction_server/auctionscenario.h"
#include "standins/auction_server/auctionserver.h"
#include "support/filesizelimit.h"
#include "support/fixtures.h"
#include "support/testdoubles.h"

#include <QDir>
#include <QDomDocument>
#include <QPrinter>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <memory>
#include <sys/mount.h>

namespace {

// A fixed sale time, so every purchase falls on the one day whose file w.file names.
TDateTime saleTime()
{
    return QDateTimeToDateTime(QDateTime(QDate(2024, 1, 1), QTime(10, 11, 12)));
}

// Numbered texts, so the held file and the day file can be checked by content and order.
QString purchaseText(int n)
{
    return QStringLiteral("Keyp %1: 120 kg toskur úr Norðborg, 23,50 kr/kg, keypari 101").arg(n);
}

QStringList textsOf(const QList<PurchaseLogItem> &items)
{
    QStringList texts;
    for (const PurchaseLogItem &i : items)
        texts << i.text;
    return texts;
}

// Puts writers that throw on failure into the same form as those that return a message: the
// exception's text, or empty when the call returned.
QString messageOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Thirty 20-point rows of text, enough content that the PDF cannot fit under a limit of a few
// bytes.
report::LaidOutReport smallReport()
{
    report::Report r;
    report::DataSource source;
    source.rowCount = 30;
    source.detail = [](int row) {
        report::Band band;
        band.height = 20;
        band.add(report::Element::makeText(QRectF(0, 0, 400, 20), QStringLiteral("Linja %1").arg(row), QFont()));
        return band;
    };
    r.addRows(source);
    return report::layoutReport(r);
}

// Long vessel names make each row add bytes, so a certificate with more rows makes the data file
// grow past its old size.
std::unique_ptr<TAdvSertificate> certificate(const QString &id, int rows)
{
    auto c = std::make_unique<TAdvSertificate>();
    c->Id = id;
    for (int i = 0; i < rows; ++i) {
        auto r = new TRowAdvanced;
        r->VesselName = QStringLiteral("Skip %1 við einum longum navni").arg(i);
        c->Rows.Add(r);
    }
    return c;
}

// The picture element's text is a flat 64×64 JPEG in base64; the element is also appended to doc,
// which the caller owns.
QDomElement answerPicture(QDomDocument &doc, int id)
{
    QDomElement e = doc.createElement(QStringLiteral("picture"));
    e.setAttribute(QStringLiteral("id"), QString::number(id));
    e.setAttribute(QStringLiteral("extension"), QStringLiteral("jpg"));
    e.setAttribute(QStringLiteral("encoding"), QStringLiteral("base64"));
    e.appendChild(doc.createTextNode(QString::fromLatin1(Base64Encode(fixtures::flatJpeg(64, 64)))));
    doc.appendChild(e);
    return e;
}

// A writer as the table drives it. The file is a path in the program folder.
struct Writer
{
    // Relative to the folder root the writer was built for.
    QString file;
    // Lays down the file's content before the disk fills up (nothing: there is no file before).
    std::function<void()> before = [] {};
    // Writes with no room left; gives how the failure was said (empty: it said nothing).
    std::function<QString()> write;
    // With room again: whatever the writer held is still there to be written; empty when it is.
    std::function<QString()> nothingLost = [] { return QString(); };
};

// An unknown name leaves write empty, which the test reports as "no such writer". Objects that the
// lambdas share live in shared_ptrs, so they outlive this call and last across before, write and
// nothingLost.
Writer writerFor(const QString &name, const QString &root)
{
    Writer w;
    if (name == QLatin1String("purchase day file")) {
        // Both signals are captured into shared strings: the failure text and the path of the file
        // that the unwritten purchases were held in.
        auto log = std::make_shared<PurchaseLog>(QDir(root).filePath(QStringLiteral("Keyp")));
        auto said = std::make_shared<QString>();
        auto held = std::make_shared<QString>();
        QObject::connect(log.get(), &PurchaseLog::writeFailed, [said](const QString &why) { *said = why; });
        QObject::connect(log.get(), &PurchaseLog::purchasesHeld,
                         [held](const QList<PurchaseLogItem> &, const QString &file, const QString &) { *held = file; });
        w.file = QStringLiteral("Keyp/20240101.xml");
        const QString dayFile = QDir(root).filePath(QStringLiteral("Keyp/20240101.xml"));
        // Whether the day's file holds the first count purchases.
        const auto dayHolds = [dayFile](int count) {
            QList<PurchaseLogItem> items;
            return PurchaseLog::ReadItems(dayFile, &items) && items.size() == count;
        };
        // Writing is awaited with waitFor, so the lambda polls until the day file reads back five
        // items. It throws otherwise, and messageOf turns that into the test's failure text.
        w.before = [log, dayHolds] {
            for (int n = 1; n <= 5; ++n)
                log->Append(purchaseText(n), n, saleTime());
            if (!fixtures::waitFor([&] { return dayHolds(5); }))
                throw std::runtime_error("the five purchases were not written");
        };
        // The wait ends once both signals have fired, or when waitFor gives up; in the second case
        // said stays empty and the test fails on it.
        w.write = [log, said, held] {
            log->Append(purchaseText(6), 6, saleTime());
            // Said and held, or written after all.
            fixtures::waitFor([&] { return !said->isEmpty() && !held->isEmpty(); });
            return *said;
        };
        // The held file must hold exactly purchase 6. Then, with room again, one more append must
        // leave the day file with purchases 1 to 7 in order, which shows that the held one was
        // written after all.
        w.nothingLost = [log, held, dayFile, dayHolds] {
            QList<PurchaseLogItem> items;
            if (held->isEmpty() || !PurchaseLog::ReadItems(*held, &items) || textsOf(items) != QStringList{purchaseText(6)})
                return QStringLiteral("the purchase is in no held file");
            log->Append(purchaseText(7), 7, saleTime());
            fixtures::waitFor([&] { return dayHolds(7); });
            QString why;
            if (!PurchaseLog::ReadItems(dayFile, &items, &why))
                return why;
            QStringList all;
            for (int n = 1; n <= 7; ++n)
                all << purchaseText(n);
            return textsOf(items) == all ? QString() : QStringLiteral("the day holds %1").arg(textsOf(items).join(" | "));
        };
    } else if (name == QLatin1String("Bidmoor.log")) {
        auto log = std::make_shared<TBidmoorLog>();
        w.file = QStringLiteral("Bidmoor.log");
        w.before = [log] { log->write(QStringLiteral("Innritaður")); };
        // Writers that only return a bool say a failure as "false", which counts as said but
        // proves no reason was given.
        w.write = [log] { return log->write(QStringLiteral("Keyp 6 skrivað")) ? QString() : QStringLiteral("false"); };
    } else if (name == QLatin1String("Messages.log")) {
        auto log = std::make_shared<TBidmoorLog>();
        w.file = QStringLiteral("Messages.log");
        w.before = [log] { log->appendMessageLog(QStringLiteral("Góðan morgun")); };
        w.write = [log] { return log->appendMessageLog(QStringLiteral("Uppboðið byrjar kl. 7")) ? QString() : QStringLiteral("false"); };
    } else if (name == QLatin1String("network error log")) {
        w.file = QStringLiteral("TClientThread.log");
        w.before = [] { AppendErrorLog(QStringLiteral("TClientThread.log"), QStringLiteral("first"), 1); };
        w.write = [] {
            return AppendErrorLog(QStringLiteral("TClientThread.log"), QStringLiteral("second"), 2) ? QString() : QStringLiteral("false");
        };
    } else if (name == QLatin1String("bid response log")) {
        auto log = std::make_shared<TBidResponseLog>();
        const QDateTime at(QDate(2024, 1, 1), QTime(10, 0));
        // The file name is built from the entry's date and made relative, so the test finds the
        // same file that Append writes.
        w.file = QDir(root).relativeFilePath(TBidResponseLog::FileFor(at.date()));
        auto press = [log, at](int lot) {
            BidResponseEntry e;
            e.LotId = lot;
            e.LotText = QStringLiteral("Toskur %1").arg(lot);
            e.At = at;
            QString why;
            log->Append(e, &why);
            return why;
        };
        w.before = [press] { press(1); };
        w.write = [press] { return press(2); };
    } else if (name == QLatin1String("Bidmoor.ini")) {
        // No before step, so there is no file yet: the test sets a 16-byte limit and then expects
        // no file at all afterwards.
        w.file = QStringLiteral("Bidmoor.ini");
        w.write = [root] {
            QString error, writeError;
            TBidmoorIni::loadOrCreate(root, &error, &writeError);
            return writeError;
        };
    } else if (name == QLatin1String("remembered buyer key")) {
        // Points user-scope native settings at a config folder under root, so the registry's file
        // lies where the test checks it.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QDir(root).filePath(QStringLiteral("config")));
        w.file = QDir(root).relativeFilePath(TBuyerKeyRegistry::FileName());
        w.before = [] {
            TBuyerKeyRegistry registry;
            registry.Remember = true;
            registry.Key = QStringLiteral("gamal");
            registry.Save();
        };
        w.write = [] {
            TBuyerKeyRegistry registry;
            // A longer key than the one saved before, so the new content cannot fit one byte below
            // the old file.
            registry.Key = QStringLiteral("ein nýggjur og longri lykil");
            return messageOf([&] { registry.Save(); });
        };
    } else if (name == QLatin1String("page saved as PDF")) {
        w.file = QStringLiteral("side.pdf");
        w.before = [root] { fixtures::writeAll(QDir(root).filePath(QStringLiteral("side.pdf")), "%PDF-1.4 gamal"); };
        w.write = [root] {
            // The window reports failures through a prompt. Unscripted prompts are allowed, so
            // failing does not end the test, and the last prompt's text is what was said.
            ScopedPrompter prompter;
            prompter->allowUnexpected();
            TformHtmlShow window;
            window.SavePdf(QDir(root).filePath(QStringLiteral("side.pdf")));
            return prompter->lastText();
        };
    } else if (name == QLatin1String("report as PDF")) {
        w.file = QStringLiteral("listi.pdf");
        w.before = [root] { fixtures::writeAll(QDir(root).filePath(QStringLiteral("listi.pdf")), "%PDF-1.4 gamal"); };
        w.write = [root] {
            QString error;
            report::writePdf(smallReport(), QDir(root).filePath(QStringLiteral("listi.pdf")), &error);
            return error;
        };
    } else if (name == QLatin1String("report printed to a file")) {
        w.file = QStringLiteral("prentad.pdf");
        w.before = [root] { fixtures::writeAll(QDir(root).filePath(QStringLiteral("prentad.pdf")), "%PDF-1.4 gamal"); };
        w.write = [root] {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QDir(root).filePath(QStringLiteral("prentad.pdf")));
            return report::printOn(smallReport(), printer) ? QString() : QStringLiteral("false");
        };
    } else if (name == QLatin1String("certificate as ODT")) {
        w.file = QStringLiteral("vottan.fodt");
        w.before = [root] { fixtures::writeAll(QDir(root).filePath(QStringLiteral("vottan.fodt")), "<gamal/>"); };
        w.write = [root] {
            QString error;
            // One white 40×60 page is enough content to exceed the limit.
            WriteFlatOdt(QDir(root).filePath(QStringLiteral("vottan.fodt")), 1,
                         [](int) {
                             QImage page(40, 60, QImage::Format_RGB32);
                             page.fill(Qt::white);
                             return page;
                         },
                         QPageLayout::Portrait, &error);
            return error;
        };
    } else if (name == QLatin1String("data.xml")) {
        w.file = QStringLiteral("data.xml");
        w.before = [] {
            // Creates the data file with one two-row certificate; write then adds an eight-row
            // one, which is larger.
            CertStore store(DataFileName());
            store.CreateDataFile();
            store.AddCertificate(certificate(QStringLiteral("{OLD}"), 2).get());
        };
        w.write = [] {
            return messageOf([] { CertStore(DataFileName()).AddCertificate(certificate(QStringLiteral("{NEW}"), 8).get()); });
        };
    } else if (name == QLatin1String("seq.xml")) {
        w.file = QStringLiteral("seq.xml");
        // Calling NextCertNumber once beforehand makes seq.xml exist, so the second call has to
        // rewrite it.
        w.before = [] { TSEQ().NextCertNumber(); };
        w.write = [] { return messageOf([] { TSEQ().NextCertNumber(); }); };
    } else if (name == QLatin1String("settings")) {
        w.file = QDir(root).relativeFilePath(SettingsFileName());
        w.before = [] { TSettings().SetExporterName(QStringLiteral("Fisk")); };
        w.write = [] { return messageOf([] { TSettings().SetExporterName(QStringLiteral("Fiskasølan á Norðborg við langt navn")); }); };
    } else if (name == QLatin1String("signature.xml")) {
        w.file = QDir(root).relativeFilePath(SignatureFileName());
        w.before = [] { CreateSignatureFile(); };
        w.write = [] {
            QDomDocument doc;
            return messageOf([&] { SignatureStore(SignatureFileName()).StoreSignature(answerPicture(doc, 5)); });
        };
    } else if (name == QLatin1String("Ledgrin's folder lock")) {
        // The lock holds no data; the data file beside it must stay as it is.
        w.file = QStringLiteral("data.xml");
        w.before = [] {
            CertStore store(DataFileName());
            store.CreateDataFile();
            store.AddCertificate(certificate(QStringLiteral("{OLD}"), 2).get());
        };
        w.write = [root] {
            DataFolderLock lock(root);
            return lock.tryLock() ? QString() : lock.errorText();
        };
    } else if (name == QLatin1String("auction stand-in's day file")) {
        // If the demo scenario fails to load, an empty scenario is used. Every log line the server
        // emits is collected.
        QString error;
        auto scenario = AuctionScenario::load(fixtures::demoScenarioPath(), &error);
        auto server = std::make_shared<AuctionServer>(scenario.value_or(AuctionScenario{}));
        auto said = std::make_shared<QStringList>();
        QObject::connect(server.get(), &AuctionServer::logLine, [said](const QString &line) { *said << line; });
        w.file = QStringLiteral("auction-day.json");
        w.before = [server, root] { server->setDayFile(QDir(root).filePath(QStringLiteral("auction-day.json"))); };
        w.write = [server, said, root] {
            // Earlier log lines are cleared, so only what this setDayFile call logged is returned
            // as the failure text.
            said->clear();
            return server->setDayFile(QDir(root).filePath(QStringLiteral("auction-day.json"))) ? QString() : said->join('\n');
        };
    }
    return w;
}

// Row names for the first test; each one must match a branch of writerFor.
const char *const Writers[] = {
    "purchase day file", "Bidmoor.log", "Messages.log", "network error log", "bid response log", "Bidmoor.ini",
    "remembered buyer key", "page saved as PDF", "report as PDF", "report printed to a file", "certificate as ODT",
    "data.xml", "seq.xml", "settings", "signature.xml", "auction stand-in's day file",
};

} // namespace

class FullDiskTest : public QObject
{
    Q_OBJECT
private slots:
    // A held purchase may go to the home folder: the test's own, not the user's.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // HOME is set for the whole run, so any held purchase lands in the temporary folder.
        qputenv("HOME", QFile::encodeName(m_home.path()));
    }

    void writerKeepsTheFileAndSaysSo_data()
    {
        QTest::addColumn<QString>("writer");
        for (const char *name : Writers)
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    // The limit lies one byte below the file as it stands (a few bytes where there is none yet), so
    // the new content never fits; it is far below the file layer's own buffer, so the bytes fail
    // only when the file is closed, where a save that trusts its commit misses it.
    void writerKeepsTheFileAndSaysSo()
    {
        QFETCH(QString, writer);
        ProgramFolder folder;
        Writer w = writerFor(writer, folder.path());
        QVERIFY2(w.write, "no such writer");
        const QString path = folder.file(w.file);
        // Runs before through messageOf, so a writer whose setup throws fails the row with that
        // text.
        const QString failedBefore = messageOf(w.before);
        QVERIFY2(failedBefore.isEmpty(), qPrintable(failedBefore));
        const bool existed = QFileInfo::exists(path);
        const QByteArray old = existed ? fixtures::readAll(path) : QByteArray();
        // An existing file must be non-empty, because the limit is its size minus one: an empty
        // file would give -1.
        QVERIFY(!existed || !old.isEmpty());
        QString said;
        {
            // A 300-byte file gives a limit of 299. write runs in its own block, so the guard is
            // gone before the file is read and before nothingLost runs with room again.
            FileSizeLimit limit(existed ? old.size() - 1 : 16);
            QVERIFY(limit.set());
            said = w.write();
        }
        QVERIFY2(!said.isEmpty(), "the failure was not said");
        // A message reading "Unknown error" does not count as said.
        QVERIFY2(!said.contains(QLatin1String("Unknown error")), qPrintable(said));
        if (existed)
            QCOMPARE(fixtures::readAll(path), old);
        else
            QVERIFY2(!QFileInfo::exists(path), "a cut file stands where there was none");
        const QString lost = w.nothingLost();
        QVERIFY2(lost.isEmpty(), qPrintable(lost));
    }

    // The volume itself full: every writer says that the disk is full, whatever failed first.
    void fullVolumeIsSaidToBeOne_data()
    {
        QTest::addColumn<QString>("writer");
        for (const char *name : {"purchase day file", "data.xml", "seq.xml", "Ledgrin's folder lock", "auction stand-in's day file"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void fullVolumeIsSaidToBeOne()
    {
        QFETCH(QString, writer);
        ProgramFolder folder;
        const QString volume = folder.file(QStringLiteral("volume"));
        QVERIFY(QDir().mkpath(volume));
        // Mounting a 64 KiB tmpfs needs privileges. Where the mount fails, the row is skipped and
        // the skip message gives the system's reason.
        if (::mount("tmpfs", QFile::encodeName(volume).constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP(qPrintable(QStringLiteral("a small volume cannot be mounted here (%1); the file-size limit above stands in for it")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno)))));
        // Lazily detaches the volume on every way out of the test, including a failed check's
        // early return, even while files on it may still be open.
        struct Unmount
        {
            QByteArray path;
            ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
        } unmount{QFile::encodeName(volume)};
        // Writers that resolve their files from the program folder now write to the small volume.
        AppPaths::setProgramFolder(volume);
        Writer w = writerFor(writer, volume);
        const QString path = QDir(volume).filePath(w.file);
        const QString failedBefore = messageOf(w.before);
        QVERIFY2(failedBefore.isEmpty(), qPrintable(failedBefore));
        const QByteArray old = fixtures::readAll(path);
        QVERIFY(!old.isEmpty());

        // Filled to the last byte.
        const QString fillerPath = QDir(volume).filePath(QStringLiteral("filler"));
        QFile filler(fillerPath);
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        // Writes 4096-byte pieces until one falls short, then halves the size down to 1 byte. With
        // 5000 bytes free, for example, one 4096-byte piece fits; of the 904 bytes left, the 2048
        // and 1024 pieces fail, 512 fits, and so on until no byte is left. The file is unbuffered,
        // so each short write shows at once.
        for (qint64 piece = 4096; piece > 0; piece /= 2)
            while (filler.write(QByteArray(piece, 'f')) == piece) {
            }
        filler.close();
        // Checks that the fill really left no bytes before the write is tried.
        QCOMPARE(safefile::bytesAvailableAt(path), qint64(0));

        const QString said = w.write();
        const QByteArray now = fixtures::readAll(path);
        // Whatever failed first, the text must say that the disk is full. The failure message
        // gives the file's size before and after, to tell a wrong text apart from a damaged file.
        QVERIFY2(said.contains(QString::fromUtf8("diskurin er fullur")),
                 qPrintable(QStringLiteral("the writer said \"%1\"; %2 holds %3 bytes (%4 before, %5)")
                                .arg(said, w.file)
                                .arg(now.size())
                                .arg(old.size())
                                .arg(now == old ? QStringLiteral("unchanged") : QStringLiteral("changed"))));
        QCOMPARE(now, old);
        // Frees the volume again, so nothingLost can write what the writer held.
        QVERIFY(QFile::remove(fillerPath));
        const QString lost = w.nothingLost();
        QVERIFY2(lost.isEmpty(), qPrintable(lost));
    }

private:
    QTemporaryDir m_home;
};

QTEST_MAIN(FullDiskTest)
#include "tst_fulldisk.moc"
