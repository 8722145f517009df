/*
 * Finds, opens and queries the optional SQLite language file. The constructor goes from the
 * configuration to the language code, from there to the path, opens a connection under its own
 * name and collects the table names in lower case. Both look-ups test that set first and then run
 * statements that stay prepared between calls. One program-wide object lives in a function-local
 * static, filled by Activate and emptied by Release. The statements depend on the connection, so
 * they are dropped before it is removed.
 */
#include "core/texts/languagefile.h"

#include "core/texts/plainmessage.h"
#include "core/texts/textslog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>

namespace kivo {

namespace {

const QString kDefaultLanguage = QStringLiteral("DE");
const QString kStringsTable = QStringLiteral("strings");

// Drops one pair of matching double quotes around an INI value, as Windows does.
QString unquoted(const QString &value)
{
    // The size test keeps a lone quote from counting as both ends. For "DE" in quotes the size is
    // 4, and mid(1, 2) gives DE.
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        return value.mid(1, value.size() - 2);
    return value;
}

// The value of key in section of an INI text; names are compared without regard to case; null when missing.
QString iniValue(const QString &text, const QString &section, const QString &key)
{
    // Keys before the first section header are skipped. When a section occurs twice, the search
    // goes on in the second one, and the first matching key wins.
    bool inSection = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Trimming also removes the carriage return that a split at line feeds leaves behind.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype end = line.indexOf(QLatin1Char(']'));
            // For "[LANGUAGE]" end is 9, so mid(1, 8) gives the name. Without a closing bracket
            // the length -1 takes the rest of the line.
            const QString name = line.mid(1, end < 0 ? -1 : end - 1).trimmed();
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        // The first equals sign divides the line, so the value itself may contain more of them.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return unquoted(line.mid(eq + 1).trimmed());
    }
    return QString();
}

std::unique_ptr<TLanguageFile> &activeFile()
{
    // Handing out a reference lets Activate fill, and Release empty, the same pointer that
    // Instance reads.
    static std::unique_ptr<TLanguageFile> file;
    return file;
}

} // namespace

QString ReadLanguageCode(const QString &programDir)
{
    QFile cfg(QDir(programDir).filePath(QStringLiteral("kivo15.cfg")));
    if (!cfg.open(QIODevice::ReadOnly))
        return kDefaultLanguage;
    QByteArray bytes = cfg.readAll();
    // A byte order mark left in place would stand before the first "[", and that section header
    // would not be recognised.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // The configuration is ANSI text; the language code itself is plain ASCII.
    const QString code = iniValue(QString::fromLatin1(bytes), QStringLiteral("LANGUAGE"), QStringLiteral("IDENT"));
    return code.isEmpty() ? kDefaultLanguage : code;
}

QString LanguageFilePath(const QString &programDir, const QString &code)
{
    return QDir::cleanPath(programDir + QStringLiteral("/../languages/") + code + QStringLiteral(".db3"));
}

bool IsTableIdentifier(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // Plain ASCII ranges refuse umlauts, quotes and blanks. LookupComponent relies on this,
        // because a table name cannot be bound as a parameter and goes into the SQL text itself.
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
        if (!ok)
            return false;
    }
    return true;
}

QStringList SplitCommaText(const QString &text)
{
    QStringList items;
    // Blank text gives an empty list, while a single comma gives two empty items.
    if (text.trimmed().isEmpty())
        return items;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // The end is tested after the item is added, so a trailing comma yields a last empty item. The
    // text A, "B,C" x,D gives the three items A and B,C and D.
    while (true) {
        while (i < n && text.at(i).isSpace())
            ++i;
        QString item;
        if (i < n && text.at(i) == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text.at(i) == QLatin1Char('"')) {
                    // A doubled quote adds one quote and stays inside the item. If the closing
                    // quote is missing, the item takes the rest of the text.
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text.at(i++);
            }
            // Anything between the closing quote and the next comma is dropped.
            while (i < n && text.at(i) != QLatin1Char(','))
                ++i;
        } else {
            const qsizetype start = i;
            while (i < n && text.at(i) != QLatin1Char(','))
                ++i;
            item = text.mid(start, i - start).trimmed();
        }
        items << item;
        if (i >= n)
            break;
        ++i; // the comma
    }
    return items;
}

void TTranslationResult::Reset()
{
    Caption.clear();
    Header.clear();
    Hint.clear();
}

TLanguageFile::TLanguageFile(const QString &programDir)
{
    FLanguage = ReadLanguageCode(programDir);
    FDatabase = LanguageFilePath(programDir, FLanguage);
    // A missing file is a normal case: it sets the flag and is logged, without a message to the
    // user.
    if (!QFileInfo(FDatabase).isFile()) {
        FErrorFlag = true;
        qCInfo(lcTexts) << "no language file" << FDatabase << "- texts stay German";
        return;
    }

    static std::atomic<int> counter{0};
    // Qt keeps connections in a program-wide list by name, so the counter gives every object a
    // name of its own.
    FConnectionName = QStringLiteral("kivo_language_%1").arg(++counter);
    QString error;
    {
        // The inner block destroys db and the query before OpenFailed can remove the connection,
        // which must have no users left by then.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FConnectionName);
        db.setDatabaseName(FDatabase);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            // SQLite opens any file lazily; reading the table list shows whether it really is a language database.
            QSqlQuery tables(db);
            if (tables.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
                while (tables.next())
                    FTables.insert(tables.value(0).toString().toLower());
                FOpen = true;
            } else {
                error = tables.lastError().text();
            }
        }
    }
    if (!FOpen) {
        OpenFailed(error);
        return;
    }
    qCInfo(lcTexts) << "language" << FLanguage << "from" << FDatabase;
}

