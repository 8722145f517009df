#include "core/installsettings.h"

#include "ui/tools/kivo_tools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kivo {

namespace {

const QString kFileName = QStringLiteral("kivotill.ini");

// The program's folder as an absolute path; empty when it cannot be told (never the working directory).
QString programFolder()
{
    QString dir;
    if (QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath();
    else {
        const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        if (!exe.isEmpty())
            dir = QFileInfo(exe).path();
    }
    return QDir::isAbsolutePath(dir) ? dir : QString();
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
    // Only the places README.md names, each an absolute path: a relative variable, a common application data
    // folder that cannot be found or made, or an unknown program folder never lead to the working directory.
    const QString fromEnvironment = qEnvironmentVariable("KIVO_INSTALL_SETTINGS");
    if (!fromEnvironment.isEmpty())
        return QDir::isAbsolutePath(fromEnvironment) ? fromEnvironment : QString();
    const QString appData = tools::GetSpecialFolder(tools::CSIDL_COMMON_APPDATA);
    if (QDir::isAbsolutePath(appData)) {
        const QString shared = QDir(appData).filePath(QStringLiteral("Kivo-Office/")) + kFileName;
        if (QFileInfo::exists(shared))
            return shared;
    }
    const QString beside = programFolder();
    return beside.isEmpty() ? QString() : QDir(beside).filePath(kFileName);
}

bool InstallSettings::value(const QString &section, const QString &key, QString &result, QString &error)
{
    result.clear();
    error.clear();
    const QString path = filePath();
    QFile file(path);
    QString found;
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly))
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
