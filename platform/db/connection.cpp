#include "connection.h"

#include "dberror.h"
#include "dblog.h"
#include "mariadb.h"
#include "monitor.h"
#include "stmtcache.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QUuid>
#include <utility>

namespace kivo::db {

Q_LOGGING_CATEGORY(lcDb, "kivo.db")

namespace {
// Every date-time a row brings is made a local time, and glibc, while TZ is unset, looks at /etc/localtime again
// (a stat of the file) for each such conversion. Naming that same file in TZ keeps the zone the system has and
// lets glibc read it once. Done before main, while the process has one thread; a TZ the process was given stays.
[[maybe_unused]] const bool kZoneFileNamed = [] {
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(QStringLiteral("/etc/localtime")))
        return false;
    qputenv("TZ", ":/etc/localtime");
    return true;
}();
} // namespace

const ColumnInfo *TableInfo::column(const QString &name) const
{
    for (const ColumnInfo &c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

Connection::Connection(const QString &name)
    : m_name(name.isEmpty() ? QStringLiteral("kivo_") + QUuid::createUuid().toString(QUuid::WithoutBraces) : name),
      m_pool(std::make_shared<StatementPool>()), m_ownStatements(std::make_unique<StatementCache>())
{
}

Connection::~Connection()
{
    // the kept statements go before the session they belong to
    m_ownStatements->clear();
    m_pool->clear();
    if (m_added) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
}

void Connection::SetParams(const ConnectParams &p)
{
    if (Connected())
        Disconnect();
    if (m_added && p.provider != m_params.provider) {
        QSqlDatabase::removeDatabase(m_name);
        m_added = false;
    }
    m_params = p;
    m_dialect = p.provider == Provider::SQLite ? sqltext::Dialect::sqlite() : sqltext::Dialect::mariaDb();
}

QSqlDatabase Connection::qtDatabase() const
{
    return QSqlDatabase::database(m_name, false);
}

bool Connection::Connected() const
{
    return m_added && (m_lost || qtDatabase().isOpen());
}

static QString connectOptions(const ConnectParams &p)
{
    QStringList o;
    if (p.provider != Provider::MySQL)
        return QString();
    o << QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(p.connectTimeout);
    if (p.useSsl) {
        // the option text separates options by ';': a file name holding one cannot be passed
        for (const QString *f : {&p.sslCaFile, &p.sslCaPath, &p.sslCertFile, &p.sslKeyFile})
            if (f->contains(u';') || f->contains(u'='))
                throw DbError(QStringLiteral("Ungültiger Dateiname für die verschlüsselte Verbindung: %1").arg(*f));
        // A CA makes the client library check the certificate chain of this session.
        QString ca = p.sslCaFile, caPath = p.sslCaPath;
        if (ca.isEmpty() && caPath.isEmpty())
            caPath = QStringLiteral("/etc/ssl/certs");
        if (!ca.isEmpty())
            o << QStringLiteral("SSL_CA=") + ca;
        if (!caPath.isEmpty())
            o << QStringLiteral("SSL_CAPATH=") + caPath;
        if (!p.sslCertFile.isEmpty())
            o << QStringLiteral("SSL_CERT=") + p.sslCertFile;
        if (!p.sslKeyFile.isEmpty())
            o << QStringLiteral("SSL_KEY=") + p.sslKeyFile;
    }
    return o.join(u';');
}

QString describe(const ConnectParams &p)
{
    if (p.provider == Provider::SQLite)
        return QStringLiteral("SQLite ") + p.database;
    return QStringLiteral("%1@%2:%3/%4%5")
        .arg(p.userName, p.server)
        .arg(p.port)
        .arg(p.database, p.useSsl ? QStringLiteral(" (TLS)") : QString());
}

void Connection::Connect()
{
    if (Connected())
        Disconnect();
    if (!m_added) {
        QSqlDatabase::addDatabase(
            m_params.provider == Provider::SQLite ? QStringLiteral("QSQLITE") : QStringLiteral("QMYSQL"), m_name);
        m_added = true;
    }
    QSqlDatabase db = qtDatabase();
    if (!db.isValid())
        throw DbError(QStringLiteral("Der Datenbanktreiber ist nicht verfügbar."), QStringLiteral("CONNECT"));
    db.setDatabaseName(m_params.database);
    if (m_params.provider == Provider::MySQL) {
        db.setHostName(m_params.server);
        db.setPort(m_params.port);
        db.setUserName(m_params.userName);
        db.setPassword(m_params.password);
        db.setConnectOptions(connectOptions(m_params));
        if (m_params.useSsl)
            mariadb::verifyTlsPeer(m_params);
    }
    openSession();
    if (m_monitor)
        m_monitor->traceEvent(m_name, QStringLiteral("CONNECT ") + describe(m_params));
}

void Connection::openSession()
{
    QSqlDatabase db = qtDatabase();
    if (!db.open()) {
        const QSqlError e = db.lastError();
        const QString detail = e.databaseText().isEmpty() ? e.text() : e.databaseText();
        throw DbError(QStringLiteral("Die Verbindung zur Datenbank kann nicht hergestellt werden. Meldung des "
                                     "Servers: ") +
                          detail,
                      QStringLiteral("CONNECT ") + describe(m_params), e.nativeErrorCode().toInt());
    }
    m_lost = false;
    ++m_session;
    m_sessionId = -1;
    try {
        if (m_params.provider == Provider::MySQL) {
            for (const QString &s : mariadb::sessionStatements())
                internalQuery(s);
            if (m_params.useSsl) {
                QSqlQuery q = internalQuery(QString::fromLatin1(mariadb::kSslCipherQuery));
                if (!q.next() || q.value(1).toString().isEmpty())
                    throw DbError(QStringLiteral("Die Verbindung zur Datenbank ist nicht verschlüsselt."),
                                  QStringLiteral("CONNECT ") + describe(m_params));
            }
        }
    } catch (...) {
        db.close();
        throw;
    }
}

void Connection::Disconnect()
{
    if (!m_added)
        return;
    QSqlDatabase db = qtDatabase();
    m_ownStatements->clear();
    m_pool->clear();
    if (db.isOpen()) {
        db.close();
        if (m_monitor)
            m_monitor->traceEvent(m_name, QStringLiteral("DISCONNECT"));
    }
    m_lost = false;
    const bool inTransaction = m_txDepth > 0;
    m_txDepth = 0;
    m_txRollbackOnly = m_txBroken = false;
    m_txBrokenCode = 0;
    m_locksHeld = 0;
    m_version.clear();
    m_versionFull.clear();
    if (inTransaction)
        runTransactionEndWork(); // the transaction ended with its session
}

void Connection::reconnectAfterLoss(const QString &why)
{
    if (m_lost) // tried again after an earlier failure: already said
        qCDebug(lcDb) << "connection" << m_name << "still lost - reconnecting";
    else
        qCWarning(lcDb) << "connection" << m_name << "lost:" << why << "- reconnecting";
    if (m_monitor)
        m_monitor->traceEvent(m_name, QStringLiteral("RECONNECT after: ") + why);
    // from here on the old session is gone, whether or not a new one comes: its transaction and locks with it
    m_lost = true;
    ++m_session;
    m_pool->clear();
    qtDatabase().close();
    openSession(); // throws when the server cannot be reached again; the connection then stays lost
    if (OnConnectionLost)
        OnConnectionLost();
}

bool Connection::tryReconnect(const QString &why, QString &failure)
{
    try {
        reconnectAfterLoss(why);
        return true;
    } catch (const DbError &e) {
        failure = e.message();
        qCWarning(lcDb).noquote() << "connection" << m_name << "could not be established again:" << e.message();
        if (m_monitor)
            m_monitor->traceEvent(m_name, QStringLiteral("RECONNECT failed: ") + e.message());
        return false;
    }
}

QSqlQuery Connection::internalQuery(const QString &text, const QVariantList &values)
{
    Statement st;
    st.text = text;
    st.shownText = text;
    st.values = values;
    QSqlQuery q(qtDatabase());
    q.setForwardOnly(true);
    bool prepared = false;
    int code = 0;
    QString message;
    if (!runOnce(q, st, prepared, code, message))
        throw DbError(message, text, code);
    return q;
}

static QVariant bindable(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    if (v.metaType().id() == QMetaType::Bool)
        return QVariant(v.toBool() ? 1 : 0);
    return v;
}

bool Connection::runOnce(QSqlQuery &q, const Statement &st, bool &prepared, int &code, QString &message, bool reuse)
{
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    m_textProtocol = false;
    prepared = reuse || q.prepare(st.text);
    if (!prepared) {
        const QSqlError e = q.lastError();
        code = e.nativeErrorCode().toInt();
        if (code == mariadb::kNotPreparable && st.values.isEmpty()) {
            // some statements exist only in the text protocol; one without values can go that way
            prepared = true;
            m_textProtocol = true;
            if (q.exec(st.text))
                return true;
            const QSqlError e2 = q.lastError();
            code = e2.nativeErrorCode().toInt();
            message = e2.databaseText().isEmpty() ? e2.text() : e2.databaseText();
            return false;
        }
        message = e.databaseText().isEmpty() ? e.text() : e.databaseText();
        return false;
    }
    if (reuse)
        for (int i = 0; i < st.values.size(); ++i)
            q.bindValue(i, bindable(st.values[i]));
    else
        for (const QVariant &v : st.values)
            q.addBindValue(bindable(v));
    if (q.exec())
        return true;
    const QSqlError e = q.lastError();
    code = e.nativeErrorCode().toInt();
    message = e.databaseText().isEmpty() ? e.text() : e.databaseText();
    // a statement run again is reset on the server first; a failure there means it was not sent
    if (reuse && mariadb::isStatementResetFailure(e.driverText()))
        prepared = false;
    return false;
}

// The server's message with every secret value of the statement replaced by ***: a value the server refuses comes
// back quoted in its message ("Incorrect integer value: '...'", "Duplicate entry '...'"), sometimes cut short.
QString Connection::maskSecretValues(const QString &message, const Statement &st)
{
    QStringList secrets;
    for (qsizetype i = 0; i < st.values.size(); ++i) {
        const bool secret = (i < st.secret.size() && st.secret.at(i)) ||
                            (i < st.places.size() && sqltext::isSecretName(st.places.at(i)));
        if (!secret)
            continue;
        const QVariant &v = st.values.at(i);
        const QString text =
            v.metaType().id() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
        if (!text.isEmpty())
            secrets << text;
    }
    if (secrets.isEmpty())
        return message;
    QString out = message;
    // quoted pieces first: a quoted value that is part of a secret (the server shortens long values) goes whole
    for (qsizetype from = 0;;) {
        const qsizetype open = out.indexOf(u'\'', from);
        if (open < 0)
            break;
        const qsizetype close = out.indexOf(u'\'', open + 1);
        if (close < 0)
            break;
        const QString inner = out.mid(open + 1, close - open - 1);
        QString piece = inner;
        if (piece.endsWith(QStringLiteral("..."))) // shortened by the server
            piece.chop(3);
        bool hide = false;
        for (const QString &sv : std::as_const(secrets))
            if (!piece.isEmpty() && (sv.contains(piece) || piece.contains(sv)))
                hide = true;
        if (hide) {
            out.replace(open + 1, inner.size(), QStringLiteral("***"));
            from = open + 5;
        } else {
            from = close + 1;
        }
    }
    for (const QString &sv : std::as_const(secrets))
        out.replace(sv, QStringLiteral("***"));
    return out;
}

// Texts for a statement that met a lost connection, by what became of it.
static const QString kLostText = lostConnectionText();
static const QString kNotRestored = notRestoredText();

QSqlQuery Connection::execute(const Statement &st, StatementCache *cache)
{
    // the statement as an error shows it (made only for an error)
    const auto shown = [&] { return sqltext::maskSecrets(st.shownText.isEmpty() ? st.text : st.shownText, m_dialect); };
    if (!Connected())
        throw DbError(QStringLiteral("Keine Verbindung zur Datenbank."), shown());
    if (m_txBroken)
        throw brokenTransactionError(shown());
    if (m_lost) {
        // the session went earlier and could not be opened again then: this statement tries once more
        QString failure;
        if (!tryReconnect(QStringLiteral("next statement"), failure))
            throw DbError(kLostText + kNotRestored + QStringLiteral("; die Anweisung wurde nicht ausgeführt. ") +
                              failure,
                          shown(), mariadb::kServerGone);
    }
    if (m_monitor)
        m_monitor->traceStatement(m_name, st.shownText.isEmpty() ? st.text : st.shownText, st.places, st.values,
                                  st.secret);
    for (int attempt = 0;; ++attempt) {
        std::optional<QSqlQuery> kept;
        if (cache && m_params.provider == Provider::MySQL) {
            cache->setPool(m_pool);
            kept = cache->take(this, m_session, st.text);
            if (!kept)
                kept = m_pool->take(m_session, st.text);
        }
        QSqlQuery q = kept ? *kept : QSqlQuery(qtDatabase());
        q.setForwardOnly(true);
        bool prepared = false;
        int code = 0;
        QString message;
        if (runOnce(q, st, prepared, code, message, kept.has_value())) {
            // prepared: kept for the next time (one that could only run as text cannot run again prepared)
            if (cache && m_params.provider == Provider::MySQL && !m_textProtocol)
                cache->put(this, m_session, st.text, q);
            const QVariant id = q.lastInsertId();
            m_lastInsertId = id.isValid() ? id.toLongLong() : 0;
            m_rowsAffected = q.isSelect() ? 0 : q.numRowsAffected();
            if (sqltext::isDefinition(st.text, m_dialect)) {
                m_tables.clear();
                m_pool->clear(); // what was prepared for the old tables is not handed to a new object
            }
            return q;
        }
        // the server may quote a value it refused: a secret one never leaves this place
        message = maskSecretValues(message, st);
        const bool lost = m_params.provider == Provider::MySQL && mariadb::isConnectionLoss(code);
        if (!lost || attempt > 0) {
            if (m_monitor)
                m_monitor->traceEvent(m_name, QStringLiteral("ERROR %1: %2").arg(code).arg(message));
            if (code == mariadb::kDeadlock && m_txDepth > 0 && m_params.provider == Provider::MySQL) {
                // the server has rolled back the whole transaction, not only this statement
                breakTransaction(code);
                const DbError e = brokenTransactionError(shown());
                throw DbError(e.message() + QStringLiteral(" (") + message + u')', shown(), code);
            }
            if (lost)
                throw DbError(kLostText + QStringLiteral(" (") + message + u')', shown(), code);
            throw DbError(message, shown(), code);
        }
        // Lost connection: what ran on the old session is decided before the new one exists. Every statement is
        // prepared first, so a session that was already gone fails there; a loss after a successful prepare may
        // have cut the statement off while it ran, whatever code the client library reports for it.
        if (m_monitor)
            m_monitor->traceEvent(m_name, QStringLiteral("ERROR %1: %2").arg(code).arg(message));
        const bool neverRan = !prepared;
        const bool ending = m_txEnding; // the statement is the COMMIT or ROLLBACK of the open transaction
        const bool heldState = m_txDepth > 0 || m_locksHeld > 0;
        // The transaction and the locks end with the session, before anything runs on a new one: a statement of
        // the unit must never run in auto-commit on the next session.
        if (m_txDepth > 0)
            breakTransaction(code);
        m_locksHeld = 0;
        q = QSqlQuery();
        QString failure;
        const bool restored = tryReconnect(message, failure);
        const QString notRestored = restored ? QString() : kNotRestored;
        const QString detail = restored ? QString() : u' ' + failure;
        if (ending) {
            // a COMMIT or ROLLBACK belongs to its session: never sent again on another one
            if (!neverRan && st.text.startsWith(QStringLiteral("COMMIT")))
                throw DbError(QStringLiteral("Die Verbindung zur Datenbank wurde beim Festschreiben der Transaktion "
                                             "unterbrochen; ob sie noch festgeschrieben wurde, ist unbekannt. Der "
                                             "Vorgang ist fehlgeschlagen.") +
                                  detail,
                              shown(), code);
            throw DbError(brokenTransactionError(shown()).message() + detail, shown(), code);
        }
        if (heldState)
            throw DbError(kLostText + notRestored +
                              QStringLiteral("; die begonnene Transaktion bzw. Sperre wurde vom Server "
                                             "zurückgenommen.") +
                              detail,
                          shown(), code);
        if (!restored)
            throw DbError(kLostText + notRestored +
                              (neverRan ? QStringLiteral("; die Anweisung wurde nicht ausgeführt.")
                                        : QStringLiteral("; ob die Anweisung ausgeführt wurde, ist unbekannt.")) +
                              detail,
                          shown(), code);
        if (neverRan || sqltext::isRepeatableRead(st.text, m_dialect))
            continue; // once more on the new session
        throw DbError(kLostText + QStringLiteral("; die Anweisung wurde während der Ausführung unterbrochen und nicht "
                                                 "wiederholt. Ob sie ausgeführt wurde, ist unbekannt."),
                      shown(), code);
    }
}

QSqlQuery Connection::executeKept(const Statement &st)
{
    return execute(st, m_ownStatements.get());
}

int Connection::ExecSQL(const QString &text)
{
    Statement st;
    st.text = text;
    st.shownText = text;
    execute(st);
    return m_rowsAffected;
}

void Connection::SetFieldType(const QString &column, FieldType type)
{
    m_typeRules.insert(column.toUpper(), type);
}

std::optional<FieldType> Connection::fieldTypeRule(const QString &column) const
{
    const auto it = m_typeRules.constFind(column.toUpper());
    if (it == m_typeRules.constEnd())
        return std::nullopt;
    return *it;
}

QString Connection::ServerVersion()
{
    if (m_version.isEmpty()) {
        Statement st;
        st.text = m_params.provider == Provider::SQLite ? QStringLiteral("SELECT sqlite_version(), 'SQLite'")
                                                        : QString::fromLatin1(mariadb::kVersionQuery);
        QSqlQuery q = execute(st);
        if (q.next()) {
            m_version = q.value(0).toString();
            const QString comment = q.value(1).toString();
            m_versionFull = m_params.provider == Provider::SQLite ? QStringLiteral("SQLite ") + m_version
                                                                  : (m_version + u' ' + comment).trimmed();
        }
    }
    return m_version;
}

QString Connection::ServerVersionFull()
{
    ServerVersion();
    return m_versionFull;
}

qint64 Connection::SessionId()
{
    if (m_params.provider != Provider::MySQL)
        return 0;
    if (m_sessionId < 0) {
        Statement st;
        st.text = QString::fromLatin1(mariadb::kSessionIdQuery);
        QSqlQuery q = execute(st);
        m_sessionId = q.next() ? q.value(0).toLongLong() : 0;
    }
    return m_sessionId;
}

// Parses a column default as the catalogue shows it; nullopt for expressions and for "no default".
static std::optional<QVariant> literalDefault(const QVariant &raw)
{
    if (!raw.isValid() || raw.isNull())
        return std::nullopt;
    const QString s = raw.toString().trimmed();
    if (s.compare(QStringLiteral("NULL"), Qt::CaseInsensitive) == 0)
        return QVariant();
    if (s.size() >= 2 && s.startsWith(u'\'') && s.endsWith(u'\'')) {
        QString inner = s.mid(1, s.size() - 2);
        inner.replace(QStringLiteral("''"), QStringLiteral("'"));
        inner.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        return QVariant(inner);
    }
    bool ok = false;
    const qlonglong i = s.toLongLong(&ok);
    if (ok)
        return QVariant(i);
    const double d = s.toDouble(&ok);
    if (ok)
        return QVariant(d);
    return std::nullopt;
}

const TableInfo &Connection::tableInfo(const QString &table)
{
    const QString key = table.toUpper();
    auto it = m_tables.find(key);
    if (it != m_tables.end())
        return *it;
    TableInfo info;
    info.name = table;
    Statement st;
    if (m_params.provider == Provider::SQLite) {
        st.text =
            QStringLiteral("SELECT name, dflt_value, \"notnull\", type, pk FROM pragma_table_info(?) ORDER BY cid");
        st.shownText = st.text;
        st.values << table;
        QSqlQuery q = execute(st);
        QList<std::pair<int, QString>> pk;
        while (q.next()) {
            ColumnInfo c;
            c.name = q.value(0).toString();
            c.defaultValue = literalDefault(q.value(1));
            c.nullable = q.value(2).toInt() == 0;
            c.dataType = q.value(3).toString().toLower();
            c.primaryKey = q.value(4).toInt() > 0;
            if (c.primaryKey) {
                pk.append({q.value(4).toInt(), c.name});
                c.autoIncrement = c.dataType == u"integer"; // an INTEGER PRIMARY KEY is the rowid
            }
            info.columns << c;
        }
        std::sort(pk.begin(), pk.end());
        for (const auto &p : pk)
            info.primaryKey << p.second;
        if (info.primaryKey.size() > 1)
            for (ColumnInfo &c : info.columns)
                c.autoIncrement = false;
    } else {
        st.text = QString::fromLatin1(mariadb::kColumnsQuery);
        st.shownText = st.text;
        const sqltext::Positional pos = sqltext::toPositional(st.text, m_dialect);
        st.text = pos.text;
        st.places = pos.places;
        st.values << table;
        QSqlQuery q = execute(st);
        while (q.next()) {
            ColumnInfo c;
            c.name = q.value(0).toString();
            c.nullable = q.value(2).toString() == u"YES";
            c.dataType = q.value(3).toString().toLower();
            c.size = q.value(4).toInt();
            c.primaryKey = q.value(5).toString() == u"PRI";
            c.autoIncrement = q.value(6).toString().contains(QStringLiteral("auto_increment"), Qt::CaseInsensitive);
            c.defaultValue = literalDefault(q.value(1));
            if (!c.nullable && c.defaultValue && !c.defaultValue->isValid())
                c.defaultValue.reset();
            if (c.primaryKey)
                info.primaryKey << c.name;
            info.columns << c;
        }
    }
    if (info.columns.isEmpty())
        throw DbError(QStringLiteral("Die Tabelle %1 ist in der Datenbank nicht vorhanden.").arg(table));
    return *m_tables.insert(key, info);
}

void Connection::StartTransaction()
{
    if (m_txDepth == 0) {
        Statement st;
        st.text = m_params.provider == Provider::SQLite ? QStringLiteral("BEGIN") : QStringLiteral("START TRANSACTION");
        execute(st, m_ownStatements.get());
        m_txRollbackOnly = false;
        m_txBroken = false;
        m_txBrokenCode = 0;
    }
    ++m_txDepth;
}

void Connection::breakTransaction(int code)
{
    m_txBroken = true;
    m_txBrokenCode = code;
}

DbError Connection::brokenTransactionError(const QString &statement) const
{
    if (m_txBrokenCode == mariadb::kDeadlock)
        return DbError(QStringLiteral("Die Datenbank hat eine gegenseitige Sperre mit einer anderen Sitzung "
                                      "(Deadlock) festgestellt und die ganze Transaktion zurückgenommen; der Vorgang "
                                      "wurde nicht ausgeführt."),
                       statement, m_txBrokenCode);
    return DbError(QStringLiteral("Die Verbindung zur Datenbank wurde unterbrochen; die Transaktion wurde vom "
                                  "Server zurückgenommen."),
                   statement, m_txBrokenCode ? m_txBrokenCode : mariadb::kServerLost);
}

void Connection::AtTransactionEnd(std::function<void()> work)
{
    if (!work)
        return;
    if (m_txDepth > 0) {
        m_txEndWork.append(std::move(work));
        return;
    }
    m_txEndWork.append(std::move(work));
    runTransactionEndWork();
}

void Connection::runTransactionEndWork()
{
    // taken out first: work may open a transaction of its own and leave work for its end
    const QList<std::function<void()>> work = std::exchange(m_txEndWork, {});
    for (const std::function<void()> &w : work) {
        try {
            w();
        } catch (const DbError &e) {
            qCWarning(lcDb) << "work at the end of a transaction failed:" << e.message() << e.statement();
        } catch (const std::exception &e) {
            qCWarning(lcDb) << "work at the end of a transaction failed:" << e.what();
        }
    }
}

void Connection::endTransaction(bool commit)
{
    if (m_txDepth <= 0)
        throw DbError(QStringLiteral("Es ist keine Transaktion offen."));
    if (m_txDepth > 1) { // an inner unit: the outermost decides
        --m_txDepth;
        if (!commit)
            m_txRollbackOnly = true;
        return;
    }
    // The transaction counts as open until the server has answered its COMMIT or ROLLBACK: a session lost there
    // takes the transaction with it, and the statement is never sent again on a new session (execute sees
    // m_txEnding). The depth is cleared only afterwards, however the end went.
    const bool rollbackOnly = m_txRollbackOnly;
    // the work waits for the transaction's end on the server, and runs however it ended
    struct EndWork
    {
        Connection &db;
        ~EndWork()
        {
            db.m_txDepth = 0;
            db.m_txBroken = false;
            db.m_txBrokenCode = 0;
            db.m_txRollbackOnly = false;
            db.m_txEnding = false;
            db.runTransactionEndWork();
        }
    } endWork{*this};
    if (m_txBroken) {
        const DbError brokenError = brokenTransactionError(QStringLiteral("COMMIT"));
        if (m_txBrokenCode == mariadb::kDeadlock && !m_lost) {
            // the server has rolled the transaction back already; a ROLLBACK leaves the session clean whatever
            // its state, and its failure changes nothing of the outcome
            m_txBroken = false;
            m_txEnding = true;
            try {
                Statement st;
                st.text = QStringLiteral("ROLLBACK");
                execute(st);
            } catch (const DbError &e) {
                qCWarning(lcDb) << "rollback after a deadlock failed:" << e.message();
            }
        }
        if (commit)
            throw brokenError;
        return;
    }
    Statement st;
    const bool commitIt = commit && !rollbackOnly;
    st.text = commitIt ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK");
    m_txEnding = true;
    try {
        execute(st, m_ownStatements.get());
    } catch (const DbError &e) {
        if (!e.connectionLost() && !m_txBroken && commitIt) {
            // a COMMIT the server refused on a session that lives on: nothing of the transaction may stay open
            try {
                Statement rb;
                rb.text = QStringLiteral("ROLLBACK");
                execute(rb);
            } catch (const DbError &e2) {
                qCWarning(lcDb) << "rollback after a failed commit failed:" << e2.message();
            }
        }
        throw;
    }
    if (commit && rollbackOnly)
        throw DbError(QStringLiteral("Ein Teil der Transaktion ist fehlgeschlagen; sie wurde zurückgenommen."),
                      QStringLiteral("COMMIT"));
}

void Connection::Commit()
{
    endTransaction(true);
}

void Connection::Rollback()
{
    endTransaction(false);
}

Transaction::Transaction(Connection &db) : m_db(db)
{
    m_db.StartTransaction();
    m_active = true;
}

Transaction::~Transaction()
{
    if (!m_active)
        return;
    try {
        Rollback();
    } catch (const DbError &e) {
        qCWarning(lcDb) << "rollback failed:" << e.message();
    }
}

void Transaction::Commit()
{
    if (!m_active)
        throw DbError(QStringLiteral("Die Transaktion ist bereits beendet."), QStringLiteral("COMMIT"));
    m_active = false;
    m_db.endTransaction(true);
}

void Transaction::Rollback()
{
    if (!m_active)
        return;
    m_active = false;
    if (m_db.m_txDepth <= 0) // the connection was closed meanwhile
        return;
    m_db.endTransaction(false);
}

} // namespace kivo::db
