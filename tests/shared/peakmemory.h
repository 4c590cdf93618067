#pragma once
// The most resident memory the process held from a point on, for tests that show hostile input
// costs far less than any limit without timing anything: the kernel's high-water mark is reset at
// the start (clear_refs) and read at the end.
#include <QByteArray>
#include <QFile>
#include <algorithm>

namespace peakmemory {

// What a limit is multiplied by where AddressSanitizer runs: its shadow memory and the freed blocks
// it holds back make every allocation cost some times more.
// Besides, the sanitizer keeps freed blocks back from reuse up to a fixed amount (its quarantine,
// 256 MB unless set otherwise), and they stay resident: a test that allocates and frees much meets
// that amount whatever its own limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 SanitizerFactor = 4;
constexpr qint64 SanitizerHeldBackMb = 256;
#else
constexpr qint64 SanitizerFactor = 1;
constexpr qint64 SanitizerHeldBackMb = 0;
#endif

// A line of /proc/self/status in kB ("VmRSS:", "VmHWM:"), 0 when it cannot be read.
inline qint64 statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

class Meter
{
public:
    Meter()
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        m_startKb = statusKb("VmRSS:");
    }
    // Megabytes the process held at its peak since the meter was made, above what it held then.
    qint64 growthMb() const { return std::max<qint64>(0, statusKb("VmHWM:") - m_startKb) / 1024; }
    // Megabytes the process holds now above what it held when the meter was made.
    qint64 heldMb() const { return std::max<qint64>(0, statusKb("VmRSS:") - m_startKb) / 1024; }
    // Whether that stayed below limitMb (under the sanitizer SanitizerFactor times it, and what
    // it holds back).
    bool below(qint64 limitMb) const { return growthMb() < limitMb * SanitizerFactor + SanitizerHeldBackMb; }
    // Whether what is held now is below limitMb (likewise: the freed blocks the sanitizer holds
    // back are still resident).
    bool holdsBelow(qint64 limitMb) const { return heldMb() < limitMb * SanitizerFactor + SanitizerHeldBackMb; }

private:
    qint64 m_startKb;
};

} // namespace peakmemory
