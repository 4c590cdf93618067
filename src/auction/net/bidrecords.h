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
    static TBidRequest read(RecordReader &r);
    void write(RecordWriter &w) const;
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
    static TRoundResult read(RecordReader &r);
    void write(RecordWriter &w) const;
};
