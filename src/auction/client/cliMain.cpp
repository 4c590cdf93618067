#include "cliMain.h"
#include "salelistframe.h"

#include "auctionclock.h"
#include "bidsounds.h"

#include "admincreditlist.h"
#include "frmabout.h"
#include "frmcredit.h"
#include "frmdebugger.h"
#include "frmprogress.h"
#include "frmlogin.h"
#include "msgfromsrv.h"
#include "shutdowntim.h"
#include "terms.h"
#include "textmessage.h"

#include "lvlots.h"
#include "reportmenu.h"

#include "platform/ui/reportpreview.h"

#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_dialogs.h"
#include "shared/Pelmor_environment.h"
#include "shared/clock.h"
#include "shared/prompt.h"
#include "auction/net/qlxprotocol.h"
#include "auction/session/rolelayout.h"
#include "shared/seams.h"
#include "shared/Pelmor_errors.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

namespace {

// The status bar's lamp of the own bidding state: a circle in the square of 15 pixels at the
// panel's top-left corner.
void drawBidLamp(QLabel *lamp, const QColor &color)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(color);
    p.setBrush(color);
    p.drawEllipse(QRectF(0.5, 0.5, 14, 14));
    p.end();
    lamp->setPixmap(pm);
}

QFrame *panel(QWidget *parent, const char *name, QFrame::Shape shape = QFrame::NoFrame)
{
    auto *f = new QFrame(parent);
    f->setObjectName(QLatin1String(name));
    f->setFrameShape(shape);
    return f;
}

// A button for an action that also follows the action's visibility (a tool button on its own
// only follows its enabled state).
QToolButton *actionButton(QAction *a, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("btn_") + a->objectName());
    b->setDefaultAction(a);
    QObject::connect(a, &QAction::changed, b, [a, b] { b->setVisible(a->isVisible()); });
    return b;
}

QLabel *label(QWidget *parent, const char *name, const QString &text = {})
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    // Texts from the server (the progress title) are shown as written, never as markup.
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace


void ShowPlainMessage(const QString &text)
{
    PromptRequest r;
    r.kind = PromptKind::Plain;
    r.caption = QLatin1String(ApplicationTitle);
    r.text = text;
    r.buttons = mbOK;
    r.defaultResult = mrOk;
    Prompter::current().show(r);
}

TdfrmCliMain::TdfrmCliMain(bool debugFlag, QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("dfrmCliMain"));
    setWindowTitle(QLatin1String(MainCaptionBeforeLogin));
    m_log.setDebug(debugFlag);
    m_debugger = new TfrmDebugger(this);
    m_log.setSink([debugger = QPointer<TfrmDebugger>(m_debugger)](const QString &line) {
        if (debugger)
            debugger->addLine(line);
    });
}

void TdfrmCliMain::attachSession(std::unique_ptr<AuctionSession> session, const QString &iniFolder,
                                 ConnectionControl connection)
{
    m_session = std::move(session);
    m_connection = std::move(connection);
    // A printed sale list open while a new telephone list arrives no longer shows the lists.
    connect(&m_session->saleLists(), &SessionSaleLists::telephoneSaleStepArrived, this, [this] {
        if (m_saleListReport)
            m_saleListReport->SetOutdated(true);
    });
    buildWindow();
    connectSessionSignals();
    // A setting's answer finds the settings dialog, which is created for it when there is none.
    connect(&m_session->settings(), &SessionSettings::serverSettingArrived, this, [this](int number, const QString &text) {
        guarded("serverSettingArrived", [&] { SettingsDialogCreated()->ApplyServerSetting(number, text); });
    });
    connectSaleListFrame();
    connect(&m_session->saleLists(), &SessionSaleLists::saleListPanelsChanged, this,
            [this] { guarded("saleListPanelsChanged", [this] { renderSaleListPanels(); }); });
    connect(&m_session->saleLists(), &SessionSaleLists::saleListsDownloaded, this,
            [this] { guarded("saleListsDownloaded", [this] { renderSaleListPanels(); }); });

    QString iniError, iniWriteError;
    m_ini = TBidmoorIni::loadOrCreate(iniFolder.isEmpty() ? QDir::currentPath() : iniFolder, &iniError, &iniWriteError);
    if (!iniWriteError.isEmpty())
        writeLog(iniWriteError);
    if (!iniError.isEmpty()) {
        // Without its settings the program has no server to go to: the user must know why.
        writeLog(iniError);
        showError(iniError);
    }

    m_lblPingResponse->clear();
    m_shpPingLow->hide();
    m_acDebugger->setEnabled(DebugFlag());
    m_acDebugger->setVisible(DebugFlag());
    m_options = TLocalOptions();
}

TdfrmCliMain::~TdfrmCliMain()
{
    // The connection has gone before (bidmoorapp.cpp), so no handler runs on a half-destroyed
    // window; the widgets that work on the session's lists (the clock, the lot list) go before
    // the session.
    delete takeCentralWidget();
    m_clock = nullptr;
}

quint16 TdfrmCliMain::OwnBuild()
{
    quint16 major = 0, minor = 0, release = 0, build = 0;
    GetExeVersion(major, minor, release, build);
    return build;
}

QAction *TdfrmCliMain::makeAction(const char *name, const QString &text)
{
    auto *a = new QAction(text, this);
    a->setObjectName(QLatin1String(name));
    return a;
}

