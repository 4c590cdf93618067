#pragma once
// One Ledgrin per data folder: two copies writing the same data.xml would overwrite each other's
// certificates. The program takes this lock at start and ends when another copy holds it.
#include <QLockFile>
#include <QString>

#include <memory>

class DataFolderLock
{
public:
    // The lock file in the given folder (default: the program folder).
    explicit DataFolderLock(const QString &folder = QString());
    ~DataFolderLock();

    // True when this process now holds the folder; a lock left by a crashed copy is taken over.
    bool tryLock();
    bool isLocked() const;
    // Why the lock could not be taken, for the message the program shows before it ends.
    QString errorText() const;
    QString lockFilePath() const { return m_path; }

private:
    QString m_folder;
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
