#include "bulkread.h"

#include "dberror.h"
#include "dblog.h"
#include "mariadb.h"
#include "monitor.h"
#include "sqltext.h"

#include <QDateTime>
#include <QLocale>
#include <charconv>
#include <cmath>
#include <mysql.h>
#include <utility>

namespace kivo::db {

namespace {

QString clientError(MYSQL *m)
{
    return QString::fromUtf8(mysql_error(m));
}

// A value written into the statement by the layer itself: only numbers, dates and NULL, never text.
QByteArray literal(const QVariant &v, const QString &place, const QString &shown)
{
    if (!v.isValid() || v.isNull())
        return QByteArrayLiteral("NULL");
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QByteArray::number(v.toLongLong());
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QByteArray::number(v.toULongLong());
    case QMetaType::Float:
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            break;
        char buf[40];
        const auto r = std::to_chars(buf, buf + sizeof buf, d);
        QByteArray s(buf, r.ptr - buf);
        if (!s.contains('e'))
            s += "e0"; // a floating-point literal, as a bound double would be (not a decimal)
        return s;
    }
    case QMetaType::QDate:
        if (!v.toDate().isValid())
            return QByteArrayLiteral("NULL");
        return '\'' + v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toLatin1() + '\'';
    case QMetaType::QDateTime:
        if (!v.toDateTime().isValid())
            return QByteArrayLiteral("NULL");
        return '\'' + v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1() + '\'';
    case QMetaType::QTime:
        if (!v.toTime().isValid())
            return QByteArrayLiteral("NULL");
        return '\'' + v.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1() + '\'';
    default:
        break;
    }
    throw DbError(QStringLiteral("Eine Massenabfrage nimmt nur Zahlen, Datumswerte und NULL als Werte an "
                                 "(Parameter %1).")
                      .arg(place),
                  shown);
}

BulkValue::Kind kindOf(const MYSQL_FIELD &f)
{
    switch (f.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
        return BulkValue::Kind::Integer;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return BulkValue::Kind::Float;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return BulkValue::Kind::Date;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return BulkValue::Kind::DateTime;
    default:
        return BulkValue::Kind::Text;
    }
}

} // namespace

// ---- BulkValue

QString BulkValue::toString() const
{
    if (!m_data) // as the connection's NULL of the column's type converts: a number reads 0
        return m_kind == Kind::Integer || m_kind == Kind::Float ? QStringLiteral("0") : QString();
    switch (m_kind) {
    case Kind::Float:
        return QString::number(toDouble(), 'g', QLocale::FloatingPointShortest);
    case Kind::Date: {
        const QDate d = QDate::fromString(QString::fromLatin1(m_data, m_size), Qt::ISODate);
        return d.isValid() ? d.toString(Qt::ISODate) : QString();
    }
    case Kind::DateTime: {
        QString s = QString::fromLatin1(m_data, m_size);
        s.replace(u' ', u'T');
        const QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
        return dt.isValid() ? dt.toString(Qt::ISODateWithMs) : QString();
    }
    case Kind::Integer:
    case Kind::Text:
        break;
    }
    return QString::fromUtf8(m_data, m_size);
}

qint64 BulkValue::toLongLong() const
{
    if (!m_data)
        return 0;
    switch (m_kind) {
    case Kind::Integer: {
        qint64 v = 0;
        const auto r = std::from_chars(m_data, m_data + m_size, v);
        if (r.ec == std::errc() && r.ptr == m_data + m_size)
            return v;
        return qint64(QByteArrayView(m_data, m_size).toULongLong()); // above the signed range
    }
    case Kind::Float:
        return qRound64(toDouble());
    case Kind::Text:
        return QByteArrayView(m_data, m_size).toLongLong();
    case Kind::Date:
    case Kind::DateTime:
        break;
    }
    return 0;
}

double BulkValue::toDouble() const
{
    if (!m_data)
        return 0;
    switch (m_kind) {
    case Kind::Integer:
    case Kind::Float: {
        double v = 0;
        const auto r = std::from_chars(m_data, m_data + m_size, v);
        return r.ec == std::errc() ? v : 0;
    }
    case Kind::Text:
        return QByteArrayView(m_data, m_size).toDouble();
    case Kind::Date:
    case Kind::DateTime:
        break;
    }
    return 0;
}

// ---- BulkSession

BulkSession::BulkSession(Connection &db) : m_db(db), m_name(db.Name() + QStringLiteral("/bulk")) {}

