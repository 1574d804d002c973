#include "engine/FaithfulnessChecker.h"

#include "engine/SoftenerLexicons.h"
#include "engine/SoftenerTextUnits.h"
#include "engine/TextUnits.h"
#include "engine/ThornDetector.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace wexora::FaithfulnessChecker {

const Regex& softNegationPattern()
{
    static const Regex regex = requireRegex(uR"(未|无法|无需|停止|避免|暂停|取消|拒绝|暂不)");
    return regex;
}

const Regex& criticismPattern()
{
    static const Regex regex = requireRegex(uR"(需要(调整|重做|修改))");
    return regex;
}

namespace {

// The fact tests that key points share with full rewrites: numbers, deadlines (by their core),
// date words, mentions. A fact anywhere in the rewrite counts, repetitions are not counted.
std::optional<Failure> lostFact(const Facts& original, QStringView rewrite)
{
    for (const QString& number : original.numbers) {
        if (!rewrite.contains(number))
            return Failure::lostNumber;
    }
    for (const QString& deadline : original.deadlines) {
        if (!rewrite.contains(deadlineCore(deadline)))
            return Failure::lostDeadline;
    }
    for (const QString& word : original.dateWords) {
        if (!rewrite.contains(word))
            return Failure::lostDeadline;
    }
    for (const QString& mention : original.mentions) {
        if (!rewrite.contains(mention))
            return Failure::lostMention;
    }
    return std::nullopt;
}

bool negates(const Facts& facts, QStringView text)
{
    return facts.hasNegation || softNegationPattern().matchesIn(text);
}

bool hasThorns(QStringView text)
{
    return !ThornDetector::analyze(text).thorns.isEmpty();
}

bool brokenSentence(QStringView original, QStringView rewrite)
{
    const QStringList originalClauses = Softener::clauseUnits(original);
    for (const QString& clause : Softener::clauseUnits(rewrite)) {
        if (!Softener::danglingEnding().matchesIn(clause))
            continue;
        const bool inOriginal = std::any_of(originalClauses.begin(), originalClauses.end(),
                                            [&](const QString& o) { return text::canonicallyEqual(o, clause); });
        if (!inOriginal)
            return true;
    }
    return false;
}

} // namespace

bool addsCriticism(QStringView original, QStringView rewrite)
{
    // Only an original whose sole hostility is its punctuation: the rewrite may not turn that into a demand.
    const ThornAnalysis analysis = ThornDetector::analyze(original);
    if (analysis.thorns.isEmpty())
        return false;
    const bool onlyPunctuation = std::all_of(analysis.thorns.begin(), analysis.thorns.end(), [](const Thorn& thorn) {
        return thorn.kind == Thorn::Kind::harshPunctuation;
    });
    if (!onlyPunctuation)
        return false;
    const QStringList demands = matchTexts(criticismPattern(), rewrite);
    return std::any_of(demands.begin(), demands.end(), [&](const QString& demand) { return !original.contains(demand); });
}

std::optional<Failure> check(QStringView original, QStringView rewrite, const QStringList& ignoredNames, bool strict)
{
    const Facts originalFacts = extractFacts(original);
    const Facts rewriteFacts = extractFacts(rewrite);

    // Names are blanked so that one containing 不, 没, 请 and the like never reads as a negation or obligation.
    QString blanked = original.toString();
    for (const QString& name : ignoredNames) {
        if (!name.isEmpty())
            blanked.replace(name, u"，"_s);
    }
    const Facts blankedFacts = ignoredNames.isEmpty() ? originalFacts : extractFacts(blanked);

    if (const auto lost = lostFact(originalFacts, rewrite))
        return lost;
    if (blankedFacts.hasNegation && !negates(rewriteFacts, rewrite))
        return Failure::lostNegation;
    if (strict && blankedFacts.hasObligation && !rewriteFacts.hasObligation)
        return Failure::lostObligation;
    if (ignoredNames.isEmpty()) {
        if (addsCriticism(original, rewrite))
            return Failure::addedCriticism;
        if (brokenSentence(original, rewrite))
            return Failure::brokenSentence;
    }
    if (hasThorns(rewrite))
        return Failure::residualThorns;
    return std::nullopt;
}

std::optional<Failure> checkPoints(QStringView original, const QStringList& points)
{
    const QString joined = points.join(u"；"_s);
    const Facts originalFacts = extractFacts(original);
    if (const auto lost = lostFact(originalFacts, joined))
        return lost;
    if (originalFacts.hasNegation && !negates(extractFacts(joined), joined))
        return Failure::lostNegation;
    if (hasThorns(joined))
        return Failure::residualThorns;
    return std::nullopt;
}

} // namespace wexora::FaithfulnessChecker
