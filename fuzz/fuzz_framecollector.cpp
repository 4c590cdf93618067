// Feeds arbitrary bytes to the frame collector in chunks whose sizes come from the input itself,
// then parses every body it gives out. The collector must never give out more than its cap, and
// escaping what it gives out must reproduce a frame it accepts again.
#include "auction/net/qlxpacket.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype cap = 64 + data[0] * 4;
    QlxFrameCollector collector(cap);
    collector.setLogger([](const QString &) {});
    size_t pos = 1;
    QByteArray body;
    while (pos < size) {
        const size_t chunk = std::min<size_t>(size - pos, 1 + data[pos] % 37);
        collector.append(reinterpret_cast<const char *>(data + pos), qsizetype(chunk));
        pos += chunk;
        while (collector.next(&body)) {
            if (body.size() > cap)
                std::abort();
            QlxFrameCollector again;
            again.append(QlxEscape(body));
            QByteArray same;
            if (!again.next(&same) || same != body)
                std::abort();
            TQlxHeader header;
            QByteArray payload;
            if (QlxParseFrame(body, &header, &payload)) {
                bool ok = false;
                QlxDecompress(payload, &ok);
            }
        }
        if (collector.pendingSize() > cap)
            std::abort();
    }
    return 0;
}
