#include "core/inifile.h"

#include "platform/rtl/convert.h"
#include "platform/rtl/cp1252.h"

#include <QFile>

namespace kivo {

namespace {

QString decodeBytes(const QByteArray &bytes)
{
    if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE) {
        const QByteArray body = bytes.mid(2);
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(body.constData()), body.size() / 2);
    }
    return rtl::Cp1252Decode(bytes);
}

// Blanks as the INI reader of the platform trims them.
QString trimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    auto blank = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v';
    };
    while (b < e && blank(s[b]))
        ++b;
    while (e > b && blank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

} // namespace

TIniFile::TIniFile(const QString &FileName) : FFileName(FileName)
{
    if (FileName.isEmpty())
        return;
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return;
    FExists = true;
    SetText(decodeBytes(f.readAll()));
}

void TIniFile::SetText(const QString &Text)
{
    FSections.clear();
    FSectionIndex.clear();
    qsizetype current = -1;
    QString text = Text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    const QStringList lines = text.split(u'\n');
    for (const QString &raw : lines) {
        const QString line = trimBlanks(raw);
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            const QString name = trimBlanks(close < 0 ? line.mid(1) : line.mid(1, close - 1));
            // a repeated section name continues nothing: its keys are not found, as with the platform's reader
            const QString folded = name.toCaseFolded();
            if (FSectionIndex.contains(folded)) {
                current = -1;
                continue;
            }
            FSectionIndex.insert(folded, FSections.size());
            FSections.append(Section{name, {}, {}});
            current = FSections.size() - 1;
            continue;
        }
        if (current < 0)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = trimBlanks(line.left(eq));
        QString value = trimBlanks(line.mid(eq + 1));
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        Section &s = FSections[current];
        const QString folded = key.toCaseFolded();
        if (!s.index.contains(folded)) {
            s.index.insert(folded, s.entries.size());
            s.entries.append(Entry{key, value});
        }
    }
}

const TIniFile::Section *TIniFile::findSection(const QString &name) const
{
    const auto it = FSectionIndex.constFind(name.toCaseFolded());
    return it == FSectionIndex.constEnd() ? nullptr : &FSections.at(*it);
}

const TIniFile::Entry *TIniFile::find(const QString &section, const QString &key) const
{
    const Section *s = findSection(section);
    if (!s)
        return nullptr;
    const auto it = s->index.constFind(key.toCaseFolded());
    return it == s->index.constEnd() ? nullptr : &s->entries.at(*it);
}

bool TIniFile::SectionExists(const QString &Section) const
{
    return findSection(Section) != nullptr;
}

bool TIniFile::ValueExists(const QString &Section, const QString &Key) const
{
    return find(Section, Key) != nullptr;
}

QString TIniFile::ReadString(const QString &Section, const QString &Key, const QString &Default) const
{
    const Entry *e = find(Section, Key);
    return e ? e->value : Default;
}

int TIniFile::ReadInteger(const QString &Section, const QString &Key, int Default) const
{
    QString s = ReadString(Section, Key, QString());
    if (s.size() > 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X'))
        s = u'$' + s.mid(2);
    return rtl::StrToIntDef(s, Default);
}

bool TIniFile::ReadBool(const QString &Section, const QString &Key, bool Default) const
{
    return ReadInteger(Section, Key, Default ? 1 : 0) != 0;
}

QStringList TIniFile::ReadSections() const
{
    QStringList out;
    for (const Section &s : FSections)
        out << s.name;
    return out;
}

QStringList TIniFile::ReadSection(const QString &Section) const
{
    QStringList out;
    if (const TIniFile::Section *s = findSection(Section))
        for (const Entry &e : s->entries)
            out << e.key;
    return out;
}

} // namespace kivo
