#pragma once
// What a session asks the user while it handles a packet: each call is a modal box that may run a
// nested event loop, in which further packets are dispatched (see auctionsession.h on what a
// handler holds across it).
#include <QString>
#include <optional>

class SessionPrompts
{
public:
    struct LoginEntry
    {
        QString user;
        QString password;
        bool seller = false;
    };

    virtual ~SessionPrompts() = default;

    // The login dialog; nothing when the user cancels.
    virtual std::optional<LoginEntry> askLogin() = 0;
    // The buyer's terms (HTML); true when he accepts them.
    virtual bool acceptTerms(const QString &html) = 0;
    // The server wants another build: asks whether to fetch it from the address (opened only when
    // it is a web address). The program ends afterwards, whatever the answer.
    virtual void askForNewBuild(int requiredBuild, int ownBuild, const QString &address) = 0;
    // A plain message box under the program's title.
    virtual void showMessage(const QString &text) = 0;
    // The information box ("Upplýsing").
    virtual void showInformation(const QString &text) = 0;
    // The error box ("Feilboð").
    virtual void showError(const QString &text) = 0;
    // The credit-low dialog with the credit-warning text; the session calls it from a posted
    // event, never inside a packet handler.
    virtual void showCreditLow(const QString &warningText) = 0;
};
