#include "DataFolderLock.h"

#include "shared/apppaths.h"
#include "shared/safefile.h"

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
                                .arg(QDir::toNativeSeparators(path), QString::number(age / 1000));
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

QString PrepareLockFile(const QString &path)
{
    if (const QString why = safefile::whyNotRegularOrAbsent(path); !why.isEmpty())
        return why;
    RemoveDeadLockFile(path);
    return {};
}

bool DataFolderLock::tryLock()
{
    if (m_lock->isLocked())
        return true;
    m_unusable = PrepareLockFile(m_path);
    return m_unusable.isEmpty() && m_lock->tryLock(0);
}

bool DataFolderLock::isLocked() const
{
    return m_lock->isLocked();
}

// The user reads these in Ledgrin's error box, so they speak Faroese as the rest of the program does;
// the folder and the process that holds it stay in, so the user can find the other copy.
QString DataFolderLock::errorText() const
{
    if (!m_unusable.isEmpty())
        return QString::fromUtf8("Lásfílan %1 kann ikki nýtast: %2\nFlyt hana úr mappuni og byrja Ledgrin aftur.")
            .arg(QDir::toNativeSeparators(m_path), m_unusable);
    switch (m_lock->error()) {
    case QLockFile::NoError:
        return {};
    case QLockFile::LockFailedError: {
        qint64 pid = 0;
        QString host, app;
        if (!m_lock->getLockInfo(&pid, &host, &app))
            return QStringLiteral("Ein annar Ledgrin er júst við at byrja við dátunum í %1. "
                                  "Bert eitt eintak kann nýta hesa mappuna í senn; royn aftur um nøkur sekund.")
                .arg(QDir::toNativeSeparators(m_folder));
        return QStringLiteral("Ledgrin koyrir longu við dátunum í %1 (prosess %2 á %3). "
                              "Bert eitt eintak kann nýta hesa mappuna í senn.")
            .arg(QDir::toNativeSeparators(m_folder), QString::number(pid), host);
    }
    case QLockFile::PermissionError:
        return QStringLiteral("Ikki ber til at skriva í mappuna %1, so Ledgrin kann ikki goyma dátur sínar har.")
            .arg(QDir::toNativeSeparators(m_folder));
    case QLockFile::UnknownError:
        break;
    }
    // The file is made, but its few bytes fail on a full disk.
    const qint64 room = safefile::bytesAvailableAt(m_path);
    if (safefile::diskFull(room, 0))
        return QStringLiteral("Lásfílan %1 kundi ikki gerast: %2.").arg(QDir::toNativeSeparators(m_path), safefile::diskFullText(room));
    return QStringLiteral("Lásfílan %1 kundi ikki gerast.").arg(QDir::toNativeSeparators(m_path));
}
