#include "urldownloader.h"

#include "shared/Pelmor_environment.h"
#include "shared/systemreason.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcessEnvironment>
#include <QSet>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <limits>
#include <vector>

namespace {

// A time as the boxes say it: whole seconds bare, a part of one after a point.
QString secondsText(qint64 ms)
{
    return QString::number(ms / 1000.0);
}

} // namespace

UrlDownloader::UrlDownloader(QObject *parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this)), m_stallTimer(new QTimer(this)),
      m_deadline(new QTimer(this))
{
    m_stallTimer->setSingleShot(true);
    connect(m_stallTimer, &QTimer::timeout, this, [this] {
        fail(&Outcome::stalled, QString::fromUtf8("ongar dátur komu í %1 sekund").arg(secondsText(m_stallMs)));
    });
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        fail(&Outcome::timedOut,
             QString::fromUtf8("niðurtøkan var ikki liðug innan %1 sekund").arg(secondsText(m_deadlineMs)));
    });
}

qint64 UrlDownloader::deadlineMsFor(qint64 bytes) const
{
    return m_graceMs + qMax<qint64>(0, bytes) / m_minRate * 1000 + (qMax<qint64>(0, bytes) % m_minRate) * 1000 / m_minRate;
}

void UrlDownloader::cancel()
{
    fail(&Outcome::cancelled, QString::fromUtf8("niðurtøkan varð steðgað"));
}

UrlDownloader::~UrlDownloader()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    delete m_file;
}

void UrlDownloader::start(const QUrl &url, const QString &fileName)
{
    m_outcome = Outcome{};
    delete m_file;
    m_file = new QFile(fileName);
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_outcome.writeFailed = true;
        m_outcome.errorText = QString::fromUtf8("ikki ber til at skriva %1: %2").arg(fileName, systemreason::inText(m_file->errorString()));
        delete m_file;
        m_file = nullptr;
        emit finished(m_outcome);
        return;
    }
    QNetworkRequest request(url);
    // Redirects of the server are followed, but never from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &UrlDownloader::onMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &UrlDownloader::onReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (m_reply)
            emit progress(received, total < 0 ? 0 : total);
    });
    connect(m_reply, &QNetworkReply::finished, this, &UrlDownloader::onFinished);
    m_stallTimer->start(m_stallMs);
    // Until a length is announced, the cap is what may come.
    m_clock.start();
    m_deadlineMs = deadlineMsFor(m_maxBytes);
    m_deadline->start(int(qMin<qint64>(m_deadlineMs, std::numeric_limits<int>::max())));
}

UrlDownloader::Outcome UrlDownloader::run(const QUrl &url, const QString &fileName)
{
    QEventLoop loop;
    Outcome result;
    bool done = false;
    auto c = connect(this, &UrlDownloader::finished, &loop, [&](const Outcome &o) {
        result = o;
        done = true;
        loop.quit();
    });
    start(url, fileName);
    if (!done)
        loop.exec();
    disconnect(c);
    return result;
}

void UrlDownloader::fail(bool Outcome::*flag, const QString &text)
{
    if (!m_reply || m_outcome.*flag)
        return;
    m_outcome.*flag = true;
    m_outcome.errorText = text;
    // abort() finishes the reply at once; onFinished reports the outcome.
    m_reply->abort();
}

void UrlDownloader::onMetaData()
{
    if (!m_reply)
        return;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (!length.isValid())
        return;
    if (length.toLongLong() > m_maxBytes) {
        fail(&Outcome::tooLarge, QString::fromUtf8("fílan er ov stór: servarin boðar frá %1 bytes, í mesta lagi %2")
                                     .arg(QString::number(length.toLongLong()), QString::number(m_maxBytes)));
        return;
    }
    // The deadline counts from the start: what has gone by already is not given again.
    const qint64 deadlineMs = deadlineMsFor(length.toLongLong());
    const qint64 left = deadlineMs - m_clock.elapsed();
    if (left < m_deadline->remainingTime()) {
        m_deadlineMs = deadlineMs;
        m_deadline->start(int(qMax<qint64>(0, left)));
    }
}

