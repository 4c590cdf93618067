#pragma once
// Decodes JPEG pictures (signatures, stamps, logos) through libjpeg. A damaged picture gives an
// error, never a crash: libjpeg's fatal errors, and the warnings that mean part of the picture is
// missing, are turned into a failed result; other warnings are logged and the picture is used.
//
// Every picture is bounded before it is decoded: a JPEG of a few megabytes can declare 20000 x
// 20000 pixels and cost gigabytes and seconds to decode, and the pictures come from outside (the
// inspection's answers, files the user picks, hand-edited picture files). The bounds are far above
// any real signature or stamp (170 x 50 pixels and a few kilobytes; an inspection stamp some
// hundred pixels a side): an A4 page scanned at 300 dpi (2480 x 3508) still passes. Decoded, a
// picture within them takes at most 48 MB, and a progressive one is read in a bounded number of
// scans.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace jpegbounds {
constexpr qint64 MaxBytes = 4 * 1024 * 1024; // encoded
constexpr int MaxSide = 10000;               // pixels, width and height each
constexpr qint64 MaxPixels = 16000000;       // width x height
// Each scan of a progressive picture is decoded over the whole picture again: a few bytes a scan
// can cost a second per fifty scans at the pixel bound. A real picture has ten or a few tens.
constexpr int MaxScans = 64;
} // namespace jpegbounds

// The check of a picture that comes in (an answer of the inspection, a picture the user loads in
// the settings window), from its size, header and scan markers alone: nothing is decoded. Empty
// when the picture is within the bounds, or when it has no readable header (the decoder refuses
// that itself); otherwise the text that tells the user what is too large.
QString PictureTooLargeText(const QByteArray &jpeg);

// The picture, or a null image with the reason in *error. A picture past the bounds is refused
// from its size, header and scans, before anything is allocated for it. A CMYK picture (as
// print programs write them) is decoded into its RGB colours.
QImage DecodeJpeg(const QByteArray &bytes, QString *error = nullptr);

// DecodeJpeg on a thread of its own while the calling thread's event loop runs, user input held
// back until it is done: a window the user waits in keeps painting while a large picture decodes.
QImage DecodeJpegWhileWaiting(const QByteArray &bytes, QString *error = nullptr);
