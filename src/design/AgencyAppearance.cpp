#include "design/AgencyAppearance.h"

#include "engine/EnumNames.h"
#include "platform/Preferences.h"

namespace wexora {

namespace {
constexpr std::array<std::u16string_view, 3> kNames{u"system", u"light", u"dark"};
} // namespace

QString toString(AgencyAppearance value)
{
    return enumName(kNames, value);
}

std::optional<AgencyAppearance> agencyAppearanceFromString(QStringView text)
{
    return enumFromName<AgencyAppearance>(kNames, text);
}

AgencyAppearance storedAgencyAppearance(const Preferences& preferences)
{
    const QVariant stored = preferences.value(QString::fromLatin1(kAgencyAppearanceKey));
    if (stored.userType() != QMetaType::QString)
        return AgencyAppearance::system;
    return agencyAppearanceFromString(stored.toString()).value_or(AgencyAppearance::system);
}

ColorScheme resolvedScheme(AgencyAppearance appearance, ColorScheme systemScheme)
{
    switch (appearance) {
    case AgencyAppearance::light:
        return ColorScheme::light;
    case AgencyAppearance::dark:
        return ColorScheme::dark;
    case AgencyAppearance::system:
        break;
    }
    return systemScheme;
}

} // namespace wexora
