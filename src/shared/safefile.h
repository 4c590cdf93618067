#pragma once
// Every data file is replaced atomically: a crash or power cut mid-save leaves the old file whole,
// and the copy that was good before the save stays beside it as "<name>.bak".
#include <QByteArray>
#include <QString>

class QFile;
class QIODevice;

namespace safefile {

// What a write does with a symbolic link at the name it writes.
enum class AtLink {
    // Writes the file the link leads to, through a chain of links and for a link to nothing too;
    // the link stays: a user's own link to where he keeps his files.
    WriteThrough,
    // Replaces the link itself with the new file: for files only the program writes, where a link
    // at the name can only have been planted.
    Replace,
};

// The one way a file is written whole. The bytes go to a new file made beside the file written
// (O_EXCL: never through anything that stands at its name), reach the disk, and only then is the
// new file renamed to the name: a crash, a kill or a full disk mid-write leaves what stood there
// (or nothing), never a cut file. A write is never blocked by what stands at the name, and
// something other than a regular file there (a folder, a named pipe, a device) is never replaced.
// An existing file keeps its permissions; with AtLink::WriteThrough, one that may not be written
// (the user's file made read-only) is not replaced either. A writer that is not finished removes
// its new file.
class Writer
{
public:
    explicit Writer(const QString &path, AtLink links = AtLink::WriteThrough);
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // Makes the new file. False with the bare reason (as writeErrorText gives it).
    bool open(QString *reason = nullptr);
    // Where the bytes go, once open. The device keeps the system's reason for a failed write, which
    // finish reports.
    QIODevice *device();
    // Puts every byte on the disk and renames the new file over the name. False with the bare
    // reason; the new file is then gone and the file stands as it was.
    bool finish(QString *reason = nullptr);
    // As finish, but names the new file `name` (in the same folder) and only where nothing stands at
    // it yet: never replaces. When the name was taken (nameTaken()), the new file stays for another
    // name; on any other failure it is gone.
    bool finishUnder(const QString &name, QString *reason = nullptr);
    bool nameTaken() const { return m_nameTaken; }
    // Drops the new file; the file stands as it was.
    void cancel();
    // The file written: the path, or with AtLink::WriteThrough the file a link at the path leads to.
    QString target() const { return m_target; }

private:
    class Device;
    bool fail(QString *reason, int systemErrno, const QString &why = {});
    bool onDisk(QString *reason);
    QString m_path;
    QString m_target;
    QString m_temp;
    AtLink m_links;
    Device *m_device = nullptr;
    bool m_onDisk = false;
    bool m_nameTaken = false;
};

// Removes the new files of the writers not finished, leaving each file as it stood: for a process
// that ends at once (_exit) while a long write runs, which runs no destructor. Any thread.
void removeUnfinished();

// The bytes as the whole content of path, through a Writer. False with the bare reason.
bool write(const QString &path, const QByteArray &bytes, QString *reason = nullptr, AtLink links = AtLink::WriteThrough);

// Renames from to to in one step, only while nothing stands at to (a link that leads nowhere
// included): never replaces, never copies, so what is renamed stays where it was or is whole at
// to. False with the system's reason otherwise (*systemErrno: its number, EEXIST when to was taken).
bool renameNoReplace(const QString &from, const QString &to, QString *reason = nullptr, int *systemErrno = nullptr);

// A data file saved with a backup: the existing file, if any, is first kept as backupPath(path):
// linked there, or, where no link can be made, copied after it is read as load reads (never
// blocking on what stands at path, and within the read cap). Then the bytes are written as
// write() writes them, a symbolic link at path written through (the link stays, and the backup
// holds the previous content of the file it leads to). False with a readable reason naming the
// file in *error on any failure; the file on disk is then unchanged.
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
// True when no file stands behind path: nothing at all, or a link (a chain of them) that leads to
// nothing yet, such as a user's link to where he keeps a file not made yet. A write through the
// link makes the file where it leads.
bool nothingBehind(const QString &path);
// The same as a bare reason, without the file's name: empty when nothing or such a file stands there.
QString whyNotRegularOrAbsent(const QString &path, qint64 maxBytes = DefaultReadCap);

// Opens path for appending, creating it when absent, without blocking on a named pipe or a device
// put where the file belongs: only a regular file is opened. False with the reason otherwise.
bool openForAppend(QFile *file, const QString &path, QString *error = nullptr);

} // namespace safefile
