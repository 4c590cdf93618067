#pragma once
// Bidmoor's own small helpers: the log-file appender of the network layer and the main window,
// the version caption, currency rounding, a few conversions, temporary file names and a sortable
// list of integer keys with texts.
#include "shared/Pelmor_errors.h"

#include <QHash>
#include <QList>
#include <QString>

class QRegularExpression;

// Raised by AppendToLogFile: "Can't create logfile" or "Write to logfile failed".
class LogFileError : public EAppError
{
public:
    using EAppError::EAppError;
};

// Appends line + CR LF to folder/fileName in code page 1252 (characters it lacks as '?'), creating
// the file when missing. Raises LogFileError.
void AppendToLogFile(const QString &folder, const QString &fileName, const QString &line);

// The error log line of the network layer, appended to fileName in the program folder:
// "dd-mm-yyyy hh:mm:ss <message> ix: <step>". Never raises: a log that cannot be written must
// not take the connection down with it. Returns whether the line was written. A log that has
// reached ErrorLogRotateSize is moved aside first (RotateLogFile), so a peer that makes us log
// without end cannot fill the disk.
bool AppendErrorLog(const QString &fileName, const QString &message, int step) noexcept;

inline constexpr qint64 ErrorLogRotateSize = 1024 * 1024;
inline constexpr int ErrorLogRotatedKept = 4;

// When folder/fileName has reached maxSize, moves it aside as <name>_yyyymmdd_hhmmsszzz<ext>
// (time from Clock, a counter added on a clash) and deletes the oldest moved-aside copies beyond
// `kept`. False when a file could not be moved or deleted.
bool RotateLogFile(const QString &folder, const QString &fileName, qint64 maxSize, int kept);

// stem + ext, or stem + "_n" + ext with the first n at which nothing stands in the folder yet (a
// link counts, also one that leads nowhere): a log moved aside twice within one time stamp must
// not fail for the name. Empty when the first FreeLogNameTries counters are all taken too.
inline constexpr int FreeLogNameTries = 99;
QString FreeLogName(const QString &folder, const QString &stem, const QString &ext);

// Deletes the files of the folder whose whole names match movedAside, oldest first (their time
// stamps make name order the order of age), until `kept` are left. Other files are never touched.
// False when a file could not be deleted.
bool PruneLogFiles(const QString &folder, const QRegularExpression &movedAside, int kept);

// Keeps a flood of like lines out of an error log. Of each kind, the first `burst` lines of an
// interval are written; the rest are only counted, and one line "<kind>: <n> more" sums them up
// when the next line of that kind comes after the interval, on flush() and on destruction.
// Used on one thread at a time.
class ErrorLogLimiter
{
public:
    explicit ErrorLogLimiter(QString fileName, int burst = 5, qint64 intervalMs = 60000);
    ~ErrorLogLimiter();
    ErrorLogLimiter(const ErrorLogLimiter &) = delete;
    ErrorLogLimiter &operator=(const ErrorLogLimiter &) = delete;

    // kind groups the lines that count together; message is what is written.
    void write(const QString &kind, const QString &message, int step) noexcept;
    // Writes the summary of every kind with lines not yet accounted for.
    void flush() noexcept;
    // Lines counted but not written, in total since construction.
    qint64 suppressed() const { return m_suppressedTotal; }

private:
    struct Kind
    {
        qint64 windowStart = 0;
        int written = 0;
        int pending = 0; // suppressed lines not yet summed up
        int lastStep = 0;
    };
    void summarize(const QString &kind, Kind &k);

    QString m_fileName;
    int m_burst;
    qint64 m_intervalMs;
    QHash<QString, Kind> m_kinds;
    qint64 m_suppressedTotal = 0;
};

// "major.minor.release  (Build n)" of this program.
QString GetVersionCaption();

// Rounds to whole hundredths, halves away from zero, judged on the amount's 15 significant
// digits (so 2.345 gives 2.35 although its binary value lies just below).
double RoundCurrency2(double amount);

// The calendar year of a date-time (days since 1899-12-30).
int YearOfDate(double dateTime);

// fill is put in front of text until it is at least length long.
QString PadLeft(const QString &text, int length, QChar fill);

// Parses a number as typed on screen (the screen format's separators: thousands ".", decimal ",").
// Blank text fails silently; other bad text fails and, when showError, shows
// "Invalid floatvalue: <text>" in the error box captioned "Feilboð".
bool TryParseLocalNumber(const QString &text, bool showError, double *value);

// A new, empty, uniquely named file with the prefix "tmp" in the temporary folder; raises
// EInOutError with the system's message when none can be created.
QString GetTempFileNameText();

class TIntegerStringKeySet
{
public:
    TIntegerStringKeySet(qint32 key, const QString &value) : Key(key), Value(value) {}
    qint32 Key;
    QString Value;
};

class TIntegerStringKeySetList
{
public:
    void Add(const TIntegerStringKeySet &item) { m_items.append(item); }
    int Count() const { return int(m_items.size()); }
    const TIntegerStringKeySet &Items(int index) const { return m_items.at(index); }
    void Clear() { m_items.clear(); }
    // By Key, largest first.
    void Sort();

private:
    QList<TIntegerStringKeySet> m_items;
};
