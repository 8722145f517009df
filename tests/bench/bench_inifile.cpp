// Benchmark of the INI reader (kivo15.cfg, PORTS.kivo) on files of growing size. Not a test: it prints, for each
// size, the reader's time per key and the floor (splitting the same text into trimmed lines, which any reader
// does), and their ratio. A reader in linear time keeps the time per key (and the ratio) flat as the file grows.
#include "core/inifile.h"

#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>

using namespace kivo;

namespace {

QString makeText(int keys)
{
    QString text = QStringLiteral("[Mandanten]\n");
    for (int i = 0; i < keys; ++i)
        text += QStringLiteral("M%1=Server%1;3306;KIVO%1\n").arg(i, 6, 10, QLatin1Char('0'));
    return text;
}

} // namespace

int main()
{
    std::printf("%10s %14s %14s %8s\n", "keys", "reader ns/key", "floor ns/key", "ratio");
    for (int keys : {10000, 40000, 160000}) {
        const QString text = makeText(keys);
        QElapsedTimer t;
        t.start();
        qsizetype lines = 0;
        for (const QString &l : text.split(u'\n'))
            lines += l.trimmed().isEmpty() ? 0 : 1;
        const double floorNs = double(t.nsecsElapsed()) / keys;
        t.restart();
        TIniFile ini{QString()};
        ini.SetText(text);
        const double readerNs = double(t.nsecsElapsed()) / keys;
        if (ini.ReadSection(QStringLiteral("MANDANTEN")).size() != keys || lines != keys + 1)
            return 1;
        std::printf("%10d %14.0f %14.0f %8.1f\n", keys, readerNs, floorNs, readerNs / floorNs);
    }
    return 0;
}
