#pragma once
// A Qlx auction server on loopback for many clients at once: negotiation, compression, the whole
// start-up conversation for every role, bid rounds with price ticks, and the requests of the
// client's dispatcher table. Tests run it in-process and use the methods below to inject
// packets, look at what each client sent, and drive the clock; the auction-server program runs
// the same class from a scenario file.
#include "auctionscenario.h"
#include "lotlines.h"
#include "auction/net/qlxpacket.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <optional>
#include <string_view>

class QTcpServer;
class QTcpSocket;

class AuctionServer : public QObject
{
    Q_OBJECT
public:
    struct Packet
    {
        TQlxHeader header;
        QByteArray payload; // as the client meant it: decompressed when compression was on
    };

    explicit AuctionServer(AuctionScenario scenario, QObject *parent = nullptr);
    ~AuctionServer() override;

    // Listens on 127.0.0.1; port 0 picks a free one.
    bool start(quint16 port = 0, QString *error = nullptr);
    quint16 port() const;

    // Client ids of the open connections, in the order they connected. The client id is also
    // the one that opcode 347 gives the client after its login.
    QList<int> clients() const;
    bool waitForClients(int count, int timeoutMs = 5000);
    // The logged-in user's number and role, or -1 before the login.
    int userNoOf(int clientId) const;
    int roleOf(int clientId) const;
    bool compressionOf(int clientId) const;
    bool isBidding(int clientId) const;

    // The largest frame a client may send (unescaped body) and the largest payload it may
    // decompress to: client requests are small, and a client that never ends its frame must not
    // make the server hold megabytes for it.
    static constexpr qsizetype MaxClientFrameBody = 1024 * 1024;
    // How many of a client's packets are kept for received(), and how many log lines for
    // logLines(): a long or busy session must not grow the server without end. The kept packets
    // hold at most ReceivedBytesKept of headers and payloads together (the latest packet always).
    static constexpr int ReceivedKept = 4096;
    static constexpr qsizetype ReceivedBytesKept = 4 * 1024 * 1024;
    // All clients' kept packets together: past it, the client that has most kept gives up its
    // oldest, so many clients hold no more than a few busy ones.
    static constexpr qsizetype ReceivedBytesKeptInAll = 16 * 1024 * 1024;
    static constexpr int LogLinesKept = 10000;
    // Frames on their way in: all clients' unfinished frames together hold at most this (past it,
    // the client with the largest is disconnected with a log line), and a frame not ended within
    // the frame deadline of its first bytes ends its client's connection likewise.
    static constexpr qsizetype UnfinishedFrameBytesInAll = 16 * 1024 * 1024;
    static constexpr int DefaultFrameDeadlineMs = 30000;
    void setFrameDeadlineMs(int ms) { m_frameDeadlineMs = qMax(1, ms); }
    // The chat history (209) answered to 210: the last MessagesKept lines within MessageCharsKept
    // characters. A message longer than MaxMessageChars is no chat line: it is neither kept nor
    // passed on, and a log line says so.
    static constexpr qsizetype MaxMessageChars = 16 * 1024;
    static constexpr int MessagesKept = 1000;
    static constexpr qsizetype MessageCharsKept = 1024 * 1024;
    // What the server holds for a client that does not read what it is sent: its bytes in Qt's
    // buffer and those the system has taken for it and the client has not acknowledged. A client
    // whose unsent bytes are past this when the server has more for it is disconnected with a log
    // line, and they are freed; so a client holds at most this and one frame. A frame larger than
    // this (a long day's price report) raises its cap by that frame's size until the client has
    // read down to this again.
    static constexpr qint64 MaxClientUnsent = 4 * 1024 * 1024;
    // All clients' unsent bytes together, counted the same way: past it, the client that holds the
    // most is disconnected, until they are within it.
    static constexpr qint64 MaxUnsentInAll = 64 * 1024 * 1024;
    // Each client's socket buffer in the system (which doubles it): left to itself the system grows
    // a non-reader's to megabytes, for hundreds of clients at once.
    static constexpr int SystemSendBuffer = 256 * 1024;
    // Of a client's bytes, at most this much is taken in at a time, and what it sent is handled
    // for TurnNs on one turn, after which its next turn waits behind the other clients'; the rest
    // of its bytes waits in the system meanwhile (the client's writes stall). So one that floods
    // the server delays the others by about a turn each.
    static constexpr qint64 ReadChunkBytes = 16 * 1024;
    static constexpr qint64 TurnNs = 500 * 1000;
    // Clients connected at once: past this, a new connection is closed at once with a log line.
    // Every login is told to every other client, so each client more costs every login more.
    static constexpr int MaxClients = 500;
    // How many kinds of opcode are counted for waitForPacket in each connection: the protocol has
    // fewer than a hundred, and a client that sends every number must not make the server hold a
    // count for each. A packet of a kind past these is neither counted nor kept, with a log line.
    static constexpr int OpcodesCounted = 256;
    // The lots the auction holder activates, the scenario's with them: the last LotsKept, each
    // found by its RecId at once. The oldest goes first, and the joins and sale lines of its round
    // with it (the price-response report no longer shows it).
    static constexpr int LotsKept = 2000;
    // The price-response report (216) is one packet, and the client takes a packet of at most
    // QlxMaxPayloadSize: the report holds the latest rounds that fit in it (the header of the frame
    // left aside), the earlier ones left out with a log line.
    static constexpr qsizetype MaxPriceReportBytes = QlxMaxPayloadSize - 1024;
    // A smaller cap, so that a test need not make sixteen megabytes of rounds.
    void setPriceReportCap(qsizetype bytes) { m_priceReportCap = qBound<qsizetype>(1, bytes, MaxPriceReportBytes); }

