#include "bidsounds.h"

#include <QAudioDevice>
#include <map>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>
#include <memory>

// The resources live in this static library; without this call the linker may leave them out.
static void initSoundResources() { Q_INIT_RESOURCE(bidsounds); }

namespace {

// Plays from the resources with one effect per sound, loaded on first use and kept, so a second
// play costs nothing. Without an audio output nothing is created at all.
class EffectPlayer : public SoundPlayer
{
public:
    void play(const QString &name) override
    {
        try {
            if (QMediaDevices::audioOutputs().isEmpty())
                return;
            auto &effect = m_effects[name];
            if (!effect) {
                effect = std::make_unique<QSoundEffect>();
                effect->setSource(QUrl(SoundResource(name)));
            }
            effect->play();
        } catch (...) {
            // A sound is never worth a failed bid round.
        }
    }

private:
    std::map<QString, std::unique_ptr<QSoundEffect>> m_effects;
};

SoundPlayer *g_installed = nullptr;

} // namespace

SoundPlayer &SoundPlayer::current()
{
    if (g_installed)
        return *g_installed;
    // Never destroyed: the effects must not outlive the application object at exit.
    static EffectPlayer *player = new EffectPlayer;
    return *player;
}

void SoundPlayer::setCurrent(SoundPlayer *player) { g_installed = player; }

QString SoundResource(const QString &name)
{
    static const bool registered = (initSoundResources(), true);
    Q_UNUSED(registered);
    return QStringLiteral("qrc:/sounds/%1.wav").arg(name);
}

void PlayHammer() { SoundPlayer::current().play(QStringLiteral("Hammer")); }
void PlayClaves() { SoundPlayer::current().play(QStringLiteral("Claves")); }
void PlayBeep() { SoundPlayer::current().play(QStringLiteral("Beep")); }
