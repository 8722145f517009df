#pragma once
// A plain message to the user from code that has no window of its own (the translation look-ups, for one).
// The widget side installs a handler that shows a message box; until then the text goes to the log.

#include <QString>
#include <functional>

namespace kivo {

using PlainMessageHandler = std::function<void(const QString &text)>;

// Installs the handler that shows plain messages; an empty handler restores the default (a warning in the log).
// Returns the handler that was installed before.
PlainMessageHandler SetPlainMessageHandler(PlainMessageHandler handler);

// Shows text through the installed handler.
void ShowPlainMessage(const QString &text);

} // namespace kivo
