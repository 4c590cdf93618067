#pragma once
// Reads single fields straight out of a record image, independently of the record readers, so
// a test can pin each field to its offset on the wire.
#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <cstring>

#include "shared/cp1252.h"

inline qint32 i32At(const QByteArray &b, int off)
{
    return qFromLittleEndian<qint32>(b.constData() + off);
}

inline double f64At(const QByteArray &b, int off)
{
    const quint64 bits = qFromLittleEndian<quint64>(b.constData() + off);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

inline quint8 u8At(const QByteArray &b, int off)
{
    return quint8(b.at(off));
}

// A short string: the length byte at off, the characters after it.
inline QString strAt(const QByteArray &b, int off)
{
    const int n = u8At(b, off);
    return cp1252::decode(b.constData() + off + 1, n);
}

template <class T>
QByteArray imageOf(const T &record)
{
    RecordWriter w(T::Size);
    record.write(w);
    return w.data();
}

template <class T>
T fromImage(const QByteArray &image)
{
    RecordReader r(image);
    return T::read(r);
}

// The reader consumes exactly the record's bytes and no more.
template <class T>
bool readsExactly(const QByteArray &image)
{
    RecordReader r(image);
    T::read(r);
    return r.ok() && r.pos() == T::Size && image.size() == T::Size;
}
