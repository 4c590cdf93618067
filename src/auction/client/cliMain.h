#pragma once
// Bidmoor's main window: it renders the session (auction/session/auctionsession.h) and turns the
// user's input into its requests. It owns the logs, ping, the small windows of the toolbar and
// menu, and every dialog and window the session asks for (SessionPrompts, SessionWindows); it
// shows what the session signals. The protocol state (user, lists, routing, the start-up
// conversation) is the session's. The connection is the program's (bidmoorapp.h): its packets go
// to the session, never through the window, which only shows and steers it.
//
// Re-entrancy: modal windows opened for the session (login, questions, terms, countdown) run
// nested event loops in which further packets are dispatched; the session checks afterwards that
// it still lives.
#include "frmprogress.h"
#include "frmstartnewround.h"
#include "lbbought.h"
#include "qrmergedsalelst.h"
#include "salelistframe.h"

#include "auction/session/auctionsession.h"
#include "auction/session/bidmoorini.h"
#include "auction/session/bidmoorlog.h"
#include "auction/session/programservices.h"
#include "auction/session/sessionprompts.h"
#include "auction/session/sessionwindows.h"
#include "serverwait.h"
#include "settingsform.h"
#include "shutdowntim.h"
#include "telephonelines.h"

#include "auction/net/qlxpacket.h"
#include "auction/net/qlxtypes.h"
#include "shared/Pelmor_errors.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QTabWidget;
class QTimer;
class TAuctionClock;
class TAdminCreditLists;
class TfrmCredit;
class TfrmDebugger;
class TformMsgFromSrv;
class TformSettings;
class TfrmTextMessage;
class TReportMenu;

// The application title and the main window's caption before the login.
inline constexpr const char *ApplicationTitle = "Ririrazevedezerazuv 2.0";
inline constexpr const char *MainCaptionBeforeLogin = "Internet klientur";

// The plain message box: the application's title as caption, the text and an OK button.
void ShowPlainMessage(const QString &text);

// What the main window does with the connection to the server, which the program's set-up owns.
struct ConnectionControl
{
    // Whether packets are compressed (the settings dialog shows it), and the server's answer
    // switching it.
    std::function<bool()> compression;
    std::function<void(bool)> setCompression;
    // Writes what is still queued, then the connection goes: nothing is received afterwards.
    std::function<void()> close;
};


class TdfrmCliMain : public QMainWindow, public ProgramServices, public SessionPrompts, public SessionWindows
{
    Q_OBJECT
public:
    // The log and the debugger; no widgets until the session comes. The window stays hidden
    // until the login (and a buyer's terms) are done.
    explicit TdfrmCliMain(bool debugFlag, QWidget *parent = nullptr);
    ~TdfrmCliMain() override;
    // The session this window answers and renders from now on; then Bidmoor.ini is read from
    // iniFolder (the current directory when empty). Once, before the connection is activated.
    void attachSession(std::unique_ptr<AuctionSession> session, const QString &iniFolder,
                       ConnectionControl connection);

    // --- services used by every part of the window, and the session's program services ---
    bool writeLog(const QString &text, bool toFile = true) override;
    void appendMessageLog(const QString &text) override;
    // Sends a request through the session; nothing is sent once the program is ending.
    void SendRequest(quint16 opcode, quint16 count = 0, qint32 n1 = 0, qint32 n2 = 0,
                     const QByteArray &payload = QByteArray());
    // Ends the program at once: the temporary files go, the last log line is written, and the
    // exit seam is called. Packets that still arrive are not handled.
    void endProgram(int code) override;
    // A signal (EndOnSignal::Signals) ends the run whatever window is open: the same ending as
    // endProgram, without asking or showing anything; what the user would be told goes to the log
    // and stderr. Every modal window's loop ends with it; during an ending already under way (its
    // closing box open), the signal ends the waiting and the ending runs on to its end.
    void endOnSignal(int signo);
    bool Ending() const { return m_session->Ending(); }

    // The session with the server: the user, every list received, the start-up conversation.
    AuctionSession *Session() const { return m_session.get(); }
    // The price clock and the bidding (the left column).
    TAuctionClock *AuctionClock() const { return m_clock; }
    const TBidmoorIni &IniSettings() const { return m_ini; }
    TOUser *User() const { return m_session->User(); }
    bool DebugFlag() const { return m_log.debug(); }
    TLocalOptions &Options() { return m_options; }
    // Files deleted when the window closes or the program ends.
    QStringList &TempFiles() { return m_tempFiles; }
    TBidmoorLog &Log() { return m_log; }
    TfrmDebugger *Debugger() const { return m_debugger; }
    static quint16 OwnBuild();

    // --- connection ---
    // The connection's events: the log, the status bar, and the session's start or end.
    void HandleConnectionEvent(int code, const QString &msg, int number);

