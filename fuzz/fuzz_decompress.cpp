// Decompresses and unescapes arbitrary bytes (they must be refused or decoded, never read past),
// and checks that compressing and escaping the same bytes round-trips exactly.
#include "auction/net/qlxpacket.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray in(reinterpret_cast<const char *>(data), qsizetype(size));
    bool ok = false;
    const QByteArray out = QlxDecompress(in, &ok, 1 << 20);
    if (out.size() > (1 << 20))
        std::abort();
    QlxUnescape(in, &ok);

    const QByteArray packed = QlxCompress(in);
    if (QlxDecompress(packed, &ok) != in || !ok)
        std::abort();
    const QByteArray escaped = QlxEscape(in);
    if (escaped.chopped(1).contains(QlxFrameTerminator))
        std::abort();
    if (QlxUnescape(escaped.chopped(1), &ok) != in || !ok)
        std::abort();
    return 0;
}
