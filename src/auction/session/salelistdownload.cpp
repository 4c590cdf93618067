/*
 * Routes each step of a sale-list download to the typed list it fills, and tracks how many wire
 * bytes each step keeps so the total stays under the budget the caller passes. store checks the
 * (opcode, step) pair with isKnownStep and works out the room left once the other steps' bytes are
 * counted. It hands the payload to a keep overload that reads only as many fixed-size records as
 * fit, then records the bytes kept under the step's key. retainedBytes sums those per-step counts,
 * so a repeated step replaces its share instead of adding to it.
 */
#include "salelistdownload.h"

namespace {

// The opcode goes in the high 32 bits and the step, cast to unsigned, in the low 32 bits, so a
// negative step cannot spill into the opcode bits; opcode 102 with step 4 gives (102 << 32) | 4.
qint64 stepKey(int opcode, qint32 step) { return (qint64(opcode) << 32) | quint32(step); }

// Reads at most count records, and only as many as fit in the budget.
template <class T>
qint64 keep(QList<T> &list, const QByteArray &payload, qint64 count, qint64 budget, bool *cut)
{
    // A negative budget counts as zero; with a budget of 250 and a Size of 100, fit is 2 whole
    // records.
    const qint64 fit = qMax<qint64>(0, budget) / T::Size;
    const qint64 wanted = qMax<qint64>(0, count);
    // The cut flag below is set only when the records the payload could supply, capped by count,
    // exceed fit. With count 5, a payload of 3 records and fit 2, 3 > 2 means cut. With fit 4 it
    // is not cut, so a short payload alone is never reported as cut.
    list = readRecords<T>(payload, qMin(wanted, fit));
    *cut = qMin<qint64>(wanted, payload.size() / T::Size) > fit;
    // The byte count comes from the records actually read, not from the number requested.
    return qint64(list.size()) * T::Size;
}

// The same for records kept as their wire images.
template <class Rec>
qint64 keep(QList<WireImage<Rec>> &list, const QByteArray &payload, qint64 count, qint64 budget, bool *cut)
{
    const qint64 fit = qMax<qint64>(0, budget) / Rec::Size;
    const qint64 wanted = qMax<qint64>(0, count);
    const int n = recordCount(qMin(wanted, fit), payload.size(), Rec::Size);
    // Clearing first makes each call replace the step's earlier images.
    list.clear();
    list.reserve(n);
    for (int i = 0; i < n; ++i) {
        // A record that fails to parse is logged and skipped, so the list can end up shorter than
        // n, and the byte count returned below covers only the parsed images.
        if (auto image = WireImage<Rec>::parse(payload.constData() + qsizetype(i) * Rec::Size, Rec::Size))
            list.append(std::move(*image));
        else
            logBadRecord(i, Rec::Size);
    }
    *cut = qMin<qint64>(wanted, payload.size() / Rec::Size) > fit;
    return qint64(list.size()) * Rec::Size;
}

qint64 keepHeader(std::optional<TSale> &sale, const QByteArray &payload, qint64 budget, bool *cut)
{
    QList<TSale> header;
    // The header is asked for with count 1 whatever the step's count says. If there is no room or
    // no record, sale becomes nullopt, which also drops any header kept before.
    const qint64 bytes = keep(header, payload, 1, budget, cut);
    sale = header.isEmpty() ? std::nullopt : std::optional<TSale>(header.first());
    return bytes;
}

} // namespace

// These pairs must match the cases of store's switches; a step missing here is rejected before it
// can reach them.
bool SaleListDownload::isKnownStep(int opcode, qint32 step)
{
    switch (opcode) {
    case tcGETSaleListTLF2:
        return step == 0 || step == 14 || step == 20 || step == 15 || step == 16 || step == 17;
    case tcGETSaleListGOLV2:
        return step == 0 || step == 4 || step == 5 || step == 6 || step == 7 || step == 9 || step == 10
            || step == 13 || step == 20 || step == 11 || step == 12 || step == 8;
    default:
        return false;
    }
}

SaleListDownload::Stored SaleListDownload::store(int opcode, qint32 step, qint64 count, const QByteArray &payload,
                                                 qint64 budget)
{
    if (!isKnownStep(opcode, step))
        return Stored::UnknownStep;
    const qint64 key = stepKey(opcode, step);
    // The step's earlier records are replaced, so they do not count against it.
    const qint64 available = budget - (retainedBytes() - m_bytesByStep.value(key));
    bool cut = false;
    qint64 bytes = 0;
    // Only the two opcodes accepted by isKnownStep get this far, so anything other than the
    // telephone opcode is the floor sale, and the default cases are never taken.
    if (opcode == tcGETSaleListTLF2) {
        TelephoneSaleRecords &t = m_telephone;
        switch (step) {
        case 0: bytes = keepHeader(t.sale, payload, available, &cut); break;
        case 14: bytes = keep(t.landings, payload, count, available, &cut); break;
        case 20: bytes = keep(t.fishGroups, payload, count, available, &cut); break;
        case 15: bytes = keep(t.saleLines, payload, count, available, &cut); break;
        case 16: bytes = keep(t.purchases, payload, count, available, &cut); break;
        case 17: bytes = keep(t.sampleDetails, payload, count, available, &cut); break;
        default: break;
        }
    } else {
        FloorSaleRecords &f = m_floor;
        switch (step) {
        case 0: bytes = keepHeader(f.sale, payload, available, &cut); break;
        case 4: bytes = keep(f.partis, payload, count, available, &cut); break;
        case 5: bytes = keep(f.buyers, payload, count, available, &cut); break;
        case 6: bytes = keep(f.landingLines, payload, count, available, &cut); break;
        case 7: bytes = keep(f.landings, payload, count, available, &cut); break;
        case 9: bytes = keep(f.containers, payload, count, available, &cut); break;
        case 10: bytes = keep(f.places, payload, count, available, &cut); break;
        case 13: bytes = keep(f.containerRates, payload, count, available, &cut); break;
        case 20: bytes = keep(f.fishGroups, payload, count, available, &cut); break;
        case 11: bytes = keep(f.fishNames, payload, count, available, &cut); break;
        case 12: bytes = keep(f.ports, payload, count, available, &cut); break;
        case 8: bytes = keep(f.catchMethods, payload, count, available, &cut); break;
        default: break;
        }
    }
    // The count is stored even when it is zero, so a step that now keeps nothing gives up its
    // earlier share of the budget.
    m_bytesByStep.insert(key, bytes);
    // Whole is returned when the budget did not stop the read, even if the payload held fewer
    // records than count.
    return cut ? Stored::Cut : Stored::Whole;
}

// Sums every step of both opcodes, so the two downloads share a single budget.
qint64 SaleListDownload::retainedBytes() const
{
    qint64 sum = 0;
    for (qint64 b : m_bytesByStep)
        sum += b;
    return sum;
}