void TdfrmCliMain::buildWindow()
{
    auto *acWriteMessage = m_acWriteMessage = makeAction("acWriteMessage", QStringLiteral("Skriva boð"));
    auto *acMsgFromAuctionHolder = makeAction("acMsgFromAuctionHolder", QStringLiteral("Boð frá uppboðssøluhaldara"));
    auto *acBuyerKeys = makeAction("acBuyerKeys", QStringLiteral("Keypslyklar"));
    auto *acChangeBuyerKey = m_acChangeBuyerKey = makeAction("acChangeBuyerKey", QStringLiteral("Broyt keypslykil"));
    auto *acActivatePing = m_acActivatePing = makeAction("acActivatePing", QStringLiteral("Ping"));
    acActivatePing->setCheckable(true);
    auto *acPrintSelectedReport = makeAction("acPrintSelectedReport", QStringLiteral("Prenta"));
    // The received messages have an action of their own but no control: accounting, who also has
    // the action, does not read the auction holder's messages; he picks "Móttikin tekstboð".
    m_acPrintRecivedMsg = makeAction("acPrintRecivedMsg", QStringLiteral("Móttikin boð"));
    auto *acSystemSetup = makeAction("acSystemSetup", QStringLiteral("Uppsetan uv søluklienti"));
    auto *acDebugger = m_acDebugger = makeAction("acDebugger", QStringLiteral("Debugger"));
    auto *acShowHideToolbar = m_acShowHideToolbar = makeAction("acShowHideToolbar", QStringLiteral("Vís toolbar"));
    acShowHideToolbar->setCheckable(true);
    acShowHideToolbar->setChecked(true);
    auto *acClose = makeAction("acClose", QStringLiteral("Close"));
    auto *acHelp = makeAction("acHelp", QStringLiteral("Hjálp"));
    auto *acAbout = makeAction("acAbout", QStringLiteral("Um..."));
    // The clock brings its own actions (bid, start, pause, resume, reset, resell, telephone lines).
    // It renders the session's bidding, which hears the clock's packets and list changes itself.
    m_clock = new TAuctionClock(m_session->Bidding());
    m_clock->SetOptions(m_options);
    QAction *acTelephoneLines = m_clock->acTelephoneLines();

    connect(acSystemSetup, &QAction::triggered, this, [this] { guarded("acSystemSetup", [this] { acSystemSetupExecute(); }); });
    connect(acHelp, &QAction::triggered, this, [this] { guarded("acHelp", [this] { acHelpExecute(); }); });
    connect(acAbout, &QAction::triggered, this, [this] { guarded("acAbout", [this] { acAboutExecute(); }); });
    connect(acDebugger, &QAction::triggered, this, [this] { guarded("acDebugger", [this] { acDebuggerExecute(); }); });
    connect(acShowHideToolbar, &QAction::triggered, this,
            [this] { guarded("acShowHideToolbar", [this] { acShowHideToolbarExecute(); }); });
    connect(acWriteMessage, &QAction::triggered, this,
            [this] { guarded("acWriteMessage", [this] { acWriteMessageExecute(); }); });
    connect(acMsgFromAuctionHolder, &QAction::triggered, this,
            [this] { guarded("acMsgFromAuctionHolder", [this] { acMsgFromAuctionHolderExecute(); }); });
    connect(acActivatePing, &QAction::toggled, this,
            [this](bool down) { guarded("acActivatePing", [this, down] { acActivatePingToggled(down); }); });
    connect(acClose, &QAction::triggered, this, &QWidget::close);
    acBuyerKeys->setToolTip(QStringLiteral("Inntøppa keyparlykilin ið gevir keypara rætt at bjóða"));
    acChangeBuyerKey->setToolTip(QStringLiteral("Broyt tín keyparalykil"));
    connect(acBuyerKeys, &QAction::triggered, this, [this] { guarded("acBuyerKeys", [this] { acBuyerKeysExecute(); }); });
    connect(acChangeBuyerKey, &QAction::triggered, this,
            [this] { guarded("acChangeBuyerKey", [this] { acChangeBuyerKeyExecute(); }); });
    // The buyer's credit frame is made on his first credit refresh, inside panCredit.
    connect(&m_session->credit(), &SessionCredit::creditChanged, this, [this] {
        guarded("creditChanged", [this] {
            if (m_session->Role() != UserRole::Buyer)
                return;
            if (!m_frmCredit) {
                m_frmCredit = new TfrmCredit(m_panCredit);
                m_panCredit->layout()->addWidget(m_frmCredit);
            }
            m_frmCredit->Render(*m_session);
        });
    });

    // Menu.
    QMenu *file = menuBar()->addMenu(QStringLiteral("File"));
    file->addAction(acShowHideToolbar);
    file->addAction(acClose);
    QMenu *view = menuBar()->addMenu(QStringLiteral("Vís"));
    view->addAction(acTelephoneLines);
    QMenu *help = menuBar()->addMenu(QStringLiteral("Help"));
    help->addAction(acHelp);
    help->addAction(acAbout);

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("panMain"));
    auto *mainLayout = new QVBoxLayout(central);
    mainLayout->setContentsMargins(2, 2, 2, 2);

    // Toolbar.
    m_panHeader = panel(central, "panHeader", QFrame::StyledPanel);
    m_panHeader->installEventFilter(this);
    // On a narrow screen the toolbar is cut at the right rather than widening the window.
    m_panHeader->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *header = new QHBoxLayout(m_panHeader);
    // Margins here and in the bottom row kept small so that the window fits a laptop screen.
    header->setContentsMargins(4, 2, 4, 2);
    auto group = [this](const char *name, const QString &title, std::initializer_list<QWidget *> widgets,
                        std::initializer_list<QAction *> actions) {
        auto *g = new QGroupBox(title, m_panHeader);
        g->setObjectName(QLatin1String(name));
        auto *l = new QHBoxLayout(g);
        l->setContentsMargins(4, 2, 4, 2);
        for (QAction *a : actions)
            l->addWidget(actionButton(a, g));
        for (QWidget *w : widgets) {
            w->setParent(g);
            l->addWidget(w);
        }
        return g;
    };
    header->addWidget(group("grpMessages", QStringLiteral("Tekstboð"), {}, {acWriteMessage, acMsgFromAuctionHolder}));
    header->addWidget(group("grpBuyerKeys", QStringLiteral("Keypslykil"), {}, {acBuyerKeys, acChangeBuyerKey}));
    m_lblPingResponse = label(nullptr, "lblPingResponse");
    m_shpPingLow = panel(nullptr, "shpPingLow", QFrame::Box);
    m_shpPingLow->setFixedSize(12, 12);
    header->addWidget(group("grpPing", QStringLiteral("Ping"), {m_lblPingResponse, m_shpPingLow}, {acActivatePing}));
    auto *cbReport = new QComboBox;
    cbReport->setObjectName(QStringLiteral("cbReport"));
    header->addWidget(group("grpReports", QStringLiteral("Útskrift"), {cbReport}, {acPrintSelectedReport}));
    acPrintSelectedReport->setToolTip(QStringLiteral("Vís valdu útskrift"));
    m_reports = new TReportMenu(*this, cbReport, acPrintSelectedReport, m_acPrintRecivedMsg);
    m_grpESLedgrin = group("grpESLedgrin", QStringLiteral("ES veiðuváttan"), {}, {makeExportAction(false)});
    header->addWidget(m_grpESLedgrin);
    m_grpXMLExport = group("grpXMLExport", QStringLiteral("XML export"), {}, {makeExportAction(true)});
    header->addWidget(m_grpXMLExport);
    header->addWidget(group("grpSetup", QStringLiteral("Uppsetan"), {}, {acSystemSetup, acDebugger}));
    header->addStretch();
    m_grpESLedgrin->hide();
    m_grpXMLExport->hide();
    mainLayout->addWidget(m_panHeader);

    // Body: the left column and the sale list.
    auto *body = new QHBoxLayout;
    auto *left = panel(central, "panLeft");
    left->setFixedWidth(300);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(m_clock);
    m_pcLeft = new QTabWidget(left);
    m_pcLeft->setObjectName(QStringLiteral("pcLeft"));
    // The server's progress panel shows in the row of the tabs' captions, beside them: it takes no
    // height from the column, so the tabs keep theirs and the window never grows with it (on a
    // laptop screen that would push the status bar off the screen).
    m_panWaitProgress = panel(m_pcLeft, "panWaitProgress");
    auto *waitLayout = new QHBoxLayout(m_panWaitProgress);
    waitLayout->setContentsMargins(0, 0, 0, 0);
    waitLayout->setSpacing(WaitProgressGap);
    // A long title is cut at the panel's edge, never widening it; the panel's tip shows it whole.
    m_lblProgressTitle = label(m_panWaitProgress, "lblProgressTitle");
    m_progressWait = new QProgressBar(m_panWaitProgress);
    m_progressWait->setObjectName(QStringLiteral("progressWait"));
    waitLayout->addWidget(m_lblProgressTitle);
    waitLayout->addWidget(m_progressWait);
    m_panWaitProgress->hide();
    m_pcLeft->setCornerWidget(m_panWaitProgress, Qt::TopRightCorner);
    auto *tsBuyers = m_tsBuyers = new QWidget(m_pcLeft);
    tsBuyers->setObjectName(QStringLiteral("tsBuyers"));
    auto *buyersLayout = new QVBoxLayout(tsBuyers);
    buyersLayout->setContentsMargins(2, 2, 2, 2);
    auto *credits = new QListWidget(tsBuyers);
    credits->setObjectName(QStringLiteral("lbAdminCreditList"));
    auto *locked = new QListWidget(tsBuyers);
    locked->setObjectName(QStringLiteral("lbLockedBuyers"));
    buyersLayout->addWidget(credits);
    buyersLayout->addWidget(locked);
    m_adminCreditLists = new TAdminCreditLists(*m_session, credits, locked, this);
    m_pcLeft->addTab(tsBuyers, QStringLiteral("Keyparar"));
    m_pcLeft->addTab(m_clock->BidWonPage(), QStringLiteral("Hægsta boð"));
    // The tabs take what the clock leaves of the column: on a laptop screen 768 or 800 pixels high
    // the clock, the bid button and the bottom row come first, and the lists here scroll.
    m_pcLeft->setMinimumHeight(130);
    leftLayout->addWidget(m_pcLeft, 1);
    body->addWidget(left);

    m_panMergedSaleList = panel(central, "panMergedSaleList", QFrame::StyledPanel);
    auto *saleLayout = new QVBoxLayout(m_panMergedSaleList);
    m_lblSaleList = label(m_panMergedSaleList, "lblSaleList");
    saleLayout->addWidget(m_lblSaleList, 0, Qt::AlignCenter);
    body->addWidget(m_panMergedSaleList, 1);
    mainLayout->addLayout(body, 1);

    // The telephone and floor sale panels: what the download is fetching, or that there is no
    // such sale today. The sale list covers them once it is shown.
    m_saleListPanels = new QWidget(central);
    m_saleListPanels->setObjectName(QStringLiteral("panSaleListPanels"));
    auto *panelsLayout = new QHBoxLayout(m_saleListPanels);
    panelsLayout->setContentsMargins(0, 0, 0, 0);
    m_panTLFLots2 = label(m_saleListPanels, "panTLFLots_2");
    m_panGOLVLots = label(m_saleListPanels, "panGOLVLots");
    for (QLabel *l : {m_panTLFLots2, m_panGOLVLots}) {
        l->setFrameShape(QFrame::StyledPanel);
        l->setAlignment(Qt::AlignCenter);
        panelsLayout->addWidget(l, 1);
    }
    m_saleListPanels->hide();
    mainLayout->addWidget(m_saleListPanels);

    // Bottom: purchases, bid rounds and the credit panel.
    auto *bottom = new QHBoxLayout;
    auto *bought = panel(central, "panBoughtBox", QFrame::StyledPanel);
    auto *boughtLayout = new QVBoxLayout(bought);
    boughtLayout->setContentsMargins(4, 2, 4, 4);
    boughtLayout->addWidget(label(bought, "lblBoughtCaption", QStringLiteral("Skrásett keyp")));
    // panBought lies behind the list: it shows only while the list is hidden.
    m_panBought = label(bought, "panBought", salelisttexts::ListsShownPanel);
    m_panBought->setAlignment(Qt::AlignCenter);
    m_panBought->hide();
    boughtLayout->addWidget(m_panBought, 1);
    m_lbBought = new PurchaseListView(m_session->saleLists().purchasesModel(), bought);
    connect(&m_session->saleLists(), &SessionSaleLists::purchaseBeep, this, [] { PlayBeep(); });
    boughtLayout->addWidget(m_lbBought);
    // Under the purchases, while their log cannot be written: said once, gone when it is written.
    auto *logTrouble = label(bought, "lblPurchaseLogTrouble", QString());
    logTrouble->setWordWrap(true);
    // It wraps inside its box and asks for no width of its own: a long path must not widen the
    // bottom row and squeeze the columns beside it.
    logTrouble->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    logTrouble->setStyleSheet(QStringLiteral("color: #b00000;"));
    logTrouble->hide();
    boughtLayout->addWidget(logTrouble);
    connect(&m_session->saleLists(), &SessionSaleLists::purchaseLogTroubleChanged, logTrouble, [this, logTrouble] {
        // A path may break after each of its separators.
        QString text = m_session->saleLists().purchaseLogTrouble();
        text.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
        logTrouble->setText(text);
        logTrouble->setVisible(!m_session->saleLists().purchaseLogTrouble().isEmpty());
    });
    bottom->addWidget(bought, 1);
    auto *lots = panel(central, "panLotsBox", QFrame::StyledPanel);
    auto *lotsLayout = new QVBoxLayout(lots);
    lotsLayout->setContentsMargins(4, 2, 4, 4);
    lotsLayout->addWidget(label(lots, "lblLotsCaption", QStringLiteral("Boðrundir")));
    m_panLots = label(lots, "panLots", salelisttexts::ListsShownPanel);
    m_panLots->setAlignment(Qt::AlignCenter);
    m_panLots->hide();
    lotsLayout->addWidget(m_panLots, 1);
    lotsLayout->addWidget(m_clock->lvLots());
    bottom->addWidget(lots, 1);
    m_panCredit = panel(central, "panCredit", QFrame::StyledPanel);
    m_panCredit->setLayout(new QVBoxLayout);
    m_panCredit->layout()->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(m_panCredit, 1);
    auto *bottomBox = new QWidget(central);
    bottomBox->setObjectName(QStringLiteral("panBottom"));
    bottom->setContentsMargins(0, 0, 0, 0);
    bottomBox->setLayout(bottom);
    bottomBox->setMaximumHeight(200);
    mainLayout->addWidget(bottomBox);
    setCentralWidget(central);

    // Status bar: server and port, the own bidding lamp, compression.
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    m_stbServer = label(this, "stbServer");
    m_stbBidLamp = label(this, "stbBidLamp");
    m_stbBidLamp->setFixedWidth(40);
    m_stbBidLamp->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_stbCompression = label(this, "stbCompression");
    statusBar()->addWidget(m_stbServer);
    statusBar()->addWidget(m_stbBidLamp);
    statusBar()->addWidget(m_stbCompression, 1);
    connect(m_clock, &TAuctionClock::BidStateChanged, this, [this] {
        drawBidLamp(m_stbBidLamp, m_clock->LampColor());
        m_stbBidLamp->setProperty("lampOn", m_clock->LampColor() != QColor(Qt::black));
    });

    // Ping timers.
    m_timPing = new QTimer(this);
    m_timPing->setObjectName(QStringLiteral("timPING"));
    m_timPing->setInterval(5000);
    m_timPingTimeOut = new QTimer(this);
    m_timPingTimeOut->setObjectName(QStringLiteral("timPINGTimeOut"));
    m_timPingTimeOut->setInterval(5000);
    m_timBlinkPing = new QTimer(this);
    m_timBlinkPing->setObjectName(QStringLiteral("timBlinkPing"));
    m_timBlinkPing->setInterval(500);
    connect(m_timPing, &QTimer::timeout, this, [this] { guarded("timPING", [this] { pingTick(); }); });
    connect(m_timPingTimeOut, &QTimer::timeout, this, [this] { guarded("timPINGTimeOut", [this] { pingTimeout(); }); });
    connect(m_timBlinkPing, &QTimer::timeout, this, [this] { guarded("timBlinkPing", [this] { pingBlink(); }); });

    resize(1024, 700);
}