void UrlDownloader::onReadyRead()
{
    if (!m_reply || m_outcome.tooLarge || m_outcome.stalled || m_outcome.timedOut || m_outcome.cancelled)
        return;
    const QByteArray data = m_reply->readAll();
    if (data.isEmpty())
        return;
    m_stallTimer->start(m_stallMs);
    if (m_outcome.bytesWritten + data.size() > m_maxBytes) {
        fail(&Outcome::tooLarge, QString::fromUtf8("fílan er ov stór: fleiri enn %1 bytes komu").arg(m_maxBytes));
        return;
    }
    if (m_file && !m_outcome.writeFailed) {
        if (m_file->write(data) != data.size()) {
            m_outcome.writeFailed = true;
            m_outcome.errorText = systemreason::inText(m_file->errorString());
            m_reply->abort();
        } else {
            m_outcome.bytesWritten += data.size();
        }
    }
}

void UrlDownloader::onFinished()
{
    if (!m_reply)
        return;
    m_stallTimer->stop();
    m_deadline->stop();
    onReadyRead();
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    m_outcome.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    m_outcome.contentLength = length.isValid() ? length.toLongLong() : -1;
    if (reply->error() != QNetworkReply::NoError) {
        m_outcome.networkError = true;
        if (m_outcome.errorText.isEmpty())
            m_outcome.errorText = systemreason::inText(reply->errorString());
    }
    if (m_file) {
        if (!m_file->flush())
            m_outcome.writeFailed = true;
        m_file->close();
    }
    reply->deleteLater();
    emit finished(m_outcome);
}

