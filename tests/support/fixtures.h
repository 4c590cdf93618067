#pragma once
// Per-test folders: a fresh temporary program folder (AppPaths points at it) with fixtures copied in.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <functional>

namespace fixtures {

// Path of a file under tests/data.
QString dataPath(const QString &relative);

// The demo scenario of the stand-in auction server (resources/standins/auction-demo.json), found
// from tests/data by text: the path is right even where tests/data itself is absent.
QString demoScenarioPath();

// Copies tests/data/<relative> into folder (keeping the file name); returns the copy's path.
QString copyInto(const QString &relative, const QString &folder);

QByteArray readAll(const QString &path);
void writeAll(const QString &path, const QByteArray &bytes);

// Puts what a table row names where a file belongs, by oddfiles::name: "named pipe", "folder",
// "link to /dev/zero", or "file past the size cap" (a regular file of cap + 1 bytes). A named
// pipe is watched (PipeWatch) for the rest of the run, so a test that blocks on it fails, not
// hangs. False for a name it does not know or a thing it cannot make.
bool putInTheWay(const QString &what, const QString &path, qint64 cap = 0);

// The rows of a table over what may stand where a file belongs: the columns "what" (for
// putInTheWay, oddfiles::name) and "reason" (oddfiles::reasonWord). With capText (how the refusal names
// the cap, "1 MB" for one MiB) a row for a file past the cap too.
void addObstacleRows(const QString &capText = QString());

// Takes every name FreeLogName could give for stem and ext in folder (empty files), so that a
// program that must find a free name there finds none.
void takeFreeNames(const QString &folder, const QString &stem, const QString &ext);

// The day's purchase log at dayFile cannot take items, at the clock's present second (fix the
// clock): a folder stands where it goes, and every name it could be kept aside under is taken.
// withHeldFiles: no held file can be made beside it either. Undone by removing the folder.
void blockPurchaseLogDay(const QString &dayFile, bool withHeldFiles = false);

// The kind of what stands at path (the file type bits of what a link points to), 0 for nothing:
// to see that something put in the way is left as it was.
unsigned kindAt(const QString &path);

// Spins the event loop until pred() holds or the time runs out; returns pred(). The default time is
// generous: a passing test never waits it out, and a loaded machine (the sanitizer build beside
// other test programs) can hold a socket thread back for seconds.
bool waitFor(const std::function<bool()> &pred, int timeoutMs = 15000);

// A valid grey JPEG of any size, made by hand without an encoder: baseline, one component, and
// Huffman tables of one one-bit code each, so every 8x8 block of one flat grey takes two bits.
// 20000 x 20000 pixels take 1.5 MB and no time to make; decoded they would take 400 MB.
QByteArray flatJpeg(int width, int height);

} // namespace fixtures

// A temporary folder that AppPaths uses as program folder and temporary folder while it lives.
class ProgramFolder
{
public:
    ProgramFolder();
    ~ProgramFolder();
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
private:
    QTemporaryDir m_dir;
};
