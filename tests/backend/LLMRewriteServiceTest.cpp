#include "backend/LLMRewriteService.h"
#include "backend/AsyncGate.h"
#include "backend/BackendClient.h"
#include "backend/ModelPayloads.h"
#include "backend/RelayBackend.h"
#include "base/TextUnits.h"
#include "doubles/ManualClock.h"
#include "engine/CounterRedLines.h"
#include "engine/CounterRules.h"

#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/SystemLog.h"
#include "stores/EventLogger.h"
#include "support/LoggedEvents.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtNetwork/QNetworkAccessManager>

#include <deque>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace wexora {
namespace {

// ---- a scripted relay ----

struct Call {
    LLMRequestKind kind;
    QString payload;
    std::optional<FaithfulnessFailure> correction;
    int freshAttempt;
};

// Answers from a queue (the last answer repeats), after an optional delay; counts calls under way.
class ScriptedBackend final : public LLMBackend {
public:
    std::deque<LLMResult> answers{LLMResult(std::unexpected(RewriteServiceError::unavailable))};
    // Per payload, when set, instead of the shared queue.
    std::function<LLMResult(const Call&, int callIndex)> handler;
    std::chrono::milliseconds delay{0};
    std::vector<Call> calls;
    int running = 0;
    int maxRunning = 0;

    void script(std::initializer_list<LLMResult> list) { answers.assign(list.begin(), list.end()); }

    QCoro::Task<LLMResult> complete(LLMRequestKind kind, QString payload, std::optional<FaithfulnessFailure> correction,
                                    int freshAttempt) override
    {
        const int index = static_cast<int>(calls.size());
        calls.push_back({kind, payload, correction, freshAttempt});
        maxRunning = std::max(maxRunning, ++running);
        if (delay > 0ms)
            co_await QCoro::sleepFor(delay);
        --running;
        if (handler)
            co_return handler(calls[static_cast<size_t>(index)], index);
        LLMResult answer = answers.front();
        if (answers.size() > 1)
            answers.pop_front();
        co_return answer;
    }
};

LLMResult ok(const QString& content)
{
    return content;
}

LLMResult fail(RewriteServiceError error)
{
    return std::unexpected(error);
}

const QString kThornyReply =
    uR"({"thorny":true,"tags":["urging"],"fragments":["马上"],"light":"请尽快处理","mid":"麻烦今天内处理","points":["今天内处理"]})"_s;
const QString kLightOnlyReply = uR"({"thorny":true,"light":"请尽快处理"})"_s;
const QString kMidOnlyReply = uR"({"thorny":true,"mid":"麻烦今天内处理","points":["今天"]})"_s;

class LLMRewriteServiceTest : public ::testing::Test {
protected:
    LLMRewriteServiceTest()
        : paths(dir.path()),
          logger(paths, systemLog, clock),
          backend(std::make_shared<ScriptedBackend>()),
          service(std::make_unique<LLMRewriteService>(backend, &logger, 60ms))
    {}

    QList<LogEvent> events() { return loggedEvents(logger); }