namespace downloadcheck {

namespace {

// The user sees these after "the new version could not be downloaded": what a table or segment
// past the end means to him is only that the file is not whole.
QString notAProgram()
{
    return QString::fromUtf8("tað, ið kom, er ikki eitt forrit");
}

QString notWhole()
{
    return QString::fromUtf8("forritið, ið kom, er ikki heilt");
}

// Little- or big-endian fields of an ELF file of either class, read only inside the file.
class ElfReader
{
public:
    ElfReader(const uchar *data, quint64 size) : m_data(data), m_size(size)
    {
        m_wide = size > 4 && data[4] == 2;
        m_big = size > 5 && data[5] == 2;
    }
    bool inside(quint64 offset, quint64 length) const { return offset <= m_size && length <= m_size - offset; }
    quint64 u16(quint64 at) const { return inside(at, 2) ? (m_big ? qFromBigEndian<quint16>(m_data + at) : qFromLittleEndian<quint16>(m_data + at)) : 0; }
    quint64 u32(quint64 at) const { return inside(at, 4) ? (m_big ? qFromBigEndian<quint32>(m_data + at) : qFromLittleEndian<quint32>(m_data + at)) : 0; }
    quint64 u64(quint64 at) const { return inside(at, 8) ? (m_big ? qFromBigEndian<quint64>(m_data + at) : qFromLittleEndian<quint64>(m_data + at)) : 0; }
    // A word of the file's class: 8 bytes in 64-bit files, 4 in 32-bit ones.
    quint64 word(quint64 at64, quint64 at32) const { return m_wide ? u64(at64) : u32(at32); }
    bool wide() const { return m_wide; }

private:
    const uchar *m_data;
    quint64 m_size;
    bool m_wide;
    bool m_big;
};

// Checks a table of count entries of entrySize bytes at offset, then each entry's data.
QString tableInside(const ElfReader &elf, quint64 offset, quint64 count, quint64 entrySize,
                    quint64 minEntrySize, const std::function<QString(quint64 entry)> &eachEntry)
{
    if (count == 0)
        return {};
    if (entrySize < minEntrySize)
        return notWhole();
    if (count > (quint64(1) << 32) / entrySize || !elf.inside(offset, count * entrySize))
        return notWhole();
    for (quint64 i = 0; i < count; ++i) {
        const QString why = eachEntry(offset + i * entrySize);
        if (!why.isEmpty())
            return why;
    }
    return {};
}

} // namespace

QString elfTablesInside(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const quint64 size = quint64(file.size());
    if (size < 52 || file.peek(4) != QByteArray("\x7f" "ELF", 4))
        return notAProgram();
    const uchar *data = file.map(0, qint64(size));
    if (!data)
        return file.errorString();
    const ElfReader elf(data, size);
    if (elf.wide() && size < 64)
        return notAProgram();
    const quint64 type = elf.u16(16);
    if (type != 2 && type != 3) // executable or position-independent executable
        return notAProgram();
    const quint64 phoff = elf.word(32, 28), shoff = elf.word(40, 32);
    const quint64 phentsize = elf.u16(elf.wide() ? 54 : 42), phnum = elf.u16(elf.wide() ? 56 : 44);
    const quint64 shentsize = elf.u16(elf.wide() ? 58 : 46);
    quint64 shnum = elf.u16(elf.wide() ? 60 : 48);
    if (phnum == 0)
        return notAProgram();
    QString why = tableInside(elf, phoff, phnum, phentsize, elf.wide() ? 56 : 32, [&](quint64 at) {
        const quint64 offset = elf.word(at + 8, at + 4), length = elf.word(at + 32, at + 16);
        return elf.inside(offset, length) ? QString() : notWhole();
    });
    if (!why.isEmpty())
        return why;
    // Past 65279 sections the count stands in the first section's size field.
    if (shnum == 0 && shoff != 0)
        shnum = elf.inside(shoff, shentsize) ? elf.word(shoff + 32, shoff + 20) : 1;
    return tableInside(elf, shoff, shnum, shentsize, elf.wide() ? 64 : 40, [&](quint64 at) {
        const quint64 kind = elf.u32(at + 4);
        const quint64 offset = elf.word(at + 24, at + 16), length = elf.word(at + 32, at + 20);
        const bool holdsData = kind != 0 && kind != 8; // neither unused nor without bytes in the file
        return !holdsData || elf.inside(offset, length) ? QString()
                                                        : notWhole();
    });
}

namespace {

// Of the program's standard output only the first line is kept, and at most this much of it.
constexpr qsizetype VersionLineCap = 4096;
// What a program prints after its line is read and dropped up to this much; then the pipe closes
// and a program that goes on printing ends on the broken pipe.
constexpr qsizetype DrainCap = 64 * 1024;

// What the process that runs the check needs, made before fork: after it, in a program with
// threads, only async-signal-safe calls may run, so nothing is allocated there.
struct Launch
{
    const char *path;
    char *const *argv;
    char *const *envp;
    const char *folder;
    int output;     // the program's standard output
    int outputRead; // its other end, which only the caller holds
    int report;     // where the check's process reports the program's pid, then its wait status
    int reportRead;
    int null;   // /dev/null, for standard input and error
    pid_t caller; // the process that runs the check: the check's process lives no longer than it
};

struct Dirent64
{
    quint64 ino;
    qint64 off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

// The parent pid of a process by its pid text, from /proc/<pid>/stat; 0 when it cannot be read.
// Async-signal-safe.
pid_t parentOf(const char *pidText)
{
    char path[64] = "/proc/";
    size_t n = 6;
    for (const char *c = pidText; *c && n < sizeof path - 6; ++c)
        path[n++] = *c;
    for (const char *c = "/stat"; *c; ++c)
        path[n++] = *c;
    path[n] = 0;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char stat[512];
    const ssize_t got = ::read(fd, stat, sizeof stat - 1);
    ::close(fd);
    if (got <= 0)
        return 0;
    // "pid (name) S ppid ...": the name may hold anything, so the last ")" ends it.
    ssize_t at = got - 1;
    while (at > 0 && stat[at] != ')')
        --at;
    at += 4; // ") S "
    pid_t parent = 0;
    for (; at < got && stat[at] >= '0' && stat[at] <= '9'; ++at)
        parent = parent * 10 + (stat[at] - '0');
    return parent;
}

// Ends every process below the calling one and reaps them: the caller is the subreaper of what it
// started, so the processes that left their parent or their session (setsid) come back to it
// here. Bounded: a program that forks without end is killed a generation each round.
// Async-signal-safe.
void killDescendants()
{
    const pid_t self = ::getpid();
    const timespec pause{0, 1000000};
    for (int round = 0; round < 5000; ++round) {
        const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (proc >= 0) {
            alignas(8) char entries[8192];
            for (;;) {
                const long got = ::syscall(SYS_getdents64, proc, entries, sizeof entries);
                if (got <= 0)
                    break;
                for (long at = 0; at < got;) {
                    const auto *entry = reinterpret_cast<const Dirent64 *>(entries + at);
                    at += entry->reclen;
                    if (entry->name[0] < '1' || entry->name[0] > '9')
                        continue;
                    const char *name = entry->name;
                    pid_t pid = 0;
                    for (; *name >= '0' && *name <= '9'; ++name)
                        pid = pid * 10 + (*name - '0');
                    if (*name == 0 && parentOf(entry->name) == self)
                        ::kill(pid, SIGKILL);
                }
            }
            ::close(proc);
        }
        int status = 0;
        pid_t reaped;
        while ((reaped = ::waitpid(-1, &status, WNOHANG)) > 0) {
        }
        if (reaped < 0 && errno == ECHILD)
            return;
        ::nanosleep(&pause, nullptr);
    }
}

// The check's process: it makes itself the subreaper of what it starts, runs the program in the
// private folder and, once the program has ended (by itself or killed by the caller), ends
// everything the program left and reports the program's wait status.
[[noreturn]] void runCheck(const Launch &l)
{
    // Only the caller reads: a program that prints on must meet a closed pipe once it stops.
    ::close(l.outputRead);
    ::close(l.reportRead);
    // Ended with the caller, also one that is gone already (then we belong to another parent).
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != l.caller)
        ::_exit(1);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    const pid_t self = ::getpid();
    const pid_t program = ::fork();
    if (program == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != self)
            ::_exit(127);
        if (::chdir(l.folder) != 0 || ::dup2(l.null, 0) < 0 || ::dup2(l.output, 1) < 0 || ::dup2(l.null, 2) < 0)
            ::_exit(127);
        ::execve(l.path, l.argv, l.envp);
        ::_exit(127);
    }
    ::close(l.output);
    if (::write(l.report, &program, sizeof program) != sizeof program || program < 0)
        ::_exit(1);
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(-1, &status, 0);
        if (ended == program)
            break;
        if (ended < 0 && errno != EINTR) {
            status = -1;
            break;
        }
    }
    // Reported before the rest is ended: the caller then never signals a pid already reaped.
    const bool reported = ::write(l.report, &status, sizeof status) == sizeof status;
    killDescendants();
    ::_exit(reported ? 0 : 1);
}

