#pragma once
// The day's sale data: the telephone sale (landings owning their lines, lines owning their
// purchases and sample details), the floor sale lists, and the single-record updates the server
// sends between downloads (opcode 335).
//
// Every telephone object keeps the whole image it arrived in, unread bytes included, so a record
// written back is the record received. Objects are owned through unique_ptr and never move; a
// child's pointer to its owner is safe because the owner destroys its children. Anything that
// refers across lists (the merged list, tree rows, the stop price) holds a line's Key, a serial
// number never reused in the run, and looks the line up again: after a removal it finds nothing
// instead of a freed object.
#include "auction/net/floorsale.h"
#include "auction/net/qlxpacket.h"
#include "auction/net/qlxtypes.h"
#include "auction/net/salerecords.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVarLengthArray>
#include <array>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// A record as received: its fields and its whole image (exactly Rec::Size bytes).
template <class Rec>
struct WireImage
{
    Rec Fields;
    QByteArray Bytes;

    // The first Rec::Size bytes of data; none when they are fewer or hold a value no record may
    // hold (a number that is not finite).
    static std::optional<WireImage> parse(const char *data, qsizetype size)
    {
        if (size < Rec::Size)
            return std::nullopt;
        RecordReader r(data, Rec::Size);
        WireImage image{Rec::read(r), QByteArray(data, Rec::Size)};
        if (!r.ok())
            return std::nullopt;
        return image;
    }
    static std::optional<WireImage> parse(const QByteArray &bytes)
    {
        return parse(bytes.constData(), bytes.size());
    }
    // The zero-filled image of the fields, for records made here (tests, the purchase of 334).
    static WireImage of(const Rec &fields)
    {
        RecordWriter w(Rec::Size);
        fields.write(w);
        return WireImage{fields, w.data()};
    }
};

using TLandingImage = WireImage<TTLFLandingRec>;
using TSaleLineImage = WireImage<TTLFSaleLineRec>;
using TPurchaseImage = WireImage<TTLFPurchaseRec>;
using TDetailImage = WireImage<TStikkDetailsRec>;

class TTLFLanding;
class TTLFSaleLine;
class TTLFLandingList;

// A buyer's purchase of a telephone sale line.
class TTLFPurchase
{
public:
    TTLFPurchase(const TPurchaseImage &image, TTLFSaleLine *line) : m_image(image), m_line(line) {}
    TTLFPurchase(const TTLFPurchase &) = delete;
    TTLFPurchase &operator=(const TTLFPurchase &) = delete;

    qint32 LineId() const { return m_image.Fields.LineId; }
    qint32 Id() const { return m_image.Fields.Id; }
    qint32 BuyerNo() const { return m_image.Fields.BuyerNo; }
    QString BuyerName() const { return m_image.Fields.BuyerName; }
    // A name longer than 51 characters is cut to 51.
    void SetBuyerName(const QString &name);
    double Qty() const { return m_image.Fields.Qty; }
    double Price() const { return m_image.Fields.Price; }
    double BasePrice() const { return m_image.Fields.BasePrice; }
    // A change of opcode 334: the new buyer (name cut to 51), quantity, price and base price.
    void TakeChange(const TTLFPurchaseUpdate &change);

    TTLFSaleLine *Line() const { return m_line; }
    const TTLFPurchaseRec &Fields() const { return m_image.Fields; }
    const QByteArray &Image() const { return m_image.Bytes; }

    // The purchase a new-purchase update of opcode 334 describes, as a telephone record.
    static TPurchaseImage FromUpdate(const TTLFPurchaseUpdate &update);

private:
    friend class TTLFLandingList;
    void setFields(const TTLFPurchaseRec &fields);
    TPurchaseImage m_image;
    TTLFSaleLine *m_line;
    quint64 m_order = 0; // its place among its line's purchases, as the list stamped it
};

