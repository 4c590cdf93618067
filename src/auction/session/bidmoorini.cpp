#include "bidmoorini.h"

#include "shared/cp1252.h"
#include "shared/safefile.h"

#include <QDir>
#include <QFileInfo>

TBidmoorIni TBidmoorIni::fromText(const QString &text)
{
    TBidmoorIni ini;
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    ini.m_lines = t.split(QLatin1Char('\n'));
    while (!ini.m_lines.isEmpty() && ini.m_lines.last().isEmpty())
        ini.m_lines.removeLast();
    return ini;
}

QStringList TBidmoorIni::defaultLines()
{
    return {QStringLiteral("Server=") + QLatin1String(DefaultServer),
            QStringLiteral("Port=") + QLatin1String(DefaultPort),
            QStringLiteral("WSURL=") + QLatin1String(DefaultWsUrl)};
}

TBidmoorIni TBidmoorIni::loadOrCreate(const QString &folder, QString *error, QString *writeError)
{
    const QString path = QDir(folder).filePath(QLatin1String(FileName));
    // Nothing at the name, or the user's link to where he keeps his settings with no file there
    // yet: the defaults are written (through the link). Whatever else stands there is read, and a
    // link that cannot be followed (a loop, no permission) says why.
    if (!safefile::nothingBehind(path)) {
        // Read only as a regular file of at most ReadCap bytes: the start never waits on a named
        // pipe put here, and never reads a device without end.
        QByteArray bytes;
        QString why;
        if (!safefile::load(path, &bytes, &why, ReadCap)) {
            if (error)
                *error = why;
            return {};
        }
        // The file is written by hand on Windows machines as often as by us: code page 1252.
        return fromText(cp1252::decode(bytes));
    }
    TBidmoorIni ini;
    ini.m_lines = defaultLines();
    // Whole or not at all: a file cut short by a full disk would hold no server at the next start.
    QString why;
    if (!safefile::save(path, cp1252::encode(ini.m_lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")), &why, false)) {
        // A link that leads where nothing can be made (a share not mounted) is the user's settings
        // missing, not a fresh start: he is told, and the defaults do not quietly stand in.
        if (QFileInfo(path).isSymLink()) {
            if (error)
                *error = why;
            return {};
        }
        if (writeError)
            *writeError = why;
    }
    return ini;
}

QString TBidmoorIni::value(const QString &name) const
{
    for (const QString &line : m_lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (line.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}
