/*
 * Reads and writes the bid request and round-result records field by field. Readers and writers
 * must keep the same order and text widths.
 */
#include "bidrecords.h"

TBidRequest TBidRequest::read(RecordReader &r)
{
    TBidRequest x;
    x.ClientId = r.i32();
    x.Price = r.f64();
    x.LotId = r.i32();
    x.ComputerName = r.shortString(50);
    x.WindowsUser = r.shortString(50);
    x.LocalIP = r.shortString(16);
    return x;
}

void TBidRequest::write(RecordWriter &w) const
{
    w.i32(ClientId);
    w.f64(Price);
    w.i32(LotId);
    w.shortString(ComputerName, 50);
    w.shortString(WindowsUser, 50);
    w.shortString(LocalIP, 16);
}

// The result byte comes last, after the lot id.
TRoundResult TRoundResult::read(RecordReader &r)
{
    TRoundResult x;
    x.WinnerClientId = r.i32();
    x.WinnerText = r.shortString(100);
    x.Price = r.f64();
    x.LotId = r.i32();
    x.ResultByte = r.u8();
    return x;
}

void TRoundResult::write(RecordWriter &w) const
{
    w.i32(WinnerClientId);
    w.shortString(WinnerText, 100);
    w.f64(Price);
    w.i32(LotId);
    w.u8(ResultByte);
}
