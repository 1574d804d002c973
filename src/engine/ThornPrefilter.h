#pragma once

#include <QtCore/QStringView>
#include <QtCore/QtGlobal>

#include "engine/Regex.h"

#include <array>
#include <map>
#include <shared_mutex>
#include <vector>

namespace wexora {

// The thorn detector's shortcut: most messages cannot match most lexicon entries, and one cheap pass
// over the text proves it. Every top-level alternative of an expression lists characters that any
// match of it must contain; an alternative whose characters are absent from the text cannot match
// anywhere in it. An expression with no possible alternative is skipped; otherwise ICU searches the
// whole text with the expression reduced to its possible alternatives, in their original order.
// Dropping alternatives that match nowhere leaves every match the same: at each position the
// alternation takes the first alternative that matches, and a dropped one never does.
// Internal to ThornDetector.
class ThornPrefilter {
public:
    // Targets 0-6 are the lexicon entries in table order.
    static constexpr int allowListTarget = 7;
    static constexpr int urgencyTarget = 8;
    static constexpr int targetCount = 9;

    // Which UTF-16 units occur in a text.
    struct Presence {
        std::array<quint64, 1024> bits{};
        bool privateUse = false;

        bool has(char16_t unit) const { return (bits[unit >> 6] >> (unit & 63)) & 1; }
        void set(char16_t unit) { bits[unit >> 6] |= quint64{1} << (unit & 63); }
    };

    // One top-level alternative of an expression and what any match of it must contain: each clause
    // is a set of characters at least one of which occurs in the match. Derived by hand from the
    // alternative; literal parts only (classes such as \p{Han}, \d or negated sets, optional parts
    // and look-arounds add nothing). Case-insensitive targets widen each clause to every character
    // that folds to it.
    struct Alternative {
        QStringView text;
        std::vector<QStringView> clauses;
    };
    static const std::array<std::vector<Alternative>, targetCount>& requirements();

    // Alternatives by index in table order (no expression has more than 128).
    struct AlternativeSet {
        std::array<quint64, 2> words{};

        bool any() const { return (words[0] | words[1]) != 0; }
        bool has(size_t i) const { return (words[i >> 6] >> (i & 63)) & 1; }
        void set(size_t i) { words[i >> 6] |= quint64{1} << (i & 63); }
        auto operator<=>(const AlternativeSet&) const = default;
    };

    static const ThornPrefilter& instance();

    void mark(QStringView text, Presence& presence) const;
    // The alternatives of a target that may match a text with this presence; none means the target
    // provably has no match.
    AlternativeSet possible(int target, const Presence& presence) const;
    bool mayMatch(int target, const Presence& presence) const { return possible(target, presence).any(); }
    // The expression to search with: `full` itself when every alternative is possible, else `full`
    // reduced to the possible ones (compiled once per set and kept, up to a bound; past the bound, or
    // should a reduction not compile, `full` serves).
    Regex expression(int target, const Regex& full, const AlternativeSet& alternatives) const;

private:
    ThornPrefilter();

    using Clause = std::vector<char16_t>;
    using Conjunction = std::vector<Clause>;
    std::array<std::vector<Conjunction>, targetCount> m_targets;
    std::array<AlternativeSet, targetCount> m_all;

    static constexpr size_t maxReduced = 1024;
    mutable std::shared_mutex m_reducedMutex;
    mutable std::map<std::pair<int, AlternativeSet>, Regex> m_reduced;
};

} // namespace wexora
