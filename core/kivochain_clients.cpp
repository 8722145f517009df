// TKIVOClients: the chain cipher and the chain values of REGISTRY_LOG and NUMMERN_LOG.
#include "core/kivochain.h"
#include "core/kivoclients.h"

#include "platform/db/dberror.h"
#include "platform/rtl/datetime.h"

namespace kivo {

QString TKIVOClients::CryptHashString(const QString &Text)
{
    return ChainEncrypt(Text);
}

std::unique_ptr<db::NamedLock> TKIVOClients::LockChain(const QString &Table)
{
    if (!IsChainedLogTable(Table))
        throw db::DbError(QStringLiteral("Die Tabelle %1 ist keine verkettete Protokolltabelle.").arg(Table));
    db::Connection &db = db::requireConnection(FConnection);
    auto lock =
        std::make_unique<db::NamedLock>(db, TKIVOChainLock::LockName(db, Table), TKIVOChainLock::kChainLockTimeout);
    if (!lock->Acquired())
        throw db::DbError(QStringLiteral("Die Protokolltabelle %1 ist von einer anderen Kasse belegt; der Eintrag "
                                         "konnte nicht geschrieben werden.")
                              .arg(Table));
    lock->HoldToTransactionEnd();
    return lock;
}

QString TKIVOClients::SetRegistryLogHash(const QString &RegistryHashString)
{
    TKIVOJournalHash hash(&db::requireConnection(FConnection));
    hash.SetV1Hash(TKIVOJournalHash::RegistryLogPreviousQuery(), RegistryHashString);
    FHash = hash.Hash();
    return FHash;
}

QString TKIVOClients::GetNumberLogHash(qint32 Source, qint32 JournalId, const QString &Number, const QDateTime &Created,
                                       const QString &UserName)
{
    const QString text = V1Text({QString::number(Source), QString::number(JournalId), Number,
                                 rtl::FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), Created), UserName});
    TKIVOJournalHash hash(&db::requireConnection(FConnection));
    hash.SetV1Hash(TKIVOJournalHash::NumberLogPreviousQuery(), text);
    return hash.Hash();
}

} // namespace kivo
