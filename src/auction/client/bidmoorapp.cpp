#include "bidmoorapp.h"

#include "cliMain.h"
#include "shared/endonsignal.h"

#include "auction/net/qlxprotocol.h"
#include "auction/session/sessionbuyerkeys.h"
#include "auction/session/purchaselog.h"
#include "auction/session/sessionconnection.h"
#include "auction/session/sessionsalelists.h"
#include "shared/Pelmor_errors.h"
#include "shared/seams.h"

#include <QApplication>
#include <QDir>
#include <QPointer>

#include <cstdio>
#include <optional>

bool ParseDebugFlag(const QStringList &arguments)
{
    bool debug = false;
    for (const QString &arg : arguments) {
        if (!arg.toLower().contains(QLatin1String("debug")))
            continue;
        const int colon = arg.indexOf(QLatin1Char(':'));
        const QString value = colon < 0 ? QString() : arg.mid(colon + 1, 100).trimmed().toLower();
        debug = value == QLatin1String("true");
    }
    return debug;
}

void SetApplicationTitle()
{
    QCoreApplication::setApplicationName(QLatin1String(ApplicationTitle));
}

BidmoorProgram::BidmoorProgram(bool debugFlag, const QString &iniFolder)
    : m_window(std::make_unique<TdfrmCliMain>(debugFlag))
{
    // The window gives the session its log, prompts and windows, so it comes first, and renders the
    // session from its first signal on.
    TdfrmCliMain &window = *m_window;
    EndOnSignal &onSignal = EndOnSignal::install();
    onSignal.setEnd([w = QPointer<TdfrmCliMain>(&window)](int signo) {
        if (w)
            w->endOnSignal(signo);
    });
    ConnectionControl control;
    control.compression = [this] { return m_connection && m_connection->UseCompression(); };
    control.setCompression = [this](bool on) {
        if (m_connection)
            m_connection->SetUseCompression(on);
    };
    control.close = [this] { m_connection.reset(); };
    window.attachSession(std::make_unique<AuctionSession>(window, window, window, TdfrmCliMain::OwnBuild()), iniFolder,
                         std::move(control));
    // When the window's ending does not finish in time, the log's writer settles what it holds
    // from the watch's thread: the day's file, a held file, or stderr, each purchase with its text.
    onSignal.setLastResort([log = &window.Session()->saleLists().purchaseLogFiles()](int msec) {
        const PurchaseLog::Settled settled = log->SettleFromAnyThread(msec);
        if (settled.items.isEmpty())
            return;
        for (const PurchaseLog::HeldItem &i : settled.items)
            std::fprintf(stderr, "Purchase log: not written to %s at the end of the run: %s (%d)\n",
                         QDir::toNativeSeparators(i.path).toLocal8Bit().constData(), i.item.text.toLocal8Bit().constData(),
                         i.item.event);
        std::fprintf(stderr, "%s\n", PurchaseLogHeldText(settled, false).toLocal8Bit().constData());
        std::fflush(stderr);
    });
    // The buyer's remembered key is read from a settings file of its own; one that cannot be read
    // (never waited on) leaves him without the key, and he is told why before he logs in.
    const QString registryProblem = window.Session()->buyerKeys().registryProblem();
    if (!registryProblem.isEmpty())
        window.showError(registryProblem);

    m_connection = std::make_unique<TQlxConnection>();
    try {
        m_connection->SetHost(window.IniSettings().server());
        m_connection->SetPort(window.IniSettings().port());
        m_connection->SetClientType(2);
        connectSession(*window.Session(), *m_connection);
        m_connection->SetOnEvent([w = QPointer<TdfrmCliMain>(&window)](TQlxConnection *, int code, const QString &msg,
                                                                       int number) {
            if (w)
                w->HandleConnectionEvent(code, msg, number);
        });
        m_connection->SetActive(true);
    } catch (...) {
        const QString text = CurrentExceptionText();
        ShowPlainMessage(text);
        window.writeLog(text);
    }
}

BidmoorProgram::~BidmoorProgram()
{
    // The handlers stay to the process's exit; a signal from here on has no window to end, and the
    // watch of the first one ends the process should this take too long.
    EndOnSignal &onSignal = EndOnSignal::install();
    onSignal.setEnd({});
    m_connection.reset();
    onSignal.setLastResort({});
    m_window.reset();
}

AuctionSession &BidmoorProgram::session() const
{
    return *m_window->Session();
}

int RunBidmoorProgram(bool debugFlag, const QString &iniFolder, const std::function<void(BidmoorProgram &)> &made)
{
    std::optional<ExitRequestWatch> start(std::in_place);
    BidmoorProgram program(debugFlag, iniFolder);
    if (made)
        made(program);
    if (start->requested())
        return start->code();
    start.reset();
    return QApplication::exec();
}
