#include "seams.h"

#include <QCoreApplication>
#include <QProcess>
#include <QUrl>
#include <QVariant>
#include <cstdlib>

namespace {

class DefaultOpener : public DesktopOpener
{
public:
    bool open(const QString &target) override
    {
        const QUrl url = QUrl::fromUserInput(target);
        if (!url.isValid())
            return false;
        // Only a program with windows on a real display has a desktop to ask; without a GUI
        // application, or on the offscreen and minimal platforms (tests, servers), nothing opens.
        // The platform is read through the application's property, so this library needs no QtGui.
        const QCoreApplication *app = QCoreApplication::instance();
        if (!app || !app->inherits("QGuiApplication"))
            return false;
        const QString platform = app->property("platformName").toString();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
            return false;
        // The freedesktop opener hands the document or address to the user's chosen program,
        // which is what Qt's desktop services do on Linux too.
        return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
    }
};

class DefaultLauncher : public ProcessLauncher
{
public:
    bool start(const QString &program, const QStringList &arguments, const QString &workingDir) override
    {
        return QProcess::startDetached(program, arguments, workingDir);
    }
};

class DefaultExit : public ExitHandler
{
public:
    void exit(int code) override
    {
        if (QCoreApplication::instance()) {
            QCoreApplication::exit(code);
            return;
        }
        std::exit(code);
    }
};

DesktopOpener *g_opener = nullptr;
ProcessLauncher *g_launcher = nullptr;
ExitHandler *g_exit = nullptr;

} // namespace

DesktopOpener &DesktopOpener::current()
{
    static DefaultOpener def;
    return g_opener ? *g_opener : def;
}
void DesktopOpener::setCurrent(DesktopOpener *opener) { g_opener = opener; }

ProcessLauncher &ProcessLauncher::current()
{
    static DefaultLauncher def;
    return g_launcher ? *g_launcher : def;
}
void ProcessLauncher::setCurrent(ProcessLauncher *launcher) { g_launcher = launcher; }

ExitHandler &ExitHandler::current()
{
    static DefaultExit def;
    return g_exit ? *g_exit : def;
}
void ExitHandler::setCurrent(ExitHandler *handler) { g_exit = handler; }

bool isWebAddress(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}
