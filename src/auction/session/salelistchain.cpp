/*
 * Drives the sale-list download as a state machine that sends each request through the send
 * callback and accepts only the answer matching the single request it awaits. Telephone steps
 * follow nextTelephoneStep; floor steps follow the FloorSteps table, which also gives the log
 * names, the captions and, through SaleListWaitSteps, the wait window's steps. finish returns the
 * chain to Idle and, if NewSaleList was called during the run, starts it again at once.
 */
#include "salelistchain.h"

#include "auction/net/qlxtypes.h"

namespace {

// announced differs from step only at 13 (shows 11) and 20 (shows nothing).
struct FloorStep
{
    qint32 step;
    const char *logName;
    qint32 next;      // -1: the chain ends
    qint32 announced; // the step whose caption is shown next; -1: none
};

// The floor download's order; after step 13 the caption of step 11 is shown while 20 is asked for.
constexpr FloorStep FloorSteps[] = {
    {0, "rbSaleNew", 4, 4},  {4, "rbParti", 5, 5},  {5, "rbBuyers", 6, 6}, {6, "rbALines", 7, 7},
    {7, "rbAvr", 9, 9},      {9, "rbIlot", 10, 10}, {10, "rbPlace", 13, 13}, {13, "rbRate", 20, 11},
    {20, "", 11, -1},        {11, "rbFish", 12, 12}, {12, "rbPort", 8, 8},  {8, "rbCatch", -1, -1},
};

// Linear search over the table; steps not in it, such as 1, 2, 3 or 14, give null.
const FloorStep *floorStep(qint32 step)
{
    for (const FloorStep &s : FloorSteps)
        if (s.step == step)
            return &s;
    return nullptr;
}

// The telephone download's order: step -> next step (-1: the floor download follows).
qint32 nextTelephoneStep(qint32 step)
{
    // Step 17, and any unknown step, gives -1, which hands over to the floor download.
    switch (step) {
    case 0: return 14;
    case 14: return 20;
    case 20: return 15;
    case 15: return 16;
    case 16: return 17;
    default: return -1;
    }
}

} // namespace

// Keyed by the announced step, not by the answered one, so steps 0 and 20 have no caption of their
// own.
QString FloorStepCaption(qint32 announcedStep)
{
    switch (announcedStep) {
    case 4: return QStringLiteral("Heintar partí...");
    case 5: return QStringLiteral("Heintar keyparar...");
    case 6: return QStringLiteral("Heintar avreiðingalinjur...");
    case 7: return QStringLiteral("Heintar avreiðingar...");
    case 8: return QStringLiteral("Heintar veiðuhættir...");
    case 9: return QStringLiteral("Heintar íløt...");
    case 10: return QStringLiteral("Heintar sølustøð...");
    case 11: return QStringLiteral("Heintar fiskasløg...");
    case 12: return QStringLiteral("Heintar avreiðingarhavnir...");
    case 13: return QStringLiteral("Heintar prísir á íløtum...");
    default: return {};
    }
}

// Step 20's table name is empty, so it gives an empty string as unknown steps do.
QString FloorStepLogName(qint32 step)
{
    const FloorStep *s = floorStep(step);
    return s ? QString::fromLatin1(s->logName) : QString();
}

const QList<WaitStepInfo> &SaleListWaitSteps()
{
    // Built once, on the first call: 6 telephone entries, then the 10 floor entries with an
    // announced step (20 and 8 have none), 16 in all.
    static const QList<WaitStepInfo> steps = [] {
        QList<WaitStepInfo> list;
        for (qint32 step : {0, 14, 20, 15, 16, 17})
            list.append({tcGETSaleListTLF2, step, QString()});
        for (const FloorStep &s : FloorSteps)
            if (s.announced >= 0)
                list.append({tcGETSaleListGOLV2, s.step, FloorStepCaption(s.announced)});
        return list;
    }();
    return steps;
}

SaleListChain::SaleListChain(std::function<void(const SaleListRequest &)> send) : m_send(std::move(send)) {}

