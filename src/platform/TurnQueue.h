#pragma once

#include <QCoro/QCoroTask>
#include <QtCore/QDeadlineTimer>

#include <deque>
#include <memory>

namespace wexora {

class DeadlineWait;

// One holder at a time, first come first served, for coroutines on the main thread. A caller that cannot
// have the turn at once is parked (nothing spins an event loop) until the holder hands it on or the
// caller's deadline passes. A hand-over resumes the next holder from the event loop, never inside
// release(), so one holder's code never runs on another's stack. The queue must outlive its waiters.
//
//   auto turn = turns.acquire(deadline);
//   if (co_await turn) { ... guarded work ...; turns.release(); }
class TurnQueue {
public:
    TurnQueue();
    ~TurnQueue();
    TurnQueue(const TurnQueue&) = delete;
    TurnQueue& operator=(const TurnQueue&) = delete;

    // True (the caller now holds the turn) when it is free and nobody waits for it.
    bool tryAcquire();
    // Resumes holding the turn (true), or without it once `deadline` has passed first (false).
    QCoro::Task<bool> acquire(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    // Hands the turn to the oldest waiter still waiting, or frees it. Once per turn held.
    void release();

    bool isHeld() const { return m_held; }
    qsizetype waiting() const { return static_cast<qsizetype>(m_waiters.size()); }

private:
    bool m_held = false;
    std::deque<std::shared_ptr<DeadlineWait>> m_waiters;
};

} // namespace wexora
