/*
 * Converts the two key requests to wire records and back, field by field in one fixed order: the
 * user number, then each key as a short string of at most 255 characters.
 */
#include "buyerkeyrequests.h"

TBuyerKeyCheck TBuyerKeyCheck::read(RecordReader &r)
{
    TBuyerKeyCheck x;
    x.UserNumber = r.i32();
    x.KeyText = r.shortString(255);
    return x;
}

void TBuyerKeyCheck::write(RecordWriter &w) const
{
    w.i32(UserNumber);
    w.shortString(KeyText, 255);
}

TBuyerKeyChange TBuyerKeyChange::read(RecordReader &r)
{
    TBuyerKeyChange x;
    x.UserNumber = r.i32();
    x.CurrentKey = r.shortString(255);
    x.NewKey = r.shortString(255);
    return x;
}

void TBuyerKeyChange::write(RecordWriter &w) const
{
    w.i32(UserNumber);
    // CurrentKey must be written before NewKey because read takes them in that order.
    w.shortString(CurrentKey, 255);
    w.shortString(NewKey, 255);
}