void SaleListChain::request(int opcode, qint32 step)
{
    // The awaited request is stored before sending, so an answer delivered from within m_send
    // already matches it.
    m_awaiting = {opcode, step};
    m_send(m_awaiting);
}

bool SaleListChain::NewSaleList()
{
    // running() covers WaitingSortOrder too. m_pending is a single flag, so several announcements
    // during one run cause only one restart.
    if (running()) {
        m_pending = true;
        return false;
    }
    m_state = State::WaitingSortOrder;
    m_waitSteps = 0;
    request(tcGetSaleListSortorder, 0);
    return true;
}

SaleListChain::Outcome SaleListChain::SortOrderArrived()
{
    Outcome out;
    // Accepted from Idle or WaitingSortOrder, so an unasked sort order starts a chain from Idle.
    if (m_state == State::Telephone || m_state == State::Floor) {
        qWarning("Sale-list download: a sort order arrived while a download runs; it starts none");
        return out;
    }
    out.accepted = true;
    m_state = State::Telephone;
    m_waitSteps = 0;
    request(tcGETSaleListTLF2, 0);
    return out;
}

bool SaleListChain::awaits(int opcode, qint32 step) const
{
    // Any opcode other than the telephone one is judged against the Floor state.
    const State expected = opcode == tcGETSaleListTLF2 ? State::Telephone : State::Floor;
    return m_state == expected && m_awaiting == SaleListRequest{opcode, step};
}

SaleListChain::Outcome SaleListChain::TelephoneAnswer(qint32 step, bool hasRecords)
{
    Outcome out;
    if (m_state != State::Telephone || m_awaiting != SaleListRequest{tcGETSaleListTLF2, step}) {
        qWarning("Sale-list download: telephone step %d was not asked for; ignored", int(step));
        return out;
    }
    out.accepted = true;
    out.waitStep = true;
    ++m_waitSteps;
    // A step-0 answer without records skips straight to the floor download. For example, answering
    // 15 asks for 16, and answering 17 switches to Floor and asks for floor step 0.
    const qint32 next = (step == 0 && !hasRecords) ? -1 : nextTelephoneStep(step);
    out.noTelephoneSale = step == 0 && !hasRecords;
    if (next >= 0) {
        request(tcGETSaleListTLF2, next);
    } else {
        m_state = State::Floor;
        request(tcGETSaleListGOLV2, 0);
    }
    return out;
}

SaleListChain::Outcome SaleListChain::FloorAnswer(qint32 step, bool hasRecords)
{
    Outcome out;
    const FloorStep *s = floorStep(step);
    if (m_state != State::Floor || !s || m_awaiting != SaleListRequest{tcGETSaleListGOLV2, step}) {
        qWarning("Sale-list download: floor step %d was not asked for; ignored", int(step));
        return out;
    }
    out.accepted = true;
    // No floor sale ends the chain at once, without a wait step or caption.
    if (step == 0 && !hasRecords) {
        out.noFloorSale = true;
        return finish(out);
    }
    if (s->announced >= 0) {
        out.caption = FloorStepCaption(s->announced);
        out.waitStep = true;
        ++m_waitSteps;
    }
    // Only step 8 has next -1. For example, answering 13 shows the caption of 11 and asks for 20.
    if (s->next < 0)
        return finish(out);
    request(tcGETSaleListGOLV2, s->next);
    return out;
}

SaleListChain::Outcome SaleListChain::finish(Outcome outcome)
{
    outcome.finished = true;
    m_state = State::Idle;
    // Clearing the awaited request makes any late answer fail the match. NewSaleList then sees
    // Idle and sends the sort-order request.
    m_awaiting = {};
    if (m_pending) {
        m_pending = false;
        outcome.restarted = NewSaleList();
    }
    return outcome;
}

void SaleListChain::Reset()
{
    m_state = State::Idle;
    // Clears the pending flag too, so a new connection starts no leftover chain.
    m_pending = false;
    m_awaiting = {};
    m_waitSteps = 0;
}