void TdfrmCliMain::connectSessionSignals()
{
    AuctionSession *session = m_session.get();
    connect(session, &AuctionSession::compressionChanged, this,
            [this](bool on) { guarded("compressionChanged", [&] { compressionChanged(on); }); });
    connect(session, &AuctionSession::countdownStarted, this, [this](const QString &text, int seconds) {
        guarded("countdownStarted", [&] { startCountdown(text, seconds); });
    });
    connect(session, &AuctionSession::serverMessageArrived, this,
            [this](const QString &text) { guarded("serverMessageArrived", [&] { showServerMessage(text); }); });
    connect(session, &AuctionSession::progressStarted, this, [this](int maximum, const QString &title) {
        guarded("progressStarted", [&] { progressStarted(maximum, title); });
    });
    connect(session, &AuctionSession::progressStepped, this,
            [this](int position) { guarded("progressStepped", [&] { progressStepped(position); }); });
    connect(session, &AuctionSession::progressFinished, this,
            [this] { guarded("progressFinished", [this] { progressFinished(); }); });
    connect(session, &AuctionSession::pingAnswered, this, [this] { guarded("pingAnswered", [this] { pingAnswered(); }); });
    connect(&session->settings(), &SessionSettings::chatLineArrived, this,
            [this](const QString &text) { guarded("chatLineArrived", [&] { showChatLine(text); }); });
    connect(&session->saleLists(), &SessionSaleLists::saleListWaitStepped, this,
            [this](const QString &caption) { guarded("saleListWaitStepped", [&] { saleListWaitStepped(caption); }); });
    connect(&session->saleLists(), &SessionSaleLists::saleListWaitFinished, this,
            [this] { guarded("saleListWaitFinished", [this] { saleListWaitFinished(); }); });
    connect(&session->credit(), &SessionCredit::captionChanged, this,
            [this](const QString &caption) { guarded("captionChanged", [&] { setCaption(caption); }); });
    BiddingState *bidding = &session->Bidding();
    connect(bidding, &BiddingState::pingActivationRequested, this,
            [this] { guarded("pingActivationRequested", [this] { activatePing(); }); });
    connect(bidding, &BiddingState::newRoundDialogCloseRequested, this,
            [this] { guarded("newRoundDialogCloseRequested", [this] { closeNewRoundDialog(); }); });
    connect(bidding, &BiddingState::telephoneLinesWindowRequested, this, [this](const QList<TOUser> &notBidding) {
        guarded("telephoneLinesWindowRequested", [&] { showTelephoneLines(notBidding); });
    });
    connect(bidding, &BiddingState::telephoneLinesRefreshRequested, this,
            [this] { guarded("telephoneLinesRefreshRequested", [this] { refreshTelephoneLines(); }); });
}

