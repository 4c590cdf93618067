/*
 * Looks a tool up on PATH and runs it. Its standard output is returned only after a normal exit
 * with code 0 within 60 seconds; a missing tool, a crash, a non-zero code or a timeout all give an
 * empty string.
 */
#include "externaltool.h"

#include <QProcess>
#include <QStandardPaths>

bool externalToolFound(const QString &tool)
{
    return !QStandardPaths::findExecutable(tool).isEmpty();
}

QString runExternalTool(const QString &tool, const QStringList &arguments)
{
    if (!externalToolFound(tool))
        return QString();
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}
