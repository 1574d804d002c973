#include "engine/StanceIntent.h"

#include "engine/EnumNames.h"

namespace wexora {

namespace {
constexpr std::array<std::u16string_view, 5> kNames{u"refuse", u"delay", u"object", u"needResources", u"clarify"};
} // namespace

QString toString(StanceIntent value)
{
    return enumName(kNames, value);
}

std::optional<StanceIntent> stanceIntentFromString(QStringView text)
{
    return enumFromName<StanceIntent>(kNames, text);
}

} // namespace wexora
