#include "safefile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace safefile {

QString backupPath(const QString &path)
{
    return path + QStringLiteral(".bak");
}

QString writeErrorText(int fileError, const QString &systemText, int systemErrno, qint64 bytesAvailable,
                       qint64 bytesNeeded)
{
    const bool noRoom = bytesAvailable >= 0 && bytesAvailable < bytesNeeded;
    if (systemErrno == ENOSPC || fileError == QFileDevice::ResourceError || noRoom)
        return QString::fromUtf8("diskurin er fullur (%1 bytes krevjast, %2 eru leys)")
            .arg(bytesNeeded)
            .arg(qMax<qint64>(bytesAvailable, 0));
    if (systemErrno == EDQUOT)
        return QString::fromUtf8("diskkvotan er brúkt upp");
    if (!systemText.isEmpty() && systemText != QLatin1String("Unknown error"))
        return systemText;
    if (systemErrno != 0)
        return QString::fromLocal8Bit(std::strerror(systemErrno));
    return QString::fromUtf8("fílan kundi ikki skrivast");
}

namespace {

qint64 freeBytesFor(const QString &path)
{
    QStorageInfo volume(QFileInfo(path).absolutePath());
    volume.refresh();
    return volume.isValid() ? volume.bytesAvailable() : -1;
}

} // namespace

bool save(const QString &path, const QByteArray &bytes, QString *error, bool keepBackup)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = QString::fromUtf8("%1 kundi ikki goymast: %2").arg(QFileInfo(path).absoluteFilePath(), why);
        return false;
    };
    // errno is read right after the call that failed: the file layer's own text for a failed write
    // is often only "Unknown error".
    auto why = [&](const QFileDevice &device, int systemErrno, qint64 needed) {
        return writeErrorText(device.error(), device.errorString(), systemErrno, freeBytesFor(path), needed);
    };
    if (keepBackup && QFile::exists(path)) {
        const QString bak = backupPath(path);
        const QString bakTmp = bak + QStringLiteral(".tmp");
        QFile::remove(bakTmp);
        // The backup is the old file under a second name (a hard link): nothing is copied, and since
        // the new content goes to a new file renamed over the old name, the backup's bytes are never
        // written again. Where the file system has no links, the old bytes are copied (by hand
        // rather than with QFile::copy, which reports a failed write without its reason).
        const QByteArray from = QFile::encodeName(path), tmp = QFile::encodeName(bakTmp);
        if (::link(from.constData(), tmp.constData()) != 0) {
            QFile source(path);
            if (!source.open(QIODevice::ReadOnly))
                return fail(QString::fromUtf8("fílan kundi ikki lesast til trygdaravrit (%1)").arg(source.errorString()));
            const QByteArray previous = source.readAll();
            source.close();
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
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return fail(out.errorString());
    errno = 0;
    if (out.write(bytes) != bytes.size()) {
        const QString reason = why(out, errno, bytes.size());
        out.cancelWriting();
        return fail(reason);
    }
    errno = 0;
    if (!out.commit())
        return fail(why(out, errno, bytes.size()));
    return true;
}

bool load(const QString &path, QByteArray *bytes, QString *error)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Could not read %1: %2").arg(QFileInfo(path).absoluteFilePath(), in.errorString());
        return false;
    }
    *bytes = in.readAll();
    return true;
}

} // namespace safefile
