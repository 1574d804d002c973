#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace wexora {

// How a moment is worked on. Stored and sent by case name.
enum class MomentMode { reply, rewrite, see };

inline constexpr std::array<MomentMode, 3> allMomentModes{MomentMode::reply, MomentMode::rewrite, MomentMode::see};

QString toString(MomentMode value);
// Exactly the case names; anything else is none.
std::optional<MomentMode> momentModeFromString(QStringView text);

inline size_t qHash(MomentMode value, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace wexora
