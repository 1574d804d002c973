#include "backend/MomentMode.h"

#include "engine/EnumNames.h"

namespace wexora {

namespace {
constexpr std::array<std::u16string_view, 3> kNames{u"reply", u"rewrite", u"see"};
} // namespace

QString toString(MomentMode value)
{
    return enumName(kNames, value);
}

std::optional<MomentMode> momentModeFromString(QStringView text)
{
    return enumFromName<MomentMode>(kNames, text);
}

} // namespace wexora