// --- services ---

bool TdfrmCliMain::writeLog(const QString &text, bool toFile)
{
    return m_log.write(text, toFile);
}

void TdfrmCliMain::appendMessageLog(const QString &text)
{
    m_log.appendMessageLog(text);
}

void TdfrmCliMain::SendRequest(quint16 opcode, quint16 count, qint32 n1, qint32 n2, const QByteArray &payload)
{
    m_session->SendRequest(opcode, count, n1, n2, payload);
}

void TdfrmCliMain::deleteTempFiles()
{
    for (const QString &f : std::as_const(m_tempFiles)) {
        if (QFile::exists(f) && !QFile::remove(f))
            writeLog(QStringLiteral("Could not delete temporary file %1").arg(f));
    }
    m_tempFiles.clear();
}

void TdfrmCliMain::endProgram(int code)
{
    endRun(code, true);
}

void TdfrmCliMain::endOnSignal(int signo)
{
    writeLog(QStringLiteral("Signal %1: the program ends").arg(signo));
    if (Ending()) {
        // Everything is on record before the closing box shows: ending every loop closes it, and
        // the ending returns from it to its last line and its own exit.
        ExitHandler::current().exit(m_endCode);
        return;
    }
    endRun(0, false);
}

void TdfrmCliMain::endRun(int code, bool mayAsk)
{
    if (m_session->Ending())
        return;
    m_session->setEnding();
    m_endCode = code;
    m_timPing->stop();
    m_timPingTimeOut->stop();
    m_timBlinkPing->stop();
    deleteTempFiles();
    m_session->saleLists().settlePurchaseLog(mayAsk);
    // Each log line is written and closed at once, so nothing is left unwritten after this one.
    writeLog(QStringLiteral("Program ends (%1)").arg(code));
    ExitHandler::current().exit(code);
}

