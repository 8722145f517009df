/*
 * Runs a SELECT on a session of its own through MariaDB's client library and converts the text of
 * its rows. BulkRead's constructor writes the values into the statement and start() opens the
 * session when needed and sends it; the server's reply goes through takeServerAnswer() to
 * takeResult(), which fixes how each column converts before next() moves over the rows. The
 * session's m_reading names the read that still occupies the connection, so it has to be cleared
 * before another read can start. Failures meet in recover(), which either sends the statement once
 * more or throws.
 */
#include "bulkread.h"

#include "dberror.h"
#include "dblog.h"
#include "mariadb.h"
#include "monitor.h"
#include "sqltext.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <mysql.h>
#include <utility>

namespace kivo::db {

namespace {

// The library keeps this text in the handle, so it has to be copied before the handle is closed;
// the returned string is such a copy.
QString clientError(MYSQL *m)
{
    return QString::fromUtf8(mysql_error(m));
}

// A value written into the statement by the layer itself: only numbers, dates and NULL, never text.
QByteArray literal(const QVariant &v, const QString &place, const QString &shown)
{
    // Tested before the type, so a null of a type that is refused below still becomes NULL.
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
        // Kept apart from the signed types because a value such as 18446744073709551615 would turn
        // into -1 through toLongLong().
        return QByteArray::number(v.toULongLong());
    case QMetaType::Float:
    case QMetaType::Double: {
        const double d = v.toDouble();
        // Infinity and NaN have no SQL literal; they leave the switch and end in the refusal
        // below.
        if (!std::isfinite(d))
            break;
        char buf[40];
        // Writes the shortest text that reads back as the same double, independent of the locale:
        // 0.1 gives "0.1" and is sent as 0.1e0, while 1e300 gives "1e+300" and stays as it is. The
        // longest such text fits easily into 40 characters.
        const auto r = std::to_chars(buf, buf + sizeof buf, d);
        QByteArray s(buf, r.ptr - buf);
        if (!s.contains('e'))
            s += "e0"; // a floating-point literal, as a bound double would be (not a decimal)
        return s;
    }
    case QMetaType::QDate:
        // A QVariant holding an invalid date is not itself null, so it passes the test at the top
        // and has to be caught here; otherwise an empty quoted text would be sent.
        if (!v.toDate().isValid())
            return QByteArrayLiteral("NULL");
        // The format yields digits and hyphens, so nothing between the quotes needs escaping.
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

// Chooses how BulkValue reads a column's text. DECIMAL counts as Float and so goes through a
// double when converted; types not named here, such as TIME and BIT, are handed on as text.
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

// The column as the connection's query describes it: the type its values come in (as QMYSQL types the columns).
QMetaType driverType(const MYSQL_FIELD &f)
{
    const bool isUnsigned = f.flags & UNSIGNED_FLAG;
    switch (f.type) {
    case MYSQL_TYPE_TINY:
        return QMetaType(isUnsigned ? QMetaType::UChar : QMetaType::Char);
    case MYSQL_TYPE_SHORT:
        return QMetaType(isUnsigned ? QMetaType::UShort : QMetaType::Short);
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
        return QMetaType(isUnsigned ? QMetaType::UInt : QMetaType::Int);
    case MYSQL_TYPE_YEAR:
        return QMetaType(QMetaType::Int);
    case MYSQL_TYPE_BIT:
    case MYSQL_TYPE_LONGLONG:
        return QMetaType(isUnsigned ? QMetaType::ULongLong : QMetaType::LongLong);
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return QMetaType(QMetaType::Double);
    case MYSQL_TYPE_DATE:
        return QMetaType(QMetaType::QDate);
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return QMetaType(QMetaType::QDateTime);
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_GEOMETRY:
    case MYSQL_TYPE_JSON:
        return QMetaType(f.flags & BINARY_FLAG ? QMetaType::QByteArray : QMetaType::QString);
    default: // TIME (beyond a day's hours), ENUM, SET, NULL: as text
        return QMetaType(QMetaType::QString);
    }
}

// Two, four or six digits as a number; -1 when one is not a digit.
int number(const char *p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        // The unsigned subtraction lets one comparison catch both sides: '/' lies one below '0'
        // and wraps to 4294967295, which is above 9 just as ':' with its 10 is.
        const unsigned d = unsigned(p[i] - '0');
        if (d > 9)
            return -1;
        v = v * 10 + int(d);
    }
    return v;
}

// "yyyy-MM-dd" (invalid for anything else, as for the zero date)
QDate dateOf(const char *p, size_t n)
{
    // The length is tested first because the separators are read right after it. Longer text is
    // accepted, since dateTimeOf() passes a whole date and time.
    if (n < 10 || p[4] != '-' || p[7] != '-')
        return QDate();
    const int y = number(p, 4), m = number(p + 5, 2), d = number(p + 8, 2);
    return y < 0 || m < 0 || d < 0 ? QDate() : QDate(y, m, d);
}

// "yyyy-MM-dd HH:mm:ss" with up to six digits of the second after a point; milliseconds as the client library
// hands them to the driver (the microseconds cut to whole milliseconds)
QDateTime dateTimeOf(const char *p, size_t n)
{
    const QDate date = dateOf(p, n);
    // The 19 characters must be there before positions 10, 13 and 16 are read; dateOf() has
    // vouched only for the first ten.
    if (!date.isValid() || n < 19 || p[10] != ' ' || p[13] != ':' || p[16] != ':')
        return QDateTime();
    const int h = number(p + 11, 2), mi = number(p + 14, 2), sec = number(p + 17, 2);
    int ms = 0;
    if (n > 20 && p[19] == '.') {
        // At most three digits count, and fewer are filled up with zeros: ".123456" gives 123,
        // while ".5" reads one digit and is multiplied by ten twice to 500. A -1 for a bad digit
        // stays negative through the multiplication, so the test below still finds it.
        const int digitsGiven = int(std::min<size_t>(n - 20, 3));
        ms = number(p + 20, digitsGiven);
        for (int i = digitsGiven; i < 3; ++i)
            ms *= 10;
    }
    if (h < 0 || mi < 0 || sec < 0 || ms < 0)
        return QDateTime();
    return QDateTime(date, QTime(h, mi, sec, ms));
}

// T decides both the accepted range and the type inside the QVariant, so it has to match the Shape
// of the column.
template <typename T> QVariant integerOf(const char *p, size_t n)
{
    T v{};
    const auto r = std::from_chars(p, p + n, v);
    // The number must fill the whole text: "12a" stops at the 'a' and gives an invalid QVariant,
    // as does a value outside the range of T.
    if (r.ec != std::errc() || r.ptr != p + n)
        return QVariant();
    return QVariant::fromValue(v);
}

} // namespace

// How variant() makes the value of a column (as the connection's query gives it).
enum class BulkRead::Shape : char {
    Int,
    UInt,
    Short,
    UShort,
    LongLong,
    ULongLong,
    Double,
    Date,
    DateTime,
    Text,
    Bytes,
    // Not converted by this layer: takeResult() marks such a column as not converted, and
    // variant() returns its bytes as text.
    Left
};

// ---- BulkValue

QString BulkValue::toString() const
{
    if (!m_data) // as the connection's NULL of the column's type converts: a number reads 0
        return m_kind == Kind::Integer || m_kind == Kind::Float ? QStringLiteral("0") : QString();
    switch (m_kind) {
    case Kind::Float:
        // The number is formatted anew, so a DECIMAL sent as "12.50" reads "12.5" here, while
        // bytes() still gives "12.50".
        return QString::number(toDouble(), 'g', QLocale::FloatingPointShortest);
    case Kind::Date: {
        // A date that does not exist, such as 0000-00-00, fails to parse and reads as empty text.
        const QDate d = QDate::fromString(QString::fromLatin1(m_data, m_size), Qt::ISODate);
        return d.isValid() ? d.toString(Qt::ISODate) : QString();
    }
    case Kind::DateTime: {
        QString s = QString::fromLatin1(m_data, m_size);
        s.replace(u' ', u'T');
        const QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
        // Milliseconds are written even when the server sent none: "2024-03-05 14:30:00" becomes
        // "2024-03-05T14:30:00.000".
        return dt.isValid() ? dt.toString(Qt::ISODateWithMs) : QString();
    }
    case Kind::Integer:
    case Kind::Text:
        break;
    }
    return QString::fromUtf8(m_data, m_size);
}

// NULL, dates and text that is no number all give 0, so a caller that must tell them from a real 0
// has to ask isNull() or look at bytes().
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
        // The signed parse fails for large BIGINT UNSIGNED values; they are read unsigned and keep
        // their 64 bits, so 18446744073709551615 arrives as -1.
        return qint64(QByteArrayView(m_data, m_size).toULongLong()); // above the signed range
    }
    case Kind::Float:
        // Rounds instead of cutting: a DECIMAL 12.5 gives 13.
        return qRound64(toDouble());
    case Kind::Text:
        return QByteArrayView(m_data, m_size).toLongLong();
    case Kind::Date:
    case Kind::DateTime:
        break;
    }
    return 0;
}

