#include "safefile.h"

#include "systemreason.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>

#include <algorithm>
#include <mutex>
#include <vector>

#include <cerrno>
#include <cstring>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace safefile {

QString backupPath(const QString &path)
{
    return path + QStringLiteral(".bak");
}

bool diskFull(qint64 bytesAvailable, qint64 bytesNeeded, int systemErrno)
{
    if (systemErrno != 0)
        return systemErrno == ENOSPC;
    return bytesAvailable >= 0 && (bytesAvailable < NearlyFullBytes || bytesAvailable < bytesNeeded);
}

QString diskFullText(qint64 bytesAvailable)
{
    return QString::fromUtf8("diskurin er fullur (%1 KB eru leys)").arg(qMax<qint64>(bytesAvailable, 0) / 1024);
}

qint64 bytesAvailableAt(const QString &path)
{
    const QFileInfo info(path);
    QStorageInfo volume(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
    volume.refresh();
    return volume.isValid() ? volume.bytesAvailable() : -1;
}

QString writeErrorText(int fileError, const QString &systemText, int systemErrno, qint64 bytesAvailable,
                       qint64 bytesNeeded)
{
    // A reason in words (a failed open says "Permission denied" with no number) is not guessed over
    // from the room left.
    const bool saidInWords = !systemText.isEmpty() && systemText != QLatin1String("Unknown error");
    if (fileError == QFileDevice::ResourceError
        || (diskFull(bytesAvailable, bytesNeeded, systemErrno) && (systemErrno != 0 || !saidInWords)))
        return diskFullText(bytesAvailable);
    if (systemErrno == EDQUOT)
        return QString::fromUtf8("diskkvotan er brúkt upp");
    // The box says the reason in Faroese; the system's own words, where it has no Faroese for
    // them, go to the log.
    if (saidInWords && systemreason::knows(systemText))
        return systemreason::inText(systemText);
    if (systemErrno != 0 && systemreason::knows(systemErrno))
        return systemreason::text(systemErrno);
    if (saidInWords || systemErrno != 0)
        qWarning("%s", qPrintable(QStringLiteral("A write failed: %1")
                                      .arg(saidInWords ? systemText : QString::fromLocal8Bit(std::strerror(systemErrno)))));
    return QString::fromUtf8("fílan kundi ikki skrivast");
}

namespace {

// Why what stands at a path is not a file to read or replace; empty for a regular file.
QString notRegularText(mode_t mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return QStringLiteral("hetta er ein mappa, ikki ein fíla");
    if (S_ISFIFO(mode))
        return QStringLiteral("hetta er eitt rør (FIFO), ikki ein fíla");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("hetta er ein eind, ikki ein fíla");
    if (S_ISSOCK(mode))
        return QStringLiteral("hetta er ein sokkul, ikki ein fíla");
    return QStringLiteral("hetta er ikki ein vanlig fíla");
}

QString tooLargeText(qint64 maxBytes)
{
    const qint64 mb = qint64(1) << 20;
    const QString size = maxBytes >= mb ? QStringLiteral("%1 MB").arg(maxBytes / mb) : QStringLiteral("%1 bytes").arg(maxBytes);
    return QStringLiteral("fílan er størri enn %1 og verður ikki lisin").arg(size);
}

bool readFailure(const QString &path, const QString &why, QString *error, QString *reason)
{
    if (error)
        *error = QStringLiteral("%1 kundi ikki lesast: %2").arg(QFileInfo(path).absoluteFilePath(), systemreason::inText(why));
    if (reason)
        *reason = systemreason::inText(why);
    return false;
}

QString systemText(int systemErrno)
{
    return systemreason::text(systemErrno);
}

// Opens without blocking: a named pipe with no writer, or a device, would otherwise hold the
// caller in open() for good. The descriptor is checked with fstat, so what was checked is what is
// read, whatever is renamed over the path meanwhile.
int openRegular(const QString &path, int flags, mode_t mode, QString *why)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        // A named pipe without a reader or a folder opened for writing fails already here: the
        // reason is what stands there, not the system's word for the failed open.
        const int openErrno = errno;
        struct stat st {};
        if ((flags & O_NOFOLLOW) && ::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
            *why = QStringLiteral("hetta er ein tilvísing (symbolic link), ikki ein fíla");
            return -1;
        }
        const bool there = ::stat(name.constData(), &st) == 0;
        *why = there && !S_ISREG(st.st_mode) ? notRegularText(st.st_mode) : systemText(openErrno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = st.st_mode ? notRegularText(st.st_mode) : systemText(errno);
        ::close(fd);
        return -1;
    }
    // Reads and writes of a regular file do not block anyway; the flag is dropped so that nothing
    // later sees EAGAIN.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The new files of the writers under way, by their names on disk: a process that ends at once,
// its ending out of time, runs no destructor, and removeUnfinished takes them away instead. Never
// destroyed, for a thread that ends the process while statics go.
std::mutex &unfinishedLock()
{
    static auto *const lock = new std::mutex;
    return *lock;
}
std::vector<QByteArray> &unfinished()
{
    static auto *const names = new std::vector<QByteArray>;
    return *names;
}
void track(const QString &temp)
{
    const std::lock_guard lock(unfinishedLock());
    unfinished().push_back(QFile::encodeName(temp));
}
void untrack(const QString &temp)
{
    const QByteArray name = QFile::encodeName(temp);
    const std::lock_guard lock(unfinishedLock());
    auto &names = unfinished();
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
}

// The new file's name: the file's own with a random ending, in its folder. A name as long as the
// file system allows is shortened for it, so that the longest name a user may give is written too.
QString tempNameFor(const QString &target, quint32 random)
{
    const QString suffix = QStringLiteral(".tmp-%1").arg(QString::number(random, 16));
    const QString name = QFileInfo(target).fileName();
    QString base = name;
    while (!base.isEmpty() && QFile::encodeName(base + suffix).size() > NAME_MAX) {
        base.chop(1);
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
    }
    return target.left(target.size() - name.size()) + base + suffix;
}

} // namespace

// Writes straight to the new file's descriptor through a buffer of its own, so that the system's
// reason for a failed write (ENOSPC, EFBIG, EIO) is the one read right after the call that failed.
class Writer::Device : public QIODevice
{
public:
    Device(int fd, const QString &target) : m_fd(fd), m_target(target) { m_buffer.reserve(Piece); }
    ~Device() override { closeFd(); }
    bool isSequential() const override { return true; }
    int fd() const { return m_fd; }
    qint64 written() const { return m_written; }
    int writeErrno() const { return m_errno; }

    // Writes out what the buffer holds; false once any write has failed.
    bool drain()
    {
        for (qsizetype done = 0; m_errno == 0 && done < m_buffer.size();) {
            const ssize_t n = ::write(m_fd, m_buffer.constData() + done, size_t(m_buffer.size() - done));
            if (n > 0)
                done += n;
            else if (n == 0)
                m_errno = ENOSPC;
            else if (errno != EINTR)
                m_errno = errno;
        }
        m_buffer.clear();
        if (m_errno != 0)
            setErrorString(writeErrorText(QFileDevice::WriteError, QString(), m_errno, bytesAvailableAt(m_target), m_written));
        return m_errno == 0;
    }
    int closeFd()
    {
        int closeErrno = 0;
        if (m_fd >= 0 && ::close(m_fd) != 0 && errno != EINTR)
            closeErrno = errno;
        m_fd = -1;
        return closeErrno;
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override
    {
        if (m_errno != 0)
            return -1;
        m_buffer.append(data, qsizetype(len));
        m_written += len;
        if (m_buffer.size() >= Piece && !drain())
            return -1;
        return len;
    }

private:
    static constexpr qsizetype Piece = 64 * 1024;
    int m_fd;
    const QString m_target;
    int m_errno = 0;
    qint64 m_written = 0;
    QByteArray m_buffer;
};

Writer::Writer(const QString &path, AtLink links) : m_path(path), m_target(path), m_links(links) {}

Writer::~Writer()
{
    cancel();
}

QIODevice *Writer::device()
{
    return m_device;
}

bool Writer::fail(QString *reason, int systemErrno, const QString &why)
{
    // The room left is told as it is once the new file has gone, not while it holds the blocks it
    // took.
    const qint64 written = m_device ? m_device->written() : 0;
    cancel();
    if (reason)
        *reason = !why.isEmpty() ? why
                                 : writeErrorText(QFileDevice::WriteError, QString(), systemErrno, bytesAvailableAt(m_target), written);
    return false;
}

bool Writer::open(QString *reason)
{
    cancel();
    m_nameTaken = false;
    m_target = m_path;
    // The file a user's link leads to, through a chain of links (a link to nothing: the name it
    // gives); the new file is made in that file's folder, so that the rename stays on one volume.
    struct stat st {};
    bool exists = false;
    for (int hops = 0;; ++hops) {
        const QByteArray name = QFile::encodeName(m_target);
        if (::lstat(name.constData(), &st) != 0) {
            if (errno != ENOENT)
                return fail(reason, errno);
            break;
        }
        if (!S_ISLNK(st.st_mode) || m_links == AtLink::Replace) {
            exists = !S_ISLNK(st.st_mode);
            break;
        }
        if (hops >= 40)
            return fail(reason, ELOOP);
        char to[4096];
        const ssize_t n = ::readlink(name.constData(), to, sizeof to - 1);
        if (n < 0)
            return fail(reason, errno);
        const QString leadsTo = QFile::decodeName(QByteArray(to, n));
        m_target = QDir::isAbsolutePath(leadsTo) ? leadsTo : QFileInfo(m_target).dir().filePath(leadsTo);
    }
    if (exists && !S_ISREG(st.st_mode))
        return fail(reason, 0, notRegularText(st.st_mode));
    // A file the user has made read-only keeps what it holds.
    if (exists && m_links == AtLink::WriteThrough && ::access(QFile::encodeName(m_target).constData(), W_OK) != 0)
        return fail(reason, errno);
    for (int tries = 0; tries < 100; ++tries) {
        const QString temp = tempNameFor(m_target, QRandomGenerator::global()->generate());
        // Nobody else may read the new file before it has the old one's permissions.
        const int fd = ::open(QFile::encodeName(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return fail(reason, errno);
        m_temp = temp;
        track(m_temp);
        m_device = new Device(fd, m_target);
        m_device->open(QIODevice::WriteOnly);
        // The file stays its owner's: one saved by the program run as root (from sudo) would
        // otherwise be root's, and its user could no longer read it. Only root may give a file
        // away (anyone may give it a group he is in); where it is refused, the new file is the
        // writer's, as it always was. The permissions come after: a change of owner clears some.
        if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
            [[maybe_unused]] const int owned = ::fchown(fd, st.st_uid, st.st_gid);
        }
        if (exists && ::fchmod(fd, st.st_mode & 07777) != 0)
            return fail(reason, errno);
        return true;
    }
    return fail(reason, EEXIST);
}

bool Writer::onDisk(QString *reason)
{
    if (!m_device)
        return fail(reason, 0, QString::fromUtf8("fílan varð ikki opnað"));
    if (m_onDisk)
        return true;
    if (!m_device->drain())
        return fail(reason, m_device->writeErrno());
    // The sync is where a file system that sets its blocks aside late (or over a network) says
    // that the bytes do not fit. Where it cannot sync at all there is nothing to wait for.
    if (::fsync(m_device->fd()) != 0 && errno != EINVAL && errno != ENOTSUP)
        return fail(reason, errno);
    if (const int closeErrno = m_device->closeFd())
        return fail(reason, closeErrno);
    m_onDisk = true;
    return true;
}

bool Writer::finish(QString *reason)
{
    if (!onDisk(reason))
        return false;
    if (::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_target).constData()) != 0)
        return fail(reason, errno);
    untrack(m_temp);
    m_temp.clear();
    cancel();
    return true;
}

bool Writer::finishUnder(const QString &name, QString *reason)
{
    m_nameTaken = false;
    if (!onDisk(reason))
        return false;
    const QString path = QFileInfo(m_target).dir().filePath(name);
    QString why;
    int renameErrno = 0;
    if (!renameNoReplace(m_temp, path, &why, &renameErrno)) {
        m_nameTaken = renameErrno == EEXIST;
        if (m_nameTaken) {
            if (reason)
                *reason = why;
            return false;
        }
        return fail(reason, renameErrno);
    }
    m_target = path;
    untrack(m_temp);
    m_temp.clear();
    cancel();
    return true;
}

void Writer::cancel()
{
    delete m_device;
    m_device = nullptr;
    m_onDisk = false;
    if (!m_temp.isEmpty()) {
        ::unlink(QFile::encodeName(m_temp).constData());
        untrack(m_temp);
    }
    m_temp.clear();
}

void removeUnfinished()
{
    const std::lock_guard lock(unfinishedLock());
    for (const QByteArray &name : unfinished())
        ::unlink(name.constData());
    unfinished().clear();
}

bool write(const QString &path, const QByteArray &bytes, QString *reason, AtLink links)
{
    Writer out(path, links);
    if (!out.open(reason))
        return false;
    out.device()->write(bytes);
    return out.finish(reason);
}

bool renameNoReplace(const QString &from, const QString &to, QString *reason, int *systemErrno)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // A file system without the no-replace rename: a second name (which never replaces either),
    // then the first one dropped. Folders take no second name; they are refused.
    if ((errno == EINVAL || errno == ENOSYS) && ::link(source.constData(), target.constData()) == 0) {
        if (::unlink(source.constData()) == 0)
            return true;
        // Both names would be one file: the new one goes again, and the reason is the unlink's.
        const int unlinkErrno = errno;
        ::unlink(target.constData());
        errno = unlinkErrno;
    }
    if (systemErrno)
        *systemErrno = errno;
    if (reason)
        *reason = systemreason::text(errno);
    return false;
}