    // What a client sent, in order, the negotiation frame included: the last ReceivedKept.
    // Kept only while keepReceived is on (the default); the program, which nobody asks, has it
    // off. The counts that waitForPacket goes by are kept either way.
    QList<Packet> received(int clientId) const;
    void setKeepReceived(bool on) { m_keepReceived = on; }
    // Bytes of packets kept for received(), all clients together.
    qsizetype receivedBytesKept() const { return m_receivedBytes; }
    // Bytes of unfinished frames held for all clients together.
    qsizetype unfinishedFrameBytes() const { return m_unfinishedBytes; }
    // Bytes the server has for a client that have not reached it (see MaxClientUnsent); 0 for a
    // client that is not connected. unsentBytesInAll: of all clients together.
    qint64 unsentBytes(int clientId) const;
    qint64 unsentBytesInAll() const;
    // Waits until the client has sent a packet with the opcode (counting from the start of the
    // connection); the n-th (0-based) such packet when occurrence is given. *out is filled while
    // that packet is still among the kept ones.
    bool waitForPacket(int clientId, quint16 opcode, int timeoutMs = 5000, Packet *out = nullptr,
                       int occurrence = 0);

    // Injection. Payloads are compressed as the client's current compression says.
    void sendPacket(int clientId, const TQlxHeader &header, const QByteArray &payload = {});
    // The same packet twice with SendMode 2 and one SeqNo: the client must drop the repeat.
    void sendRepeated(int clientId, const TQlxHeader &header, const QByteArray &payload, qint32 seqNo);
    // Bytes exactly as given (a frame built by hand, garbage, half a frame).
    void sendRaw(int clientId, const QByteArray &bytes);
    // Bytes in pieces of pieceSize, each written and flushed on its own event-loop turn.
    void sendSplit(int clientId, const QByteArray &bytes, int pieceSize);
    void closeClient(int clientId);

    // The bid clock.
    void setTickInterval(int ms);
    int tickInterval() const { return m_tickMs; }
    bool roundRunning() const { return m_running; }
    double currentPrice() const { return m_price; }
    qint32 currentLotId() const { return m_currentLot; }
    // Ends the running or activated round now: the given client wins at the current price, or
    // with -1 the server decides by its own rule (the only bidder wins, otherwise nobody).
    void decideRound(int winnerClientId = -1);

