#pragma once
// What can stand where a program keeps one of its files, other than the file itself: a named pipe
// (whose reader waits for a writer for good), a folder, a link to a device (read without end) and
// a file past the size cap of safefile (sparse, so it takes no room). For tables of tests that
// check that nothing blocks on such a thing, reads it without end, or replaces it.
#include "shared/safefile.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace oddfiles {

enum class Kind { Pipe, Folder, DeviceLink, PastCap };

inline constexpr Kind AllKinds[] = {Kind::Pipe, Kind::Folder, Kind::DeviceLink, Kind::PastCap};

// "named pipe", "folder", ... for the names of table rows.
const char *name(Kind kind);
// A word of the reason safefile gives for it, to be found in what the user is shown.
QString reasonWord(Kind kind);
inline constexpr qint64 PastCapSize = safefile::DefaultReadCap + 1;

// Makes the thing at path, where nothing may stand yet; false with the reason in *error. A file
// past a cap of the caller's own is made with pastCapSize.
bool make(Kind kind, const QString &path, QString *error, qint64 pastCapSize = PastCapSize);
// True while the very thing made by make() still stands at path: nothing replaced it.
bool stillThere(Kind kind, const QString &path);

} // namespace oddfiles

// A test that blocks on a named pipe would hang until ctest ends it. This watch opens the pipes
// for writing should a reader still wait on one after a generous time, so that the reader sees
// the end of the pipe and the test goes on to fail with fired() set. A test that passes never
// waits for it.
class PipeWatch
{
public:
    explicit PipeWatch(QStringList pipes, int afterMs = 60000);
    ~PipeWatch();
    PipeWatch(const PipeWatch &) = delete;
    PipeWatch &operator=(const PipeWatch &) = delete;
    bool fired() const { return m_fired; }

private:
    QStringList m_pipes;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<bool> m_fired {false};
    std::thread m_thread;
};
