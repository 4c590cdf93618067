/*
 * Holds the day's sale list in memory and keeps it current. Landings own their sale lines, and
 * lines own their purchases and sample details, all through unique_ptr. They are built from
 * fixed-size wire records and then changed by opcode 335 updates. TTLFLandingList keeps one id
 * index per kind, ordered by an order stamp every added object gets, so a repeated id finds the
 * earliest in list order. Each line also gets a key whose high 32 bits are the list's serial and
 * low 32 a running count, which LineByKey turns back into the line. Removals unhook a line's
 * objects from these indexes before its owner erases it. The rest are lookups by line number and
 * id, the floor-buyer assignment, and a comma-list splitter.
 */
#include "saledata.h"

#include "shared/Pelmor_conversions.h"

#include <QtDebug>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace {

// Every landing list gets its own serial number for the high half of its line keys, so a key from
// an emptied or replaced list can never name a line of the next one.
quint64 nextListSerial()
{
    // Atomic, so lists made on different threads still get distinct serials; the first serial
    // handed out is 1.
    static std::atomic<quint64> last{0};
    return ++last;
}

// Position of the first item pred accepts, or -1 when none does or the vector is empty.
template <class T, class Pred>
int indexWhere(const std::vector<std::unique_ptr<T>> &items, Pred pred)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (pred(*items[i]))
            return int(i);
    return -1;
}

// Erasing the owning unique_ptr destroys the object; a pointer not in the vector leaves it
// unchanged. Callers take the object out of every index before this, since the indexes hold raw
// pointers.
template <class T>
void eraseItem(std::vector<std::unique_ptr<T>> &items, const T *item)
{
    const auto it = std::find_if(items.begin(), items.end(),
                                 [item](const std::unique_ptr<T> &p) { return p.get() == item; });
    if (it != items.end())
        items.erase(it);
}

// n is what recordCount allows for the announced count and the payload's size; when count is
// larger, the missing records are logged as dropped. Each record is parsed on its own, so one that
// does not parse is logged and skipped while the rest still go to add. The result counts the
// records add accepted.
template <class Rec, class Add>
int addFromPayload(const QByteArray &payload, qint64 count, const char *what, Add add)
{
    const int n = recordCount(count, payload.size(), Rec::Size);
    if (count > n)
        qWarning("Sale list: short payload of %lld bytes holds %d of the %lld %s announced; the "
                 "rest is dropped",
                 qint64(payload.size()), n, count, what);
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        // The offset is computed as qsizetype, so i times the record size cannot overflow an int.
        const auto image = WireImage<Rec>::parse(payload.constData() + qsizetype(i) * Rec::Size, Rec::Size);
        if (!image) {
            logBadRecord(i, Rec::Size);
            continue;
        }
        if (add(*image))
            ++kept;
    }
    return kept;
}

} // namespace

// TTLFPurchase ----------------------------------------------------------------------------------

void TTLFPurchase::setFields(const TTLFPurchaseRec &fields)
{
    // Written into the received image, so the bytes past each name's length stay as they came.
    RecordWriter w(TTLFPurchaseRec::Size);
    fields.write(w);
    // Starts from the received bytes and copies in only chosen ranges of the freshly written
    // record: 0–11 and 64–87 always, 12–63 only when the buyer name changed. So an unchanged name
    // keeps its bytes exactly as they came.
    QByteArray bytes = m_image.Bytes;
    const QByteArray fresh = w.data();
    const auto patch = [&](int offset, int width) { bytes.replace(offset, width, fresh.mid(offset, width)); };
    const TTLFPurchaseRec &old = m_image.Fields;
    if (fields.BuyerName != old.BuyerName)
        patch(12, 52);
    patch(0, 12);
    patch(64, 24);
    // Read back from the patched bytes, so Fields and Bytes of the image describe the same record.
    RecordReader r(bytes);
    m_image = TPurchaseImage{TTLFPurchaseRec::read(r), bytes};
}

void TTLFPurchase::SetBuyerName(const QString &name)
{
    TTLFPurchaseRec fields = m_image.Fields;
    // Cut to 51 characters, as TakeChange and FromUpdate cut it too.
    fields.BuyerName = name.left(51);
    setFields(fields);
}

void TTLFPurchase::TakeChange(const TTLFPurchaseUpdate &change)
{
    // LineId and Id stay as received; only the buyer, quantity and prices come from the change.
    TTLFPurchaseRec fields = m_image.Fields;
    fields.BuyerName = change.BuyerName.left(51);
    fields.BuyerNo = change.BuyerNo;
    fields.Qty = change.Qty;
    fields.Price = change.Price;
    fields.BasePrice = change.BasePrice;
    setFields(fields);
}