    QByteArray logText()
    {
        logger.flush();
        QFile file(logger.filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    template <typename T>
    T run(QCoro::Task<T> task)
    {
        auto result = runTask(std::move(task), 5s);
        EXPECT_TRUE(result.has_value());
        return std::move(result).value_or(T(std::unexpected(RewriteServiceError::timeout)));
    }

    static QString judgePayload(const QString& text) { return encodePayload({{u"message"_s, text}}); }

    TempDir dir;
    FixedAppPaths paths;
    CapturingSystemLog systemLog;
    ManualClock clock;
    EventLogger logger;
    std::shared_ptr<ScriptedBackend> backend;
    std::unique_ptr<LLMRewriteService> service;
};

// ---- judging, the cache and joined requests ----

TEST_F(LLMRewriteServiceTest, ConcurrentJudgeAndRewriteOfOneTextShareOneCall)
{
    backend->delay = 30ms;
    backend->script({ok(kThornyReply)});
    const QString text = u"你马上给我处理"_s;

    auto first = service->judge(text, SoftenLevel::light);
    auto second = service->rewrite(text, SoftenLevel::points);
    auto third = service->judge(text, SoftenLevel::mid);
    EXPECT_TRUE(service->isInFlight(text));

    const auto light = run(std::move(first));
    const auto points = run(std::move(second));
    const auto mid = run(std::move(third));
    ASSERT_TRUE(light && points && mid);

    ASSERT_EQ(backend->calls.size(), 1u);
    EXPECT_EQ(backend->calls[0].kind, LLMRequestKind::judge);
    EXPECT_EQ(backend->calls[0].payload, uR"({"message":"你马上给我处理"})"_s);
    EXPECT_EQ(backend->calls[0].correction, std::nullopt);
    EXPECT_EQ(backend->calls[0].freshAttempt, 0);

    EXPECT_TRUE(light->thorny);
    EXPECT_EQ(light->tags, QList<ToneTag>{ToneTag::urging});
    EXPECT_EQ(light->fragments, QStringList{u"马上"_s});
    EXPECT_EQ(light->output.text, u"请尽快处理"_s);
    EXPECT_EQ(light->output.points, QStringList{u"今天内处理"_s});
    EXPECT_EQ(light->light, u"请尽快处理"_s);
    EXPECT_EQ(light->mid, u"麻烦今天内处理"_s);
    EXPECT_EQ(mid->output.text, u"麻烦今天内处理"_s);
    EXPECT_EQ(*points, (RewriteOutput{std::nullopt, {u"今天内处理"_s}}));

    EXPECT_FALSE(service->isInFlight(text));
    EXPECT_TRUE(service->cachedVerdict(text));

    // Answered from the cache: no gate, no call.
    ASSERT_TRUE(run(service->judge(text, SoftenLevel::light)));
    EXPECT_EQ(backend->calls.size(), 1u);
}

TEST_F(LLMRewriteServiceTest, MissingRewriteFallsBackToTheOtherLevel)
{
    LLMVerdict lightOnly;
    lightOnly.thorny = true;
    lightOnly.light = u"轻"_s;
    LLMVerdict midOnly;
    midOnly.thorny = true;
    midOnly.mid = u"中"_s;
    midOnly.points = {u"点"_s};
    const std::tuple<LLMVerdict, SoftenLevel, std::optional<QString>> cases[] = {
        {lightOnly, SoftenLevel::light, u"轻"_s},     {lightOnly, SoftenLevel::mid, u"轻"_s},
        {midOnly, SoftenLevel::light, u"中"_s},       {midOnly, SoftenLevel::mid, u"中"_s},
        {midOnly, SoftenLevel::points, std::nullopt},
    };
    for (const auto& [verdict, level, expected] : cases) {
        const MessageVerdict result = LLMRewriteService::messageVerdict(verdict, level);
        EXPECT_EQ(result.output.text, expected) << toString(level).toStdString();
        EXPECT_EQ(result.output.points, verdict.points);
        EXPECT_EQ(result.light, verdict.light);
        EXPECT_EQ(result.mid, verdict.mid);
    }
}

TEST_F(LLMRewriteServiceTest, UnavailableIsRetriedOnceAfterAWaitWithTheSameRequest)
{
    backend->script({fail(RewriteServiceError::unavailable), ok(kLightOnlyReply)});
    QElapsedTimer elapsed;
    elapsed.start();
    const auto verdict = run(service->judge(u"快点"_s, SoftenLevel::mid));
    ASSERT_TRUE(verdict);
    EXPECT_EQ(verdict->output.text, u"请尽快处理"_s);
    EXPECT_GE(elapsed.elapsed(), 50); // timers may fire a little early
    ASSERT_EQ(backend->calls.size(), 2u);
    // A resend, not a request for a fresh answer: same attempt number, hence the same key.
    EXPECT_EQ(backend->calls[1].payload, backend->calls[0].payload);
    EXPECT_EQ(backend->calls[1].freshAttempt, 0);
    EXPECT_TRUE(events().isEmpty());
}

TEST_F(LLMRewriteServiceTest, UnavailableTwiceFailsWithoutAThirdCall)
{
    backend->script({fail(RewriteServiceError::unavailable)});
    const auto verdict = run(service->judge(u"快点"_s, SoftenLevel::light));
    ASSERT_FALSE(verdict);
    EXPECT_EQ(verdict.error(), RewriteServiceError::unavailable);
    EXPECT_EQ(backend->calls.size(), 2u);
    EXPECT_FALSE(service->cachedVerdict(u"快点"_s));
}

TEST_F(LLMRewriteServiceTest, OtherFailuresPassUnchangedWithoutRetryAndAreNeverCached)
{
    for (const RewriteServiceError error : {RewriteServiceError::timeout, RewriteServiceError::unauthorized,
                                            RewriteServiceError::modelRejected, RewriteServiceError::badResponse}) {
        backend->calls.clear();
        backend->script({fail(error), ok(kThornyReply)});
        const QString text = u"文本 "_s + toString(error);
        const auto failed = run(service->judge(text, SoftenLevel::light));
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), error);
        EXPECT_EQ(backend->calls.size(), 1u) << toString(error).toStdString();
        EXPECT_FALSE(service->cachedVerdict(text));
        EXPECT_FALSE(service->isInFlight(text));

        // The next judge of the text asks again.
        EXPECT_TRUE(run(service->judge(text, SoftenLevel::light)));
        EXPECT_EQ(backend->calls.size(), 2u);
    }
    EXPECT_EQ(service->gate().running(), 0);
}

TEST_F(LLMRewriteServiceTest, AJoinedRequestThatFailsFailsEveryCaller)
{
    backend->delay = 20ms;
    backend->script({fail(RewriteServiceError::unauthorized), ok(kThornyReply)});
    auto a = service->judge(u"同一句"_s, SoftenLevel::light);
    auto b = service->judge(u"同一句"_s, SoftenLevel::mid);
    auto c = service->rewrite(u"同一句"_s, SoftenLevel::light);
    for (auto* task : {&a, &b}) {
        const auto result = run(std::move(*task));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), RewriteServiceError::unauthorized);
    }
    const auto output = run(std::move(c));
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error(), RewriteServiceError::unauthorized);
    EXPECT_EQ(backend->calls.size(), 1u);
    EXPECT_FALSE(service->cachedVerdict(u"同一句"_s));
    EXPECT_FALSE(service->isInFlight(u"同一句"_s));
}

