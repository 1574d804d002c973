#include "engine/RantIntent.h"

#include "engine/EnumNames.h"

namespace wexora {

namespace {
constexpr std::array<std::u16string_view, 6> kNames{u"refuse",        u"delay",   u"object",
                                                    u"needResources", u"clarify", u"vent"};
} // namespace

QString toString(RantIntent value)
{
    return enumName(kNames, value);
}

std::optional<RantIntent> rantIntentFromString(QStringView text)
{
    return enumFromName<RantIntent>(kNames, text);
}

} // namespace wexora
