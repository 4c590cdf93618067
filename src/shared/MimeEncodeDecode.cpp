/*
 * Encodes bytes to Base64 by packing each 3-byte group into 24 bits and writing four 6-bit
 * alphabet indexes. Decoding goes through a 256-entry table that maps each alphabet character to
 * its index and every other byte to a marker that is skipped. Both functions size their output
 * once up front and write through a raw pointer.
 */
#include "MimeEncodeDecode.h"

#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kLineBytes = 57; // 19 groups of 3 bytes: 76 characters
constexpr unsigned char kSkip = 0xFF;

constexpr std::array<unsigned char, 256> makeDecodeTable()
{
    std::array<unsigned char, 256> table{};
    for (auto &v : table)
        v = kSkip;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
    return table;
}
constexpr auto kDecode = makeDecodeTable();

} // namespace

QByteArray Base64Encode(const QByteArray &data)
{
    const qsizetype n = data.size();
    if (n == 0)
        return {};
    // Breaks fall before every full 57-byte block except the first: 57 bytes get none and 58 get
    // one, so 58 bytes take 80 characters plus 2 for CR LF.
    const qsizetype breaks = (n - 1) / kLineBytes;
    QByteArray out(((n + 2) / 3) * 4 + 2 * breaks, Qt::Uninitialized);
    const auto *in = reinterpret_cast<const unsigned char *>(data.constData());
    char *o = out.data();
    for (qsizetype i = 0; i < n; i += 3) {
        if (i > 0 && i % kLineBytes == 0) {
            *o++ = '\r';
            *o++ = '\n';
        }
        const qsizetype left = n - i;
        const unsigned b0 = in[i], b1 = left > 1 ? in[i + 1] : 0, b2 = left > 2 ? in[i + 2] : 0;
        const unsigned group = (b0 << 16) | (b1 << 8) | b2;
        *o++ = kAlphabet[(group >> 18) & 63];
        *o++ = kAlphabet[(group >> 12) & 63];
        *o++ = left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        *o++ = left > 2 ? kAlphabet[group & 63] : '=';
    }
    Q_ASSERT(o == out.data() + out.size());
    return out;
}

QByteArray Base64Decode(const QByteArray &text)
{
    // Every four alphabet characters give three bytes, and no more characters can count than the
    // text holds, so this bound is never passed; the result is cut back to the bytes actually
    // written.
    QByteArray out(((text.size() + 3) / 4) * 3, Qt::Uninitialized);
    char *o = out.data();
    unsigned bits = 0;
    int pending = 0;
    for (const char ch : text) {
        const unsigned char v = kDecode[static_cast<unsigned char>(ch)];
        if (v == kSkip)
            continue;
        bits = (bits << 6) | v;
        if (++pending == 4) {
            *o++ = char((bits >> 16) & 0xFF);
            *o++ = char((bits >> 8) & 0xFF);
            *o++ = char(bits & 0xFF);
            bits = 0;
            pending = 0;
        }
    }
    // Three leftover characters hold 18 bits, whose top 16 are two bytes; two hold 12 bits, whose
    // top 8 are one byte; the low bits left over are padding.
    if (pending == 3) {
        *o++ = char((bits >> 10) & 0xFF);
        *o++ = char((bits >> 2) & 0xFF);
    } else if (pending == 2) {
        *o++ = char((bits >> 4) & 0xFF);
    }
    out.truncate(o - out.data());
    return out;
}
