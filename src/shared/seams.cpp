#include "seams.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>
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
        // QDesktopServices lives in QtGui; without a GUI application there is no desktop to ask.
        if (!QCoreApplication::instance() || !QCoreApplication::instance()->inherits("QGuiApplication"))
            return false;
        return QDesktopServices::openUrl(url);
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
