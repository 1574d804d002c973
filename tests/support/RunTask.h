#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <type_traits>

class QEventLoop;

namespace wexora {

namespace detail {

// Shared between runTask() and the coroutine that drives the task. The coroutine may outlive
// runTask() when the task times out, so nothing here may point into runTask()'s stack
// except `loop`, which runTask() clears before it returns.
struct TaskRunState {
    bool done = false;
    std::exception_ptr error;
    QEventLoop* loop = nullptr;
};

template <typename T>
struct TaskResultState : TaskRunState {
    std::optional<T> value;
};

// Marks the run finished and wakes the waiting loop, if one is still waiting.
void finishTaskRun(TaskRunState& state);

// Runs the event loop until the task finishes or the time-out passes. On time-out it records a
// test failure at `where` and returns false. Rethrows an exception the task ended with.
bool waitForTaskRun(const std::shared_ptr<TaskRunState>& state, std::chrono::milliseconds timeout,
                    const std::source_location& where);

template <typename T>
QCoro::Task<void> driveTask(QCoro::Task<T> task, std::shared_ptr<TaskResultState<T>> state)
{
    try {
        state->value.emplace(co_await task);
    } catch (...) {
        state->error = std::current_exception();
    }
    finishTaskRun(*state);
}

QCoro::Task<void> driveVoidTask(QCoro::Task<void> task, std::shared_ptr<TaskRunState> state);

} // namespace detail

// Drives the Qt event loop until `task` finishes and returns its value. When it has not finished
// within `timeout`, the test fails with a message pointing at the caller and nullopt comes back;
// the task stays suspended and may still finish later without touching this call's stack.
template <typename T>
requires(!std::is_void_v<T>) std::optional<T> runTask(QCoro::Task<T> task,
                                                      std::chrono::milliseconds timeout = std::chrono::seconds(10),
                                                      std::source_location where = std::source_location::current())
{
    auto state = std::make_shared<detail::TaskResultState<T>>();
    // The driver's Task handle is dropped at scope end; a still-suspended driver then frees itself
    // when (if ever) it completes, and keeps `state` alive until then.
    auto driver = detail::driveTask(std::move(task), state);
    if (!detail::waitForTaskRun(state, timeout, where)) {
        return std::nullopt;
    }
    return std::move(state->value);
}

// As above for tasks without a value: true when the task finished in time.
bool runTask(QCoro::Task<void> task, std::chrono::milliseconds timeout = std::chrono::seconds(10),
             std::source_location where = std::source_location::current());

// Spins the event loop until `predicate` holds or `timeout` passes; returns the predicate's last value.
// Records no failure itself: wrap it in EXPECT_TRUE/ASSERT_TRUE.
[[nodiscard]] bool waitUntil(const std::function<bool()>& predicate,
                             std::chrono::milliseconds timeout = std::chrono::seconds(5));

} // namespace wexora
