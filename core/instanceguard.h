#pragma once
// The single-instance guard: one instance of the till per desktop login.
//
// The guard holds an exclusive flock on the lock file "KIVO_KASSE_15.lock" in $XDG_RUNTIME_DIR (else
// "/tmp/KIVO_KASSE_15-<user id>.lock") for the whole run; the kernel releases it when the process ends in any way.
// Any command-line argument (the program path included) that reads "NOMUTEX" when upper-cased skips the guard.

#include <QString>
#include <QStringList>

namespace kivo {

class TInstanceGuard
{
public:
    enum class Result {
        Acquired,       // this is the only instance
        Skipped,        // "NOMUTEX" was given
        AlreadyRunning, // another instance holds the lock
        NoGuard         // the lock file could not be used: the program runs without a guard
    };

    TInstanceGuard() = default;
    ~TInstanceGuard(); // gives the lock back
    TInstanceGuard(const TInstanceGuard &) = delete;
    TInstanceGuard &operator=(const TInstanceGuard &) = delete;

    // Arguments as the program got them, the program path first.
    Result Acquire(const QStringList &Arguments);
    void Release();

    static bool SkipRequested(const QStringList &Arguments);
    static QString LockFilePath();

private:
    int FFd = -1;
};

} // namespace kivo