    // --- what the session asks the user, and the windows it waits for ---
    void askForNewBuild(int requiredBuild, int ownBuild, const QString &address) override;
    std::optional<LoginEntry> askLogin() override;
    void showMessage(const QString &text) override;
    void showInformation(const QString &text) override;
    bool acceptTerms(const QString &html) override;
    void setUpForRole() override;
    void showError(const QString &text) override;
    // "Bíða...": the program waits for the server before the main window shows. Shown while no
    // other modal window (a question, the countdown) is open.
    void showServerWait(bool shown) override;

    // --- what the session shows (its signals, connected in connectSessionSignals) ---
    void compressionChanged(bool on);
    void startCountdown(const QString &text, int seconds);
    void showServerMessage(const QString &text);
    void showChatLine(const QString &text);
    void progressStarted(int maximum, const QString &title);
    void progressStepped(int position);
    void progressFinished();
    // The sale-list download's wait window.
    void saleListWaitStepped(const QString &caption);
    void saleListWaitFinished();
    // The answer to the ping: the round trip, the lamp and the next ping.
    void pingAnswered();
    // The buyer has joined the bidding: the ping starts when it is not running.
    void activatePing();
    // The telephone-lines window ("Telefonlinjur"), created on first use and kept; shown modally
    // with the not-bidding users and refilled after every split while it exists.
    void showTelephoneLines(const QList<TOUser> &notBidding);
    void refreshTelephoneLines();
    TformTelephoneLines *TelephoneLinesWindow() const { return m_telephoneLines; }
    // The new-round dialog: the clock's F3 opens it for the latest lot; the server's 342 closes it.
    void showNewRoundDialog(const TNewRoundPreset &preset) override;
    void closeNewRoundDialog();
    // Opens the new-round dialog for a sale line or an article of the sale-list frame.
    void OpenNewRoundDialog(const NewRoundOpening &opening);
    // What the sale-list frame needs to open a round: the clock's state, its reset, the interval
    // prices and the dialog.
    NewRoundHost newRoundHost();

    // Shows the credit anew (after the credit records or the zero-balance option changed).
    void RefreshCredit();
    // The credit-low dialog (posted by the session) and the caption a credit record gives.
    void showCreditLow(const QString &warningText) override;
    void setCaption(const QString &caption);
    // The buyer's credit frame in panCredit; nullptr until his first credit refresh.
    TfrmCredit *CreditFrame() const { return m_frmCredit; }
    TAdminCreditLists *AdminCreditLists() const { return m_adminCreditLists; }
    // "Keypslykil": the administrators' key list, or the buyer's key dialog (or the question that
    // puts the bid button away); "Broyt keypslykil": the key-change dialog.
    void acBuyerKeysExecute();
    void acChangeBuyerKeyExecute();

    // --- actions ---
    void acSystemSetupExecute();
    void acHelpExecute();
    void acAboutExecute();
    void acDebuggerExecute();
    void acShowHideToolbarExecute();
    void acWriteMessageExecute();
    void acMsgFromAuctionHolderExecute();
    void acActivatePingToggled(bool down);

    QTimer *PingTimer() const { return m_timPing; }
    QTimer *PingTimeoutTimer() const { return m_timPingTimeOut; }
    QTimer *PingBlinkTimer() const { return m_timBlinkPing; }
    TformShutdownTim *ShutdownWindow() const { return m_shutdownTim; }
    TformSettings *SettingsDialog() const { return m_settings; }
    // The settings dialog, created on first use (clisettings.cpp): its creation asks the server
    // for the settings the role's pages show.
    TformSettings *SettingsDialogCreated();
    // The buyer's sale-data export and the start of the catch-certificate program (cliexport.cpp).
    // Neither starts while an export runs.
    void acXMLExportExecute();
    void acESLedgrinExecute();
    bool ExportRunning() const { return m_exportRunning; }
    // The printed sale list of the session's sale data, in its preview; nothing before the
    // first download. The form lives while its preview is open.
    void PrintSaleList();
    TqrMergedSaleLst *SaleListReport() const { return m_saleListReport.get(); }
    // The sale-list download's wait window while it is open.
    TdfrmProgress *SaleListWaitWindow() const { return m_saleListWait; }
    // The report combo, the reports it runs and the HTML pages of purchases and sales.
    TReportMenu *Reports() const { return m_reports; }
    // The sale-list frame of the last download, placed in panMergedSaleList; nothing from the start
    // of a telephone download until the download is done.
    TfrmMergedSalelist *SaleListFrame() const { return m_saleListFrame; }
    // After a download: the new frame, or "Ongin sølulisti !" when there is no sale list.
    void ShowSaleListFrame();
    // The frame goes: hidden at once, deleted once no modal window or popup is open over it.
    void RetireSaleListFrame();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The end of the run, from endProgram and endOnSignal: mayAsk false shows no box.
    void endRun(int code, bool mayAsk);
    void buildWindow();
    // What the session, its parts and its bidding signal for the window to show.
    void connectSessionSignals();
    void connectSaleListFrame();
    QAction *makeAction(const char *name, const QString &text);
    // acXMLExport (export true) or acESLedgrin, connected to its handler.
    QAction *makeExportAction(bool exportAction);
    void roleSetUp();
    void ensureShutdownWindow();
    // What the countdown's "&Shut down" and the waiting window's button call: the program ends
    // (code 0) while the window still exists.
    std::function<void()> programEnder();
    void ensureMessageWindow();
    void openWebAddress(const QString &address);
    void deleteTempFiles();
    void pingTick();
    void pingTimeout();
    void pingBlink();
    void resetPingLamp();
    // The sale-list panels and the two lists' visibility as the session has them.
    void renderSaleListPanels();
    template <class F>
    void guarded(const char *where, F &&f);

