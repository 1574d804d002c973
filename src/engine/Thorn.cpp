#include "engine/Thorn.h"

#include "engine/EnumNames.h"

namespace wexora {

namespace {
constexpr std::array<std::u16string_view, 7> kNames{u"insult",           u"impatience", u"sarcasm",      u"threat",
                                                    u"harshPunctuation", u"rhetorical", u"judgedByModel"};
} // namespace

QString toString(Thorn::Kind kind)
{
    return enumName(kNames, kind);
}

std::optional<Thorn::Kind> thornKindFromString(QStringView text)
{
    return enumFromName<Thorn::Kind>(kNames, text);
}

} // namespace wexora