// --- connection ---

void TdfrmCliMain::HandleConnectionEvent(int code, const QString &msg, int number)
{
    guarded("HandleConnectionEvent", [&] {
        if ((number & 0xFFFF) != 0)
            writeLog(QString::number(quint16(number & 0xFFFF)) + QStringLiteral(": ") + msg);
        switch (code) {
        case evSessionConnected:
            writeLog(QStringLiteral("evSessionConnected"));
            m_stbServer->setText(m_ini.server() + QLatin1Char(':') + m_ini.port());
            // WM_CONNECTED: the start-up conversation begins once this event has returned.
            QMetaObject::invokeMethod(this, [this] { guarded("WM_CONNECTED", [this] { m_session->HandleConnected(); }); },
                                      Qt::QueuedConnection);
            break;
        case evSessionClosed:
            writeLog(QStringLiteral("evSessionClosed"));
            m_session->HandleDisconnected();
            saleListWaitFinished();
            // There is no reconnect: the countdown ends the program. It runs modally, so it is
            // started after the connection's own handling of the close has returned.
            QMetaObject::invokeMethod(this, [this] {
                guarded("evSessionClosed", [this] {
                    if (Ending())
                        return; // already on its way out: nothing to count down
                    startCountdown(QStringLiteral("Ongin servari á: ") + m_ini.server() + QLatin1Char(':') + m_ini.port(), 5);
                });
            }, Qt::QueuedConnection);
            break;
        case evBGException: writeLog(QStringLiteral("evBGException")); break;
        case evDataSent: writeLog(QStringLiteral("evDataSent")); break;
        case evError: writeLog(QStringLiteral("evError")); break;
        case evLineTooLong: writeLog(QStringLiteral("evLineTooLong")); break;
        case evSocksError: writeLog(QStringLiteral("evSocksError")); break;
        case evPingTimeout: writeLog(QStringLiteral("evPingTimeout")); break;
        case evPacketTimeout: writeLog(QStringLiteral("evPacketTimeout")); break;
        case evUnknownError: writeLog(QStringLiteral("evUnknownError")); break;
        default: break; // evVersionMismatch: only the line above
        }
    });
}

void TdfrmCliMain::ensureShutdownWindow()
{
    if (!m_shutdownTim)
        m_shutdownTim = new TformShutdownTim(programEnder(), this);
}

std::function<void()> TdfrmCliMain::programEnder()
{
    return [self = QPointer<TdfrmCliMain>(this)] {
        if (self)
            self->endProgram(0);
    };
}

void TdfrmCliMain::showServerWait(bool shown)
{
    if (!m_serverWait && !shown)
        return;
    if (!m_serverWait)
        m_serverWait = new TformServerWait(programEnder(), this);
    m_serverWait->SetServer(m_ini.server() + QLatin1Char(':') + m_ini.port());
    m_serverWait->SetWanted(shown && !Ending());
}

void TdfrmCliMain::startCountdown(const QString &text, int seconds)
{
    ensureShutdownWindow();
    m_shutdownTim->StartCountdown(text, seconds);
}

void TdfrmCliMain::ensureMessageWindow()
{
    if (!m_msgFromSrv)
        m_msgFromSrv = new TformMsgFromSrv(this);
}

void TdfrmCliMain::openWebAddress(const QString &address)
{
    // Only web addresses from the server are handed to the desktop: anything else (a file, a
    // program, another scheme) could run on the user's machine.
    if (!isWebAddress(address)) {
        writeLog(QStringLiteral("Not a web address, not opened: %1").arg(address));
        ShowPlainMessage(QStringLiteral("Sorry, either you do not have your Internet Explorer properly configured, or some other error."));
        return;
    }
    OpenDocument(address.trimmed());
}

