#pragma once
// The clock widget in a window of its own, over a session's bidding, and a sound player that
// records what would have been played.
#include "auction/client/auctionclock.h"
#include "auction/client/bidsounds.h"
#include "auction/client/lvlots.h"
#include "auction/client/winnerform.h"
#include "auction/session/biddingstatedoubles.h"
#include "shared/Pelmor_conversions.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

class RecordingSounds : public SoundPlayer
{
public:
    void play(const QString &name) override { played << name; }
    QStringList played;
};

// A window with the clock over one client's bidding state, a button and an edit field that may
// hold the focus.
struct ClockWindow
{
    // Over the bidding state of a session that outlives the window.
    explicit ClockWindow(BiddingState &sessionState) : state(sessionState) { build(); }

    BiddingState &state;
    QWidget window;
    TAuctionClock *clock = nullptr;
    QPushButton *button = nullptr;
    QLineEdit *edit = nullptr;

private:
    void build()
    {
        window.setObjectName(QStringLiteral("dfrmCliMain"));
        auto *layout = new QVBoxLayout(&window);
        clock = new TAuctionClock(state, &window);
        layout->addWidget(clock);
        layout->addWidget(clock->BidWonPage());
        layout->addWidget(clock->lvLots());
        button = new QPushButton(QStringLiteral("Onkur knøttur"), &window);
        layout->addWidget(button);
        edit = new QLineEdit(&window);
        layout->addWidget(edit);
    }
};
