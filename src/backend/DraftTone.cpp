#include "backend/DraftTone.h"

#include "engine/EnumNames.h"

namespace wexora {

namespace {
constexpr std::array<std::u16string_view, 3> kNames{u"direct", u"restrained", u"keep"};
} // namespace

QString toString(DraftTone value)
{
    return enumName(kNames, value);
}

std::optional<DraftTone> draftToneFromString(QStringView text)
{
    return enumFromName<DraftTone>(kNames, text);
}

} // namespace wexora
