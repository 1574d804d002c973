#pragma once

// Doubles for the workspace's tests: an event log that keeps what it is told, and a moment service whose
// answers the test releases one at a time, so answers can arrive after any user action.

#include "backend/MomentGenerating.h"
#include "base/EventLog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QList>

#include <coroutine>
#include <memory>
#include <mutex>
#include <optional>

namespace wexora::testing {

class KeptLog final : public EventLog {
public:
    struct Event {
        QString category;
        QString name;
        LogDetails details;
    };
    void log(const QString& category, const QString& name, LogDetails details = {}) override
    {
        std::lock_guard lock(m_mutex);
        events.append({category, name, std::move(details)});
    }
    QList<Event> named(const QString& name) const
    {
        QList<Event> found;
        for (const Event& event : events) {
            if (event.name == name)
                found.append(event);
        }
        return found;
    }
    QList<Event> events;

private:
    std::mutex m_mutex;
};

// Lets the event loop run a few turns, so queued work and released answers finish.
inline void settle()
{
    for (int turn = 0; turn < 6; ++turn)
        QCoreApplication::processEvents();
}

class HeldMomentService final : public MomentGenerating {
public:
    // Where a call waits; answering opens it and the waiting flow resumes at once (no timer, no private
    // signal). The awaiter only points at the gate, so copying it on the way into the coroutine is harmless.
    struct Gate {
        std::coroutine_handle<> waiter;
        bool open = false;
    };
    struct GateAwaiter {
        Gate* gate;
        bool await_ready() const noexcept { return gate->open; }
        void await_suspend(std::coroutine_handle<> handle) const noexcept { gate->waiter = handle; }
        void await_resume() const noexcept {}
    };
    struct Call {
        MomentRequest request;
        Gate gate;
        std::optional<MomentResult<MomentDraft>> result;
        bool answered = false;
    };

    QCoro::Task<MomentResult<MomentDraft>> generate(MomentRequest request) override
    {
        auto call = std::make_shared<Call>();
        call->request = std::move(request);
        calls.append(call);
        co_await GateAwaiter{&call->gate};
        MomentResult<MomentDraft> result = std::unexpected(MomentServiceError::unavailable);
        if (call->result)
            result = *call->result;
        co_return result;
    }

    QCoro::Task<MomentResult<SeeView>> see(QString) override
    {
        co_return std::unexpected(MomentServiceError::unavailable);
    }

    // Not inlined: g++ 12 warns falsely about the moved expected when it is.
    [[gnu::noinline]] void answer(qsizetype index, MomentResult<MomentDraft> result)
    {
        calls[index]->result.emplace(std::move(result));
        release(index);
    }

    // Fails every call still waiting, so no flow stays suspended when a test ends.
    void finishAll()
    {
        for (qsizetype i = 0; i < calls.size(); ++i) {
            if (!calls[i]->answered)
                release(i);
        }
    }

    QList<std::shared_ptr<Call>> calls;

private:
    void release(qsizetype index)
    {
        const std::shared_ptr<Call> call = calls[index];
        call->answered = true;
        call->gate.open = true;
        if (const auto waiter = std::exchange(call->gate.waiter, {}))
            waiter.resume();
        settle();
    }
};

} // namespace wexora::testing
