#include "engine/SoftenerMid.h"

#include "base/TextUnits.h"
#include "engine/FactExtraction.h"
#include "engine/FaithfulnessChecker.h"
#include "engine/SoftenerLexicons.h"
#include "engine/SoftenerLight.h"
#include "engine/SoftenerTextUnits.h"
#include "engine/ThornDetector.h"

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace wexora::Softener {

namespace {

bool hasFactLists(const FaithfulnessChecker::Facts& facts)
{
    return !facts.numbers.isEmpty() || !facts.deadlines.isEmpty() || !facts.dateWords.isEmpty() ||
           !facts.mentions.isEmpty();
}

QString requestForm(QStringView light)
{
    return ensureFinalPunctuation(applyRules(commandRules(), light));
}

// `presence` covers the text.
std::optional<QString> firstWorkNoun(QStringView text, const TextPresence& presence)
{
    if (!workNounsFilter().mayMatch(presence))
        return std::nullopt;
    if (const auto match = workNouns().firstMatch(text))
        return match->captured(text).toString();
    return std::nullopt;
}

// Trims "，", "。", "？", "！", "、" and spaces at both ends.
QString trimPointEdges(QStringView text)
{
    return text::trimmedCharacters(text, u"，。？！、 ");
}

void appendNew(QStringList& points, const QString& point)
{
    const bool present =
        std::any_of(points.begin(), points.end(), [&](const QString& p) { return text::canonicallyEqual(p, point); });
    if (!present)
        points.append(point);
}

} // namespace

QString midFallback()
{
    return u"对方对目前的进展不太满意。"_s;
}

QString softenMid(QStringView text)
{
    QStringList output;
    std::optional<QString> topic;

    for (const QString& sentence : splitSentences(text)) {
        // Clauses are cut from the sentence, so its marks cover them too.
        const TextPresence presence = TextPresence::of(sentence);
        const ThornAnalysis analysis = ThornDetector::analyze(sentence);
        const FaithfulnessChecker::Facts facts = FaithfulnessChecker::extractFacts(sentence, presence);
        const bool request = requestWordsFilter().matchesIn(requestWords(), sentence, presence);
        const bool hasFacts = hasFactLists(facts);
        const QString light = softenLight(sentence);
        const bool omitted = light == omittedNotice();

        // The light level kept nothing, so the request or facts only lived inside the hostility
        // (「给我滚」): say nothing for this sentence.
        if (omitted && (request || hasFacts))
            continue;
        const bool hostile = std::any_of(analysis.thorns.begin(), analysis.thorns.end(),
                                         [](const Thorn& t) { return t.kind != Thorn::Kind::harshPunctuation; });
        if (!hostile || request || hasFacts) {
            output.append(requestForm(light));
            continue;
        }

        bool scoldingOnly = omitted;
        if (!omitted) {
            if (hasHostileThorn(light)) {
                output.append(light);
                continue;
            }
            const TextPresence lightPresence = TextPresence::of(light);
            if (requestWordsFilter().matchesIn(requestWords(), light, lightPresence) ||
                FaithfulnessChecker::extractFacts(light, lightPresence).hasNegation) {
                output.append(requestForm(light));
                continue;
            }
        }

        QStringList clauses = splitClauses(sentence);
        for (QString& clause : clauses)
            clause = trailingCommasFilter().replaceAll(trailingCommas(), clause, u"", presence);

        QStringList neutral;
        std::optional<QString> firstHostileNoun;
        for (const QString& clause : std::as_const(clauses)) {
            if (clause.isEmpty())
                continue;
            if (!hasHostileThorn(clause)) {
                neutral.append(clause);
            } else if (!firstHostileNoun) {
                firstHostileNoun = firstWorkNoun(clause, presence);
            }
        }
        std::optional<QString> neutralLight;
        if (!neutral.isEmpty())
            neutralLight = softenLight(neutral.join(u"，"_s));

        if (firstHostileNoun) {
            topic = firstHostileNoun;
        } else if (neutralLight) {
            const TextPresence neutralPresence = TextPresence::of(*neutralLight);
            if (bareTopicFilter().matchesIn(bareTopic(), *neutralLight, neutralPresence)) {
                // The neutral part only names the thing (「这个方案」): the topic sentence says it.
                topic = firstWorkNoun(*neutralLight, neutralPresence);
                continue;
            }
        }

        const bool pressing = std::any_of(analysis.thorns.begin(), analysis.thorns.end(), [](const Thorn& t) {
            return t.kind == Thorn::Kind::impatience || t.kind == Thorn::Kind::threat;
        });
        if (pressing) {
            if (!scoldingOnly)
                output.append(requestForm(light));
            continue;
        }
        if (!neutralLight || *neutralLight == omittedNotice())
            continue;
        output.append(requestForm(*neutralLight));
    }

    if (topic) {
        const bool countable = *topic == u"版本" || *topic == u"进度" || *topic == u"数据";
        output.prepend((countable ? u"这个"_s : u"这版"_s) + *topic + u"需要调整。"_s);
    }
    const QString result = output.join(QString());
    return result.isEmpty() ? midFallback() : result;
}

QStringList extractPoints(QStringView text)
{
    const FaithfulnessChecker::Facts all = FaithfulnessChecker::extractFacts(text);
    QStringList points;

    for (const QString& sentence : splitSentences(text)) {
        const TextPresence presence = TextPresence::of(sentence);
        if (!requestWordsFilter().matchesIn(requestWords(), sentence, presence))
            continue;
        const QString light = softenLight(sentence);
        if (light == omittedNotice())
            continue;
        const QString trimmed = trimPointEdges(light);

        // Only deletions from the light text follow, so its marks cover them.
        const TextPresence lightPresence = TextPresence::of(light);
        QString t = light;
        for (const QString& deadline : FaithfulnessChecker::extractFacts(sentence, presence).deadlines)
            t.replace(deadline, QString());
        t = leadingPunctuationFilter().replaceAll(leadingPunctuation(), t, u"", lightPresence);
        t = leadingImperativesFilter().replaceAll(leadingImperatives(), t, u"", lightPresence);
        const QString stripped = trimPointEdges(t);

        const QStringList strippedClauses = splitClauses(stripped);
        const QString first = strippedClauses.isEmpty() ? QString() : strippedClauses.first();
        // A bare verb such as 「改」 says too little: keep the fuller light text then.
        const QString candidate = text::scalarCount(removeCommas(first)) >= 2 ? stripped : trimmed;
        if (candidate.size() >= 2 && candidate.size() <= 16 && candidate != u"给我")
            appendNew(points, candidate);
    }
    for (const QString& deadline : all.deadlines)
        appendNew(points, u"截止："_s + deadline);
    for (const QString& mention : all.mentions)
        appendNew(points, u"涉及 "_s + mention);
    return points;
}

RewriteOutput pointsOutput(QStringView text, const QStringList& points)
{
    // The mid text is worked out once, whichever of the two tries needs it first.
    std::optional<QString> midText;
    const auto midOnce = [&]() -> const QString& {
        if (!midText)
            midText = softenMid(text);
        return *midText;
    };
    const QStringList first = points.isEmpty() ? QStringList{midOnce()} : points;
    if (!FaithfulnessChecker::checkPoints(text, first))
        return RewriteOutput{std::nullopt, first};
    const QString mid = midOnce();
    if (!FaithfulnessChecker::checkPoints(text, {mid}))
        return RewriteOutput{std::nullopt, {mid}};
    return RewriteOutput{mid, {}};
}

} // namespace wexora::Softener
