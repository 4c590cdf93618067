#pragma once
// The login double for Bidmoor's main window: answers each ask with the next scripted entry
// (nothing, as a cancel, once they are used up) and records how and when it was asked.
// Header only: only the client's tests, which link the client library, include it.
#include "auction/client/frmlogin.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class ScriptedLogin : public LoginProvider
{
public:
    std::optional<Entry> ask(QWidget *parent) override
    {
        ++asked;
        mainVisibleWhenAsked = parent && parent->isVisible();
        captionWhenAsked = parent ? parent->windowTitle() : QString();
        if (onAsk)
            onAsk(parent);
        if (entries.isEmpty())
            return std::nullopt;
        return entries.takeFirst();
    }
    void done() override { ++doneCalls; }

    QList<Entry> entries;
    int asked = 0;
    int doneCalls = 0;
    bool mainVisibleWhenAsked = true;
    QString captionWhenAsked;
    // Runs while the login is being asked for, before the answer.
    std::function<void(QWidget *)> onAsk;
};
