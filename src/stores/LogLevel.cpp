#include "stores/LogLevel.h"

#include "engine/EnumNames.h"

namespace wexora {

namespace {
constexpr std::array<std::u16string_view, 4> kNames{u"debug", u"info", u"warn", u"error"};
constexpr std::array<std::u16string_view, 4> kUpperNames{u"DEBUG", u"INFO", u"WARN", u"ERROR"};
} // namespace

QString toString(LogLevel value)
{
    return enumName(kNames, value);
}

std::optional<LogLevel> logLevelFromString(QStringView text)
{
    return enumFromName<LogLevel>(kNames, text);
}

QString upperName(LogLevel value)
{
    return enumName(kUpperNames, value);
}

} // namespace wexora
