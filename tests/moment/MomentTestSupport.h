#pragma once

// Doubles for the moment session's tests: an event log that keeps what it is told, and a moment service
// whose answers the test releases one by one, so every ordering of answers and user actions can be set up.

#include "backend/MomentGenerating.h"
#include "base/EventLog.h"
#include "moment/MomentSession.h"

#include <QtCore/QCoreApplication>

#include <coroutine>
#include <memory>
#include <mutex>
#include <ostream>
#include <utility>

namespace wexora {

inline void PrintTo(const MomentLoadState& state, std::ostream* out)
{
    static const char* const kinds[] = {"idle", "loading", "ready", "failed"};
    *out << kinds[static_cast<int>(state.kind)];
    if (state.isFailed())
        *out << "(" << state.message.toStdString() << ")";
}

} // namespace wexora

namespace wexora::testing {

struct RecordedEvent {
    QString category;
    QString name;
    LogFields fields;
};

class RecordingLog final : public EventLog {
public:
    void log(const QString& category, const QString& name, LogDetails details = {}) override
    {
        std::lock_guard lock(m_mutex);
        events.append({category, name, details.fields});
    }
    QList<RecordedEvent> named(const QString& name) const
    {
        QList<RecordedEvent> found;
        for (const auto& event : events) {
            if (event.name == name)
                found.append(event);
        }
        return found;
    }
    QList<RecordedEvent> events;

private:
    std::mutex m_mutex;
};

// Each call waits until the test answers it.
class HeldMomentService final : public MomentGenerating {
public:
    // Where a call waits; the test opens it and the waiting flow resumes at once. The awaiter may be
    // copied on its way into the coroutine, so it only points at the gate.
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
        std::optional<MomentRequest> request; // generate
        std::optional<QString> seeSource;     // see
        Gate gate;
        std::optional<MomentResult<MomentDraft>> draft;
        std::optional<MomentResult<SeeView>> view;
        bool answered = false;
    };

    QCoro::Task<MomentResult<MomentDraft>> generate(MomentRequest request) override
    {
        auto call = std::make_shared<Call>();
        call->request = request;
        calls.append(call);
        co_await GateAwaiter{&call->gate};
        co_return call->draft.value_or(std::unexpected(MomentServiceError::unavailable));
    }

    QCoro::Task<MomentResult<SeeView>> see(QString source) override
    {
        auto call = std::make_shared<Call>();
        call->seeSource = source;
        calls.append(call);
        co_await GateAwaiter{&call->gate};
        co_return call->view.value_or(std::unexpected(MomentServiceError::unavailable));
    }

    void answer(qsizetype index, MomentResult<MomentDraft> draft)
    {
        calls[index]->draft = std::move(draft);
        release(index);
    }
    void failSee(qsizetype index, MomentServiceError error)
    {
        calls[index]->view.emplace(std::unexpect, error);
        release(index);
    }
    void answerSee(qsizetype index, MomentResult<SeeView> view)
    {
        calls[index]->view = std::move(view);
        release(index);
    }

    // Answers every call still waiting with a failure, so no flow is left suspended when a test ends.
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
        // Whatever the resumed flow posted (view updates) is delivered before the test looks.
        for (int turn = 0; turn < 6; ++turn)
            QCoreApplication::processEvents();
    }
};

inline MomentResult<MomentDraft> draft(const QString& text, std::optional<QString> alternative = std::nullopt)
{
    return MomentDraft{text, std::move(alternative)};
}

} // namespace wexora::testing
