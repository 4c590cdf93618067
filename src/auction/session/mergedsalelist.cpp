/*
 * Groups the telephone and floor sale lines of a SaleData into blocks of articles, one article per
 * species within a block. Articles keep only line keys and line numbers, which are resolved
 * against the SaleData on every access, so lines gone from the current lists come back null and
 * are skipped. BuildMergedSaleList fills the blocks through MergedListBuilder: telephone lines of
 * kinds 0, 1 and 2, then floor lines into kind 1. Buyer queries walk the blocks in order, and
 * SumBought reads a per-buyer index cached until the data's revision or either line container
 * changes. Sale captions, container texts and stop prices are derived from the same data.
 */
#include "mergedsalelist.h"

#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_errors.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace {

[[noreturn]] void invalidSumSaleType(int sumSaleType)
{
    // Every sum-sale-type check raises the same application error with the rejected value.
    throw EAppError(QStringLiteral("Invalid SumSaleType: %1").arg(sumSaleType));
}

} // namespace

// Lot lists -------------------------------------------------------------------------------------

void TTLFLotList::Add(quint64 key, double qty)
{
    m_keys.push_back(key);
    // Total is fixed when the line is added and counts every line; Qty() and Remaining() instead
    // recompute from the lines as they are now.
    Total += qty;
}

TTLFSaleLine *TTLFLotList::Items(int index) const
{
    const quint64 key = m_keys.at(size_t(index));
    // Null when there is no data, no telephone landing list, or no line of that key any more.
    return m_data && m_data->TLFLandings ? m_data->TLFLandings->LineByKey(key) : nullptr;
}

double TTLFLotList::Qty() const
{
    double sum = 0;
    for (int i = 0; i < Count(); ++i)
        if (const TTLFSaleLine *line = Items(i); line && !line->Landing()->Cancelled())
            sum += line->Qty();
    return sum;
}

double TTLFLotList::Remaining() const
{
    double sum = 0;
    for (int i = 0; i < Count(); ++i)
        if (const TTLFSaleLine *line = Items(i); line && !line->Landing()->Cancelled())
            sum += line->Remaining();
    return sum;
}

void TGOLVLotList::Add(const TSaleLineGOLV &line)
{
    m_lineNos.push_back(line.LineNo);
    Total += line.Qty;
}

TSaleLineGOLV *TGOLVLotList::Items(int index) const
{
    const qint32 lineNo = m_lineNos.at(size_t(index));
    return m_data && m_data->GOLVLines ? m_data->GOLVLines->FindByLineNo(lineNo) : nullptr;
}

double TGOLVLotList::Remaining() const
{
    double sum = 0;
    for (int i = 0; i < Count(); ++i)
        if (const TSaleLineGOLV *line = Items(i))
            sum += line->UnsoldQty();
    return sum;
}

// TArticleList ----------------------------------------------------------------------------------

TArticle &TArticleList::Add(TArticle article)
{
    m_articles.push_back(std::move(article));
    // Returns the stored article so the builder can add lots to it straight away.
    return m_articles.back();
}

void TArticleList::SortArticles()
{
    // The stable sort keeps build order among articles of equal Order.
    std::stable_sort(m_articles.begin(), m_articles.end(),
                     [](const TArticle &a, const TArticle &b) { return a.Order < b.Order; });
}

double TArticleList::Qty() const
{
    double sum = 0;
    for (const TArticle &a : m_articles)
        sum += a.Qty();
    return sum;
}

double TArticleList::Remaining() const
{
    double sum = 0;
    for (const TArticle &a : m_articles)
        sum += a.Remaining();
    return sum;
}

double TArticleList::Sold() const
{
    double sum = 0;
    for (const TArticle &a : m_articles)
        sum += a.Sold();
    return sum;
}

// Result lists ----------------------------------------------------------------------------------

const TFiskaslag *TFiskaslagList::Find(qint32 id) const
{
    // Linear search; the first item with the id wins.
    for (const TFiskaslag &f : m_items)
        if (f.Id == id)
            return &f;
    return nullptr;
}

const TSolostad *TSolostadList::Find(qint32 id) const
{
    for (const TSolostad &s : m_items)
        if (s.Id == id)
            return &s;
    return nullptr;
}

void TSolostadList::Sort()
{
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const TSolostad &a, const TSolostad &b) { return a.Id < b.Id; });
}

QString SumSaleTypeName(int sumSaleType)
{
    switch (sumSaleType) {
    case sstTelephone:
        return QStringLiteral("Telefon");
    case sstFloor:
        return QStringLiteral("Gólv");
    case sstBoth:
        return QStringLiteral("Samlað");
    // Any other value throws, so the function never falls off its end.
    default:
        invalidSumSaleType(sumSaleType);
    }
}

// TMergedSaleList -------------------------------------------------------------------------------

