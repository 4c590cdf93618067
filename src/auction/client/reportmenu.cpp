/*
 * Runs the main window's reports and turns their results into HTML pages. User actions, the
 * sale-list frame's signals and the session's answer signals all enter through lambdas that hand
 * the work to logged, so an exception ends in the log instead of the event loop. Reports that need
 * the server send a request and finish in a later slot: received messages in ShowReceivedMessages,
 * the price response in stateReportArrived. Dialogs and windows live in QPointer members, made on
 * first use and checked after each modal run, because a nested loop may delete them.
 */
#include "reportmenu.h"

#include "cliMain.h"
#include "frmprogress.h"
#include "htmlshow.h"
#include "reportdialogs.h"
#include "salelistframe.h"

#include "auction/session/htmlrepbought.h"
#include "auction/session/reportpages.h"
#include "auction/session/sessionreports.h"

#include "auction/net/bidmoorutils.h"
#include "shared/Pelmor_dialogs.h"
#include "shared/Pelmor_environment.h"
#include "shared/apppaths.h"
#include "shared/cp1252.h"
#include "shared/ui/sealedtextdocument.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTextBrowser>
#include <QThread>
#include <optional>

namespace {

// Nothing raised by a report crosses the event loop: it is logged and dropped.
template <class F>
void logged(TdfrmCliMain &main, const char *where, F &&f)
{
    // Every exception type is caught, and CurrentExceptionText turns the one in flight into text.
    // The log line is the where name, a colon and that text.
    try {
        f();
    } catch (...) {
        main.writeLog(QLatin1String(where) + QStringLiteral(": ") + CurrentExceptionText());
    }
}

} // namespace

TReportMenu::TReportMenu(TdfrmCliMain &main, QComboBox *cbReport, QAction *printSelected, QAction *receivedMessages)
    : QObject(&main), m_main(main), m_cbReport(cbReport)
{
    setObjectName(QStringLiteral("ReportMenu"));
    AuctionSession *session = main.Session();
    // The list is refilled at each login, since the role that decides the reports may differ
    // between logins.
    connect(session, &AuctionSession::loggedIn, this, [this] { logged(m_main, "FillReportList", [this] { FillReportList(); }); });
    connect(&session->reports(), &SessionReports::receivedMessagesComplete, this,
            [this] { logged(m_main, "ShowReceivedMessages", [this] { ShowReceivedMessages(); }); });
    connect(&session->reports(), &SessionReports::stateReportArrived, this,
            [this](const QByteArray &payload) { logged(m_main, "tcGETStateReport", [&] { stateReportArrived(payload); }); });
    connect(printSelected, &QAction::triggered, this,
            [this] { logged(m_main, "acPrintSelectedReport", [this] { acPrintSelectedReportExecute(); }); });
    connect(receivedMessages, &QAction::triggered, this,
            [this] { logged(m_main, "acPrintRecivedMsg", [this] { RequestReceivedMessages(); }); });
}

TReportMenu::~TReportMenu() = default;

void TReportMenu::ConnectSaleListFrame(TfrmMergedSalelist *frame)
{
    connect(frame, &TfrmMergedSalelist::salesReportRequested, this, [this](SalesReport report, int placeIndex, bool showStikk) {
        logged(m_main, "RunSalesReport", [&] { RunSalesReport(report, placeIndex, showStikk); });
    });
    // The frame is captured, and its merged list is read when the print is asked for, not when the
    // connection is made.
    connect(frame, &TfrmMergedSalelist::groupedByPlacePrintRequested, this, [this, frame](int saleTypeItem) {
        logged(m_main, "acRepKeyptGroupedBySalePlace",
               [&] { acRepKeyptGroupedBySalePlaceExecute(frame->MergedList(), saleTypeItem); });
    });
}

void TReportMenu::FillReportList()
{
    m_cbReport->clear();
    for (const ReportListItem &item : ReportListFor(m_main.Session()->Role()))
        m_cbReport->addItem(item.text, item.id);
    // On an empty list the combo stays at index -1, which acPrintSelectedReportExecute reads as no
    // report chosen.
    m_cbReport->setCurrentIndex(0);
}

