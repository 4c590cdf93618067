#include "fixtures.h"

#include "shared/apppaths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtTest/QTest>

namespace fixtures {

QString dataPath(const QString &relative)
{
    QString root = qEnvironmentVariable("TESTDATA_DIR");
    if (root.isEmpty())
        root = QStringLiteral(TESTDATA_FALLBACK);
    return QDir(root).filePath(relative);
}

QString demoScenarioPath()
{
    return QDir::cleanPath(dataPath(QStringLiteral("../../resources/standins/auction-demo.json")));
}

QString copyInto(const QString &relative, const QString &folder)
{
    const QString from = dataPath(relative);
    const QString to = QDir(folder).filePath(QFileInfo(from).fileName());
    QFile::remove(to);
    if (!QFile::copy(from, to))
        qFatal("fixture %s could not be copied", qPrintable(from));
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return to;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

bool waitFor(const std::function<bool()> &pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

} // namespace fixtures

ProgramFolder::ProgramFolder()
{
    AppPaths::setProgramFolder(m_dir.path());
    QDir(m_dir.path()).mkpath(QStringLiteral("tmp"));
    AppPaths::setTempFolder(m_dir.filePath(QStringLiteral("tmp")));
}

ProgramFolder::~ProgramFolder()
{
    AppPaths::reset();
}
