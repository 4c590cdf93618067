#include "JpegDecoder.h"

#include <QDebug>
#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <csetjmp>
#include <functional>
#include <memory>
#include <cstdio>

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

namespace {

// Why a picture was not decoded: a bound it passes (each has its text for the user), or damage.
enum class Refusal { None, Damaged, Size, Memory, CountedScans, Scans, Work };

struct ErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int code = 0; // libjpeg's message code of the failure
    Refusal refusal = Refusal::None;
    bool quiet = false; // checking only: the decoding logs what it finds
};

[[noreturn]] void endDecode(j_common_ptr cinfo, Refusal refusal)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    err->refusal = refusal;
    std::longjmp(err->jump, 1);
}

extern "C" void onError(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    err->code = cinfo->err->msg_code;
    endDecode(cinfo, Refusal::Damaged);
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

// libjpeg reads a picture of several scans whole inside jpeg_start_decompress, calling the monitor
// before each step: a marker segment, or one row of blocks of the scan at hand. So the monitor sees
// every scan begin (before its data is read) and every row of blocks, whatever the bytes between
// the scans spelt; it ends the decode there.
struct Monitor
{
    jpeg_progress_mgr pub;
    bool reading = false; // inside jpeg_start_decompress; later calls come once per drawn row
    qint64 blocks = 0;
};

extern "C" void onProgress(j_common_ptr common)
{
    auto *cinfo = reinterpret_cast<j_decompress_ptr>(common);
    auto *monitor = reinterpret_cast<Monitor *>(cinfo->progress);
    if (cinfo->input_scan_number > jpegbounds::MaxScans)
        endDecode(common, Refusal::Scans);
    if (!monitor->reading)
        return;
    // The blocks of one row of the scan: its MCUs across, or one component's blocks across times
    // the rows of blocks it takes in a row of MCUs. A step that reads markers counts one row more.
    const jpeg_component_info *first = cinfo->cur_comp_info[0];
    const qint64 row = cinfo->comps_in_scan == 1 ? qint64(first->width_in_blocks) * first->v_samp_factor
                                                 : qint64(cinfo->MCUs_per_row) * cinfo->blocks_in_MCU;
    if (monitor->blocks + row > jpegbounds::MaxBlocks)
        endDecode(common, Refusal::Work);
    monitor->blocks += row;
}

struct JpegHeader
{
    int width = 0;
    int height = 0;
    bool read = false;
};

// Keeps the objects that must survive a longjmp outside the function that calls setjmp.
struct Decoder
{
    jpeg_decompress_struct cinfo {};
    ErrorManager err {};
    Monitor monitor {};
    JpegHeader header;
    QSize fit;             // the size the picture is drawn at (DecodeJpeg)
    int countedScans = 0;  // by countScans
    qint64 memory = 0;     // what decoding would take (decodedMemory)
    bool started = false; // the scans are being read
    int scansRead = 0;
    QImage image;
    QByteArray cmykRow;
    QByteArray checkRow; // the row a check decodes into, and forgets
};

// The number of scans in the stream, found by walking its segments: a quick first refusal with a
// plain count for the user. libjpeg skips stray bytes a walk like this may read otherwise, so the
// bound is kept by the monitor as libjpeg reads. Linear in the bytes; ends at EOI.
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

bool severalScans(const jpeg_decompress_struct &cinfo)
{
    // As libjpeg decides at the first scan whether to keep the whole picture's coefficients.
    return cinfo.progressive_mode || cinfo.comps_in_scan < cinfo.num_components;
}

// The blocks of 8 x 8 pixels of every component: what one scan over all of them decodes.
qint64 pictureBlocks(const jpeg_decompress_struct &cinfo)
{
    qint64 blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c)
        blocks += qint64(cinfo.comp_info[c].width_in_blocks) * cinfo.comp_info[c].height_in_blocks;
    return blocks;
}

// How far a run goes: the header; every scan read and every row decoded at the smallest scale,
// nothing kept; the whole picture.
enum class Stage { Header, Check, Picture };

