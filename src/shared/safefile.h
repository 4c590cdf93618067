#pragma once
// Every data file is replaced atomically: a crash or power cut mid-save leaves the old file whole,
// and the copy that was good before the save stays beside it as "<name>.bak".
#include <QByteArray>
#include <QString>

class QFile;
class QSaveFile;

namespace safefile {

// Writes bytes to path through a temporary file and a rename. The existing file, if any, is first
// kept as backupPath(path): linked there, or, where no link can be made, copied after it is read as
// load reads (never blocking on what stands at path, and within the read cap). Returns false with a readable reason in *error on any failure; the
// file on disk is then unchanged. When path is a symbolic link, the file it points to is written
// (the link stays) and the backup holds that file's previous content. Something other than a
// regular file at path (a folder, a named pipe, a device) is never replaced.
bool save(const QString &path, const QByteArray &bytes, QString *error = nullptr, bool keepBackup = true);

QString backupPath(const QString &path);

// The reason given for a failed write. The file layer's text for a failed write is often only
// "Unknown error" (the bytes fail when the file is closed), so the system's error number read right
// after the failing call is given too (0: none). A full disk reads as one (diskFull below, or a
// resource error of the file layer) whatever the layer's own words (bytesAvailable < 0: not known).
QString writeErrorText(int fileError, const QString &systemText, int systemErrno, qint64 bytesAvailable,
                       qint64 bytesNeeded);

// Below this much room a write that failed without the system's reason is taken to have failed for
// want of room: a file system keeps blocks of its own, and a lock file, a temporary copy and the
// file's last block each need some.
constexpr qint64 NearlyFullBytes = qint64(1) << 20;
// The one rule for a full disk: the system said so (ENOSPC), or it gave no reason (0) and the
// volume is known (bytesAvailable >= 0) to hold less than bytesNeeded or than NearlyFullBytes.
bool diskFull(qint64 bytesAvailable, qint64 bytesNeeded, int systemErrno = 0);
// The one text for it, with the room left: "diskurin er fullur (N KB eru leys)".
QString diskFullText(qint64 bytesAvailable);
// The room left for files on the volume that holds path (a file or folder there, or one to be
// made there); negative when it cannot be known.
qint64 bytesAvailableAt(const QString &path);

// Ends a QSaveFile opened and written by the caller: the file is done only when its bytes reached
// the disk. commit() alone is not enough: it reports success when the last bytes fail as the file
// is closed (a full disk), and renames the short file over the good one. So the bytes are flushed
// and synced first, and any failure cancels the save, leaving the file as it was. False with the
// bare reason (as writeErrorText gives it) in *reason.
bool commit(QSaveFile &out, QString *reason = nullptr);

// Far above any file these programs keep or read, so that a link to /dev/zero or a file that grows
// without end is refused with a reason instead of taking the machine's memory.
constexpr qint64 DefaultReadCap = qint64(1) << 30;

// A whole file read, or why it could not be: error names the file, reason is the same without
// the name (for texts that name the file themselves).
struct Loaded
{
    QByteArray bytes;
    QString error;
    QString reason;
    explicit operator bool() const { return error.isEmpty(); }
};
// Whether a symbolic link at the path is followed, or refused as something other than a file (for
// files the program itself writes only as regular files, where a link can only have been planted).
enum class Links { Follow, Refuse };
// As the load below.
Loaded load(const QString &path, qint64 maxBytes = DefaultReadCap, Links links = Links::Follow);

// Reads a whole file; false with a reason when it is missing, unreadable, not a regular file (a
// folder, a named pipe, a device: opening and reading one could block for good or never end) or
// larger than maxBytes. Never blocks on what stands at path. *error names the file; *reason gets the
// same reason without the name, for texts that name the file themselves.
bool load(const QString &path, QByteArray *bytes, QString *error = nullptr, qint64 maxBytes = DefaultReadCap,
          QString *reason = nullptr);

// True when nothing stands at path, or a regular file of at most maxBytes (a link is followed).
// Otherwise false with the reason, for files that another layer opens by name (settings read by
// the framework, logs opened for appending). *error and *reason as with load.
bool regularOrAbsent(const QString &path, QString *error = nullptr, qint64 maxBytes = DefaultReadCap,
                     QString *reason = nullptr);
// The same as a bare reason, without the file's name: empty when nothing or such a file stands there.
QString whyNotRegularOrAbsent(const QString &path, qint64 maxBytes = DefaultReadCap);

// Opens path for appending, creating it when absent, without blocking on a named pipe or a device
// put where the file belongs: only a regular file is opened. False with the reason otherwise.
bool openForAppend(QFile *file, const QString &path, QString *error = nullptr);

} // namespace safefile
