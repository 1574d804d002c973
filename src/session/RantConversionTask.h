#pragma once

#include "engine/RantConversion.h"
#include "engine/RewriteService.h"
#include "platform/CancellationToken.h"

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace wexora {

// A rant conversion that its callers can give up on. QCoro 0.8 tasks cannot be cancelled, so this handle
// stands for the running conversion: the work starts when the handle is made and runs on, but once the
// handle is cancelled before the work has answered, every wait ends with the cancelled outcome and the
// work's later answer is dropped. Copies share one conversion. Main thread only.
class RantConversionTask {
public:
    using Result = RewriteResult<RantConversion>;

    // What a conversion cancelled before its answer yields: a failure, as a cancelled request to the model
    // service is (a cancelled transfer is unavailable), so callers treat it like any failed conversion.
    static constexpr RewriteServiceError kCancelledError = RewriteServiceError::unavailable;

    // Starts `work` at once (it runs up to its first suspension here).
    static RantConversionTask start(QCoro::Task<Result> work);

    // Settles the conversion with the cancelled outcome unless it has already answered; a conversion that
    // has answered keeps its result.
    void cancel() const;
    bool isCancelled() const;
    // Whether a result (the work's or the cancelled outcome) is there to be awaited without waiting.
    bool isSettled() const;

    // The work's result or its error unchanged (an exception it ended with is rethrown), or the cancelled
    // outcome. Waiters are resumed from the event loop, never inside cancel() or the work's own code.
    QCoro::Task<Result> result() const;

private:
    struct State {
        CancellationToken token;
        bool settled = false;
        std::optional<Result> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->settled; }
        void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };

    explicit RantConversionTask(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    static QCoro::Task<void> drive(QCoro::Task<Result> work, std::shared_ptr<State> state);
    static void settle(State& state);

    std::shared_ptr<State> m_state;
};

} // namespace wexora
