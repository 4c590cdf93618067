#pragma once
// One client's session without a window, as the clock's tests drive it: every packet takes the
// session's route table, as in the program, and reaches the bidding (or the session's own lists)
// there. A recording host stands for the main window: what would go to the server, to the logs and
// to the windows. The user comes with a login answer, the client id with 347 and the telephone
// sale's header with the download's first step. Credit as a test sets it; and the wire images the
// clock's packets carry.
#include "auction/net/bidrecords.h"
#include "auction/net/qlxprotocol.h"
#include "auction/session/auctionsession.h"

#include <memory>

struct SentPacket
{
    TQlxHeader header;
    QByteArray payload;
};

class ClockSession : public ProgramServices, public SessionPrompts, public SessionWindows
{
public:
    ClockSession()
    {
        session.setSender([this](const TQlxHeader &header, const QByteArray &payload) {
            sent.append({header, payload});
            return true;
        });
        QObject::connect(&state(), &BiddingState::pingActivationRequested, &session, [this] { ++pings; });
        QObject::connect(&state(), &BiddingState::newRoundDialogCloseRequested, &session, [this] { ++dialogCloses; });
        QObject::connect(&state(), &BiddingState::telephoneLinesWindowRequested, &session,
                         [this](const QList<TOUser> &notBidding) {
                             shownLines = notBidding;
                             ++lineWindows;
                         });
        QObject::connect(&state(), &BiddingState::telephoneLinesRefreshRequested, &session, [this] { ++lineRefreshes; });
    }

    // Logs in as user 100 + clientId with the role through the start-up answers up to the terms;
    // a buyer gets the bidding right as the server grants it, and the session its client id (none
    // for -1). What was sent and logged on the way is forgotten.
    void logIn(int role, int clientId)
    {
        TOUser u;
        u.UserNo = 100 + clientId;
        u.Role = role;
        u.Name1 = QStringLiteral("Navn");
        session.HandleConnected();
        receive(MakeHeader(tcUSECOMPRESSION, 0, 0, 0));
        receive(MakeHeader(tcNEGOTIATE, session.OwnBuild(), 0, 0));
        receive(MakeHeader(tcAUTHENTICATE, 1, 0, 0), BytesToStr(u));
        receive(MakeHeader(tcGETCreditWarning, 0, 0, 0));
        receive(MakeHeader(tcGETTERMS, 0, 0, 0));
        if (role == roleValue(UserRole::Buyer))
            receive(MakeHeader(tcInternetBiddingAllowed, 1, 0, 0));
        if (clientId != -1)
            receive(MakeHeader(tcSetClientGuid, 0, clientId, 0));
        sent.clear();
        log.clear();
    }
    // The telephone sale's header, with its flags, as the first step of a download brings it.
    void setSale(bool mackerel = false, bool noFees = false)
    {
        TSale sale;
        sale.SaleId = 1;
        sale.MackerelSale = mackerel;
        sale.NoFees = noFees;
        receive(MakeHeader(tcGetSaleListSortorder, 0, 0, 0));
        receive(MakeHeader(tcGETSaleListTLF2, 1, 0, 0), BytesToStr(sale));
        sent.clear();
    }
    // One packet from the server, through the session's routes.
    void receive(const TQlxHeader &header, const QByteArray &payload = {}) { session.HandleServerPacket(header, payload); }

    BiddingState &state() { return session.Bidding(); }
    TOUser &user() { return *session.User(); }
    const TAuctionDataStore &store() const { return session.AuctionStore(); }

    // ProgramServices
    bool writeLog(const QString &text, bool) override
    {
        log << text;
        return true;
    }
    void appendMessageLog(const QString &text) override { messages << text; }
    void endProgram(int code) override { ended << code; }
    // SessionPrompts: the login is the user's, the terms are accepted; the rest is recorded.
    std::optional<LoginEntry> askLogin() override { return LoginEntry{QStringLiteral("105"), QStringLiteral("pw"), false}; }
    bool acceptTerms(const QString &) override { return true; }
    void askForNewBuild(int, int, const QString &) override {}
    void showMessage(const QString &text) override { prompts << text; }
    void showInformation(const QString &text) override { prompts << text; }
    void showError(const QString &text) override { prompts << text; }
    void showCreditLow(const QString &text) override { prompts << text; }
    // SessionWindows
    void setUpForRole() override {}
    void showNewRoundDialog(const TNewRoundPreset &p) override { presets.append(p); }
    void showServerWait(bool) override {}

    QList<quint16> opcodes() const
    {
        QList<quint16> out;
        for (const SentPacket &p : sent)
            out << p.header.Opcode;
        return out;
    }
    int count(quint16 opcode) const { return int(opcodes().count(opcode)); }
    // The log without the dispatch's line for each packet: what the handlers had to say.
    QStringList faults() const
    {
        QStringList out;
        for (const QString &l : log)
            if (!l.startsWith(QLatin1String("onData: ")))
                out << l;
        return out;
    }

    QList<SentPacket> sent;
    QStringList log, messages, prompts;
    QList<int> ended;
    int pings = 0, dialogCloses = 0, lineWindows = 0, lineRefreshes = 0;
    QList<TNewRoundPreset> presets;
    QList<TOUser> shownLines;
    // Last, so it goes first.
    AuctionSession session{*this, *this, *this, 1};
};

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
