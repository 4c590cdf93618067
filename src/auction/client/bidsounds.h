#pragma once
// The program's sounds: the clock's "Hammer" when a round ends with a winner and "Claves" when a
// round starts, and "Beep" for a purchase that concerns the user. They are our own synthesised
// WAV resources (tools/make_sounds.py) played through a small seam, so tests can record what
// would have been played and a machine without an audio device stays silent instead of failing.
#include <QString>

class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;
    // Starts the named sound ("Hammer", "Claves", "Beep") and returns at once. Never throws; a sound that
    // cannot be played is skipped.
    virtual void play(const QString &name) = 0;

    // The installed player, or the program's own (QSoundEffect) when none is installed.
    static SoundPlayer &current();
    static void setCurrent(SoundPlayer *player);
};

// The resource address of a sound ("qrc:/sounds/Hammer.wav").
QString SoundResource(const QString &name);

void PlayHammer();
void PlayClaves();
void PlayBeep();