TLanguageFile::~TLanguageFile()
{
    CloseConnection();
}

void TLanguageFile::OpenFailed(const QString &errorText)
{
    qCWarning(lcTexts) << "language file" << FDatabase << "cannot be opened:" << errorText;
    // Closing comes first, so the message handler runs when the connection is already gone.
    CloseConnection();
    ShowPlainMessage(
        QStringLiteral("Die Sprachdatei %1 konnte nicht geöffnet werden.\r\n%2").arg(FDatabase, errorText));
}

void TLanguageFile::CloseConnection()
{
    FOpen = false;
    // The queries go first because they hold on to the connection.
    FQuery.reset();
    FStringsQuery.reset();
    FQueryTable.clear();
    // An empty name means nothing was opened or all is closed already, so the destructor may call
    // this again after OpenFailed.
    if (FConnectionName.isEmpty())
        return;
    {
        // The argument false avoids reopening the connection. The block ends the handle's life
        // before removeDatabase.
        QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(FConnectionName);
    FConnectionName.clear();
}

bool TLanguageFile::HasTable(const QString &name) const
{
    return FTables.contains(name.toLower());
}

TLanguageFile::TLookup TLanguageFile::LookupString(const QString &identifier, QString &value, QString &error)
{
    if (!FOpen || !HasTable(kStringsTable))
        return TLookup::Missing;
    if (!FStringsQuery) {
        FStringsQuery = std::make_unique<QSqlQuery>(QSqlDatabase::database(FConnectionName, false));
        if (!FStringsQuery->prepare(QStringLiteral("SELECT value FROM strings WHERE identifier = :identifier"))) {
            error = FStringsQuery->lastError().text();
            // Dropping the query makes the next call prepare it again instead of running an
            // unprepared one.
            FStringsQuery.reset();
            return TLookup::Failed;
        }
    }
    FStringsQuery->bindValue(QStringLiteral(":identifier"), identifier);
    if (!FStringsQuery->exec()) {
        error = FStringsQuery->lastError().text();
        return TLookup::Failed;
    }
    // Only the first row counts. A row whose value is NULL still answers Found, with an empty
    // text.
    const bool found = FStringsQuery->next();
    if (found)
        value = FStringsQuery->value(0).toString();
    FStringsQuery->finish();
    return found ? TLookup::Found : TLookup::Missing;
}

TLanguageFile::TLookup TLanguageFile::LookupComponent(const QString &formName, const QString &component,
                                                      TTranslationResult &result, QString &error)
{
    // Cleared first, so Missing and Failed leave no texts of an earlier component in result.
    result.Reset();
    if (!FOpen || !IsTableIdentifier(formName) || !HasTable(formName))
        return TLookup::Missing;
    // One statement is kept for the form asked last. Successive components of one form share it,
    // and another form name replaces it.
    if (!FQuery || FQueryTable != formName) {
        FQuery = std::make_unique<QSqlQuery>(QSqlDatabase::database(FConnectionName, false));
        FQueryTable = formName;
        // The table name is checked above to be a plain identifier; the component's name is bound.
        const QString sql =
            QStringLiteral("SELECT caption, header, hint FROM \"%1\" WHERE component = :component").arg(formName);
        if (!FQuery->prepare(sql)) {
            error = FQuery->lastError().text();
            FQuery.reset();
            FQueryTable.clear();
            return TLookup::Failed;
        }
    }
    FQuery->bindValue(QStringLiteral(":component"), component);
    if (!FQuery->exec()) {
        error = FQuery->lastError().text();
        return TLookup::Failed;
    }
    const bool found = FQuery->next();
    if (found) {
        result.Caption = FQuery->value(0).toString();
        result.Header = FQuery->value(1).toString();
        result.Hint = FQuery->value(2).toString();
    }
    FQuery->finish();
    return found ? TLookup::Found : TLookup::Missing;
}

TLanguageFile *TLanguageFile::Instance()
{
    return activeFile().get();
}

TLanguageFile *TLanguageFile::Activate(const QString &programDir)
{
    std::unique_ptr<TLanguageFile> &file = activeFile();
    // The object is kept even when its file is missing or failed to open, so there is no second
    // attempt before Release, and a later programDir has no effect.
    if (!file)
        file = std::make_unique<TLanguageFile>(programDir);
    return file.get();
}

void TLanguageFile::Release()
{
    // Pointers obtained from Instance or Activate are invalid after this.
    activeFile().reset();
}

} // namespace kivo
