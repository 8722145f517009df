#include "dberror.h"

namespace kivo::db {

DbError::DbError(const QString &message, const QString &statement, int code)
    : std::runtime_error(message.toStdString()), m_message(message), m_statement(statement), m_code(code)
{
}

QString lostConnectionText()
{
    return QStringLiteral("Die Verbindung zur Datenbank wurde unterbrochen");
}

QString notRestoredText()
{
    return QStringLiteral(" und konnte noch nicht wieder hergestellt werden");
}

} // namespace kivo::db
