#pragma once
// Forward-only reads of large results (the exports): one pass over the rows of one SELECT, straight from MariaDB's
// client library (mysql_use_result), on a session of its own beside the connection's. No row is kept: the values
// of the current row are read where the library received them, as text, bytes or a number, until next() moves
// on; memory stays at one row plus the library's network buffer, whatever the size of the result.
//
//   BulkSession bulk(db);              // the connection's server, credentials and TLS checks; opens at the first read
//   BulkRead r(bulk, statement);       // a Statement as Command::build() makes it
//   while (r.next())
//       out << r.value(0).toLongLong() << r.value(1).bytes();
//
// The session only reads, in auto-commit: a read sees what was committed when it started, so it belongs after the
// unit of work whose rows it reads. Its statements go to the connection's SQL monitor.
// Values: the layer writes numbers, dates and NULL into the statement as literals it makes itself; text values
// are refused (a statement that needs one runs on the connection), so nothing from outside reaches the text.
// One read at a time per session: a read is over when next() has answered false or the read is destroyed (an
// unfinished read closes the session, which opens again at the next read); a read taken whole is over for the
// session once its answer is in.
// Lost session (2006, 2013, 1927): a read that has given no row yet runs once more on a new session, as the
// connection repeats reads; a read cut off after its first row fails with the connection's words (DbError,
// connectionLost()) and is never repeated, since its rows may already be written somewhere. A session that cannot
// be opened again stays closed: the next read tries again.
// value(i) converts as the connection's values convert (QVariant::toString, toInt, toLongLong, toDouble of the
// value the connection's query gives, a NULL being a null of the column's type: a NULL number reads "0" as text),
// so a caller reads the same whichever way the rows come; variant(i) is the value as the connection's query gives
// it (QSqlQuery::value: its type and value), converted by the layer itself.
//
// A read can also take its whole result at once when the server answers (Fetch::Whole: the rows are then in
// memory; a session lost while they come is lost before the first row, so the read runs once more), or only be
// sent (Fetch::Sent): the constructor sends the statement and returns, the server works on it while the caller
// goes on, and the answer is taken whole at the first columns() or next(). A read sent but never taken closes the
// session when it is destroyed.

#include "platform/db/connection.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <vector>

struct st_mysql;
struct st_mysql_res;

namespace kivo::db {

class BulkRead;

class BulkSession
{
public:
    // The connection's parameters and monitor are read when the session opens (MariaDB connections only).
    explicit BulkSession(Connection &db);
    ~BulkSession();
    BulkSession(const BulkSession &) = delete;
    BulkSession &operator=(const BulkSession &) = delete;

    bool Connected() const { return m_mysql != nullptr; }
    // A read runs on the session (another one is refused until it is over).
    bool Reading() const { return m_reading != nullptr; }
    // The server's id of this session (opens it when needed).
    qint64 SessionId();
    void Close();

private:
    friend class BulkRead;
    void open();
    void lose(); // the session is gone: closed, and opened again by the next read
    void trace(const QString &event) const;

    Connection &m_db;
    QString m_name;
    st_mysql *m_mysql = nullptr;
    BulkRead *m_reading = nullptr;
    bool m_lost = false; // closed by a lost session, not by the caller
    QString m_placesFor; // the last statement read, and where its values go
    QList<qsizetype> m_places;
};

// A column of a result as the connection's query describes it (QSqlField): name, the table as the statement named
// it, the type of its values and the server's length in bytes.
struct BulkColumn
{
    QString name;
    QString table;
    QMetaType type;
    qint64 length = 0;
    // variant() gives the connection's value for this column (false for the few types it leaves to the driver:
    // BIT, YEAR, GEOMETRY and the like)
    bool converted = true;
};

// One value of the current row; valid until the read moves on.
class BulkValue
{
public:
    enum class Kind : char { Text, Integer, Float, Date, DateTime };

    BulkValue(const char *data, qsizetype size, Kind kind) : m_data(data), m_size(size), m_kind(kind) {}

    bool isNull() const { return m_data == nullptr; }
    // The value as the server wrote it (UTF-8; empty for NULL).
    QByteArrayView bytes() const { return QByteArrayView(m_data, m_data ? m_size : 0); }
    QString toString() const;
    qint64 toLongLong() const;
    int toInt() const { return int(toLongLong()); }
    double toDouble() const;

private:
    const char *m_data;
    qsizetype m_size;
    Kind m_kind;
};

class BulkRead
{
public:
    enum class Fetch : char { Streamed, Whole, Sent };

    // Sends the statement. Throws DbError (the server's message, a lost session, a text value, a read still
    // running on the session); a sent read throws the server's answer at its first columns() or next().
    BulkRead(BulkSession &session, const Statement &st, Fetch fetch = Fetch::Streamed);
    ~BulkRead();
    BulkRead(const BulkRead &) = delete;
    BulkRead &operator=(const BulkRead &) = delete;

    // Whether the values of the statement can be written into it (numbers, dates and NULL only).
    static bool TakesValues(const Statement &st);

    // Moves to the next row; false at the end (the read is then over). Throws DbError.
    bool next();
    int columnCount() const { return int(m_kinds.size()); }
    // The columns of the result (a sent read takes its answer first). Throws DbError.
    const std::vector<BulkColumn> &columns();
    BulkValue value(int i) const { return BulkValue(m_row[i], qsizetype(m_lengths[i]), m_kinds[size_t(i)]); }
    bool isNull(int i) const { return m_row[i] == nullptr; }
    // The value as the connection's query gives it (an invalid QVariant for NULL); for a converted column only.
    QVariant variant(int i) const;

private:
    friend class BulkSession;
    enum class Shape : char; // how variant() makes a column's value
    void start();
    void takeAnswer(); // of a sent read, before its columns or rows
    void answer();
    // The server's answer to the statement just sent (answered: it was accepted): its rows taken, or the failure
    // recovered from or thrown.
    void takeServerAnswer(st_mysql *m, bool answered);
    void takeResult(st_mysql_res *res);
    void finish();
    // After a failure: sends the read once more on a new session where the connection would repeat it (a lost
    // session before the first row); throws DbError otherwise.
    void recover(bool lost, int code, const QString &message);
    QString shown() const;

    BulkSession &m_session;
    Statement m_st;
    QByteArray m_text; // the statement as sent, with its values written in
    st_mysql_res *m_res = nullptr;
    char **m_row = nullptr;
    unsigned long *m_lengths = nullptr;
    std::vector<BulkValue::Kind> m_kinds;
    std::vector<Shape> m_shapes;
    std::vector<BulkColumn> m_columns;
    Fetch m_fetch;
    bool m_pending = false;   // sent, the answer not yet taken
    bool m_resend = false;    // sent, but its session was closed before the answer was taken
    bool m_delivered = false; // a row was given to the caller
    bool m_repeated = false;  // sent once more after a lost session
};

} // namespace kivo::db
