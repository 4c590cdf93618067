#include "safefile.h"

#include "systemreason.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>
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

bool commit(QSaveFile &out, QString *reason)
{
    // errno is read right after the call that failed: the file layer's own text for a failed write
    // is often only "Unknown error".
    errno = 0;
    bool done = out.error() == QFileDevice::NoError && out.flush();
    int systemErrno = errno;
    // The sync is where a file system that sets its blocks aside late (or over a network) says
    // that the bytes do not fit. Where it cannot sync at all there is nothing to wait for.
    if (done && ::fsync(out.handle()) != 0 && errno != EINVAL && errno != ENOTSUP) {
        systemErrno = errno;
        done = false;
    }
    if (done) {
        errno = 0;
        if (out.commit())
            return true;
        systemErrno = errno;
    }
    // Read before cancelling, which puts its own words in the error.
    if (reason)
        *reason = writeErrorText(out.error(), out.errorString(), systemErrno, bytesAvailableAt(out.fileName()), out.pos());
    // The temporary file goes with the cancelled save; the file stays as it was.
    if (!done)
        out.cancelWriting();
    return false;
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

} // namespace

bool save(const QString &path, const QByteArray &bytes, QString *error, bool keepBackup)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = QString::fromUtf8("%1 kundi ikki goymast: %2").arg(QFileInfo(path).absoluteFilePath(), systemreason::inText(why));
        return false;
    };
    // errno is read right after the call that failed: the file layer's own text for a failed write
    // is often only "Unknown error".
    auto why = [&](const QFileDevice &device, int systemErrno, qint64 needed) {
        return writeErrorText(device.error(), device.errorString(), systemErrno, bytesAvailableAt(path), needed);
    };
    // The backup stays beside the name the program knows, where a restore looks for it.
    const QString bak = backupPath(path);
    struct stat st {};
    const bool exists = ::stat(QFile::encodeName(path).constData(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return fail(notRegularText(st.st_mode));
    if (keepBackup && exists) {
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
            const QByteArray &previous = old.bytes;
            QFile copy(bakTmp);
            if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return fail(QString::fromUtf8("trygdaravritið kundi ikki skrivast (%1)").arg(copy.errorString()));
            errno = 0;
            if (copy.write(previous) != previous.size() || !copy.flush()) {
                const QString reason = why(copy, errno, previous.size());
                copy.close();
                QFile::remove(bakTmp);
                return fail(QString::fromUtf8("trygdaravritið kundi ikki skrivast (%1)").arg(reason));
            }
            copy.close();
        }
        QFile::remove(bak);
        if (!QFile::rename(bakTmp, bak))
            return fail(QString::fromUtf8("trygdaravritið kundi ikki skrivast"));
    }
    // QSaveFile writes the file a symbolic link points to, through a chain of links and for a link
    // to nothing too, so the link stays a link.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return fail(out.errorString());
    errno = 0;
    if (out.write(bytes) != bytes.size()) {
        const QString reason = why(out, errno, bytes.size());
        out.cancelWriting();
        return fail(reason);
    }
    QString reason;
    if (!commit(out, &reason))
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