TPurchaseImage TTLFPurchase::FromUpdate(const TTLFPurchaseUpdate &update)
{
    // A new purchase has no received bytes to keep, so the image is written whole from the fields.
    TTLFPurchaseRec fields;
    fields.LineId = update.LineId;
    fields.Id = update.Id;
    fields.BuyerNo = update.BuyerNo;
    fields.BuyerName = update.BuyerName.left(51);
    fields.Qty = update.Qty;
    fields.Price = update.Price;
    fields.BasePrice = update.BasePrice;
    return TPurchaseImage::of(fields);
}

// TTLFSaleLine ----------------------------------------------------------------------------------

double TTLFSaleLine::SoldAmount() const
{
    // Sum of quantity times price: 100 kg at 12 and 50 kg at 10 give 1700.
    double sum = 0;
    for (const auto &p : m_purchases)
        sum += p->Qty() * p->Price();
    return sum;
}

double TTLFSaleLine::SoldQty() const
{
    double sum = 0;
    for (const auto &p : m_purchases)
        sum += p->Qty();
    return sum;
}

double TTLFSaleLine::AvgPrice() const
{
    // Weighted by quantity: the example above gives 1700 / 150 ≈ 11.33. A line with nothing sold
    // gives 0 instead of a division by zero.
    const double qty = SoldQty();
    return qty > 0 ? SoldAmount() / qty : 0;
}

bool TTLFSaleLine::HasBuyer(qint32 buyerNo) const
{
    return std::any_of(m_purchases.begin(), m_purchases.end(),
                       [buyerNo](const auto &p) { return p->BuyerNo() == buyerNo; });
}

// TTLFLanding -----------------------------------------------------------------------------------

QString TTLFLanding::Caption() const
{
    return VesselName().trimmed() + QStringLiteral(" - ") + VesselCode().trimmed();
}

QList<const TTLFSaleLine *> TTLFLanding::MainLines() const
{
    // Main-species lines in the landing's own order.
    QList<const TTLFSaleLine *> out;
    for (const auto &line : m_lines)
        if (line->MainSpecies())
            out.append(line.get());
    return out;
}

int TTLFLanding::MainLineCount() const
{
    return int(std::count_if(m_lines.begin(), m_lines.end(),
                             [](const auto &line) { return line->MainSpecies(); }));
}

namespace {
// Sums value over the main-species lines only; with none it gives 0.
template <class F>
double sumMain(const std::vector<std::unique_ptr<TTLFSaleLine>> &lines, F value)
{
    double sum = 0;
    for (const auto &line : lines)
        if (line->MainSpecies())
            sum += value(*line);
    return sum;
}
}

double TTLFLanding::MainQty() const
{
    return sumMain(m_lines, [](const TTLFSaleLine &l) { return l.Qty(); });
}

double TTLFLanding::MainSoldAmount() const
{
    return sumMain(m_lines, [](const TTLFSaleLine &l) { return l.SoldAmount(); });
}

double TTLFLanding::MainSoldQty() const
{
    return sumMain(m_lines, [](const TTLFSaleLine &l) { return l.SoldQty(); });
}

double TTLFLanding::MainRemaining() const
{
    return sumMain(m_lines, [](const TTLFSaleLine &l) { return l.Remaining(); });
}

double TTLFLanding::MainAvgPrice() const
{
    // The sold amount is divided by the main lines' landed quantity: 6000 kr sold from 1000 kg
    // landed gives 6, however much of it is sold. No main quantity gives 0.
    const double qty = MainQty();
    return qty != 0 ? MainSoldAmount() / qty : 0;
}

double TTLFLanding::MainMinPrice() const
{
    // A mean of the lines' minimum prices weighted by their quantity: 100 kg at 10 and 300 kg at 6
    // give (1000 + 1800) / 400 = 7.
    const double qty = MainQty();
    if (qty == 0)
        return 0;
    return sumMain(m_lines, [](const TTLFSaleLine &l) { return l.MinPrice() * l.Qty(); }) / qty;
}

// TTLFLandingList -------------------------------------------------------------------------------

template <class T>
bool TTLFLandingList::IdIndex<T>::add(qint32 id, T *item)
{
    // operator[] makes an empty list for a new id; any item already there means the id repeats.
    auto &items = byId[id];
    const bool repeated = !items.isEmpty();
    // Objects are added in list order almost always; a line added later to an earlier landing (a
    // change of opcode 335) goes to its place among the others.
    const Place at = place(item);
    // Walks back from the end past every item placed after the new one. The list stays ordered by
    // place, so first() gives the earliest in list order, not the one added first. The result is
    // true only for the first item of an id.
    auto pos = items.end();
    while (pos != items.begin() && at < place(*(pos - 1)))
        --pos;
    items.insert(pos, item);
    return !repeated;
}

