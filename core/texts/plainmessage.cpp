/*
 * Keeps one program-wide handler in a function-local static, which SetPlainMessageHandler swaps
 * and ShowPlainMessage calls, with the log taking the text while that handler is empty.
 */
#include "core/texts/plainmessage.h"

#include "core/texts/textslog.h"

#include <utility>

namespace kivo {

Q_LOGGING_CATEGORY(lcTexts, "kivo.texts")

namespace {
PlainMessageHandler &installedHandler()
{
    static PlainMessageHandler handler;
    return handler;
}
} // namespace

PlainMessageHandler SetPlainMessageHandler(PlainMessageHandler handler)
{
    return std::exchange(installedHandler(), std::move(handler));
}

void ShowPlainMessage(const QString &text)
{
    const PlainMessageHandler &handler = installedHandler();
    if (handler)
        handler(text);
    else
        qCWarning(lcTexts).noquote() << text;
}

} // namespace kivo
