/*
 * Turns SQL text with named parameters and macros into a Statement a Connection can execute. Each
 * edit of the lines fires onChange, which Command ties to reparse(), so the parameter and macro
 * lists follow the text. build() then expands the macros, converts the result to positional form
 * and collects one value per place. The text must therefore be set before a parameter or macro is
 * looked up by name.
 */
#include "command.h"

#include "dberror.h"

#include <unordered_map>

namespace kivo::db {

// Clearing reparses an empty text, so the parameters and their values go with it; SetText()
// notifies once and lets names found in both texts keep theirs.
void SqlLines::Clear()
{
    m_lines.clear();
    changed();
}

void SqlLines::Add(const QString &line)
{
    m_lines << line;
    changed();
}

void SqlLines::SetText(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Splitting an empty string would give one empty line, so it is mapped to no lines; "a\r\nb"
    // becomes "a" and "b".
    m_lines = t.isEmpty() ? QStringList() : t.split(u'\n');
    changed();
}

void SqlLines::changed()
{
    if (onChange)
        onChange();
}

Param &Param::set(const QVariant &v, FieldType t)
{
    m_type = t;
    // Typed nulls are stored as an invalid QVariant, because IsNull() tests validity alone.
    m_value = v.isValid() && !v.isNull() ? v : QVariant();
    m_assigned = true;
    return *this;
}

Param &Param::SetDataType(FieldType t)
{
    m_type = t;
    // A NULL only changes its type here, and the parameter does not become assigned by it.
    if (m_value.isValid())
        m_value = toStored(m_value, t, m_name);
    return *this;
}

Param &Param::SetValue(const QVariant &v)
{
    // Goes through Clear() so that a null keeps the type set earlier.
    if (!v.isValid() || v.isNull())
        return Clear();
    const FieldType t = fieldTypeOf(v.metaType());
    // A value of a type without a FieldType is kept as its text.
    return set(t == FieldType::Unknown ? QVariant(v.toString()) : toStored(v, t, m_name), t);
}

Param &Param::SetAsString(const QString &v)
{
    return set(QVariant(v), FieldType::String);
}
Param &Param::SetAsInteger(qint64 v)
{
    return set(QVariant(v), FieldType::LargeInt);
}
Param &Param::SetAsFloat(double v)
{
    return set(QVariant(v), FieldType::Float);
}
Param &Param::SetAsBoolean(bool v)
{
    return set(QVariant(v), FieldType::Boolean);
}
Param &Param::SetAsDateTime(const QDateTime &v)
{
    // An invalid date-time becomes an assigned NULL of type DateTime.
    return set(v.isValid() ? QVariant(v) : QVariant(), FieldType::DateTime);
}
Param &Param::SetAsDate(const QDate &v)
{
    return set(v.isValid() ? QVariant(v) : QVariant(), FieldType::Date);
}
Param &Param::SetAsTime(const QTime &v)
{
    return set(v.isValid() ? QVariant(v) : QVariant(), FieldType::Time);
}
Param &Param::SetAsBlob(const QByteArray &v)
{
    return set(QVariant(v), FieldType::Blob);
}

Param &Param::Clear()
{
    m_value = QVariant();
    // An explicit NULL counts as a value, so build() accepts it.
    m_assigned = true;
    return *this;
}

Param &Param::SetSecret(bool secret)
{
    m_secret = secret;
    return *this;
}

Connection &requireConnection(Connection *db)
{
    if (!db)
        throw DbError(QStringLiteral("Keine Datenbankverbindung zugewiesen."));
    return *db;
}

Command::Command(Connection *db) : m_db(db)
{
    // The handler captures this, so the Command has to stay at its address.
    m_sql.onChange = [this] { reparse(); };
}

const sqltext::Dialect &Command::dialect() const
{
    static const sqltext::Dialect maria = sqltext::Dialect::mariaDb();
    // Without a connection the MariaDB rules apply; setConnection() parses again since the dialect
    // may change.
    return m_db ? m_db->dialect() : maria;
}

void Command::reparse()
{
    const QString text = m_sql.Text();
    const sqltext::Dialect &dia = dialect();
    // the same text again (a list opened once more) names the same parameters and macros: they stand as they are
    const bool same = m_parsed && text == m_parsedText && dia == m_parsedDialect;
    if (same) {
        if (onTextChanged)
            onTextChanged();
        return;
    }
    // parameters and macros keep their values when the new text names them again
    std::unordered_map<QString, std::unique_ptr<Param>> previous;
    // Only the owning pointers move, so references from ParamByName() stay valid while the new
    // text still names the parameter.
    for (auto &p : m_params)
        if (p)
            previous.emplace(p->Name().toCaseFolded(), std::move(p));
    std::vector<std::unique_ptr<Param>> params;
    m_paramIndex.clear();
    for (const QString &name : sqltext::parameterNames(text, dia)) {
        const QString key = name.toCaseFolded();
        auto it = previous.find(key);
        std::unique_ptr<Param> p;
        if (it != previous.end() && it->second) {
            p = std::move(it->second);
            previous.erase(it);
        } else {
            p = std::make_unique<Param>(name);
        }
        m_paramIndex.insert(key, p.get());
        params.push_back(std::move(p));
    }
    // Destroys the parameters the new text dropped; the index was already rebuilt without them.
    m_params = std::move(params);
    std::vector<std::unique_ptr<Macro>> macros;
    for (const QString &name : sqltext::macroNames(text, dia)) {
        // Macros already taken over leave null entries behind, hence the test of m.
        auto it = std::find_if(m_macros.begin(), m_macros.end(),
                               [&](const auto &m) { return m && m->Name().compare(name, Qt::CaseInsensitive) == 0; });
        macros.push_back(it != m_macros.end() ? std::move(*it) : std::make_unique<Macro>(name));
    }
    m_macros = std::move(macros);
    m_parsed = true;
    m_parsedText = text;
    m_parsedDialect = dia;
    if (onTextChanged)
        onTextChanged();
}

Param *Command::FindParam(const QString &name)
{
    return m_paramIndex.value(name.toCaseFolded(), nullptr);
}

Param &Command::ParamByName(const QString &name)
{
    if (Param *p = FindParam(name))
        return *p;
    throw DbError(QStringLiteral("Parameter '%1' nicht gefunden").arg(name), m_sql.Text());
}

Macro *Command::FindMacro(const QString &name)
{
    for (auto &m : m_macros)
        if (m->Name().compare(name, Qt::CaseInsensitive) == 0)
            return m.get();
    return nullptr;
}

Macro &Command::MacroByName(const QString &name)
{
    if (Macro *m = FindMacro(name))
        return *m;
    throw DbError(QStringLiteral("Makro '%1' nicht gefunden").arg(name), m_sql.Text());
}

QString Command::expandedText() const
{
    return sqltext::expandMacros(
        m_sql.Text(),
        [this](const QString &name) -> std::optional<QString> {
            for (const auto &m : m_macros)
                if (m->Name().compare(name, Qt::CaseInsensitive) == 0)
                    return m->Value();
            return std::nullopt;
        },
        dialect());
}

const sqltext::Positional &Command::positional(QString &expanded) const
{
    // Macro::SetValue() notifies nobody, so the key is compared on each call. It holds text, macro
    // names and values, and the dialect flag: "&A" with A = "x" and escapes on gives "&A", 0, "A",
    // 1, "x", "1". Parameter values are not part of it.
    QString key = m_sql.Text();
    for (const auto &m : m_macros)
        key += QChar(0) + m->Name() + QChar(1) + m->Value();
    key += dialect().backslashEscapes ? u'1' : u'0';
    if (key != m_builtKey || m_builtKey.isEmpty()) {
        m_builtExpanded = expandedText();
        m_builtPositional = sqltext::toPositional(m_builtExpanded, dialect());
        m_builtKey = key;
    }
    expanded = m_builtExpanded;
    return m_builtPositional;
}

Statement Command::build() const
{
    Statement st;
    const sqltext::Positional &pos = positional(st.shownText);
    st.text = pos.text;
    st.places = pos.places;
    // Places [A, B, A] append three values, in that order.
    for (const QString &name : pos.places) {
        const Param *p = m_paramIndex.value(name.toCaseFolded(), nullptr);
        // Reached when a macro's value brings in a parameter, since reparse() reads the text
        // before expansion.
        if (!p)
            throw DbError(QStringLiteral("Parameter '%1' nicht gefunden").arg(name), st.shownText);
        // An unassigned optional parameter passes and is sent as NULL.
        if (!p->Assigned() && !optionalParams.contains(name, Qt::CaseInsensitive))
            throw DbError(QStringLiteral("Kein Wert für Parameter '%1'").arg(name), st.shownText);
        st.values << p->Value();
        // Kept index for index with values, which is how Connection finds what to mask.
        st.secret << p->Secret();
    }
    return st;
}

} // namespace kivo::db
