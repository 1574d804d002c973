#pragma once

// The softener's fixed vocabulary: three ordered rewrite tables and the single expressions that
// recognise insult frames, threat clauses, dangling clause ends, request words and edge punctuation.
// Each is compiled once, on first use, and shared read-only by every thread.

#include "engine/Regex.h"
#include "engine/SoftenerRule.h"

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
const Regex& commaRun();          // replaced by "，"
const Regex& leadingJunk();       // removed
const Regex& commaBeforeStop();   // replaced by the stop (group 1)
const Regex& trailingCommas();    // commas at the very end

} // namespace wexora::Softener
