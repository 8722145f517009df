#pragma once
// Small helpers of the benchmarks: the process's resident memory and its peak (from /proc/self/status), and a
// statement on a fixture connection that ends the benchmark when it fails.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace kivo::test {

// A "VmHWM:" or "VmRSS:" figure of this process in KiB, -1 when it cannot be read.
inline long procStatusKiB(const char *key)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::char_traits<char>::length(key)));
    return -1;
}
// Peak resident memory since the last resetPeak.
inline long peakKiB()
{
    return procStatusKiB("VmHWM:");
}
inline long currentKiB()
{
    return procStatusKiB("VmRSS:");
}
inline void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

inline void execOrExit(QSqlDatabase &c, const QString &sql)
{
    QSqlQuery q(c);
    if (!q.exec(sql)) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(sql), qPrintable(q.lastError().text()));
        std::exit(2);
    }
}

} // namespace kivo::test