// ---- unusable replies ----

TEST_F(LLMRewriteServiceTest, UnusableJudgeReplyIsLoggedAndAskedOnceMoreForAFreshAnswer)
{
    backend->script({ok(u"好的👍🏽"_s), ok(kThornyReply)});
    const auto verdict = run(service->judge(u"你马上给我处理"_s, SoftenLevel::light));
    ASSERT_TRUE(verdict);
    ASSERT_EQ(backend->calls.size(), 2u);
    EXPECT_EQ(backend->calls[0].freshAttempt, 0);
    EXPECT_EQ(backend->calls[1].freshAttempt, 1);
    EXPECT_EQ(backend->calls[1].payload, backend->calls[0].payload);

    const auto logged = events();
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged[0].category, u"llm"_s);
    EXPECT_EQ(logged[0].name, u"responseUnusable"_s);
    EXPECT_EQ(logged[0].level, LogLevel::warn);
    // Three user-perceived characters: the thumb with its skin tone is one.
    EXPECT_EQ(logged[0].fields, (LogFields{{u"reason"_s, u"noJSON"_s}, {u"chars"_s, u"3"_s}}));
}

TEST_F(LLMRewriteServiceTest, UnusableTwiceFailsWithTwoEventsAndALaterJudgeStillAsksPastThem)
{
    backend->script({ok(uR"({"thorny":"yes"} 敏感原文)"_s), ok(uR"({"thorny":true,"light":" "})"_s)});
    const auto verdict = run(service->judge(u"原文"_s, SoftenLevel::light));
    ASSERT_FALSE(verdict);
    EXPECT_EQ(verdict.error(), RewriteServiceError::badResponse);

    const auto logged = events();
    ASSERT_EQ(logged.size(), 2);
    EXPECT_EQ(logged[0].fields.value(u"reason"_s), u"wrongShape"_s);
    EXPECT_FALSE(logged[0].fields.contains(u"retry"_s));
    EXPECT_EQ(logged[1].fields.value(u"reason"_s), u"noRewrite"_s);
    EXPECT_EQ(logged[1].fields.value(u"retry"_s), u"true"_s);
    EXPECT_EQ(logged[1].fields.value(u"chars"_s), u"27"_s);
    EXPECT_FALSE(logText().contains("敏感原文"));

    // Not cached; a backend that keeps answers per key must not hand back either rejected reply.
    backend->script({ok(kThornyReply)});
    EXPECT_TRUE(run(service->judge(u"原文"_s, SoftenLevel::light)));
    ASSERT_EQ(backend->calls.size(), 3u);
    EXPECT_EQ(backend->calls[2].freshAttempt, 2);
}

TEST_F(LLMRewriteServiceTest, AnAnswerTheRelayCouldNotReadIsNotAskedForAgain)
{
    // badResponse from the relay is a 200 whose body was unreadable: an answer, and a useless one.
    backend->script({fail(RewriteServiceError::badResponse), ok(kThornyReply)});
    EXPECT_FALSE(run(service->judge(u"原文"_s, SoftenLevel::light)));
    EXPECT_TRUE(run(service->judge(u"原文"_s, SoftenLevel::light)));

    backend->script({fail(RewriteServiceError::badResponse), ok(uR"({"severity":"none"})"_s)});
    EXPECT_FALSE(run(service->checkOutgoing(u"草稿"_s)));
    EXPECT_TRUE(run(service->checkOutgoing(u"草稿"_s)));

    // Failures that carry no answer keep the request's number.
    backend->script({fail(RewriteServiceError::unauthorized), ok(kThornyReply)});
    EXPECT_FALSE(run(service->judge(u"另一句"_s, SoftenLevel::light)));
    EXPECT_TRUE(run(service->judge(u"另一句"_s, SoftenLevel::light)));

    ASSERT_EQ(backend->calls.size(), 6u);
    std::vector<int> attempts;
    for (const Call& call : backend->calls)
        attempts.push_back(call.freshAttempt);
    EXPECT_EQ(attempts, (std::vector<int>{0, 1, 0, 1, 0, 0}));
}