template <class T>
void TTLFLandingList::IdIndex<T>::remove(qint32 id, T *item)
{
    // Takes out every occurrence, and drops an id left empty, so first() gives nullptr for it and
    // the next add counts as new.
    const auto it = byId.find(id);
    if (it == byId.end())
        return;
    auto &items = it->second;
    items.removeAll(item);
    if (items.isEmpty())
        byId.erase(it);
}

template <class T>
T *TTLFLandingList::IdIndex<T>::first(qint32 id) const
{
    const auto it = byId.find(id);
    return it == byId.end() || it->second.isEmpty() ? nullptr : it->second.front();
}

void TTLFLandingList::repeatedId(const char *what, qint32 id)
{
    // Inside a RepeatCounter a repeat is only counted; outside one, each repeat is logged at once.
    if (m_repeatCount)
        ++*m_repeatCount;
    else
        qWarning("Sale list: a %s with id %d is there already; the first one is the one found", what, id);
}

TTLFLandingList::TTLFLandingList() : m_serial(nextListSerial()) {}

void TTLFLandingList::Clear()
{
    // The indexes are emptied before the objects they point at are destroyed.
    m_landingIndex.clear();
    m_lineIndex.clear();
    m_purchaseIndex.clear();
    m_detailIndex.clear();
    m_lineByKey.clear();
    // m_lastLocalKey is kept and the table's start moved past it, so the table covers no key. Keys
    // handed out before fall below the range in LineByKey. After 10 lines the start is 11, and the
    // next line gets local key 11 in slot 0.
    m_firstLocalKey = m_lastLocalKey + 1;
    m_landings.clear();
}

TTLFLanding &TTLFLandingList::AddLanding(const TLandingImage &image)
{
    m_landings.push_back(std::make_unique<TTLFLanding>(image));
    TTLFLanding *landing = m_landings.back().get();
    // The order stamp places the landing after everything added before, which IdIndex uses to sort
    // repeats of one id.
    landing->m_order = ++m_lastOrder;
    if (!m_landingIndex.add(landing->Id(), landing))
        repeatedId("landing", landing->Id());
    return *landing;
}

TTLFSaleLine *TTLFLandingList::AddLine(const TSaleLineImage &image)
{
    // A line whose landing is not loaded is not added; the caller gets nullptr.
    TTLFLanding *landing = FindLanding(image.Fields.LandingId);
    if (!landing)
        return nullptr;
    if (m_lastLocalKey == std::numeric_limits<quint32>::max()) {
        // Four thousand million lines in one list: start afresh under a new serial number.
        m_serial = nextListSerial();
        // Every line still held is numbered afresh from 1 under the new serial. Keys handed out
        // under the old serial then no longer match in LineByKey.
        m_lastLocalKey = 0;
        m_firstLocalKey = 1;
        m_lineByKey.clear();
        for (const auto &l : m_landings)
            for (const auto &ln : l->m_lines) {
                ln->m_key = (m_serial << 32) | ++m_lastLocalKey;
                m_lineByKey.push_back(ln.get());
            }
    }
    // Serial 3 and local count 5 give the key 0x0000000300000005; the line's slot in m_lineByKey
    // is 5 minus m_firstLocalKey.
    const quint64 key = (m_serial << 32) | ++m_lastLocalKey;
    landing->m_lines.push_back(std::make_unique<TTLFSaleLine>(image, landing, key));
    TTLFSaleLine *line = landing->m_lines.back().get();
    line->m_order = ++m_lastOrder;
    if (!m_lineIndex.add(line->Id(), line))
        repeatedId("sale line", line->Id());
    m_lineByKey.push_back(line);
    return line;
}

// Rejects NaN, both infinities and any value whose size is beyond MaxSaleFigure.
bool SaneSaleFigure(double value) { return std::isfinite(value) && std::fabs(value) <= MaxSaleFigure; }

TTLFPurchase *TTLFLandingList::AddPurchase(const TPurchaseImage &image)
{
    TTLFSaleLine *line = FindLine(image.Fields.LineId);
    if (!line)
        return nullptr;
    const TTLFPurchaseRec &f = image.Fields;
    // Such a purchase is dropped before it reaches a line, so it never enters SoldAmount or
    // SoldQty.
    if (!SaneSaleFigure(f.Qty) || !SaneSaleFigure(f.Price) || !SaneSaleFigure(f.BasePrice)) {
        qWarning("Sale list: purchase %d holds %g kg at %g kr (base price %g), beyond any sale; dropped", f.Id, f.Qty,
                 f.Price, f.BasePrice);
        return nullptr;
    }
    line->m_purchases.push_back(std::make_unique<TTLFPurchase>(image, line));
    TTLFPurchase *purchase = line->m_purchases.back().get();
    purchase->m_order = ++m_lastOrder;
    if (!m_purchaseIndex.add(purchase->Id(), purchase))
        repeatedId("purchase", purchase->Id());
    return purchase;
}

