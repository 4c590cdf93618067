/*
 * Builds and parses the floor-purchase payload, which is the fixed head followed by the parti list
 * in CP1252.
 */
#include "salerecords.h"

#include "shared/cp1252.h"

QByteArray TFloorPurchaseHead::payload(qint32 buyerNo, const QString &buyerName, double price,
                                       const QString &partiList)
{
    const QByteArray list = cp1252::encode(partiList);
    TFloorPurchaseHead head;
    head.BuyerNo = buyerNo;
    head.BuyerName = buyerName;
    head.Price = price;
    // This is the byte count of the encoded list, not the number of QString characters.
    head.ListLength = qint32(list.size());
    RecordWriter w(Size);
    head.write(w);
    return w.data() + list;
}

QString TFloorPurchaseHead::partiList(const QByteArray &payload)
{
    RecordReader r(payload);
    const TFloorPurchaseHead head = read(r);
    const qsizetype available = qMax<qsizetype>(0, payload.size() - Size);
    // If ListLength is 50 but only 20 bytes follow the head, n is 20. A negative ListLength gives
    // 0.
    const qsizetype n = qBound<qsizetype>(0, qsizetype(head.ListLength), available);
    if (n == 0)
        return QString();
    return cp1252::decode(payload.constData() + Size, int(n));
}
