#pragma once
// The owning record lists of the auction client. Items live on the heap, so a reference to an item
// stays valid until that item is deleted or the list is cleared or destroyed; anything held across a
// nested event loop should hold the record's id and look it up again.
#include "qlxrecordio.h"

#include <QByteArray>
#include <QtGlobal>
#include <memory>
#include <vector>

template <class T>
class RecordList
{
public:
    RecordList() = default;
    RecordList(const RecordList &) = delete;
    RecordList &operator=(const RecordList &) = delete;
    RecordList(RecordList &&) = default;
    RecordList &operator=(RecordList &&) = default;

    // Appends a copy of the item; returns its index.
    int Add(const T &item)
    {
        m_items.push_back(std::make_unique<T>(item));
        return int(m_items.size()) - 1;
    }
    int Count() const { return int(m_items.size()); }
    // Throws std::out_of_range for an index outside the list.
    T &Items(int index) { return *m_items.at(size_t(index)); }
    const T &Items(int index) const { return *m_items.at(size_t(index)); }
    void Clear() { m_items.clear(); }
    // Frees and removes the item at the index; an index outside the list changes nothing.
    void RemoveAt(int index)
    {
        if (index >= 0 && index < Count())
            m_items.erase(m_items.begin() + index);
    }

    // Appends the whole records of a payload: at most count of them, and only as many as it holds.
    // A payload short of its count is logged; the whole records before the cut are kept. A record
    // holding a number that is not finite is dropped (readRecords logs it) and the rest are kept.
    void AddFromPayload(const QByteArray &payload, qint64 count)
    {
        const QList<T> records = readRecords<T>(payload, count);
        const int whole = recordCount(count, payload.size(), T::Size);
        if (count > whole)
            qWarning("Record list: short payload of %lld bytes holds %lld of the %lld records of %d "
                     "bytes announced; the rest is dropped",
                     qint64(payload.size()), qint64(whole), count, T::Size);
        for (const T &record : records)
            Add(record);
    }
    QByteArray ToPayload() const
    {
        QByteArray out;
        out.reserve(Count() * T::Size);
        for (const auto &item : m_items) {
            RecordWriter w(T::Size);
            item->write(w);
            out.append(w.data());
        }
        return out;
    }

protected:
    template <class Pred>
    T *findFirst(Pred pred) const
    {
        for (const auto &item : m_items)
            if (pred(*item))
                return item.get();
        return nullptr;
    }
    template <class Pred>
    T *findLast(Pred pred) const
    {
        for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
            if (pred(**it))
                return it->get();
        return nullptr;
    }
    template <class Pred>
    int indexOfFirst(Pred pred) const
    {
        for (size_t i = 0; i < m_items.size(); ++i)
            if (pred(*m_items[i]))
                return int(i);
        return -1;
    }

private:
    std::vector<std::unique_ptr<T>> m_items;
};

// Replaces a global list by a new one holding the whole records of a payload (at most count); the
// old list and its items are freed. An empty payload gives an empty list, not none.
template <class L>
void replaceRecordList(std::unique_ptr<L> &global, const QByteArray &payload, qint64 count)
{
    auto list = std::make_unique<L>();
    list->AddFromPayload(payload, count);
    global = std::move(list);
}
