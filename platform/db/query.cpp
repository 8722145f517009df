#include "query.h"

#include "bulkread.h"
#include "dberror.h"
#include "dblog.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

namespace kivo::db {

namespace {

// A field as the connection's column describes it: text by its characters (MariaDB gives bytes, four to a
// character), long text as a memo, and the connection's field-type rules.
FieldDef fieldDef(const Connection &db, const QString &name, QMetaType type, qint64 length)
{
    FieldDef d;
    d.name = name;
    d.type = fieldTypeOf(type);
    if (d.type == FieldType::Unknown)
        d.type = FieldType::String;
    if (d.type == FieldType::String) {
        const int len = int(length);
        d.size = db.provider() == Provider::MySQL && len > 0 ? len / 4 : std::max(0, len);
        if (d.size > 16383)
            d.type = FieldType::Memo;
    }
    if (const auto rule = db.fieldTypeRule(d.name))
        d.type = *rule;
    return d;
}

// A SELECT of the tables' committed rows whose columns do not depend on its values: no locking clause, nothing
// of the session, and before its FROM a value only where it is compared (the server types and sizes a column by
// a value it shows, and the connection's prepared statement by the value's place alone).
bool plainSelect(const QString &text, const sqltext::Dialect &dialect)
{
    if (!sqltext::isRepeatableRead(text, dialect))
        return false;
    const QList<sqltext::Token> tokens = sqltext::tokenize(text, dialect);
    const auto comparison = [&](qsizetype k) {
        if (k < 0 || k >= tokens.size() || tokens[k].kind != sqltext::TokenKind::Symbol)
            return false;
        const QChar c = tokens[k].value.at(0);
        return c == u'<' || c == u'>' || c == u'=' || c == u'!';
    };
    bool beforeFrom = true;
    for (qsizetype k = 0; k < tokens.size(); ++k) {
        const sqltext::Token &t = tokens[k];
        if (t.kind == sqltext::TokenKind::Word) {
            const QString w = t.value.toUpper();
            if (k == 0 && w != u"SELECT")
                return false;
            if (w == u"UPDATE" || w == u"LOCK" || w == u"SHARE")
                return false;
            if (t.depth == 0 && w == u"FROM")
                beforeFrom = false;
        } else if (beforeFrom && t.kind == sqltext::TokenKind::Symbol && t.value == u'?' && !comparison(k - 1) &&
                   !comparison(k + 1)) {
            return false;
        }
    }
    return true;
}

bool sameStatement(const Statement &a, const Statement &b)
{
    return a.text == b.text && a.places == b.places && a.values == b.values;
}

} // namespace

Query::~Query() = default;

Query::Query(Connection *db) : m_cmd(db)
{
    m_cmd.onTextChanged = [this] {
        // a new text is a new query: the dataset closes as with the platform's components (a select sent ahead
        // stays: Open takes it for the same statement only)
        Close();
        m_info = nullptr;
        m_writable.clear();
        m_newRowDefaults.clear();
    };
}

// Parameters of the detail side are filled from the master; a detail field without a parameter becomes a
// condition "DETAILFIELD = :MASTERFIELD" added to the statement's WHERE clause.
Statement Query::selectStatement() const
{
    DataSet *master = MasterSource();
    if (!master)
        return m_cmd.build();
    const QStringList detail = detailFieldNames();
    const QVariantList values = masterValues();
    Command &cmd = const_cast<Command &>(m_cmd);
    QStringList conditions;
    QHash<QString, QVariant> extra;
    for (int k = 0; k < detail.size(); ++k) {
        const QString d = detail[k];
        if (Param *p = cmd.FindParam(d)) {
            p->SetValue(values.value(k));
            continue;
        }
        const QString name = QStringLiteral("MASTER_%1").arg(k + 1);
        conditions << d + QStringLiteral(" = :") + name;
        extra.insert(name, values.value(k));
    }
    Statement st = m_cmd.build();
    if (conditions.isEmpty())
        return st;
    const sqltext::Dialect &dia = requireConnection(GetConnection()).dialect();
    const QString text = sqltext::addCondition(m_cmd.expandedText(), conditions.join(QStringLiteral(" AND ")), dia);
    const sqltext::Positional pos = sqltext::toPositional(text, dia);
    Statement out;
    out.shownText = text;
    out.text = pos.text;
    out.places = pos.places;
    for (const QString &n : pos.places) {
        if (extra.contains(n)) {
            out.values << extra.value(n);
            out.secret << false;
        } else {
            const Param &p = cmd.ParamByName(n);
            if (!p.Assigned())
                throw DbError(QStringLiteral("Kein Wert für Parameter '%1'").arg(n), text);
            out.values << p.Value();
            out.secret << p.Secret();
        }
    }
    return out;
}

void Query::SetReadSession(BulkSession *session)
{
    m_sent.reset();
    m_readSession = session;
}

bool Query::readsAside(const Connection &db, const Statement &st) const
{
    if (!m_readSession || db.provider() != Provider::MySQL || !db.Connected() || db.InTransaction())
        return false;
    for (qsizetype i = 0; i < st.values.size(); ++i)
        if ((i < st.secret.size() && st.secret.at(i)) ||
            (i < st.places.size() && sqltext::isSecretName(st.places.at(i))))
            return false;
    if (!BulkRead::TakesValues(st))
        return false;
    if (st.text != m_plainFor) { // known once per text
        m_plain = plainSelect(st.text, db.dialect());
        m_plainFor = st.text;
    }
    return m_plain;
}

void Query::Prefetch()
{
    m_sent.reset();
    Connection *db = GetConnection();
    if (Active() || !db)
        return;
    const Statement st = selectStatement();
    if (!readsAside(*db, st) || m_readSession->Reading())
        return;
    try {
        m_sent = std::make_unique<BulkRead>(*m_readSession, st, BulkRead::Fetch::Sent);
        m_sentStatement = st;
    } catch (const DbError &e) {
        // nothing sent: Open reads as it would have without
        qCDebug(lcDb) << "select not sent ahead:" << e.message();
    }
}

bool Query::readSessionOpen()
{
    if (m_readSession->Connected())
        return true;
    try {
        m_readSession->SessionId(); // opens it
        return true;
    } catch (const DbError &e) {
        // the server takes no further session (a limit of the user's sessions, say): the connection reads
        qCWarning(lcDb) << "read session not opened, the connection reads:" << e.message();
        return false;
    }
}

bool Query::openAside(Connection &db, const Statement &st, std::unique_ptr<BulkRead> sent, QList<FieldDef> &defs,
                      QList<Row> &rows)
{
    std::unique_ptr<BulkRead> r =
        sent ? std::move(sent) : std::make_unique<BulkRead>(*m_readSession, st, BulkRead::Fetch::Whole);
    const std::vector<BulkColumn> &columns = r->columns();
    for (const BulkColumn &c : columns)
        if (!c.converted)
            return false;
    m_origins.clear();
    m_writable.clear();
    m_newRowDefaults.clear();
    for (const BulkColumn &c : columns) {
        defs << fieldDef(db, c.name, c.type, c.length);
        m_origins << c.table;
    }
    const int count = int(columns.size());
    const int width = count + calculatedFieldCount();
    while (r->next()) {
        Row row;
        row.reserve(width);
        for (int i = 0; i < count; ++i)
            row.emplaceBack(r->variant(i));
        rows.append(std::move(row));
    }
    return true;
}

void Query::internalOpen(QList<FieldDef> &defs, QList<Row> &rows)
{
    Connection &db = requireConnection(GetConnection());
    const Statement st = selectStatement();
    std::unique_ptr<BulkRead> sent = std::move(m_sent);
    if (sent && !sameStatement(m_sentStatement, st))
        sent.reset(); // sent for other values
    if (readsAside(db, st) && (sent || !m_readSession->Reading()) && readSessionOpen()) {
        if (openAside(db, st, std::move(sent), defs, rows))
            return;
        m_plain = false; // its columns need the connection: known for this text, not read twice again
    }
    sent.reset();
    defs.clear();
    rows.clear();
    QSqlQuery q = db.execute(st, &m_statements);
    const QSqlRecord rec = q.record();
    if (rec.isEmpty())
        throw DbError(QStringLiteral("Die Anweisung liefert keine Datenmenge"), m_cmd.expandedText());
    m_origins.clear();
    m_writable.clear();
    m_newRowDefaults.clear();
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField f = rec.field(i);
        defs << fieldDef(db, f.name(), f.metaType(), f.length());
        m_origins << f.tableName();
    }
    const int columns = rec.count();
    if (q.size() > 0) // known where the driver has taken in the whole result
        rows.reserve(q.size());
    // room for the calculated fields the dataset adds to each row
    const int width = columns + calculatedFieldCount();
    while (q.next()) {
        Row r;
        r.reserve(width);
        for (int i = 0; i < columns; ++i) {
            if (q.isNull(i))
                r.emplaceBack();
            else
                r.emplaceBack(q.value(i));
        }
        rows.append(std::move(r));
    }
    // next() answers false at the end of the rows and when a row cannot be fetched (a value longer than the
    // driver's buffer for it): the second is a failure, never a shorter result
    if (const QSqlError e = q.lastError(); e.isValid())
        throw DbError(QStringLiteral("Die Datenmenge konnte nicht vollständig gelesen werden: %1").arg(e.text()),
                      m_cmd.expandedText());
    q.finish(); // the rows are copied: the kept statement holds no result set until it runs again
}

