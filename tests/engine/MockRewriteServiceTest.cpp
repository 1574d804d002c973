#include "engine/MockRewriteService.h"
#include "engine/CounterRules.h"
#include "engine/RantConversion.h"
#include "engine/Softener.h"
#include "engine/ThornDetector.h"

#include "support/RunTask.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

using namespace Qt::StringLiterals;

const QString kCannedSample = u"这是什么破方案？？做了一周就这？今天下班前必须重新给我一版！"_s;
const QString kSampleLight = u"这是什么方案？做了一周就这样？今天下班前必须重新给我一版。"_s;
const QString kSampleMid = u"这版方案需要重做，请在今天下班前提交新的一版。"_s;
const QStringList kSamplePoints{u"重做方案"_s, u"截止：今天下班前"_s};
const QString kSecondSample = u"别跟我解释，我只看结果。"_s;
const QString kSecondMid = u"不用解释，希望直接看到结果。"_s;
// Thorny, but not one of the samples.
const QString kCannedThorny = u"你们脑子进水了吗？？周五前把报告改完"_s;

template <typename T>
T run(QCoro::Task<T> task)
{
    auto result = runTask(std::move(task));
    EXPECT_TRUE(result.has_value());
    return result.value_or(T{});
}

TEST(MockRewriteService, JudgesOnlyWhatTheScanFindsThorny)
{
    EXPECT_FALSE(MockRewriteService().judgesAllMessages());
    EXPECT_FALSE(MockRewriteService(true).judgesAllMessages());
}

TEST(MockRewriteService, CannedSamples)
{
    struct Case {
        QString text;
        SoftenLevel level;
        RewriteOutput expected;
    };
    const Case cases[] = {
        {kCannedSample, SoftenLevel::light, {kSampleLight, kSamplePoints}},
        {kCannedSample, SoftenLevel::mid, {kSampleMid, kSamplePoints}},
        {kCannedSample, SoftenLevel::points, {std::nullopt, kSamplePoints}},
        // Surrounding blanks and line breaks are normalised away.
        {u"  "_s + kSecondSample + u"\n"_s, SoftenLevel::light, {u"不用解释，我只看结果。"_s, {}}},
        {u"  "_s + kSecondSample + u"\n"_s, SoftenLevel::mid, {kSecondMid, {}}},
        // No canned points: the mid text stands as the single point.
        {u"  "_s + kSecondSample + u"\n"_s, SoftenLevel::points, {std::nullopt, {kSecondMid}}},
    };
    MockRewriteService service;
    for (const Case& c : cases) {
        EXPECT_EQ(run(service.rewrite(c.text, c.level)), RewriteResult<RewriteOutput>(c.expected))
            << c.text.toStdString() << " at " << toString(c.level).toStdString();
    }
}

TEST(MockRewriteService, InnerBlankMissesTheTable)
{
    // Normalisation keeps one blank between words, so an inner blank or line break is a different text.
    for (const QString& spaced : {u"别跟我 解释，我只看结果。"_s, u"别跟我\n解释，我只看结果。"_s}) {
        const RewriteOutput output = MockRewriteService::ruleBasedRewrite(spaced, SoftenLevel::mid);
        EXPECT_EQ(output, (RewriteOutput{Softener::softenMid(spaced), Softener::extractPoints(spaced)}));
        EXPECT_NE(output.text, kSecondMid);
    }
}

TEST(MockRewriteService, CanonicallyEquivalentSpellingHitsTheTable)
{
    // U+F9FD is a compatibility ideograph that is canonically the same character as 什; texts
    // that only differ in such encodings are the same text.
    QString variant = kCannedSample;
    variant.replace(u"什"_s, QString(QChar(0xF9FD)));
    ASSERT_NE(variant, kCannedSample);
    EXPECT_EQ(MockRewriteService::ruleBasedRewrite(variant, SoftenLevel::mid),
              (RewriteOutput{kSampleMid, kSamplePoints}));
}

TEST(MockRewriteService, CannedTableHoldsExactlyTheTwoSamples)
{
    const auto& table = MockRewriteService::cannedTable();
    ASSERT_EQ(table.size(), 2);
    EXPECT_EQ(table.value(kCannedSample), (MockRewriteService::Canned{kSampleLight, kSampleMid, kSamplePoints}));
    EXPECT_EQ(table.value(kSecondSample).points, QStringList{});
}

TEST(MockRewriteService, OtherTextsGoThroughTheSoftener)
{
    const QStringList points = Softener::extractPoints(kCannedThorny);
    EXPECT_EQ(MockRewriteService::ruleBasedRewrite(kCannedThorny, SoftenLevel::light),
              (RewriteOutput{Softener::softenLight(kCannedThorny), points}));
    EXPECT_EQ(MockRewriteService::ruleBasedRewrite(kCannedThorny, SoftenLevel::mid),
              (RewriteOutput{Softener::softenMid(kCannedThorny), points}));
    EXPECT_EQ(MockRewriteService::ruleBasedRewrite(kCannedThorny, SoftenLevel::points),
              Softener::pointsOutput(kCannedThorny, points));
    // The facts a reader acts on survive the mid rewrite.
    EXPECT_TRUE(Softener::softenMid(kCannedThorny).contains(u"周五"_s));
}

