#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace wexora {

// A stance that the user's own draft takes. Stored and sent by case name.
enum class StanceIntent { refuse, delay, object, needResources, clarify };

inline constexpr std::array<StanceIntent, 5> allStanceIntents{StanceIntent::refuse, StanceIntent::delay,
                                                              StanceIntent::object, StanceIntent::needResources,
                                                              StanceIntent::clarify};

QString toString(StanceIntent value);
// Exactly the case names; anything else is none.
std::optional<StanceIntent> stanceIntentFromString(QStringView text);

inline size_t qHash(StanceIntent value, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace wexora
