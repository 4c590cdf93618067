/*
 * Wires a session and a connection together in both directions through QPointer-guarded callbacks,
 * so either may be destroyed first. A packet for a vanished session is dropped, and a send without
 * a connection returns false.
 */
#include "sessionconnection.h"

#include "auctionsession.h"

#include "auction/net/qlxprotocol.h"

#include <QPointer>

void connectSession(AuctionSession &session, TQlxConnection &connection)
{
    connection.SetOnData([session = QPointer<AuctionSession>(&session)](const TThreadInfo *, const TQlxHeader &header,
                                                                        const QByteArray &data) {
        if (session)
            session->HandleServerPacket(header, data);
    });
    session.setSender([connection = QPointer<TQlxConnection>(&connection)](const TQlxHeader &header,
                                                                          const QByteArray &payload) {
        // False tells the session the request was not sent.
        return connection && connection->SendPacket(header, payload);
    });
    session.setConnectionCloser([connection = QPointer<TQlxConnection>(&connection)] {
        if (connection)
            connection->CloseHandingOn(AuctionSession::ClosingWaitMs);
    });
    // The connection is made from here on: the session waits for it.
    session.HandleConnecting();
}
