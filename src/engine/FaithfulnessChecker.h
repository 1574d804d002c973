#pragma once

// Whether a rewrite still says what its original said: the facts a reader acts on are kept, no new
// hostility or demand is brought in, and no clause is broken off. Pure functions, safe from any thread.

#include "base/Regex.h"
#include "engine/FactExtraction.h"
#include "engine/FaithfulnessFailure.h"

#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <optional>

namespace wexora::FaithfulnessChecker {

using Failure = FaithfulnessFailure;

// The first failure of `rewrite` against `original`, or none. `ignoredNames` are blanked out of the
// original before its negation and obligation are read (the hostile fragments a verdict quoted);
// with any name given, the added-criticism and broken-sentence tests are skipped. The obligation
// test runs only when `strict` is set.
std::optional<Failure> check(QStringView original, QStringView rewrite, const QStringList& ignoredNames, bool strict);

// The same fact, negation and residual-thorn tests for a rewrite given as key points.
std::optional<Failure> checkPoints(QStringView original, const QStringList& points);

// Whether the rewrite demands an adjustment, redo or change that an original holding only harsh
// punctuation never asked for.
bool addsCriticism(QStringView original, QStringView rewrite);

// Words a rewrite may negate with besides the negation lexicon, and the demands of `addsCriticism`.
const Regex& softNegationPattern();
const Regex& criticismPattern();
// What their matches must contain (see LiteralFilter): the tables they are compiled from.
const LiteralFilter& softNegationPatternFilter();
const LiteralFilter& criticismPatternFilter();

} // namespace wexora::FaithfulnessChecker
