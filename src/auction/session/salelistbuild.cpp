/*
 * Turns a downloaded sale list into SaleData and builds the floor sale lines from it. Telephone
 * records go into a landing list, with lines, purchases and sample details hung on the landings.
 * Floor records become plain lists, and each landing line is attached to its parti.
 * BuildFloorSaleLines then makes one line per parti: a plain line when the parti has at most one
 * landing line, else a line with one sub-line per landing line and the heaviest catch method.
 * Names by id come from linear scans in the ...Of functions, or from FloorIndex hashes built once
 * per build; both give the first record with the id.
 */
#include "salelistbuild.h"

#include <QHash>

#include <algorithm>

namespace {

// The first record of a list whose key equals the id (nullptr without a list or a match).
template <class List, class Key>
auto firstWith(const List *list, Key key) -> decltype(&list->Items(0))
{
    // Without a list there is nothing to scan, so the caller gets nullptr just as for an id that
    // is not found.
    if (!list)
        return nullptr;
    // A linear scan that stops at the first match, so later records with the same id are never
    // reached.
    for (int i = 0; i < list->Count(); ++i)
        if (key(list->Items(i)))
            return &list->Items(i);
    return nullptr;
}

// Lookups by id over the lists a build reads, made once: a day of thousands of partis would
// otherwise scan the landings and names once per landing line. The first record with an id wins,
// as in the plain lookups.
struct FloorIndex
{
    // Pointers into the SaleData lists, which stay valid only while those lists are neither
    // changed nor freed.
    QHash<qint32, const TAvr *> avrs;
    QHash<qint32, const TFishName *> fish;
    // Names are held by value, and value() gives an empty QString for an id that is not in the
    // list.
    QHash<qint32, QString> ilots, ports, catchMethods, buyers;
    QHash<quint16, QString> places;

    // A missing list leaves its hash empty, so every lookup in it gives an empty name or null.
    explicit FloorIndex(const SaleData &d)
    {
        // QHash::insert replaces, so each list is walked backwards: the first record is the one left.
        if (d.Avrs)
            for (int i = d.Avrs->Count() - 1; i >= 0; --i)
                avrs.insert(d.Avrs->Items(i).AvrId, &d.Avrs->Items(i));
        if (d.FishNames)
            for (int i = d.FishNames->Count() - 1; i >= 0; --i)
                fish.insert(d.FishNames->Items(i).FishId, &d.FishNames->Items(i));
        if (d.Ilots)
            for (int i = d.Ilots->Count() - 1; i >= 0; --i)
                ilots.insert(d.Ilots->Items(i).IlotId, d.Ilots->Items(i).IlotName);
        if (d.Ports)
            for (int i = d.Ports->Count() - 1; i >= 0; --i)
                ports.insert(d.Ports->Items(i).PortId, d.Ports->Items(i).PortName);
        if (d.CatchMethods)
            for (int i = d.CatchMethods->Count() - 1; i >= 0; --i)
                catchMethods.insert(d.CatchMethods->Items(i).CatchMethodId,
                                    d.CatchMethods->Items(i).CatchMethodName);
        if (d.Buyers)
            for (int i = d.Buyers->Count() - 1; i >= 0; --i)
                buyers.insert(d.Buyers->Items(i).BuyerNo, d.Buyers->Items(i).BuyerName);
        if (d.SalePlaces)
            for (int i = d.SalePlaces->Count() - 1; i >= 0; --i)
                places.insert(d.SalePlaces->Items(i).PlaceId, d.SalePlaces->Items(i).PlaceName);
    }
    QString fishName(qint32 id) const
    {
        const TFishName *f = fish.value(id);
        return f ? f->FishName : QString();
    }
    // Gives -1 for an unknown fish, the same value FishGroupOf gives.
    qint32 fishGroup(qint32 id) const
    {
        const TFishName *f = fish.value(id);
        return f ? f->FishGroupId : -1;
    }
};

// Leaves PlaceId alone. Port and catch method names are looked up by id and come out empty when
// the id is unknown.
void takeLanding(TSaleLineGOLV &line, const TAvr &avr, const FloorIndex &index)
{
    line.SellerNo = avr.SellerNo;
    line.VesselName = avr.VesselName;
    line.VesselCode = avr.VesselCode;
    line.PortId = avr.PortId;
    line.PortName = index.ports.value(avr.PortId);
    line.LandingDate = avr.LandingDate;
    line.FishingStart = avr.FishingStart;
    line.FishingEnd = avr.FishingEnd;
    line.CatchMethodName = index.catchMethods.value(avr.CatchMethodId);
}

// The catch method over which the sub-lines weigh most; the first of equal sums wins, and the
// line keeps its own when no sum is above 0.
void takeMainCatchMethod(TSaleLineGOLV &line)
{
    // Sums are kept per distinct name, in the order the names first appear. For sub-lines A 3, B
    // 5, A 4 this gives A 7 and B 5, and A wins.
    QList<TCalcSum> sums;
    for (const TSaleLineGOLV &sub : line.SubLines) {
        auto it = std::find_if(sums.begin(), sums.end(),
                               [&](const TCalcSum &s) { return s.CatchMethodName == sub.CatchMethodName; });
        if (it == sums.end())
            sums.append(TCalcSum{sub.CatchMethodName, sub.Qty});
        else
            it->Qty += sub.Qty;
    }
    // Because best starts at 0 and the test is strict, a sum of 0 or less is never chosen, and on
    // a tie the earlier sum is kept.
    double best = 0;
    const TCalcSum *bestSum = nullptr;
    for (const TCalcSum &s : sums)
        if (s.Qty > best) {
            best = s.Qty;
            bestSum = &s;
        }
    // The chosen name is cut to its first 51 characters.
    if (bestSum)
        line.CatchMethodName = bestSum->CatchMethodName.left(51);
}

} // namespace

