#pragma once
// The few places where the programs touch the desktop: opening a document or address, starting
// another program, ending the process. Each goes through an interface with a process-wide current
// instance, so tests install recording doubles and no test ever opens a browser or exits.
#include <QString>
#include <QStringList>

class DesktopOpener
{
public:
    virtual ~DesktopOpener() = default;
    // Opens a file or an address with the desktop's handler; false when nothing took it.
    virtual bool open(const QString &target) = 0;

    static DesktopOpener &current();
    static void setCurrent(DesktopOpener *opener); // nullptr restores the default
};

class ProcessLauncher
{
public:
    virtual ~ProcessLauncher() = default;
    // Starts a program detached; false when it could not be started.
    virtual bool start(const QString &program, const QStringList &arguments, const QString &workingDir) = 0;

    static ProcessLauncher &current();
    static void setCurrent(ProcessLauncher *launcher);
};

class ExitHandler
{
public:
    virtual ~ExitHandler() = default;
    // Ends the program with the code. The default quits the event loop (so destructors run and
    // logs are flushed) and exits the process if no loop is running.
    virtual void exit(int code) = 0;

    static ExitHandler &current();
    static void setCurrent(ExitHandler *handler);
};

// Notes an exit request made while it lives and passes it on. Before the main event loop runs an
// exit request ends no loop, so a start-up step that may ask to end the program (a compulsory
// update) asks this afterwards and ends the start itself.
class ExitRequestWatch : public ExitHandler
{
public:
    ExitRequestWatch() : m_previous(&ExitHandler::current()) { ExitHandler::setCurrent(this); }
    ~ExitRequestWatch() override { ExitHandler::setCurrent(m_previous); }
    ExitRequestWatch(const ExitRequestWatch &) = delete;
    ExitRequestWatch &operator=(const ExitRequestWatch &) = delete;

    void exit(int code) override
    {
        m_requested = true;
        m_code = code;
        m_previous->exit(code);
    }
    bool requested() const { return m_requested; }
    int code() const { return m_code; }

private:
    ExitHandler *m_previous;
    bool m_requested = false;
    int m_code = 0;
};

// True for http and https addresses: the only addresses from a server or service that we let the
// desktop open.
bool isWebAddress(const QString &address);
