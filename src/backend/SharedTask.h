#pragma once

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace wexora {

// One piece of asynchronous work whose result any number of callers await. The work starts when the
// SharedTask is made and runs to its end even when every handle to it is gone; each waiter gets a copy
// of the result (or the exception the work ended with). Main-thread only, like the coroutines it serves.
template <typename T>
class SharedTask {
public:
    explicit SharedTask(QCoro::Task<T> work) : m_state(std::make_shared<State>())
    {
        // Eager: runs up to its first suspension here; the driver frees itself when it finishes.
        drive(std::move(work), m_state);
    }

    bool isDone() const { return m_state->done; }

    // Resumes with the result once the work has finished; at once when it already has.
    QCoro::Task<T> result() const
    {
        const std::shared_ptr<State> state = m_state;
        // A named awaiter: g++ 12 mishandles temporaries that live across a suspension.
        Awaiter awaiter{state};
        co_await awaiter;
        if (state->error)
            std::rethrow_exception(state->error);
        // A copy: QCoro's co_return moves from any lvalue it is given, and the value is shared.
        T copy = *state->value;
        co_return copy;
    }

private:
    struct State {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };

    static QCoro::Task<void> drive(QCoro::Task<T> work, std::shared_ptr<State> state)
    {
        try {
            state->value.emplace(co_await std::move(work));
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
        // A waiter may add or finish other work when resumed: resume from a copy.
        const auto waiters = std::exchange(state->waiters, {});
        for (const auto waiter : waiters)
            waiter.resume();
    }

    std::shared_ptr<State> m_state;
};

} // namespace wexora
