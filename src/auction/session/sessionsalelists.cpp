#include "sessionsalelists.h"

#include "auctionsession.h"
#include "salelistbuild.h"

#include "shared/apppaths.h"
#include "shared/Pelmor_errors.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <cstdio>

SessionSaleLists::SessionSaleLists(AuctionSession &session)
    : m_session(session),
      m_saleListChain([&session](const SaleListRequest &r) { session.SendRequest(quint16(r.opcode), 0, r.step); }),
      m_purchaseLog(std::make_unique<PurchaseLog>(AppPaths::programFile(QStringLiteral("Keyp"))))
{
    m_reshapeTimer.setSingleShot(true);
    m_reshapeTimer.setInterval(ReshapeDelayMs);
    connect(&m_reshapeTimer, &QTimer::timeout, this, &SessionSaleLists::reshapeNow);
    connect(m_purchaseLog.get(), &PurchaseLog::writeFailed, this, [this](const QString &error) {
        writeLog(QStringLiteral("Purchase log: %1").arg(error));
        // Told once, until the log has caught up: the purchases are kept meanwhile.
        if (!m_purchaseLogTrouble.isEmpty())
            return;
        m_purchaseLogTrouble = PurchaseLogTroubleText(error);
        emit purchaseLogTroubleChanged();
    });
    // Each held purchase is on record with its text the moment it is held, whatever ends the run.
    connect(m_purchaseLog.get(), &PurchaseLog::purchasesHeld, this,
            [this](const QList<PurchaseLogItem> &items, const QString &heldFile, const QString &whyNoFile) {
                const QString where = heldFile.isEmpty()
                    ? QStringLiteral("in no file either (%1)").arg(whyNoFile)
                    : QStringLiteral("kept in %1").arg(QDir::toNativeSeparators(heldFile));
                for (const PurchaseLogItem &item : items)
                    if (!writeLog(QStringLiteral("Purchase log: held, %1: %2 (%3)").arg(where, item.text, QString::number(item.event))))
                        m_heldNotInProgramLog = true;
            });
    connect(m_purchaseLog.get(), &PurchaseLog::caughtUp, this, [this] {
        writeLog(QStringLiteral("Purchase log: the kept purchases are written"));
        if (m_purchaseLogTrouble.isEmpty())
            return;
        m_purchaseLogTrouble.clear();
        emit purchaseLogTroubleChanged();
    });
    // Said once, under the purchases list rather than in a box: it comes with a purchase, in the
    // middle of a round, and nothing is lost or asked; the trader learns where the old file is.
    connect(m_purchaseLog.get(), &PurchaseLog::dayFileSetAside, this,
            [this](const QString &path, const QString &aside, const QString &why) {
                writeLog(QStringLiteral("Purchase log: %1 is damaged (%2); kept as %3, a new one begun").arg(path, why, aside));
                m_purchaseLogSetAside = PurchaseLogSetAsideText(aside);
                emit purchaseLogTroubleChanged();
            });
}

QString SessionSaleLists::purchaseLogTrouble() const
{
    QStringList lines;
    for (const QString &line : {m_purchaseLogSetAside, m_purchaseLogTrouble})
        if (!line.isEmpty())
            lines << line;
    return lines.join(QLatin1Char('\n'));
}

void SessionSaleLists::settlePurchaseLog(bool mayAsk)
{
    PurchaseLog::Settled settled = m_purchaseLog->Settle();
    if (settled.items.isEmpty())
        return;
    // On record first, whatever becomes of the box below: the program log and stderr get every
    // item with its text.
    bool inProgramLog = !m_heldNotInProgramLog;
    for (const PurchaseLog::HeldItem &i : std::as_const(settled.items)) {
        const QString line = QStringLiteral("Purchase log: not written to %1 at the end of the run: %2 (%3)")
                                 .arg(QDir::toNativeSeparators(i.path), i.item.text, QString::number(i.item.event));
        inProgramLog = writeLog(line) && inProgramLog;
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    }
    for (const QString &file : std::as_const(settled.files))
        writeLog(QStringLiteral("Purchase log: the held purchases stand in %1").arg(QDir::toNativeSeparators(file)));
    const QString text = PurchaseLogHeldText(settled, inProgramLog);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    if (mayAsk)
        m_session.m_prompts.showError(text);
}