TArticleList &TMergedSaleList::Add(TArticleList list)
{
    // Adding a block changes what walk visits, so the cached buyer index is dropped.
    m_bought.reset();
    m_lists.push_back(std::move(list));
    return m_lists.back();
}

void TMergedSaleList::SortLists()
{
    for (TArticleList &list : m_lists)
        list.SortArticles();
    // Articles are sorted within each block first, then the blocks themselves, both stably by
    // Order.
    std::stable_sort(m_lists.begin(), m_lists.end(),
                     [](const TArticleList &a, const TArticleList &b) { return a.Order < b.Order; });
}

// Blocks, articles, the article's telephone lines, then its floor lines; lines removed since the
// build are passed over.
template <class OnTLF, class OnGOLV>
void TMergedSaleList::walk(OnTLF onTLF, OnGOLV onGOLV) const
{
    for (const TArticleList &list : m_lists) {
        for (int a = 0; a < list.Count(); ++a) {
            const TArticle &article = list.Items(a);
            for (int i = 0; i < article.TLFLots.Count(); ++i)
                if (const TTLFSaleLine *line = article.TLFLots.Items(i))
                    onTLF(*line);
            for (int i = 0; i < article.GOLVLots.Count(); ++i)
                if (const TSaleLineGOLV *line = article.GOLVLots.Items(i))
                    onGOLV(*line);
        }
    }
}

const TMergedSaleList::BoughtIndex &TMergedSaleList::bought() const
{
    // The containers are compared by address, so replacing a list rebuilds the index even when the
    // revision is unchanged.
    const void *telephone = m_data->TLFLandings.get();
    const void *floor = m_data->GOLVLines.get();
    if (!m_bought || m_bought->revision != m_data->Revision || m_bought->telephone != telephone
        || m_bought->floor != floor) {
        auto made = std::make_shared<BoughtIndex>();
        made->revision = m_data->Revision;
        made->telephone = telephone;
        made->floor = floor;
        walk(
            [&](const TTLFSaleLine &line) {
                // A telephone line gives one item per purchase, under that purchase's buyer, with
                // its kg and kg times price. A floor line gives one item under its own buyer.
                for (const auto &p : line.Purchases())
                    made->byBuyer[p->BuyerNo()].push_back(
                        {line.FishId(), line.Landing()->PlaceId(), false, p->Qty(), p->Qty() * p->Price()});
            },
            [&](const TSaleLineGOLV &line) {
                made->byBuyer[line.BuyerNo].push_back(
                    {line.FishId, qint32(line.PlaceId), true, line.Qty, line.Qty * line.Price});
            });
        m_bought = std::move(made);
    }
    return *m_bought;
}

double TMergedSaleList::SumBought(qint32 fishId, qint32 placeId, bool byQuantity, int sumSaleType,
                                  qint32 buyerNo) const
{
    // The type is checked before the index is built or read.
    if (sumSaleType < sstTelephone || sumSaleType > sstBoth)
        invalidSumSaleType(sumSaleType);
    const BoughtIndex &index = bought();
    const auto items = index.byBuyer.constFind(buyerNo);
    if (items == index.byBuyer.constEnd())
        return 0;
    double tlf = 0;
    double golv = 0;
    for (const BoughtItem &item : *items) {
        // -1 means any species or any place. Example: fishId -1 with placeId 3 sums every species
        // bought at place 3.
        if ((fishId != -1 && item.fishId != fishId) || (placeId != -1 && item.placeId != placeId))
            continue;
        (item.floor ? golv : tlf) += byQuantity ? item.qty : item.amount;
    }
    // After the range check, the default branch is reached only by sstBoth.
    switch (sumSaleType) {
    case sstTelephone:
        return tlf;
    case sstFloor:
        return golv;
    default:
        return tlf + golv;
    }
}

TFiskaslagList TMergedSaleList::BoughtSpecies(qint32 buyerNo, int sumSaleType) const
{
    TFiskaslagList out;
    // An invalid type here gives an empty list rather than an error.
    if (sumSaleType < sstTelephone || sumSaleType > sstBoth)
        return out;
    // Telephone lines count for every valid type but floor-only, and floor lines for every valid
    // type but telephone-only.
    const bool tlf = sumSaleType != sstFloor;
    const bool golv = sumSaleType != sstTelephone;
    QSet<qint32> seen;
    walk(
        [&](const TTLFSaleLine &line) {
            // The first line of a species in walk order sets its name and sampled flag; species
            // found first on a floor line are marked not sampled.
            if (tlf && line.HasBuyer(buyerNo) && !seen.contains(line.FishId())) {
                seen.insert(line.FishId());
                out.Add({line.FishId(), line.FishName(), line.Sampled()});
            }
        },
        [&](const TSaleLineGOLV &line) {
            if (golv && line.BuyerNo == buyerNo && !seen.contains(line.FishId)) {
                seen.insert(line.FishId);
                out.Add({line.FishId, line.FishName, false});
            }
        });
    return out;
}

