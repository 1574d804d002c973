#include "stores/SkinID.h"

#include "engine/EnumNames.h"

namespace wexora {

namespace {
constexpr std::array<std::u16string_view, 4> kNames{u"glass", u"soft", u"fire", u"neon"};
} // namespace

QString toString(SkinID value)
{
    return enumName(kNames, value);
}

std::optional<SkinID> skinIDFromString(QStringView text)
{
    return enumFromName<SkinID>(kNames, text);
}

} // namespace wexora