void Query::describeField(Field &f, int column)
{
    f.setOriginTable(m_origins.value(column));
}

QString Query::UpdatingTable() const
{
    if (!m_table.isEmpty())
        return m_table;
    const Connection *db = GetConnection();
    const auto ref = sqltext::mainTable(m_cmd.expandedText(), db ? db->dialect() : sqltext::Dialect::mariaDb());
    return ref ? ref->table : QString();
}

const TableInfo &Query::table()
{
    const QString name = UpdatingTable();
    if (name.isEmpty())
        throw DbError(QStringLiteral("Für diese Abfrage ist keine Tabelle zum Schreiben bekannt"),
                      m_cmd.lines().Text());
    if (!m_info || m_infoFor != name) {
        m_info = &requireConnection(GetConnection()).tableInfo(name);
        m_infoFor = name;
    }
    return *m_info;
}

QString Query::quote(const QString &name) const
{
    QString n = name;
    if (GetConnection() && GetConnection()->provider() == Provider::SQLite)
        return u'"' + n.replace(u'"', QStringLiteral("\"\"")) + u'"';
    return u'`' + n.replace(u'`', QStringLiteral("``")) + u'`';
}

bool Query::writable(const Field &f)
{
    if (m_writable.size() != FieldCount())
        m_writable = QList<qint8>(FieldCount(), qint8(-1));
    qint8 &known = m_writable[f.Index()];
    if (known < 0)
        known = computeWritable(f) ? 1 : 0;
    return known == 1;
}

