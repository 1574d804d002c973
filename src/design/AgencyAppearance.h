#pragma once

#include "platform/ColorScheme.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace wexora {

class Preferences;

// The user's appearance choice for the workspace windows; stored as its case name.
enum class AgencyAppearance { system, light, dark };

inline constexpr std::array<AgencyAppearance, 3> allAgencyAppearances{AgencyAppearance::system, AgencyAppearance::light,
                                                                      AgencyAppearance::dark};

// The preference key the choice lives under.
inline constexpr auto kAgencyAppearanceKey = "agency.appearance";

QString toString(AgencyAppearance value);
// Exactly "system", "light" or "dark" (case counts); anything else is none.
std::optional<AgencyAppearance> agencyAppearanceFromString(QStringView text);
// The choice stored in a preferences domain: "light" and "dark" as written, anything else (missing, another
// type, another letter case) is system.
AgencyAppearance storedAgencyAppearance(const Preferences& preferences);
// The scheme a choice resolves to: the system's for system, else the chosen one.
ColorScheme resolvedScheme(AgencyAppearance appearance, ColorScheme systemScheme);

} // namespace wexora
