#include "engine/RantConversion.h"
#include "support/Utf8.h"

#include "engine/RewriteService.h"
#include "engine/SoftenerMid.h"
#include "engine/ThornDetector.h"

#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace wexora {
namespace {

std::vector<std::string> names(const QList<RantIntent>& intents)
{
    std::vector<std::string> out;
    for (RantIntent i : intents)
        out.push_back(toString(i).toStdString());
    return out;
}

// A rewrite service that answers convertRant from a script and records what it was asked.
class ScriptedRantRewriter : public RewriteService {
public:
    struct Call {
        QString text;
        RantTone tone;
        QList<RantIntent> intents;
    };

    std::function<QString(const QString&)> reply = [](const QString&) { return u"好的"_s; };
    std::optional<RewriteServiceError> failure;
    std::vector<Call> calls;

    bool judgesAllMessages() const override { return false; }
    QCoro::Task<RewriteResult<MessageVerdict>> judge(QString, SoftenLevel) override
    {
        co_return std::unexpected(RewriteServiceError::unavailable);
    }
    QCoro::Task<RewriteResult<MessageVerdict>> rejudge(QString, SoftenLevel, FaithfulnessFailure) override
    {
        co_return std::unexpected(RewriteServiceError::unavailable);
    }
    QCoro::Task<RewriteResult<RewriteOutput>> rewrite(QString, SoftenLevel) override
    {
        co_return std::unexpected(RewriteServiceError::unavailable);
    }
    QCoro::Task<RewriteResult<QString>> convertRant(QString text, RantTone tone, QList<RantIntent> intents) override
    {
        calls.push_back({text, tone, intents});
        if (failure)
            co_return std::unexpected(*failure);
        co_return reply(text);
    }
    QCoro::Task<RewriteResult<CounterReply>> draftCounter(CounterRequest) override
    {
        co_return std::unexpected(RewriteServiceError::unavailable);
    }
    QCoro::Task<RewriteResult<OutgoingCheck>> checkOutgoing(QString) override
    {
        co_return std::unexpected(RewriteServiceError::unavailable);
    }
};

RewriteResult<RantConversion> viaService(ScriptedRantRewriter& service, const QString& rant, RantTone tone,
                                         std::optional<QStringList> maskedNames = std::nullopt)
{
    auto result = runTask(convertRantViaService(rant, tone, service, std::move(maskedNames)));
    if (!result)
        return std::unexpected(RewriteServiceError::timeout);
    return *result;
}

// ---- intents -------------------------------------------------------------------------------

struct IntentCase {
    QString rant;
    QList<RantIntent> expected;
};

TEST(RantConversionIntents, FoundInCueTableOrder)
{
    using enum RantIntent;
    const std::vector<IntentCase> cases{
        {u"我做不完，明天再说"_s, {refuse, delay}},
        {u"上周说好的周五之前交，现在又要改，人不够"_s, {object, needResources}},
        {u"烦死了"_s, {vent}},
        {u""_s, {vent}},
        {u"你到底要什么"_s, {clarify}},
        {u"改来改去，凭什么"_s, {object}},
        {u"不是我的锅"_s, {refuse}},
        {u"不是我的事"_s, {vent}},
        // The order of the text does not matter: intents follow the cue table.
        {u"到底要什么？人手呢，又改，来不及，不行"_s, {refuse, delay, object, needResources, clarify}},
    };
    for (const IntentCase& c : cases)
        EXPECT_EQ(names(RantConversion::detectIntents(c.rant)), names(c.expected)) << c.rant.toStdString();
}

TEST(RantConversionIntents, StanceLabelsOnePerIntentAndNoneForVent)
{
    using enum RantIntent;
    EXPECT_EQ(utf8(RantConversion::stanceLabels({refuse, delay})), utf8({u"不接受现在的要求"_s, u"需要更多时间"_s}));
    EXPECT_EQ(utf8(RantConversion::stanceLabels({object, needResources, clarify})),
              utf8({u"对反复修改有异议"_s, u"需要更多资源"_s, u"先把需求定下来"_s}));
    EXPECT_TRUE(RantConversion::stanceLabels({vent}).isEmpty());
}

TEST(RantConversionFacts, SituationFactsByPlainContainment)
{
    const std::vector<std::pair<QString, QStringList>> cases{
        {u"改来改去"_s, {u"需求调整过多次"_s}},
        {u"你之前说的不是这样"_s, {u"引用了之前的约定"_s}},
        {u"上周定的，方案反复改"_s, {u"需求调整过多次"_s, u"引用了之前的约定"_s}},
        {u"烦死了"_s, {}},
    };
    for (const auto& [rant, expected] : cases)
        EXPECT_EQ(utf8(RantConversion::detectFacts(rant)), utf8(expected)) << rant.toStdString();
}

TEST(RantConversionFacts, TimePointsSkipWhatAnEarlierPointCovers)
{
    EXPECT_EQ(utf8(RantConversion::timePoints(u"上周说好的周五之前交，现在又要改，人不够")), utf8({u"周五之前"_s}));
    EXPECT_EQ(utf8(RantConversion::timePoints(u"明天下午3点之前交不了，周五再说")),
              utf8({u"明天下午3点之前"_s, u"周五"_s}));
    EXPECT_TRUE(RantConversion::timePoints(u"烦死了").isEmpty());
}

TEST(RantConversionFacts, DroppedFactsNumbersMentionsThenTimePoints)
{
    struct Case {
        QString rant;
        QString text;
        QStringList dropped;
    };
    const std::vector<Case> cases{
        {u"周五之前交3份报告"_s, u"收到，我会尽快处理。"_s, {u"3"_s, u"周五之前"_s}},
        // The core of a time point is enough.
        {u"周五之前交3份报告"_s, u"周五交3份"_s, {}},
        {u"@李四 周五之前交3份报告"_s, u"收到"_s, {u"3"_s, u"@李四"_s, u"周五之前"_s}},
        // Duplicates of the rant stay duplicates.
        {u"3个人做3天"_s, u"收到"_s, {u"3"_s, u"3"_s}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8(RantConversion::findDroppedFacts(c.rant, c.text)), utf8(c.dropped)) << c.rant.toStdString();
}

// ---- local conversion ---------------------------------------------------------------------

struct ConvertCase {
    QString rant;
    RantTone tone;
    QString expected;
};

TEST(RantConversionConvert, EachToneShapeFromTheDetectedIntents)
{
    using enum RantTone;
    const std::vector<ConvertCase> cases{
        {u"我做不完，明天再说"_s, firm,
         u"关于这件事，我说一下我的看法。按现在的安排，这个要求我这边完成不了。需要再多一些时间。时间上（明天）我们再对一下。"_s},
        {u"我做不完，明天再说"_s, soft,
         u"收到，我理解您的要求。按现在的安排，我这边可能很难按时完成。需要再多一些时间。时间上（明天）我们再对一下。"_s},
        {u"我做不完，明天再说"_s, cooperative,
         u"收到，我会尽快处理。不过按现在的安排时间比较紧，想先确认一下优先级。时间上（明天）我们再对一下。"_s},
        {u"烦死了"_s, firm, u"收到，我整理一下，稍后回复您。"_s},
        {u"烦死了"_s, soft, u"收到，我整理一下，稍后回复您。"_s},
        {u"烦死了"_s, cooperative, u"收到，我整理一下，稍后回复您。"_s},
        {u"你到底要什么"_s, soft, u"收到，我理解您的要求。想先和您确认一下最终方向，可以吗？"_s},
        {u"你到底要什么"_s, cooperative, u"收到，我会尽快处理。建议先确认最终需求再继续，避免反复返工。"_s},
        // The fact line already says it, so the objection sentence is left out.
        {u"改来改去，凭什么"_s, firm, u"关于这件事，我说一下我的看法。目前需求调整过多次。"_s},
        {u"上周说好的周五之前交，现在又要改，人不够"_s, firm,
         u"关于这件事，我说一下我的看法。我们之前对时间有过约定，我想按那个约定来推进。另外需要补充一些人手或资源。对目前的安排我有一些不同意见。"_s},
        // Without refuse or delay the time points are not mentioned.
        {u"周五之前要我搞定？人手呢"_s, cooperative, u"收到，我会尽快处理。另外需要补充一些人手或资源。"_s},
        // Cooperative: the resources line comes before its own refuse sentence, and delay has none.
        {u"人不够，做不完，顺延吧"_s, cooperative,
         u"收到，我会尽快处理。另外需要补充一些人手或资源。不过按现在的安排时间比较紧，想先确认一下优先级。"_s},
        {u"下周再说，周五之前做不完"_s, firm,
         u"关于这件事，我说一下我的看法。按现在的安排，这个要求我这边完成不了。需要再多一些时间。时间上（周五之前、下周）我们再对一下。"_s},
    };
    for (const ConvertCase& c : cases) {
        EXPECT_EQ(RantConversion::convert(c.rant, c.tone, RantConversion::detectIntents(c.rant)).toStdString(),
                  c.expected.toStdString())
            << c.rant.toStdString() << " / " << toString(c.tone).toStdString();
    }
}

TEST(RantConversionConvert, EmptyIntentListGivesOpeningAndFactLinesOnly)
{
    EXPECT_EQ(RantConversion::convert(u"上周说好的，改来改去", RantTone::soft, {}).toStdString(),
              std::string("收到，我理解您的要求。目前需求调整过多次。我们之前对时间有过约定，我想按那个约定来推进。"));
    EXPECT_EQ(RantConversion::convert(u"烦死了", RantTone::firm, {}).toStdString(),
              std::string("关于这件事，我说一下我的看法。"));
}

TEST(RantConversionConvert, GivenIntentsAreUsedAsASet)
{
    using enum RantIntent;
    const QString rant = u"我做不完，明天再说"_s;
    const QString once = RantConversion::convert(rant, RantTone::firm, {refuse, delay});
    EXPECT_EQ(RantConversion::convert(rant, RantTone::firm, {delay, refuse, delay}), once);
    // vent beside a real intent is no vent-only rant.
    EXPECT_EQ(RantConversion::convert(rant, RantTone::firm, {vent, refuse, delay}), once);
    EXPECT_EQ(RantConversion::convert(rant, RantTone::firm, {vent, vent}), u"收到，我整理一下，稍后回复您。"_s);
}

TEST(RantConversionConvert, SampleRantGetsTheCannedTextOfItsTone)
{
    const QString sample = u"又是今天下班前？？方案改了八百遍了，需求一天一个样，你自己都没想清楚就别催我！"_s;
    const std::vector<std::pair<RantTone, QString>> canned{
        {RantTone::firm,
         u"关于这版方案：近期需求调整了多次，建议先确认最终需求再改，避免反复返工。今天下班前我先发需求确认清单给您。"_s},
        {RantTone::soft,
         u"收到。这版我会再优化。因为前期需求有过几次调整，想先和您对齐最终方向，今天下班前我整理一份确认清单发您，您看可以吗？"_s},
        {RantTone::cooperative,
         u"收到，今天下班前我会提交新的一版。前期需求有过几次调整，我会把调整点一并列出，方便您确认。"_s},
    };
    for (const auto& [tone, expected] : canned) {
        EXPECT_EQ(RantConversion::convert(sample, tone, {RantIntent::vent}), expected);
        EXPECT_EQ(RantConversion::convert(u"  \n"_s + sample + u"\n "_s, tone, {}), expected);
    }
    // A blank inside it makes it an ordinary rant for the rules.
    const QString split = u"又是今天下班前？？ 方案改了八百遍了，需求一天一个样，你自己都没想清楚就别催我！"_s;
    const QString ruled = RantConversion::convert(split, RantTone::firm, RantConversion::detectIntents(split));
    EXPECT_TRUE(ruled.startsWith(u"关于这件事，我说一下我的看法。目前需求调整过多次。"_s)) << ruled.toStdString();
}

// ---- usability and the outgoing check -----------------------------------------------------

TEST(RantConversionUsable, NeedsTextAndNoThorn)
{
    RantConversion c;
    c.text = u"需要再多一些时间。"_s;
    EXPECT_TRUE(RantConversion::isUsable(c));
    // hollow, caves and dropped facts do not enter into it.
    c.hollow = true;
    c.caves = true;
    c.droppedFacts = {u"3"_s};
    EXPECT_TRUE(RantConversion::isUsable(c));

    c.residualThorns = true;
    EXPECT_FALSE(RantConversion::isUsable(c));
    c.residualThorns = false;
    for (const QString& blank : {u""_s, u" \n\t"_s, u"\u3000"_s}) {
        c.text = blank;
        EXPECT_FALSE(RantConversion::isUsable(c));
    }
}

TEST(LocalOutgoingCheck, CleanTextIsTheEmptyCheck)
{
    EXPECT_EQ(localOutgoingCheck(u"好的，收到"), OutgoingCheck::empty());
    EXPECT_EQ(localOutgoingCheck(u""), OutgoingCheck::empty());
}

TEST(LocalOutgoingCheck, AnyThornIsHeavyWithFragmentsAndTheMidWording)
{
    const OutgoingCheck check = localOutgoingCheck(u"马上改！！");
    EXPECT_EQ(check.severity, OutgoingSeverity::heavy);
    EXPECT_EQ(utf8(check.fragments), utf8({u"！！"_s}));
    ASSERT_TRUE(check.suggestion.has_value());
    EXPECT_EQ(check.suggestion->toStdString(), std::string("尽快修改。"));

    const QString hostile = u"你是猪吗，明天必须交！！"_s;
    const OutgoingCheck heavy = localOutgoingCheck(hostile);
    const ThornAnalysis analysis = ThornDetector::analyze(hostile);
    EXPECT_EQ(heavy.severity, OutgoingSeverity::heavy);
    EXPECT_EQ(heavy.tags, analysis.tags);
    EXPECT_FALSE(heavy.tags.isEmpty());
    QStringList fragments;
    for (const Thorn& thorn : analysis.thorns)
        fragments.append(thorn.fragment);
    EXPECT_EQ(utf8(heavy.fragments), utf8(fragments));
    EXPECT_EQ(heavy.suggestion, Softener::softenMid(hostile));
}

// ---- through a service --------------------------------------------------------------------

TEST(ConvertRantViaService, FillsEveryFieldFromTheReply)
{
    ScriptedRantRewriter service;
    service.reply = [](const QString&) { return u"关于这版方案，周五前我先给第一版。"_s; };
    const QString rant = u"上周说好的周五之前交，现在又要改，人不够，3个人根本做不完"_s;

    const auto result = viaService(service, rant, RantTone::firm);
    ASSERT_TRUE(result.has_value());
    const RantConversion& c = *result;
    EXPECT_EQ(c.rant, rant);
    EXPECT_EQ(c.tone, RantTone::firm);
    EXPECT_EQ(c.text.toStdString(), std::string("关于这版方案，周五前我先给第一版。"));
    using enum RantIntent;
    EXPECT_EQ(names(c.intents), names({refuse, object, needResources}));
    EXPECT_EQ(utf8(c.stance), utf8({u"不接受现在的要求"_s, u"对反复修改有异议"_s, u"需要更多资源"_s}));
    EXPECT_EQ(utf8(c.facts), utf8({u"引用了之前的约定"_s}));
    EXPECT_FALSE(c.caves);
    EXPECT_FALSE(c.residualThorns);
    EXPECT_EQ(utf8(c.droppedFacts), utf8({u"3"_s}));
    EXPECT_FALSE(c.hollow);
    EXPECT_TRUE(RantConversion::isUsable(c));

    // Without names the rant goes out as typed, with the intents found in it.
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(service.calls[0].text, rant);
    EXPECT_EQ(service.calls[0].tone, RantTone::firm);
    EXPECT_EQ(names(service.calls[0].intents), names({refuse, object, needResources}));
}

TEST(ConvertRantViaService, PassesEveryServiceFailureOnUnchanged)
{
    for (RewriteServiceError error : allCases<RewriteServiceError>()) {
        ScriptedRantRewriter service;
        service.failure = error;
        const auto result = viaService(service, u"我做不完，明天再说"_s, RantTone::soft);
        ASSERT_FALSE(result.has_value()) << toString(error).toStdString();
        EXPECT_EQ(result.error(), error);
        EXPECT_EQ(service.calls.size(), 1u);
    }
}

TEST(ConvertRantViaService, HollowWhenLittleMoreThanAcknowledgements)
{
    struct Case {
        QString rant;
        QString reply;
        bool hollow;
    };
    const std::vector<Case> cases{
        {u"做不完"_s, u"收到，好的，谢谢！"_s, true},
        {u"做不完"_s, u"收到，明天给您"_s, false}, // four characters remain
        {u"做不完"_s, u"好的，明天"_s, true},
        {u"做不完"_s, u"我理解您的心情，我会尽快处理。"_s, true},
        // A rant that only vents may be answered by acknowledgements.
        {u"烦死了"_s, u"收到，好的，谢谢！"_s, false},
    };
    for (const Case& c : cases) {
        ScriptedRantRewriter service;
        service.reply = [&c](const QString&) { return c.reply; };
        const auto result = viaService(service, c.rant, RantTone::firm);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->hollow, c.hollow) << c.reply.toStdString();
    }
}

TEST(ConvertRantViaService, CavesOnlyInTheCooperativeTone)
{
    struct Case {
        QString rant;
        RantTone tone;
        bool caves;
    };
    const std::vector<Case> cases{
        {u"下周再说"_s, RantTone::cooperative, true},     // delay
        {u"这个我做不完"_s, RantTone::cooperative, true}, // refuse
        {u"又要改"_s, RantTone::cooperative, false},      // object alone
        {u"又要改，别催"_s, RantTone::cooperative, true}, // 别催 gives way too
        {u"下周再说，做不完"_s, RantTone::firm, false},   {u"下周再说，做不完"_s, RantTone::soft, false},
    };
    for (const Case& c : cases) {
        ScriptedRantRewriter service;
        const auto result = viaService(service, c.rant, c.tone);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->caves, c.caves) << c.rant.toStdString() << " / " << toString(c.tone).toStdString();
    }
}

