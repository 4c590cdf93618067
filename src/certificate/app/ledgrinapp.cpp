#include "ledgrinapp.h"

#include "frmmain.h"
#include "frmupdatesystem.h"
#include "ledgrincontroller.h"
#include "ledgrinservices.h"

#include "certificate/core/DataFolderLock.h"
#include "certificate/core/certcontext.h"
#include "certificate/core/storedfile.h"
#include "shared/Pelmor_dialogs.h"
#include "shared/apppaths.h"
#include "shared/endonsignal.h"
#include "shared/seams.h"
#include "shared/systemreason.h"
#include "shared/ui/WidgetPrompter.h"

#include <QApplication>
#include <QDir>
#include <QScreen>

#include <cerrno>
#include <csignal>
#include <system_error>

namespace {

const QString ErrorCaption = QString::fromUtf8("Feilboð");

QString errorText(const std::exception &e)
{
    return systemreason::inText(QString::fromUtf8(e.what()));
}

// Exceptions never unwind through the event loop: what a handler lets through is shown.
class LedgrinApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            ShowUnhandledError();
        }
        return false;
    }
};

// A signal (a session's logout, a shutdown, Ctrl+C) ends the program as its close does, whatever
// window is open: the update window ends its download or the check of the new program first, so
// that nothing it started outlives us, then every event loop ends, the modal ones with it.
void endOnSignal(int signo)
{
    qInfo("Ledgrin: signal %d: the program ends", signo);
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *update = qobject_cast<TdfrmUpdateSystem *>(window))
            update->endWithTheProgram();
    ExitHandler::current().exit(0);
}

} // namespace

void ShowUnhandledError()
{
    try {
        throw;
    } catch (const EAbort &) {
    } catch (const std::system_error &e) {
        if (e.code().value() != EACCES)
            ShowErrorDialog(errorText(e), ErrorCaption);
    } catch (const std::exception &e) {
        ShowErrorDialog(errorText(e), ErrorCaption);
    } catch (...) {
        ShowErrorDialog(QString::fromUtf8("Ókendur feilur"), ErrorCaption);
    }
}

LedgrinStartup::LedgrinStartup(const QString &folder)
    : m_folder(folder.isEmpty() ? AppPaths::programFolder() : folder)
{
}

LedgrinStartup::~LedgrinStartup()
{
    // The windows refer to the context; the lock goes last.
    m_controller.reset();
    m_context.reset();
    m_lock.reset();
}

TdfrmMain *LedgrinStartup::mainWindow() const
{
    return m_controller ? m_controller->existingMainWindow() : nullptr;
}

bool LedgrinStartup::fail(const QString &text)
{
    ShowErrorDialog(text, ErrorCaption);
    m_exitCode = 1;
    return false;
}

bool LedgrinStartup::loadData()
{
    // Each damaged file is offered its backup once; a file that is still unreadable after that
    // ends the start.
    QStringList restored;
    for (;;) {
        try {
            m_context->LoadAllData();
            m_context->LoadSettings();
            return true;
        } catch (const DataFileError &e) {
            const QString file = QDir::toNativeSeparators(e.path());
            if (!e.backupExists() || restored.contains(e.path()))
                return fail(QString::fromUtf8("Fílan %1 kann ikki lesast: %2\nEinki trygdaravrit er til at seta í hennara "
                                             "stað; fílan verður verandi, sum hon er.")
                                .arg(file, e.reason()));
            const QString backup = QDir::toNativeSeparators(e.backupPath());
            const QString question =
                e.missing()
                    ? QString::fromUtf8("Fílan %1 er ikki til.\n\nEitt trygdaravrit av henni er til (%2). Vil tú "
                                        "seta trygdaravritið í hennara stað?")
                          .arg(file, backup)
                    : QString::fromUtf8("Fílan %1 kann ikki lesast: %2\n\nEitt trygdaravrit av henni er til (%3). Vil tú "
                                        "seta trygdaravritið í hennara stað? Skadda fílan verður goymd við síðuna av.")
                          .arg(file, e.reason(), backup);
            if (!Confirm(question)) {
                m_exitCode = 1;
                return false;
            }
            try {
                if (e.path() == m_context->store().path())
                    m_context->store().RestoreFromBackup();
                else
                    storedfile::restoreFromBackup(e.path());
            } catch (const std::exception &restoreError) {
                return fail(QString::fromUtf8("Trygdaravritið av %1 kundi ikki setast í staðin: %2").arg(file, errorText(restoreError)));
            }
            restored << e.path();
        } catch (const std::exception &e) {
            return fail(errorText(e));
        }
    }
}

bool LedgrinStartup::start(const QStringList &arguments)
{
    // Whatever goes wrong is shown and ends the start with code 1, never silently.
    try {
        return startSteps(arguments);
    } catch (const std::exception &e) {
        m_controller.reset();
        return fail(errorText(e));
    } catch (...) {
        m_controller.reset();
        return fail(QString::fromUtf8("Ókendur feilur"));
    }
}

bool LedgrinStartup::startSteps(const QStringList &arguments)
{
    m_exitCode = 0;
    // One Ledgrin per data folder: two would overwrite each other's certificates.
    m_lock = std::make_unique<DataFolderLock>(m_folder);
    if (!m_lock->tryLock())
        return fail(m_lock->errorText());

    m_context = std::make_unique<CertContext>(m_folder);
    if (!loadData())
        return false;

    // TestKavrinConnection has shown its error already.
    if (!TestKavrinConnection(*m_context).isEmpty()) {
        m_exitCode = 1;
        return false;
    }

    try {
        m_context->ParseCommandLine(arguments);
        // A compulsory update closed, or a new program put in place, ends the program here: the
        // main event loop has not started, so the request alone would end nothing.
        ExitRequestWatch exitWatch;
        ReportVersionAndCheckUpdate(*m_context, true);
        if (exitWatch.requested()) {
            m_exitCode = exitWatch.code();
            return false;
        }
    } catch (const std::exception &e) {
        return fail(errorText(e));
    }

    if (!m_context->StartedFromAuctionClient())
        return false;

    QCoreApplication::setApplicationName(QString::fromLatin1(LedgrinTitle));
    try {
        m_controller = std::make_unique<LedgrinController>(*m_context);
        TdfrmMain &main = m_controller->mainWindow();
        // The whole screen, also where no window manager maximises windows.
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            main.setGeometry(screen->availableGeometry());
        main.showMaximized();
    } catch (const std::exception &e) {
        m_controller.reset();
        return fail(errorText(e));
    }
    return true;
}

int RunLedgrin(int &argc, char **argv)
{
    // A file size limit (ulimit -f) reached by a save or a download would end the program at once
    // by SIGXFSZ, without a word; ignored, the write fails with EFBIG and is said as a full disk's.
    ::signal(SIGXFSZ, SIG_IGN);
    LedgrinApplication app(argc, argv);
    InstallWidgetPrompter();
    const EndOnSignal endsOnSignal(endOnSignal);
    LedgrinStartup startup;
    // A signal while the start waits on the user (the main window's questions are asked as it is
    // made) asks the loops to end before the program's own loop runs; that request would be lost,
    // and the program would go on with its window.
    bool endedWhileStarting = false;
    int endCode = 0;
    bool started = false;
    {
        ExitRequestWatch exitWatch;
        started = startup.start(app.arguments().mid(1));
        endedWhileStarting = exitWatch.requested();
        endCode = exitWatch.code();
    }
    if (!started) {
        ExitHandler::current().exit(startup.exitCode());
        return startup.exitCode();
    }
    if (endedWhileStarting)
        return endCode;
    return app.exec();
}
