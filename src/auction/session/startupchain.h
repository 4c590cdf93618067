#pragma once
// The start-up conversation with the auction server as one table: which requests each answer asks
// for next. The session follows it at the point where an answer has been taken (a login accepted,
// the terms agreed); everything that decides whether an answer is taken lives in its handler.
#include "auction/net/auctionroles.h"

#include <QList>
#include <QtGlobal>
#include <optional>

// One request the chain sends. Header values not named are 0 and there is no payload, except
// for the login request, whose payload and N2 are the ones the user typed.
struct ChainRequest
{
    enum class CountFrom { Zero, OwnBuild, UserNo };

    quint16 opcode = 0;
    qint32 n1 = 0;
    CountFrom count = CountFrom::Zero;
    bool login = false;
};

struct ChainLink
{
    enum class PayloadIs { Any, Empty, NotEmpty };
    static constexpr qint32 AnyStep = -1;

    // The answer's opcode; ChainStart for the connected event that opens the conversation.
    quint16 answer = 0;
    // The answer's N1 when it names a download step or a kind of list; AnyStep otherwise.
    qint32 step = AnyStep;
    // The roles the link is for; every role when empty (also before a user is known).
    QList<UserRole> roles;
    PayloadIs payload = PayloadIs::Any;
    // Sent in this order.
    QList<ChainRequest> next;
};

inline constexpr quint16 ChainStart = 0;

// The whole chain, in the order of the conversation.
const QList<ChainLink> &StartUpChain();

// The link an answer follows: the first row of its opcode whose step, role and payload match.
// Nothing for an answer that asks for nothing.
std::optional<ChainLink> FindChainLink(quint16 answer, qint32 n1, std::optional<UserRole> role, bool emptyPayload);
