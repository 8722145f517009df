#include "core/installsettings.h"

#include "ui/tools/kivo_tools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kivo {

namespace {

const QString kFileName = QStringLiteral("kivotill.ini");

QString programFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).path();
}

QString missingText(const QString &key)
{
    return QStringLiteral("Die Installationseinstellungen sind unvollständig: %1 fehlt.").arg(key);
}

// The first value of key in section, or a null string.
QString findValue(const QByteArray &content, const QString &section, const QString &key)
{
    QString text = QString::fromUtf8(content);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    bool inSection = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inSection = line.endsWith(u']') &&
                        line.sliced(1, line.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        if (line.first(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return line.sliced(eq + 1).trimmed().toString();
    }
    return {};
}

} // namespace

InstallSettingsError::InstallSettingsError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

QString InstallSettings::filePath()
{
    const QString fromEnvironment = qEnvironmentVariable("KIVO_INSTALL_SETTINGS");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString shared =
        QDir(tools::GetSpecialFolder(tools::CSIDL_COMMON_APPDATA)).filePath(QStringLiteral("Kivo-Office/")) + kFileName;
    if (QFileInfo::exists(shared))
        return shared;
    return QDir(programFolder()).filePath(kFileName);
}

bool InstallSettings::value(const QString &section, const QString &key, QString &result, QString &error)
{
    result.clear();
    error.clear();
    QFile file(filePath());
    QString found;
    if (file.open(QIODevice::ReadOnly))
        found = findValue(file.readAll(), section, key);
    if (found.isEmpty()) {
        error = missingText(key);
        return false;
    }
    result = found;
    return true;
}

QString InstallSettings::value(const QString &section, const QString &key)
{
    QString result;
    QString error;
    if (!value(section, key, result, error))
        throw InstallSettingsError(error);
    return result;
}

} // namespace kivo
