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
             qint32 step = ChainLink::AnyStep, Payload payload = Payload::Any, bool endsDownloads = false)
{
    ChainLink l;
    l.answer = answer;
    l.step = step;
    l.roles = roles;
    l.payload = payload;
    l.next = next;
    l.endsDownloads = endsDownloads;
    return l;
}

// One step of a download: step 0 carries the sale's header, and without one the sale is absent.
ChainLink step(quint16 answer, qint32 n1, quint16 nextOpcode, qint32 nextN1)
{
    return on(answer, {req(nextOpcode, nextN1)}, {}, n1, n1 == 0 ? Payload::NotEmpty : Payload::Any);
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
        on(tcGETONLINE_USRS,
           {req(tcGetSaleListSortorder), req(tcGetHelpURL), req(tcGetTLFActivePageIndex), req(tcUpdateSettingsXML, 5)}),
        on(tcGetSaleListSortorder, {req(tcGETSaleListTLF2, 0)}),
        // The telephone sale: a header, or nothing when there is none today.
        step(tcGETSaleListTLF2, 0, tcGETSaleListTLF2, 14),
        on(tcGETSaleListTLF2, {req(tcGETSaleListGOLV2, 0)}, {}, 0, Payload::Empty),
        step(tcGETSaleListTLF2, 14, tcGETSaleListTLF2, 20),
        step(tcGETSaleListTLF2, 20, tcGETSaleListTLF2, 15),
        step(tcGETSaleListTLF2, 15, tcGETSaleListTLF2, 16),
        step(tcGETSaleListTLF2, 16, tcGETSaleListTLF2, 17),
        step(tcGETSaleListTLF2, 17, tcGETSaleListGOLV2, 0),
        // The floor sale, likewise.
        step(tcGETSaleListGOLV2, 0, tcGETSaleListGOLV2, 4),
        on(tcGETSaleListGOLV2, {}, {}, 0, Payload::Empty, true),
        step(tcGETSaleListGOLV2, 4, tcGETSaleListGOLV2, 5),
        step(tcGETSaleListGOLV2, 5, tcGETSaleListGOLV2, 6),
        step(tcGETSaleListGOLV2, 6, tcGETSaleListGOLV2, 7),
        step(tcGETSaleListGOLV2, 7, tcGETSaleListGOLV2, 9),
        step(tcGETSaleListGOLV2, 9, tcGETSaleListGOLV2, 10),
        step(tcGETSaleListGOLV2, 10, tcGETSaleListGOLV2, 13),
        step(tcGETSaleListGOLV2, 13, tcGETSaleListGOLV2, 20),
        step(tcGETSaleListGOLV2, 20, tcGETSaleListGOLV2, 11),
        step(tcGETSaleListGOLV2, 11, tcGETSaleListGOLV2, 12),
        step(tcGETSaleListGOLV2, 12, tcGETSaleListGOLV2, 8),
        on(tcGETSaleListGOLV2, {}, {}, 8, Payload::Any, true),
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
