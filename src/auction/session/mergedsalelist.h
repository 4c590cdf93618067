#pragma once
// The merged sale list: each species shown once per fish group, with its telephone lines and its
// floor lines together, in the server's order of groups and species; and the sums, lists,
// caption and stop price that the views and reports read from it.
//
// The merged list refers to sale lines by Key (telephone) and LineNo (floor) and looks them up in
// the sale data on every read, so a line removed by an update since the build is simply not there
// any more. It must not outlive the SaleData it was built from (the session's, which lives for the
// whole run); it may outlive any list or line in it.
#include "saledata.h"
#include "shared/Pelmor_screenformat.h"

#include <QList>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

// The telephone lines of one article.
class TTLFLotList
{
public:
    explicit TTLFLotList(const SaleData *data = nullptr) : m_data(data) {}

    void Add(const TTLFSaleLine &line) { Add(line.Key(), line.Qty()); }
    // The line known by its Key and quantity.
    void Add(quint64 key, double qty);
    int Count() const { return int(m_keys.size()); }
    quint64 Keys(int index) const { return m_keys.at(size_t(index)); }
    // The line now, none when it has been removed since the build.
    TTLFSaleLine *Items(int index) const;
    QString Caption() const { return QStringLiteral("Telefon"); }
    // The sum of the added lines' Qty, as they were added.
    double Total = 0;
    // Over the lines whose landing is not cancelled.
    double Qty() const;
    double Remaining() const;
    double Sold() const { return Qty() - Remaining(); }

private:
    const SaleData *m_data;
    std::vector<quint64> m_keys;
};

// The floor lines of one article.
class TGOLVLotList
{
public:
    explicit TGOLVLotList(const SaleData *data = nullptr) : m_data(data) {}

    void Add(const TSaleLineGOLV &line);
    int Count() const { return int(m_lineNos.size()); }
    qint32 LineNos(int index) const { return m_lineNos.at(size_t(index)); }
    TSaleLineGOLV *Items(int index) const;
    QString Caption() const { return QStringLiteral("Gólv"); }
    double Total = 0;
    // The sum of the lines' UnsoldQty.
    double Remaining() const;
    double Sold() const { return Total - Remaining(); }

private:
    const SaleData *m_data;
    std::vector<qint32> m_lineNos;
};

// One species within a block. A plain value: a copy refers to the same lines.
struct TArticle
{
    TArticle(const SaleData *data, qint32 order, qint32 fishId, const QString &name)
        : Order(order), FishId(fishId), Name(name), TLFLots(data), GOLVLots(data)
    {
    }
    qint32 Order;
    qint32 FishId;
    QString Name;
    TTLFLotList TLFLots;
    TGOLVLotList GOLVLots;

    double Qty() const { return TLFLots.Qty() + GOLVLots.Total; }
    double Remaining() const { return TLFLots.Remaining() + GOLVLots.Remaining(); }
    double Sold() const { return Qty() - Remaining(); }
};

// One block of the sale list.
class TArticleList
{
public:
    // 0: the main species of the valid landings (one block); 1: the other telephone lines and the
    // floor lines, one block per fish group; 2: the main species of the cancelled landings.
    quint8 Kind = 0;
    qint32 FishGroupId = -1;
    QString Name;
    qint32 Order = -1;

    TArticle &Add(TArticle article);
    int Count() const { return int(m_articles.size()); }
    const TArticle &Items(int index) const { return m_articles.at(size_t(index)); }
    TArticle &Items(int index) { return m_articles.at(size_t(index)); }
    // By Order, smallest first; equal orders keep their order.
    void SortArticles();
    double Qty() const;
    double Remaining() const;
    double Sold() const;

private:
    std::vector<TArticle> m_articles;
};

// A species a buyer bought.
struct TFiskaslag
{
    qint32 Id = 0;
    QString Name;
    bool Sampled = false;
};

class TFiskaslagList
{
public:
    void Add(const TFiskaslag &item) { m_items.append(item); }
    int Count() const { return int(m_items.size()); }
    const TFiskaslag &Items(int index) const { return m_items.at(index); }
    // The entry with this Id; none when there is none.
    const TFiskaslag *Find(qint32 id) const;

private:
    QList<TFiskaslag> m_items;
};

// A sale place.
struct TSolostad
{
    qint32 Id = 0;
    QString Name;
};

