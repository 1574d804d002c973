#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace wexora {

// The tone the user asks drafts to take. Sent by case name.
enum class DraftTone { direct, restrained, keep };

inline constexpr std::array<DraftTone, 3> allDraftTones{DraftTone::direct, DraftTone::restrained, DraftTone::keep};

QString toString(DraftTone value);
// Exactly the case names; anything else is none.
std::optional<DraftTone> draftToneFromString(QStringView text);

inline size_t qHash(DraftTone value, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace wexora
