#include "certificate/core/JpegDecoder.h"

#include "shared/peakmemory.h"
#include "support/jpegmaker.h"

#include <QtTest>

#include <csetjmp>
#include <malloc.h>

namespace {

// What libjpeg itself makes of a stream, without any bound: the scans it reads (its progress
// monitor sees each begin) and the picture, every warning let pass.
struct Reference
{
    bool decoded = false;
    int scans = 0;
    QImage image;
};

struct ReferenceDecoder
{
    jpeg_decompress_struct cinfo {};
    jpeg_error_mgr err {};
    jpeg_progress_mgr progress {};
    std::jmp_buf jump;
    Reference result;
};

ReferenceDecoder *current = nullptr;

void referenceRun(ReferenceDecoder &r, const QByteArray &jpeg)
{
    if (setjmp(r.jump)) {
        jpeg_destroy_decompress(&r.cinfo);
        return;
    }
    jpeg_create_decompress(&r.cinfo);
    jpeg_mem_src(&r.cinfo, reinterpret_cast<const unsigned char *>(jpeg.constData()), (unsigned long)jpeg.size());
    jpeg_read_header(&r.cinfo, TRUE); // grey, RGB or CMYK out, as libjpeg chooses
    jpeg_start_decompress(&r.cinfo);
    const int components = r.cinfo.output_components;
    r.result.image = QImage(int(r.cinfo.output_width), int(r.cinfo.output_height),
                            components == 1   ? QImage::Format_Grayscale8
                            : components == 3 ? QImage::Format_RGB888
                                              : QImage::Format_RGBX8888);
    while (r.cinfo.output_scanline < r.cinfo.output_height) {
        JSAMPROW row = r.result.image.scanLine(int(r.cinfo.output_scanline));
        jpeg_read_scanlines(&r.cinfo, &row, 1);
    }
    jpeg_finish_decompress(&r.cinfo);
    r.result.decoded = true;
    r.result.scans = std::max(r.result.scans, r.cinfo.input_scan_number);
    jpeg_destroy_decompress(&r.cinfo);
}

Reference referenceDecode(const QByteArray &jpeg)
{
    ReferenceDecoder r;
    r.cinfo.err = jpeg_std_error(&r.err);
    r.err.error_exit = [](j_common_ptr) { std::longjmp(current->jump, 1); };
    r.err.emit_message = [](j_common_ptr, int) {};
    r.progress.progress_monitor = [](j_common_ptr cinfo) {
        current->result.scans = std::max(current->result.scans, reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number);
    };
    r.cinfo.progress = &r.progress;
    current = &r;
    referenceRun(r, jpeg);
    current = nullptr;
    return r.result;
}

// libjpeg warns of the odd streams below; the decoder logs the first warning of each.
QtMessageHandler previousHandler = nullptr;

void dropJpegWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (!text.startsWith(QLatin1String("JPEG warning")))
        previousHandler(type, context, text);
}

QByteArray bytes(const char *text)
{
    return QByteArray(text, qsizetype(std::strlen(text)));
}

QByteArray twoBytes(const char (&text)[3])
{
    return QByteArray(text, 2);
}

} // namespace

