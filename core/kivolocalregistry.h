#pragma once
// TKIVOLocalRegistry: the per-machine store "registry.kivo", a SQLite file with one table REGISTRY
// (REGKEY, NAME, STR_VALUE, INT_VALUE, FLOAT_VALUE, BOOL_VALUE). A value is addressed by (REGKEY, NAME), which
// is unique (a unique index; a file of an earlier installation with duplicate rows keeps the first of each); a
// write replaces the value. The file lives in <common application data>/Kivo-Office when a "registry.kivo" is
// there, else in <common documents>/Kivo-Office; folder and file are made when missing. It never holds a password.
// A symbolic link in the file's place is refused (DbError), and so is a folder that cannot be found or made.
//
// Made where needed and freed at once: every use opens the store, reads or writes and closes it again.

#include "platform/db/connection.h"
#include "platform/db/query.h"

#include <QString>

#include <memory>

namespace kivo {

class TKIVOLocalRegistry
{
public:
    // Opens (and makes) the store. Throws db::DbError when it cannot be opened.
    TKIVOLocalRegistry();
    ~TKIVOLocalRegistry();
    TKIVOLocalRegistry(const TKIVOLocalRegistry &) = delete;
    TKIVOLocalRegistry &operator=(const TKIVOLocalRegistry &) = delete;

    // The folder of the store by the rule above (with a trailing "/"; empty when no folder can be found or made),
    // and the file in use.
    static QString StoreFolder();
    const QString &FileName() const { return FFileName; }
    // Opens (and makes) a SQLite store of this workstation in StoreFolder() under the same guards as registry.kivo:
    // the folder is made, a symbolic link or anything but a regular file in the file's place is refused (DbError).
    static std::unique_ptr<db::Connection> OpenStoreFile(const QString &Name, QString *FileName = nullptr);

    // The stored value when exactly one row matches, else the default (a NULL reads as false, 0 or "").
    bool Read(const QString &Key, const QString &Name, bool Default);
    double Read(const QString &Key, const QString &Name, double Default);
    QString Read(const QString &Key, const QString &Name, const QString &Default);
    int Read(const QString &Key, const QString &Name, int Default);
    QString Read(const QString &Key, const QString &Name, const char *Default) = delete;

    // Stores the value in the column of its type. A failure is logged and answers false.
    bool Write(const QString &Key, const QString &Name, bool Value);
    bool Write(const QString &Key, const QString &Name, double Value);
    bool Write(const QString &Key, const QString &Name, const QString &Value);
    bool Write(const QString &Key, const QString &Name, int Value);
    bool Write(const QString &Key, const QString &Name, const char *Value) = delete;

    bool Delete(const QString &Key, const QString &Name);

    // Removes the remembered login and password rows of this workstation and writes the user.
    void WriteLogin(const QString &Title, const QString &User);

    // "<Windows user>_<computer>_<program folder name>": the key suffix of per-workstation rows.
    static QString Suffix();

    // The till's fiscal country on this machine (REGKEY "KASSE", NAME "FISCALCOUNTRY", default "DE"); the setter
    // takes only "DE" and "AT" and answers false for anything else.
    QString FiscalCountry();
    bool SetFiscalCountry(const QString &Value);

private:
    bool write(const QString &Key, const QString &Name, const char *Column, const QVariant &Value);
    bool openRow(const QString &Key, const QString &Name);

    QString FFileName;
    std::unique_ptr<db::Connection> FConnection;
    std::unique_ptr<db::Query> FQuery;
};

} // namespace kivo