// Reads what is there without waiting.
void setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// The children of this process, from /proc.
QSet<pid_t> ownChildren()
{
    QSet<pid_t> found;
    const pid_t self = ::getpid();
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid > 0 && *end == 0 && parentOf(entry->d_name) == self)
            found.insert(pid_t(pid));
    }
    ::closedir(proc);
    return found;
}

// Waits for the child to end, within the time, with the window live (but for the user's input);
// its wait status, or -1 when it did not end in time.
int reapWithin(pid_t child, const QDeadlineTimer &deadline)
{
    const timespec pause{0, 1000000};
    int status = 0;
    for (;;) {
        const pid_t got = ::waitpid(child, &status, WNOHANG);
        if (got == child)
            return status;
        if (got < 0 && errno != EINTR)
            return -1;
        if (deadline.hasExpired())
            return -1;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        ::nanosleep(&pause, nullptr);
    }
}

// While a check runs this process is the subreaper of what it starts: once the check's own
// process is gone, whatever the program left, also what left its session, comes to us. Each such
// child (any child that was not ours before the check) is ended and reaped, a generation a round,
// within the time. False when some were still coming when the time was up.
bool endWhatTheCheckLeft(const QSet<pid_t> &before, const QDeadlineTimer &deadline)
{
    for (;;) {
        QList<pid_t> left;
        for (pid_t pid : ownChildren())
            if (!before.contains(pid))
                left << pid;
        if (left.isEmpty())
            return true;
        for (pid_t pid : std::as_const(left))
            ::kill(pid, SIGKILL);
        for (pid_t pid : std::as_const(left))
            if (reapWithin(pid, deadline) == -1 && deadline.hasExpired())
                return false;
    }
}

} // namespace