bool TReportMenu::saleIsMackerel() const
{
    const SaleData *data = m_main.Session()->saleLists().sale();
    return data && data->TLFSale && data->TLFSale->MackerelSale;
}

void TReportMenu::acPrintSelectedReportExecute()
{
    // With nothing selected the id is ReportNone, so CheckReportChoice answers NoneChosen and only
    // an info dialog shows.
    const int id = m_cbReport->currentIndex() >= 0 ? m_cbReport->currentData().toInt() : ReportNone;
    const ReportCheck check = CheckReportChoice(id, saleIsMackerel(), m_main.Session()->Role());
    // Only ReportCheck::Run goes on to the report. A mackerel sale or an unknown id gets an error
    // dialog, and no choice gets an info dialog.
    switch (check) {
    case ReportCheck::NoneChosen: ShowInfoDialog(ReportCheckText(check, id)); return;
    case ReportCheck::MackerelSale:
    case ReportCheck::UnknownReport: ShowErrorDialog(ReportCheckText(check, id), QStringLiteral("Feilboð")); return;
    case ReportCheck::Run: break;
    }
    // An id with no case here does nothing.
    switch (id) {
    case ReportReceivedMessages: RequestReceivedMessages(); break;
    case ReportSaleList: m_main.PrintSaleList(); break;
    case ReportRegisteredPurchases: ShowRegisteredPurchases(); break;
    case ReportBidRounds: ShowBidRounds(); break;
    case ReportPriceResponse: RequestPriceResponse(); break;
    case ReportPurchaseLog: ReplayPurchaseLog(); break;
    default: break;
    }
}

TformHtmlShow *TReportMenu::ensureHtmlWindow()
{
    // One window is kept and reused. The QPointer turns null if the window is deleted elsewhere,
    // and a new one is then made.
    if (!m_htmlShow)
        m_htmlShow = new TformHtmlShow(&m_main);
    return m_htmlShow;
}

void TReportMenu::showPage(const QString &path, const QString &page, const QString &caption, const QStringList &parts)
{
    // A page finished by a server answer may come while another is open in the kept window
    // (its modal loop dispatches packets): it gets a window of its own, freed after it.
    TformHtmlShow *window = ensureHtmlWindow();
    QPointer<TformHtmlShow> extra;
    // A visible kept window means a modal page is already running in it, so this page opens in its
    // own window.
    if (window->isVisible())
        window = extra = new TformHtmlShow(&m_main);
    QString error;
    // With no parts given, the page is split by its longest table into parts of TableRowsPerPart
    // rows.
    if (!ShowHtmlReportFile(window, path, page, caption, &error, parts.isEmpty() ? TablePageParts(page, TableRowsPerPart) : parts))
        m_main.writeLog(error);
    // The extra window is deleted once its modal page returns. If it was deleted during that loop,
    // or was never made, the QPointer is null and the delete does nothing.
    delete extra.data();
}

// --- received messages ---

void TReportMenu::RequestReceivedMessages()
{
    // The dialog is made once and kept, because ShowReceivedMessages reads its choice and dates
    // later, when the answer comes.
    if (!m_parameters)
        m_parameters = new TdfrmParametersRecMsg(DateTimeToQDate(TodayDateTime()), &m_main);
    QPointer<TdfrmParametersRecMsg> dialog(m_parameters);
    // The QPointer check catches a dialog deleted during its own modal loop.
    if (dialog->exec() != QDialog::Accepted || !dialog)
        return;
    // The old messages are cleared before the request, so the answer's lines start from an empty
    // list.
    m_main.Session()->reports().clearReceivedMessages();
    // The answer ends in SessionReports::receivedMessagesComplete, which the constructor routes to
    // ShowReceivedMessages.
    m_main.SendRequest(tcGetStats, 3, 0, 0);
}

