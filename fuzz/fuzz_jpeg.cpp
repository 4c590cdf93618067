// Decodes arbitrary bytes as a JPEG picture through every way the program reads one: the check of a
// picture that comes in, a decode at the size drawn and one at full size. Each must refuse the
// bytes or decode them within the decoder's bounds: no crash, no more scans or blocks than the
// bounds, no picture past the memory bound. An allocation past the memory bound (and what the
// reduction to the drawn size adds) ends the run as a fault.
#include "certificate/core/JpegDecoder.h"

#include <QtGlobal>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void checkWork(const JpegWork &work)
{
    if (work.scans > jpegbounds::MaxScans)
        std::abort();
    // A picture of several scans is bounded by the blocks of all its scans; one of a single scan
    // by its pixels, each block once (three components of 4:4:4 at most, or four in CMYK).
    if (work.blocks > std::max<qint64>(jpegbounds::MaxBlocks, jpegbounds::MaxPixels / 64 * 4 + 4096))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // libFuzzer reads its flags after this: one allocation past the decoder's memory bound (and
    // the reduction of a drawn picture beside it) is reported as a fault.
    static std::vector<char *> args(*argv, *argv + *argc);
    static char limit[] = "-malloc_limit_mb=192";
    args.push_back(limit);
    args.push_back(nullptr);
    *argc = int(args.size()) - 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    JpegWork work;
    const QString refused = CheckIncomingPicture(bytes, &work);
    checkWork(work);
    if (!work.tooLarge.isEmpty() && refused != work.tooLarge)
        std::abort();

    QString why;
    const QSize fit(256, 128);
    const QImage drawn = DecodeJpeg(bytes, &why, &work, fit);
    checkWork(work);
    if (drawn.isNull() == why.isEmpty())
        std::abort();
    if (!drawn.isNull() && (drawn.width() > fit.width() || drawn.height() > fit.height()))
        std::abort();
    // What the check admits draws, and what it refuses does not.
    if (drawn.isNull() != !refused.isEmpty())
        std::abort();

    const QImage full = DecodeJpeg(bytes, &why, &work);
    checkWork(work);
    if (full.sizeInBytes() > jpegbounds::MaxMemory)
        std::abort();
    return 0;
}
