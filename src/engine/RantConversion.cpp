#include "engine/RantConversion.h"

#include "base/TextUnits.h"
#include "engine/FactExtraction.h"
#include "engine/MessageFingerprint.h"
#include "engine/NameMasking.h"
#include "engine/SoftenerMid.h"
#include "engine/ThornDetector.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace wexora {

namespace {

QString normalizedWords(QStringView text)
{
    return splitWords(text).join(u' ');
}

bool containsIntent(const QList<RantIntent>& intents, RantIntent intent)
{
    return intents.contains(intent);
}

bool isOnlyVent(const QList<RantIntent>& intents)
{
    return !intents.isEmpty() &&
           std::all_of(intents.cbegin(), intents.cend(), [](RantIntent i) { return i == RantIntent::vent; });
}

QString cannedConversion(RantTone tone)
{
    switch (tone) {
    case RantTone::firm:
        return u"关于这版方案：近期需求调整了多次，建议先确认最终需求再改，避免反复返工。今天下班前我先发需求确认清单给您。"_s;
    case RantTone::soft:
        return u"收到。这版我会再优化。因为前期需求有过几次调整，想先和您对齐最终方向，今天下班前我整理一份确认清单发您，您看可以吗？"_s;
    case RantTone::cooperative:
        return u"收到，今天下班前我会提交新的一版。前期需求有过几次调整，我会把调整点一并列出，方便您确认。"_s;
    }
    return {};
}

QString clarifySentence(RantTone tone)
{
    if (tone == RantTone::soft)
        return u"想先和您确认一下最终方向，可以吗？"_s;
    return u"建议先确认最终需求再继续，避免反复返工。"_s;
}

QString refuseSentence(RantTone tone)
{
    switch (tone) {
    case RantTone::firm:
        return u"按现在的安排，这个要求我这边完成不了。"_s;
    case RantTone::soft:
        return u"按现在的安排，我这边可能很难按时完成。"_s;
    case RantTone::cooperative:
        return u"不过按现在的安排时间比较紧，想先确认一下优先级。"_s;
    }
    return {};
}

const QString& manyChangesFact()
{
    static const QString value = u"需求调整过多次"_s;
    return value;
}

const QString& earlierAgreementFact()
{
    static const QString value = u"引用了之前的约定"_s;
    return value;
}

} // namespace

const std::vector<RantConversion::IntentCue>& RantConversion::intentCues()
{
    static const std::vector<IntentCue> cues{
        {requireRegex(
             u"不干|不做|交不了|做不了|干不了|弄不了|搞不了|不可能|没法|办不到|不接|拒绝|别催|做不完|搞不定|不行|不加班|不背锅|不是我的(?:问题|锅)"),
         RantIntent::refuse},
        {requireRegex(u"来不及|晚点|推迟|改天|延期|缓一缓|明天再|下周再|最早|往后推|顺延"), RantIntent::delay},
        {requireRegex(u"八百遍|一天一个样|反复|又改|又要改|凭什么|不合理|朝令夕改|改来改去|第几次|多少次|一改再改"),
         RantIntent::object},
        {requireRegex(u"人手|没人|资源不够|人不够|帮忙|加人|预算"), RantIntent::needResources},
        {requireRegex(u"没想清楚|想清楚|说清楚|到底要|什么意思|定下来|确认一下|需求不明确|书面|邮件确认|写下来|先确认"),
         RantIntent::clarify},
    };
    return cues;
}

const Regex& RantConversion::hollowPhrases()
{
    static const Regex pattern = requireRegex(
        uR"(收到了?|好的|明白了?|了解了?|没问题|我理解您?的?(?:要求|意思|心情)?|我会尽快处理|尽快处理|辛苦了?|谢谢|感谢|我整理一下|稍后回复您?|您看可以吗|[，,。！？!?、\s])");
    return pattern;
}

const QString& RantConversion::sampleRant()
{
    static const QString value =
        normalizedWords(u"又是今天下班前？？方案改了八百遍了，需求一天一个样，你自己都没想清楚就别催我！");
    return value;
}

QString RantConversion::opening(RantTone tone)
{
    switch (tone) {
    case RantTone::firm:
        return u"关于这件事，我说一下我的看法。"_s;
    case RantTone::soft:
        return u"收到，我理解您的要求。"_s;
    case RantTone::cooperative:
        return u"收到，我会尽快处理。"_s;
    }
    return {};
}

QString RantConversion::ventOnlyMessage()
{
    return u"收到，我整理一下，稍后回复您。"_s;
}

QList<RantIntent> RantConversion::detectIntents(QStringView rant)
{
    QList<RantIntent> intents;
    for (const IntentCue& cue : intentCues()) {
        if (cue.pattern.matchesIn(rant))
            intents.append(cue.intent);
    }
    if (intents.isEmpty())
        intents.append(RantIntent::vent);
    return intents;
}

QStringList RantConversion::stanceLabels(const QList<RantIntent>& intents)
{
    QStringList labels;
    for (RantIntent intent : intents) {
        switch (intent) {
        case RantIntent::refuse:
            labels.append(u"不接受现在的要求"_s);
            break;
        case RantIntent::delay:
            labels.append(u"需要更多时间"_s);
            break;
        case RantIntent::object:
            labels.append(u"对反复修改有异议"_s);
            break;
        case RantIntent::needResources:
            labels.append(u"需要更多资源"_s);
            break;
        case RantIntent::clarify:
            labels.append(u"先把需求定下来"_s);
            break;
        case RantIntent::vent:
            break;
        }
    }
    return labels;
}

