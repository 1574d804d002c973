#include "engine/FaithfulnessChecker.h"

#include "base/TextUnits.h"
#include "engine/SoftenerLexicons.h"
#include "engine/SoftenerTextUnits.h"
#include "engine/ThornDetector.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace wexora::FaithfulnessChecker {

const Regex& softNegationPattern()
{
    static const Regex regex = softNegationPatternFilter().expression().compile();
    return regex;
}

const Regex& criticismPattern()
{
    static const Regex regex = criticismPatternFilter().expression().compile();
    return regex;
}

// Each expression written as the table of its top-level alternatives with what their matches must
// contain; the expressions above are compiled from these tables.

const LiteralFilter& softNegationPatternFilter()
{
    static const LiteralFilter filter{
        {u"未", {u"未"}},          {u"无法", {u"无", u"法"}}, {u"无需", {u"无", u"需"}},
        {u"停止", {u"停", u"止"}}, {u"避免", {u"避", u"免"}}, {u"暂停", {u"暂", u"停"}},
        {u"取消", {u"取", u"消"}}, {u"拒绝", {u"拒", u"绝"}}, {u"暂不", {u"暂", u"不"}},
    };
    return filter;
}

const LiteralFilter& criticismPatternFilter()
{
    static const LiteralFilter filter{
        {u"需要(调整|重做|修改)", {u"需", u"要", u"调重修"}},
    };
    return filter;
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

bool negates(const Facts& facts, QStringView text, const TextPresence& presence)
{
    return facts.hasNegation || softNegationPatternFilter().matchesIn(softNegationPattern(), text, presence);
}

bool hasThorns(QStringView text)
{
    return !ThornDetector::analyze(text).thorns.isEmpty();
}

// The rewrite's clause units (as Softener::clauseUnits gives them) are walked in order, but a clause
// whose marks rule out a dangling end is passed over before its punctuation is cut, since cutting only
// deletes; the original's units are only needed once a rewrite clause dangles.
bool brokenSentence(QStringView original, QStringView rewrite, const TextPresence& rewritePresence)
{
    if (!Softener::danglingEndingFilter().mayMatch(rewritePresence))
        return false;
    std::optional<QStringList> originalClauses;
    for (const QString& sentence : Softener::splitSentences(rewrite)) {
        for (const QString& raw : Softener::splitClauses(sentence)) {
            const TextPresence presence(raw);
            if (!Softener::danglingEndingFilter().mayMatch(presence))
                continue;
            const QString clause = Softener::trailingPunctuationRunFilter().replaceAll(Softener::trailingPunctuation(),
                                                                                       raw, u"", presence);
            if (clause.isEmpty() || !Softener::danglingEnding().matchesIn(clause))
                continue;
            if (!originalClauses)
                originalClauses = Softener::clauseUnits(original);
            const bool inOriginal = std::any_of(originalClauses->begin(), originalClauses->end(),
                                                [&](const QString& o) { return text::canonicallyEqual(o, clause); });
            if (!inOriginal)
                return true;
        }
    }
    return false;
}

} // namespace

namespace {

bool addsCriticism(QStringView original, QStringView rewrite, const TextPresence& rewritePresence)
{
    // Only an original whose sole hostility is its punctuation: the rewrite may not turn that into a demand.
    // The demands are looked for first: without one, the original's thorns do not matter.
    const QStringList demands = matchTexts(criticismPattern(), criticismPatternFilter(), rewrite, rewritePresence);
    if (demands.isEmpty())
        return false;
    const ThornAnalysis analysis = ThornDetector::analyze(original);
    if (analysis.thorns.isEmpty())
        return false;
    const bool onlyPunctuation = std::all_of(analysis.thorns.begin(), analysis.thorns.end(), [](const Thorn& thorn) {
        return thorn.kind == Thorn::Kind::harshPunctuation;
    });
    if (!onlyPunctuation)
        return false;
    return std::any_of(demands.begin(), demands.end(),
                       [&](const QString& demand) { return !original.contains(demand); });
}

} // namespace

bool addsCriticism(QStringView original, QStringView rewrite)
{
    return addsCriticism(original, rewrite, TextPresence::of(rewrite));
}

std::optional<Failure> check(QStringView original, QStringView rewrite, const QStringList& ignoredNames, bool strict)
{
    TextPresence originalPresence = TextPresence::of(original);
    const TextPresence rewritePresence = TextPresence::of(rewrite);
    const Facts originalFacts = extractFacts(original, originalPresence);
    const Facts rewriteFacts = extractFacts(rewrite, rewritePresence);

    // Names are blanked so that one containing 不, 没, 请 and the like never reads as a negation or obligation.
    QString blanked = original.toString();
    for (const QString& name : ignoredNames) {
        if (!name.isEmpty())
            blanked.replace(name, u"，"_s);
    }
    // Blanking only deletes and writes "，", so the original's marks plus that cover the blanked text.
    originalPresence.mark(u"，");
    const Facts blankedFacts = ignoredNames.isEmpty() ? originalFacts : extractFacts(blanked, originalPresence);

    if (const auto lost = lostFact(originalFacts, rewrite))
        return lost;
    if (blankedFacts.hasNegation && !negates(rewriteFacts, rewrite, rewritePresence))
        return Failure::lostNegation;
    if (strict && blankedFacts.hasObligation && !rewriteFacts.hasObligation)
        return Failure::lostObligation;
    if (ignoredNames.isEmpty()) {
        if (addsCriticism(original, rewrite, rewritePresence))
            return Failure::addedCriticism;
        if (brokenSentence(original, rewrite, rewritePresence))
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
    if (originalFacts.hasNegation) {
        const TextPresence joinedPresence = TextPresence::of(joined);
        if (!negates(extractFacts(joined, joinedPresence), joined, joinedPresence))
            return Failure::lostNegation;
    }
    if (hasThorns(joined))
        return Failure::residualThorns;
    return std::nullopt;
}

} // namespace wexora::FaithfulnessChecker
