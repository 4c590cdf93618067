#pragma once
// The session's sale lists and purchases: the downloads of the telephone and floor lists
// (SaleListDownload, driven by SaleListChain), the day's sale data and the merged list built from
// them, the live updates (purchases, landing cancels, record changes) and those held while a
// download runs, the purchases list and its log, and the panels behind the sale-list frame.
//
// A download replaces the lists at its end; an update that comes meanwhile is applied to the
// lists shown and kept to be applied again to the new ones when the answer that holds its records
// came before it (holdDuringDownload). A purchase goes on to the credit (the day purchases and
// the credit check), and a new sale list to the bidding's result lines.
#include "buyercredit.h"
#include "mergedsalelist.h"
#include "purchaselist.h"
#include "purchaselog.h"
#include "saledata.h"
#include "salelistchain.h"
#include "salelistdownload.h"
#include "saleupdates.h"
#include "sessionroutes.h"

#include "auction/net/salerecords.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>
#include <memory>
#include <optional>

class AuctionSession;

class SessionSaleLists : public QObject
{
    Q_OBJECT
public:
    // How long record changes (335) may wait before the merged list and its views show them.
    static constexpr int ReshapeDelayMs = 250;
    // The live updates kept during one download to be applied to its new lists.
    static constexpr int MaxUpdatesDuringDownload = 20000;

    explicit SessionSaleLists(AuctionSession &session);
    ~SessionSaleLists() override;
    void registerRoutes(SessionRoutes &routes);
    // The connection is gone: a download that ran is over, and what it held back is dropped.
    void connectionLost();

    const QList<TSaleListSort> &saleListSortOrder() const { return m_saleListSortOrder; }
    const SaleListDownload &download() const { return m_saleLists; }
    // The buyers' and sellers' numbers (337); nothing until they arrive.
    TKeypariNrSkipaNrList *buyerSellerNos() const { return m_buyerSellerNos.get(); }
    // The telephone sale's header, nullptr before the first telephone list; from then on the
    // header of the last one, empty (no id, date or flags) on a day without a telephone sale.
    const TSale *telephoneSale() const { return m_telephoneSaleHeader ? &*m_telephoneSaleHeader : nullptr; }
    bool downloaded() const { return m_saleListsDownloaded; }
    // The day's sale data of the last finished download; nullptr before the first.
    const SaleData *sale() const { return m_saleData.get(); }
    // The merged list over sale(); nullptr likewise.
    const TMergedSaleList *mergedSaleList() const { return m_mergedSaleList.get(); }
    const SaleListChain &downloadChain() const { return m_saleListChain; }
    // The last download found no telephone sale / no floor sale today.
    bool noTelephoneSale() const { return m_noTelephoneSale; }
    bool noFloorSale() const { return m_noFloorSale; }
    // The purchases list.
    const PurchaseList &purchases() const { return m_purchaseList.List(); }
    PurchaseListModel *purchasesModel() { return &m_purchaseList; }
    // A line (event: PurchaseEvent) at the top of the purchases list and, with logIt, in the
    // day's purchase log; a log folder that cannot be made shows the error box once and ends
    // logging for the run. A replayed log is added without logging.
    void addPurchaseLine(const QString &text, int event, bool logIt);
    void clearPurchaseLines() { m_purchaseList.Clear(); }
    // The sound of a purchase that concerns the user (purchaseBeep); none in a mackerel sale.
    void beepForPurchase();
    // The panels behind the sale-list frame: the telephone sale's (empty, or the text of a day
    // without one) and the floor sale's (the caption of the floor step under way, or the text of
    // a day without one).
    QString telephoneSalePanelText() const { return m_telephonePanelText; }
    QString floorSalePanelText() const { return m_floorPanelText; }
    // The lot list and the purchases list as this user sees them in this sale; decided when the
    // telephone sale's header arrives.
    const LotsAndPurchasesView &lotsAndPurchases() const { return m_lotsAndPurchases; }
    PurchaseLog &purchaseLogFiles() { return *m_purchaseLog; }
    // What the window tells the user about the purchase log: that a damaged day's file was kept
    // aside and a new one begun, and while the log cannot be written (the purchases are kept and
    // written once it can); empty when there is nothing to tell.
    QString purchaseLogTrouble() const;
    // At the end of the run: what the purchase log still holds is tried once more; what is still
    // held stays in its held file (PurchaseLog::HeldFolders), each item goes with its text to the
    // program log and stderr, and the user is told how many, why and where they really are: in a
    // box when mayAsk, else on stderr only (an end by a signal waits on nobody).
    void settlePurchaseLog(bool mayAsk = true);
    // The wire bytes of the sale-list records kept.
    qint64 retainedBytes() const { return m_saleLists.retainedBytes(); }

signals:
    // Both sale-list downloads are complete and sale() holds the new day's data.
    void saleListsDownloaded();
    // A live update changed the sale data: the telephone lines and floor partis it touched.
    void saleDataChanged(const QList<qint32> &lineIds, const QList<qint32> &partiIds);
    // After saleDataChanged, when the update may have added, removed or moved lines (335, 333):
    // views of the sale list rebuild rather than only repaint. For 335 it comes from a timer, at
    // most once per ReshapeDelayMs while a burst of them lasts.
    void saleListReshaped();
    // After saleListReshaped, when a 333 cancelled a landing (count 1) or made it valid again (0).
    void landingCancelApplied(int count, qint32 landingId);
    // A purchase concerns the user ("*"): the window sounds the beep.
    void purchaseBeep();
    // A telephone-list answer arrived (a printed sale list no longer shows the lists).
    void telephoneSaleStepArrived();
    // purchaseLogTrouble() changed.
    void purchaseLogTroubleChanged();
    // The panel texts of the download or lotsAndPurchases() changed.
    void saleListPanelsChanged();
    // The download's wait window ("Bíða...") is shown when it is not and steps once, with the
    // floor caption to show next (empty for the telephone steps); it closes when the download ends.
    void saleListWaitStepped(const QString &caption);
    void saleListWaitFinished();

private:
    void handleFloorSaleStep(const TQlxHeader &h, const QByteArray &d);       // 102
    void handleTelephoneSaleStep(const TQlxHeader &h, const QByteArray &d);   // 112
    void handleNewFloorSale(const TQlxHeader &h, const QByteArray &d);        // 328
    void handleFloorPurchase(const TQlxHeader &h, const QByteArray &d);       // 329
    void handleCancelLanding(const TQlxHeader &h, const QByteArray &d);       // 333
    void handleTelephonePurchase(const TQlxHeader &h, const QByteArray &d);   // 334
    void handleTelephoneSaleModify(const TQlxHeader &h, const QByteArray &d); // 335
    void handleBuyerSellerNumbers(const TQlxHeader &h, const QByteArray &d);  // 337
    void handleSaleListSortOrder(const TQlxHeader &h, const QByteArray &d);   // 368

