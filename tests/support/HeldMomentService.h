#pragma once

// A moment service whose calls wait until the test answers them one by one, so answers can arrive after
// any user action and in any order.

#include "backend/MomentGenerating.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QList>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace wexora::testing {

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
        call->request = std::move(request);
        calls.append(call);
        co_await GateAwaiter{&call->gate};
        co_return call->draft.value_or(std::unexpected(MomentServiceError::unavailable));
    }

    QCoro::Task<MomentResult<SeeView>> see(QString source) override
    {
        auto call = std::make_shared<Call>();
        call->seeSource = std::move(source);
        calls.append(call);
        co_await GateAwaiter{&call->gate};
        co_return call->view.value_or(std::unexpected(MomentServiceError::unavailable));
    }

    // Not inlined: g++ 12 warns falsely about the moved expected when it is.
    [[gnu::noinline]] void answer(qsizetype index, MomentResult<MomentDraft> draft)
    {
        calls[index]->draft.emplace(std::move(draft));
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
        // Whatever the resumed flow posted (view updates) is delivered before the test looks.
        for (int turn = 0; turn < 6; ++turn)
            QCoreApplication::processEvents();
    }
};

} // namespace wexora::testing
