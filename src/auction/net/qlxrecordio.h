#pragma once
// Bounded, field-by-field access to the packed little-endian records of the Qlx protocol.
// Records are never memcpy'd into structs: every field is read or written at its offset, so a
// short payload or a length byte beyond its string's width can never read or write past the
// record. Short strings are a length byte and code page 1252 characters padded to the width.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <cmath>
#include <type_traits>

class RecordReader
{
public:
    // Reads within [data, data + size). Reading past the end yields zeros and clears ok().
    RecordReader(const char *data, int size) : m_data(data), m_size(size) {}
    explicit RecordReader(const QByteArray &bytes) : m_data(bytes.constData()), m_size(int(bytes.size())) {}
    // The reader keeps a pointer into the bytes: a temporary would be gone before the first read.
    explicit RecordReader(QByteArray &&) = delete;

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
    // Marks what was read as unusable (a value no record may hold); ok() stays false.
    void reject() { m_ok = false; }

    int pos() const { return m_pos; }
    int size() const { return m_size; }
    // False once a read went past the end or a value was rejected.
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

// A record describes its image once, in wire order, with a static member template
//
//     template <class IO> static constexpr void fields(IO &io)
//     {
//         io.field(&TSale::SaleId);        // an integer, a Boolean (1 byte) or a Double
//         io.text(&TOUser::Name1, 51);     // a short string of at most 51 characters
//         io.skip(1);                      // bytes nobody reads, written as zeros
//         io.unreadNumber(&TLotInfo::ResultTime); // a Double the client sets itself or never uses
//     }
//
// and the same list is walked by the three kinds below: one reads a record, one writes its
// zero-filled image and one counts its width. Fields are named by member pointers so that the
// width can be counted at compile time without an object.

// The wire width of a field of type V: its own size, a Boolean one byte.
template <class V>
constexpr int wireFieldWidth()
{
    static_assert(std::is_same_v<V, bool> || std::is_same_v<V, double> || std::is_integral_v<V>,
                  "a wire field is an integer, a Boolean or a Double");
    return std::is_same_v<V, bool> ? 1 : int(sizeof(V));
}

// Counts the width of a field list.
class RecordSizer
{
public:
    template <class C, class V>
    constexpr void field(V C::*)
    {
        m_size += wireFieldWidth<V>();
    }
    template <class C>
    constexpr void unreadNumber(double C::*)
    {
        m_size += wireFieldWidth<double>();
    }
    template <class C>
    constexpr void text(QString C::*, int maxChars)
    {
        m_size += maxChars + 1;
    }
    constexpr void skip(int n) { m_size += n; }
    constexpr int size() const { return m_size; }

private:
    int m_size = 0;
};

// Fills a record from a reader. A Double that is not finite (NaN, an infinity) makes the whole
// record bad: no price, quantity or date can be one, and letting it through would show "NAN" or
// poison every sum it enters. The reader's ok() turns false, exactly as for a short record.
// A Double the client sets itself or never uses (unreadNumber) cannot spoil the record: one that
// is not finite is read as 0, "not set", so it can neither show nor go back to the server.
template <class T>
class RecordFieldReader
{
public:
    RecordFieldReader(RecordReader &reader, T &record) : m_r(reader), m_rec(record) {}

    template <class V>
    void field(V T::*member)
    {
        V &v = m_rec.*member;
        if constexpr (std::is_same_v<V, bool>) {
            v = m_r.boolean();
        } else if constexpr (std::is_same_v<V, double>) {
            v = m_r.f64();
            if (!std::isfinite(v))
                m_r.reject();
        } else if constexpr (std::is_same_v<V, quint8>) {
            v = m_r.u8();
        } else if constexpr (std::is_same_v<V, quint16>) {
            v = m_r.u16();
        } else if constexpr (std::is_same_v<V, qint16>) {
            v = m_r.i16();
        } else if constexpr (std::is_same_v<V, quint32>) {
            v = m_r.u32();
        } else if constexpr (std::is_same_v<V, qint32>) {
            v = m_r.i32();
        } else {
            static_assert(std::is_same_v<V, qint64>, "no reader for this wire field type");
            v = m_r.i64();
        }
    }
    void unreadNumber(double T::*member)
    {
        const double v = m_r.f64();
        m_rec.*member = std::isfinite(v) ? v : 0;
    }
    void text(QString T::*member, int maxChars) { m_rec.*member = m_r.shortString(maxChars); }
    void skip(int n) { m_r.skip(n); }

private:
    RecordReader &m_r;
    T &m_rec;
};

// Writes a record's fields into a zero-filled image; skipped bytes stay zero.
template <class T>
class RecordFieldWriter
{
public:
    RecordFieldWriter(RecordWriter &writer, const T &record) : m_w(writer), m_rec(record) {}

    template <class V>
    void field(V T::*member)
    {
        const V v = m_rec.*member;
        if constexpr (std::is_same_v<V, bool>) {
            m_w.boolean(v);
        } else if constexpr (std::is_same_v<V, double>) {
            m_w.f64(v);
        } else if constexpr (std::is_same_v<V, quint8>) {
            m_w.u8(v);
        } else if constexpr (std::is_same_v<V, quint16>) {
            m_w.u16(v);
        } else if constexpr (std::is_same_v<V, qint16>) {
            m_w.i16(v);
        } else if constexpr (std::is_same_v<V, quint32>) {
            m_w.u32(v);
        } else if constexpr (std::is_same_v<V, qint32>) {
            m_w.i32(v);
        } else {
            static_assert(std::is_same_v<V, qint64>, "no writer for this wire field type");
            m_w.i64(v);
        }
    }
    void unreadNumber(double T::*member) { field(member); }
    void text(QString T::*member, int maxChars) { m_w.shortString(m_rec.*member, maxChars); }
    void skip(int n) { m_w.skip(n); }

private:
    RecordWriter &m_w;
    const T &m_rec;
};

// The width of T's field list, a constant expression.
template <class T>
constexpr int fieldsWidth()
{
    RecordSizer sizer;
    T::fields(sizer);
    return sizer.size();
}

// Reads T's fields in order; r.ok() tells whether the record is whole and sound.
template <class T>
T readFields(RecordReader &r)
{
    T record;
    RecordFieldReader<T> io(r, record);
    T::fields(io);
    return record;
}

template <class T>
void writeFields(RecordWriter &w, const T &record)
{
    RecordFieldWriter<T> io(w, record);
    T::fields(io);
}

// How many whole records of recordSize a payload holds when the header says count:
// min(count, payload / size), and never negative.
int recordCount(qint64 count, qint64 payloadSize, int recordSize);

// Logs a record dropped for a value it cannot hold (qWarning, as the other wire-layer notices).
void logBadRecord(int index, int recordSize);

// Reads up to count records of T from a payload. T provides `static constexpr int Size` and
// `static T read(RecordReader &)` reading exactly Size bytes. A record the reader rejects (a
// number that is not finite) is dropped with a log line; the records around it are kept.
template <class T>
QList<T> readRecords(const QByteArray &payload, qint64 count)
{
    QList<T> out;
    const int n = recordCount(count, payload.size(), T::Size);
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        RecordReader r(payload.constData() + qsizetype(i) * T::Size, T::Size);
        T record = T::read(r);
        if (r.ok())
            out.append(std::move(record));
        else
            logBadRecord(i, T::Size);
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