    TBidmoorLog m_log;
    TBidmoorIni m_ini;
    std::unique_ptr<AuctionSession> m_session;
    TAuctionClock *m_clock = nullptr;
    ConnectionControl m_connection;
    QDateTime m_pingSentAt;
    TLocalOptions m_options;
    int m_endCode = 0; // the code of the ending under way
    QStringList m_tempFiles;
    bool m_mayShow = false;
    bool m_exportRunning = false;

    // Windows and controls.
    TfrmDebugger *m_debugger = nullptr;
    QAction *m_acWriteMessage = nullptr;
    QAction *m_acChangeBuyerKey = nullptr;
    QAction *m_acActivatePing = nullptr;
    QAction *m_acPrintRecivedMsg = nullptr;
    QAction *m_acDebugger = nullptr;
    QAction *m_acShowHideToolbar = nullptr;
    QAction *m_acXMLExport = nullptr;
    QAction *m_acESLedgrin = nullptr;
    QGroupBox *m_grpESLedgrin = nullptr;
    QGroupBox *m_grpXMLExport = nullptr;
    QWidget *m_tsBuyers = nullptr;
    QLabel *m_lblSaleList = nullptr;
    QPointer<TformShutdownTim> m_shutdownTim;
    QPointer<TformServerWait> m_serverWait;
    QPointer<TformMsgFromSrv> m_msgFromSrv;
    QPointer<TformSettings> m_settings;
    QPointer<TformTelephoneLines> m_telephoneLines;
    QPointer<TdfrmProgress> m_saleListWait;
    std::unique_ptr<TqrMergedSaleLst> m_saleListReport;
    QPointer<TfrmMergedSalelist> m_saleListFrame;
    QPointer<TfrmTextMessage> m_chatFrame;
    // The article and vessels of the last new round sent, offered again by F3.
    NewRoundMemory m_newRoundMemory;
    TfrmCredit *m_frmCredit = nullptr;
    TAdminCreditLists *m_adminCreditLists = nullptr;
    bool m_creditLowOpen = false;
    QFrame *m_panHeader = nullptr;
    QLabel *m_lblPingResponse = nullptr;
    QFrame *m_shpPingLow = nullptr;
    QTimer *m_timPing = nullptr;
    QTimer *m_timPingTimeOut = nullptr;
    QTimer *m_timBlinkPing = nullptr;
    bool m_blinkRed = false;
    QLabel *m_stbServer = nullptr;
    QLabel *m_stbBidLamp = nullptr;
    QLabel *m_stbCompression = nullptr;
    // The progress panel's pixels between the tabs' captions, its title and its bar.
    static constexpr int WaitProgressGap = 4;
    QFrame *m_panWaitProgress = nullptr;
    QLabel *m_lblProgressTitle = nullptr;
    QProgressBar *m_progressWait = nullptr;
    QTabWidget *m_pcLeft = nullptr;
    QFrame *m_panCredit = nullptr;
    QFrame *m_panMergedSaleList = nullptr;
    PurchaseListView *m_lbBought = nullptr;
    // The panels of the lot list and the purchases list (behind them), and the row of the
    // telephone and floor sale panels, shown while no sale list covers them.
    QLabel *m_panLots = nullptr;
    QLabel *m_panBought = nullptr;
    QWidget *m_saleListPanels = nullptr;
    QLabel *m_panTLFLots2 = nullptr;
    QLabel *m_panGOLVLots = nullptr;
    TReportMenu *m_reports = nullptr;
};

template <class F>
void TdfrmCliMain::guarded(const char *where, F &&f)
{
    // Nothing raised in a handler may cross the event loop: it is logged and dropped.
    try {
        f();
    } catch (...) {
        writeLog(QLatin1String(where) + QStringLiteral(": ") + CurrentExceptionText());
    }
}
