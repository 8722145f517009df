// EWormException and the texts of the TSE library's codes.
#include "fiscal/tse/wormstore.h"

#include <QHash>

namespace kivo {

namespace {

struct CodeText
{
    qint32 code;
    const char *text;
};

const CodeText kTexts[] = {
    {0, "No error."},
    {1, "Invalid input parameter."},
    {2, ""},
    {3, "IO Error."},
    {4, "Operation timed out."},
    {5, "Out of memory."},
    {6, "Invalid Response from TSE."},
    {7, "The TSE Store is full."},
    {8, "A command was not acknowledged; i.e. it was ignored by the card. This happens if two commands are sent at "
        "the same time or if a command is not allowed in the current state."},
    {9, "TSE not initialized."},
    {10, "Export Failed."},
    {13, "A power cycle occurred during command execution."},
    {14, "The firmware update was not properly applied."},
    {4096, "Lowest error code that might be raised from the TSE."},
    {4097, "Unspecified; internal processing error."},
    {4098, "Time not set."},
    {4100, "No transaction in progress."},
    {4101, "Wrong command length."},
    {4102, "Not enough data written during transaction."},
    {4103, "Invalid Parameter."},
    {4104, "Given transaction is not started."},
    {4105, "Maximum parallel transactions reached."},
    {4106, "Certificate expired."},
    {4108, "No last transaction to fetch."},
    {4109, "Command not allowed in current state."},
    {4110, "Signatures exceeded."},
    {4111, "Not authorized."},
    {4112, "Maximum registered clients reached."},
    {4113, "Client not registered."},
    {4114, "Failed to delete; data not completely exported."},
    {4115, "Failed to deregister; client has unfinished transactions."},
    {4116, "Failed to decommission; TSE has unfinished transactions."},
    {4117, "Wrong state; there is no response to fetch."},
    {4118, "Wrong state; ongoing Filtered Export must be finished before this command is allowed."},
    {4119, "Operation failed; not enough remaining capacity in TSE Store."},
    {4176, "Wrong state; changed PUK required."},
    {4177, "Wrong state; changed PIN required."},
    {4179, "Wrong state; active CTSS interface required."},
    {4180, "Wrong state; self test must be run first."},
    {4181, "Wrong state; passed self test required."},
    {4193, "Firmware Update: Integrity check failed."},
    {4194, "Firmware Update: Decryption failed."},
    {4196, "Firmware Update: Wrong format."},
    {4197, "Firmware Update: Internal error."},
    {4199, "Firmware Update: downgrade prohibited."},
    {4349, "TSE already initialized."},
    {4350, "TSE decommissioned."},
    {4351, "TSE not initialized."},
    {4352, "Authentication failed."},
    {4609, "PIN is blocked."},
    {4610, "Given user is not authenticated."},
    {4864, "Self test of FW failed."},
    {4880, "Self test of CSP failed."},
    {4896, "Self test of RNG failed."},
    {5120, "Firmware Update: Base FW update error."},
    {5376, "Firmware Update: FW Extension update error."},
    {5632, "Firmware Update: CSP update error."},
    {8193, "Filtered Export: no export in progress."},
    {8194, "Filtered Export: no new data; keep polling."},
    {8195, "Filtered Export: no matching entries; export would be empty."},
    {61440, "Command not found."},
    {65280, "Signature creation error."},
    {65535, "Highest error code that might be raised from the TSE."},
};
static_assert(sizeof kTexts / sizeof kTexts[0] == 63);

} // namespace

QString EWormException::ErrorText(qint32 Code)
{
    for (const CodeText &t : kTexts)
        if (t.code == Code)
            return QString::fromLatin1(t.text);
    return QStringLiteral("Unbekannter Fehler (%1).").arg(Code);
}

EWormException::EWormException(qint32 ACode)
    : ErrorCode(ACode), FMessage(QStringLiteral("TSE Fehler: ") + ErrorText(ACode)), FWhat(FMessage.toStdString())
{
}

} // namespace kivo
