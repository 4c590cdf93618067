#pragma once
// The main window's reports: the report combo ("Útskrift") with the reports the role may pick,
// running the picked one, and the reports finished by the server's answers (received messages,
// 210; price response, 216). Also the HTML pages of the user's own purchases and sales and of his
// purchases grouped by sale place, which the sale-list frame's buttons run.
//
// Every page is built as text by the session's pure page functions, then written to its file,
// shown modally in the HTML window and deleted when the window closes. Modal windows run nested
// event loops: nothing here holds a sale object across one.
#include "frmprogress.h"
#include "htmlshow.h"
#include "frmselectboughtfiles.h"
#include "reportdialogs.h"

#include "auction/session/htmlrepsales.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QComboBox;
class QTextBrowser;
class TdfrmCliMain;
class TfrmMergedSalelist;
class TMergedSaleList;
struct TOUser;

class TReportMenu : public QObject
{
    Q_OBJECT
public:
    // printSelected runs the report chosen in cbReport; receivedMessages asks for the messages.
    TReportMenu(TdfrmCliMain &main, QComboBox *cbReport, QAction *printSelected, QAction *receivedMessages);
    ~TReportMenu() override;

    // Fills the combo for the logged-in user's role, the first item selected.
    void FillReportList();
    // Runs the report picked in the combo.
    void acPrintSelectedReportExecute();

    // Asks for the period and then the server for the received messages.
    void RequestReceivedMessages();
    // The messages of the period as a page; "Ongi boð av vísa." when none.
    void ShowReceivedMessages();
    void ShowRegisteredPurchases();
    void ShowBidRounds();
    // Asks for the day and sends the request; the wait window shows until the answer.
    void RequestPriceResponse();
    void ShowPriceResponse(const QString &answer);
    // Replays a day's purchase log into the purchases list.
    void ReplayPurchaseLog();

    // The report buttons of a new sale-list frame run the pages here.
    void ConnectSaleListFrame(TfrmMergedSalelist *frame);
    // The user's own purchases and sales; nothing for a role the report is not for. The floor
    // reports are of the sale place at this index of the day's sale places (none: empty page).
    // showStikk: the telephone purchases count a sampled line as its own species, else by its
    // sample details.
    void RunSalesReport(SalesReport report, int placeIndex, bool showStikk = true);
    // "Prenta" of the grouped purchases: both tables on one page in a window of its own.
    // Both tables of the frame's merged list, sorted as the frame shows it.
    void acRepKeyptGroupedBySalePlaceExecute(const TMergedSaleList *mergedList, int saleTypeItem);

    TformHtmlShow *HtmlWindow() const { return m_htmlShow; }
    TdfrmParametersRecMsg *ParametersDialog() const { return m_parameters; }
    TdfrmProgress *PriceResponseWait() const { return m_wait; }

private:
    void stateReportArrived(const QByteArray &payload);
    TformHtmlShow *ensureHtmlWindow();
    // Shows a page of a file, in parts when given or when its longest table is long (a day's
    // rows); a file that cannot be written is logged.
    void showPage(const QString &path, const QString &page, const QString &caption, const QStringList &parts = {});
    bool saleIsMackerel() const;

    TdfrmCliMain &m_main;
    QComboBox *m_cbReport;
    QPointer<TformHtmlShow> m_htmlShow;
    QPointer<TdfrmParametersRecMsg> m_parameters;
    QPointer<TdfrmSelectSaleDate> m_selectSaleDate;
    QPointer<TdfrmSelectBoughtFiles> m_selectBoughtFiles;
    QPointer<TdfrmProgress> m_wait;
};

// The two browsers of the grouped purchases refreshed from memory: the place table in wbBought,
// the lines table in wbBoughtVessel. Buyers only; without a merged list or user nothing changes.
// No file is written, so refreshing after every purchase leaves nothing behind.
void RefreshGroupedByPlace(QTextBrowser *wbBought, QTextBrowser *wbBoughtVessel, const TMergedSaleList *mergedList,
                           const TOUser *user, int saleTypeItem);
