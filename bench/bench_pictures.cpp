// A 4000 x 4000 progressive JPEG, as Qt's writer makes it (a handful of scans), and the same
// picture with its last scan standing again and again: a few bytes each, but every scan is decoded
// over the whole picture. Then a picture of one colour made by libjpeg, its last scan standing
// again and again with two stray bytes before each scan, which libjpeg skips with a warning and a
// walk over the segments may read as a segment of its own. The same at 3000 x 3500, a size a
// progressive picture may have within the decoder's memory bound. Processor time of the thread
// for DecodeJpeg, the best of three rounds, and what came of it (decoded, or refused with the
// reason). Then the memory a decode takes at its peak (above what the process held before) for
// progressive pictures made by libjpeg, which keep every coefficient, and one of a single scan.
//
// Then the pictures the program admits: real photos and scans, and the costliest pictures the
// bounds let through, each checked on its way in and drawn at a signature's size (processor time
// of both, the best of three, and the peak memory), the worst of them named. Then signature files:
// the one file read at a start, with every picture drawn once (wall time and peak memory): many
// large pictures of a few hundred bytes each, real photos, and a file at the work bound of its
// checks; the worst named.
#include "certificate/core/JpegDecoder.h"
#include "certificate/core/SignatureUser.h"
#include "shared/MimeEncodeDecode.h"
#include "shared/peakmemory.h"
#include "support/benchtiming.h"
#include "support/jpegmaker.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <cstdio>
#include <malloc.h>

namespace {

QByteArray progressivePicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, Qt::darkBlue);
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.write(image);
    return bytes;
}

QString outcome(bool decoded, const QString &why)
{
    return decoded ? QStringLiteral("decoded") : why;
}

void measure(const QByteArray &what, const QByteArray &jpeg)
{
    QString why;
    bool decoded = false;
    const double ms = benchtiming::bestMs(3, [&] { decoded = !DecodeJpeg(jpeg, &why).isNull(); });
    std::printf("%-52s %8lld bytes %10.1f ms  %s\n", what.constData(), static_cast<long long>(jpeg.size()), ms,
                qPrintable(outcome(decoded, why)));
}

void measureMemory(const char *what, const QByteArray &jpeg)
{
    malloc_trim(0); // what the encoder gave back is not counted as the decoder's
    const peakmemory::Meter meter;
    QString why;
    const bool decoded = !DecodeJpeg(jpeg, &why).isNull();
    std::printf("%-52s %8lld bytes %10lld MB  %s\n", what, static_cast<long long>(jpeg.size()),
                static_cast<long long>(meter.growthMb()), qPrintable(outcome(decoded, why)));
}

struct Worst
{
    QByteArray what;
    double ms = 0;
    qint64 mb = 0;
    void note(const QByteArray &name, double time, qint64 memory)
    {
        if (time > ms) {
            what = name;
            ms = time;
        }
        mb = std::max(mb, memory);
    }
};

void measureAdmitted(const QByteArray &what, const QByteArray &jpeg, Worst &worst)
{
    malloc_trim(0);
    const peakmemory::Meter meter;
    QString why;
    JpegWork work;
    bool drawn = false;
    const double ms = benchtiming::bestMs(3, [&] {
        why = CheckIncomingPicture(jpeg, &work);
        drawn = !DecodeJpeg(jpeg, nullptr, nullptr, SignaturePictureSize).isNull();
    });
    const qint64 mb = meter.growthMb();
    std::printf("%-52s %8lld bytes %10.1f ms %6lld MB %9lld blocks  %s\n", what.constData(),
                static_cast<long long>(jpeg.size()), ms, static_cast<long long>(mb), static_cast<long long>(work.blocks),
                why.isEmpty() && drawn ? "admitted" : qPrintable(why));
    if (why.isEmpty())
        worst.note(what, ms, mb);
}