// Each call scans the list again, so a build uses FloorIndex instead of these lookups.
QString CatchMethodNameOf(const SaleData &data, qint32 id)
{
    const auto *r = firstWith(data.CatchMethods.get(), [&](const TCatchMethod &c) { return c.CatchMethodId == id; });
    return r ? r->CatchMethodName : QString();
}

QString IlotNameOf(const SaleData &data, qint32 id)
{
    const auto *r = firstWith(data.Ilots.get(), [&](const TIlot &c) { return c.IlotId == id; });
    return r ? r->IlotName : QString();
}

QString PlaceNameOf(const SaleData &data, quint16 id)
{
    const auto *r = firstWith(data.SalePlaces.get(), [&](const TPlaceName &c) { return c.PlaceId == id; });
    return r ? r->PlaceName : QString();
}

QString FishNameOf(const SaleData &data, qint32 fishId)
{
    const auto *r = firstWith(data.FishNames.get(), [&](const TFishName &c) { return c.FishId == fishId; });
    return r ? r->FishName : QString();
}

QString PortNameOf(const SaleData &data, qint32 id)
{
    const auto *r = firstWith(data.Ports.get(), [&](const TPortName &c) { return c.PortId == id; });
    return r ? r->PortName : QString();
}

// Gives -1 when no fish has the id.
qint32 FishGroupOf(const SaleData &data, qint32 fishId)
{
    const auto *r = firstWith(data.FishNames.get(), [&](const TFishName &c) { return c.FishId == fishId; });
    return r ? r->FishGroupId : -1;
}

void BuildFloorSaleLines(SaleData &data)
{
    // From here on GOLVLines is never null, even when no lines follow.
    if (data.GOLVLines)
        data.GOLVLines->Clear();
    else
        data.GOLVLines = std::make_unique<TSaleLineGOLVList>();
    // Without partis the result is an empty line list.
    if (!data.Partis)
        return;
    // The index is built from the lists as they stand now, after BuildSaleData has filled them.
    const FloorIndex index(data);
    for (int p = 0; p < data.Partis->Count(); ++p) {
        const TParti &parti = data.Partis->Items(p);
        TSaleLineGOLV line;
        line.PartiId = parti.PartiId;
        line.PartiLineNo = parti.PartiLineNo;
        line.BuyerNo = parti.BuyerNo;
        line.Price = parti.Price;
        line.IlotId = parti.IlotId;
        line.IlotCount = parti.IlotCount;
        // The buyer name is cut to 100 characters and is empty for an unknown buyer.
        line.BuyerName = index.buyers.value(parti.BuyerNo).left(100);

        // A parti with no landing line gets only its own fields and text, with no fish or landing.
        if (parti.Items.size() <= 1) {
            line.Text = parti.PartiText;
            if (parti.Items.size() == 1) {
                const TAvrLine &a = parti.Items.first();
                line.FishId = a.FishId;
                line.Qty = a.Qty;
                line.LineText = a.LineText;
                line.FishName = index.fishName(a.FishId);
                line.FishGroupId = index.fishGroup(a.FishId);
                line.IlotName = index.ilots.value(parti.IlotId);
                // The fish name stands in for the text when the parti has none.
                if (line.Text.isEmpty())
                    line.Text = line.FishName;
                // When the landing is unknown, the place and landing fields keep their defaults.
                if (const TAvr *avr = index.avrs.value(a.AvrId)) {
                    line.PlaceId = avr->PlaceId;
                    line.PlaceName = index.places.value(avr->PlaceId);
                    takeLanding(line, *avr, index);
                }
            }
            data.GOLVLines->Add(std::move(line));
            continue;
        }

        // The quantity of the whole parti comes from QtySum, not from the sub-lines.
        line.Qty = parti.QtySum();
        line.Text = parti.PartiText;
        for (const TAvrLine &a : parti.Items) {
            const TAvr *avr = index.avrs.value(a.AvrId);
            // These fields are overwritten on each pass, so the line ends up with the fish of its
            // last landing line.
            line.FishId = a.FishId;
            line.FishName = index.fishName(a.FishId);
            line.FishGroupId = index.fishGroup(a.FishId);
            TSaleLineGOLV sub;
            sub.ParentLineNo = line.LineNo;
            sub.FishId = a.FishId;
            sub.FishName = line.FishName;
            sub.Text = line.FishName;
            sub.FishGroupId = line.FishGroupId;
            sub.BuyerNo = line.BuyerNo;
            sub.BuyerName = line.BuyerName;
            sub.Price = parti.Price;
            sub.Qty = a.Qty;
            sub.LineText = a.LineText;
            // Place, port and catch method come from the last landing line whose landing is known.
            // The catch method is replaced afterwards when some sum of the sub-lines is above 0.
            if (avr) {
                line.PlaceId = avr->PlaceId;
                line.PlaceName = index.places.value(avr->PlaceId);
                line.PortId = avr->PortId;
                line.PortName = index.ports.value(avr->PortId);
                takeLanding(sub, *avr, index);
                line.CatchMethodName = sub.CatchMethodName;
            }
            line.SubLines.push_back(std::move(sub));
        }
        takeMainCatchMethod(line);
        data.GOLVLines->Add(std::move(line));
    }
    // Lines are sorted only once all are added, so the output order is set by PartiLineNo and not
    // by the order of the partis list.
    data.GOLVLines->SortByPartiLineNo();
}

