#pragma once
// The one table from opcode to handler of a session. Each part of the session (and its bidding)
// adds the opcodes it acts on with handlers of its own, which stay private to it; the session
// dispatches every packet through this table and nothing else, so a packet takes one way.
#include "auction/net/qlxpacket.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <functional>

class SessionRoutes
{
public:
    using Handler = std::function<void(const TQlxHeader &, const QByteArray &)>;
    struct Route
    {
        int opcode = 0;
        // The handler's name, as the dispatch observer and the log show it.
        const char *name = "";
        // The part that owns the handler.
        const char *part = "";
        Handler handler;
    };

    // A second route for an opcode is a fault of the parts' set-up: it is refused (false) and the
    // first one stays, so dispatch never depends on the order in which parts were added.
    bool add(int opcode, const char *name, const char *part, Handler handler)
    {
        if (m_index.contains(opcode))
            return false;
        m_index.insert(opcode, m_routes.size());
        m_routes.append({opcode, name, part, std::move(handler)});
        return true;
    }

    // A handler that is a member function of a part, bound to that part.
    template <class Part>
    bool add(int opcode, const char *name, const char *part, Part *owner,
             void (Part::*handler)(const TQlxHeader &, const QByteArray &))
    {
        return add(opcode, name, part, [owner, handler](const TQlxHeader &h, const QByteArray &d) { (owner->*handler)(h, d); });
    }

    // nullptr for an opcode no part acts on.
    const Route *find(int opcode) const
    {
        const auto it = m_index.constFind(opcode);
        return it == m_index.constEnd() ? nullptr : &m_routes.at(*it);
    }

    // Every route, in the order the parts added them.
    const QList<Route> &all() const { return m_routes; }

private:
    QList<Route> m_routes;
    QHash<int, qsizetype> m_index;
};

// Adds a part's member handler under its own name.
#define SESSION_ROUTE(routes, part, opcode, Class, fn) (routes).add((opcode), #fn, (part), this, &Class::fn)
