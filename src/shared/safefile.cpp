#include "safefile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace safefile {

QString backupPath(const QString &path)
{
    return path + QStringLiteral(".bak");
}

bool save(const QString &path, const QByteArray &bytes, QString *error, bool keepBackup)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("Could not save %1: %2").arg(QFileInfo(path).absoluteFilePath(), why);
        return false;
    };
    if (keepBackup && QFile::exists(path)) {
        const QString bak = backupPath(path);
        const QString bakTmp = bak + QStringLiteral(".tmp");
        QFile::remove(bakTmp);
        if (!QFile::copy(path, bakTmp))
            return fail(QStringLiteral("the backup copy could not be written"));
        QFile::remove(bak);
        if (!QFile::rename(bakTmp, bak))
            return fail(QStringLiteral("the backup copy could not be written"));
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return fail(out.errorString());
    if (out.write(bytes) != bytes.size()) {
        const QString why = out.errorString();
        out.cancelWriting();
        return fail(why);
    }
    if (!out.commit())
        return fail(out.errorString());
    return true;
}

bool load(const QString &path, QByteArray *bytes, QString *error)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Could not read %1: %2").arg(QFileInfo(path).absoluteFilePath(), in.errorString());
        return false;
    }
    *bytes = in.readAll();
    return true;
}

} // namespace safefile