// Follows the same rule as toLongLong(): NULL, dates and unreadable text give 0. The server's text
// has a decimal point in any language setting, and std::from_chars expects one.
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

// Does nothing on an open session, so callers may call it before each use. The new handle reaches
// m_mysql only after connecting, the cipher check and the session statements have all succeeded; a
// half-prepared session is never seen by a read.
void BulkSession::open()
{
    if (m_mysql)
        return;
    const ConnectParams &p = m_db.Params();
    // Tested before a handle exists, since the client library used here speaks only this protocol.
    if (p.provider != Provider::MySQL)
        throw DbError(QStringLiteral("Massenabfragen gibt es nur auf MariaDB-Verbindungen."));
    const QString where = QStringLiteral("CONNECT ") + describe(p);
    if (p.useSsl)
        mariadb::verifyTlsPeer(p); // the connection's own check of the server's certificate and name
    MYSQL *m = mysql_init(nullptr);
    if (!m)
        throw DbError(QStringLiteral("Der Datenbanktreiber ist nicht verfügbar."), QStringLiteral("CONNECT"));
    // Closes the handle on each throw below. The exceptions take their text and code from the
    // handle while being built, which happens before the guard runs.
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
    // Statements are sent as UTF-8 and names, texts and messages are read as UTF-8, so the
    // session's character set has to agree.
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
    // An established connection alone does not prove that TLS is in use; without a cipher the
    // session is given up before a statement runs on it.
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
    // Ownership passes from the guard to the session here; the emptied guard then closes nothing.
    m_mysql = std::exchange(guard.m, nullptr);
    // Cleared only now, so an attempt that fails leaves the mark of the lost session in place and
    // start() reports the next failure as a lost session too.
    m_lost = false;
    trace(QStringLiteral("CONNECT ") + describe(p));
}