// --- what the session asks of the window ---

void TdfrmCliMain::compressionChanged(bool on)
{
    if (m_connection.setCompression)
        m_connection.setCompression(on);
    m_stbCompression->setText(on ? QStringLiteral("Brúkar compression") : QStringLiteral("Brúkar ikki compression"));
}

void TdfrmCliMain::askForNewBuild(int requiredBuild, int ownBuild, const QString &address)
{
    const QString text = QStringLiteral("Fyri at fáa samband við servaran krevst klientur ið hevur build: %1"
                                        " (tín klientur hevur build: %2)\n\rVilt tú taka røttu útgávuna niður á tína teldu ?")
                             .arg(requiredBuild).arg(ownBuild);
    QPointer<TdfrmCliMain> self(this);
    const ModalResult answer =
        MessageDialog(QStringLiteral("Gomul útgáva"), text, PromptKind::Information, -1, mrYes, mbYes | mbNo);
    if (self && answer == mrYes)
        openWebAddress(address);
}

std::optional<SessionPrompts::LoginEntry> TdfrmCliMain::askLogin()
{
    const std::optional<LoginProvider::Entry> entry = LoginProvider::current().ask(this);
    if (!entry)
        return std::nullopt;
    return LoginEntry{entry->user, entry->password, entry->seller};
}

void TdfrmCliMain::showMessage(const QString &text) { ShowPlainMessage(text); }

void TdfrmCliMain::showInformation(const QString &text) { ShowInfoDialog(text); }

void TdfrmCliMain::showError(const QString &text) { ShowErrorDialog(text, QStringLiteral("Feilboð")); }

void TdfrmCliMain::saleListWaitStepped(const QString &caption)
{
    if (!m_saleListWait) {
        m_saleListWait = new TdfrmProgress(this);
        m_saleListWait->setAttribute(Qt::WA_DeleteOnClose);
        m_saleListWait->setWindowTitle(salelisttexts::WaitCaption);
        m_saleListWait->SetLabel(salelisttexts::WaitLabel);
        m_saleListWait->SetRange(salelisttexts::WaitMaximum, salelisttexts::WaitStep);
        m_saleListWait->show();
    }
    // The floor step's caption is the session's floor panel text (renderSaleListPanels).
    Q_UNUSED(caption);
    m_saleListWait->StepIt();
}

void TdfrmCliMain::renderSaleListPanels()
{
    m_panTLFLots2->setText(m_session->saleLists().telephoneSalePanelText());
    m_panGOLVLots->setText(m_session->saleLists().floorSalePanelText());
    // The panels lie behind the sale list: they show while a download runs, and after it when
    // there is neither a telephone nor a floor sale list to show.
    const SaleData *data = m_session->saleLists().sale();
    const bool listsToShow = data && (data->TLFLandings || data->GOLVLines);
    m_saleListPanels->setVisible(m_session->saleLists().downloadChain().running() || !listsToShow);
    const LotsAndPurchasesView &view = m_session->saleLists().lotsAndPurchases();
    m_panLots->setText(view.lotsPanel);
    m_panBought->setText(view.boughtPanel);
    m_clock->lvLots()->setVisible(view.listsShown);
    m_lbBought->setVisible(view.listsShown);
    m_panLots->setVisible(!view.listsShown);
    m_panBought->setVisible(!view.listsShown);
}

void TdfrmCliMain::PrintSaleList()
{
    // The list printed is the day the frame shows: no frame, no list (and no empty preview).
    const SaleData *data = m_session->saleLists().sale();
    if (!m_saleListFrame || !data)
        return;
    m_saleListReport = TqrMergedSaleLst::FromSaleData(*data, NowDateTime());
    report::ReportPreview *preview = m_saleListReport->CreatePreview(this);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    const TqrMergedSaleLst *form = m_saleListReport.get();
    connect(preview, &QObject::destroyed, this, [this, form] {
        if (m_saleListReport.get() == form)
            m_saleListReport.reset();
    });
    preview->show();
}

void TdfrmCliMain::connectSaleListFrame()
{
    // Each sale-list frame renders one download: it goes when the next telephone download starts
    // and the new one comes when that download is done; in between it follows every change.
    AuctionSession *session = m_session.get();
    connect(&session->saleLists(), &SessionSaleLists::telephoneSaleStepArrived, this, [this] { RetireSaleListFrame(); });
    connect(&session->saleLists(), &SessionSaleLists::saleListsDownloaded, this,
            [this] { guarded("ShowSaleListFrame", [this] { ShowSaleListFrame(); }); });
    connect(&session->saleLists(), &SessionSaleLists::saleDataChanged, this, [this] {
        guarded("saleDataChanged", [this] {
            if (m_saleListFrame)
                m_saleListFrame->FiguresChanged();
        });
    });
    connect(&session->saleLists(), &SessionSaleLists::saleListReshaped, this, [this] {
        guarded("saleListReshaped", [this] {
            if (m_saleListFrame)
                m_saleListFrame->Refresh();
        });
    });
    connect(session, &AuctionSession::onlineUsersChanged, this, [this] {
        if (m_saleListFrame)
            m_saleListFrame->RefreshOnlineList();
    });
    // After the views were rebuilt by saleListReshaped: the cancel message.
    connect(&session->saleLists(), &SessionSaleLists::landingCancelApplied, this, [this](int count, qint32 landingId) {
        guarded("landingCancelApplied", [&] {
            if (m_saleListFrame)
                m_saleListFrame->ApplyLandingCancel(count, landingId);
        });
    });
}

