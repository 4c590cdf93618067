#pragma once
// A private X server for tests that need real windows and a real pointer: Xvfb on a display
// number it picks itself (-displayfd), so tests running side by side never share one, stopped
// when the object goes. Made before the QApplication it can point DISPLAY and Qt's platform at
// itself; a test that runs other programs on it leaves its own environment alone. The server
// never resets: one that resets when its last client leaves refuses whoever connects meanwhile.
// Where no server starts, whyNot() says why and the environment is left as it was.
#include <QByteArray>
#include <QString>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

class XServer
{
public:
    enum Environment { PointThisProcessHere, LeaveThisProcessAlone };

    explicit XServer(Environment environment = PointThisProcessHere)
    {
        int fds[2];
        if (pipe(fds) != 0) {
            m_whyNot = QStringLiteral("no pipe for Xvfb's display number");
            return;
        }
        const QByteArray fd = QByteArray::number(fds[1]);
        const char *const args[] = {"Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1280x1024x24",
                                    "-nolisten", "tcp", "-noreset", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char *const *>(args), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            m_pid = -1;
            close(fds[0]);
            m_whyNot = QStringLiteral("Xvfb could not be started (%1); install the xvfb package").arg(QString::fromLocal8Bit(strerror(spawned)));
            return;
        }
        // Xvfb writes its display number and a newline once it accepts clients.
        QByteArray number;
        pollfd p{fds[0], POLLIN, 0};
        for (int waited = 0; waited < 100 && !number.endsWith('\n'); ++waited) {
            if (poll(&p, 1, 100) > 0) {
                char c = 0;
                if (read(fds[0], &c, 1) != 1)
                    break;
                number.append(c);
            }
        }
        close(fds[0]);
        if (!number.endsWith('\n')) {
            stop();
            m_whyNot = QStringLiteral("Xvfb started but gave no display within 10 s");
            return;
        }
        m_display = ":" + number.trimmed();
        if (environment == PointThisProcessHere) {
            qputenv("DISPLAY", m_display);
            qputenv("QT_QPA_PLATFORM", "xcb");
        }
    }
    ~XServer() { stop(); }
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    bool running() const { return m_pid > 0; }
    QString whyNot() const { return m_whyNot; }
    QByteArray display() const { return m_display; }

private:
    void stop()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }

    pid_t m_pid = -1;
    QByteArray m_display;
    QString m_whyNot;
};