// The memory a decode takes, from the header and the output size chosen: the picture decoded (one
// byte a pixel in grey, three in colour, rows padded to four bytes as QImage keeps them) and, for a picture of several scans, the coefficients libjpeg keeps of
// every component (its blocks rounded up to whole MCUs).
qint64 decodedMemory(const jpeg_decompress_struct &cinfo, Stage stage, bool fitted)
{
    const auto pixels = [&](qint64 width, qint64 height) { return (width * (cinfo.num_components == 1 ? 1 : 3) + 3) / 4 * 4 * height; };
    qint64 bytes = pixels(cinfo.output_width, cinfo.output_height);
    // A check keeps one row but admits only what draws, and a drawing at a fit is reckoned as the
    // check reckons it, so that both say the same of every picture: the picture at its smallest
    // scale, and beside it what a larger scale for the size drawn may add.
    if (stage == Stage::Check || fitted)
        bytes = std::max(bytes, pixels((cinfo.image_width + 7) / 8, (cinfo.image_height + 7) / 8) + jpegbounds::DrawnReserve);
    if (severalScans(cinfo)) {
        const auto roundUp = [](qint64 value, int to) { return (value + to - 1) / to * to; };
        for (int c = 0; c < cinfo.num_components; ++c) {
            const jpeg_component_info &comp = cinfo.comp_info[c];
            bytes += roundUp(comp.width_in_blocks, comp.h_samp_factor) * roundUp(comp.height_in_blocks, comp.v_samp_factor) *
                     qint64(DCTSIZE2 * sizeof(JCOEF));
        }
    }
    return bytes;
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
    d.monitor.pub.progress_monitor = onProgress;
}

// libjpeg's scale (eighths) for a picture drawn within fit: the smallest whose output still covers
// the picture fitted into fit, so that reducing it afterwards loses nothing; 8 (none) when fit is
// empty or the picture within it.
unsigned int scaleFor(int width, int height, QSize fit)
{
    if (fit.isEmpty() || (width <= fit.width() && height <= fit.height()))
        return 8;
    const QSize target = QSize(width, height).scaled(fit, Qt::KeepAspectRatio);
    for (unsigned int m = 1; m < 8; ++m)
        if ((qint64(width) * m + 7) / 8 >= target.width() && (qint64(height) * m + 7) / 8 >= target.height())
            return m;
    return 8;
}

bool refuse(Decoder &d, Refusal refusal)
{
    d.err.refusal = refusal;
    jpeg_destroy_decompress(&d.cinfo);
    return false;
}

