// Throughput of the Qlx codec on typical payloads, beside a plain copy of the same bytes.
#include "auction/net/qlxpacket.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

// Record-like data: short strings padded with zeros, small numbers, some 0xDE, 0x02 and 0x79.
QByteArray recordLike(qsizetype size)
{
    // The fixed seed gives the same bytes on every run. Each pass adds 0 to 29 capital letters, 0
    // to 39 zero bytes and one byte from the table below, so the loop overshoots and truncate cuts
    // the result to exactly size.
    QRandomGenerator rng(7);
    QByteArray out;
    out.reserve(size);
    while (out.size() < size) {
        const int len = int(rng.bounded(30));
        for (int i = 0; i < len; ++i)
            out.append(char('A' + rng.bounded(26)));
        out.append(qsizetype(rng.bounded(40)), '\0');
        // 0xDE is listed twice, so it is drawn twice as often as each other byte in the table.
        static const char specials[] = {char(0xDE), 0x02, 0x79, char(0xDE), 1, 2, 3};
        out.append(specials[rng.bounded(int(sizeof specials))]);
    }
    out.truncate(size);
    return out;
}

QByteArray randomBytes(qsizetype size)
{
    // A different fixed seed; bounded(256) yields 0 to 255, so every byte value can occur.
    QRandomGenerator rng(11);
    QByteArray out(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char(rng.bounded(256));
    return out;
}

// The round runs at least once and then repeats until 400 ms have passed. The rate is bytes times
// rounds over seconds, in MiB: 1 MiB a round, 200 rounds in 0.4 s gives 500 MB/s.
double mbPerSecond(qsizetype bytesPerRound, const std::function<void()> &round)
{
    QElapsedTimer t;
    t.start();
    int rounds = 0;
    do {
        round();
        ++rounds;
    } while (t.elapsed() < 400);
    return double(bytesPerRound) * rounds / (double(t.nsecsElapsed()) / 1e9) / (1024.0 * 1024.0);
}

void measure(const char *name, const QByteArray &plain)
{
    // The encoded form is built once, outside the timing, for the decoding rounds to read.
    const QByteArray wire = QlxEscape(QlxCompress(plain));
    // Each round adds its result size to a volatile so the compiler cannot drop the work being
    // timed.
    volatile qsizetype sink = 0;
    const double enc = mbPerSecond(plain.size(), [&] { sink = sink + QlxEscape(QlxCompress(plain)).size(); });
    const double dec = mbPerSecond(plain.size(), [&] {
        bool ok = false;
        sink = sink + QlxDecompress(QlxUnescape(wire.chopped(1), &ok), &ok).size();
    });
    // Allocated before timing, so the copy rounds measure only memcpy.
    QByteArray target(plain.size(), '\0');
    const double copy = mbPerSecond(plain.size(), [&] {
        std::memcpy(target.data(), plain.constData(), size_t(plain.size()));
        sink = sink + target[0];
    });
    QlxFrameCollector collector;
    // Four frames in a row. Each round feeds all of them and then drains every body until next
    // returns false, so the collector starts each round empty.
    const QByteArray frames = QlxBuildFrame(MakeHeader(112, 1, 0, 0), QlxCompress(plain)).repeated(4);
    const double collect = mbPerSecond(frames.size(), [&] {
        collector.append(frames);
        QByteArray body;
        while (collector.next(&body))
            sink = sink + body.size();
    });
    std::printf("%-14s %8.1f KiB -> %8.1f KiB on the wire | compress+escape %8.1f MB/s | "
                "unescape+decompress %8.1f MB/s | frame collector %8.1f MB/s | memcpy %9.1f MB/s\n",
                name, plain.size() / 1024.0, wire.size() / 1024.0, enc, dec, collect, copy);
}

} // namespace

int main()
{
    // All four payload shapes are 1 MiB.
    const qsizetype size = 1024 * 1024;
    measure("record-like", recordLike(size));
    measure("random", randomBytes(size));
    measure("zeros", QByteArray(size, '\0'));
    measure("all 0xDE", QByteArray(size, char(0xDE)));
    return 0;
}
