#include "core/portmap.h"

#include "core/corelog.h"
#include "ui/tools/kivo_tools.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

namespace kivo {

namespace {

QString mapFile()
{
    const QString env = qEnvironmentVariable("KIVO_PORTS_MAP");
    if (!env.isEmpty())
        return env;
    QString dir = tools::GetSpecialFolder(tools::CSIDL_COMMON_APPDATA);
    if (dir.isEmpty())
        return QString();
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir + QStringLiteral("serialports.ini");
}

QHash<QString, QString> readMap()
{
    QHash<QString, QString> map;
    const QString path = mapFile();
    if (path.isEmpty())
        return map;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return map;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#') || line.startsWith(u'['))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString name = line.left(eq).trimmed().toUpper();
        const QString node = line.mid(eq + 1).trimmed();
        if (!map.contains(name) && !node.isEmpty())
            map.insert(name, node);
    }
    return map;
}

QString defaultDevice(const QString &upper)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("(COM|LPT)([1-9][0-9]*)")));
    const QRegularExpressionMatch m = re.match(upper);
    if (!m.hasMatch())
        return QString();
    const int n = m.captured(2).toInt();
    if (m.captured(1) == u"COM")
        return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    return QStringLiteral("/dev/usb/lp%1").arg(n - 1);
}

} // namespace

QString PortDevice(const QString &PortName)
{
    const QString upper = PortName.trimmed().toUpper();
    const QHash<QString, QString> map = readMap();
    const auto it = map.constFind(upper);
    if (it != map.constEnd())
        return *it;
    return defaultDevice(upper);
}

QStringList AvailableSerialPorts()
{
    const QHash<QString, QString> map = readMap();
    QStringList out;
    for (int n = 1; n <= 16; ++n) {
        const QString name = QStringLiteral("COM%1").arg(n);
        const QString node = map.value(name, defaultDevice(name));
        if (!node.isEmpty() && QFileInfo::exists(node))
            out << name;
    }
    return out;
}

} // namespace kivo