QString runsWithVersionSwitch(const QString &fileName, const QString &programName, int timeoutMs,
                              const std::function<bool()> &cancelled)
{
    QFile::setPermissions(fileName, QFile::permissions(fileName) | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    // An empty folder of its own (mode 0700) as its working folder: nothing of ours lies within its
    // reach by a relative name, and what it writes there goes with the folder.
    QTemporaryDir folder;
    if (!folder.isValid())
        return QString::fromUtf8("nýggja forritið kundi ikki royndarkoyrast: %1").arg(folder.errorString());
    // Should the program open a window anyway, it opens none on the user's screen.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QByteArrayList envText;
    for (const QString &entry : environment.toStringList())
        envText << entry.toLocal8Bit();
    std::vector<char *> envp;
    for (QByteArray &entry : envText)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    QByteArray path = QFile::encodeName(fileName), versionSwitch(VersionSwitch);
    const QByteArray folderName = QFile::encodeName(folder.path());
    char *const argv[] = {path.data(), versionSwitch.data(), nullptr};

    int output[2], report[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
        return QString::fromUtf8("nýggja forritið byrjar ikki: %1").arg(systemreason::text(errno));
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ::close(output[0]);
        ::close(output[1]);
        return QString::fromUtf8("nýggja forritið byrjar ikki: %1").arg(systemreason::text(errno));
    }
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const Launch launch{path.constData(), argv,      envp.data(), folderName.constData(), output[1],
                        output[0],         report[1], report[0],   null,                   ::getpid()};
    // What the check leaves when its process is stopped or killed comes to us, not to pid 1.
    const QSet<pid_t> childrenBefore = ownChildren();
    int wasSubreaper = 0;
    ::prctl(PR_GET_CHILD_SUBREAPER, &wasSubreaper);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    const pid_t checker = ::fork();
    if (checker == 0)
        runCheck(launch);
    const int forkErrno = errno;
    ::close(output[1]);
    ::close(report[1]);
    if (null >= 0)
        ::close(null);
    if (checker < 0) {
        ::prctl(PR_SET_CHILD_SUBREAPER, wasSubreaper);
        ::close(output[0]);
        ::close(report[0]);
        return QString::fromUtf8("nýggja forritið byrjar ikki: %1").arg(systemreason::text(forkErrno));
    }
    setNonBlocking(output[0]);
    setNonBlocking(report[0]);

    // The window that waits stays live: the wait runs the event loop, and nothing after it waits
    // on the check's process without a deadline, whatever that process does.
    QByteArray line;
    bool lineDone = false;
    qsizetype drained = 0;
    int outputFd = output[0];
    auto closeOutput = [&] {
        if (outputFd >= 0)
            ::close(outputFd);
        outputFd = -1;
    };
    auto readOutput = [&] {
        char piece[4096];
        while (outputFd >= 0) {
            const ssize_t got = ::read(outputFd, piece, sizeof piece);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                if (got == 0)
                    closeOutput();
                return;
            }
            qsizetype used = 0;
            if (!lineDone) {
                const char *end = static_cast<const char *>(std::memchr(piece, '\n', size_t(got)));
                used = qMin<qsizetype>(end ? end - piece + 1 : got, VersionLineCap - line.size());
                line.append(piece, used);
                lineDone = end || line.size() >= VersionLineCap;
            }
            drained += got - used;
            if (drained > DrainCap)
                closeOutput();
        }
    };
    // The check's process reports the program's pid, then its wait status, and closes the pipe
    // when it ends.
    pid_t program = 0;
    int status = 0;
    bool statusKnown = false, reportClosed = false;
    QByteArray reported;
    auto readReport = [&] {
        char piece[16];
        while (!reportClosed) {
            const ssize_t got = ::read(report[0], piece, sizeof piece);
            if (got < 0 && errno == EINTR)
                continue;
            if (got == 0)
                reportClosed = true;
            if (got <= 0)
                return;
            reported.append(piece, got);
            if (program == 0 && reported.size() >= qsizetype(sizeof program))
                std::memcpy(&program, reported.constData(), sizeof program);
            if (!statusKnown && reported.size() >= qsizetype(sizeof program + sizeof status)) {
                std::memcpy(&status, reported.constData() + sizeof program, sizeof status);
                statusKnown = true;
            }
        }
    };

    QEventLoop loop;
    bool timedOut = false, stopped = false, checkerStopped = false, checkerReaped = false;
    int checkerStatus = -1;
    QSocketNotifier outputReady(output[0], QSocketNotifier::Read);
    QSocketNotifier reportReady(report[0], QSocketNotifier::Read);
    QObject::connect(&outputReady, &QSocketNotifier::activated, &loop, [&] {
        readOutput();
        if (outputFd < 0)
            outputReady.setEnabled(false);
    });
    QObject::connect(&reportReady, &QSocketNotifier::activated, &loop, [&] {
        readReport();
        if (reportClosed) {
            reportReady.setEnabled(false);
            loop.quit();
        }
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    // A check's process that the program stopped would never report: it is looked at as the
    // cancel is asked.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (cancelled && cancelled()) {
            stopped = true;
            loop.quit();
            return;
        }
        int st = 0;
        if (!checkerReaped && ::waitpid(checker, &st, WNOHANG | WUNTRACED) == checker) {
            if (WIFSTOPPED(st)) {
                checkerStopped = true;
                loop.quit();
            } else {
                checkerReaped = true;
                checkerStatus = st;
            }
        }
    });
    deadline.start(timeoutMs);
    look.start(50);
    loop.exec();
    deadline.stop();
    look.stop();
    outputReady.setEnabled(false);
    reportReady.setEnabled(false);
    // A loop ended from outside (the program ends) ends the check as a cancel does.
    if (!reportClosed && !timedOut && !checkerStopped)
        stopped = true;

    // Whatever is still running ends now: the check's process (also a stopped one), the program
    // with it (its parent-death signal), and what they left, which comes to us.
    const QDeadlineTimer endTime(2000);
    readReport();
    if (!checkerReaped) {
        if (!reportClosed)
            ::kill(checker, SIGKILL);
        checkerStatus = reapWithin(checker, endTime);
        checkerReaped = checkerStatus != -1;
    }
    const bool allEnded = checkerReaped && endWhatTheCheckLeft(childrenBefore, endTime);
    ::prctl(PR_SET_CHILD_SUBREAPER, wasSubreaper);
    if (!allEnded)
        qWarning("runsWithVersionSwitch: processes of the checked program did not end within the time");
    readOutput();
    closeOutput();
    ::close(report[0]);

    if (stopped)
        return QString::fromUtf8("royndin av nýggja forritinum varð steðgað");
    if (checkerStopped)
        return QString::fromUtf8("royndin av nýggja forritinum miseydnaðist: forritið steðgaði royndini");
    if (timedOut)
        return QString::fromUtf8("nýggja forritið svaraði ikki innan %1 sekund").arg(secondsText(timeoutMs));
    if (program <= 0 || (statusKnown && status == -1))
        return QString::fromUtf8("nýggja forritið byrjar ikki");
    // The check's process ends with 0 once it has reported and ended the rest; killed, it did not.
    if (!statusKnown || !WIFEXITED(checkerStatus) || WEXITSTATUS(checkerStatus) != 0)
        return QString::fromUtf8("royndin av nýggja forritinum miseydnaðist: forritið endaði royndina");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        return QString::fromUtf8("nýggja forritið byrjar ikki (kota 127)");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QString::fromUtf8("nýggja forritið feilaði (kota %1)")
            .arg(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    if (!IsVersionLineOf(line, programName)) {
        const QString said = QString::fromUtf8(line).trimmed().left(80);
        return said.isEmpty()
                   ? QString::fromUtf8("tað, ið kom, er ikki %1 (tað sigur einki um navn og útgávu)").arg(programName)
                   : QString::fromUtf8("tað, ið kom, er ikki %1, men sigur seg vera \"%2\"").arg(programName, said);
    }
    return {};
}

} // namespace downloadcheck
