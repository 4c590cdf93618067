#pragma once
// The start of Ledgrin, kept out of main.cpp so that every road of it can be tested: the lock of
// the data folder, the data files, the market connection test, the command line, the version
// report, the check that the auction client started us, and the controller with its main window.
#include <QStringList>

#include <memory>

class CertContext;
class DataFolderLock;
class ExitRequestWatch;
class LedgrinController;
class TdfrmMain;

class LedgrinStartup
{
public:
    // The data folder; without one, the program folder.
    explicit LedgrinStartup(const QString &folder = QString());
    ~LedgrinStartup();
    LedgrinStartup(const LedgrinStartup &) = delete;
    LedgrinStartup &operator=(const LedgrinStartup &) = delete;

    // Runs the start-up with the program's arguments (without the program name). True when the
    // main window is made and shown; false when the program is to end with exitCode(): 0 when
    // not started by the auction client (silently) or when the version report asked the program
    // to end (a compulsory or installed update), 1 after an error, which has been shown.
    bool start(const QStringList &arguments);
    int exitCode() const { return m_exitCode; }

    CertContext *context() const { return m_context.get(); }
    LedgrinController *controller() const { return m_controller.get(); }
    TdfrmMain *mainWindow() const;

private:
    bool startWatched(const QStringList &arguments);
    bool startSteps(const QStringList &arguments);
    bool fail(const QString &text);
    bool loadData();

    QString m_folder;
    std::unique_ptr<DataFolderLock> m_lock;
    std::unique_ptr<CertContext> m_context;
    std::unique_ptr<LedgrinController> m_controller;
    int m_exitCode = 0;
    // While start() runs: notes an exit asked for during the start.
    ExitRequestWatch *m_exitWatch = nullptr;
};

// What the program does with an error that no operation handled (call it inside a catch block):
// EAbort and the operating system's "access denied" pass without a word, as they always did;
// every other error is shown in the error box "Feilboð" with its message.
void ShowUnhandledError();

// The application title, which every plain message box carries.
inline constexpr const char *LedgrinTitle = "DE Rirededadar";

// The application, the widget prompter, the start-up and the message loop.
int RunLedgrin(int &argc, char **argv);
