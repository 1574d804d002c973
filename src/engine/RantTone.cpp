#include "engine/RantTone.h"

#include "engine/EnumNames.h"

namespace wexora {

namespace {
constexpr std::array<std::u16string_view, 3> kNames{u"firm", u"soft", u"cooperative"};
} // namespace

QString toString(RantTone value)
{
    return enumName(kNames, value);
}

std::optional<RantTone> rantToneFromString(QStringView text)
{
    return enumFromName<RantTone>(kNames, text);
}

} // namespace wexora
