/*
 * Moves Qlx frames between byte streams and records. To send, a header from MakeHeader goes to
 * QlxBuildFrame, which fills in DataLen, puts the header bytes before the payload and escapes the
 * whole, closing it with a terminator. To receive, QlxFrameCollector takes raw bytes in chunks of
 * any size, undoes the escaping and queues each complete body; next hands the bodies out in order,
 * and QlxParseFrame splits each into header and payload. QlxCompress and QlxDecompress form a
 * separate run-length pair for payloads.
 */
#include "qlxpacket.h"

#include <QDebug>
#include <algorithm>
#include <cstring>

QByteArray TQlxHeader::toBytes() const { return BytesToStr(*this); }

TQlxHeader TQlxHeader::fromBytes(const QByteArray &bytes)
{
    // Caps the reader at Size bytes so that the payload bytes following the header in a frame body
    // are not read as header.
    RecordReader r(bytes.constData(), int(std::min<qsizetype>(bytes.size(), Size)));
    return read(r);
}

QByteArray TQlxVersion::toBytes() const { return BytesToStr(*this); }

TQlxVersion TQlxVersion::fromBytes(const QByteArray &bytes)
{
    RecordReader r(bytes.constData(), int(std::min<qsizetype>(bytes.size(), Size)));
    return read(r);
}

// DataLen keeps its default here; QlxBuildFrame sets it from the payload.
TQlxHeader MakeHeader(quint16 opcode, quint16 count, qint32 n1, qint32 n2)
{
    TQlxHeader h;
    h.Opcode = opcode;
    h.Count = count;
    h.N1 = n1;
    h.N2 = n2;
    return h;
}

QByteArray BytesToStr(const RecordWriter &image) { return image.data(); }

// A negative n yields an empty array, because left(0) is empty and nothing is padded.
QByteArray BytesToStr(const QByteArray &image, int n)
{
    // Exactly n bytes: an image shorter than n is padded with zeros rather than read past.
    QByteArray out = image.left(std::max(n, 0));
    if (out.size() < n)
        out.append(n - out.size(), '\0');
    return out;
}

void InitQlxVersion(TQlxVersion &version)
{
    version.Version = QlxProtocolVersion;
    version.ProtocolName = QStringLiteral("Qlx2 ");
    version.SystemVersion = QStringLiteral("p2.2.2");
    version.BuildDate = QStringLiteral("03-07-2002");
    version.Description = QStringLiteral("Qlx2  protocol (system p2.2.2 build date 03-07-2002)");
}

QByteArray QlxCompress(const QByteArray &payload)
{
    const auto *in = reinterpret_cast<const unsigned char *>(payload.constData());
    const qsizetype n = payload.size();
    // Worst case: every byte a single 0xDE, two bytes each.
    QByteArray out(n * 2, Qt::Uninitialized);
    char *o = out.data();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = in[i];
        qsizetype run = 1;
        // A run ends at 254 bytes, at the end of the input, or at a different byte; for example,
        // 300 equal bytes become runs of 254 and 46.
        while (run < 254 && i + run < n && in[i + run] == b)
            ++run;
        // From three repeats on, the run is stored as marker, count and byte, which takes three
        // bytes whatever its length.
        if (run >= 3) {
            *o++ = QlxRunMarker;
            *o++ = char(run);
            *o++ = char(b);
        } else if (b == 0xDE) {
            *o++ = QlxRunMarker;
            *o++ = char(run);
        } else {
            *o++ = char(b);
            // Two equal plain bytes are copied as they are, which is shorter than a three-byte
            // run.
            if (run == 2)
                *o++ = char(b);
        }
        i += run;
    }
    // Trims the buffer to the bytes actually written.
    out.truncate(o - out.constData());
    return out;
}

