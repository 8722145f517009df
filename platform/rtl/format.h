#pragma once
// Format: printf-like text formatting as the program's templates and messages use it.
//
// Items: "%" [index ":"] ["-"] [width] ["." precision] type, where index, width and precision
// may be "*" (taken from the next integer argument). Types (any case):
//   d  integer, precision = minimum digits        u  integer as unsigned
//   x  integer in upper-case hexadecimal          s  text, precision = maximum characters
//   f  fixed, precision decimals (default 2)      n  as f with thousands separators
//   m  money with the currency of the settings    e  scientific, precision significant digits (15)
//   g  shortest general form, precision significant digits (15)
// "%%" is one percent sign. An item without index takes the argument after the previous one.
// A type that does not fit its argument, a missing argument or a broken item raises EConvertError; so does an
// index, width or precision beyond kMaxFormatWidth (either way for "*"), which no template needs and which would
// only ask for memory without end.

#include "platform/rtl/errors.h"
#include "platform/rtl/formatsettings.h"

#include <QChar>
#include <QList>
#include <QString>

#include <QtGlobal>

namespace kivo::rtl {

inline constexpr int kMaxFormatWidth = 4096;

class FormatArg
{
public:
    enum class Kind { Integer, Float, String };

    FormatArg() : m_kind(Kind::String) {}
    FormatArg(int v) : m_kind(Kind::Integer), m_int(v) {}
    FormatArg(unsigned int v) : m_kind(Kind::Integer), m_int(static_cast<qint64>(v)) {}
    FormatArg(long v) : m_kind(Kind::Integer), m_int(v), m_wide(sizeof(long) > 4) {}
    FormatArg(long long v) : m_kind(Kind::Integer), m_int(v), m_wide(true) {}
    FormatArg(unsigned long v) : m_kind(Kind::Integer), m_int(static_cast<qint64>(v)), m_wide(sizeof(long) > 4) {}
    FormatArg(unsigned long long v) : m_kind(Kind::Integer), m_int(static_cast<qint64>(v)), m_wide(true) {}
    FormatArg(double v) : m_kind(Kind::Float), m_float(v) {}
    FormatArg(float v) : m_kind(Kind::Float), m_float(v) {}
    FormatArg(const QString &v) : m_kind(Kind::String), m_string(v) {}
    FormatArg(QChar v) : m_kind(Kind::String), m_string(v) {}
    FormatArg(const char *utf8) : m_kind(Kind::String), m_string(QString::fromUtf8(utf8)) {}
    FormatArg(bool) = delete;

    Kind kind() const { return m_kind; }
    qint64 integer() const { return m_int; }
    bool isWide() const { return m_wide; } // a 64-bit integer (matters for %u and %x of negatives)
    double floating() const { return m_float; }
    const QString &string() const { return m_string; }

private:
    Kind m_kind;
    qint64 m_int = 0;
    bool m_wide = false;
    double m_float = 0.0;
    QString m_string;
};

QString Format(const QString &Fmt, const QList<FormatArg> &Args,
               const FormatSettings &Settings = programFormatSettings());

} // namespace kivo::rtl