SessionSaleLists::~SessionSaleLists() = default;

void SessionSaleLists::registerRoutes(SessionRoutes &routes)
{
    const char *part = "sale lists";
    SESSION_ROUTE(routes, part, tcGETSaleListGOLV2, SessionSaleLists, handleFloorSaleStep);
    SESSION_ROUTE(routes, part, tcGETSaleListTLF2, SessionSaleLists, handleTelephoneSaleStep);
    SESSION_ROUTE(routes, part, tcNEWSaleGOLV, SessionSaleLists, handleNewFloorSale);
    SESSION_ROUTE(routes, part, tcUpdateSaleGOLV, SessionSaleLists, handleFloorPurchase);
    SESSION_ROUTE(routes, part, tcCancelLanding, SessionSaleLists, handleCancelLanding);
    SESSION_ROUTE(routes, part, tcUpdateSaleTLF2, SessionSaleLists, handleTelephonePurchase);
    SESSION_ROUTE(routes, part, tcModifySaleTLF, SessionSaleLists, handleTelephoneSaleModify);
    SESSION_ROUTE(routes, part, tcGetKeyparaSeljara, SessionSaleLists, handleBuyerSellerNumbers);
    SESSION_ROUTE(routes, part, tcGetSaleListSortorder, SessionSaleLists, handleSaleListSortOrder);
}

bool SessionSaleLists::writeLog(const QString &text) { return m_session.writeLog(text); }

void SessionSaleLists::connectionLost()
{
    m_saleListChain.Reset();
    const qsizetype unshown =
        std::count_if(m_updatesDuringDownload.cbegin(), m_updatesDuringDownload.cend(), [](const HeldUpdate &u) { return !u.shown; });
    if (unshown > 0)
        writeLog(QStringLiteral("Connection gone during a download: %1 purchases that no list showed yet are not shown")
                     .arg(unshown));
    m_updatesDuringDownload.clear();
}

void SessionSaleLists::storeSaleStep(int opcode, const TQlxHeader &h, const QByteArray &d)
{
    // Whatever the server sends, the lists kept stay under the cap together with the messages.
    const qint64 budget = AuctionSession::RetainedBytesCap - m_session.reports().receivedMessageBytes();
    switch (m_saleLists.store(opcode, h.N1, h.Count, d, budget)) {
    case SaleListDownload::Stored::UnknownStep:
        writeLog(QStringLiteral("%1: unknown step %2, %3 bytes dropped").arg(Opc2str(opcode)).arg(h.N1).arg(d.size()));
        return;
    case SaleListDownload::Stored::Cut:
        writeLog(QStringLiteral("%1 step %2: only the records that fit in %3 bytes kept")
                     .arg(Opc2str(opcode)).arg(h.N1).arg(AuctionSession::RetainedBytesCap));
        break;
    case SaleListDownload::Stored::Whole:
        break;
    }
    // Step 0 carries the sale's header; without one there is no such sale today.
    const bool telephone = opcode == tcGETSaleListTLF2;
    // The header is the one the lists were stored with, asked for or not (the bidders' grid and
    // the purchases follow it at once).
    if (telephone && h.N1 == 0) {
        telephoneSaleHeaderArrived();
        if (!panelsChanged())
            return;
    }
    const bool hasRecords = h.N1 != 0 || (telephone ? m_saleLists.telephone().sale : m_saleLists.floor().sale);
    const SaleListChain::Outcome outcome =
        telephone ? m_saleListChain.TelephoneAnswer(h.N1, hasRecords) : m_saleListChain.FloorAnswer(h.N1, hasRecords);
    if (!outcome.accepted) {
        writeLog(QStringLiteral("%1 step %2 not asked for: the download goes on as it was").arg(Opc2str(opcode)).arg(h.N1));
        return;
    }
    m_stepArrival.insert((qint64(opcode) << 32) | quint32(h.N1), ++m_arrivals);
    if (!telephone && !FloorStepLogName(h.N1).isEmpty())
        writeLog(FloorStepLogName(h.N1));
    if (!telephone && (outcome.noFloorSale || !outcome.caption.isEmpty())) {
        // ShowDownloadStep: the floor panel tells which step is under way.
        m_floorPanelText = outcome.noFloorSale ? salelisttexts::NoFloorSale : outcome.caption;
        if (!panelsChanged())
            return;
    }
    followSaleListChain(outcome);
}

