#pragma once
// The tenant list a till reads at start: kivo15.cfg in the user's Kivo-Office folder of this program, naming one
// tenant on the test database (its password scrambled as the back office writes it).

#include "core/scrambler.h"
#include "tests/support/testdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace kivo::test {

// Writes <DataHome>/Kivo-Office/<program folder>/kivo15.cfg with the tenant M001 named Tenant; false when the
// file cannot be written.
inline bool writeTenantConfig(const QString &DataHome, const TestDatabase &Db, const QString &Tenant)
{
    const ServerParams &p = Db.params();
    const QString dir =
        DataHome + QStringLiteral("/Kivo-Office/") + QFileInfo(QCoreApplication::applicationDirPath()).fileName();
    QDir().mkpath(dir);
    QFile f(dir + QStringLiteral("/kivo15.cfg"));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = QStringList{QStringLiteral("[MANDANTEN]"),
                                        QStringLiteral("M001=") + Tenant,
                                        QStringLiteral("M001_SERVER=") + p.host,
                                        QStringLiteral("M001_USER=") + p.user,
                                        QStringLiteral("M001_PASS_C=") + EncodeString(p.password, QString()),
                                        QStringLiteral("M001_DB=") + Db.name(),
                                        QStringLiteral("M001_PORT=") + QString::number(p.port)}
                                .join(QStringLiteral("\r\n"))
                                .toLatin1();
    return f.write(text) == text.size();
}

} // namespace kivo::test