TStikkDetails *TTLFLandingList::AddDetail(const TDetailImage &image)
{
    TTLFSaleLine *line = FindLine(image.Fields.LineId);
    if (!line)
        return nullptr;
    line->m_details.push_back(std::make_unique<TStikkDetails>(image, line));
    TStikkDetails *detail = line->m_details.back().get();
    detail->m_order = ++m_lastOrder;
    if (!m_detailIndex.add(detail->Id(), detail))
        repeatedId("sample detail", detail->Id());
    return detail;
}

TTLFLandingList::RepeatCounter::RepeatCounter(TTLFLandingList &list, const char *what) : m_list(list), m_what(what)
{
    // While this counter lives, repeatedId counts into m_count instead of logging; the destructor
    // unhooks it again.
    m_list.m_repeatCount = &m_count;
}

TTLFLandingList::RepeatCounter::~RepeatCounter()
{
    m_list.m_repeatCount = nullptr;
    // A day of thousands of lines with one id gives one log line, not thousands.
    if (m_count > 0)
        qWarning("Sale list: %d %s repeat the id of one before them; the first of each id is the one found",
                 m_count, m_what);
}

int TTLFLandingList::AddLandings(const QByteArray &payload, qint64 count)
{
    const RepeatCounter repeats(*this, "landings");
    // Only the landings can be reserved at once, since each line, purchase or detail goes into the
    // vector of its own parent.
    m_landings.reserve(m_landings.size() + size_t(recordCount(count, payload.size(), TTLFLandingRec::Size)));
    return addFromPayload<TTLFLandingRec>(payload, count, "landings", [this](const TLandingImage &image) {
        AddLanding(image);
        return true;
    });
}

int TTLFLandingList::AddLines(const QByteArray &payload, qint64 count)
{
    const RepeatCounter repeats(*this, "sale lines");
    return addFromPayload<TTLFSaleLineRec>(payload, count, "sale lines", [this](const TSaleLineImage &image) {
        if (AddLine(image))
            return true;
        qWarning("Sale list: sale line %d names landing %d, which is not loaded; dropped",
                 image.Fields.Id, image.Fields.LandingId);
        return false;
    });
}

int TTLFLandingList::AddPurchases(const QByteArray &payload, qint64 count)
{
    const RepeatCounter repeats(*this, "purchases");
    return addFromPayload<TTLFPurchaseRec>(payload, count, "purchases", [this](const TPurchaseImage &image) {
        if (AddPurchase(image))
            return true;
        qWarning("Sale list: purchase %d names sale line %d, which is not loaded; dropped",
                 image.Fields.Id, image.Fields.LineId);
        return false;
    });
}

int TTLFLandingList::AddDetails(const QByteArray &payload, qint64 count)
{
    const RepeatCounter repeats(*this, "sample details");
    return addFromPayload<TStikkDetailsRec>(payload, count, "sample details", [this](const TDetailImage &image) {
        if (AddDetail(image))
            return true;
        qWarning("Sale list: sample detail %d names sale line %d, which is not loaded; dropped",
                 image.Fields.Id, image.Fields.LineId);
        return false;
    });
}

TTLFLanding *TTLFLandingList::FindLanding(qint32 id) const { return m_landingIndex.first(id); }

TTLFSaleLine *TTLFLandingList::FindLine(qint32 id) const { return m_lineIndex.first(id); }

TTLFPurchase *TTLFLandingList::FindPurchase(qint32 id) const { return m_purchaseIndex.first(id); }

TStikkDetails *TTLFLandingList::FindDetail(qint32 id) const { return m_detailIndex.first(id); }

TTLFSaleLine *TTLFLandingList::LineByKey(quint64 key) const
{
    // A key from another list, or from before a renumbering, carries another serial.
    if ((key >> 32) != m_serial)
        return nullptr;
    const quint32 local = quint32(key);
    // Keys from before a Clear lie below m_firstLocalKey.
    if (local < m_firstLocalKey || local > m_lastLocalKey)
        return nullptr;
    // Nullptr for a line that was removed, since forget clears its slot.
    return m_lineByKey[local - m_firstLocalKey];
}

// Unhooks a line, its purchases and its details from the indexes and the key table without
// destroying anything; the caller erases the line or its landing afterwards.
void TTLFLandingList::forget(TTLFSaleLine *line)
{
    for (const auto &p : line->m_purchases)
        m_purchaseIndex.remove(p->Id(), p.get());
    for (const auto &d : line->m_details)
        m_detailIndex.remove(d->Id(), d.get());
    m_lineIndex.remove(line->Id(), line);
    // The slot is cleared only while it still holds this line.
    if (TTLFSaleLine *&slot = m_lineByKey[quint32(line->Key()) - m_firstLocalKey]; slot == line)
        slot = nullptr;
}