class TestJpegDecoder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        previousHandler = qInstallMessageHandler(dropJpegWarnings);
    }

    // Streams spelt in ways that libjpeg reads past and a walk over the segments may not: whatever
    // the spelling, the decoder reads no more scans (and blocks) than its bounds, and what it
    // decodes is what libjpeg alone makes of the stream.
    void oddStreams_data()
    {
        using namespace jpegmaker;
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<QString>("outcome"); // "decoded", or the kind of refusal: scans, work, damaged
        const QByteArray progressive = encode({.progressive = true});
        const QByteArray strayFFFF("\xFF\x00\xFF\xFF", 4), stray0006("\xFF\x00\x00\x06", 4);
        const QByteArray fill("\xFF\xFF\xFF\xFF", 4), stray("\x01\x02\x03", 3);
        const QByteArray restart = twoBytes("\xFF\xD0"), dnl("\xFF\xDC\x00\x04\x00\x30", 6);

        QTest::newRow("progressive, as libjpeg writes it") << progressive << "decoded";
        QTest::newRow("5000 scans, FF 00 FF FF before each")
            << beforeEachScan(firstScanRepeated(progressive, 5000), strayFFFF) << "scans";
        QTest::newRow("5000 scans, FF 00 00 06 before each")
            << beforeEachScan(firstScanRepeated(progressive, 5000), stray0006) << "scans";
        QTest::newRow("5000 scans, fill bytes before each")
            << beforeEachScan(firstScanRepeated(progressive, 5000), fill) << "scans";
        QTest::newRow("64 scans, stray bytes before each")
            << beforeEachScan(firstScanRepeated(progressive, 64), stray) << "decoded";
        QTest::newRow("65 scans, stray bytes before each")
            << beforeEachScan(firstScanRepeated(progressive, 65), stray) << "scans";
        QTest::newRow("5000 scans, a restart marker after each")
            << afterEachScan(firstScanRepeated(progressive, 5000), restart) << "scans";
        QTest::newRow("5000 scans, restarts within each")
            << firstScanRepeated(encode({.progressive = true, .restartInterval = 1}), 5000) << "scans";
        QTest::newRow("5000 scans, a DNL segment after each")
            << afterEachScan(firstScanRepeated(progressive, 5000), dnl) << "scans";
        QTest::newRow("5000 scans, the tables again before each")
            << tablesBeforeEachScan(firstScanRepeated(progressive, 5000)) << "scans";

        // Scans split: real pictures, each scan one coefficient of one component.
        QTest::newRow("grey, one coefficient a scan: 64 scans")
            << encode({.pixel = bytes("\x40"), .space = JCS_GRAYSCALE, .scans = oneCoefficientAScan(1)}) << "decoded";
        QTest::newRow("colour, one coefficient a scan: 190 scans")
            << encode({.scans = oneCoefficientAScan(3)}) << "scans";
        // Several scans, none progressive.
        const QByteArray sequential = encode({.scans = componentByComponent(3)});
        QTest::newRow("one component a scan, as written") << sequential << "decoded";
        QTest::newRow("one component a scan, 5000 scans, FF 00 00 06 before each")
            << beforeEachScan(firstScanRepeated(sequential, 5000), stray0006) << "scans";
        // One scan for the whole picture: libjpeg stops at a second.
        QTest::newRow("one scan, then 5000, FF 00 00 06 before each")
            << beforeEachScan(firstScanRepeated(encode({.pattern = false}), 5000), stray0006) << "damaged";

        const QByteArray arithmetic = encode({.progressive = true, .arithmetic = true});
        QTest::newRow("arithmetic coding, as written") << arithmetic << "decoded";
        QTest::newRow("arithmetic coding, 5000 scans, FF 00 FF FF before each")
            << beforeEachScan(firstScanRepeated(arithmetic, 5000), strayFFFF) << "scans";
        QTest::newRow("12-bit, 5000 scans")
            << withPrecision(firstScanRepeated(progressive, 5000), 12) << "damaged";

        // Each scan over every component of a large picture: the work ends before the scans do.
        const QByteArray cmyk = encode({.width = 1600,
                                        .height = 1600,
                                        .pixel = QByteArray("\x20\x40\x60\x10", 4),
                                        .space = JCS_CMYK,
                                        .pattern = false,
                                        .arithmetic = true,
                                        .scans = {scan({0, 1, 2, 3}, 0, 0)}});
        QTest::newRow("64 scans over every component of 1600 x 1600 CMYK") << firstScanRepeated(cmyk, 64) << "work";
    }

    void oddStreams()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(QString, outcome);
        QVERIFY(jpeg.size() <= jpegbounds::MaxBytes);
        const Reference reference = referenceDecode(jpeg);
        QString why;
        JpegWork work;
        const QImage image = DecodeJpeg(jpeg, &why, &work);

        QVERIFY2(work.scans <= jpegbounds::MaxScans, qPrintable(QString::number(work.scans)));
        QVERIFY2(work.blocks <= jpegbounds::MaxBlocks, qPrintable(QString::number(work.blocks)));
        QCOMPARE(image.isNull(), outcome != QLatin1String("decoded"));
        QCOMPARE(CheckIncomingPicture(jpeg).isEmpty(), outcome == QLatin1String("decoded"));
        if (outcome == QLatin1String("decoded")) {
            QVERIFY(reference.decoded);
            QCOMPARE(work.scans, reference.scans);
            QCOMPARE(image, reference.image);
            QVERIFY(work.tooLarge.isEmpty());
        } else if (outcome == QLatin1String("scans")) {
            QVERIFY2(reference.scans > jpegbounds::MaxScans, qPrintable(QString::number(reference.scans)));
            QVERIFY2(work.tooLarge.startsWith(QString::fromUtf8("Myndin er ov tung at lesa: hon er goymd í ")),
                     qPrintable(work.tooLarge));
            QCOMPARE(why, work.tooLarge);
        } else if (outcome == QLatin1String("work")) {
            QVERIFY(reference.decoded);
            QVERIFY(reference.scans <= jpegbounds::MaxScans);
            QVERIFY2(work.tooLarge.contains(QString::fromUtf8("milliónir blokkar")), qPrintable(work.tooLarge));
        } else {
            QVERIFY(work.tooLarge.isEmpty());
            QVERIFY2(why.startsWith(QStringLiteral("JPG myndin kann ikki lesast: ")), qPrintable(why));
        }
    }

    // The user is told what failed in their words; libjpeg's own words go to the log.
    void libraryReasons_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("libraryWords");
        const QByteArray picture = jpegmaker::encode({});
        QTest::newRow("no JPEG") << QByteArray("not a picture") << QString::fromUtf8("hetta er ikki ein JPEG mynd")
                                 << "Not a JPEG file: starts with 0x6e 0x6f";
        QTest::newRow("cut short") << picture.left(picture.size() / 2) << QString::fromUtf8("myndin endar ov tíðliga")
                                   << "Premature end of JPEG file";
        QTest::newRow("12-bit") << jpegmaker::withPrecision(picture, 12)
                                << QString::fromUtf8("myndin er goymd á ein hátt, sum ikki kann lesast her")
                                << "Unsupported JPEG data precision 12";
        QByteArray badLength = picture;
        const qsizetype sof = badLength.indexOf(QByteArray("\xFF\xC0", 2));
        badLength[sof + 2] = '\0';
        badLength[sof + 3] = '\x03';
        QTest::newRow("a header of a wrong length") << badLength << QString::fromUtf8("myndin er skadd") << "Bogus marker length";
    }

    void libraryReasons()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(QString, reason);
        QFETCH(QString, libraryWords);
        const QString told = QStringLiteral("JPG myndin kann ikki lesast: ") + reason;
        const QRegularExpression logged(QStringLiteral("JPEG picture not read: .*\\(libjpeg: ") +
                                        QRegularExpression::escape(libraryWords) + QStringLiteral("\\)"));
        QString why;
        QTest::ignoreMessage(QtWarningMsg, logged);
        QVERIFY(DecodeJpeg(jpeg, &why).isNull());
        QCOMPARE(why, told);
        QTest::ignoreMessage(QtWarningMsg, logged);
        QCOMPARE(CheckIncomingPicture(jpeg), told);
    }

    // Pictures as phones and scanners write them, at their sizes: admitted on the way in, and
    // decoded at the size they are drawn, within the memory budget of the program.
    void realPictures_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<QSize>("size");
        QTest::newRow("12 Mpx photo, progressive") << jpegmaker::photo(4000, 3000, true, false) << QSize(4000, 3000);
        QTest::newRow("12 Mpx photo") << jpegmaker::photo(4000, 3000, false, false) << QSize(4000, 3000);
        QTest::newRow("A4 colour scan at 300 dpi, 4:4:4, progressive")
            << jpegmaker::photo(2480, 3508, true, true, 95) << QSize(2480, 3508);
        QTest::newRow("A4 colour scan at 300 dpi, 4:4:4") << jpegmaker::photo(2480, 3508, false, true, 95) << QSize(2480, 3508);
        QTest::newRow("50 Mpx photo, a phone's full resolution")
            << jpegmaker::photo(8160, 6120, false, false) << QSize(8160, 6120);
    }

    void realPictures()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(QSize, size);
        malloc_trim(0);
        const peakmemory::Meter meter;
        JpegWork work;
        QCOMPARE(CheckIncomingPicture(jpeg, &work), QString());
        QVERIFY(work.blocks >= qint64(size.width() / 8) * (size.height() / 8)); // every block of it read
        QString why;
        const QSize drawnAt(720, 240);
        const QImage drawn = DecodeJpeg(jpeg, &why, nullptr, drawnAt);
        QVERIFY2(!drawn.isNull(), qPrintable(why));
        QCOMPARE(drawn.size(), size.scaled(drawnAt, Qt::KeepAspectRatio));
        QVERIFY2(meter.below(256), qPrintable(QStringLiteral("%1 MB").arg(meter.growthMb())));
    }

    // The check admits a picture exactly when it draws, at every size the program draws it: near
    // the memory bound, the coefficients of a progressive picture leave little room for its pixels.
    void whatTheCheckAdmitsDraws_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::newRow("44 Mpx progressive, chroma halved") << jpegmaker::flatProgressive(7600, 5800, false, 5);
        QTest::newRow("42 Mpx progressive, chroma halved") << jpegmaker::flatProgressive(7400, 5700, false, 5);
        QTest::newRow("22 Mpx progressive, 4:4:4") << jpegmaker::flatProgressive(5400, 4100, true, 5);
        QTest::newRow("16 Mpx progressive, 4:4:4") << jpegmaker::flatProgressive(4000, 4000, true, 10);
    }

    void whatTheCheckAdmitsDraws()
    {
        QFETCH(QByteArray, jpeg);
        const bool admitted = CheckIncomingPicture(jpeg).isEmpty();
        for (const QSize fit : {QSize(720, 240), QSize(1024, 640), QSize(64, 64)}) {
            QString why;
            const bool drawn = !DecodeJpeg(jpeg, &why, nullptr, fit).isNull();
            QVERIFY2(drawn == admitted, qPrintable(QStringLiteral("%1x%2: %3").arg(fit.width()).arg(fit.height()).arg(why)));
        }
    }

    // Decoded, a picture within the bounds takes at most the memory the header of the decoder
    // promises: a progressive one keeps all its coefficients besides its pixels.
    void memoryPromise_data()
    {
        using namespace jpegmaker;
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<QString>("refused"); // what the user is told, or empty when decoded
        // Millions of pixels in a few kilobytes.
        QTest::newRow("16 Mpx colour, 64 scans")
            << flatProgressive(4000, 4000, true, 64)
            << QString::fromUtf8("Myndin er ov stór: 4000x4000 pix, goymd í fleiri skanningum, tekur 137,3 MB at lesa. "
                                 "Ein mynd kann í mesta lagi taka 128 MB.");
        QTest::newRow("16 Mpx colour, 64 scans, chroma halved")
            << flatProgressive(4000, 4000, false, 64)
            << QString::fromUtf8("Myndin er ov tung at lesa: skanningarnar í henni fevna um meira enn 8 milliónir blokkar "
                                 "av 8x8 pix. Ein mynd kann í mesta lagi fevna um 8 milliónir.");
        QTest::newRow("3000 x 3500 colour, progressive, chroma halved") << flatProgressive(3000, 3500, false, 10) << QString();
        // At the pixel bound, past every other.
        QTest::newRow("64 Mpx colour, 64 scans") << flatProgressive(8000, 8000, true, 64)
            << QString::fromUtf8("Myndin er ov stór: 8000x8000 pix, goymd í fleiri skanningum, tekur 549,3 MB at lesa. "
                                 "Ein mynd kann í mesta lagi taka 128 MB.");
        QTest::newRow("16 Mpx colour, one scan")
            << encode({.width = 4000, .height = 4000, .pattern = false, .arithmetic = true}) << QString();
    }

    void memoryPromise()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(QString, refused);
        malloc_trim(0); // what the encoder gave back is not counted as the decoder's
        const peakmemory::Meter meter;
        QString why;
        JpegWork work;
        const bool decoded = !DecodeJpeg(jpeg, &why, &work).isNull();
        QVERIFY2(meter.below(jpegbounds::MaxMemory / (1024 * 1024)), qPrintable(QStringLiteral("%1 MB").arg(meter.growthMb())));
        QCOMPARE(decoded, refused.isEmpty());
        QCOMPARE(work.tooLarge, refused);
        // The check keeps no pixels, so a bound other than the memory may be the one it meets.
        QCOMPARE(CheckIncomingPicture(jpeg).isEmpty(), refused.isEmpty());
    }
};

QTEST_MAIN(TestJpegDecoder)
#include "tst_jpegdecoder.moc"
