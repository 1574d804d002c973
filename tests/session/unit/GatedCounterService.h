#pragma once

// A rewrite service for counter drafts that answers when the test says so: each draftCounter call is kept
// with its request and waits (on the event loop) until answer() or fail() is called for it, or answers at
// once from `immediate`. So a test can let a later request answer before an earlier one.

#include "engine/MockRewriteService.h"
#include "engine/RewriteService.h"

#include <QCoro/QCoroTimer>
#include <QtCore/QList>

#include <chrono>
#include <memory>
#include <optional>

namespace wexora {

class GatedCounterService final : public RewriteService {
public:
    struct Call {
        CounterRequest request;
        std::optional<RewriteResult<CounterReply>> answer;
    };

    // When set, every call answers this at once (no waiting).
    std::optional<RewriteResult<CounterReply>> immediate;

    int calls() const { return static_cast<int>(m_state->calls.size()); }
    const CounterRequest& request(int index) const { return m_state->calls.at(index).request; }
    const CounterRequest& lastRequest() const { return m_state->calls.back().request; }
    void answer(int index, CounterReply reply) { m_state->calls[index].answer = std::move(reply); }
    void fail(int index, RewriteServiceError error = RewriteServiceError::unavailable)
    {
        m_state->calls[index].answer = std::unexpected(error);
    }
    bool waiting(int index) const { return !m_state->calls.at(index).answer; }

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
    QCoro::Task<RewriteResult<QString>> convertRant(QString, RantTone, QList<RantIntent>) override
    {
        co_return std::unexpected(RewriteServiceError::unavailable);
    }
    QCoro::Task<RewriteResult<OutgoingCheck>> checkOutgoing(QString) override
    {
        co_return std::unexpected(RewriteServiceError::unavailable);
    }
    QCoro::Task<RewriteResult<CounterReply>> draftCounter(CounterRequest request) override
    {
        m_state->calls.append(Call{.request = std::move(request), .answer = immediate});
        return wait(m_state, m_state->calls.size() - 1);
    }

private:
    struct State {
        QList<Call> calls;
    };

    static QCoro::Task<RewriteResult<CounterReply>> wait(std::shared_ptr<State> state, qsizetype index)
    {
        while (!state->calls.at(index).answer)
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        co_return *state->calls.at(index).answer;
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace wexora
