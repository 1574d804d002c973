#pragma once

// A rewrite service for engine tests: answers judge, rejudge and rewrite from queues the test fills,
// counts every call per operation and records what it was sent. An answer can be a value, a service
// failure or an exception thrown out of the task; an optional delay makes the answer come later
// from the event loop, so a test can act while a call is in flight.

#include "engine/RewriteService.h"

#include <QCoro/QCoroTimer>

#include <QtCore/QList>
#include <QtCore/QString>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <deque>
#include <optional>
#include <stdexcept>
#include <variant>

namespace wexora {

class ScriptedRewriteService final : public RewriteService {
public:
    enum class Operation { judge, rejudge, rewrite, convertRant, draftCounter, checkOutgoing };

    // An exception thrown out of the task instead of a RewriteServiceError.
    struct Thrown {};

    template <typename T>
    using Answer = std::variant<T, RewriteServiceError, Thrown>;

    struct Call {
        Operation operation;
        QString text;
        std::optional<SoftenLevel> level;
        std::optional<FaithfulnessFailure> correction;
    };

    explicit ScriptedRewriteService(bool judgesAll) : m_judgesAll(judgesAll) {}

    std::deque<Answer<MessageVerdict>> judgeAnswers;
    std::deque<Answer<MessageVerdict>> rejudgeAnswers;
    std::deque<Answer<RewriteOutput>> rewriteAnswers;
    // When set, every answer waits this long on the event loop first.
    std::chrono::milliseconds delay{0};

    int calls(Operation operation) const { return m_counts[static_cast<size_t>(operation)]; }
    int totalCalls() const
    {
        int total = 0;
        for (int count : m_counts)
            total += count;
        return total;
    }
    const QList<Call>& log() const { return m_log; }

    bool judgesAllMessages() const override { return m_judgesAll; }

    QCoro::Task<RewriteResult<MessageVerdict>> judge(QString text, SoftenLevel level) override
    {
        record(Operation::judge, text, level, std::nullopt);
        co_return co_await answer(judgeAnswers, "judge");
    }

    QCoro::Task<RewriteResult<MessageVerdict>> rejudge(QString text, SoftenLevel level,
                                                       FaithfulnessFailure correction) override
    {
        record(Operation::rejudge, text, level, correction);
        co_return co_await answer(rejudgeAnswers, "rejudge");
    }

    QCoro::Task<RewriteResult<RewriteOutput>> rewrite(QString text, SoftenLevel level) override
    {
        record(Operation::rewrite, text, level, std::nullopt);
        co_return co_await answer(rewriteAnswers, "rewrite");
    }

    QCoro::Task<RewriteResult<QString>> convertRant(QString text, RantTone, QList<RantIntent>) override
    {
        record(Operation::convertRant, text, std::nullopt, std::nullopt);
        co_return std::unexpected(RewriteServiceError::unavailable);
    }

    QCoro::Task<RewriteResult<CounterReply>> draftCounter(CounterRequest request) override
    {
        record(Operation::draftCounter, request.draft, std::nullopt, std::nullopt);
        co_return std::unexpected(RewriteServiceError::unavailable);
    }

    QCoro::Task<RewriteResult<OutgoingCheck>> checkOutgoing(QString text) override
    {
        record(Operation::checkOutgoing, text, std::nullopt, std::nullopt);
        co_return std::unexpected(RewriteServiceError::unavailable);
    }

private:
    void record(Operation operation, const QString& text, std::optional<SoftenLevel> level,
                std::optional<FaithfulnessFailure> correction)
    {
        ++m_counts[static_cast<size_t>(operation)];
        m_log.append(Call{operation, text, level, correction});
    }

    template <typename T>
    QCoro::Task<RewriteResult<T>> answer(std::deque<Answer<T>>& queue, const char* operation)
    {
        if (queue.empty()) {
            ADD_FAILURE() << "unscripted call to " << operation;
            co_return std::unexpected(RewriteServiceError::unavailable);
        }
        Answer<T> next = std::move(queue.front());
        queue.pop_front();
        if (delay.count() > 0)
            co_await QCoro::sleepFor(delay);
        if (std::holds_alternative<Thrown>(next))
            throw std::runtime_error("scripted exception");
        if (const auto* error = std::get_if<RewriteServiceError>(&next))
            co_return std::unexpected(*error);
        co_return std::get<T>(std::move(next));
    }

    bool m_judgesAll = false;
    std::array<int, 6> m_counts{};
    QList<Call> m_log;
};

} // namespace wexora
