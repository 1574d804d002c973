#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace wexora {

// What a rant is really asking for. Stored and sent by case name.
enum class RantIntent { refuse, delay, object, needResources, clarify, vent };

inline constexpr std::array<RantIntent, 6> allRantIntents{RantIntent::refuse,  RantIntent::delay,
                                                          RantIntent::object,  RantIntent::needResources,
                                                          RantIntent::clarify, RantIntent::vent};

QString toString(RantIntent value);
// Exactly the case names; anything else is none.
std::optional<RantIntent> rantIntentFromString(QStringView text);

inline size_t qHash(RantIntent value, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace wexora
