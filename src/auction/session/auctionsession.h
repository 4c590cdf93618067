#pragma once
// One connection's session with the auction server, without a window: the send path, the
// logged-in user, the start-up conversation (startupchain.h), the users and telephone lines, and
// the one routing table from opcode to handler. The rest is in parts by area, each owning its
// state, its handlers (private to it) and its signals, and adding its routes to the table: the
// sale lists and purchases (sessionsalelists.h), the credit (sessioncredit.h), the buyer keys
// (sessionbuyerkeys.h), the settings and chat (sessionsettings.h), the reports
// (sessionreports.h) and the bidding (biddingstate.h), which the clock's packets and the changes
// to the lists it works on reach without a window in between. What the user is asked goes through
// SessionPrompts, the windows the session waits for through SessionWindows, the logs and the end
// of the program through ProgramServices; what changed or is only shown is signalled.
// Several sessions can live in one process: nothing here is global.
//
// Re-entrancy: a prompt, a window or a slot connected to a signal may run a nested event loop in
// which further packets are dispatched. Handlers therefore hold ids, never pointers into the
// lists, across such a call, and check that the session still lives and is not ending afterwards.
#include "auctiondata.h"
#include "biddingstate.h"
#include "sessionbuyerkeys.h"
#include "sessioncredit.h"
#include "sessionprompts.h"
#include "sessionreports.h"
#include "sessionroutes.h"
#include "sessionsalelists.h"
#include "sessionsettings.h"
#include "startupchain.h"

