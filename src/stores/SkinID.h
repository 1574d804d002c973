#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace wexora {

// The visual skin of every window and panel, stored by its string value.
enum class SkinID { glass, soft, fire, neon };

inline constexpr std::array<SkinID, 4> allSkins{SkinID::glass, SkinID::soft, SkinID::fire, SkinID::neon};

QString toString(SkinID value);
// Exactly "glass", "soft", "fire" or "neon" (case counts); anything else is no skin.
std::optional<SkinID> skinIDFromString(QStringView text);

} // namespace wexora