bool Query::computeWritable(const Field &f)
{
    if (f.Calculated())
        return false;
    const TableInfo &t = table();
    if (!t.column(f.FieldName()))
        return false;
    const QString origin = f.originTable();
    if (origin.isEmpty()) // computed columns have no table; SQLite without column metadata neither
        return GetConnection()->provider() == Provider::SQLite && m_origins.join(QString()).isEmpty();
    if (origin.compare(t.name, Qt::CaseInsensitive) == 0)
        return true;
    const auto ref = sqltext::mainTable(m_cmd.expandedText(), GetConnection()->dialect());
    return ref && !ref->alias.isEmpty() && origin.compare(ref->alias, Qt::CaseInsensitive) == 0 &&
           ref->table.compare(t.name, Qt::CaseInsensitive) == 0;
}

QStringList Query::keys()
{
    QStringList k = m_keyFields.split(u';', Qt::SkipEmptyParts);
    for (QString &s : k)
        s = s.trimmed();
    if (k.isEmpty())
        k = table().primaryKey;
    if (k.isEmpty())
        throw DbError(QStringLiteral("Die Tabelle %1 hat keinen Schlüssel; der Datensatz kann nicht geschrieben werden")
                          .arg(table().name));
    return k;
}

QString Query::KeyFields()
{
    return keys().join(u';');
}

QStringList Query::identityFields()
{
    try {
        QStringList k = keys();
        for (const QString &n : k)
            if (!FindField(n))
                return {};
        return k;
    } catch (const DbError &) {
        return {};
    }
}

QVariant Query::bindValue(const Field &f, const QVariant &v) const
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    // a Boolean read from a flag column ('Y'/'N') is written back as a flag
    if (f.DataType() == FieldType::Boolean && m_info) {
        if (const ColumnInfo *c = m_info->column(f.FieldName())) {
            const QString t = c->dataType;
            if (t.contains(QStringLiteral("char")) || t == u"enum" || t.contains(QStringLiteral("text")))
                return QVariant(v.toBool() ? QStringLiteral("Y") : QStringLiteral("N"));
        }
    }
    return v;
}

