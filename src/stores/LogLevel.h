#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>

namespace wexora {

// Severity of an event-log entry. Stored by its name.
enum class LogLevel { debug, info, warn, error };

// "debug", "info", "warn", "error".
QString toString(LogLevel value);
// Exactly the stored names; anything else is none.
std::optional<LogLevel> logLevelFromString(QStringView text);
// The name in upper case, as the one-line text shows it: "DEBUG", "INFO", "WARN", "ERROR".
QString upperName(LogLevel value);

} // namespace wexora