BulkSession::~BulkSession()
{
    Close();
}

void BulkSession::trace(const QString &event) const
{
    if (SqlMonitor *m = m_db.Monitor())
        m->traceEvent(m_name, event);
}

void BulkSession::open()
{
    if (m_mysql)
        return;
    const ConnectParams &p = m_db.Params();
    if (p.provider != Provider::MySQL)
        throw DbError(QStringLiteral("Massenabfragen gibt es nur auf MariaDB-Verbindungen."));
    const QString where = QStringLiteral("CONNECT ") + describe(p);
    if (p.useSsl)
        mariadb::verifyTlsPeer(p); // the connection's own check of the server's certificate and name
    MYSQL *m = mysql_init(nullptr);
    if (!m)
        throw DbError(QStringLiteral("Der Datenbanktreiber ist nicht verfügbar."), QStringLiteral("CONNECT"));
    struct Guard
    {
        MYSQL *m;
        ~Guard()
        {
            if (m)
                mysql_close(m);
        }
    } guard{m};
    const unsigned timeout = unsigned(p.connectTimeout);
    mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const QByteArray ca = p.sslCaFile.toLocal8Bit(), cert = p.sslCertFile.toLocal8Bit(),
                     key = p.sslKeyFile.toLocal8Bit();
    QByteArray caPath = p.sslCaPath.toLocal8Bit();
    if (p.useSsl) {
        if (ca.isEmpty() && caPath.isEmpty())
            caPath = QByteArrayLiteral("/etc/ssl/certs"); // the system's authorities, as the connection takes them
        if (!ca.isEmpty())
            mysql_options(m, MYSQL_OPT_SSL_CA, ca.constData());
        if (!caPath.isEmpty())
            mysql_options(m, MYSQL_OPT_SSL_CAPATH, caPath.constData());
        if (!cert.isEmpty())
            mysql_options(m, MYSQL_OPT_SSL_CERT, cert.constData());
        if (!key.isEmpty())
            mysql_options(m, MYSQL_OPT_SSL_KEY, key.constData());
        const my_bool verify = 1;
        mysql_options(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
    }
    const QByteArray host = p.server.toUtf8(), user = p.userName.toUtf8(), password = p.password.toUtf8(),
                     database = p.database.toUtf8();
    if (!mysql_real_connect(m, host.constData(), user.constData(), password.constData(), database.constData(),
                            unsigned(p.port), nullptr, 0))
        throw DbError(QStringLiteral("Die Verbindung zur Datenbank kann nicht hergestellt werden. Meldung des "
                                     "Servers: ") +
                          clientError(m),
                      where, int(mysql_errno(m)));
    if (p.useSsl) {
        const char *cipher = mysql_get_ssl_cipher(m);
        if (!cipher || !*cipher)
            throw DbError(QStringLiteral("Die Verbindung zur Datenbank ist nicht verschlüsselt."), where);
    }
    for (const QString &s : mariadb::sessionStatements()) {
        const QByteArray text = s.toUtf8();
        if (mysql_real_query(m, text.constData(), text.size()) != 0)
            throw DbError(clientError(m), s, int(mysql_errno(m)));
    }
    m_mysql = std::exchange(guard.m, nullptr);
    m_lost = false;
    trace(QStringLiteral("CONNECT ") + describe(p));
}

void BulkSession::lose()
{
    if (m_mysql)
        mysql_close(m_mysql);
    m_mysql = nullptr;
    m_lost = true;
}

void BulkSession::Close()
{
    if (!m_mysql)
        return;
    mysql_close(m_mysql);
    m_mysql = nullptr;
    m_lost = false;
    trace(QStringLiteral("DISCONNECT"));
}

qint64 BulkSession::SessionId()
{
    open();
    return qint64(mysql_thread_id(m_mysql));
}

// ---- BulkRead

static const QString kLostText = lostConnectionText();
static const QString kNotRestored = notRestoredText();

BulkRead::BulkRead(BulkSession &session, const Statement &st) : m_session(session), m_st(st)
{
    if (m_session.m_reading)
        throw DbError(QStringLiteral("Auf dieser Sitzung läuft noch eine Massenabfrage."), shown());
    // the values go where the statement has its places ("?" outside quoted text and comments)
    const sqltext::Dialect dialect = sqltext::Dialect::mariaDb();
    QString text;
    qsizetype last = 0;
    int place = 0;
    for (const sqltext::Token &t : sqltext::tokenize(st.text, dialect)) {
        if (t.kind != sqltext::TokenKind::Symbol || t.value != u'?')
            continue;
        if (place >= st.values.size())
            throw DbError(QStringLiteral("Die Anweisung hat mehr Parameter als Werte."), shown());
        text += QStringView(st.text).mid(last, t.begin - last);
        text += QString::fromLatin1(literal(st.values.at(place), st.places.value(place), shown()));
        ++place;
        last = t.end;
    }
    if (place != st.values.size())
        throw DbError(QStringLiteral("Die Anweisung hat weniger Parameter als Werte."), shown());
    text += QStringView(st.text).mid(last);
    m_text = text.toUtf8();
    if (SqlMonitor *m = m_session.m_db.Monitor())
        m->traceStatement(m_session.m_name, st.shownText.isEmpty() ? st.text : st.shownText, st.places, st.values,
                          st.secret);
    start();
}

BulkRead::~BulkRead()
{
    if (!m_res)
        return;
    // An unfinished read would have to take in the rest of its rows before the session could be used again:
    // the session is closed instead and opens again at its next read.
    m_res->handle = nullptr;
    mysql_free_result(m_res);
    m_res = nullptr;
    m_session.m_reading = nullptr;
    m_session.Close();
}

QString BulkRead::shown() const
{
    return sqltext::maskSecrets(m_st.shownText.isEmpty() ? m_st.text : m_st.shownText);
}

void BulkRead::start()
{
    const bool wasLost = m_session.m_lost;
    try {
        m_session.open();
    } catch (const DbError &e) {
        if (!wasLost)
            throw;
        throw DbError(kLostText + kNotRestored + QStringLiteral("; die Anweisung wurde nicht ausgeführt. ") +
                          e.message(),
                      shown(), mariadb::kServerGone);
    }
    MYSQL *m = m_session.m_mysql;
    if (mysql_real_query(m, m_text.constData(), m_text.size()) == 0) {
        m_res = mysql_use_result(m);
        if (m_res) {
            m_session.m_reading = this;
            const unsigned n = mysql_num_fields(m_res);
            const MYSQL_FIELD *fields = mysql_fetch_fields(m_res);
            m_kinds.resize(n);
            for (unsigned i = 0; i < n; ++i)
                m_kinds[i] = kindOf(fields[i]);
            return;
        }
        if (mysql_errno(m) == 0)
            throw DbError(QStringLiteral("Die Anweisung liefert keine Datenmenge"), shown());
    }
    const int code = int(mysql_errno(m));
    recover(mariadb::isConnectionLoss(code), code, clientError(m));
}

void BulkRead::finish()
{
    if (m_res)
        mysql_free_result(m_res);
    m_res = nullptr;
    m_row = nullptr;
    if (m_session.m_reading == this)
        m_session.m_reading = nullptr;
}

bool BulkRead::next()
{
    if (!m_res)
        return false;
    m_row = mysql_fetch_row(m_res);
    if (m_row) {
        m_lengths = mysql_fetch_lengths(m_res);
        m_delivered = true;
        return true;
    }
    MYSQL *m = m_session.m_mysql;
    const int code = int(mysql_errno(m));
    if (code == 0) { // the end of the rows
        finish();
        return false;
    }
    recover(mariadb::isConnectionLoss(code), code, clientError(m));
    return next(); // sent once more on a new session
}

void BulkRead::recover(bool lost, int code, const QString &message)
{
    if (m_res) {
        if (lost)
            m_res->handle = nullptr; // nothing more can be read from a session that is gone
        mysql_free_result(m_res);
    }
    m_res = nullptr;
    m_row = nullptr;
    if (m_session.m_reading == this)
        m_session.m_reading = nullptr;
    m_session.trace(QStringLiteral("ERROR %1: %2").arg(code).arg(message));
    if (!lost)
        throw DbError(message, shown(), code);
    m_session.lose();
    qCWarning(lcDb) << "bulk session" << m_session.m_name << "lost:" << message;
    // nothing of the result reached the caller yet: a read runs once more on a new session, as on the connection
    if (!m_delivered && !m_repeated && sqltext::isRepeatableRead(m_st.text)) {
        m_repeated = true;
        start();
        return;
    }
    throw DbError(kLostText + QStringLiteral(" (") + message + u')', shown(), code);
}

} // namespace kivo::db