QStringList RantConversion::detectFacts(QStringView rant)
{
    QStringList facts;
    const auto containsAny = [rant](std::initializer_list<QStringView> needles) {
        return std::any_of(needles.begin(), needles.end(), [rant](QStringView n) { return rant.contains(n); });
    };
    if (containsAny({u"八百遍", u"一天一个样", u"反复", u"改来改去"}))
        facts.append(manyChangesFact());
    if (containsAny({u"上周", u"之前说", u"自己说"}))
        facts.append(earlierAgreementFact());
    return facts;
}

QStringList RantConversion::timePoints(QStringView rant)
{
    const FaithfulnessChecker::Facts facts = FaithfulnessChecker::extractFacts(rant);
    QStringList points;
    const auto consider = [&points](const QString& candidate) {
        const bool covered = std::any_of(points.cbegin(), points.cend(),
                                         [&candidate](const QString& taken) { return taken.contains(candidate); });
        if (!covered)
            points.append(candidate);
    };
    for (const QString& deadline : facts.deadlines)
        consider(deadline);
    for (const QString& word : facts.dateWords)
        consider(word);
    return points;
}

QString RantConversion::convert(QStringView rant, RantTone tone, const QList<RantIntent>& intents)
{
    // The demonstration rant has hand-written answers; blanks around it do not matter, inside it they do.
    if (text::canonicallyEqual(normalizedWords(rant), sampleRant()))
        return cannedConversion(tone);

    if (isOnlyVent(intents))
        return ventOnlyMessage();

    const QStringList facts = detectFacts(rant);
    const bool manyChanges = facts.contains(manyChangesFact());
    const auto has = [&intents](RantIntent intent) { return containsIntent(intents, intent); };
    const bool cooperative = tone == RantTone::cooperative;

    QString message = opening(tone);
    if (manyChanges)
        message += u"目前需求调整过多次。"_s;
    if (facts.contains(earlierAgreementFact()))
        message += u"我们之前对时间有过约定，我想按那个约定来推进。"_s;
    if (has(RantIntent::clarify))
        message += clarifySentence(tone);
    if (has(RantIntent::refuse) && !cooperative)
        message += refuseSentence(tone);
    if (has(RantIntent::delay) && !cooperative)
        message += u"需要再多一些时间。"_s;
    if (has(RantIntent::needResources))
        message += u"另外需要补充一些人手或资源。"_s;
    if (cooperative && has(RantIntent::refuse))
        message += refuseSentence(tone);
    if (has(RantIntent::refuse) || has(RantIntent::delay)) {
        const QStringList points = timePoints(rant);
        if (!points.isEmpty())
            message += u"时间上（"_s + points.join(u"、"_s) + u"）我们再对一下。"_s;
    }
    // The fact line already says the changes are too many; an objection on top would repeat it.
    if (has(RantIntent::object) && !manyChanges)
        message += u"对目前的安排我有一些不同意见。"_s;
    return message;
}

QStringList RantConversion::findDroppedFacts(QStringView rant, QStringView text)
{
    const FaithfulnessChecker::Facts facts = FaithfulnessChecker::extractFacts(rant);
    QStringList dropped;
    for (const QString& number : facts.numbers) {
        if (!text.contains(number))
            dropped.append(number);
    }
    for (const QString& mention : facts.mentions) {
        if (!text.contains(mention))
            dropped.append(mention);
    }
    // A time point is kept when its core survives: 「周五」 keeps 「周五之前」.
    for (const QString& point : timePoints(rant)) {
        if (!text.contains(FaithfulnessChecker::deadlineCore(point)))
            dropped.append(point);
    }
    return dropped;
}

bool RantConversion::isUsable(const RantConversion& conversion)
{
    return !conversion.residualThorns && !text::isBlank(conversion.text);
}

QCoro::Task<RewriteResult<RantConversion>> convertRantViaService(QString rant, RantTone tone, RewriteService& service,
                                                                 std::optional<QStringList> names)
{
    // Intents come from the rant as typed, so a name that happens to hold a cue still counts.
    const QList<RantIntent> intents = RantConversion::detectIntents(rant);

    MaskMap map;
    const QString masked = names ? maskNames(rant, *names, map) : rant;

    RewriteResult<QString> reply = co_await service.convertRant(masked, tone, intents);
    if (!reply)
        co_return std::unexpected(reply.error());

    RantConversion conversion;
    conversion.rant = rant;
    conversion.tone = tone;
    conversion.text = restoreNames(*reply, map);
    conversion.intents = intents;
    conversion.stance = RantConversion::stanceLabels(intents);
    conversion.facts = RantConversion::detectFacts(rant);
    conversion.caves =
        tone == RantTone::cooperative &&
        (intents.contains(RantIntent::refuse) || intents.contains(RantIntent::delay) || rant.contains(u"别催"_s));
    conversion.residualThorns = !ThornDetector::analyze(conversion.text).thorns.isEmpty();
    conversion.droppedFacts = RantConversion::findDroppedFacts(rant, conversion.text);
    const bool ventOnly = intents.size() == 1 && intents.front() == RantIntent::vent;
    conversion.hollow =
        !ventOnly && text::characterCount(RantConversion::hollowPhrases().replaceAll(conversion.text, u"")) < 4;
    co_return conversion;
}

OutgoingCheck localOutgoingCheck(QStringView text)
{
    const ThornAnalysis analysis = ThornDetector::analyze(text);
    if (analysis.thorns.isEmpty())
        return OutgoingCheck::empty();
    OutgoingCheck check;
    check.severity = OutgoingSeverity::heavy;
    check.tags = analysis.tags;
    for (const Thorn& thorn : analysis.thorns)
        check.fragments.append(thorn.fragment);
    check.suggestion = Softener::softenMid(text);
    return check;
}

} // namespace wexora
