#include "monitor.h"

#include "dberror.h"
#include "sqltext.h"

#include <QDateTime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivo::db {

SqlMonitor::~SqlMonitor()
{
    m_file.close();
}

void SqlMonitor::setFileName(const QString &path)
{
    if (path == m_path)
        return;
    const bool was = m_active;
    setActive(false);
    m_path = path;
    if (was)
        setActive(true);
}

void SqlMonitor::setActive(bool on)
{
    if (on == m_active)
        return;
    if (!on) {
        m_file.close();
        m_active = false;
        return;
    }
    if (m_path.isEmpty())
        throw DbError(QStringLiteral("Für den SQL-Monitor ist keine Datei angegeben."));
    const QByteArray native = QFile::encodeName(m_path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw DbError(QStringLiteral("Die Datei des SQL-Monitors %1 kann nicht geöffnet werden.").arg(m_path));
    struct stat st
    {
    };
    // a file made earlier with wider rights becomes private before anything is written to it
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        ((st.st_mode & 0077) != 0 && ::fchmod(fd, 0600) != 0)) {
        ::close(fd);
        throw DbError(QStringLiteral("Die Datei des SQL-Monitors %1 kann nicht geschützt werden.").arg(m_path));
    }
    if (!m_file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw DbError(QStringLiteral("Die Datei des SQL-Monitors %1 kann nicht geöffnet werden.").arg(m_path));
    }
    m_active = true;
}

static QString shown(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    switch (v.metaType().id()) {
    case QMetaType::QString:
        return u'\'' + v.toString() + u'\'';
    case QMetaType::QByteArray:
        return QStringLiteral("<%1 Bytes>").arg(v.toByteArray().size());
    case QMetaType::QDateTime:
        return v.toDateTime().toString(Qt::ISODate);
    default:
        return v.toString();
    }
}

void SqlMonitor::traceStatement(const QString &connection, const QString &text, const QStringList &names,
                                const QVariantList &values, const QList<bool> &secret)
{
    if (!m_active)
        return;
    QString line = connection + QStringLiteral(" SQL: ") + sqltext::maskSecrets(text);
    if (!names.isEmpty()) {
        QStringList parts;
        for (qsizetype i = 0; i < names.size(); ++i) {
            const bool hide = (i < secret.size() && secret.at(i)) || sqltext::isSecretName(names.at(i));
            parts << names.at(i) + u'=' + (hide ? QStringLiteral("***") : shown(values.value(i)));
        }
        line += QStringLiteral("\n    ") + parts.join(QStringLiteral(", "));
    }
    write(line);
}

void SqlMonitor::traceEvent(const QString &connection, const QString &event)
{
    if (m_active)
        write(connection + u' ' + event);
}

void SqlMonitor::write(const QString &line)
{
    const QByteArray bytes =
        (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")) + line + u'\n').toUtf8();
    m_file.write(bytes);
    m_file.flush();
}

} // namespace kivo::db