void SessionSaleLists::telephoneSaleHeaderArrived()
{
    const std::optional<TSale> &sale = m_saleLists.telephone().sale;
    // A day without a telephone sale gets an empty header: nothing of an earlier day's (its
    // fees and mackerel flags, sale id, date) may decide fees, lists or the purchase log's day.
    m_telephoneSaleHeader = sale ? *sale : TSale();
    m_telephonePanelText = sale ? QString() : salelisttexts::NoTelephoneSale;
    m_lotsAndPurchases = LotsAndPurchasesViewFor(telephoneSale(), m_session.Role().value_or(UserRole::Guest));
    if (m_lotsAndPurchases.listsShown)
        m_session.Bidding().LotList().FillLotList(m_session.m_auction.Lots.get());
    // The bidders are shown by the sale's flags.
    m_session.onBidding("telephoneSaleHeaderArrived", [this] { m_session.Bidding().FillBiddingGrid(); });
}

bool SessionSaleLists::panelsChanged()
{
    QPointer<AuctionSession> self(&m_session);
    emit saleListPanelsChanged();
    return self && !m_session.Ending();
}

void SessionSaleLists::followSaleListChain(const SaleListChain::Outcome &outcome)
{
    if (outcome.noTelephoneSale)
        m_noTelephoneSale = true;
    if (outcome.noFloorSale)
        m_noFloorSale = true;
    if (outcome.waitStep) {
        QPointer<AuctionSession> self(&m_session);
        emit saleListWaitStepped(outcome.caption);
        if (!self || m_session.Ending())
            return;
    }
    if (!outcome.finished)
        return;
    // A newer sale list was announced during this download and is being fetched already: the
    // lists are built once, from it, instead of showing these for a moment.
    if (outcome.restarted) {
        writeLog(QStringLiteral("Sale lists downloaded; a newer sale list is fetched"));
        return;
    }
    QList<HeldResult> unshown;
    try {
        m_mergedSaleList.reset();
        m_saleData = BuildSaleData(m_saleLists, m_saleListSorts);
        unshown = replayUpdatesOnto(*m_saleData);
        m_mergedSaleList = std::make_unique<TMergedSaleList>(BuildMergedSaleList(*m_saleData));
    } catch (...) {
        writeLog(QStringLiteral("Sale lists: %1").arg(CurrentExceptionText()));
    }
    m_saleListsDownloaded = true;
    writeLog(QStringLiteral("Sale lists downloaded"));
    if (m_session.isBuyer())
        m_session.credit().computeDayPurchase(DayPurchaseKind::Telephone, m_session.User()->UserNo, m_session.User()->Name1);
    m_session.credit().refreshCredit();
    QPointer<AuctionSession> self(&m_session);
    emit saleListWaitFinished();
    if (!self || m_session.Ending())
        return;
    emit saleListsDownloaded();
    // The purchases that came while there were no lists to show them on, in the order they came:
    // now their lines, log items and credit checks, as if they had come now.
    for (const HeldResult &r : std::as_const(unshown)) {
        if (!self || m_session.Ending())
            return;
        applySaleUpdate(r.what, r.kind, r.result, false);
    }
}

