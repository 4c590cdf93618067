#pragma once
// What the session needs of a window: every dialog, prompt and on-screen change that answers a
// server packet. The main window implements it; tests use a recording double. Each call may run
// a nested event loop (a modal dialog), in which further packets are dispatched.
#include "biddingstate.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class SessionHost
{
public:
    struct LoginEntry
    {
        QString user;
        QString password;
        bool seller = false;
    };

    virtual ~SessionHost() = default;

    // The program log (and the debugger memo); toFile false writes the memo only.
    virtual void writeLog(const QString &text, bool toFile) = 0;
    // "Messages.log": chat lines and the holder's winner texts.
    virtual void appendMessageLog(const QString &text) = 0;
    // Ends the program at once with the exit code. The session sends nothing afterwards.
    virtual void endProgram(int code) = 0;

    // Compression was switched on or off by the server's answer.
    virtual void compressionChanged(bool on) = 0;
    // The server wants another build: asks whether to fetch it from the address (opened only when
    // it is a web address). The program ends afterwards, whatever the answer.
    virtual void askForNewBuild(int requiredBuild, int ownBuild, const QString &address) = 0;
    // The login dialog; nothing when the user cancels.
    virtual std::optional<LoginEntry> askLogin() = 0;
    // A plain message box under the program's title.
    virtual void showMessage(const QString &text) = 0;
    // The information box ("Upplýsing").
    virtual void showInformation(const QString &text) = 0;
    // The buyer's terms (HTML); true when he accepts them.
    virtual bool acceptTerms(const QString &html) = 0;
    // The login is done (and a buyer's terms accepted): the window sets up for the user's role
    // and shows itself.
    virtual void setUpForRole() = 0;

    // The countdown window that ends the program when it runs out.
    virtual void startCountdown(const QString &text, int seconds) = 0;
    // The server-message window.
    virtual void showServerMessage(const QString &text) = 0;
    // A chat line in the auction holder's chat frame, when there is one.
    virtual void showChatLine(const QString &text) = 0;
    // The server-driven progress panel.
    virtual void progressStarted(int maximum, const QString &title) = 0;
    virtual void progressStepped(int position) = 0;
    virtual void progressFinished() = 0;
    // The answer to the window's own ping.
    virtual void pingAnswered() = 0;

    // What the session's bidding asks of a window; without one there is nothing to show.
    // Starts the ping when it is not running (the buyer has just joined the bidding).
    virtual void activatePing() {}
    // The server confirmed an activation: the new-round dialog, when open, is closed.
    virtual void closeNewRoundDialog() {}
    // Opens the new-round dialog modally with the latest lot's values.
    virtual void showNewRoundDialog(const TNewRoundPreset &preset) { Q_UNUSED(preset); }
    // The telephone-lines window: shown with the not-bidding users; repainted after each split.
    virtual void showTelephoneLines(const QList<TOUser> &notBidding) { Q_UNUSED(notBidding); }
    virtual void refreshTelephoneLines() {}

    // The sale-list download: the wait window ("Bíða...") is shown when it is not and steps once,
    // with the floor caption to show next (empty for the telephone steps); closed at the end.
    virtual void saleListWaitStepped(const QString &caption) { Q_UNUSED(caption); }
    virtual void saleListWaitFinished() {}
    // The error box ("Feilboð").
    virtual void showError(const QString &text) { Q_UNUSED(text); }

    // The credit-low dialog with the credit-warning text, modal; the session calls it from a
    // posted event, never inside a packet handler.
    virtual void showCreditLow(const QString &warningText) { Q_UNUSED(warningText); }
    // The main window's caption, changed by the own credit record of a buyer of several numbers.
    virtual void setCaption(const QString &caption) { Q_UNUSED(caption); }
};
