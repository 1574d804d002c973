#include "engine/ShieldEngine.h"
#include "base/TextUnits.h"
#include "engine/MessageFingerprint.h"
#include "engine/MockRewriteService.h"
#include "engine/RewriteOutcome.h"
#include "engine/ThornDetector.h"

#include "MemoryJudgmentCache.h"
#include "ScriptedRewriteService.h"
#include "support/Printers.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <ostream>

namespace wexora {

namespace {

using namespace Qt::StringLiterals;
using Outcome = ShieldEngine::Outcome;
using Op = ScriptedRewriteService::Operation;

// A thorny message (an insult and harsh punctuation) with a number, a deadline and a date word.
const QString kThorny = u"这是什么破方案？？明天下午3点前重新发我"_s;
// Keeps every fact and no thorn.
const QString kFaithful = u"方案请在明天下午3点前重新发我。"_s;
// Drops the "3".
const QString kLosesNumber = u"方案请在明天下午前重新发我。"_s;
const QStringList kGoodPoints{u"重新发方案"_s, u"截止：明天下午3点前"_s};
const QStringList kPointsLosingNumber{u"重新发方案"_s};
// Not trivial and without thorns.
const QString kThornFree = u"明天下午开会讨论方案"_s;

MessageVerdict thornyVerdict(std::optional<QString> text, QStringList points = {}, QStringList fragments = {},
                             QList<ToneTag> tags = {}, std::optional<QString> mid = std::nullopt,
                             std::optional<QString> light = std::nullopt)
{
    MessageVerdict verdict;
    verdict.thorny = true;
    verdict.tags = std::move(tags);
    verdict.fragments = std::move(fragments);
    verdict.output = RewriteOutput{std::move(text), std::move(points)};
    verdict.mid = std::move(mid);
    verdict.light = std::move(light);
    return verdict;
}

MessageVerdict cleanVerdict()
{
    return MessageVerdict{};
}

QString longText(const QString& prefix, qsizetype characters)
{
    return prefix + QString(characters - prefix.size(), u'好');
}

class ShieldEngineTest : public ::testing::Test {
protected:
    explicit ShieldEngineTest(bool judgesAll = true)
        : service(std::make_shared<ScriptedRewriteService>(judgesAll)),
          judgments(std::make_shared<MemoryJudgmentCache>()),
          engine(std::make_unique<ShieldEngine>(service, judgesAll ? judgments : nullptr))
    {}

    Outcome resolve(const QString& text, SoftenLevel level = SoftenLevel::mid, bool mask = false,
                    QStringList names = {})
    {
        auto outcome = runTask(engine->resolveOutcome(text, level, mask, std::move(names)));
        EXPECT_TRUE(outcome.has_value());
        return outcome.value_or(Outcome::pending());
    }

