#pragma once
// Decodes JPEG pictures (signatures, stamps, logos) through libjpeg. A damaged picture gives an
// error, never a crash: libjpeg's fatal errors, and the warnings that mean part of the picture is
// missing, are turned into a failed result; other warnings are logged and the picture is used.
//
// Every picture is bounded before and while it is decoded: a JPEG of a few megabytes can declare
// 20000 x 20000 pixels and cost gigabytes and seconds to decode, and the pictures come from outside
// (the inspection's answers, files the user picks, hand-edited picture files). The bounds are far
// above any real signature or stamp (170 x 50 pixels and a few kilobytes; an inspection stamp some
// hundred pixels a side): an A4 page scanned at 300 dpi (2480 x 3508) still passes. Decoded, a
// picture within them takes at most 64 MB: its pixels, and for a picture of several scans
// (progressive) every coefficient besides, which libjpeg keeps until the last scan is read.
//
// The scans are bounded inside libjpeg, where they are read: its progress monitor sees every scan
// begin and every row of blocks decoded, and ends the decode past the bounds, whatever stray bytes
// or markers stand between the scans.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace jpegbounds {
constexpr qint64 MaxBytes = 4 * 1024 * 1024; // encoded
constexpr int MaxSide = 10000;               // pixels, width and height each
constexpr qint64 MaxPixels = 16000000;       // width x height
// Decoded: the pixels (three bytes each in colour) and, for a picture of several scans, its
// coefficients (two bytes each, 64 a block of 8 x 8 pixels of each component).
constexpr qint64 MaxMemory = 64 * 1024 * 1024;
// Each scan of a progressive picture is decoded over the whole picture again: a few bytes a scan
// can cost a second per fifty scans at the pixel bound. A real picture has ten or a few tens.
constexpr int MaxScans = 64;
// The blocks of 8 x 8 pixels decoded in all the scans together, some tens of nanoseconds each: over
// five times what libjpeg's own progression of ten scans takes at the largest progressive picture
// the memory bound lets through. Many scans over every component of a large picture end here
// before the scan bound.
constexpr qint64 MaxBlocks = 8000000;
} // namespace jpegbounds

// What one decode read, and why it refused a picture past the bounds.
struct JpegWork
{
    int scans = 0;   // scans whose coded data libjpeg read
    qint64 blocks = 0; // blocks decoded into a picture of several scans (one of a single scan
                       // is decoded as it is drawn, within the pixel bound)
    QString tooLarge; // PictureTooLargeText's text when a bound refused the picture
};

// The check of a picture that comes in (an answer of the inspection, a picture the user loads in
// the settings window): its size and header, and for a picture of several scans every scan read
// through libjpeg under the bounds (nothing drawn). Empty when the picture is within the bounds,
// or when it is damaged (the decoder refuses that itself); otherwise the text that tells the user
// what is too large.
QString PictureTooLargeText(const QByteArray &jpeg);

// The picture, or a null image with the reason in *error. A picture past the bounds of its size,
// header or pixels is refused before anything is allocated for it, one past the scan or work
// bounds as soon as libjpeg reaches them. A CMYK picture (as print programs write them) is decoded
// into its RGB colours.
QImage DecodeJpeg(const QByteArray &bytes, QString *error = nullptr, JpegWork *work = nullptr);

// DecodeJpeg on a thread of its own while the calling thread's event loop runs, user input held
// back until it is done: a window the user waits in keeps painting while a large picture decodes.
QImage DecodeJpegWhileWaiting(const QByteArray &bytes, QString *error = nullptr, JpegWork *work = nullptr);