// ---- rejudge ----

TEST_F(LLMRewriteServiceTest, RejudgeAsksAgainWithTheCorrectionAndReplacesTheCachedVerdict)
{
    backend->script({ok(kThornyReply)});
    ASSERT_TRUE(run(service->judge(u"你马上给我处理"_s, SoftenLevel::light)));

    backend->script({ok(kMidOnlyReply)});
    const auto verdict =
        run(service->rejudge(u"你马上给我处理"_s, SoftenLevel::light, FaithfulnessFailure::lostDeadline));
    ASSERT_TRUE(verdict);
    EXPECT_EQ(verdict->output.text, u"麻烦今天内处理"_s);
    ASSERT_EQ(backend->calls.size(), 2u);
    EXPECT_EQ(backend->calls[1].correction, FaithfulnessFailure::lostDeadline);
    EXPECT_EQ(backend->calls[1].payload, backend->calls[0].payload);
    EXPECT_FALSE(service->cachedVerdict(u"你马上给我处理"_s)->light);

    // A failing rejudge leaves the cache as it was.
    backend->script({fail(RewriteServiceError::unauthorized)});
    const auto failed = run(service->rejudge(u"你马上给我处理"_s, SoftenLevel::mid, FaithfulnessFailure::lostNumber));
    ASSERT_FALSE(failed);
    EXPECT_EQ(service->cachedVerdict(u"你马上给我处理"_s)->mid, u"麻烦今天内处理"_s);
}

TEST_F(LLMRewriteServiceTest, EveryRejudgeWithTheSameCorrectionAsksForAFreshAnswer)
{
    // The text is rejudged again only because the last corrected answer did not do: the backend must not
    // hand that answer back from its record of the request.
    backend->script({ok(kThornyReply)});
    const QString text = u"你马上给我处理"_s;
    ASSERT_TRUE(run(service->judge(text, SoftenLevel::light)));
    ASSERT_TRUE(run(service->rejudge(text, SoftenLevel::light, FaithfulnessFailure::lostDeadline)));
    ASSERT_TRUE(run(service->rejudge(text, SoftenLevel::mid, FaithfulnessFailure::lostDeadline)));
    // Another correction is another request, with a count of its own.
    ASSERT_TRUE(run(service->rejudge(text, SoftenLevel::mid, FaithfulnessFailure::lostNumber)));

    // A resend after an unavailable model is the same request again and keeps its number.
    backend->script({fail(RewriteServiceError::unavailable), ok(kThornyReply)});
    ASSERT_TRUE(run(service->rejudge(text, SoftenLevel::mid, FaithfulnessFailure::lostDeadline)));

    ASSERT_EQ(backend->calls.size(), 6u);
    const std::vector<int> attempts{backend->calls[1].freshAttempt, backend->calls[2].freshAttempt,
                                    backend->calls[3].freshAttempt, backend->calls[4].freshAttempt,
                                    backend->calls[5].freshAttempt};
    EXPECT_EQ(attempts, (std::vector<int>{0, 1, 0, 2, 2}));
    // The plain judge request is untouched by its corrections.
    EXPECT_EQ(backend->calls[0].freshAttempt, 0);
}

// ---- rants and outgoing checks ----

TEST_F(LLMRewriteServiceTest, RantIsConvertedOnceAndAnUnusableReplyFailsAtOnce)
{
    backend->script({ok(uR"({"text":"  这周排不开，下周一给你。 "})"_s)});
    const auto text = run(service->convertRant(u"烦死了"_s, RantTone::soft, {RantIntent::delay}));
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, u"这周排不开，下周一给你。"_s);
    EXPECT_EQ(backend->calls[0].kind, LLMRequestKind::rant);
    EXPECT_EQ(backend->calls[0].payload, rantPayload(u"烦死了"_s, RantTone::soft, {RantIntent::delay}));

    backend->calls.clear();
    backend->script({ok(uR"({"text":""})"_s)});
    const auto unusable = run(service->convertRant(u"烦死了"_s, RantTone::firm, {}));
    ASSERT_FALSE(unusable);
    EXPECT_EQ(unusable.error(), RewriteServiceError::badResponse);
    EXPECT_EQ(backend->calls.size(), 1u);
    EXPECT_TRUE(events().isEmpty());
}

