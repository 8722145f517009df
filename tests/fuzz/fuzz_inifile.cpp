// kivo15.cfg and PORTS.kivo as the INI reader reads them from disk (Windows-1252, or UTF-16 with its mark).
#include "core/inifile.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

using namespace kivo;

// The name with its ASCII letters swapped in case: the reader must find it all the same.
static QString swapAscii(QString s)
{
    for (QChar &c : s)
        if (c.unicode() < 128 && c.isLetter())
            c = c.isUpper() ? c.toLower() : c.toUpper();
    return s;
}

static QTemporaryDir *g_dir = nullptr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!g_dir)
        g_dir = new QTemporaryDir;
    const QString path = g_dir->filePath(QStringLiteral("kivo15.cfg"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const TIniFile ini(path);
    if (!ini.Exists())
        std::abort();
    for (const QString &section : ini.ReadSections()) {
        if (!ini.SectionExists(swapAscii(section)))
            std::abort(); // names are matched without regard to case
        for (const QString &key : ini.ReadSection(section)) {
            if (!ini.ValueExists(section, swapAscii(key)))
                std::abort();
            (void)ini.ReadString(section, key, QString());
            (void)ini.ReadInteger(section, key, -1);
            (void)ini.ReadBool(section, key, true);
        }
    }
    (void)ini.ReadString(QStringLiteral("Mandanten"), QStringLiteral("M001"), QStringLiteral("@EOF@"));
    return 0;
}