// Differs from Close() in leaving m_lost set, which start() needs to word a failed reconnection.
// It does not touch m_reading; recover() has cleared that beforehand.
void BulkSession::lose()
{
    if (m_mysql)
        mysql_close(m_mysql);
    m_mysql = nullptr;
    m_lost = true;
}

// The pending read is dealt with before the handle, because its answer can no longer arrive once
// the connection is closed. Its object lives on and starts again through takeAnswer().
void BulkSession::Close()
{
    if (m_reading && m_reading->m_pending) {
        // a read sent ahead and not yet answered is sent again when its answer is wanted
        m_reading->m_pending = false;
        m_reading->m_resend = true;
        m_reading = nullptr;
    }
    if (!m_mysql)
        return;
    mysql_close(m_mysql);
    m_mysql = nullptr;
    // A deliberate close is no loss: if the next opening fails, start() passes that error on
    // unchanged.
    m_lost = false;
    trace(QStringLiteral("DISCONNECT"));
}

// The number belongs to the current connection, so it changes when the session has been closed or
// lost and is opened again.
qint64 BulkSession::SessionId()
{
    open();
    return qint64(mysql_thread_id(m_mysql));
}

// ---- BulkRead

static const QString kLostText = lostConnectionText();
static const QString kNotRestored = notRestoredText();