    // True when the line reached the program log's file.
    bool writeLog(const QString &text);
    void storeSaleStep(int opcode, const TQlxHeader &h, const QByteArray &d);
    // The merged list built anew and saleListReshaped, once for a burst of record changes.
    void reshapeSoon();
    void reshapeNow();
    // A sale-list answer that the running download waits for; any other is logged.
    bool saleStepAsked(int opcode, const TQlxHeader &h, const QByteArray &d);
    // Acts on the outcome of a download answer: the wait window, and at the end the new sale data.
    void followSaleListChain(const SaleListChain::Outcome &outcome);
    // What a live update changed: the log, the purchases list, the signals.
    // reshapes: lines came, went or changed kind, so the merged list is built anew.
    void applySaleUpdate(const char *what, DayPurchaseKind kind, const SaleUpdateResult &result, bool reshapes);
    // Adds the line; a log folder error is returned instead of shown, for the caller to show
    // once its own work is done.
    void addPurchaseLine(const QString &text, int event, bool logIt, QString *folderError);
    // A live update during a download (or before the first): applied to the lists shown until the
    // download ends, and kept to be applied again to the new lists when it came after the answer
    // that holds its records (the server's answer could not contain it). shown: its purchases line
    // was made from the lists shown; a purchase that found no line there gets its line, log item
    // and credit check from the new lists. False when it is not kept.
    bool holdDuringDownload(const TQlxHeader &h, const QByteArray &d, bool shown);
    struct HeldResult
    {
        const char *what = "";
        DayPurchaseKind kind = DayPurchaseKind::Telephone;
        SaleUpdateResult result;
    };
    // The held updates onto the new lists, in arrival order; the purchases not shown yet, to be
    // shown once the new lists are the session's.
    QList<HeldResult> replayUpdatesOnto(SaleData &data);
    // A purchase that shows nothing: one line in the log, with the reason its figures were
    // refused for when they were, else that no list holds its line (or parti).
    void logPurchaseOnNoList(const TQlxHeader &h, const QByteArray &d, const QString &refused = {});
    // Step 0 of the telephone download: the header, the panels, the lot list.
    void telephoneSaleHeaderArrived();
    // Shows a panel text change; false when the session ended meanwhile.
    bool panelsChanged();
    PurchaseViewer viewer() const;

    AuctionSession &m_session;
    QTimer m_reshapeTimer;
    std::unique_ptr<TKeypariNrSkipaNrList> m_buyerSellerNos;
    QList<TSaleListSort> m_saleListSortOrder;
    SaleListDownload m_saleLists;
    bool m_saleListsDownloaded = false;
    // One download of the sale lists at a time; a new sale list announced meanwhile waits for it.
    SaleListChain m_saleListChain;
    TSaleListSortList m_saleListSorts;
    std::unique_ptr<SaleData> m_saleData;
    std::unique_ptr<TMergedSaleList> m_mergedSaleList; // over m_saleData: rebuilt with it
    bool m_noTelephoneSale = false;
    bool m_noFloorSale = false;
    struct HeldUpdate
    {
        TQlxHeader header;
        QByteArray payload;
        quint64 arrival;
        bool shown; // its purchases line (if it makes one) was made when it came
    };
    QList<HeldUpdate> m_updatesDuringDownload;
    QHash<qint64, quint64> m_stepArrival; // (opcode << 32 | step) -> arrival of its answer
    quint64 m_arrivals = 0;
    std::optional<TSale> m_telephoneSaleHeader;
    QString m_telephonePanelText;
    QString m_floorPanelText;
    LotsAndPurchasesView m_lotsAndPurchases = LotsAndPurchasesViewFor(nullptr, UserRole::Guest);
    PurchaseListModel m_purchaseList;
    std::unique_ptr<PurchaseLog> m_purchaseLog;
    QString m_purchaseLogTrouble;
    QString m_purchaseLogSetAside;
    // A held purchase's line did not reach the program log's file.
    bool m_heldNotInProgramLog = false;
};