// One species' share of a sampled line.
class TStikkDetails
{
public:
    TStikkDetails(const TDetailImage &image, TTLFSaleLine *line) : m_image(image), m_line(line) {}
    TStikkDetails(const TStikkDetails &) = delete;
    TStikkDetails &operator=(const TStikkDetails &) = delete;

    qint32 Id() const { return m_image.Fields.Id; }
    qint32 LineId() const { return m_image.Fields.LineId; }
    qint32 FishId() const { return m_image.Fields.FishId; }
    QString FishName() const { return m_image.Fields.FishName; }
    double Qty() const { return m_image.Fields.Qty; }
    double Percent() const { return m_image.Fields.Percent; }
    double PriceAdd() const { return m_image.Fields.PriceAdd; }

    TTLFSaleLine *Line() const { return m_line; }
    const TStikkDetailsRec &Fields() const { return m_image.Fields; }
    const QByteArray &Image() const { return m_image.Bytes; }

private:
    friend class TTLFLandingList;
    TDetailImage m_image;
    TTLFSaleLine *m_line;
    quint64 m_order = 0;
};

// A sale line of a landing, owning its purchases and sample details.
class TTLFSaleLine
{
public:
    TTLFSaleLine(const TSaleLineImage &image, TTLFLanding *landing, quint64 key)
        : m_landing(landing), m_key(key), m_image(image)
    {
    }
    TTLFSaleLine(const TTLFSaleLine &) = delete;
    TTLFSaleLine &operator=(const TTLFSaleLine &) = delete;

    qint32 Id() const { return m_image.Fields.Id; }
    qint32 FishId() const { return m_image.Fields.FishId; }
    QString FishName() const { return m_image.Fields.FishName; }
    qint32 FishGroupId() const { return m_image.Fields.FishGroupId; }
    bool MainSpecies() const { return m_image.Fields.MainSpecies; }
    double MinPrice() const { return m_image.Fields.MinPrice; }
    QString LineRemark() const { return m_image.Fields.LineRemark; }
    bool Sampled() const { return m_image.Fields.Sampled; }
    double Qty() const { return m_image.Fields.Qty; }
    qint32 LandingId() const { return m_image.Fields.LandingId; }
    qint32 LineNo() const { return m_image.Fields.LineNo; }

    // Kr: the sum of Qty x Price over the purchases.
    double SoldAmount() const;
    double SoldQty() const;
    // Qty - SoldQty ("Kg eftir").
    double Remaining() const { return Qty() - SoldQty(); }
    // SoldAmount / SoldQty, 0 when nothing is sold ("Fingin MP").
    double AvgPrice() const;
    // AvgPrice - MinPrice ("Status MP").
    double PriceStatus() const { return AvgPrice() - MinPrice(); }
    bool HasBuyer(qint32 buyerNo) const;

    TTLFLanding *Landing() const { return m_landing; }
    const std::vector<std::unique_ptr<TTLFPurchase>> &Purchases() const { return m_purchases; }
    const std::vector<std::unique_ptr<TStikkDetails>> &Details() const { return m_details; }
    // Never reused in the run: what a reference from another list holds.
    quint64 Key() const { return m_key; }
    const TTLFSaleLineRec &Fields() const { return m_image.Fields; }
    const QByteArray &Image() const { return m_image.Bytes; }

private:
    friend class TTLFLandingList;
    // What the sums walking thousands of lines touch comes first (the landing, the purchases, the
    // first fields of the record), so that it shares a cache line; the details come last.
    TTLFLanding *m_landing;
    quint64 m_key;
    quint64 m_order = 0; // its place among its landing's lines
    std::vector<std::unique_ptr<TTLFPurchase>> m_purchases;
    TSaleLineImage m_image;
    std::vector<std::unique_ptr<TStikkDetails>> m_details;
};

