#pragma once
// The start of Bidmoor, kept out of main.cpp so it can be read and tested like the rest.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class AuctionSession;
class TdfrmCliMain;
class TQlxConnection;

// Every program argument (argument 0 included) whose lower-case text contains "debug" sets the
// flag to whether the text after its first ':' (at most 100 characters, trimmed, lower case) is
// "true"; the last such argument wins.
bool ParseDebugFlag(const QStringList &arguments);

// The application title "Ririrazevedezerazuv 2.0" becomes the application's name, so every plain
// message box carries it as caption, whichever layer shows it. It is deliberately not made the
// display name: the window system would append that to every window's caption.
void SetApplicationTitle();

// One run of the client: the main window, the session it renders and the connection to the
// server named in Bidmoor.ini (read from iniFolder, the current directory when empty). The
// connection's packets go straight to the session's routes; the window hears the session's
// signals and the connection's events, and only steers the connection (compression, close).
// Made, the connection is activated; the window stays hidden until the login (and a buyer's
// terms) are done. The signals of EndOnSignal end the run through the window's ending routine, and
// when that does not finish in time, the purchase log's writer settles what it holds from the
// signal watch's thread.
class BidmoorProgram
{
public:
    explicit BidmoorProgram(bool debugFlag, const QString &iniFolder = QString());
    // The connection goes first, writing what is still queued, so that no packet reaches a
    // half-destroyed session or window.
    ~BidmoorProgram();
    BidmoorProgram(const BidmoorProgram &) = delete;
    BidmoorProgram &operator=(const BidmoorProgram &) = delete;

    TdfrmCliMain &window() const { return *m_window; }
    AuctionSession &session() const;
    // Nothing once the window has closed it.
    TQlxConnection *connection() const { return m_connection.get(); }

private:
    std::unique_ptr<TdfrmCliMain> m_window;
    std::unique_ptr<TQlxConnection> m_connection;
};

// Makes the program (made is called with it) and runs the message loop; the exit code. A box of
// the start (shown before the loop runs) may be ended by a signal: an exit asked for then ends no
// loop, so it ends the start here and the loop is never run.
int RunBidmoorProgram(bool debugFlag, const QString &iniFolder = QString(),
                      const std::function<void(BidmoorProgram &)> &made = {});

// The application with the debug flag from the arguments and its title, the program with its
// hidden main window, the message loop.
int RunBidmoor(int &argc, char **argv);