    // Sale-list events, sent to every logged-in client and kept in the scenario, so that a later
    // download shows them.
    // 334: action 1 adds the purchase (fields of TTLFPurchaseUpdate), 2 changes the purchase with
    // its Id, 0 deletes it. False (nothing sent) for a line or purchase the day does not hold.
    bool sendTelephonePurchase(int action, const QJsonObject &update);
    // 329: the partis listed ("12,14") get the buyer and price (setBuyer) or lose their buyer.
    void sendFloorPurchase(bool setBuyer, qint32 buyerNo, const QString &buyerName, double price,
                           const QString &partiList);
    // 335 with one record: kind 14 landing, 15 sale line, 16 purchase, 17 sample detail; action 0
    // deletes the one whose Id is id, 1 adds the record, 2 replaces the one with the record's Id.
    void sendRecordUpdate(int kind, int action, qint32 id, const QJsonObject &record = {});
    // 333: count 1 cancels the landing with the id, 0 makes it valid again, as when the auction
    // holder asks for it; the scenario keeps the landing's state for a later download.
    void sendLandingCancel(quint16 count, qint32 landingId);
    // A changed credit (330) to the buyers of the record and to the auction holder and accounting;
    // action 0 removes the record with its CreditId, 1 adds it, 2 replaces it. The scenario keeps
    // the change, so a later 331 or 336 answers with it.
    void sendCreditUpdate(int action, const QJsonObject &credit);
    // An administrator's key change (363) to the buyers: count 0 takes the right, 1 compares keys,
    // 2 takes it with n1 0 and compares otherwise.
    void sendBuyerKeyChange(int count, qint32 n1, const QJsonObject &key);
    // Adds buyer 105 "Tróndur í Nesi" (password keyp105, key "nesi"), credit-limited and near his
    // limit: 18,000 kr bought in an earlier sale today against a starting balance of 20,000.
    void addBuyerNearHisLimit();
    // The telephone sale becomes a mackerel sale and/or a sale without LMS/KMS fees (for the
    // clients that download it after this).
    void setSaleFlags(bool mackerel, bool noFees);
    // A new sale list (328): the day's sales are replaced; the clients download them again.
    void replaceSaleDay(std::optional<TelephoneSale> telephone, std::optional<FloorSale> floor);

    // The day's telephone purchases, kept in this file for the market stand-in (see daypurchases.h):
    // written now and after every change, so the market serves the auction's day as it stands.
    // False (and a log line) when it cannot be written; the auction goes on regardless.
    bool setDayFile(const QString &path);
    // The telephone sale lines the round of a lot sells (empty: none were found for certain).
    QList<qint32> linesOfLotId(qint32 lotId) const { return m_lotLines.value(lotId); }

    // The next password change (77) is refused, whatever it holds.
    void refuseNextPasswordChange() { m_refuseNextPasswordChange = true; }
    // From the first packet with this opcode on (from any client), the server receives and records
    // but answers nothing: a server that hangs in the middle of a conversation.
    void fallSilentFrom(quint16 opcode) { m_silentFrom = opcode; }
    bool silent() const { return m_silent; }

    const AuctionScenario &scenario() const { return m_scenario; }
    // Lines the server logged (also written to stderr by the program), the last LogLinesKept.
    // A complaint about what a client sends is logged once a second per client and kind at most:
    // the first, then "client N: M more like \"kind\" left out" for those of the second that
    // followed it.
    QStringList logLines() const { return m_log; }

signals:
    void clientConnected(int clientId);
    void clientDisconnected(int clientId);
    void packetReceived(int clientId, quint16 opcode);
    // The round's price (346), emitted right before it goes to the clients.
    void priceSending(double price);
    void logLine(const QString &line);

private:
    struct Session;
    void onNewConnection();
    void onReadyRead(Session *s);
    // wholly: all it has sent, at once (it has gone).
    void serve(Session *s, bool wholly = false);
    void handleFrame(Session *s, const QByteArray &body);
    void record(Session *s, const TQlxHeader &h, const QByteArray &payload);
    void dropOldestKept(Session *s);
    void holdUnfinished(Session *s, bool frameEnded);
    void cutOffUnfinished(Session *s, const QString &why);
    void keepMessage(const QString &line);
    void trimMessages();
    void handlePacket(Session *s, const TQlxHeader &h, const QByteArray &payload);
    void handleLogin(Session *s, const TQlxHeader &h, const QByteArray &payload);
    void handleTelephoneStep(Session *s, int step);
    void handleFloorStep(Session *s, int step);
    void handleBid(Session *s, const QByteArray &payload);
    void closeTraces(int clientId);
    void handleNewLot(Session *s, const QByteArray &payload);
    void handleStartRound();
    void tick();
    void sendPrice();
    void endRound(int winnerClientId, bool announce);
    void clearBidding();
    void buyLotLines(qint32 lotId, const QString &winnerName, qint32 winnerNo, double price);
    // The server's figures after a purchase changed: the buyer's day purchase of the telephone sale
    // is worked out again, and the clients are told to fetch the day purchases anew (114).
    void refreshDayPurchase(qint32 buyerNo, const QString &buyerName, const SaleIndex &index);
    // One purchase (334) into the day and to the clients, the index kept; the figures that follow
    // are the caller's. The purchase's earlier buyer, for one that is changed.
    bool applyTelephonePurchase(int action, const QJsonObject &update, SaleIndex *index, qint32 *previousBuyer,
                                QString *previousName);
    // The telephone sale's index (there must be a sale), made when first needed after a change
    // that moves its records; a purchase appended keeps it.
    SaleIndex &saleIndex();
    void saleChanged() { m_saleIndex.reset(); }
    bool writeDayFile();

