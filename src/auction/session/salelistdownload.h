#pragma once
// The records of the two sale-list downloads (telephone sale, opcode 112; floor sale, opcode 102),
// read once when their step arrives and kept typed, one list per known step. A step that is not
// part of the download is logged and dropped; what is kept stays under a byte budget the session
// gives, so a server that sends step after step of large payloads cannot fill the memory.
#include "saledata.h"

#include "auction/net/floorsale.h"
#include "auction/net/qlxtypes.h"
#include "auction/net/salerecords.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// The telephone records keep their whole wire images, unread bytes included, as the sale data
// keeps them.
struct TelephoneSaleRecords
{
    std::optional<TSale> sale;              // step 0; none when there is no telephone sale
    QList<TLandingImage> landings;          // step 14
    QList<TFishGroup> fishGroups;           // step 20
    QList<TSaleLineImage> saleLines;        // step 15
    QList<TPurchaseImage> purchases;        // step 16
    QList<TDetailImage> sampleDetails;      // step 17
};

struct FloorSaleRecords
{
    std::optional<TSale> sale;              // step 0; none when there is no floor sale
    QList<TParti> partis;                   // step 4
    QList<TBuyer> buyers;                   // step 5
    QList<TAvrLine> landingLines;           // step 6
    QList<TAvr> landings;                   // step 7
    QList<TIlot> containers;                // step 9
    QList<TPlaceName> places;               // step 10
    QList<TOilotRateGOLV> containerRates;   // step 13
    QList<TFishGroup> fishGroups;           // step 20
    QList<TFishName> fishNames;             // step 11
    QList<TPortName> ports;                 // step 12
    QList<TCatchMethod> catchMethods;       // step 8
};

class SaleListDownload
{
public:
    enum class Stored { Whole, Cut, UnknownStep };

    // Replaces the records of the step by those of the payload (at most count of them, and no
    // more than budget bytes of wire images together with what the other steps keep). A step
    // that is not part of the download keeps nothing. The header record of step 0 is read
    // whatever the count says.
    Stored store(int opcode, qint32 step, qint64 count, const QByteArray &payload, qint64 budget);

    static bool isKnownStep(int opcode, qint32 step);

    const TelephoneSaleRecords &telephone() const { return m_telephone; }
    const FloorSaleRecords &floor() const { return m_floor; }
    // The wire bytes of the records kept, over both downloads.
    qint64 retainedBytes() const;

private:
    TelephoneSaleRecords m_telephone;
    FloorSaleRecords m_floor;
    QHash<qint64, qint64> m_bytesByStep; // (opcode << 32 | step) -> wire bytes kept
};
