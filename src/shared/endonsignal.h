#pragma once
// SIGTERM, SIGINT, SIGHUP and SIGQUIT (a session's logout, a shutdown, Ctrl+C or Ctrl+\ in a
// terminal, a closed terminal or session) end a program through its own ending routine, as the
// main window's close does, rather than at once: Bidmoor's purchase log's last try, its held file
// and the log lines, Ledgrin's saves, must happen whatever ends the program. The handler itself
// only writes the signal's number into a pipe (async-signal-safe); the routine runs from the event
// loop when the pipe's notifier fires, in whatever loop runs then (a modal window's too).
// SIGXFSZ is ignored meanwhile: a write past the file-size limit then fails as on a full disk,
// and the program's saves report it, rather than the program ending mid-write.
#include <QObject>

#include <array>
#include <csignal>
#include <functional>

class QSocketNotifier;

class EndOnSignal : public QObject
{
public:
    // The signals that end a program through its ending routine.
    static constexpr std::array<int, 4> Signals{SIGTERM, SIGINT, SIGHUP, SIGQUIT};

    // end is called on this object's thread with the signal's number, once per signal.
    explicit EndOnSignal(std::function<void(int)> end, QObject *parent = nullptr);
    // The handlers that were there before come back.
    ~EndOnSignal() override;
    EndOnSignal(const EndOnSignal &) = delete;
    EndOnSignal &operator=(const EndOnSignal &) = delete;

private:
    void readSignals();

    std::function<void(int)> m_end;
    int m_fds[2] = {-1, -1};
    int m_previousFd = -1;
    std::array<struct sigaction, Signals.size()> m_previous {};
    struct sigaction m_previousFileSize {};
    QSocketNotifier *m_notifier = nullptr;
};