TEST_F(LLMRewriteServiceTest, OutgoingCheckRetriesAnUnusableReplyOnce)
{
    backend->script({ok(u"```"_s), ok(uR"({"severity":"heavy","suggestion":" 换个说法 ","tags":["threatening"]})"_s)});
    const auto check = run(service->checkOutgoing(u"你等着瞧"_s));
    ASSERT_TRUE(check);
    EXPECT_EQ(check->severity, OutgoingSeverity::heavy);
    EXPECT_EQ(check->suggestion, u"换个说法"_s);
    ASSERT_EQ(backend->calls.size(), 2u);
    EXPECT_EQ(backend->calls[0].kind, LLMRequestKind::outgoing);
    EXPECT_EQ(backend->calls[0].payload, uR"({"reply":"你等着瞧"})"_s);
    EXPECT_EQ(backend->calls[1].freshAttempt, 1);

    backend->calls.clear();
    backend->script({ok(uR"({"severity":"Heavy"})"_s)});
    const auto failed = run(service->checkOutgoing(u"另一句"_s));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), RewriteServiceError::badResponse);
    EXPECT_EQ(backend->calls.size(), 2u);

    const auto logged = events();
    ASSERT_EQ(logged.size(), 3);
    EXPECT_EQ(logged[0].fields, (LogFields{{u"kind"_s, u"outgoing"_s}, {u"chars"_s, u"3"_s}}));
    EXPECT_EQ(logged[2].fields.value(u"kind"_s), u"outgoing"_s);
    EXPECT_EQ(logged[2].fields.value(u"retry"_s), u"true"_s);
}

// ---- counter drafts ----

CounterRequest counterRequest(QString draft)
{
    CounterRequest request;
    request.context.incoming = u"这个方案你们到底能不能做？周五前给我答复。"_s;
    request.context.sender = u"王总"_s;
    request.draft = std::move(draft);
    request.style = CounterStyle::evidence;
    request.edge = CounterEdge::firm;
    request.variant = 1;
    return request;
}

QStringList eventNames(const QList<LogEvent>& events)
{
    QStringList names;
    for (const LogEvent& event : events)
        names.append(event.name);
    return names;
}

TEST_F(LLMRewriteServiceTest, RejectedCounterRequestFallsBackToTheRules)
{
    const CounterRequest request = counterRequest(u"这周做不了，下周再说"_s);
    backend->script({fail(RewriteServiceError::modelRejected)});
    const auto reply = run(service->draftCounter(request));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->text, fallbackCounter(request));
    EXPECT_FALSE(reply->text.isEmpty());
    EXPECT_EQ(reply->stance, stanceSummary(request.draft));
    EXPECT_EQ(backend->calls.size(), 1u);
    EXPECT_EQ(backend->calls[0].kind, LLMRequestKind::counter);
    EXPECT_EQ(backend->calls[0].payload, counterPayload(request));
    EXPECT_EQ(eventNames(events()), QStringList{u"counterFallbackToRules"_s});
    EXPECT_TRUE(events()[0].fields.isEmpty());
}

TEST_F(LLMRewriteServiceTest, CounterRejectedOnTheRetryAlsoFallsBack)
{
    const CounterRequest request = counterRequest(QString());
    backend->script({ok(u"不是 JSON"_s), fail(RewriteServiceError::modelRejected)});
    const auto reply = run(service->draftCounter(request));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->text, fallbackCounter(request));
    EXPECT_EQ(reply->stance, std::nullopt);
    EXPECT_EQ(eventNames(events()), (QStringList{u"responseUnusable"_s, u"counterFallbackToRules"_s}));
    EXPECT_EQ(events()[0].fields.value(u"kind"_s), u"counter"_s);
}

TEST_F(LLMRewriteServiceTest, CounterUnusableTwiceFailsAfterOneEventAndOtherFailuresPassOn)
{
    backend->script({ok(uR"({"text":"  "})"_s)});
    const auto failed = run(service->draftCounter(counterRequest(QString())));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), RewriteServiceError::badResponse);
    EXPECT_EQ(backend->calls.size(), 2u);
    EXPECT_EQ(eventNames(events()), QStringList{u"responseUnusable"_s});

    backend->script({fail(RewriteServiceError::unauthorized)});
    const auto unauthorized = run(service->draftCounter(counterRequest(QString())));
    ASSERT_FALSE(unauthorized);
    EXPECT_EQ(unauthorized.error(), RewriteServiceError::unauthorized);
}