bool save(const QString &path, const QByteArray &bytes, QString *error, bool keepBackup)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = QString::fromUtf8("%1 kundi ikki goymast: %2").arg(QFileInfo(path).absoluteFilePath(), systemreason::inText(why));
        return false;
    };
    // The new file first: what stands at the name is checked before anything is kept of it.
    Writer out(path, AtLink::WriteThrough);
    QString reason;
    if (!out.open(&reason))
        return fail(reason);
    // The backup stays beside the name the program knows, where a restore looks for it.
    const QString bak = backupPath(path);
    if (keepBackup && QFileInfo::exists(out.target())) {
        const QString bakTmp = bak + QStringLiteral(".tmp");
        QFile::remove(bakTmp);
        // The backup is the old file under a second name (a hard link): nothing is copied, and since
        // the new content goes to a new file renamed over the old name, the backup's bytes are never
        // written again. Where the file system has no links, the old bytes are copied (by hand
        // rather than with QFile::copy, which reports a failed write without its reason).
        // The link is made to the file itself (the symbolic link followed): a link to a symbolic link
        // would be a second symbolic link, showing the new content once the save is done.
        const QByteArray from = QFile::encodeName(path), tmp = QFile::encodeName(bakTmp);
        if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, tmp.constData(), AT_SYMLINK_FOLLOW) != 0) {
            // What stands at path now may not be what was checked above.
            const Loaded old = load(path);
            if (!old)
                return fail(QString::fromUtf8("fílan kundi ikki lesast til trygdaravrit (%1)").arg(old.reason));
            QString why;
            if (!write(bakTmp, old.bytes, &why, AtLink::Replace))
                return fail(QString::fromUtf8("trygdaravritið kundi ikki skrivast (%1)").arg(why));
        }
        QFile::remove(bak);
        if (!QFile::rename(bakTmp, bak))
            return fail(QString::fromUtf8("trygdaravritið kundi ikki skrivast"));
    }
    out.device()->write(bytes);
    if (!out.finish(&reason))
        return fail(reason);
    return true;
}

