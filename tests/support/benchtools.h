#pragma once
// Small helpers of the benchmarks: the process's resident memory and its peak (from /proc/self/status), a
// statement on a fixture connection that ends the benchmark when it fails, and the median and 95th percentile of
// timed rounds.
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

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

// A statement of a benchmark's own (its floor or its fixture) that ends the benchmark when it fails.
inline void checkOrExit(QSqlQuery &q, bool ok)
{
    if (!ok) {
        std::fprintf(stderr, "statement failed: %s\n", qPrintable(q.lastError().text()));
        std::exit(1);
    }
}

struct Stats
{
    double median = 0, p95 = 0;
};

// Median and 95th percentile of timed rounds (milliseconds); zeros for none.
inline Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    if (v.empty())
        return {};
    return {v[v.size() / 2], v[std::min(v.size() - 1, size_t(double(v.size()) * 0.95))]};
}

inline double median(std::vector<double> v)
{
    return stats(std::move(v)).median;
}

// The median in milliseconds of Runs calls of F after one warming call.
inline double timeIt(int Runs, const std::function<void()> &F)
{
    std::vector<double> t;
    F();
    for (int i = 0; i < Runs; ++i) {
        QElapsedTimer e;
        e.start();
        F();
        t.push_back(double(e.nsecsElapsed()) / 1e6);
    }
    return median(t);
}

} // namespace kivo::test
