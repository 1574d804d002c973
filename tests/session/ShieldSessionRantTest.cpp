#include "engine/MockRewriteService.h"
#include "engine/RantConversion.h"
#include "platform/CancellationToken.h"
#include "session/ShieldSession.h"
#include "support/RunTask.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <stdexcept>
#include <variant>

namespace wexora {
namespace {

using namespace std::chrono_literals;
using Result = RantConversionTask::Result;

const QString kRant = QStringLiteral("张伟又让我今天下班前改完方案，你自己都没想清楚就别催我！");
const QString kName = QStringLiteral("张伟");

// A rewrite service whose rant conversion answers only when the test releases it, with what the test set.
// It records what it was sent and counts answers given, so a test can see an answer that came too late.
class HeldRantService final : public RewriteService {
public:
    struct Thrown {};
    using Answer = std::variant<QString, RewriteServiceError, Thrown>;

    bool judgesAllMessages() const override { return true; }
    QCoro::Task<RewriteResult<MessageVerdict>> judge(QString, SoftenLevel) override
    {
        co_return unused<MessageVerdict>();
    }
    QCoro::Task<RewriteResult<MessageVerdict>> rejudge(QString, SoftenLevel, FaithfulnessFailure) override
    {
        co_return unused<MessageVerdict>();
    }
    QCoro::Task<RewriteResult<RewriteOutput>> rewrite(QString, SoftenLevel) override
    {
        co_return unused<RewriteOutput>();
    }
    QCoro::Task<RewriteResult<CounterReply>> draftCounter(CounterRequest) override { co_return unused<CounterReply>(); }
    QCoro::Task<RewriteResult<OutgoingCheck>> checkOutgoing(QString) override { co_return unused<OutgoingCheck>(); }

    QCoro::Task<RewriteResult<QString>> convertRant(QString text, RantTone tone, QList<RantIntent>) override
    {
        sentText = text;
        sentTone = tone;
        // Bounded, so a test that forgets to release still lets the coroutine end.
        for (int waited = 0; !released && waited < 3000; ++waited)
            co_await QCoro::sleepFor(10ms);
        ++answered;
        if (std::holds_alternative<Thrown>(answer))
            throw std::runtime_error("scripted exception");
        if (const auto* error = std::get_if<RewriteServiceError>(&answer))
            co_return std::unexpected(*error);
        co_return std::get<QString>(answer);
    }

