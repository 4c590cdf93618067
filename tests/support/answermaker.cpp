/*
 * Builds made-up answers of the inspection: scan paints near-white paper grain and twelve random
 * pen strokes and encodes the image as JPEG at quality 75. numbered inserts a comment segment into
 * such a JPEG so that equal pictures differ in their bytes. pictureXml turns a JPEG into a base64
 * element, and confirmationXml puts two of those, the signature and the stamp, inside a confirmed
 * response.
 */
#include "answermaker.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>

namespace answermaker {

QByteArray scan(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    // One generator feeds both the grain and the strokes in a fixed order, so the same size and
    // seed always give the same bytes.
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The grain is 0 to 11, so each channel stays between 237 and 248, an off-white with
            // slight noise.
            const int grain = int(random.bounded(12));
            line[x] = qRgb(248 - grain, 246 - grain, 240 - grain);
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(20, 30, 110), 4));
    for (int i = 0; i < 12; ++i)
        painter.drawLine(random.bounded(width), random.bounded(height), random.bounded(width), random.bounded(height));
    // Painting is ended before the image is handed to the writer.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(75);
    writer.write(image);
    return bytes;
}

QByteArray numbered(const QByteArray &jpeg, int n)
{
    const QByteArray text = "scan " + QByteArray::number(n);
    // FF FE is the JPEG comment marker. Its big-endian length counts its own two bytes plus the
    // text: "scan 7" has 6 bytes, so the length is 8, written as 00 08.
    QByteArray segment("\xFF\xFE", 2);
    segment += char((text.size() + 2) >> 8);
    segment += char((text.size() + 2) & 0xFF);
    // The first two bytes, the start-of-image marker, stay in front, so the segment follows it and
    // the picture data is unchanged.
    return jpeg.left(2) + segment + text + jpeg.mid(2);
}

QByteArray pictureXml(const char *name, int id, const QByteArray &jpeg)
{
    const QByteArray base64 = jpeg.toBase64();
    QByteArray lines;
    // The base64 is cut into lines of 76 characters, each ended with CRLF; only the last line may
    // be shorter.
    for (qsizetype at = 0; at < base64.size(); at += 76)
        lines += base64.mid(at, 76) + "\r\n";
    return QByteArray("<") + name + " id=\"" + QByteArray::number(id) +
           "\" extension=\"jpg\" encoding=\"Convert.FromBase64String\">" + lines + "</" + name + ">";
}

QByteArray confirmationXml(const QString &requestId, int n, const QByteArray &signature, const QByteArray &stamp)
{
    return "<response requestid=\"" + requestId.toUtf8() +
           "\" status=\"confirmed\" regtime=\"2024-05-20T10:11:12\"><documentno>2024-" + QByteArray::number(n) +
           "</documentno><authority><name>Fiskiveiðieftirlitið</name><address>Postboks 1, FO-100 Tórshavn</address>"
           "<phone>+298 000000</phone><email>fve@example.invalid</email><signedby>Hanna</signedby>"
           "<signature>H</signature><signeddate>2024-05-20</signeddate>" +
           pictureXml("signatureimage", 2 * n + 1, signature) + pictureXml("stamp", 2 * n + 2, stamp) +
           "</authority></response>";
}

} // namespace answermaker
