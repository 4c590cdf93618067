// A 4000 x 4000 progressive JPEG, as Qt's writer makes it (a handful of scans), and the same
// picture with its last scan standing again and again: a few bytes each, but every scan is decoded
// over the whole picture. Then a picture of one colour made by libjpeg, its last scan standing
// again and again with two stray bytes before each scan, which libjpeg skips with a warning and a
// walk over the segments may read as a segment of its own. The same at 3000 x 3500, a size a
// progressive picture may have within the decoder's memory bound. Processor time of the thread
// for DecodeJpeg, the best of three rounds, and what came of it (decoded, or refused with the
// reason). Then the memory a decode takes at its peak (above what the process held before) for
// progressive pictures made by libjpeg, which keep every coefficient, and one of a single scan.
#include "certificate/core/JpegDecoder.h"
#include "shared/peakmemory.h"
#include "support/benchtiming.h"
#include "support/jpegmaker.h"

#include <QBuffer>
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
    return 0;
}
