#include "engine/OutgoingSeverity.h"

#include "engine/EnumNames.h"

namespace wexora {

namespace {
constexpr std::array<std::u16string_view, 3> kNames{u"none", u"light", u"heavy"};
} // namespace

QString toString(OutgoingSeverity value)
{
    return enumName(kNames, value);
}

std::optional<OutgoingSeverity> outgoingSeverityFromString(QStringView text)
{
    return enumFromName<OutgoingSeverity>(kNames, text);
}

} // namespace wexora
