#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace wexora {

// The style of a counter-reply. Stored and sent by case name.
enum class CounterStyle { evidence, soul, antiPUA, thickBlack };

inline constexpr std::array<CounterStyle, 4> allCounterStyles{CounterStyle::evidence, CounterStyle::soul,
                                                              CounterStyle::antiPUA, CounterStyle::thickBlack};

QString toString(CounterStyle value);
// Exactly the case names; anything else is none.
std::optional<CounterStyle> counterStyleFromString(QStringView text);

inline size_t qHash(CounterStyle value, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace wexora
