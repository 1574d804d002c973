#include "engine/ToneTag.h"

#include "engine/EnumNames.h"

namespace wexora {

namespace {
constexpr std::array<std::u16string_view, 6> kNames{u"strongDispleasure", u"impatient",   u"urging",
                                                    u"sarcastic",         u"threatening", u"highUrgency"};
} // namespace

QString toString(ToneTag value)
{
    return enumName(kNames, value);
}

std::optional<ToneTag> toneTagFromString(QStringView text)
{
    return enumFromName<ToneTag>(kNames, text);
}

} // namespace wexora
