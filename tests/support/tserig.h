#pragma once
// The software TSE for tests: a TSE root in a temporary folder ($KIVO_TSE_ROOT) and TSEs in it, set up with the
// PINs below and the given clients, a passed self test and the time set.

#include "fiscal/tse/wormstore.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kivo::test {

inline const QByteArray kTseSeed = QByteArrayLiteral("SeedSeedSeedSeed");
inline const QByteArray kTsePuk = QByteArrayLiteral("123456");
inline const QByteArray kTseAdminPin = QByteArrayLiteral("12345");
inline const QByteArray kTseTimePin = QByteArrayLiteral("54321");

class TseRig
{
public:
    TseRig() { qputenv("KIVO_TSE_ROOT", m_root.path().toLocal8Bit()); }

    // A TSE at the letter; with clients it is set up and every client registered.
    void make(const QString &letter, const QStringList &clients = {}) const
    {
        QDir(m_root.path()).mkdir(letter);
        if (clients.isEmpty())
            return;
        WormStore store(letter);
        store.tse_runSelfTest("KIVO_SELBSTEST");
        store.tse_setup(kTseSeed, kTsePuk, kTseAdminPin, kTseTimePin, clients.first().toLatin1());
        store.user_login(WormUserId::Admin, kTseAdminPin);
        for (const QString &c : clients)
            store.tse_registerClient(c.toLatin1());
        store.user_logout(WormUserId::Admin);
        store.user_login(WormUserId::TimeAdmin, kTseTimePin);
        store.tse_updateTime();
        store.user_logout(WormUserId::TimeAdmin);
    }
    QString folder(const QString &letter) const { return m_root.filePath(letter); }
    // The names of the TSE's log messages.
    QStringList logs(const QString &letter) const
    {
        return QDir(folder(letter) + QStringLiteral("/log")).entryList({QStringLiteral("*.log")}, QDir::Files);
    }

private:
    QTemporaryDir m_root;
};

} // namespace kivo::test