// Runs the decoder up to the stage, within the bounds.
bool run(Decoder &d, const QByteArray &bytes, Stage stage)
{
    if (setjmp(d.err.jump)) {
        if (d.started) // the scan past the bound was refused at its header, before its data
            d.scansRead = d.err.refusal == Refusal::Scans ? jpegbounds::MaxScans : d.cinfo.input_scan_number;
        d.monitor.reading = false;
        jpeg_destroy_decompress(&d.cinfo);
        return false;
    }
    jpeg_create_decompress(&d.cinfo);
    // What libjpeg itself may take, whatever a header says: past it it fails instead of allocating.
    d.cinfo.mem->max_memory_to_use = jpegbounds::MaxMemory;
    d.cinfo.progress = &d.monitor.pub;
    jpeg_mem_src(&d.cinfo, reinterpret_cast<const unsigned char *>(bytes.constData()), (unsigned long)bytes.size());
    jpeg_read_header(&d.cinfo, TRUE);
    d.header.width = int(d.cinfo.image_width); // 16 bits in the file
    d.header.height = int(d.cinfo.image_height);
    d.header.read = true;
    if (stage == Stage::Header) {
        jpeg_destroy_decompress(&d.cinfo);
        return true;
    }
    if (!withinBounds(bytes.size(), d.header.width, d.header.height))
        return refuse(d, Refusal::Size);
    const bool cmyk = d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK;
    d.cinfo.out_color_space = d.cinfo.num_components == 1 ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    // A check decodes every block but keeps nothing: the smallest scale costs the least.
    d.cinfo.scale_num = stage == Stage::Check ? 1 : scaleFor(d.header.width, d.header.height, d.fit);
    d.cinfo.scale_denom = 8;
    jpeg_calc_output_dimensions(&d.cinfo);
    if ((d.memory = decodedMemory(d.cinfo, stage, !d.fit.isEmpty())) > jpegbounds::MaxMemory)
        return refuse(d, Refusal::Memory);
    if ((d.countedScans = countScans(bytes)) > jpegbounds::MaxScans)
        return refuse(d, Refusal::CountedScans);
    d.started = d.monitor.reading = true;
    jpeg_start_decompress(&d.cinfo);
    d.monitor.reading = false;
    // A picture of one scan is decoded block by block as it is drawn: each block once. (Counted
    // now: the components' records are freed when the decode finishes.)
    const qint64 oneScanBlocks = severalScans(d.cinfo) ? 0 : pictureBlocks(d.cinfo);
    // The output is within the bounds checked above (libjpeg refuses a picture without pixels), in
    // one, three or (CMYK) four components.
    const int width = int(d.cinfo.output_width), height = int(d.cinfo.output_height);
    if (stage == Stage::Picture) {
        d.image = QImage(width, height, d.cinfo.output_components == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
        if (d.image.isNull()) {
            d.err.code = JERR_OUT_OF_MEMORY; // of Qt's, not libjpeg's: no words of libjpeg's
            return refuse(d, Refusal::Damaged);
        }
    } else {
        d.checkRow.resize(qsizetype(width) * d.cinfo.output_components);
    }
    if (cmyk && stage == Stage::Picture)
        d.cmykRow.resize(qsizetype(width) * 4);
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        if (stage == Stage::Check) {
            JSAMPROW row = reinterpret_cast<JSAMPROW>(d.checkRow.data());
            jpeg_read_scanlines(&d.cinfo, &row, 1);
            continue;
        }
        uchar *line = d.image.scanLine(int(d.cinfo.output_scanline));
        JSAMPROW row = cmyk ? reinterpret_cast<JSAMPROW>(d.cmykRow.data()) : line;
        jpeg_read_scanlines(&d.cinfo, &row, 1);
        if (cmyk)
            cmykToRgb(row, line, width, d.cinfo.saw_Adobe_marker);
    }
    jpeg_finish_decompress(&d.cinfo);
    d.scansRead = d.cinfo.input_scan_number;
    if (oneScanBlocks > 0)
        d.monitor.blocks = oneScanBlocks;
    jpeg_destroy_decompress(&d.cinfo);
    if (stage == Stage::Picture && !d.fit.isEmpty() && (width > d.fit.width() || height > d.fit.height()))
        d.image = d.image.scaled(QSize(width, height).scaled(d.fit, Qt::KeepAspectRatio), Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
    return true;
}

QString megabytes(double bytes)
{
    return QString::number(bytes / (1024 * 1024), 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
}

// What the user is told of a picture refused for a bound; empty for any other outcome.
QString tooLargeText(const Decoder &d, qint64 bytes)
{
    const QString pixels = QStringLiteral("%1x%2 pix").arg(QString::number(d.header.width), QString::number(d.header.height));
    switch (d.err.refusal) {
    case Refusal::Size:
        return QString::fromUtf8("Myndin er ov stór: %1. Ein mynd kann í mesta lagi vera %2 pix í vídd og hædd, "
                                 "%3 milliónir pix í alt og %4 MB.")
            .arg((d.header.read ? pixels + QStringLiteral(", ") : QString()) + megabytes(double(bytes)) + QStringLiteral(" MB"),
                 QString::number(jpegbounds::MaxSide), QString::number(jpegbounds::MaxPixels / 1000000),
                 QString::number(jpegbounds::MaxBytes / (1024 * 1024)));
    case Refusal::Memory:
        return QString::fromUtf8("Myndin er ov stór: %1, goymd í fleiri skanningum, tekur %2 MB at lesa. Ein mynd kann í "
                                 "mesta lagi taka %3 MB.")
            .arg(pixels, megabytes(double(d.memory)), QString::number(jpegbounds::MaxMemory / (1024 * 1024)));
    case Refusal::CountedScans:
    case Refusal::Scans:
        return QString::fromUtf8("Myndin er ov tung at lesa: hon er goymd í %1 skanningum. Ein mynd kann í mesta lagi "
                                 "vera goymd í %2.")
            .arg(d.err.refusal == Refusal::Scans ? QString::fromUtf8("meira enn %1").arg(jpegbounds::MaxScans)
                                                 : QString::number(d.countedScans),
                 QString::number(jpegbounds::MaxScans));
    case Refusal::Work:
        return QString::fromUtf8("Myndin er ov tung at lesa: skanningarnar í henni fevna um meira enn %1 milliónir "
                                 "blokkar av 8x8 pix. Ein mynd kann í mesta lagi fevna um %1 milliónir.")
            .arg(jpegbounds::MaxBlocks / 1000000);
    case Refusal::None:
    case Refusal::Damaged:
        break;
    }
    return {};
}

// What failed, in the user's words, for libjpeg's own reason (its words go to the log).
const char *libraryFailure(int code)
{
    switch (code) {
    case JERR_NO_SOI:
        return "hetta er ikki ein JPEG mynd";
    case JERR_INPUT_EMPTY:
    case JERR_INPUT_EOF:
    case JWRN_JPEG_EOF:
        return "myndin endar ov tíðliga";
    case JWRN_HIT_MARKER:
        return "ein partur av myndini manglar";
    case JERR_BAD_PRECISION:
    case JERR_SOF_UNSUPPORTED:
    case JERR_NOT_COMPILED:
    case JERR_NOTIMPL:
    case JERR_ARITH_NOTIMPL:
    case JERR_CCIR601_NOTIMPL:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_FRACT_SAMPLE_NOTIMPL:
    case JERR_EMPTY_IMAGE:
        return "myndin er goymd á ein hátt, sum ikki kann lesast her";
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE:
        return "ikki nóg mikið minni";
    default:
        return "myndin er skadd";
    }
}

// Why a picture that is not past a bound was not decoded, in the user's words.
QString decoderText(const Decoder &d)
{
    return QStringLiteral("JPG myndin kann ikki lesast: ") + QString::fromUtf8(libraryFailure(d.err.code));
}

} // namespace

namespace {

// Logs libjpeg's own words for a picture it could not read; the user is told decoderText.
void logLibraryWords(const Decoder &d)
{
    if (d.err.refusal == Refusal::Damaged && d.err.message[0] != '\0')
        qWarning().noquote() << QStringLiteral("JPEG picture not read: %1 (libjpeg: %2)")
                                    .arg(QString::fromUtf8(libraryFailure(d.err.code)), QString::fromLocal8Bit(d.err.message));
}

// Runs the decoder on the picture up to the stage, filling *work; the reason for the user when it
// was refused, else empty.
QString decode(Decoder &d, const QByteArray &bytes, Stage stage, JpegWork *work)
{
    if (work)
        *work = JpegWork();
    if (bytes.isEmpty())
        return QStringLiteral("JPG myndin kann ikki lesast: eingin mynd");
    // Not even the header of a picture past the encoded bound is read.
    if (bytes.size() > jpegbounds::MaxBytes) {
        d.err.refusal = Refusal::Size;
        if (work)
            work->tooLarge = tooLargeText(d, bytes.size());
        return tooLargeText(d, bytes.size());
    }
    const bool decoded = run(d, bytes, stage);
    if (work) {
        work->scans = d.scansRead;
        work->blocks = d.monitor.blocks;
        work->tooLarge = tooLargeText(d, bytes.size());
    }
    if (decoded)
        return {};
    logLibraryWords(d);
    const QString tooLarge = tooLargeText(d, bytes.size());
    return tooLarge.isEmpty() ? decoderText(d) : tooLarge;
}

} // namespace

QString CheckIncomingPicture(const QByteArray &jpeg, JpegWork *work)
{
    Decoder d;
    prepare(d);
    d.err.quiet = true;
    return decode(d, jpeg, Stage::Check, work);
}

QImage DecodeJpeg(const QByteArray &bytes, QString *error, JpegWork *work, QSize fit)
{
    Decoder d;
    prepare(d);
    d.fit = fit;
    const QString why = decode(d, bytes, Stage::Picture, work);
    if (error)
        *error = why;
    return why.isEmpty() ? d.image : QImage();
}

namespace {

// Runs the work on a thread of its own while the calling thread's event loop runs, user input
// held back until it is done.
void whileWaiting(const std::function<void()> &work)
{
    QEventLoop loop;
    const std::unique_ptr<QThread> thread(QThread::create(work));
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
}

} // namespace

QImage DecodeJpegWhileWaiting(const QByteArray &bytes, QString *error, JpegWork *work, QSize fit)
{
    QImage image;
    QString why;
    JpegWork done;
    whileWaiting([&] { image = DecodeJpeg(bytes, &why, &done, fit); });
    if (error)
        *error = why;
    if (work)
        *work = done;
    return image;
}

QString CheckIncomingPictureWhileWaiting(const QByteArray &jpeg, JpegWork *work)
{
    QString why;
    JpegWork done;
    whileWaiting([&] { why = CheckIncomingPicture(jpeg, &done); });
    if (work)
        *work = done;
    return why;
}