Loaded load(const QString &path, qint64 maxBytes, Links links)
{
    Loaded result;
    auto fail = [&](const QString &why) {
        readFailure(path, why, &result.error, &result.reason);
        return result;
    };
    QString why;
    const int fd = openRegular(path, O_RDONLY | (links == Links::Refuse ? O_NOFOLLOW : 0), 0, &why);
    if (fd < 0)
        return fail(why);
    QFile in;
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(in.errorString());
    }
    if (in.size() > maxBytes)
        return fail(tooLargeText(maxBytes));
    // Read in pieces, not with read(cap): that would set aside a buffer of the whole cap for every
    // small file. A file that grows past the cap while it is read is caught all the same.
    QByteArray read;
    read.reserve(in.size());
    char piece[64 * 1024];
    for (;;) {
        const qint64 n = in.read(piece, sizeof piece);
        if (n < 0)
            return fail(in.errorString());
        if (n == 0)
            break;
        if (read.size() + n > maxBytes)
            return fail(tooLargeText(maxBytes));
        read.append(piece, n);
    }
    result.bytes = std::move(read);
    return result;
}

bool load(const QString &path, QByteArray *bytes, QString *error, qint64 maxBytes, QString *reason)
{
    Loaded loaded = load(path, maxBytes);
    if (!loaded) {
        if (error)
            *error = loaded.error;
        if (reason)
            *reason = loaded.reason;
        return false;
    }
    *bytes = std::move(loaded.bytes);
    return true;
}

