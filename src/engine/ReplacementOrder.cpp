#include "engine/ReplacementOrder.h"

#include "base/TextUnits.h"

#include <algorithm>
#include <numeric>

namespace wexora {

namespace {

// Counting characters needs a break iterator, so each key is counted once, not per comparison.
template <typename Pairs>
void sortLongestFirst(Pairs& pairs)
{
    const auto size = static_cast<size_t>(pairs.size());
    if (size < 2)
        return;
    std::vector<qsizetype> counts;
    counts.reserve(size);
    for (const auto& pair : pairs)
        counts.push_back(text::characterCount(pair.second));
    std::vector<size_t> order(size);
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return counts[a] > counts[b]; });

    Pairs sorted;
    sorted.reserve(static_cast<decltype(pairs.size())>(size));
    for (size_t index : order)
        sorted.push_back(std::move(pairs[static_cast<decltype(pairs.size())>(index)]));
    pairs = std::move(sorted);
}

} // namespace

void sortReplacementsLongestFirst(QList<ReplacementPair>& pairs)
{
    sortLongestFirst(pairs);
}

void sortReplacementsLongestFirst(std::vector<ReplacementPair>& pairs)
{
    sortLongestFirst(pairs);
}

} // namespace wexora