void measureFile(const QByteArray &what, const QList<QByteArray> &pictures, Worst &worst)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("signatureuser.xml"));
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><data><version>1</version><signatures>";
    for (int i = 0; i < pictures.size(); ++i)
        xml += "<signature guid=\"{" + QByteArray::number(i) + "}\" use=\"" + (i == 0 ? "true" : "false") +
               "\"><![CDATA[" + Base64Encode(pictures[i]) + "]]></signature>";
    xml += "</signatures></data>";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size())
        return;
    file.close();
    malloc_trim(0);
    const peakmemory::Meter meter;
    QElapsedTimer wall;
    wall.start();
    auto list = LoadSignatureUsers(path);
    const double loadMs = double(wall.nsecsElapsed()) / 1e6;
    for (const TSignatureUser *item : *list)
        list->Picture(item);
    const double ms = double(wall.nsecsElapsed()) / 1e6;
    const qint64 mb = meter.growthMb();
    std::printf("%-52s %8lld bytes %8.1f ms read %8.1f ms drawn %6lld MB  %d listed\n", what.constData(),
                static_cast<long long>(xml.size()), loadMs, ms, static_cast<long long>(mb), list->Count());
    worst.note(what, loadMs, mb);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    using namespace jpegmaker;
    const QByteArray strayFFFF("\xFF\x00\xFF\xFF", 4), stray0006("\xFF\x00\x00\x06", 4);
    for (const auto &[width, height] : {std::pair{4000, 4000}, std::pair{3000, 3500}}) {
        const QByteArray picture = progressivePicture(width, height);
        const QByteArray size = QByteArray::number(width) + 'x' + QByteArray::number(height);
        measure(size + " progressive, as written", picture);
        measure(size + " progressive, 100 scans", lastScanRepeated(picture, 100));
        measure(size + " progressive, 1000 scans", lastScanRepeated(picture, 1000));
        // Of one colour, so that each repeated scan decodes as the first did.
        const QByteArray flat = encode({.width = width, .height = height, .pattern = false, .progressive = true});
        measure(size + " one colour, 64 scans", lastScanRepeated(flat, 64));
        measure(size + " one colour, 5000 scans, FF 00 FF FF before each",
                beforeEachScan(lastScanRepeated(flat, 5000), strayFFFF));
        measure(size + " one colour, 5000 scans, FF 00 00 06 before each",
                beforeEachScan(lastScanRepeated(flat, 5000), stray0006));
    }

    measureMemory("16 Mpx colour, 64 scans", flatProgressive(4000, 4000, true, 64));
    measureMemory("16 Mpx colour, 64 scans, chroma halved", flatProgressive(4000, 4000, false, 64));
    measureMemory("3000x3500 colour, progressive, chroma halved", flatProgressive(3000, 3500, false, 10));
    measureMemory("16 Mpx colour, one scan",
                  encode({.width = 4000, .height = 4000, .pattern = false, .arithmetic = true}));

    std::printf("\nAdmitted pictures: checked and drawn at %dx%d\n", SignaturePictureSize.width(), SignaturePictureSize.height());
    Worst picture;
    measureAdmitted("12 Mpx photo, progressive", photo(4000, 3000, true, false), picture);
    measureAdmitted("12 Mpx photo", photo(4000, 3000, false, false), picture);
    measureAdmitted("50 Mpx photo", photo(8160, 6120, false, false), picture);
    measureAdmitted("A4 scan at 300 dpi, 4:4:4, progressive", photo(2480, 3508, true, true, 95), picture);
    measureAdmitted("A4 scan at 300 dpi, 4:4:4", photo(2480, 3508, false, true, 95), picture);
    measureAdmitted("A4 scan at 600 dpi, 4:4:4", photo(4960, 7016, false, true, 95), picture);
    measureAdmitted("64 Mpx of one colour, one scan", encode({.width = 8000, .height = 8000, .pattern = false}), picture);
    measureAdmitted("16 Mpx 4:4:4 one colour, 64 scans", flatProgressive(4000, 4000, true, 64), picture);
    measureAdmitted("16 Mpx 4:4:4 one colour, 10 scans", flatProgressive(4000, 4000, true, 10), picture);
    measureAdmitted("16 Mpx one colour, 64 scans", flatProgressive(4000, 4000, false, 64), picture);
    measureAdmitted("36 Mpx one colour, 10 scans", flatProgressive(6000, 6000, false, 10), picture);
    measureAdmitted("44 Mpx one colour, 5 scans", flatProgressive(7600, 5800, false, 5), picture);
    std::printf("worst admitted picture: %s, %.1f ms; peak of any: %lld MB\n", picture.what.constData(), picture.ms,
                static_cast<long long>(picture.mb));

    std::printf("\nSignature files: read (each picture checked), then every picture drawn\n");
    Worst file;
    const QByteArray tiny = encode({.width = 4000, .height = 4000, .pattern = false, .arithmetic = true});
    measureFile("20 pictures of 4000x4000 in a few hundred bytes", QList<QByteArray>(20, tiny), file);
    measureFile("2000 pictures of 4000x4000 in a few hundred bytes", QList<QByteArray>(2000, tiny), file);
    measureFile("10 photos of 12 Mpx, progressive", QList<QByteArray>(10, photo(4000, 3000, true, false)), file);
    const QByteArray heavy = flatProgressive(4000, 4000, true, 64);
    JpegWork work;
    CheckIncomingPicture(heavy, &work);
    measureFile("pictures of the most blocks, past the file's work bound",
                QList<QByteArray>(int(FileCheckBlocks / std::max<qint64>(1, work.blocks)) + 20, heavy), file);
    std::printf("worst admitted signature file: %s, %.1f ms to read; peak of any: %lld MB\n", file.what.constData(),
                file.ms, static_cast<long long>(file.mb));
    return 0;
}