void TReportMenu::ShowReceivedMessages()
{
    // The sale time stays 0 without a sale. The telephone sale is used when both its landings and
    // its sale exist; otherwise the floor sale is used, if any.
    TDateTime saleTime = 0;
    if (const SaleData *data = m_main.Session()->saleLists().sale()) {
        if (data->TLFLandings && data->TLFSale)
            saleTime = data->TLFSale->SaleDateTime();
        else if (data->GOLVSale)
            saleTime = data->GOLVSale->SaleDateTime();
    }
    // If the parameters dialog was never opened, the period falls back to PeriodToday with invalid
    // dates.
    const int choice = m_parameters ? m_parameters->Choice() : PeriodToday;
    const QDate from = m_parameters ? m_parameters->From() : QDate();
    const QDate to = m_parameters ? m_parameters->To() : QDate();
    const ReceivedPeriod period = ReceivedMessagesPeriod(choice, TodayDateTime(), saleTime, from, to);
    QStringList lines;
    // Each stored line is raw bytes decoded as Windows-1252 before it is put on the page.
    for (const QByteArray &line : m_main.Session()->reports().receivedMessages())
        lines << cp1252::decode(line);
    const QString page = ReceivedMessagesPage(lines, period, [this](const QString &why) { m_main.writeLog(why); });
    // An empty page means no message falls in the period, and a plain message is shown instead.
    if (page.isEmpty()) {
        ShowPlainMessage(QStringLiteral("Ongi boð av vísa."));
        return;
    }
    showPage(AppPaths::programFile(QStringLiteral("textMsg.html")), page, QStringLiteral("Boð móttikin"));
}

// --- purchases, bid rounds ---

void TReportMenu::ShowRegisteredPurchases()
{
    const QString page = RegisteredPurchasesPage(m_main.Session()->saleLists().purchases(), NowDateTime());
    showPage(AppPaths::programFile(QStringLiteral("htmlRep5.html")), page, QStringLiteral("Skrásett keyp "));
}

void TReportMenu::ShowBidRounds()
{
    AuctionSession *session = m_main.Session();
    const LotListModel &model = session->Bidding().LotList();
    const TLotInfoList *lots = session->AuctionStore().Lots.get();
    // The lots are copied by value in the model's row order, so the page holds no pointer into the
    // lot list across the modal window. Rows whose lot LotOfRow does not find are left out.
    QList<TLotInfo> rows;
    for (int row = 0; row < model.rowCount(); ++row)
        if (const TLotInfo *lot = model.LotOfRow(row, lots))
            rows.append(*lot);
    // The page is written to a temporary file named from the current time.
    showPage(TempTimestampName(NowDateTime(), QStringLiteral(".html")), BidRoundsPage(rows), QStringLiteral("Boðrundir"));
}

void TReportMenu::ReplayPurchaseLog()
{
    AuctionSession *session = m_main.Session();
    const QString folder = session->saleLists().purchaseLogFiles().Folder();
    // The chooser is built with the purchase-log folder as it is now; the Free guard below deletes
    // it after this call.
    if (!m_selectBoughtFiles)
        m_selectBoughtFiles = new TdfrmSelectBoughtFiles(folder, &m_main);
    // The chooser is made for this replay only, whatever the user picks.
    struct Free
    {
        QPointer<TdfrmSelectBoughtFiles> &dialog;
        // Deleting through the QPointer clears m_selectBoughtFiles, so the next replay builds a
        // fresh chooser. A chooser already deleted gives a null pointer, and the delete does
        // nothing.
        ~Free() { delete dialog.data(); }
    } freeChooser{m_selectBoughtFiles};
    // Returns on cancel, and also when the chooser was deleted during its modal run.
    if (!m_selectBoughtFiles->Execute() || !m_selectBoughtFiles)
        return;
    const QString picked = m_selectBoughtFiles->SelectedFile();
    std::optional<PurchaseLogDay> chosen;
    // The picked name is matched against a fresh listing to get its day; if no file has that name,
    // nothing is replayed.
    for (const PurchaseLogDay &d : ListPurchaseLogs(folder))
        if (d.fileName == picked)
            chosen = d;
    if (!chosen)
        return;
    const PurchaseLogDay day = *chosen;
    QList<PurchaseLogItem> items;
    QString error;
    if (!PurchaseLog::ReadItems(QDir(folder).filePath(day.fileName), &items, &error)) {
        m_main.writeLog(QStringLiteral("Purchase log not replayed: %1").arg(error));
        ShowErrorDialog(QStringLiteral("Keypsloggurin %1 kundi ikki lesast: %2").arg(day.caption(), error),
                        QStringLiteral("Feilboð"));
        return;
    }
    // The question runs a nested loop, so the session is checked afterwards. The lines are cleared
    // only on a yes with the session still alive, and a session gone ends the replay.
    QPointer<AuctionSession> alive(session);
    if (Confirm(QStringLiteral("Vil tú rudda skrásett keyp rútin, áðrenn tú innlesur loggin?")) && alive)
        session->saleLists().clearPurchaseLines();
    if (!alive)
        return;
    // A separator line goes first, so the replayed entries are marked off from those already in
    // the list.
    session->saleLists().addPurchaseLine(QStringLiteral("* * *  Innlisin logfíla frá ") + day.caption() + QStringLiteral("  * * *"),
                             PurchaseSeparator, false);
    for (const PurchaseLogItem &item : items)
        session->saleLists().addPurchaseLine(item.text, item.event, false);
}

