#pragma once
// The windows a session opens and waits for: the main window set up for the user's role, and the
// auction holder's new-round dialog. Either may run a nested event loop in which further packets
// are dispatched.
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
};