void TdfrmCliMain::ShowSaleListFrame()
{
    RetireSaleListFrame();
    QLabel *caption = m_lblSaleList;
    const SaleData *data = m_session->saleLists().sale();
    if (!data || (!data->TLFLandings && !data->GOLVLines)) {
        caption->setText(QStringLiteral("Ongin sølulisti !"));
        caption->show();
        return;
    }
    caption->hide();
    auto *frame = new TfrmMergedSalelist(SaleListSource::of(*m_session), m_panMergedSaleList);
    m_saleListFrame = frame;
    m_reports->ConnectSaleListFrame(frame);
    connect(frame, &TfrmMergedSalelist::landingCancelRequested, this, [this](int count, qint32 landingId) {
        m_session->SendRequest(tcCancelLanding, quint16(count), landingId, 0);
    });
    frame->SetNewRoundHost(newRoundHost());
    const bool mackerel = data->TLFSale && data->TLFSale->MackerelSale;
    const SaleListPages pages = saleListPagesFor(m_session->Role(), mackerel);
    frame->ShowOnlinePage(pages.online);
    frame->SetMackerelSale(mackerel);
    frame->Refresh();
    frame->ShowBoughtPage(pages.bought);
    frame->ShowSoldPage(pages.sold);
    frame->RefreshOnlineList();
    frame->SetActivePage(m_session->ActivePageIndex());
    m_panMergedSaleList->layout()->addWidget(frame);
    frame->show();
}

namespace {

// A retired frame may still be under a modal window or popup opened by its own code, whose
// exec() returns into that code: it is deleted once none is open (checked again shortly).
void deleteWhenNoWindowOver(QPointer<QWidget> frame)
{
    if (!frame)
        return;
    if (!QApplication::activeModalWidget() && !QApplication::activePopupWidget()) {
        frame->deleteLater();
        return;
    }
    QTimer::singleShot(50, frame, [frame] { deleteWhenNoWindowOver(frame); });
}

} // namespace

void TdfrmCliMain::RetireSaleListFrame()
{
    if (!m_saleListFrame)
        return;
    TfrmMergedSalelist *frame = m_saleListFrame;
    m_saleListFrame = nullptr;
    frame->Retire();
    frame->hide();
    deleteWhenNoWindowOver(frame);
}

void TdfrmCliMain::saleListWaitFinished()
{
    if (!m_saleListWait)
        return;
    m_saleListWait->Finish();
    m_saleListWait->close();
}

bool TdfrmCliMain::acceptTerms(const QString &html)
{
    auto *terms = new TdfrmTerms(this);
    QPointer<TdfrmTerms> guard(terms);
    terms->setHtml(html);
    const int result = terms->exec();
    delete guard.data();
    return result == QDialog::Accepted;
}

void TdfrmCliMain::setUpForRole()
{
    roleSetUp();
    LoginProvider::current().done();
    m_mayShow = true;
    // Maximized; without a window manager to maximize it, the window takes the screen itself.
    if (QScreen *sc = screen())
        setGeometry(sc->availableGeometry());
    showMaximized();
}

void TdfrmCliMain::roleSetUp()
{
    const TOUser *user = m_session->User();
    const RoleLayout layout = roleLayoutFor(*user);
    m_grpESLedgrin->setVisible(layout.exports);
    m_grpXMLExport->setVisible(layout.exports);
    if (!layout.known) {
        writeLog(QStringLiteral("Unknown role %1: no role set-up").arg(user->Role));
        return;
    }
    setWindowTitle(layout.caption);
    if (layout.buyersTab)
        m_pcLeft->setTabVisible(m_pcLeft->indexOf(m_tsBuyers), *layout.buyersTab);
    if (layout.ownBidLamps) {
        // Drawn from the login on, in the colour of the own bidding state.
        drawBidLamp(m_stbBidLamp, m_clock->LampColor());
    } else {
        m_clock->ShapeBid()->hide();
        m_stbBidLamp->setProperty("lampOn", false);
        m_stbBidLamp->setVisible(false);
    }
    if (layout.writeMessage)
        m_acWriteMessage->setEnabled(*layout.writeMessage);
    m_acPrintRecivedMsg->setVisible(layout.receivedMessages);
    if (layout.chatFrame && !m_chatFrame) {
        m_chatFrame = new TfrmTextMessage(m_session.get(), m_panCredit);
        m_panCredit->layout()->addWidget(m_chatFrame);
    }
    m_panCredit->setVisible(layout.creditPanel);
    if (layout.bidButton)
        m_clock->panBidButton()->setVisible(*layout.bidButton);
    m_clock->panAdminButtons()->setVisible(layout.adminButtons);
    m_clock->acStartAuction()->setEnabled(layout.startAuction);
    m_clock->acPauseAuction()->setEnabled(layout.pauseAuction);
    m_clock->acResetAuction()->setEnabled(layout.resetAuction);
    m_clock->acReselLatestLot()->setEnabled(layout.resellLatestLot);
    m_acChangeBuyerKey->setEnabled(layout.changeBuyerKey);
    m_acChangeBuyerKey->setVisible(layout.changeBuyerKey);
}

// --- window ---

void TdfrmCliMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_mayShow) {
        // Nothing shows the main window before the login (and a buyer's terms) are done.
        QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
        return;
    }
    if (QScreen *s = screen())
        move(s->availableGeometry().topLeft());
}

void TdfrmCliMain::closeEvent(QCloseEvent *event)
{
    bool sent = false;
    if (!Ending() && !m_clock->CloseQuery(&sent)) {
        event->ignore();
        return;
    }
    if (sent) {
        // The buyer's leave (or the holder's reset) must reach the server before the program
        // ends: the connection writes what is queued, then goes.
        if (m_connection.close)
            m_connection.close();
    }
    deleteTempFiles();
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        endProgram(0);
}

