#pragma once
// Query: a dataset over one SELECT. Its rows are read at Open; Post, Delete and inserts are written to one table
// (the first table after FROM unless SetUpdatingTable names another) by its key (the primary key unless
// SetKeyFields names others):
//   insert: only the columns that were assigned, so the server's column defaults apply; then the row is read
//           again by the new id (LAST_INSERT_ID) or by its assigned key;
//   update: the changed columns, by the key values the row had;
//   delete: by the key.
// Sql: one statement without rows (the platform's "SQL" component). Script: several statements in one text.
//
//   Query q(&db);
//   q.SQL().Add("SELECT * FROM JOURNALPOS");
//   q.SQL().Add("WHERE JOURNAL_ID=:ID ORDER BY POSITION");
//   q.ParamByName("ID").SetAsInteger(id);
//   q.Open();
//
// A query can read its rows on a session of its own beside the connection's (SetReadSession: MariaDB's client
// library, the values converted by the layer into exactly the fields and values the connection's path gives), and
// can send its select ahead (Prefetch), so that the server works on it while the caller runs other statements;
// Open then takes the rows. The connection's own path reads wherever the session could answer otherwise: not
// MariaDB, the connection inside a transaction (the session would not see its rows), a text or secret value, a
// value before the FROM that is not compared (it would type a column), a statement that is not a plain SELECT of
// committed rows (locking reads, session values, variables), a column type the layer does not convert itself, a
// session busy with another read or one the server does not open. The session reads what was committed when the
// select was sent: between Prefetch and Open the caller writes nothing the rows would show, and the owner sets a
// read session only on queries over the database's tables (not on temporary tables of the connection's session).

#include "platform/db/command.h"
#include "platform/db/dataset.h"
#include "platform/db/stmtcache.h"

#include <memory>

namespace kivo::db {

class BulkRead;
class BulkSession;

class Query : public DataSet
{
public:
    explicit Query(Connection *db = nullptr);
    ~Query() override;

    void SetConnection(Connection *db)
    {
        Close();
        m_cmd.setConnection(db);
    }
    Connection *GetConnection() const { return m_cmd.connection(); }
    SqlLines &SQL() { return m_cmd.lines(); }
    Param &ParamByName(const QString &name) { return m_cmd.ParamByName(name); }
    Param *FindParam(const QString &name) { return m_cmd.FindParam(name); }
    int ParamCount() const { return m_cmd.ParamCount(); }
    Param &Params(int i) { return m_cmd.Params(i); }
    Macro &MacroByName(const QString &name) { return m_cmd.MacroByName(name); }

    // Runs the text as a statement that returns no rows.
    void Execute();
    void ExecSQL() { Execute(); }
    int RowsAffected() const { return m_rowsAffected; }
    qint64 LastInsertId() const { return m_lastInsertId; }

    void SetUpdatingTable(const QString &table)
    {
        m_table = table;
        m_info = nullptr;
        m_writable.clear();
        m_newRowDefaults.clear();
    }
    QString UpdatingTable() const;
    void SetKeyFields(const QString &fields) { m_keyFields = fields; }
    QString KeyFields();
    // New rows start with the table's literal column defaults (on unless switched off).
    void SetDefaultValues(bool on) { m_defaultValues = on; }

    // The session the rows are read on where it gives the connection's answer (not owned; it outlives the
    // query); nullptr, the default: always the connection.
    void SetReadSession(BulkSession *session);
    // Sends the select now where Open will read on the read session (nothing otherwise); the next Open of the same
    // statement takes its rows.
    void Prefetch();

protected:
    void internalOpen(QList<FieldDef> &defs, QList<Row> &rows) override;
    void describeField(Field &f, int column) override;
    void internalInsert(Row &row, const QBitArray &assigned) override;
    void internalUpdate(const Row &old, Row &row, const QBitArray &changed) override;
    void internalDelete(const Row &row) override;
    void initNewRow(Row &row) override;
    bool internalReadRow(const QString &field, const QVariant &value, Row &row) override;
    QStringList identityFields() override;
    void applyMasterValues(const QStringList &detailFields, const QVariantList &values) override;

private:
    Statement selectStatement() const;
    // Whether the read session gives the connection's answer to the statement.
    bool readsAside(const Connection &db, const Statement &st) const;
    // Whether the read session is open or opens now (else the connection reads).
    bool readSessionOpen();
    // Reads on the read session (the read sent ahead when there is one); false when a column needs the connection.
    bool openAside(Connection &db, const Statement &st, std::unique_ptr<BulkRead> sent, QList<FieldDef> &defs,
                   QList<Row> &rows);
    const TableInfo &table();
    bool writable(const Field &f);
    bool computeWritable(const Field &f);
    QStringList keys();
    QString quote(const QString &name) const;
    QVariant bindValue(const Field &f, const QVariant &v) const;
    // The stored fields of the row with those key values into row; false when there is none.
    bool reread(Row &row, const QStringList &keyNames, const QVariantList &keyValues);

    Command m_cmd;
    StatementCache m_statements; // the select, the writes and the re-read, prepared once per session
    BulkSession *m_readSession = nullptr;
    std::unique_ptr<BulkRead> m_sent; // the select sent ahead, and as what
    Statement m_sentStatement;
    mutable QString m_plainFor; // the text whose columns were found not to depend on its values (m_plain) or not
    mutable bool m_plain = false;
    QString m_table;
    QString m_keyFields;
    bool m_defaultValues = true;
    const TableInfo *m_info = nullptr;
    QString m_infoFor;
    QStringList m_origins;   // table (as the statement named it) of each column of the last opening
    QList<qint8> m_writable; // per field: -1 not yet known, 0 or 1; known once per opening and table
    Row m_newRowDefaults;    // per field: the column default a new row starts with (invalid: none)
    int m_rowsAffected = 0;
    qint64 m_lastInsertId = 0;
};

class Sql
{
public:
    explicit Sql(Connection *db = nullptr) : m_cmd(db) {}
    void SetConnection(Connection *db) { m_cmd.setConnection(db); }
    SqlLines &SQL() { return m_cmd.lines(); }
    Param &ParamByName(const QString &name) { return m_cmd.ParamByName(name); }
    int ParamCount() const { return m_cmd.ParamCount(); }
    Param &Params(int i) { return m_cmd.Params(i); }
    Macro &MacroByName(const QString &name) { return m_cmd.MacroByName(name); }
    void Execute();
    int RowsAffected() const { return m_rowsAffected; }
    qint64 LastInsertId() const { return m_lastInsertId; }

private:
    Command m_cmd;
    StatementCache m_statements;
    int m_rowsAffected = 0;
    qint64 m_lastInsertId = 0;
};

class Script
{
public:
    explicit Script(Connection *db = nullptr) : m_db(db) {}
    void SetConnection(Connection *db) { m_db = db; }
    SqlLines &SQL() { return m_sql; }
    // Runs the statements one after the other; the first failure stops the script (DbError names it).
    void Execute();
    int StatementsRun() const { return m_run; }

private:
    Connection *m_db = nullptr;
    SqlLines m_sql;
    int m_run = 0;
};

} // namespace kivo::db