// A landing of the telephone sale, owning its lines in arrival order.
class TTLFLanding
{
public:
    explicit TTLFLanding(const TLandingImage &image) : m_image(image) {}
    TTLFLanding(const TTLFLanding &) = delete;
    TTLFLanding &operator=(const TTLFLanding &) = delete;

    qint32 Id() const { return m_image.Fields.Id; }
    double LandingTime() const { return m_image.Fields.LandingTime; }
    double FishingStart() const { return m_image.Fields.FishingStart; }
    double FishingEnd() const { return m_image.Fields.FishingEnd; }
    QString MainRemark() const { return m_image.Fields.MainRemark; }
    qint32 SortNo() const { return m_image.Fields.SortNo; }
    bool Cancelled() const { return m_image.Fields.Cancelled; }
    QString LandingPlace() const { return m_image.Fields.LandingPlace; }
    QString CatchMethod() const { return m_image.Fields.CatchMethod; }
    qint32 SellerNo() const { return m_image.Fields.SellerNo; }
    QString VesselName() const { return m_image.Fields.VesselName; }
    QString VesselCode() const { return m_image.Fields.VesselCode; }
    qint32 PlaceId() const { return m_image.Fields.PlaceId; }
    QString PlaceName() const { return m_image.Fields.PlaceName; }
    qint32 SortGroup() const { return m_image.Fields.SortGroup; }

    // "<vessel name> - <vessel code>", each trimmed.
    QString Caption() const;
    // The lines with MainSpecies set, in line order; valid until the landing changes.
    QList<const TTLFSaleLine *> MainLines() const;
    int MainLineCount() const;
    double MainQty() const;
    double MainSoldAmount() const;
    double MainSoldQty() const;
    double MainRemaining() const;
    // MainSoldAmount / MainQty: divided by the quantity offered, not sold; 0 when nothing is offered.
    double MainAvgPrice() const;
    // The quantity-weighted minimum price of the main lines; 0 when nothing is offered.
    double MainMinPrice() const;
    // MainAvgPrice - MainMinPrice ("Status MP+").
    double MainPriceStatus() const { return MainAvgPrice() - MainMinPrice(); }

    const std::vector<std::unique_ptr<TTLFSaleLine>> &Lines() const { return m_lines; }
    const TTLFLandingRec &Fields() const { return m_image.Fields; }
    const QByteArray &Image() const { return m_image.Bytes; }

private:
    friend class TTLFLandingList;
    TLandingImage m_image;
    quint64 m_order = 0; // its place in the list
    std::vector<std::unique_ptr<TTLFSaleLine>> m_lines;
};

// The telephone sale: the owning list of landings, with the lookups by id that the downloads and
// updates use. A lookup by id finds the first object in list order (landing by landing, line by
// line), as a scan would, but through an index so that a day of thousands of lines loads in
// linear time. Ids are unique in a sound list; a server that repeats one (thousands of lines with
// one id) is an anomaly that is logged, and the lookup still costs the same: every object is
// stamped with a rising number as it is added, objects are only ever appended to their owner and
// never move, so the stamps give list order without walking the list, and each id's entries are
// kept in that order. All changes go through this class so that the index stays true.
class TTLFLandingList
{
public:
    TTLFLandingList();
    TTLFLandingList(const TTLFLandingList &) = delete;
    TTLFLandingList &operator=(const TTLFLandingList &) = delete;

    int Count() const { return int(m_landings.size()); }
    TTLFLanding &Items(int index) const { return *m_landings.at(size_t(index)); }
    const std::vector<std::unique_ptr<TTLFLanding>> &Landings() const { return m_landings; }
    void Clear();

    // While one lives, objects added with an id that is taken already are counted, and logged in one
    // line when it ends (a download's records); otherwise each is logged as it comes.
    class RepeatCounter
    {
    public:
        RepeatCounter(TTLFLandingList &list, const char *what);
        ~RepeatCounter();
        RepeatCounter(const RepeatCounter &) = delete;
        RepeatCounter &operator=(const RepeatCounter &) = delete;