#include "auction/net/auctionroles.h"
#include "auction/net/buyerkeys.h"
#include "auction/net/lotrecords.h"
#include "auction/net/qlxpacket.h"
#include "auction/net/qlxtypes.h"
#include "auction/net/salerecords.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class AuctionSession : public QObject
{
    Q_OBJECT
public:
    // Queues a packet for the server; false when there is no connection.
    using Sender = std::function<bool(const TQlxHeader &, const QByteArray &)>;
    // Called with each routed opcode and its handler's name before the handler runs.
    using DispatchObserver = std::function<void(int opcode, const char *handler)>;
    using Route = SessionRoutes::Route;

    // What the session keeps of the sale lists and received messages together, in wire bytes. A
    // day's lists are well under a megabyte; anything beyond this is logged and dropped.
    static constexpr qint64 RetainedBytesCap = 32 * 1024 * 1024;

    AuctionSession(ProgramServices &program, SessionPrompts &prompts, SessionWindows &windows, quint16 ownBuild,
                   QObject *parent = nullptr);
    ~AuctionSession() override;

    void setSender(Sender sender) { m_sender = std::move(sender); }
    // Ends the connection and hands on what it had received (the ending calls it).
    void setConnectionCloser(std::function<void()> closer) { m_closeConnection = std::move(closer); }
    // How long the ending waits for the connection's socket thread to end.
    static constexpr int ClosingWaitMs = 4000;
    void setDispatchObserver(DispatchObserver observer) { m_dispatchObserver = std::move(observer); }

    // --- the send path ---
    // Sends a request made with MakeHeader; nothing is sent once the session is ending.
    void SendRequest(quint16 opcode, quint16 count = 0, qint32 n1 = 0, qint32 n2 = 0,
                     const QByteArray &payload = QByteArray());
    // The program is ending: nothing is sent any more, and the connection is ended before anything
    // is said of the purchases, so that what is said is all there is. What it had received is
    // handled first; of that, and of anything still handed on, only purchases are taken (they
    // are recorded in the purchase list and log), nothing that opens a window.
    void setEnding();
    bool Ending() const { return m_ending; }

    // --- the connection ---
    // The connection is being made: the session waits for the server from now on.
    void HandleConnecting();
    // The connection is up: the start-up conversation begins.
    void HandleConnected();
    // The connection is gone: a sale-list download that ran is over, and none is pending.
    void HandleDisconnected();

    // --- waiting for the server ---
    // Until the main window shows, the user sees nothing while the session waits for the server:
    // for the connection, or for a start-up answer it asked for (211, 202, 201, 215, 214). The
    // wait has no limit, but once it has lasted this long a window says so (SessionWindows::
    // showServerWait) and the program log gets a line; the window goes when the answer comes.
    // While the session waits for the user (the login, the terms, a question) it does not wait
    // for the server, so the window never stands beside those.
    // The figures of the login answer's user record that the program only shows (the kilos and
    // kroner of the year) and that are no finite numbers: the record reads them as 0, and the log
    // names them.
    static QStringList NonFiniteShownFigures(const QByteArray &userRecord);
    static constexpr int ServerWaitShownAfterMs = 4000;
    void setServerWaitDelay(int ms) { m_serverWaitTimer.setInterval(ms); }
    // Every packet: one log line, then its route in the table.
    void HandleServerPacket(const TQlxHeader &header, const QByteArray &data);
    // Every opcode the client acts on, with its handler's name and part, by opcode.
    QList<Route> routes() const;

    // --- the parts ---
    SessionSaleLists &saleLists() { return *m_saleLists; }
    const SessionSaleLists &saleLists() const { return *m_saleLists; }
    SessionCredit &credit() { return *m_credit; }
    const SessionCredit &credit() const { return *m_credit; }
    SessionBuyerKeys &buyerKeys() { return *m_buyerKeys; }
    const SessionBuyerKeys &buyerKeys() const { return *m_buyerKeys; }
    SessionSettings &settings() { return *m_settings; }
    const SessionSettings &settings() const { return *m_settings; }
    SessionReports &reports() { return *m_reports; }
    const SessionReports &reports() const { return *m_reports; }
    // The price clock and the bidding of this session, over its lists: the clock's packets go
    // to it, and it hears of every change to the telephone lines, the bidders and the own
    // bidding state. A clock widget renders it; it outlives the widget.
    BiddingState &Bidding() { return *m_bidding; }
    const BiddingState &Bidding() const { return *m_bidding; }

    // --- what the session holds ---
    quint16 OwnBuild() const { return m_ownBuild; }
    TOUser *User() const { return m_user.get(); }
    std::optional<UserRole> Role() const;
    bool LoginAccepted() const { return m_loginAccepted; }
    int LoginAttempts() const { return m_loginAttempts; }
    QString HelpUrl() const { return m_helpUrl; }
    QString CreditWarningText() const { return m_creditWarningText; }
    int ActivePageIndex() const { return m_activePageIndex; }
    // Nothing until their first packet.
    TOUserList *OnlineUsers() const { return m_onlineUsers.get(); }
    TOUserList *TelephoneLineUsers() const { return m_telephoneLineUsers.get(); }
    // The lots, bidders, interval prices and client id, as the clock works on them.
    TAuctionData AuctionData() { return m_auction.data(); }
    const TAuctionDataStore &AuctionStore() const { return m_auction; }
    int ClientId() const { return m_auction.ClientId; }
    // The wire bytes of sale-list records and received messages kept.
    qint64 RetainedBytes() const;

signals:
    // The login was accepted and the role set-up is done.
    void loggedIn();
    // The telephone-line users changed (the list, a state or a line).
    void telephoneLinesChanged();
    // The bidders (auction users) were replaced.
    void auctionUsersChanged();
    void onlineUsersChanged();
    // The logged-in user's own bidding state changed; emitted once the packet that changed it
    // has been handled.
    void ownBidStateChanged();
    // Compression was switched on or off by the server's answer.
    void compressionChanged(bool on);
    // The server counts down to the end of the program: the countdown window ends it when it runs out.
    void countdownStarted(const QString &text, int seconds);
    // A message from the server (or the auction holder) for the server-message window.
    void serverMessageArrived(const QString &text);
    // The server-driven progress panel.
    void progressStarted(int maximum, const QString &title);
    void progressStepped(int position);
    void progressFinished();
    // The answer to the window's own ping.
    void pingAnswered();

private:
    // The parts work on the session's user, send path, prompts, logs and start-up chain.
    friend class SessionSaleLists;
    friend class SessionCredit;
    friend class SessionBuyerKeys;
    friend class SessionSettings;
    friend class SessionReports;

    bool writeLog(const QString &text, bool toFile = true) { return m_program.writeLog(text, toFile); }
    void registerRoutes();
    // Sends what the chain asks for after this answer; the link it followed, if any.
    std::optional<ChainLink> followChain(quint16 answer, qint32 n1 = ChainLink::AnyStep, bool emptyPayload = false);
    void sendChainRequest(const ChainRequest &r);
    // The start-up answers (211, 202, 201, 215, 214) are acted on only as the answer to the
    // request just sent: one arriving at any other time would re-run the build check, the login or
    // the terms of a session already under way, and end it. Logged and ignored instead.
    bool takeStartUpAnswer(const TQlxHeader &h);
    void askLogin();
    // Whether the session waits for the server now (see ServerWaitShownAfterMs).
    bool waitingForServer() const;
    // Starts the delay when a wait has begun, stops it and takes the window away when the wait
    // is over.
    void updateServerWait();
    void serverWaitDelayPassed();
    // The telephone-line users as the bidding splits them.
    void feedTelephoneLines();
    // Runs a call on the bidding that was not asked for by a packet; what it raises is logged.
    void onBidding(const char *where, const std::function<void()> &f);
    bool isBuyer() const { return Role() == UserRole::Buyer; }
    bool isOffice() const;

    // --- start-up conversation (the answers 211, 202, 201, 215, 214) ---
    void handleCompressionAnswer(const TQlxHeader &h, const QByteArray &d);
    void handleBuildCheck(const TQlxHeader &h, const QByteArray &d);
    void handleLoginAnswer(const TQlxHeader &h, const QByteArray &d);
    void handleCreditWarning(const TQlxHeader &h, const QByteArray &d);
    void handleTerms(const TQlxHeader &h, const QByteArray &d);
    void handlePingAnswer(const TQlxHeader &h, const QByteArray &d);
    // --- the session's own packets ---
    void handleNegotiateAnswer(const TQlxHeader &h, const QByteArray &d);
    void handleTelephoneLineState(const TQlxHeader &h, const QByteArray &d);
    void handleOnlineUsers(const TQlxHeader &h, const QByteArray &d);
    void handleLineInUse(const TQlxHeader &h, const QByteArray &d);
    void handleClientConnect(const TQlxHeader &h, const QByteArray &d);
    void handleHelpUrl(const TQlxHeader &h, const QByteArray &d);
    void handleShutdownBroadcast(const TQlxHeader &h, const QByteArray &d);
    void handleServerBroadcast(const TQlxHeader &h, const QByteArray &d);
    void handleNotifyTimer(const TQlxHeader &h, const QByteArray &d);
    void handleLotStateChanged(const TQlxHeader &h, const QByteArray &d);
    void handleMessageToClient(const TQlxHeader &h, const QByteArray &d);
    void handleActivePageIndex(const TQlxHeader &h, const QByteArray &d);
    void handleProgressStart(const TQlxHeader &h, const QByteArray &d);
    void handleProgressUpdate(const TQlxHeader &h, const QByteArray &d);
    void handleProgressFinish(const TQlxHeader &h, const QByteArray &d);
    // --- the lists the clock works on ---
    void handleTelephoneLines(const TQlxHeader &h, const QByteArray &d); // 101
    void handleIntervalPrices(const TQlxHeader &h, const QByteArray &d); // 341
    void handleBiddingStates(const TQlxHeader &h, const QByteArray &d);  // 354

    class BiddingData;

    ProgramServices &m_program;
    SessionPrompts &m_prompts;
    SessionWindows &m_windows;
    const quint16 m_ownBuild;
    Sender m_sender;
    std::function<void()> m_closeConnection;
    DispatchObserver m_dispatchObserver;
    SessionRoutes m_routes;
    bool m_ending = false;

    std::unique_ptr<TOUser> m_user;
    QString m_typedPassword;
    QByteArray m_loginPayload;
    bool m_loginAsSeller = false;
    bool m_loginAccepted = false;
    int m_loginAttempts = 0;
    int m_awaitedStartUpAnswer = 0; // the opcode of the start-up answer asked for, 0 when none
    bool m_connecting = false;
    bool m_connectionLost = false;
    QTimer m_serverWaitTimer;
    bool m_serverWaitShown = false;
    QString m_helpUrl;
    QString m_creditWarningText;
    int m_activePageIndex = 0;

    std::unique_ptr<TOUserList> m_onlineUsers;
    std::unique_ptr<TOUserList> m_telephoneLineUsers;
    TAuctionDataStore m_auction;
    std::unique_ptr<SessionReports> m_reports;
    std::unique_ptr<SessionSaleLists> m_saleLists;
    std::unique_ptr<SessionCredit> m_credit;
    std::unique_ptr<SessionBuyerKeys> m_buyerKeys;
    std::unique_ptr<SessionSettings> m_settings;
    // Last: the bidding works on the lists above and goes before them.
    std::unique_ptr<BiddingData> m_biddingData;
    std::unique_ptr<BiddingState> m_bidding;
};
