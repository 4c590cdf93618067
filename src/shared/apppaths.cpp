/*
 * Resolves the program and temporary folders from two file-scope override strings. An empty
 * override falls back to the executable's folder, or to the working folder before a
 * QCoreApplication exists, and to the system temp path; reset empties both overrides.
 */
#include "apppaths.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString g_program;
QString g_temp;

QString withSlash(QString s)
{
    if (!s.endsWith(QLatin1Char('/')))
        s.append(QLatin1Char('/'));
    return s;
}
}

QString AppPaths::programFolder()
{
    // An empty string counts as no override, so setting the folder to "" restores the fallback.
    if (!g_program.isEmpty())
        return g_program;
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString AppPaths::tempFolder()
{
    return withSlash(g_temp.isEmpty() ? QDir::tempPath() : g_temp);
}

QString AppPaths::programFile(const QString &name)
{
    return QDir(programFolder()).filePath(name);
}

void AppPaths::setProgramFolder(const QString &folder) { g_program = folder; }
void AppPaths::setTempFolder(const QString &folder) { g_temp = folder; }
void AppPaths::reset()
{
    g_program.clear();
    g_temp.clear();
}
