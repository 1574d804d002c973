#include "engine/RedLineHit.h"

#include "engine/EnumNames.h"

namespace wexora {

namespace {
constexpr std::array<std::u16string_view, 3> kNames{u"personalAttack", u"threat", u"discrimination"};
} // namespace

QString toString(RedLineHit::Kind kind)
{
    return enumName(kNames, kind);
}

std::optional<RedLineHit::Kind> redLineHitKindFromString(QStringView text)
{
    return enumFromName<RedLineHit::Kind>(kNames, text);
}

} // namespace wexora
