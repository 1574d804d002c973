#pragma once

#include "base/EnumNames.h"
#include "platform/ColorScheme.h"

namespace wexora {

class Preferences;

// The user's appearance choice for the workspace windows; stored as its case name ("system", "light",
// "dark"), read back exactly (case counts) with fromString<AgencyAppearance>.
enum class AgencyAppearance { system, light, dark };

constexpr std::u16string_view caseName(AgencyAppearance value)
{
    switch (value) {
    case AgencyAppearance::system:
        return u"system";
    case AgencyAppearance::light:
        return u"light";
    case AgencyAppearance::dark:
        return u"dark";
    }
    return {};
}

// The preference key the choice lives under.
inline constexpr auto kAgencyAppearanceKey = "agency.appearance";

// The choice stored in a preferences domain: "light" and "dark" as written, anything else (missing, another
// type, another letter case) is system.
AgencyAppearance storedAgencyAppearance(const Preferences& preferences);
// The scheme a choice resolves to: the system's for system, else the chosen one.
ColorScheme resolvedScheme(AgencyAppearance appearance, ColorScheme systemScheme);

} // namespace wexora