    // The reply speaks of the person through the placeholder the service was given.
    Answer answer = QStringLiteral("〔P1〕，方案我今天改不完，明天上午给你。");
    bool released = false;
    int answered = 0;
    QString sentText;
    std::optional<RantTone> sentTone;

private:
    template <typename T>
    static RewriteResult<T> unused()
    {
        ADD_FAILURE() << "only the rant conversion is called";
        return std::unexpected(RewriteServiceError::unavailable);
    }
};

// What a caller does: the conversion, its 8-second cancellation (here `seconds`), the caller's own
// cancellation calling cancelConversion, the wait, and the timer's cancellation once the wait is over.
QCoro::Task<Result> callerWait(RantConversionTask conversion, double seconds, CancellationToken caller)
{
    CancellationToken timer;
    auto timing = ShieldSession::cancelAfter(seconds, conversion, timer);
    const quint64 handler = caller.onCancel([conversion] { ShieldSession::cancelConversion(conversion); });
    auto waiting = conversion.result();
    Result result = co_await waiting;
    caller.removeCallback(handler);
    timer.cancel();
    co_await timing;
    co_return result;
}

// The conversion the service's answer must give: the engine's own conversion of the same answer.
Result expectedConversion(const HeldRantService::Answer& answer)
{
    HeldRantService service;
    service.answer = answer;
    service.released = true;
    return *runTask(convertRantViaService(kRant, RantTone::firm, service, QStringList{kName}));
}

TEST(ShieldSessionRant, AnAnswerWithinTheTimeIsHandedBackUnchanged)
{
    const HeldRantService::Answer answers[] = {QStringLiteral("〔P1〕，方案我今天改不完，明天上午给你。"),
                                               RewriteServiceError::unauthorized, RewriteServiceError::badResponse};
    for (const HeldRantService::Answer& answer : answers) {
        auto service = std::make_shared<HeldRantService>();
        service->answer = answer;
        RantConversionTask conversion = ShieldSession::convertRantOnMain(kRant, service, QStringList{kName});
        EXPECT_TRUE(service->sentText.startsWith(QStringLiteral("〔P1〕又")))
            << "the name is masked before the rant leaves";
        EXPECT_EQ(service->sentTone, RantTone::firm);
        QTimer::singleShot(30, [service] { service->released = true; });
        const std::optional<Result> result = runTask(callerWait(conversion, 8.0, {}), 20s);
        ASSERT_TRUE(result.has_value());
        const Result expected = expectedConversion(answer);
        EXPECT_EQ(*result, expected);
        if (result->has_value()) {
            EXPECT_EQ((*result)->text, QStringLiteral("张伟，方案我今天改不完，明天上午给你。"))
                << "the real name is back in the reply";
        }
        // The timer's cancellation came after the answer: it changed nothing.
        EXPECT_TRUE(conversion.isCancelled());
        EXPECT_EQ(runTask(conversion.result()), expected);
    }
}

TEST(ShieldSessionRant, TheLocalRulesAnswerAtOnce)
{
    const QString sample = RantConversion::sampleRant();
    RantConversionTask conversion =
        ShieldSession::convertRantOnMain(sample, std::make_shared<MockRewriteService>(), std::nullopt);
    EXPECT_TRUE(conversion.isSettled());
    ShieldSession::cancelConversion(conversion);
    const std::optional<Result> result = runTask(conversion.result());
    ASSERT_TRUE(result.has_value() && result->has_value());
    EXPECT_EQ((*result)->text, RantConversion::convert(sample, RantTone::firm, RantConversion::detectIntents(sample)));
    EXPECT_EQ((*result)->tone, RantTone::firm);
}

TEST(ShieldSessionRant, AnExceptionOfTheServiceReachesTheCaller)
{
    auto service = std::make_shared<HeldRantService>();
    service->answer = HeldRantService::Thrown{};
    service->released = true;
    RantConversionTask conversion = ShieldSession::convertRantOnMain(kRant, service, std::nullopt);
    EXPECT_THROW(runTask(conversion.result()), std::runtime_error);
}

// The three ways a conversion still waiting for its service is given up on.
enum class Cancelling { deadlinePassed, callerCancelled, timerTaskCancelled };

TEST(ShieldSessionRant, AGivenUpConversionYieldsTheCancelledOutcomeAndNoLateAnswer)
{
    for (const Cancelling how :
         {Cancelling::deadlinePassed, Cancelling::callerCancelled, Cancelling::timerTaskCancelled}) {
        SCOPED_TRACE(static_cast<int>(how));
        auto service = std::make_shared<HeldRantService>();
        RantConversionTask conversion = ShieldSession::convertRantOnMain(kRant, service, QStringList{kName});
        std::optional<Result> result;
        switch (how) {
        case Cancelling::deadlinePassed:
            result = runTask(callerWait(conversion, 0.05, {}), 20s);
            break;
        case Cancelling::callerCancelled: {
            // The caller's deadline is far off: only its own cancellation can end the wait.
            CancellationToken caller;
            QTimer::singleShot(30, [caller] { caller.cancel(); });
            result = runTask(callerWait(conversion, 600.0, caller), 20s);
            break;
        }
        case Cancelling::timerTaskCancelled: {
            CancellationToken sleep;
            auto timing = ShieldSession::cancelAfter(600.0, conversion, sleep);
            QTimer::singleShot(30, [sleep] { sleep.cancel(); });
            ASSERT_TRUE(runTask(std::move(timing), 20s));
            result = runTask(conversion.result(), 20s);
            break;
        }
        }
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, Result(std::unexpected(RantConversionTask::kCancelledError)));
        EXPECT_EQ(service->answered, 0) << "the service had not answered when the wait ended";

        // The service answers afterwards: nobody gets that answer.
        service->released = true;
        ASSERT_TRUE(waitUntil([&] { return service->answered == 1; }, 20s));
        EXPECT_EQ(runTask(conversion.result()), Result(std::unexpected(RantConversionTask::kCancelledError)));
    }
}

TEST(ShieldSessionRant, EveryWaiterOfACancelledConversionIsWoken)
{
    auto service = std::make_shared<HeldRantService>();
    RantConversionTask conversion = ShieldSession::convertRantOnMain(kRant, service, std::nullopt);
    auto first = conversion.result();
    auto second = conversion.result();
    QTimer::singleShot(30, [conversion] { ShieldSession::cancelConversion(conversion); });
    const Result cancelled = std::unexpected(RantConversionTask::kCancelledError);
    EXPECT_EQ(runTask(std::move(first), 20s), cancelled);
    EXPECT_EQ(runTask(std::move(second), 20s), cancelled);
    service->released = true;
    ASSERT_TRUE(waitUntil([&] { return service->answered == 1; }, 20s));
}

} // namespace
} // namespace wexora
