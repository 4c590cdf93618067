#include "DataFolderLock.h"

#include "shared/apppaths.h"

#include <QDebug>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

bool RemoveDeadLockFile(const QString &path, qint64 graceMs)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return false;
    const qint64 age = info.lastModified().msecsTo(QDateTime::currentDateTime());
    if (qAbs(age) < graceMs)
        return false;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // QLockFile writes the holder's process id on the first line.
        bool ok = false;
        const qint64 pid = file.readLine(64).trimmed().toLongLong(&ok);
        if (ok && pid > 0)
            return false; // a holder is named: QLockFile itself checks whether it still runs
    }
    if (!QFile::remove(path))
        return false;
    qWarning().noquote() << QStringLiteral("Removed the lock file %1: it named no holder and was %2 s old")
                                .arg(QDir::toNativeSeparators(path)).arg(age / 1000);
    return true;
}

DataFolderLock::DataFolderLock(const QString &folder)
    : m_folder(folder.isEmpty() ? AppPaths::programFolder() : folder),
      m_path(QDir(m_folder).filePath(QStringLiteral("Ledgrin.lock"))),
      m_lock(std::make_unique<QLockFile>(m_path))
{
    // A live copy holds the lock for as long as it runs; only a dead one's lock is stale.
    m_lock->setStaleLockTime(0);
}

DataFolderLock::~DataFolderLock() = default;

bool DataFolderLock::tryLock()
{
    if (m_lock->isLocked())
        return true;
    RemoveDeadLockFile(m_path);
    return m_lock->tryLock(0);
}

bool DataFolderLock::isLocked() const
{
    return m_lock->isLocked();
}

QString DataFolderLock::errorText() const
{
    switch (m_lock->error()) {
    case QLockFile::NoError:
        return {};
    case QLockFile::LockFailedError: {
        qint64 pid = 0;
        QString host, app;
        if (!m_lock->getLockInfo(&pid, &host, &app))
            return QStringLiteral("Another Ledgrin is just starting with the data in %1. "
                                  "Only one copy may use this folder at a time; try again in a few seconds.")
                .arg(QDir::toNativeSeparators(m_folder));
        return QStringLiteral("Ledgrin is already running with the data in %1 (process %2 on %3). "
                              "Only one copy may use this folder at a time.")
            .arg(QDir::toNativeSeparators(m_folder)).arg(pid).arg(host);
    }
    case QLockFile::PermissionError:
        return QStringLiteral("The folder %1 cannot be written, so Ledgrin cannot keep its data there.")
            .arg(QDir::toNativeSeparators(m_folder));
    case QLockFile::UnknownError:
        break;
    }
    return QStringLiteral("The lock file %1 could not be made.").arg(QDir::toNativeSeparators(m_path));
}
