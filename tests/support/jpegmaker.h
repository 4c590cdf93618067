#pragma once
// JPEG pictures made by libjpeg's own encoder for tests and benches, and the odd spellings of them
// that readers differ on: stray bytes and markers between the segments, scans repeated.
#include <QByteArray>
#include <QList>

#include <cstdio>
extern "C" {
#include <jpeglib.h>
}

namespace jpegmaker {

struct Recipe
{
    int width = 64;
    int height = 48;
    QByteArray pixel = QByteArray("\x10\x80\xF0", 3); // one byte per component of the colour space
    J_COLOR_SPACE space = JCS_RGB;
    bool pattern = true;      // the pixel shifted by x and y, else every pixel the same
    bool fullColour = false;  // every component at full resolution (4:4:4), else libjpeg's sampling
    bool progressive = false; // libjpeg's progression (ten scans in colour)
    bool arithmetic = false;
    int restartInterval = 0;         // MCUs, 0 for none
    QList<jpeg_scan_info> scans = {}; // a scan script of its own, when not empty
};

QByteArray encode(const Recipe &recipe);

// A picture with the content of a photo or a scan (smooth shapes, edges and the sensor's or the
// paper's grain), so that it encodes to the size a real one of its pixels has: a phone's photo of
// 12 Mpx at quality 92 takes some megabytes. In colour; fullColour and progressive as in Recipe.
QByteArray photo(int width, int height, bool progressive, bool fullColour, int quality = 92);

// Scripts of scans for Recipe::scans, components numbered as libjpeg numbers them.
jpeg_scan_info scan(QList<int> components, int ss, int se, int ah = 0, int al = 0);
// One scan of every component in turn, each in one sequential pass: several scans, none
// progressive.
QList<jpeg_scan_info> componentByComponent(int components);
// A progressive script whose AC bands go one coefficient a scan: 1 + 63 x components scans.
QList<jpeg_scan_info> oneCoefficientAScan(int components);

// The marker segments of a stream made by libjpeg (none of the odd spellings below): SOI, each
// table and header, each scan with its coded data, EOI.
QList<QByteArray> segments(const QByteArray &jpeg);
bool isScan(const QByteArray &segment);

// The stream with extra standing before (or after) every scan.
QByteArray beforeEachScan(const QByteArray &jpeg, const QByteArray &extra);
QByteArray afterEachScan(const QByteArray &jpeg, const QByteArray &extra);
// The stream with its first (or last) scan standing again right after itself until there are
// `total` scans. libjpeg warns of a scan repeated and decodes it over the picture again: the
// first scan of a progressive picture (DC coefficients, first pass) gives the same picture each
// time; the last (a refinement pass) only where its refinements have nothing to correct, as in a
// picture of one colour.
QByteArray firstScanRepeated(const QByteArray &jpeg, int total);
QByteArray lastScanRepeated(const QByteArray &jpeg, int total);
// A progressive picture of one colour, arithmetic coded, its last scan standing until there are
// `total` scans: millions of pixels in scans of a few bytes. fullColour as in Recipe.
QByteArray flatProgressive(int width, int height, bool fullColour, int total);
// Every table segment (DQT, DHT) again before every scan.
QByteArray tablesBeforeEachScan(const QByteArray &jpeg);
// The frame header's sample precision set to bits.
QByteArray withPrecision(const QByteArray &jpeg, int bits);

} // namespace jpegmaker
