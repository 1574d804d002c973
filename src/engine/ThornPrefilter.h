#pragma once

#include <QtCore/QStringView>
#include <QtCore/QtGlobal>

#include "base/Regex.h"
#include "engine/Expression.h"
#include "engine/TextPresence.h"

#include <array>
#include <map>
#include <optional>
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
// Used by ThornDetector, and by the softener for its expressions built on the combined pattern.
class ThornPrefilter {
public:
    // Targets 0-6 are the lexicon entries in table order.
    static constexpr int kAllowListTarget = 7;
    static constexpr int kUrgencyTarget = 8;
    static constexpr int kTargetCount = 9;

    // Entries 1-6 are the combined pattern the softener embeds.
    static constexpr int kCombinedTargetCount = 6;

    // Which UTF-16 units occur in a text.
    using Presence = TextPresence;

    // One top-level alternative of a target and what any match of it must contain (see Expression):
    // the rows of ThornLexicon's tables, from which the detector compiles its expressions too.
    // Case-insensitive targets widen each clause to every character that folds to it.
    using Alternative = Expression::Alternative;
    static const std::array<std::vector<Alternative>, kTargetCount>& requirements();

    // Alternatives by index in table order (no expression has more than 128).
    struct AlternativeSet {
        std::array<quint64, 2> words{};

        bool any() const { return (words[0] | words[1]) != 0; }
        bool has(size_t i) const { return (words[i >> 6] >> (i & 63)) & 1; }
        void set(size_t i) { words[i >> 6] |= quint64{1} << (i & 63); }
        auto operator<=>(const AlternativeSet&) const = default;
    };

    static const ThornPrefilter& instance();

    // The possible alternatives of every target at once.
    using AllPossible = std::array<AlternativeSet, kTargetCount>;

    void mark(QStringView text, Presence& presence) const;
    // The alternatives of a target that may match a text with this presence; none means the target
    // provably has no match.
    AlternativeSet possible(int target, const Presence& presence) const;
    // The same for every target, in one pass over the units present rather than over the alternatives.
    AllPossible possibleAll(const Presence& presence) const;
    bool mayMatch(int target, const Presence& presence) const { return possible(target, presence).any(); }
    // The expression to search with: `full` itself when every alternative is possible, else `full`
    // reduced to the possible ones (compiled once per set and kept, up to a bound; past the bound, or
    // should a reduction not compile, `full` serves).
    Regex expression(int target, const Regex& full, const AlternativeSet& alternatives) const;

    // An expression that embeds the combined pattern (entries 1-6 joined, as
    // ThornDetector::combinedPattern) once: `full` is `before + "(?:" + combined + ")" + after`, or the
    // combined pattern itself when both are empty. Returns it with the combined pattern reduced to the
    // alternatives possible under the marks, in order; none when no alternative is possible, so that
    // the expression has no match. The same alternatives that can match nowhere in the text drop out,
    // so every match stays the same. `slot` names the expression in the cache of reductions (kept up
    // to a bound, past which `full` serves). In reference mode `full` itself.
    std::optional<Regex> embedded(int slot, const Regex& full, QStringView before, QStringView after,
                                  const Presence& presence) const;
    // The same with `possibleAll` of the marks already worked out.
    std::optional<Regex> embedded(int slot, const Regex& full, QStringView before, QStringView after,
                                  const AllPossible& possible) const;

private:
    ThornPrefilter();

    // Flat, so one scan of a target touches contiguous memory: an alternative is a range of clauses,
    // a clause a range of units.
    struct Range {
        quint32 begin;
        quint32 end;
    };
    struct Target {
        std::vector<Range> alternatives;
        std::vector<Range> clauses;
        std::vector<char16_t> units;
    };
    std::array<Target, kTargetCount> m_targets;
    std::array<AlternativeSet, kTargetCount> m_all;

    // The same requirements indexed by unit: a unit's entries say which alternatives of a target have
    // it in their clause number `clause`. The units that occur in any clause are a bit set; the rank of
    // a unit among them (its word's base plus the set bits below it) numbers its run of entries, which
    // ends at m_entryEnds[rank] and starts where the previous run ends. Small enough to stay in cache.
    static constexpr size_t kMaxClauses = 8;
    struct UnitEntry {
        quint8 target;
        quint8 clause;
        AlternativeSet alternatives;
    };
    std::array<quint64, 1024> m_requiredUnits{};
    std::array<quint16, 1024> m_rankBase{};
    std::vector<quint32> m_entryEnds;
    std::vector<UnitEntry> m_entries;
    // Per target and clause number, the alternatives with fewer clauses than that (met trivially).
    std::array<std::array<AlternativeSet, kMaxClauses>, kTargetCount> m_noClause;
    std::array<size_t, kTargetCount> m_clauseCounts{};

    static constexpr size_t kMaxReduced = 1024;
    mutable std::shared_mutex m_reducedMutex;
    mutable std::map<std::pair<int, AlternativeSet>, Regex> m_reduced;

    using EmbeddedKey = std::pair<int, std::array<AlternativeSet, kCombinedTargetCount>>;
    static constexpr size_t kMaxEmbedded = 4096;
    mutable std::shared_mutex m_embeddedMutex;
    mutable std::map<EmbeddedKey, Regex> m_embedded;
};

} // namespace wexora