    private:
        TTLFLandingList &m_list;
        const char *m_what;
        int m_count = 0;
    };

    // Appends a landing (a repeated id is logged; the first one stays the one found).
    TTLFLanding &AddLanding(const TLandingImage &image);
    // Appends to the first landing with the record's LandingId; none (dropped) when there is none.
    TTLFSaleLine *AddLine(const TSaleLineImage &image);
    // Append to the first line with the record's LineId; none (dropped) when there is none, and
    // for a purchase whose quantity or price is beyond any sale (logged).
    TTLFPurchase *AddPurchase(const TPurchaseImage &image);
    TStikkDetails *AddDetail(const TDetailImage &image);

    // The download steps 14 to 17: count records of the payload, each added as above. Records
    // whose parent is missing are dropped with a log line. Returns how many were kept.
    int AddLandings(const QByteArray &payload, qint64 count);
    int AddLines(const QByteArray &payload, qint64 count);
    int AddPurchases(const QByteArray &payload, qint64 count);
    int AddDetails(const QByteArray &payload, qint64 count);

    TTLFLanding *FindLanding(qint32 id) const;
    TTLFSaleLine *FindLine(qint32 id) const;
    TTLFPurchase *FindPurchase(qint32 id) const;
    TStikkDetails *FindDetail(qint32 id) const;
    // The line with this Key, none when it was removed or belongs to another list.
    TTLFSaleLine *LineByKey(quint64 key) const;

    // Each frees the object with everything it owns; a null argument changes nothing.
    void RemoveLanding(TTLFLanding *landing);
    void RemoveLine(TTLFSaleLine *line);
    void RemovePurchase(TTLFPurchase *purchase);
    void RemoveDetail(TStikkDetails *detail);

    // The object takes the new image whole; it stays where it is and keeps what it owns.
    void ReplaceLanding(TTLFLanding *landing, const TLandingImage &image);
    void ReplaceLine(TTLFSaleLine *line, const TSaleLineImage &image);
    void ReplaceDetail(TStikkDetails *detail, const TDetailImage &image);

private:
    template <class T>
    struct IdIndex
    {
        // Ids are unique in a sound list, so one entry is kept in place, without an allocation.
        // The entries of one id are in list order, the first in front.
        std::unordered_map<qint32, QVarLengthArray<T *, 1>> byId;
        // False when the id was taken already (a repeated id: the earlier object stays the one found).
        bool add(qint32 id, T *item);
        void remove(qint32 id, T *item);
        void clear() { byId.clear(); }
        T *first(qint32 id) const;
    };

    // Where an object stands in list order: its landing's stamp, its line's, its own.
    using Place = std::array<quint64, 3>;
    static Place place(const TTLFLanding *landing) { return {landing->m_order, 0, 0}; }
    static Place place(const TTLFSaleLine *line) { return {line->m_landing->m_order, line->m_order, 0}; }
    static Place place(const TTLFPurchase *p) { return {p->m_line->m_landing->m_order, p->m_line->m_order, p->m_order}; }
    static Place place(const TStikkDetails *d) { return {d->m_line->m_landing->m_order, d->m_line->m_order, d->m_order}; }

    // Records a repeated id: one log line for a single object, a count for a download step.
    void repeatedId(const char *what, qint32 id);
    void forget(TTLFSaleLine *line);

    std::vector<std::unique_ptr<TTLFLanding>> m_landings;
    IdIndex<TTLFLanding> m_landingIndex;
    IdIndex<TTLFSaleLine> m_lineIndex;
    IdIndex<TTLFPurchase> m_purchaseIndex;
    IdIndex<TStikkDetails> m_detailIndex;
    // Line keys: this list's serial number in the high half, a count of the lines it ever added
    // in the low half; the lines since the last Clear by that count, a removed one as null.
    quint64 m_serial;
    quint32 m_lastLocalKey = 0;
    quint32 m_firstLocalKey = 1;
    std::vector<TTLFSaleLine *> m_lineByKey;
    quint64 m_lastOrder = 0;
    // While a download step adds its records, repeated ids are counted instead of logged one by one.
    int *m_repeatCount = nullptr;
};

