#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace wexora {

// The tone in which a rant becomes a message. Stored and sent by case name.
enum class RantTone { firm, soft, cooperative };

inline constexpr std::array<RantTone, 3> allRantTones{RantTone::firm, RantTone::soft, RantTone::cooperative};

QString toString(RantTone value);
// Exactly the case names; anything else is none.
std::optional<RantTone> rantToneFromString(QStringView text);

inline size_t qHash(RantTone value, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace wexora
