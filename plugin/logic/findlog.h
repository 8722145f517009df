#pragma once
// Logging category of the search plug-in.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcFind)
