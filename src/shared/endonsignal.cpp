#include "endonsignal.h"

#include "safefile.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

// The write ends of the two pipes; the handler writes each signal's number into both.
std::atomic<int> loopPipe{-1};
std::atomic<int> watchPipe{-1};

extern "C" void writeSignalNumber(int signo)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    // A full pipe loses only a repeat of a signal already waiting there.
    for (const int fd : {loopPipe.load(), watchPipe.load()})
        if (fd >= 0)
            [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    errno = saved;
}

bool makePipe(int fds[2], bool readBlocks)
{
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        fds[0] = fds[1] = -1;
        return false;
    }
    if (readBlocks)
        ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) & ~O_NONBLOCK);
    return true;
}

} // namespace

struct EndOnSignal::State
{
    int loopFds[2] = {-1, -1};
    int watchFds[2] = {-1, -1};
    QSocketNotifier *notifier = nullptr;
    std::mutex endMutex;
    std::function<void(int)> end;
    // Held while the last resort runs, so that taking it away waits for it.
    std::mutex lastResortMutex;
    std::function<void(int)> lastResort;
};

EndOnSignal &EndOnSignal::install()
{
    // Never destroyed: the handlers and the watch serve until the process exits.
    static EndOnSignal *const one = new EndOnSignal;
    return *one;
}

EndOnSignal::EndOnSignal() : m_state(new State)
{
    std::signal(SIGXFSZ, SIG_IGN);
    if (makePipe(m_state->loopFds, false)) {
        loopPipe.store(m_state->loopFds[1]);
        m_state->notifier = new QSocketNotifier(m_state->loopFds[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(m_state->notifier, &QSocketNotifier::activated, m_state->notifier, [this] { readSignals(); });
    }
    if (makePipe(m_state->watchFds, true)) {
        watchPipe.store(m_state->watchFds[1]);
        // The signals go to the other threads: the watch's waits are never cut short by one.
        sigset_t ending, before;
        sigemptyset(&ending);
        for (const int signo : Signals)
            sigaddset(&ending, signo);
        ::pthread_sigmask(SIG_BLOCK, &ending, &before);
        std::thread([this] { watch(); }).detach();
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    struct sigaction action {};
    action.sa_handler = writeSignalNumber;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signo : Signals)
        ::sigaction(signo, &action, nullptr);
}

void EndOnSignal::setEnd(std::function<void(int)> end)
{
    const std::lock_guard lock(m_state->endMutex);
    m_state->end = std::move(end);
}

void EndOnSignal::setLastResort(std::function<void(int)> lastResort)
{
    const std::lock_guard lock(m_state->lastResortMutex);
    m_state->lastResort = std::move(lastResort);
}

void EndOnSignal::readSignals()
{
    unsigned char byte = 0;
    while (::read(m_state->loopFds[0], &byte, 1) == 1) {
        std::function<void(int)> end;
        {
            const std::lock_guard lock(m_state->endMutex);
            end = m_state->end;
        }
        if (end)
            end(byte);
    }
}

void EndOnSignal::watch()
{
    unsigned char byte = 0;
    for (;;) {
        const ssize_t n = ::read(m_state->watchFds[0], &byte, 1);
        if (n == 1)
            break;
        if (n == 0 || errno != EINTR)
            return;
    }
    const int signo = byte;
    // The program's own ending ends the process meanwhile; later signals change nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(GraceMs));
    std::fprintf(stderr, "Signal %d: the ending did not finish in %d ms; the program ends now\n", signo, GraceMs);
    std::fflush(stderr);

    // The last resort on a thread of its own, so that one that overruns its time ends with the
    // process rather than keeping it.
    struct Done
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    State *state = m_state;
    std::thread([state, done] {
        {
            const std::lock_guard lock(state->lastResortMutex);
            if (state->lastResort)
                state->lastResort(LastResortMs);
        }
        const std::lock_guard lock(done->mutex);
        done->done = true;
        done->changed.notify_all();
    }).detach();
    {
        std::unique_lock lock(done->mutex);
        done->changed.wait_for(lock, std::chrono::milliseconds(LastResortMs), [&] { return done->done; });
    }
    std::fflush(stderr);
    // A save cut short here leaves the file as it stood; its new file half written goes too.
    safefile::removeUnfinished();
    ::_exit(128 + signo);
}
