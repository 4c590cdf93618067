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
    if (cinfo->err->num_warnings++ == 0) {
        char text[JMSG_LENGTH_MAX];
        (*cinfo->err->format_message)(cinfo, text);
        qWarning().noquote() << QStringLiteral("JPEG warning (the picture is used): %1").arg(QString::fromLocal8Bit(text));
    }
}

// Keeps the objects that must survive a longjmp outside the function that calls setjmp.
struct Decoder
{
    jpeg_decompress_struct cinfo {};
    ErrorManager err {};
    QImage image;
};

bool run(Decoder &d, const QByteArray &bytes)
{
    if (setjmp(d.err.jump)) {
        jpeg_destroy_decompress(&d.cinfo);
        return false;
    }
    jpeg_create_decompress(&d.cinfo);
    jpeg_mem_src(&d.cinfo, reinterpret_cast<const unsigned char *>(bytes.constData()), (unsigned long)bytes.size());
    jpeg_read_header(&d.cinfo, TRUE);
    d.cinfo.out_color_space = d.cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&d.cinfo);
    const int width = int(d.cinfo.output_width), height = int(d.cinfo.output_height);
    const int components = d.cinfo.output_components;
    if (width <= 0 || height <= 0 || width > 20000 || height > 20000 || (components != 1 && components != 3)) {
        std::snprintf(d.err.message, sizeof d.err.message, "unsupported picture size or colours");
        jpeg_destroy_decompress(&d.cinfo);
        return false;
    }
    d.image = QImage(width, height, components == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (d.image.isNull()) {
        std::snprintf(d.err.message, sizeof d.err.message, "out of memory");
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

QImage DecodeJpeg(const QByteArray &bytes, QString *error)
{
    if (bytes.isEmpty()) {
        if (error)
            *error = QStringLiteral("JPEG error: no picture data");
        return {};
    }
    Decoder d;
    d.cinfo.err = jpeg_std_error(&d.err.pub);
    d.err.pub.error_exit = onError;
    d.err.pub.output_message = [](j_common_ptr) {};
    d.err.pub.emit_message = onMessage;
    if (!run(d, bytes)) {
        if (error)
            *error = QStringLiteral("JPEG error: %1").arg(QString::fromLocal8Bit(d.err.message));
        return {};
    }
    return d.image;
}