TEST_F(LLMRewriteServiceTest, CounterStanceIsCleanedForADraftAndDroppedWithout)
{
    const QString reply = uR"({"text":"收到，周五前给您答复。","stance":"立场：先不接，下周再看"})"_s;
    backend->script({ok(reply)});
    const auto withDraft = run(service->draftCounter(counterRequest(u"先不接"_s)));
    ASSERT_TRUE(withDraft);
    EXPECT_EQ(withDraft->text, u"收到，周五前给您答复。"_s);
    EXPECT_EQ(withDraft->stance, cleanStance(u"立场：先不接，下周再看"_s));
    EXPECT_TRUE(withDraft->stance);

    const auto blankDraft = run(service->draftCounter(counterRequest(u" \n "_s)));
    ASSERT_TRUE(blankDraft);
    EXPECT_EQ(blankDraft->stance, std::nullopt);
}

TEST_F(LLMRewriteServiceTest, RedLinesAreStrippedAndAReplyOfNothingButRedLinesGivesTheRuleDraft)
{
    const CounterRequest request = counterRequest(QString());
    backend->script({ok(uR"({"text":"你是不是傻，周五前我给你答复。"})"_s)});
    const auto stripped = run(service->draftCounter(request));
    ASSERT_TRUE(stripped);
    EXPECT_TRUE(findRedLines(stripped->text).isEmpty());
    EXPECT_TRUE(stripped->text.contains(u"周五前我给你答复"_s));
    EXPECT_TRUE(events().isEmpty());

    // Stripping leaves nothing: an empty draft is no success, so the rules answer.
    backend->script({ok(uR"({"text":"你是不是傻！"})"_s)});
    const auto fallback = run(service->draftCounter(request));
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->text, fallbackCounter(request));
    EXPECT_FALSE(text::isBlank(fallback->text));
    EXPECT_EQ(eventNames(events()), QStringList{u"counterFallbackToRules"_s});
}

// ---- the gate ----

TEST_F(LLMRewriteServiceTest, FiveOperationsAtOnceLetFourThroughAndTheFifthWaits)
{
    backend->delay = 80ms;
    backend->handler = [](const Call& call, int) -> LLMResult {
        switch (call.kind) {
        case LLMRequestKind::judge:
            return kThornyReply;
        case LLMRequestKind::outgoing:
            return uR"({"severity":"none"})"_s;
        case LLMRequestKind::rant:
            return uR"({"text":"好"})"_s;
        case LLMRequestKind::counter:
            return uR"({"text":"收到"})"_s;
        }
        return {};
    };
    auto a = service->judge(u"一"_s, SoftenLevel::light);
    auto b = service->checkOutgoing(u"二"_s);
    auto c = service->convertRant(u"三"_s, RantTone::firm, {});
    auto d = service->draftCounter(counterRequest(QString()));
    auto e = service->judge(u"五"_s, SoftenLevel::light);
    EXPECT_EQ(backend->calls.size(), 4u);
    EXPECT_EQ(service->gate().running(), 4);
    EXPECT_EQ(service->gate().waiting(), 1);

    EXPECT_TRUE(run(std::move(a)));
    ASSERT_TRUE(waitUntil([&] { return backend->calls.size() == 5; }));
    EXPECT_EQ(backend->calls[4].payload, judgePayload(u"五"_s));
    EXPECT_TRUE(run(std::move(b)));
    EXPECT_TRUE(run(std::move(c)));
    EXPECT_TRUE(run(std::move(d)));
    EXPECT_TRUE(run(std::move(e)));
    EXPECT_EQ(backend->maxRunning, 4);
    EXPECT_EQ(service->gate().running(), 0);
}

TEST_F(LLMRewriteServiceTest, TheUnavailableWaitKeepsItsPlaceInTheGate)
{
    backend->delay = 10ms;
    // Each text's first answer is unavailable, its resend succeeds.
    std::map<QString, int> seen;
    backend->handler = [&seen](const Call& call, int) -> LLMResult {
        if (seen[call.payload]++ == 0)
            return std::unexpected(RewriteServiceError::unavailable);
        return kThornyReply;
    };
    std::vector<QCoro::Task<RewriteResult<MessageVerdict>>> tasks;
    for (const QString& text : {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s})
        tasks.push_back(service->judge(text, SoftenLevel::light));
    for (auto& task : tasks)
        EXPECT_TRUE(run(std::move(task)));

    ASSERT_EQ(backend->calls.size(), 10u);
    // The fifth text got its turn only after one of the four finished its resend.
    for (size_t i = 0; i < 8; ++i)
        EXPECT_NE(backend->calls[i].payload, judgePayload(u"e"_s)) << i;
    EXPECT_EQ(backend->calls[8].payload, judgePayload(u"e"_s));
    EXPECT_EQ(backend->calls[9].payload, judgePayload(u"e"_s));
    EXPECT_LE(backend->maxRunning, 4);
}

