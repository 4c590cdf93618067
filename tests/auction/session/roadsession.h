#pragma once
// One session as far as the bidding needs it, over a real connection: the connection, a login,
// the client id, its own lists and the bidding state, whose packets take the routes the bidding
// adds to a session's table. The round tests and the bid-road benchmark run two of them side by
// side in one process; the main window's start-up conversation is not needed for a bid round, so
// it asks only for what the bidding needs (compression, login, client id, lot list).
#include "auction/net/loginpassword.h"
#include "auction/net/qlxprotocol.h"
#include "auction/session/biddingstate.h"
#include "shared/cp1252.h"
#include "support/fixtures.h"

#include <QDir>
#include <functional>
#include <memory>

// Found from the build's own source folder when TESTDATA_DIR is not set (benchmarks run without it).
inline QString demoAuctionScenario()
{
    return fixtures::demoScenarioPath();
}

class RoadSession : public BiddingLink, public ProgramServices
{
public:
    explicit RoadSession(quint16 port)
    {
        sale.SaleId = 1;
        state.registerRoutes(routes);
        conn->SetHost(QStringLiteral("127.0.0.1"));
        conn->SetPort(QString::number(port));
        conn->SetClientType(2);
        conn->SetOnEvent([this](TQlxConnection *, int code, const QString &, int) {
            if (code == evSessionConnected) // the conversation starts with compression
                sendPacket(MakeHeader(tcUSECOMPRESSION, 0, 0, 0), {});
        });
        conn->SetOnData([this](const TThreadInfo *, const TQlxHeader &h, const QByteArray &d) { handle(h, d); });
    }

    // Connects and logs in; true once the client id has arrived.
    bool logIn(const QString &userNo, const QString &password)
    {
        m_login = cp1252::encode(userNo + QLatin1Char('/') + EncodePassword(password, 20));
        conn->SetActive(true);
        return fixtures::waitFor([this] { return store.ClientId != -1 && hasUser; }, 10000);
    }

    bool sendPacket(const TQlxHeader &header, const QByteArray &payload) override
    {
        sent << header.Opcode;
        return conn && conn->SendPacket(header, payload);
    }
    // What the main window does when the program ends: the connection goes, writing what is
    // still queued.
    void dropConnection() { conn.reset(); }
    TOUser *currentUser() override { return hasUser ? &user : nullptr; }
    const TSale *saleHeader() override { return &sale; }
    bool writeLog(const QString &text, bool) override
    {
        log << text;
        return true;
    }
    void appendMessageLog(const QString &) override {}
    void endProgram(int) override {}

    // Called after each packet the bidding has handled (the benchmark's stopwatch).
    std::function<void(const TQlxHeader &)> afterPacket;

    TAuctionDataStore store;
    TOUser user;
    bool hasUser = false;
    TSale sale;
    QStringList log;
    QList<quint16> sent;
    BiddingState state{*this, store.data(), this};
    SessionRoutes routes;
    // Last, so it goes first: no packet reaches a state that is gone.
    std::unique_ptr<TQlxConnection> conn = std::make_unique<TQlxConnection>();

private:
    void handle(const TQlxHeader &h, const QByteArray &d)
    {
        switch (h.Opcode) {
        case tcUSECOMPRESSION:
            conn->SetUseCompression(h.Count == 1);
            sendPacket(MakeHeader(tcAUTHENTICATE, 0, 0, 0), m_login);
            return;
        case tcAUTHENTICATE:
            if (h.Count != 0) {
                RecordReader r(d);
                user = TOUser::read(r);
                hasUser = true;
                state.SetupForRole();
                // The key check is not this road's subject: a buyer has the right as an
                // accepted key gives it.
                state.SetBiddingRight(user.Role == 1);
                sendPacket(MakeHeader(tcGetLotInfoList, 0, 0, 0), {});
            }
            return;
        case tcSetClientGuid:
            store.ClientId = h.N1;
            return;
        default:
            if (const SessionRoutes::Route *route = routes.find(h.Opcode))
                route->handler(h, d);
            if (afterPacket)
                afterPacket(h);
        }
    }

    QByteArray m_login;
};
