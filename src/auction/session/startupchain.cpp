#include "startupchain.h"

#include "auction/net/qlxtypes.h"

namespace {

using Count = ChainRequest::CountFrom;
using Payload = ChainLink::PayloadIs;

ChainRequest req(quint16 opcode, qint32 n1 = 0, Count count = Count::Zero)
{
    return ChainRequest{opcode, n1, count, false};
}

// The answer asks for next, in order; only for the roles given (all when none), the step given
// and a payload as given.
ChainLink on(quint16 answer, const QList<ChainRequest> &next, const QList<UserRole> &roles = {},
             qint32 step = ChainLink::AnyStep, Payload payload = Payload::Any)
{
    ChainLink l;
    l.answer = answer;
    l.step = step;
    l.roles = roles;
    l.payload = payload;
    l.next = next;
    return l;
}

QList<ChainLink> buildChain()
{
    const QList<UserRole> buyers{UserRole::Guest, UserRole::Buyer};
    const QList<UserRole> office{UserRole::AuctionHolder, UserRole::Accounting};
    QList<ChainLink> c{
        on(ChainStart, {req(tcUSECOMPRESSION)}),
        on(tcUSECOMPRESSION, {req(tcNEGOTIATE, 0, Count::OwnBuild)}),
        on(tcNEGOTIATE, {ChainRequest{tcAUTHENTICATE, 0, Count::Zero, true}}),
        on(tcAUTHENTICATE, {req(tcGETCreditWarning)}),
        on(tcGETCreditWarning, {req(tcGETTERMS)}),
        on(tcGETTERMS, {req(tcTELEPHONE_LINES), req(tcGetMyCredit, 0, Count::UserNo)}, buyers),
        on(tcGETTERMS, {req(tcTELEPHONE_LINES), req(tcAdminCreditList)}, office),
        // Sellers, and a role the client does not know, ask for no credit.
        on(tcGETTERMS, {req(tcTELEPHONE_LINES)}),
        on(tcTELEPHONE_LINES, {req(tcGetLotInfoList), req(tcGetBiddingStates)}),
        on(tcGetBiddingStates, {req(tcGetIntervallPrices)}, office),
        on(tcGetBiddingStates, {req(tcGetKeyparaSeljara)}),
        on(tcGetIntervallPrices, {req(tcGetBuyerKeys)}),
        on(tcGetBuyerKeys, {req(tcGetBuyerKeyLock)}),
        on(tcGetBuyerKeyLock, {req(tcGetKeyparaSeljara)}),
        on(tcGetKeyparaSeljara, {req(tcGETCreditList, 19), req(tcGETONLINE_USRS)}),
        on(tcGETCreditList, {req(tcGETCreditList, 18)}, {}, 19),
        // The sort order's answer starts the sale-list download, which SaleListChain runs from
        // there: one download at a time, also for the sale lists announced later.
        on(tcGETONLINE_USRS,
           {req(tcGetSaleListSortorder), req(tcGetHelpURL), req(tcGetTLFActivePageIndex), req(tcUpdateSettingsXML, 5)}),
    };
    return c;
}

} // namespace

const QList<ChainLink> &StartUpChain()
{
    static const QList<ChainLink> chain = buildChain();
    return chain;
}

std::optional<ChainLink> FindChainLink(quint16 answer, qint32 n1, std::optional<UserRole> role, bool emptyPayload)
{
    for (const ChainLink &l : StartUpChain()) {
        if (l.answer != answer)
            continue;
        if (l.step != ChainLink::AnyStep && l.step != n1)
            continue;
        if (!l.roles.isEmpty() && (!role || !l.roles.contains(*role)))
            continue;
        if ((l.payload == Payload::Empty && !emptyPayload) || (l.payload == Payload::NotEmpty && emptyPayload))
            continue;
        return l;
    }
    return std::nullopt;
}