TSolostadList TMergedSaleList::BoughtSalePlaces(qint32 buyerNo, int sumSaleType) const
{
    TSolostadList out;
    if (sumSaleType < sstTelephone || sumSaleType > sstBoth)
        return out;
    const bool tlf = sumSaleType != sstFloor;
    const bool golv = sumSaleType != sstTelephone;
    QSet<qint32> seen;
    const auto add = [&](qint32 id, const QString &name) {
        if (!seen.contains(id)) {
            seen.insert(id);
            // The first name seen for a place id is kept, and later lines with the same id are
            // ignored.
            out.Add({id, name});
        }
    };
    walk(
        [&](const TTLFSaleLine &line) {
            if (tlf && line.HasBuyer(buyerNo))
                add(line.Landing()->PlaceId(), line.Landing()->PlaceName());
        },
        [&](const TSaleLineGOLV &line) {
            if (golv && line.BuyerNo == buyerNo)
                add(qint32(line.PlaceId), line.PlaceName);
        });
    return out;
}

TSolostadList TMergedSaleList::AllSalePlaces() const
{
    TSolostadList out;
    QSet<qint32> seen;
    const auto add = [&](qint32 id, const QString &name) {
        if (!seen.contains(id)) {
            seen.insert(id);
            out.Add({id, name});
        }
    };
    // Every line is counted regardless of buyer.
    walk([&](const TTLFSaleLine &line) { add(line.Landing()->PlaceId(), line.Landing()->PlaceName()); },
         [&](const TSaleLineGOLV &line) { add(qint32(line.PlaceId), line.PlaceName); });
    return out;
}

// Building --------------------------------------------------------------------------------------

namespace {

// Finds blocks and articles in constant time while keeping "the first one with ..." semantics:
// each is created once, so the first found is the only one.
class MergedListBuilder
{
public:
    explicit MergedListBuilder(const SaleData &data) : m_data(data), m_list(data) {}

    // An existing block is reused; otherwise its name and Order come from the fish group, except
    // for kind 0, which has one block named "Høvuðsfiskasløg" with Order -1.
    TArticleList &block(quint8 kind, qint32 fishGroupId)
    {
        const quint64 key = blockKey(kind, fishGroupId);
        const auto it = m_blocks.constFind(key);
        if (it != m_blocks.constEnd())
            return m_list.Items(*it);
        TArticleList list;
        list.Kind = kind;
        list.FishGroupId = kind == 0 ? -1 : fishGroupId;
        list.Name = kind == 0 ? QStringLiteral("Høvuðsfiskasløg") : m_data.FishGroupNameOf(fishGroupId);
        list.Order = kind == 0 ? -1 : m_data.SaleListSorts.GroupOrder(fishGroupId);
        // The recorded index is the block's position, since the Add below appends it. A matching
        // empty article map is pushed so both vectors stay aligned.
        m_blocks.insert(key, m_list.Count());
        m_articles.emplace_back();
        return m_list.Add(std::move(list));
    }

    // The name is asked for only when the article is made.
    template <class Name>
    TArticle &article(quint8 kind, qint32 fishGroupId, qint32 fishId, Name name)
    {
        TArticleList &list = block(kind, fishGroupId);
        QHash<qint32, int> &articles = m_articles[size_t(m_blocks.value(blockKey(kind, fishGroupId)))];
        const auto it = articles.constFind(fishId);
        if (it != articles.constEnd())
            return list.Items(*it);
        articles.insert(fishId, list.Count());
        // name() is called only when a new article is made.
        return list.Add(TArticle(&m_data, m_data.SaleListSorts.SpeciesOrder(fishId), fishId, name()));
    }

    void addTLF(quint8 kind, const std::vector<TLFLineEntry> &lines)
    {
        for (const TLFLineEntry &e : lines) {
            // Kind 0 ignores the line's group, so all main species share one block.
            const qint32 group = kind == 0 ? -1 : e.FishGroupId;
            article(kind, group, e.FishId, [&] { return e.Line->FishName(); }).TLFLots.Add(e.Key, e.Qty);
        }
    }

    TMergedSaleList take() { return std::move(m_list); }

private:
    static quint64 blockKey(quint8 kind, qint32 fishGroupId)
    {
        // The kind goes in the high 32 bits and the group in the low ones. Example: kind 1 with
        // group 5 gives 0x100000005; kind 0 always uses all-ones low bits, whatever group is
        // passed.
        return (quint64(kind) << 32) | quint32(kind == 0 ? -1 : fishGroupId);
    }

