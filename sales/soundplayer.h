#pragma once
// TKIVOSoundPlayer: one feedback sound on a short-lived thread of its own, so that the till never waits for it.
// Its two fields are set before it starts and never afterwards; it frees itself when done. PC speaker: tones on the
// console's speaker (silent when the console cannot be opened); sound card: the desktop's event sound through
// canberra-gtk-play, else the sound theme's file through paplay, else nothing.
#include <QStringList>
#include <QThread>

namespace kivo {

// The feedback sounds: not found, refused, done.
enum TSoundType { stError, stFatal, stInfo };

class TKIVOSoundPlayer : public QThread
{
    Q_OBJECT
public:
    // SoundOutput: 1 PC speaker, 2 sound card (anything else plays nothing).
    TKIVOSoundPlayer(int SoundOutput, TSoundType SoundType);
    // Starts a player that frees itself when it has played.
    static void Play(int SoundOutput, TSoundType SoundType);

protected:
    void run() override; // Execute

private:
    void Beep(int Hz, int Ms);
    void Run(const QString &Program, const QStringList &Arguments);
    const int FSoundOutput;
    const TSoundType FSoundType;
};

} // namespace kivo
