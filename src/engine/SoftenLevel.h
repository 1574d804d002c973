#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace wexora {

// How far a thorny message is rewritten. Stored and sent by case name.
enum class SoftenLevel { light, mid, points };

inline constexpr std::array<SoftenLevel, 3> allSoftenLevels{SoftenLevel::light, SoftenLevel::mid, SoftenLevel::points};

QString toString(SoftenLevel value);
// Exactly the case names; anything else is none.
std::optional<SoftenLevel> softenLevelFromString(QStringView text);

inline size_t qHash(SoftenLevel value, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace wexora