    std::shared_ptr<ScriptedRewriteService> service;
    std::shared_ptr<MemoryJudgmentCache> judgments;
    std::unique_ptr<ShieldEngine> engine;
};

class ShieldEngineLocalPathTest : public ShieldEngineTest {
protected:
    ShieldEngineLocalPathTest() : ShieldEngineTest(false) {}
};

// --- pure helpers -----------------------------------------------------------------------------

TEST(ShieldEngineIsTrivial, Table)
{
    struct Case {
        QString text;
        bool trivial;
    };
    const Case cases[] = {
        {u""_s, true},
        {u" \n\t "_s, true},
        {u"好的"_s, true}, // two letters
        {u"ok"_s, true},
        {u"好的！！"_s, true}, // trivial, though it has a thorn
        {u"2024-05-01 18:00"_s, true},
        {u"  13800138000\n"_s, true},
        {u"18：30"_s, true}, // full-width colon
        {u"+1,000.50 / -3"_s, true},
        {u"https://example.com/a?b=1"_s, true},
        {u"http://example.com"_s, true},
        {u"HTTPS://example.com/path"_s, false}, // case-sensitive, and many letters
        {u"https://example.com 看看这个"_s, false},
        {u"收到了"_s, false}, // three letters
        {u"abc"_s, false},
        {u"第1版好了"_s, false},
        {u"12点 ok 吧"_s, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShieldEngine::isTrivial(c.text), c.trivial) << c.text.toStdString();
}

TEST(ShieldEngineOutcomeKey, FingerprintLevelAndMaskingFlag)
{
    const QString fingerprint = messageFingerprint(kThorny);
    EXPECT_EQ(ShieldEngine::outcomeKey(kThorny, SoftenLevel::light, false), fingerprint + u"|light|false"_s);
    EXPECT_EQ(ShieldEngine::outcomeKey(kThorny, SoftenLevel::mid, true), fingerprint + u"|mid|true"_s);
    EXPECT_EQ(ShieldEngine::outcomeKey(kThorny, SoftenLevel::points, false), fingerprint + u"|points|false"_s);
    // Spacing does not change the key.
    EXPECT_EQ(ShieldEngine::outcomeKey(u"  a \n b"_s, SoftenLevel::mid, false),
              ShieldEngine::outcomeKey(u"a b"_s, SoftenLevel::mid, false));
}

TEST(ShieldEngineModelAnalysis, AlwaysAtLeastOneThornAndOneTag)
{
    const ThornAnalysis empty = ShieldEngine::modelAnalysis({}, {});
    ASSERT_EQ(empty.thorns.size(), 1);
    EXPECT_EQ(empty.thorns[0], (Thorn{Thorn::Kind::judgedByModel, QString()}));
    EXPECT_EQ(empty.tags, QList<ToneTag>{ToneTag::strongDispleasure});

    const ThornAnalysis given =
        ShieldEngine::modelAnalysis({u"破方案"_s, u"就这"_s}, {ToneTag::sarcastic, ToneTag::urging});
    EXPECT_EQ(given.thorns,
              (QList<Thorn>{{Thorn::Kind::judgedByModel, u"破方案"_s}, {Thorn::Kind::judgedByModel, u"就这"_s}}));
    EXPECT_EQ(given.tags, (QList<ToneTag>{ToneTag::sarcastic, ToneTag::urging}));
}

TEST(ShieldEngineServiceRewriteCheck, Table)
{
    struct Case {
        const char* name;
        RewriteOutput output;
        SoftenLevel level;
        Outcome expected;
    };
    const Case cases[] = {
        {"faithful text", {kFaithful, kGoodPoints}, SoftenLevel::mid, Outcome::softened(kFaithful, kGoodPoints)},
        {"text loses a number",
         {kLosesNumber, kGoodPoints},
         SoftenLevel::light,
         Outcome::unsafe(FaithfulnessFailure::lostNumber)},
        {"points only at a text level",
         {std::nullopt, kGoodPoints},
         SoftenLevel::mid,
         Outcome::softened(std::nullopt, kGoodPoints)},
        {"nothing to show", {std::nullopt, {}}, SoftenLevel::light, Outcome::unsafe(FaithfulnessFailure::noRewrite)},
        // A present text is checked first, so a blank one loses the message's facts.
        {"blank text, no points", {u"  \n"_s, {}}, SoftenLevel::mid, Outcome::unsafe(FaithfulnessFailure::lostNumber)},
        {"good points",
         {std::nullopt, {u" 重新发方案 "_s, u""_s, u"截止：明天下午3点前"_s}},
         SoftenLevel::points,
         Outcome::softened(std::nullopt, kGoodPoints)},
        {"bad points fall back to the text as a point",
         {kFaithful, kPointsLosingNumber},
         SoftenLevel::points,
         Outcome::softened(std::nullopt, {kFaithful})},
        {"bad points, no text",
         {std::nullopt, kPointsLosingNumber},
         SoftenLevel::points,
         Outcome::unsafe(FaithfulnessFailure::noRewrite)},
        {"no points, blank text", {u" "_s, {}}, SoftenLevel::points, Outcome::unsafe(FaithfulnessFailure::lostNumber)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RewriteOutcome::fromServiceRewrite(c.output, kThorny, c.level, nullptr), c.expected) << c.name;

    // Without facts to lose, a blank rewrite is no rewrite at every level.
    const QString factFree = u"你们脑子进水了吗？？"_s;
    for (SoftenLevel level : allCases<SoftenLevel>()) {
        EXPECT_EQ(RewriteOutcome::fromServiceRewrite({u" \n"_s, {u" "_s}}, factFree, level, nullptr),
                  Outcome::unsafe(FaithfulnessFailure::noRewrite))
            << toString(level).toStdString();
    }
}

// A verdict as the outcome rules read it: the chosen text, points, quoted fragments and both rewrites.
MessageVerdict verdictWith(std::optional<QString> chosen, QStringList points, QStringList fragments,
                           std::optional<QString> mid, std::optional<QString> light)
{
    MessageVerdict verdict;
    verdict.thorny = true;
    verdict.output = {std::move(chosen), std::move(points)};
    verdict.fragments = std::move(fragments);
    verdict.mid = std::move(mid);
    verdict.light = std::move(light);
    return verdict;
}

TEST(ShieldEngineVerdictOutcome, PointsLevelFallbacks)
{
    struct Case {
        const char* name;
        std::optional<QString> chosen;
        QStringList points;
        std::optional<QString> mid;
        std::optional<QString> light;
        Outcome expected;
    };
    const Case cases[] = {
        {"points pass", std::nullopt, kGoodPoints, kFaithful, std::nullopt,
         Outcome::softened(std::nullopt, kGoodPoints)},
        {"failing points replaced by the mid rewrite", std::nullopt, kPointsLosingNumber, kFaithful, std::nullopt,
         Outcome::softened(std::nullopt, {kFaithful})},
        {"mid fails too, light passes", std::nullopt, kPointsLosingNumber, kLosesNumber, u"  "_s + kFaithful,
         Outcome::softened(std::nullopt, {kFaithful})},
        {"chosen text stands in when mid is absent", kFaithful, kPointsLosingNumber, std::nullopt, std::nullopt,
         Outcome::softened(std::nullopt, {kFaithful})},
        {"nothing passes as a point, chosen text is shown", kFaithful, kPointsLosingNumber, kLosesNumber, kLosesNumber,
         Outcome::softened(kFaithful, {})},
        {"nothing passes, only a failing rewrite", std::nullopt, kPointsLosingNumber, kLosesNumber, std::nullopt,
         Outcome::unsafe(FaithfulnessFailure::lostNumber)},
        {"nothing at all",
         std::nullopt,
         {},
         std::nullopt,
         std::nullopt,
         Outcome::unsafe(FaithfulnessFailure::noRewrite)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RewriteOutcome::fromVerdict(kThorny, verdictWith(c.chosen, c.points, {}, c.mid, c.light),
                                              SoftenLevel::points, nullptr),
                  c.expected)
            << c.name;
    }
}

TEST(ShieldEngineVerdictOutcome, QuotedFragmentsAreNotDemandedOfTheRewrite)
{
    // The hostile fragment holds the only negation; quoting it must not make the rewrite lose one.
    const QString message = u"别再拖了！！今天下班前发我"_s;
    const QString rewrite = u"请今天下班前发我。"_s;
    EXPECT_EQ(RewriteOutcome::fromVerdict(message, verdictWith(rewrite, {}, {}, std::nullopt, std::nullopt),
                                          SoftenLevel::mid, nullptr),
              Outcome::unsafe(FaithfulnessFailure::lostNegation));
    EXPECT_EQ(RewriteOutcome::fromVerdict(message,
                                          verdictWith(rewrite, {}, {u"别再拖了"_s}, std::nullopt, std::nullopt),
                                          SoftenLevel::mid, nullptr),
              Outcome::softened(rewrite, {}));
}

// --- local path: a service that does not judge every message ---------------------------------

TEST_F(ShieldEngineLocalPathTest, ThornFreeMessageIsCleanAndRemembered)
{
    EXPECT_EQ(engine->immediateOutcome(kThornFree), Outcome::clean());
    EXPECT_EQ(resolve(kThornFree), Outcome::clean());
    EXPECT_EQ(engine->cachedOutcome(kThornFree, SoftenLevel::mid, false), Outcome::clean());
    EXPECT_EQ(service->totalCalls(), 0);
}

TEST_F(ShieldEngineLocalPathTest, ThornyMessageGoesThroughRewriteOnce)
{
    EXPECT_EQ(engine->immediateOutcome(kThorny), std::nullopt);
    service->rewriteAnswers.push_back(RewriteOutput{kFaithful, kGoodPoints});

    EXPECT_EQ(resolve(kThorny, SoftenLevel::light), Outcome::softened(kFaithful, kGoodPoints));
    EXPECT_EQ(resolve(kThorny, SoftenLevel::light), Outcome::softened(kFaithful, kGoodPoints));
    EXPECT_EQ(engine->cachedOutcome(kThorny, SoftenLevel::light, false), Outcome::softened(kFaithful, kGoodPoints));

    EXPECT_EQ(service->calls(Op::rewrite), 1);
    EXPECT_EQ(service->calls(Op::judge), 0);
    ASSERT_EQ(service->log().size(), 1);
    EXPECT_EQ(service->log()[0].text, kThorny);
    EXPECT_EQ(service->log()[0].level, SoftenLevel::light);
}

TEST_F(ShieldEngineLocalPathTest, UnfaithfulRewriteIsUnsafeAndNotAskedAgain)
{
    service->rewriteAnswers.push_back(RewriteOutput{kLosesNumber, {}});
    EXPECT_EQ(resolve(kThorny), Outcome::unsafe(FaithfulnessFailure::lostNumber));
    EXPECT_EQ(resolve(kThorny), Outcome::unsafe(FaithfulnessFailure::lostNumber));
    EXPECT_EQ(service->calls(Op::rewrite), 1);
    EXPECT_EQ(service->calls(Op::rejudge), 0);
}

TEST_F(ShieldEngineLocalPathTest, FailedRewriteIsUnavailableAndNotRemembered)
{
    using Answer = ScriptedRewriteService::Answer<RewriteOutput>;
    const Answer failures[] = {Answer{RewriteServiceError::unavailable}, Answer{RewriteServiceError::badResponse},
                               Answer{ScriptedRewriteService::Thrown{}}};
    for (const Answer& failure : failures) {
        service->rewriteAnswers.push_back(failure);
        EXPECT_EQ(resolve(kThorny), Outcome::serviceUnavailable());
        EXPECT_EQ(engine->cachedOutcome(kThorny, SoftenLevel::mid, false), std::nullopt);
        EXPECT_EQ(engine->lastServiceError(), std::nullopt);
    }
    // The next resolve asks again and its answer is kept.
    service->rewriteAnswers.push_back(RewriteOutput{kFaithful, {}});
    EXPECT_EQ(resolve(kThorny), Outcome::softened(kFaithful, {}));
    EXPECT_EQ(service->calls(Op::rewrite), 4);
}

TEST_F(ShieldEngineLocalPathTest, MaskedRewriteGetsPlaceholdersAndNamesComeBack)
{
    const QString message = u"@张三 这是什么破方案？？李四明天下午3点前重新发我"_s;
    service->rewriteAnswers.push_back(
        RewriteOutput{u"@P1 方案请〔P2〕在明天下午3点前重新发我。"_s, {u"〔P2〕重新发方案"_s}});

    EXPECT_EQ(resolve(message, SoftenLevel::mid, true, {u"李四"_s}),
              Outcome::softened(u"@张三 方案请李四在明天下午3点前重新发我。"_s, {u"李四重新发方案"_s}));
    ASSERT_EQ(service->log().size(), 1);
    EXPECT_EQ(service->log()[0].text, u"@P1 这是什么破方案？？〔P2〕明天下午3点前重新发我"_s);
}

TEST(ShieldEngineWithRuleService, ResolvesThroughTheRules)
{
    ShieldEngine engine(std::make_shared<MockRewriteService>());
    const auto clean = runTask(engine.resolveOutcome(u"好的，收到"_s, SoftenLevel::mid, false, {}));
    EXPECT_EQ(clean, Outcome::clean());

    // The demonstration message has hand-written rewrites that keep every fact.
    const QString sample = u"这是什么破方案？？做了一周就这？今天下班前必须重新给我一版！"_s;
    const auto softened = runTask(engine.resolveOutcome(sample, SoftenLevel::mid, false, {}));
    EXPECT_EQ(softened, Outcome::softened(u"这版方案需要重做，请在今天下班前提交新的一版。"_s,
                                          {u"重做方案"_s, u"截止：今天下班前"_s}));
    EXPECT_EQ(engine.cachedOutcome(sample, SoftenLevel::mid, false), softened);

    // A simulated outage shows as unavailable without touching lastServiceError.
    ShieldEngine down(std::make_shared<MockRewriteService>(true));
    EXPECT_EQ(runTask(down.resolveOutcome(sample, SoftenLevel::mid, false, {})), Outcome::serviceUnavailable());
    EXPECT_EQ(down.lastServiceError(), std::nullopt);
    EXPECT_EQ(runTask(down.resolveOutcome(u"好的，收到"_s, SoftenLevel::mid, false, {})), Outcome::clean());
}

// --- judge path: a service that judges every message ------------------------------------------

TEST_F(ShieldEngineTest, TrivialThornFreeTextsNeedNoServiceAndAreNotStored)
{
    for (const QString& text : {u"好的"_s, u"2024-05-01 18:00"_s}) {
        EXPECT_EQ(engine->immediateOutcome(text), Outcome::clean());
        EXPECT_EQ(resolve(text), Outcome::clean());
        EXPECT_EQ(engine->cachedOutcome(text, SoftenLevel::mid, false), std::nullopt);
    }
    EXPECT_EQ(service->totalCalls(), 0);
    EXPECT_TRUE(judgments->stores.isEmpty());
}

TEST_F(ShieldEngineTest, TrivialTextWithAThornIsJudged)
{
    const QString text = u"好的！！"_s;
    EXPECT_EQ(engine->immediateOutcome(text), std::nullopt);
    service->judgeAnswers.push_back(cleanVerdict());
    EXPECT_EQ(resolve(text), Outcome::clean());
    EXPECT_EQ(service->calls(Op::judge), 1);
}

TEST_F(ShieldEngineTest, OverLongTextsNeverGoToTheService)
{
    const QString thornFree = longText(u"明天开会"_s, ShieldEngine::kMaxJudgedCharacters + 1);
    const QString thorny = longText(kThorny, ShieldEngine::kMaxJudgedCharacters + 1);
    const QString atLimit = longText(u"明天开会"_s, ShieldEngine::kMaxJudgedCharacters);

    EXPECT_EQ(engine->immediateOutcome(thornFree), Outcome::clean());
    EXPECT_EQ(resolve(thornFree), Outcome::clean());
    EXPECT_EQ(engine->cachedOutcome(thornFree, SoftenLevel::mid, false), std::nullopt);

    EXPECT_EQ(engine->immediateOutcome(thorny), std::nullopt);
    const Outcome local = resolve(thorny);
    EXPECT_EQ(local, ShieldEngine::rewriteLocally(thorny, SoftenLevel::mid));
    EXPECT_NE(local.kind(), Outcome::Kind::serviceUnavailable);
    EXPECT_EQ(engine->cachedOutcome(thorny, SoftenLevel::mid, false), local);
    EXPECT_EQ(service->totalCalls(), 0);

    // Exactly at the limit the text is still judged.
    EXPECT_EQ(engine->immediateOutcome(atLimit), std::nullopt);
    service->judgeAnswers.push_back(cleanVerdict());
    EXPECT_EQ(resolve(atLimit), Outcome::clean());
    EXPECT_EQ(service->calls(Op::judge), 1);
}

TEST_F(ShieldEngineTest, OverLongCountsCharactersNotUnits)
{
    // 3001 two-unit characters: 6002 UTF-16 units but only 3001 characters, so still judged.
    QString text = u"明天开会 "_s;
    while (text::characterCount(text) < 3005)
        text += u"😀"_s;
    EXPECT_GT(text.size(), ShieldEngine::kMaxJudgedCharacters);
    service->judgeAnswers.push_back(cleanVerdict());
    EXPECT_EQ(resolve(text), Outcome::clean());
    EXPECT_EQ(service->calls(Op::judge), 1);
}

TEST_F(ShieldEngineTest, FailedJudgeFallsBackToTheLocalScanAndSetsLastServiceError)
{
    using Answer = ScriptedRewriteService::Answer<MessageVerdict>;
    struct Case {
        Answer answer;
        RewriteServiceError recorded;
    };
    const Case cases[] = {
        {Answer{RewriteServiceError::unavailable}, RewriteServiceError::unavailable},
        {Answer{RewriteServiceError::timeout}, RewriteServiceError::timeout},
        {Answer{RewriteServiceError::unauthorized}, RewriteServiceError::unauthorized},
        {Answer{RewriteServiceError::modelRejected}, RewriteServiceError::modelRejected},
        {Answer{ScriptedRewriteService::Thrown{}}, RewriteServiceError::unavailable},
    };
    for (const Case& c : cases) {
        auto fresh = std::make_shared<ScriptedRewriteService>(true);
        ShieldEngine judged(fresh, judgments);
        fresh->judgeAnswers.push_back(c.answer);
        fresh->judgeAnswers.push_back(c.answer);
        EXPECT_EQ(runTask(judged.resolveOutcome(kThorny, SoftenLevel::mid, false, {})), Outcome::serviceUnavailable());
        EXPECT_EQ(runTask(judged.resolveOutcome(kThornFree, SoftenLevel::mid, false, {})), Outcome::clean());
        EXPECT_EQ(judged.lastServiceError(), c.recorded);
        // Nothing is remembered, so the message can be asked for again later.
        EXPECT_EQ(judged.cachedOutcome(kThorny, SoftenLevel::mid, false), std::nullopt);
        EXPECT_EQ(judged.cachedOutcome(kThornFree, SoftenLevel::mid, false), std::nullopt);
        // While the service is known to be down, no new request is needed to answer.
        EXPECT_EQ(judged.immediateOutcome(kThorny), Outcome::serviceUnavailable());
        EXPECT_EQ(judged.immediateOutcome(kThornFree), Outcome::clean());
        EXPECT_EQ(fresh->calls(Op::judge), 2);
    }
    EXPECT_TRUE(judgments->stores.isEmpty());
}

TEST_F(ShieldEngineTest, KnownOutageLeavesTextsTheServiceNeverSeesToTheirOwnRules)
{
    service->judgeAnswers.push_back(RewriteServiceError::unavailable);
    EXPECT_EQ(resolve(kThorny), Outcome::serviceUnavailable());
    ASSERT_EQ(engine->lastServiceError(), RewriteServiceError::unavailable);

    // Over-long thorny texts are rewritten locally, outage or not.
    const QString overLong = longText(kThorny, ShieldEngine::kMaxJudgedCharacters + 1);
    EXPECT_EQ(engine->immediateOutcome(overLong), std::nullopt);
    const Outcome local = resolve(overLong);
    EXPECT_NE(local, Outcome::serviceUnavailable());
    EXPECT_EQ(engine->cachedOutcome(overLong, SoftenLevel::mid, false), local);
    EXPECT_EQ(engine->immediateOutcome(longText(u"明天开会"_s, ShieldEngine::kMaxJudgedCharacters + 1)),
              Outcome::clean());
    // Trivial texts are clean unless they hold a thorn, which the outage then leaves unshielded.
    EXPECT_EQ(engine->immediateOutcome(u"好的"_s), Outcome::clean());
    EXPECT_EQ(engine->immediateOutcome(u"好的！！"_s), Outcome::serviceUnavailable());
    EXPECT_EQ(service->totalCalls(), 1);
}

TEST_F(ShieldEngineTest, SuccessfulJudgeClearsLastServiceError)
{
    service->judgeAnswers.push_back(RewriteServiceError::timeout);
    service->judgeAnswers.push_back(cleanVerdict());
    EXPECT_EQ(resolve(kThorny), Outcome::serviceUnavailable());
    EXPECT_EQ(engine->lastServiceError(), RewriteServiceError::timeout);
    EXPECT_EQ(resolve(kThornFree), Outcome::clean());
    EXPECT_EQ(engine->lastServiceError(), std::nullopt);
    EXPECT_EQ(engine->immediateOutcome(kThorny), std::nullopt);
}

TEST_F(ShieldEngineTest, BadResponseIsUnsafeRememberedAndClearsLastServiceError)
{
    service->judgeAnswers.push_back(RewriteServiceError::unavailable);
    service->judgeAnswers.push_back(RewriteServiceError::badResponse);
    EXPECT_EQ(resolve(kThornFree), Outcome::clean());
    ASSERT_EQ(engine->lastServiceError(), RewriteServiceError::unavailable);

    EXPECT_EQ(resolve(kThorny), Outcome::unsafe(FaithfulnessFailure::noRewrite));
    EXPECT_EQ(engine->lastServiceError(), std::nullopt);
    EXPECT_EQ(engine->cachedOutcome(kThorny, SoftenLevel::mid, false), Outcome::unsafe(FaithfulnessFailure::noRewrite));
    EXPECT_EQ(service->calls(Op::rejudge), 0);
    EXPECT_TRUE(judgments->stores.isEmpty());
}

TEST_F(ShieldEngineTest, VerdictNotThornyOverridesTheLexicon)
{
    ASSERT_FALSE(engine->analyze(kThorny).isEmpty());
    service->judgeAnswers.push_back(cleanVerdict());
    EXPECT_EQ(resolve(kThorny), Outcome::clean());

    EXPECT_TRUE(engine->analyze(kThorny).thorns.isEmpty());
    EXPECT_TRUE(engine->analyze(kThorny).tags.isEmpty());
    EXPECT_EQ(engine->cachedOutcome(kThorny, SoftenLevel::mid, false), Outcome::clean());
    ASSERT_EQ(judgments->stores.size(), 1);
    EXPECT_EQ(judgments->stores[0].text, kThorny);
    EXPECT_FALSE(judgments->stores[0].judgment.thorny);
}

TEST_F(ShieldEngineTest, ThornyVerdictReplacesTheAnalysisAndIsStored)
{
    service->judgeAnswers.push_back(thornyVerdict(kFaithful, kGoodPoints, {}, {}, kFaithful, u"轻度改写"_s));
    EXPECT_EQ(resolve(kThorny), Outcome::softened(kFaithful, kGoodPoints));

    const ThornAnalysis analysis = engine->analyze(kThorny);
    EXPECT_EQ(analysis, ShieldEngine::modelAnalysis({}, {}));
    ASSERT_EQ(judgments->stores.size(), 1);
    const StoredJudgment& stored = judgments->stores[0].judgment;
    EXPECT_TRUE(stored.thorny);
    EXPECT_EQ(stored.mid, kFaithful);
    EXPECT_EQ(stored.light, u"轻度改写"_s);
    EXPECT_EQ(stored.points, kGoodPoints);
    EXPECT_EQ(service->calls(Op::rejudge), 0);
    EXPECT_EQ(service->calls(Op::rewrite), 0);
}

TEST_F(ShieldEngineTest, ThornFreeNonTrivialTextIsJudgedToo)
{
    service->judgeAnswers.push_back(thornyVerdict(std::nullopt, {u"明天下午开会"_s}, {u"讨论"_s}, {ToneTag::urging}));
    EXPECT_EQ(resolve(kThornFree, SoftenLevel::mid), Outcome::softened(std::nullopt, {u"明天下午开会"_s}));
    EXPECT_EQ(engine->analyze(kThornFree), ShieldEngine::modelAnalysis({u"讨论"_s}, {ToneTag::urging}));
}

TEST_F(ShieldEngineTest, RejudgeOnceWithTheFailureAsCorrection)
{
    using Answer = ScriptedRewriteService::Answer<MessageVerdict>;
    const MessageVerdict first = thornyVerdict(kLosesNumber, {}, {u"什么破方案"_s});
    const MessageVerdict good = thornyVerdict(kFaithful, {}, {u"破方案"_s});
    const MessageVerdict alsoBad = thornyVerdict(u"方案请尽快重新发我。"_s);
    struct Case {
        const char* name;
        Answer rejudge;
        Outcome expected;
        MessageVerdict storedFrom;
    };
    const Case cases[] = {
        {"rejudged verdict passes", Answer{good}, Outcome::softened(kFaithful, {}), good},
        {"rejudge fails", Answer{RewriteServiceError::timeout}, Outcome::unsafe(FaithfulnessFailure::lostNumber),
         first},
        {"rejudge throws", Answer{ScriptedRewriteService::Thrown{}}, Outcome::unsafe(FaithfulnessFailure::lostNumber),
         first},
        {"rejudged verdict not thorny", Answer{cleanVerdict()}, Outcome::unsafe(FaithfulnessFailure::lostNumber),
         first},
        {"rejudged verdict fails as well", Answer{alsoBad}, Outcome::unsafe(FaithfulnessFailure::lostNumber), alsoBad},
    };
    for (const Case& c : cases) {
        auto fresh = std::make_shared<ScriptedRewriteService>(true);
        auto cache = std::make_shared<MemoryJudgmentCache>();
        ShieldEngine judged(fresh, cache);
        fresh->judgeAnswers.push_back(first);
        fresh->rejudgeAnswers.push_back(c.rejudge);

        EXPECT_EQ(runTask(judged.resolveOutcome(kThorny, SoftenLevel::mid, false, {})), c.expected) << c.name;
        EXPECT_EQ(judged.cachedOutcome(kThorny, SoftenLevel::mid, false), c.expected) << c.name;
        EXPECT_EQ(fresh->calls(Op::judge), 1) << c.name;
        EXPECT_EQ(fresh->calls(Op::rejudge), 1) << c.name;
        ASSERT_EQ(fresh->log().size(), 2);
        EXPECT_EQ(fresh->log()[1].correction, FaithfulnessFailure::lostNumber) << c.name;
        EXPECT_EQ(fresh->log()[1].text, kThorny) << c.name;
        // A rejudge failure is not the service being down.
        EXPECT_EQ(judged.lastServiceError(), std::nullopt) << c.name;
        ASSERT_EQ(cache->stores.size(), 1) << c.name;
        EXPECT_EQ(cache->stores[0].judgment.mid, c.storedFrom.mid) << c.name;
        EXPECT_EQ(cache->stores[0].judgment.fragments, c.storedFrom.fragments) << c.name;
        // The analysis stays the first verdict's.
        EXPECT_EQ(judged.analyze(kThorny), ShieldEngine::modelAnalysis(first.fragments, {})) << c.name;
    }
}

TEST_F(ShieldEngineTest, MissingRewriteIsNotAskedAgain)
{
    // Also at a text level: nothing to show in place of the message is no rewrite.
    for (SoftenLevel level : allCases<SoftenLevel>()) {
        auto fresh = std::make_shared<ScriptedRewriteService>(true);
        auto cache = std::make_shared<MemoryJudgmentCache>();
        ShieldEngine judged(fresh, cache);
        fresh->judgeAnswers.push_back(thornyVerdict(std::nullopt));
        EXPECT_EQ(runTask(judged.resolveOutcome(kThorny, level, false, {})),
                  Outcome::unsafe(FaithfulnessFailure::noRewrite))
            << toString(level).toStdString();
        EXPECT_EQ(fresh->calls(Op::rejudge), 0);
        EXPECT_EQ(cache->stores.size(), 1);
    }
}

TEST_F(ShieldEngineTest, LevelsAndMaskingAreSeparateKeysSharingOneAnalysis)
{
    // Without a judgment store, so that every key has to be resolved on its own.
    engine = std::make_unique<ShieldEngine>(service);
    service->judgeAnswers.push_back(thornyVerdict(u"光"_s + kFaithful, {}, {u"甲"_s}));
    service->judgeAnswers.push_back(thornyVerdict(kFaithful, {}, {u"乙"_s}));
    service->judgeAnswers.push_back(thornyVerdict(kFaithful + u"！"_s, {}, {u"丙"_s}));

    const Outcome light = resolve(kThorny, SoftenLevel::light);
    const Outcome mid = resolve(kThorny, SoftenLevel::mid);
    const Outcome masked = resolve(kThorny, SoftenLevel::mid, true);
    EXPECT_EQ(light, Outcome::softened(u"光"_s + kFaithful, {}));
    EXPECT_EQ(mid, Outcome::softened(kFaithful, {}));
    EXPECT_EQ(masked, Outcome::softened(kFaithful + u"！"_s, {}));
    EXPECT_EQ(service->calls(Op::judge), 3);

    EXPECT_EQ(engine->cachedOutcome(kThorny, SoftenLevel::light, false), light);
    EXPECT_EQ(engine->cachedOutcome(kThorny, SoftenLevel::mid, false), mid);
    EXPECT_EQ(engine->cachedOutcome(kThorny, SoftenLevel::mid, true), masked);
    // One analysis per message: the last verdict's.
    EXPECT_EQ(engine->analyze(kThorny), ShieldEngine::modelAnalysis({u"丙"_s}, {}));
}

TEST_F(ShieldEngineTest, MaskingSendsPlaceholdersButStoresNames)
{
    const QString message = u"@张三 这是什么破方案？？李四明天下午3点前重新发我"_s;
    service->judgeAnswers.push_back(thornyVerdict(u"@P1 方案请〔P2〕在明天下午3点前重新发我。"_s, {u"〔P2〕重发"_s},
                                                  {u"@P1 这是什么破方案"_s}, {ToneTag::strongDispleasure}, u"@P1 中"_s,
                                                  u"〔P2〕轻"_s));

    EXPECT_EQ(resolve(message, SoftenLevel::mid, true, {u"李四"_s}),
              Outcome::softened(u"@张三 方案请李四在明天下午3点前重新发我。"_s, {u"李四重发"_s}));

    ASSERT_EQ(service->log().size(), 1);
    EXPECT_EQ(service->log()[0].text, u"@P1 这是什么破方案？？〔P2〕明天下午3点前重新发我"_s);
    EXPECT_EQ(engine->analyze(message).thorns, (QList<Thorn>{{Thorn::Kind::judgedByModel, u"@张三 这是什么破方案"_s}}));
    ASSERT_EQ(judgments->stores.size(), 1);
    const StoredJudgment& stored = judgments->stores[0].judgment;
    EXPECT_EQ(judgments->stores[0].text, message);
    EXPECT_EQ(stored.fragments, QStringList{u"@张三 这是什么破方案"_s});
    EXPECT_EQ(stored.mid, u"@张三 中"_s);
    EXPECT_EQ(stored.light, u"李四轻"_s);
    EXPECT_EQ(stored.points, QStringList{u"李四重发"_s});
}

TEST_F(ShieldEngineTest, MaskedRejudgeGetsPlaceholdersAndStoresNames)
{
    const QString message = u"@张三 这是什么破方案？？李四明天下午3点前重新发我"_s;
    const QString masked = u"@P1 这是什么破方案？？〔P2〕明天下午3点前重新发我"_s;
    // The first rewrite drops the time; the second keeps it.
    service->judgeAnswers.push_back(thornyVerdict(u"@P1 方案请〔P2〕尽快重新发我。"_s, {}, {u"@P1 这是什么破方案"_s}));
    service->rejudgeAnswers.push_back(thornyVerdict(u"@P1 方案请〔P2〕在明天下午3点前重新发我。"_s, {u"〔P2〕重发"_s},
                                                    {u"〔P2〕明天下午"_s}, {ToneTag::urging}, u"@P1 中"_s,
                                                    u"〔P2〕轻"_s));

    EXPECT_EQ(resolve(message, SoftenLevel::mid, true, {u"李四"_s}),
              Outcome::softened(u"@张三 方案请李四在明天下午3点前重新发我。"_s, {u"李四重发"_s}));

    ASSERT_EQ(service->log().size(), 2);
    EXPECT_EQ(service->log()[1].operation, Op::rejudge);
    EXPECT_EQ(service->log()[1].text, masked);
    EXPECT_EQ(service->log()[1].correction, FaithfulnessFailure::lostNumber);
    ASSERT_EQ(judgments->stores.size(), 1);
    const StoredJudgment& stored = judgments->stores[0].judgment;
    EXPECT_EQ(judgments->stores[0].text, message);
    EXPECT_EQ(stored.fragments, QStringList{u"李四明天下午"_s});
    EXPECT_EQ(stored.tags, QList<ToneTag>{ToneTag::urging});
    EXPECT_EQ(stored.mid, u"@张三 中"_s);
    EXPECT_EQ(stored.light, u"李四轻"_s);
    EXPECT_EQ(stored.points, QStringList{u"李四重发"_s});
    // The analysis stays the first verdict's, with names.
    EXPECT_EQ(engine->analyze(message), ShieldEngine::modelAnalysis({u"@张三 这是什么破方案"_s}, {}));
}

TEST_F(ShieldEngineTest, StoredJudgmentGivesEachLevelItsOwnRewrite)
{
    StoredJudgment stored;
    stored.thorny = true;
    stored.light = u"轻："_s + kFaithful;
    stored.mid = kFaithful;
    stored.points = kPointsLosingNumber;
    judgments->entries.insert(MemoryJudgmentCache::normalized(kThorny), stored);

    EXPECT_EQ(engine->cachedOutcome(kThorny, SoftenLevel::light, false),
              Outcome::softened(u"轻："_s + kFaithful, kPointsLosingNumber));
    EXPECT_EQ(engine->cachedOutcome(kThorny, SoftenLevel::mid, false),
              Outcome::softened(kFaithful, kPointsLosingNumber));
    // The stored points lose the time, so the mid rewrite stands in as the single point.
    EXPECT_EQ(engine->cachedOutcome(kThorny, SoftenLevel::points, true), Outcome::softened(std::nullopt, {kFaithful}));
    EXPECT_EQ(service->totalCalls(), 0);
}

TEST_F(ShieldEngineTest, StoredJudgmentAnswersWithoutTheService)
{
    StoredJudgment stored;
    stored.thorny = true;
    stored.tags = {ToneTag::impatient};
    stored.fragments = {u"什么破方案"_s};
    stored.light = kFaithful;
    stored.points = kGoodPoints;
    judgments->entries.insert(MemoryJudgmentCache::normalized(kThorny), stored);

    // Light has its own rewrite; mid falls back to it; points use the stored points.
    EXPECT_EQ(engine->cachedOutcome(kThorny, SoftenLevel::mid, false), Outcome::softened(kFaithful, kGoodPoints));
    EXPECT_EQ(engine->cachedOutcome(kThorny, SoftenLevel::points, false), Outcome::softened(std::nullopt, kGoodPoints));
    EXPECT_EQ(engine->analyze(kThorny), ShieldEngine::modelAnalysis(stored.fragments, stored.tags));
    // Whitespace differences share the stored judgment.
    EXPECT_EQ(resolve(u"  "_s + kThorny + u"\n"_s, SoftenLevel::light), Outcome::softened(kFaithful, kGoodPoints));
    EXPECT_EQ(service->totalCalls(), 0);

    // Once turned into an outcome it is kept under the key.
    const int lookups = judgments->lookups;
    EXPECT_EQ(engine->cachedOutcome(kThorny, SoftenLevel::mid, false), Outcome::softened(kFaithful, kGoodPoints));
    EXPECT_EQ(judgments->lookups, lookups);
}

TEST_F(ShieldEngineTest, StoredJudgmentThatIsNotThornyIsClean)
{
    judgments->entries.insert(MemoryJudgmentCache::normalized(kThorny), StoredJudgment{});
    EXPECT_EQ(engine->cachedOutcome(kThorny, SoftenLevel::light, false), Outcome::clean());
    EXPECT_TRUE(engine->analyze(kThorny).isEmpty());
    EXPECT_EQ(resolve(kThorny, SoftenLevel::mid), Outcome::clean());
    EXPECT_EQ(service->totalCalls(), 0);
}

TEST_F(ShieldEngineTest, JudgmentOfOneLevelAnswersTheOthers)
{
    const QString light = u"轻："_s + kFaithful;
    service->judgeAnswers.push_back(thornyVerdict(light, kGoodPoints, {}, {}, kFaithful, light));
    EXPECT_EQ(resolve(kThorny, SoftenLevel::light), Outcome::softened(light, kGoodPoints));
    EXPECT_EQ(resolve(kThorny, SoftenLevel::mid), Outcome::softened(kFaithful, kGoodPoints));
    EXPECT_EQ(resolve(kThorny, SoftenLevel::points), Outcome::softened(std::nullopt, kGoodPoints));
    EXPECT_EQ(service->calls(Op::judge), 1);
}

TEST_F(ShieldEngineTest, StoredJudgmentLosingAFactIsUnsafe)
{
    StoredJudgment stored;
    stored.thorny = true;
    stored.mid = kLosesNumber;
    judgments->entries.insert(MemoryJudgmentCache::normalized(kThorny), stored);
    EXPECT_EQ(engine->cachedOutcome(kThorny, SoftenLevel::light, false),
              Outcome::unsafe(FaithfulnessFailure::lostNumber));
    EXPECT_EQ(service->totalCalls(), 0);
}

TEST_F(ShieldEngineLocalPathTest, JudgmentStoreIsNotConsultedWithoutAJudgeAllService)
{
    auto cache = std::make_shared<MemoryJudgmentCache>();
    StoredJudgment stored;
    stored.thorny = true;
    stored.mid = kFaithful;
    cache->entries.insert(MemoryJudgmentCache::normalized(kThorny), stored);
    ShieldEngine local(service, cache);
    EXPECT_EQ(local.cachedOutcome(kThorny, SoftenLevel::mid, false), std::nullopt);
    EXPECT_EQ(cache->lookups, 0);
}

TEST_F(ShieldEngineTest, EngineDroppedWhileTheServiceAnswers)
{
    service->delay = std::chrono::milliseconds(30);
    service->judgeAnswers.push_back(thornyVerdict(kFaithful));
    auto task = engine->resolveOutcome(kThorny, SoftenLevel::mid, false, {});
    engine.reset();
    EXPECT_EQ(runTask(std::move(task)), Outcome::softened(kFaithful, {}));
    EXPECT_EQ(judgments->stores.size(), 1);
}

TEST_F(ShieldEngineTest, ResolvesWhileAnotherIsInFlight)
{
    service->delay = std::chrono::milliseconds(30);
    service->judgeAnswers.push_back(RewriteServiceError::unavailable);
    service->judgeAnswers.push_back(thornyVerdict(kFaithful));
    auto failing = engine->resolveOutcome(kThorny, SoftenLevel::light, false, {});
    auto succeeding = engine->resolveOutcome(kThorny, SoftenLevel::mid, false, {});
    EXPECT_EQ(runTask(std::move(failing)), Outcome::serviceUnavailable());
    EXPECT_EQ(runTask(std::move(succeeding)), Outcome::softened(kFaithful, {}));
    // The later answer wins.
    EXPECT_EQ(engine->lastServiceError(), std::nullopt);
}

} // namespace
} // namespace wexora
