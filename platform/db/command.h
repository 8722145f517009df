#pragma once
// The SQL text of a query or statement object: its lines, its ":NAME" parameters and its "&NAME" macros.

#include "platform/db/connection.h"
#include "platform/db/value.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace kivo::db {

// The statement text as lines; Text() joins them with line breaks.
class SqlLines
{
public:
    void Clear();
    void Add(const QString &line);
    void SetText(const QString &text);
    QString Text() const { return m_lines.join(u'\n'); }
    int Count() const { return int(m_lines.size()); }
    const QString &operator[](int i) const { return m_lines.at(i); }
    const QStringList &Lines() const { return m_lines; }
    std::function<void()> onChange; // set by the owner

private:
    void changed();
    QStringList m_lines;
};

// A bound value. A parameter that was never given a value (nor cleared to NULL) is an error at execution.
class Param
{
public:
    explicit Param(const QString &name) : m_name(name) {}
    const QString &Name() const { return m_name; }
    FieldType DataType() const { return m_type; }
    Param &SetDataType(FieldType t);

    Param &SetValue(const QVariant &v);
    Param &SetAsString(const QString &v);
    Param &SetAsInteger(qint64 v);
    Param &SetAsFloat(double v);
    Param &SetAsBoolean(bool v);
    Param &SetAsDateTime(const QDateTime &v);
    Param &SetAsDate(const QDate &v);
    Param &SetAsTime(const QTime &v);
    Param &SetAsBlob(const QByteArray &v);
    Param &Clear(); // NULL of the parameter's type
    // A secret is never written to the SQL monitor or an error text.
    Param &SetSecret(bool secret = true);

    bool Secret() const { return m_secret; }
    bool Assigned() const { return m_assigned; }
    bool IsNull() const { return !m_value.isValid(); }
    const QVariant &Value() const { return m_value; }
    QString AsString() const { return asString(m_value, m_type); }
    qint64 AsInteger() const { return asLargeInt(m_value, m_type, m_name); }
    double AsFloat() const { return asFloat(m_value, m_type, m_name); }
    bool AsBoolean() const { return asBoolean(m_value, m_type, m_name); }
    QDateTime AsDateTime() const { return asDateTime(m_value, m_type, m_name); }

private:
    Param &set(const QVariant &v, FieldType t);
    QString m_name;
    FieldType m_type = FieldType::Unknown;
    QVariant m_value;
    bool m_assigned = false;
    bool m_secret = false;
};

// Text put into the statement before it is prepared. Only ever program text, never input from outside.
class Macro
{
public:
    explicit Macro(const QString &name) : m_name(name) {}
    const QString &Name() const { return m_name; }
    Macro &SetValue(const QString &v)
    {
        m_value = v;
        return *this;
    }
    Macro &SetAsInteger(qint64 v)
    {
        m_value = QString::number(v);
        return *this;
    }
    const QString &Value() const { return m_value; }

private:
    QString m_name;
    QString m_value; // a macro without value stands for nothing
};

class Command
{
public:
    explicit Command(Connection *db = nullptr);

    void setConnection(Connection *db)
    {
        m_db = db;
        reparse();
    }
    Connection *connection() const { return m_db; }
    SqlLines &lines() { return m_sql; }
    const SqlLines &lines() const { return m_sql; }

    Param &ParamByName(const QString &name);
    Param *FindParam(const QString &name);
    int ParamCount() const { return int(m_params.size()); }
    Param &Params(int i) { return *m_params.at(size_t(i)); }
    Macro &MacroByName(const QString &name);
    Macro *FindMacro(const QString &name);

    // The text with macros put in, as it will be prepared (":NAME" still in it).
    QString expandedText() const;
    // The statement with parameter places and values; throws DbError for a parameter without value.
    Statement build() const;
    // Called when the text changed (after the parameters were read again).
    std::function<void()> onTextChanged;
    // Parameters whose names are in this list are left out of the "no value" check (filled from a master).
    QStringList optionalParams;

private:
    void reparse();
    const sqltext::Dialect &dialect() const;
    // The text with its macros put in and in positional form, worked out again only when the text, a macro
    // value or the dialect changed.
    const sqltext::Positional &positional(QString &expanded) const;
    mutable QString m_builtKey;
    mutable QString m_builtExpanded;
    mutable sqltext::Positional m_builtPositional;

    Connection *m_db = nullptr;
    SqlLines m_sql;
    std::vector<std::unique_ptr<Param>> m_params;
    std::vector<std::unique_ptr<Macro>> m_macros;
    // The parameters by their case-folded names (a statement over all lines of a document has hundreds).
    QHash<QString, Param *> m_paramIndex;
    // The text and dialect the parameters and macros were last read from.
    bool m_parsed = false;
    QString m_parsedText;
    sqltext::Dialect m_parsedDialect;
};

Connection &requireConnection(Connection *db);

} // namespace kivo::db