bool TdfrmCliMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panHeader && event->type() == QEvent::MouseButtonDblClick) {
        m_acShowHideToolbar->trigger();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- ping ---

void TdfrmCliMain::acActivatePingToggled(bool down)
{
    if (down) {
        m_timPing->start();
        m_lblPingResponse->show();
        return;
    }
    // Released: every ping timer stops, so no ping is sent and no time-out restarts it.
    m_timPing->stop();
    m_timPingTimeOut->stop();
    m_timBlinkPing->stop();
    m_lblPingResponse->hide();
    resetPingLamp();
}

void TdfrmCliMain::pingTick()
{
    m_timPing->stop();
    m_pingSentAt = Clock::now();
    SendRequest(tcPING);
    m_timPingTimeOut->start();
}

void TdfrmCliMain::pingTimeout()
{
    m_timPingTimeOut->stop();
    m_timBlinkPing->start();
    m_lblPingResponse->setText(QStringLiteral("timeout!!!"));
    m_timPing->start();
}

void TdfrmCliMain::pingBlink()
{
    m_shpPingLow->show();
    m_blinkRed = !m_blinkRed;
    m_shpPingLow->setStyleSheet(m_blinkRed ? QStringLiteral("background: red;") : QString());
}

void TdfrmCliMain::resetPingLamp()
{
    m_blinkRed = false;
    m_shpPingLow->setStyleSheet(QString());
    m_shpPingLow->hide();
}

void TdfrmCliMain::pingAnswered()
{
    const qint64 ms = m_pingSentAt.isValid() ? qAbs(m_pingSentAt.msecsTo(Clock::now())) : 0;
    m_lblPingResponse->setText(QString::number(ms) + QStringLiteral(" ms."));
    resetPingLamp();
    // An answer that arrives after the button was released starts nothing again, not even the
    // blinking of a slow answer: the lamp would blink on with nothing left to stop it.
    const bool pinging = m_acActivatePing->isChecked();
    if (pinging && ms > m_timPingTimeOut->interval())
        m_timBlinkPing->start();
    else
        m_timBlinkPing->stop();
    m_timPingTimeOut->stop();
    if (pinging)
        m_timPing->start();
}

// --- actions ---

void TdfrmCliMain::acSystemSetupExecute()
{
    const TOUser *user = m_session->User();
    // A role the client does not know shows nothing.
    if (!user)
        return;
    const RoleLayout layout = roleLayoutFor(*user);
    if (!layout.known)
        return;
    TformSettings *s = SettingsDialogCreated();
    s->showUser(*user, layout);
    s->clearPasswords();
    s->setOptions(m_options);
    s->pages()->setCurrentIndex(0);
    QPointer<TdfrmCliMain> self(this);
    QPointer<TformSettings> dialog(s);
    s->exec();
    if (!self || !dialog)
        return;
    const bool hideChanged = dialog->options().hide0Balance != m_options.hide0Balance;
    m_options = dialog->options();
    m_clock->SetOptions(m_options);
    if (hideChanged)
        RefreshCredit();
}

void TdfrmCliMain::acHelpExecute()
{
    const QString helpUrl = m_session->HelpUrl();
    if (helpUrl.isEmpty()) {
        ShowPlainMessage(QStringLiteral("Ongin hjálpi URL er tøkur"));
        return;
    }
    openWebAddress(helpUrl);
}

void TdfrmCliMain::acAboutExecute()
{
    QPointer<TfrmAbout> about = new TfrmAbout(this);
    about->exec();
    delete about.data();
}

void TdfrmCliMain::acDebuggerExecute()
{
    m_debugger->exec();
}

void TdfrmCliMain::acShowHideToolbarExecute()
{
    // The action is checkable, so a trigger has already flipped it.
    m_panHeader->setVisible(m_acShowHideToolbar->isChecked());
}

void TdfrmCliMain::acWriteMessageExecute()
{
    QPointer<TdfrmSendTextMessage> dialog = findChild<TdfrmSendTextMessage *>(QStringLiteral("dfrmSendTextMessage"));
    if (!dialog)
        dialog = new TdfrmSendTextMessage(m_session.get(), this);
    dialog->exec();
}

void TdfrmCliMain::acMsgFromAuctionHolderExecute()
{
    if (!m_msgFromSrv) {
        ShowPlainMessage(QStringLiteral("Ongi boð eru frá uppboðssøluhaldara"));
        return;
    }
    m_msgFromSrv->exec();
}

void TdfrmCliMain::showNewRoundDialog(const TNewRoundPreset &preset)
{
    NewRoundOpening opening;
    // A lot sold by vessels is offered with the vessels of the last round sent, looked up again
    // in today's list; when the article is gone it is offered as a lot without vessels.
    if (!preset.Ships.isEmpty()) {
        opening.Article = m_newRoundMemory.Article;
        opening.LineIds = m_newRoundMemory.LineIds;
        opening.ShowShips = true;
    }
    opening.LotText = preset.LotText;
    opening.Price = preset.PriceBegin;
    opening.IntervallDown = preset.IntervallDown;
    opening.IntervallUp = preset.IntervallUp;
    opening.Sampled = preset.Sampled;
    opening.Quantity = preset.Quantity;
    opening.FirstBuyerStops = preset.FirstBuyerStops;
    OpenNewRoundDialog(opening);
}

void TdfrmCliMain::OpenNewRoundDialog(const NewRoundOpening &opening)
{
    if (m_session)
        ::OpenNewRoundDialog(*m_session, m_newRoundMemory, this, opening);
}

void TdfrmCliMain::closeNewRoundDialog()
{
    if (auto *dialog = findChild<TdfrmStartNewRound *>(QStringLiteral("dfrmStartNewRound")))
        dialog->reject();
}

NewRoundHost TdfrmCliMain::newRoundHost()
{
    NewRoundHost host;
    host.counterRunning = [this] { return m_session && m_session->Bidding().CounterRunning(); };
    host.resetRunningRound = [this] {
        m_session->Bidding().SetSuppressWinnerWindow(true);
        if (m_clock)
            m_clock->acResetAuction()->trigger();
    };
    host.intervallPrice = [this](qint32 fishId) -> std::optional<TIntervallPrice> {
        const auto &prices = m_session->AuctionData().IntervallPrices;
        if (const TIntervallPrice *price = prices ? prices->FindByKey(fishId) : nullptr)
            return *price;
        return std::nullopt;
    };
    host.openDialog = [this](const NewRoundOpening &opening) { OpenNewRoundDialog(opening); };
    return host;
}
