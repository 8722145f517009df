#pragma once
// The optional language file of the till: an SQLite database "<code>.db3" in "../languages/" beside the program
// folder, with one table per form (component, caption, header, hint, comment) and the table strings
// (identifier, value). The language code is IDENT in section LANGUAGE of kivo15.cfg in the program folder
// (default "DE"). Without a language file every text stays the German default written in the code.

#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

class QSqlQuery;

namespace kivo {

// The language code from "kivo15.cfg" in programDir: key IDENT of section LANGUAGE (names compared without regard
// to case, as Windows reads INI files); "DE" when the file, the section or the key is missing or the value is empty.
QString ReadLanguageCode(const QString &programDir);

// programDir + "/../languages/" + code + ".db3", cleaned.
QString LanguageFilePath(const QString &programDir, const QString &code);

// True for a non-empty name of letters, digits and underscores only: the names a form table may have.
bool IsTableIdentifier(const QString &name);

// Splits a comma-separated list of column headers. An item may be put in double quotes to hold commas ("" stands
// for one quote inside); blanks around an item are dropped.
QStringList SplitCommaText(const QString &text);

// The texts of one component in its form's table.
struct TTranslationResult
{
    QString Caption;
    QString Header;
    QString Hint;
    void Reset();
};

class TLanguageFile
{
public:
    enum class TLookup { Found, Missing, Failed };

    // Reads the language code and opens the language file read-only when it exists. A file that exists but cannot
    // be opened or read is reported once through ShowPlainMessage; look-ups then answer Missing.
    explicit TLanguageFile(const QString &programDir);
    ~TLanguageFile();
    TLanguageFile(const TLanguageFile &) = delete;
    TLanguageFile &operator=(const TLanguageFile &) = delete;

    const QString &Language() const { return FLanguage; }
    const QString &Database() const { return FDatabase; }
    // True when no language file exists: translation is off for the whole run.
    bool ErrorFlag() const { return FErrorFlag; }
    // True when the file is open and readable.
    bool IsOpen() const { return FOpen; }
    // Whether the file holds a table of that name (SQLite compares table names without regard to case).
    bool HasTable(const QString &name) const;

    // "SELECT value FROM strings WHERE identifier = :identifier". Missing when the file is not open or holds no
    // such row (or no table strings); Failed with the database's error text in error.
    TLookup LookupString(const QString &identifier, QString &value, QString &error);

    // "SELECT caption, header, hint FROM <form> WHERE component = :component". A form table that is missing, or a
    // form name that is no identifier, gives Missing; a database error gives Failed with its text in error.
    TLookup LookupComponent(const QString &formName, const QString &component, TTranslationResult &result,
                            QString &error);

    // The program-wide language file: null until Activate; Activate creates it once (later calls return the
    // existing one, so the language stays fixed for the run); Release closes it (end of the program, tests).
    static TLanguageFile *Instance();
    static TLanguageFile *Activate(const QString &programDir);
    static void Release();

private:
    void OpenFailed(const QString &errorText);
    void CloseConnection();

    QString FLanguage;
    QString FDatabase;
    QString FConnectionName;
    bool FErrorFlag = false;
    bool FOpen = false;
    QSet<QString> FTables; // lower case
    std::unique_ptr<QSqlQuery> FStringsQuery;
    std::unique_ptr<QSqlQuery> FQuery;
    QString FQueryTable;
};

} // namespace kivo
