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
    static TBuyerKeyCheck read(RecordReader &r);
    void write(RecordWriter &w) const;
};

// 516 bytes.
struct TBuyerKeyChange
{
    qint32 UserNumber = 0;
    QString CurrentKey; // 255
    QString NewKey;     // 255

    static constexpr int Size = 516;
    static TBuyerKeyChange read(RecordReader &r);
    void write(RecordWriter &w) const;
};
