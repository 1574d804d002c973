#pragma once

#include <QtCore/QDeadlineTimer>
#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <coroutine>

namespace wexora {

// One coroutine parked until something wakes it or its deadline passes, whichever comes first. The waiter
// is always resumed from the event loop, never inside wake() or the signal that called it, so the code that
// wakes it (a keyring job finishing, a turn handed over) never runs the waiter's code on its own stack.
// Main thread only; the object must outlive the wait (the waiter usually owns it).
//
//   DeadlineWait finish(deadline);
//   connect(job, &Job::finished, &finish, [&finish] { finish.wake(); });
//   auto awaiter = finish.wait();
//   const bool woken = co_await awaiter;
class DeadlineWait final : public QObject {
    Q_OBJECT

public:
    class Awaiter {
    public:
        explicit Awaiter(DeadlineWait& wait) : m_wait(wait) {}
        // Settled already (woken before the wait began, or out of time): no suspension.
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> waiter) noexcept;
        // True when woken, false when the deadline came first.
        bool await_resume() const noexcept;

    private:
        DeadlineWait& m_wait;
    };

    explicit DeadlineWait(QDeadlineTimer deadline, QObject* parent = nullptr);

    // True when this call woke the waiter; false when it was woken before or its deadline has passed.
    bool wake();
    // Awaitable once.
    [[nodiscard]] Awaiter wait() { return Awaiter(*this); }

    bool isWoken() const { return m_state == State::woken; }

private:
    enum class State { waiting, woken, expired };

    bool settle(State state);

    State m_state = State::waiting;
    QTimer m_timer;
    std::coroutine_handle<> m_waiter;
};

} // namespace wexora
