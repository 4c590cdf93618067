#pragma once
// SIGTERM, SIGINT, SIGHUP and SIGQUIT (a session's logout, a shutdown, Ctrl+C or Ctrl+\ in a
// terminal, a closed terminal or session) end a program through its own ending routine, as the
// main window's close does, rather than at once: Bidmoor's purchase log's last try, its held file
// and the log lines, Ledgrin's saves, must happen whatever ends the program. The handler itself
// only writes the signal's number into two pipes (async-signal-safe): the routine runs from the
// event loop when the first pipe's notifier fires, in whatever loop runs then (a modal window's
// too); a watch on a thread of its own reads the second.
//
// The ending routine runs on the user-interface thread, so long work there would hold it back,
// and a session manager kills a program a few seconds after its signal. The watch does not wait
// for that: when the process has not ended GraceMs after the first signal, it calls the last
// resort (on a thread of its own, given LastResortMs) and then ends the process with _exit and the
// signal's conventional status, 128 + its number, whatever the user-interface thread is doing.
//
// One object per process, made at the first install() and kept until the process exits: the
// handlers stay while the program tears its parts down, so a second signal during the ending is
// taken by the same handler (it ends nothing the first has not) rather than by the default action.
// SIGXFSZ is ignored from then on: a write past a file-size limit fails with EFBIG, as one on a
// full disk fails, and is handled as that is, rather than killing the program with the data it was
// writing.
#include <array>
#include <csignal>
#include <functional>

class EndOnSignal
{
public:
    // The signals that end a program through its ending routine.
    static constexpr std::array<int, 4> Signals{SIGTERM, SIGINT, SIGHUP, SIGQUIT};
    // How long the program's own ending has after the first signal, and then the last resort.
    // Together under the five seconds a session manager waits.
    static constexpr int GraceMs = 3300;
    static constexpr int LastResortMs = 1200;

    // The process's one: the handlers set and the watch started at the first call (on the thread
    // that runs the event loop, with the application made).
    static EndOnSignal &install();

    // end is called on the event loop's thread with the signal's number, once per signal; nothing
    // is called while none is set (a program that is tearing itself down).
    void setEnd(std::function<void(int)> end);
    // Called on a thread of its own when the process has not ended GraceMs after the first signal,
    // with the milliseconds it has; it must not wait on the user-interface thread. Taking it away
    // (an empty one) waits until a call under way has returned, so what it refers to may go then.
    void setLastResort(std::function<void(int msec)> lastResort);

    EndOnSignal(const EndOnSignal &) = delete;
    EndOnSignal &operator=(const EndOnSignal &) = delete;

private:
    EndOnSignal();
    ~EndOnSignal() = delete;
    void readSignals();
    void watch();

    struct State;
    State *m_state;
};
