#pragma once
// The two errors of the DSFinV-K export. Both carry the German message shown behind "Fehler:".

#include <QString>

#include <stdexcept>

namespace kivo::office::dsfinvk {

class EDSFinVK : public std::runtime_error
{
public:
    explicit EDSFinVK(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

// No closing matched the export's condition; nothing was written.
class EKeineVorgaenge : public EDSFinVK
{
public:
    using EDSFinVK::EDSFinVK;
};

// A file could not be written: "Datei <name> kann nicht geschrieben werden."
class ESchreibfehler : public EDSFinVK
{
public:
    explicit ESchreibfehler(const QString &fileName)
        : EDSFinVK(QStringLiteral("Datei %1 kann nicht geschrieben werden.").arg(fileName))
    {
    }
};

} // namespace kivo::office::dsfinvk