QByteArray QlxDecompress(const QByteArray &compressed, bool *ok, qsizetype maxSize)
{
    const auto *in = reinterpret_cast<const unsigned char *>(compressed.constData());
    const qsizetype n = compressed.size();
    QByteArray out;
    // This is only a first guess; the output may grow past it, up to maxSize.
    out.reserve(std::min(n * 2, maxSize));
    auto fail = [&]() {
        if (ok)
            *ok = false;
        return QByteArray();
    };
    qsizetype i = 0;
    while (i < n) {
        if (in[i] != 0xDE) {
            // Copy the whole stretch up to the next marker at once.
            const void *m = std::memchr(in + i, 0xDE, size_t(n - i));
            const qsizetype end = m ? static_cast<const unsigned char *>(m) - in : n;
            // Each append is checked against maxSize before it happens, so a short input claiming
            // huge runs fails instead of allocating.
            if (out.size() + (end - i) > maxSize)
                return fail();
            out.append(reinterpret_cast<const char *>(in + i), end - i);
            i = end;
            continue;
        }
        ++i;
        if (i >= n) // a final DE without its count
            return fail();
        const unsigned char c = in[i++];
        // Counts 1 and 2 stand for that many marker bytes and carry no byte to repeat, matching
        // what QlxCompress writes for a lone or doubled 0xDE.
        if (c == 1 || c == 2) {
            if (out.size() + c > maxSize)
                return fail();
            out.append(qsizetype(c), QlxRunMarker);
            continue;
        }
        if (i >= n) // DE C without the byte to repeat
            return fail();
        const char v = char(in[i++]);
        // For example, with maxSize 100 and 98 bytes already out, the sequence DE 05 'x' fails; a
        // count of 0 consumes its byte and adds nothing.
        if (out.size() + c > maxSize)
            return fail();
        out.append(qsizetype(c), v);
    }
    if (ok)
        *ok = true;
    return out;
}

QByteArray QlxEscape(const QByteArray &bytes)
{
    const char *in = bytes.constData();
    const qsizetype n = bytes.size();
    QByteArray out;
    out.reserve(n + n / 8 + 2);
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char b = in[i];
        // Each escape or terminator byte becomes the escape byte followed by the byte with its top
        // bit set; the receiving side clears that bit again.
        if (b == QlxEscapeByte || b == QlxFrameTerminator) {
            // The plain stretch since the last special byte is copied in one piece.
            out.append(in + start, i - start);
            out.append(QlxEscapeByte);
            out.append(char(quint8(b) | 0x80));
            start = i + 1;
        }
    }
    out.append(in + start, n - start);
    // Every frame ends with the terminator, which is what the collector splits the stream on.
    out.append(QlxFrameTerminator);
    return out;
}

namespace {

// The length of the stretch from p that holds neither the escape byte nor the terminator.
qsizetype plainStretch(const char *p, qsizetype n)
{
    qsizetype i = 0;
    while (i < n && p[i] != QlxEscapeByte && p[i] != QlxFrameTerminator)
        ++i;
    return i;
}

} // namespace

QByteArray QlxUnescape(const QByteArray &body, bool *ok)
{
    const char *in = body.constData();
    const qsizetype n = body.size();
    QByteArray out;
    out.reserve(n);
    for (qsizetype i = 0; i < n;) {
        const qsizetype plain = plainStretch(in + i, n - i);
        out.append(in + i, plain);
        i += plain;
        if (i >= n)
            break;
        if (in[i] == QlxEscapeByte) {
            // An escape byte at the very end has nothing to undo, so the whole body is rejected
            // and ok is set to false.
            if (i + 1 >= n) {
                if (ok)
                    *ok = false;
                return QByteArray();
            }
            out.append(char(quint8(in[i + 1]) & 0x7F));
            i += 2;
        } else {
            ++i; // a bare terminator carries nothing
        }
    }
    if (ok)
        *ok = true;
    return out;
}

QByteArray QlxBuildFrame(const TQlxHeader &header, const QByteArray &payload)
{
    TQlxHeader h = header;
    // Any DataLen the caller set is overwritten with the real payload size.
    h.DataLen = qint32(payload.size());
    return QlxEscape(h.toBytes() + payload);
}

