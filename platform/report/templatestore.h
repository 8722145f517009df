#pragma once
// Report templates in the tenant database: one REGISTRY row per template, MAINKEY the report key
// ("MAIN\REPORT\KASSENBON"), NAME the template's name, VAL_BLOB the template, VAL_TYP 8. The list of a key holds
// its rows with VAL_TYP > 1. A row whose blob is not of our format is reported and never overwritten.
// Database failures throw db::DbError; format failures come back as false or nullopt with a German message.

#include "platform/report/reporttemplate.h"

#include <QStringList>

#include <optional>

namespace kivo::db {
class Connection;
}

namespace kivo::report {

inline constexpr int kTemplateValTyp = 8;

class TTemplateStore
{
public:
    explicit TTemplateStore(db::Connection *Connection) : FConnection(Connection) {}

    QStringList Names(const QString &MainKey) const;
    // The stored bytes of a template; nullopt when there is no such row.
    std::optional<QByteArray> Blob(const QString &MainKey, const QString &Name) const;
    std::optional<TReportTemplate> Load(const QString &MainKey, const QString &Name, QString *Error) const;
    // Writes the template under the name; refused when a row of that name holds a foreign blob.
    bool Save(const QString &MainKey, const QString &Name, const TReportTemplate &Template, QString *Error) const;

private:
    db::Connection *FConnection;
};

} // namespace kivo::report
