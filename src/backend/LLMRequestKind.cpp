#include "backend/LLMRequestKind.h"

#include "engine/EnumNames.h"

namespace wexora {

namespace {
constexpr std::array<std::u16string_view, 4> kNames{u"judge", u"rant", u"outgoing", u"counter"};
} // namespace

QString toString(LLMRequestKind value)
{
    return enumName(kNames, value);
}

std::optional<LLMRequestKind> llmRequestKindFromString(QStringView text)
{
    return enumFromName<LLMRequestKind>(kNames, text);
}

} // namespace wexora
