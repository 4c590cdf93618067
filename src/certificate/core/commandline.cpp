#include "commandline.h"

#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_environment.h"

CommandLine ParseCommandLine(const QStringList &arguments)
{
    CommandLine result;
    for (const QString &argument : arguments) {
        const int colon = argument.indexOf(QLatin1Char(':'));
        const QString value = (colon < 0 ? argument : argument.mid(colon + 1)).left(100);
        // The switch is the part before the first ":" only: a value that happens to contain
        // "/usr" or "/name" (a password, say) must not be read as a switch.
        const QString key = (colon < 0 ? argument : argument.left(colon)).trimmed().toLower();
        if (key == QLatin1String("/usr"))
            result.CurrentUser.Number = StrToInt(value);
        else if (key == QLatin1String("/pwd"))
            result.CurrentUser.Password = value;
        else if (key == QLatin1String("/name"))
            result.CurrentUser.Name = value;
        else if (key == QLatin1String("/startup")) {
            if (value.toLower().trimmed() == QLatin1String("bidmoor"))
                result.StartedFromAuctionClient = true;
        }
    }
    return result;
}

QString GetVersionText()
{
    quint16 major = 0, minor = 0, release = 0, build = 0;
    GetExeVersion(major, minor, release, build);
    return QStringLiteral("%1.%2.%3 (Build %4)").arg(major).arg(minor).arg(release).arg(build);
}