namespace {

// Copies each record into a new list of the given type through Add.
template <class List, class T>
std::unique_ptr<List> listOf(const QList<T> &records)
{
    auto list = std::make_unique<List>();
    for (const T &r : records)
        list->Add(r);
    return list;
}

} // namespace

std::unique_ptr<SaleData> BuildSaleData(const SaleListDownload &download, const TSaleListSortList &sorts)
{
    // Both sale records always exist. They stay default when the download holds no such sale.
    auto data = std::make_unique<SaleData>();
    data->SaleListSorts = sorts;
    data->TLFSale = std::make_unique<TSale>();
    data->GOLVSale = std::make_unique<TSale>();

    const TelephoneSaleRecords &t = download.telephone();
    if (t.sale) {
        *data->TLFSale = *t.sale;
        data->TLFLandings = std::make_unique<TTLFLandingList>();
        TTLFLandingList &landings = *data->TLFLandings;
        {
            // Each RepeatCounter lives only through its own loop, one block per kind of record,
            // named after that kind.
            const TTLFLandingList::RepeatCounter repeats(landings, "landings");
            for (const TLandingImage &image : t.landings)
                landings.AddLanding(image);
        }
        // Lines, purchases and details go in only after the landings. A record refused because its
        // landing or line is not loaded is counted, not kept.
        int dropped = 0;
        {
            const TTLFLandingList::RepeatCounter repeats(landings, "sale lines");
            for (const TSaleLineImage &image : t.saleLines)
                dropped += landings.AddLine(image) ? 0 : 1;
        }
        {
            const TTLFLandingList::RepeatCounter repeats(landings, "purchases");
            for (const TPurchaseImage &image : t.purchases)
                dropped += landings.AddPurchase(image) ? 0 : 1;
        }
        {
            const TTLFLandingList::RepeatCounter repeats(landings, "sample details");
            for (const TDetailImage &image : t.sampleDetails)
                dropped += landings.AddDetail(image) ? 0 : 1;
        }
        if (dropped > 0)
            qWarning("Telephone sale: %d records name a landing or line that is not loaded and are dropped",
                     dropped);
        // A floor sale, when present, replaces these fish groups with its own.
        data->FishGroups = listOf<TFishGroupList>(t.fishGroups);
    }

    const FloorSaleRecords &f = download.floor();
    if (f.sale) {
        *data->GOLVSale = *f.sale;
        data->Partis = listOf<TPartiList>(f.partis);
        // The hash is filled backwards, so the first parti with an id is the one left in it.
        QHash<qint32, int> partiIndex;
        for (int i = data->Partis->Count() - 1; i >= 0; --i)
            partiIndex.insert(data->Partis->Items(i).PartiId, i);
        int dropped = 0;
        // Landing lines must sit in their partis before BuildFloorSaleLines reads Items. A line
        // naming an unknown parti is dropped.
        for (const TAvrLine &line : f.landingLines) {
            if (const auto it = partiIndex.constFind(line.PartiId); it != partiIndex.constEnd())
                data->Partis->Items(*it).Items.append(line);
            else
                ++dropped;
        }
        if (dropped > 0)
            qWarning("Floor sale: %d landing lines name a parti that is not loaded and are dropped", dropped);
        // Every list FloorIndex reads has to be set before the build call below.
        data->Buyers = listOf<TBuyerList>(f.buyers);
        data->Avrs = listOf<TAvrList>(f.landings);
        data->Ilots = listOf<TIlotList>(f.containers);
        data->SalePlaces = listOf<TPlaceNameList>(f.places);
        data->IlotRates = listOf<TOilotRateGOLVList>(f.containerRates);
        data->FishGroups = listOf<TFishGroupList>(f.fishGroups);
        data->FishNames = listOf<TFishNameList>(f.fishNames);
        data->Ports = listOf<TPortNameList>(f.ports);
        data->CatchMethods = listOf<TCatchMethodList>(f.catchMethods);
        BuildFloorSaleLines(*data);
    }
    // With neither sale in the download, the data holds only the sorts and two default sale
    // records.
    return data;
}
