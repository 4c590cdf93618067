#pragma once
// The buyer's requests about his own key: a key check (opcodes 359 and 364) and a key change
// (opcode 360). The key records themselves and the locks are in buyerkeys.h.
#include "qlxrecordio.h"

#include <QString>

// 260 bytes.
struct TBuyerKeyCheck
{
    qint32 UserNumber = 0;
    QString KeyText; // 255

    static constexpr int Size = 260;
    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TBuyerKeyCheck::UserNumber);
        io.text(&TBuyerKeyCheck::KeyText, 255);
    }
    static TBuyerKeyCheck read(RecordReader &r) { return readFields<TBuyerKeyCheck>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
};

// 516 bytes.
struct TBuyerKeyChange
{
    qint32 UserNumber = 0;
    QString CurrentKey; // 255
    QString NewKey;     // 255

    static constexpr int Size = 516;
    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TBuyerKeyChange::UserNumber);
        io.text(&TBuyerKeyChange::CurrentKey, 255);
        io.text(&TBuyerKeyChange::NewKey, 255);
    }
    static TBuyerKeyChange read(RecordReader &r) { return readFields<TBuyerKeyChange>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
};
