#include "bidmoorapp.h"

#include "cliMain.h"

#include <QApplication>

bool ParseDebugFlag(const QStringList &arguments)
{
    bool debug = false;
    for (const QString &arg : arguments) {
        if (!arg.toLower().contains(QLatin1String("debug")))
            continue;
        const int colon = arg.indexOf(QLatin1Char(':'));
        const QString value = colon < 0 ? QString() : arg.mid(colon + 1, 100).trimmed().toLower();
        debug = value == QLatin1String("true");
    }
    return debug;
}

void SetApplicationTitle()
{
    QCoreApplication::setApplicationName(QLatin1String(ApplicationTitle));
}
