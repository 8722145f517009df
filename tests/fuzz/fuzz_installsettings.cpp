// kivotill.ini as the per-installation settings read it (the file named by KIVO_INSTALL_SETTINGS).
#include "core/installsettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

using namespace kivo;

static QTemporaryDir *g_dir = nullptr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!g_dir) {
        g_dir = new QTemporaryDir;
        qputenv("KIVO_INSTALL_SETTINGS", QFile::encodeName(g_dir->filePath(QStringLiteral("kivotill.ini"))));
    }
    {
        QFile f(InstallSettings::filePath());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    for (const char *key : {"ScramblerKey", "ChainKey", "ReceiptHashPrefix", "SettingsKey"}) {
        QString value, error;
        const bool ok = InstallSettings::value(QStringLiteral("Secrets"), QString::fromLatin1(key), value, error);
        // a value is never empty, and an error never carries what the file holds
        if (ok ? (value.isEmpty() || !error.isEmpty()) : (!value.isEmpty() || error.isEmpty()))
            std::abort();
    }
    return 0;
}
