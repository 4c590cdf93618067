// Reads every wire record from arbitrary bytes: short input, length bytes beyond a string's width
// and any count in the header must stay within the payload. Writing what was read must give an
// image of exactly the record's size.
#include "auction/net/qlxpacket.h"

// The application's records, where this tree has them.
#if __has_include("qlxtypes.h") && __has_include("buyerkeys.h") && __has_include("floorsale.h") && __has_include("lotrecords.h")
#include "auction/net/buyerkeys.h"
#include "auction/net/floorsale.h"
#include "auction/net/lotrecords.h"
#include "auction/net/qlxtypes.h"
#define FUZZ_APPLICATION_RECORDS 1
#endif

#include <cstdint>
#include <cstdlib>

namespace {

template <class T>
void exercise(const QByteArray &payload, qint64 count)
{
    const QList<T> items = readRecords<T>(payload, count);
    if (items.size() > payload.size() / T::Size + 1)
        std::abort();
    for (const T &item : items)
        if (BytesToStr(item).size() != T::Size)
            std::abort();
    if (writeRecords(items).size() != items.size() * T::Size)
        std::abort();
    RecordReader r(payload);
    T::read(r); // a single record from a payload of any length
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray in(reinterpret_cast<const char *>(data), qsizetype(size));
    TQlxHeader header;
    QByteArray payload;
    if (!QlxParseFrame(in, &header, &payload))
        payload = in;
    const qint64 count = header.Count ? header.Count : header.N1;
    exercise<TQlxHeader>(payload, count);
    exercise<TQlxVersion>(payload, count);
#ifdef FUZZ_APPLICATION_RECORDS
    exercise<TOUser>(payload, count);
    exercise<TSale>(payload, count);
    exercise<TOBuyerCredit>(payload, count);
    exercise<TDayPurchase>(payload, count);
    exercise<TKeypariNrSkipaNr>(payload, count);
    exercise<TBuyerKey>(payload, count);
    exercise<TBuyerLock>(payload, count);
    exercise<TAvrLine>(payload, count);
    exercise<TParti>(payload, count);
    exercise<TAvr>(payload, count);
    exercise<TBuyer>(payload, count);
    exercise<TCatchMethod>(payload, count);
    exercise<TIlot>(payload, count);
    exercise<TPlaceName>(payload, count);
    exercise<TFishName>(payload, count);
    exercise<TPortName>(payload, count);
    exercise<TFishGroup>(payload, count);
    exercise<TOilotRateGOLV>(payload, count);
    exercise<TLotInfo>(payload, count);
    exercise<TAuctionUser>(payload, count);
    exercise<TIntervallPrice>(payload, count);
#endif
    return 0;
}
