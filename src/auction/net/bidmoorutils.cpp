#include "bidmoorutils.h"

#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_datetime.h"
#include "shared/Pelmor_dialogs.h"
#include "shared/Pelmor_environment.h"
#include "shared/Pelmor_screenformat.h"
#include "shared/apppaths.h"
#include "shared/clock.h"
#include "shared/cp1252.h"
#include "shared/safefile.h"
#include "shared/systemreason.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A log that cannot be opened is said once on stderr, not at every line the program logs; once it
// opens again, a later failure is said again.
void tellLogNotOpened(const QString &path, const QString &why, bool failed)
{
    static QMutex lock;
    static QSet<QString> told;
    const QMutexLocker locker(&lock);
    if (!failed) {
        told.remove(path);
        return;
    }
    if (told.contains(path))
        return;
    told.insert(path);
    std::fprintf(stderr, "%s\n", qPrintable(QStringLiteral("Bidmoor: no log: %1").arg(why)));
    std::fflush(stderr);
}

} // namespace

void AppendToLogFile(const QString &folder, const QString &fileName, const QString &line)
{
    const QString path = QDir(folder).filePath(fileName);
    // Opened without blocking and only as a regular file: a named pipe where the log belongs never
    // holds the program, and no device takes the lines in place of the file.
    QFile file;
    QString why;
    if (!safefile::openForAppend(&file, path, &why)) {
        // A missing folder is no news at every line either.
        tellLogNotOpened(path, why, true);
        throw LogFileError(QStringLiteral("Can't create logfile"));
    }
    tellLogNotOpened(path, QString(), false);
    // The logs are single-byte code page 1252 like every other text file of the program, so the
    // readers that have always opened them keep working; what the code page lacks becomes '?'.
    const QByteArray bytes = cp1252::encode(line) + "\r\n";
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw LogFileError(QStringLiteral("Write to logfile failed"));
}

bool RotateLogFile(const QString &folder, const QString &fileName, qint64 maxSize, int kept)
{
    const QDir dir(folder);
    const QFileInfo info(dir.filePath(fileName));
    if (!info.exists() || info.size() < maxSize)
        return true;
    const QString base = info.completeBaseName() + QLatin1Char('_');
    const QString ext = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // The time stamp makes name order the order of age, which is what the clean-up below keeps.
    const QString target = FreeLogName(folder, base + Clock::now().toString(QStringLiteral("yyyyMMdd_hhmmsszzz")), ext);
    if (target.isEmpty() || !safefile::renameNoReplace(info.filePath(), dir.filePath(target)))
        return false;
    return PruneLogFiles(folder,
                         QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(base)
                                            + QStringLiteral("\\d{8}_\\d{9}(_\\d+)?")
                                            + QRegularExpression::escape(ext) + QLatin1Char('$')),
                         kept);
}

namespace {

// Whether anything stands at path, the link itself for a link.
bool standsAt(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 || errno != ENOENT;
}

} // namespace

QString FreeLogName(const QString &folder, const QString &stem, const QString &ext)
{
    const QDir dir(folder);
    QString name = stem + ext;
    for (int n = 1; standsAt(dir.filePath(name)); ++n) {
        if (n > FreeLogNameTries)
            return {};
        name = stem + QLatin1Char('_') + QString::number(n) + ext;
    }
    return name;
}

bool PruneLogFiles(const QString &folder, const QRegularExpression &movedAside, int kept)
{
    const QDir dir(folder);
    QStringList names = dir.entryList(QDir::Files, QDir::Name);
    names.removeIf([&](const QString &name) { return !movedAside.match(name).hasMatch(); });
    bool ok = true;
    while (names.size() > qMax(kept, 0))
        ok = QFile::remove(dir.filePath(names.takeFirst())) && ok;
    return ok;
}

bool AppendErrorLog(const QString &fileName, const QString &message, int step) noexcept
{
    // The socket threads of several connections and the user-interface thread write these logs;
    // moving a file aside and appending to it must not interleave.
    static QMutex lock;
    try {
        const QString line = Clock::now().toString(QStringLiteral("dd-MM-yyyy hh:mm:ss")) + QLatin1Char(' ')
            + message + QStringLiteral(" ix: ") + QString::number(step);
        const QString folder = AppPaths::programFolder();
        QMutexLocker locker(&lock);
        RotateLogFile(folder, fileName, ErrorLogRotateSize, ErrorLogRotatedKept);
        AppendToLogFile(folder, fileName, line);
        return true;
    } catch (...) {
        return false;
    }
}

ErrorLogLimiter::ErrorLogLimiter(QString fileName, int burst, qint64 intervalMs)
    : m_fileName(std::move(fileName)), m_burst(burst), m_intervalMs(intervalMs)
{
}

ErrorLogLimiter::~ErrorLogLimiter()
{
    flush();
}

void ErrorLogLimiter::write(const QString &kind, const QString &message, int step) noexcept
{
    try {
        const qint64 now = Clock::now().toMSecsSinceEpoch();
        Kind &k = m_kinds[kind];
        if (k.written == 0 && k.pending == 0)
            k.windowStart = now;
        if (now - k.windowStart >= m_intervalMs || now < k.windowStart) {
            summarize(kind, k);
            k.windowStart = now;
            k.written = 0;
        }
        if (k.written < m_burst) {
            ++k.written;
            AppendErrorLog(m_fileName, message, step);
            return;
        }
        ++k.pending;
        ++m_suppressedTotal;
        k.lastStep = step;
    } catch (...) {
    }
}

void ErrorLogLimiter::summarize(const QString &kind, Kind &k)
{
    if (k.pending == 0)
        return;
    AppendErrorLog(m_fileName, QStringLiteral("%1: %2 more").arg(kind).arg(k.pending), k.lastStep);
    k.pending = 0;
}

void ErrorLogLimiter::flush() noexcept
{
    try {
        for (auto it = m_kinds.begin(); it != m_kinds.end(); ++it)
            summarize(it.key(), it.value());
    } catch (...) {
    }
}

QString GetVersionCaption()
{
    quint16 major = 0, minor = 0, release = 0, build = 0;
    GetExeVersion(major, minor, release, build);
    return QStringLiteral("%1.%2.%3  (Build %4)").arg(major).arg(minor).arg(release).arg(build);
}

double RoundCurrency2(double amount)
{
    return RoundHalfAway(amount, 2);
}

int YearOfDate(double dateTime)
{
    return DateTimeToQDate(dateTime).year();
}

QString PadLeft(const QString &text, int length, QChar fill)
{
    if (text.size() >= length)
        return text;
    return QString(length - text.size(), fill) + text;
}

bool TryParseLocalNumber(const QString &text, bool showError, double *value)
{
    if (text.trimmed().isEmpty())
        return false;
    const ScreenFormat &format = ScreenFormat::current();
    double v = 0;
    if (TryReadNumber(text, format.decimalSeparator, format.thousandSeparator, v) && std::isfinite(v)) {
        if (value)
            *value = v;
        return true;
    }
    if (showError)
        ShowErrorDialog(QStringLiteral("Invalid floatvalue: ") + text, QStringLiteral("Feilboð"));
    return false;
}

QString GetTempFileNameText()
{
    QTemporaryFile file(GetTempPathText() + QStringLiteral("tmpXXXXXX.tmp"));
    file.setAutoRemove(false);
    if (!file.open())
        throw EInOutError(file.errorString());
    const QString name = file.fileName();
    file.close();
    return name;
}

void TIntegerStringKeySetList::Sort()
{
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const TIntegerStringKeySet &a, const TIntegerStringKeySet &b) { return a.Key > b.Key; });
}