// Kilograms and kroner of one sale line or purchase: finite and within a billion either way. A
// figure beyond that is no fish sale but a bad record, and sums of such figures would overflow.
inline constexpr double MaxSaleFigure = 1e9;
bool SaneSaleFigure(double value);

// Opcode 335: the header's Count names the kind (14 landing, 15 sale line, 16 purchase, 17 sample
// detail), N1 the action (0 delete the one whose Id is N2, 1 add, 2 change the one with the
// record's Id). The record is the one at the start of the payload; the delete needs none. An id
// that names nothing, a record whose parent is missing, an unknown action and a short or bad
// record are logged and change nothing. Each returns whether the list changed.
bool ApplyLandingUpdate(TTLFLandingList &landings, qint32 action, qint32 id,
                        const std::optional<TLandingImage> &record);
bool ApplySaleLineUpdate(TTLFLandingList &landings, qint32 action, qint32 id,
                         const std::optional<TSaleLineImage> &record);
// Only the add acts: purchases are changed and deleted through opcode 334.
bool ApplyPurchaseUpdate(TTLFLandingList &landings, qint32 action, qint32 id,
                         const std::optional<TPurchaseImage> &record);
bool ApplyDetailUpdate(TTLFLandingList &landings, qint32 action, qint32 id,
                       const std::optional<TDetailImage> &record);
// Parses the payload and calls the update the header's Count selects (other kinds: nothing).
bool ApplyModifySaleTLF(TTLFLandingList &landings, const TQlxHeader &header, const QByteArray &payload);

// The order of telephone lines: the landings' SortGroup, SortNo, FishingStart (later first) and
// Id, then the lines' LineNo. Negative, 0 or positive.
int CompareTLFLines(const TTLFSaleLine &a, const TTLFSaleLine &b);

// Which telephone lines SelectTLFLines takes.
enum class TLFLineKind {
    MainValid = 0,      // main species of the valid landings
    MainCancelled = 1,  // main species of the cancelled landings
    OtherValid = 2,     // the other lines of the valid landings
};
// The lines of one kind in CompareTLFLines order (a stable sort: equal lines keep their list
// order). Empty without a list. Pointers valid until the list changes.
QList<TTLFSaleLine *> SelectTLFLines(const TTLFLandingList *landings, TLFLineKind kind);

// A selected line with what ordering and grouping it need, side by side, so that a walk over
// thousands of them does not visit every line and landing again.
struct TLFLineEntry
{
    qint32 SortGroup;
    qint32 SortNo;
    double FishingStart;
    qint32 LandingId;
    qint32 LineNo;
    qint32 FishId;
    qint32 FishGroupId;
    double Qty;
    quint64 Key;
    TTLFSaleLine *Line;
};
// SelectTLFLines as entries, in the same order.
std::vector<TLFLineEntry> SelectTLFLineEntries(const TTLFLandingList *landings, TLFLineKind kind);

// The floor-sale lines the client shows (built from the partis after a download), owning, with a
// lookup by the running LineNo.
class TSaleLineGOLVList
{
public:
    TSaleLineGOLVList() = default;
    TSaleLineGOLVList(const TSaleLineGOLVList &) = delete;
    TSaleLineGOLVList &operator=(const TSaleLineGOLVList &) = delete;

