#include "support/RunTask.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace wexora {

namespace detail {

void finishTaskRun(TaskRunState& state)
{
    state.done = true;
    if (state.loop) {
        state.loop->quit();
    }
}

bool waitForTaskRun(const std::shared_ptr<TaskRunState>& state, std::chrono::milliseconds timeout,
                    const std::source_location& where)
{
    if (!state->done) {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.setTimerType(Qt::PreciseTimer);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(timeout);
        state->loop = &loop;
        loop.exec();
        // The loop dies with this frame; a late finish must not reach it.
        state->loop = nullptr;
    }
    if (!state->done) {
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
            << "runTask: the task did not finish within " << timeout.count() << " ms";
        return false;
    }
    if (state->error) {
        std::rethrow_exception(state->error);
    }
    return true;
}

QCoro::Task<void> driveVoidTask(QCoro::Task<void> task, std::shared_ptr<TaskRunState> state)
{
    try {
        co_await task;
    } catch (...) {
        state->error = std::current_exception();
    }
    finishTaskRun(*state);
}

} // namespace detail

bool runTask(QCoro::Task<void> task, std::chrono::milliseconds timeout, std::source_location where)
{
    auto state = std::make_shared<detail::TaskRunState>();
    auto driver = detail::driveVoidTask(std::move(task), state);
    return detail::waitForTaskRun(state, timeout, where);
}

bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout, Qt::PreciseTimer);
    // A short ticking timer bounds each wait so the predicate is re-checked even when no other
    // event arrives.
    QTimer tick;
    tick.start(std::chrono::milliseconds(5));
    while (!predicate()) {
        if (deadline.hasExpired()) {
            return predicate();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

} // namespace wexora
