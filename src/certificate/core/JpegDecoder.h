#pragma once
// Decodes JPEG pictures (signatures, stamps, logos) through libjpeg. A damaged picture gives an
// error, never a crash: libjpeg's fatal errors, and the warnings that mean part of the picture is
// missing, are turned into a failed result; other warnings are logged and the picture is used.
//
// Every picture is bounded before and while it is decoded: a JPEG of a few hundred bytes can declare
// millions of pixels, and one of a few kilobytes thousands of scans, each decoded over the whole
// picture again; the pictures come from outside (the inspection's answers, files the user picks,
// hand-edited picture files). The bounds are set from the largest pictures phones and scanners
// write, which users do load as signatures and which come back as stamps: photos of tens of
// megapixels, progressive or not, and colour scans of a page at full chroma resolution.
//
// A picture is drawn at a few hundred pixels a side (a signature, a stamp), so it is decoded at
// the smallest of libjpeg's scales (eighths) that still covers the size it is drawn at: a photo then
// takes the memory of its drawn size, not of its megapixels. What cannot be scaled is the picture
// of several scans (progressive): libjpeg keeps every coefficient of it until the last scan is read,
// two bytes each, 64 a block of 8 x 8 pixels of each component. The memory bound covers those and
// the pixels decoded.
//
// The scans are bounded inside libjpeg, where they are read: its progress monitor sees every scan
// begin and every row of blocks decoded, and ends the decode past the bounds, whatever stray bytes
// or markers stand between the scans.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace jpegbounds {
constexpr qint64 MaxBytes = 16 * 1024 * 1024; // encoded: a phone's photo at its best quality
constexpr int MaxSide = 10000;                 // pixels, width and height each
constexpr qint64 MaxPixels = 64000000;         // width x height: a phone's full-resolution mode
// Decoded: the pixels at the scale decoded (three bytes each in colour) and, for a picture of
// several scans, its coefficients. The coefficients of a progressive picture at full chroma
// resolution within the pixel bound of a phone's default mode take 96 MB.
constexpr qint64 MaxMemory = 128 * 1024 * 1024;
// The check of a picture that comes in keeps nothing, but admits only what draws: it reckons the
// picture at libjpeg's smallest scale, an eighth a side, and this besides for the larger scale a
// drawing may take. A picture is drawn within a fit of at most 1024 x 640 pixels, and libjpeg's
// scale for it is at most twice that a side, or the eighth.
constexpr qint64 DrawnReserve = 8 * 1024 * 1024;
// Each scan of a progressive picture is decoded over the whole picture again, and a scan may take
// a few bytes. A real picture has ten or a few tens.
constexpr int MaxScans = 64;
// The blocks of 8 x 8 pixels decoded in all the scans together: above what libjpeg's own
// progression of ten scans takes at the largest progressive picture the memory bound lets through.
// Many scans over every component of a large picture end here before the scan bound.
constexpr qint64 MaxBlocks = 8000000;
} // namespace jpegbounds

// What one decode read, and why it refused a picture past the bounds.
struct JpegWork
{
    int scans = 0;   // scans whose coded data libjpeg read
    qint64 blocks = 0; // blocks decoded: in every scan of a picture of several scans (bounded by
                       // MaxBlocks), or once each for a picture of one scan
    QString tooLarge; // what the user is told when a bound refused the picture
};

// The one rule for a picture that comes in, whichever way (a picture the user loads in the settings
// window, a signature file, an answer of the inspection): empty when it may be stored, that is when
// it decodes whole (not damaged, cut short or no JPEG) within the bounds; otherwise why not, in the
// user's words (libjpeg's own words go to the log). The whole picture is decoded at the smallest
// scale, nothing kept. *work tells what the check cost, so that a caller checking many pictures can
// bound them together.
QString CheckIncomingPicture(const QByteArray &jpeg, JpegWork *work = nullptr);

// The picture, or a null image with the reason in *error (in the user's words; libjpeg's own go to
// the log). A picture past the bounds of its size, header or pixels is refused before anything is
// allocated for it, one past the scan or work bounds as soon as libjpeg reaches them. A CMYK
// picture (as print programs write them) is decoded into its RGB colours.
//
// With `fit` given (at most 1024 x 640, see DrawnReserve), the picture is decoded at the smallest
// of libjpeg's scales that still covers fit (its proportions kept) and then reduced to fit within
// it; it is never enlarged.
QImage DecodeJpeg(const QByteArray &bytes, QString *error = nullptr, JpegWork *work = nullptr, QSize fit = QSize());

// DecodeJpeg and CheckIncomingPicture on a thread of their own while the calling thread's event
// loop runs, user input held back until it is done: a window the user waits in keeps painting
// while a large picture decodes.
QImage DecodeJpegWhileWaiting(const QByteArray &bytes, QString *error = nullptr, JpegWork *work = nullptr,
                              QSize fit = QSize());
QString CheckIncomingPictureWhileWaiting(const QByteArray &jpeg, JpegWork *work = nullptr);
