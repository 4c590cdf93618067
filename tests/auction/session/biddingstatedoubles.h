#pragma once
// A main window stand-in for the bidding: records what would go to the server and to the logs,
// and holds the user and the sale header the bidding reads; credit as a test sets it; and the
// wire images the clock's packets carry.
#include "auction/net/bidrecords.h"
#include "auction/net/qlxprotocol.h"
#include "auction/session/biddingstate.h"

#include <memory>

struct SentPacket
{
    TQlxHeader header;
    QByteArray payload;
};

class TestHost : public BiddingLink, public ProgramServices, public SessionWindows
{
public:
    bool sendPacket(const TQlxHeader &header, const QByteArray &payload) override
    {
        sent.append({header, payload});
        return true;
    }
    TOUser *currentUser() override { return hasUser ? &user : nullptr; }
    const TSale *saleHeader() override { return hasSale ? &sale : nullptr; }
    void writeLog(const QString &text, bool) override { log << text; }
    void appendMessageLog(const QString &text) override { messages << text; }
    void endProgram(int) override {}
    void setUpForRole() override {}
    void showNewRoundDialog(const TNewRoundPreset &p) override { presets.append(p); }

    // Records what the state signals for the main window.
    void listen(BiddingState &state)
    {
        QObject::connect(&state, &BiddingState::pingActivationRequested, &state, [this] { ++pings; });
        QObject::connect(&state, &BiddingState::newRoundDialogCloseRequested, &state, [this] { ++dialogCloses; });
        QObject::connect(&state, &BiddingState::telephoneLinesWindowRequested, &state,
                         [this](const QList<TOUser> &notBidding) {
                             shownLines = notBidding;
                             ++lineWindows;
                         });
        QObject::connect(&state, &BiddingState::telephoneLinesRefreshRequested, &state, [this] { ++lineRefreshes; });
    }

    QList<quint16> opcodes() const
    {
        QList<quint16> out;
        for (const SentPacket &p : sent)
            out << p.header.Opcode;
        return out;
    }
    int count(quint16 opcode) const { return int(opcodes().count(opcode)); }

    bool hasUser = true;
    TOUser user;
    bool hasSale = true;
    TSale sale;
    QList<SentPacket> sent;
    QStringList log, messages;
    int pings = 0, dialogCloses = 0, lineWindows = 0, lineRefreshes = 0;
    QList<TNewRoundPreset> presets;
    QList<TOUser> shownLines;
};

// A bidding state over the recording host: its data, logs and windows, and what it signals.
inline std::unique_ptr<BiddingState> recordedState(TestHost &host, TAuctionData data)
{
    auto state = std::make_unique<BiddingState>(host, data, &host, &host);
    host.listen(*state);
    return state;
}

// Credit as the test sets it; counts the credit-low dialogs.
class TestRights : public TBidRights
{
public:
    double AvailableCredit() override { return credit; }
    void ShowCreditLow(bool revokeRight, const std::function<void(bool)> &setRight) override
    {
        lowShown << revokeRight;
        setRight(!revokeRight);
    }
    double credit = 1e12;
    QList<bool> lowShown;
};

inline QByteArray lotImage(int recId, const QString &text, double priceBegin, double remainingQty = 0,
                           bool firstBuyerStops = false, const QString &ships = {})
{
    TLotInfo lot;
    lot.RecId = recId;
    lot.LotText = text;
    lot.PriceBegin = priceBegin;
    lot.IntervallDown = 0.5;
    lot.IntervallUp = 1;
    lot.RemainingQty = remainingQty;
    lot.FirstBuyerStops = firstBuyerStops;
    lot.Ships = ships;
    return BytesToStr(lot);
}

inline QByteArray auctionUserImage(int clientId, const QString &name, bool bidding)
{
    TAuctionUser u;
    u.ClientId = clientId;
    u.UserName = name;
    u.Bidding = bidding;
    return BytesToStr(u);
}

inline QByteArray priceImage(double price)
{
    RecordWriter w(8);
    w.f64(price);
    return w.data();
}

inline QByteArray resultImage(int winner, const QString &text, double price, int lotId)
{
    TRoundResult r;
    r.WinnerClientId = winner;
    r.WinnerText = text;
    r.Price = price;
    r.LotId = lotId;
    r.ResultByte = winner == -1 ? 0 : 1;
    return BytesToStr(r);
}

inline TQlxHeader header(quint16 opcode, quint16 count = 0, qint32 n1 = 0, qint32 n2 = 0)
{
    return MakeHeader(opcode, count, n1, n2);
}
