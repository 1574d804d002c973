#pragma once

#include <QtCore/QObject>

#include <coroutine>
#include <deque>

namespace wexora {

// A counting gate for coroutines: at most four holders at a time, every further caller parked (no thread
// held) until a holder leaves, first come first served. The model service brackets each model call with it.
//
//   co_await gate.enter();
//   ... guarded work ...
//   gate.leave();          // exactly once per completed enter, also when the work failed
//
// Lives on one thread (the main thread) and is only used from there. A leave with callers waiting hands its
// place straight to the oldest one, so `running` does not change at a hand-over; that caller resumes from the
// event loop rather than inside leave(), so a chain of hand-overs never nests on the stack.
class AsyncGate final : public QObject {
    Q_OBJECT

public:
    static constexpr int kLimit = 4;

    class EnterOperation {
    public:
        explicit EnterOperation(AsyncGate& gate) : m_gate(gate) {}
        // A free place is taken at once, without suspending.
        bool await_ready() noexcept;
        void await_suspend(std::coroutine_handle<> caller);
        void await_resume() const noexcept {}

    private:
        AsyncGate& m_gate;
    };

    explicit AsyncGate(QObject* parent = nullptr);
    ~AsyncGate() override;

    // Awaitable; returns when the caller holds a place. Never fails, no time-out.
    [[nodiscard]] EnterOperation enter() { return EnterOperation(*this); }
    // Gives up the caller's place: to the oldest waiter if any, else back to the pool.
    void leave();

    int limit() const { return kLimit; }
    // Holders admitted and not yet gone (a waiter that was handed a place counts from the hand-over).
    int running() const { return m_running; }
    qsizetype waiting() const { return static_cast<qsizetype>(m_waiters.size()); }

private:
    int m_running = 0;
    std::deque<std::coroutine_handle<>> m_waiters;
};

} // namespace wexora
