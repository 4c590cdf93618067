#include "JpegDecoder.h"

#include "shared/systemreason.h"

#include <QDebug>
#include <QEventLoop>
#include <QThread>

#include <csetjmp>
#include <memory>
#include <cstdio>

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

namespace {

struct ErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool quiet = false; // reading the header only: the decoding logs what it finds
};

extern "C" void onError(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// libjpeg reports many harmless oddities as warnings (a few stray bytes before a marker, an odd
// header field) and decodes the picture whole: those are logged and the picture is used. Two
// warnings mean that part of the picture is missing and would be drawn grey (the data ends early, or
// a scan's data is cut short by a marker); a signature drawn half grey on a certificate is worse
// than none, so these fail like errors.
extern "C" void onMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return; // trace messages
    const int code = cinfo->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)
        onError(cinfo);
    // Only the first warning of a picture is logged: a damaged stream can warn once per block.
    if (cinfo->err->num_warnings++ == 0 && !reinterpret_cast<ErrorManager *>(cinfo->err)->quiet) {
        char text[JMSG_LENGTH_MAX];
        (*cinfo->err->format_message)(cinfo, text);
        qWarning().noquote() << QStringLiteral("JPEG warning (the picture is used): %1").arg(QString::fromLocal8Bit(text));
    }
}

// libjpeg's own memory for one picture: its whole-picture buffers of a progressive picture within
// the bounds (two bytes a coefficient, four components at most) with room to spare, whatever a
// header says. Past it libjpeg fails instead of allocating.
constexpr long MaxLibjpegMemory = 192L * 1024 * 1024;

struct JpegHeader
{
    int width = 0;
    int height = 0;
};

// Keeps the objects that must survive a longjmp outside the function that calls setjmp.
struct Decoder
{
    jpeg_decompress_struct cinfo {};
    ErrorManager err {};
    JpegHeader header;
    QImage image;
    QByteArray cmykRow;
};

// The number of scans in the stream, found by walking its segments: a marker inside a segment's
// data or a scan's coded data is never taken for one. Linear in the bytes; ends at EOI.
int countScans(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    int scans = 0;
    for (qsizetype i = 2; i + 1 < n;) {
        if (p[i] != 0xFF || p[i + 1] == 0xFF) { // stray bytes and fill before a marker
            ++i;
            continue;
        }
        const uchar marker = p[i + 1];
        i += 2;
        if (marker == 0xD9) // end of the picture
            break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) // markers without a length
            continue;
        if (i + 1 >= n)
            break;
        i += (qsizetype(p[i]) << 8) | p[i + 1];
        if (marker != 0xDA)
            continue;
        ++scans;
        // The coded data runs to the next marker that is neither a stuffed 0 nor a restart.
        while (i + 1 < n && !(p[i] == 0xFF && p[i + 1] != 0x00 && (p[i + 1] < 0xD0 || p[i + 1] > 0xD7)))
            ++i;
    }
    return scans;
}

bool withinBounds(qint64 bytes, int width, int height)
{
    return bytes <= jpegbounds::MaxBytes && width <= jpegbounds::MaxSide && height <= jpegbounds::MaxSide &&
           qint64(width) * qint64(height) <= jpegbounds::MaxPixels;
}

// A CMYK row into RGB. Adobe's programs write the four values inverted (255 is no ink), and
// mark the file so.
void cmykToRgb(const uchar *cmyk, uchar *rgb, int width, bool inverted)
{
    for (int x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const int k = inverted ? cmyk[3] : 255 - cmyk[3];
        for (int c = 0; c < 3; ++c)
            rgb[c] = uchar((inverted ? cmyk[c] : 255 - cmyk[c]) * k / 255);
    }
}

void prepare(Decoder &d)
{
    d.cinfo.err = jpeg_std_error(&d.err.pub);
    d.err.pub.error_exit = onError;
    d.err.pub.output_message = [](j_common_ptr) {};
    d.err.pub.emit_message = onMessage;
}

