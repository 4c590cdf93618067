#include "JpegDecoder.h"

#include <QDebug>

#include <csetjmp>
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

// Keeps the objects that must survive a longjmp outside the function that calls setjmp.
struct Decoder
{
    jpeg_decompress_struct cinfo {};
    ErrorManager err {};
    JpegHeader header;
    QImage image;
};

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
    if (!JpegWithinBounds(bytes.size(), d.header.width, d.header.height)) {
        std::snprintf(d.err.message, sizeof d.err.message, "myndin á %d x %d pix er uttan fyri mørkini",
                      d.header.width, d.header.height);
        jpeg_destroy_decompress(&d.cinfo);
        return false;
    }
    d.cinfo.out_color_space = d.cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&d.cinfo);
    // No scaling is asked for: the output is the header's size, within the bounds checked above.
    const int width = int(d.cinfo.output_width), height = int(d.cinfo.output_height);
    const int components = d.cinfo.output_components;
    if (width <= 0 || height <= 0 || (components != 1 && components != 3)) {
        std::snprintf(d.err.message, sizeof d.err.message, "myndin hevur eina stødd ella litir, sum ikki kunnu lesast");
        jpeg_destroy_decompress(&d.cinfo);
        return false;
    }
    d.image = QImage(width, height, components == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (d.image.isNull()) {
        std::snprintf(d.err.message, sizeof d.err.message, "ikki nóg mikið minni");
        jpeg_destroy_decompress(&d.cinfo);
        return false;
    }
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        JSAMPROW row = d.image.scanLine(int(d.cinfo.output_scanline));
        jpeg_read_scanlines(&d.cinfo, &row, 1);
    }
    jpeg_finish_decompress(&d.cinfo);
    jpeg_destroy_decompress(&d.cinfo);
    return true;
}

} // namespace

bool JpegWithinBounds(qint64 bytes, int width, int height)
{
    return bytes <= jpegbounds::MaxBytes && width <= jpegbounds::MaxSide && height <= jpegbounds::MaxSide &&
           qint64(width) * qint64(height) <= jpegbounds::MaxPixels;
}

QString PictureTooLargeText(const QByteArray &jpeg)
{
    JpegHeader header;
    const bool known = ReadJpegHeader(jpeg, &header);
    if (known ? JpegWithinBounds(jpeg.size(), header.width, header.height) : jpeg.size() <= jpegbounds::MaxBytes)
        return {};
    const auto megabytes = [](double bytes) {
        return QString::number(bytes / (1024 * 1024), 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
    };
    QString what = megabytes(double(jpeg.size())) + QStringLiteral(" MB");
    if (known)
        what = QStringLiteral("%1x%2 pix, ").arg(header.width).arg(header.height) + what;
    return QString::fromUtf8("Myndin er ov stór: %1. Ein mynd kann í mesta lagi vera %2 pix í vídd og hædd, "
                             "%3 milliónir pix í alt og %4 MB.")
        .arg(what)
        .arg(jpegbounds::MaxSide)
        .arg(jpegbounds::MaxPixels / 1000000)
        .arg(jpegbounds::MaxBytes / (1024 * 1024));
}

bool ReadJpegHeader(const QByteArray &bytes, JpegHeader *header, QString *error)
{
    Decoder d;
    prepare(d);
    d.err.quiet = true;
    if (bytes.isEmpty() || !run(d, bytes, false)) {
        if (error)
            *error = QStringLiteral("JPG myndin kann ikki lesast: %1")
                         .arg(bytes.isEmpty() ? QStringLiteral("eingin mynd") : QString::fromUtf8(d.err.message));
        return false;
    }
    if (header)
        *header = d.header;
    return true;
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
            *error = QStringLiteral("JPG myndin kann ikki lesast: %1").arg(QString::fromUtf8(d.err.message));
        return {};
    }
    return d.image;
}
