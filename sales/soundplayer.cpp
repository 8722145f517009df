#include "sales/soundplayer.h"

#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kivo {

TKIVOSoundPlayer::TKIVOSoundPlayer(int SoundOutput, int SoundType) : FSoundOutput(SoundOutput), FSoundType(SoundType)
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TKIVOSoundPlayer::Play(int SoundOutput, int SoundType)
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
        const int count = FSoundType == 0 ? 2 : FSoundType == 1 ? 3 : 0;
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
        const QString id = FSoundType == 0   ? QStringLiteral("dialog-warning")
                           : FSoundType == 1 ? QStringLiteral("dialog-error")
                                             : QStringLiteral("bell");
        const QString canberra = QStandardPaths::findExecutable(QStringLiteral("canberra-gtk-play"));
        if (!canberra.isEmpty())
            QProcess::execute(canberra, {QStringLiteral("--id=") + id});
    }
}

} // namespace kivo
