#pragma once
// Bidmoor's own small helpers: the log-file appender of the network layer and the main window,
// the version caption, currency rounding, a few conversions, temporary file names and a sortable
// list of integer keys with texts.
#include "shared/Pelmor_errors.h"

#include <QList>
#include <QString>

// Raised by AppendToLogFile: "Can't create logfile" or "Write to logfile failed".
class LogFileError : public EAppError
{
public:
    using EAppError::EAppError;
};

// Appends line + CR LF to folder/fileName, creating the file when missing. Raises LogFileError.
void AppendToLogFile(const QString &folder, const QString &fileName, const QString &line);

// The error log line of the network layer, appended to fileName in the program folder:
// "dd-mm-yyyy hh:mm:ss <message> ix: <step>". Never raises: a log that cannot be written must
// not take the connection down with it. Returns whether the line was written.
bool AppendErrorLog(const QString &fileName, const QString &message, int step) noexcept;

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
