#pragma once
// Field and parameter types, and the conversions between stored values and the As... views of them.
// A null value is an invalid QVariant; a value of a type is stored as: Integer qint64, Float double,
// String QString, Boolean bool, Date QDate, Time QTime, DateTime QDateTime, Blob QByteArray.

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariant>

namespace kivo::db {

enum class FieldType {
    Unknown,
    String,   // text of a given width (Size)
    Memo,     // long text
    SmallInt, // 8- and 16-bit integers
    Integer,  // 32-bit integers
    LargeInt, // 64-bit and unsigned 32-bit integers
    Float,    // doubles, decimals
    Boolean,
    Date,
    Time,
    DateTime,
    Blob,
};

const char *fieldTypeName(FieldType t);
// The field type that holds a column of the given Qt type.
FieldType fieldTypeOf(QMetaType t);
bool isIntegerType(FieldType t);
bool isTextType(FieldType t);

// The stored form of v for a field of type t; throws DbError when v cannot be converted.
QVariant toStored(const QVariant &v, FieldType t, const QString &what);

// v in its stored form for a field of type t, in place: the same as v = toStored(v, t, what), without a copy of a
// value that is stored already.
void store(QVariant &v, FieldType t, const QString &what);

// The As... views of a stored value (null gives "", 0, false and an invalid date-time).
QString asString(const QVariant &v, FieldType t);
qint64 asLargeInt(const QVariant &v, FieldType t, const QString &what);
double asFloat(const QVariant &v, FieldType t, const QString &what);
bool asBoolean(const QVariant &v, FieldType t, const QString &what);
QDateTime asDateTime(const QVariant &v, FieldType t, const QString &what);

// Two stored values are the same (null equals only null).
bool sameValue(const QVariant &a, const QVariant &b);

// Floating-point text in the program's format (decimal comma, up to 15 significant digits).
QString floatToText(double v);

} // namespace kivo::db
