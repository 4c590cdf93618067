// A 4000 x 4000 progressive JPEG, as Qt's writer makes it (a handful of scans), and the same
// picture with its last scan standing again and again up to 1000 scans: a few bytes each, but
// every scan is decoded over the whole picture. Processor time of the thread for DecodeJpeg, the
// best of three rounds, and what came of it (decoded, or refused with the reason).
#include "certificate/core/JpegDecoder.h"
#include "support/benchtiming.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <cstdio>

namespace {

QByteArray progressivePicture(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, side, side);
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

// The picture with its last scan written `times` times in all.
QByteArray lastScanRepeated(const QByteArray &jpeg, int times)
{
    const QByteArray sos("\xFF\xDA", 2), eoi("\xFF\xD9", 2);
    const qsizetype from = jpeg.lastIndexOf(sos), to = jpeg.lastIndexOf(eoi);
    QByteArray out = jpeg.first(from);
    for (int i = 0; i < times; ++i)
        out += jpeg.sliced(from, to - from);
    return out + eoi;
}

void measure(const char *what, const QByteArray &jpeg)
{
    QString why;
    bool decoded = false;
    const double ms = benchtiming::bestMs(3, [&] { decoded = !DecodeJpeg(jpeg, &why).isNull(); });
    std::printf("%-44s %8lld bytes %10.1f ms  %s\n", what, static_cast<long long>(jpeg.size()), ms,
                decoded ? "decoded" : qPrintable(why));
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QByteArray picture = progressivePicture(4000);
    measure("4000x4000 progressive, as written", picture);
    measure("4000x4000 progressive, 100 scans", lastScanRepeated(picture, 100));
    measure("4000x4000 progressive, 1000 scans", lastScanRepeated(picture, 1000));
    return 0;
}
