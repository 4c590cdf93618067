#pragma once
// Builds a record's wire image by hand at the offsets of its layout, independent of the record's own
// write(). wire() is what a server might send: every byte that carries no meaning (unread bytes,
// string tails) holds garbage. clean() is the same image with those bytes zero, which is exactly
// what write() must produce.
#include "shared/cp1252.h"
#include "auction/net/qlxrecordio.h"

#include <QByteArray>
#include <QtEndian>
#include <QtTest>
#include <cstring>

class WireImage
{
public:
    explicit WireImage(int size) : m_wire(size, char(0xA5)), m_clean(size, '\0') {}

    WireImage &u8(int at, quint8 v) { return put(at, QByteArray(1, char(v))); }
    WireImage &boolean(int at, bool v) { return u8(at, v ? 1 : 0); }
    WireImage &u16(int at, quint16 v) { return put(at, le(v)); }
    WireImage &i32(int at, qint32 v) { return put(at, le(v)); }
    WireImage &f64(int at, double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        return put(at, le(bits));
    }
    // A short string of at most maxChars characters: the length byte and the characters; the tail
    // keeps its garbage on the wire and is zero in the clean image.
    WireImage &str(int at, int maxChars, const QString &text)
    {
        const QByteArray enc = cp1252::encode(text);
        Q_ASSERT(enc.size() <= maxChars);
        return put(at, char(enc.size()) + enc);
    }

    const QByteArray &wire() const { return m_wire; }
    const QByteArray &clean() const { return m_clean; }

private:
    template <class V>
    static QByteArray le(V v)
    {
        QByteArray out(sizeof(V), '\0');
        qToLittleEndian<V>(v, out.data());
        return out;
    }
    WireImage &put(int at, const QByteArray &bytes)
    {
        Q_ASSERT(at >= 0 && at + bytes.size() <= m_wire.size());
        m_wire.replace(at, bytes.size(), bytes);
        m_clean.replace(at, bytes.size(), bytes);
        return *this;
    }
    QByteArray m_wire;
    QByteArray m_clean;
};

// Reads the record from the wire image (consuming exactly its size), then writes it back and
// compares with the clean image. The caller checks the fields of *out afterwards.
template <class T>
void roundTrip(const WireImage &image, T *out)
{
    QCOMPARE(image.wire().size(), qsizetype(T::Size));
    RecordReader r(image.wire());
    *out = T::read(r);
    QCOMPARE(r.pos(), int(T::Size));
    QVERIFY(r.ok());
    RecordWriter w(T::Size);
    out->write(w);
    QCOMPARE(w.pos(), int(T::Size));
    int firstDifference = -1;
    for (int i = 0; i < T::Size && firstDifference < 0; ++i)
        if (w.data()[i] != image.clean()[i])
            firstDifference = i;
    QCOMPARE(firstDifference, -1);
}

#define ROUND_TRIP(image, record)                                                                   \
    do {                                                                                           \
        roundTrip(image, &record);                                                                 \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)
