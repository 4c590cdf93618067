#pragma once
// The windows a session opens and waits for: the main window set up for the user's role, the
// auction holder's new-round dialog, and the window that says the program waits for the server.
// The first two may run a nested event loop in which further packets are dispatched.
struct TNewRoundPreset;

class SessionWindows
{
public:
    virtual ~SessionWindows() = default;
    // The login is done (and a buyer's terms accepted): the window sets up for the user's role
    // and shows itself.
    virtual void setUpForRole() = 0;
    // Opens the new-round dialog modally with the latest lot's values and frees it afterwards.
    virtual void showNewRoundDialog(const TNewRoundPreset &preset) = 0;
    // Before the main window shows, the session has waited some seconds for the server with
    // nothing on screen (shown true): a window says that the program waits for the server and
    // lets the user end the program. It never runs a nested loop. Shown false when the answer
    // came, the connection is gone or the program ends.
    virtual void showServerWait(bool shown) = 0;
};