// --- price response ---

void TReportMenu::RequestPriceResponse()
{
    if (!m_selectSaleDate)
        m_selectSaleDate = new TdfrmSelectSaleDate(&m_main);
    QPointer<TdfrmSelectSaleDate> dialog(m_selectSaleDate);
    if (dialog->exec() != QDialog::Accepted || !dialog)
        return;
    // The request text is sent as Latin-1 bytes.
    const QByteArray payload = PriceResponseRequest(dialog->SaleDate()).toLatin1();
    if (!m_wait)
        m_wait = new TdfrmProgress(&m_main);
    m_wait->SetLabel(QStringLiteral("Bíða.."));
    m_wait->SetRange(100, 1);
    // The bar is put halfway and shown without a modal loop. It stays until stateReportArrived
    // finishes and deletes it.
    m_wait->SetPosition(50);
    m_wait->show();
    // The answer arrives through SessionReports::stateReportArrived, which the constructor
    // connects to stateReportArrived.
    m_main.SendRequest(tcGETStateReport, 0, 0, 0, payload);
}

void TReportMenu::stateReportArrived(const QByteArray &payload)
{
    if (m_wait) {
        m_wait->Finish();
        // The full bar shows for a moment before the window goes.
        QThread::msleep(100);
        // The wait window is deleted after each answer, so the next request makes a new one.
        delete m_wait.data();
    }
    // Empty: the answer was too large to read (the session logged it).
    if (payload.isEmpty()) {
        // The message quotes SessionReports::ReportAnswerCap as the size the answer passed.
        ShowErrorDialog(PriceResponseNotShownText(QString::fromUtf8("svarið frá servaranum er størri enn %1 bytes")
                                                      .arg(SessionReports::ReportAnswerCap)),
                        QStringLiteral("Feilboð"));
        return;
    }
    ShowPriceResponse(cp1252::decode(payload));
}

void TReportMenu::ShowPriceResponse(const QString &answer)
{
    QString error, logText;
    // No value means the answer could not be read: the log gets logText, and the user gets error.
    const std::optional<QString> page = PriceResponsePage(answer, &error, &logText);
    if (!page) {
        m_main.writeLog(QStringLiteral("Price response not shown, the answer does not read: %1").arg(logText));
        ShowErrorDialog(PriceResponseNotShownText(error), QStringLiteral("Feilboð"));
        return;
    }
    // A value that is an empty string means there is nothing to show, and nothing is shown.
    if (page->isEmpty())
        return;
    // The parts come from PriceResponseParts at PriceResponseRowsPerPart rows, not from the table
    // split that showPage uses by default.
    showPage(TempTimestampName(NowDateTime(), QStringLiteral(".html")), *page, QStringLiteral("State response"),
             PriceResponseParts(*page, PriceResponseRowsPerPart));
}

// --- the user's own purchases and sales ---