void TTLFLandingList::RemoveLanding(TTLFLanding *landing)
{
    if (!landing)
        return;
    // Every line is unhooked before the landing is erased, since erasing it destroys its lines
    // with their purchases and details.
    for (const auto &line : landing->m_lines)
        forget(line.get());
    m_landingIndex.remove(landing->Id(), landing);
    eraseItem(m_landings, landing);
}

void TTLFLandingList::RemoveLine(TTLFSaleLine *line)
{
    if (!line)
        return;
    forget(line);
    // The line is erased from its own landing's list, which destroys its purchases and details
    // too.
    eraseItem(line->Landing()->m_lines, line);
}

void TTLFLandingList::RemovePurchase(TTLFPurchase *purchase)
{
    if (!purchase)
        return;
    m_purchaseIndex.remove(purchase->Id(), purchase);
    eraseItem(purchase->Line()->m_purchases, purchase);
}

void TTLFLandingList::RemoveDetail(TStikkDetails *detail)
{
    if (!detail)
        return;
    m_detailIndex.remove(detail->Id(), detail);
    eraseItem(detail->Line()->m_details, detail);
}

void TTLFLandingList::ReplaceLanding(TTLFLanding *landing, const TLandingImage &image)
{
    if (!landing)
        return;
    // The new image may carry another id, so the landing leaves the index under the old id and
    // goes back under the new one. The object, its lines and its order stamp stay, so it keeps its
    // place among landings of the same id.
    m_landingIndex.remove(landing->Id(), landing);
    landing->m_image = image;
    if (!m_landingIndex.add(landing->Id(), landing))
        repeatedId("landing", landing->Id());
}

void TTLFLandingList::ReplaceLine(TTLFSaleLine *line, const TSaleLineImage &image)
{
    if (!line)
        return;
    m_lineIndex.remove(line->Id(), line);
    line->m_image = image;
    if (!m_lineIndex.add(line->Id(), line))
        repeatedId("sale line", line->Id());
}

void TTLFLandingList::ReplaceDetail(TStikkDetails *detail, const TDetailImage &image)
{
    if (!detail)
        return;
    m_detailIndex.remove(detail->Id(), detail);
    detail->m_image = image;
    if (!m_detailIndex.add(detail->Id(), detail))
        repeatedId("sample detail", detail->Id());
}

// Opcode 335 ------------------------------------------------------------------------------------

namespace {

template <class Image>
const Image *recordFor(qint32 action, const std::optional<Image> &record, const char *kind)
{
    // An add (1) or change needs a record that parsed whole; without one the update is logged and
    // ignored.
    if (!record)
        qWarning("Sale update: %s %s without a whole record; ignored", kind,
                 action == 1 ? "added" : "changed");
    return record ? &*record : nullptr;
}

void logUnknownAction(const char *kind, qint32 action)
{
    qWarning("Sale update: unknown action %d for a %s; ignored", action, kind);
}

} // namespace

bool ApplyLandingUpdate(TTLFLandingList &landings, qint32 action, qint32 id,
                        const std::optional<TLandingImage> &record)
{
    // Action 0 deletes the landing of the given id, 1 adds one, and 2 changes the one the record
    // names. The result is true only when the list changed.
    switch (action) {
    case 0:
        if (TTLFLanding *landing = landings.FindLanding(id)) {
            landings.RemoveLanding(landing);
            return true;
        }
        qWarning("Sale update: no landing %d to delete; ignored", id);
        return false;
    case 1:
        if (const TLandingImage *image = recordFor(action, record, "landing")) {
            landings.AddLanding(*image);
            return true;
        }
        return false;
    case 2:
        if (const TLandingImage *image = recordFor(action, record, "landing")) {
            // The landing to change is found by the id in the record, not by the id argument.
            if (TTLFLanding *landing = landings.FindLanding(image->Fields.Id)) {
                landings.ReplaceLanding(landing, *image);
                return true;
            }
            qWarning("Sale update: no landing %d to change; ignored", image->Fields.Id);
        }
        return false;
    default:
        logUnknownAction("landing", action);
        return false;
    }
}

bool ApplySaleLineUpdate(TTLFLandingList &landings, qint32 action, qint32 id,
                         const std::optional<TSaleLineImage> &record)
{
    switch (action) {
    case 0:
        if (TTLFSaleLine *line = landings.FindLine(id)) {
            landings.RemoveLine(line);
            return true;
        }
        qWarning("Sale update: no sale line %d to delete; ignored", id);
        return false;
    case 1:
        if (const TSaleLineImage *image = recordFor(action, record, "sale line")) {
            if (landings.AddLine(*image))
                return true;
            qWarning("Sale update: new sale line %d names landing %d, which is not loaded; ignored",
                     image->Fields.Id, image->Fields.LandingId);
        }
        return false;
    case 2:
        if (const TSaleLineImage *image = recordFor(action, record, "sale line")) {
            if (TTLFSaleLine *line = landings.FindLine(image->Fields.Id)) {
                landings.ReplaceLine(line, *image);
                return true;
            }
            qWarning("Sale update: no sale line %d to change; ignored", image->Fields.Id);
        }
        return false;
    default:
        logUnknownAction("sale line", action);
        return false;
    }
}

