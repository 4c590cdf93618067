#pragma once
// The one way between a session and its connection: every packet the connection receives goes to
// the session's routes, every request the session sends goes out on the connection.
class AuctionSession;
class TQlxConnection;

// From here on the session waits for the server (AuctionSession::HandleConnecting): the connection
// is activated right after. Either may go before the other: a packet for a session that is gone
// is dropped, and a request without a connection is not sent (the session logs it).
void connectSession(AuctionSession &session, TQlxConnection &connection);
