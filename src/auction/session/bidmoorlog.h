#pragma once
// The program log and the message log of Bidmoor. One line per event: "dd-mm-yyyy hh:mm:ss",
// a blank and the text, ended by CR LF, appended to files in the program folder. Writing a log
// never raises and never reports: a full disk must not stop an auction client.
#include <QDateTime>
#include <QString>
#include <functional>

class QRegularExpression;

namespace bidmoorlog {

// "dd-mm-yyyy hh:mm:ss".
QString stamp(const QDateTime &at);

// "dd-mm-yyyy hh:mm:ss" + " " + text.
QString stampLine(const QDateTime &at, const QString &text);

// Appends one line (text + CR LF) to a file, creating it when missing. False
// when the file could not be opened or written; never throws.
bool appendLine(const QString &path, const QString &line);

// The name a full log is moved aside to: Bidmoor_yyyymmdd_hhnnssms.log, where the "ms" at the
// end are the month and the second without leading zeros (the historic pattern, which stored
// log names follow). When that name is taken, "_n" goes before ".log".
QString rotatedName(const QDateTime &at);

// The name of a debug run's own log: Bidmoor + yyyymmdd_hhnnsszzz + .log.
QString debugRunName(const QDateTime &at);

// "Bidmoor.log" moves aside once it reaches this size.
inline constexpr qint64 RotateSize = 10240000;
// "Messages.log" holds whatever the other users type, as fast as they send it, so it is bounded
// the same way; it moves aside as Messages_yyyymmdd_hhmmsszzz.log.
inline constexpr qint64 MessageLogRotateSize = 10240000;
// How many moved-aside copies of each log are kept; older ones are deleted, so a long or busy
// run cannot fill the program folder.
inline constexpr int RotatedKept = 4;

// The whole names the program log is moved aside to (rotatedName, with a counter when two moves
// fall within one second): the files the clean-up may delete, and no others.
const QRegularExpression &rotatedNamePattern();

} // namespace bidmoorlog

// The program log as the main window keeps it: the file name is settled at the first line
// written to file, a full file is moved aside before the next line, and a failed move stops
// the size checks for the rest of the run (the same file is written on).
class TBidmoorLog
{
public:
    // Every line, to file or not, also goes here (the debugger window's memo).
    using Sink = std::function<void(const QString &line)>;

    void setDebug(bool debug) { m_debug = debug; }
    bool debug() const { return m_debug; }
    void setSink(Sink sink) { m_sink = std::move(sink); }

    // WriteLog(Text, ToFile). True when the line reached the file (or was not meant for it).
    bool write(const QString &text, bool toFile = true) noexcept;
    // AppendMessageLog(Text): "Messages.log" in the program folder. True when the line reached it.
    bool appendMessageLog(const QString &text) noexcept;

    QString logFileName() const { return m_logFileName; }
    bool rotateFailed() const { return m_rotateFailed; }

private:
    bool writeToFile(const QString &line, const QDateTime &now);

    // "dd-mm-yyyy hh:mm:ss" now, made once a second: a price tick writes a line (to the
    // debugger's memo) many times a second, and the local time and its text were most of its cost.
    QString stampNow();

    bool m_debug = false;
    bool m_rotateFailed = false;
    qint64 m_stampedSecond = -1;
    QString m_stamp;
    QString m_logFileName;
    Sink m_sink;
};
