#include "bidmoorlog.h"

#include "shared/safefile.h"
#include "shared/apppaths.h"
#include "shared/clock.h"
#include "shared/Pelmor_datetime.h"
#include "auction/net/bidmoorutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace bidmoorlog {

QString stamp(const QDateTime &at)
{
    return at.toString(QStringLiteral("dd-MM-yyyy HH:mm:ss"));
}

QString stampLine(const QDateTime &at, const QString &text)
{
    return stamp(at) + QLatin1Char(' ') + text;
}

bool appendLine(const QString &path, const QString &line)
{
    try {
        const QFileInfo info(path);
        AppendToLogFile(info.path(), info.fileName(), line);
        return true;
    } catch (...) {
        return false;
    }
}

QString rotatedName(const QDateTime &at)
{
    return QStringLiteral("Bidmoor_") + FormatDateTimePattern(QStringLiteral("yyyymmdd_hhnnssms"), QDateTimeToDateTime(at))
        + QStringLiteral(".log");
}

const QRegularExpression &rotatedNamePattern()
{
    // yyyymmdd_hhnnss, then the month and the second of 1 or 2 digits each.
    static const QRegularExpression pattern(QStringLiteral("^Bidmoor_\\d{8}_\\d{8,10}(_\\d+)?\\.log$"));
    return pattern;
}

QString debugRunName(const QDateTime &at)
{
    return QStringLiteral("Bidmoor") + FormatDateTimePattern(QStringLiteral("yyyymmdd_hhnnsszzz"), QDateTimeToDateTime(at))
        + QStringLiteral(".log");
}

} // namespace bidmoorlog

bool TBidmoorLog::write(const QString &text, bool toFile) noexcept
{
    try {
        const QString line = stampNow() + QLatin1Char(' ') + text;
        if (m_sink)
            m_sink(line);
        return !toFile || writeToFile(line, Clock::now());
    } catch (...) {
        // A log that cannot be written is no reason to stop the program.
        return false;
    }
}

QString TBidmoorLog::stampNow()
{
    // A time a test set is taken as it is.
    if (Clock::source())
        return bidmoorlog::stamp(Clock::now());
    // The local time costs a look at the time zone file on every call; the seconds since the
    // epoch cost nothing and say when the stamp must be made anew.
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    if (second != m_stampedSecond || m_stamp.isEmpty()) {
        m_stamp = bidmoorlog::stamp(Clock::now());
        m_stampedSecond = second;
    }
    return m_stamp;
}

bool TBidmoorLog::writeToFile(const QString &line, const QDateTime &now)
{
    if (m_logFileName.isEmpty()) {
        m_logFileName = AppPaths::programFile(m_debug ? bidmoorlog::debugRunName(now)
                                                      : QStringLiteral("Bidmoor.log"));
    }
    if (!m_rotateFailed) {
        const QFileInfo info(m_logFileName);
        if (info.exists() && info.size() >= bidmoorlog::RotateSize) {
            const QString folder = info.path();
            const QString target = FreeLogName(folder, bidmoorlog::rotatedName(now).chopped(4), QStringLiteral(".log"));
            if (target.isEmpty() || !safefile::renameNoReplace(m_logFileName, QDir(folder).filePath(target)))
                m_rotateFailed = true;
            else
                PruneLogFiles(folder, bidmoorlog::rotatedNamePattern(), bidmoorlog::RotatedKept);
        }
    }
    return bidmoorlog::appendLine(m_logFileName, line);
}

bool TBidmoorLog::appendMessageLog(const QString &text) noexcept
{
    try {
        const QString folder = AppPaths::programFolder();
        const QString name = QStringLiteral("Messages.log");
        RotateLogFile(folder, name, bidmoorlog::MessageLogRotateSize, bidmoorlog::RotatedKept);
        return bidmoorlog::appendLine(QDir(folder).filePath(name), bidmoorlog::stampLine(Clock::now(), text));
    } catch (...) {
        return false;
    }
}
