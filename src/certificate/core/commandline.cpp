#include "commandline.h"

#include "shared/Pelmor_conversions.h"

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

#define CERT_STR2(x) #x
#define CERT_STR(x) CERT_STR2(x)

QString GetVersionText()
{
#if defined(PROGRAM_VERSION_MAJOR) && defined(PROGRAM_VERSION_MINOR) && defined(PROGRAM_VERSION_RELEASE) && \
    defined(PROGRAM_VERSION_BUILD)
    const QStringList parts = {QStringLiteral(CERT_STR(PROGRAM_VERSION_MAJOR)), QStringLiteral(CERT_STR(PROGRAM_VERSION_MINOR)),
                               QStringLiteral(CERT_STR(PROGRAM_VERSION_RELEASE)), QStringLiteral(CERT_STR(PROGRAM_VERSION_BUILD))};
    for (const QString &p : parts) {
        bool ok = false;
        p.toInt(&ok);
        if (!ok)
            return QStringLiteral("?.?.? Build (?)");
    }
    return QStringLiteral("%1.%2.%3 (Build %4)").arg(parts[0], parts[1], parts[2], parts[3]);
#else
    return QStringLiteral("?.?.? Build (?)");
#endif
}
