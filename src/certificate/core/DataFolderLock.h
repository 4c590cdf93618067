#pragma once
// One Ledgrin per data folder: two copies writing the same data.xml would overwrite each other's
// certificates. The program takes this lock at start and ends when another copy holds it.
#include <QLockFile>
#include <QString>

#include <memory>

// A lock file that names no holder (empty or unreadable) and has not been written for graceMs is
// left by a program killed between creating the file and writing its process id into it. QLockFile
// cannot tell whether such a holder lives, so it would refuse the lock for ever (or for its whole
// stale time). Removes such a file and returns true; a file younger than graceMs may still be being
// filled by a program that is starting, and is left alone.
bool RemoveDeadLockFile(const QString &path, qint64 graceMs = 3000);

// Makes the lock file at path fit for QLockFile, which reads a lock file it finds: something other
// than a regular file there (a named pipe would hold it for good, a link to a device would be read
// without end) is refused, and a dead holder's file removed. Empty when the lock may be tried;
// otherwise why not.
QString PrepareLockFile(const QString &path);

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
    QString m_unusable; // why what stands at the lock file's place is no file to lock with
};
