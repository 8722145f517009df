#include "value.h"

#include "dberror.h"

#include <QDate>
#include <QLocale>
#include <QTime>
#include <cmath>

namespace kivo::db {

const char *fieldTypeName(FieldType t)
{
    switch (t) {
    case FieldType::Unknown:
        return "Unknown";
    case FieldType::String:
        return "String";
    case FieldType::Memo:
        return "Memo";
    case FieldType::SmallInt:
        return "SmallInt";
    case FieldType::Integer:
        return "Integer";
    case FieldType::LargeInt:
        return "LargeInt";
    case FieldType::Float:
        return "Float";
    case FieldType::Boolean:
        return "Boolean";
    case FieldType::Date:
        return "Date";
    case FieldType::Time:
        return "Time";
    case FieldType::DateTime:
        return "DateTime";
    case FieldType::Blob:
        return "Blob";
    }
    return "Unknown";
}

FieldType fieldTypeOf(QMetaType t)
{
    switch (t.id()) {
    case QMetaType::Bool:
        return FieldType::Boolean;
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
        return FieldType::SmallInt;
    case QMetaType::Int:
        return FieldType::Integer;
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return FieldType::LargeInt;
    case QMetaType::Float:
    case QMetaType::Double:
        return FieldType::Float;
    case QMetaType::QString:
        return FieldType::String;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    case QMetaType::QDate:
        return FieldType::Date;
    case QMetaType::QTime:
        return FieldType::Time;
    case QMetaType::QDateTime:
        return FieldType::DateTime;
    default:
        return FieldType::Unknown;
    }
}

bool isIntegerType(FieldType t)
{
    return t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::LargeInt;
}

bool isTextType(FieldType t)
{
    return t == FieldType::String || t == FieldType::Memo || t == FieldType::Unknown;
}

static DbError convertError(const QVariant &v, const QString &what, const char *kind)
{
    return DbError(QStringLiteral("'%1' ist kein gültiger %2 (%3)").arg(v.toString(), QLatin1String(kind), what));
}

static bool textToDouble(const QString &s, double *out)
{
    bool ok = false;
    const QString t = s.trimmed();
    // The database's form first ("1.25"); a comma is never read as a thousands separator here, so "1,250" is
    // left to the program's own form: decimal comma, thousands point.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    double d = c.toDouble(t, &ok);
    if (!ok)
        d = QLocale(QLocale::German, QLocale::Germany).toDouble(t, &ok);
    if (ok)
        *out = d;
    return ok;
}

static bool textToBool(const QString &s)
{
    // the first letter decides, as the flags of the tables are written: T(rue), Y(es), J(a), 1
    if (s.isEmpty())
        return false;
    const QChar c = s.at(0).toUpper();
    return c == u'T' || c == u'Y' || c == u'J' || c == u'1';
}

static QDateTime textToDateTime(const QString &s)
{
    const QString t = s.trimmed();
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(t, QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    if (!dt.isValid()) {
        QDate d = QDate::fromString(t, Qt::ISODate);
        if (!d.isValid())
            d = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

QVariant toStored(const QVariant &v, FieldType t, const QString &what)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (t) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
        return QVariant(asLargeInt(v, FieldType::Unknown, what));
    case FieldType::Float:
        return QVariant(asFloat(v, FieldType::Unknown, what));
    case FieldType::Boolean:
        return QVariant(asBoolean(v, FieldType::Unknown, what));
    case FieldType::Date: {
        const QDateTime dt = asDateTime(v, FieldType::Unknown, what);
        return dt.isValid() ? QVariant(dt.date()) : QVariant();
    }
    case FieldType::Time: {
        if (v.metaType().id() == QMetaType::QTime)
            return v;
        const QDateTime dt = asDateTime(v, FieldType::Unknown, what);
        if (dt.isValid())
            return QVariant(dt.time());
        const QTime tm = QTime::fromString(v.toString().trimmed(), Qt::ISODateWithMs);
        if (!tm.isValid())
            throw convertError(v, what, "Zeitwert");
        return QVariant(tm);
    }
    case FieldType::DateTime: {
        const QDateTime dt = asDateTime(v, FieldType::Unknown, what);
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case FieldType::Blob:
        return QVariant(v.metaType().id() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8());
    case FieldType::String:
    case FieldType::Memo:
    case FieldType::Unknown:
        if (v.metaType().id() == QMetaType::QByteArray)
            return QVariant(QString::fromUtf8(v.toByteArray()));
        if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float)
            return QVariant(floatToText(v.toDouble()));
        if (v.metaType().id() == QMetaType::QDateTime || v.metaType().id() == QMetaType::QDate ||
            v.metaType().id() == QMetaType::QTime)
            return QVariant(asString(v, fieldTypeOf(v.metaType())));
        return QVariant(v.toString());
    }
    return v;
}

void store(QVariant &v, FieldType t, const QString &what)
{
    if (!v.isValid())
        return;
    if (v.isNull()) {
        v = QVariant();
        return;
    }
    const int id = v.metaType().id();
    switch (t) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
        // the driver's integers as they come, without the general conversion
        switch (id) {
        case QMetaType::LongLong:
            return;
        case QMetaType::Int:
            v = QVariant(qint64(v.value<int>()));
            return;
        case QMetaType::UInt:
            v = QVariant(qint64(v.value<uint>()));
            return;
        case QMetaType::Short:
            v = QVariant(qint64(v.value<short>()));
            return;
        case QMetaType::UShort:
            v = QVariant(qint64(v.value<ushort>()));
            return;
        default:
            break;
        }
        break;
    case FieldType::Float:
        if (id == QMetaType::Double)
            return;
        break;
    case FieldType::Boolean:
        if (id == QMetaType::Bool)
            return;
        break;
    case FieldType::Blob:
        if (id == QMetaType::QByteArray)
            return;
        break;
    case FieldType::String:
    case FieldType::Memo:
    case FieldType::Unknown:
        if (id == QMetaType::QString)
            return;
        break;
    case FieldType::Date:
        // a date stays as it came (an invalid one is NULL), without the way through a local date-time
        if (id == QMetaType::QDate) {
            if (!static_cast<const QDate *>(v.constData())->isValid())
                v = QVariant();
            return;
        }
        break;
    case FieldType::DateTime:
        if (id == QMetaType::QDateTime) {
            if (!static_cast<const QDateTime *>(v.constData())->isValid())
                v = QVariant();
            return;
        }
        break;
    case FieldType::Time:
        break;
    }
    v = toStored(v, t, what);
}

QString floatToText(double v)
{
    if (v == 0)
        return QStringLiteral("0");
    QString s = QString::number(v, 'g', 15);
    const qsizetype e = s.indexOf(u'e');
    if (e >= 0) { // 1.5e-07 -> 1,5E-7
        QString mant = s.left(e);
        int exp = s.mid(e + 1).toInt();
        s = mant + u'E' + QString::number(exp);
    }
    s.replace(u'.', u',');
    return s;
}

QString asString(const QVariant &v, FieldType t)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return floatToText(v.toDouble());
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (t == FieldType::Date || (dt.time() == QTime(0, 0) && t != FieldType::Time))
            return dt.date().toString(QStringLiteral("dd.MM.yyyy"));
        if (t == FieldType::Time)
            return dt.time().toString(QStringLiteral("HH:mm:ss"));
        return dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    }
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