void Query::initNewRow(Row &row)
{
    if (!m_defaultValues)
        return;
    // the defaults are worked out once per opening and table: a new row only copies them
    if (m_newRowDefaults.size() != FieldCount() || m_writable.size() != FieldCount()) {
        m_newRowDefaults = Row(FieldCount());
        try {
            const TableInfo &t = table();
            for (int i = 0; i < FieldCount(); ++i) {
                Field &f = Fields(i);
                if (!writable(f))
                    continue;
                const ColumnInfo *c = t.column(f.FieldName());
                if (c && c->defaultValue && c->defaultValue->isValid()) {
                    try {
                        QVariant v = *c->defaultValue;
                        if (f.DataType() == FieldType::Boolean && v.metaType().id() == QMetaType::QString)
                            v = QVariant(asBoolean(v, FieldType::String, f.FieldName()));
                        m_newRowDefaults[i] = toStored(v, f.DataType(), f.FieldName());
                    } catch (const DbError &) {
                        // a default the field cannot show stays to the server
                    }
                }
            }
        } catch (const DbError &e) {
            qCDebug(lcDb) << "no column defaults for new row:" << e.message();
            m_newRowDefaults.clear();
            return;
        }
    }
    for (int i = 0; i < FieldCount(); ++i)
        if (m_newRowDefaults[i].isValid())
            row[i] = m_newRowDefaults[i];
}

bool Query::reread(Row &row, const QStringList &keyNames, const QVariantList &keyValues)
{
    Connection &db = *GetConnection();
    const TableInfo &t = table();
    Statement st;
    QStringList cond, shown;
    for (const QString &k : keyNames) {
        cond << quote(k) + QStringLiteral(" = ?");
        shown << quote(k) + QStringLiteral(" = :") + k;
        st.places << k;
    }
    st.text = QStringLiteral("SELECT * FROM %1 WHERE %2").arg(quote(t.name), cond.join(QStringLiteral(" AND ")));
    st.shownText = QStringLiteral("SELECT * FROM %1 WHERE %2").arg(quote(t.name), shown.join(QStringLiteral(" AND ")));
    st.values = keyValues;
    QSqlQuery q = db.execute(st, &m_statements);
    if (!q.next())
        return false;
    const QSqlRecord rec = q.record();
    QHash<QString, int> columns;
    for (int c = rec.count() - 1; c >= 0; --c)
        columns.insert(rec.fieldName(c).toUpper(), c);
    for (int i = 0; i < FieldCount(); ++i) {
        Field &f = Fields(i);
        if (!writable(f))
            continue;
        const int col = columns.value(f.FieldName().toUpper(), -1);
        if (col >= 0)
            row[i] = toStored(q.isNull(col) ? QVariant() : q.value(col), f.DataType(), f.FieldName());
    }
    q.finish();
    return true;
}

bool Query::internalReadRow(const QString &field, const QVariant &value, Row &row)
{
    requireConnection(GetConnection());
    return reread(row, {field}, {value});
}

void Query::internalInsert(Row &row, const QBitArray &assigned)
{
    Connection &db = requireConnection(GetConnection());
    const TableInfo &t = table();
    Statement st;
    QStringList cols, marks, shown;
    for (int i = 0; i < FieldCount(); ++i) {
        Field &f = Fields(i);
        if (!assigned.testBit(i) || !writable(f))
            continue;
        cols << quote(f.FieldName());
        marks << QStringLiteral("?");
        shown << u':' + f.FieldName();
        st.places << f.FieldName();
        st.values << bindValue(f, row[i]);
        st.secret << false;
    }
    if (cols.isEmpty()) {
        st.text = db.provider() == Provider::SQLite ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quote(t.name))
                                                    : QStringLiteral("INSERT INTO %1 () VALUES ()").arg(quote(t.name));
        st.shownText = st.text;
    } else {
        const QString head =
            QStringLiteral("INSERT INTO %1 (%2) VALUES (").arg(quote(t.name), cols.join(QStringLiteral(", ")));
        st.text = head + marks.join(QStringLiteral(", ")) + u')';
        st.shownText = head + shown.join(QStringLiteral(", ")) + u')';
    }
    db.execute(st, &m_statements);
    m_rowsAffected = db.RowsAffected();
    m_lastInsertId = db.LastInsertId();
    // read the row back: by the id the server gave, else by the key the row was given
    const QStringList k = keys();
    QVariantList keyValues;
    bool known = true;
    for (const QString &name : k) {
        const ColumnInfo *c = t.column(name);
        Field *f = FindField(name);
        if (f && assigned.testBit(f->Index()) && row[f->Index()].isValid())
            keyValues << row[f->Index()];
        else if (k.size() == 1 && c && c->autoIncrement && m_lastInsertId > 0)
            keyValues << QVariant(m_lastInsertId);
        else
            known = false;
    }
    if (known)
        reread(row, k, keyValues);
    else
        qCDebug(lcDb) << "inserted row of" << t.name << "cannot be read back: key unknown";
}

