#pragma once

#include "base/EnumNames.h"

#include <QtCore/QString>

namespace wexora {

// Severity of an event-log entry. Stored by its name.
enum class LogLevel { debug, info, warn, error };

constexpr std::u16string_view caseName(LogLevel value)
{
    switch (value) {
    case LogLevel::debug:
        return u"debug";
    case LogLevel::info:
        return u"info";
    case LogLevel::warn:
        return u"warn";
    case LogLevel::error:
        return u"error";
    }
    return {};
}

// The name in upper case, as the one-line text shows it: "DEBUG", "INFO", "WARN", "ERROR".
QString upperName(LogLevel value);

} // namespace wexora
