/*
 * Builds JPEG streams in memory with libjpeg's compressor for tests, then rewrites them segment by
 * segment. encode and photo both go through compress. compress takes one callback that adjusts
 * settings after libjpeg's defaults and another that fills each scanline in turn. scan,
 * componentByComponent and oneCoefficientAScan build scan scripts that encode passes to libjpeg
 * through Recipe::scans. segments splits a finished stream into SOI, marker segments, scans with
 * their entropy-coded data, and EOI. Every splicing helper (extra bytes around scans, repeated
 * scans, repeated tables, changed precision) rebuilds its result from that list.
 */
#include "jpegmaker.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace jpegmaker {

namespace {

// libjpeg's encoder over rows filled by `fill`, its settings made by `configure` after its defaults.
QByteArray compress(int width, int height, int components, J_COLOR_SPACE space,
                    const std::function<void(jpeg_compress_struct &)> &configure,
                    const std::function<void(int y, QByteArray &line)> &fill)
{
    jpeg_compress_struct cinfo {};
    jpeg_error_mgr jerr {};
    // jpeg_std_error must be installed before jpeg_create_compress. Its default error exit ends
    // the process instead of returning, so a Recipe that libjpeg rejects aborts the whole test
    // run.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates the output buffer itself and sets out and size when compression
    // finishes. The buffer outlives jpeg_destroy_compress, so it is copied into bytes and then
    // released with std::free.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    // jpeg_set_defaults reads in_color_space and input_components, so those are set first.
    // configure runs after it so that its changes are not overwritten by the defaults.
    jpeg_set_defaults(&cinfo);
    configure(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // One row buffer is reused for every scanline and is never cleared between rows, so fill only
    // needs to write the bytes it wants to change. A 64-pixel-wide RGB picture gives 192 bytes.
    QByteArray line(qsizetype(width) * components, '\0');
    while (cinfo.next_scanline < cinfo.image_height) {
        // next_scanline counts the rows accepted so far, so fill sees y = 0, 1, ... height-1 in
        // order, one row per jpeg_write_scanlines call.
        fill(int(cinfo.next_scanline), line);
        JSAMPROW row = reinterpret_cast<JSAMPROW>(line.data());
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(size));
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return bytes;
}

// Sets every component's sampling factors to 1, so chroma is not subsampled. It must run after
// jpeg_set_defaults, which sets num_components and libjpeg's default factors.
void fullChromaResolution(jpeg_compress_struct &cinfo)
{
    for (int c = 0; c < cinfo.num_components; ++c)
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
}

} // namespace

QByteArray encode(const Recipe &recipe)
{
    // The component count comes from the length of recipe.pixel, so pixel must have as many bytes
    // as space has components: 3 for JCS_RGB, 1 for JCS_GRAYSCALE.
    const int components = int(recipe.pixel.size());
    return compress(
        recipe.width, recipe.height, components, recipe.space,
        [&](jpeg_compress_struct &cinfo) {
            if (recipe.fullColour)
                fullChromaResolution(cinfo);
            if (recipe.progressive)
                jpeg_simple_progression(&cinfo);
            // A non-empty script replaces the one jpeg_simple_progression set, because it is
            // assigned afterwards. scan_info points into recipe.scans, which stays alive because
            // recipe is held by reference for the whole compress call.
            if (!recipe.scans.isEmpty()) {
                cinfo.scan_info = recipe.scans.constData();
                cinfo.num_scans = int(recipe.scans.size());
            }
            cinfo.arith_code = recipe.arithmetic ? TRUE : FALSE;
            cinfo.restart_interval = static_cast<unsigned int>(recipe.restartInterval);
        },
        [&](int y, QByteArray &line) {
            // Without pattern, rows after the first leave the reused buffer as it is, so every row
            // repeats the first row's bytes.
            if (!recipe.pattern && y > 0)
                return; // every row as the first
            char *out = line.data();
            const char *pixel = recipe.pixel.constData();
            for (int x = 0; x < recipe.width; ++x)
                for (int c = 0; c < components; ++c)
                    *out++ = char(recipe.pattern ? pixel[c] + x * 3 + y * 5 : pixel[c]);
        });
}

QByteArray photo(int width, int height, bool progressive, bool fullColour, int quality)
{
    // grain is captured by reference and advanced once per pixel across all rows. Starting from a
    // fixed seed, the same arguments therefore always give the same bytes.
    quint32 grain = 12345;
    return compress(
        width, height, 3, JCS_RGB,
        [&](jpeg_compress_struct &cinfo) {
            jpeg_set_quality(&cinfo, quality, TRUE);
            if (fullColour)
                fullChromaResolution(cinfo);
            if (progressive)
                jpeg_simple_progression(&cinfo);
        },
        [&](int y, QByteArray &line) {
            char *out = line.data();
            for (int x = 0; x < width; ++x) {
                // Linear congruential step, wrapping modulo 2^32. The top four bits give 0..15,
                // which the next line shifts down by 8.
                grain = grain * 1664525u + 1013904223u;
                const int noise = int(grain >> 28) - 8; // -8..7
                // Broad gradients, a few hard edges (objects, lines of text) and the grain on top.
                const bool edge = ((x / 97 + y / 61) % 5 == 0) || ((y / 23) % 7 == 0 && (x / 11) % 3 == 0);
                const int base[3] = {(x * 255 / width + y / 40) % 256, (y * 255 / height) % 256,
                                     (x + y) * 255 / (width + height)};
                for (int c = 0; c < 3; ++c)
                    *out++ = char(std::clamp((edge ? 255 - base[c] : base[c]) + noise * (c + 1) / 2, 0, 255));
            }
        });
}

// components may hold at most MAX_COMPS_IN_SCAN entries, the size of component_index. Ss..Se is
// the coefficient band and Ah/Al are the successive-approximation bits. Ss = 0, Se = 63 with zero
// bits is a full sequential scan.
jpeg_scan_info scan(QList<int> components, int ss, int se, int ah, int al)
{
    jpeg_scan_info s {};
    s.comps_in_scan = int(components.size());
    for (int i = 0; i < components.size(); ++i)
        s.component_index[i] = components[i];
    s.Ss = ss;
    s.Se = se;
    s.Ah = ah;
    s.Al = al;
    return s;
}

QList<jpeg_scan_info> componentByComponent(int components)
{
    QList<jpeg_scan_info> scans;
    for (int c = 0; c < components; ++c)
        scans << scan({c}, 0, 63);
    return scans;
}

QList<jpeg_scan_info> oneCoefficientAScan(int components)
{
    QList<int> all;
    for (int c = 0; c < components; ++c)
        all << c;
    // The DC scan comes first and interleaves every component, while each AC scan holds a single
    // component. With 3 components this gives 1 + 3 × 63 = 190 scans.
    QList<jpeg_scan_info> scans{scan(all, 0, 0)};
    for (int c = 0; c < components; ++c)
        for (int k = 1; k < 64; ++k)
            scans << scan({c}, k, k);
    return scans;
}

QList<QByteArray> segments(const QByteArray &jpeg)
{
    const auto *p = reinterpret_cast<const uchar *>(jpeg.constData());
    const qsizetype n = jpeg.size();
    // SOI has no length field, so it is taken as its first two bytes and the walk starts at 2.
    QList<QByteArray> out{jpeg.first(2)};
    for (qsizetype i = 2; i + 1 < n;) {
        const uchar marker = p[i + 1];
        qsizetype end = i + 2;
        // Each other segment's big-endian length counts itself but not the marker. EOI has no
        // length. The bounds check stops a truncated tail from being read past its end.
        if (marker != 0xD9 && end + 1 < n)
            end += (qsizetype(p[end]) << 8) | p[end + 1];
        // Because 0xFF followed by a stuffed 0x00 or by a restart marker D0..D7 is skipped, a
        // stream with a restart interval still keeps each scan in one segment.
        if (marker == 0xDA) // the coded data, to the next marker that is no stuffed 0 and no restart
            while (end + 1 < n && !(p[end] == 0xFF && p[end + 1] != 0x00 && (p[end + 1] < 0xD0 || p[end + 1] > 0xD7)))
                ++end;
        // min clamps a length field that runs past the end of the stream. The loop stops once
        // fewer than two bytes remain, so a single trailing byte is not kept.
        out << jpeg.sliced(i, std::min(end, n) - i);
        i = end;
    }
    return out;
}

bool isScan(const QByteArray &segment)
{
    return segment.startsWith(QByteArray("\xFF\xDA", 2));
}

// Rebuilding from segments reproduces a libjpeg stream byte for byte, so only the inserted extra
// differs.
QByteArray beforeEachScan(const QByteArray &jpeg, const QByteArray &extra)
{
    QByteArray out;
    for (const QByteArray &s : segments(jpeg))
        out += isScan(s) ? extra + s : s;
    return out;
}

QByteArray afterEachScan(const QByteArray &jpeg, const QByteArray &extra)
{
    QByteArray out;
    for (const QByteArray &s : segments(jpeg))
        out += isScan(s) ? s + extra : s;
    return out;
}

namespace {

// which ends up as the first scan's index when first is set, otherwise the last scan's. Copies go
// right after it until there are total scans. Example: a progressive colour stream has 10 scans,
// so total 12 adds 2 copies. A total at or below the count adds nothing.
QByteArray scanRepeated(const QByteArray &jpeg, int total, bool first)
{
    const QList<QByteArray> all = segments(jpeg);
    int scans = 0;
    qsizetype which = -1;
    for (qsizetype i = 0; i < all.size(); ++i)
        if (isScan(all[i])) {
            ++scans;
            if (which < 0 || !first)
                which = i;
        }
    QByteArray out;
    for (qsizetype i = 0; i < all.size(); ++i) {
        out += all[i];
        if (i == which)
            for (int extra = scans; extra < total; ++extra)
                out += all[i];
    }
    return out;
}

} // namespace

QByteArray firstScanRepeated(const QByteArray &jpeg, int total)
{
    return scanRepeated(jpeg, total, true);
}

QByteArray lastScanRepeated(const QByteArray &jpeg, int total)
{
    return scanRepeated(jpeg, total, false);
}

QByteArray flatProgressive(int width, int height, bool fullColour, int total)
{
    // The other Recipe fields keep their defaults, so the picture is RGB in Recipe's default pixel
    // colour with libjpeg's progression script.
    return lastScanRepeated(encode({.width = width,
                                    .height = height,
                                    .pattern = false,
                                    .fullColour = fullColour,
                                    .progressive = true,
                                    .arithmetic = true}),
                            total);
}

QByteArray tablesBeforeEachScan(const QByteArray &jpeg)
{
    QByteArray tables;
    // Collects the DQT and DHT segments in stream order. An arithmetic-coded stream carries DAC
    // instead of DHT, so only its quantization tables are repeated.
    for (const QByteArray &s : segments(jpeg))
        if (s.startsWith(QByteArray("\xFF\xDB", 2)) || s.startsWith(QByteArray("\xFF\xC4", 2)))
            tables += s;
    return beforeEachScan(jpeg, tables);
}

QByteArray withPrecision(const QByteArray &jpeg, int bits)
{
    QByteArray out;
    for (QByteArray s : segments(jpeg)) {
        const uchar marker = uchar(s[1]);
        // SOFn markers are 0xC0..0xCF except C4, C8 and CC. Byte 4 comes after the marker and the
        // two length bytes and holds the sample precision. The coded data is left unchanged.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            s[4] = char(bits);
        out += s;
    }
    return out;
}

} // namespace jpegmaker