void Query::internalUpdate(const Row &old, Row &row, const QBitArray &changed)
{
    Connection &db = requireConnection(GetConnection());
    const TableInfo &t = table();
    const QStringList k = keys();
    Statement st;
    QStringList sets, shownSets;
    for (int i = 0; i < FieldCount(); ++i) {
        Field &f = Fields(i);
        if (!changed.testBit(i) || !writable(f))
            continue;
        sets << quote(f.FieldName()) + QStringLiteral(" = ?");
        shownSets << quote(f.FieldName()) + QStringLiteral(" = :") + f.FieldName();
        st.places << f.FieldName();
        st.values << bindValue(f, row[i]);
        st.secret << false;
    }
    if (sets.isEmpty())
        return;
    QStringList cond, shownCond;
    QVariantList keyValues;
    for (const QString &name : k) {
        Field *f = FindField(name);
        if (!f || !old[f->Index()].isValid())
            throw DbError(
                QStringLiteral("Schlüsselfeld '%1' fehlt; der Datensatz kann nicht geändert werden").arg(name));
        cond << quote(name) + QStringLiteral(" = ?");
        shownCond << quote(name) + QStringLiteral(" = :OLD_") + name;
        st.places << QStringLiteral("OLD_") + name;
        st.values << bindValue(*f, old[f->Index()]);
        st.secret << false;
        keyValues << old[f->Index()];
    }
    const QString head = QStringLiteral("UPDATE %1 SET ").arg(quote(t.name));
    st.text = head + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + cond.join(QStringLiteral(" AND "));
    st.shownText = head + shownSets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") +
                   shownCond.join(QStringLiteral(" AND "));
    db.execute(st, &m_statements);
    m_rowsAffected = db.RowsAffected();
    if (m_rowsAffected == 0) {
        // no row changed: either another till already wrote the same values, or the row is gone
        bool exists = false;
        {
            Statement ex;
            ex.text =
                QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(quote(t.name), cond.join(QStringLiteral(" AND ")));
            ex.shownText = ex.text;
            ex.values = keyValues;
            QSqlQuery q = db.execute(ex);
            exists = q.next();
        }
        if (!exists)
            throw DbError(
                QStringLiteral("Der Datensatz wurde nicht gefunden; er wurde inzwischen geändert oder gelöscht."),
                st.shownText);
    }
}

void Query::internalDelete(const Row &row)
{
    Connection &db = requireConnection(GetConnection());
    const TableInfo &t = table();
    Statement st;
    QStringList cond, shownCond;
    for (const QString &name : keys()) {
        Field *f = FindField(name);
        if (!f || !row[f->Index()].isValid())
            throw DbError(
                QStringLiteral("Schlüsselfeld '%1' fehlt; der Datensatz kann nicht gelöscht werden").arg(name));
        cond << quote(name) + QStringLiteral(" = ?");
        shownCond << quote(name) + QStringLiteral(" = :") + name;
        st.places << name;
        st.values << bindValue(*f, row[f->Index()]);
        st.secret << false;
    }
    st.text = QStringLiteral("DELETE FROM %1 WHERE %2").arg(quote(t.name), cond.join(QStringLiteral(" AND ")));
    st.shownText =
        QStringLiteral("DELETE FROM %1 WHERE %2").arg(quote(t.name), shownCond.join(QStringLiteral(" AND ")));
    db.execute(st, &m_statements);
    m_rowsAffected = db.RowsAffected();
    if (m_rowsAffected == 0)
        throw DbError(QStringLiteral("Der Datensatz wurde nicht gefunden; er wurde inzwischen geändert oder gelöscht."),
                      st.shownText);
}

void Query::applyMasterValues(const QStringList &detailFields, const QVariantList &values)
{
    DataSet::applyMasterValues(detailFields, values); // reopen; selectStatement reads the master's values
}

void Query::Execute()
{
    Connection &db = requireConnection(GetConnection());
    QSqlQuery q = db.execute(m_cmd.build(), &m_statements);
    m_rowsAffected = db.RowsAffected();
    m_lastInsertId = db.LastInsertId();
}

void Sql::Execute()
{
    Connection &db = requireConnection(m_cmd.connection());
    db.execute(m_cmd.build(), &m_statements);
    m_rowsAffected = db.RowsAffected();
    m_lastInsertId = db.LastInsertId();
}

void Script::Execute()
{
    Connection &db = requireConnection(m_db);
    m_run = 0;
    for (const QString &stmt : sqltext::splitStatements(m_sql.Text(), db.dialect())) {
        Statement st;
        st.text = stmt;
        st.shownText = stmt;
        db.execute(st);
        ++m_run;
    }
}

} // namespace kivo::db