    void send(Session *s, quint16 opcode, quint16 count = 0, qint32 n1 = 0, qint32 n2 = 0,
              const QByteArray &payload = {});
    void sendHeader(Session *s, const TQlxHeader &h, const QByteArray &payload);
    void sendToAll(quint16 opcode, quint16 count, qint32 n1, qint32 n2, const QByteArray &payload,
                   const std::function<bool(const Session *)> &to = {});
    void sendToAll(const TQlxHeader &h, const QByteArray &payload, const std::function<bool(const Session *)> &to = {});
    void log(const QString &line);
    struct Complaints;
    // kind is a literal: it is kept as it is.
    void complain(int clientId, std::string_view kind, const std::function<QString()> &line);
    void logLeftOut(int clientId, std::string_view kind, Complaints *c);
    void sweepComplaints();
    void write(Session *s, const QByteArray &bytes);
    qint64 heldFor(const Session *s) const;
    void cutOffReader(Session *s, const QString &why);
    void dropSession(int clientId);

    Session *session(int clientId) const;
    QByteArray userImage(const Session *s) const;
    QByteArray auctionUserImage(const Session *s) const;
    QList<QJsonObject> onlineUsers() const;
    int lotIndex(qint32 recId) const;
    void indexLot(int at);
    void dropOldestLot();
    bool keyMatches(qint32 userNo, const QString &key) const;

    AuctionScenario m_scenario;
    QTcpServer *m_server = nullptr;
    QList<Session *> m_sessions; // connect order
    QHash<int, Session *> m_sessionById;
    int m_nextClientId = 1;
    QStringList m_log;
    bool m_keepReceived = true;
    qsizetype m_receivedBytes = 0;   // of all sessions' kept packets
    qsizetype m_unfinishedBytes = 0; // of all sessions' unfinished frames
    qint64 m_heldInAll = 0;          // of all sessions' unsent bytes, as each was last seen
    int m_frameDeadlineMs = DefaultFrameDeadlineMs;
    qsizetype m_messageChars = 0;    // of the chat history
    // Per client and kind of complaint (client 0: the server's own): until when the last one logged
    // keeps the others quiet, and how many came since.
    struct Complaints
    {
        qint64 quietUntil = 0;
        int leftOut = 0;
    };
    std::map<std::pair<int, std::string_view>, Complaints> m_complaints;
    QTimer m_complaintSweep; // runs while a complaint's second runs or its count waits
    QElapsedTimer m_clock;
    bool m_refuseNextPasswordChange = false;
    int m_silentFrom = -1;
    bool m_silent = false;

    // The round.
    QTimer m_ticker;
    int m_tickMs = 1000;
    qint32 m_currentLot = -1;
    bool m_running = false;
    bool m_paused = false;
    double m_price = 0;

    // Who joined and left each round at which price, for the price-response report.
    struct BidTrace
    {
        int clientId = 0;
        qint32 buyerId = 0;
        QString buyerName, ntUser, computerName;
        double priceBegin = 0, priceEnd = 0;
        bool open = true;
    };
    static constexpr int TracesKeptPerLot = 1000;
    QHash<qint32, QList<BidTrace>> m_traces; // by lot id
    QHash<qint32, QList<qint32>> m_lotLines;  // the sale lines of each activated lot, by lot id
    std::optional<SaleIndex> m_saleIndex;
    // Where each lot is among the scenario's lots, by RecId: its place counted from the first lot
    // ever held, so that the oldest going leaves the others' places as they are.
    QHash<qint32, qint64> m_lotPlace;
    qint64 m_lotsDropped = 0;
    qint32 m_highestRecId = 0; // of all lots ever held: a new lot's RecId is the next one
    QString m_dayFile;
    qsizetype m_priceReportCap = MaxPriceReportBytes;
};
