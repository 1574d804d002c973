#include "design/AgencyAppearance.h"

#include "platform/Preferences.h"

namespace wexora {

AgencyAppearance storedAgencyAppearance(const Preferences& preferences)
{
    const QVariant stored = preferences.value(QString::fromLatin1(kAgencyAppearanceKey));
    if (stored.userType() != QMetaType::QString)
        return AgencyAppearance::system;
    return fromString<AgencyAppearance>(stored.toString()).value_or(AgencyAppearance::system);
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