    TSaleLineGOLV &Add(TSaleLineGOLV line);
    int Count() const { return int(m_lines.size()); }
    TSaleLineGOLV &Items(int index) const { return *m_lines.at(size_t(index)); }
    void Clear();
    // The top-level line with this LineNo; none when there is none.
    TSaleLineGOLV *FindByLineNo(qint32 lineNo) const;
    // By PartiLineNo, smallest first; equal numbers keep their order.
    void SortByPartiLineNo();

private:
    std::vector<std::unique_ptr<TSaleLineGOLV>> m_lines;
    // The lines by LineNo - m_firstLineNo. Running numbers, so the table is dense; the numbers of
    // sub-lines and of other lists' lines leave null holes.
    std::vector<TSaleLineGOLV *> m_byLineNo;
    qint32 m_firstLineNo = 0;
};

// The server's order of fish groups and species (opcode 368), in arrival order.
class TSaleListSortList
{
public:
    void Add(const TSaleListSort &item) { m_items.push_back(item); }
    void Clear() { m_items.clear(); }
    int Count() const { return int(m_items.size()); }
    const TSaleListSort &Items(int index) const { return m_items.at(size_t(index)); }
    // Replaces the content with the whole records of a payload (at most count).
    void Load(const QByteArray &payload, qint64 count);
    // The order of the first record naming the group / species; -1 when none.
    qint32 GroupOrder(qint32 fishGroupId) const;
    qint32 SpeciesOrder(qint32 fishId) const;

private:
    std::vector<TSaleListSort> m_items;
};

// One call of the credit recalculation that a floor purchase asks for, in order.
struct FloorBuyerRecalc
{
    qint32 BuyerNo = 0;
    QString BuyerName;
    friend bool operator==(const FloorBuyerRecalc &, const FloorBuyerRecalc &) = default;
};

// Everything the day's sale lists hold; one per session. A list is null until its first download
// and, for the telephone landings and the floor lines, again when the server has no such sale.
struct SaleData
{
    // Counts the server's changes applied to the lists after they were built (the Apply*
    // functions of saleupdates.h count each). Figures worked out once from the lists, such as the
    // merged list's purchase sums, are worked out again when it has moved.
    quint64 Revision = 0;
    std::unique_ptr<TSale> TLFSale;
    std::unique_ptr<TTLFLandingList> TLFLandings;
    std::unique_ptr<TSale> GOLVSale;
    std::unique_ptr<TPartiList> Partis;
    std::unique_ptr<TBuyerList> Buyers;
    std::unique_ptr<TAvrList> Avrs;
    std::unique_ptr<TCatchMethodList> CatchMethods;
    std::unique_ptr<TIlotList> Ilots;
    std::unique_ptr<TPlaceNameList> SalePlaces;
    std::unique_ptr<TFishNameList> FishNames;
    std::unique_ptr<TPortNameList> Ports;
    std::unique_ptr<TOilotRateGOLVList> IlotRates;
    std::unique_ptr<TFishGroupList> FishGroups;
    std::unique_ptr<TSaleLineGOLVList> GOLVLines;
    TSaleListSortList SaleListSorts;

    // The floor landing with this id; none when there is none.
    const TAvr *FindAvr(qint32 id) const;
    // The name of the floor buyer with this number; empty when none.
    QString FindBuyerName(qint32 buyerNo) const;
    // The fish group's name; empty when none.
    QString FishGroupNameOf(qint32 fishGroupId) const;

    // The buyer part of a floor purchase (opcode 329; the header's Count 1 sets a buyer, 0 removes
    // it): the listed partis take the head's buyer and price, an unknown buyer is added to Buyers.
    // Returns the credit recalculations the change needs, in order: for each parti, its previous
    // buyer (when it had one), then the new buyer (when there is one). A payload shorter than the
    // head is logged and changes nothing.
    QList<FloorBuyerRecalc> AssignFloorBuyer(const TQlxHeader &header, const QByteArray &payload);
};

// The entries of a comma text as the stored lists were always split: separated by commas or blanks,
// an entry may stand in double quotes ("" inside for one quote).
QStringList SplitCommaText(const QString &text);
