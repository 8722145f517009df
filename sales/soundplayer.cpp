#include "sales/soundplayer.h"

#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kivo {

TKIVOSoundPlayer::TKIVOSoundPlayer(int SoundOutput, TSoundType SoundType)
    : FSoundOutput(SoundOutput), FSoundType(SoundType)
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TKIVOSoundPlayer::Play(int SoundOutput, TSoundType SoundType)
{
    (new TKIVOSoundPlayer(SoundOutput, SoundType))->start();
}

void TKIVOSoundPlayer::Beep(int Hz, int Ms)
{
    const int fd = ::open("/dev/console", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        msleep(Ms);
        return;
    }
    if (::ioctl(fd, KIOCSOUND, 1193180 / Hz) == 0) {
        msleep(Ms);
        ::ioctl(fd, KIOCSOUND, 0);
    } else {
        msleep(Ms);
    }
    ::close(fd);
}

void TKIVOSoundPlayer::run()
{
    if (FSoundOutput == 1) {
        const int count = FSoundType == stError ? 2 : FSoundType == stFatal ? 3 : 0;
        if (count == 0) {
            Beep(1000, 500);
            return;
        }
        for (int i = 0; i < count; ++i) {
            Beep(1000, 150);
            msleep(200);
        }
    } else if (FSoundOutput == 2) {
        // the system sounds "SystemExclamation", "SystemHand" and "Default" as the desktop names them
        const QString id = FSoundType == stError   ? QStringLiteral("dialog-warning")
                           : FSoundType == stFatal ? QStringLiteral("dialog-error")
                                                   : QStringLiteral("bell");
        const QString canberra = QStandardPaths::findExecutable(QStringLiteral("canberra-gtk-play"));
        if (!canberra.isEmpty()) {
            Run(canberra, {QStringLiteral("--id=") + id});
            return;
        }
        // without libcanberra: the sound theme's file through PulseAudio (the theme has no error sound of its own)
        const QString paplay = QStandardPaths::findExecutable(QStringLiteral("paplay"));
        if (paplay.isEmpty())
            return;
        for (const QString &name : {id, QStringLiteral("bell")}) {
            const QString file =
                QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                       QStringLiteral("sounds/freedesktop/stereo/") + name + QStringLiteral(".oga"));
            if (!file.isEmpty()) {
                Run(paplay, {file});
                return;
            }
        }
    }
}

// A player program that does not end within a few seconds (no sound server answering) is stopped.
void TKIVOSoundPlayer::Run(const QString &Program, const QStringList &Arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(Program, Arguments);
    if (!process.waitForStarted(2000))
        return;
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(1000);
    }
}

} // namespace kivo
