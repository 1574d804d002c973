#include "engine/SoftenLevel.h"

#include "engine/EnumNames.h"

namespace wexora {

namespace {
constexpr std::array<std::u16string_view, 3> kNames{u"light", u"mid", u"points"};
} // namespace

QString toString(SoftenLevel value)
{
    return enumName(kNames, value);
}

std::optional<SoftenLevel> softenLevelFromString(QStringView text)
{
    return enumFromName<SoftenLevel>(kNames, text);
}

} // namespace wexora