qint64 asLargeInt(const QVariant &v, FieldType, const QString &what)
{
    if (!v.isValid() || v.isNull())
        return 0;
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::Double:
    case QMetaType::Float:
        return static_cast<qint64>(std::nearbyint(v.toDouble())); // to the even neighbour
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        bool ok = false;
        const qint64 r = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            throw convertError(v, what, "Ganzzahlwert");
        return r;
    }
    default: {
        bool ok = false;
        const qint64 r = v.toLongLong(&ok);
        if (!ok)
            throw convertError(v, what, "Ganzzahlwert");
        return r;
    }
    }
}

double asFloat(const QVariant &v, FieldType, const QString &what)
{
    if (!v.isValid() || v.isNull())
        return 0;
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        double d = 0;
        if (!textToDouble(v.toString(), &d))
            throw convertError(v, what, "Gleitkommawert");
        return d;
    }
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        throw convertError(v, what, "Gleitkommawert");
    default: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok)
            throw convertError(v, what, "Gleitkommawert");
        return d;
    }
    }
}

bool asBoolean(const QVariant &v, FieldType, const QString &what)
{
    if (!v.isValid() || v.isNull())
        return false;
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return textToBool(v.toString());
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble() != 0;
    default: {
        bool ok = false;
        const qint64 r = v.toLongLong(&ok);
        if (!ok)
            throw convertError(v, what, "Wahrheitswert");
        return r != 0;
    }
    }
}

QDateTime asDateTime(const QVariant &v, FieldType, const QString &what)
{
    if (!v.isValid() || v.isNull())
        return QDateTime();
    switch (v.metaType().id()) {
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QDate:
        return QDateTime(v.toDate(), QTime(0, 0));
    case QMetaType::QTime:
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString s = v.toString();
        if (s.trimmed().isEmpty())
            return QDateTime();
        const QDateTime dt = textToDateTime(s);
        if (!dt.isValid())
            throw convertError(v, what, "Datumswert");
        return dt;
    }
    default:
        throw convertError(v, what, "Datumswert");
    }
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    const bool an = !a.isValid() || a.isNull(), bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn;
    if (a.metaType() == b.metaType())
        return a == b;
    return QVariant::compare(a, b) == QPartialOrdering::Equivalent;
}

} // namespace kivo::db
