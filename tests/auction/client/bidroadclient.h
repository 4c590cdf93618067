#pragma once
// One whole auction client over a real connection, for the round tests and the bid-road benchmark:
// the connection, a login, the client id, and the clock in a window of its own. The main window's
// start-up conversation is not needed for a bid round; this client asks only for what the clock
// needs (compression, login, client id, lot list).
#include "tst_biddingclock.h"

#include "standins/auction_server/auctionserver.h"
#include "support/fixtures.h"
#include "support/qlxlogin.h"
#include "auction/net/qlxprotocol.h"

#include <QLabel>
#include <functional>

inline QString demoAuctionScenario() { return fixtures::demoScenarioPath(); }

class RoadClient : public TAuctionClockHost
{
public:
    explicit RoadClient(quint16 port)
    {
        sale.SaleId = 1;
        window = std::make_unique<ClockWindow>(*this, store.data());
        conn->SetHost(QStringLiteral("127.0.0.1"));
        conn->SetPort(QString::number(port));
        conn->SetClientType(2);
        conn->SetOnEvent([this](TQlxConnection *, int code, const QString &, int) {
            if (code == 10) // connected: the conversation starts with compression
                SendPacket(MakeHeader(tcUSECOMPRESSION, 0, 0, 0), {});
        });
        conn->SetOnData([this](const TThreadInfo *, const TQlxHeader &h, const QByteArray &d) { handle(h, d); });
        window->window.show();
    }

    // Connects and logs in; true once the client id has arrived.
    bool logIn(const QString &userNo, const QString &password)
    {
        m_login = loginPayload(userNo, password);
        conn->SetActive(true);
        return fixtures::waitFor([this] { return store.ClientId != -1 && hasUser; }, 10000);
    }

    bool SendPacket(const TQlxHeader &header, const QByteArray &payload) override
    {
        return conn && conn->SendPacket(header, payload);
    }
    // What the main window does when the program ends: the connection goes, writing what is
    // still queued.
    void dropConnection() { conn.reset(); }
    TOUser *User() override { return hasUser ? &user : nullptr; }
    const TSale *SaleHeader() override { return &sale; }
    void WriteLog(const QString &text) override { log << text; }

    TAuctionClock *clock() const { return window->clock; }
    QLabel *priceLabel() const { return window->window.findChild<QLabel *>(QStringLiteral("lblCurrPrice")); }

    // Called after each packet the clock has handled (the benchmark's stopwatch).
    std::function<void(const TQlxHeader &)> afterPacket;

    TAuctionDataStore store;
    TOUser user;
    bool hasUser = false;
    TSale sale;
    QStringList log;
    std::unique_ptr<ClockWindow> window;
    // Last, so it goes first: no packet reaches a clock that is gone.
    std::unique_ptr<TQlxConnection> conn = std::make_unique<TQlxConnection>();

private:
    void handle(const TQlxHeader &h, const QByteArray &d)
    {
        switch (h.Opcode) {
        case tcUSECOMPRESSION:
            conn->SetUseCompression(h.Count == 1);
            SendPacket(MakeHeader(tcAUTHENTICATE, 0, 0, 0), m_login);
            return;
        case tcAUTHENTICATE:
            if (h.Count != 0) {
                RecordReader r(d);
                user = TOUser::read(r);
                hasUser = true;
                clock()->SetupForRole();
                SendPacket(MakeHeader(tcGetLotInfoList, 0, 0, 0), {});
            }
            return;
        case tcSetClientGuid:
            store.ClientId = h.N1;
            return;
        default:
            clock()->HandlePacket(h, d);
            if (afterPacket)
                afterPacket(h);
        }
    }

    QByteArray m_login;
};