namespace {

// The download step whose answer holds what an update changes: an update that arrives after
// that answer is not in it.
std::pair<int, qint32> stepHolding(const TQlxHeader &h)
{
    switch (h.Opcode) {
    case tcUpdateSaleTLF2: return {tcGETSaleListTLF2, 16};
    case tcCancelLanding: return {tcGETSaleListTLF2, 14};
    case tcUpdateSaleGOLV: return {tcGETSaleListGOLV2, 4};
    case tcModifySaleTLF:
        switch (h.Count) {
        case 14: return {tcGETSaleListTLF2, 14};
        case 15: return {tcGETSaleListTLF2, 15};
        case 16: return {tcGETSaleListTLF2, 16};
        case 17: return {tcGETSaleListTLF2, 17};
        default: break;
        }
        break;
    default: break;
    }
    return {0, -1};
}

} // namespace

bool SessionSaleLists::holdDuringDownload(const TQlxHeader &h, const QByteArray &d, bool shown)
{
    // A download is under way, or the first one has not begun yet (the start-up asks for the sort
    // order that starts it): what comes now is for lists that do not exist yet, or soon not any more.
    const bool downloading = m_saleListChain.running() || (m_session.LoginAccepted() && !m_saleData);
    if (!downloading || stepHolding(h).second < 0)
        return false;
    // A download takes a moment; a server that floods updates meanwhile must not fill the memory.
    if (m_updatesDuringDownload.size() >= MaxUpdatesDuringDownload) {
        writeLog(QStringLiteral("%1 during the download: not kept for the new lists").arg(Opc2str(h.Opcode)));
        return false;
    }
    m_updatesDuringDownload.append({h, d, ++m_arrivals, shown});
    return true;
}

void SessionSaleLists::logPurchaseOnNoList(const TQlxHeader &h, const QByteArray &d, const QString &refused)
{
    if (!refused.isEmpty()) {
        writeLog(refused);
        return;
    }
    if (h.Opcode == tcUpdateSaleTLF2) {
        const auto record = WireImage<TTLFPurchaseUpdate>::parse(d);
        if (record)
            writeLog(QStringLiteral("Telephone purchase %1 (action %2) on sale line %3: no sale list holds that line; "
                                    "not shown")
                         .arg(record->Fields.Id).arg(h.N1).arg(record->Fields.LineId));
        return;
    }
    writeLog(QStringLiteral("Floor purchase of the partis \"%1\": no sale list holds them; not shown")
                 .arg(TFloorPurchaseHead::partiList(d).trimmed()));
}

