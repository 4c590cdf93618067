#pragma once
// Bounded, field-by-field access to the packed little-endian records of the Qlx protocol.
// Records are never memcpy'd into structs: every field is read or written at its offset, so a
// short payload or a length byte beyond its string's width can never read or write past the
// record. Short strings are a length byte and code page 1252 characters padded to the width.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

class RecordReader
{
public:
    // Reads within [data, data + size). Reading past the end yields zeros and clears ok().
    RecordReader(const char *data, int size) : m_data(data), m_size(size) {}
    explicit RecordReader(const QByteArray &bytes) : m_data(bytes.constData()), m_size(int(bytes.size())) {}

    quint8 u8();
    quint16 u16();
    qint16 i16();
    quint32 u32();
    qint32 i32();
    qint64 i64();
    double f64();
    bool boolean() { return u8() != 0; }
    // A short string of at most maxChars characters occupying maxChars + 1 bytes. A length byte
    // larger than maxChars is clamped to it.
    QString shortString(int maxChars);
    QByteArray bytes(int n);
    void skip(int n);
    void seek(int pos) { m_pos = pos; }

    int pos() const { return m_pos; }
    int size() const { return m_size; }
    bool ok() const { return m_ok; }

private:
    bool take(int n, const char **at);
    const char *m_data;
    int m_size;
    int m_pos = 0;
    bool m_ok = true;
};

class RecordWriter
{
public:
    // A zero-filled record of exactly size bytes; writes beyond it are dropped.
    explicit RecordWriter(int size) : m_buf(size, '\0') {}

    void u8(quint8 v);
    void u16(quint16 v);
    void i16(qint16 v);
    void u32(quint32 v);
    void i32(qint32 v);
    void i64(qint64 v);
    void f64(double v);
    void boolean(bool v) { u8(v ? 1 : 0); }
    // Encoded to code page 1252 and cut to maxChars bytes; the rest of the width stays zero.
    void shortString(const QString &text, int maxChars);
    void bytes(const QByteArray &raw, int width);
    void skip(int n) { m_pos += n; }
    void seek(int pos) { m_pos = pos; }

    int pos() const { return m_pos; }
    const QByteArray &data() const { return m_buf; }

private:
    char *at(int n);
    QByteArray m_buf;
    int m_pos = 0;
};

// How many whole records of recordSize a payload holds when the header says count:
// min(count, payload / size), and never negative.
int recordCount(qint64 count, qint64 payloadSize, int recordSize);

// Reads up to count records of T from a payload. T provides `static constexpr int Size` and
// `static T read(RecordReader &)` reading exactly Size bytes.
template <class T>
QList<T> readRecords(const QByteArray &payload, qint64 count)
{
    QList<T> out;
    const int n = recordCount(count, payload.size(), T::Size);
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        RecordReader r(payload.constData() + qsizetype(i) * T::Size, T::Size);
        out.append(T::read(r));
    }
    return out;
}

// Concatenates the images of records; T provides `void write(RecordWriter &) const`.
template <class T>
QByteArray writeRecords(const QList<T> &items)
{
    QByteArray out;
    out.reserve(items.size() * T::Size);
    for (const T &item : items) {
        RecordWriter w(T::Size);
        item.write(w);
        out.append(w.data());
    }
    return out;
}
