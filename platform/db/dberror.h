#pragma once
// The one exception type of the data layer, and the silent abort that dataset event handlers may raise.

#include "platform/db/mariadb.h"

#include <QString>
#include <stdexcept>

namespace kivo::db {

class DbError : public std::runtime_error
{
public:
    // message: the server's (or the layer's own) message; statement: the text that failed, secrets masked;
    // code: the server's native error code, 0 for errors of the layer itself.
    DbError(const QString &message, const QString &statement = QString(), int code = 0);

    const QString &message() const { return m_message; }
    const QString &statement() const { return m_statement; }
    int errorCode() const { return m_code; }
    // The connection was lost while the statement ran (server errors 2006 and 2013).
    bool connectionLost() const { return mariadb::isConnectionLoss(m_code); }

private:
    QString m_message;
    QString m_statement;
    int m_code = 0;
};

// The words of every statement that met a lost connection, and what a reconnect that failed adds to them.
QString lostConnectionText();
QString notRestoredText();

// Thrown by a Before... handler of a dataset to stop the operation without an error (the operation then
// answers false and leaves the dataset as it was). Not an error: never shown to the user.
struct Abort
{
};

} // namespace kivo::db