TEST_F(LLMRewriteServiceTest, FailingCallsGiveTheirPlacesBack)
{
    backend->delay = 5ms;
    backend->script({fail(RewriteServiceError::unauthorized)});
    std::vector<QCoro::Task<RewriteResult<MessageVerdict>>> tasks;
    for (int i = 0; i < 9; ++i)
        tasks.push_back(service->judge(QString::number(i), SoftenLevel::light));
    for (auto& task : tasks)
        EXPECT_FALSE(run(std::move(task)));
    EXPECT_EQ(backend->calls.size(), 9u);
    EXPECT_EQ(service->gate().running(), 0);
    EXPECT_EQ(service->gate().waiting(), 0);
}

TEST_F(LLMRewriteServiceTest, CallsUnderWayFinishWhenTheServiceIsDestroyed)
{
    backend->delay = 30ms;
    backend->script({ok(kThornyReply)});
    auto pending = service->judge(u"还在路上"_s, SoftenLevel::light);
    auto joined = service->judge(u"还在路上"_s, SoftenLevel::mid);
    service.reset();
    const auto verdict = run(std::move(pending));
    ASSERT_TRUE(verdict);
    EXPECT_EQ(verdict->output.text, u"请尽快处理"_s);
    EXPECT_TRUE(run(std::move(joined)));
    EXPECT_EQ(backend->calls.size(), 1u);
}

// ---- over real HTTP: the relay and the backend client against a loopback server ----

class LLMRewriteServiceHttpTest : public ::testing::Test {
protected:
    LLMRewriteServiceHttpTest()
        : paths(dir.path()),
          logger(paths, systemLog, clock),
          client(server.baseUrl(), &network, SessionTokens{u"u1"_s, u"access"_s, u"refresh"_s}, u"1.0"_s, {}, {}),
          service(std::make_shared<RelayBackend>(&client, QByteArray(32, 's'), 3000ms), &logger, 100ms)
    {}

    static QByteArray content(const QString& reply)
    {
        return QJsonDocument(QJsonObject{{u"content"_s, reply}}).toJson(QJsonDocument::Compact);
    }

    // The request bodies the server saw, in arrival order.
    QList<QJsonObject> bodies() const
    {
        QList<QJsonObject> list;
        for (const RecordedRequest& request : server.requestsTo("POST", "/v1/llm/complete"))
            list.append(QJsonDocument::fromJson(request.body).object());
        return list;
    }

    static QString message(const QJsonObject& body)
    {
        return QJsonDocument::fromJson(body.value(u"user"_s).toString().toUtf8())
            .object()
            .value(u"message"_s)
            .toString();
    }

    LoopbackHttpServer server;
    QNetworkAccessManager network;
    TempDir dir;
    FixedAppPaths paths;
    CapturingSystemLog systemLog;
    ManualClock clock;
    EventLogger logger;
    BackendClient client;
    LLMRewriteService service;
};

TEST_F(LLMRewriteServiceHttpTest, NoMoreThanFourModelCallsReachTheServerAtOnce)
{
    server.respond("POST", "/v1/llm/complete", ScriptedResponse::json(200, content(kThornyReply)).after(120ms));
    std::vector<QCoro::Task<RewriteResult<MessageVerdict>>> tasks;
    for (int i = 0; i < 10; ++i)
        tasks.push_back(service.judge(u"消息 %1"_s.arg(i), SoftenLevel::light));
    for (auto& task : tasks) {
        const auto verdict = runTask(std::move(task), 10s);
        ASSERT_TRUE(verdict && *verdict);
    }
    EXPECT_EQ(server.requestCount(), 10);
    EXPECT_EQ(server.maxInFlight(), 4);
    // Admitted in the order they asked.
    const auto seen = bodies();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(message(seen[i]), u"消息 %1"_s.arg(i));
}

