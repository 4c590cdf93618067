#pragma once
// A session as the main window runs it, without the window, over a real connection.
#include "sessiondoubles.h"

#include "auction/net/qlxprotocol.h"
#include "auction/net/qlxthread.h"
#include "auction/session/sessionconnection.h"
#include "support/fixtures.h"

#include <QSignalSpy>
#include <memory>

// A session as the main window runs it, without the window: the connection's events and
// packets go to the session, the session's requests to the connection.
struct LiveSession
{
    LiveSession(quint16 port, const QString &user, const QString &password)
    {
        host.login = SessionPrompts::LoginEntry{user, password, false};
        connection->SetHost(QStringLiteral("127.0.0.1"));
        connection->SetPort(QString::number(port));
        connection->SetClientType(2);
        connection->SetOnEvent([this](TQlxConnection *, int code, const QString &, int) {
            if (code == evSessionConnected)
                session.HandleConnected();
        });
        connectSession(session, *connection);
    }

    bool logIn()
    {
        QSignalSpy loggedIn(&session, &AuctionSession::loggedIn);
        connection->SetActive(true);
        return fixtures::waitFor([&] { return !loggedIn.isEmpty() && session.ClientId() != -1; }, 10000);
    }

    // Logs in and waits until the sale lists of the start-up have been downloaded.
    bool logInAndDownload(int timeoutMs = 10000)
    {
        QSignalSpy downloaded(&session.saleLists(), &SessionSaleLists::saleListsDownloaded);
        return logIn() && fixtures::waitFor([&] { return !downloaded.isEmpty(); }, timeoutMs);
    }

    BiddingState &bidding() { return session.Bidding(); }

    RecordingHost host;
    RecordedSession session{host, 1};
    // Last, so it goes first: no packet reaches a session that is gone.
    std::unique_ptr<TQlxConnection> connection = std::make_unique<TQlxConnection>();
};
