#include "engine/SoftenerLight.h"

#include "base/TextUnits.h"
#include "engine/FactExtraction.h"
#include "engine/SoftenerLexicons.h"
#include "engine/SoftenerTextUnits.h"
#include "engine/ThornDetector.h"

#include <QtCore/QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace wexora::Softener {

namespace {

bool isHostile(const Thorn& thorn)
{
    return thorn.kind != Thorn::Kind::harshPunctuation;
}

// Numbers, deadlines, dates, mentions, a negation or a request: information a reader acts on.
// `presence` covers the text.
bool carriesInformation(QStringView text, const TextPresence& presence)
{
    const FaithfulnessChecker::Facts facts = FaithfulnessChecker::extractFacts(text, presence);
    return !facts.numbers.isEmpty() || !facts.deadlines.isEmpty() || !facts.dateWords.isEmpty() ||
           !facts.mentions.isEmpty() || facts.hasNegation ||
           requestWordsFilter().matchesIn(requestWords(), text, presence);
}

bool carriesInformation(QStringView text)
{
    return carriesInformation(text, TextPresence::of(text));
}

// The text with its trailing separators, punctuation and blanks split off. With no unit such a run
// could hold, the expression's only match is the empty one at the end.
std::pair<QString, QString> splitTrailingPunctuation(const QString& text, const TextPresence& presence)
{
    if (!trailingPunctuationRunFilter().mayMatch(presence))
        return {text, text.mid(text.size())};
    const auto match = trailingPunctuation().firstMatch(text);
    const qsizetype cut = match ? match->start() : text.size();
    return {text.left(cut), text.mid(cut)};
}

bool endsSentence(const QString& text)
{
    static const QStringList marks{u"。"_s, u"？"_s, u"！"_s, u"；"_s, u"："_s, u":"_s, u";"_s, u"!"_s, u"?"_s};
    return marks.contains(text::suffixCharacters(text, 1));
}

// Each pass only deletes, so the marks of the text cover every pass and the reduced expressions are
// taken once.
QString stripInsultFrame(QStringView text, const TextPresence& presence)
{
    const std::optional<Regex> leading = leadingInsultFor(presence);
    const std::optional<Regex> trailing = trailingInsultFor(presence);
    const bool edges = edgeSeparatorsFilter().mayMatch(presence);
    QString current = text.toString();
    while (true) {
        QString next = leading ? leading->replaceAll(current, u"") : current;
        if (trailing)
            next = trailing->replaceAll(next, u"");
        if (edges)
            next = edgeSeparators().replaceAll(next, u"");
        // Every pass that goes on has removed something, so this ends.
        if (next == current || next.isEmpty())
            return next;
        current = std::move(next);
    }
}

bool isFragment(QStringView clause, const TextPresence& presence)
{
    return text::scalarCount(clause) <= 1 || danglingEndingFilter().matchesIn(danglingEnding(), clause, presence) ||
           danglingParticleFilter().matchesIn(danglingParticle(), clause, presence) ||
           leadingParticleFilter().matchesIn(leadingParticle(), clause, presence);
}

// Puts the allow-listed units back; lone surrogates left over become U+FFFD.
QString unmask(QStringView masked, QStringView saved)
{
    QString units;
    units.reserve(masked.size());
    for (QChar unit : masked) {
        const char16_t u = unit.unicode();
        if (u >= ThornDetector::kMaskBase && u <= ThornDetector::kMaskLast &&
            u - ThornDetector::kMaskBase < saved.size())
            units += saved[u - ThornDetector::kMaskBase];
        else
            units += unit;
    }
    QString out;
    out.reserve(units.size());
    for (qsizetype i = 0; i < units.size(); ++i) {
        const QChar unit = units[i];
        if (unit.isHighSurrogate() && i + 1 < units.size() && units[i + 1].isLowSurrogate()) {
            out += unit;
            out += units[++i];
        } else if (unit.isSurrogate()) {
            out += QChar(QChar::ReplacementCharacter);
        } else {
            out += unit;
        }
    }
    return out;
}

} // namespace

QString omittedNotice()
{
    return u"（对方语气比较冲，内容已省略）"_s;
}

bool hasHostileThorn(QStringView text)
{
    const ThornAnalysis analysis = ThornDetector::analyze(text);
    return std::any_of(analysis.thorns.begin(), analysis.thorns.end(), isHostile);
}

QString stripInsultFrame(QStringView text)
{
    return stripInsultFrame(text, TextPresence::of(text));
}

