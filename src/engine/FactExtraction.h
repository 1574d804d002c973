#pragma once

// The facts of a text that no rewrite may lose: numbers, deadlines and date words, at-mentions,
// a negation and an obligation. Pure functions over strings, safe from any thread.

#include "base/Regex.h"
#include "engine/LiteralFilter.h"
#include "engine/TextPresence.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

namespace wexora::FaithfulnessChecker {

// The facts of one text. Lists keep duplicates and order of appearance, and never hold an empty string.
struct Facts {
    QStringList numbers;
    QStringList deadlines;
    QStringList dateWords;
    QStringList mentions;
    bool hasNegation = false;
    bool hasObligation = false;

    bool operator==(const Facts&) const = default;
};

Facts extractFacts(QStringView text);
// The same with the marks of `text` (or a superset, such as the marks of a text it was cut from)
// already taken.
Facts extractFacts(QStringView text, const TextPresence& presence);

// A deadline expression without its trailing suffix ("下班前" → "下班"); unchanged when no suffix
// applies or nothing would be left.
QString deadlineCore(QStringView expression);

// The texts of every non-empty whole match of `pattern` in `text`, left to right.
QStringList matchTexts(const Regex& pattern, QStringView text);
// The same, skipped when the filter (which describes `pattern`) rules the marks out.
QStringList matchTexts(const Regex& pattern, const LiteralFilter& filter, QStringView text,
                       const TextPresence& presence);

// The fact lexicons, each compiled once on first use (case-sensitive).
const Regex& numberPattern();
const Regex& deadlinePattern();
const Regex& dateWordPattern();
const Regex& mentionPattern();
const Regex& negationPattern();
const Regex& negationExceptionPattern();
const Regex& obligationPattern();
const Regex& aNotAPattern();

// What the matches of each lexicon must contain (see LiteralFilter), named after it: the tables the
// lexicons are compiled from.
const LiteralFilter& numberPatternFilter();
const LiteralFilter& deadlinePatternFilter();
const LiteralFilter& dateWordPatternFilter();
const LiteralFilter& mentionPatternFilter();
const LiteralFilter& negationPatternFilter();
const LiteralFilter& negationExceptionPatternFilter();
const LiteralFilter& obligationPatternFilter();
const LiteralFilter& aNotAPatternFilter();

// Suffixes that are no deadline on their own, and the suffixes `deadlineCore` strips, in trial order.
const QStringList& bareDeadlineSuffixes();
const QStringList& deadlineCoreSuffixes();

} // namespace wexora::FaithfulnessChecker
