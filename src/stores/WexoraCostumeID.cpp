#include "stores/WexoraCostumeID.h"

#include "engine/EnumNames.h"

namespace wexora {

namespace {
constexpr std::array<std::u16string_view, 2> kNames{u"standard", u"cny"};
} // namespace

QString toString(WexoraCostumeID value)
{
    return enumName(kNames, value);
}

std::optional<WexoraCostumeID> wexoraCostumeFromString(QStringView text)
{
    return enumFromName<WexoraCostumeID>(kNames, text);
}

} // namespace wexora