// Reads the header, and with whole set decodes the picture when it is within the bounds.
bool run(Decoder &d, const QByteArray &bytes, bool whole)
{
    if (setjmp(d.err.jump)) {
        jpeg_destroy_decompress(&d.cinfo);
        return false;
    }
    jpeg_create_decompress(&d.cinfo);
    d.cinfo.mem->max_memory_to_use = MaxLibjpegMemory;
    jpeg_mem_src(&d.cinfo, reinterpret_cast<const unsigned char *>(bytes.constData()), (unsigned long)bytes.size());
    jpeg_read_header(&d.cinfo, TRUE);
    d.header.width = int(d.cinfo.image_width); // 16 bits in the file
    d.header.height = int(d.cinfo.image_height);
    if (!whole) {
        jpeg_destroy_decompress(&d.cinfo);
        return true;
    }
    if (!withinBounds(bytes.size(), d.header.width, d.header.height)) {
        std::snprintf(d.err.message, sizeof d.err.message, "myndin á %d x %d pix er uttan fyri mørkini",
                      d.header.width, d.header.height);
        jpeg_destroy_decompress(&d.cinfo);
        return false;
    }
    if (const int scans = countScans(bytes); scans > jpegbounds::MaxScans) {
        std::snprintf(d.err.message, sizeof d.err.message, "myndin er goymd í %d skanningum, í mesta lagi %d verða lisnar",
                      scans, jpegbounds::MaxScans);
        jpeg_destroy_decompress(&d.cinfo);
        return false;
    }
    const bool cmyk = d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK;
    d.cinfo.out_color_space = d.cinfo.num_components == 1 ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&d.cinfo);
    // No scaling is asked for: the output is the header's size, within the bounds checked above
    // (libjpeg refuses a picture without pixels), in one, three or (CMYK) four components.
    const int width = int(d.cinfo.output_width), height = int(d.cinfo.output_height);
    d.image = QImage(width, height, d.cinfo.output_components == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (d.image.isNull()) {
        std::snprintf(d.err.message, sizeof d.err.message, "ikki nóg mikið minni");
        jpeg_destroy_decompress(&d.cinfo);
        return false;
    }
    if (cmyk)
        d.cmykRow.resize(qsizetype(width) * 4);
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        uchar *line = d.image.scanLine(int(d.cinfo.output_scanline));
        JSAMPROW row = cmyk ? reinterpret_cast<JSAMPROW>(d.cmykRow.data()) : line;
        jpeg_read_scanlines(&d.cinfo, &row, 1);
        if (cmyk)
            cmykToRgb(row, line, width, d.cinfo.saw_Adobe_marker);
    }
    jpeg_finish_decompress(&d.cinfo);
    jpeg_destroy_decompress(&d.cinfo);
    return true;
}

// The picture's header (its markers up to the first scan), nothing decoded: false when the bytes
// hold no readable JPEG header.
bool readJpegHeader(const QByteArray &bytes, JpegHeader *header)
{
    Decoder d;
    prepare(d);
    d.err.quiet = true;
    if (bytes.isEmpty() || !run(d, bytes, false))
        return false;
    *header = d.header;
    return true;
}

} // namespace

QString PictureTooLargeText(const QByteArray &jpeg)
{
    JpegHeader header;
    const bool known = readJpegHeader(jpeg, &header);
    if (known ? withinBounds(jpeg.size(), header.width, header.height) : jpeg.size() <= jpegbounds::MaxBytes) {
        const int scans = known ? countScans(jpeg) : 0;
        if (scans <= jpegbounds::MaxScans)
            return {};
        return QString::fromUtf8("Myndin er ov tung at lesa: hon er goymd í %1 skanningum. Ein mynd kann í mesta lagi "
                                 "vera goymd í %2.")
            .arg(QString::number(scans), QString::number(jpegbounds::MaxScans));
    }
    const auto megabytes = [](double bytes) {
        return QString::number(bytes / (1024 * 1024), 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
    };
    QString what = megabytes(double(jpeg.size())) + QStringLiteral(" MB");
    if (known)
        what = QStringLiteral("%1x%2 pix, ").arg(QString::number(header.width), QString::number(header.height)) + what;
    return QString::fromUtf8("Myndin er ov stór: %1. Ein mynd kann í mesta lagi vera %2 pix í vídd og hædd, "
                             "%3 milliónir pix í alt og %4 MB.")
        .arg(what, QString::number(jpegbounds::MaxSide), QString::number(jpegbounds::MaxPixels / 1000000),
             QString::number(jpegbounds::MaxBytes / (1024 * 1024)));
}

QImage DecodeJpeg(const QByteArray &bytes, QString *error)
{
    if (bytes.isEmpty()) {
        if (error)
            *error = QStringLiteral("JPG myndin kann ikki lesast: eingin mynd");
        return {};
    }
    // Not even the header of a picture past the encoded bound is read.
    if (bytes.size() > jpegbounds::MaxBytes) {
        if (error)
            *error = QStringLiteral("JPG myndin kann ikki lesast: myndin á %1 bytes er uttan fyri mørkini").arg(bytes.size());
        return {};
    }
    Decoder d;
    prepare(d);
    if (!run(d, bytes, true)) {
        if (error)
            *error = QStringLiteral("JPG myndin kann ikki lesast: %1").arg(systemreason::inText(QString::fromUtf8(d.err.message)));
        return {};
    }
    return d.image;
}

QImage DecodeJpegWhileWaiting(const QByteArray &bytes, QString *error)
{
    QImage image;
    QString why;
    QEventLoop loop;
    const std::unique_ptr<QThread> thread(QThread::create([&] { image = DecodeJpeg(bytes, &why); }));
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    if (error)
        *error = why;
    return image;
}