QList<SessionSaleLists::HeldResult> SessionSaleLists::replayUpdatesOnto(SaleData &data)
{
    const PurchaseViewer v = viewer();
    QList<HeldResult> unshown;
    // The last record of each telephone purchase seen in this download: a change described from
    // lists that hold it already takes its old figures from there.
    QHash<qint32, TTLFPurchaseUpdate> lastRecord;
    for (const HeldUpdate &u : std::as_const(m_updatesDuringDownload)) {
        const auto [opcode, step] = stepHolding(u.header);
        const quint64 answered = m_stepArrival.value((qint64(opcode) << 32) | quint32(step), 0);
        // The answer that holds it came after it: the lists have it already.
        const bool inAnswer = answered != 0 && u.arrival < answered;
        std::optional<TTLFPurchaseUpdate> record;
        if (u.header.Opcode == tcUpdateSaleTLF2)
            if (const auto image = WireImage<TTLFPurchaseUpdate>::parse(u.payload))
                record = image->Fields;
        const std::optional<TTLFPurchaseUpdate> earlier =
            record && lastRecord.contains(record->Id) ? std::optional(lastRecord.value(record->Id)) : std::nullopt;
        if (record)
            lastRecord.insert(record->Id, *record);
        if (u.shown) {
            // Shown and logged when it arrived; here only the lists take it. Not answered in this
            // download means no such sale today.
            if (answered == 0 || inAnswer)
                continue;
            switch (u.header.Opcode) {
            case tcUpdateSaleTLF2: ApplyTelephonePurchase(data, u.header, u.payload, v); break;
            case tcCancelLanding: ApplyLandingCancel(data, u.header); break;
            case tcUpdateSaleGOLV: ApplyFloorPurchase(data, u.header, u.payload, v); break;
            case tcModifySaleTLF: ApplyTelephoneRecordUpdate(data, u.header, u.payload); break;
            default: break;
            }
            continue;
        }
        // A purchase no list showed when it came: the new lists take it (or hold it already), and
        // its line is made now.
        const UpdateMode mode = inAnswer ? UpdateMode::Describe : UpdateMode::Apply;
        HeldResult held;
        if (answered == 0) {
            // no such sale in this download
        } else if (u.header.Opcode == tcUpdateSaleTLF2) {
            held = {"Telephone purchase", DayPurchaseKind::Telephone,
                    ApplyTelephonePurchase(data, u.header, u.payload, v, mode, earlier)};
        } else if (u.header.Opcode == tcUpdateSaleGOLV) {
            held = {"Floor purchase", DayPurchaseKind::Floor, ApplyFloorPurchase(data, u.header, u.payload, v, mode)};
            if (held.result.partiIds.isEmpty())
                held.result.notice.reset();
        }
        if (held.result.notice)
            unshown.append(held);
        else
            logPurchaseOnNoList(u.header, u.payload, held.result.refused);
    }
    m_updatesDuringDownload.clear();
    return unshown;
}

bool SessionSaleLists::saleStepAsked(int opcode, const TQlxHeader &h, const QByteArray &d)
{
    if (m_saleListChain.awaits(opcode, h.N1))
        return true;
    // Stored, it would replace the lists shown (and the frame over them) with a part of a list
    // that no download asked for.
    writeLog(QStringLiteral("%1 step %2 (%3 bytes) not asked for by a download: ignored")
                 .arg(Opc2str(opcode)).arg(h.N1).arg(d.size()));
    return false;
}

void SessionSaleLists::handleTelephoneSaleStep(const TQlxHeader &h, const QByteArray &d)
{
    if (!saleStepAsked(tcGETSaleListTLF2, h, d))
        return;
    {
        QPointer<AuctionSession> self(&m_session);
        emit telephoneSaleStepArrived();
        if (!self || m_session.Ending())
            return;
    }
    storeSaleStep(tcGETSaleListTLF2, h, d);
}

void SessionSaleLists::handleFloorSaleStep(const TQlxHeader &h, const QByteArray &d)
{
    if (!saleStepAsked(tcGETSaleListGOLV2, h, d))
        return;
    storeSaleStep(tcGETSaleListGOLV2, h, d);
}

void SessionSaleLists::handleNewFloorSale(const TQlxHeader &, const QByteArray &)
{
    if (!m_session.LoginAccepted())
        return;
    // A new sale list: the downloads run again from the sort order on, once the running one is over.
    if (!m_saleListChain.NewSaleList())
        writeLog(QStringLiteral("New sale list: fetched when the running download is over"));
    QString folderError;
    addPurchaseLine(QString(), PurchaseBanner, true, &folderError);
    m_session.onBidding("HandleNewFloorSale", [this] { m_session.Bidding().ClearBidWonLines(); });
    if (!folderError.isEmpty())
        m_session.m_prompts.showError(folderError);
}

PurchaseViewer SessionSaleLists::viewer() const
{
    PurchaseViewer v;
    if (m_session.User()) {
        v.role = static_cast<UserRole>(m_session.User()->Role);
        v.userNo = m_session.User()->UserNo;
    }
    return v;
}

