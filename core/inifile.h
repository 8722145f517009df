#pragma once
// A read-only INI file as the back office writes it (kivo15.cfg, PORTS.kivo).
//
// The bytes are read as Windows-1252 (a file with a UTF-16 LE byte-order mark as UTF-16). Lines "[Section]" open
// a section; lines "Key=Value" hold a value; other lines and lines starting with ";" are ignored. Section and key
// names are matched without regard to case; names and values are trimmed of blanks, and a value enclosed in a
// pair of double or single quotes loses them. Backslashes and case stay as the file holds them. The first
// section of a name and the first key of a name within it count.
//
// Reads follow the platform's INI class: ReadString answers the default only when the key is absent (a key with
// an empty value answers ""); ReadInteger reads decimal, "$hex" or "0xhex" text and answers the default for
// anything else; ReadBool is ReadInteger(…, Default ? 1 : 0) != 0.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace kivo {

class TIniFile
{
public:
    // Reads the file at once; a missing or unreadable file gives an empty file (Exists() false).
    explicit TIniFile(const QString &FileName);

    const QString &FileName() const { return FFileName; }
    bool Exists() const { return FExists; }

    bool SectionExists(const QString &Section) const;
    bool ValueExists(const QString &Section, const QString &Key) const;
    QString ReadString(const QString &Section, const QString &Key, const QString &Default) const;
    int ReadInteger(const QString &Section, const QString &Key, int Default) const;
    bool ReadBool(const QString &Section, const QString &Key, bool Default) const;
    // Section names, and the key names of one section, in the order of the file.
    QStringList ReadSections() const;
    QStringList ReadSection(const QString &Section) const;

    // Parses text as the content of an INI file (for files read elsewhere).
    void SetText(const QString &Text);

private:
    struct Entry
    {
        QString key;
        QString value;
    };
    struct Section
    {
        QString name;
        QList<Entry> entries;
        QHash<QString, qsizetype> index; // case-folded key -> entry: a file of many keys reads in linear time
    };
    const Section *findSection(const QString &name) const;
    const Entry *find(const QString &section, const QString &key) const;

    QString FFileName;
    bool FExists = false;
    QList<Section> FSections;
    QHash<QString, qsizetype> FSectionIndex; // case-folded name -> section
};

} // namespace kivo
