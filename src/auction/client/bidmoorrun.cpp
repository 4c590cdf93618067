#include "bidmoorapp.h"

#include "cliMain.h"

#include "WidgetPrompter.h"

#include <QApplication>

int RunBidmoor(QApplication &app)
{
    const bool debug = ParseDebugFlag(app.arguments());
    app.setApplicationDisplayName(QLatin1String(ApplicationTitle));
    app.setApplicationName(QStringLiteral("Bidmoor"));
    // The program ends through its own windows (countdown, login, close), never because the
    // last visible window went away: the main window is hidden until the login is done.
    app.setQuitOnLastWindowClosed(false);
    InstallWidgetPrompter();
    TdfrmCliMain main(debug);
    return app.exec();
}