bool ApplyPurchaseUpdate(TTLFLandingList &landings, qint32 action, qint32 id,
                         const std::optional<TPurchaseImage> &record)
{
    Q_UNUSED(id);
    // Deletes and changes of a purchase return false and leave the list as it is; only adds reach
    // it.
    if (action == 0 || action == 2)
        return false;
    if (action != 1) {
        logUnknownAction("purchase", action);
        return false;
    }
    if (const TPurchaseImage *image = recordFor(action, record, "purchase")) {
        if (landings.AddPurchase(*image))
            return true;
        qWarning("Sale update: new purchase %d names sale line %d, which is not loaded; ignored",
                 image->Fields.Id, image->Fields.LineId);
    }
    return false;
}

bool ApplyDetailUpdate(TTLFLandingList &landings, qint32 action, qint32 id,
                       const std::optional<TDetailImage> &record)
{
    switch (action) {
    case 0:
        if (TStikkDetails *detail = landings.FindDetail(id)) {
            landings.RemoveDetail(detail);
            return true;
        }
        qWarning("Sale update: no sample detail %d to delete; ignored", id);
        return false;
    case 1:
        if (const TDetailImage *image = recordFor(action, record, "sample detail")) {
            if (landings.AddDetail(*image))
                return true;
            qWarning("Sale update: new sample detail %d names sale line %d, which is not loaded; ignored",
                     image->Fields.Id, image->Fields.LineId);
        }
        return false;
    case 2:
        if (const TDetailImage *image = recordFor(action, record, "sample detail")) {
            if (TStikkDetails *detail = landings.FindDetail(image->Fields.Id)) {
                landings.ReplaceDetail(detail, *image);
                return true;
            }
            qWarning("Sale update: no sample detail %d to change; ignored", image->Fields.Id);
        }
        return false;
    default:
        logUnknownAction("sample detail", action);
        return false;
    }
}

bool ApplyModifySaleTLF(TTLFLandingList &landings, const TQlxHeader &header, const QByteArray &payload)
{
    // The header's Count picks the kind: 14 landing, 15 sale line, 16 purchase, 17 sample detail.
    // N1 is the action and N2 the id; any other Count changes nothing. A payload too short to
    // parse gives no record, which a delete does not need.
    switch (header.Count) {
    case 14:
        return ApplyLandingUpdate(landings, header.N1, header.N2, TLandingImage::parse(payload));
    case 15:
        return ApplySaleLineUpdate(landings, header.N1, header.N2, TSaleLineImage::parse(payload));
    case 16:
        return ApplyPurchaseUpdate(landings, header.N1, header.N2, TPurchaseImage::parse(payload));
    case 17:
        return ApplyDetailUpdate(landings, header.N1, header.N2, TDetailImage::parse(payload));
    default:
        return false;
    }
}

// Ordering and selection ------------------------------------------------------------------------

int CompareTLFLines(const TTLFSaleLine &a, const TTLFSaleLine &b)
{
    // Three-way compare: -1, 0 or 1.
    const auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    const TTLFLanding &la = *a.Landing();
    const TTLFLanding &lb = *b.Landing();
    if (int c = cmp(la.SortGroup(), lb.SortGroup()))
        return c;
    if (int c = cmp(la.SortNo(), lb.SortNo()))
        return c;
    if (int c = cmp(lb.FishingStart(), la.FishingStart())) // the later trip first
        return c;
    // The landing id and then the line number break the ties, so lines of one landing stay
    // together in line order.
    if (int c = cmp(la.Id(), lb.Id()))
        return c;
    return cmp(a.LineNo(), b.LineNo());
}

