#pragma once
// The two records of a bid round that are not lots or auction users: the buyer's bid request
// (opcode 72 from the client) and the round result (opcode 348 from the server).
#include "qlxrecordio.h"

#include <QString>

// 135 bytes. The request does not say join or leave: the server toggles the client's bidding.
struct TBidRequest
{
    qint32 ClientId = 0;
    double Price = 0;
    qint32 LotId = 0;
    QString ComputerName; // 50
    QString WindowsUser;  // 50
    QString LocalIP;      // 16

    static constexpr int Size = 135;
    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TBidRequest::ClientId);
        io.field(&TBidRequest::Price);
        io.field(&TBidRequest::LotId);
        io.text(&TBidRequest::ComputerName, 50);
        io.text(&TBidRequest::WindowsUser, 50);
        io.text(&TBidRequest::LocalIP, 16);
    }
    static TBidRequest read(RecordReader &r) { return readFields<TBidRequest>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
};

// 118 bytes, sent to every client when the server has decided a round.
struct TRoundResult
{
    qint32 WinnerClientId = -1; // -1: no winner
    QString WinnerText;         // 100
    double Price = 0;
    qint32 LotId = 0;
    quint8 ResultByte = 0;

    static constexpr int Size = 118;
    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TRoundResult::WinnerClientId);
        io.text(&TRoundResult::WinnerText, 100);
        io.field(&TRoundResult::Price);
        io.field(&TRoundResult::LotId);
        io.field(&TRoundResult::ResultByte);
    }
    static TRoundResult read(RecordReader &r) { return readFields<TRoundResult>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
};