BulkRead::BulkRead(BulkSession &session, const Statement &st, Fetch fetch)
    : m_session(session), m_st(st), m_fetch(fetch)
{
    // A streamed read holds the session until its last row and a sent one until its answer; a read
    // taken whole does not set m_reading once its rows are in.
    if (m_session.m_reading)
        throw DbError(QStringLiteral("Auf dieser Sitzung läuft noch eine Massenabfrage."), shown());
    // the values go where the statement has its places ("?" outside quoted text and comments)
    // (found once for the session's last text: a session mostly reads the same statement again)
    if (m_session.m_placesFor != st.text) {
        m_session.m_places.clear();
        for (const sqltext::Token &t : sqltext::tokenize(st.text, sqltext::Dialect::mariaDb()))
            if (t.kind == sqltext::TokenKind::Symbol && t.value == u'?')
                m_session.m_places.append(t.begin);
        m_session.m_placesFor = st.text;
    }
    QString text;
    qsizetype last = 0;
    int place = 0;
    for (const qsizetype at : std::as_const(m_session.m_places)) {
        if (place >= st.values.size())
            throw DbError(QStringLiteral("Die Anweisung hat mehr Parameter als Werte."), shown());
        // Copies the text between two places and puts the literal where the "?" stood. For "a=?
        // AND b=?" with 5 and NULL the places are 2 and 10: "a=" and 5, then from position 3 " AND
        // b=" and NULL, giving "a=5 AND b=NULL".
        text += QStringView(st.text).mid(last, at - last);
        text += QString::fromLatin1(literal(st.values.at(place), st.places.value(place), shown()));
        ++place;
        last = at + 1;
    }
    if (place != st.values.size())
        throw DbError(QStringLiteral("Die Anweisung hat weniger Parameter als Werte."), shown());
    text += QStringView(st.text).mid(last);
    // Kept as a member because a repeated read sends exactly these bytes again.
    m_text = text.toUtf8();
    // The monitor gets the statement with its places and the values separately, along with the
    // secret mark. It is told here and not in start(), so a repeated read is reported as one
    // statement.
    if (SqlMonitor *m = m_session.m_db.Monitor())
        m->traceStatement(m_session.m_name, st.shownText.isEmpty() ? st.text : st.shownText, st.places, st.values,
                          st.secret);
    start();
}

BulkRead::~BulkRead()
{
    if (m_pending) { // the server's answer is still on its way: the session cannot take another read
        // Cleared before closing, because Close() would otherwise mark this dying read for sending
        // again.
        m_session.m_reading = nullptr;
        m_session.Close();
        return;
    }
    // Nothing is held any more: the rows ended, the read failed, or a closed session left it
    // waiting to be sent again.
    if (!m_res)
        return;
    if (m_fetch != Fetch::Streamed) { // taken whole: nothing more is on its way
        finish();
        return;
    }
    // An unfinished read would have to take in the rest of its rows before the session could be used again:
    // the session is closed instead and opens again at its next read.
    m_res->handle = nullptr;
    // With its handle removed, the library just frees the memory; with it, it would first read all
    // remaining rows from the connection.
    mysql_free_result(m_res);
    m_res = nullptr;
    m_session.m_reading = nullptr;
    m_session.Close();
}

// For error messages: the places stay as "?" and the written values do not appear, unlike in
// m_text.
QString BulkRead::shown() const
{
    return sqltext::maskSecrets(m_st.shownText.isEmpty() ? m_st.text : m_st.shownText);
}

void BulkRead::start()
{
    // Has to be read before open(), which clears the mark when it succeeds.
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
    if (m_fetch == Fetch::Sent && !m_repeated) { // a read sent once more is answered at once
        // Success means only that the statement went out. The reply waits on the connection, so
        // the session is taken until answer() or Close() deals with it.
        if (mysql_send_query(m, m_text.constData(), (unsigned long)m_text.size()) == 0) {
            m_pending = true;
            m_session.m_reading = this;
            return;
        }
        // Sending failed, so there is no reply to read; the error is already in the handle.
        takeServerAnswer(m, false);
        return;
    }
    takeServerAnswer(m, mysql_real_query(m, m_text.constData(), (unsigned long)m_text.size()) == 0);
}

