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

// One client: a window with the clock, a button and an edit field that may hold the focus.
struct ClockWindow
{
    explicit ClockWindow(BiddingHost &host, TAuctionData data)
    {
        window.setObjectName(QStringLiteral("dfrmCliMain"));
        auto *layout = new QVBoxLayout(&window);
        clock = new TAuctionClock(host, data, &window);
        layout->addWidget(clock);
        layout->addWidget(clock->BidWonPage());
        layout->addWidget(clock->lvLots());
        button = new QPushButton(QStringLiteral("Onkur knøttur"), &window);
        layout->addWidget(button);
        edit = new QLineEdit(&window);
        layout->addWidget(edit);
    }
    QWidget window;
    TAuctionClock *clock;
    QPushButton *button;
    QLineEdit *edit;
};
