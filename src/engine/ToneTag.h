#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace wexora {

// Tone labels of a message, in their fixed listing order. Stored and sent by case name.
enum class ToneTag { strongDispleasure, impatient, urging, sarcastic, threatening, highUrgency };

inline constexpr std::array<ToneTag, 6> allToneTags{
    ToneTag::strongDispleasure, ToneTag::impatient,   ToneTag::urging,
    ToneTag::sarcastic,         ToneTag::threatening, ToneTag::highUrgency};

QString toString(ToneTag value);
// Exactly the case names; anything else is none.
std::optional<ToneTag> toneTagFromString(QStringView text);

inline size_t qHash(ToneTag value, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace wexora