void SessionSaleLists::addPurchaseLine(const QString &text, int event, bool logIt, QString *folderError)
{
    const UserRole role = viewer().role;
    if (logIt && PurchaseLogAllowed(telephoneSale(), role)) {
        const FloorSaleRecords &floor = m_saleLists.floor();
        const TDateTime saleTime = PurchaseLogSaleTime(telephoneSale(), floor.sale ? &*floor.sale : nullptr);
        QString error;
        if (m_purchaseLog->Append(text, event, saleTime, &error) == PurchaseLog::Result::FolderFailed) {
            *folderError = error;
            writeLog(QStringLiteral("Purchase log: %1").arg(error));
        }
    }
    m_purchaseList.Add(text, event, PurchasesVisible(telephoneSale(), role));
}

void SessionSaleLists::addPurchaseLine(const QString &text, int event, bool logIt)
{
    QString folderError;
    addPurchaseLine(text, event, logIt, &folderError);
    if (!folderError.isEmpty())
        m_session.m_prompts.showError(folderError);
}

void SessionSaleLists::beepForPurchase()
{
    const TSale *sale = telephoneSale();
    if (!(sale && sale->MackerelSale))
        emit purchaseBeep();
}

void SessionSaleLists::applySaleUpdate(const char *what, DayPurchaseKind kind, const SaleUpdateResult &result,
                                     bool reshapes)
{
    QString folderError;
    if (result.notice)
        addPurchaseLine(result.notice->text, result.notice->event, true, &folderError);
    // The merged list reads quantities and purchases from the lines whenever asked; only a change
    // of which lines exist, or of their kind, needs it built anew.
    if (result.changed && reshapes) {
        try {
            m_mergedSaleList = std::make_unique<TMergedSaleList>(BuildMergedSaleList(*m_saleData));
        } catch (...) {
            writeLog(QStringLiteral("%1: %2").arg(QLatin1String(what), CurrentExceptionText()));
        }
    }
    // The buyers' day purchases follow the change, then their credit is checked; a shortage only
    // posts the credit-low dialog, so nothing here waits for a window.
    for (const FloorBuyerRecalc &r : result.recalcs)
        m_session.credit().computeDayPurchase(kind, r.BuyerNo, r.BuyerName);
    for (const qint32 buyerNo : result.creditChecks)
        m_session.credit().checkCreditAfterPurchase(buyerNo);
    if (result.changed || !result.recalcs.isEmpty())
        m_session.credit().refreshCredit();
    QPointer<AuctionSession> self(&m_session);
    if (result.changed)
        emit saleDataChanged(result.lineIds, result.partiIds);
    if (!self || m_session.Ending())
        return;
    if (result.notice && result.marked)
        beepForPurchase();
    if (!self || m_session.Ending())
        return;
    if (!folderError.isEmpty())
        m_session.m_prompts.showError(folderError);
}

void SessionSaleLists::handleFloorPurchase(const TQlxHeader &h, const QByteArray &d)
{
    SaleUpdateResult result;
    if (m_saleData)
        result = ApplyFloorPurchase(*m_saleData, h, d, viewer());
    // A parti no list shown holds: during a download the new lists may hold it.
    const bool found = !result.partiIds.isEmpty();
    // Refused for its figures: no list, old or new, takes it.
    if (!result.refused.isEmpty()) {
        logPurchaseOnNoList(h, d, result.refused);
    } else if (holdDuringDownload(h, d, found)) {
        if (!found)
            result.notice.reset();
    } else if (!found) {
        logPurchaseOnNoList(h, d);
    }
    if (m_saleData)
        applySaleUpdate("Floor purchase", DayPurchaseKind::Floor, result, false);
}

void SessionSaleLists::handleCancelLanding(const TQlxHeader &h, const QByteArray &d)
{
    holdDuringDownload(h, d, true);
    if (!m_saleData)
        return;
    const SaleUpdateResult result = ApplyLandingCancel(*m_saleData, h);
    QPointer<AuctionSession> self(&m_session);
    applySaleUpdate("Landing cancel", DayPurchaseKind::Telephone, result, true);
    if (self && !m_session.Ending() && result.changed)
        emit saleListReshaped();
    if (self && !m_session.Ending() && result.changed)
        emit landingCancelApplied(h.Count, h.N1);
}

