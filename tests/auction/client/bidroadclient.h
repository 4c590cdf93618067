#pragma once
// One whole auction client over a real connection, for the round tests and the bid-road benchmark:
// the session's connection, login, client id and bidding state, and the clock over that state in
// a window of its own.
#include "tst_biddingclock.h"

#include "auction/session/roadsession.h"
#include "standins/auction_server/auctionserver.h"

#include <QLabel>

class RoadClient : public RoadSession
{
public:
    explicit RoadClient(quint16 port) : RoadSession(port), window(std::make_unique<ClockWindow>(state))
    {
        window->window.show();
    }

    TAuctionClock *clock() const { return window->clock; }
    QLabel *priceLabel() const { return window->window.findChild<QLabel *>(QStringLiteral("lblCurrPrice")); }

    // Goes before the session's state and connection.
    std::unique_ptr<ClockWindow> window;
};
