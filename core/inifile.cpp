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

// The key under which a name is found regardless of case: each character case-folded on its own (a surrogate pair
// as one character, a lone surrogate as it stands), so the key of a name never depends on its neighbours.
QString folded(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            const char32_t f = QChar::toCaseFolded(QChar::surrogateToUcs4(c, name.at(i + 1)));
            out += QChar(QChar::highSurrogate(f));
            out += QChar(QChar::lowSurrogate(f));
            ++i;
        } else if (c.isSurrogate()) {
            out += c;
        } else {
            out += QChar(char16_t(QChar::toCaseFolded(c.unicode())));
        }
    }
    return out;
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
            const QString foldedName = folded(name);
            if (FSectionIndex.contains(foldedName)) {
                current = -1;
                continue;
            }
            FSectionIndex.insert(foldedName, FSections.size());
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
        const QString foldedKey = folded(key);
        if (!s.index.contains(foldedKey)) {
            s.index.insert(foldedKey, s.entries.size());
            s.entries.append(Entry{key, value});
        }
    }
}

const TIniFile::Section *TIniFile::findSection(const QString &name) const
{
    const auto it = FSectionIndex.constFind(folded(name));
    return it == FSectionIndex.constEnd() ? nullptr : &FSections.at(*it);
}

const TIniFile::Entry *TIniFile::find(const QString &section, const QString &key) const
{
    const Section *s = findSection(section);
    if (!s)
        return nullptr;
    const auto it = s->index.constFind(folded(key));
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