// Waits for the reply to a sent statement. The read lets go of the session first, since recover()
// may start it again from here.
void BulkRead::answer()
{
    m_pending = false;
    m_session.m_reading = nullptr;
    MYSQL *m = m_session.m_mysql;
    takeServerAnswer(m, mysql_read_query_result(m) == 0);
}

void BulkRead::takeServerAnswer(MYSQL *m, bool answered)
{
    if (answered) {
        // mysql_use_result leaves the rows on the connection, while mysql_store_result fetches
        // them all now. A connection that breaks during that fetch therefore fails here, before a
        // row was delivered, and the read can still be repeated.
        if (MYSQL_RES *res = m_fetch == Fetch::Streamed ? mysql_use_result(m) : mysql_store_result(m)) {
            takeResult(res);
            return;
        }
        // No result and no error: the statement succeeded but was one without rows, such as an
        // UPDATE.
        if (mysql_errno(m) == 0)
            throw DbError(QStringLiteral("Die Anweisung liefert keine Datenmenge"), shown());
    }
    // Code and message are taken from the handle before recover(), which may close it.
    const int code = int(mysql_errno(m));
    recover(mariadb::isConnectionLoss(code), code, clientError(m));
}

// Runs again when a read is repeated, so each per-column list is resized and filled anew from the
// new result.
void BulkRead::takeResult(MYSQL_RES *res)
{
    m_res = res;
    if (m_fetch == Fetch::Streamed)
        m_session.m_reading = this;
    else
        m_res->handle = nullptr; // taken whole: the rows are here, and the session is free for the next read
    const unsigned n = mysql_num_fields(m_res);
    const MYSQL_FIELD *fields = mysql_fetch_fields(m_res);
    m_kinds.resize(n);
    m_shapes.resize(n);
    m_columns.resize(n);
    for (unsigned i = 0; i < n; ++i) {
        const MYSQL_FIELD &f = fields[i];
        m_kinds[i] = kindOf(f);
        BulkColumn &c = m_columns[i];
        // The field descriptions belong to the result and go with it; the copies let columns()
        // work after the last row.
        c.name = QString::fromUtf8(f.name);
        c.table = QString::fromUtf8(f.table);
        c.type = driverType(f);
        c.length = qint64(f.length);
        const bool isUnsigned = f.flags & UNSIGNED_FLAG;
        Shape &shape = m_shapes[i];
        switch (f.type) {
        case MYSQL_TYPE_TINY: // the driver hands the one-byte integers on as int
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_INT24:
            shape = isUnsigned ? Shape::UInt : Shape::Int;
            break;
        case MYSQL_TYPE_SHORT:
            shape = isUnsigned ? Shape::UShort : Shape::Short;
            break;
        case MYSQL_TYPE_LONGLONG:
            shape = isUnsigned ? Shape::ULongLong : Shape::LongLong;
            break;
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL:
            shape = Shape::Double;
            break;
        case MYSQL_TYPE_DATE:
            shape = Shape::Date;
            break;
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_TIMESTAMP:
            shape = Shape::DateTime;
            break;
        case MYSQL_TYPE_BIT:  // bytes here, a number bound by the driver
        case MYSQL_TYPE_YEAR: // a two-byte number bound into a four-byte value by the driver
        case MYSQL_TYPE_GEOMETRY:
            shape = Shape::Left;
            break;
        // Takes in text, blobs, ENUM, SET and TIME; driverType() has already told bytes from text
        // by the column's binary flag.
        default:
            shape = c.type.id() == QMetaType::QByteArray ? Shape::Bytes : Shape::Text;
            break;
        }
        c.converted = shape != Shape::Left;
    }
}

void BulkRead::takeAnswer()
{
    if (m_resend) { // its session was closed before the answer came: sent once more and answered at once
        m_resend = false;
        // Without this change start() would merely send the statement again and return, and the
        // caller would find no columns or rows.
        m_fetch = Fetch::Whole;
        // Another read may have taken the session since this one lost its place there.
        if (m_session.m_reading)
            throw DbError(QStringLiteral("Auf dieser Sitzung läuft noch eine Massenabfrage."), shown());
        start();
    } else if (m_pending) {
        answer();
    }
}

const std::vector<BulkColumn> &BulkRead::columns()
{
    takeAnswer();
    return m_columns;
}

