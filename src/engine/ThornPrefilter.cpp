#include "engine/ThornPrefilter.h"

#include "engine/ReferenceMode.h"
#include "engine/ThornLexicon.h"

#include <QtCore/QChar>
#include <QtCore/QHash>
#include <QtCore/QStringList>

#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <mutex>

namespace wexora {

namespace {

// Case-insensitive matching compares case-folded text, so a text character can stand for a pattern
// character when its full folding contains the pattern character's folding. Maps each folded unit
// to the units that fold to something containing it (supplementary characters by their lead
// surrogate, which is enough to keep a clause alive).
QHash<char16_t, std::vector<char16_t>> foldSources()
{
    QHash<char16_t, std::vector<char16_t>> sources;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeSet changing(u"[:Changes_When_Casefolded:]", status);
    if (U_FAILURE(status))
        qFatal("ThornPrefilter: no case-folding set: %s", u_errorName(status));
    for (int32_t r = 0; r < changing.getRangeCount(); ++r) {
        for (UChar32 c = changing.getRangeStart(r); c <= changing.getRangeEnd(r); ++c) {
            UChar source[2];
            int32_t sourceLength = 0;
            U16_APPEND_UNSAFE(source, sourceLength, c);
            UChar folded[8];
            UErrorCode foldStatus = U_ZERO_ERROR;
            const int32_t foldedLength =
                u_strFoldCase(folded, 8, source, sourceLength, U_FOLD_CASE_DEFAULT, &foldStatus);
            if (U_FAILURE(foldStatus))
                continue;
            for (int32_t i = 0; i < foldedLength; ++i)
                sources[static_cast<char16_t>(folded[i])].push_back(static_cast<char16_t>(source[0]));
        }
    }
    return sources;
}

std::vector<char16_t> widened(QStringView clause, bool caseInsensitive,
                              const QHash<char16_t, std::vector<char16_t>>& sources)
{
    std::vector<char16_t> units;
    for (QChar c : clause) {
        const char16_t unit = c.unicode();
        units.push_back(unit);
        if (!caseInsensitive)
            continue;
        UChar folded[8];
        UErrorCode status = U_ZERO_ERROR;
        const UChar source[1] = {unit};
        const int32_t length = u_strFoldCase(folded, 8, source, 1, U_FOLD_CASE_DEFAULT, &status);
        if (U_FAILURE(status))
            continue;
        for (int32_t i = 0; i < length; ++i) {
            units.push_back(static_cast<char16_t>(folded[i]));
            const auto it = sources.constFind(static_cast<char16_t>(folded[i]));
            if (it != sources.cend())
                units.insert(units.end(), it->begin(), it->end());
        }
    }
    std::sort(units.begin(), units.end());
    units.erase(std::unique(units.begin(), units.end()), units.end());
    return units;
}

// Set bits, without relying on a population-count instruction the target may lack.
int bitCount(quint64 x)
{
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int>((x * 0x0101010101010101ULL) >> 56);
}

// The reduced expression for `key`: kept in `cache` while it holds fewer than `bound`, built from the
// pattern text `build()` gives. Each kept alternative is a whole top-level branch of a compiled
// expression, so a reduction compiles; `full` is the safe answer should it ever not, and serves once
// the cache is full.
template <typename Key, typename Build>
Regex cachedReduction(std::shared_mutex& mutex, std::map<Key, Regex>& cache, size_t bound, const Key& key,
                      const Regex& full, Build build)
{
    {
        std::shared_lock lock(mutex);
        const auto it = cache.find(key);
        if (it != cache.end())
            return it->second;
        if (cache.size() >= bound)
            return full;
    }
    auto reduced = makeRegex(build(), full.option());
    if (!reduced)
        return full;
    std::unique_lock lock(mutex);
    if (cache.size() < bound)
        cache.emplace(key, *reduced);
    return *reduced;
}

// The texts of a target's alternatives in the set, in table order.
void appendAlternatives(QStringList& texts, int target, const ThornPrefilter::AlternativeSet& alternatives)
{
    const auto& table = ThornPrefilter::requirements()[static_cast<size_t>(target)];
    for (size_t i = 0; i < table.size(); ++i) {
        if (alternatives.has(i))
            texts.append(table[i].text.toString());
    }
}

} // namespace

const std::array<std::vector<ThornPrefilter::Alternative>, ThornPrefilter::kTargetCount>& ThornPrefilter::requirements()
{
    static const std::array<std::vector<Alternative>, kTargetCount> table = [] {
        std::array<std::vector<Alternative>, kTargetCount> t;
        const auto& entries = ThornLexicon::entries();
        if (entries.size() != kAllowListTarget)
            qFatal("ThornPrefilter: the lexicon has %zu entries, not %d", entries.size(), kAllowListTarget);
        for (size_t i = 0; i < entries.size(); ++i)
            t[i] = entries[i].expression.alternatives();
        t[kAllowListTarget] = ThornLexicon::allowList().alternatives();
        t[kUrgencyTarget] = ThornLexicon::urgency().alternatives();
        return t;
    }();
    return table;
}

ThornPrefilter::ThornPrefilter()
{
    const auto sources = foldSources();
    const auto& table = requirements();
    for (int target = 0; target < kTargetCount; ++target) {
        const auto& alternatives = table[static_cast<size_t>(target)];
        if (alternatives.size() > 128)
            qFatal("ThornPrefilter: target %d has more than 128 alternatives", target);
        // Only the allow-list is compiled without the case-insensitive option.
        const bool caseInsensitive = target != kAllowListTarget;
        Target& flat = m_targets[static_cast<size_t>(target)];
        for (size_t i = 0; i < alternatives.size(); ++i) {
            const auto firstClause = static_cast<quint32>(flat.clauses.size());
            for (QStringView clause : alternatives[i].clauses) {
                const auto firstUnit = static_cast<quint32>(flat.units.size());
                const auto units = widened(clause, caseInsensitive, sources);
                flat.units.insert(flat.units.end(), units.begin(), units.end());
                flat.clauses.push_back({firstUnit, static_cast<quint32>(flat.units.size())});
            }
            flat.alternatives.push_back({firstClause, static_cast<quint32>(flat.clauses.size())});
            m_all[static_cast<size_t>(target)].set(i);
        }
    }

    // The index by unit.
    std::map<char16_t, std::map<std::pair<int, size_t>, AlternativeSet>> byUnit;
    for (int target = 0; target < kTargetCount; ++target) {
        const Target& flat = m_targets[static_cast<size_t>(target)];
        for (size_t i = 0; i < flat.alternatives.size(); ++i) {
            const Range& alternative = flat.alternatives[i];
            const size_t count = alternative.end - alternative.begin;
            if (count > kMaxClauses)
                qFatal("ThornPrefilter: an alternative of target %d has more than %zu clauses", target, kMaxClauses);
            m_clauseCounts[static_cast<size_t>(target)] = std::max(m_clauseCounts[static_cast<size_t>(target)], count);
            for (size_t k = count; k < kMaxClauses; ++k)
                m_noClause[static_cast<size_t>(target)][k].set(i);
            for (size_t k = 0; k < count; ++k) {
                const Range& clause = flat.clauses[alternative.begin + k];
                for (quint32 u = clause.begin; u < clause.end; ++u)
                    byUnit[flat.units[u]][{target, k}].set(i);
            }
        }
    }
    // Units in ascending order, so a unit's rank is its position in byUnit.
    for (const auto& [unit, clauses] : byUnit) {
        m_requiredUnits[unit >> 6] |= quint64{1} << (unit & 63);
        for (const auto& [where, alternatives] : clauses)
            m_entries.push_back({static_cast<quint8>(where.first), static_cast<quint8>(where.second), alternatives});
        m_entryEnds.push_back(static_cast<quint32>(m_entries.size()));
    }
    quint16 rank = 0;
    for (size_t w = 0; w < m_requiredUnits.size(); ++w) {
        m_rankBase[w] = rank;
        rank = static_cast<quint16>(rank + bitCount(m_requiredUnits[w]));
    }
}

const ThornPrefilter& ThornPrefilter::instance()
{
    static const ThornPrefilter prefilter;
    return prefilter;
}

void ThornPrefilter::mark(QStringView text, Presence& presence) const
{
    presence.mark(text);
}

ThornPrefilter::AlternativeSet ThornPrefilter::possible(int target, const Presence& presence) const
{
    const Target& flat = m_targets[static_cast<size_t>(target)];
    const char16_t* units = flat.units.data();
    const auto present = [&](const Range& clause) {
        for (quint32 u = clause.begin; u < clause.end; ++u) {
            if (presence.has(units[u]))
                return true;
        }
        return false;
    };
    AlternativeSet result;
    for (size_t i = 0; i < flat.alternatives.size(); ++i) {
        const Range& alternative = flat.alternatives[i];
        bool all = true;
        for (quint32 c = alternative.begin; all && c < alternative.end; ++c)
            all = present(flat.clauses[c]);
        if (all)
            result.set(i);
    }
    return result;
}

ThornPrefilter::AllPossible ThornPrefilter::possibleAll(const Presence& presence) const
{
    // Per target and clause number, the alternatives whose clause has a unit of the text.
    std::array<std::array<AlternativeSet, kMaxClauses>, kTargetCount> met{};
    presence.forEachWord([&](size_t w, quint64 units) {
        const quint64 required = m_requiredUnits[w];
        for (quint64 hits = units & required; hits != 0; hits &= hits - 1) {
            const quint64 below = (hits & (~hits + 1)) - 1;
            const size_t rank = m_rankBase[w] + static_cast<size_t>(bitCount(required & below));
            const quint32 begin = rank == 0 ? 0 : m_entryEnds[rank - 1];
            for (quint32 e = begin; e < m_entryEnds[rank]; ++e) {
                const UnitEntry& entry = m_entries[e];
                AlternativeSet& set = met[entry.target][entry.clause];
                set.words[0] |= entry.alternatives.words[0];
                set.words[1] |= entry.alternatives.words[1];
            }
        }
    });
    AllPossible result = m_all;
    for (size_t target = 0; target < kTargetCount; ++target) {
        for (size_t k = 0; k < m_clauseCounts[target]; ++k) {
            const AlternativeSet& have = met[target][k];
            const AlternativeSet& none = m_noClause[target][k];
            result[target].words[0] &= have.words[0] | none.words[0];
            result[target].words[1] &= have.words[1] | none.words[1];
        }
    }
    return result;
}

Regex ThornPrefilter::expression(int target, const Regex& full, const AlternativeSet& alternatives) const
{
    if (alternatives == m_all[static_cast<size_t>(target)])
        return full;
    return cachedReduction(m_reducedMutex, m_reduced, kMaxReduced, std::make_pair(target, alternatives), full, [&] {
        QStringList kept;
        appendAlternatives(kept, target, alternatives);
        return kept.join(u'|');
    });
}

std::optional<Regex> ThornPrefilter::embedded(int slot, const Regex& full, QStringView before, QStringView after,
                                              const Presence& presence) const
{
    if (ReferenceMode::active())
        return full;
    return embedded(slot, full, before, after, possibleAll(presence));
}

std::optional<Regex> ThornPrefilter::embedded(int slot, const Regex& full, QStringView before, QStringView after,
                                              const AllPossible& possible) const
{
    if (ReferenceMode::active())
        return full;
    EmbeddedKey key{slot, {}};
    bool any = false;
    bool all = true;
    for (int target = 0; target < kCombinedTargetCount; ++target) {
        const AlternativeSet set = possible[static_cast<size_t>(target)];
        key.second[static_cast<size_t>(target)] = set;
        any = any || set.any();
        all = all && set == m_all[static_cast<size_t>(target)];
    }
    if (!any)
        return std::nullopt;
    if (all)
        return full;
    return cachedReduction(m_embeddedMutex, m_embedded, kMaxEmbedded, key, full, [&] {
        QStringList kept;
        for (int target = 0; target < kCombinedTargetCount; ++target)
            appendAlternatives(kept, target, key.second[static_cast<size_t>(target)]);
        return before.toString() + QStringLiteral("(?:") + kept.join(u'|') + u')' + after.toString();
    });
}

} // namespace wexora