    const SaleData &m_data;
    TMergedSaleList m_list;
    QHash<quint64, int> m_blocks;
    std::vector<QHash<qint32, int>> m_articles; // per block: FishId -> article index
};

} // namespace

TMergedSaleList BuildMergedSaleList(const SaleData &data)
{
    MergedListBuilder builder(data);
    const TTLFLandingList *landings = data.TLFLandings.get();
    // The call order fixes the build order that stable sorting keeps for ties: main, other and
    // cancelled telephone lines, then floor lines.
    builder.addTLF(0, SelectTLFLineEntries(landings, TLFLineKind::MainValid));
    builder.addTLF(1, SelectTLFLineEntries(landings, TLFLineKind::OtherValid));
    builder.addTLF(2, SelectTLFLineEntries(landings, TLFLineKind::MainCancelled));
    if (data.GOLVLines) {
        for (int i = 0; i < data.GOLVLines->Count(); ++i) {
            const TSaleLineGOLV &line = data.GOLVLines->Items(i);
            // Floor lines always go into kind 1 blocks, keyed by their own fish group.
            builder.article(1, line.FishGroupId, line.FishId, [&] { return line.FishName; }).GOLVLots.Add(line);
        }
    }
    return builder.take();
}

// Caption ---------------------------------------------------------------------------------------

QString SaleCaption(const SaleData &data, const ScreenFormat &format)
{
    const bool tlf = bool(data.TLFLandings);
    const bool golv = bool(data.GOLVLines);
    const qint32 tlfId = data.TLFSale ? data.TLFSale->SaleId : 0;
    const qint32 golvId = data.GOLVSale ? data.GOLVSale->SaleId : 0;
    QString numbers;
    // Both sales present gives "12 && 13" for ids 12 and 13. A missing sale record gives id 0.
    if (tlf && golv)
        numbers = QStringLiteral("%1 && %2").arg(tlfId).arg(golvId);
    else if (tlf)
        numbers = QString::number(tlfId);
    else if (golv)
        numbers = QString::number(golvId);
    else
        return QString();
    // The time comes from the telephone sale when there are telephone lines, else from the floor
    // sale, and is 0 without either.
    const TSale *timeFrom = tlf ? data.TLFSale.get() : data.GOLVSale.get();
    const double time = timeFrom ? timeFrom->SaleDateTime() : 0;
    QString caption = FormatDateDMY(QStringLiteral("hh:nn"), time, format) + QStringLiteral(" (") + numbers
                      + QStringLiteral(") ");
    // The mackerel note takes precedence over the no-fees note.
    if (data.TLFSale && data.TLFSale->MackerelSale)
        caption += QStringLiteral("- makrel søla");
    else if (data.TLFSale && data.TLFSale->NoFees)
        caption += QStringLiteral("- søla uttan LMS og KMS gjøld");
    return caption;
}

QString ContainerText(const QString &text)
{
    const qsizetype open = text.indexOf(QLatin1Char('('));
    const qsizetype close = text.indexOf(QLatin1Char(')'));
    if (open < 0 || close < 0)
        return text;
    // Only the first "(" and the first ")" are used. Example: "A (B12) x" gives "KAR: B12"; a ")"
    // before the "(" gives "KAR: " alone.
    return QStringLiteral("KAR: ") + (close > open ? text.mid(open + 1, close - open - 1) : QString());
}

// Stop price ------------------------------------------------------------------------------------

TTLFSaleLine *TStopPriceObj::CurrentLine() const
{
    // A zero key or a missing landing list gives no line.
    return Line && m_data->TLFLandings ? m_data->TLFLandings->LineByKey(Line) : nullptr;
}

double TStopPriceObj::GetStopPrice()
{
    // Without an article the stop price is the single line's minimum price, or 0 for a sampled or
    // missing line.
    if (!Article) {
        const TTLFSaleLine *line = CurrentLine();
        return line && !line->Sampled() ? line->MinPrice() : 0;
    }
    // Any floor kg still unsold, or no telephone kg left, means no stop price.
    if (Article->GOLVLots.Remaining() > 0 || Article->TLFLots.Remaining() == 0)
        return 0;
    constexpr double none = 99999999;
    double lowest = none;
    for (int i = 0; i < Article->TLFLots.Count(); ++i) {
        const TTLFSaleLine *line = Article->TLFLots.Items(i);
        if (!line)
            continue;
        SetLine(line);
        if (line->Remaining() > 0) {
            // A remaining line with zero minimum price cancels the stop price entirely, and
            // negative minimums are ignored.
            if (line->MinPrice() == 0)
                return 0;
            if (line->MinPrice() > 0)
                lowest = std::min(lowest, line->MinPrice());
        }
    }
    // Example: remaining lines with minimums 12 and 9 give 9; when no line qualifies the result is
    // 0.
    return lowest == none ? 0 : lowest;
}
