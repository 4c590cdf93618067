// Reads every wire record from arbitrary bytes: short input, length bytes beyond a string's width,
// numbers that are not finite and any count in the header must stay within the payload. What was
// read writes back to an image of exactly the record's size, which reads again to the same image.
#include "auction/net/wirerecords.h"

#include <cstdint>
#include <cstdlib>

namespace {

template <class T>
void exercise(const QByteArray &payload, qint64 count)
{
    const QList<T> items = readRecords<T>(payload, count);
    if (items.size() > payload.size() / T::Size + 1)
        std::abort();
    for (const T &item : items) {
        const QByteArray image = BytesToStr(item);
        if (image.size() != T::Size)
            std::abort();
        RecordReader again(image);
        const T back = T::read(again);
        if (!again.ok() || again.pos() != T::Size || BytesToStr(back) != image)
            std::abort();
    }
    if (writeRecords(items).size() != items.size() * T::Size)
        std::abort();
    RecordReader r(payload);
    T::read(r); // a single record from a payload of any length
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The dropped-record notices would flood the fuzzer's output.
    static const bool quiet = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        return true;
    }();
    (void)quiet;

    const QByteArray in(reinterpret_cast<const char *>(data), qsizetype(size));
    TQlxHeader header;
    QByteArray payload;
    if (!QlxParseFrame(in, &header, &payload))
        payload = in;
    const qint64 count = header.Count ? header.Count : header.N1;
    AllWireRecords::forEach([&]<class T>() { exercise<T>(payload, count); });
    return 0;
}