void SessionSaleLists::handleTelephonePurchase(const TQlxHeader &h, const QByteArray &d)
{
    SaleUpdateResult result;
    if (m_saleData)
        result = ApplyTelephonePurchase(*m_saleData, h, d, viewer());
    // Refused for its figures: no list, old or new, takes it. A line no list shown holds: during
    // a download the new lists may hold it.
    if (!result.refused.isEmpty())
        logPurchaseOnNoList(h, d, result.refused);
    else if (!holdDuringDownload(h, d, result.notice.has_value()) && !result.notice)
        logPurchaseOnNoList(h, d);
    if (m_saleData)
        applySaleUpdate("Telephone purchase", DayPurchaseKind::Telephone, result, false);
}

void SessionSaleLists::handleTelephoneSaleModify(const TQlxHeader &h, const QByteArray &d)
{
    holdDuringDownload(h, d, true);
    if (!m_saleData)
        return;
    const SaleUpdateResult result = ApplyTelephoneRecordUpdate(*m_saleData, h, d);
    applySaleUpdate("Telephone record", DayPurchaseKind::Telephone, result, false);
    if (result.changed)
        reshapeSoon();
}

void SessionSaleLists::reshapeSoon()
{
    // A server sends record changes in bursts (thousands of lines inserted one packet each, each
    // packet dispatched from an event of its own): the merged list and the views over it are built
    // at most once per ReshapeDelayMs while the burst lasts, not once per packet. Until then the
    // merged list shows the lines it had, each looked up again by its key.
    if (!m_reshapeTimer.isActive())
        m_reshapeTimer.start();
}

void SessionSaleLists::reshapeNow()
{
    if (m_session.Ending() || !m_saleData)
        return;
    try {
        m_mergedSaleList = std::make_unique<TMergedSaleList>(BuildMergedSaleList(*m_saleData));
    } catch (...) {
        writeLog(QStringLiteral("Telephone record: %1").arg(CurrentExceptionText()));
    }
    emit saleListReshaped();
}

void SessionSaleLists::handleBuyerSellerNumbers(const TQlxHeader &h, const QByteArray &d)
{
    if (!m_buyerSellerNos)
        m_buyerSellerNos = std::make_unique<TKeypariNrSkipaNrList>();
    m_buyerSellerNos->Clear();
    m_buyerSellerNos->AddFromPayload(d, h.Count);
    m_session.followChain(tcGetKeyparaSeljara);
}

void SessionSaleLists::handleSaleListSortOrder(const TQlxHeader &h, const QByteArray &d)
{
    // Only a logged-in user's download: a server that answers nobody before the login would
    // leave a download started then waiting for ever, and the real one would never start.
    if (!m_session.LoginAccepted()) {
        writeLog(QStringLiteral("%1 before the login: ignored").arg(Opc2str(tcGetSaleListSortorder)));
        return;
    }
    // The order applies to the download it starts; one arriving while a download runs starts none
    // and leaves that download's order as it is.
    TSaleListSortList sorts;
    sorts.Load(d, h.Count);
    const SaleListChain::Outcome outcome = m_saleListChain.SortOrderArrived();
    if (!outcome.accepted) {
        writeLog(QStringLiteral("%1 during a download: ignored").arg(Opc2str(tcGetSaleListSortorder)));
        return;
    }
    m_saleListSortOrder = readRecords<TSaleListSort>(d, h.Count);
    m_saleListSorts = std::move(sorts);
    // A new download: what an earlier one held back is in this one's answers. What no list has
    // shown yet stays, to be shown from this one's lists.
    m_updatesDuringDownload.removeIf([](const HeldUpdate &u) { return u.shown; });
    m_stepArrival.clear();
    m_noTelephoneSale = false;
    m_noFloorSale = false;
}

