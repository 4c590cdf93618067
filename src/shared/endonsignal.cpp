#include "endonsignal.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The write end of the newest handler's pipe; the handler reads it once per signal.
std::atomic<int> signalPipe{-1};

extern "C" void writeSignalNumber(int signo)
{
    const int saved = errno;
    const int fd = signalPipe.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signo);
        // A full pipe loses only a repeat of a signal already waiting there.
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

EndOnSignal::EndOnSignal(std::function<void(int)> end, QObject *parent) : QObject(parent), m_end(std::move(end))
{
    if (::pipe2(m_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_fds[0] = m_fds[1] = -1;
        return;
    }
    m_previousFd = signalPipe.exchange(m_fds[1]);
    struct sigaction action {};
    action.sa_handler = writeSignalNumber;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < Signals.size(); ++i)
        ::sigaction(Signals[i], &action, &m_previous[i]);
    // A file past the file-size limit would end the program at once, mid-write, with a file begun
    // and nothing said; ignored, the write fails as on a full disk, and the save says so.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &m_previousFileSize);
    m_notifier = new QSocketNotifier(m_fds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EndOnSignal::readSignals);
}

EndOnSignal::~EndOnSignal()
{
    if (!m_notifier)
        return;
    for (std::size_t i = 0; i < Signals.size(); ++i)
        ::sigaction(Signals[i], &m_previous[i], nullptr);
    ::sigaction(SIGXFSZ, &m_previousFileSize, nullptr);
    signalPipe.store(m_previousFd);
    delete m_notifier;
    ::close(m_fds[0]);
    ::close(m_fds[1]);
}

void EndOnSignal::readSignals()
{
    unsigned char byte = 0;
    while (::read(m_fds[0], &byte, 1) == 1)
        if (m_end)
            m_end(byte);
}
