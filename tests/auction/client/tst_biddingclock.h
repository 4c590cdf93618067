#pragma once
// The clock widget in a window of its own, over the recording main window of the bidding, and a
// sound player that records what would have been played.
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

class RecordingSounds : public SoundPlayer
{
public:
    void play(const QString &name) override { played << name; }
    QStringList played;
};

// One client: its bidding state, and a window with the clock over it, a button and an edit
// field that may hold the focus.
struct ClockWindow
{
    explicit ClockWindow(BiddingHost &host, TAuctionData data) : state(host, data)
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
    // First, so it outlives the window and its clock.
    BiddingState state;
    QWidget window;
    TAuctionClock *clock;
    QPushButton *button;
    QLineEdit *edit;
};