// Lets a caller ask beforehand whether the constructor would refuse a value. It does not compare
// the number of values with the places.
bool BulkRead::TakesValues(const Statement &st)
{
    for (const QVariant &v : st.values) {
        if (!v.isValid() || v.isNull())
            continue;
        const int id = v.metaType().id();
        if (id == QMetaType::QString || id == QMetaType::QByteArray)
            return false;
        try {
            // Tries the real conversion and drops its result, so this answer and the constructor's
            // cannot drift apart; a double that is infinite is refused here as well.
            literal(v, QString(), QString());
        } catch (const DbError &) {
            return false;
        }
    }
    return true;
}

// Needs a current row, that is a next() that returned true; the row pointer is null before the
// first row and after the end.
QVariant BulkRead::variant(int i) const
{
    const char *p = m_row[i];
    if (!p)
        return QVariant();
    const size_t n = m_lengths[i];
    switch (m_shapes[size_t(i)]) {
    case Shape::Int:
        return integerOf<int>(p, n);
    case Shape::UInt:
        return integerOf<uint>(p, n);
    case Shape::Short:
        return integerOf<short>(p, n);
    case Shape::UShort:
        return integerOf<ushort>(p, n);
    case Shape::LongLong:
        return integerOf<qlonglong>(p, n);
    case Shape::ULongLong:
        return integerOf<qulonglong>(p, n);
    case Shape::Double: {
        double v = 0;
        const auto r = std::from_chars(p, p + n, v);
        return r.ec == std::errc() && r.ptr == p + n ? QVariant(v) : QVariant();
    }
    case Shape::Date:
        return QVariant(dateOf(p, n));
    case Shape::DateTime:
        return QVariant(dateTimeOf(p, n));
    case Shape::Text:
        return QVariant(QString::fromUtf8(p, qsizetype(n)));
    case Shape::Bytes:
        return QVariant(QByteArray(p, qsizetype(n)));
    case Shape::Left:
        break;
    }
    return QVariant(QString::fromUtf8(p, qsizetype(n)));
}

// Gives back the result and the session. The column lists stay, but value(), isNull() and
// variant() have no row to read from now on.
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
    takeAnswer();
    if (!m_res)
        return false;
    m_row = mysql_fetch_row(m_res);
    if (m_row) {
        // Text and blobs may contain zero bytes, so the lengths have to come from the library;
        // like the row pointers they hold for this row alone.
        m_lengths = mysql_fetch_lengths(m_res);
        // From here on a lost session ends the read with an error, because repeating it would hand
        // out rows twice.
        m_delivered = true;
        return true;
    }
    if (m_fetch != Fetch::Streamed) { // rows taken whole end without a word from the session
        finish();
        return false;
    }
    MYSQL *m = m_session.m_mysql;
    // A streamed fetch returns null both at the end and on failure; only the error code tells them
    // apart.
    const int code = int(mysql_errno(m));
    if (code == 0) { // the end of the rows
        finish();
        return false;
    }
    recover(mariadb::isConnectionLoss(code), code, clientError(m));
    // Reached only if recover() did not throw, so a fresh result is in place and its first row is
    // due. The call cannot go deeper than that, as a second failure throws.
    return next(); // sent once more on a new session
}

// Returning normally means that the statement was sent again; otherwise it throws. The old result
// is released and m_reading cleared first, so both outcomes leave the session without a trace of
// the failed attempt.
void BulkRead::recover(bool lost, int code, const QString &message)
{
    m_pending = false;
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
    // An error of the statement itself leaves the connection open, and the next read can use it.
    if (!lost)
        throw DbError(message, shown(), code);
    m_session.lose();
    qCWarning(lcDb) << "bulk session" << m_session.m_name << "lost:" << message;
    // nothing of the result reached the caller yet: a read runs once more on a new session, as on the connection
    if (!m_delivered && !m_repeated && sqltext::isRepeatableRead(m_st.text)) {
        // Set before start(), which can come back here on a second loss and must then fall through
        // to the throw instead of trying forever.
        m_repeated = true;
        start();
        return;
    }
    throw DbError(kLostText + QStringLiteral(" (") + message + u')', shown(), code);
}

} // namespace kivo::db
