#pragma once
// What the stores that keep one of Ledgrin's large files in memory share (data.xml, signature.xml):
// knowing whether the file on disk is still the one read or saved last, reading the file as
// Latin-1 bytes that can be cut into pieces by offset, joining the pieces again, and the batch
// that saves once.
#include "CertTypes.h"

#include <QByteArray>
#include <QString>

#include <exception>

#include <sys/stat.h>
#include <time.h>

// What tells us that the file on disk is still the one we read or wrote. Our saves give the file
// a new inode; an editor that writes in place changes the time and mostly the size. The file
// system keeps times in steps of a few milliseconds, so a write of the same size within the step
// of our own save would leave the same stamp: until a check has run after that step, the content
// is compared too.
class FileStamp
{
public:
    // The file as it stands now. Taken before reading: a change while we read shows as a change
    // at the next check.
    static FileStamp of(const QString &path);
    // The bytes read or written last; kept only until a check has passed after the time step.
    QByteArray content;
    // True when the file is still the one stamped.
    bool unchangedOnDisk(const QString &path);

private:
    bool sameAs(const FileStamp &o) const;
    bool contentChecked = false;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified {};
    timespec changed {};
};

// The batches of a store: operations inside one change the memory only, and the file is saved
// once when the outermost batch ends.
class BatchedStore
{
public:
    // Runs work, in which the store's operations change the memory only; the file is saved once
    // at the end. When work raises, what it changed before is saved all the same and the error
    // passes on. A failing save raises CertError.
    template <class Work>
    void Batch(Work &&work)
    {
        beginBatch();
        try {
            work();
        } catch (...) {
            endBatch();
            throw;
        }
        endBatch();
    }

protected:
    virtual ~BatchedStore() = default;
    // Reads the file when it is not in memory or changed on disk since.
    virtual void ensureCurrent() = 0;
    virtual void save() = 0;
    bool inBatch() const { return m_batchDepth > 0; }
    // After a change in memory: saved now, or at the end of the batch.
    void changed();
    // The memory is what the file holds.
    void markSaved() { m_dirty = false; }

private:
    void beginBatch();
    void endBatch();
    int m_batchDepth = 0;
    bool m_dirty = false;
};

namespace storedfile {

// The file's bytes again: the head, every piece, the tail.
template <class Pieces>
QByteArray join(const QByteArray &head, const Pieces &pieces, const QByteArray &tail)
{
    qsizetype total = head.size() + tail.size();
    for (const auto &p : pieces)
        total += p.bytes.size();
    QByteArray out;
    out.reserve(total);
    out.append(head);
    for (const auto &p : pieces)
        out.append(p.bytes);
    out.append(tail);
    return out;
}

// The error for a file that cannot be used, naming it and its backup.
DataFileError fileError(const QString &path, const QString &why);

// The whole file, read without blocking and within the size cap of safefile::load: a folder, a
// named pipe or a device where a stored file belongs, or a file far larger than any of ours, raises
// DataFileError naming it (and its backup) with the reason, as does a file that cannot be read.
QByteArray load(const QString &path);
// Raises as load when something other than a regular file within the cap stands at the path; an
// absent file passes. For the files that are read only when needed, so that the start names them.
void requireRegularOrAbsent(const QString &path);

// Puts the backup copy (path + ".bak") in place of a damaged file; what stood at the path is kept
// beside it as "<name>.damaged-<time>". A link stays a link, as with every save: the damaged file
// it points to is moved aside and the backup written in its place. A link to something that is
// no file (a device, a folder) is moved aside itself. Raises CertError.
void restoreFromBackup(const QString &path);

// The file's bytes, with its stamp taken before reading: a change while we read shows as a change
// at the next check. A missing file raises CertError(path + " not found"), an unreadable one
// DataFileError.
QByteArray read(const QString &path, FileStamp *stamp);

// The file's text as ISO-8859-1 bytes under our declaration. Our own files already are; a file
// written by another program in another encoding is converted once (characters beyond Latin-1
// become "&#N;"), so every later piece of it can be copied as bytes.
QByteArray asLatin1Document(const QByteArray &bytes, const QString &path);

// What work raised, kept to be raised again once what came before it is saved; null when work ran
// through.
template <class Work>
std::exception_ptr errorOf(Work &&work)
{
    try {
        work();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace storedfile
