#pragma once
// A session without a window: a host that records what the session asks of the window and
// answers from a script, and a sender that records every request.
#include "auction/session/auctionsession.h"

#include "auction/net/qlxtypes.h"

#include <QStringList>
#include <functional>

class RecordingHost : public ProgramServices, public SessionPrompts, public SessionWindows
{
public:
    bool writeLog(const QString &text, bool) override
    {
        log << text;
        return true;
    }
    void appendMessageLog(const QString &text) override { messageLog << text; }
    void endProgram(int code) override { ended << code; }
    void askForNewBuild(int requiredBuild, int, const QString &) override { newBuildAsked << requiredBuild; }
    std::optional<LoginEntry> askLogin() override
    {
        ++loginsAsked;
        if (whileAsked)
            whileAsked();
        return login;
    }
    void showMessage(const QString &text) override { messages << text; }
    void showInformation(const QString &text) override { messages << text; }
    bool acceptTerms(const QString &) override
    {
        ++termsShown;
        if (whileAsked)
            whileAsked();
        return termsAccepted;
    }
    void setUpForRole() override { ++roleSetUps; }
    void showNewRoundDialog(const TNewRoundPreset &) override {}
    void showServerWait(bool shown) override { serverWaits << shown; }
    void showError(const QString &text) override
    {
        errors << text;
        if (whileErrorShown)
            whileErrorShown();
    }
    void showCreditLow(const QString &text) override
    {
        creditLows << text;
        if (onCreditLow)
            onCreditLow();
    }

    // Records what the session, its parts and its bidding signal for a window to show.
    void listen(AuctionSession &s)
    {
        QObject::connect(&s, &AuctionSession::compressionChanged, &s, [this](bool on) { compression = on; });
        QObject::connect(&s, &AuctionSession::countdownStarted, &s, [this](const QString &text) { countdowns << text; });
        QObject::connect(&s, &AuctionSession::serverMessageArrived, &s, [this](const QString &text) { messages << text; });
        QObject::connect(&s.saleLists(), &SessionSaleLists::saleListWaitStepped, &s, [this](const QString &caption) {
            ++waitSteps;
            if (onWaitStep)
                onWaitStep(caption);
        });
        QObject::connect(&s.saleLists(), &SessionSaleLists::saleListWaitFinished, &s, [this] { ++waitsFinished; });
        QObject::connect(&s.credit(), &SessionCredit::captionChanged, &s, [this](const QString &caption) { captions << caption; });
        BiddingState *bidding = &s.Bidding();
        QObject::connect(bidding, &BiddingState::pingActivationRequested, &s, [this] { ++pingsStarted; });
        QObject::connect(bidding, &BiddingState::newRoundDialogCloseRequested, &s, [this] { ++newRoundDialogCloses; });
        QObject::connect(bidding, &BiddingState::telephoneLinesWindowRequested, &s,
                         [this](const QList<TOUser> &notBidding) { shownLines = notBidding; });
        QObject::connect(bidding, &BiddingState::telephoneLinesRefreshRequested, &s, [this] { ++lineRefreshes; });
    }

    std::optional<LoginEntry> login;
    bool termsAccepted = true;
    QStringList log, messageLog, messages, countdowns, errors, creditLows, captions;
    std::function<void()> onCreditLow;
    // Runs while the login dialog or the terms are open (as their nested loop would).
    std::function<void()> whileAsked;
    // Runs while an error box stands (as its nested loop would).
    std::function<void()> whileErrorShown;
    int waitSteps = 0;
    int waitsFinished = 0;
    std::function<void(const QString &)> onWaitStep;
    QList<int> ended, newBuildAsked;
    // Each time the waiting window was shown (true) or taken away (false).
    QList<bool> serverWaits;
    std::optional<bool> compression;
    int loginsAsked = 0;
    int termsShown = 0;
    int roleSetUps = 0;
    int pingsStarted = 0;
    int newRoundDialogCloses = 0;
    int lineRefreshes = 0;
    QList<TOUser> shownLines;

    bool logged(const QString &part) const
    {
        for (const QString &l : log)
            if (l.contains(part))
                return true;
        return false;
    }
};

// A session whose window is the recording host: it answers the session's questions and records
// what the session signals.
class RecordedSession : public AuctionSession
{
public:
    RecordedSession(RecordingHost &host, quint16 ownBuild) : AuctionSession(host, host, host, ownBuild)
    {
        host.listen(*this);
    }
};

// Every request as "opcode count n1 n2", and its payload.
struct RecordingSender
{
    QStringList sent;
    QList<QByteArray> payloads;

    AuctionSession::Sender sender()
    {
        return [this](const TQlxHeader &h, const QByteArray &payload) {
            sent << QStringLiteral("%1 %2 %3 %4").arg(h.Opcode).arg(h.Count).arg(h.N1).arg(h.N2);
            payloads << payload;
            return true;
        };
    }
    // What was sent since the last call.
    QStringList take()
    {
        payloads.clear();
        return std::exchange(sent, {});
    }
};

inline QByteArray userRecord(int userNo, UserRole role, const QString &name = QStringLiteral("Navn"))
{
    TOUser u;
    u.UserNo = userNo;
    u.Role = roleValue(role);
    u.Name1 = name;
    RecordWriter w(TOUser::Size);
    u.write(w);
    return w.data();
}

inline QByteArray saleHeader()
{
    RecordWriter w(TSale::Size);
    TSale().write(w);
    return w.data();
}
