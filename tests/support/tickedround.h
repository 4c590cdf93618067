#pragma once
// A bid round as the auction runs one, for the benchmarks that time the price on its way to a
// client: the auction holder's client activates a lot and starts its round, and from then on the
// stand-in server's own clock ticks, each price going to every client as the round sends it.
// Each price is stamped on the server's thread as it goes out, so a benchmark can tell how long
// the price took to be shown. Header only: the programs that use it link the stand-in server.
#include "standins/auction_server/auctionserver.h"

#include "shared/Pelmor_conversions.h"
#include "support/rawclients.h"

#include <QMetaObject>

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <poll.h>

class TickedRound
{
public:
    using Clock = std::chrono::steady_clock;

    // server lives on another thread than the caller's.
    explicit TickedRound(AuctionServer *server) : m_server(server), m_sent(std::make_shared<Sent>())
    {
        // The stamps outlive this object while a price may still be on its way through the server.
        QObject::connect(server, &AuctionServer::priceSending, server, [sent = m_sent](double price) {
            const std::lock_guard<std::mutex> lock(sent->mutex);
            sent->prices.emplace_back(price, Clock::now());
            if (sent->prices.size() > 256)
                sent->prices.pop_front();
        }, Qt::DirectConnection);
    }
    ~TickedRound()
    {
        QObject::disconnect(m_server, &AuctionServer::priceSending, m_server, nullptr);
        if (m_holder >= 0)
            ::close(m_holder);
    }

    // The holder logs in, activates a lot whose price runs down a hundredth a tick (a new price
    // each tick for minutes) and starts the round, which ticks every tickMs. False when the
    // holder cannot connect.
    bool start(int tickMs)
    {
        setTickInterval(tickMs);
        m_holder = rawclients::connectTo(m_server->port());
        pollfd p{m_holder, POLLOUT, 0};
        if (m_holder < 0 || ::poll(&p, 1, 5000) != 1)
            return false;
        const QByteArray bytes = rawclients::login(QStringLiteral("1"), QStringLiteral("uppbod"))
                               + rawclients::newLot(QStringLiteral("Toskur"), 999, 0.01)
                               + rawclients::compressed(tcActivateNewBidRound);
        rawclients::Connection c{m_holder, bytes, 0, true, 0};
        while (rawclients::pump(c))
            ::poll(&p, 1, 100);
        return true;
    }
    // The holder's client takes what it was sent, so that it is never one that does not read.
    void drain()
    {
        rawclients::Connection c{m_holder, {}, 0, true, 0};
        rawclients::pump(c);
    }
    void setTickInterval(int ms)
    {
        QMetaObject::invokeMethod(m_server, [s = m_server, ms] { s->setTickInterval(ms); }, Qt::BlockingQueuedConnection);
    }
    // When the price shown as text went out, the first time it is asked for; false when it is not
    // one of the round's latest prices, or was asked for already. Shown as the caller's thread
    // formats it, which is the thread that shows it.
    bool takeSent(const QString &shown, Clock::time_point *when)
    {
        const std::lock_guard<std::mutex> lock(m_sent->mutex);
        auto &prices = m_sent->prices;
        for (auto it = prices.rbegin(); it != prices.rend(); ++it)
            if (FormatNumber(2, it->first) == shown) {
                *when = it->second;
                prices.erase(prices.begin(), it.base()); // it, and the older ones no label will show
                return true;
            }
        return false;
    }

private:
    AuctionServer *m_server;
    int m_holder = -1;
    struct Sent
    {
        std::mutex mutex;
        std::deque<std::pair<double, Clock::time_point>> prices; // the latest, oldest first
    };
    std::shared_ptr<Sent> m_sent;
};
