/*
 * Answers what the programs ask of the program itself and of the machine. The version comes from
 * constants the build generates. PrintVersionIfAsked and IsVersionLineOf are the two ends of the
 * version-switch check. TempTimestampName reserves a temporary file on disk. The remaining
 * functions are lookups of host, user, network address, file size, word processor and OS name
 * through Qt and POSIX. GetLocalIP and GetFileSizeOf raise; the other lookups return text.
 */
#include "Pelmor_environment.h"

#include "apppaths.h"
#include "shared/programversion.h" // generated into the build folder

#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <cstdio>
#include <pwd.h>
#include <unistd.h>

void GetExeVersion(quint16 &major, quint16 &minor, quint16 &release, quint16 &build)
{
    major = PROGRAM_VERSION_MAJOR;
    minor = PROGRAM_VERSION_MINOR;
    release = PROGRAM_VERSION_RELEASE;
    build = PROGRAM_VERSION_BUILD;
}

bool PrintVersionIfAsked(int argc, char **argv, const char *programName)
{
    // Exactly one argument equal to the switch: "--version extra" is not the switch and the
    // program starts normally.
    if (argc != 2 || qstrcmp(argv[1], VersionSwitch) != 0)
        return false;
    quint16 major = 0, minor = 0, release = 0, build = 0;
    GetExeVersion(major, minor, release, build);
    std::printf("%s %u.%u.%u (Build %u)\n", programName, unsigned(major), unsigned(minor), unsigned(release),
                unsigned(build));
    // Flushed at once because the program ends right after, and the caller reads this line from a
    // pipe.
    std::fflush(stdout);
    return true;
}

bool IsVersionLineOf(const QByteArray &printed, const QString &programName)
{
    const qsizetype end = printed.indexOf('\n');
    // Only the first line is checked, so text printed after the version line does not matter.
    const QString firstLine = QString::fromUtf8(end < 0 ? printed : printed.first(end));
    // Anchored at both ends with an optional "\r" for CRLF output; the greedy name group
    // backtracks, so names with blanks still match, and the name must then equal programName
    // exactly.
    static const QRegularExpression version(QStringLiteral("^(.+) \\d+\\.\\d+\\.\\d+ \\(Build \\d+\\)\\r?$"));
    const QRegularExpressionMatch match = version.match(firstLine);
    return match.hasMatch() && match.captured(1) == programName;
}

QString GetTempPathText() { return AppPaths::tempFolder(); }

QString TempTimestampName(TDateTime time, const QString &extension)
{
    const QString stem = GetTempPathText() + FormatDateTimePattern(QStringLiteral("yyyymmddhhnnssms"), time);
    // NewOnly fails on an existing file, so this tries stem, stem_1 up to stem_9999. The opened
    // file is closed when the QFile goes out of scope, leaving an empty file that reserves the
    // name.
    for (int n = 0; n < 10000; ++n) {
        const QString name = stem + (n ? QStringLiteral("_%1").arg(n) : QString()) + extension;
        QFile file(name);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return name;
        if (!file.exists()) // the folder refuses files: the caller's write will say so
            return name;
    }
    // Reached only when all 10000 names already exist; this name is then one of the existing
    // files.
    return stem + extension;
}

QString GetComputerNameText()
{
    return QSysInfo::machineHostName();
}

QString GetUserNameText()
{
    struct passwd entry;
    struct passwd *found = nullptr;
    char buffer[4096];
    // The password database gives the name for the effective user; when it fails, USER and then
    // LOGNAME are used, which may both be empty.
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? qEnvironmentVariable("LOGNAME") : user;
}

QString GetLocalIP()
{
    // Interfaces are taken in the order Qt lists them, and the first IPv4 address of the first
    // matching one is the answer.
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &nic : interfaces) {
        const auto flags = nic.flags();
        if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : nic.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback())
                return ip.toString();
        }
    }
    throw EAppError(QStringLiteral("No network address found for this computer"));
}

qint64 GetFileSizeOf(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, file.errorString()));
    // Opening first makes a missing or unreadable file raise instead of giving size 0.
    return file.size();
}

bool IsWordInstalled()
{
    // Any one of these four program names found by QStandardPaths::findExecutable is enough.
    for (const char *name : {"libreoffice", "soffice", "lowriter", "abiword"})
        if (!QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty())
            return true;
    return false;
}

QString GetWindowsProductName()
{
    return QSysInfo::prettyProductName();
}
