#include "bidmoorapp.h"

#include "cliMain.h"

#include "shared/ui/WidgetPrompter.h"

#include <QApplication>
#include <QPointer>

namespace {

// An exception that some event handler let through is dropped, as the program always did, but
// it is logged, and it never unwinds through the event loop.
class BidmoorApplication : public QApplication
{
public:
    using QApplication::QApplication;
    QPointer<TdfrmCliMain> main;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            const QString text = QStringLiteral("Unhandled exception: ") + CurrentExceptionText();
            if (main)
                main->writeLog(text);
            else
                qWarning("%s", qPrintable(text));
            return false;
        }
    }
};

} // namespace

int RunBidmoor(int &argc, char **argv)
{
    BidmoorApplication app(argc, argv);
    const bool debug = ParseDebugFlag(app.arguments());
    SetApplicationTitle();
    // The program ends through its own windows (countdown, login, close), never because the
    // last visible window went away: the main window is hidden until the login is done.
    app.setQuitOnLastWindowClosed(false);
    InstallWidgetPrompter();
    return RunBidmoorProgram(debug, QString(), [&app](BidmoorProgram &program) { app.main = &program.window(); });
}