std::vector<TLFLineEntry> SelectTLFLineEntries(const TTLFLandingList *landings, TLFLineKind kind)
{
    std::vector<TLFLineEntry> entries;
    // No list gives no entries.
    if (!landings)
        return entries;
    for (const auto &landing : landings->Landings()) {
        const bool cancelled = landing->Cancelled();
        for (const auto &line : landing->Lines()) {
            const bool main = line->MainSpecies();
            // A line goes into at most one kind; a line that is not main species and belongs to a
            // cancelled landing goes into none.
            const bool take = (kind == TLFLineKind::MainValid && main && !cancelled)
                              || (kind == TLFLineKind::MainCancelled && main && cancelled)
                              || (kind == TLFLineKind::OtherValid && !main && !cancelled);
            if (take)
                entries.push_back({landing->SortGroup(), landing->SortNo(), landing->FishingStart(), landing->Id(),
                                   line->LineNo(), line->FishId(), line->FishGroupId(), line->Qty(), line->Key(),
                                   line.get()});
        }
    }
    // The order of CompareTLFLines, the later trip first.
    std::stable_sort(entries.begin(), entries.end(), [](const TLFLineEntry &a, const TLFLineEntry &b) {
        // The keys are copied into the entries, so sorting reads no pointers. The sort is stable,
        // so entries equal in all five keys keep list order.
        if (a.SortGroup != b.SortGroup)
            return a.SortGroup < b.SortGroup;
        if (a.SortNo != b.SortNo)
            return a.SortNo < b.SortNo;
        if (a.FishingStart != b.FishingStart)
            return a.FishingStart > b.FishingStart;
        if (a.LandingId != b.LandingId)
            return a.LandingId < b.LandingId;
        return a.LineNo < b.LineNo;
    });
    return entries;
}

QList<TTLFSaleLine *> SelectTLFLines(const TTLFLandingList *landings, TLFLineKind kind)
{
    // The lines in the same order as SelectTLFLineEntries gives them.
    const std::vector<TLFLineEntry> entries = SelectTLFLineEntries(landings, kind);
    QList<TTLFSaleLine *> out;
    out.reserve(qsizetype(entries.size()));
    for (const TLFLineEntry &e : entries)
        out.append(e.Line);
    return out;
}

// TSaleLineGOLVList -----------------------------------------------------------------------------

TSaleLineGOLV &TSaleLineGOLVList::Add(TSaleLineGOLV line)
{
    m_lines.push_back(std::make_unique<TSaleLineGOLV>(std::move(line)));
    TSaleLineGOLV *added = m_lines.back().get();
    const qint32 lineNo = added->LineNo;
    if (m_byLineNo.empty()) {
        m_firstLineNo = lineNo;
    } else if (lineNo < m_firstLineNo) {
        // A line made before the first one added: open the table downwards.
        m_byLineNo.insert(m_byLineNo.begin(), size_t(qint64(m_firstLineNo) - lineNo), nullptr);
        m_firstLineNo = lineNo;
    }
    // The difference is taken in qint64, so two qint32 line numbers far apart cannot overflow it.
    const size_t slot = size_t(qint64(lineNo) - m_firstLineNo);
    if (slot >= m_byLineNo.size())
        m_byLineNo.resize(slot + 1, nullptr);
    if (!m_byLineNo[slot]) // a copy given twice: the first one added is found
        m_byLineNo[slot] = added;
    return *added;
}

void TSaleLineGOLVList::Clear()
{
    // m_firstLineNo is left as it was: with the table empty, the next Add sets it anew.
    m_byLineNo.clear();
    m_lines.clear();
}

TSaleLineGOLV *TSaleLineGOLVList::FindByLineNo(qint32 lineNo) const
{
    // An empty table puts every line number out of range, giving nullptr.
    const qint64 slot = qint64(lineNo) - m_firstLineNo;
    if (slot < 0 || slot >= qint64(m_byLineNo.size()))
        return nullptr;
    return m_byLineNo[size_t(slot)];
}

void TSaleLineGOLVList::SortByPartiLineNo()
{
    // Only the owning vector is reordered; the slot table holds the same objects, so FindByLineNo
    // still finds them.
    std::stable_sort(m_lines.begin(), m_lines.end(), [](const auto &a, const auto &b) {
        return a->PartiLineNo < b->PartiLineNo;
    });
}

// TSaleListSortList -----------------------------------------------------------------------------

void TSaleListSortList::Load(const QByteArray &payload, qint64 count)
{
    // Load replaces what the list held before.
    m_items.clear();
    for (const TSaleListSort &item : readRecords<TSaleListSort>(payload, count))
        m_items.push_back(item);
}

qint32 TSaleListSortList::GroupOrder(qint32 fishGroupId) const
{
    // The first entry of the group gives its order; -1 when the group is not listed.
    for (const TSaleListSort &s : m_items)
        if (s.FishGroupId == fishGroupId)
            return s.GroupOrder;
    return -1;
}

qint32 TSaleListSortList::SpeciesOrder(qint32 fishId) const
{
    // The first entry of the species gives its order; -1 when it is not listed.
    for (const TSaleListSort &s : m_items)
        if (s.FishId == fishId)
            return s.SpeciesOrder;
    return -1;
}

// SaleData --------------------------------------------------------------------------------------

const TAvr *SaleData::FindAvr(qint32 id) const
{
    // Nullptr when there is no list or no item with the id.
    if (!Avrs)
        return nullptr;
    for (int i = 0; i < Avrs->Count(); ++i)
        if (Avrs->Items(i).AvrId == id)
            return &Avrs->Items(i);
    return nullptr;
}

