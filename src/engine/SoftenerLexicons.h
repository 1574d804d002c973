#pragma once

// The softener's fixed vocabulary: three ordered rewrite tables and the single expressions that
// recognise insult frames, threat clauses, dangling clause ends, request words and edge punctuation.
// Each is compiled once, on first use, and shared read-only by every thread.

#include "base/Regex.h"
#include "engine/LiteralFilter.h"
#include "engine/SoftenerRule.h"
#include "engine/TextPresence.h"

#include <optional>

namespace wexora::Softener {

// Hostile phrases rewritten or deleted (21 rows).
const RuleTable& phraseRules();
// Runs of harsh punctuation reduced to one calm mark (2 rows).
const RuleTable& punctuationRules();
// Orders turned into requests (7 rows).
const RuleTable& commandRules();

// The comma between a negated or repeated condition (group 1) and a threatened consequence.
const Regex& threatComma();
// An insult at the start / end of a text, with an optional address, demonstrative and particle
// (case-insensitive, built on the thorn detector's combined pattern).
const Regex& leadingInsult();
const Regex& trailingInsult();
// Any non-punctuation thorn, anywhere (case-insensitive).
const Regex& insultWords();

// The insult frames are `before + "(?:" + combined pattern + ")" + after`.
struct InsultFrame {
    QString before;
    QString after;
};
const InsultFrame& leadingInsultFrame();
const InsultFrame& trailingInsultFrame();
// The three insult expressions for a text with these marks (or a superset): reduced to the thorn
// alternatives that can still match, or none when nothing can (see ThornPrefilter::embedded).
std::optional<Regex> leadingInsultFor(const TextPresence& presence);
std::optional<Regex> trailingInsultFor(const TextPresence& presence);
std::optional<Regex> insultWordsFor(const TextPresence& presence);
// A clause that ends in a connective, preposition or demonstrative.
const Regex& danglingEnding();
// A clause that ends in a particle, adverb or intensifier.
const Regex& danglingParticle();
// A clause that starts with a particle (了 only when 解 does not follow).
const Regex& leadingParticle();
// A clause that opens a condition or cause, or ends in 的话.
const Regex& conditionalClause();
// Separators, punctuation and blanks at the end (also matches empty at the end).
const Regex& trailingPunctuation();
// Commas and blanks at either end.
const Regex& edgeSeparators();
// A text of punctuation and spaces only.
const Regex& punctuationOnly();
// Commas and blanks at the end.
const Regex& trailingSeparators();
// A request or task word.
const Regex& requestWords();
// One of nine work nouns.
const Regex& workNouns();
// A sentence that is only a work noun (with an optional demonstrative and measure word).
const Regex& bareTopic();
// Address and imperative words at the start.
const Regex& leadingImperatives();
// Punctuation and spaces at the start.
const Regex& leadingPunctuation();

// Clean-ups run after every rule table.
const Regex& commaRun();        // replaced by "，"
const Regex& leadingJunk();     // removed
const Regex& commaBeforeStop(); // replaced by the stop (group 1)
const Regex& trailingCommas();  // commas at the very end

// What the matches of the single expressions above must contain (see LiteralFilter), named after
// them: the tables the expressions are compiled from. `trailingPunctuation` also matches empty, so its
// filter speaks of non-empty matches only.
const LiteralFilter& threatCommaFilter();
const LiteralFilter& danglingEndingFilter();
const LiteralFilter& danglingParticleFilter();
const LiteralFilter& leadingParticleFilter();
const LiteralFilter& conditionalClauseFilter();
const LiteralFilter& trailingPunctuationRunFilter();
const LiteralFilter& edgeSeparatorsFilter();
const LiteralFilter& punctuationOnlyFilter();
const LiteralFilter& trailingSeparatorsFilter();
const LiteralFilter& requestWordsFilter();
const LiteralFilter& workNounsFilter();
const LiteralFilter& bareTopicFilter();
const LiteralFilter& leadingImperativesFilter();
const LiteralFilter& leadingPunctuationFilter();
const LiteralFilter& commaRunFilter();
const LiteralFilter& leadingJunkFilter();
const LiteralFilter& commaBeforeStopFilter();
const LiteralFilter& trailingCommasFilter();

} // namespace wexora::Softener