bool regularOrAbsent(const QString &path, QString *error, qint64 maxBytes, QString *reason)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        // Taken before QFileInfo, whose calls may set errno anew.
        const int statErrno = errno;
        if (statErrno == ENOENT && !QFileInfo(path).isSymLink())
            return true;
        return readFailure(path, systemText(statErrno), error, reason);
    }
    QString why = notRegularText(st.st_mode);
    if (why.isEmpty() && st.st_size > maxBytes)
        why = tooLargeText(maxBytes);
    return why.isEmpty() || readFailure(path, why, error, reason);
}

bool nothingBehind(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT;
}

QString whyNotRegularOrAbsent(const QString &path, qint64 maxBytes)
{
    QString reason;
    regularOrAbsent(path, nullptr, maxBytes, &reason);
    return reason;
}

bool openForAppend(QFile *file, const QString &path, QString *error)
{
    QString why;
    const int fd = openRegular(path, O_WRONLY | O_APPEND | O_CREAT, 0644, &why);
    if (fd >= 0 && file->open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle))
        return true;
    if (fd >= 0) {
        why = file->errorString();
        ::close(fd);
    }
    if (error)
        *error = QStringLiteral("%1 kundi ikki opnast at skriva í: %2").arg(QFileInfo(path).absoluteFilePath(), why);
    return false;
}

} // namespace safefile
