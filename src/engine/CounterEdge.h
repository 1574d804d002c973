#pragma once

#include <array>
#include <optional>

namespace wexora {

// How sharp a counter-reply may be; stored and sent as its integer and ordered by it.
enum class CounterEdge { restrained = 0, firm = 1, sharp = 2 };

inline constexpr std::array<CounterEdge, 3> kAllCounterEdges{CounterEdge::restrained, CounterEdge::firm,
                                                             CounterEdge::sharp};

inline constexpr int toInt(CounterEdge edge)
{
    return static_cast<int>(edge);
}
// Only 0, 1 and 2 are edges.
inline constexpr std::optional<CounterEdge> counterEdgeFromInt(long long value)
{
    if (value < 0 || value >= static_cast<long long>(kAllCounterEdges.size()))
        return std::nullopt;
    return static_cast<CounterEdge>(value);
}

} // namespace wexora