TEST(ConvertRantViaService, ThornInTheReplyMakesItUnusable)
{
    ScriptedRantRewriter service;
    service.reply = [](const QString&) { return u"需要再多一些时间！！"_s; };
    const auto result = viaService(service, u"明天再说"_s, RantTone::firm);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->residualThorns);
    EXPECT_FALSE(RantConversion::isUsable(*result));
}

TEST(ConvertRantViaService, MasksNamesAndRestoresTheLongestPlaceholderFirst)
{
    // Eleven mentions of equal length are numbered in order: @P1 is a prefix of @P10 and @P11.
    const QStringList people{u"@甲一"_s, u"@甲二"_s, u"@甲三"_s, u"@甲四"_s, u"@甲五"_s, u"@甲六"_s,
                             u"@甲七"_s, u"@甲八"_s, u"@甲九"_s, u"@甲十"_s, u"@乙一"_s};
    const QString rant = people.join(u' ') + u" 王不行又要改"_s;

    ScriptedRantRewriter service;
    service.reply = [](const QString&) { return u"请@P10、@P1和〔P12〕一起看，@P11也看一下"_s; };
    const auto result = viaService(service, rant, RantTone::firm, QStringList{u"王不行"_s});
    ASSERT_TRUE(result.has_value());

    ASSERT_EQ(service.calls.size(), 1u);
    const QString sent = service.calls[0].text;
    for (const QString& person : people)
        EXPECT_FALSE(sent.contains(person)) << sent.toStdString();
    EXPECT_FALSE(sent.contains(u"王不行"_s)) << sent.toStdString();
    EXPECT_TRUE(sent.startsWith(u"@P1 @P2 "_s)) << sent.toStdString();
    // Intents come from the rant as typed: the masked name held the refuse cue.
    using enum RantIntent;
    EXPECT_EQ(names(service.calls[0].intents), names({refuse, object}));
    EXPECT_EQ(names(result->intents), names({refuse, object}));

    EXPECT_EQ(result->text.toStdString(), std::string("请@甲十、@甲一和王不行一起看，@乙一也看一下"));
    EXPECT_EQ(result->rant, rant);
}

TEST(ConvertRantViaService, EmptyNameListStillMasksMentions)
{
    ScriptedRantRewriter service;
    service.reply = [](const QString& masked) { return u"收到，"_s + masked; };
    const auto result = viaService(service, u"@张三 这个做不完"_s, RantTone::soft, QStringList{});
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(service.calls[0].text.toStdString(), std::string("@P1 这个做不完"));
    EXPECT_EQ(result->text.toStdString(), std::string("收到，@张三 这个做不完"));
    EXPECT_TRUE(result->droppedFacts.isEmpty());
}

TEST(ConvertRantViaService, WithoutNamesPlaceholdersInTheReplyStayAsTheyAre)
{
    ScriptedRantRewriter service;
    service.reply = [](const QString&) { return u"收到，@P1"_s; };
    const auto result = viaService(service, u"@张三 这个做不完"_s, RantTone::soft);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(service.calls[0].text.toStdString(), std::string("@张三 这个做不完"));
    EXPECT_EQ(result->text.toStdString(), std::string("收到，@P1"));
    EXPECT_EQ(utf8(result->droppedFacts), utf8({u"@张三"_s}));
}

} // namespace
} // namespace wexora