bool QlxParseFrame(const QByteArray &body, TQlxHeader *header, QByteArray *payload)
{
    // A body shorter than the header is rejected; an empty body, as produced by two terminators in
    // a row, fails here.
    if (body.size() < TQlxHeader::Size)
        return false;
    if (header)
        *header = TQlxHeader::fromBytes(body);
    // The payload is every byte after the header.
    if (payload)
        *payload = body.mid(TQlxHeader::Size);
    return true;
}

QlxFrameCollector::QlxFrameCollector(qsizetype maxBodySize) : m_max(maxBodySize) {}

// The state survives between calls: m_partial holds the body so far, m_escape remembers an escape
// byte that ended the previous chunk, and m_skipping discards input up to the next terminator
// after an overflow.
void QlxFrameCollector::append(const char *data, qsizetype size)
{
    for (qsizetype i = 0; i < size;) {
        if (m_skipping) {
            const void *t = std::memchr(data + i, QlxFrameTerminator, size_t(size - i));
            if (!t)
                return;
            // Resumes just past the terminator, so the next byte starts a fresh frame.
            i = static_cast<const char *>(t) - data + 1;
            m_skipping = false;
            continue;
        }
        if (!m_escape) {
            // For example, with m_max 10 and 8 bytes held, room is 3; if all 3 are plain bytes,
            // the body reaches 11 and overflows without copying further.
            const qsizetype room = m_max - m_partial.size() + 1; // one past the cap is enough to know
            const qsizetype plain = plainStretch(data + i, std::min(size - i, std::max<qsizetype>(room, 0)));
            m_partial.append(data + i, plain);
            i += plain;
            if (m_partial.size() > m_max) {
                overflow();
                continue;
            }
            if (i >= size)
                break;
        }
        const char b = data[i++];
        if (m_escape) {
            m_escape = false;
            // A terminator right after an escape byte ends the frame as broken; the body is
            // dropped and the terminator is consumed.
            if (b == QlxFrameTerminator) {
                m_partial.clear();
                drop(QStringLiteral("frame body ends in a bare escape byte"));
                continue;
            }
            m_partial.append(char(quint8(b) & 0x7F));
        } else if (b == QlxEscapeByte) {
            m_escape = true;
            continue;
        } else if (b == QlxFrameTerminator) {
            // An empty body is queued as well; QlxParseFrame rejects it later.
            m_ready.push_back(std::move(m_partial));
            m_partial = QByteArray();
            continue;
        } else {
            m_partial.append(b); // plain bytes normally went with their stretch above
        }
        // A single escaped or plain byte can also push the body past the cap.
        if (m_partial.size() > m_max)
            overflow();
    }
}

void QlxFrameCollector::overflow()
{
    m_partial = QByteArray();
    // The escape flag is cleared so that it does not apply to the first byte after the skip.
    m_escape = false;
    m_skipping = true;
    drop(QStringLiteral("frame exceeds %1 bytes; skipping to the next terminator").arg(m_max));
}

bool QlxFrameCollector::next(QByteArray *body)
{
    if (m_ready.empty())
        return false;
    // Bodies come out in the order they were completed; passing a null body discards the front
    // one.
    if (body)
        *body = std::move(m_ready.front());
    m_ready.pop_front();
    return true;
}

// m_dropped is kept, so the count of dropped frames survives a clear.
void QlxFrameCollector::clear()
{
    m_partial = QByteArray();
    m_ready.clear();
    m_escape = false;
    m_skipping = false;
}

void QlxFrameCollector::drop(const QString &why)
{
    // Each drop is counted and then reported to m_logger when one is set, otherwise to qWarning.
    ++m_dropped;
    const QString line = QStringLiteral("Qlx frame dropped: ") + why;
    if (m_logger)
        m_logger(line);
    else
        qWarning().noquote() << line;
}