bool isFragment(QStringView clause)
{
    return isFragment(clause, TextPresence::of(clause));
}

std::optional<QString> softenClause(QStringView clause)
{
    if (!hasHostileThorn(clause))
        return clause.toString();

    // Every text below is cut from the rewritten clause, so its marks cover them all.
    TextPresence presence = TextPresence::of(clause);
    const QString rewritten = applyRules(phraseRules(), clause, presence);
    const auto [core, tail] = splitTrailingPunctuation(rewritten, presence);

    // Dropped unless what is left once the insults are gone still carries information; then the
    // clause stays exactly as it came, since its information outweighs its hostility.
    const auto dropTest = [&]() -> std::optional<QString> {
        const std::optional<Regex> insults = insultWordsFor(presence);
        const QString bare = insults ? insults->replaceAll(core, u"") : core;
        if (carriesInformation(bare, presence))
            return clause.toString();
        return std::nullopt;
    };
    const auto candidateTest = [&](const QString& candidate) -> std::optional<QString> {
        if (isFragment(candidate, presence))
            return dropTest();
        if (carriesInformation(candidate, presence))
            return candidate + tail;
        return dropTest();
    };

    const ThornAnalysis analysis = ThornDetector::analyze(rewritten);
    const bool allPunctuation = std::none_of(analysis.thorns.begin(), analysis.thorns.end(), isHostile);
    const bool threat = std::any_of(analysis.thorns.begin(), analysis.thorns.end(),
                                    [](const Thorn& t) { return t.kind == Thorn::Kind::threat; });
    if (threat || allPunctuation) {
        if (hasHostileThorn(core))
            return dropTest();
        if (!allPunctuation)
            return candidateTest(core);
        if (text::scalarCount(core) > 1 && !danglingEndingFilter().matchesIn(danglingEnding(), core, presence))
            return core + tail;
        return dropTest();
    }

    const QString stripped = stripInsultFrame(core, presence);
    if (hasHostileThorn(stripped))
        return dropTest();
    return candidateTest(stripped);
}

QString softenSentence(QStringView sentence)
{
    // Without the comma, 「不改完，就别来了」 reaches the phrase rules as one clause.
    const QString s = hasHostileThorn(sentence)
                          ? threatCommaFilter().replaceAll(threatComma(), sentence, u"$1", TextPresence::of(sentence))
                          : sentence.toString();

    const QStringList clauses = splitClauses(s);
    QStringList output;
    bool previousKept = false;
    bool lastKept = false;
    for (qsizetype i = 0; i < clauses.size(); ++i) {
        if (const auto softened = softenClause(clauses[i])) {
            output.append(*softened);
            previousKept = true;
            if (i == clauses.size() - 1)
                lastKept = true;
            continue;
        }
        // A condition or cause whose consequence was dropped would dangle: drop it too, unless it
        // carries information, in which case the sentence stays as it was.
        if (previousKept &&
            conditionalClauseFilter().matchesIn(conditionalClause(), output.last(), TextPresence::of(output.last()))) {
            if (carriesInformation(output.last()))
                return s;
            output.removeLast();
        }
        previousKept = false;
    }

    const QString kept = output.join(QString());
    TextPresence presence = TextPresence::of(kept);
    const QString joined = applyRules(punctuationRules(), kept, presence);
    if (joined.isEmpty() || punctuationOnlyFilter().matchesIn(punctuationOnly(), joined, presence))
        return {};
    if (lastKept)
        return joined;
    return trailingSeparatorsFilter().replaceAll(trailingSeparators(), joined, u"", presence) + u"。"_s;
}

QString softenLight(QStringView text)
{
    const ThornDetector::Masked masked = ThornDetector::maskAllowListed(text);

    QStringList results;
    for (const QString& sentence : splitSentences(masked.text)) {
        QString softened = softenSentence(sentence);
        if (!softened.isEmpty())
            results.append(std::move(softened));
    }
    for (qsizetype i = 0; i + 1 < results.size(); ++i) {
        if (!endsSentence(results[i]))
            results[i] += u"。"_s;
    }

    const QString joined = results.join(QString());
    TextPresence presence = TextPresence::of(joined);
    QString softened = applyRules({}, joined, presence);
    if (softened.isEmpty())
        return omittedNotice();
    softened = trailingCommasFilter().replaceAll(trailingCommas(), softened, u"。", presence);
    if (masked.saved.isEmpty())
        return softened;
    return unmask(softened, masked.saved);
}

} // namespace wexora::Softener