QString SaleData::FindBuyerName(qint32 buyerNo) const
{
    // An empty string when there is no list or no such buyer.
    if (!Buyers)
        return QString();
    for (int i = 0; i < Buyers->Count(); ++i)
        if (Buyers->Items(i).BuyerNo == buyerNo)
            return Buyers->Items(i).BuyerName;
    return QString();
}

QString SaleData::FishGroupNameOf(qint32 fishGroupId) const
{
    // An empty string when there is no list or no such group.
    if (!FishGroups)
        return QString();
    for (int i = 0; i < FishGroups->Count(); ++i)
        if (FishGroups->Items(i).FishGroupId == fishGroupId)
            return FishGroups->Items(i).FishGroupName;
    return QString();
}

QList<FloorBuyerRecalc> SaleData::AssignFloorBuyer(const TQlxHeader &header, const QByteArray &payload)
{
    // Sets the buyer number and price on each parti listed in the payload and returns the buyers
    // whose figures change: the previous buyer when not 0 and the new one when not 0, once per
    // parti, so a buyer can appear several times. Without Partis nothing is read or changed.
    QList<FloorBuyerRecalc> recalcs;
    if (!Partis)
        return recalcs;
    const auto head = WireImage<TFloorPurchaseHead>::parse(payload);
    if (!head) {
        qWarning("Floor purchase: payload of %lld bytes holds no whole head of %d bytes; ignored",
                 qint64(payload.size()), TFloorPurchaseHead::Size);
        return recalcs;
    }
    const TFloorPurchaseHead &h = head->Fields;
    // With Count 1, a buyer not yet in Buyers is added to it, with the name cut to 51 characters.
    if (header.Count == 1) {
        if (!Buyers)
            Buyers = std::make_unique<TBuyerList>();
        bool known = false;
        for (int i = 0; i < Buyers->Count() && !known; ++i)
            known = Buyers->Items(i).BuyerNo == h.BuyerNo;
        if (!known) {
            TBuyer buyer;
            buyer.BuyerNo = h.BuyerNo;
            buyer.BuyerName = h.BuyerName.left(51);
            Buyers->Add(buyer);
        }
    }
    // Entries that are not whole numbers are skipped.
    const QStringList entries = SplitCommaText(TFloorPurchaseHead::partiList(payload).trimmed());
    for (const QString &entry : entries) {
        int partiId = 0;
        if (!TryStrToInt(entry, partiId))
            continue;
        for (int i = 0; i < Partis->Count(); ++i) {
            TParti &parti = Partis->Items(i);
            if (parti.PartiId != partiId)
                continue;
            const qint32 previous = parti.BuyerNo;
            parti.BuyerNo = h.BuyerNo;
            parti.Price = h.Price;
            // The previous buyer's name comes from Buyers as it is at this point.
            if (previous != 0)
                recalcs.append({previous, FindBuyerName(previous)});
            if (h.BuyerNo != 0)
                recalcs.append({h.BuyerNo, h.BuyerName});
            // Only the first parti with the id is changed.
            break;
        }
    }
    return recalcs;
}

// Splits a comma list. A quoted entry runs to its closing quote, with "" standing for one quote;
// an unquoted one ends at a comma or a character up to a space, so a space also separates. Blanks
// around entries are skipped. ` 12, "a""b" ,,7,` gives "12", a"b, "", "7", "". Empty text gives an
// empty list.
QStringList SplitCommaText(const QString &text)
{
    QStringList out;
    // The text ends at a NUL: what follows it is not part of the list, and the scan below never
    // moves past a NUL, so a server's garbage must not reach it.
    const qsizetype nul = text.indexOf(QChar(0));
    const int n = int(nul < 0 ? text.size() : nul);
    // Blank means a character from 1 up to a space; i < n keeps the check inside the text.
    const auto blank = [&](int i) { return i < n && text[i].unicode() >= 1 && text[i].unicode() <= ' '; };
    int i = 0;
    while (blank(i))
        ++i;
    while (i < n) {
        QString entry;
        if (text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        entry += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                entry += text[i++];
            }
        } else {
            const int start = i;
            while (i < n && text[i].unicode() > ' ' && text[i] != QLatin1Char(','))
                ++i;
            entry = text.mid(start, i - start);
        }
        out.append(entry);
        while (blank(i))
            ++i;
        if (i < n && text[i] == QLatin1Char(',')) {
            // A comma that is the text's last character gives a final empty entry: "1," gives "1"
            // and "". "1, " gives only "1", since the comma is followed by a blank.
            if (i + 1 >= n)
                out.append(QString());
            do {
                ++i;
            } while (blank(i));
        }
    }
    return out;
}
