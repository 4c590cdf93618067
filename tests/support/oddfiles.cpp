/*
 * Creates and checks the non-regular things that tests put where a file is expected, and runs a
 * thread that releases readers stuck on named pipes. make creates each kind with one POSIX call,
 * or a sparse file through QFile::resize. stillThere re-examines the path with lstat, so a link is
 * judged as itself rather than by its target. PipeWatch's thread shares m_stop with the destructor
 * under m_mutex.
 */
#include "oddfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oddfiles {

namespace {

const char *const Device = "/dev/zero";

} // namespace

const char *name(Kind kind)
{
    switch (kind) {
    case Kind::Pipe: return "named pipe";
    case Kind::Folder: return "folder";
    case Kind::DeviceLink: return "link to /dev/zero";
    case Kind::PastCap: return "file past the size cap";
    }
    return "";
}

QString reasonWord(Kind kind)
{
    switch (kind) {
    case Kind::Pipe: return QString::fromUtf8("rør");
    case Kind::Folder: return QStringLiteral("mappa");
    case Kind::DeviceLink: return QStringLiteral("eind");
    case Kind::PastCap: return QString::fromUtf8("størri enn");
    }
    return {};
}

bool make(Kind kind, const QString &path, QString *error, qint64 pastCapSize)
{
    const QByteArray name = QFile::encodeName(path);
    // fail reads errno when it is called, so it must run straight after the failing call. It
    // always returns false, which lets it close each || chain.
    auto fail = [&](const char *what) {
        *error = QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(what), path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    };
    switch (kind) {
    case Kind::Pipe:
        return ::mkfifo(name.constData(), 0644) == 0 || fail("mkfifo");
    case Kind::Folder:
        return ::mkdir(name.constData(), 0755) == 0 || fail("mkdir");
    case Kind::DeviceLink:
        return ::symlink(Device, name.constData()) == 0 || fail("symlink");
    case Kind::PastCap: {
        QFile file(path);
        // NewOnly makes open fail if anything already stands at path. resize extends the file
        // without writing data, so the file is sparse.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || !file.resize(pastCapSize)) {
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
            return false;
        }
        return true;
    }
    }
    return false;
}

bool stillThere(Kind kind, const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    switch (kind) {
    case Kind::Pipe: return S_ISFIFO(st.st_mode);
    case Kind::Folder: return S_ISDIR(st.st_mode);
    case Kind::DeviceLink: return S_ISLNK(st.st_mode) && QFileInfo(path).symLinkTarget() == QLatin1String(Device);
    // This compares against the constant PastCapSize, not the size given to make, so a file made
    // with another pastCapSize reports false.
    case Kind::PastCap: return S_ISREG(st.st_mode) && st.st_size == PastCapSize;
    }
    return false;
}

} // namespace oddfiles

PipeWatch::PipeWatch(QStringList pipes, int afterMs) : m_pipes(std::move(pipes))
{
    m_thread = std::thread([this, afterMs] {
        std::unique_lock<std::mutex> lock(m_mutex);
        // With the predicate, wait_for returns true if m_stop is set within afterMs, so a
        // destructor that runs early ends the thread before it opens any pipe.
        if (m_wake.wait_for(lock, std::chrono::milliseconds(afterMs), [this] { return m_stop; }))
            return;
        // Each blocked opening of a pipe ends when a writer comes; a reader may open it again, so
        // the writers come until the test ends.
        m_fired = true;
        while (!m_stop) {
            for (const QString &pipe : std::as_const(m_pipes)) {
                // With O_NONBLOCK, opening a FIFO for writing fails with ENXIO instead of blocking
                // when no reader is waiting, so only a waiting reader is released. The mutex stays
                // held and is released only inside wait_for.
                const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
            }
            m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_stop; });
        }
    });
}

PipeWatch::~PipeWatch()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // m_stop is set under the mutex before the notify, so the thread's predicate cannot miss
        // it. The join then waits for at most one pass over the pipes.
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}
