#include "session/RantConversionTask.h"

#include <QtCore/QTimer>

#include <utility>

namespace wexora {

RantConversionTask RantConversionTask::start(QCoro::Task<Result> work)
{
    auto state = std::make_shared<State>();
    // The driver frees itself when the work ends; it keeps the state alive until then.
    drive(std::move(work), state);
    return RantConversionTask(std::move(state));
}

QCoro::Task<void> RantConversionTask::drive(QCoro::Task<Result> work, std::shared_ptr<State> state)
{
    std::optional<Result> value;
    std::exception_ptr error;
    try {
        value.emplace(co_await std::move(work));
    } catch (...) {
        error = std::current_exception();
    }
    // Cancelled meanwhile: the waiters already have the cancelled outcome, and the late answer goes nowhere.
    if (state->settled)
        co_return;
    state->value = std::move(value);
    state->error = error;
    settle(*state);
}

void RantConversionTask::cancel() const
{
    m_state->token.cancel();
    if (m_state->settled)
        return;
    m_state->value.emplace(std::unexpected(kCancelledError));
    settle(*m_state);
}

bool RantConversionTask::isCancelled() const
{
    return m_state->token.isCancelled();
}

bool RantConversionTask::isSettled() const
{
    return m_state->settled;
}

void RantConversionTask::settle(State& state)
{
    state.settled = true;
    // From the event loop: a canceller (a timer, a caller's cancellation handler) never runs a waiter's code.
    for (const std::coroutine_handle<> waiter : std::exchange(state.waiters, {}))
        QTimer::singleShot(0, [waiter] { waiter.resume(); });
}

QCoro::Task<RantConversionTask::Result> RantConversionTask::result() const
{
    const std::shared_ptr<State> state = m_state;
    // A named awaiter: g++ 12 mishandles temporaries that live across a suspension.
    Awaiter awaiter{state};
    co_await awaiter;
    if (state->error)
        std::rethrow_exception(state->error);
    // A copy: QCoro's co_return moves from any lvalue it is given, and the value is shared.
    Result copy = *state->value;
    co_return copy;
}

} // namespace wexora
