#include "DataFolderLock.h"

#include "shared/apppaths.h"

#include <QDir>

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
    return m_lock->isLocked() || m_lock->tryLock(0);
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
        m_lock->getLockInfo(&pid, &host, &app);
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
