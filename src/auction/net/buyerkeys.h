#pragma once
// Buyer keys and buyer locks as the server sends them, and the buyer's own remembered key.
#include "recordlist.h"

#include <QString>
#include <memory>

// A key word that the market gives to one or more buyer numbers. Opcode 358 (a list), 361 (singly).
struct TBuyerKey
{
    static constexpr int Size = 788;

    qint32 KeyId = 0;   // -1 asks the server to create a new key
    QString Title;      // string[255]
    QString KeyBuyers;  // string[255], comma-separated buyer numbers
    QString Key;        // string[255]
    // 16 bytes at 772 are not read and are sent as zeros.

    bool HasBuyer(int number) const;

    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TBuyerKey::KeyId);
        io.text(&TBuyerKey::Title, 255);
        io.text(&TBuyerKey::KeyBuyers, 255);
        io.text(&TBuyerKey::Key, 255);
        io.skip(16);
    }
    static TBuyerKey read(RecordReader &r) { return readFields<TBuyerKey>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
};

// A locked credit. Opcode 366 (a list); the server's opcode 367 makes the client build one itself.
struct TBuyerLock
{
    static constexpr int Size = 259;

    qint32 LockId = 0;  // CreditId of the locked TOBuyerCredit
    // 255 bytes after it are not read and are sent as zeros.

    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TBuyerLock::LockId);
        io.skip(255);
    }
    static TBuyerLock read(RecordReader &r) { return readFields<TBuyerLock>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
};

class TBuyerKeyList : public RecordList<TBuyerKey>
{
public:
    TBuyerKey &GetItem(int index) { return Items(index); }
    TBuyerKey *FindById(int id) const;
    void DeleteById(int id);
};

class TBuyerLockList : public RecordList<TBuyerLock>
{
public:
    TBuyerLock &GetItem(int index) { return Items(index); }
    TBuyerLock *FindById(int id) const;
    void DeleteById(int id);
};

// The buyer's own key, kept in the file of QSettings("Trivex", "Bidmoor") under "RememberBuyerKey"
// (0 or 1) and "BuyerKey".
class TBuyerKeyRegistry
{
public:
    // Far above the two values a real file holds: what is larger is not read.
    static constexpr qint64 ReadCap = qint64(1) << 20;

    // Reads the values, writing the defaults first when neither exists. Throws std::runtime_error
    // "Failed to create registry key" when the defaults cannot be stored, and EInOutError with the
    // user's reason when the file is not Readable.
    TBuyerKeyRegistry();
    static void CreateDefaults();
    // Throws std::runtime_error when the values cannot be stored, EInOutError as above.
    void Save() const;

    // The settings file (Trivex/Bidmoor.conf in the user's config folder).
    static QString FileName();
    // True when the file is absent or a regular file within ReadCap; otherwise false with the
    // reason (a folder, a named pipe, a device where it belongs), which never blocks.
    static bool Readable(QString *error = nullptr);

    bool Remember = false;
    QString Key;
};

// Replace the list by the whole records of a payload (at most count). Nothing before the first
// list of its kind arrives.
void LoadBuyerKeys(std::unique_ptr<TBuyerKeyList> &keys, const QByteArray &payload, qint64 count);
void LoadBuyerLocks(std::unique_ptr<TBuyerLockList> &locks, const QByteArray &payload, qint64 count);
