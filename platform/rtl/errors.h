#pragma once
// The conversion error of the run-time layer: bad format strings, texts that are no number or date.

#include <QString>

#include <stdexcept>

namespace kivo::rtl {

class EConvertError : public std::runtime_error
{
public:
    explicit EConvertError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    // The German message text.
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

} // namespace kivo::rtl