TEST(MockRewriteService, JudgeFollowsTheScan)
{
    MockRewriteService service;
    EXPECT_EQ(run(service.judge(u"好的，收到"_s, SoftenLevel::mid)), RewriteResult<MessageVerdict>(MessageVerdict{}));

    const ThornAnalysis analysis = ThornDetector::analyze(kCannedThorny);
    ASSERT_GE(analysis.thorns.size(), 2);
    const auto verdict = run(service.judge(kCannedThorny, SoftenLevel::mid));
    ASSERT_TRUE(verdict.has_value());
    EXPECT_TRUE(verdict->thorny);
    EXPECT_EQ(verdict->tags, analysis.tags);
    QStringList fragments;
    for (const Thorn& thorn : analysis.thorns)
        fragments.append(thorn.fragment);
    EXPECT_EQ(verdict->fragments, fragments);
    EXPECT_EQ(verdict->output, MockRewriteService::ruleBasedRewrite(kCannedThorny, SoftenLevel::mid));
    EXPECT_EQ(verdict->light, std::nullopt);
    EXPECT_EQ(verdict->mid, std::nullopt);
}

TEST(MockRewriteService, RejudgeIgnoresTheCorrection)
{
    MockRewriteService service;
    for (const QString& text : {kCannedThorny, kCannedSample, u"好的，收到"_s}) {
        for (SoftenLevel level : allCases<SoftenLevel>()) {
            const auto judged = run(service.judge(text, level));
            for (FaithfulnessFailure correction : allCases<FaithfulnessFailure>())
                EXPECT_EQ(run(service.rejudge(text, level, correction)), judged);
        }
    }
}

TEST(MockRewriteService, SimulatedFailure)
{
    MockRewriteService service(true);
    EXPECT_TRUE(service.simulateFailure());
    const auto unavailable = std::unexpected(RewriteServiceError::unavailable);

    // What needs no rewrite still answers.
    EXPECT_EQ(run(service.judge(u"好的，收到"_s, SoftenLevel::mid)), RewriteResult<MessageVerdict>(MessageVerdict{}));
    EXPECT_EQ(run(service.checkOutgoing(kCannedThorny)),
              RewriteResult<OutgoingCheck>(localOutgoingCheck(kCannedThorny)));
    EXPECT_EQ(run(service.checkOutgoing(u"好的，收到"_s)), RewriteResult<OutgoingCheck>(OutgoingCheck::empty()));

    EXPECT_EQ(run(service.judge(kCannedThorny, SoftenLevel::mid)), RewriteResult<MessageVerdict>(unavailable));
    EXPECT_EQ(run(service.rejudge(kCannedThorny, SoftenLevel::mid, FaithfulnessFailure::lostNumber)),
              RewriteResult<MessageVerdict>(unavailable));
    EXPECT_EQ(run(service.rewrite(kCannedSample, SoftenLevel::light)), RewriteResult<RewriteOutput>(unavailable));
    // Even a thorn-free text: rewrite itself always fails while simulating.
    EXPECT_EQ(run(service.rewrite(u"好的，收到"_s, SoftenLevel::light)), RewriteResult<RewriteOutput>(unavailable));
    EXPECT_EQ(run(service.convertRant(kCannedThorny, RantTone::firm, {})), RewriteResult<QString>(unavailable));
    EXPECT_EQ(run(service.draftCounter(CounterRequest{})), RewriteResult<CounterReply>(unavailable));
}

TEST(MockRewriteService, ConvertRantUsesTheLocalConversion)
{
    MockRewriteService service;
    const QString rant = u"这破需求又改，我不干了，下周再说"_s;
    const QList<RantIntent> intents = RantConversion::detectIntents(rant);
    for (RantTone tone : allCases<RantTone>())
        EXPECT_EQ(run(service.convertRant(rant, tone, intents)),
                  RewriteResult<QString>(RantConversion::convert(rant, tone, intents)));
}

TEST(MockRewriteService, DraftCounterStanceOnlyForANonBlankDraft)
{
    MockRewriteService service;
    CounterRequest request;
    request.context.incoming = kCannedSample;
    for (const QString& blank : {u""_s, u"  \n "_s}) {
        request.draft = blank;
        const auto reply = run(service.draftCounter(request));
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->text, fallbackCounter(request));
        EXPECT_FALSE(reply->text.isEmpty());
        EXPECT_EQ(reply->stance, std::nullopt);
    }
    request.draft = u"不行，这个需求到底要什么"_s;
    const auto reply = run(service.draftCounter(request));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->text, fallbackCounter(request));
    EXPECT_EQ(reply->stance, u"不接现在的要求，先把需求定下来"_s);
}

TEST(MockRewriteService, CheckOutgoingIsTheLocalReview)
{
    MockRewriteService service;
    EXPECT_EQ(run(service.checkOutgoing(u"好的，收到"_s)), RewriteResult<OutgoingCheck>(OutgoingCheck::empty()));
    const auto check = run(service.checkOutgoing(u"马上改！！"_s));
    ASSERT_TRUE(check.has_value());
    EXPECT_EQ(check->severity, OutgoingSeverity::heavy);
    EXPECT_EQ(check->fragments, QStringList{u"！！"_s});
    EXPECT_EQ(check->suggestion, Softener::softenMid(u"马上改！！"_s));
}

} // namespace
} // namespace wexora
