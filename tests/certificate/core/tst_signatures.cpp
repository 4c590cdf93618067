/*
 * Checks signature pictures. DecodeJpeg and CheckIncomingPicture refuse JPEGs past bounds on
 * sides, pixels, bytes and scans, with the same text for the user. The user and importer lists
 * keep base64 JPEGs in CDATA inside signature elements with guid and use attributes, and are read,
 * added to, marked and deleted through the functions under test. SignatureStore keeps inspection
 * pictures by numeric id. It saves with a .bak copy and once per Batch, rereads a file changed on
 * disk, keeps content it does not know, and refuses a file that is damaged or declares a DTD.
 * Memory checks trim the heap before and after and read a peak-memory meter.
 */
#include "certificate/core/CertUtils.h"
#include "certificate/core/certcontext.h"
#include "certificate/core/CertXml.h"
#include "certificate/core/JpegDecoder.h"
#include "shared/MimeEncodeDecode.h"
#include "certificate/core/SignatureUser.h"
#include "certificate/core/signaturestore.h"

#include "shared/peakmemory.h"
#include "support/fixtures.h"
#include "support/jpegmaker.h"
#include "support/testdoubles.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QThread>
#include <QtTest>

#include <malloc.h>


namespace {

// A progressive picture as libjpeg writes it: ten scans.
QByteArray progressivePicture()
{
    // A flat 400 by 300 progressive picture, the base that the scan-count cases repeat the last
    // scan of.
    return jpegmaker::encode({.width = 400, .height = 300, .pattern = false, .progressive = true});
}

// A small JPEG: through Qt's plugin when it is there, otherwise straight from libjpeg.
QByteArray makeJpeg(int width, int height, QRgb colour)
{
    // The image is filled with one colour. Without a jpg writer, the colour goes to the encoder as
    // its three raw RGB bytes.
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    if (QImageWriter::supportedImageFormats().contains("jpg")) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        return bytes;
    }
    const char rgb[] = {char(qRed(colour)), char(qGreen(colour)), char(qBlue(colour))};
    return jpegmaker::encode({.width = width, .height = height, .pixel = QByteArray(rgb, 3), .pattern = false});
}

// The same picture with a few stray bytes before its start-of-scan marker: libjpeg warns about
// "extraneous bytes" and decodes the picture whole, as many cameras' and scanners' files need.
QByteArray withStrayBytes(const QByteArray &jpeg)
{
    QByteArray bytes = jpeg;
    // The first FF DA pair is taken as the start-of-scan marker, and the three bytes go just
    // before it. Q_ASSERT checks only in debug builds.
    const qsizetype sos = bytes.indexOf(QByteArray("\xFF\xDA", 2));
    Q_ASSERT(sos > 0);
    bytes.insert(sos, QByteArray("\x01\x02\x03", 3));
    return bytes;
}

QString writeJpeg(const QString &path, int width, int height)
{
    // Returns the path so that a call can be written inside AddSignatureUser.
    fixtures::writeAll(path, makeJpeg(width, height, qRgb(20, 40, 200)));
    return path;
}

QByteArray signatureFile(const QList<QByteArray> &signatures)
{
    // The signatures are joined as given, between an ISO-8859-1 header with version 1 and the
    // closing tags.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><data><version>1</version><signatures>";
    for (const QByteArray &s : signatures)
        xml += s;
    return xml + "</signatures></data>";
}

QByteArray picture(const char *guid, const char *use, const QByteArray &jpeg)
{
    // guid and use are inserted without escaping, which lets tests write use values such as " 1 "
    // as they stand.
    return QByteArray("<signature guid=\"") + guid + "\" use=\"" + use + "\"><![CDATA[" + Base64Encode(jpeg) +
           "]]></signature>";
}

QDomElement answerPicture(const QString &id, const QString &text)
{
    // The document is a function-level static, reset on each call, so every call builds its
    // element in a new document.
    static QDomDocument doc;
    doc = QDomDocument();
    QDomElement e = doc.createElement(QStringLiteral("picture"));
    e.setAttribute(QStringLiteral("id"), id);
    // The id, extension and encoding attributes, with the text as content, form the picture
    // element passed to StoreSignature.
    e.setAttribute(QStringLiteral("extension"), QStringLiteral("jpg"));
    e.setAttribute(QStringLiteral("encoding"), QStringLiteral("base64"));
    e.appendChild(doc.createTextNode(text));
    doc.appendChild(e);
    return e;
}

} // namespace