void TReportMenu::RunSalesReport(SalesReport report, int placeIndex, bool showStikk)
{
    AuctionSession *session = m_main.Session();
    const TOUser *user = session->User();
    // Nothing is shown without a logged-in user, or when the report is not for the session's role.
    if (!user || !SalesReportRunsFor(report, session->Role()))
        return;
    const SaleData *data = session->saleLists().sale();
    if (!data)
        return;
    // The telephone reports take their header from the telephone sale and the floor reports from
    // the floor sale. The sale id is 0 when that sale is missing.
    const bool telephone = report == SalesReport::KeyptTLF || report == SalesReport::SeltTLF;
    const TSale *sale = telephone ? data->TLFSale.get() : data->GOLVSale.get();
    const SalesReportHeader header{sale ? sale->SaleId : 0, user->UserNo, user->Name1, NowDateTime()};
    std::optional<QString> placeName;
    qint32 placeId = -1;
    // An index outside the day's places, such as the -1 the telephone button sends, leaves placeId
    // at -1 and no place name.
    if (data->SalePlaces && placeIndex >= 0 && placeIndex < data->SalePlaces->Count()) {
        placeId = data->SalePlaces->Items(placeIndex).PlaceId;
        placeName = data->SalePlaces->Items(placeIndex).PlaceName;
    }
    QString page;
    switch (report) {
    case SalesReport::KeyptTLF: {
        const auto totals = BoughtTLFTotals(*data, user->UserNo, showStikk);
        const auto purchases = BoughtTLFPurchases(*data, user->UserNo);
        // Either part missing stops the report with a message and no page.
        if (!totals || !purchases) {
            ShowPlainMessage(QStringLiteral("not assigned SaleList"));
            return;
        }
        page = KeyptTLFPage(header, *totals, *purchases, saleIsMackerel());
        break;
    }
    case SalesReport::SeltTLF:
        page = SeltTLFPage(header, SoldTLFLines(*data, *user));
        break;
    case SalesReport::KeyptGOLV:
        page = KeyptGOLVPage(header, placeName, BoughtGOLVTotals(*data, user->UserNo, placeId),
                             BoughtGOLVLines(*data, user->UserNo, placeId));
        break;
    case SalesReport::SeltGOLV:
        page = SeltGOLVPage(header, placeName, SoldGOLVTotals(*data, user->UserNo, placeId));
        break;
    }
    showPage(AppPaths::programFile(SalesReportFile(report)), page,
             SalesReportCaption(report, user->Name1, header.saleId));
}

void TReportMenu::acRepKeyptGroupedBySalePlaceExecute(const TMergedSaleList *mergedList, int saleTypeItem)
{
    AuctionSession *session = m_main.Session();
    const TOUser *user = session->User();
    // Buyers only; any other role, or no user, shows nothing.
    if (!user || session->Role() != UserRole::Buyer)
        return;
    const QString page = BuildGroupedByPlacePage(mergedList, user, saleTypeItem, false, true);
    if (page.isEmpty())
        return;
    const TSale *sale = session->saleLists().telephoneSale();
    const QString caption = user->Name1 + QStringLiteral(" keypt á sølu: ") + (sale ? QString::number(sale->SaleId) : QString());
    // A file only for the window that prints it; it goes with the window.
    const QString reserved = GetTempFileNameText();
    // The page is written under the reserved name with ".html" appended. Any file at the bare name
    // is removed, so only the HTML file is left for the window.
    const QString path = reserved + QStringLiteral(".html");
    QFile::remove(reserved);
    auto *window = new TformHtmlShow(&m_main);
    // The window is deleted once its modal page returns. The QPointer keeps the delete from
    // touching a window already destroyed during that loop.
    QPointer<TformHtmlShow> guard(window);
    QString error;
    if (!ShowHtmlReportFile(window, path, page, caption, &error, TablePageParts(page, TableRowsPerPart)))
        m_main.writeLog(error);
    delete guard.data();
}

void RefreshGroupedByPlace(QTextBrowser *wbBought, QTextBrowser *wbBoughtVessel, const TMergedSaleList *mergedList,
                           const TOUser *user, int saleTypeItem)
{
    // Nothing changes for a missing user or one who is not a buyer.
    if (!user || user->role() != UserRole::Buyer)
        return;
    const QString places = BuildGroupedByPlacePage(mergedList, user, saleTypeItem, false, false);
    // An empty places page leaves both browsers as they were.
    if (places.isEmpty())
        return;
    showOwnPage(wbBought, BrowserHtml(places));
    // The fourth argument true builds the lines table for the second browser, from the same list
    // and sale type as the place table.
    showOwnPage(wbBoughtVessel, BrowserHtml(BuildGroupedByPlacePage(mergedList, user, saleTypeItem, true, false)));
}
