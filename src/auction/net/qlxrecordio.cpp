/*
 * Reads and writes fixed-layout little-endian records field by field. Every reader access goes
 * through take() and every writer access through at(); each checks the span against the buffer
 * before touching memory. A failed read sets the position to the end and returns zero, so every
 * later read fails too. A failed write only moves the position. recordCount() and logBadRecord()
 * are the out-of-line helpers behind readRecords().
 */
#include "qlxrecordio.h"

#include "shared/cp1252.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

bool RecordReader::take(int n, const char **at)
{
    // Comparing m_pos with m_size - n avoids computing m_pos + n, which could overflow. Moving to
    // the end makes every later read fail as well.
    if (n < 0 || m_pos < 0 || m_pos > m_size - n) {
        m_ok = false;
        m_pos = m_size;
        return false;
    }
    *at = m_data + m_pos;
    m_pos += n;
    return true;
}

quint8 RecordReader::u8()
{
    const char *p;
    return take(1, &p) ? quint8(*p) : 0;
}

quint16 RecordReader::u16()
{
    const char *p;
    return take(2, &p) ? qFromLittleEndian<quint16>(p) : 0;
}

qint16 RecordReader::i16() { return qint16(u16()); }

quint32 RecordReader::u32()
{
    const char *p;
    return take(4, &p) ? qFromLittleEndian<quint32>(p) : 0;
}

qint32 RecordReader::i32() { return qint32(u32()); }

qint64 RecordReader::i64()
{
    const char *p;
    return take(8, &p) ? qFromLittleEndian<qint64>(p) : 0;
}

double RecordReader::f64()
{
    // The raw bits are read as an integer and then copied into a double, so any bit pattern, NaN
    // included, comes through unchanged.
    const quint64 bits = quint64(i64());
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

QString RecordReader::shortString(int maxChars)
{
    const char *p;
    // The whole width is consumed whatever the length byte says, so the next field starts at its
    // fixed offset; maxChars 51 takes 52 bytes.
    if (!take(maxChars + 1, &p))
        return QString();
    // A length byte of 200 with maxChars 51 decodes only 51 characters.
    const int len = std::min<int>(quint8(p[0]), maxChars);
    return cp1252::decode(p + 1, len);
}

QByteArray RecordReader::bytes(int n)
{
    const char *p;
    return take(n, &p) ? QByteArray(p, n) : QByteArray();
}

void RecordReader::skip(int n)
{
    const char *p;
    take(n, &p);
}

char *RecordWriter::at(int n)
{
    if (n < 0 || m_pos < 0 || m_pos > m_buf.size() - n) {
        // The position still advances past the end, so each later write also fails.
        m_pos += n;
        return nullptr;
    }
    char *p = m_buf.data() + m_pos;
    m_pos += n;
    return p;
}

void RecordWriter::u8(quint8 v)
{
    if (char *p = at(1))
        *p = char(v);
}

void RecordWriter::u16(quint16 v)
{
    if (char *p = at(2))
        qToLittleEndian<quint16>(v, p);
}

void RecordWriter::i16(qint16 v) { u16(quint16(v)); }

void RecordWriter::u32(quint32 v)
{
    if (char *p = at(4))
        qToLittleEndian<quint32>(v, p);
}

void RecordWriter::i32(qint32 v) { u32(quint32(v)); }

void RecordWriter::i64(qint64 v)
{
    if (char *p = at(8))
        qToLittleEndian<qint64>(v, p);
}

void RecordWriter::f64(double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    i64(qint64(bits));
}

void RecordWriter::shortString(const QString &text, int maxChars)
{
    char *p = at(maxChars + 1);
    if (!p)
        return;
    QByteArray enc = cp1252::encode(text);
    if (enc.size() > maxChars)
        enc.truncate(maxChars);
    p[0] = char(enc.size());
    std::memcpy(p + 1, enc.constData(), size_t(enc.size()));
}

void RecordWriter::bytes(const QByteArray &raw, int width)
{
    char *p = at(width);
    if (!p)
        return;
    // A shorter raw leaves the rest of the width zero; a longer one is cut to width.
    std::memcpy(p, raw.constData(), size_t(std::min<qsizetype>(raw.size(), width)));
}

int recordCount(qint64 count, qint64 payloadSize, int recordSize)
{
    if (count <= 0 || recordSize <= 0 || payloadSize <= 0)
        return 0;
    // With count 10, payload 250 and recordSize 30, the result is min(10, 8) = 8.
    return int(std::min<qint64>(count, payloadSize / recordSize));
}

void logBadRecord(int index, int recordSize)
{
    qWarning("Record %d of %d bytes holds a number that is not finite; the record is dropped", index,
             recordSize);
}