class TSolostadList
{
public:
    void Add(const TSolostad &item) { m_items.append(item); }
    int Count() const { return int(m_items.size()); }
    const TSolostad &Items(int index) const { return m_items.at(index); }
    const TSolostad *Find(qint32 id) const;
    // By Id, smallest first; equal ids keep their order.
    void Sort();

private:
    QList<TSolostad> m_items;
};

// Which sale SumBought and friends look at.
enum TSumSaleType { sstTelephone = 0, sstFloor = 1, sstBoth = 2 };

// "Telefon", "Gólv" or "Samlað"; any other type raises EAppError "Invalid SumSaleType: <n>".
QString SumSaleTypeName(int sumSaleType);

class TMergedSaleList
{
public:
    explicit TMergedSaleList(const SaleData &data) : m_data(&data) {}

    TArticleList &Add(TArticleList list);
    void Clear()
    {
        m_lists.clear();
        m_bought.reset();
    }
    int Count() const { return int(m_lists.size()); }
    const TArticleList &Items(int index) const { return m_lists.at(size_t(index)); }
    TArticleList &Items(int index) { return m_lists.at(size_t(index)); }
    // Sorts the articles of every block and the blocks, each by Order, smallest first; a stable
    // sort, so equal orders keep their build order.
    void SortLists();

    // The kg (byQuantity) or kr a buyer bought of a species (-1: any) at a sale place (-1: any),
    // in the telephone sale (0), the floor sale (1) or both (2); cancelled landings count too.
    // Any other type raises EAppError "Invalid SumSaleType: <n>".
    double SumBought(qint32 fishId, qint32 placeId, bool byQuantity, int sumSaleType, qint32 buyerNo) const;
    double SumBoughtBySpecies(qint32 fishId, bool byQuantity, int sumSaleType, qint32 buyerNo) const
    {
        return SumBought(fishId, -1, byQuantity, sumSaleType, buyerNo);
    }
    double SumBoughtBySalePlace(qint32 placeId, bool byQuantity, int sumSaleType, qint32 buyerNo) const
    {
        return SumBought(-1, placeId, byQuantity, sumSaleType, buyerNo);
    }
    // Each species / sale place once, the first occurrence in list order winning.
    TFiskaslagList BoughtSpecies(qint32 buyerNo, int sumSaleType) const;
    TSolostadList BoughtSalePlaces(qint32 buyerNo, int sumSaleType) const;
    TSolostadList AllSalePlaces() const;

    const SaleData &Data() const { return *m_data; }

private:
    template <class OnTLF, class OnGOLV>
    void walk(OnTLF onTLF, OnGOLV onGOLV) const;

    // What each buyer bought on the list's lines, in list order: made by one walk on first use
    // and again once the sale data has changed, so that the many sums of a page each
    // read only the buyer's own purchases instead of the whole day.
    struct BoughtItem
    {
        qint32 fishId;
        qint32 placeId;
        bool floor;
        double qty;
        double amount;
    };
    struct BoughtIndex
    {
        // The sale data as it was: its Revision and the lists themselves (a list replaced or
        // dropped is another list).
        quint64 revision = 0;
        const void *telephone = nullptr;
        const void *floor = nullptr;
        QHash<qint32, std::vector<BoughtItem>> byBuyer;
    };
    const BoughtIndex &bought() const;

    const SaleData *m_data;
    std::vector<TArticleList> m_lists;
    mutable std::shared_ptr<const BoughtIndex> m_bought;
};

// A new merged list of the current telephone and floor lines, not yet sorted (SortLists).
TMergedSaleList BuildMergedSaleList(const SaleData &data);

// "dd-mm-yyyy hh:nn (<sale numbers>) " and the kind of sale; empty when there is no sale list.
QString SaleCaption(const SaleData &data, const ScreenFormat &format = ScreenFormat::faroese());

// "KAR: " and the text between the first "(" and the first ")"; a text without both unchanged.
QString ContainerText(const QString &text);

// The price at which the auction holder's price counter is to stop, for the article or line the
// new round is opened for. Holds a copy of the article and the line's Key, so nothing it holds
// can be freed under it.
class TStopPriceObj
{
public:
    explicit TStopPriceObj(const SaleData &data) : m_data(&data) {}

    std::optional<TArticle> Article;
    quint64 Line = 0; // a telephone line's Key; 0: none

    void SetLine(const TTLFSaleLine *line) { Line = line ? line->Key() : 0; }
    // The line Line names now; none when unset or removed.
    TTLFSaleLine *CurrentLine() const;
    double GetStopPrice();
    void Reset()
    {
        Article.reset();
        Line = 0;
    }

private:
    const SaleData *m_data;
};