class TestSignatures : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_folder = std::make_unique<ProgramFolder>(); }
    void cleanup() { m_folder.reset(); }

    void decoder()
    {
        // A flat red 33 by 17 picture. The check on the centre pixel's red channel (over 150)
        // leaves room for JPEG loss.
        const QByteArray jpeg = makeJpeg(33, 17, qRgb(200, 10, 10));
        QString why;
        const QImage image = DecodeJpeg(jpeg, &why);
        QVERIFY2(!image.isNull(), qPrintable(why));
        QCOMPARE(image.size(), QSize(33, 17));
        QVERIFY(qRed(image.pixel(16, 8)) > 150);

        // An empty input, non-JPEG text and half a picture all give a null image and a message
        // with the same prefix.
        for (const QByteArray &bad : {QByteArray(), QByteArray("not a picture at all"), jpeg.left(jpeg.size() / 2)}) {
            why.clear();
            QVERIFY(DecodeJpeg(bad, &why).isNull());
            QVERIFY(why.startsWith(QStringLiteral("JPG myndin kann ikki lesast")));
        }
    }

    void harmlessWarningsStillDecode()
    {
        // The three stray bytes before the scan make libjpeg warn, and the picture still decodes
        // at full size.
        const QByteArray jpeg = withStrayBytes(makeJpeg(24, 12, qRgb(10, 200, 10)));
        QString why;
        // ignoreMessage also requires that the warning is logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("JPEG warning.*extraneous bytes")));
        const QImage image = DecodeJpeg(jpeg, &why);
        QVERIFY2(!image.isNull(), qPrintable(why));
        QCOMPARE(image.size(), QSize(24, 12));
        QVERIFY(qGreen(image.pixel(12, 6)) > 150);

        // And such a picture stays in the list instead of being dropped as damaged.
        fixtures::writeAll(SignatureUserFileName(), signatureFile({picture("{ODD}", "true", jpeg)}));
        QStringList skipped;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("JPEG warning.*extraneous bytes")));
        // The same picture in a list file is not counted as skipped, and it draws at 24 by 12.
        auto list = LoadSignatureUsers(SignatureUserFileName(), &skipped);
        QCOMPARE(skipped, QStringList());
        QCOMPARE(list->Count(), 1);
        QCOMPARE(list->Picture(list->GetItem(0)).size(), QSize(24, 12));
    }

    // A picture is bounded before it is decoded: what a header declares, and the encoded size.
    void decoderBounds_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<QSize>("size"); // decoded, or empty when refused
        QTest::addColumn<QString>("told"); // to the user, when refused
        // The bounds sentence is added to every size refusal below. Sizes are written with a
        // decimal comma.
        const QString bounds = QString::fromUtf8(" Ein mynd kann í mesta lagi vera 10000 pix í vídd og hædd, "
                                                 "64 milliónir pix í alt og 16 MB.");
        // A typical signature and an A4 scan at 300 dpi stay inside the bounds.
        QTest::newRow("a signature") << fixtures::flatJpeg(170, 50) << QSize(170, 50) << QString();
        QTest::newRow("an A4 page scanned at 300 dpi") << fixtures::flatJpeg(2480, 3508) << QSize(2480, 3508) << QString();
        // 20000 by 20000 is refused for its sides although it is only 1.5 MB encoded.
        QTest::newRow("20000 x 20000") << fixtures::flatJpeg(20000, 20000) << QSize()
                                       << QString::fromUtf8("Myndin er ov stór: 20000x20000 pix, 1,5 MB.") + bounds;
        // One side of 10008 is over the 10000 limit even though the picture has few pixels.
        QTest::newRow("one side too long") << fixtures::flatJpeg(10008, 8) << QSize()
                                           << QString::fromUtf8("Myndin er ov stór: 10008x8 pix, 0,0 MB.") + bounds;
        // 9000 by 9000 is 81 million pixels, over the 64 million limit, with each side inside.
        QTest::newRow("each side within, too many pixels")
            << fixtures::flatJpeg(9000, 9000) << QSize()
            << QString::fromUtf8("Myndin er ov stór: 9000x9000 pix, 0,3 MB.") + bounds;
        // 16 MB of zeros after a small picture is refused on encoded size alone, and the message
        // then names only the MB.
        QTest::newRow("a small picture of more than 16 MB")
            << makeJpeg(170, 50, qRgb(1, 2, 3)) + QByteArray(16 * 1024 * 1024, '\0') << QSize()
            << QString::fromUtf8("Myndin er ov stór: 16,0 MB.") + bounds;
        // Damage is refused on the way in as on drawing, in the user's words only.
        QTest::newRow("no JPEG at all") << QByteArray("not a picture") << QSize()
                                        << QString::fromUtf8("JPG myndin kann ikki lesast: hetta er ikki ein JPEG mynd");
        // Scans are counted before anything is decoded: each costs the whole picture again.
        const QByteArray progressive = progressivePicture();
        // The 64-scan case is accepted and the 65-scan case refused, so 64 is the highest scan
        // count allowed. The message names the count found.
        QTest::newRow("progressive, as libjpeg writes it") << progressive << QSize(400, 300) << QString();
        QTest::newRow("progressive, 64 scans") << jpegmaker::lastScanRepeated(progressive, 64) << QSize(400, 300) << QString();
        QTest::newRow("progressive, 65 scans")
            << jpegmaker::lastScanRepeated(progressive, 65) << QSize()
            << QString::fromUtf8("Myndin er ov tung at lesa: hon er goymd í 65 skanningum. Ein mynd kann í mesta lagi "
                                 "vera goymd í 64.");
        QTest::newRow("progressive, 5000 scans")
            << jpegmaker::lastScanRepeated(progressive, 5000) << QSize()
            << QString::fromUtf8("Myndin er ov tung at lesa: hon er goymd í 5000 skanningum. Ein mynd kann í mesta lagi "
                                 "vera goymd í 64.");
        // A CMYK pixel of FF 00 00 FF, written with the encoder's colour space set to CMYK.
        QTest::newRow("CMYK, as print programs write it")
            << jpegmaker::encode({.width = 64, .height = 32, .pixel = QByteArray("\xFF\x00\x00\xFF", 4), .space = JCS_CMYK, .pattern = false})
            << QSize(64, 32)
            << QString();
    }

    void decoderBounds()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(QSize, size);
        QFETCH(QString, told);
        QString why;
        const QImage image = DecodeJpeg(jpeg, &why);
        // The image is null exactly when no size is expected, and the text must match word for
        // word.
        QCOMPARE(image.isNull(), !size.isValid());
        if (size.isValid())
            QCOMPARE(image.size(), size);
        else
            QCOMPARE(why, told);
        // A CMYK picture shows in its colours: the red above, through its inverted values.
        if (QTest::currentDataTag() == QLatin1String("CMYK, as print programs write it")) {
            const QColor pixel = image.pixelColor(10, 10);
            QVERIFY2(pixel.red() > 240 && pixel.green() < 15 && pixel.blue() < 15, qPrintable(pixel.name()));
        }
        // CheckIncomingPicture must give the same text as DecodeJpeg's reason: empty when the
        // picture is accepted.
        QCOMPARE(CheckIncomingPicture(jpeg), told);
    }

    // The window's decode runs on a thread of its own: libjpeg's warning about the repeated scans
    // comes from there, and the picture is the one DecodeJpeg gives.
    void decodeWhileWaitingRunsAwayFromTheCaller()
    {
        // 30 scans stay inside the limit of 64 yet make libjpeg warn, and that warning shows which
        // thread decoded.
        const QByteArray jpeg = jpegmaker::lastScanRepeated(progressivePicture(), 30);
        // A static is used because the handler lambda has no capture, so it can be used as a plain
        // function pointer.
        static QThread *warnedFrom = nullptr;
        warnedFrom = nullptr;
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            if (text.startsWith(QLatin1String("JPEG warning")))
                warnedFrom = QThread::currentThread();
        });
        QString why;
        const QImage image = DecodeJpegWhileWaiting(jpeg, &why);
        // The previous handler is put back before any check can return early.
        qInstallMessageHandler(previous);
        QVERIFY2(!image.isNull(), qPrintable(why));
        QVERIFY(warnedFrom != nullptr);
        // The warning must come from another thread than the test's.
        QVERIFY(warnedFrom != QThread::currentThread());
        QCOMPARE(image, DecodeJpeg(jpeg));
    }

    void base64Texts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("full group") << "QUJD" << true;
        QTest::newRow("padded by one") << "QUI=" << true;
        QTest::newRow("padded by two") << "QQ==" << true;
        // Unpadded text is accepted when the last group has 2 or 3 characters: QUI gives two
        // bytes, and QUJDQQ gives four bytes then one.
        QTest::newRow("unpadded, two bytes") << "QUI" << true;
        QTest::newRow("unpadded, one byte") << "QUJDQQ" << true;
        // CR LF line breaks between groups are allowed.
        QTest::newRow("unpadded with line breaks") << "QUJD\r\nQUJD\r\nQQ" << true;
        QTest::newRow("empty") << "" << true;
        // A last group of a single character cannot hold a byte, so QUJDQ is refused.
        QTest::newRow("one character left over") << "QUJDQ" << false;
        QTest::newRow("half padding") << "QQ=" << false;
        QTest::newRow("three padding characters") << "Q===" << false;
        QTest::newRow("data after padding") << "QQ==QUJD" << false;
        // ]]> is outside the alphabet, and inside a CDATA section it would also end the section.
        QTest::newRow("ends the CDATA section") << "QUJD]]>" << false;
        QTest::newRow("not the alphabet") << "QU-D" << false;
    }
    void base64Texts()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(certxml::IsBase64Text(text), valid);
    }

    void unpaddedPictureFromOutsideIsStored()
    {
        CreateSignatureFile();
        // Two bytes more than a multiple of three, so the padding is there to leave out.
        QByteArray jpeg = makeJpeg(6, 6, qRgb(9, 9, 9));
        // Zeros are added until the size is 2 more than a multiple of three, so the encoding ends
        // in exactly one =. For example, 301 bytes become 302, giving 100 full groups and a last
        // group of three characters padded with =.
        while (jpeg.size() % 3 != 2)
            jpeg.append('\0'); // bytes after the end marker do not matter to a decoder
        QString text = QString::fromLatin1(Base64Encode(jpeg));
        QVERIFY(text.endsWith(u'='));
        text.remove(u'=');
        // The unpadded text must be stored so that it decodes back to every byte, the added zeros
        // included.
        StoreSignature(answerPicture(QStringLiteral("5"), text));
        QCOMPARE(Base64DecodeText(GetSignatureData(5)), jpeg);
        QVERIFY(!DecodeJpeg(Base64DecodeText(GetSignatureData(5))).isNull());
    }

    void emptyFile()
    {
        CreateSignatureUserFile();
        auto list = LoadSignatureUsers(SignatureUserFileName());
        // An empty file gives no items, no active picture and -1 from IndexOfActive.
        QCOMPARE(list->Count(), 0);
        QVERIFY(!list->GetActive());
        QCOMPARE(list->IndexOfActive(), -1);
        // A file that does not exist throws CertError.
        QVERIFY_THROWS_EXCEPTION(CertError, LoadSignatureUsers(m_folder->file(QStringLiteral("none.xml"))));
    }

    void addAndReadBack()
    {
        CreateSignatureUserFile();
        const QString jpeg = writeJpeg(m_folder->file(QStringLiteral("a.jpg")), 40, 20);
        AddSignatureUser(jpeg, true, SignatureUserFileName());
        AddSignatureUser(writeJpeg(m_folder->file(QStringLiteral("b.jpg")), 10, 10), false, SignatureUserFileName());
        // Pictures are written as CDATA sections.
        QVERIFY(fixtures::readAll(SignatureUserFileName()).contains("<![CDATA["));

        auto list = LoadSignatureUsers(SignatureUserFileName());
        QCOMPARE(list->Count(), 2);
        // Items keep the order in which they were added, with their use marks.
        QCOMPARE(list->GetItem(0)->Use, true);
        QCOMPARE(list->GetItem(1)->Use, false);
        QCOMPARE(list->Picture(list->GetItem(0)).size(), QSize(40, 20));
        // The stored text decodes to the JPEG file's exact bytes.
        QCOMPARE(Base64DecodeText(list->GetItem(0)->Base64Text), fixtures::readAll(jpeg));
        // 38 characters is a braced GUID. Each added picture gets a new one.
        QCOMPARE(list->GetItem(0)->Guid.size(), 38);
        QVERIFY(list->GetItem(0)->Guid != list->GetItem(1)->Guid);
        // FindByGuid returns the list's own item pointer.
        QCOMPARE(list->FindByGuid(list->GetItem(1)->Guid), list->GetItem(1));
        QCOMPARE(list->GetActive(), list->GetItem(0));
    }

    // Pictures as phones and scanners write them are taken as signatures and drawn at the size a
    // signature is drawn; a damaged one is refused before the file is written.
    void picturesTakenAsSignatures_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("refused");
        // Phone photos and A4 scans, progressive and baseline, must be taken whole.
        QTest::newRow("12 Mpx photo, progressive") << jpegmaker::photo(4000, 3000, true, false) << QSize(4000, 3000) << QString();
        QTest::newRow("A4 colour scan at 300 dpi, 4:4:4, progressive")
            << jpegmaker::photo(2480, 3508, true, true, 95) << QSize(2480, 3508) << QString();
        QTest::newRow("A4 colour scan at 300 dpi, 4:4:4") << jpegmaker::photo(2480, 3508, false, true, 95) << QSize(2480, 3508)
                                                         << QString();
        const QByteArray small = makeJpeg(170, 50, qRgb(1, 2, 3));
        // Cutting off the last 40 bytes gives the ends-too-early refusal. Plain GIF bytes give the
        // not-a-JPEG one.
        QTest::newRow("cut short") << small.left(small.size() - 40) << QSize()
                                   << QString::fromUtf8("JPG myndin kann ikki lesast: myndin endar ov tíðliga");
        QTest::newRow("no JPEG") << QByteArray("GIF89a") << QSize()
                                 << QString::fromUtf8("JPG myndin kann ikki lesast: hetta er ikki ein JPEG mynd");
    }

    void picturesTakenAsSignatures()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(QSize, size);
        QFETCH(QString, refused);
        CreateSignatureUserFile();
        const QByteArray before = fixtures::readAll(SignatureUserFileName());
        const QString path = m_folder->file(QStringLiteral("picture.jpg"));
        fixtures::writeAll(path, jpeg);
        if (!refused.isEmpty()) {
            // A refused picture also logs a warning, which ignoreMessage requires.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("JPEG picture not read")));
            try {
                AddSignatureUser(path, true, SignatureUserFileName());
                QFAIL("the picture was taken");
            } catch (const CertError &e) {
                // The CertError text is exactly the user-facing refusal.
                QCOMPARE(QString::fromUtf8(e.what()), refused);
            }
            // A refused picture leaves the file byte for byte as created.
            QCOMPARE(fixtures::readAll(SignatureUserFileName()), before);
            return;
        }
        AddSignatureUser(path, true, SignatureUserFileName());
        auto list = LoadSignatureUsers(SignatureUserFileName());
        // Refused is empty and the added picture counts as checked when the list is read.
        QCOMPARE(list->Refused.size(), 0);
        QCOMPARE(list->Count(), 1);
        QVERIFY(list->GetItem(0)->Checked);
        // The drawn picture is scaled to fit SignaturePictureSize with its aspect ratio kept.
        QCOMPARE(list->Picture(list->GetItem(0)).size(), size.scaled(SignaturePictureSize, Qt::KeepAspectRatio));
    }

    // A file of many pictures of millions of pixels in a few hundred bytes each costs the memory of
    // its text and of the few pictures drawn last, however many it holds and however often it is
    // read again.
    void fileMemoryIsBoundedPerFile()
    {
        // An arithmetic-coded 4000 by 4000 flat picture fits under 1000 bytes. At three bytes a
        // pixel it would still need 48,000,000 bytes once decoded.
        const QByteArray large = jpegmaker::encode({.width = 4000, .height = 4000, .pattern = false, .arithmetic = true});
        QVERIFY(large.size() < 1000);
        QList<QByteArray> pictures;
        // Twenty pictures, only the first marked in use, are written to both the user and the
        // importer file.
        for (int i = 0; i < 20; ++i)
            pictures << picture(qPrintable(QStringLiteral("{P%1}").arg(i)), i == 0 ? "true" : "false", large);
        fixtures::writeAll(SignatureUserFileName(), signatureFile(pictures));
        fixtures::writeAll(SignatureImporterFileName(), signatureFile(pictures));
        // malloc_trim(0) returns freed heap to the system, so the meter starts from a low baseline
        // and the held figure is not inflated by freed blocks.
        malloc_trim(0);
        const peakmemory::Meter meter;
        CertContext context(m_folder->path());
        context.LoadAllData();
        // Two rounds, each drawing every picture of both lists and then reloading both, show that
        // reading again does not add to what is held.
        for (int round = 0; round < 2; ++round) {
            for (TSignatureUserList *list : {&context.UserSignatures(), &context.ImporterSignatures()}) {
                QCOMPARE(list->Count(), 20);
                for (int i = 0; i < list->Count(); ++i)
                    QCOMPARE(list->Picture(list->GetItem(i)).size(), QSize(240, 240));
            }
            context.ReloadUserSignatures();
            context.ReloadImporterSignatures();
        }
        malloc_trim(0);
        // Less than 32 MB may stay held after the work, and the peak may not pass 128 MB.
        QVERIFY2(meter.holdsBelow(32), qPrintable(QStringLiteral("%1 MB held").arg(meter.heldMb())));
        QVERIFY2(meter.below(128), qPrintable(QStringLiteral("%1 MB at the peak").arg(meter.growthMb())));
    }

    // A file is built one admitted picture at a time up to its bound; the picture that would pass
    // it is refused and the file stays as it was.
    void fileGrowsToItsBound()
    {
        const QByteArray photo = jpegmaker::photo(4000, 3000, false, false);
        const QString path = m_folder->file(QStringLiteral("photo.jpg"));
        fixtures::writeAll(path, photo);
        CreateSignatureUserFile();
        const qint64 perPicture = Base64Encode(photo).size();
        // 100 bytes per picture are allowed for the signature element round the base64 text.
        // Dividing the free room by that gives how many copies fit under SignatureFileMaxBytes.
        const int fit = int((SignatureFileMaxBytes - fixtures::readAll(SignatureUserFileName()).size()) / (perPicture + 100));
        for (int i = 0; i < fit; ++i)
            AddSignatureUser(path, i == 0, SignatureUserFileName());
        const QByteArray before = fixtures::readAll(SignatureUserFileName());
        // One more copy would pass the bound, so the next add must be refused.
        QVERIFY(before.size() + perPicture > SignatureFileMaxBytes);
        try {
            AddSignatureUser(path, false, SignatureUserFileName());
            QFAIL("the file grew past its bound");
        } catch (const CertError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(QString::fromUtf8("Myndin kann ikki leggjast afturat: fílan við "
                                                                              "myndunum yrði ")),
                     e.what());
        }
        // The refused add leaves the file exactly as it was before.
        QCOMPARE(fixtures::readAll(SignatureUserFileName()), before);
        malloc_trim(0);
        const peakmemory::Meter meter;
        auto list = LoadSignatureUsers(SignatureUserFileName());
        QCOMPARE(list->Count(), fit);
        // Reading the full file may raise the peak by less than 256 MB.
        QVERIFY2(meter.below(256), qPrintable(QStringLiteral("%1 MB").arg(meter.growthMb())));
    }

    // The checks of one file's pictures end at the file's work bound: the pictures past it are
    // listed unchecked, and checked as they are drawn.
    void checksOfAFileAreBounded()
    {
        const QByteArray heavy = jpegmaker::flatProgressive(4000, 4000, false, 10);
        JpegWork work;
        // The accepted check fills in the decode work as blocks for one picture.
        QCOMPARE(CheckIncomingPicture(heavy, &work), QString());
        // Ten more pictures than the bound divided by the blocks per picture ensures that the
        // checks run out before the list does.
        const int count = int(FileCheckBlocks / work.blocks) + 10;
        QList<QByteArray> pictures;
        for (int i = 0; i < count; ++i)
            pictures << picture(qPrintable(QStringLiteral("{H%1}").arg(i)), "false", heavy);
        fixtures::writeAll(SignatureUserFileName(), signatureFile(pictures));
        // The warning about pictures left to be checked when drawn is required.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("checked when drawn")));
        auto list = LoadSignatureUsers(SignatureUserFileName());
        QCOMPARE(list->Count(), count);
        int checked = 0;
        for (const TSignatureUser *item : *list)
            checked += item->Checked ? 1 : 0;
        // The picture that crosses the bound is still checked, so the count rounds up. For
        // example, a bound of 100 blocks with 30 blocks a picture gives 4 checked pictures.
        QCOMPARE(checked, int((FileCheckBlocks + work.blocks - 1) / work.blocks));
        // The last picture, never checked on load, still draws.
        QVERIFY(!list->Picture(list->GetItem(count - 1)).isNull());
    }

    void inUseMarks()
    {
        const QByteArray jpeg = makeJpeg(4, 4, qRgb(0, 0, 0));
        fixtures::writeAll(SignatureUserFileName(),
                           signatureFile({picture("{A}", "True", jpeg), picture("{B}", " 1 ", jpeg),
                                          picture("{C}", "true", jpeg)}));
        auto list = LoadSignatureUsers(SignatureUserFileName());
        QCOMPARE(list->Count(), 3);
        // True with a capital does not count as in use.
        QCOMPARE(list->GetItem(0)->Use, false);
        // " 1 " counts as in use, so the second picture is active although the third is also
        // marked.
        QCOMPARE(list->IndexOfActive(), 1); // the first in file order
        // ClearActive writes to the file. A fresh load finds no active picture, and no use="true"
        // remains in the file.
        list->ClearActive(SignatureUserFileName());
        QVERIFY(!list->GetActive());
        auto again = LoadSignatureUsers(SignatureUserFileName());
        QVERIFY(!again->GetActive());
        QVERIFY(!fixtures::readAll(SignatureUserFileName()).contains("use=\"true\""));
    }

    void damagedPictureIsSkipped()
    {
        const QByteArray jpeg = makeJpeg(4, 4, qRgb(0, 0, 0));
        // The bad picture's CDATA is plain text, not base64 of a JPEG.
        fixtures::writeAll(SignatureUserFileName(),
                           signatureFile({picture("{BAD}", "true", "not a jpeg"), picture("{GOOD}", "false", jpeg)}));
        QStringList skipped;
        // The skipped picture is warned about by its guid.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("\\{BAD\\} skipped")));
        auto list = LoadSignatureUsers(SignatureUserFileName(), &skipped);
        QCOMPARE(list->Count(), 1);
        QCOMPARE(list->GetItem(0)->Guid, QStringLiteral("{GOOD}"));
        // Only the good picture is listed, and the skipped list holds the one bad entry.
        QCOMPARE(skipped.size(), 1);

        // And the start goes on.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("\\{BAD\\} skipped")));
        CertContext context(m_folder->path());
        // LoadAllData goes on past the bad picture and does not throw.
        context.LoadAllData();
        QCOMPARE(context.UserSignatures().Count(), 1);
    }

    void deletePicture()
    {
        CreateSignatureImporterFile();
        AddSignatureUser(writeJpeg(m_folder->file(QStringLiteral("a.jpg")), 8, 8), false, SignatureImporterFileName());
        auto list = LoadSignatureUsers(SignatureImporterFileName());
        TSignatureUser *item = list->GetItem(0);
        // The first delete finds the guid in the file and removes the element.
        QVERIFY(DeleteSignatureUser(item, SignatureImporterFileName()));
        const QByteArray after = fixtures::readAll(SignatureImporterFileName());
        QVERIFY(!after.contains("<signature "));

        // The prompter answers the message shown when the guid is not found.
        ScopedPrompter prompter;
        prompter->answer(mrOk);
        // A second delete of the same item finds nothing, shows the message with the guid in it
        // and returns false. The file stays as it was.
        QVERIFY(!DeleteSignatureUser(item, SignatureImporterFileName()));
        QCOMPARE(prompter->lastText(), QString::fromUtf8("Undirskrift við ID: ") + item->Guid +
                                           QString::fromUtf8(" er ikki funnin í datafílu. Onki bleiv strika."));
        QCOMPARE(fixtures::readAll(SignatureImporterFileName()), after);
        // Remove takes the item out of the list in memory.
        list->Remove(item);
        QCOMPARE(list->Count(), 0);
    }

    void inspectionPictures()
    {
        CreateSignatureFile();
        const QString text = QString::fromLatin1(Base64Encode(makeJpeg(6, 6, qRgb(9, 9, 9))));
        StoreSignature(answerPicture(QStringLiteral("7"), text));
        // Ids 7 and 007 are the same number, so the second store does not add a second element.
        StoreSignature(answerPicture(QStringLiteral("007"), text));
        QCOMPARE(fixtures::readAll(SignatureFileName()).count("<signature "), 1);
        // XML reads every line end as LF; the picture is the same.
        QCOMPARE(GetSignatureData(7), QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        // Only line ends differ from what was sent: Base64Encode breaks lines with CR LF, and the
        // stored text has LF.
        QCOMPARE(Base64DecodeText(GetSignatureData(7)), Base64DecodeText(text));
        // An id that was never stored gives an empty text.
        QCOMPARE(GetSignatureData(8), QString());
        QVERIFY(fixtures::readAll(SignatureFileName()).contains("extension=\"jpg\""));
    }

    void picturesFromOutsideAreStoredClean_data()
    {
        // The codec skips every character outside its alphabet; what is stored is the clean
        // encoding of what the text decodes to.
        QTest::addColumn<QString>("text");
        // ]]> followed by a tag would close the CDATA and inject markup if the text were stored as
        // sent.
        QTest::newRow("ends the CDATA section") << "QUJD]]><evil/>";
        QTest::newRow("not base64") << "this is <b>not</b> base64!";
        QTest::newRow("data after padding") << "QQ==QUJD";
        QTest::newRow("one character left over") << "QUJDQ";
    }

    void picturesFromOutsideAreStoredClean()
    {
        QFETCH(QString, text);
        CreateSignatureFile();
        StoreSignature(answerPicture(QStringLiteral("9"), text));
        const QByteArray decoded = Base64Decode(text.toLatin1());
        // What is stored is the re-encoding of what the text decodes to, without CRs.
        QCOMPARE(GetSignatureData(9), QString::fromLatin1(Base64Encode(decoded)).remove(QLatin1Char('\r')));
        QVERIFY(!fixtures::readAll(SignatureFileName()).contains("<evil/>"));
        QVERIFY(!fixtures::readAll(SignatureFileName()).contains("<b>"));
    }

    // The inspection's pictures are kept in memory and saved once per batch: the .bak copy still
    // holds the file as it was before the batch, which a second save would have replaced.
    void storeSavesOncePerBatch()
    {
        CreateSignatureFile();
        const QString text = QString::fromLatin1(Base64Encode(makeJpeg(6, 6, qRgb(9, 9, 9))));
        // A store object reads the file once and keeps the pictures in memory between calls.
        SignatureStore store(SignatureFileName());
        store.StoreSignature(answerPicture(QStringLiteral("1"), text));
        const QByteArray before = fixtures::readAll(SignatureFileName());
        // Thirty-nine new ids and one repeat of id 1 inside one batch give a single save.
        store.Batch([&] {
            for (int id = 2; id <= 40; ++id)
                store.StoreSignature(answerPicture(QString::number(id), text));
            store.StoreSignature(answerPicture(QStringLiteral("1"), text)); // stored already
        });
        // The .bak copy still holds the file as it was before the batch.
        QCOMPARE(fixtures::readAll(SignatureFileName() + QStringLiteral(".bak")), before);
        // Id 1 stored a second time adds nothing, so the count is 40.
        QCOMPARE(store.Count(), 40);
        SignatureStore reread(SignatureFileName());
        QCOMPARE(reread.Count(), 40);
        QCOMPARE(Base64DecodeText(reread.GetSignatureData(40)), Base64DecodeText(text));

        // What the batch stored before an error is saved all the same.
        QVERIFY_THROWS_EXCEPTION(EConvertError, store.Batch([&] {
            store.StoreSignature(answerPicture(QStringLiteral("41"), text));
            // x42 is not a number, so EConvertError leaves Batch. Id 41, stored before the error,
            // is saved all the same.
            store.StoreSignature(answerPicture(QStringLiteral("x42"), text));
        }));
        QCOMPARE(SignatureStore(SignatureFileName()).Count(), 41);
    }

    // A change on disk after the store read the file (a restored copy, another program) is read
    // before the next use, and the store's own pictures are not written over it.
    void storeReadsAChangedFileAgain()
    {
        CreateSignatureFile();
        const QString text = QString::fromLatin1(Base64Encode(makeJpeg(6, 6, qRgb(9, 9, 9))));
        SignatureStore store(SignatureFileName());
        store.StoreSignature(answerPicture(QStringLiteral("1"), text));
        // Id 2 is not there yet.
        QCOMPARE(store.GetSignatureData(2), QString());
        {
            SignatureStore other(SignatureFileName());
            // A second store writes id 2 and ends before the first store is used again.
            other.StoreSignature(answerPicture(QStringLiteral("2"), text));
        }
        // The first store notices the change on disk and reads the file again before answering.
        QVERIFY(!store.GetSignatureData(2).isEmpty());
        // The next write keeps id 2: a fresh store finds all three ids.
        store.StoreSignature(answerPicture(QStringLiteral("3"), text));
        SignatureStore reread(SignatureFileName());
        for (int id : {1, 2, 3})
            QVERIFY(!reread.GetSignatureData(id).isEmpty());
    }

    // Files of other shapes than ours: the picture is stored and what the program does not know
    // stays in the file.
    void storeKeepsWhatItDoesNotKnow_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("kept");
        const QByteArray decl = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n";
        // Each row gives a file and bytes that must still be there after a picture is stored.
        QTest::newRow("our template") << decl + "<data>  <version>1</version>  <signatures/>  </data>" << QByteArray("<version>1</version>");
        QTest::newRow("no signatures element") << decl + "<data><version>1</version><note a=\"b\">x</note></data>"
                                               << QByteArray("<note a=\"b\">x</note>");
        // An empty root is opened to take the pictures, so <data> appears in full.
        QTest::newRow("an empty root") << decl + "<data/>" << QByteArray("<data>");
        QTest::newRow("other elements among the pictures")
            << decl + "<data><signatures>\n  <signature id=\"7\" extension=\"jpg\"><![CDATA[QUJD]]></signature>\n"
                      "  <remark>kept</remark>\n  <signature id=\"x\">QQ==</signature>\n</signatures><!-- end --></data>"
            << QByteArray("<remark>kept</remark>\n  <signature id=\"x\">QQ==</signature>");
        // The file is written back as ISO-8859-1, so the letter's two UTF-8 bytes become one byte.
        QTest::newRow("UTF-8 with a letter beyond ASCII")
            << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><data><owner>\xc3\x93li</owner><signatures/></data>")
            << QByteArray("<owner>\xd3li</owner>");
    }
    void storeKeepsWhatItDoesNotKnow()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, kept);
        fixtures::writeAll(SignatureFileName(), file);
        const QString text = QString::fromLatin1(Base64Encode(makeJpeg(6, 6, qRgb(9, 9, 9))));
        StoreSignature(answerPicture(QStringLiteral("5"), text));
        const QByteArray after = fixtures::readAll(SignatureFileName());
        QVERIFY2(after.contains(kept), after.constData());
        QDomDocument doc;
        // The rewritten file must still parse as XML.
        QVERIFY2(doc.setContent(after), after.constData());
        QCOMPARE(Base64DecodeText(GetSignatureData(5)), Base64DecodeText(text));
        // The .bak copy is the file exactly as it was before this store.
        QCOMPARE(fixtures::readAll(SignatureFileName() + QStringLiteral(".bak")), file);
    }

    // A signature.xml that does not parse, or that declares a DTD, is named in the error and
    // never written over; a picture is neither stored nor looked up in it.
    void damagedFileLeftUntouched_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("cut short") << QByteArray("<?xml version=\"1.0\"?><data><signatures><signature id=\"1\"><![CDATA[QU");
        QTest::newRow("not XML") << QByteArray("\x00\x01 garbage", 10);
        // This file parses, yet it is refused for declaring a DTD with an entity.
        QTest::newRow("an entity in a DTD")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE data [<!ENTITY a \"aaaaaaaaaa\">]>"
                          "<data><signatures><signature id=\"1\">&a;&a;</signature></signatures></data>");
        // A second root, a repeated attribute and an unclosed element are each refused as not
        // parsing.
        QTest::newRow("a second root") << QByteArray("<data><signatures/></data><data/>");
        QTest::newRow("an attribute twice")
            << QByteArray("<data><signatures>\n<signature id=\"1\" id=\"2\"><![CDATA[QUJD]]></signature>\n</signatures></data>");
        QTest::newRow("a picture not closed")
            << QByteArray("<data><signatures>\n<signature id=\"1\"><![CDATA[QUJD]]>\n</signatures></data>");
    }
    void damagedFileLeftUntouched()
    {
        QFETCH(QByteArray, file);
        fixtures::writeAll(SignatureFileName(), file);
        const QString text = QString::fromLatin1(Base64Encode(makeJpeg(6, 6, qRgb(9, 9, 9))));
        SignatureStore store(SignatureFileName());
        try {
            // Storing throws DataFileError with the file's path.
            store.StoreSignature(answerPicture(QStringLiteral("5"), text));
            QFAIL("a damaged file was accepted");
        } catch (const DataFileError &e) {
            QCOMPARE(e.path(), SignatureFileName());
        }
        // Lookups, and even an empty batch, throw the same error as storing.
        QVERIFY_THROWS_EXCEPTION(DataFileError, store.GetSignatureData(1));
        QVERIFY_THROWS_EXCEPTION(DataFileError, store.Batch([] {}));
        // The file is not written over, and no .bak copy is made.
        QCOMPARE(fixtures::readAll(SignatureFileName()), file);
        QVERIFY(!QFile::exists(SignatureFileName() + QStringLiteral(".bak")));
    }

private:
    std::unique_ptr<ProgramFolder> m_folder;
};

QTEST_GUILESS_MAIN(TestSignatures)
#include "tst_signatures.moc"