TEST_F(LLMRewriteServiceHttpTest, IdenticalConcurrentJudgesReachTheServerOnceAndFailuresAreNotKept)
{
    server.enqueue("POST", "/v1/llm/complete", ScriptedResponse::json(502, {}).after(50ms));
    server.enqueue("POST", "/v1/llm/complete", ScriptedResponse::json(502, {}));
    server.enqueue("POST", "/v1/llm/complete", ScriptedResponse::json(200, content(kThornyReply)).after(50ms));

    std::vector<QCoro::Task<RewriteResult<MessageVerdict>>> failing;
    for (int i = 0; i < 5; ++i)
        failing.push_back(service.judge(u"同一条"_s, SoftenLevel::light));
    for (auto& task : failing) {
        const auto result = runTask(std::move(task), 5s);
        ASSERT_TRUE(result);
        ASSERT_FALSE(*result);
        EXPECT_EQ(result->error(), RewriteServiceError::unavailable);
    }
    // One request and its one resend after the wait.
    EXPECT_EQ(server.requestCount(), 2);

    std::vector<QCoro::Task<RewriteResult<MessageVerdict>>> succeeding;
    for (int i = 0; i < 5; ++i)
        succeeding.push_back(service.judge(u"同一条"_s, SoftenLevel::light));
    for (auto& task : succeeding) {
        const auto result = runTask(std::move(task), 5s);
        ASSERT_TRUE(result && *result);
    }
    EXPECT_EQ(server.requestCount(), 3);
    ASSERT_TRUE(runTask(service.judge(u"同一条"_s, SoftenLevel::mid)));
    EXPECT_EQ(server.requestCount(), 3);
}

TEST_F(LLMRewriteServiceHttpTest, FreshAnswersGetFreshKeysAndResendsKeepTheirs)
{
    server.enqueue("POST", "/v1/llm/complete", ScriptedResponse::json(503, {}));
    server.enqueue("POST", "/v1/llm/complete", ScriptedResponse::json(200, content(u"稍等，我想想"_s)));
    server.enqueue("POST", "/v1/llm/complete", ScriptedResponse::json(200, content(kThornyReply)));
    ASSERT_TRUE(runTask(service.judge(u"你马上给我处理"_s, SoftenLevel::light))
                    .value_or(std::unexpected(RewriteServiceError::timeout)));

    server.respond("POST", "/v1/llm/complete", ScriptedResponse::json(200, content(kMidOnlyReply)));
    ASSERT_TRUE(runTask(service.rejudge(u"你马上给我处理"_s, SoftenLevel::light, FaithfulnessFailure::lostDeadline))
                    .value_or(std::unexpected(RewriteServiceError::timeout)));
    ASSERT_TRUE(runTask(service.rejudge(u"你马上给我处理"_s, SoftenLevel::mid, FaithfulnessFailure::lostDeadline))
                    .value_or(std::unexpected(RewriteServiceError::timeout)));

    const auto seen = bodies();
    ASSERT_EQ(seen.size(), 5);
    const auto key = [&](int i) { return seen[i].value(u"idempotency_key"_s).toString(); };
    EXPECT_EQ(key(0).size(), 64);
    EXPECT_EQ(key(1), key(0)); // resend after the model was unavailable
    EXPECT_NE(key(2), key(0)); // asking again after an unusable answer
    EXPECT_NE(key(3), key(0)); // a correction
    EXPECT_NE(key(3), key(2));
    EXPECT_NE(key(4), key(3)); // the same correction asked again
    EXPECT_NE(key(4), key(0));
    EXPECT_NE(key(4), key(2));
    EXPECT_FALSE(seen[2].contains(u"correction"_s));
    EXPECT_EQ(seen[3].value(u"correction"_s).toString(), u"lostDeadline"_s);
    for (const auto& body : seen)
        EXPECT_EQ(body.value(u"kind"_s).toString(), u"judge"_s);
}

TEST_F(LLMRewriteServiceHttpTest, ResendWaitKeepsItsPlaceAtTheServer)
{
    // Every first request gets 503, every resend succeeds; the waits happen inside the gate.
    std::map<QString, int> seen;
    server.handle("POST", "/v1/llm/complete", [&seen](const RecordedRequest& request) {
        const QString user = QJsonDocument::fromJson(request.body).object().value(u"user"_s).toString();
        if (seen[user]++ == 0)
            return ScriptedResponse::json(503, {}).after(20ms);
        return ScriptedResponse::json(200, content(kThornyReply)).after(20ms);
    });
    std::vector<QCoro::Task<RewriteResult<MessageVerdict>>> tasks;
    for (int i = 0; i < 6; ++i)
        tasks.push_back(service.judge(u"第%1条"_s.arg(i), SoftenLevel::light));
    for (auto& task : tasks) {
        const auto result = runTask(std::move(task), 10s);
        ASSERT_TRUE(result && *result);
    }
    const auto bodiesSeen = bodies();
    ASSERT_EQ(bodiesSeen.size(), 12);
    // The fifth text is first sent only after one of the first four finished its resend, the sixth after two:
    // the four first sends and that many resends come before it. Which resends come first is the machine's
    // timing, so nothing more is fixed.
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(message(bodiesSeen[i]), u"第4条"_s) << i;
    for (int i = 0; i < 7; ++i)
        EXPECT_NE(message(bodiesSeen[i]), u"第5条"_s) << i;
    EXPECT_LE(server.maxInFlight(), 4);
}

} // namespace
} // namespace wexora
